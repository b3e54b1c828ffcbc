// The PAKS readers: the four directory kinds (plain, LZW, keyed zlib, the
// 44-byte records), the code-page-950 names and the three-character
// prefix rule, the checks against the file, and the directory rewrite of
// COdinFile_PAK for a directory behind and in front of the data.
#include "formats/odin/OdinFile_PAK.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "formats/odin/OdinTestSupport.h"
#include "package/EntryReplacement.h"
#include "platform/ScratchFolder.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

using odintest::Bytes;
using odintest::OpenOver;
using odintest::ReadEntry;
using odintest::ScopedOdinKeys;
using ::testing::HasSubstr;
using testkit::OdinPackageEntry;
using testkit::PaksDirectory;
using testkit::PaksOptions;
using testkit::PaksPackage;
using testkit::WritePaks;

// Covers backslash folders, double-byte code-page-950 names and an empty entry. Each listed name
// and its data are compared with these.
std::vector<OdinPackageEntry> Entries() {
  return {{"圖像\\英雄.shp", test::TextLike(300, 1)},
          {"b.bmp", test::RandomBytes(77, 2)},
          {"empty.txt", {}},
          {"音樂.wav", test::MixedData(1000, 3)}};
}

// Pairs a reader class with the writer options that produce a package that reader must accept.
struct Variant {
  const char* what;
  std::function<std::unique_ptr<CFileBase>()> make;
  PaksOptions options;
  bool dropsPrefix;
};

// Each non-empty prefix is three characters long, with a double-byte character counting once. The
// listed names must equal the unprefixed entry names, so the HSL1, HSL2 and FALLANG readers have
// to drop the prefix. Plain PAK is written without one.
std::vector<Variant> Variants() {
  auto options = [](uint32_t record, PaksDirectory directory, std::string prefix) {
    PaksOptions o;
    o.recordSize = record;
    o.directory = directory;
    o.namePrefix = std::move(prefix);
    return o;
  };
  return {
      {"PAK, plain", [] { return std::make_unique<COdinFile_PAK>(); }, options(64, PaksDirectory::Plain, ""), false},
      {"HSL1, plain", [] { return std::make_unique<COdinFile_PAK_HSL1>(); }, options(44, PaksDirectory::Plain, "a\\b"),
       true},
      {"HSL1, LZW", [] { return std::make_unique<COdinFile_PAK_HSL1>(); }, options(44, PaksDirectory::Lzw, "資料\\"),
       true},
      {"HSL2, keyed zlib", [] { return std::make_unique<COdinFile_PAK_HSL2>(); },
       options(64, PaksDirectory::KeyedZlib, "x::"), true},
      {"FALLANG, plain", [] { return std::make_unique<COdinFile_PAK_FALLANG>(); },
       options(64, PaksDirectory::Plain, "123"), true},
      {"FALLANG, LZW", [] { return std::make_unique<COdinFile_PAK_FALLANG>(); },
       options(64, PaksDirectory::Lzw, "天使\\"), true},
  };
}

TEST(OdinFile_PAK, EveryVariantListsItsEntriesWithNamesFromCodePage950) {
  ScopedOdinKeys keys;
  const std::vector<OdinPackageEntry> entries = Entries();
  for (const Variant& variant : Variants()) {
    SCOPED_TRACE(variant.what);
    const PaksPackage package = WritePaks(entries, variant.options);
    test::MemoryFileSystem files;
    std::unique_ptr<CFileBase> reader = variant.make();
    // OpenOver serves the package bytes through the in-memory file system. On failure, LastFailure
    // carries the reader's reason.
    ASSERT_TRUE(OpenOver(*reader, files, package.bytes)) << LastFailure().ToString();
    ASSERT_EQ(reader->GetEntryCount(), entries.size());
    for (uint32_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_STREQ(reader->EntryName(i), entries[i].name.c_str());
      // dataAt holds the offset at which the writer placed each entry's data.
      EXPECT_EQ(reader->EntryOffset(i), package.dataAt[i]);
      EXPECT_EQ(reader->EntrySize(i), entries[i].data.size());
      EXPECT_FALSE(reader->EntryCompressed(i));
      EXPECT_EQ(ReadEntry(*reader, i), entries[i].data);
    }
    // "B.BMP" finds the stored "b.bmp" at index 1, so the lookup ignores case.
    EXPECT_EQ(reader->FindEntry("B.BMP"), 1u);
  }
}

// A full name field keeps only its first field-length minus one bytes. The three-character prefix
// rule is then applied to what remains.
TEST(OdinFile_PAK, NamesAreCutBeforeTheFieldsLastByteAndShortNamesStayEmpty) {
  ScopedOdinKeys keys;
  // full40 fills the 40-byte name field of a 64-byte record, and full32 fills the field of a
  // 44-byte record.
  const std::string full40(40, 'n');
  const std::string full32(32, 'm');
  struct Case {
    const char* what;
    std::function<std::unique_ptr<CFileBase>()> make;
    PaksOptions options;
    std::string stored;
    std::string listed;
  };
  PaksOptions pak;
  PaksOptions hsl1;
  hsl1.recordSize = 44;
  PaksOptions fallang;
  // HSL1 worked case: 32 bytes become 31, then dropping 3 prefix characters leaves 28. That is
  // substr(3, 28). Names of three characters or fewer list as empty.
  const Case cases[] = {
      {"a 40-byte name loses its last byte", [] { return std::make_unique<COdinFile_PAK>(); }, pak, full40,
       full40.substr(0, 39)},
      {"a 32-byte name loses its last byte, then the prefix", [] { return std::make_unique<COdinFile_PAK_HSL1>(); },
       hsl1, full32, full32.substr(3, 28)},
      {"three characters are all prefix", [] { return std::make_unique<COdinFile_PAK_FALLANG>(); }, fallang, "abc", ""},
      {"two characters", [] { return std::make_unique<COdinFile_PAK_FALLANG>(); }, fallang, "ab", ""},
      {"no name", [] { return std::make_unique<COdinFile_PAK_HSL1>(); }, hsl1, "", ""},
      {"double-byte characters count once", [] { return std::make_unique<COdinFile_PAK_FALLANG>(); }, fallang,
       "三國志x.shp", "x.shp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The options carry no namePrefix, so the stored name itself supplies the three characters
    // that are dropped.
    const PaksPackage package = WritePaks({{c.stored, {1, 2, 3}}}, c.options);
    test::MemoryFileSystem files;
    std::unique_ptr<CFileBase> reader = c.make();
    ASSERT_TRUE(OpenOver(*reader, files, package.bytes)) << LastFailure().ToString();
    EXPECT_STREQ(reader->EntryName(0), c.listed.c_str());
  }
  // Called directly, the function gives an empty result for a name shorter than three characters.
  // Three double-byte characters count as three, so "a" remains.
  EXPECT_EQ(DropOdinNamePrefix("ab"), "");
  EXPECT_EQ(DropOdinNamePrefix("幻世錄a"), "a");
}

struct Refusal {
  const char* what;
  std::function<std::unique_ptr<CFileBase>()> make;
  Bytes bytes;
  const char* reason;
};

// Each refusal is built from one valid package. Header offsets: 0 signature, 4 entry count, 8
// directory position, 20 compression flag, within 24 bytes. Directory records are 64 bytes unless
// set to 44.
std::vector<Refusal> Refusals() {
  auto pak = [] { return std::make_unique<COdinFile_PAK>(); };
  auto hsl1 = [] { return std::make_unique<COdinFile_PAK_HSL1>(); };
  auto hsl2 = [] { return std::make_unique<COdinFile_PAK_HSL2>(); };
  auto fallang = [] { return std::make_unique<COdinFile_PAK_FALLANG>(); };
  const std::vector<OdinPackageEntry> entries = Entries();
  const Bytes good = WritePaks(entries).bytes;
  auto with = [](Bytes bytes, size_t at, uint32_t value) {
    StoreU32le(&bytes[at], value);
    return bytes;
  };
  PaksOptions lzw;
  lzw.directory = PaksDirectory::Lzw;
  const PaksPackage packedLzw = WritePaks(entries, lzw);
  Bytes cutLzw = packedLzw.bytes;
  // Dropping the last three bytes makes the LZW stream end before the directory is complete.
  cutLzw.resize(cutLzw.size() - 3);
  PaksOptions lzw44 = lzw;
  lzw44.recordSize = 44;
  // A compressed 44-byte record must have a zero field at offset 8. Writing 5 there must be
  // refused.
  lzw44.thirdField = 5;
  PaksOptions zlib;
  zlib.directory = PaksDirectory::KeyedZlib;
  const PaksPackage packedZlib = WritePaks(entries, zlib);
  PaksOptions wrongKey = zlib;
  // The directory is keyed with a different key from the one the reader is given, so inflating it
  // fails.
  wrongKey.directoryKey = 0x11;
  Bytes damagedZlib = packedZlib.bytes;
  // Flips one bit five bytes into the zlib stream.
  damagedZlib[packedZlib.directoryAt + 5] ^= 0x40;

  // Five entries against four written records do not fit. A count of 40 on the LZW package asks
  // for more records than the stream holds. A count of 0x3FFFFF asks for more bytes than a stream
  // of that length can unpack to.
  return {
      {"wrong signature", pak, with(good, 0, 0x5353414B), "no \"PAKS\" signature"},
      {"short header", pak, Bytes(good.begin(), good.begin() + 20), "shorter than the 24-byte header"},
      {"compression flag for the plain reader", pak, with(good, 20, 1), "flag 1 is not 0"},
      {"a count the file cannot hold", pak, with(good, 4, 0x7FFFFFFF), "more than a package may have"},
      {"a count just too large", pak, with(good, 4, 5), "do not fit in the file"},
      {"directory past the file", pak, with(good, 8, 0xFFFFFFF0), "lies past the file"},
      {"directory inside the header", pak, with(good, 8, 4), "inside the header"},
      {"entry data past the file", pak, with(good, LoadU32le(good, 8) + 64 + 4, 0xFFFFFF00), "beyond the end"},
      {"entry size past the file", pak, with(good, LoadU32le(good, 8), 0x10000), "beyond the end"},
      {"an LZW directory cut short", fallang, cutLzw, "LZW: the stream ends"},
      {"an LZW directory claiming more records", fallang, with(packedLzw.bytes, 4, 40), "LZW: the stream ends"},
      {"an LZW directory claiming records its length cannot give", fallang, with(packedLzw.bytes, 4, 0x3FFFFF),
       "cannot unpack"},
      {"a compressed 44-byte record with its third field set", hsl1, WritePaks(entries, lzw44).bytes,
       "field at 8 of a compressed record is not 0"},
      {"a keyed zlib directory under another key", hsl2, WritePaks(entries, wrongKey).bytes, "Inflate: corrupt"},
      {"a damaged zlib directory", hsl2, damagedZlib, "Inflate: corrupt"},
      {"a zlib directory claiming more records", hsl2, with(packedZlib.bytes, 4, 5), "stream decodes to"},
  };
}

// ClearFailure runs first, so a message left by an earlier case cannot satisfy the substring
// match. A refused package must leave the reader closed with no entries.
TEST(OdinFile_PAK, BadPackagesDoNotOpenAndSayWhy) {
  ScopedOdinKeys keys;
  for (const Refusal& c : Refusals()) {
    SCOPED_TRACE(c.what);
    ClearFailure();
    test::MemoryFileSystem files;
    std::unique_ptr<CFileBase> reader = c.make();
    EXPECT_FALSE(OpenOver(*reader, files, c.bytes));
    EXPECT_FALSE(reader->IsOpen());
    EXPECT_EQ(reader->GetEntryCount(), 0u);
    EXPECT_THAT(LastFailure().ToString(), HasSubstr(c.reason));
  }
}

TEST(OdinFile_PAK, AKeyedDirectoryWithoutTheKeyNamesTheSetting) {
  // Passing nullptr installs no keys. The keyed directory then cannot be read, and the failure
  // names the setting to supply.
  ScopedOdinKeys keys(nullptr);
  ClearFailure();
  PaksOptions zlib;
  zlib.directory = PaksDirectory::KeyedZlib;
  test::MemoryFileSystem files;
  COdinFile_PAK_HSL2 reader;
  EXPECT_FALSE(OpenOver(reader, files, WritePaks(Entries(), zlib).bytes));
  EXPECT_THAT(LastFailure().ToString(), HasSubstr("\"OdinDirectoryKey\""));
}

// A package with no entries must open with every directory kind, including the LZW and keyed zlib
// ones.
TEST(OdinFile_PAK, AnEmptyPackageOpensWithEveryDirectoryKind) {
  ScopedOdinKeys keys;
  for (const Variant& variant : Variants()) {
    SCOPED_TRACE(variant.what);
    test::MemoryFileSystem files;
    std::unique_ptr<CFileBase> reader = variant.make();
    ASSERT_TRUE(OpenOver(*reader, files, WritePaks({}, variant.options).bytes)) << LastFailure().ToString();
    EXPECT_EQ(reader->GetEntryCount(), 0u);
  }
}

// The directory rewrite, through a whole-entry replacement on disk: with
// the directory behind the data it moves by the size change, in front of
// the data it stays where it is.
TEST(OdinFile_PAK, ReplacingAnEntryRewritesTheDirectoryWhereverItLies) {
  platform::testing::ScratchFolder scratch;
  const std::vector<OdinPackageEntry> entries = Entries();
  for (const bool directoryFirst : {false, true}) {
    // Entry 1 is 77 bytes. A new size of 5 shrinks it by 72, and 4000 grows it by 3923.
    for (const size_t newSize : {size_t{5}, size_t{4000}}) {
      SCOPED_TRACE(std::string(directoryFirst ? "directory first" : "directory last") + ", new size " +
                   std::to_string(newSize));
      PaksOptions options;
      options.directoryFirst = directoryFirst;
      const PaksPackage package = WritePaks(entries, options);
      const std::string path = scratch.WriteFile("data.pak", std::string(package.bytes.begin(), package.bytes.end()));
      const Bytes replacement = test::RandomBytes(newSize, 9);
      const std::string with = scratch.WriteFile("new.bin", std::string(replacement.begin(), replacement.end()));

      COdinFile_PAK reader;
      ASSERT_TRUE(reader.Open(path.c_str(), FSO_READWRITE)) << LastFailure().ToString();
      // Replaces entry 1 with the file's contents and rewrites the package in place.
      ASSERT_EQ(SaveEntryReplacements(reader, {{1, with, std::nullopt}}), SaveStatus::Saved)
          << LastFailure().ToString();

      COdinFile_PAK reopened;
      ASSERT_TRUE(reopened.Open(path.c_str(), FSO_READ)) << LastFailure().ToString();
      const int64_t change = int64_t(newSize) - int64_t(entries[1].data.size());
      // A directory in front of the data stays at 24, right after the header. A directory behind
      // the data moves by the size change, for example directoryAt - 72 for the 5-byte
      // replacement.
      EXPECT_EQ(reopened.DirectoryPosition(), directoryFirst ? 24 : package.directoryAt + change);
      // The reader that saved must report the same directory position as a fresh open of the file.
      EXPECT_EQ(reopened.DirectoryPosition(), reader.DirectoryPosition());
      for (uint32_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(reopened.EntryName(i), entries[i].name.c_str());
        EXPECT_EQ(ReadEntry(reopened, i), i == 1 ? replacement : entries[i].data);
      }
      // The file grows or shrinks by exactly the entry's size change.
      EXPECT_EQ(scratch.ReadFile(path).size(), package.bytes.size() + change);
    }
  }
}

}  // namespace
}  // namespace zentrova
