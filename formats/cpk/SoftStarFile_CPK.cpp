// The CPK package readers (layout in CpkDirectory.h).
#include "formats/cpk/SoftStarFile_CPK.h"

#include <algorithm>
#include <span>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "file/FileSystem.h"
#include "formats/cpk/Xxtea.h"
#include "package/Lzo1x.h"
#include "package/zip/PackageKeys.h"
#include "package/zip/ZipFile.h"

namespace zentrova {

namespace {

// Name under which fields are traced and failures reported.
constexpr const char* kName = "CPK";

// LZO1X never unpacks to more than this many bytes per stored byte.
constexpr uint64_t kLzoRatioBound = 256;

// Names lying close together are read in one piece of at most this size.
constexpr uint64_t kNameReadSpan = 64u << 10;

// Only a name whose every byte is below 0x80 skips code page conversion.
bool IsAscii(const uint8_t* bytes, uint32_t length) {
  return std::all_of(bytes, bytes + length, [](uint8_t b) { return b < 0x80; });
}

// The key setting as an XXTEA key; nothing, with a failure detail that
// names the setting and says what needs it, when it is not set right.
std::optional<XxteaKey> LoadKey(const std::string& needer) {
  // The detail joins the needer text, e.g. "directory of 9600 bytes is enciphered: it", with the
  // setting's message, which is given the expected key size and the length actually found.
  const std::vector<uint8_t> bytes = GetPackageKey(kKeyCpkXxteaKey);
  std::optional<XxteaKey> key = XxteaKeyFromBytes(bytes);
  if (!key) ReportFailure(kName, needer + " " + KeySettingMessage(kKeyCpkXxteaKey, kCpkXxteaKeySize, bytes.size()));
  return key;
}

}  // namespace

bool CSoftStarFile_CPKBase::Open(const char* path, uint32_t flags) {
  // Closing first drops any previous package's tables, so a reopen starts empty.
  Close();
  if (!CFileBase::Open(path, flags)) return false;
  bool opened = false;
  // A DataError thrown while the directory is read is reported at its offset; any failure then
  // closes the file, so no partial table stays.
  try {
    opened = ReadDirectory();
  } catch (const DataError& error) {
    ReportFailureAt(kName, error.offset(), error.what());
  }
  if (!opened) Close();
  return opened;
}

bool CSoftStarFile_CPKBase::ReadDirectory() {
  // The version comes from the type the file was opened as, because the header does not record it.
  const uint32_t version = GetVersion();
  const uint64_t fileSize = file->GetSize64();
  if (fileSize < kCpkHeaderBytes) {
    ReportFailureAt(kName, 0, "file shorter than the 128-byte header");
    return false;
  }
  ReadExactAt(*file, 0, cpkHeader.data(), kCpkHeaderBytes);
  const std::optional<CpkHeader> header = ParseCpkHeader(cpkHeader);
  if (!header) return false;

  const uint64_t directoryBytes = CpkDirectoryBytes(version, *header);
  // Checked before the directory is read, so its buffer never exceeds the file.
  if (!limits::RangeFits(kCpkHeaderBytes, directoryBytes, fileSize)) {
    ReportFailureAt(kName, kCpkHeaderBytes,
                    "directory of " + std::to_string(directoryBytes) + " bytes runs past the end of the " +
                        std::to_string(fileSize) + "-byte file");
    return false;
  }
  std::vector<uint8_t> directory = ReadBytesAt(*file, kCpkHeaderBytes, directoryBytes);
  // A version 1 directory is never deciphered, whatever its size.
  const std::vector<CpkRegion> regions = version == 1 ? std::vector<CpkRegion>{} : CpkCipherRegions(directoryBytes);
  if (!regions.empty()) {
    const std::optional<XxteaKey> key =
        LoadKey("directory of " + std::to_string(directoryBytes) + " bytes is enciphered: it");
    if (!key) return false;
    for (const CpkRegion& region : regions) {
      // Deciphers in place, in the order the regions are returned.
      XxteaDecipher(directory.data() + region.start, static_cast<size_t>(region.length), *key);
    }
  }

  cpkRecords = ParseCpkRecords(directory, version, header->recordCount);
  // Releases the directory bytes before the names are read; the parsed records hold all that is
  // still needed.
  directory = {};
  cpkOrder = CpkOffsetOrder(cpkRecords);
  LinkCpkParents(cpkRecords, cpkOrder);

  // Indexed by record number; nameless and faulted records keep an empty name.
  std::vector<std::string> ownNames(cpkRecords.size());
  ReadNames(ownNames);
  std::optional<std::vector<std::string>> names = BuildCpkFullNames(cpkRecords, cpkOrder, ownNames);
  if (!names) return false;
  cpkNames = std::move(*names);
  // Counts faulted records too, since they are listed but excluded.
  cpkCount = static_cast<uint32_t>(cpkRecords.size());
  TraceField(kName, 32, "entries kept", cpkCount);
  return true;
}

// Example: "a.bmp" followed by a NUL and two more bytes, length 8, gives 5 used bytes. Pure ASCII
// is copied as it stands; anything else is converted from the package's code page, or from the ZIP
// name code page when none is set.
std::string CSoftStarFile_CPKBase::ConvertName(const uint8_t* bytes, uint32_t length) const {
  // The name ends at a NUL byte, when one comes first.
  const uint8_t* end = std::find(bytes, bytes + length, uint8_t{0});
  const auto used = static_cast<uint32_t>(end - bytes);
  const std::string_view raw(reinterpret_cast<const char*>(bytes), used);
  if (IsAscii(bytes, used)) return std::string(raw);
  return platform::ToUtf8(raw, nameCodePage.value_or(ZipNameCodePage()));
}

// Walks offset order, so groups are built from names that follow nearby data. Faults are set here:
// a name over the limit is checked first, then data plus name must fit in the file; e.g. offset
// 5,000 with 100 stored bytes and a 10-byte name needs a file of at least 5,110 bytes.
void CSoftStarFile_CPKBase::ReadNames(std::vector<std::string>& ownNames) {
  const uint64_t fileSize = file->GetSize64();
  // Names go in one read per group of names that lie close together, in
  // entry order (one seek and one read per entry at worst).
  std::vector<uint32_t> group;
  uint64_t low = 0;
  uint64_t high = 0;
  std::vector<uint8_t> buffer;
  // Reads low..high in one piece; each name is then taken at its own distance from low inside the
  // buffer.
  auto flush = [&] {
    if (group.empty()) return;
    buffer.resize(static_cast<size_t>(high - low));
    ReadExactAt(*file, low, buffer.data(), buffer.size());
    for (uint32_t r : group) {
      const CpkRecord& record = cpkRecords[r];
      ownNames[r] = ConvertName(buffer.data() + (record.NameOffset() - low), record.NameLength());
    }
    group.clear();
  };

  const bool trace = TraceEnabled();
  for (uint32_t r : cpkOrder) {
    CpkRecord& record = cpkRecords[r];
    const uint32_t nameLength = record.NameLength();
    if (nameLength > limits::kMaxNameBytes) {
      record.fault = CpkFault::NameTooLong;
    } else if (!limits::RangeFits(record.offset, uint64_t{record.storedSize} + nameLength, fileSize)) {
      record.fault = CpkFault::BeyondFile;
    }
    if (record.fault != CpkFault::None) {
      if (trace) {
        // The traced position is where the record lies in the file: 128 + slot x record size.
        const uint32_t recordBytes = GetVersion() == 1 ? kCpkRecordBytesV1 : kCpkRecordBytesV2;
        TraceField(kName, kCpkHeaderBytes + uint64_t{record.slot} * recordBytes, "damaged record", record.slot);
      }
      continue;
    }
    if (nameLength == 0) continue;
    const uint64_t from = record.NameOffset();
    const uint64_t to = from + nameLength;
    // A group's span never passes 64 KiB. Names at 1,000..1,010 and 1,500..1,520 share one
    // 520-byte read, while a next name at 70,000 flushes them first. min and max allow for names
    // that lie before the group's start.
    if (!group.empty() && std::max(high, to) - std::min(low, from) > kNameReadSpan) flush();
    if (group.empty()) {
      low = from;
      high = to;
    } else {
      low = std::min(low, from);
      high = std::max(high, to);
    }
    group.push_back(r);
  }
  // Reads the last group.
  flush();
}

void CSoftStarFile_CPKBase::Close() {
  cpkRecords.clear();
  cpkNames.clear();
  cpkOrder.clear();
  cpkCount = 0;
  cpkHeader.fill(0);
  CFileBase::Close();
}

// Gives 0 while no file is open, whatever the last count was.
uint32_t CSoftStarFile_CPKBase::GetEntryCount() { return file != nullptr ? cpkCount : 0; }

uint64_t CSoftStarFile_CPKBase::GetEntryOffset(uint32_t index) { return EntryRecord(index).offset; }

uint32_t CSoftStarFile_CPKBase::GetEntrySize(uint32_t index) { return EntryRecord(index).storedSize; }

uint32_t CSoftStarFile_CPKBase::GetEntryUnpackedSize(uint32_t index) { return EntryRecord(index).unpackedSize; }

// Entry numbers are positions in offset order; cpkOrder maps them to record numbers.
const char* CSoftStarFile_CPKBase::GetEntryName(uint32_t index) { return cpkNames[cpkOrder[index]].c_str(); }

bool CSoftStarFile_CPKBase::IsEntryExcluded(uint32_t index) { return EntryRecord(index).fault != CpkFault::None; }

bool CSoftStarFile_CPKBase::IsEntryCompressed(uint32_t index) { return EntryRecord(index).IsCompressed(); }

uint32_t CSoftStarFile_CPKBase::GetEntryCipherMode(uint32_t index) {
  // A non-zero field means the whole unpacked entry is deciphered, through DecipherEntry.
  return EntryRecord(index).enciphered != 0 ? kCipherDecodedWhole : kCipherNone;
}

bool CSoftStarFile_CPKBase::IsEntryDirectory(uint32_t index) { return EntryRecord(index).IsDirectory(); }

uint64_t CSoftStarFile_CPKBase::GetEntryRatioBound(uint32_t index) {
  // 256 for an LZO1X entry, 0 for any other.
  return EntryRecord(index).IsCompressed() ? kLzoRatioBound : 0;
}

// Example: record 7 with 100 stored bytes, a 10-byte name and offset 5,000 gives "record 7: its
// data and name (100 + 10 bytes at offset 5000) run past the end of the file".
std::string CSoftStarFile_CPKBase::GetEntryNameProblem(uint32_t index) {
  const CpkRecord& record = EntryRecord(index);
  const std::string where = "record " + std::to_string(record.slot) + ": ";
  switch (record.fault) {
    case CpkFault::None:
      return {};
    case CpkFault::BeyondFile:
      return where + "its data and name (" + std::to_string(record.storedSize) + " + " +
             std::to_string(record.NameLength()) + " bytes at offset " + std::to_string(record.offset) +
             ") run past the end of the file";
    case CpkFault::NameTooLong:
      return where + "name of " + std::to_string(record.NameLength()) + " bytes is longer than the limit of " +
             std::to_string(limits::kMaxNameBytes);
    case CpkFault::FullTooLong:
      return where + "full name (with its folders) is longer than the limit of " +
             std::to_string(limits::kMaxNameBytes) + " bytes";
  }
  return {};
}

bool CSoftStarFile_CPKBase::WriteEntryList(const char* textFilePath) {
  if (file == nullptr || textFilePath == nullptr) return false;
  std::unique_ptr<CAbstractFile> output = DefaultFileSystem().OpenFile(textFilePath, FSO_CREATE | FSO_WRITE);
  if (output == nullptr) {
    ReportFailure(kName, "cannot create the entry list file");
    return false;
  }
  std::string text;
  // One full name per line, in offset order. An excluded entry has an empty name and so gives an
  // empty line. The whole list goes out in one write.
  for (uint32_t i = 0; i < cpkCount; ++i) {
    text += cpkNames[cpkOrder[i]];
    text += '\n';
  }
  return WriteToOutput(*output, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

bool CSoftStarFile_CPKBase::Unpack(const uint8_t* source, uint32_t sourceLength,
                                   std::unique_ptr<uint8_t[]>& destination, uint32_t& destinationLength) {
  // The caller allocates the destination at the entry's unpacked size; a null buffer or a zero
  // size means the record gave none, and that is reported.
  if (destination == nullptr || destinationLength == 0) {
    ReportFailure(kName, "compressed entry without an unpacked size");
    return false;
  }
  return Lzo1xDecompress(source, sourceLength, destination.get(), destinationLength, LzoInput::Exact);
}

std::string CSoftStarFile_CPKBase::EntryLabel(uint32_t index) const {
  std::string label = "entry " + std::to_string(index);
  // The name is added only for an index below the entry count, e.g. entry 3 "pic\a.bmp".
  if (index < cpkCount) label += " \"" + cpkNames[cpkOrder[index]] + "\"";
  return label;
}

bool CSoftStarFile_CPKBase::DecipherEntry(uint32_t index, uint8_t* buffer, uint32_t length) {
  // The key is loaded on every call; when it is missing, the failure detail names the entry.
  const std::optional<XxteaKey> key = LoadKey(EntryLabel(index) + " is enciphered: it");
  if (!key) return false;
  XxteaDecipher(buffer, length, *key);
  return true;
}

}  // namespace zentrova
