// The BMP entries of an LS package: decoding them, and importing a picture
// as a whole BMP file that the package records plain, laid out anew on the
// package's working copy, with the other entries left byte for byte, and a
// save interrupted at every write leaving the old or the new package.
#include "formats/koei/LsPicBMP.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "core/ByteReader.h"
#include "formats/koei/KOEIFile_LS.h"
#include "package/PackageSaveSupport.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "support/KoeiLsWriters.h"
#include "support/Palette8.h"
#include "support/SampleData.h"
#include "support/StandardImageWriters.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using platform::testing::ScratchFolder;
using testkit::Bytes;

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes AsBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Index (seed + 7x + 31y) mod 256, so neighbouring pixels differ and two seeds give different
// pictures.
testkit::IndexCanvas Indexed(int width, int height, int seed) {
  testkit::IndexCanvas canvas(width, height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) canvas.Set(x, y, (seed + 7 * x + 31 * y) % 256);
  }
  return canvas;
}

testkit::RgbaCanvas Rgb(int width, int height, int seed) {
  testkit::RgbaCanvas canvas(width, height, testkit::Rgba{});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Red and blue vary along x and green along y, so a row or column swap would show.
      canvas.At(x, y) = testkit::Rgba{uint8_t(seed + 40 * x), uint8_t(70 * y), uint8_t(200 - 30 * x), 255};
    }
  }
  return canvas;
}

// The stored bytes of every entry (as they lie in the file) and what each
// unpacks to.
struct EntrySnapshot {
  // The entry's bytes exactly as they lie in the package, at EntryOffset for EntrySize bytes.
  Bytes stored;
  // The entry after ReadEntryToMemory. It stays empty when that read fails.
  Bytes unpacked;
  bool packed = false;
};

// Comparing both the stored and the unpacked bytes detects an entry that unpacks the same but was
// stored differently.
std::vector<EntrySnapshot> Snapshot(const std::string& path) {
  CKOEIFile_LS reader;
  EXPECT_TRUE(reader.Open(path.c_str(), FSO_READ));
  std::vector<EntrySnapshot> out;
  for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) {
    EntrySnapshot entry;
    entry.stored.resize(reader.EntrySize(i));
    // Zero-size entries skip the seek and read.
    if (!entry.stored.empty()) {
      EXPECT_TRUE(reader.file->SeekBegin64(static_cast<int64_t>(reader.EntryOffset(i))));
      EXPECT_EQ(reader.file->Read(entry.stored.data(), static_cast<uint32_t>(entry.stored.size())),
                entry.stored.size());
    }
    EntryData data = ReadEntryToMemory(reader, i);
    if (data) entry.unpacked.assign(data.data.get(), data.data.get() + data.length);
    entry.packed = reader.IsEntryCompressed(i);
    out.push_back(entry);
  }
  return out;
}

// The decoded frame of picture `picture` of an LS package of BMP entries.
struct Decoded {
  FrameHeader header;
  Bytes pixels;
};

// The header is copied together with the pixels because bitmapInfo describes only the latest load.
// ImageSize of that header gives the frame's byte length.
Decoded DecodeWith(CLSPicBMP& source, uint32_t picture) {
  Decoded out;
  PixelBuffer pixels = source.LoadPicture(picture, 0);
  EXPECT_NE(pixels, nullptr) << source.errorDetail.ToString();
  // A failed load returns an empty Decoded; the EXPECT above has already recorded the failure.
  if (!pixels) return out;
  out.header = source.bitmapInfo;
  out.pixels.assign(pixels.get(), pixels.get() + ImageSize(out.header));
  return out;
}

// The frame a BMP file gives, read as the only entry of an LS package.
Decoded DecodeBmp(const ScratchFolder& scratch, const Bytes& bmp) {
  // The BMP alone, stored plain under the identity table in its own folder. Decoding it gives the
  // reference frame, and the "game" folder is left untouched.
  const std::string path = scratch.WriteFile(
      "alone/one.dk4", AsText(testkit::WriteLsPackage({{bmp, false}}, testkit::IdentityLsTable()).bytes));
  CLSPicBMP source;
  EXPECT_EQ(source.OpenFile(path.c_str()), 1);
  EXPECT_EQ(source.Init(nullptr), 1);
  return DecodeWith(source, 0);
}

// The package has five entries: packed text, a packed 8-bit BMP, plain random bytes, a plain
// 24-bit BMP and packed mixed data. Each new BMP matches its stored one in size (6 × 4 and 5 × 3)
// but differs in pixels, and for 8 bits in palette too.
class LsPicBMPImport : public ::testing::Test {
 protected:
  void SetUp() override {
    const testkit::Palette8 palette = testkit::DemoPalette();
    storedBmp8 = testkit::WriteBmp8(Indexed(6, 4, 1), palette);
    storedBmp24 = testkit::WriteBmp24(Rgb(5, 3, 2));
    newBmp8 = testkit::WriteBmp8(Indexed(6, 4, 90), testkit::DemoPalette(testkit::Look::kNight));
    newBmp24 = testkit::WriteBmp24(Rgb(5, 3, 77));
    original = testkit::WriteLsPackage({{zt::TextLike(900, 1), true},
                                        {storedBmp8, true},
                                        {zt::RandomBytes(300, 2), false},
                                        {storedBmp24, false},
                                        {zt::MixedData(2000, 3), true}},
                                       testkit::ShuffledLsTable(4))
                   .bytes;
    packagePath = scratch.WriteFile("game/SHIP.dk4", AsText(original));
    new8Path = scratch.WriteFile("new/new8.bmp", AsText(newBmp8));
    new24Path = scratch.WriteFile("new/new24.bmp", AsText(newBmp24));
  }

  Bytes PackageBytes() const { return AsBytes(scratch.ReadFile(packagePath)); }

  ScratchFolder scratch;
  Bytes storedBmp8, storedBmp24, newBmp8, newBmp24, original;
  std::string packagePath, new8Path, new24Path;
};

TEST_F(LsPicBMPImport, DecodesPackedAndPlainBmpEntries) {
  CLSPicBMP source;
  ASSERT_EQ(source.OpenFile(packagePath.c_str()), 1);
  ASSERT_EQ(source.Init(nullptr), 1);
  EXPECT_TRUE(source.writable);
  EXPECT_TRUE(source.SupportsImport());
  // Any row width is accepted (here 3), because an imported BMP is stored whole with its own
  // stride.
  EXPECT_TRUE(source.AcceptsAnyRowWidth(3, 0));
  ASSERT_EQ(source.GetPictureCount(), 5u);
  const Decoded eight = DecodeWith(source, 1);
  EXPECT_EQ(eight.header.bmiHeader.biBitCount, 8);
  EXPECT_EQ(eight.header.bmiHeader.biWidth, 6);
  EXPECT_EQ(AbsHeight(eight.header.bmiHeader.biHeight), 4);
  const Decoded rgb = DecodeWith(source, 3);
  EXPECT_EQ(rgb.header.bmiHeader.biBitCount, 24);
  EXPECT_EQ(rgb.header.bmiHeader.biWidth, 5);
  // Entry 5 is past the end of the five entries.
  EXPECT_EQ(source.LoadPicture(0, 0), nullptr);  // text, not a BMP
  EXPECT_EQ(source.LoadPicture(5, 0), nullptr);
}

TEST_F(LsPicBMPImport, AnImportStoresAWholePlainBmpAndLeavesTheOtherEntriesByteForByte) {
  struct Case {
    const char* what;
    uint32_t picture;
    const std::string* image;
    const Bytes* imageBytes;
    uint32_t size;         // 14 + 40 + palette + |height| x stride
    uint32_t pixelOffset;  // 14 + 40 + palette
  };
  // For 8 bits, 6 bytes per row pad to 8, so the size is 1078 + 4 × 8 = 1110. For 24 bits, 15
  // bytes per row pad to 16, so the size is 54 + 3 × 16 = 102.
  const Case cases[] = {
      {"8 bits, full palette, 6 pixels wide", 1, &new8Path, &newBmp8, 14 + 40 + 1024 + 4 * 8, 1078},
      {"24 bits, 5 pixels wide", 3, &new24Path, &newBmp24, 14 + 40 + 3 * 16, 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores the original package so each case starts from the same bytes.
    scratch.WriteFile("game/SHIP.dk4", AsText(original));
    const std::vector<EntrySnapshot> before = Snapshot(packagePath);
    {
      CLSPicBMP source;
      ASSERT_EQ(source.OpenFile(packagePath.c_str()), 1);
      ASSERT_EQ(source.Init(nullptr), 1);
      ASSERT_NE(source.LoadPicture(c.picture, 0), nullptr);
      ASSERT_TRUE(source.AddImport(c.image->c_str(), static_cast<int32_t>(c.picture), 0))
          << source.errorCode << " " << source.errorDetail.ToString();
      ASSERT_EQ(source.pendingImports.size(), 1u);
      // Size and storedSize are equal, so the import is stored plain.
      EXPECT_EQ(source.pendingImports.front().size, static_cast<int32_t>(c.size));
      EXPECT_EQ(source.pendingImports.front().storedSize, static_cast<int32_t>(c.size));
      ASSERT_TRUE(source.ApplyImports()) << source.errorDetail.ToString();
      EXPECT_TRUE(source.pendingImports.empty());
    }
    std::error_code error;
    // After the save, the game folder holds only SHIP.dk4, with no temporary or extra file left
    // beside it.
    EXPECT_EQ(platform::ListDirectory(scratch.Path("game"), error).size(), 1u);

    const std::vector<EntrySnapshot> after = Snapshot(packagePath);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      // The replaced entry is skipped. Every other entry must keep its stored bytes, its unpacked
      // bytes and its packed flag.
      if (i == c.picture) continue;
      SCOPED_TRACE("entry " + std::to_string(i));
      EXPECT_EQ(after[i].stored, before[i].stored);
      EXPECT_EQ(after[i].unpacked, before[i].unpacked);
      EXPECT_EQ(after[i].packed, before[i].packed);
    }
    // The new entry: plain, a complete BMP file, rows bottom-up.
    const EntrySnapshot& entry = after[c.picture];
    EXPECT_FALSE(entry.packed);
    ASSERT_EQ(entry.stored.size(), c.size);
    EXPECT_EQ(entry.unpacked, entry.stored);
    const std::span<const uint8_t> file(entry.stored);
    EXPECT_EQ(entry.stored[0], 'B');
    EXPECT_EQ(entry.stored[1], 'M');
    // BMP file header: file size at byte 2, the zero reserved field at 6, the pixel offset at 10,
    // and the 40-byte info header size at 14. A positive height at 22 means the rows are
    // bottom-up.
    EXPECT_EQ(LoadU32le(file, 2), c.size);
    EXPECT_EQ(LoadU32le(file, 6), 0u);
    EXPECT_EQ(LoadU32le(file, 10), c.pixelOffset);
    EXPECT_EQ(LoadU32le(file, 14), 40u);
    EXPECT_GT(static_cast<int32_t>(LoadU32le(file, 22)), 0);
    // The palette and the rows are those of the imported file (which is
    // written bottom-up with a full palette as well).
    const std::span<const uint8_t> imported(*c.imageBytes);
    const uint32_t importedPixels = LoadU32le(imported, 10);
    ASSERT_EQ(c.imageBytes->size() - importedPixels, c.size - c.pixelOffset);
    // The pixel rows from the pixel offset to the end equal the imported file's rows.
    EXPECT_TRUE(
        std::equal(entry.stored.begin() + c.pixelOffset, entry.stored.end(), c.imageBytes->begin() + importedPixels));
    // Bytes 54 up to the pixel offset are the palette, which is empty for 24 bits.
    EXPECT_TRUE(
        std::equal(entry.stored.begin() + 54, entry.stored.begin() + c.pixelOffset, c.imageBytes->begin() + 54));

    // Read back: the picture is the imported one.
    CLSPicBMP reopened;
    ASSERT_EQ(reopened.OpenFile(packagePath.c_str()), 1);
    ASSERT_EQ(reopened.Init(nullptr), 1);
    const Decoded back = DecodeWith(reopened, c.picture);
    const Decoded want = DecodeBmp(scratch, *c.imageBytes);
    // Both sides go through the same decoder, so equal pixels, height and palette mean the entry
    // holds the imported picture.
    EXPECT_EQ(back.pixels, want.pixels);
    EXPECT_EQ(back.header.bmiHeader.biHeight, want.header.bmiHeader.biHeight);
    EXPECT_EQ(0, std::memcmp(back.header.bmiColors, want.header.bmiColors, sizeof(back.header.bmiColors)));
  }
}

// A first run with the real file system records the intended package. Each later run restores the
// original and fails write number failAt of the save. The loop stops at the first failAt that the
// save gets past, or at 499.
TEST_F(LsPicBMPImport, ASaveInterruptedAtAnyWriteLeavesTheOldOrTheNewPackage) {
  Bytes intended;
  {
    CLSPicBMP source;
    ASSERT_EQ(source.OpenFile(packagePath.c_str()), 1);
    ASSERT_EQ(source.Init(nullptr), 1);
    ASSERT_NE(source.LoadPicture(1, 0), nullptr);
    ASSERT_TRUE(source.AddImport(new8Path.c_str(), 1, 0));
    ASSERT_TRUE(source.ApplyImports());
    intended = PackageBytes();
    ASSERT_NE(intended, original);
  }
  bool ranThrough = false;
  int interrupted = 0;
  for (uint64_t failAt = 1; failAt < 500 && !ranThrough; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt) + " fails");
    scratch.WriteFile("game/SHIP.dk4", AsText(original));
    zt::FaultyFileSystem faulty;
    CLSPicBMP source;
    source.CreateReader();
    source.reader->fileSystem = &faulty;
    ASSERT_EQ(source.OpenFile(packagePath.c_str()), 1);
    ASSERT_EQ(source.Init(nullptr), 1);
    ASSERT_NE(source.LoadPicture(1, 0), nullptr);
    ASSERT_TRUE(source.AddImport(new8Path.c_str(), 1, 0));
    // failAt is counted from the writes already made while opening and adding, so only
    // ApplyImports's writes are interrupted.
    faulty.failAt = faulty.writes + failAt;
    const bool saved = source.ApplyImports();
    std::error_code error;
    EXPECT_EQ(platform::ListDirectory(scratch.Path("game"), error).size(), 1u);
    if (saved) {
      EXPECT_EQ(PackageBytes(), intended);
      ranThrough = true;
      continue;
    }
    ++interrupted;
    // A failed save leaves the old bytes and an error, and keeps the import queued.
    EXPECT_EQ(PackageBytes(), original);
    EXPECT_NE(source.errorCode, kPicOk);
    EXPECT_FALSE(source.errorDetail.empty());
    EXPECT_EQ(source.pendingImports.size(), 1u);
    // The source still reads the old entries.
    const Decoded old = DecodeWith(source, 1);
    EXPECT_EQ(old.pixels, DecodeBmp(scratch, storedBmp8).pixels);
  }
  EXPECT_TRUE(ranThrough);
  // At least three failing runs means the save made at least three writes before any run got
  // through.
  EXPECT_GE(interrupted, 3);
}

// For 8 bits, 7 bytes per row pad to a stride of 8, and |−3| gives 3 rows: 14 + 40 + 1024 + 24 =
// 1102. For 16 bits, 14 bytes per row pad to 16 with no palette: 54 + 48 = 102.
TEST_F(LsPicBMPImport, CompleteImportEntrySizesTheBmpFile) {
  CLSPicBMP source;
  FrameHeader image;
  image.bmiHeader.biWidth = 7;
  image.bmiHeader.biHeight = -3;  // top-down counts the same
  image.bmiHeader.biBitCount = 8;
  ImportEntry entry;
  ASSERT_TRUE(source.CompleteImportEntry(entry, image));
  EXPECT_EQ(entry.size, 14 + 40 + 1024 + 3 * 8);
  EXPECT_EQ(entry.storedSize, entry.size);
  image.bmiHeader.biBitCount = 16;
  ASSERT_TRUE(source.CompleteImportEntry(entry, image));
  EXPECT_EQ(entry.size, 14 + 40 + 3 * 16);
}

}  // namespace
}  // namespace zentrova
