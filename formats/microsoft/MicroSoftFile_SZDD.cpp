// The SZDD single-file reader (layout in MicroSoftFile_SZDD.h).
#include "formats/microsoft/MicroSoftFile_SZDD.h"

#include <cstring>
#include <string_view>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/AbstractFile.h"
#include "file/FileRead.h"
#include "package/Lzss.h"
#include "platform/FileSystemOps.h"

namespace zentrova {

namespace {

constexpr const char* kName = "SZDD";
constexpr uint8_t kSignature[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr uint8_t kMethodA = 'A';
// A flag byte and eight references (17 stream bytes) give at most 8 x 18
// bytes; nothing gives more per stream byte.
constexpr uint64_t kMostOutPerGroup = 144;
// One group is 17 stream bytes and yields at most kMostOutPerGroup (144) output bytes.
constexpr uint64_t kStreamBytesPerGroup = 17;

// The name of the packed file's entry: its own name, with a final '_'
// given back the character the header kept.
std::string EntryNameFor(std::string_view path, uint8_t lastCharacter) {
  // BaseName drops the folder part of the path.
  std::string name(platform::BaseName(path));
  // Only a printable ASCII byte replaces the '_'; a 0 byte keeps it. For example, "TITLE.BM_" with
  // 'P' stored becomes "TITLE.BMP".
  if (!name.empty() && name.back() == '_' && lastCharacter >= 0x20 && lastCharacter < 0x7F) {
    name.back() = static_cast<char>(lastCharacter);
  }
  return name;
}

}  // namespace

bool IsSzddHeader(const uint8_t* bytes, uint32_t count) {
  return count >= 9 && std::memcmp(bytes, kSignature, sizeof kSignature) == 0 && bytes[8] == kMethodA;
}

bool CMicroSoftFile_SZDD::Open(const char* path, uint32_t flags) {
  // Closing first clears the sizes and name of any file opened before.
  Close();
  if (!CFileBase::Open(path, flags)) return false;
  // Every refusal reports the offset, closes the object and returns false, so a failed Open leaves
  // nothing open.
  auto refuse = [this](uint64_t offset, const std::string& what) {
    ReportFailureAt(kName, offset, what);
    Close();
    return false;
  };
  const uint64_t fileSize = file->GetSize64();
  uint8_t header[kSzddHeaderBytes];
  if (!TryReadExactAt(*file, 0, header, sizeof header)) {
    return refuse(0, "file shorter than its 14-byte header");
  }
  if (std::memcmp(header, kSignature, sizeof kSignature) != 0) return refuse(0, "no SZDD signature");
  if (header[8] != kMethodA) {
    return refuse(8, "packing method " + std::to_string(header[8]) + " is not 'A', the only one defined");
  }
  const uint32_t unpacked = LoadU32le(header, 10);
  TraceField(kName, 10, "unpacked size", unpacked);
  const uint64_t stored = fileSize - kSzddHeaderBytes;
  // The stored size is kept as a u32, so a longer stream is refused here.
  if (stored > UINT32_MAX) return refuse(kSzddHeaderBytes, "packed stream larger than 4 GiB");
  // The added group covers a partial group at the end: 17 stream bytes allow (1 + 1) × 144 = 288
  // bytes, and an empty stream allows 144.
  const uint64_t most = (stored / kStreamBytesPerGroup + 1) * kMostOutPerGroup;
  if (unpacked > most) {
    return refuse(10, "unpacked size " + std::to_string(unpacked) + " is more than " + std::to_string(stored) +
                          " stream bytes can produce");
  }
  storedSize_ = static_cast<uint32_t>(stored);
  unpackedSize_ = unpacked;
  // A null path is taken as empty, which gives an empty entry name.
  name_ = EntryNameFor(path != nullptr ? path : "", header[9]);
  open_ = true;
  return true;
}

void CMicroSoftFile_SZDD::Close() {
  open_ = false;
  storedSize_ = 0;
  unpackedSize_ = 0;
  name_.clear();
  CFileBase::Close();
}

// There is one entry only after a successful Open. The getters below ignore the index and return
// the zeroed fields after Close.
uint32_t CMicroSoftFile_SZDD::GetEntryCount() { return open_ ? 1 : 0; }

uint64_t CMicroSoftFile_SZDD::GetEntryOffset(uint32_t) { return kSzddHeaderBytes; }

uint32_t CMicroSoftFile_SZDD::GetEntrySize(uint32_t) { return storedSize_; }

uint32_t CMicroSoftFile_SZDD::GetEntryUnpackedSize(uint32_t) { return unpackedSize_; }

const char* CMicroSoftFile_SZDD::GetEntryName(uint32_t) { return name_.c_str(); }

bool CMicroSoftFile_SZDD::IsEntryCompressed(uint32_t) { return true; }

uint64_t CMicroSoftFile_SZDD::GetEntryRatioBound(uint32_t) {
  // 144 / 17 rounded up.
  return (kMostOutPerGroup + kStreamBytesPerGroup - 1) / kStreamBytesPerGroup;
}

bool CMicroSoftFile_SZDD::Unpack(const uint8_t* source, uint32_t sourceLength, std::unique_ptr<uint8_t[]>& destination,
                                 uint32_t& destinationLength) {
  // The caller supplies the buffer, and destinationLength is the size the stream must fill
  // exactly.
  if (destination == nullptr) return false;
  // With lookahead 16, references copy 3 to 18 bytes. The space fill makes references into the
  // untouched window give spaces.
  if (!LzssDecodeFilledWindow(source, sourceLength, destination.get(), destinationLength, kLzssLookahead16,
                              kSzddWindowFill)) {
    ReportFailure(kName, "the stream does not unpack to exactly " + std::to_string(destinationLength) + " bytes");
    return false;
  }
  return true;
}

}  // namespace zentrova
