/*
 * Builds decoders that check a format signature and then decode a test image, one per row of the
 * codec table. Each row gets its own thunk, which calls DecodeMagic with that row's id, so the
 * table's plain function pointers still know which row was called. DecodeMagic writes every call
 * into the single MagicLog. It then compares the first kMagicPrefix bytes with MagicOf(id) and, on
 * a match, decodes the test image behind them. MagicCodecs clears the log and installs thunks
 * through ScopedCodecOverride objects that it releases in reverse order.
 */
#include "codecs/PicFormatTestSupport.h"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "core/Diagnostics.h"
#include "file/MemoryFile.h"

namespace zentrova::test {

namespace {

// Copies only the characters of the view, with no terminating zero; MagicOf pads the result to
// kMagicPrefix afterwards.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The log is written before any check, so a refused call still counts and records its row, its
// read path and its size. A source is taken as read whole exactly when it is a CMemoryFileBase.
// The frame count is set to 1 in advance, so a refused call still reports one frame.
int DecodeMagic(int32_t formatId, CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels,
                FrameHeader& header, int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  MagicDecodeLog& log = MagicLog();
  ++log.calls;
  log.formatId = formatId;
  log.fromMemory = dynamic_cast<CMemoryFileBase*>(&source) != nullptr;
  log.size = size;
  log.palette = record != nullptr ? record->externalPalette : nullptr;
  if (frameCount != nullptr) *frameCount = 1;

  const std::vector<uint8_t> magic = MagicOf(formatId);
  uint8_t prefix[kMagicPrefix];
  // A size below 8, a failed seek, a short read and a mismatched prefix all end in the same
  // report. For example, a 3-byte entry is refused before anything is read.
  if (size < kMagicPrefix || !source.SeekBegin64(static_cast<int64_t>(start)) ||
      !source.ReadExact(prefix, kMagicPrefix) || std::memcmp(prefix, magic.data(), kMagicPrefix) != 0) {
    ReportFailureAt("MAGIC", start, "signature of another format");
    return 0;
  }
  // Skips the signature: start moves on by 8 and size drops by 8, so the test image decoder sees
  // only its own bytes. The check above guarantees that size is at least 8 here.
  return DecodeTestImage(source, start + kMagicPrefix, size - kMagicPrefix, pixels, header, frame, frameCount, record);
}

template <int32_t Id>
int MagicThunk(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
               int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  return DecodeMagic(Id, source, start, size, pixels, header, frame, frameCount, record);
}

// Expands 0..kCodecTableRows-1 so that slot k holds MagicThunk<k>. MagicDecoder can then index the
// array by format id.
template <int32_t... Ids>
constexpr std::array<DecoderFn, sizeof...(Ids)> MakeThunks(std::integer_sequence<int32_t, Ids...>) {
  return {&MagicThunk<Ids>...};
}

constexpr auto kThunks = MakeThunks(std::make_integer_sequence<int32_t, kCodecTableRows>{});

}  // namespace

// An id with no signature of its own gets 'Z', 'T' and the id cast to one byte, so ids that differ
// by 256 share a signature.
std::vector<uint8_t> MagicOf(int32_t formatId) {
  std::vector<uint8_t> magic;
  switch (formatId) {
    case kFormatBmp:
      magic = Bytes("BM");
      break;
    case kFormatGif:
      magic = Bytes("GIF89a");
      break;
    case kFormatJpeg:
      magic = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F'};
      break;
    case kFormatPng:
      magic = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
      break;
    case kFormatDds:
      magic = Bytes("DDS ");
      break;
    case 30:
      magic = Bytes(std::string_view("SAF\x05", 4));
      break;
    case 31:
      magic = Bytes(std::string_view("SF2\x05", 4));
      break;
    case 72:
      magic = Bytes("WFTX");
      break;
    case 76:
      magic = Bytes("GT1G");
      break;
    case kFormatShp:
      magic = Bytes("TLHS");
      break;
    case 50:
      magic = Bytes("xbm");
      break;
    case 51:
      magic = Bytes("MPC");
      break;
    case 52:
      magic = Bytes("ASF");
      break;
    case 53:
      magic = Bytes("SHD");
      break;
    case 91:
      magic = Bytes("PDT");
      break;
    case 93:
      magic = Bytes("PRT");
      break;
    default:
      magic = {'Z', 'T', static_cast<uint8_t>(formatId)};
      break;
  }
  // Pads with '.' up to kMagicPrefix. For example, the default three bytes for id 20 become 'Z',
  // 'T', 20 followed by five dots.
  magic.resize(kMagicPrefix, '.');
  return magic;
}

std::vector<uint8_t> WithPrefix(std::vector<uint8_t> prefix, const std::vector<uint8_t>& rest) {
  prefix.insert(prefix.end(), rest.begin(), rest.end());
  return prefix;
}

std::vector<uint8_t> MagicImage(int32_t formatId, const TestImage& image) {
  return WithPrefix(MagicOf(formatId), EncodeTestImage(image));
}

// One function-local log is shared by every thunk and every test. It persists between tests unless
// a MagicCodecs resets it.
MagicDecodeLog& MagicLog() {
  static MagicDecodeLog log;
  return log;
}

// Returns nullptr for an id outside the table, and installing nullptr leaves that row without a
// decoder.
DecoderFn MagicDecoder(int32_t formatId) {
  if (formatId < 0 || formatId >= kCodecTableRows) return nullptr;
  return kThunks[static_cast<size_t>(formatId)];
}

// Clears the log before installing anything, so counts start at zero for the test. Each id pushes
// one override, in list order.
MagicCodecs::MagicCodecs(std::initializer_list<int32_t> formatIds) {
  MagicLog() = MagicDecodeLog{};
  for (int32_t id : formatIds) overrides_.push_back(std::make_unique<ScopedCodecOverride>(id, MagicDecoder(id)));
}

MagicCodecs::~MagicCodecs() {
  // Latest first, so that a row changed twice ends with its original codec.
  while (!overrides_.empty()) overrides_.pop_back();
}

// Appends, so Remove can override a row that the constructor installed; the destructor undoes the
// overrides latest first.
void MagicCodecs::Remove(int32_t formatId) {
  overrides_.push_back(std::make_unique<ScopedCodecOverride>(formatId, nullptr));
}

// If CreateReader leaves no reader, the memory files are not attached and the source reads from
// disk.
void UseMemoryFiles(CGamePic& pic, MemoryFileSystem& files) {
  pic.CreateReader();
  if (pic.reader) pic.reader->fileSystem = &files;
}

}  // namespace zentrova::test
