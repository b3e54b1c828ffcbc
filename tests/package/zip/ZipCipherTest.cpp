// Enciphered ZIP entries: the traditional PKWARE cipher with its check
// byte, and the three disguised variants with made-up keys.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "package/ArchiveFileSystem.h"
#include "package/FileBase.h"
#include "package/zip/PackageKeys.h"
#include "package/zip/ZipCrypto.h"
#include "package/zip/ZipFile.h"
#include "package/zip/ZipTestSupport.h"
#include "package/zip/ZipVariants.h"
#include "support/ZipWriter.h"

namespace zentrova {
namespace {

using test::Bytes;
using test::EntryText;
using test::InMemoryZip;
using test::ScopedPackageKey;
using test::WriteZip;
using test::ZipWriterEntry;
using test::ZipWriterOptions;

// Deterministic bytes that vary with the seed, so the entries differ from one another.
std::vector<uint8_t> Content(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * seed) / 7 + (i % 5 == 0 ? 0 : seed));
  return bytes;
}

std::string AsString(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// An empty password writes a plain entry, as plain.txt below shows by its cipher mode 0.
ZipWriterEntry Entry(std::string name, std::vector<uint8_t> data, uint16_t method, std::string password) {
  ZipWriterEntry entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  entry.method = method;
  entry.password = std::move(password);
  return entry;
}

// The standard CRC-32 check value for "123456789", and 0 for no input.
TEST(PackageZipCipher, Crc32) {
  EXPECT_EQ(Crc32(Bytes("123456789")), 0xCBF43926u);
  EXPECT_EQ(Crc32({}), 0u);
}

// The check byte is the CRC's high byte, or the time's when a data
// descriptor follows the data; stored entries drop the 12-byte header.
TEST(PackageZipCipher, EncipheredEntriesDecode) {
  // Four enciphered entries cover deflated and stored data, with and without a data descriptor;
  // the fifth entry is plain.
  std::vector<ZipWriterEntry> entries = {
      Entry("deflated.bmp", Content(6000, 3), 8, "open sesame"),
      Entry("stored.bmp", Content(700, 5), 0, "open sesame"),
      Entry("described.bmp", Content(900, 11), 8, "open sesame"),
      Entry("described-stored.bmp", Content(33, 13), 0, "open sesame"),
      Entry("plain.txt", Content(20, 17), 0, ""),
  };
  entries[2].dataDescriptor = true;
  entries[3].dataDescriptor = true;
  // The key is set before the archive is opened and stays set for the whole test.
  ScopedPackageKey key(kKeyZipPassword, Bytes("open sesame"));
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(WriteZip(entries)));
  for (uint32_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].name);
    // Enciphered entries, stored ones included, report cipher mode kCipherStoredWhole and count as
    // compressed; the plain stored entry does neither.
    EXPECT_EQ(zip.reader.GetEntryCipherMode(i), i < 4 ? uint32_t{kCipherStoredWhole} : 0u);
    EXPECT_EQ(zip.reader.IsEntryCompressed(i), i < 4);
    ClearFailure();
    EXPECT_EQ(EntryText(zip.reader, i), AsString(entries[i].data)) << LastFailure().ToString();
  }
  // The 700 plain bytes are stored as 712, because the 12-byte cipher header precedes the data.
  EXPECT_EQ(zip.reader.GetEntryUnpackedSize(1), 700u);
  EXPECT_EQ(zip.reader.GetEntrySize(1), 712u);

  // Through the archive file system: a memory file of the plain bytes.
  CFileSystem_Archive files(&zip.reader);
  // Asked for in upper case, the name is still found.
  std::unique_ptr<CAbstractFile> file = files.OpenFile("STORED.BMP", 0);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->GetSize64(), 700u);
  std::vector<uint8_t> bytes(700);
  EXPECT_EQ(file->Read(bytes.data(), 700), 700u);
  EXPECT_EQ(bytes, entries[1].data);
}

// Counts calls into UnpackEntry, so a test can see whether decoding ever reached inflation.
class CountingZipFile : public CZipFile {
 public:
  bool UnpackEntry(uint32_t index, const uint8_t* source, uint32_t sourceLength,
                   std::unique_ptr<uint8_t[]>& destination, uint32_t& destinationLength) override {
    ++unpackCalls;
    return CZipFile::UnpackEntry(index, source, sourceLength, destination, destinationLength);
  }
  int unpackCalls = 0;
};

// A wrong password is caught by the check byte before any inflation, and the failure says so.
TEST(PackageZipCipher, WrongPasswordFailsOnTheCheckByteWithoutInflating) {
  InMemoryZip<CountingZipFile> zip;
  ASSERT_TRUE(zip.Open(WriteZip({Entry("a.bmp", Content(5000, 3), 8, "right")})));
  {
    ScopedPackageKey key(kKeyZipPassword, Bytes("wrong"));
    ClearFailure();
    EXPECT_FALSE(EntryText(zip.reader, 0));
    EXPECT_NE(LastFailure().what.find("wrong password"), std::string::npos) << LastFailure().ToString();
    EXPECT_EQ(zip.reader.unpackCalls, 0);
  }
  // A password set after the archive was opened counts.
  ScopedPackageKey key(kKeyZipPassword, Bytes("right"));
  // The key is read when the entry is decoded, so this time the entry inflates once and matches.
  EXPECT_EQ(EntryText(zip.reader, 0), AsString(Content(5000, 3)));
  EXPECT_EQ(zip.reader.unpackCalls, 1);
}

// Without any password the entry is reported undecodable, and reading it names the setting to set.
TEST(PackageZipCipher, MissingPasswordNamesTheSetting) {
  InMemoryZip zip;
  ASSERT_TRUE(zip.Open(WriteZip({Entry("a.bmp", Content(50, 3), 0, "pw")})));
  EXPECT_FALSE(zip.reader.IsEntryDecodable(0));
  ClearFailure();
  EXPECT_FALSE(EntryText(zip.reader, 0));
  EXPECT_NE(LastFailure().what.find("needs the key setting \"ZipPassword\""), std::string::npos)
      << LastFailure().ToString();
}

// ---------------------------------------------------------------------------
// CFarCryFile_PAK

std::vector<uint8_t> MadeUpTable() {
  // Bytes made up for the test: kPakXorTableSize of them, read below as rows of 32.
  std::vector<uint8_t> table(kPakXorTableSize);
  for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 37 + (i >> 5) * 11 + 1);
  return table;
}

// XORs the first min(n, 32) bytes with row n mod 32, as the format stores
// its entries.
void XorWithTable(std::vector<uint8_t>& stored) {
  static const std::vector<uint8_t> table = MadeUpTable();
  // For a 40-byte entry, 40 mod 32 = 8 selects row 8, which is bytes 256 to 287 of the table.
  const size_t row = (stored.size() % 32) * 32;
  for (size_t i = 0; i < std::min<size_t>(stored.size(), 32); ++i) stored[i] ^= table[row + i];
}

// Entries are stored pre-XORed and written with inverted signatures; the reader must undo both to
// return the original bytes.
TEST(PackageZipVariants, FarCryPakXorsTheFirst32BytesWithTheRowOfItsSize) {
  ScopedPackageKey key(kKeyPakXorTable, MadeUpTable());
  std::vector<ZipWriterEntry> entries = {Entry("forty.bin", Content(40, 3), 0, ""),
                                         Entry("textures/big.dds", Content(9000, 7), 8, ""),
                                         Entry("tiny", Content(5, 9), 0, "")};
  // Every entry gets the same XOR step applied to its stored bytes before they are written.
  for (ZipWriterEntry& entry : entries) entry.transformStored = XorWithTable;
  ZipWriterOptions options;
  options.invertSignatures = true;
  std::vector<uint8_t> bytes = WriteZip(entries, options);

  InMemoryZip<CFarCryFile_PAK> pak;
  ASSERT_TRUE(pak.Open(bytes)) << LastFailure().ToString();
  for (uint32_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(pak.reader.GetEntryCipherMode(i), uint32_t{kCipherStoredWhole});
    EXPECT_EQ(EntryText(pak.reader, i), AsString(entries[i].data)) << entries[i].name;
  }

  // A 40-byte entry: row 8, and bytes 32 to 39 untouched.
  std::vector<uint8_t> zeros(40, 0);
  // XOR with zeros leaves the mask itself, so the output can be compared with the table directly.
  ASSERT_TRUE(pak.reader.DecipherEntry(0, zeros.data(), 40));
  const std::vector<uint8_t> table = MadeUpTable();
  EXPECT_EQ(std::vector<uint8_t>(zeros.begin(), zeros.begin() + 32),
            std::vector<uint8_t>(table.begin() + 8 * 32, table.begin() + 9 * 32));
  EXPECT_EQ(std::vector<uint8_t>(zeros.begin() + 32, zeros.end()), std::vector<uint8_t>(8, 0));

  // Ordinary signatures are not the variant's.
  InMemoryZip<CFarCryFile_PAK> plain;
  EXPECT_FALSE(plain.Open(WriteZip({Entry("a", Content(3, 1), 0, "")})));
  // And the variant's are not ordinary ones.
  InMemoryZip<CZipFile> ordinary;
  EXPECT_FALSE(ordinary.Open(bytes));
}

// Each variant without its key, or with a key of the wrong length, does
// not open, and says which setting is missing.
TEST(PackageZipVariants, MissingKeysFailTheOpen) {
  // An ordinary plain archive: each variant must fail on it and name its own key. "short" is 5
  // bytes, so the second message reads "holds 5 bytes".
  std::vector<uint8_t> archive = WriteZip({Entry("a", Content(3, 1), 0, "")});
  struct Case {
    const char* key;
    std::function<bool(std::vector<uint8_t>)> open;
  } cases[] = {
      {"PakXorTable", [](std::vector<uint8_t> b) { return InMemoryZip<CFarCryFile_PAK>().Open(std::move(b)); }},
      {"IpfPassword", [](std::vector<uint8_t> b) { return InMemoryZip<COtherFile_GE_IPF>().Open(std::move(b)); }},
      {"RfsSeed", [](std::vector<uint8_t> b) { return InMemoryZip<COtherFile_R2_RFS>().Open(std::move(b)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ClearFailure();
    EXPECT_FALSE(c.open(archive));
    EXPECT_NE(LastFailure().what.find(std::string("\"") + c.key + "\""), std::string::npos) << LastFailure().ToString();
    EXPECT_NE(LastFailure().what.find("not set"), std::string::npos);

    ScopedPackageKey wrongLength(c.key, Bytes("short"));
    ClearFailure();
    EXPECT_FALSE(c.open(archive));
    EXPECT_NE(LastFailure().what.find("holds 5 bytes"), std::string::npos) << LastFailure().ToString();
  }
}

// Names and data under a fixed 48-byte password of arbitrary bytes.
TEST(PackageZipVariants, IpfNamesAndDataUnderTheFixedPassword) {
  // 48 bytes made from the index, including values above 0x7F.
  std::string password(48, '\0');
  for (size_t i = 0; i < password.size(); ++i) password[i] = static_cast<char>(i * 53 + 0xF0);
  ScopedPackageKey key(kKeyIpfPassword, Bytes(password));

  const std::string names[] = {"ui/button.tga", "map\\01.jpg"};
  std::vector<ZipWriterEntry> entries;
  for (const std::string& name : names) {
    // Each name is stored enciphered with the same password. The reader shows it deciphered with
    // the backslash turned into a slash, and FindEntry ignores letter case.
    std::vector<uint8_t> hidden = test::PkwareEncipher(Bytes(name), password);
    entries.push_back(Entry(AsString(hidden), Content(3000 + name.size(), 5), 8, password));
  }
  InMemoryZip<COtherFile_GE_IPF> ipf;
  ASSERT_TRUE(ipf.Open(WriteZip(entries))) << LastFailure().ToString();
  EXPECT_STREQ(ipf.reader.GetEntryName(0), "ui/button.tga");
  EXPECT_STREQ(ipf.reader.GetEntryName(1), "map/01.jpg");
  EXPECT_EQ(ipf.reader.FindEntry("MAP/01.JPG"), 1u);
  for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(EntryText(ipf.reader, i), AsString(entries[i].data));
}

TEST(PackageZipVariants, RfsPasswordFromTheSeed) {
  const std::string seed = "made-up-seed";
  // Built here with zlib's CRC, independently of the reader.
  std::string expected;
  // Six overlapping 6-byte windows of the 12-byte seed, starting at 0 through 5, each give a CRC
  // written as 8 hex digits: 6 × 8 = 48 characters.
  for (size_t k = 0; k < 6; ++k) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", test::ZipCrc(Bytes(seed.substr(k, 6))));
    expected += digits;
  }
  ASSERT_EQ(expected.size(), 48u);
  EXPECT_EQ(COtherFile_R2_RFS::DerivePassword(Bytes(seed)), expected);

  ScopedPackageKey key(kKeyRfsSeed, Bytes(seed));
  // Both entries are enciphered with the expected password, so reading them back depends on the
  // reader deriving the same string from the key.
  std::vector<ZipWriterEntry> entries = {Entry("a.bmp", Content(2000, 3), 8, expected),
                                         Entry("b.bmp", Content(64, 9), 0, expected)};
  InMemoryZip<COtherFile_R2_RFS> rfs;
  ASSERT_TRUE(rfs.Open(WriteZip(entries))) << LastFailure().ToString();
  for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(EntryText(rfs.reader, i), AsString(entries[i].data));
}

}  // namespace
}  // namespace zentrova
