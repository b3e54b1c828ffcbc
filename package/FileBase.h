// The package reader interface and the shared extraction pipeline.
//
// A reader presents a file as a numbered list of entries, each stored
// plainly, packed or enciphered. The base reader presents any file as a
// package of exactly one entry (the whole file). A concrete reader supplies
// its Open (the directory parser of its format), the block kind recording
// each entry, and, where needed, its decoder (Unpack/UnpackEntry) and its
// decipher step (DecipherEntry).
//
// Per-entry virtuals may assume a valid index; code outside the readers goes
// through the bounded accessors below, which check it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Limits.h"
#include "file/AbstractFile.h"
#include "file/FileSystem.h"

namespace zentrova {

// Cipher modes of an entry.
enum CipherMode : uint32_t {
  kCipherNone = 0,
  kCipherStoredPieces = 1,   // decipher stored bytes before decoding, piecewise
  kCipherStoredWhole = 2,    // decipher stored bytes before decoding, whole entry
  kCipherDecodedPieces = 3,  // decipher after decoding (or a plain entry's bytes), piecewise
  kCipherDecodedWhole = 4,   // as 3, whole entry
};

inline constexpr uint32_t kNoEntry = 0xFFFFFFFF;

// One replaced entry of a relayout: its index and its new sizes.
struct EntryChange {
  uint32_t entry = 0;
  uint32_t newStoredSize = 0;
  uint32_t newUnpackedSize = 0;
};

// Entries that unpack to more than this many times their stored size are
// refused by default when extracted to a file (a deflate "bomb" reaches
// about 1,030); the user can raise the limit or turn it off.
inline constexpr uint32_t kDefaultMaxRatio = 1000;
// Entries that unpack to at most this many bytes are never refused for
// their ratio: they cost little whatever their stored size.
inline constexpr uint64_t kRatioRuleFloor = 16ull << 20;

// What an extraction to a file may do.
struct ExtractLimits {
  // An entry whose unpacked size exceeds both maxRatio times its stored
  // size and kRatioRuleFloor is refused before anything is read; 0 turns
  // the rule off.
  uint32_t maxRatio = kDefaultMaxRatio;
  // The largest entry extracted by a method that needs the whole entry in
  // memory (streamed methods have no such limit): the picture model's cap.
  uint64_t wholeEntryCap = limits::kMaxDecodedEntry;
};

// The outcome of one extraction to a file.
struct ExtractResult {
  bool ok = false;
  uint64_t length = 0;   // bytes delivered (0 is a valid, empty entry)
  bool refused = false;  // refused by a size or ratio rule before anything was read
  explicit operator bool() const { return ok; }
};

class CFileBase {
 public:
  CFileBase() = default;
  virtual ~CFileBase();
  CFileBase(const CFileBase&) = delete;
  CFileBase& operator=(const CFileBase&) = delete;

  // Closes, then opens the package file through fileSystem (or the default
  // file system) with the given flags; a concrete reader then parses its
  // directory and closes again on any inconsistency.
  virtual bool Open(const char* path, uint32_t flags);
  virtual void Close();
  // First entry whose whole name equals `name` ignoring letter case, or
  // kNoEntry. Entries without a name never match.
  virtual uint32_t FindEntry(const char* name);
  virtual uint32_t GetEntryCount();
  virtual uint64_t GetEntryOffset(uint32_t index);
  virtual uint32_t GetEntrySize(uint32_t index);
  virtual uint32_t GetEntryUnpackedSize(uint32_t index);
  // UTF-8 name ('/' or '\\' separated folders), or null.
  virtual const char* GetEntryName(uint32_t index);
  virtual bool IsEntryExcluded(uint32_t index);
  virtual bool IsEntryCompressed(uint32_t index);
  virtual uint32_t GetEntryCipherMode(uint32_t index);
  virtual bool IsEntryDirectory(uint32_t index);
  virtual bool WriteEntryList(const char* textFilePath);
  virtual bool OnEntryExtracted(uint32_t index, const char* outputPath);
  // Extracts a packed entry; the package file must be positioned at the
  // entry. Returns the bytes delivered, 0 on failure.
  virtual uint32_t ExtractEntry(CAbstractFile& output, uint32_t storedSize, uint32_t unpackedSize, uint32_t index,
                                uint32_t cipherMode);
  // The decoder. `destination` arrives preallocated with `destinationLength`
  // bytes (the unpacked size was known; the bytes are not cleared) or null
  // with length 0; a decoder may allocate it and must then set both. True
  // means decoded: the first `destinationLength` bytes are written. Over a
  // preallocated buffer a shorter length is accepted, a longer one fails.
  virtual bool UnpackEntry(uint32_t index, const uint8_t* source, uint32_t sourceLength,
                           std::unique_ptr<uint8_t[]>& destination, uint32_t& destinationLength);
  virtual bool Unpack(const uint8_t* source, uint32_t sourceLength, std::unique_ptr<uint8_t[]>& destination,
                      uint32_t& destinationLength);
  // Transforms the buffer in place; false when the data do not check.
  virtual bool DecipherEntry(uint32_t index, uint8_t* buffer, uint32_t length);
  virtual bool OnEntryChanged(uint32_t index, const char* newDataPath);
  // The largest unpacked-to-stored ratio the entry's method can produce
  // (a property of the format: a larger declared size is a lie); 0 when
  // the format sets none. Checked before anything is allocated.
  virtual uint64_t GetEntryRatioBound(uint32_t index);
  // What was wrong with the entry's stored name, when the reader had to
  // change it (a NUL byte inside it) or could not use it (such an entry is
  // excluded); empty when nothing.
  virtual std::string GetEntryNameProblem(uint32_t index);
  // Extracts the entry into `output`, streaming where the entry's method
  // allows: the base copies plain entries with no cipher or a piecewise one
  // in pieces, and extracts everything else whole (ExtractEntry) after
  // checking the declared size against GetEntryRatioBound, the ratio rule
  // and the whole-entry cap. A reader that can decode in pieces overrides
  // this. An entry that unpacks to nothing succeeds with length 0. May
  // throw std::bad_alloc; the output may then hold a partial copy.
  virtual ExtractResult ExtractEntryStreamed(uint32_t index, CAbstractFile& output, const ExtractLimits& limits);
  // Rewrites the package's own directory on disk and in memory after the
  // file was rearranged for replaced entries. Arrays are in entry order.
  virtual bool CommitLayout(const std::vector<EntryChange>& changes, const std::vector<uint64_t>& newOffsets,
                            const std::vector<uint32_t>& newStoredSizes, const std::vector<uint32_t>& newUnpackedSizes,
                            uint32_t count, int64_t sizeChange);
  // The largest entry offset the package's directory can record; a
  // relayout that would move an entry beyond it is refused. Directories
  // hold 32-bit offsets unless a reader says otherwise.
  virtual uint64_t GetMaxEntryOffset() { return UINT32_MAX; }

  bool IsOpen() const { return file != nullptr; }

  // Bounded accessors: the virtual's answer for a valid index, else 0/false.
  uint64_t EntryOffset(uint32_t index);
  uint32_t EntrySize(uint32_t index);
  uint32_t EntryUnpackedSize(uint32_t index);
  bool EntryCompressed(uint32_t index);
  uint32_t EntryCipherMode(uint32_t index);
  bool EntryExcluded(uint32_t index);
  bool EntryDirectory(uint32_t index);
  const char* EntryName(uint32_t index);
  // True when both sizes (bounded) are 0.
  bool IsEntryEmpty(uint32_t index);

  // The open package file (owned), null when closed.
  std::unique_ptr<CAbstractFile> file;
  // Where Open opens the package file (not owned); null means the default.
  CFileSystem* fileSystem = nullptr;

 protected:
  // Reads exactly `length` bytes at `offset` of the package file into a new
  // buffer; null (with a failure detail) when the file is shorter.
  std::unique_ptr<uint8_t[]> ReadAt(uint64_t offset, uint32_t length);
};

// True for the reader of a package format (one with a directory of its
// own), false for the base reader, which presents any file as its only
// entry.
bool IsPackageReader(const CFileBase& reader);

// Delivers an entry into `output`: packed entries through ExtractEntry,
// plain ones through CopyPlainEntry. Returns the bytes delivered, 0 on
// failure (zero sizes, out-of-range index, short read, failed decipher or
// decode). Before anything is read, the entry's offset + stored size (and
// for a plain entry the bytes to copy) must lie inside the package file; a
// package read returning fewer bytes than the directory promises fails the
// extraction, and so does a short write to the output. An entry whose
// unpacked size exceeds `maxUnpacked` is refused before anything is
// allocated. After a failure the output may hold a partial copy, which the
// caller removes.
uint32_t ExtractEntryTo(CFileBase& package, uint32_t index, CAbstractFile& output, uint64_t maxUnpacked = UINT32_MAX);

// The bounded form of CFileBase::ExtractEntryStreamed: fails for a closed
// package, an out-of-range, excluded or directory entry.
ExtractResult ExtractEntryToFile(CFileBase& package, uint32_t index, CAbstractFile& output,
                                 const ExtractLimits& limits = {});

// Refuses (with a failure detail, setting result.refused) an entry that
// unpacks from `payload` stored bytes to `unpacked` bytes beyond the
// reader's ratio bound or the limits' ratio rule. True when it may go on.
bool CheckUnpackRatio(CFileBase& package, uint32_t index, uint64_t payload, uint64_t unpacked,
                      const ExtractLimits& limits, ExtractResult& result);

// Writes all of `data` to `output`; false, with a failure detail that
// gives the system's reason (such as "no space left on device"), when the
// write comes back short.
bool WriteToOutput(CAbstractFile& output, const uint8_t* data, uint32_t length);

// Copies a plain entry (the package file positioned at it): into an owning
// memory file in one piece (handed over without copying); with a
// whole-entry cipher mode (2, 4) in one piece; otherwise in pieces of
// 512 KiB, each deciphered on its own (modes 1, 3). Returns size, or 0 when
// a read, a decipher check or a write fails.
uint32_t CopyPlainEntry(CFileBase& package, CAbstractFile& output, uint32_t size, uint32_t index, uint32_t cipherMode);

struct EntryData {
  std::unique_ptr<uint8_t[]> data;
  uint32_t length = 0;    // 0 means failure
  bool tooLarge = false;  // failed because the entry exceeds the caller's limit
  explicit operator bool() const { return length != 0; }
};

// Reads a whole entry, unpacked and deciphered, into a buffer owned by the
// caller. Fails (length 0) for a closed package, an out-of-range, excluded,
// directory or empty entry, a plain entry of unpacked size 0, or an entry
// whose unpacked size (declared, or delivered by a decoder that sizes its
// own output) exceeds `maxLength`; a declared size is checked before
// anything is allocated.
EntryData ReadEntryToMemory(CFileBase& package, uint32_t index, uint64_t maxLength = UINT32_MAX);

}  // namespace zentrova
