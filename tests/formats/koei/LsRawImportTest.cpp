// Importing pictures into the raw entries of an LS package: the YinJie
// picture goes back into bit planes through the relayout (the entry
// becomes plain, the other entries stay byte for byte), the bytes of the
// entry outside the picture keep what was stored there, and a save that
// fails at any write leaves the package as it was or as intended.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "file/MemoryFile.h"
#include "formats/koei/KOEIFile_LS.h"
#include "formats/koei/LsPicYinJie.h"
#include "package/PackageSaveSupport.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "support/KoeiLsWriters.h"
#include "support/KoeiRawWriters.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using testkit::Bytes;

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A 4-bit BMP of width x height values given top row first.
Bytes Bmp4(int width, int height, const Bytes& values) {
  const int stride = (width * 4 + 31) / 32 * 4;
  Bytes out(14 + 40 + 64, 0);
  auto put = [&](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put(10, 14 + 40 + 64, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(width), 4);
  put(22, static_cast<uint32_t>(height), 4);
  put(26, 1, 2);
  put(28, 4, 2);
  for (int i = 0; i < 16; ++i) put(54 + 4 * static_cast<size_t>(i), static_cast<uint32_t>(i * 0x101010), 4);
  for (int y = height - 1; y >= 0; --y) {
    Bytes row(static_cast<size_t>(stride), 0);
    for (int x = 0; x < width; ++x) {
      const uint8_t value = values[static_cast<size_t>(y * width + x)] & 0x0F;
      row[static_cast<size_t>(x / 2)] |= static_cast<uint8_t>(x % 2 == 0 ? value << 4 : value);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  put(2, static_cast<uint32_t>(out.size()), 4);
  return out;
}

// The values of tile t (row-major) of a picture `width` pixels wide, whose
// tiles run left to right, then down.
Bytes TileOf(const Bytes& values, int width, int t) {
  Bytes tile(256);
  const int across = width / 16;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      tile[static_cast<size_t>(y * 16 + x)] =
          values[static_cast<size_t>(((t / across) * 16 + y) * width + (t % across) * 16 + x)];
    }
  }
  return tile;
}

Bytes Random4Bit(size_t count, uint64_t seed) {
  Bytes values = test::RandomBytes(count, seed);
  for (uint8_t& value : values) value &= 0x0F;
  return values;
}

Bytes EntryOf(const std::string& path, uint32_t index, bool* packed = nullptr) {
  CKOEIFile_LS reader;
  if (!reader.Open(path.c_str(), FSO_READ)) return {};
  if (packed != nullptr) *packed = reader.EntryCompressed(index);
  EntryData entry = ReadEntryToMemory(reader, index);
  return entry ? Bytes(entry.data.get(), entry.data.get() + entry.length) : Bytes{};
}

class LsRawImport : public ::testing::Test {
 protected:
  // face.r3: a packed text entry, the YinJie picture (packed), a plain
  // entry.
  void WritePackage(const Bytes& picture) {
    entries_ = {test::TextLike(700, 1), picture, test::RandomBytes(300, 2)};
    original_ = testkit::WriteLsPackage({{entries_[0], true}, {entries_[1], true}, {entries_[2], false}},
                                        testkit::ShuffledLsTable(5))
                    .bytes;
    path_ = scratch_.WriteFile("game/face.r3", AsText(original_));
  }

  // Opens the package (through `files` when given), shows the picture and
  // adds the image as its import.
  std::unique_ptr<CLSPicRaw8_YinJie> Prepare(uint32_t width, const std::string& image, CFileSystem* files = nullptr) {
    auto pic = std::make_unique<CLSPicRaw8_YinJie>();
    pic->CreateReader();
    if (files != nullptr) pic->reader->fileSystem = files;
    EXPECT_EQ(pic->OpenFile(path_.c_str()), 1);
    EXPECT_TRUE(pic->writable);
    const Bytes support = testkit::WriteRaw8Records({{4, 0}, {width, 0}, {4, 0}});
    CReadOnlyMemoryFile file(support.data(), static_cast<uint32_t>(support.size()), false);
    EXPECT_EQ(pic->Init(&file), 1);
    EXPECT_NE(pic->LoadPicture(1, 0), nullptr) << pic->errorDetail.ToString();
    EXPECT_TRUE(pic->AddImport(image.c_str(), 1, 0)) << pic->GetErrorText() << " " << pic->errorDetail.ToString();
    return pic;
  }

  ScratchFolder scratch_;
  std::vector<Bytes> entries_;
  Bytes original_;
  std::string path_;
};

TEST_F(LsRawImport, AYinJiePictureGoesBackIntoBitPlanes) {
  Bytes stored;
  for (int t = 0; t < 4; ++t) {
    const Bytes tile = testkit::YinJiePlanarTile(Random4Bit(256, 10 + t));
    stored.insert(stored.end(), tile.begin(), tile.end());
  }
  WritePackage(stored);
  const Bytes values = Random4Bit(32 * 32, 77);
  const std::string image = scratch_.WriteFile("image.bmp", AsText(Bmp4(32, 32, values)));
  {
    auto pic = Prepare(32, image);
    ASSERT_TRUE(pic->ApplyImports()) << pic->errorDetail.ToString();
  }

  Bytes expected;
  for (int t = 0; t < 4; ++t) {
    const Bytes tile = testkit::YinJiePlanarTile(TileOf(values, 32, t));
    expected.insert(expected.end(), tile.begin(), tile.end());
  }
  bool packed = true;
  EXPECT_EQ(EntryOf(path_, 1, &packed), expected);
  EXPECT_FALSE(packed);
  for (const uint32_t other : {0u, 2u}) EXPECT_EQ(EntryOf(path_, other), entries_[other]) << other;

  // Read back through the same decoding: the imported picture.
  CLSPicRaw8_YinJie again;
  ASSERT_EQ(again.OpenFile(path_.c_str()), 1);
  const Bytes support = testkit::WriteRaw8Records({{4, 0}, {32, 0}});
  CReadOnlyMemoryFile file(support.data(), static_cast<uint32_t>(support.size()), false);
  ASSERT_EQ(again.Init(&file), 1);
  PixelBuffer pixels = again.LoadPicture(1, 0);
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const uint8_t byte = pixels[static_cast<size_t>(y * 16 + x / 2)];
      ASSERT_EQ(x % 2 == 0 ? byte >> 4 : byte & 0x0F, values[static_cast<size_t>(y * 32 + x)]) << x << "," << y;
    }
  }
}

// 48 pixels wide, four tiles: 21 whole rows of 24 bytes (504 bytes) are
// shown as stored (21 rows are no whole tile row); the last 8 bytes of the
// last tile lie outside the picture and keep their stored values.
TEST_F(LsRawImport, BytesOutsideThePictureKeepWhatWasStored) {
  std::vector<Bytes> tiles;
  Bytes stored;
  for (int t = 0; t < 4; ++t) {
    tiles.push_back(Random4Bit(256, 20 + t));
    const Bytes planes = testkit::YinJiePlanarTile(tiles.back());
    stored.insert(stored.end(), planes.begin(), planes.end());
  }
  WritePackage(stored);
  const Bytes values = Random4Bit(48 * 21, 78);
  const std::string image = scratch_.WriteFile("image.bmp", AsText(Bmp4(48, 21, values)));
  {
    auto pic = Prepare(48, image);
    EXPECT_EQ(pic->header->bmiHeader.biHeight, -21);
    ASSERT_TRUE(pic->ApplyImports()) << pic->errorDetail.ToString();
  }
  // The shown form: the image's packed rows, then the old tile's last 16
  // pixels (8 bytes); back into planes block by block.
  Bytes shownValues = values;
  shownValues.insert(shownValues.end(), tiles[3].end() - 16, tiles[3].end());
  Bytes expected;
  for (int block = 0; block < 4; ++block) {
    const Bytes blockValues(shownValues.begin() + block * 256, shownValues.begin() + (block + 1) * 256);
    const Bytes planes = testkit::YinJiePlanarTile(blockValues);
    expected.insert(expected.end(), planes.begin(), planes.end());
  }
  EXPECT_EQ(EntryOf(path_, 1), expected);
  for (const uint32_t other : {0u, 2u}) EXPECT_EQ(EntryOf(path_, other), entries_[other]) << other;
}

TEST_F(LsRawImport, AFailureAtAnyWriteLeavesThePackageOldOrNew) {
  Bytes stored;
  for (int t = 0; t < 2; ++t) {
    const Bytes tile = testkit::YinJiePlanarTile(Random4Bit(256, 30 + t));
    stored.insert(stored.end(), tile.begin(), tile.end());
  }
  WritePackage(stored);
  const std::string image = scratch_.WriteFile("image.bmp", AsText(Bmp4(16, 32, Random4Bit(16 * 32, 79))));
  {
    auto pic = Prepare(16, image);
    ASSERT_TRUE(pic->ApplyImports()) << pic->errorDetail.ToString();
  }
  const std::string intended = scratch_.ReadFile(path_);
  ASSERT_NE(intended, AsText(original_));

  bool ranThrough = false;
  int interrupted = 0;
  for (uint64_t failAt = 1; failAt < 500 && !ranThrough; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt) + " fails");
    scratch_.WriteFile("game/face.r3", AsText(original_));
    test::FaultyFileSystem faulty;
    auto pic = Prepare(16, image, &faulty);
    faulty.failAt = faulty.writes + failAt;
    const bool saved = pic->ApplyImports();
    std::error_code error;
    EXPECT_EQ(platform::ListDirectory(scratch_.Path("game"), error).size(), 1u);
    if (saved) {
      EXPECT_EQ(scratch_.ReadFile(path_), intended);
      ranThrough = true;
    } else {
      ++interrupted;
      EXPECT_EQ(scratch_.ReadFile(path_), AsText(original_));
      EXPECT_EQ(pic->pendingImports.size(), 1u);
      EXPECT_NE(pic->LoadPicture(1, 0), nullptr);
    }
  }
  EXPECT_TRUE(ranThrough);
  EXPECT_GE(interrupted, 3);
}

}  // namespace
}  // namespace zentrova
