/*
 * Builds CPK packages for tests. WriteCpk first makes each entry's stored bytes: the given bytes,
 * or the content XXTEA-enciphered and then LZO-compressed where asked. It writes the header and a
 * zeroed directory, then appends data and names in the chosen order, noting their positions in a
 * CpkLayout. It then fills the directory records and, for a large version 2 directory, enciphers
 * two regions of it. XxteaEncipher and CpkKeyBytes share the little-endian word helpers.
 */
#include "tests/support/CpkWriter.h"

#include <cstring>
#include <numeric>
#include <stdexcept>

#include "tests/support/LzoEncoder.h"

namespace zentrova::test {

namespace {

constexpr uint32_t kDelta = 0x9E3779B9;
constexpr size_t kHeaderBytes = 128;
// Zero bytes appended after each name; the default extra length counts them.
constexpr uint32_t kNameOverhead = 58;

void Store32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Load32(const uint8_t* at) {
  return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

uint32_t Mx(uint32_t y, uint32_t z, uint32_t sum, size_t p, uint32_t e, const CpkKey& key) {
  // The key word used is chosen by (p & 3) ^ e, so it changes with both the word position and the
  // round's sum.
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

}  // namespace

std::vector<uint8_t> CpkKeyBytes(const CpkKey& key) {
  std::vector<uint8_t> bytes(16);
  for (size_t i = 0; i < key.size(); ++i) Store32(bytes, 4 * i, key[i]);
  return bytes;
}

void XxteaEncipher(uint8_t* data, size_t length, const CpkKey& key) {
  const size_t n = length / 4;
  // With fewer than 8 bytes there are not two words, and the data stay unchanged.
  if (n < 2) return;
  std::vector<uint32_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = Load32(data + 4 * i);
  // Short inputs get more rounds: n = 2 gives 6 + 26 = 32 rounds, while n = 1024 (4,096 bytes)
  // gives 6.
  uint32_t rounds = 6 + static_cast<uint32_t>(52 / n);
  uint32_t sum = 0;
  // The first word of each round mixes with its left neighbour, which wraps around to the last
  // word.
  uint32_t z = v[n - 1];
  while (rounds-- > 0) {
    sum += kDelta;
    const uint32_t e = (sum >> 2) & 3;
    size_t p = 0;
    for (; p < n - 1; ++p) {
      const uint32_t y = v[p + 1];
      z = v[p] += Mx(y, z, sum, p, e, key);
    }
    const uint32_t y = v[0];
    // Here p is n - 1, and y is the first word, already updated this round.
    z = v[n - 1] += Mx(y, z, sum, p, e, key);
  }
  for (size_t i = 0; i < n; ++i) {
    for (int b = 0; b < 4; ++b) data[4 * i + b] = static_cast<uint8_t>(v[i] >> (8 * b));
  }
}

std::vector<uint8_t> WriteCpk(const std::vector<CpkWriterEntry>& entries, const CpkWriterOptions& options,
                              CpkLayout* layout) {
  const size_t count = entries.size();
  const uint32_t capacity = options.capacity != 0 ? options.capacity : static_cast<uint32_t>(count);
  if (capacity < count) throw std::invalid_argument("CPK capacity below the entry count");
  const size_t recordBytes = options.version == 1 ? 28 : 32;
  // Version 1 ignores capacity; for version 2, a capacity of 300 gives 9,600 bytes.
  const size_t directoryBytes = options.version == 1 ? count * recordBytes : size_t{capacity} * recordBytes;

  std::vector<size_t> order = options.dataOrder;
  if (order.empty()) {
    order.resize(count);
    std::iota(order.begin(), order.end(), size_t{0});
  }
  if (order.size() != count) throw std::invalid_argument("CPK data order must name every entry once");

  // Without an override, entry 2 hashes to 0x1002.
  auto hashOf = [&](size_t i) { return entries[i].hash.value_or(0x1000u + static_cast<uint32_t>(i)); };

  // The stored bytes of every entry: the content, enciphered first (the
  // reader deciphers after unpacking), then compressed.
  std::vector<std::vector<uint8_t>> stored(count);
  for (size_t i = 0; i < count; ++i) {
    const CpkWriterEntry& entry = entries[i];
    if (entry.stored) {
      stored[i] = *entry.stored;
      continue;
    }
    // A directory without stored bytes keeps an empty data run, but its name is still appended
    // below.
    if (entry.directory) continue;
    std::vector<uint8_t> content = entry.data;
    if (entry.encipher) XxteaEncipher(content.data(), content.size(), options.key);
    stored[i] = entry.compress ? LzoEncode(content) : content;
  }

  std::vector<uint8_t> out(kHeaderBytes + directoryBytes, 0);
  std::memcpy(out.data(), "RST\x1A", 4);
  Store32(out, 16, capacity);
  Store32(out, 20, static_cast<uint32_t>(count));
  Store32(out, 32, static_cast<uint32_t>(count));

  CpkLayout local;
  // When no layout is given, positions go to a local one; a given layout is reset first.
  CpkLayout& where = layout != nullptr ? *layout : local;
  where = CpkLayout{};
  where.records.resize(count);
  where.dataOffsets.resize(count);
  where.storedSizes.resize(count);
  where.nameOffsets.resize(count);
  where.directoryBytes = directoryBytes;

  for (size_t i : order) {
    where.dataOffsets[i] = out.size();
    where.storedSizes[i] = stored[i].size();
    out.insert(out.end(), stored[i].begin(), stored[i].end());
    where.nameOffsets[i] = out.size();
    out.insert(out.end(), entries[i].name.begin(), entries[i].name.end());
    out.insert(out.end(), kNameOverhead, 0);
  }
  // Checked after every run is appended, because offsets and sizes are written as 32-bit fields.
  if (out.size() > UINT32_MAX) throw std::length_error("CPK package beyond 4 GiB");

  for (size_t i = 0; i < count; ++i) {
    const CpkWriterEntry& entry = entries[i];
    const size_t at = kHeaderBytes + i * recordBytes;
    where.records[i] = at;
    const uint32_t attributes = entry.attributes.value_or(entry.directory ? 3u : entry.compress ? 0x20001u : 1u);
    const uint32_t parentHash =
        entry.parentHash.value_or(entry.parent >= 0 ? hashOf(static_cast<size_t>(entry.parent)) : 0u);
    Store32(out, at, hashOf(i));
    Store32(out, at + 4, attributes);
    Store32(out, at + 8, parentHash);
    Store32(out, at + 12, static_cast<uint32_t>(where.dataOffsets[i]));
    Store32(out, at + 16, static_cast<uint32_t>(stored[i].size()));
    Store32(out, at + 20, entry.unpackedSize.value_or(static_cast<uint32_t>(entry.data.size())));
    // Matches the name plus the filler appended above, unless overridden.
    Store32(out, at + 24, entry.extraLength.value_or(static_cast<uint32_t>(entry.name.size()) + kNameOverhead));
    if (options.version != 1) Store32(out, at + 28, entry.encipher ? 1u : 0u);
  }

  // Above 8,192 bytes the two 4,096-byte regions cannot overlap. The second region ends one byte
  // before the directory's end. Records are enciphered after being written, so patches at layout
  // positions land in enciphered bytes.
  if (options.version != 1 && directoryBytes > 8192) {
    uint8_t* directory = out.data() + kHeaderBytes;
    XxteaEncipher(directory, 4096, options.key);
    XxteaEncipher(directory + directoryBytes - 4097, 4096, options.key);
  }
  return out;
}

}  // namespace zentrova::test
