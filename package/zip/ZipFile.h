// ZIP archives, read through their central directory.
//
// Layout (little-endian). An archive ends with the end-of-central-directory
// record (22 bytes, then a comment of up to 65,535 bytes):
//
//   0  u32 signature "PK\5\6"      12  u32 central directory size
//   4  u16 this disk               16  u32 central directory offset
//   6  u16 disk of the directory   20  u16 comment length
//   8  u16 entries on this disk
//  10  u16 total entries (low 16 bits: archives of more than 65,535
//      entries written without ZIP64 let it wrap)
//
// A ZIP64 archive puts two more records in front of it: the ZIP64 end
// record ("PK\6\6", 64-bit counts, size and offset of the directory) and,
// immediately before the end record, the 20-byte locator ("PK\6\7") that
// gives the ZIP64 end record's offset. The central directory holds one
// 46-byte record per entry, followed by its name, extra field and comment:
//
//   0  u32 signature "PK\1\2"      24  u32 uncompressed size
//   4  u16 version made by         28  u16 name length
//   6  u16 version needed          30  u16 extra field length
//   8  u16 flags (bit 0 enciphered, 32  u16 comment length
//      bit 3 data descriptor,      34  u16 disk number start
//      bit 6 strong encryption,    36  u16 internal attributes
//      bit 11 UTF-8 name)          38  u32 external attributes (bit 4:
//  10  u16 method (0 stored,           MS-DOS directory)
//      8 deflate)                  42  u32 local header offset
//  12  u16 time  14 u16 date       46  name, extra field, comment
//  16  u32 CRC-32  20 u32 compressed size
//
// Each entry's data follow its local header (30 bytes: "PK\3\4", then the
// same fields as the central record up to the name and extra lengths at 26
// and 28, then the name and the local extra field). The local extra field
// often differs in length from the central one, so the data offset comes
// from the local header's own lengths, read the first time the offset is
// asked for.
//
// The directory is taken to lie immediately before the end record (or the
// ZIP64 end record); the difference between that position and the
// directory offset field is the length of data in front of the archive
// (a self-extracting stub), by which every local header offset is moved.
//
// Routing of an entry's data through the extraction pipeline:
//   - stored (method 0), not enciphered: a plain entry, copied or windowed;
//   - deflate (method 8): decoded by UnpackEntry (raw deflate);
//   - stored but enciphered: reported as needing decoding; after the whole
//     entry is deciphered, UnpackEntry drops the 12-byte header;
//   - any other method, strong encryption, sizes beyond 32 bits, or sizes
//     that contradict the method: reported as needing decoding, and
//     ExtractEntry refuses them with a failure detail before reading
//     anything. No such entry is ever delivered as if it were its data.
//
// Names are converted to UTF-8 once, when the directory is read: as UTF-8
// when flag bit 11 says so (or when an Info-ZIP Unicode path extra field
// carries a UTF-8 name for these exact bytes), else from the name code page
// (GBK unless set otherwise). Backslashes are turned into '/' only after
// the conversion, so a double-byte character whose second byte is 0x5C
// stays whole.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/FileTemplates.h"
#include "package/zip/ZipCrypto.h"
#include "platform/CodePage.h"

namespace zentrova {

// The code page of ZIP entry names that are not flagged as UTF-8, for every
// reader that has no code page of its own. GBK by default. Process-wide.
void SetZipNameCodePage(platform::CodePage codePage);
platform::CodePage ZipNameCodePage();

// Kinds of 32-bit signature (ClassifySignature).
enum ZipSignature : uint32_t {
  kZipEndRecord = 0,
  kZipLocalHeader = 1,
  kZipCentralHeader = 2,
  kZipOtherSignature = 3,
  kZip64EndRecord = 4,
  kZip64Locator = 5,
};

// How an entry's data reach the caller.
enum class ZipRoute : uint8_t {
  Stored,            // method 0, not enciphered: a plain entry
  Deflated,          // method 8, raw deflate (enciphered or not)
  EncipheredStored,  // method 0 behind a 12-byte encryption header
  Unsupported,       // a method or an encryption this reader cannot decode
  Inconsistent,      // sizes that contradict the method
  TooLarge,          // a ZIP64 size beyond 32 bits
};

// One entry: where its central record lies in the reader's copy of the
// directory, its UTF-8 name, and the fields the reader needs resolved from
// the record (and from its ZIP64 extra field).
struct CFileBaseBlock_Zip {
  uint32_t record = 0;        // position of the central record in the directory
  std::string name;           // UTF-8, '/' separated
  uint64_t localHeader = 0;   // position of the local header in the file
  uint64_t storedSize = 0;    // compressed size
  uint64_t unpackedSize = 0;  // uncompressed size
  uint64_t dataOffset = 0;    // valid once dataState is kDataResolved
  uint32_t crc = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint8_t checkByte = 0;  // what the last byte of the encryption header deciphers to
  ZipRoute route = ZipRoute::Stored;
  bool directory = false;
  bool nameUnusable = false;  // the entry is excluded for its name
  std::string nameProblem;    // what was wrong with the stored name, if anything
  uint8_t dataState = 0;      // kDataUnresolved, kDataResolved or kDataBad

  static constexpr uint8_t kDataUnresolved = 0;
  static constexpr uint8_t kDataResolved = 1;
  static constexpr uint8_t kDataBad = 2;

  const char* Name() const { return name.c_str(); }
};

// The entry offset reported for an entry whose local header is missing or
// damaged: beyond any file, so every extraction of it fails.
inline constexpr uint64_t kZipUnreadableOffset = UINT64_MAX;

// The directory parser and the entry operations shared by the ZIP-family
// readers. A concrete reader's Open locates the directory, fills
// `directory` and calls ParseDirectory.
class CZipFileBase : public CFileExtend<std::vector<CFileBaseBlock_Zip>> {
 public:
  // 0 end record, 1 local header, 2 central header, 3 anything else (plus
  // 4 ZIP64 end record and 5 ZIP64 locator). The low 16 bits must be "PK"
  // (0x4B50) or 0x0503; the high 16 bits tell the kind.
  virtual uint32_t ClassifySignature(uint32_t value);
  // Turns a stored name into its plain bytes, in place. Nothing here.
  virtual void DecodeName(uint8_t* name, uint32_t length);
  // The password of an enciphered entry; false when there is none.
  virtual bool GetPassword(uint32_t index, std::span<const uint8_t>& password);

  void Close() override;
  // The data offset, from the entry's local header (read once, then kept);
  // kZipUnreadableOffset when that header is missing or damaged.
  uint64_t GetEntryOffset(uint32_t index) override;
  // Sizes beyond 32 bits read as UINT32_MAX (such entries never extract).
  uint32_t GetEntrySize(uint32_t index) override;
  uint32_t GetEntryUnpackedSize(uint32_t index) override;
  const char* GetEntryName(uint32_t index) override;
  // True for every entry that is not a plain stored one (see the routing).
  bool IsEntryCompressed(uint32_t index) override;
  // 2 (whole entry, before decoding) for an enciphered entry, else 0.
  uint32_t GetEntryCipherMode(uint32_t index) override;
  // A name ending in '/' or the MS-DOS directory attribute.
  bool IsEntryDirectory(uint32_t index) override;
  // Entries whose stored name could not be used.
  bool IsEntryExcluded(uint32_t index) override;
  std::string GetEntryNameProblem(uint32_t index) override;
  // 1,032 for deflate data; 0 otherwise (the routing checks stored sizes).
  uint64_t GetEntryRatioBound(uint32_t index) override;
  // Reads, deciphers (DecipherPiece) and inflates the entry in pieces
  // straight into `output`, checking its length and CRC-32.
  ExtractResult ExtractEntryStreamed(uint32_t index, CAbstractFile& output, const ExtractLimits& limits) override;
  // Refuses, before reading or allocating anything, an entry this reader
  // cannot decode, one whose unpacked size is implausible for its stored
  // size, and an enciphered one without a password; then runs the base
  // pipeline.
  uint32_t ExtractEntry(CAbstractFile& output, uint32_t storedSize, uint32_t unpackedSize, uint32_t index,
                        uint32_t cipherMode) override;
  // Drops the encryption header of an enciphered entry, then inflates raw
  // deflate data (or copies a stored entry) into the preallocated
  // destination; success needs a complete stream of exactly its length.
  bool UnpackEntry(uint32_t index, const uint8_t* source, uint32_t sourceLength,
                   std::unique_ptr<uint8_t[]>& destination, uint32_t& destinationLength) override;
  // Traditional PKWARE decryption of the whole entry with GetPassword's
  // password; true when the header's last byte equals the check byte (the
  // high byte of the time when flag bit 3 is set, else of the CRC-32).
  bool DecipherEntry(uint32_t index, uint8_t* buffer, uint32_t length) override;

  // Listing details (valid index).
  uint16_t GetEntryMethod(uint32_t index) const { return blocks[index].method; }
  uint16_t GetEntryFlags(uint32_t index) const { return blocks[index].flags; }
  uint32_t GetEntryCrc(uint32_t index) const { return blocks[index].crc; }
  uint64_t GetEntryStoredSize64(uint32_t index) const { return blocks[index].storedSize; }
  uint64_t GetEntryUnpackedSize64(uint32_t index) const { return blocks[index].unpackedSize; }
  ZipRoute GetEntryRoute(uint32_t index) const { return blocks[index].route; }
  bool IsEntryEnciphered(uint32_t index) { return GetEntryCipherMode(index) != 0; }
  // True when this reader can deliver the entry's data (given its keys and
  // passwords as they are now). Reports nothing.
  bool IsEntryDecodable(uint32_t index) { return CheckDecodable(index, false); }
  // "stored", "deflate", "bzip2", ... or "method N".
  static std::string MethodName(uint16_t method);

  // Code page of names without the UTF-8 flag; unset: ZipNameCodePage().
  std::optional<platform::CodePage> nameCodePage;

 protected:
  static constexpr const char* kFormat = "ZIP";
  static constexpr uint32_t kEndRecordSize = 22;
  static constexpr uint32_t kCentralRecordSize = 46;
  static constexpr uint32_t kLocalHeaderSize = 30;

  // True when flag bit 0 marks the entry as enciphered under the
  // traditional cipher, with its 12-byte header.
  virtual bool UsesPkwareCipher(uint16_t flags);
  // Deciphers `length` bytes of an enciphered entry's stored data that
  // start `position` bytes into it; the pieces of one entry arrive in
  // order from position 0. The traditional cipher here, its keys carried
  // from piece to piece. False (with a detail) when it cannot.
  virtual bool DecipherPiece(uint32_t index, uint64_t position, uint8_t* buffer, uint32_t length);

  struct DirectoryLayout {
    uint64_t position = 0;    // file position of directory[0] (for details)
    uint64_t entryCount = 0;  // as the end record gives it
    bool exactCount = false;  // a ZIP64 count: no 16-bit wrap
    uint64_t offsetBias = 0;  // added to every local header offset
    uint64_t dataLimit = 0;   // every entry's data end at or before this
    // False for a variant without local headers: an entry's data lie at
    // its local-header offset field itself, and an entry whose sizes are
    // both 0 lies at offset 0.
    bool localHeaders = true;
  };
  // Parses the records in `directory` (directorySize bytes). Fails (with a
  // detail) when a record does not fit, has the wrong signature, or
  // declares data beyond layout.dataLimit, when parsing does not end exactly
  // at the end of the directory, or when the number of records does not
  // match the count (modulo 65,536 unless exactCount). May throw DataError.
  bool ParseDirectory(const DirectoryLayout& layout);
  // "entry 3 \"a/b.bmp\"", for failure details.
  std::string EntryLabel(uint32_t index) const;

  std::unique_ptr<uint8_t[]> directory;
  uint32_t directorySize = 0;
  std::array<uint8_t, kEndRecordSize> endRecord{};

 private:
  bool ResolveData(uint32_t index);
  // True when `crc` is the entry's CRC-32; else false with a detail.
  bool CheckCrc(uint32_t index, uint32_t crc) const;
  bool CheckDecodable(uint32_t index, bool report);
  std::string ConvertName(std::span<const uint8_t> raw, uint16_t flags, std::span<const uint8_t> extra) const;

  uint64_t dataLimit_ = 0;
  std::optional<PkwareDecipher> pieceCipher_;
};

// An ordinary ZIP archive (and the base of the disguised variants).
// Enciphered entries use the key setting "ZipPassword" (PackageKeys.h).
class CZipFile : public CZipFileBase {
 public:
  bool Open(const char* path, uint32_t flags) override;
  bool GetPassword(uint32_t index, std::span<const uint8_t>& password) override;

 protected:
  // Loads the keys the format needs before anything is read; false, with a
  // failure detail naming the key setting, when one is missing.
  virtual bool LoadKeys();

 private:
  bool ReadDirectory();

  std::vector<uint8_t> password_;
};

}  // namespace zentrova
