// Importing an edited frame into an Odin package (types 33 and 34): the
// frame is written as SHP, the package laid out anew on its working copy
// and its directory rewritten. The package grows or shrinks, reopens, the
// frame decodes as the imported image and every other entry keeps its
// bytes; a PCK package's directory gets the new CRC-32 values (checked by
// the reader's own extraction and, with the scramble off, by `unzip -t`);
// a save stopped at any write leaves the old package or the new one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "formats/odin/OdinPackagePic.h"
#include "formats/odin/OdinTestSupport.h"
#include "package/PackageSaveSupport.h"
#include "package/zip/ZipTestSupport.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "registry/CreatorTable.h"
#include "support/Drawing.h"
#include "support/SampleData.h"
#include "support/StandardImageWriters.h"

namespace zentrova {
namespace {

using odintest::Bytes;
using odintest::ReadEntry;
using odintest::ScopedOdinKeys;
using odintest::SolidShp;
using testkit::OdinKeys;
using testkit::OdinPackageEntry;
using testkit::Rgba;
using testkit::RgbaCanvas;

// T[v] = v x 255 / 31: the 8-bit values an RGB565 pixel decodes to, so a
// picture drawn from them survives the SHP round trip exactly.
uint8_t Five(uint32_t v) { return static_cast<uint8_t>((v % 32) * 255 / 31); }

// Builds an opaque width x height canvas whose red and blue come from Five and whose green is 4
// times a value in 0..63, so every pixel is one that RGB565 holds exactly. The seed shifts red and
// green, so different seeds give different frames. For example, with seed 11 at x 0, y 0, red is
// Five(11) = 2805 / 31 = 90, green is 4 x 11 = 44 and blue is Five(0) = 0.
RgbaCanvas Picture(int width, int height, uint32_t seed) {
  RgbaCanvas canvas(width, height, Rgba{});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      canvas.At(x, y) = Rgba{Five(seed + 5 * x), static_cast<uint8_t>(4 * ((seed + 9 * y) % 64)), Five(x + y), 255};
    }
  }
  return canvas;
}

// Copies the bytes one for one into a string for ScratchFolder::WriteFile; the iterator-range
// constructor keeps zero bytes too.
std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// One package type under test: a label for traces, the type passed to CreatePictureSource, a
// writer that lays the entries out as that package, and a factory for the package's own reader,
// which checks the saved entries apart from the picture source.
struct Kind {
  const char* what;
  int32_t type;
  std::function<Bytes(const std::vector<OdinPackageEntry>&)> write;
  std::function<std::unique_ptr<CFileBase>()> reader;
};

// Index 0 is PAKS and index 1 is PCK, and the unzip test takes index 1. Only the PCK writer uses
// the keys, which are captured by value because the lambda outlives this call.
std::vector<Kind> Kinds(const OdinKeys& keys = {}) {
  return {
      {"PAKS (type 33)", 33, [](const std::vector<OdinPackageEntry>& e) { return testkit::WritePaks(e).bytes; },
       [] { return std::make_unique<COdinFile_PAK>(); }},
      {"PCK (type 34)", 34,
       [keys](const std::vector<OdinPackageEntry>& e) {
         testkit::PckOptions options;
         options.keys = keys;
         return testkit::WritePck(e, options).bytes;
       },
       [] { return std::make_unique<COdinFile_PCK>(); }},
  };
}

class OdinImport : public ::testing::Test {
 protected:
  void SetUp() override {
    // Entry 0 (hero.shp) is the frame that gets replaced. With villain.shp and logo.bmp it is one
    // of the three entries the source counts as pictures; the other two entries are plain data.
    entries = {{"sprites\\hero.shp", SolidShp(6, 4, 1)},
               {"notes.txt", test::TextLike(700, 2)},
               {"logo.bmp", testkit::WriteBmp24(Picture(3, 2, 7))},
               {"villain.shp", SolidShp(3, 3, 4)},
               {"tail.bin", test::RandomBytes(333, 5)}};
    // notes.txt is stored deflated, so the rewrite also has to carry a compressed entry across
    // with its bytes unchanged.
    entries[1].deflate = true;
  }

  // Creates the source for kind.type, gives its reader `fileSystem` (the fault test passes a
  // FaultyFileSystem here) and opens `path`. It returns null when creation fails or when OpenFile
  // or Init does not return 1, so callers only check for null.
  std::unique_ptr<CGamePic> Open(const Kind& kind, CFileSystem* fileSystem = nullptr) {
    std::unique_ptr<CGamePic> source = CreatePictureSource(kind.type);
    if (!source) return nullptr;
    // The reader has to be created here, before the next line sets its fileSystem.
    source->CreateReader();
    source->reader->fileSystem = fileSystem;
    if (source->OpenFile(path.c_str()) != 1 || source->Init(nullptr) != 1) return nullptr;
    return source;
  }

  // Imports `image` over picture 0 (hero.shp) and saves.
  bool Import(CGamePic& source, const std::string& image) {
    // Picture 0 is loaded before AddImport, as the fault test also does; a failed load returns
    // false with nothing queued.
    if (!source.LoadPicture(0, 0)) return false;
    // The && means ApplyImports, the call that writes the package, runs only when AddImport
    // succeeded.
    return source.AddImport(image.c_str(), 0, 0) && source.ApplyImports();
  }

  // Reads the package as it is on disk right now, so after a save it shows what the save wrote.
  Bytes PackageBytes() const {
    const std::string text = scratch.ReadFile(path);
    return Bytes(text.begin(), text.end());
  }

  // Decodes picture 0 and compares it with `picture` pixel by pixel as 32-bit BGRA: byte 2 is red,
  // byte 1 green and byte 0 blue. Alpha is not compared.
  void ExpectFrame(CGamePic& source, const RgbaCanvas& picture) {
    PixelBuffer pixels = source.LoadPicture(0, 0);
    ASSERT_NE(pixels, nullptr) << source.errorDetail.ToString();
    const auto& info = source.header->bmiHeader;
    ASSERT_EQ(info.biWidth, picture.width);
    ASSERT_EQ(std::abs(info.biHeight), picture.height);
    ASSERT_EQ(info.biBitCount, 32);
    for (int y = 0; y < picture.height; ++y) {
      // A negative biHeight means the rows run top-down; otherwise they run bottom-up, so with
      // height 9, image row 0 is buffer row 8.
      const int row = info.biHeight < 0 ? y : picture.height - 1 - y;
      for (int x = 0; x < picture.width; ++x) {
        // Each row is width x 4 bytes with no padding, which holds for 32-bit pixels.
        const uint8_t* p = pixels.get() + (size_t(row) * picture.width + x) * 4;
        const Rgba& want = picture.At(x, y);
        ASSERT_EQ(p[2], want.r) << x << "," << y;
        ASSERT_EQ(p[1], want.g) << x << "," << y;
        ASSERT_EQ(p[0], want.b) << x << "," << y;
      }
    }
  }

  ScopedOdinKeys keys;
  platform::testing::ScratchFolder scratch;
  std::vector<OdinPackageEntry> entries;
  std::string path;
};

// For each kind, and for a 12 x 9 frame (larger than the 6 x 4 hero) and a 2 x 2 one (smaller),
// imports over hero.shp. It then checks the frame before and after reopening, the package size,
// the other entries' bytes and names, the checksum of every entry, and that the folder holds
// nothing besides the package.
TEST_F(OdinImport, AnImportedFrameGrowsOrShrinksThePackageAndTheOtherEntriesKeepTheirBytes) {
  for (const Kind& kind : Kinds()) {
    for (const auto& [width, height] : {std::pair{12, 9}, std::pair{2, 2}}) {
      SCOPED_TRACE(std::string(kind.what) + ", " + std::to_string(width) + " x " + std::to_string(height));
      // Each pass writes a fresh package to the same path, so the previous pass's import does not
      // carry over.
      const Bytes original = kind.write(entries);
      path = scratch.WriteFile("game/data.pak", Text(original));
      const RgbaCanvas picture = Picture(width, height, 11);
      const std::string image = scratch.WriteFile("new.bmp", Text(testkit::WriteBmp24(picture)));

      std::unique_ptr<CGamePic> source = Open(kind);
      ASSERT_NE(source, nullptr);
      ASSERT_EQ(source->GetPictureCount(), 3u);
      ASSERT_TRUE(source->SupportsImport());
      ASSERT_TRUE(Import(*source, image)) << source->GetErrorText() << " " << source->errorDetail.ToString();
      EXPECT_TRUE(source->pendingImports.empty());
      ExpectFrame(*source, picture);

      std::unique_ptr<CGamePic> reopened = Open(kind);
      ASSERT_NE(reopened, nullptr);
      ExpectFrame(*reopened, picture);
      const uint32_t room = CPackageFilePic::LargestShpSize(width, height);
      if (kind.type == 33) {
        EXPECT_EQ(PackageBytes().size(), original.size() + room - entries[0].data.size());
      }
      // The package grows exactly when `room` exceeds the old sprite's size, which is why the 12 x
      // 9 import grows the package and the 2 x 2 import shrinks it.
      EXPECT_EQ(PackageBytes().size() > original.size(), room > entries[0].data.size());

      std::unique_ptr<CFileBase> reader = kind.reader();
      // A reader of the kind's own class reopens the saved file, apart from the picture source.
      ASSERT_TRUE(reader->Open(path.c_str(), FSO_READ)) << LastFailure().ToString();
      // Starts at 1, since entry 0 was replaced and is checked through ExpectFrame.
      for (uint32_t i = 1; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ReadEntry(*reader, i), entries[i].data);
        EXPECT_STREQ(reader->EntryName(i), entries[i].name.c_str());
      }
      // Every entry streams out with its checksum (ZIP-style CRC-32 for PCK).
      for (uint32_t i = 0; i < entries.size(); ++i) {
        // The loop includes entry 0, so the checksum written for the new frame is checked too.
        CMemoryFile out;
        EXPECT_TRUE(ExtractEntryToFile(*reader, i, out).ok) << i << " " << LastFailure().ToString();
      }
      std::error_code error;
      // Exactly one directory entry is left in game/, so the save leaves nothing beside the
      // package.
      EXPECT_EQ(platform::ListDirectory(scratch.Path("game"), error).size(), 1u);
    }
  }
}

// With keys that scramble nothing the package is a ZIP archive in all but
// its local headers: rebuilt with them, `unzip -t` checks every entry's
// CRC-32 against its bytes, the rewritten one included.
TEST_F(OdinImport, APckRewriteKeepsEveryCrcRightForUnzip) {
  // Skips where unzip is absent; "-v" only probes for the tool.
  if (!test::HaveTool("unzip", "-v")) GTEST_SKIP() << "unzip is not installed";
  // Both the process-wide key settings and the writer use the plain keys, so the source reads the
  // package it was given and PckAsZip can rebuild the saved one.
  ScopedOdinKeys plain(&testkit::kPlainOdinKeys);
  const Kind kind = Kinds(testkit::kPlainOdinKeys)[1];
  for (const auto& [width, height] : {std::pair{12, 9}, std::pair{2, 2}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    path = scratch.WriteFile("game/data.pck", Text(kind.write(entries)));
    const std::string image = scratch.WriteFile("new.bmp", Text(testkit::WriteBmp24(Picture(width, height, 3))));
    std::unique_ptr<CGamePic> source = Open(kind);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(Import(*source, image)) << source->errorDetail.ToString();

    // Null would mean the saved package could not be rebuilt as a ZIP with the plain keys.
    std::optional<Bytes> zip = testkit::PckAsZip(PackageBytes(), testkit::kPlainOdinKeys);
    ASSERT_TRUE(zip.has_value());
    const std::string zipPath = scratch.WriteFile("check.zip", Text(*zip));
    std::optional<platform::ProcessResult> result = platform::RunProcess({"unzip", "-t", zipPath});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->out << result->err;
    EXPECT_THAT(result->out, ::testing::HasSubstr("No errors detected"));
    // The line unzip prints for the rewritten entry; the spaces are unzip's column padding.
    EXPECT_THAT(result->out, ::testing::HasSubstr("hero.shp         OK"));
  }
}

// A save without faults first records the intended bytes. Then, for failAt = 1, 2, ..., the
// original package is reopened through a FaultyFileSystem that fails the save's failAt-th write,
// until one save gets through. Each stopped save must leave the original bytes with the import
// still queued, and the finished one must leave the intended bytes.
TEST_F(OdinImport, ASaveStoppedAtAnyWriteLeavesTheOldOrTheNewPackage) {
  const std::string image = scratch.WriteFile("new.bmp", Text(testkit::WriteBmp24(Picture(9, 7, 5))));
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.what);
    const Bytes original = kind.write(entries);
    path = scratch.WriteFile("game/data.pak", Text(original));
    Bytes intended;
    {
      // The block closes this source before the loop rewrites the package.
      std::unique_ptr<CGamePic> source = Open(kind);
      ASSERT_NE(source, nullptr);
      ASSERT_TRUE(Import(*source, image)) << source->errorDetail.ToString();
      intended = PackageBytes();
      // The bytes must differ, or a stopped save that kept the original could not be told apart
      // from a finished one.
      ASSERT_NE(intended, original);
    }
    bool ranThrough = false;
    int interrupted = 0;
    // 200 caps the loop in case no save ever gets through; the first finished save ends it.
    for (uint64_t failAt = 1; failAt < 200 && !ranThrough; ++failAt) {
      SCOPED_TRACE("write " + std::to_string(failAt) + " fails");
      path = scratch.WriteFile("game/data.pak", Text(original));
      test::FaultyFileSystem faulty;
      std::unique_ptr<CGamePic> source = Open(kind, &faulty);
      ASSERT_NE(source, nullptr);
      ASSERT_NE(source->LoadPicture(0, 0), nullptr);
      ASSERT_TRUE(source->AddImport(image.c_str(), 0, 0));
      // `faulty.writes` already counts the writes made while opening and loading, so failAt counts
      // from the save's own first write: failAt 1 fails that first write.
      faulty.failAt = faulty.writes + failAt;
      const bool saved = source->ApplyImports();
      std::error_code error;
      // Whether the save stopped or finished, game/ holds only the package.
      EXPECT_EQ(platform::ListDirectory(scratch.Path("game"), error).size(), 1u);
      if (saved) {
        EXPECT_EQ(PackageBytes(), intended);
        ranThrough = true;
        continue;
      }
      ++interrupted;
      EXPECT_EQ(PackageBytes(), original);
      // A stopped save keeps the import queued and records why it stopped.
      EXPECT_EQ(source->pendingImports.size(), 1u);
      EXPECT_FALSE(source->errorDetail.empty());
      // The source goes on with the package as it was.
      EXPECT_EQ(ReadEntry(*source->GetReader(), 0), entries[0].data);
      // Entry 4 is the last entry, after the one that was replaced.
      EXPECT_EQ(ReadEntry(*source->GetReader(), 4), entries[4].data);
    }
    EXPECT_TRUE(ranThrough);
    // At least three stop points were exercised, so the save takes at least four writes.
    EXPECT_GE(interrupted, 3);
  }
}

// The package sources of the fantasy games read their packages but take no
// imports; the loose SHP type shows the file.
TEST_F(OdinImport, OnlyThePaksAndPckSourcesTakeImports) {
  // Types 36, 37 and 38 can be created but report no import support.
  for (int32_t type : {36, 37, 38}) {
    std::unique_ptr<CGamePic> source = CreatePictureSource(type);
    ASSERT_NE(source, nullptr) << type;
    EXPECT_FALSE(source->SupportsImport()) << type;
  }
  const std::string loose = scratch.WriteFile("hero.shp", Text(entries[0].data));
  // Type 35 opens a single SHP file as a source with one picture.
  std::unique_ptr<CGamePic> source = CreatePictureSource(35);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(source->OpenFile(loose.c_str()), 1);
  ASSERT_EQ(source->Init(nullptr), 1);
  EXPECT_EQ(source->GetPictureCount(), 1u);
  EXPECT_NE(source->LoadPicture(0, 0), nullptr) << source->errorDetail.ToString();
}

// The extension is matched without regard to case and after any backslash path. A bare "shp" with
// no dot and a null name both give kFormatUnknown.
TEST(OdinPackagePic, NamesEndingInShpAndSprArePicturesOfTheirFormats) {
  COdinPic_PAK source;
  EXPECT_EQ(source.GetFormatIdByName("a\\B.SHP"), kFormatShp);
  EXPECT_EQ(source.GetFormatIdByName("anim.Spr"), kFormatEwsp);
  EXPECT_EQ(source.GetFormatIdByName("x.bmp"), kFormatBmp);
  EXPECT_EQ(source.GetFormatIdByName("x.wav"), kFormatUnknown);
  EXPECT_EQ(source.GetFormatIdByName("shp"), kFormatUnknown);
  EXPECT_EQ(source.GetFormatIdByName(nullptr), kFormatUnknown);
}

}  // namespace
}  // namespace zentrova
