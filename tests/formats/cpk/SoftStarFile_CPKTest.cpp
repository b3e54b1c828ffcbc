// The CPK package readers: names built from parent directories in offset
// order, dropped records, LZO1X entries of exact length, enciphered
// directories and entries under the key setting, the checks against
// hostile directories, and extraction of hostile names.
#include "formats/cpk/SoftStarFile_CPK.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "codecs/PicFormatTestSupport.h"
#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileSystem.h"
#include "package/ExtractToFolder.h"
#include "package/PackageFilePic.h"
#include "package/zip/PackageKeys.h"
#include "picture/FormatId.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "support/CpkWriter.h"
#include "support/Drawing.h"
#include "support/LzoEncoder.h"
#include "support/StandardImageWriters.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;
using test::CpkLayout;
using test::CpkWriterEntry;
using test::CpkWriterOptions;
using test::WriteCpk;

Bytes Content(size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i / 7) * seed + (i % 3));
  return bytes;
}

CpkWriterEntry File(std::string name, Bytes data, int parent = -1) {
  CpkWriterEntry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  entry.parent = parent;
  return entry;
}

CpkWriterEntry Folder(std::string name, int parent = -1) {
  CpkWriterEntry entry;
  entry.name = std::move(name);
  entry.directory = true;
  entry.parent = parent;
  return entry;
}

CpkWriterOptions Version(uint32_t version, uint32_t capacity = 0) {
  CpkWriterOptions options;
  options.version = version;
  options.capacity = capacity;
  return options;
}

class CpkReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { SetPackageKey(kKeyCpkXxteaKey, test::CpkKeyBytes()); }
  void TearDown() override { SetPackageKey(kKeyCpkXxteaKey, {}); }

  // Opens the bytes with the reader of `version`.
  bool Open(const Bytes& bytes, uint32_t version) {
    files_.Add("data.cpk", bytes);
    if (version == 1) {
      reader_ = std::make_unique<CSoftStarFile_CPK>();
    } else {
      reader_ = std::make_unique<CSoftStarFile_CPK4>();
    }
    reader_->fileSystem = &files_;
    ClearFailure();
    return reader_->Open("data.cpk", FSO_READ);
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < reader_->GetEntryCount(); ++i) names.emplace_back(reader_->GetEntryName(i));
    return names;
  }

  Bytes Read(uint32_t index) {
    ClearFailure();
    EntryData entry = ReadEntryToMemory(*reader_, index);
    return entry ? Bytes(entry.data.get(), entry.data.get() + entry.length) : Bytes{};
  }

  test::MemoryFileSystem files_;
  std::unique_ptr<CSoftStarFile_CPKBase> reader_;
};

TEST_F(CpkReaderTest, ListsFoldersAndFilesWithFullNames) {
  const Bytes a = Content(300, 3);
  const Bytes b = Content(90, 5);
  for (uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    std::vector<CpkWriterEntry> entries = {Folder("pic"), File("a.bmp", a, 0), File("b.png", b), Folder("deep", 0),
                                           File("c.bmp", b, 3)};
    entries[1].compress = true;
    ASSERT_TRUE(Open(WriteCpk(entries, Version(version)), version)) << LastFailure().ToString();
    EXPECT_EQ(reader_->GetVersion(), version);
    EXPECT_EQ(reader_->GetEntryCount(), 5u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"pic\\", "pic\\a.bmp", "b.png", "pic\\deep\\", "pic\\deep\\c.bmp"}));
    EXPECT_TRUE(reader_->IsEntryDirectory(0));
    EXPECT_FALSE(reader_->IsEntryDirectory(1));
    EXPECT_TRUE(reader_->IsEntryCompressed(1));
    EXPECT_FALSE(reader_->IsEntryCompressed(2));
    EXPECT_EQ(reader_->GetEntryUnpackedSize(1), a.size());
    EXPECT_LT(reader_->GetEntrySize(1), a.size());
    EXPECT_EQ(reader_->GetEntryCipherMode(1), kCipherNone);
    EXPECT_EQ(Read(1), a);
    EXPECT_EQ(Read(2), b);
    EXPECT_EQ(Read(4), b);
    EXPECT_EQ(reader_->FindEntry("PIC\\A.BMP"), 1u);
    reader_->Close();
    EXPECT_EQ(reader_->GetEntryCount(), 0u);
  }
}

// Entries are numbered by data offset, whatever the directory's order.
TEST_F(CpkReaderTest, EntriesFollowTheDataOffsets) {
  std::vector<CpkWriterEntry> entries = {File("first-record.bmp", Content(10, 1)), File("second.bmp", Content(20, 2)),
                                         File("third.bmp", Content(30, 3))};
  CpkWriterOptions options = Version(1);
  options.dataOrder = {2, 0, 1};
  CpkLayout layout;
  ASSERT_TRUE(Open(WriteCpk(entries, options, &layout), 1));
  EXPECT_EQ(Names(), (std::vector<std::string>{"third.bmp", "first-record.bmp", "second.bmp"}));
  EXPECT_EQ(reader_->GetEntryOffset(0), layout.dataOffsets[2]);
  EXPECT_EQ(reader_->cpkOrder, (std::vector<uint32_t>{2, 0, 1}));
  EXPECT_EQ(Read(0), Content(30, 3));
}

TEST_F(CpkReaderTest, ParentsDecideThePrefix) {
  // 0 pic (dir); 1 child stored before its parent; 2 orphan naming no
  // directory; 3 a record dropped with 0x13 (a directory) and 4 its child;
  // 5 a record dropped with 0x11.
  std::vector<CpkWriterEntry> entries = {
      Folder("pic"),  File("early.bmp", Content(8, 1), 0), File("orphan.bmp", Content(8, 2)),
      Folder("gone"), File("left.bmp", Content(8, 3), 3),  File("deleted.bmp", Content(8, 4))};
  entries[2].parentHash = 0xDEAD;
  entries[3].attributes = 0x13;
  entries[5].attributes = 0x11;
  CpkWriterOptions options = Version(2);
  options.dataOrder = {1, 0, 2, 3, 4, 5};
  ASSERT_TRUE(Open(WriteCpk(entries, options), 2));
  EXPECT_EQ(Names(), (std::vector<std::string>{"early.bmp", "pic\\", "orphan.bmp", "left.bmp"}));
  EXPECT_EQ(reader_->cpkCount, 4u);
  EXPECT_EQ(Read(3), Content(8, 3));
}

// A name is converted on its own, so a double-byte character whose second
// byte is 0x5C stays whole; a NUL ends a name.
TEST_F(CpkReaderTest, NamesAreConvertedWholeFromTheirCodePage) {
  const std::string gbk = "\x81\x5C";  // U+4E57 in GBK
  std::vector<CpkWriterEntry> entries = {Folder(gbk), File(gbk + ".bmp", Content(5, 1), 0),
                                         File(std::string("cut.bmp\0tail", 12), Content(5, 2))};
  ASSERT_TRUE(Open(WriteCpk(entries, Version(1)), 1));
  EXPECT_EQ(Names(), (std::vector<std::string>{"\u4E57\\", "\u4E57\\\u4E57.bmp", "cut.bmp"}));
}

TEST_F(CpkReaderTest, CompressedAndEncipheredEntries) {
  const Bytes data = Content(1000, 7);
  struct Case {
    const char* label;
    bool compress;
    bool encipher;
    uint32_t cipherMode;
  };
  const Case cases[] = {
      {"unpacked, not deciphered", true, false, kCipherNone},
      {"deciphered as stored", false, true, kCipherDecodedWhole},
      {"unpacked, then deciphered", true, true, kCipherDecodedWhole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CpkWriterEntry entry = File("x.bmp", data);
    entry.compress = c.compress;
    entry.encipher = c.encipher;
    ASSERT_TRUE(Open(WriteCpk({entry}, Version(2)), 2));
    EXPECT_EQ(reader_->IsEntryCompressed(0), c.compress);
    EXPECT_EQ(reader_->GetEntryCipherMode(0), c.cipherMode);
    EXPECT_EQ(Read(0), data) << LastFailure().ToString();
  }
}

// Without the key setting an enciphered entry fails, and says which
// setting it needs; the plain entries of the package still read.
TEST_F(CpkReaderTest, EncipheredEntryWithoutTheKeyNamesTheSetting) {
  CpkWriterEntry secret = File("secret.bmp", Content(64, 9));
  secret.encipher = true;
  secret.compress = true;
  ASSERT_TRUE(Open(WriteCpk({secret, File("open.bmp", Content(64, 1))}, Version(2)), 2));
  for (const std::vector<uint8_t>& key : {std::vector<uint8_t>{}, std::vector<uint8_t>(15, 1)}) {
    SetPackageKey(kKeyCpkXxteaKey, key);
    EXPECT_EQ(Read(0), Bytes{});
    EXPECT_NE(LastFailure().what.find("\"CpkXxteaKey\""), std::string::npos) << LastFailure().ToString();
    EXPECT_EQ(Read(1), Content(64, 1));
  }
}

// 256 records of capacity (8,192 bytes) are stored plainly: no key is
// needed. 257 (8,224 bytes) are enciphered: without the key the package
// does not open, and the failure names the setting.
TEST_F(CpkReaderTest, EncipheredDirectoryNeedsTheKey) {
  const std::vector<CpkWriterEntry> entries = {Folder("pic"), File("a.bmp", Content(40, 2), 0)};
  SetPackageKey(kKeyCpkXxteaKey, {});
  ASSERT_TRUE(Open(WriteCpk(entries, Version(2, 256)), 2)) << LastFailure().ToString();
  EXPECT_EQ(Names(), (std::vector<std::string>{"pic\\", "pic\\a.bmp"}));

  const Bytes enciphered = WriteCpk(entries, Version(2, 257));
  EXPECT_FALSE(Open(enciphered, 2));
  EXPECT_FALSE(reader_->IsOpen());
  EXPECT_NE(LastFailure().what.find("\"CpkXxteaKey\""), std::string::npos) << LastFailure().ToString();
  EXPECT_NE(LastFailure().what.find("8224 bytes"), std::string::npos) << LastFailure().ToString();

  SetPackageKey(kKeyCpkXxteaKey, test::CpkKeyBytes());
  ASSERT_TRUE(Open(enciphered, 2)) << LastFailure().ToString();
  EXPECT_EQ(Names(), (std::vector<std::string>{"pic\\", "pic\\a.bmp"}));
  EXPECT_EQ(Read(1), Content(40, 2));
}

// Records reach into the end region of a large directory; its last byte
// is not enciphered, so damaging it leaves the records intact, while a
// byte inside the region spoils the record it deciphers.
TEST_F(CpkReaderTest, LargeDirectoryRecordsInBothRegions) {
  std::vector<CpkWriterEntry> entries;
  for (int i = 0; i < 300; ++i) entries.push_back(File("p" + std::to_string(i) + ".bmp", Content(4, i + 1)));
  CpkLayout layout;
  Bytes bytes = WriteCpk(entries, Version(2, 300), &layout);
  ASSERT_EQ(layout.directoryBytes, 9600u);
  ASSERT_TRUE(Open(bytes, 2)) << LastFailure().ToString();
  ASSERT_EQ(reader_->GetEntryCount(), 300u);
  EXPECT_EQ(reader_->GetEntryName(299), std::string("p299.bmp"));
  EXPECT_EQ(Read(299), Content(4, 300));

  Bytes lastByte = bytes;
  lastByte[128 + 9600 - 1] ^= 0xFF;  // the enciphered field 28 of record 299 ends here
  ASSERT_TRUE(Open(lastByte, 2));
  EXPECT_EQ(reader_->GetEntryCipherMode(299), kCipherDecodedWhole) << "the byte was read as stored";
  EXPECT_EQ(reader_->GetEntryName(298), std::string("p298.bmp"));
}

// LZO1X entries must unpack to exactly their unpacked size.
TEST_F(CpkReaderTest, CompressedEntriesUnpackToExactlyTheirSize) {
  const Bytes data = Content(2000, 11);
  const Bytes stream = test::LzoEncode(data);
  struct Case {
    const char* label;
    uint32_t unpacked;
    Bytes stored;
    bool reads;
  };
  Bytes trailing = stream;
  trailing.push_back(0);
  const Case cases[] = {
      {"exact", 2000, stream, true},
      {"one byte short of the stream", 1999, stream, false},
      {"one byte more than the stream", 2001, stream, false},
      {"a byte after the end marker", 2000, trailing, false},
      {"cut off", 2000, Bytes(stream.begin(), stream.end() - 4), false},
      {"unpacked size 0", 0, stream, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CpkWriterEntry entry = File("x.bmp", data);
    entry.compress = true;
    entry.stored = c.stored;
    entry.unpackedSize = c.unpacked;
    ASSERT_TRUE(Open(WriteCpk({entry}, Version(1)), 1));
    const Bytes read = Read(0);
    EXPECT_EQ(!read.empty(), c.reads) << LastFailure().ToString();
    if (c.reads) {
      EXPECT_EQ(read, data);
    } else {
      EXPECT_FALSE(LastFailure().empty());
    }
  }
}

// Declared unpacked sizes are capped before anything is allocated: by what
// LZO1X can give per stored byte, by the caller's limit and by the
// extraction's ratio rule.
TEST_F(CpkReaderTest, UnpackedSizesAreCappedBeforeAllocating) {
  CpkWriterEntry entry = File("x.bmp", Content(100, 1));
  entry.compress = true;
  entry.stored = test::LzoEncode(entry.data);
  const uint32_t stored = static_cast<uint32_t>(entry.stored->size());

  entry.unpackedSize = 0xFFFFFFFF;
  ASSERT_TRUE(Open(WriteCpk({entry}, Version(1)), 1));
  EntryData huge = ReadEntryToMemory(*reader_, 0, limits::kMaxDecodedEntry);
  EXPECT_FALSE(huge);
  EXPECT_TRUE(huge.tooLarge);
  test::VectorOutputFile output;
  ExtractResult refused = ExtractEntryToFile(*reader_, 0, output);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.refused);
  EXPECT_TRUE(output.bytes.empty());

  // 257 times the stored size: more than LZO1X can give, even with the
  // ratio rule turned off.
  entry.unpackedSize = stored * 257;
  ASSERT_TRUE(Open(WriteCpk({entry}, Version(1)), 1));
  EXPECT_EQ(reader_->GetEntryRatioBound(0), 256u);
  ExtractLimits noRule;
  noRule.maxRatio = 0;
  ClearFailure();
  refused = ExtractEntryToFile(*reader_, 0, output, noRule);
  EXPECT_TRUE(refused.refused);
  EXPECT_NE(LastFailure().what.find("implausible"), std::string::npos) << LastFailure().ToString();

  // Above 16 MiB and more than maxRatio times the stored size: the rule.
  CpkWriterEntry zeros = File("zeros.bmp", Bytes(17u << 20, 0));
  zeros.compress = true;
  zeros.stored = test::LzoEncode(zeros.data, test::LzoLevel::Fast);
  ASSERT_TRUE(Open(WriteCpk({zeros}, Version(1)), 1));
  ExtractLimits strict;
  strict.maxRatio = 10;
  strict.wholeEntryCap = 32u << 20;
  refused = ExtractEntryToFile(*reader_, 0, output, strict);
  EXPECT_TRUE(refused.refused);
  EXPECT_TRUE(output.bytes.empty());
  strict.maxRatio = kDefaultMaxRatio;
  ExtractResult written = ExtractEntryToFile(*reader_, 0, output, strict);
  EXPECT_TRUE(written.ok) << LastFailure().ToString();
  EXPECT_EQ(output.bytes.size(), 17u << 20);
}

struct HostileCase {
  const char* label;
  uint32_t version;
  // Patches a valid two-entry package (folder "pic", then "a.bmp" in it).
  void (*patch)(Bytes& bytes, const CpkLayout& layout);
  bool opens;
  const char* reason;  // of the failed open
};

void Put(Bytes& bytes, size_t at, uint32_t value) { StoreU32le(bytes.data() + at, value); }

const HostileCase kHostile[] = {
    {"record count above the capacity", 2, [](Bytes& b, const CpkLayout&) { Put(b, 32, 3); }, false,
     "above the directory's capacity"},
    {"record count above the capacity (version 1)", 1, [](Bytes& b, const CpkLayout&) { Put(b, 32, 3); }, false,
     "above the directory's capacity"},
    {"capacity x 32 beyond the file", 2, [](Bytes& b, const CpkLayout&) { Put(b, 16, 0x003FFFFF); }, false,
     "runs past the end"},
    {"capacity above the entry limit", 2, [](Bytes& b, const CpkLayout&) { Put(b, 16, 0x08000001); }, false,
     "above the limit"},
    {"records beyond the file (version 1)", 1,
     [](Bytes& b, const CpkLayout&) {
       Put(b, 16, 4000);
       Put(b, 32, 4000);
     },
     false, "runs past the end"},
    {"second count above the record count", 1, [](Bytes& b, const CpkLayout&) { Put(b, 20, 3); }, false,
     "above the record count"},
    {"file cut inside the directory", 2, [](Bytes& b, const CpkLayout&) { b.resize(150); }, false, "runs past the end"},
    {"file cut inside the header", 1, [](Bytes& b, const CpkLayout&) { b.resize(100); }, false, "shorter than"},
};

TEST_F(CpkReaderTest, RefusesHostileHeaders) {
  for (const HostileCase& c : kHostile) {
    SCOPED_TRACE(c.label);
    CpkLayout layout;
    Bytes bytes = WriteCpk({Folder("pic"), File("a.bmp", Content(50, 1), 0)}, Version(c.version), &layout);
    c.patch(bytes, layout);
    EXPECT_EQ(Open(bytes, c.version), c.opens);
    EXPECT_EQ(reader_->GetEntryCount(), 0u);
    EXPECT_NE(LastFailure().what.find(c.reason), std::string::npos) << LastFailure().ToString();
  }
}

// Each record's data and name are checked against the file: a record that
// does not fit, or whose name is too long, is listed but excluded and says
// why; the others read as usual. An extra length below 58 is no name.
TEST_F(CpkReaderTest, RecordsBeyondTheFileAreExcluded) {
  struct Case {
    const char* label;
    size_t field;  // offset in record 1
    uint32_t value;
    bool excluded;
    const char* name;
    const char* problem;
  };
  const Case cases[] = {
      {"offset beyond the file", 12, 0xFFFFFF00, true, "", "run past the end of the file"},
      {"stored size beyond the file", 16, 0x7FFFFFFF, true, "", "run past the end of the file"},
      {"name longer than the limit", 24, 58 + 5000, true, "", "longer than the limit"},
      {"name beyond the file", 24, 58 + 200, true, "", "run past the end of the file"},
      {"name reaching just past the end", 24, 58 + 5 + 58 + 1, true, "", "run past the end of the file"},
      {"name reaching exactly to the end (cut at its NUL)", 24, 58 + 5 + 58, false, "b.bmp", ""},
      {"extra length 57", 24, 57, false, "", ""},
      {"extra length 0", 24, 0, false, "", ""},
      {"extra length 58", 24, 58, false, "", ""},
      {"extra length 60", 24, 60, false, "b.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CpkLayout layout;
    Bytes bytes = WriteCpk({File("a.bmp", Content(30, 1)), File("b.bmp", Content(40, 2))}, Version(1), &layout);
    Put(bytes, layout.records[1] + c.field, c.value);
    ASSERT_TRUE(Open(bytes, 1)) << LastFailure().ToString();
    ASSERT_EQ(reader_->GetEntryCount(), 2u);
    EXPECT_EQ(Read(0), Content(30, 1));
    EXPECT_EQ(reader_->IsEntryExcluded(1), c.excluded);
    EXPECT_EQ(std::string(reader_->GetEntryName(1)), c.name);
    EXPECT_NE(reader_->GetEntryNameProblem(1).find(c.problem), std::string::npos) << reader_->GetEntryNameProblem(1);
    if (c.excluded) {
      EXPECT_FALSE(ReadEntryToMemory(*reader_, 1));
    } else {
      EXPECT_EQ(Read(1), Content(40, 2));
    }
  }
}

// Names that try to leave the output folder stay inside it: ".." is
// refused, drive letters and leading separators are dropped.
TEST_F(CpkReaderTest, HostileNamesNeverLeaveTheExtractionFolder) {
  platform::testing::ScratchFolder scratch;
  const std::vector<CpkWriterEntry> entries = {
      File("..\\escape.bmp", Content(6, 1)),
      Folder(".."),
      File("up.bmp", Content(6, 2), 1),
      File("C:\\drive.bmp", Content(6, 3)),
      File("\\root.bmp", Content(6, 4)),
      File("/etc/slash.bmp", Content(6, 5)),
      Folder("ok"),
      File("..\\..\\deep.bmp", Content(6, 6), 6),
      File("inside.bmp", Content(6, 7), 6),
  };
  ASSERT_TRUE(Open(WriteCpk(entries, Version(1)), 1));
  const std::string out = scratch.MakeFolder("a/b/out");
  std::vector<ExtractStatus> statuses;
  for (uint32_t i = 0; i < reader_->GetEntryCount(); ++i) {
    statuses.push_back(ExtractEntryToFolderEx(*reader_, i, out).status);
  }
  using S = ExtractStatus;
  EXPECT_EQ(statuses, (std::vector<S>{S::SkippedUnsafe, S::SkippedUnsafe, S::SkippedUnsafe, S::Written, S::Written,
                                      S::Written, S::Written, S::SkippedUnsafe, S::Written}));
  const Bytes drive = Content(6, 3);
  EXPECT_EQ(scratch.ReadFile(out + "/drive.bmp"), std::string(drive.begin(), drive.end()));
  EXPECT_TRUE(platform::Exists(out + "/root.bmp"));
  EXPECT_TRUE(platform::Exists(out + "/etc/slash.bmp"));
  EXPECT_TRUE(platform::Exists(out + "/ok/inside.bmp"));
  // Nothing beside or above the output folder.
  for (const char* outside : {"a/b/escape.bmp", "a/b/up.bmp", "a/escape.bmp", "a/deep.bmp", "a/b/deep.bmp",
                              "escape.bmp", "up.bmp", "deep.bmp"}) {
    EXPECT_FALSE(platform::Exists(scratch.Path(outside))) << outside;
  }
  std::error_code error;
  EXPECT_EQ(platform::ListDirectory(scratch.Path("a/b"), error).size(), 1u);
}

// Entries with picture names are the pictures, decoded by their names'
// format; a compressed one is unpacked first.
TEST_F(CpkReaderTest, ShownAsPicturesByTheirNames) {
  const testkit::RgbaCanvas canvas(7, 3, testkit::Rgba{200, 100, 50, 255});
  std::vector<CpkWriterEntry> entries = {Folder("pic"), File("a.bmp", testkit::WriteBmp24(canvas)),
                                         File("notes.txt", Content(5, 1)),
                                         File("b.PNG", testkit::WritePng32(canvas), 0)};
  entries[1].compress = true;
  test::MemoryFileSystem files;
  files.Add("/game/data.cpk", WriteCpk(entries, Version(1)));
  CPackageFilePicDerived<CSoftStarFile_CPK> source;
  source.CreateReader();
  test::UseMemoryFiles(source, files);
  ASSERT_EQ(source.OpenFile("/game/data.cpk"), 1);
  ASSERT_EQ(source.Init(nullptr), 1);
  ASSERT_EQ(source.GetPictureCount(), 2u);
  EXPECT_EQ(source.EntryOfPicture(0), 1u);
  EXPECT_EQ(source.FormatOfPicture(0), kFormatBmp);
  EXPECT_EQ(source.EntryOfPicture(1), 3u);
  EXPECT_EQ(source.FormatOfPicture(1), kFormatPng);
  for (uint32_t picture = 0; picture < 2; ++picture) {
    ASSERT_NE(source.LoadPicture(picture, 0), nullptr) << source.errorDetail.ToString();
    EXPECT_EQ(source.header->bmiHeader.biWidth, 7);
  }
}

TEST_F(CpkReaderTest, WritesTheEntryList) {
  platform::testing::ScratchFolder scratch;
  ASSERT_TRUE(Open(WriteCpk({Folder("pic"), File("a.bmp", Content(3, 1), 0)}, Version(1)), 1));
  const std::string list = scratch.Path("list.txt");
  ASSERT_TRUE(reader_->WriteEntryList(list.c_str()));
  EXPECT_EQ(scratch.ReadFile(list), "pic\\\npic\\a.bmp\n");
}

}  // namespace
}  // namespace zentrova
