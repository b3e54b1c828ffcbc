// CPackageFilePicSpe: every entry of a package is a picture whose format is
// found from its first bytes at each decode.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/PicFormatTestSupport.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "package/PackageFilePicSpe.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using test::MagicCodecs;
using test::MagicImage;
using test::MagicLog;
using test::TestEntry;

// Copies the characters of a string view into bytes. A plain literal passed straight in stops at
// its first NUL, so entries with embedded zero bytes below are built from a string_view given an
// explicit length, such as the 12 bytes of the WAV case.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Counts every read and seek that reaches the package file.
class CountingFile : public CAbstractFile64 {
 public:
  // Takes over the package reader's own file. Every counted call below bumps its counter and is
  // then forwarded, so a test can zero the counters and see whether a load touched the package at
  // all.
  explicit CountingFile(std::unique_ptr<CAbstractFile> inner) : inner_(std::move(inner)) {}
  uint32_t Read(void* buffer, uint32_t count) override {
    ++reads;
    return inner_->Read(buffer, count);
  }
  // Writing and resizing report failure instead of reaching the inner file, so nothing done
  // through this wrapper can change the package under test.
  uint32_t Write(const void*, uint32_t) override { return 0; }
  bool SeekBegin64(int64_t distance) override {
    ++seeks;
    return inner_->SeekBegin64(distance);
  }
  bool SeekCurrent64(int64_t distance) override {
    ++seeks;
    return inner_->SeekCurrent64(distance);
  }
  bool SeekEnd64(int64_t distance) override {
    ++seeks;
    return inner_->SeekEnd64(distance);
  }
  // Position and size queries are not counted. Only reads and seeks mark an access to entry data.
  uint64_t GetPosition64() override { return inner_->GetPosition64(); }
  uint64_t GetSize64() override { return inner_->GetSize64(); }
  bool SetSize64(uint64_t) override { return false; }

  // Public counters that tests zero before a load and check after it.
  int reads = 0;
  int seeks = 0;

 private:
  std::unique_ptr<CAbstractFile> inner_;
};

// A name ending in '/' is a folder record, one beginning with '~' excluded.
class FolderAwareReader : public test::TestPackageReader {
 public:
  // Only the trailing slash decides. A null name counts as neither a folder nor excluded.
  bool IsEntryDirectory(uint32_t index) override {
    const char* name = GetEntryName(index);
    return name != nullptr && std::string_view(name).ends_with('/');
  }
  bool IsEntryExcluded(uint32_t index) override {
    const char* name = GetEntryName(index);
    return name != nullptr && name[0] == '~';
  }
};

// Records what its detector was shown.
class SpySource : public CPackageFilePicSpe {
 public:
  // The number of leading bytes a plain entry is probed on. The default of 24 is changed per case
  // in the probe test.
  uint32_t GetProbeSize() override { return probeSize; }
  // Records the entry index, the probe bytes and the entry size it was handed, then defers to the
  // base detector, so the format decision itself is unchanged.
  int32_t DetectFormat(uint32_t entry, const uint8_t* bytes, uint32_t count, uint32_t entrySize) override {
    ++detectCalls;
    lastEntry = entry;
    lastProbe.assign(bytes, bytes + count);
    lastEntrySize = entrySize;
    return CPackageFilePicSpe::DetectFormat(entry, bytes, count, entrySize);
  }

  // Gives the source a package of these entries, its file wrapped in a
  // CountingFile, and runs Init.
  bool OpenEntries(const std::vector<TestEntry>& entries) {
    auto package = std::make_unique<FolderAwareReader>();
    if (!package->OpenImage(test::BuildTestPackage(entries))) return false;
    // The package's file is moved into the counting wrapper and the wrapper is put back in its
    // place, so every read the source makes passes through the counters. The raw pointer is taken
    // before the move because the unique_ptr is empty afterwards.
    auto counting = std::make_unique<CountingFile>(std::move(package->file));
    file = counting.get();
    package->file = std::move(counting);
    // Both raw pointers are kept before ownership passes to reader. This lets tests alter the
    // directory blocks and read the unpack counter after Init.
    packageReader = package.get();
    reader = std::move(package);
    // Clears any earlier failure code first. Init returns 0 once a failure is recorded, as the
    // Init test shows with kPicCannotOpen.
    Fail(kPicOk);
    return Init(nullptr) == 1;
  }

  uint32_t probeSize = 24;
  int detectCalls = 0;
  uint32_t lastEntry = 0;
  std::vector<uint8_t> lastProbe;
  uint32_t lastEntrySize = 0;
  CountingFile* file = nullptr;
  FolderAwareReader* packageReader = nullptr;
};

// ---------------------------------------------------------------------------
// The base detector

TEST(PackageFilePicSpe, BaseDetectorKnowsPictureSoundAndVideoMagics) {
  // One row per signature: its bytes and the format id the base detector must give for them.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t expected;
  };
  // The Bink rows show that the magic needs its version letter i or h and at least 8 bytes. Seven
  // bytes, or the letter b, give unknown.
  const Case cases[] = {
      {"BMP", Bytes("BM"), kFormatBmp},
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0}, kFormatJpeg},
      {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, kFormatPng},
      {"DDS", Bytes("DDS "), kFormatDds},
      {"GIF", Bytes("GIF87a"), kFormatGif},
      {"WAV", Bytes(std::string_view("RIFF\0\0\0\0WAVE", 12)), kFormatWav},
      {"MP3 frame", {0xFF, 0xFB, 0x90, 0x00}, kFormatMp3},
      {"Ogg", Bytes("OggS"), kFormatOgg},
      {"KVS", Bytes("KOVS"), kFormatKvs},
      {"Bink i", Bytes("BIKi\x01\x02\x03\x04"), kFormatBink},
      {"Bink h", Bytes("BIKh\x01\x02\x03\x04"), kFormatBink},
      {"Bink in 7 bytes", Bytes("BIKi\x01\x02\x03"), kFormatUnknown},
      {"Bink, other version", Bytes("BIKb\x01\x02\x03\x04"), kFormatUnknown},
      // Game magics are left to the formats that know them.
      {"SF2 sprite", Bytes(std::string_view("SF2\x05", 4)), kFormatUnknown},
      {"TLHS sprite", Bytes("TLHS"), kFormatUnknown},
      {"nothing", Bytes("plain text"), kFormatUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectStandardFormat(c.bytes.data(), c.bytes.size()), c.expected);
  }
  // A null buffer of length zero must give unknown without reading anything.
  EXPECT_EQ(DetectStandardFormat(nullptr, 0), kFormatUnknown);
}

// ---------------------------------------------------------------------------
// Init and the picture list

TEST(PackageFilePicSpe, EveryEntryIsAPictureOfUnknownFormatUntilDecoded) {
  SpySource pic;
  // Four entries, including a folder record and a nameless one. Every entry counts as a picture
  // here, with no name or content check at Init.
  ASSERT_TRUE(pic.OpenEntries({{"a", {1}}, {"dir/", {}}, {"", {2}}, {"c.txt", {3}}}));
  EXPECT_EQ(pic.GetPictureCount(), 4u);
  // Nothing is detected at Init. Every format id stays unknown and every probed flag 0 until a
  // load, which a detectCalls of 0 confirms.
  EXPECT_EQ(pic.formatIds, std::vector<int32_t>(4, kFormatUnknown));
  EXPECT_EQ(pic.probed, std::vector<uint8_t>(4, 0));
  std::string name;
  EXPECT_EQ(pic.GetPictureName(3, 0, name), 1);
  EXPECT_EQ(name, "c.txt");
  EXPECT_EQ(pic.detectCalls, 0);

  // Once a failure code is recorded, Init refuses and returns 0.
  pic.Fail(kPicCannotOpen);
  EXPECT_EQ(pic.Init(nullptr), 0);
}

// ---------------------------------------------------------------------------
// Detection and decoding

TEST(PackageFilePicSpe, EntryBeginningBMDecodesAsBmpWhateverItsName) {
  MagicCodecs codecs{kFormatBmp, kFormatPng};
  SpySource pic;
  // Only the fourth entry carries a bitmap signature, and its name ends in .wav. The other names
  // would suggest other formats.
  ASSERT_TRUE(pic.OpenEntries(
      {{"a.png", {1, 2}}, {"b.wav", {3, 4}}, {"c.txt", {5, 6}}, {"music.wav", MagicImage(kFormatBmp)}}));
  PixelBuffer pixels = pic.LoadPicture(3, 0);
  ASSERT_NE(pixels, nullptr) << pic.errorDetail.ToString();
  EXPECT_EQ(MagicLog().formatId, kFormatBmp);
  // A plain entry is decoded from the package file, not from a memory copy.
  EXPECT_FALSE(MagicLog().fromMemory);
  EXPECT_EQ(pic.formatIds[3], kFormatBmp);
  // Only the loaded entry is marked probed. Entry 0 stays untouched.
  EXPECT_EQ(pic.probed[3], 1);
  EXPECT_EQ(pic.probed[0], 0);
  // currentEntry is the package entry index. Here it equals the picture index, since every entry
  // is a picture.
  EXPECT_EQ(pic.currentEntry, 3);
  EXPECT_EQ(pic.lastEntry, 3u);
  EXPECT_EQ(pic.errorCode, kPicOk);
}

TEST(PackageFilePicSpe, PlainEntryIsProbedOnItsFirstBytesOnly) {
  MagicCodecs codecs{kFormatBmp};
  const std::vector<uint8_t> large = MagicImage(kFormatBmp);  // 16-byte header + rows: more than 24 bytes
  ASSERT_GT(large.size(), 24u);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t probeSize;
    uint32_t expectedProbe;
  };
  // In each case the detector receives min(probe size, stored length) bytes: 24 of the long entry,
  // all 7 of "BM12345", or only 2 when the probe size is 2. Two bytes still suffice for the BMP
  // magic.
  const Case cases[] = {
      {"long entry", large, 24, 24},
      {"short entry", Bytes("BM12345"), 24, 7},
      {"probe size of the format", large, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpySource pic;
    pic.probeSize = c.probeSize;
    ASSERT_TRUE(pic.OpenEntries({{"x", c.bytes}}));
    pic.LoadPicture(0, 0);
    ASSERT_EQ(pic.detectCalls, 1);
    EXPECT_EQ(pic.lastProbe, std::vector<uint8_t>(c.bytes.begin(), c.bytes.begin() + c.expectedProbe));
    EXPECT_EQ(pic.lastEntrySize, c.bytes.size());  // the stored size
    EXPECT_EQ(pic.formatIds[0], kFormatBmp);
  }
}

TEST(PackageFilePicSpe, PackedEntryIsProbedOnItsDecodedBytes) {
  MagicCodecs codecs{kFormatBmp, kFormatPng};
  struct Case {
    const char* name;
    bool compressed;
    uint32_t cipherMode;
  };
  const Case cases[] = {{"compressed", true, 0}, {"enciphered", false, 2}, {"both", true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> png = MagicImage(kFormatPng);
    SpySource pic;
    // The name says .bmp but the decoded content is PNG, so the format must come from the bytes.
    ASSERT_TRUE(pic.OpenEntries({{"sprite.bmp", png, c.compressed, c.cipherMode}}));
    PixelBuffer pixels = pic.LoadPicture(0, 0);
    ASSERT_NE(pixels, nullptr) << pic.errorDetail.ToString();
    // The detector saw all of the decoded entry, not its stored bytes.
    EXPECT_EQ(pic.lastProbe, png);
    // For packed entries the size handed to the detector is the decoded length, and the decoder is
    // given that many bytes from memory.
    EXPECT_EQ(pic.lastEntrySize, png.size());
    EXPECT_EQ(pic.formatIds[0], kFormatPng);
    EXPECT_TRUE(MagicLog().fromMemory);
    EXPECT_EQ(MagicLog().size, png.size());
  }
}

TEST(PackageFilePicSpe, BinkVideoReportsNotAPicture) {
  MagicCodecs codecs{kFormatBmp};
  SpySource pic;
  // 21 bytes in all: the Bink magic with version i, four further bytes and trailing text, stored
  // under a bitmap name.
  ASSERT_TRUE(pic.OpenEntries({{"intro.bmp", Bytes(std::string_view("BIKi\0\x10\0\0 and the rest", 21))}}));
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic.formatIds[0], kFormatBink);
  // The test expects the code one past kPicMpeg for a Bink entry, with no codec called at all.
  EXPECT_EQ(pic.errorCode, kPicMpeg + 1);
  EXPECT_STREQ(pic.GetErrorText(), "BINK文件");
  EXPECT_EQ(MagicLog().calls, 0);
}

TEST(PackageFilePicSpe, UnknownContentFailsWithCode20) {
  MagicCodecs codecs{kFormatBmp};
  SpySource pic;
  // Text content matches no magic. The entry is marked probed but stays unknown, and no codec is
  // tried.
  ASSERT_TRUE(pic.OpenEntries({{"level.dat", Bytes("LEVEL 1\nwalls ...")}}));
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic.errorCode, kPicUnsupported);
  EXPECT_EQ(pic.formatIds[0], kFormatUnknown);
  EXPECT_EQ(pic.probed[0], 1);
  EXPECT_EQ(MagicLog().calls, 0);
}

TEST(PackageFilePicSpe, EmptyEntryFailsWithoutReadingThePackage) {
  SpySource pic;
  // A compressed entry with no data, next to a plain empty one.
  TestEntry packedEmpty{"packed", {}, /*compressed=*/true};
  ASSERT_TRUE(pic.OpenEntries({{"empty", {}}, packedEmpty}));
  for (uint32_t p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    // The counters are reset per entry, so each load is checked on its own.
    pic.file->reads = pic.file->seeks = 0;
    EXPECT_EQ(pic.LoadPicture(p, 0), nullptr);
    EXPECT_EQ(pic.errorCode, kPicEmptyEntry);
    // The failure comes from the directory's size alone: no read, seek or unpack reaches the
    // package.
    EXPECT_EQ(pic.file->reads, 0);
    EXPECT_EQ(pic.file->seeks, 0);
    EXPECT_EQ(pic.packageReader->unpackCalls, 0);
  }
  EXPECT_EQ(pic.detectCalls, 0);
}

TEST(PackageFilePicSpe, FoldersAndExcludedEntriesAreNotPictures) {
  SpySource pic;
  // A folder record, and an excluded entry whose content begins with the BMP magic. Both are
  // refused before any read.
  ASSERT_TRUE(pic.OpenEntries({{"sub/", {}}, {"~gone.bmp", Bytes("BM....")}}));
  for (uint32_t p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    pic.file->reads = 0;
    EXPECT_EQ(pic.LoadPicture(p, 0), nullptr);
    EXPECT_EQ(pic.errorCode, kPicNotPicture);
    EXPECT_EQ(pic.file->reads, 0);
  }
  EXPECT_EQ(pic.detectCalls, 0);
}

TEST(PackageFilePicSpe, UnreadableEntriesFailWithCode6) {
  SpySource pic;
  ASSERT_TRUE(pic.OpenEntries({{"lies", Bytes("BM......")}, {"packed lies", Bytes("BM......"), true}}));
  // The directory places both entries beyond the end of the file.
  for (test::TestBlock& block : pic.packageReader->blocks) block.offset = 1u << 20;
  // Both the plain and the packed entry fail as unreadable, and detection is never reached.
  for (uint32_t p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(pic.LoadPicture(p, 0), nullptr);
    EXPECT_EQ(pic.errorCode, kPicReadFailed);
  }
  EXPECT_EQ(pic.detectCalls, 0);

  // A packed entry whose data do not decode.
  pic.packageReader->blocks[1].offset = static_cast<uint32_t>(pic.packageReader->EntryOffset(0));
  pic.packageReader->blocks[1].storedSize = 3;  // odd: not run-length data
  EXPECT_EQ(pic.LoadPicture(1, 0), nullptr);
  EXPECT_EQ(pic.errorCode, kPicReadFailed);
  EXPECT_EQ(pic.detectCalls, 0);
}

TEST(PackageFilePicSpe, PackedEntryBeyondTwentyMiBIsRefusedBeforeReading) {
  SpySource pic;
  ASSERT_TRUE(pic.OpenEntries({{"huge", std::vector<uint8_t>(4, 'B'), true}}));
  // Declares an unpacked size one byte over kMaxDecodedEntry, while the stored data stays 4 bytes.
  pic.packageReader->blocks[0].unpackedSize = static_cast<uint32_t>(limits::kMaxDecodedEntry) + 1;
  pic.file->reads = 0;
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic.errorCode, kPicTooLarge);
  // The declared size alone is enough to refuse: no read and no unpack happen.
  EXPECT_EQ(pic.file->reads, 0);
  EXPECT_EQ(pic.packageReader->unpackCalls, 0);
}

// Whether a packed entry was too large or unreadable is the reader's flag,
// whatever its failure text says.
class WordyReader : public FolderAwareReader {
 public:
  // Fails deciphering with a message that contains "too large", to show that the source does not
  // classify failures by their text.
  bool DecipherEntry(uint32_t, uint8_t*, uint32_t) override {
    ReportFailure("test", "the key is too large for this entry");
    return false;
  }
};

TEST(PackageFilePicSpe, TooLargeAndUnreadableAreToldApartByTheReadersFlag) {
  // Declares no unpacked size: only the decoder finds it is over 20 MiB.
  TestEntry huge{"huge", std::vector<uint8_t>(static_cast<size_t>(limits::kMaxDecodedEntry) + 1, 'B'), true};
  // With no declared size the check before reading cannot trigger, so the oversized entry is only
  // caught while it is decoded.
  huge.declareUnpackedSize = false;
  SpySource pic;
  ASSERT_TRUE(pic.OpenEntries({huge}));
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
  // The decoder's flag makes this a too-large failure.
  EXPECT_EQ(pic.errorCode, kPicTooLarge);
  EXPECT_STREQ(pic.GetErrorText(), "图像数据过大（超过20M）");

  // Unreadable, with "too large" in the reader's words.
  SpySource wordy;
  auto package = std::make_unique<WordyReader>();
  // Built by hand instead of with OpenEntries because the reader must be a WordyReader. The entry
  // is enciphered with kCipherStoredWhole so that DecipherEntry is reached.
  ASSERT_TRUE(package->OpenImage(test::BuildTestPackage({{"ciphered", Bytes("BM......"), false, kCipherStoredWhole}})));
  wordy.reader = std::move(package);
  // Clears the failure code before Init, as OpenEntries does.
  wordy.Fail(kPicOk);
  ASSERT_EQ(wordy.Init(nullptr), 1);
  EXPECT_EQ(wordy.LoadPicture(0, 0), nullptr);
  // Despite the wording, the failure is reported as unreadable, and detection never ran.
  EXPECT_EQ(wordy.errorCode, kPicReadFailed);
  EXPECT_EQ(wordy.detectCalls, 0);
}

TEST(PackageFilePicSpe, DetectionRunsAtEveryLoad) {
  MagicCodecs codecs{kFormatBmp};
  SpySource pic;
  ASSERT_TRUE(pic.OpenEntries({{"a", MagicImage(kFormatBmp)}}));
  ASSERT_NE(pic.LoadPicture(0, 0), nullptr);
  ASSERT_NE(pic.LoadPicture(0, 0), nullptr);
  // The second load probes again even though entry 0 is already marked probed, so the format is
  // not cached between loads.
  EXPECT_EQ(pic.detectCalls, 2);
  // Index 1 is out of range for a one-entry package. It fails before detection and leaves
  // currentPicture at the last good picture.
  EXPECT_EQ(pic.LoadPicture(1, 0), nullptr);  // beyond the last picture
  EXPECT_EQ(pic.detectCalls, 2);
  EXPECT_EQ(pic.currentPicture, 0);
}

// A format that knows a magic of its own ("ZT" 44, the test signature of
// format 44) and falls back to the base rule.
class SpriteDetector : public CPackageFilePicSpeDerived<FolderAwareReader> {
 public:
  int32_t DetectFormat(uint32_t entry, const uint8_t* bytes, uint32_t count, uint32_t entrySize) override {
    // Checks the length before reading three bytes. Everything else, including the BMP magic,
    // falls back to the base rule.
    if (count >= 3 && bytes[0] == 'Z' && bytes[1] == 'T' && bytes[2] == 44) return 44;
    return CPackageFilePicSpeDerived<FolderAwareReader>::DetectFormat(entry, bytes, count, entrySize);
  }
};

TEST(PackageFilePicSpe, DerivedSourceWithItsOwnMagicOpensAPackageOnDisk) {
  // Format 45 has a codec registered, but no detector knows its signature.
  MagicCodecs codecs{kFormatBmp, 44, 45};
  platform::testing::ScratchFolder scratch;
  const std::vector<TestEntry> entries = {
      {"one", MagicImage(kFormatBmp)}, {"two", MagicImage(44)}, {"three", MagicImage(45)}};
  const std::vector<uint8_t> image = test::BuildTestPackage(entries);
  const std::string path = scratch.WriteFile("pack.tpk", test::AsText(image));

  SpriteDetector pic;
  // OpenFile on the derived template creates the reader type the template is bound to, which the
  // dynamic_cast confirms.
  ASSERT_EQ(pic.OpenFile(path.c_str()), 1);
  EXPECT_NE(dynamic_cast<FolderAwareReader*>(pic.reader.get()), nullptr);
  ASSERT_EQ(pic.Init(nullptr), 1);
  ASSERT_EQ(pic.GetPictureCount(), 3u);
  ASSERT_NE(pic.LoadPicture(0, 0), nullptr) << pic.errorDetail.ToString();
  EXPECT_EQ(pic.formatIds[0], kFormatBmp);
  ASSERT_NE(pic.LoadPicture(1, 0), nullptr) << pic.errorDetail.ToString();
  EXPECT_EQ(pic.formatIds[1], 44);
  EXPECT_EQ(MagicLog().formatId, 44);
  // Format 45's signature is known to neither detector.
  EXPECT_EQ(pic.LoadPicture(2, 0), nullptr);
  EXPECT_EQ(pic.formatIds[2], kFormatUnknown);
  // A registered codec is not enough: with the format left unknown, the load fails as unsupported.
  EXPECT_EQ(pic.errorCode, kPicUnsupported);
}

}  // namespace
}  // namespace zentrova
