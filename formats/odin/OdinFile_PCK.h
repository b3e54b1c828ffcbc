// The "PCK" packages of the Odin games (type id 34, "*.pck" and "*.pak"): a
// ZIP archive (package/zip/ZipFile.h) without local headers, whose central
// directory is zlib-compressed and whose end record is scrambled. All
// integers little-endian.
//
// End of the file:
//   F - 26 - z   4   the signature of an end record ("PK\5\6" or "OD\5\6")
//   F - 22 - z   z   the central directory, a zlib stream (with header) whose
//                    first byte is XORed with the key setting
//                    "OdinDirectoryKey"
//   F - 22       22  the end record (the last 22 bytes; never searched for)
//
// End record, bytes 4 to 21 scrambled: byte i is XORed with
// (i x a - b) mod 256, a and b the two bytes of the key setting
// "OdinEndRecordKey". A record counts as scrambled when its signature's low
// half is "OD" or the low 16 bits of the u32 at 4 are not 0; an end record
// that is not scrambled is refused. Unscrambled:
//    0  u32  signature ("PK" or "OD", then 5, 6)
//    4  u32  compressed size z of the central directory
//    8  u16  entry count            10  u16  entry count (the same)
//   12  u32  unpacked size of the central directory
//   16  u32  directory position (at or before the compressed directory)
//   20  u16  comment length (0: the end record ends the file)
//
// The central directory holds the 46-byte records of ZIP (names in code
// page 950). An entry's data lie at its local-header offset field itself;
// an entry whose sizes are both 0 lies at offset 0. Every entry's data end
// at or before the signature in front of the compressed directory. The
// count wraps at 65,536. Open refuses (naming the key setting) when a key
// is missing, and refuses differing counts, a non-zero comment length, a
// compressed size or directory position that does not fit the file, a
// directory that does not inflate to exactly its size, and records that do
// not fill it exactly.
//
// Rewriting (CommitLayout, after a relayout moved the data and the tail):
// every record gets its entry's new sizes and offset, a replaced entry
// becomes stored (method 0, not enciphered); the directory is compressed
// anew (zlib, default level), its first byte scrambled, and written after
// the signature; the new end record (directory position moved by the size
// change) follows it, scrambled; the file is shortened when the directory
// got shorter. FinishChangedEntries then sets the CRC-32 of every replaced
// entry from its new bytes and writes the directory once more, and reads
// it back to check it.
#pragma once

#include <cstdint>
#include <vector>

#include "package/PackageWorkingCopy.h"
#include "package/zip/ZipFile.h"

namespace zentrova {

inline constexpr uint32_t kOdinPckEndRecordSize = 22;

// The byte XORed onto byte `position` (4 to 21) of a PCK end record.
inline uint8_t OdinPckScrambleByte(uint32_t position, uint8_t a, uint8_t b) {
  return static_cast<uint8_t>(position * a - b);
}

class COdinFile_PCK : public CZipFile, public ChangedEntriesFinisher {
 public:
  bool Open(const char* path, uint32_t flags) override;
  void Close() override;
  // The ZIP rule on the high half; the low half "PK" or "OD".
  uint32_t ClassifySignature(uint32_t value) override;
  // The local-header offset field itself (there are no local headers).
  uint64_t GetEntryOffset(uint32_t index) override;
  bool CommitLayout(const std::vector<EntryChange>& changes, const std::vector<uint64_t>& newOffsets,
                    const std::vector<uint32_t>& newStoredSizes, const std::vector<uint32_t>& newUnpackedSizes,
                    uint32_t count, int64_t sizeChange) override;
  bool FinishChangedEntries() override;

  uint32_t CompressedDirectorySize() const { return compressedSize_; }
  uint32_t DirectoryPositionField() const { return directoryPositionField_; }

 protected:
  bool LoadKeys() override;

 private:
  bool ReadPackage();
  // Reads the tail of the file (end record and compressed directory) into
  // the fields and `directory`; with `check`, only compares what it reads
  // with what the reader holds.
  bool ReadTail(bool check);
  // Compresses `directory`, writes it after the signature in front of the
  // old compressed directory and the end record after it, and shortens the
  // file when the directory got shorter.
  bool WriteTail();

  uint8_t endKeyA_ = 0;
  uint8_t endKeyB_ = 0;
  uint8_t directoryKey_ = 0;
  bool haveDirectoryKey_ = false;
  uint32_t signature_ = 0;
  uint32_t compressedSize_ = 0;
  uint32_t directoryPositionField_ = 0;
  uint16_t entryCount_ = 0;
  // Replaced entries whose CRC-32 awaits their new bytes. Kept when the
  // package is opened again (the save reopens its working copy between
  // the directory rewrite and the writing of the new bytes).
  std::vector<uint32_t> crcPending_;
};

}  // namespace zentrova
