// CMicroSoftFile_SZDD: a single file packed by the MS-DOS "compress" tool
// (the SZDD form that "expand" unpacks), shown as a package of one entry.
// Some games ship their bitmaps this way, under the bitmaps' own names.
//
//   offset 0    8   signature "SZDD" 88 F0 27 33
//          8    1   method: 'A' (0x41), the only one defined
//          9    1   the last character of the original name when the
//                   packed file's name ends in '_' instead (0 when unknown)
//          10   4   unpacked size (u32, little-endian)
//          14   ..  the LZSS stream, to the end of the file
//
// The stream is the classic 4 KiB LZSS with a lookahead of 16 (Lzss.h):
// flag bytes read from bit 0 up, 1 = a literal byte, 0 = a two-byte
// reference b0 b1 to window position b0 | (b1 & 0xF0) << 4 copying
// (b1 & 0x0F) + 3 bytes; writing starts at position 4,080. The window
// starts filled with spaces (0x20): the packer matched against those
// spaces, and every unpacker of the form (the DOS tool, the public ones)
// starts from them, so a reference into the untouched window gives spaces.
//
// Source of the layout: the public descriptions of the SZDD form and the
// behaviour of Debian's msexpand, checked byte for byte in the tests.
//
// Open refuses a file without the signature or method, and an unpacked
// size that the stream cannot produce (more than 144 bytes for every 17
// stream bytes, the most a stream of references yields). The entry is
// named after the file, with a final '_' replaced by the character the
// header keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "package/FileBase.h"

namespace zentrova {

inline constexpr uint32_t kSzddHeaderBytes = 14;
// The window's fill: the spaces the DOS packer assumed.
inline constexpr uint8_t kSzddWindowFill = 0x20;

// True when `bytes` (at least 9 of them) begin an SZDD file of method 'A'.
bool IsSzddHeader(const uint8_t* bytes, uint32_t count);

class CMicroSoftFile_SZDD : public CFileBase {
 public:
  bool Open(const char* path, uint32_t flags) override;
  void Close() override;
  uint32_t GetEntryCount() override;
  uint64_t GetEntryOffset(uint32_t index) override;
  uint32_t GetEntrySize(uint32_t index) override;
  uint32_t GetEntryUnpackedSize(uint32_t index) override;
  const char* GetEntryName(uint32_t index) override;
  bool IsEntryCompressed(uint32_t index) override;
  // The stream must fill exactly the declared size.
  bool Unpack(const uint8_t* source, uint32_t sourceLength, std::unique_ptr<uint8_t[]>& destination,
              uint32_t& destinationLength) override;
  uint64_t GetEntryRatioBound(uint32_t index) override;

 private:
  bool open_ = false;
  uint32_t storedSize_ = 0;
  uint32_t unpackedSize_ = 0;
  std::string name_;
};

}  // namespace zentrova
