// The PCK reader: the scrambled end record (both signature forms), the
// keyed zlib directory, entries at their offset fields, names from code
// page 950, deflated entries, the 16-bit count wrap, the key settings,
// and the refusals.
#include "formats/odin/OdinFile_PCK.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "formats/odin/OdinTestSupport.h"
#include "package/zip/ZipCrypto.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

using odintest::Bytes;
using odintest::OpenOver;
using odintest::ReadEntry;
using odintest::ScopedOdinKeys;
using ::testing::HasSubstr;
using testkit::OdinKeys;
using testkit::OdinPackageEntry;
using testkit::PckOptions;
using testkit::PckPackage;
using testkit::WritePck;

// Only the fourth entry is deflated. Its backslash folder is listed with a forward slash.
std::vector<OdinPackageEntry> Entries() {
  std::vector<OdinPackageEntry> entries = {{"圖像/英雄.shp", test::TextLike(300, 1)},
                                           {"b.bmp", test::RandomBytes(77, 2)},
                                           {"empty.txt", {}},
                                           {"音樂\\主題.txt", test::TextLike(5000, 3)}};
  entries[3].deflate = true;
  return entries;
}

TEST(OdinFile_PCK, ListsEntriesAtTheirOffsetFieldsWithBothSignatureForms) {
  const std::vector<OdinPackageEntry> entries = Entries();
  for (const bool od : {true, false}) {
    // Runs with the default test keys and with a second key set, in both signature forms.
    // ScopedOdinKeys gives the reader the same keys the writer used.
    for (const OdinKeys& keys : {OdinKeys{}, OdinKeys{7, 200, 0x5C}}) {
      SCOPED_TRACE(std::string(od ? "OD" : "PK") + " signature, keys " + std::to_string(keys.endA));
      ScopedOdinKeys set(&keys);
      PckOptions options;
      options.keys = keys;
      options.odSignature = od;
      const PckPackage package = WritePck(entries, options);
      test::MemoryFileSystem files;
      COdinFile_PCK reader;
      ASSERT_TRUE(OpenOver(reader, files, package.bytes)) << LastFailure().ToString();
      ASSERT_EQ(reader.GetEntryCount(), entries.size());
      for (uint32_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(reader.EntryName(i),
                     entries[i].name == "音樂\\主題.txt" ? "音樂/主題.txt" : entries[i].name.c_str());
        // An empty entry reports offset 0 rather than a position in the data.
        EXPECT_EQ(reader.EntryOffset(i), entries[i].data.empty() ? 0 : package.dataAt[i]);
        // The unpacked size is the original size, including for the deflated entry.
        EXPECT_EQ(reader.EntryUnpackedSize(i), entries[i].data.size());
        EXPECT_EQ(reader.EntryCompressed(i), entries[i].deflate);
        EXPECT_EQ(ReadEntry(reader, i), entries[i].data) << LastFailure().ToString();
      }
      // The compressed directory spans from the directory start up to the end record.
      EXPECT_EQ(reader.CompressedDirectorySize(), package.endAt - package.directoryAt);
    }
  }
}

TEST(OdinFile_PCK, AnEmptyPackageOpens) {
  ScopedOdinKeys keys;
  test::MemoryFileSystem files;
  COdinFile_PCK reader;
  ASSERT_TRUE(OpenOver(reader, files, WritePck({}).bytes)) << LastFailure().ToString();
  EXPECT_EQ(reader.GetEntryCount(), 0u);
}

// 65,537 records under a count field of 1.
TEST(OdinFile_PCK, TheCountWrapsAt65536) {
  // All 65,537 records must be listed although the 16-bit field holds 65537 mod 65536 = 1.
  ScopedOdinKeys keys;
  std::vector<OdinPackageEntry> entries(65537);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].name = "e" + std::to_string(i);
  // Only the last entry has data, so the read goes through the highest index.
  entries.back().data = {1, 2, 3};
  const PckPackage package = WritePck(entries);
  test::MemoryFileSystem files;
  COdinFile_PCK reader;
  ASSERT_TRUE(OpenOver(reader, files, package.bytes)) << LastFailure().ToString();
  ASSERT_EQ(reader.GetEntryCount(), 65537u);
  EXPECT_STREQ(reader.EntryName(65536), "e65536");
  EXPECT_EQ(ReadEntry(reader, 65536), (Bytes{1, 2, 3}));
}

// Rewrites the end record of `package` (unscrambled, changed, scrambled
// again with the test keys).
Bytes WithEndRecord(const PckPackage& package, const std::function<void(uint8_t*)>& change) {
  Bytes bytes = package.bytes;
  uint8_t* record = &bytes[package.endAt];
  // The same call undoes and applies the scrambling. Running it before and after `change`
  // therefore leaves only the change in the 22-byte record.
  testkit::ScramblePckEndRecord({record, 22}, OdinKeys{});
  change(record);
  testkit::ScramblePckEndRecord({record, 22}, OdinKeys{});
  return bytes;
}

// A package whose directory is `central` as given.
Bytes WithDirectory(const PckPackage& package, const Bytes& central) {
  // Compresses `central` at level 6. Only the first byte of the stream is XORed with the directory
  // key.
  uLongf length = compressBound(static_cast<uLong>(central.size()));
  Bytes stream(length);
  EXPECT_EQ(compress2(stream.data(), &length, central.data(), static_cast<uLong>(central.size()), 6), Z_OK);
  stream.resize(length);
  stream[0] ^= testkit::kTestOdinDirectoryKey;
  // Keeps every byte before the directory, so entry offsets stay valid.
  Bytes bytes(package.bytes.begin(), package.bytes.begin() + package.directoryAt);
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  Bytes record(package.bytes.begin() + package.endAt, package.bytes.end());
  // Unscrambles a copy of the end record, stores the new compressed size at 4 and unpacked size at
  // 12, then scrambles it again.
  testkit::ScramblePckEndRecord(record, OdinKeys{});
  StoreU32le(&record[4], static_cast<uint32_t>(stream.size()));
  StoreU32le(&record[12], static_cast<uint32_t>(central.size()));
  testkit::ScramblePckEndRecord(record, OdinKeys{});
  bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

TEST(OdinFile_PCK, BadPackagesDoNotOpenAndSayWhy) {
  ScopedOdinKeys keys;
  const std::vector<OdinPackageEntry> entries = Entries();
  const PckPackage package = WritePck(entries);
  // A plain ZIP end record: "PK" and 0 at offset 4.
  PckOptions plainKeys;
  plainKeys.keys = testkit::kPlainOdinKeys;
  plainKeys.odSignature = false;
  // A one-entry package written with the plain keys in the PK form. Zeroing the 16-bit word at 4
  // gives the plain end record described above.
  Bytes plain = WritePck({{"a.bin", {1}}}, plainKeys).bytes;
  StoreU16le(&plain[plain.size() - 22 + 4], 0);
  Bytes plainHighHalf = plain;
  // Setting the word at 6 as well must still be refused as unscrambled.
  StoreU16le(&plainHighHalf[plainHighHalf.size() - 22 + 6], 0x1234);
  Bytes trailing = package.centralDirectory;
  // Ten zero bytes after the last record leave a tail that no record fills.
  trailing.insert(trailing.end(), 10, 0);
  Bytes damaged = package.bytes;
  damaged[package.directoryAt + 7] ^= 0x21;
  Bytes noMark = package.bytes;
  // Clears one byte of the signature in front of the directory.
  noMark[package.signatureAt + 2] = 0;
  Bytes pastData = package.centralDirectory;
  StoreU32le(&pastData[20], package.signatureAt + 1);  // entry 0 stored size
  // Both fields of record 0 now point one byte past the signature, beyond the start of the central
  // directory.
  StoreU32le(&pastData[24], package.signatureAt + 1);

  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  // End-record offsets used here: 4 compressed size, 8 and 10 the two entry counts, 12 unpacked
  // size, 16 directory position, 20 comment length.
  const Case cases[] = {
      {"shorter than an end record", Bytes(package.bytes.end() - 21, package.bytes.end()),
       "shorter than an end record"},
      {"no end record at the end", Bytes(package.bytes.begin(), package.bytes.end() - 1), "not an end record"},
      {"a plain end record", plain, "not scrambled"},
      {"a plain end record with a high half at 4", plainHighHalf, "not scrambled"},
      {"counts that differ", WithEndRecord(package, [](uint8_t* r) { StoreU16le(r + 10, 5); }), "entry counts differ"},
      {"a comment length", WithEndRecord(package, [](uint8_t* r) { StoreU16le(r + 20, 3); }), "comment length 3"},
      {"a compressed size past the file", WithEndRecord(package, [](uint8_t* r) { StoreU32le(r + 4, 0xFFFFFFF0); }),
       "does not fit the file"},
      {"a compressed size one byte short",
       WithEndRecord(package,
                     [&](uint8_t* r) {
                       // One byte less moves the place where the reader looks for the signature in
                       // front of the directory, so it is not found.
                       StoreU32le(r + 4, LoadU32le({r, 22}, 4) - 1);
                     }),
       "no end-record signature"},
      {"a directory position past the directory",
       WithEndRecord(package, [&](uint8_t* r) { StoreU32le(r + 16, package.directoryAt + 1); }), "lies past"},
      {"an unpacked size too large for the stream",
       WithEndRecord(package, [](uint8_t* r) { StoreU32le(r + 12, 0x3FFFFFFF); }), "cannot unpack"},
      {"an unpacked size one byte off",
       WithEndRecord(package,
                     [](uint8_t* r) {
                       // Claiming one byte more than the stream inflates to must be refused.
                       StoreU32le(r + 12, LoadU32le({r, 22}, 12) + 1);
                     }),
       "stream decodes to"},
      {"a damaged directory", damaged, "Inflate: corrupt"},
      {"no signature in front of the directory", noMark, "no end-record signature"},
      {"records that do not fill the directory", WithDirectory(package, trailing), "cut off"},
      {"entry data past the directory", WithDirectory(package, pastData), "beyond the start of the central directory"},
      {"a record count above the records",
       WithEndRecord(package,
                     [](uint8_t* r) {
                       // Both counts agree at 5, but only four records are present.
                       StoreU16le(r + 8, 5);
                       StoreU16le(r + 10, 5);
                     }),
       "its count says 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFailure();
    test::MemoryFileSystem files;
    COdinFile_PCK reader;
    // A refused package must leave the reader closed with no entries.
    EXPECT_FALSE(OpenOver(reader, files, c.bytes));
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetEntryCount(), 0u);
    EXPECT_THAT(LastFailure().ToString(), HasSubstr(c.reason));
  }
}

TEST(OdinFile_PCK, WithoutItsKeysAPackageDoesNotOpenAndTheReasonNamesTheSetting) {
  const PckPackage package = WritePck(Entries());
  const PckPackage empty = WritePck({});
  struct Case {
    const char* what;
    std::vector<uint8_t> end;
    std::vector<uint8_t> directory;
    const Bytes* bytes;
    const char* setting;
  };
  // The end-record key must hold 2 bytes and the directory key 1 byte. The failure names the
  // missing or short setting and the length it needs.
  const Case cases[] = {
      {"no end-record key", {}, {testkit::kTestOdinDirectoryKey}, &package.bytes, "\"OdinEndRecordKey\" (2 bytes)"},
      {"an end-record key of one byte", {1}, {testkit::kTestOdinDirectoryKey}, &package.bytes, "holds 1 bytes"},
      {"no directory key",
       {testkit::kTestOdinEndKeyA, testkit::kTestOdinEndKeyB},
       {},
       &package.bytes,
       "\"OdinDirectoryKey\" (1 bytes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts from no keys, then installs only the bytes given by the case.
    ScopedOdinKeys keys(nullptr);
    ClearFailure();
    SetPackageKey(kKeyOdinEndRecord, c.end);
    SetPackageKey(kKeyOdinDirectory, c.directory);
    test::MemoryFileSystem files;
    COdinFile_PCK reader;
    EXPECT_FALSE(OpenOver(reader, files, *c.bytes));
    EXPECT_THAT(LastFailure().ToString(), HasSubstr(c.setting));
  }
  // An empty package has no directory to unscramble.
  ScopedOdinKeys keys(nullptr);
  SetPackageKey(kKeyOdinEndRecord, {testkit::kTestOdinEndKeyA, testkit::kTestOdinEndKeyB});
  test::MemoryFileSystem files;
  COdinFile_PCK reader;
  EXPECT_TRUE(OpenOver(reader, files, empty.bytes)) << LastFailure().ToString();
}

TEST(OdinFile_PCK, SignaturesTakeTheLowHalvesPkAndOd) {
  COdinFile_PCK reader;
  // The low 16 bits must be one of the two accepted signature forms, 0x4B50 or 0x444F. The high 16
  // bits then pick the kind: 0x0605 an end record, 0x0201 a central header, 0x0403 a local header.
  EXPECT_EQ(reader.ClassifySignature(0x06054B50), kZipEndRecord);
  EXPECT_EQ(reader.ClassifySignature(0x0605444F), kZipEndRecord);
  EXPECT_EQ(reader.ClassifySignature(0x0201444F), kZipCentralHeader);
  EXPECT_EQ(reader.ClassifySignature(0x0403444F), kZipLocalHeader);
  // The high half 0x0605 is a match, but the low half 0x0503 is neither accepted form, so the
  // result is other.
  EXPECT_EQ(reader.ClassifySignature(0x06050503), kZipOtherSignature);
  EXPECT_EQ(reader.ClassifySignature(0x0605444E), kZipOtherSignature);
}

}  // namespace
}  // namespace zentrova
