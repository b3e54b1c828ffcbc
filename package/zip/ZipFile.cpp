/*
 * Reads ZIP archives. ReadDirectory finds the end record, and a ZIP64 end record when one is
 * present, then reads the central directory in one block. ParseDirectory turns each record into a
 * CFileBaseBlock_Zip holding the converted name, the sizes, the local header offset and a route
 * that decides how the entry decodes. ResolveData reads each local header lazily, on first use.
 * Entries come out either whole, through DecipherEntry and UnpackEntry, or in pieces through
 * ExtractEntryStreamed, which deciphers, inflates and checks the byte count and CRC-32.
 * CZipFileBase has no password of its own; CZipFile takes one from the key store.
 */
#include "package/zip/ZipFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "package/Inflate.h"
#include "package/zip/PackageKeys.h"
#include "package/zip/ZipCrypto.h"

namespace zentrova {

namespace {

// The process-wide code page for names that are neither ASCII, nor flagged UTF-8, nor covered by a
// matching Unicode path field. A reader's own nameCodePage overrides it.
std::atomic<platform::CodePage> g_nameCodePage{platform::CodePage::Gbk};

constexpr uint16_t kFlagEnciphered = 0x0001;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8Name = 0x0800;
constexpr uint32_t kAttributeDirectory = 0x10;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;

constexpr uint16_t kExtraZip64 = 0x0001;
constexpr uint16_t kExtraUnicodePath = 0x7075;

// A field holding its largest value means that the real value sits in the ZIP64 extra field or the
// ZIP64 end record.
constexpr uint32_t kSaturated32 = 0xFFFFFFFFu;
constexpr uint16_t kSaturated16 = 0xFFFF;

// Raw deflate turns each bit into at most 129 bytes (a 258-byte match coded
// in one bit of length and one of distance), so no stream of n bytes
// inflates to more than 1,032 n.
constexpr uint64_t kMaxDeflateRatio = 1032;

// A directory larger than this is not believed, whatever the file size.
constexpr uint64_t kMaxDirectoryBytes = 1u << 30;

constexpr uint32_t kLocatorSize = 20;
constexpr uint32_t kZip64EndRecordSize = 56;
// A 16-bit entry count wraps at 65,536: an archive of 70,000 entries stores 4,464 in its end
// record.
constexpr uint64_t kCountWrap = 65536;

// Reads and inflates go in pieces of this size.
constexpr uint32_t kReadPiece = 256u << 10;

// ASCII names are taken byte for byte, with no code page conversion.
bool IsAscii(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 0x80; });
}

std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool Fail(std::string_view what) {
  ReportFailure("ZIP", what);
  return false;
}

bool FailAt(uint64_t offset, std::string_view what) {
  ReportFailureAt("ZIP", offset, what);
  return false;
}

}  // namespace

void SetZipNameCodePage(platform::CodePage codePage) { g_nameCodePage.store(codePage); }
platform::CodePage ZipNameCodePage() { return g_nameCodePage.load(); }

// ---------------------------------------------------------------------------
// CZipFileBase: signatures, names, passwords

uint32_t CZipFileBase::ClassifySignature(uint32_t value) {
  // The low half must be 0x4B50 or 0x0503, and the high half then picks the record kind. For
  // example, 0x02014B50 is a central directory header. Any other value is kZipOtherSignature.
  uint32_t low = value & 0xFFFF;
  if (low != 0x4B50 && low != 0x0503) return kZipOtherSignature;
  switch (value >> 16) {
    case 0x0605:
      return kZipEndRecord;
    case 0x0403:
      return kZipLocalHeader;
    case 0x0201:
      return kZipCentralHeader;
    case 0x0606:
      return kZip64EndRecord;
    case 0x0706:
      return kZip64Locator;
    default:
      return kZipOtherSignature;
  }
}

// The base leaves stored name bytes as they are. DecodeName runs in place on the directory buffer
// before the name is converted.
void CZipFileBase::DecodeName(uint8_t*, uint32_t) {}

// With no password here, CheckDecodable refuses every PKWARE-flagged entry, naming the ZipPassword
// key setting.
bool CZipFileBase::GetPassword(uint32_t, std::span<const uint8_t>&) { return false; }

bool CZipFileBase::UsesPkwareCipher(uint16_t flags) { return (flags & kFlagEnciphered) != 0; }

std::string CZipFileBase::MethodName(uint16_t method) {
  switch (method) {
    case 0:
      return "stored";
    case 1:
      return "shrink";
    case 2:
    case 3:
    case 4:
    case 5:
      return "reduce";
    case 6:
      return "implode";
    case 8:
      return "deflate";
    case 9:
      return "deflate64";
    case 10:
      return "DCL implode";
    case 12:
      return "bzip2";
    case 14:
      return "LZMA";
    case 18:
      return "IBM TERSE";
    case 19:
      return "IBM LZ77";
    case 93:
      return "Zstandard";
    case 95:
      return "xz";
    case 96:
      return "JPEG";
    case 97:
      return "WavPack";
    case 98:
      return "PPMd";
    case 99:
      return "AES encryption";
    default:
      return "method " + std::to_string(method);
  }
}

// An index past the parsed blocks gives only the number. This lets failures name an entry whose
// block is not yet in the list.
std::string CZipFileBase::EntryLabel(uint32_t index) const {
  std::string label = "entry " + std::to_string(index);
  if (index < blocks.size()) label += " \"" + blocks[index].name + "\"";
  return label;
}

std::string CZipFileBase::ConvertName(std::span<const uint8_t> raw, uint16_t flags,
                                      std::span<const uint8_t> extra) const {
  std::string name;
  if (IsAscii(raw)) {
    name.assign(AsText(raw));
  } else if ((flags & kFlagUtf8Name) != 0) {
    name = platform::ToUtf8(AsText(raw), platform::CodePage::Utf8);
  } else {
    // An Info-ZIP Unicode path field (version 1, CRC-32 of the stored name
    // bytes, UTF-8 name) speaks for these bytes only when its CRC matches:
    // a tool that renamed the entry without updating the field is ignored.
    bool found = false;
    ByteReader fields(extra);
    while (fields.remaining() >= 4) {
      uint16_t id = fields.u16le();
      uint16_t size = fields.u16le();
      if (size > fields.remaining()) break;
      std::span<const uint8_t> data = fields.bytes(size);
      // The Unicode path field holds a 1-byte version, then a 4-byte CRC, then the UTF-8 name. A
      // field shorter than 5 bytes cannot hold the first two, and any field with another id or
      // version is skipped.
      if (id != kExtraUnicodePath || size < 5 || data[0] != 1) continue;
      if (LoadU32le(data, 1) != Crc32(raw)) continue;
      name = platform::ToUtf8(AsText(data.subspan(5)), platform::CodePage::Utf8);
      found = true;
      break;
    }
    // Without a flag or a matching field, the reader's own code page wins over the process-wide
    // one.
    if (!found) name = platform::ToUtf8(AsText(raw), nameCodePage.value_or(ZipNameCodePage()));
  }
  // Only now, in UTF-8, is every 0x5C byte a backslash.
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// ---------------------------------------------------------------------------
// CZipFileBase: the directory

bool CZipFileBase::ParseDirectory(const DirectoryLayout& layout) {
  // The data limit is kept for ResolveData, which checks each entry's data against it later.
  blocks.clear();
  dataLimit_ = layout.dataLimit;
  // A count taken from the 16-bit end record field cannot exceed 65,535. A larger one must have
  // come from a ZIP64 record.
  if (!layout.exactCount && layout.entryCount > kSaturated16) return Fail("entry count field out of range");
  if (layout.entryCount > limits::kMaxEntries) return Fail("archive declares too many entries");
  // Every record takes at least 46 bytes, which bounds the list however
  // large the count claims to be.
  blocks.reserve(static_cast<size_t>(std::min<uint64_t>(layout.entryCount, directorySize / kCentralRecordSize)));

  const bool trace = TraceEnabled();
  ByteReader reader(directory.get(), directorySize, layout.position);
  uint64_t expected = layout.entryCount;
  while (!reader.atEnd()) {
    if (blocks.size() == expected) {
      // Records remain after the count was reached: a 16-bit count field
      // that wrapped. A ZIP64 count is exact.
      if (layout.exactCount) {
        return FailAt(reader.fileOffset(), "central directory holds more records than its count");
      }
      // With a count field of 4,464 and 70,000 records, reaching 4,464 records moves the limit to
      // 70,000, and the final check below accepts 70,000 % 65,536 == 4,464.
      expected += kCountWrap;
    }
    if (blocks.size() >= limits::kMaxEntries) return Fail("archive holds too many entries");

    const size_t recordPosition = reader.position();
    const uint64_t recordOffset = reader.fileOffset();
    // The fixed part of a record must be present before any field is read, so the reads below stay
    // inside the buffer.
    if (reader.remaining() < kCentralRecordSize) return FailAt(recordOffset, "central directory record cut off");
    uint32_t signature = reader.u32le();
    if (ClassifySignature(signature) != kZipCentralHeader) {
      return FailAt(recordOffset, "central directory record signature missing");
    }
    reader.skip(4);  // versions made by and needed
    CFileBaseBlock_Zip block;
    // The record's position within the directory buffer, not its offset in the file.
    block.record = static_cast<uint32_t>(recordPosition);
    block.flags = reader.u16le();
    block.method = reader.u16le();
    uint16_t time = reader.u16le();
    reader.skip(2);  // date
    block.crc = reader.u32le();
    uint32_t storedField = reader.u32le();
    uint32_t unpackedField = reader.u32le();
    uint16_t nameLength = reader.u16le();
    uint16_t extraLength = reader.u16le();
    uint16_t commentLength = reader.u16le();
    uint16_t diskStart = reader.u16le();
    reader.skip(2);  // internal attributes
    uint32_t externalAttributes = reader.u32le();
    uint32_t localField = reader.u32le();

    if (uint64_t{nameLength} + extraLength + commentLength > reader.remaining()) {
      return FailAt(recordOffset, "name, extra field or comment runs past the central directory");
    }
    // A name beyond the limit costs only its own entry: it is kept without
    // a name and excluded, and the rest of the archive opens.
    const bool nameTooLong = nameLength > limits::kMaxNameBytes;
    uint8_t* nameBytes = directory.get() + reader.position();
    reader.skip(nameLength);
    // Over-long names are not decoded, since their block gets no name at all.
    if (!nameTooLong) DecodeName(nameBytes, nameLength);
    std::span<const uint8_t> extra = reader.bytes(extraLength);
    reader.skip(commentLength);

    // ZIP64: each saturated field is replaced by the next 64-bit value of
    // the ZIP64 extra field, in the order uncompressed size, compressed
    // size, local header offset.
    block.storedSize = storedField;
    block.unpackedSize = unpackedField;
    uint64_t localOffset = localField;
    if (unpackedField == kSaturated32 || storedField == kSaturated32 || localField == kSaturated32 ||
        diskStart == kSaturated16) {
      ByteReader fields(extra);
      while (fields.remaining() >= 4) {
        uint16_t id = fields.u16le();
        uint16_t size = fields.u16le();
        if (size > fields.remaining()) break;
        ByteReader values(fields.bytes(size));
        if (id != kExtraZip64) continue;
        // Only saturated fields take values, in the order shown and each only when 8 bytes remain.
        // If only the local offset is saturated, the field's first 8 bytes are that offset.
        if (unpackedField == kSaturated32 && values.remaining() >= 8) block.unpackedSize = values.u64le();
        if (storedField == kSaturated32 && values.remaining() >= 8) block.storedSize = values.u64le();
        if (localField == kSaturated32 && values.remaining() >= 8) localOffset = values.u64le();
        // Only the first ZIP64 extra field is used, even when it supplies fewer values than the
        // saturated fields need.
        break;
      }
    }

    const auto index = static_cast<uint32_t>(blocks.size());
    if (nameTooLong) {
      block.nameUnusable = true;
      block.nameProblem = "name of " + std::to_string(nameLength) + " bytes is longer than the limit of " +
                          std::to_string(limits::kMaxNameBytes);
      TraceField(kFormat, recordOffset + 28, "name length (too long)", nameLength);
    } else {
      block.name = ConvertName({nameBytes, nameLength}, block.flags, extra);
      // A NUL would silently cut the name wherever it is used as text.
      if (size_t nul = block.name.find('\0'); nul != std::string::npos) {
        block.nameProblem = "name holds a NUL byte (at byte " + std::to_string(nul) + "); it reads '_' there";
        std::replace(block.name.begin(), block.name.end(), '\0', '_');
      }
    }
    // Counts as a directory when attribute bit 0x10 is set or the converted name ends in '/',
    // which by now also covers a trailing backslash.
    block.directory =
        (externalAttributes & kAttributeDirectory) != 0 || (!block.name.empty() && block.name.back() == '/');
    // The value that the last deciphered byte of the 12-byte header must equal: the high byte of
    // the DOS time when a data descriptor follows the data, otherwise the high byte of the CRC.
    block.checkByte = (block.flags & kFlagDataDescriptor) != 0 ? static_cast<uint8_t>(time >> 8)
                                                               : static_cast<uint8_t>(block.crc >> 24);

    // The local header and the stored data must lie before the directory.
    if (!layout.localHeaders && block.storedSize == 0 && block.unpackedSize == 0) localOffset = 0;
    // Checked additions turn an overflowing offset or size into a range failure instead of a
    // wrapped value.
    std::optional<uint64_t> local = limits::CheckedAdd(localOffset, layout.offsetBias);
    std::optional<uint64_t> span = limits::CheckedAdd(layout.localHeaders ? kLocalHeaderSize : 0u, block.storedSize);
    if (!local || !span || !limits::RangeFits(*local, *span, layout.dataLimit)) {
      // The block is pushed before the failure so that EntryLabel(index) can include its name.
      blocks.push_back(std::move(block));
      return FailAt(recordOffset, EntryLabel(index) + ": data lie beyond the start of the central directory");
    }
    block.localHeader = *local;

    // The order of the tests sets the route's priority. Strong encryption and unknown methods are
    // refused first, then sizes over 32 bits, then an enciphered entry too short for its header,
    // and only then are the sizes compared.
    bool pkware = UsesPkwareCipher(block.flags);
    if ((block.flags & kFlagStrongEncryption) != 0 && (block.flags & kFlagEnciphered) != 0) {
      block.route = ZipRoute::Unsupported;
    } else if (block.method != kMethodStored && block.method != kMethodDeflate) {
      block.route = ZipRoute::Unsupported;
    } else if (block.storedSize > UINT32_MAX || block.unpackedSize > UINT32_MAX) {
      block.route = ZipRoute::TooLarge;
    } else if (pkware && block.storedSize < kPkwareHeaderSize) {
      block.route = ZipRoute::Inconsistent;
    } else if (block.method == kMethodDeflate) {
      block.route = ZipRoute::Deflated;
    } else if (pkware) {
      // An enciphered stored entry must hold exactly the header plus its data. A stored size of
      // 112 with an unpacked size of 100 routes to EncipheredStored; 101 would be Inconsistent.
      block.route = block.unpackedSize == block.storedSize - kPkwareHeaderSize ? ZipRoute::EncipheredStored
                                                                               : ZipRoute::Inconsistent;
    } else {
      block.route = block.unpackedSize == block.storedSize ? ZipRoute::Stored : ZipRoute::Inconsistent;
    }

    if (trace) {
      TraceField(kFormat, recordOffset, "name", block.name);
      TraceField(kFormat, recordOffset + 8, "flags", block.flags);
      TraceField(kFormat, recordOffset + 10, "method", block.method);
      TraceField(kFormat, recordOffset + 20, "compressed size", static_cast<int64_t>(block.storedSize));
      TraceField(kFormat, recordOffset + 24, "uncompressed size", static_cast<int64_t>(block.unpackedSize));
      TraceField(kFormat, recordOffset + 42, "local header offset", static_cast<int64_t>(localOffset));
    }
    blocks.push_back(std::move(block));
  }

  // Parsing ended exactly at the end of the directory. The records must
  // match the count: exactly for ZIP64, else modulo 65,536 (a wrapped
  // count), or at least 65,535 of them under a count that saturated there.
  const uint64_t parsed = blocks.size();
  // A count field of 65,535 with 70,000 records passes through the saturated case. A count field
  // of 4,464 with 70,000 records passes modulo 65,536. A ZIP64 count must be equal.
  bool countMatches = layout.exactCount ? parsed == layout.entryCount
                                        : parsed % kCountWrap == layout.entryCount ||
                                              (layout.entryCount == kSaturated16 && parsed >= kSaturated16);
  if (!countMatches) {
    return Fail("central directory holds " + std::to_string(parsed) + " records, its count says " +
                std::to_string(layout.entryCount));
  }
  return true;
}

// ---------------------------------------------------------------------------
// CZipFileBase: entries

void CZipFileBase::Close() {
  // Drops the directory buffer and its size before the base closes the file, so a reopened reader
  // starts without the old directory.
  directory.reset();
  directorySize = 0;
  dataLimit_ = 0;
  CFileExtend::Close();
}

bool CZipFileBase::ResolveData(uint32_t index) {
  CFileBaseBlock_Zip& block = blocks[index];
  // The outcome is cached per entry in dataState, so each local header is read at most once, and a
  // bad one is never read again.
  if (block.dataState == CFileBaseBlock_Zip::kDataResolved) return true;
  if (block.dataState == CFileBaseBlock_Zip::kDataBad || file == nullptr) return false;

  // Read without disturbing the file position: a ranged window onto
  // another entry may be reading from it.
  uint8_t header[kLocalHeaderSize];
  const uint64_t saved = file->GetPosition64();
  bool read = file->SeekBegin64(static_cast<int64_t>(block.localHeader)) && file->ReadExact(header, sizeof header);
  // The saved position is restored whether or not the read succeeded.
  file->SeekBegin64(static_cast<int64_t>(saved));

  // Marked bad before any test, so every failure below leaves the entry permanently unreadable;
  // only the success path flips it to resolved.
  block.dataState = CFileBaseBlock_Zip::kDataBad;
  if (!read) return FailAt(block.localHeader, EntryLabel(index) + ": local header cannot be read");
  if (ClassifySignature(LoadU32le(header, 0)) != kZipLocalHeader) {
    return FailAt(block.localHeader, EntryLabel(index) + ": local header signature missing");
  }
  uint16_t nameLength = LoadU16le(header, 26);
  uint16_t extraLength = LoadU16le(header, 28);
  TraceField(kFormat, block.localHeader + 26, "local name length", nameLength);
  TraceField(kFormat, block.localHeader + 28, "local extra length", extraLength);
  // Data start after the fixed local header plus the local name and local extra lengths. These are
  // taken from the local header, as they can differ from the central record's.
  uint64_t data = block.localHeader + kLocalHeaderSize + nameLength + extraLength;
  if (!limits::RangeFits(data, block.storedSize, dataLimit_)) {
    return FailAt(block.localHeader, EntryLabel(index) + ": data lie beyond the start of the central directory");
  }
  block.dataOffset = data;
  block.dataState = CFileBaseBlock_Zip::kDataResolved;
  return true;
}

uint64_t CZipFileBase::GetEntryOffset(uint32_t index) {
  return ResolveData(index) ? blocks[index].dataOffset : kZipUnreadableOffset;
}

uint32_t CZipFileBase::GetEntrySize(uint32_t index) {
  // Clamped to 32 bits. Entries larger than that route to TooLarge and are refused before
  // extraction.
  return static_cast<uint32_t>(std::min<uint64_t>(blocks[index].storedSize, UINT32_MAX));
}

uint32_t CZipFileBase::GetEntryUnpackedSize(uint32_t index) {
  return static_cast<uint32_t>(std::min<uint64_t>(blocks[index].unpackedSize, UINT32_MAX));
}

const char* CZipFileBase::GetEntryName(uint32_t index) { return blocks[index].name.c_str(); }

// Every route except Stored counts as compressed, so enciphered stored entries also go through
// UnpackEntry, which strips their header.
bool CZipFileBase::IsEntryCompressed(uint32_t index) { return blocks[index].route != ZipRoute::Stored; }

uint32_t CZipFileBase::GetEntryCipherMode(uint32_t index) {
  // Depends only on the PKWARE flag, not on the route or on whether a password is set.
  return UsesPkwareCipher(blocks[index].flags) ? kCipherStoredWhole : kCipherNone;
}

bool CZipFileBase::IsEntryDirectory(uint32_t index) { return blocks[index].directory; }

bool CZipFileBase::IsEntryExcluded(uint32_t index) { return blocks[index].nameUnusable; }

std::string CZipFileBase::GetEntryNameProblem(uint32_t index) { return blocks[index].nameProblem; }

uint64_t CZipFileBase::GetEntryRatioBound(uint32_t index) {
  // A ratio bound applies only to deflated entries. Other routes return 0.
  return blocks[index].route == ZipRoute::Deflated ? kMaxDeflateRatio : 0;
}

bool CZipFileBase::CheckDecodable(uint32_t index, bool report) {
  const CFileBaseBlock_Zip& block = blocks[index];
  // Reports only when asked, but always refuses, so callers can probe an entry quietly.
  auto refuse = [&](const std::string& why) {
    if (report) Fail(EntryLabel(index) + ": " + why);
    return false;
  };
  switch (block.route) {
    case ZipRoute::Unsupported:
      if ((block.flags & kFlagStrongEncryption) != 0 && (block.flags & kFlagEnciphered) != 0) {
        return refuse("strong encryption is not supported");
      }
      return refuse("compression method " + std::to_string(block.method) + " (" + MethodName(block.method) +
                    ") is not supported");
    case ZipRoute::TooLarge:
      return refuse("sizes beyond 4 GiB are not supported");
    case ZipRoute::Inconsistent:
      if (UsesPkwareCipher(block.flags) && block.storedSize < kPkwareHeaderSize) {
        return refuse("enciphered entry shorter than its 12-byte encryption header");
      }
      return refuse("stored entry whose compressed size " + std::to_string(block.storedSize) +
                    " does not fit its uncompressed size " + std::to_string(block.unpackedSize));
    case ZipRoute::Deflated: {
      // The encryption header does not count as deflate data. An enciphered entry of 112 stored
      // bytes has 100 payload bytes, so unpacked sizes above 103,200 are refused.
      uint64_t payload = block.storedSize - (UsesPkwareCipher(block.flags) ? kPkwareHeaderSize : 0);
      if (block.unpackedSize > payload * kMaxDeflateRatio) {
        return refuse("uncompressed size " + std::to_string(block.unpackedSize) + " is implausible for " +
                      std::to_string(payload) + " bytes of deflate data");
      }
      break;
    }
    case ZipRoute::Stored:
    case ZipRoute::EncipheredStored:
      break;
  }
  if (UsesPkwareCipher(block.flags)) {
    std::span<const uint8_t> password;
    // An empty password counts as missing. The check runs after the route test, so an unsupported
    // entry reports its method first.
    if (!GetPassword(index, password) || password.empty()) {
      return refuse("enciphered entry " + KeySettingMessage(kKeyZipPassword, 0, 0));
    }
  }
  return true;
}

uint32_t CZipFileBase::ExtractEntry(CAbstractFile& output, uint32_t storedSize, uint32_t unpackedSize, uint32_t index,
                                    uint32_t cipherMode) {
  // Checked before the base extraction, so an undecodable entry fails with its reason and yields 0
  // bytes.
  if (!CheckDecodable(index, true)) return 0;
  return CFileBase::ExtractEntry(output, storedSize, unpackedSize, index, cipherMode);
}

bool CZipFileBase::UnpackEntry(uint32_t index, const uint8_t* source, uint32_t sourceLength,
                               std::unique_ptr<uint8_t[]>& destination, uint32_t& destinationLength) {
  const CFileBaseBlock_Zip& block = blocks[index];
  uint32_t header = UsesPkwareCipher(block.flags) ? kPkwareHeaderSize : 0;
  // The source must hold at least the encryption header, and the destination must already be
  // allocated with a nonzero length.
  if (source == nullptr || sourceLength < header || destination == nullptr || destinationLength == 0) return false;
  source += header;
  sourceLength -= header;

  switch (block.route) {
    case ZipRoute::EncipheredStored:
      // Stored data must fill the destination exactly; there is no partial copy.
      if (sourceLength != destinationLength) return false;
      std::memcpy(destination.get(), source, sourceLength);
      return CheckCrc(index, Crc32Update(0, destination.get(), destinationLength));
    case ZipRoute::Deflated: {
      uint32_t produced = destinationLength;
      int status = InflateBuffer(source, sourceLength, destination.get(), produced, kRawDeflate);
      if (status != 0) return Fail(EntryLabel(index) + ": deflate data are damaged or cut off");
      // A stream that ends cleanly but early still fails, since the directory's unpacked size is
      // taken as exact.
      if (produced != destinationLength) {
        return Fail(EntryLabel(index) + ": deflate data end after " + std::to_string(produced) + " of " +
                    std::to_string(destinationLength) + " bytes");
      }
      return CheckCrc(index, Crc32Update(0, destination.get(), destinationLength));
    }
    default:
      return false;
  }
}

bool CZipFileBase::CheckCrc(uint32_t index, uint32_t crc) const {
  const uint32_t expected = blocks[index].crc;
  if (crc == expected) return true;
  // 96 characters hold the fixed text plus two 8-digit hex values.
  char text[96];
  std::snprintf(text, sizeof text, "CRC-32 mismatch (the data give %08x, the directory says %08x)",
                static_cast<unsigned>(crc), static_cast<unsigned>(expected));
  return Fail(EntryLabel(index) + ": " + text);
}

bool CZipFileBase::DecipherPiece(uint32_t index, uint64_t position, uint8_t* buffer, uint32_t length) {
  if (!UsesPkwareCipher(blocks[index].flags) || buffer == nullptr) return false;
  // Position 0 starts a fresh cipher from the password. Later pieces continue that keystream, so
  // pieces must arrive in order and start at 0.
  if (position == 0) {
    std::span<const uint8_t> password;
    if (!GetPassword(index, password) || password.empty()) {
      return Fail(EntryLabel(index) + ": enciphered entry " + KeySettingMessage(kKeyZipPassword, 0, 0));
    }
    pieceCipher_.emplace(password);
  }
  // Without an earlier piece at position 0 there is no cipher state to continue, and the piece
  // fails.
  if (!pieceCipher_) return false;
  pieceCipher_->Decipher(buffer, length);
  return true;
}

ExtractResult CZipFileBase::ExtractEntryStreamed(uint32_t index, CAbstractFile& output, const ExtractLimits& limits) {
  ExtractResult result;
  if (file == nullptr || index >= blocks.size()) return result;
  if (blocks[index].nameUnusable) {
    Fail(EntryLabel(index) + ": " + blocks[index].nameProblem);
    return result;
  }
  if (!CheckDecodable(index, true)) return result;
  const CFileBaseBlock_Zip block = blocks[index];
  const bool deflated = block.route == ZipRoute::Deflated;
  const uint32_t header = UsesPkwareCipher(block.flags) ? kPkwareHeaderSize : 0;
  const uint64_t payload = block.storedSize - header;
  // Deflated entries are checked against the caller's limits on the ratio of payload to unpacked
  // size before any data are read.
  if (deflated && !CheckUnpackRatio(*this, index, payload, block.unpackedSize, limits, result)) return result;

  const uint64_t offset = GetEntryOffset(index);
  if (offset == kZipUnreadableOffset) return result;
  // Besides the directory bound checked at parse time, the data must also lie inside the file as
  // it is now.
  if (!limits::RangeFits(offset, block.storedSize, file->GetSize64())) {
    FailAt(offset, EntryLabel(index) + ": data lie beyond the end of the file");
    return result;
  }
  const bool enciphered = GetEntryCipherMode(index) != kCipherNone;

  // Every delivered byte is counted and checked: never more than the
  // directory declares, and in the end exactly that many, with its CRC.
  uint32_t crc = 0;
  uint64_t delivered = 0;
  const auto deliver = [&](const uint8_t* data, uint32_t length) {
    // Delivered never exceeds the unpacked size, so this subtraction cannot wrap. A decoder that
    // produces extra bytes fails here before they are written.
    if (length > block.unpackedSize - delivered) {
      return Fail(EntryLabel(index) + ": data decode to more than the " + std::to_string(block.unpackedSize) +
                  " bytes the directory declares");
    }
    crc = Crc32Update(crc, data, length);
    delivered += length;
    return WriteToOutput(output, data, length);
  };

  std::optional<InflateStream> inflater;
  if (deflated) inflater.emplace(kRawDeflate);
  const auto bufferSize = static_cast<uint32_t>(std::min<uint64_t>(block.storedSize, kReadPiece));
  // The buffer holds at most 256 KiB, and at least 1 byte, so an empty entry still gets a valid
  // buffer.
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(std::max<uint32_t>(bufferSize, 1));
  bool ended = false;
  // The loop also stops when the deflate stream signals its end. Stored bytes after that end are
  // neither read nor checked.
  for (uint64_t position = 0; position < block.storedSize && !ended;) {
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(block.storedSize - position, kReadPiece));
    if (!TryReadExactAt(*file, offset + position, buffer.get(), piece)) {
      FailAt(offset + position, EntryLabel(index) + ": entry data cannot be read");
      return result;
    }
    // Deciphering comes before the check-byte test, because the check byte is only meaningful once
    // deciphered.
    if (enciphered && !DecipherPiece(index, position, buffer.get(), piece)) return result;
    const uint8_t* data = buffer.get();
    uint32_t length = piece;
    if (position < header) {
      // The first piece holds the whole encryption header (stored sizes
      // below 12 bytes were refused): its last byte is the check byte.
      if (buffer[header - 1] != block.checkByte) {
        Fail(EntryLabel(index) + ": wrong password (the check byte of the encryption header does not match)");
        return result;
      }
      data += header;
      length -= header;
    }
    position += piece;
    if (inflater) {
      // The feed passes inflated output through deliver. Stopped means deliver refused the output,
      // and that failure has already been reported.
      switch (inflater->Feed(data, length, deliver)) {
        case InflateStream::Status::NeedInput:
          break;
        case InflateStream::Status::End:
          ended = true;
          break;
        case InflateStream::Status::Corrupt:
          Fail(EntryLabel(index) + ": deflate data are damaged");
          return result;
        case InflateStream::Status::Stopped:
          return result;
      }
    } else if (!deliver(data, length)) {
      return result;
    }
  }
  // Input ran out before the deflate stream reached its end.
  if (inflater && !inflater->finished()) {
    Fail(EntryLabel(index) + ": deflate data are cut off");
    return result;
  }
  // Both routes must deliver exactly the declared size. A stored entry always does, given the
  // route checks, but a deflate stream can end short.
  if (delivered != block.unpackedSize) {
    Fail(EntryLabel(index) + ": data end after " + std::to_string(delivered) + " of " +
         std::to_string(block.unpackedSize) + " bytes");
    return result;
  }
  if (!CheckCrc(index, crc)) return result;
  result.ok = true;
  result.length = delivered;
  return result;
}

bool CZipFileBase::DecipherEntry(uint32_t index, uint8_t* buffer, uint32_t length) {
  const CFileBaseBlock_Zip& block = blocks[index];
  // Whole-buffer deciphering needs at least the full 12-byte header in the buffer.
  if (!UsesPkwareCipher(block.flags) || buffer == nullptr || length < kPkwareHeaderSize) return false;
  std::span<const uint8_t> password;
  if (!GetPassword(index, password) || password.empty()) {
    return Fail(EntryLabel(index) + ": enciphered entry " + KeySettingMessage(kKeyZipPassword, 0, 0));
  }
  // A fresh cipher each call, since the buffer is expected to start at the entry's first stored
  // byte.
  PkwareDecipher(password).Decipher(buffer, length);
  if (buffer[kPkwareHeaderSize - 1] != block.checkByte) {
    return Fail(EntryLabel(index) + ": wrong password (the check byte of the encryption header does not match)");
  }
  return true;
}

// ---------------------------------------------------------------------------
// CZipFile

bool CZipFile::LoadKeys() { return true; }

bool CZipFile::GetPassword(uint32_t, std::span<const uint8_t>& password) {
  // Asked each time, so a password set after the archive was opened counts.
  password_ = GetPackageKey(kKeyZipPassword);
  // The password is kept in a member, so the span handed back stays valid after this call returns,
  // until the next call replaces it.
  password = password_;
  return !password_.empty();
}

bool CZipFile::Open(const char* path, uint32_t flags) {
  Close();
  // Here LoadKeys always succeeds. The password is fetched per entry instead.
  if (!LoadKeys()) return false;
  if (!OpenPackageFile(path, flags)) return Fail("cannot open the archive file");
  bool opened = false;
  try {
    opened = ReadDirectory();
  } catch (const DataError& error) {
    ReportFailureAt(kFormat, error.offset(), error.what());
  }
  if (!opened) Close();
  return opened;
}

bool CZipFile::ReadDirectory() {
  const uint64_t fileSize = file->GetSize64();
  if (fileSize < kEndRecordSize) return Fail("file shorter than an end-of-central-directory record");

  // The end record. An archive without a comment ends with it; otherwise
  // it is searched for backwards through the last 65,535 + 22 bytes, and a
  // candidate counts only when its comment runs exactly to the end of the
  // file.
  std::optional<uint64_t> endPosition;
  {
    std::unique_ptr<uint8_t[]> last = ReadAt(fileSize - kEndRecordSize, kEndRecordSize);
    if (last == nullptr) return false;
    const std::span<const uint8_t> record{last.get(), kEndRecordSize};
    // Fast path: a record that ends the file with a comment length of 0.
    if (ClassifySignature(LoadU32le(record, 0)) == kZipEndRecord && LoadU16le(record, 20) == 0) {
      endPosition = fileSize - kEndRecordSize;
    }
  }
  if (!endPosition) {
    // At most 65,535 + 22 bytes, and fewer for a short file, so the scan never reads before its
    // start.
    const auto tailLength = static_cast<uint32_t>(std::min<uint64_t>(fileSize, kEndRecordSize + 0xFFFF));
    std::unique_ptr<uint8_t[]> tail = ReadAt(fileSize - tailLength, tailLength);
    if (tail == nullptr) return false;
    // Scans back from 23 bytes before the end. A candidate counts only when its comment fills the
    // rest of the file: a record 32 bytes from the end must declare a 10-byte comment.
    for (uint32_t distance = kEndRecordSize + 1; distance <= tailLength; ++distance) {
      const std::span<const uint8_t> candidate{tail.get() + (tailLength - distance), kEndRecordSize};
      if (ClassifySignature(LoadU32le(candidate, 0)) == kZipEndRecord &&
          LoadU16le(candidate, 20) == distance - kEndRecordSize) {
        endPosition = fileSize - distance;
        break;
      }
    }
    if (!endPosition) return Fail("no end-of-central-directory record (or its comment length is wrong)");
  }

  std::unique_ptr<uint8_t[]> end = ReadAt(*endPosition, kEndRecordSize);
  if (end == nullptr) return false;
  std::copy(end.get(), end.get() + kEndRecordSize, endRecord.begin());
  ByteReader record(endRecord.data(), kEndRecordSize, *endPosition);
  record.skip(4);
  uint16_t thisDisk = record.u16le();
  uint16_t directoryDisk = record.u16le();
  uint16_t entriesOnDisk = record.u16le();
  uint16_t totalEntries = record.u16le();
  uint32_t directorySizeField = record.u32le();
  uint32_t directoryOffsetField = record.u32le();
  uint16_t commentLength = record.u16le();
  TraceField(kFormat, *endPosition + 4, "this disk", thisDisk);
  TraceField(kFormat, *endPosition + 6, "directory disk", directoryDisk);
  TraceField(kFormat, *endPosition + 8, "entries on this disk", entriesOnDisk);
  TraceField(kFormat, *endPosition + 10, "total entries", totalEntries);
  TraceField(kFormat, *endPosition + 12, "directory size", directorySizeField);
  TraceField(kFormat, *endPosition + 16, "directory offset", directoryOffsetField);
  TraceField(kFormat, *endPosition + 20, "comment length", commentLength);
  // Unequal counts for this disk and for all disks mean a split archive, which is refused.
  if (entriesOnDisk != totalEntries) return FailAt(*endPosition, "archive spans several disks");

  struct {
    uint64_t entries;
    uint64_t size;
    uint64_t offset;
    uint64_t end;  // where the directory ends
    bool zip64;
  } found = {totalEntries, directorySizeField, directoryOffsetField, *endPosition, false};

  // ZIP64: the locator right before the end record points at the ZIP64 end
  // record, whose fields replace the saturated ones of the end record.
  const bool saturated = directorySizeField == kSaturated32 || directoryOffsetField == kSaturated32;
  // A locator is looked for only when there is room for one before the end record.
  if (*endPosition >= kLocatorSize) {
    const uint64_t locatorPosition = *endPosition - kLocatorSize;
    std::unique_ptr<uint8_t[]> locator = ReadAt(locatorPosition, kLocatorSize);
    if (locator == nullptr) return false;
    ByteReader locatorReader(locator.get(), kLocatorSize, locatorPosition);
    if (ClassifySignature(locatorReader.u32le()) == kZip64Locator) {
      locatorReader.skip(4);  // disk of the ZIP64 end record
      uint64_t recordOffset = locatorReader.u64le();
      uint32_t disks = locatorReader.u32le();
      TraceField(kFormat, locatorPosition + 8, "ZIP64 end record offset", static_cast<int64_t>(recordOffset));
      TraceField(kFormat, locatorPosition + 16, "disks", disks);
      if (disks > 1) return FailAt(locatorPosition, "archive spans several disks");

      // At its recorded offset, or (data in front of the archive moved it)
      // right before the locator.
      bool have = false;
      const uint64_t candidates[2] = {
          recordOffset, locatorPosition >= kZip64EndRecordSize ? locatorPosition - kZip64EndRecordSize : UINT64_MAX};
      for (uint64_t candidate : candidates) {
        // The first candidate that passes wins. A candidate must lie wholly before the locator,
        // which also rules out the second candidate when the locator sits too close to the file's
        // start.
        if (have || !limits::RangeFits(candidate, kZip64EndRecordSize, locatorPosition)) continue;
        std::unique_ptr<uint8_t[]> bytes = ReadAt(candidate, kZip64EndRecordSize);
        if (bytes == nullptr) return false;
        ByteReader zip64(bytes.get(), kZip64EndRecordSize, candidate);
        if (ClassifySignature(zip64.u32le()) != kZip64EndRecord) continue;
        uint64_t recordSize = zip64.u64le();
        // The size field counts the bytes after its own 12 bytes (signature and size). It must
        // cover the 44 fixed bytes and must not run into the locator.
        if (recordSize < kZip64EndRecordSize - 12 || recordSize > locatorPosition - candidate - 12) continue;
        zip64.skip(12);  // versions, this disk, directory disk
        uint64_t onDisk = zip64.u64le();
        uint64_t total = zip64.u64le();
        uint64_t size = zip64.u64le();
        uint64_t offset = zip64.u64le();
        TraceField(kFormat, candidate + 32, "ZIP64 total entries", static_cast<int64_t>(total));
        TraceField(kFormat, candidate + 40, "ZIP64 directory size", static_cast<int64_t>(size));
        TraceField(kFormat, candidate + 48, "ZIP64 directory offset", static_cast<int64_t>(offset));
        if (onDisk != total) return FailAt(candidate, "archive spans several disks");
        // From here the directory is taken to end where the ZIP64 end record starts.
        found = {total, size, offset, candidate, true};
        have = true;
      }
      // A locator without a usable record is fatal only when the end record needs ZIP64 values.
      if (!have && saturated) return FailAt(locatorPosition, "ZIP64 end record missing or damaged");
    }
  }
  if (!found.zip64 && saturated) return FailAt(*endPosition, "ZIP64 end record missing");

  // The directory lies immediately before the (ZIP64) end record.
  if (found.size > found.end) return FailAt(*endPosition, "central directory larger than the data before it");
  if (found.size > kMaxDirectoryBytes) return FailAt(*endPosition, "central directory too large");
  uint64_t start = found.end - found.size;
  // Data placed in front of the archive shift every offset. If the recorded offset is 1,000 but
  // the directory sits at 1,500, the bias of 500 is added to each local header offset.
  uint64_t bias = found.offset <= start ? start - found.offset : 0;
  directorySize = static_cast<uint32_t>(found.size);
  directory = ReadAt(start, directorySize);
  if (directory == nullptr) return false;
  // If the assumed start does not hold a central header, but the offset field describes a range
  // inside the file, the directory is read again from the offset field with no bias.
  if (directorySize >= 4 && ClassifySignature(LoadU32le({directory.get(), directorySize}, 0)) != kZipCentralHeader &&
      found.offset != start && limits::RangeFits(found.offset, found.size, found.end)) {
    // Something lies between the directory and the end record: believe
    // the directory offset field instead.
    start = found.offset;
    bias = 0;
    directory = ReadAt(start, directorySize);
    if (directory == nullptr) return false;
  }

  DirectoryLayout layout;
  layout.position = start;
  layout.entryCount = found.entries;
  layout.exactCount = found.zip64;
  layout.offsetBias = bias;
  // Entry data must end before the directory, which ParseDirectory and ResolveData both check
  // against this limit.
  layout.dataLimit = start;
  return ParseDirectory(layout);
}

}  // namespace zentrova
