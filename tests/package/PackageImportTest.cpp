// Replacing a package's pictures by imported images: the SHP rules (an
// SHP entry is re-encoded at any size, an imported SHP file is stored as
// it is with words of the stored header), the entry sizes handed to the
// relayout, and the all-or-nothing save through a working copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "file/MemoryFile.h"
#include "picture/ShpInfo.h"
#include "output/BmpEncoder.h"
#include "output/ShpEncoder.h"
#include "package/PackageFilePic.h"
#include "package/PackageSaveSupport.h"
#include "picture/CodecTable.h"
#include "platform/FileSystemOps.h"
#include "platform/PathResolver.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;
using test::FaultyFileSystem;
using test::LayoutTestReader;
using test::PatternBytes;
using test::TestEntry;
using ShpInfo = CImage_Odin_SHP::SHPInfo;

uint32_t LoadU32le(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<uint8_t> MemoryBytes(CAbstractFile& file) {
  std::vector<uint8_t> out(static_cast<size_t>(file.GetSize64()));
  file.SeekBegin64(0);
  if (!out.empty()) file.Read(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

// A 24-bit image of the given size, every pixel the same colour.
struct TestImage {
  FrameHeader header;
  std::vector<uint8_t> pixels;
};

TestImage SolidImage(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red) {
  TestImage image;
  image.header.bmiHeader.biWidth = width;
  image.header.bmiHeader.biHeight = height;
  image.header.bmiHeader.biBitCount = 24;
  image.header.bmiHeader.biPlanes = 1;
  const uint64_t size = ComputeImageSize(image.header);
  image.pixels.assign(static_cast<size_t>(size), 0);
  const size_t stride = ((size_t(width) * 3) + 3) & ~size_t{3};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &image.pixels[size_t(y) * stride + size_t(x) * 3];
      p[0] = blue;
      p[1] = green;
      p[2] = red;
    }
  }
  return image;
}

ShpInfo StoredHeaderInfo(uint32_t width, uint32_t height) {
  ShpInfo info;
  StoreU32le(&info.header[0], CImage_Odin_SHP::kMagic);
  StoreU32le(&info.header[CImage_Odin_SHP::kOffsetWordA], 0x1111);
  StoreU32le(&info.header[CImage_Odin_SHP::kOffsetPixelKind], 2);
  StoreU32le(&info.header[CImage_Odin_SHP::kOffsetWordB], 0x2222);
  StoreU32le(&info.header[CImage_Odin_SHP::kOffsetWidth], width);
  StoreU32le(&info.header[CImage_Odin_SHP::kOffsetHeight], height);
  StoreU32le(&info.header[CImage_Odin_SHP::kOffsetX], 7);
  StoreU32le(&info.header[CImage_Odin_SHP::kOffsetY], 9);
  return info;
}

// An SHP file of a solid image, written by the project's SHP encoder.
std::vector<uint8_t> ShpFile(int32_t width, int32_t height, const ShpInfo* info) {
  TestImage image = SolidImage(width, height, 10, 20, 30);
  CMemoryFile file;
  EXPECT_EQ(EncodeShp(file, 0, image.pixels.data(), image.header, info), 1);
  return MemoryBytes(file);
}

std::vector<uint8_t> BmpFile(const TestImage& source) {
  TestImage image = source;
  CMemoryFile file;
  EXPECT_EQ(EncodeBmp(file, 0, image.pixels.data(), image.header, nullptr), 1);
  return MemoryBytes(file);
}

// A stand-in SHP decoder: reads the size from the header, gives a 24-bit
// frame and hands the stored header over as the frame's SHPInfo, as the
// real decoder does.
int DecodeHeaderOnlyShp(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels,
                        FrameHeader& header, int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0 || size < CImage_Odin_SHP::kHeaderSize) return 0;
  auto info = std::make_shared<ShpInfo>();
  const uint32_t length = std::min<uint32_t>(size, CImage_Odin_SHP::kLongHeaderSize);
  if (!source.SeekBegin64(static_cast<int64_t>(start)) || source.Read(info->header.data(), length) != length) return 0;
  if (info->Word(0) != CImage_Odin_SHP::kMagic) return 0;
  header = FrameHeader{};
  header.bmiHeader.biWidth = static_cast<int32_t>(info->Word(CImage_Odin_SHP::kOffsetWidth));
  header.bmiHeader.biHeight = static_cast<int32_t>(info->Word(CImage_Odin_SHP::kOffsetHeight));
  header.bmiHeader.biBitCount = 24;
  header.bmiHeader.biPlanes = 1;
  const uint64_t imageSize = ComputeImageSize(header);
  if (record != nullptr) record->extra = info;
  if (record != nullptr && record->headerOnly) return 1;
  pixels.buffer = AllocatePixels(imageSize);
  if (!pixels.buffer) return 0;
  std::memset(pixels.buffer.get(), 0, static_cast<size_t>(imageSize));
  return 1;
}

// A package source that takes imports: ".shp" entries are SHP sprites.
class ImportingPackageSource : public CPackageFilePic {
 public:
  bool SupportsImport() override { return true; }
  int32_t GetFormatIdByName(const char* name) override {
    if (name != nullptr && platform::EndsWithNoCase(name, ".shp")) return kFormatShp;
    return CPackageFilePic::GetFormatIdByName(name);
  }
  LayoutTestReader* OpenPackage(const std::string& path, CFileSystem* fileSystem = nullptr) {
    auto package = std::make_unique<LayoutTestReader>();
    LayoutTestReader* raw = package.get();
    if (fileSystem != nullptr) raw->fileSystem = fileSystem;
    if (!raw->Open(path.c_str(), FSO_READWRITE)) return nullptr;
    reader = std::move(package);
    writable = true;
    Fail(kPicOk);
    return Init(nullptr) == 1 ? raw : nullptr;
  }
};

std::vector<uint8_t> EntryBytes(CFileBase& reader, uint32_t index) {
  EntryData entry = ReadEntryToMemory(reader, index);
  if (!entry.data) return {};
  return std::vector<uint8_t>(entry.data.get(), entry.data.get() + entry.length);
}

class PackageImport : public ::testing::Test {
 protected:
  void SetUp() override {
    storedInfo = StoredHeaderInfo(4, 2);
    entries = {
        {"hero.shp", ShpFile(4, 2, &storedInfo)},
        {"notes.txt", PatternBytes(900, 5)},
        {"tail.bin", PatternBytes(300, 6)},
    };
    original = test::BuildTestPackage(entries);
    packagePath = scratch.WriteFile("game/SPRITES.TPK", std::string(original.begin(), original.end()));
    const std::vector<uint8_t> bmp = BmpFile(SolidImage(6, 3, 200, 100, 50));
    bmpPath = scratch.WriteFile("new/bigger.bmp", std::string(bmp.begin(), bmp.end()));
  }

  std::vector<uint8_t> PackageBytes() const {
    const std::string text = scratch.ReadFile(packagePath);
    return std::vector<uint8_t>(text.begin(), text.end());
  }

  ScopedCodecOverride shpDecoder{kFormatShp, DecodeHeaderOnlyShp, EncodeShp};
  ScratchFolder scratch;
  ShpInfo storedInfo;
  std::vector<TestEntry> entries;
  std::vector<uint8_t> original;
  std::string packagePath, bmpPath;
};

TEST_F(PackageImport, ABitmapIntoAnShpEntryIsEncodedAsShpInRoomForItsLargestEncoding) {
  ImportingPackageSource source;
  LayoutTestReader* reader = source.OpenPackage(packagePath);
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(source.pictureCount, 1u);
  ASSERT_NE(source.LoadPicture(0, 0), nullptr);
  ASSERT_TRUE(source.AddImport(bmpPath.c_str(), 0, 0)) << source.GetErrorText();
  ASSERT_EQ(source.pendingImports.size(), 1u);
  const uint32_t largest = 36 + 2 * 3 * (6 + 5);
  EXPECT_EQ(source.pendingImports.front().storedSize, static_cast<int32_t>(largest));
  EXPECT_EQ(source.PendingImportChanges().size(), 1u);

  ASSERT_TRUE(source.ApplyImports()) << source.GetErrorText();
  EXPECT_TRUE(source.pendingImports.empty());
  EXPECT_EQ(reader->GetEntrySize(0), largest);
  const std::vector<uint8_t> sprite = EntryBytes(*reader, 0);
  ASSERT_GE(sprite.size(), 36u);
  EXPECT_EQ(LoadU32le(&sprite[0]), CImage_Odin_SHP::kMagic);
  EXPECT_EQ(LoadU32le(&sprite[CImage_Odin_SHP::kOffsetWidth]), 6u);
  EXPECT_EQ(LoadU32le(&sprite[CImage_Odin_SHP::kOffsetHeight]), 3u);
  // The words of the stored sprite's header are kept.
  EXPECT_EQ(LoadU32le(&sprite[CImage_Odin_SHP::kOffsetWordA]), 0x1111u);
  EXPECT_EQ(LoadU32le(&sprite[CImage_Odin_SHP::kOffsetWordB]), 0x2222u);
  // The other entries moved but kept their bytes; the package reopens so.
  EXPECT_EQ(EntryBytes(*reader, 1), entries[1].data);
  EXPECT_EQ(EntryBytes(*reader, 2), entries[2].data);
  LayoutTestReader reopened;
  ASSERT_TRUE(reopened.Open(packagePath.c_str(), FSO_READ));
  EXPECT_EQ(EntryBytes(reopened, 0), sprite);
  EXPECT_EQ(EntryBytes(reopened, 2), entries[2].data);
}

TEST_F(PackageImport, AnShpFileIsStoredAsItIsWithTheStoredHeaderWords) {
  struct Case {
    const char* what;
    uint32_t width, height;
    bool offsetsKept;
  };
  const Case cases[] = {
      {"same size: the offsets are kept too", 4, 2, true},
      {"another size: the new file's offsets stay", 5, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scratch.WriteFile("game/SPRITES.TPK", std::string(original.begin(), original.end()));
    ShpInfo newHeader = StoredHeaderInfo(c.width, c.height);
    StoreU32le(&newHeader.header[CImage_Odin_SHP::kOffsetWordA], 0xAAAA);
    StoreU32le(&newHeader.header[CImage_Odin_SHP::kOffsetWordB], 0xBBBB);
    StoreU32le(&newHeader.header[CImage_Odin_SHP::kOffsetX], 70);
    StoreU32le(&newHeader.header[CImage_Odin_SHP::kOffsetY], 90);
    const std::vector<uint8_t> file = ShpFile(static_cast<int32_t>(c.width), static_cast<int32_t>(c.height), &newHeader);
    const std::string shpPath = scratch.WriteFile("new/sprite.shp", std::string(file.begin(), file.end()));

    ImportingPackageSource source;
    LayoutTestReader* reader = source.OpenPackage(packagePath);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(source.LoadPicture(0, 0), nullptr);
    ASSERT_TRUE(source.AddImport(shpPath.c_str(), 0, 0)) << source.GetErrorText();
    EXPECT_TRUE(source.ImportsRawFile(source.pendingImports.front()));
    ASSERT_TRUE(source.ApplyImports()) << source.GetErrorText();

    const std::vector<uint8_t> stored = EntryBytes(*reader, 0);
    ASSERT_EQ(stored.size(), file.size());
    EXPECT_EQ(LoadU32le(&stored[CImage_Odin_SHP::kOffsetWordA]), 0x1111u);
    EXPECT_EQ(LoadU32le(&stored[CImage_Odin_SHP::kOffsetWordB]), 0x2222u);
    EXPECT_EQ(LoadU32le(&stored[CImage_Odin_SHP::kOffsetX]), c.offsetsKept ? 7u : 70u);
    EXPECT_EQ(LoadU32le(&stored[CImage_Odin_SHP::kOffsetY]), c.offsetsKept ? 9u : 90u);
    // Past the header the new file's bytes are unchanged.
    EXPECT_TRUE(std::equal(stored.begin() + 36, stored.end(), file.begin() + 36));
    EXPECT_EQ(EntryBytes(*reader, 1), entries[1].data);
  }
}

TEST_F(PackageImport, ImagesAnShpEntryCannotTakeAreRefused) {
  // 8 bits per pixel: neither the stored SHP nor 16/24 bits.
  TestImage gray;
  gray.header.bmiHeader.biWidth = 4;
  gray.header.bmiHeader.biHeight = 2;
  gray.header.bmiHeader.biBitCount = 8;
  gray.header.bmiHeader.biPlanes = 1;
  gray.header.bmiHeader.biClrUsed = 256;
  gray.pixels.assign(static_cast<size_t>(ComputeImageSize(gray.header)), 1);
  const std::vector<uint8_t> bmp = BmpFile(gray);
  const std::string grayPath = scratch.WriteFile("new/gray.bmp", std::string(bmp.begin(), bmp.end()));

  ImportingPackageSource source;
  ASSERT_NE(source.OpenPackage(packagePath), nullptr);
  ASSERT_NE(source.LoadPicture(0, 0), nullptr);
  EXPECT_FALSE(source.AddImport(grayPath.c_str(), 0, 0));
  EXPECT_EQ(source.errorCode, kPicImportDepth);
  EXPECT_TRUE(source.pendingImports.empty());

  // Without the stored header (the frame was not decoded with it) an SHP
  // entry is not replaceable.
  source.frameRecord.extra.reset();
  EXPECT_FALSE(source.AddImport(bmpPath.c_str(), 0, 0));
  EXPECT_EQ(source.errorCode, kPicImportNotSupported);
  EXPECT_EQ(PackageBytes(), original);
}

TEST_F(PackageImport, AnImportSaveInterruptedAtAnyWriteLeavesTheOldOrTheNewPackage) {
  std::vector<uint8_t> intended;
  {
    ImportingPackageSource source;
    ASSERT_NE(source.OpenPackage(packagePath), nullptr);
    ASSERT_NE(source.LoadPicture(0, 0), nullptr);
    ASSERT_TRUE(source.AddImport(bmpPath.c_str(), 0, 0));
    ASSERT_TRUE(source.ApplyImports());
    intended = PackageBytes();
    ASSERT_NE(intended, original);
  }
  bool ranThrough = false;
  int interrupted = 0;
  for (uint64_t failAt = 1; failAt < 500 && !ranThrough; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt) + " fails");
    scratch.WriteFile("game/SPRITES.TPK", std::string(original.begin(), original.end()));
    FaultyFileSystem faulty;
    ImportingPackageSource source;
    LayoutTestReader* reader = source.OpenPackage(packagePath, &faulty);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(source.LoadPicture(0, 0), nullptr);
    ASSERT_TRUE(source.AddImport(bmpPath.c_str(), 0, 0));
    faulty.failAt = faulty.writes + failAt;
    const bool saved = source.ApplyImports();
    std::error_code error;
    EXPECT_EQ(platform::ListDirectory(scratch.Path("game"), error).size(), 1u);
    if (saved) {
      EXPECT_EQ(PackageBytes(), intended);
      ranThrough = true;
    } else {
      ++interrupted;
      EXPECT_EQ(PackageBytes(), original);
      // Nothing the user asked for is dropped: the import stays pending and
      // the reader reads the old entries.
      EXPECT_EQ(source.pendingImports.size(), 1u);
      EXPECT_EQ(EntryBytes(*reader, 0), entries[0].data);
      EXPECT_EQ(EntryBytes(*reader, 2), entries[2].data);
    }
  }
  EXPECT_TRUE(ranThrough);
  EXPECT_GE(interrupted, 4);
}

}  // namespace
}  // namespace zentrova
