/*
 * Builds the reflected CRC-32 table at compile time. Crc32Step and Crc32 use that table, while
 * Crc32Update hands its runs to zlib. PkwareDecipher first runs each password byte through its key
 * update. For every data byte it then XORs in a keystream byte taken from key 2 and updates the
 * keys with the recovered plaintext, so one object must see the stream in order from its start.
 */
#include "package/zip/ZipCrypto.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace zentrova {

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // One bit at a time: a set low bit shifts out and XORs in the polynomial, otherwise the
    // register only shifts.
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

// The table is indexed by the register's low byte XOR the input byte. No inversion is done here,
// which is the form the cipher's key schedule needs.
uint32_t Crc32Step(uint32_t crc, uint8_t byte) { return kCrcTable[(crc ^ byte) & 0xFF] ^ (crc >> 8); }

uint32_t Crc32(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t byte : bytes) crc = Crc32Step(crc, byte);
  return crc ^ 0xFFFFFFFFu;
}

uint32_t Crc32Update(uint32_t crc, const uint8_t* bytes, size_t length) {
  // zlib's crc32 takes a 32-bit length (uInt).
  while (length > 0) {
    // Pieces of at most 1 GiB keep each length within zlib's 32-bit uInt, whatever size_t is.
    const auto piece = static_cast<uInt>(std::min<size_t>(length, 1u << 30));
    crc = static_cast<uint32_t>(crc32(crc, bytes, piece));
    bytes += piece;
    length -= piece;
  }
  return crc;
}

PkwareDecipher::PkwareDecipher(std::span<const uint8_t> password) {
  for (uint8_t byte : password) UpdateKeys(byte);
}

void PkwareDecipher::UpdateKeys(uint8_t plain) {
  key0_ = Crc32Step(key0_, plain);
  // Adds the low byte of key 0, then takes one linear congruential step. The arithmetic wraps
  // modulo 2^32.
  key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
  key2_ = Crc32Step(key2_, static_cast<uint8_t>(key1_ >> 24));
}

void PkwareDecipher::Decipher(uint8_t* buffer, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    // The keystream byte: the low 16 bits of key 2 with bit 1 forced on,
    // multiplied by themselves with bit 0 flipped, bits 8-15 of the product.
    uint32_t temp = (key2_ & 0xFFFF) | 2;
    auto stream = static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
    buffer[i] = static_cast<uint8_t>(buffer[i] ^ stream);
    // The keys advance with the deciphered byte, not the input byte, so each byte depends on
    // everything deciphered before it.
    UpdateKeys(buffer[i]);
  }
}

}  // namespace zentrova
