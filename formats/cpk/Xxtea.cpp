/*
 * Deciphers buffers with XXTEA in place. XxteaKeyFromBytes turns 16 bytes into four little-endian
 * key words, and XxteaDecipher loads the whole 32-bit words into a vector, undoes the rounds with
 * Mix, then stores them back. Nothing is kept between calls.
 */
#include "formats/cpk/Xxtea.h"

#include <vector>

#include "core/ByteReader.h"

namespace zentrova {

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;

uint32_t Mix(uint32_t y, uint32_t z, uint32_t sum, uint32_t p, uint32_t e, const XxteaKey& key) {
  // The XXTEA mixing step; the key word is picked by the low two bits of p combined with e, which
  // comes from the current sum.
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

}  // namespace

std::optional<XxteaKey> XxteaKeyFromBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() != kXxteaKeyBytes) return std::nullopt;
  XxteaKey key{};
  for (size_t i = 0; i < key.size(); ++i) key[i] = LoadU32le(bytes, 4 * i);
  return key;
}

void XxteaDecipher(uint8_t* data, size_t length, const XxteaKey& key) {
  const size_t n = length / 4;
  // Only n x 4 bytes are touched, so trailing bytes stay as they are.
  if (data == nullptr || n < 2) return;
  std::vector<uint32_t> v(n);
  const std::span<const uint8_t> bytes(data, n * 4);
  for (size_t i = 0; i < n; ++i) v[i] = LoadU32le(bytes, 4 * i);

  // For example, n = 2 gives 6 + 26 = 32 rounds, and n = 64 gives 6 + 0 = 6.
  uint32_t rounds = 6 + static_cast<uint32_t>(52 / n);
  // Sum starts at rounds x delta (wrapping mod 2^32) and drops by delta per round, replaying the
  // encryption sums backward.
  uint32_t sum = rounds * kDelta;
  uint32_t y = v[0];
  while (rounds-- > 0) {
    const uint32_t e = (sum >> 2) & 3;
    for (size_t p = n - 1; p > 0; --p) {
      const uint32_t z = v[p - 1];
      y = v[p] -= Mix(y, z, sum, static_cast<uint32_t>(p), e, key);
    }
    // Word 0 wraps around and takes the last word as z.
    const uint32_t z = v[n - 1];
    y = v[0] -= Mix(y, z, sum, 0, e, key);
    sum -= kDelta;
  }

  for (size_t i = 0; i < n; ++i) StoreU32le(data + 4 * i, v[i]);
}

}  // namespace zentrova
