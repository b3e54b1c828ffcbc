// The CPK header and directory (layout in CpkDirectory.h).
#include "formats/cpk/CpkDirectory.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"

namespace zentrova {

namespace {

constexpr const char* kName = "CPK";

}  // namespace

// The checks run in this order, each reporting the header offset of the field it rejects. Once
// they pass, second count <= record count <= capacity <= the entry limit, which bounds every later
// size computed from them.
std::optional<CpkHeader> ParseCpkHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < kCpkHeaderBytes) {
    ReportFailureAt(kName, 0, "file shorter than the 128-byte header");
    return std::nullopt;
  }
  if (std::memcmp(bytes.data(), kCpkSignature, sizeof kCpkSignature) != 0) {
    ReportFailureAt(kName, 0, "signature missing");
    return std::nullopt;
  }
  CpkHeader header;
  header.capacity = LoadU32le(bytes, 16);
  header.secondCount = LoadU32le(bytes, 20);
  header.recordCount = LoadU32le(bytes, 32);
  TraceField(kName, 16, "capacity", header.capacity);
  TraceField(kName, 20, "second count", header.secondCount);
  TraceField(kName, 32, "record count", header.recordCount);
  if (header.secondCount > header.recordCount) {
    ReportFailureAt(kName, 20,
                    "count " + std::to_string(header.secondCount) + " above the record count " +
                        std::to_string(header.recordCount));
    return std::nullopt;
  }
  if (header.recordCount > header.capacity) {
    ReportFailureAt(kName, 32,
                    "record count " + std::to_string(header.recordCount) + " above the directory's capacity of " +
                        std::to_string(header.capacity));
    return std::nullopt;
  }
  if (header.capacity > limits::kMaxEntries) {
    ReportFailureAt(kName, 16,
                    "capacity of " + std::to_string(header.capacity) + " records above the limit of " +
                        std::to_string(limits::kMaxEntries));
    return std::nullopt;
  }
  return header;
}

uint64_t CpkDirectoryBytes(uint32_t version, const CpkHeader& header) {
  // Computed in 64 bits. Example: capacity 300 and n = 10 give 280 bytes for version 1, and 9,600
  // for version 2, whose directory keeps its unused records.
  return version == 1 ? uint64_t{header.recordCount} * kCpkRecordBytesV1
                      : uint64_t{header.capacity} * kCpkRecordBytesV2;
}

std::vector<CpkRegion> CpkCipherRegions(uint64_t directoryBytes) {
  // Example: 9,600 bytes give regions at 0 and at 5,503, each 4,096 long; the second ends at byte
  // 9,598, leaving byte 9,599 plain. Any enciphered directory has at least 8,193 bytes, so the
  // second region starts at 4,096 or later and the two never overlap.
  if (directoryBytes <= kCpkPlainDirectoryMax) return {};
  // The second region starts one byte earlier than the last 4,096 bytes,
  // so the directory's last byte stays as stored.
  return {CpkRegion{0, kCpkCipherRegionBytes},
          CpkRegion{directoryBytes - kCpkCipherRegionBytes - 1, kCpkCipherRegionBytes}};
}

std::vector<CpkRecord> ParseCpkRecords(std::span<const uint8_t> directory, uint32_t version, uint32_t count) {
  const uint32_t recordBytes = version == 1 ? kCpkRecordBytesV1 : kCpkRecordBytesV2;
  const bool trace = TraceEnabled();
  std::vector<CpkRecord> records;
  records.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = size_t{i} * recordBytes;
    const uint64_t base = kCpkHeaderBytes;
    CpkRecord record;
    record.hash = LoadU32le(directory, at, base);
    record.attributes = LoadU32le(directory, at + 4, base);
    record.parent = LoadU32le(directory, at + 8, base);
    record.offset = LoadU32le(directory, at + 12, base);
    record.storedSize = LoadU32le(directory, at + 16, base);
    record.unpackedSize = LoadU32le(directory, at + 20, base);
    record.extraLength = LoadU32le(directory, at + 24, base);
    record.enciphered = version == 1 ? 0 : LoadU32le(directory, at + 28, base);
    // Set before the dropped check, so a kept record keeps its directory position even when
    // earlier records were dropped.
    record.slot = i;
    if (trace) {
      // Trace positions are file offsets, because the directory starts after the 128-byte header.
      const uint64_t position = base + at;
      TraceField(kName, position, "hash", record.hash);
      TraceField(kName, position + 4, "attributes", record.attributes);
      TraceField(kName, position + 8, "parent hash", record.parent);
      TraceField(kName, position + 12, "offset", record.offset);
      TraceField(kName, position + 16, "stored size", record.storedSize);
      TraceField(kName, position + 20, "unpacked size", record.unpackedSize);
      TraceField(kName, position + 24, "extra length", record.extraLength);
      if (version != 1) TraceField(kName, position + 28, "enciphered", record.enciphered);
    }
    // Any attribute value with bit 4 set is dropped, e.g. 0x13; the directory value 3 has that bit
    // clear.
    if ((record.attributes & kCpkDropped) != 0) continue;
    records.push_back(record);
  }
  return records;
}

std::vector<uint32_t> CpkOffsetOrder(std::span<const CpkRecord> records) {
  // Holds indexes into the kept records, not directory slots. Example: offsets 500, 100, 500 give
  // 1, 0, 2, and the stable sort keeps record 0 ahead of record 2.
  std::vector<uint32_t> order(records.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&records](uint32_t a, uint32_t b) { return records[a].offset < records[b].offset; });
  return order;
}

void LinkCpkParents(std::vector<CpkRecord>& records, std::span<const uint32_t> order) {
  // Maps a directory hash to its record number. It is filled in offset order, so a later record
  // with the same hash replaces an earlier one.
  std::unordered_map<uint32_t, uint32_t> directories;
  for (uint32_t r : order) {
    // Hash 0 names the top level, whatever record carries it.
    if (records[r].IsDirectory() && records[r].hash != 0) directories[records[r].hash] = r;
  }
  // Overwrites each hash with an index, so this must run once per parse and before
  // BuildCpkFullNames. A non-directory record with a matching hash is never chosen, because only
  // directories are in the map.
  for (CpkRecord& record : records) {
    const auto found = record.parent == 0 ? directories.end() : directories.find(record.parent);
    record.parent = found != directories.end() ? found->second : kCpkNoParent;
  }
}

// Needs linked parents, and ownNames parallel to records. Walking offset order, a record takes its
// parent's name only when the parent was built earlier: with "pic\" at offset 100 and "a.bmp" at
// 200 the child becomes "pic\a.bmp", but at offset 50 it stays "a.bmp".
std::optional<std::vector<std::string>> BuildCpkFullNames(std::vector<CpkRecord>& records,
                                                          std::span<const uint32_t> order,
                                                          std::span<const std::string> ownNames) {
  static const std::string kNoPrefix;
  std::vector<std::string> names(records.size());
  // Marks the records whose full name was made; a faulted, too long or not yet visited parent
  // stays 0 and contributes nothing.
  std::vector<uint8_t> built(records.size(), 0);
  uint64_t total = 0;
  for (uint32_t r : order) {
    CpkRecord& record = records[r];
    if (record.fault != CpkFault::None) continue;
    const uint32_t parent = record.parent;
    const std::string& prefix =
        parent != kCpkNoParent && parent < records.size() && built[parent] != 0 ? names[parent] : kNoPrefix;
    const uint64_t length = uint64_t{prefix.size()} + ownNames[r].size() + (record.IsDirectory() ? 1 : 0);
    // A record that fails here keeps an empty name and is not added to the total; its children
    // then lose this prefix too.
    if (length > limits::kMaxNameBytes) {
      record.fault = CpkFault::FullTooLong;
      continue;
    }
    total += length;
    // Exceeding the total fails the whole build, not just one entry.
    if (total > kCpkMaxNameTotal) {
      ReportFailure(kName, "entry names take more than " + std::to_string(kCpkMaxNameTotal >> 20) + " MiB in all");
      return std::nullopt;
    }
    std::string full;
    full.reserve(static_cast<size_t>(length));
    full += prefix;
    full += ownNames[r];
    if (record.IsDirectory()) full += '\\';
    names[r] = std::move(full);
    built[r] = 1;
  }
  return names;
}

}  // namespace zentrova
