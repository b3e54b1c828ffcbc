/*
 * Implements the base package reader, which presents any open file as a single plain entry at
 * offset 0, together with the extraction pipeline that every reader shares. ExtractEntryToFile
 * checks the index and calls ExtractEntryStreamed. That applies the ratio and whole-entry limits,
 * then calls ExtractEntryTo, which checks the entry's bounds against the real file and seeks to
 * it. From there, packed entries go through ExtractEntry (read, decipher stored bytes, decode,
 * decipher decoded bytes) and plain entries go through CopyPlainEntry. ReadEntryToMemory uses the
 * same ExtractEntryTo path into a memory file. The package file's position is shared state:
 * ExtractEntry and CopyPlainEntry read from wherever ExtractEntryTo's seek left it.
 */
#include "package/FileBase.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>
#include <typeinfo>

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/MemoryFile.h"
#include "platform/NativeFile.h"
#include "platform/PathResolver.h"

namespace zentrova {

namespace {

constexpr const char* kFormat = "package";

// Reads exactly `length` bytes at the file's position into a new buffer.
// The length comes from a directory, so it is checked against what is left
// of the file before anything is allocated; a read that comes back short
// fails as well (no uninitialised byte is ever handed on).
std::unique_ptr<uint8_t[]> ReadExactly(CAbstractFile& file, uint32_t length) {
  uint64_t position = file.GetPosition64();
  uint64_t size = file.GetSize64();
  if (!limits::RangeFits(position, length, size)) {
    ReportFailureAt(kFormat, position, "entry data beyond end of package file");
    return nullptr;
  }
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(length);
  // A short read fails the call, so the uninitialised buffer never leaves this function partly
  // filled.
  if (file.Read(buffer.get(), length) != length) {
    ReportFailureAt(kFormat, position, "package file read came back short");
    return nullptr;
  }
  return buffer;
}

// The memory file that can take a block over without a copy: only one that
// owns (and so may replace) its block.
CMemoryFile* AdoptingMemoryFile(CAbstractFile& output) {
  // dynamic_cast returns null for any other kind of output. A memory file that does not own its
  // block is written through Write like any other file.
  auto* memory = dynamic_cast<CMemoryFile*>(&output);
  return memory != nullptr && memory->ownsData() ? memory : nullptr;
}

bool WriteAll(CAbstractFile& output, const uint8_t* data, uint32_t length) {
  return WriteToOutput(output, data, length);
}

std::string MiB(uint64_t bytes) {
  // Rounds to the nearest tenth. Example: 1,572,864 bytes gives (15,728,640 + 524,288) >> 20 = 15,
  // shown as "1.5 MiB".
  uint64_t tenths = (bytes * 10 + (1u << 20) / 2) >> 20;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
}

}  // namespace

bool WriteToOutput(CAbstractFile& output, const uint8_t* data, uint32_t length) {
  // A zero length succeeds without calling Write. After a short write, the system's last transfer
  // error, if one is set, supplies the reason in the report.
  if (length == 0 || output.Write(data, length) == length) return true;
  const std::error_code error = platform::LastTransferError();
  if (error) {
    ReportFailure(kFormat, "cannot write the output file: " + platform::DescribeSystemError(error));
  } else {
    ReportFailure(kFormat, "cannot write the output file");
  }
  return false;
}

// ---------------------------------------------------------------------------
// Base reader: any open file is a package of one entry, the whole file.

CFileBase::~CFileBase() = default;

bool CFileBase::Open(const char* path, uint32_t flags) {
  // Closing first releases any earlier file, so a failed Open leaves the reader closed.
  Close();
  CFileSystem& system = fileSystem != nullptr ? *fileSystem : DefaultFileSystem();
  file = system.OpenFile(path, flags);
  return file != nullptr;
}

void CFileBase::Close() { file.reset(); }

// This is a linear scan, so with duplicate names the lowest index wins. Example: with "Data/A.bin"
// at 0 and "data/a.BIN" at 1, a search for "DATA/a.bin" returns 0.
uint32_t CFileBase::FindEntry(const char* name) {
  if (name == nullptr) return kNoEntry;
  uint32_t count = GetEntryCount();
  for (uint32_t i = 0; i < count; ++i) {
    const char* entryName = GetEntryName(i);
    if (entryName != nullptr && platform::EqualsNoCase(entryName, name)) return i;
  }
  return kNoEntry;
}

uint32_t CFileBase::GetEntryCount() { return file != nullptr ? 1 : 0; }
uint64_t CFileBase::GetEntryOffset(uint32_t) { return 0; }
// The base entry is the whole file, read through its 32-bit size, stored plainly at offset 0,
// uncompressed and unciphered.
uint32_t CFileBase::GetEntrySize(uint32_t) { return file != nullptr ? file->GetSize32() : 0; }
uint32_t CFileBase::GetEntryUnpackedSize(uint32_t index) { return GetEntrySize(index); }
const char* CFileBase::GetEntryName(uint32_t) { return nullptr; }
bool CFileBase::IsEntryExcluded(uint32_t) { return false; }
bool CFileBase::IsEntryCompressed(uint32_t) { return false; }
uint32_t CFileBase::GetEntryCipherMode(uint32_t) { return kCipherNone; }
bool CFileBase::IsEntryDirectory(uint32_t) { return false; }
bool CFileBase::WriteEntryList(const char*) { return false; }
bool CFileBase::OnEntryExtracted(uint32_t, const char*) { return true; }

bool CFileBase::UnpackEntry(uint32_t, const uint8_t* source, uint32_t sourceLength,
                            std::unique_ptr<uint8_t[]>& destination, uint32_t& destinationLength) {
  // The index is dropped here. The base Unpack always fails, so a compressed entry fails to decode
  // unless a reader overrides one of the two.
  return Unpack(source, sourceLength, destination, destinationLength);
}

bool CFileBase::Unpack(const uint8_t*, uint32_t, std::unique_ptr<uint8_t[]>&, uint32_t&) { return false; }
bool CFileBase::DecipherEntry(uint32_t, uint8_t*, uint32_t) { return false; }
// The base accepts a change to any valid index and records nothing.
bool CFileBase::OnEntryChanged(uint32_t index, const char*) { return index < GetEntryCount(); }
uint64_t CFileBase::GetEntryRatioBound(uint32_t) { return 0; }
std::string CFileBase::GetEntryNameProblem(uint32_t) { return {}; }

bool CFileBase::CommitLayout(const std::vector<EntryChange>&, const std::vector<uint64_t>&,
                             const std::vector<uint32_t>&, const std::vector<uint32_t>&, uint32_t, int64_t) {
  // The base has no directory to rewrite, so every relayout is accepted.
  return true;
}

// The base pipeline for packed entries. The package file is positioned at
// the entry. Stored bytes are deciphered first (modes 1, 2), decoded, then
// the decoded bytes deciphered (modes 3, 4).
uint32_t CFileBase::ExtractEntry(CAbstractFile& output, uint32_t storedSize, uint32_t unpackedSize, uint32_t index,
                                 uint32_t cipherMode) {
  if (storedSize == 0 || file == nullptr) return 0;
  // Reads at the current position, which ExtractEntryTo has just set with its seek.
  std::unique_ptr<uint8_t[]> stored = ReadExactly(*file, storedSize);
  if (stored == nullptr) return 0;

  // Not cleared: the declared size is untrusted, and clearing would commit
  // all of it before the decoder has shown the entry is real. A decoder
  // fills every byte of the length it reports.
  std::unique_ptr<uint8_t[]> destination;
  // With an unknown unpacked size (0), destination stays null and the decoder must allocate and
  // size it itself.
  if (unpackedSize != 0) destination = std::make_unique_for_overwrite<uint8_t[]>(unpackedSize);
  // The preallocated address is kept so the code can tell later whether the decoder kept that
  // buffer or replaced it.
  const uint8_t* preallocated = destination.get();

  // Both stored modes are deciphered here in one call over the whole stored buffer, since the
  // whole entry is in memory anyway.
  if (cipherMode == kCipherStoredPieces || cipherMode == kCipherStoredWhole) {
    if (!DecipherEntry(index, stored.get(), storedSize)) {
      ReportFailure(kFormat, "entry failed its decipher check");
      return 0;
    }
  }

  uint32_t length = unpackedSize;
  // A decode that succeeds but yields no buffer or zero bytes is treated as a failure, so this
  // function never returns 0 for a success.
  if (!UnpackEntry(index, stored.get(), storedSize, destination, length) || destination == nullptr || length == 0) {
    ReportFailure(kFormat, "entry did not decode");
    return 0;
  }
  // A decoder that kept the preallocated buffer may report fewer bytes than
  // the directory promised (its own length counts), never more.
  if (destination.get() == preallocated && length > unpackedSize) {
    ReportFailure(kFormat, "decoder reported more bytes than its buffer holds");
    return 0;
  }

  if (cipherMode == kCipherDecodedPieces || cipherMode == kCipherDecodedWhole) {
    // Decoded-data modes work on the decoder's reported length, which may be shorter than the
    // declared unpacked size.
    if (!DecipherEntry(index, destination.get(), length)) {
      ReportFailure(kFormat, "entry failed its decipher check");
      return 0;
    }
  }

  // An owning memory output takes the decoded buffer itself, with no copy. Any other output
  // receives the bytes through WriteToOutput.
  if (CMemoryFile* memory = AdoptingMemoryFile(output)) {
    memory->Adopt(std::move(destination), length);
    return length;
  }
  return WriteAll(output, destination.get(), length) ? length : 0;
}

ExtractResult CFileBase::ExtractEntryStreamed(uint32_t index, CAbstractFile& output, const ExtractLimits& limits) {
  ExtractResult result;
  // The default result has ok and refused both false, so a closed reader or a bad index is a plain
  // failure.
  if (file == nullptr || index >= GetEntryCount()) return result;
  const uint32_t storedSize = GetEntrySize(index);
  const uint32_t unpackedSize = GetEntryUnpackedSize(index);
  const bool compressed = IsEntryCompressed(index);
  // A plain entry is its unpacked-size bytes: none is an empty file.
  if ((storedSize == 0 && unpackedSize == 0) || (!compressed && unpackedSize == 0)) {
    result.ok = true;
    return result;
  }
  const uint32_t cipherMode = GetEntryCipherMode(index);
  // Compressed entries and whole-entry cipher modes need the entire entry in memory. Plain entries
  // with no cipher or a piecewise one are copied in pieces.
  const bool whole = compressed || cipherMode == kCipherStoredWhole || cipherMode == kCipherDecodedWhole;
  if (compressed && !CheckUnpackRatio(*this, index, storedSize, unpackedSize, limits, result)) return result;
  // Example: an unpacked size of 600 MiB against a cap of 512 MiB is refused with both sizes
  // printed. An unknown size (0) always passes this check.
  if (whole && unpackedSize > limits.wholeEntryCap) {
    ReportFailure(kFormat, "entry of " + MiB(unpackedSize) + " must be unpacked whole in memory, above the limit of " +
                               MiB(limits.wholeEntryCap));
    result.refused = true;
    return result;
  }
  // ExtractEntryTo runs with its default maxUnpacked of UINT32_MAX and checks the format's ratio
  // bound a second time.
  const uint32_t length = ExtractEntryTo(*this, index, output);
  // Empty entries have already returned with ok true, so a length of 0 here can only mean failure.
  if (length == 0) return result;
  result.ok = true;
  result.length = length;
  return result;
}

std::unique_ptr<uint8_t[]> CFileBase::ReadAt(uint64_t offset, uint32_t length) {
  if (file == nullptr) return nullptr;
  if (!limits::RangeFits(offset, length, file->GetSize64())) {
    ReportFailureAt(kFormat, offset, "data beyond end of package file");
    return nullptr;
  }
  // The range is checked before the seek. ReadExactly then checks it again from the new position
  // before it allocates.
  if (!file->SeekBegin64(static_cast<int64_t>(offset))) {
    ReportFailureAt(kFormat, offset, "cannot seek in package file");
    return nullptr;
  }
  return ReadExactly(*file, length);
}

// ---------------------------------------------------------------------------
// Bounded accessors

uint64_t CFileBase::EntryOffset(uint32_t index) { return index < GetEntryCount() ? GetEntryOffset(index) : 0; }
uint32_t CFileBase::EntrySize(uint32_t index) { return index < GetEntryCount() ? GetEntrySize(index) : 0; }
uint32_t CFileBase::EntryUnpackedSize(uint32_t index) {
  return index < GetEntryCount() ? GetEntryUnpackedSize(index) : 0;
}
bool CFileBase::EntryCompressed(uint32_t index) { return index < GetEntryCount() && IsEntryCompressed(index); }
uint32_t CFileBase::EntryCipherMode(uint32_t index) {
  return index < GetEntryCount() ? GetEntryCipherMode(index) : kCipherNone;
}
bool CFileBase::EntryExcluded(uint32_t index) { return index < GetEntryCount() && IsEntryExcluded(index); }
bool CFileBase::EntryDirectory(uint32_t index) { return index < GetEntryCount() && IsEntryDirectory(index); }
const char* CFileBase::EntryName(uint32_t index) { return index < GetEntryCount() ? GetEntryName(index) : nullptr; }
// Both sizes come through the bounded accessors, so an out-of-range index also counts as empty.
bool CFileBase::IsEntryEmpty(uint32_t index) { return EntrySize(index) == 0 && EntryUnpackedSize(index) == 0; }

// ---------------------------------------------------------------------------
// Extraction

bool IsPackageReader(const CFileBase& reader) { return typeid(reader) != typeid(CFileBase); }

// Example: with maxRatio 1000 and 20,000 stored bytes, an unpacked size of 31,457,280 is above the
// 16 MiB floor and above 20,000,000, so it is refused.
bool CheckUnpackRatio(CFileBase& package, uint32_t index, uint64_t payload, uint64_t unpacked,
                      const ExtractLimits& limits, ExtractResult& result) {
  const uint64_t bound = package.GetEntryRatioBound(index);
  if (bound != 0) {
    // When the product overflows, the limit lies beyond any 64-bit size, so the entry passes this
    // check.
    std::optional<uint64_t> most = limits::CheckedMul(payload, bound);
    if (most && unpacked > *most) {
      ReportFailure(kFormat, "unpacked size " + std::to_string(unpacked) + " is implausible for " +
                                 std::to_string(payload) + " stored bytes (the method unpacks to at most " +
                                 std::to_string(bound) + " times its input)");
      result.refused = true;
      return false;
    }
  }
  // Entries at or below kRatioRuleFloor skip the user's ratio rule but not the format's bound
  // checked above.
  if (limits.maxRatio != 0 && unpacked > kRatioRuleFloor) {
    std::optional<uint64_t> most = limits::CheckedMul(payload, limits.maxRatio);
    if (most && unpacked > *most) {
      ReportFailure(kFormat, "entry unpacks to " + MiB(unpacked) + " from " + std::to_string(payload) +
                                 " stored bytes, more than " + std::to_string(limits.maxRatio) +
                                 " times its stored size (the ratio limit)");
      result.refused = true;
      return false;
    }
  }
  return true;
}

ExtractResult ExtractEntryToFile(CFileBase& package, uint32_t index, CAbstractFile& output,
                                 const ExtractLimits& limits) {
  if (!package.IsOpen() || index >= package.GetEntryCount() || package.IsEntryExcluded(index) ||
      package.IsEntryDirectory(index)) {
    // The default result has ok and refused both false.
    return {};
  }
  return package.ExtractEntryStreamed(index, output, limits);
}

uint32_t ExtractEntryTo(CFileBase& package, uint32_t index, CAbstractFile& output, uint64_t maxUnpacked) {
  if (package.file == nullptr || index >= package.GetEntryCount()) return 0;
  uint32_t storedSize = package.GetEntrySize(index);
  uint32_t unpackedSize = package.GetEntryUnpackedSize(index);
  // An entry with both sizes 0 returns 0, the same value as a failure.
  if (storedSize == 0 && unpackedSize == 0) return 0;
  if (unpackedSize > maxUnpacked) {
    ReportFailure(kFormat, "entry too large to extract");
    return 0;
  }
  // A declared size the method cannot produce is refused before the
  // decoder's buffer is allocated for it.
  if (package.IsEntryCompressed(index)) {
    ExtractResult refused;
    ExtractLimits noRatioRule;
    // Only the format's own ratio bound applies here. The user's ratio rule belongs to
    // ExtractEntryStreamed.
    noRatioRule.maxRatio = 0;
    if (!CheckUnpackRatio(package, index, storedSize, unpackedSize, noRatioRule, refused)) return 0;
  }

  // The directory is untrusted: its entry must lie inside the real file.
  uint64_t offset = package.GetEntryOffset(index);
  uint64_t fileSize = package.file->GetSize64();
  bool compressed = package.IsEntryCompressed(index);
  // A compressed entry reads its stored bytes, while a plain one copies its unpacked size. Both
  // ranges must fit, because the two sizes may differ.
  uint32_t bytesToRead = compressed ? storedSize : unpackedSize;
  if (!limits::RangeFits(offset, storedSize, fileSize) || !limits::RangeFits(offset, bytesToRead, fileSize)) {
    ReportFailureAt(kFormat, offset, "entry lies beyond end of package file");
    return 0;
  }
  package.file->SeekBegin64(static_cast<int64_t>(offset));

  uint32_t cipherMode = package.GetEntryCipherMode(index);
  // The packed path works only through ExtractEntry, so a reader that overrides it changes how
  // every compressed entry is delivered.
  if (compressed) return package.ExtractEntry(output, storedSize, unpackedSize, index, cipherMode);
  return CopyPlainEntry(package, output, unpackedSize, index, cipherMode);
}

uint32_t CopyPlainEntry(CFileBase& package, CAbstractFile& output, uint32_t size, uint32_t index, uint32_t cipherMode) {
  // A size of 0 returns 0, the same value as a failure.
  if (size == 0 || package.file == nullptr) return 0;
  CAbstractFile& source = *package.file;

  // Memory output, or a cipher that needs the whole entry: one piece.
  CMemoryFile* memory = AdoptingMemoryFile(output);
  bool whole = cipherMode == kCipherStoredWhole || cipherMode == kCipherDecodedWhole;
  if (memory != nullptr || whole) {
    std::unique_ptr<uint8_t[]> buffer = ReadExactly(source, size);
    if (buffer == nullptr) return 0;
    // In this branch any mode other than none is deciphered by one call over the whole entry. That
    // includes piecewise modes when the output is an owning memory file.
    if (cipherMode != kCipherNone && !package.DecipherEntry(index, buffer.get(), size)) {
      ReportFailure(kFormat, "entry failed its decipher check");
      return 0;
    }
    if (memory != nullptr) {
      memory->Adopt(std::move(buffer), size);
      return size;
    }
    return WriteAll(output, buffer.get(), size) ? size : 0;
  }

  // Otherwise 512 KiB pieces, so a large entry never has to fit in memory.
  // The bounds are checked once up front so that no buffer is allocated for
  // an entry the file cannot hold.
  if (!limits::RangeFits(source.GetPosition64(), size, source.GetSize64())) {
    ReportFailureAt(kFormat, source.GetPosition64(), "entry data beyond end of package file");
    return 0;
  }
  // Piecewise modes decipher each piece on its own, in order. With no cipher the bytes are only
  // copied.
  bool piecewise = cipherMode == kCipherStoredPieces || cipherMode == kCipherDecodedPieces;
  // Example: an entry of 1,200,000 bytes with 524,288-byte pieces uses one 524,288-byte buffer and
  // copies 524,288, 524,288, then 151,424 bytes.
  uint32_t bufferSize = std::min(size, limits::kCopyPiece);
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(bufferSize);
  for (uint32_t done = 0; done < size;) {
    uint32_t piece = std::min(size - done, limits::kCopyPiece);
    if (source.Read(buffer.get(), piece) != piece) {
      ReportFailureAt(kFormat, source.GetPosition64(), "package file read came back short");
      return 0;
    }
    if (piecewise && !package.DecipherEntry(index, buffer.get(), piece)) {
      ReportFailure(kFormat, "entry failed its decipher check");
      return 0;
    }
    if (!WriteAll(output, buffer.get(), piece)) return 0;
    done += piece;
  }
  return size;
}

EntryData ReadEntryToMemory(CFileBase& package, uint32_t index, uint64_t maxLength) {
  EntryData result;
  if (!package.IsOpen() || index >= package.GetEntryCount()) return result;
  // Out-of-range indices have already returned, so these per-entry virtuals only ever see a valid
  // index.
  if (package.IsEntryExcluded(index) || package.IsEntryDirectory(index) || package.IsEntryEmpty(index)) return result;
  uint32_t unpackedSize = package.GetEntryUnpackedSize(index);
  bool compressed = package.IsEntryCompressed(index);
  // A compressed entry of unknown size (0) goes on, and its decoder sizes the output.
  if (unpackedSize == 0 && !compressed) return result;
  // A declared size over the limit is refused here, before ExtractEntryTo allocates anything, and
  // is marked tooLarge so the caller can tell it from other failures.
  if (unpackedSize > maxLength) {
    ReportFailure(kFormat, "entry too large to read into memory");
    result.tooLarge = true;
    return result;
  }

  CMemoryFile memory;
  // maxLength is also passed down as maxUnpacked, so ExtractEntryTo enforces the same limit.
  uint32_t length = ExtractEntryTo(package, index, memory, maxLength);
  if (length == 0) return result;
  // A decoder that sizes its own output is only checked afterwards. An
  // overridden ExtractEntry that wrote less than it reported is refused
  // rather than handing out bytes nobody wrote.
  if (length > maxLength) {
    ReportFailure(kFormat, "entry too large to read into memory");
    result.tooLarge = true;
    return result;
  }
  if (length > memory.GetSize32()) {
    ReportFailure(kFormat, "entry delivered fewer bytes than reported");
    return result;
  }
  // Release hands the memory file's block to the caller, who owns it from then on.
  result.data = memory.Release();
  result.length = length;
  return result;
}

}  // namespace zentrova
