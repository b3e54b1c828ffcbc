// The CPK package readers (layout in CpkDirectory.h).
//
//   CSoftStarFile_CPKBase  does all the work; GetVersion says which form
//   CSoftStarFile_CPK      version 1 (28-byte records, nothing enciphered)
//   CSoftStarFile_CPK4     version 2 (32-byte records, a partly enciphered
//                          directory and enciphered entries)
//
// Entry i is record cpkOrder[i]. A compressed entry (attributes 0x20001)
// is one LZO1X stream that must unpack to exactly its unpacked size; an
// enciphered one (version 2, field 28 non-zero) has cipher mode 4: the
// whole entry is XXTEA-deciphered after unpacking (or as stored when plain).
// Both ciphers use the key setting "CpkXxteaKey" (package/zip/
// PackageKeys.h); without it a version 2 package with an enciphered
// directory does not open, and enciphered entries fail to read, each with
// a failure detail that names the setting.
//
// An entry whose data or name run past the end of the file, or whose name
// is too long, is listed but excluded; GetEntryNameProblem says why.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/cpk/CpkDirectory.h"
#include "package/FileBase.h"
#include "platform/CodePage.h"

namespace zentrova {

class CSoftStarFile_CPKBase : public CFileBase {
 public:
  // 1 or 2.
  virtual uint32_t GetVersion() = 0;

  bool Open(const char* path, uint32_t flags) override;
  void Close() override;
  uint32_t GetEntryCount() override;
  uint64_t GetEntryOffset(uint32_t index) override;
  uint32_t GetEntrySize(uint32_t index) override;
  uint32_t GetEntryUnpackedSize(uint32_t index) override;
  const char* GetEntryName(uint32_t index) override;
  bool IsEntryExcluded(uint32_t index) override;
  bool IsEntryCompressed(uint32_t index) override;
  // 4 (whole entry, after unpacking) for an enciphered entry, else 0.
  uint32_t GetEntryCipherMode(uint32_t index) override;
  bool IsEntryDirectory(uint32_t index) override;
  // The full names, one per line (UTF-8, "\n"), in entry order.
  bool WriteEntryList(const char* textFilePath) override;
  // LZO1X into the preallocated destination; true exactly when the stream
  // fills it. False without a destination.
  bool Unpack(const uint8_t* source, uint32_t sourceLength, std::unique_ptr<uint8_t[]>& destination,
              uint32_t& destinationLength) override;
  // XXTEA decryption of the whole buffer in place; false (with a detail
  // naming the key setting) when the key is not set.
  bool DecipherEntry(uint32_t index, uint8_t* buffer, uint32_t length) override;
  // 256 for a compressed entry (LZO1X never unpacks to more per byte).
  uint64_t GetEntryRatioBound(uint32_t index) override;
  std::string GetEntryNameProblem(uint32_t index) override;

  // The record of entry `index` (valid index).
  const CpkRecord& EntryRecord(uint32_t index) const { return cpkRecords[cpkOrder[index]]; }

  // Code page of the names; unset: the ZIP name code page (GBK unless set).
  std::optional<platform::CodePage> nameCodePage;

  // The directory as read (and deciphered), without dropped records,
  // parent hashes replaced by record numbers.
  std::vector<CpkRecord> cpkRecords;
  // Full names, one per record.
  std::vector<std::string> cpkNames;
  // Entry i is record cpkOrder[i].
  std::vector<uint32_t> cpkOrder;
  uint32_t cpkCount = 0;
  std::array<uint8_t, kCpkHeaderBytes> cpkHeader{};

 private:
  bool ReadDirectory();
  // Reads every record's own name, marking the records whose data or name
  // do not fit the file, or whose name is too long. Throws DataError when
  // the file reads short.
  void ReadNames(std::vector<std::string>& ownNames);
  std::string ConvertName(const uint8_t* bytes, uint32_t length) const;
  // "entry 3 \"pic\\a.bmp\"", for failure details.
  std::string EntryLabel(uint32_t index) const;
};

class CSoftStarFile_CPK : public CSoftStarFile_CPKBase {
 public:
  uint32_t GetVersion() override { return 1; }
};

class CSoftStarFile_CPK4 : public CSoftStarFile_CPKBase {
 public:
  uint32_t GetVersion() override { return 2; }
};

}  // namespace zentrova
