// The CPK header and directory: the header's checks, the enciphered regions
// of a version 2 directory, dropped records, offset order, parent links and
// full names.
#include "formats/cpk/CpkDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "formats/cpk/Xxtea.h"
#include "support/CpkWriter.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds a header of kCpkHeaderBytes zero bytes with the signature at the start and three
// little-endian counts: the capacity at byte 16, the second count at byte 20 and the record count
// at byte 32. Every other field stays zero.
Bytes Header(uint32_t capacity, uint32_t second, uint32_t count) {
  Bytes bytes(kCpkHeaderBytes, 0);
  std::memcpy(bytes.data(), kCpkSignature, sizeof kCpkSignature);
  StoreU32le(&bytes[16], capacity);
  StoreU32le(&bytes[20], second);
  StoreU32le(&bytes[32], count);
  return bytes;
}

// Capacity may equal the record count ("full"), and all three counts may be zero. The second count
// must not exceed the record count, and the record count must not exceed the capacity. Each
// failure is identified by a phrase of its diagnostic, not by a code.
TEST(CpkHeader, ChecksSignatureAndCounts) {
  struct Case {
    const char* label;
    Bytes bytes;
    bool ok;
    const char* reason;
  };
  Bytes wrongSignature = Header(4, 2, 2);
  wrongSignature[3] = 0x1B;
  const Bytes full = Header(4, 2, 2);
  const Bytes cut(full.begin(), full.end() - 1);
  const Case cases[] = {
      {"valid", Header(4, 2, 3), true, ""},
      {"full", Header(3, 3, 3), true, ""},
      {"empty", Header(0, 0, 0), true, ""},
      {"127 bytes", cut, false, "shorter than the 128-byte"},
      {"signature", wrongSignature, false, "signature"},
      {"second count above the record count", Header(9, 4, 3), false, "above the record count"},
      {"record count above the capacity", Header(2, 2, 3), false, "above the directory's capacity"},
      {"capacity above the entry limit", Header(0xFFFFFFFF, 0, 0), false, "above the limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Clearing first makes LastFailure report this case's parse only, not a reason left over from
    // an earlier case.
    ClearFailure();
    const std::optional<CpkHeader> header = ParseCpkHeader(c.bytes);
    EXPECT_EQ(header.has_value(), c.ok);
    if (!c.ok) {
      EXPECT_NE(LastFailure().what.find(c.reason), std::string::npos) << LastFailure().what;
    }
  }
  const std::optional<CpkHeader> header = ParseCpkHeader(Header(40, 7, 9));
  ASSERT_TRUE(header);
  // The directory size depends on the version. Version 1 counts only the stored records at 28
  // bytes each (9 × 28 = 252). Version 2 counts the whole capacity at 32 bytes each (40 × 32 =
  // 1280).
  EXPECT_EQ(CpkDirectoryBytes(1, *header), 9u * 28);
  EXPECT_EQ(CpkDirectoryBytes(2, *header), 40u * 32);
}

TEST(CpkCipherRegions, StartAndEndRegionsAboveEightKilobytes) {
  EXPECT_TRUE(CpkCipherRegions(0).empty());
  EXPECT_TRUE(CpkCipherRegions(8192).empty()) << "256 records are stored plainly";
  // 8,224 bytes is 257 records of 32 bytes. The start region covers the first 4,096 bytes, and the
  // end region begins at size − 4,097, here 4,127.
  const std::vector<CpkRegion> regions = CpkCipherRegions(8224);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0], (CpkRegion{0, 4096}));
  // Bytes 4,127 to 8,222: the last byte of the directory stays as stored.
  EXPECT_EQ(regions[1], (CpkRegion{4127, 4096}));
  // 32,000 − 4,097 = 27,903, so the end region again stops one byte before the directory ends.
  EXPECT_EQ(CpkCipherRegions(32000)[1], (CpkRegion{32000 - 4097, 4096}));
}

// An 8,224-byte directory enciphered by the test kit at bytes 0 to 4,095 and
// 4,127 to 8,222 reads back whole; the gap and the last byte never change.
TEST(CpkCipherRegions, DecipheringThemRestoresTheDirectory) {
  // The key words come from the test kit, so the decipherer here and the encipherer below share
  // one key.
  const XxteaKey key{test::kTestCpkKey[0], test::kTestCpkKey[1], test::kTestCpkKey[2], test::kTestCpkKey[3]};
  Bytes plain(8224);
  // The i / 251 term shifts the pattern, so it does not repeat every 256 bytes. A region
  // deciphered at the wrong offset then cannot match by chance.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7 + i / 251);
  Bytes stored = plain;
  test::XxteaEncipher(stored.data(), 4096, test::kTestCpkKey);
  test::XxteaEncipher(stored.data() + 4127, 4096, test::kTestCpkKey);
  // The 31 bytes between the two regions are stored as they are.
  EXPECT_TRUE(std::equal(stored.begin() + 4096, stored.begin() + 4127, plain.begin() + 4096));
  EXPECT_EQ(stored.back(), plain.back());
  // Byte 8,222 is the last byte of the end region, so it must have changed.
  EXPECT_NE(stored[8222], plain[8222]);

  Bytes read = stored;
  for (const CpkRegion& region : CpkCipherRegions(read.size())) {
    XxteaDecipher(read.data() + region.start, static_cast<size_t>(region.length), key);
  }
  EXPECT_EQ(read, plain);

  // The last 4,096 bytes are not a region: deciphering them gives garbage.
  Bytes wrong = stored;
  // Deciphering the first block here is correct. The wrong choice is the second block, which is
  // one byte later than the real end region.
  XxteaDecipher(wrong.data(), 4096, key);
  XxteaDecipher(wrong.data() + 8224 - 4096, 4096, key);
  EXPECT_NE(wrong, plain);
}

// The fields are in the order that Directory writes them.
struct RecordFields {
  uint32_t hash, attributes, parent, offset, stored, unpacked, extra, enciphered;
};

Bytes Directory(const std::vector<RecordFields>& records, uint32_t recordBytes) {
  Bytes bytes(records.size() * recordBytes);
  for (size_t i = 0; i < records.size(); ++i) {
    const RecordFields& r = records[i];
    uint8_t* at = bytes.data() + i * recordBytes;
    const uint32_t fields[8] = {r.hash, r.attributes, r.parent, r.offset, r.stored, r.unpacked, r.extra, r.enciphered};
    // A record of 32 bytes writes all eight fields. A record of 28 bytes writes seven, so the
    // enciphered field is not written in version 1.
    for (uint32_t k = 0; k < recordBytes / 4; ++k) StoreU32le(at + 4 * k, fields[k]);
  }
  return bytes;
}

TEST(CpkRecords, DropsBitFourAndReadsTheCipherFieldOnlyInVersionTwo) {
  // Records 0xB (0x11) and 0xC (0x13) have bit 0x10 set and should be dropped. The three survivors
  // keep their directory slot numbers.
  const std::vector<RecordFields> fields = {
      {0xA, 3, 0, 500, 0, 0, 61, 9},         {0xB, 0x11, 0, 400, 5, 5, 60, 1}, {0xC, 0x13, 0, 300, 0, 0, 60, 0},
      {0xD, 0x20001, 0xA, 200, 7, 9, 59, 1}, {0xE, 1, 0xC, 100, 4, 4, 58, 0},
  };
  const std::vector<CpkRecord> v2 = ParseCpkRecords(Directory(fields, 32), 2, 5);
  ASSERT_EQ(v2.size(), 3u);
  EXPECT_EQ(v2[0].hash, 0xAu);
  EXPECT_EQ(v2[0].enciphered, 9u);
  EXPECT_EQ(v2[1].hash, 0xDu);
  EXPECT_EQ(v2[1].slot, 3u);
  EXPECT_TRUE(v2[1].IsCompressed());
  EXPECT_EQ(v2[1].NameLength(), 1u);
  // 207 is record 0xD's offset of 200 plus its stored size of 7.
  EXPECT_EQ(v2[1].NameOffset(), 207u);
  EXPECT_EQ(v2[2].hash, 0xEu);
  EXPECT_EQ(v2[2].NameLength(), 0u);

  const std::vector<CpkRecord> v1 = ParseCpkRecords(Directory(fields, 28), 1, 5);
  ASSERT_EQ(v1.size(), 3u);
  for (const CpkRecord& record : v1) EXPECT_EQ(record.enciphered, 0u);
  // Version 1 still reads the unpacked size, which is the sixth field.
  EXPECT_EQ(v1[1].unpackedSize, 9u);

  // Offset order, then parents: 0xE names the dropped 0xC, so it has none.
  std::vector<CpkRecord> records = v2;
  const std::vector<uint32_t> order = CpkOffsetOrder(records);
  // The surviving offsets are 500, 200 and 100, so ascending order visits indices 2, 1 and 0.
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 1, 0}));
  // Parent hashes become indices into the record vector. 0xD names 0xA, which is index 0.
  LinkCpkParents(records, order);
  EXPECT_EQ(records[0].parent, kCpkNoParent);
  EXPECT_EQ(records[1].parent, 0u);
  EXPECT_EQ(records[2].parent, kCpkNoParent);
}

TEST(CpkRecords, EqualOffsetsKeepDirectoryOrder) {
  std::vector<CpkRecord> records(4);
  const uint32_t offsets[] = {50, 10, 50, 10};
  for (size_t i = 0; i < records.size(); ++i) records[i].offset = offsets[i];
  // Offset 10 occurs at indices 1 and 3, and offset 50 at indices 0 and 2. Each pair keeps its
  // directory order, so the sort is stable.
  EXPECT_EQ(CpkOffsetOrder(records), (std::vector<uint32_t>{1, 3, 0, 2}));
}

// The last directory with a hash is the parent; hash 0 always means the
// top level, even when a directory carries it.
TEST(CpkRecords, ParentLinks) {
  // Records 0 and 1 are both directories with hash 7, at offsets 10 and 20. Record 3 should link
  // to the later one, index 1.
  std::vector<CpkRecord> records(5);
  records[0] = {.hash = 7, .attributes = 3, .parent = 0, .offset = 10};
  records[1] = {.hash = 7, .attributes = 3, .parent = 0, .offset = 20};
  records[2] = {.hash = 0, .attributes = 3, .parent = 0, .offset = 30};
  records[3] = {.hash = 8, .attributes = 1, .parent = 7, .offset = 40};
  records[4] = {.hash = 9, .attributes = 1, .parent = 8, .offset = 50};  // 8 is a file, not a directory
  const std::vector<uint32_t> order = CpkOffsetOrder(records);
  LinkCpkParents(records, order);
  EXPECT_EQ(records[0].parent, kCpkNoParent);
  EXPECT_EQ(records[2].parent, kCpkNoParent);
  EXPECT_EQ(records[3].parent, 1u);
  EXPECT_EQ(records[4].parent, kCpkNoParent);
}

// Names are resolved in offset order. early.bmp at offset 5 comes before pic at offset 10, so it
// gets no prefix. "self" names itself as parent but gets no prefix either. The faulty "bad" gets
// an empty name, and its child gets only its own name.
TEST(CpkFullNames, ParentPrefixInOffsetOrder) {
  // pic\ (dir) at 10, pic\a.bmp at 20, early.bmp at 5 whose parent (pic)
  // comes later, a directory inside itself, and one with a fault.
  std::vector<CpkRecord> records(6);
  records[0] = {.hash = 1, .attributes = 3, .parent = 0, .offset = 10};
  records[1] = {.hash = 2, .attributes = 1, .parent = 1, .offset = 20};
  records[2] = {.hash = 3, .attributes = 1, .parent = 1, .offset = 5};
  records[3] = {.hash = 4, .attributes = 3, .parent = 4, .offset = 30};
  records[4] = {.hash = 5, .attributes = 3, .parent = 0, .offset = 40, .fault = CpkFault::BeyondFile};
  records[5] = {.hash = 6, .attributes = 1, .parent = 5, .offset = 50};
  const std::vector<std::string> own = {"pic", "a.bmp", "early.bmp", "self", "bad", "orphan.bmp"};
  const std::vector<uint32_t> order = CpkOffsetOrder(records);
  LinkCpkParents(records, order);
  std::optional<std::vector<std::string>> names = BuildCpkFullNames(records, order, own);
  ASSERT_TRUE(names);
  EXPECT_EQ((*names)[0], "pic\\");
  EXPECT_EQ((*names)[1], "pic\\a.bmp");
  EXPECT_EQ((*names)[2], "early.bmp");
  EXPECT_EQ((*names)[3], "self\\");
  EXPECT_EQ((*names)[4], "");
  EXPECT_EQ((*names)[5], "orphan.bmp");
}

// Full names grow along a chain of folders; past the name limit a record is
// faulty (and so are its children), so names cost at most the limit each.
TEST(CpkFullNames, LongChainsStopAtTheNameLimit) {
  // Each folder adds its 9-byte name plus a backslash, which is 10 bytes. After k levels the full
  // name has 10k bytes.
  const uint32_t depth = 600;
  std::vector<CpkRecord> records(depth);
  std::vector<std::string> own(depth, std::string(9, 'd'));
  for (uint32_t i = 0; i < depth; ++i) {
    records[i] = {.hash = i + 1, .attributes = 3, .parent = i, .offset = i};
  }
  const std::vector<uint32_t> order = CpkOffsetOrder(records);
  LinkCpkParents(records, order);
  std::optional<std::vector<std::string>> names = BuildCpkFullNames(records, order, own);
  ASSERT_TRUE(names);
  // fits is the deepest level whose full name stays within kMaxNameBytes. One level deeper exceeds
  // the limit and is marked FullTooLong.
  const uint32_t fits = static_cast<uint32_t>(limits::kMaxNameBytes / 10);
  EXPECT_EQ((*names)[fits - 1].size(), fits * 10u);
  EXPECT_EQ(records[fits - 1].fault, CpkFault::None);
  EXPECT_EQ(records[fits].fault, CpkFault::FullTooLong);
  EXPECT_EQ((*names)[fits], "");
  // The child of the faulty record starts afresh with its own name, so names cannot keep growing
  // past the limit.
  EXPECT_EQ((*names)[fits + 1], std::string(9, 'd') + "\\") << "a faulty parent contributes nothing";
}

}  // namespace
}  // namespace zentrova
