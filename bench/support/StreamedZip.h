// A ZIP writer for the benchmarks that streams: each entry's data go
// straight to the file, so archives of gigabytes are written without
// holding an entry in memory (the test kit's writer builds whole archives
// in memory). Plain (32-bit) records only; the caller keeps the archive
// below 4 GiB.
//
//   StreamedZipWriter zip(file);
//   zip.BeginEntry("a/b.dat", 0);       // method: 0 stored, 8 deflated
//   zip.Write(data, n); ...              // the stored bytes, as they go
//   zip.EndEntry(crc, unpackedSize);     // patches the local header
//   zip.Finish();                        // central directory, end record
//
// Every call returns false once a write fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file/AbstractFile.h"

namespace zentrova::bench {

class StreamedZipWriter {
 public:
  explicit StreamedZipWriter(CAbstractFile& file) : file_(file) {}

  bool BeginEntry(const std::string& name, uint16_t method) {
    Entry entry;
    entry.name = name;
    entry.method = method;
    entry.offset = static_cast<uint32_t>(file_.GetPosition64());
    std::vector<uint8_t> header;
    Put32(header, 0x04034B50);
    Put16(header, 20);
    Put16(header, 0);
    Put16(header, method);
    Put16(header, kTime);
    Put16(header, kDate);
    Put32(header, 0);  // CRC and sizes: patched by EndEntry
    Put32(header, 0);
    Put32(header, 0);
    Put16(header, static_cast<uint32_t>(name.size()));
    Put16(header, 0);
    header.insert(header.end(), name.begin(), name.end());
    entries_.push_back(std::move(entry));
    return file_.WriteExact(header.data(), static_cast<uint32_t>(header.size()));
  }

  bool Write(const uint8_t* data, uint32_t count) {
    entries_.back().stored += count;
    return file_.WriteExact(data, count);
  }

  bool EndEntry(uint32_t crc, uint32_t unpacked) {
    Entry& entry = entries_.back();
    entry.crc = crc;
    entry.unpacked = unpacked;
    const uint64_t end = file_.GetPosition64();
    std::vector<uint8_t> fields;
    Put32(fields, entry.crc);
    Put32(fields, entry.stored);
    Put32(fields, entry.unpacked);
    return file_.SeekBegin64(int64_t{entry.offset} + 14) && file_.WriteExact(fields.data(), 12) &&
           file_.SeekBegin64(static_cast<int64_t>(end));
  }

  bool Finish() {
    const auto directoryStart = static_cast<uint32_t>(file_.GetPosition64());
    std::vector<uint8_t> central;
    for (const Entry& entry : entries_) {
      Put32(central, 0x02014B50);
      Put16(central, 20);
      Put16(central, 20);
      Put16(central, 0);
      Put16(central, entry.method);
      Put16(central, kTime);
      Put16(central, kDate);
      Put32(central, entry.crc);
      Put32(central, entry.stored);
      Put32(central, entry.unpacked);
      Put16(central, static_cast<uint32_t>(entry.name.size()));
      Put16(central, 0);  // extra field, comment, disk, attributes
      Put16(central, 0);
      Put16(central, 0);
      Put16(central, 0);
      Put32(central, 0);
      Put32(central, entry.offset);
      central.insert(central.end(), entry.name.begin(), entry.name.end());
    }
    const auto directorySize = static_cast<uint32_t>(central.size());
    Put32(central, 0x06054B50);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, static_cast<uint32_t>(entries_.size()));
    Put16(central, static_cast<uint32_t>(entries_.size()));
    Put32(central, directorySize);
    Put32(central, directoryStart);
    Put16(central, 0);
    return file_.WriteExact(central.data(), static_cast<uint32_t>(central.size()));
  }

 private:
  static constexpr uint16_t kTime = 0x7D1C;
  static constexpr uint16_t kDate = 0x5A8E;

  struct Entry {
    std::string name;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t stored = 0;
    uint32_t unpacked = 0;
    uint32_t offset = 0;
  };

  static void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  static void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
  }

  CAbstractFile& file_;
  std::vector<Entry> entries_;
};

}  // namespace zentrova::bench
