// Hostile directories: every field the reader takes from the archive is
// checked against the real file. A damaged directory fails the open with a
// failure detail; a damaged entry fails on its own, before anything is
// allocated for it, and leaves the others readable.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "package/ArchiveFileSystem.h"
#include "package/FileBase.h"
#include "package/zip/ZipFile.h"
#include "package/zip/ZipTestSupport.h"
#include "support/ZipWriter.h"

namespace zentrova {
namespace {

using test::InMemoryZip;
using test::Put16;
using test::Put32;
using test::Put64;
using test::ZipLayout;
using test::ZipWriterEntry;

using Mutation = std::function<void(std::vector<uint8_t>&, const ZipLayout&)>;

// Pairs the written bytes with the layout the writer reported, so each mutation can find a field
// by its recorded position instead of parsing the archive again.
struct Archive {
  std::vector<uint8_t> bytes;
  ZipLayout layout;
};

// Entry 1 is the only deflated one (method 8); entries 0 and 2 are stored. The entry cases depend
// on this: the implausible-size case damages entry 1, and the unequal-sizes case damages stored
// entry 0.
std::vector<ZipWriterEntry> Entries(bool zip64) {
  std::vector<ZipWriterEntry> entries(3);
  entries[0].name = "one.txt";
  entries[0].data.assign(100, 'x');
  entries[1].name = "two.bmp";
  entries[1].data.assign(5000, 'y');
  entries[1].method = 8;
  entries[2].name = "three";
  entries[2].data = {'z'};
  // With zip64 set, each central record carries a ZIP64 extra field, which the ZIP64 stored-size
  // and local-offset cases write into directly.
  for (ZipWriterEntry& entry : entries) entry.zip64 = zip64;
  return entries;
}

Archive Build(bool zip64) {
  Archive archive;
  test::ZipWriterOptions options;
  options.zip64End = zip64;
  // Only the ZIP64 build gets a 64-byte stub, so its directory offsets differ from file positions
  // by 64; the local-offset case near UINT64_MAX depends on that stub to overflow.
  options.prefix.assign(zip64 ? 64 : 0, 0);  // a stub, so offsets get moved
  archive.bytes = test::WriteZip(Entries(zip64), options, &archive.layout);
  return archive;
}

// Central record field positions.
constexpr size_t kCompressed = 20, kUncompressed = 24, kNameLength = 28, kExtraLength = 30, kCommentLength = 32,
                 kLocalOffset = 42;

// Returns where the i-th central record starts; the field constants above are added to it to reach
// one field.
size_t Central(const ZipLayout& l, size_t i) { return l.centralRecords[i]; }

// Reads every entry every way; none may crash, hang or deliver bytes that
// do not belong to it.
void TouchEverything(CZipFile& reader) {
  // Each entry is read two ways: whole into memory, and as a file opened through the archive file
  // system. Either may fail, but whatever succeeds must match its declared size.
  for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) {
    EntryData entry = ReadEntryToMemory(reader, i);
    if (entry) {
      // A successful read must produce exactly the declared unpacked size, so bytes from a
      // neighbouring entry or a short stream show up here.
      EXPECT_EQ(entry.length, reader.GetEntryUnpackedSize(i));
    }
    CFileSystem_Archive files(&reader);
    std::unique_ptr<CAbstractFile> file = files.OpenEntry(i);
    if (file) {
      // The buffer is sized from the file's own reported size, so a window that reports more than
      // it can deliver fails the read-count check below.
      std::vector<uint8_t> buffer(static_cast<size_t>(file->GetSize64()));
      EXPECT_EQ(file->Read(buffer.data(), static_cast<uint32_t>(buffer.size())), buffer.size());
    }
  }
}

struct OpenCase {
  const char* what;
  bool zip64;
  Mutation mutate;
};

// Each case first opens the untouched archive, so a failure can only come from the mutation. The
// mutated open must then fail, leave the reader closed with zero entries, and record a failure
// detail.
TEST(PackageZipHostile, DamagedDirectoriesFailToOpen) {
  const OpenCase cases[] = {
      {"stored size beyond the file", false,
       [](auto& b, auto& l) { Put32(b, Central(l, 0) + kCompressed, 0x7FFFFFFF); }},
      {"negative stored size", false, [](auto& b, auto& l) { Put32(b, Central(l, 1) + kCompressed, 0xFFFFFFF0); }},
      {"local offset past the end", false,
       [](auto& b, auto& l) { Put32(b, Central(l, 2) + kLocalOffset, static_cast<uint32_t>(b.size() + 100)); }},
      {"negative local offset", false, [](auto& b, auto& l) { Put32(b, Central(l, 2) + kLocalOffset, 0xFFFFFFF0); }},
      {"entry data run into the directory", false,
       [](auto& b, auto& l) { Put32(b, Central(l, 2) + kLocalOffset, static_cast<uint32_t>(l.directoryStart - 20)); }},
      {"name length beyond the directory", false,
       [](auto& b, auto& l) { Put16(b, Central(l, 0) + kNameLength, 0xFFFF); }},
      {"extra field beyond the directory", false, [](auto& b, auto& l) { Put16(b, Central(l, 2) + kExtraLength, 1); }},
      {"name swallowing the next record", false, [](auto& b, auto& l) { Put16(b, Central(l, 0) + kNameLength, 20); }},
      {"comment swallowing the next record", false,
       [](auto& b, auto& l) { Put16(b, Central(l, 1) + kCommentLength, 10); }},
      {"wrong central signature", false, [](auto& b, auto& l) { b[Central(l, 1) + 2] = 9; }},
      {"directory size one record short", false,
       [](auto& b, auto& l) { Put32(b, l.endRecord + 12, static_cast<uint32_t>(l.directorySize - 10)); }},
      {"directory size larger than the data", false,
       [](auto& b, auto& l) { Put32(b, l.endRecord + 12, static_cast<uint32_t>(b.size())); }},
      {"huge directory size", false, [](auto& b, auto& l) { Put32(b, l.endRecord + 12, 0xFFFFFFF0); }},
      {"count one too high", false,
       [](auto& b, auto& l) {
         // The per-disk and total counts are set equal, so the several-disks check does not fire.
         // What fails is that 4 records are promised while only 3 exist.
         Put16(b, l.endRecord + 8, 4);
         Put16(b, l.endRecord + 10, 4);
       }},
      {"count one too low", false,
       [](auto& b, auto& l) {
         Put16(b, l.endRecord + 8, 2);
         Put16(b, l.endRecord + 10, 2);
       }},
      {"truncated end record", false, [](auto& b, auto&) { b.resize(b.size() - 5); }},
      {"nothing but 21 bytes of an end record", false,
       [](auto& b, auto& l) {
         // Keeps only the end record and then drops one byte, leaving 21 bytes, one short of the
         // 22-byte fixed part.
         b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(l.endRecord));
         b.pop_back();
       }},
      {"ZIP64 locator pointing at itself", true,
       [](auto& b, auto& l) {
         // The locator now points at itself, and the ZIP64 end record at its expected place is
         // zeroed, so neither the pointer nor a fallback position yields a record.
         Put64(b, l.zip64Locator + 8, l.zip64Locator);
         Put32(b, l.zip64EndRecord, 0);  // and the fallback position holds no record
       }},
      {"ZIP64 record size beyond the locator", true,
       [](auto& b, auto& l) { Put64(b, l.zip64EndRecord + 4, 0x7FFFFFFFFFFFFFFF); }},
      {"ZIP64 count beyond any limit", true,
       [](auto& b, auto& l) {
         // 2^40 entries are claimed, both per disk and in total; they are equal so that only the
         // count limit is tested.
         Put64(b, l.zip64EndRecord + 24, uint64_t{1} << 40);
         Put64(b, l.zip64EndRecord + 32, uint64_t{1} << 40);
       }},
      {"ZIP64 count one too high", true,
       [](auto& b, auto& l) {
         // Both ZIP64 counts are set to 4 while 3 records exist, the ZIP64 counterpart of the
         // classic count-one-too-high case.
         Put64(b, l.zip64EndRecord + 24, 4);
         Put64(b, l.zip64EndRecord + 32, 4);
       }},
      {"ZIP64 directory size 2^63", true, [](auto& b, auto& l) { Put64(b, l.zip64EndRecord + 40, uint64_t{1} << 63); }},
      {"ZIP64 directory spanning disks", true, [](auto& b, auto& l) { Put64(b, l.zip64EndRecord + 24, 1); }},
      {"ZIP64 stored size 2^63", true,
       [](auto& b, auto& l) { Put64(b, Central(l, 0) + 46 + 7 + 4 + 8, uint64_t{1} << 63); }},
      {"ZIP64 local offset that overflows with the stub", true,
       [](auto& b, auto& l) { Put64(b, Central(l, 0) + 46 + 7 + 4 + 16, UINT64_MAX - 8); }},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    Archive archive = Build(c.zip64);
    {
      InMemoryZip intact;
      ASSERT_TRUE(intact.Open(archive.bytes)) << LastFailure().ToString();
    }
    c.mutate(archive.bytes, archive.layout);
    InMemoryZip zip;
    ClearFailure();
    EXPECT_FALSE(zip.Open(archive.bytes));
    EXPECT_FALSE(zip.reader.IsOpen());
    EXPECT_EQ(zip.reader.GetEntryCount(), 0u);
    EXPECT_FALSE(LastFailure().empty());
  }
}

struct EntryCase {
  const char* what;
  Mutation mutate;
  uint32_t entry;
  const char* detail;
};

// Here the directory stays valid and the open must succeed. Only the named entry fails, with its
// detail; the other two still read, and TouchEverything must get through all three.
TEST(PackageZipHostile, DamagedEntriesFailAlone) {
  const EntryCase cases[] = {
      {"local header signature", [](auto& b, auto& l) { b[l.localHeaders[1]] = 'Q'; }, 1,
       "local header signature missing"},
      {"local name length reaching the directory", [](auto& b, auto& l) { Put16(b, l.localHeaders[2] + 26, 0xFFFF); },
       2, "beyond the start of the central directory"},
      {"deflate size implausible for its data",
       [](auto& b, auto& l) { Put32(b, Central(l, 1) + kUncompressed, 0xFFFFFF00); }, 1, "implausible"},
      {"stored entry with unequal sizes", [](auto& b, auto& l) { Put32(b, Central(l, 0) + kUncompressed, 1000000); }, 0,
       "does not fit its uncompressed size"},
      {"enciphered entry shorter than its header", [](auto& b, auto& l) { b[Central(l, 2) + 8] |= 1; }, 2,
       "shorter than its 12-byte encryption header"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the classic build is used, so the entry indices and the central field offsets match the
    // three entries without any stub or ZIP64 fields.
    Archive archive = Build(false);
    c.mutate(archive.bytes, archive.layout);
    InMemoryZip zip;
    ASSERT_TRUE(zip.Open(archive.bytes)) << LastFailure().ToString();
    // The failure record is cleared after the open, so the detail checked next comes from reading
    // the entry alone.
    ClearFailure();
    EXPECT_FALSE(ReadEntryToMemory(zip.reader, c.entry));
    EXPECT_NE(LastFailure().what.find(c.detail), std::string::npos) << LastFailure().ToString();
    for (uint32_t i = 0; i < 3; ++i) {
      if (i != c.entry) {
        EXPECT_TRUE(ReadEntryToMemory(zip.reader, i)) << i;
      }
    }
    TouchEverything(zip.reader);
  }
}

// Reading a local header must not move the package file under a ranged
// window that is reading another entry.
TEST(PackageZipHostile, ResolvingAnOffsetKeepsTheFilePosition) {
  // Entry 0 is 100 'x' bytes read through a window. The window reads 10 bytes, then entry 2's
  // local header is resolved, and the remaining 90 must still be 'x'. If resolving the header
  // moved the shared file position, the window would continue from entry 2's region instead.
  Archive archive = Build(false);
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(archive.bytes));
  CFileSystem_Archive files(&zip.reader);
  std::unique_ptr<CAbstractFile> window = files.OpenEntry(0);
  ASSERT_TRUE(window);
  char first[10];
  ASSERT_EQ(window->Read(first, 10), 10u);
  zip.reader.GetEntryOffset(2);  // reads entry 2's local header
  char rest[90];
  ASSERT_EQ(window->Read(rest, 90), 90u);
  EXPECT_EQ(std::string(rest, 90), std::string(90, 'x'));
}

// Every single-byte change of a small archive: whatever opens must read
// cleanly. (The fuzz target goes further.)
TEST(PackageZipHostile, EverySingleByteChange) {
  // Both builds are tried with every byte position set to three values. A failed open is
  // acceptable; anything that opens must survive TouchEverything.
  for (bool zip64 : {false, true}) {
    Archive archive = Build(zip64);
    for (size_t i = 0; i < archive.bytes.size(); ++i) {
      // The three values cover a cleared byte, a saturated byte and a lone high bit, which hit
      // zero lengths, maximal lengths and sign-like values in the fields.
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x80}}) {
        std::vector<uint8_t> bytes = archive.bytes;
        bytes[i] = value;
        InMemoryZip zip;
        if (zip.Open(bytes)) TouchEverything(zip.reader);
      }
    }
  }
}

}  // namespace
}  // namespace zentrova
