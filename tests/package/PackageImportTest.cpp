// Replacing a package's pictures by imported images: the SHP rules (an
// SHP entry is re-encoded at any size, an imported SHP file is stored as
// it is with words of the stored header), raw-row entries, the entries no
// import may touch, the entry sizes handed to the relayout, and the
// all-or-nothing save through a working copy, also for families that lay
// their package out themselves. Every refused save leaves the package byte
// for byte as it was, the import pending and the reason told.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "file/FileRead.h"
#include "file/MemoryFile.h"
#include "output/BmpEncoder.h"
#include "output/ShpEncoder.h"
#include "package/PackageFilePic.h"
#include "package/PackageFilePicSpe.h"
#include "package/PackageSaveSupport.h"
#include "package/Relayout.h"
#include "picture/CodecTable.h"
#include "picture/PictureTestSupport.h"
#include "picture/ShpInfo.h"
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
using test::TestPackageReader;
using test::WrongOffsetReader;
using ShpInfo = CImage_Odin_SHP::SHPInfo;

// Reads a whole file into a vector from position 0, since an encoder leaves the position at its
// end. Read is skipped for an empty file.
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

// Sets 24 bits per pixel and one plane before ComputeImageSize, so the pixel buffer is sized from
// the header.
TestImage SolidImage(int32_t width, int32_t height, uint8_t blue, uint8_t green, uint8_t red) {
  TestImage image;
  image.header.bmiHeader.biWidth = width;
  image.header.bmiHeader.biHeight = height;
  image.header.bmiHeader.biBitCount = 24;
  image.header.bmiHeader.biPlanes = 1;
  const uint64_t size = ComputeImageSize(image.header);
  image.pixels.assign(static_cast<size_t>(size), 0);
  // Rows are padded to a multiple of four bytes. Width 6 gives 18 + 3 = 21, masked to 20. Width 4
  // gives exactly 12, so its 2 rows take 24 bytes with no padding. Padding bytes stay 0.
  const size_t stride = ((size_t(width) * 3) + 3) & ~size_t{3};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Pixels are written blue, green, red, so SolidImage(4, 2, 1, 2, 3) becomes eight repeats of
      // 1, 2, 3.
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
  // Each word is stored little-endian at the class's offsets. 0x1111 and 0x2222 are marker words
  // that later checks look for in the stored entry, and the X and Y values 7 and 9 show whether
  // the stored offsets were kept.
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
  // A failed encode is recorded as a test failure, but whatever bytes were written are still
  // returned.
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
  // Reports one frame in any case, then refuses other frames and sources shorter than the short
  // SHP header.
  if (frameCount != nullptr) *frameCount = 1;
  if (frame != 0 || size < CImage_Odin_SHP::kHeaderSize) return 0;
  auto info = std::make_shared<ShpInfo>();
  // Reads at most the long header, and fewer bytes when the source is shorter.
  const uint32_t length = std::min<uint32_t>(size, CImage_Odin_SHP::kLongHeaderSize);
  if (!source.SeekBegin64(static_cast<int64_t>(start)) || source.Read(info->header.data(), length) != length) return 0;
  // Only the magic is checked. Width and height are then taken from the header words.
  if (info->Word(0) != CImage_Odin_SHP::kMagic) return 0;
  header = FrameHeader{};
  header.bmiHeader.biWidth = static_cast<int32_t>(info->Word(CImage_Odin_SHP::kOffsetWidth));
  header.bmiHeader.biHeight = static_cast<int32_t>(info->Word(CImage_Odin_SHP::kOffsetHeight));
  header.bmiHeader.biBitCount = 24;
  header.bmiHeader.biPlanes = 1;
  const uint64_t imageSize = ComputeImageSize(header);
  // The stored header is attached before the header-only return, so a header-only decode also
  // leaves it in the record for a later import.
  if (record != nullptr) record->extra = info;
  if (record != nullptr && record->headerOnly) return 1;
  pixels.buffer = AllocatePixels(imageSize);
  if (!pixels.buffer) return 0;
  // Pixels are zeroed: only the size and the attached header matter to these tests, never the
  // content.
  std::memset(pixels.buffer.get(), 0, static_cast<size_t>(imageSize));
  return 1;
}

// Bare 4 x 2 rows of 24-bit pixels, bottom row first: the stored form of
// ".raw" entries.
int DecodeRawRows(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
                  int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  // Only an entry of exactly 24 bytes is accepted: 4 pixels x 3 bytes = 12 per row, already a
  // multiple of four, times 2 rows.
  if (frame != 0 || size != 24) return 0;
  header = FrameHeader{};
  header.bmiHeader.biWidth = 4;
  header.bmiHeader.biHeight = 2;
  header.bmiHeader.biBitCount = 24;
  header.bmiHeader.biPlanes = 1;
  // Called for its effect on the header; the size is already known to be 24.
  ComputeImageSize(header);
  if (record != nullptr && record->headerOnly) return 1;
  pixels.buffer = AllocatePixels(24);
  // The stored rows are read straight into the buffer, so the decoded pixels are the entry's
  // bytes.
  return pixels.buffer && TryReadExactAt(source, start, pixels.buffer.get(), 24) ? 1 : 0;
}

// Opens a package on disk for writing in a package source and runs Init.
template <typename Source>
TestPackageReader* OpenOnDisk(Source& source, std::unique_ptr<TestPackageReader> package, const std::string& path,
                              CFileSystem* fileSystem = nullptr) {
  TestPackageReader* raw = package.get();
  // The file system is set before Open, so the reader's file and any later writes go through it,
  // for example a FaultyFileSystem.
  if (fileSystem != nullptr) raw->fileSystem = fileSystem;
  if (!raw->Open(path.c_str(), FSO_READWRITE)) return nullptr;
  source.reader = std::move(package);
  // Marks the source writable and clears any failure code before Init, since Init returns 0 once a
  // failure is recorded.
  source.writable = true;
  source.Fail(kPicOk);
  return source.Init(nullptr) == 1 ? raw : nullptr;
}

// A package source that takes imports: ".shp" entries are SHP sprites,
// ".raw" entries bare rows (stored so when rawRows is set).
class ImportingPackageSource : public CPackageFilePic {
 public:
  bool SupportsImport() override { return true; }
  int32_t GetFormatIdByName(const char* name) override {
    if (name != nullptr && platform::EndsWithNoCase(name, ".shp")) return kFormatShp;
    if (name != nullptr && platform::EndsWithNoCase(name, ".raw")) return kFormatDib;
    return CPackageFilePic::GetFormatIdByName(name);
  }
  // Raw rows are declared only for .raw pictures, and only once a test sets rawRows. Otherwise
  // such entries refuse imports.
  bool StoresRawRows(uint32_t picture) override { return rawRows && FormatOfPicture(picture) == kFormatDib; }
  LayoutTestReader* OpenPackage(const std::string& path, CFileSystem* fileSystem = nullptr) {
    // The cast matches the reader passed in, which is always a LayoutTestReader here.
    return static_cast<LayoutTestReader*>(OpenOnDisk(*this, std::make_unique<LayoutTestReader>(), path, fileSystem));
  }

  bool rawRows = false;
};

// What a family's own CommitImports saw: how often it ran, and the package
// file on disk right after it laid the package out.
struct CommitWatch {
  // Reads the package file as it is on disk at the moment of the call.
  std::function<std::string()> peek;
  int calls = 0;
  std::string onDisk;
};

// A package source whose family lays the package out in its own
// CommitImports (with sizes of its own making, here the same ones).
class FamilyPackageSource : public ImportingPackageSource {
 public:
  bool CommitImports() override {
    // Passes the pending changes on unchanged, then records what the package file looked like
    // right after, to show whether the relayout touched it.
    const bool laidOut = RelayoutPackage(*reader, PendingImportChanges());
    if (watch != nullptr) {
      ++watch->calls;
      watch->onDisk = watch->peek();
    }
    return laidOut;
  }
  CommitWatch* watch = nullptr;
};

// A family on CGamePic itself with a package reader of its own, as the LS
// family is: picture i is entry i, shown as an SHP sprite here; an import
// is stored as bare rows, and CommitImports gives the entry their size.
class FamilyPictureSource : public CGamePic {
 public:
  void CreateReader() override {
    // Keeps an existing reader. A new one is given fileSystem, which must therefore be set before
    // OpenFile calls this.
    if (reader) return;
    auto package = std::make_unique<LayoutTestReader>();
    package->fileSystem = fileSystem;
    reader = std::move(package);
  }
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override {
    // Pictures beyond pictureCount fail before anything is decoded. Picture i is entry i, hence
    // the third argument of BeginPicture.
    if (picture >= pictureCount) return nullptr;
    BeginPicture(picture, frame, static_cast<int32_t>(picture));
    // Every entry is decoded as SHP, so the fixture's header-only SHP decoder supplies the stored
    // header.
    return DecodeEntry(kFormatShp, reader->EntrySize(picture), reader->EntryOffset(picture), frame, &frameCount,
                       nullptr);
  }
  bool SupportsImport() override { return true; }
  bool CompleteImportEntry(ImportEntry& entry, const FrameHeader& image) override {
    // The entry will hold bare rows, so its stored and unpacked sizes are both the image size: 24
    // bytes for the 4 x 2 bitmap at 24 bits.
    entry.storedSize = entry.size = static_cast<int32_t>(ImageSize(image));
    return true;
  }
  bool CommitImports() override {
    std::vector<EntryChange> changes;
    // One change per pending import: its picture as the entry index, plus the stored and unpacked
    // sizes set by CompleteImportEntry.
    for (const ImportEntry& import : pendingImports) {
      changes.push_back({static_cast<uint32_t>(import.picture), static_cast<uint32_t>(import.storedSize),
                         static_cast<uint32_t>(import.size)});
    }
    const bool laidOut = RelayoutPackage(*reader, changes);
    if (watch != nullptr) {
      ++watch->calls;
      watch->onDisk = watch->peek();
    }
    return laidOut;
  }

  CFileSystem* fileSystem = nullptr;
  CommitWatch* watch = nullptr;
};

// Returns an empty vector when the entry cannot be read into memory.
std::vector<uint8_t> EntryBytes(CFileBase& reader, uint32_t index) {
  EntryData entry = ReadEntryToMemory(reader, index);
  if (!entry.data) return {};
  return std::vector<uint8_t>(entry.data.get(), entry.data.get() + entry.length);
}

class PackageImport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stored sprite is 4 x 2 with the marker header words. The other two entries are filler of
    // 900 and 300 bytes that must survive every relayout.
    storedInfo = StoredHeaderInfo(4, 2);
    entries = {
        {"hero.shp", ShpFile(4, 2, &storedInfo)},
        {"notes.txt", PatternBytes(900, 5)},
        {"tail.bin", PatternBytes(300, 6)},
    };
    original = test::BuildTestPackage(entries);
    packagePath = scratch.WriteFile("game/SPRITES.TPK", std::string(original.begin(), original.end()));
    // The bitmap imported by default is 6 x 3, larger than the stored sprite, so its entry has to
    // grow.
    const std::vector<uint8_t> bmp = BmpFile(SolidImage(6, 3, 200, 100, 50));
    bmpPath = scratch.WriteFile("new/bigger.bmp", std::string(bmp.begin(), bmp.end()));
  }

  std::vector<uint8_t> PackageBytes() const {
    const std::string text = scratch.ReadFile(packagePath);
    return std::vector<uint8_t>(text.begin(), text.end());
  }

  void RestorePackage() const { scratch.WriteFile("game/SPRITES.TPK", std::string(original.begin(), original.end())); }
  // The game folder holds only the package, so a count of 1 means no working copy was left beside
  // it.
  size_t FilesInGameFolder() const {
    std::error_code error;
    return platform::ListDirectory(scratch.Path("game"), error).size();
  }
  // The refused save's promises: the package as it was (and no copy left
  // beside it), the import still pending, the reason told.
  void ExpectRefused(CGamePic& source, int32_t code, const std::string& reason) const {
    EXPECT_EQ(source.errorCode, code);
    EXPECT_NE(source.GetErrorText(), nullptr);
    // With an empty reason the find matches at position 0, so only the other promises are checked.
    EXPECT_NE(source.errorDetail.what.find(reason), std::string::npos) << source.errorDetail.ToString();
    EXPECT_EQ(PackageBytes(), original);
    EXPECT_EQ(FilesInGameFolder(), 1u);
    EXPECT_EQ(source.pendingImports.size(), 1u);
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
  // Only hero.shp has a picture ending; the .txt and .bin entries are not pictures.
  ASSERT_EQ(source.pictureCount, 1u);
  // The picture is decoded first, so the frame record holds the stored SHP header that the import
  // needs.
  ASSERT_NE(source.LoadPicture(0, 0), nullptr);
  ASSERT_TRUE(source.AddImport(bmpPath.c_str(), 0, 0)) << source.GetErrorText();
  ASSERT_EQ(source.pendingImports.size(), 1u);
  // Room for the largest encoding of the 6 x 3 bitmap: 36 + 2 x 3 x (6 + 5) = 36 + 66 = 102 bytes,
  // where 36 is the header length that later checks skip.
  const uint32_t largest = 36 + 2 * 3 * (6 + 5);
  EXPECT_EQ(source.pendingImports.front().storedSize, static_cast<int32_t>(largest));
  EXPECT_EQ(source.PendingImportChanges().size(), 1u);

  // After a successful save no import is left pending, and the entry is exactly the reserved size.
  ASSERT_TRUE(source.ApplyImports()) << source.GetErrorText();
  EXPECT_TRUE(source.pendingImports.empty());
  EXPECT_EQ(reader->GetEntrySize(0), largest);
  const std::vector<uint8_t> sprite = EntryBytes(*reader, 0);
  ASSERT_GE(sprite.size(), 36u);
  EXPECT_EQ(LoadU32le(sprite, 0), CImage_Odin_SHP::kMagic);
  EXPECT_EQ(LoadU32le(sprite, CImage_Odin_SHP::kOffsetWidth), 6u);
  EXPECT_EQ(LoadU32le(sprite, CImage_Odin_SHP::kOffsetHeight), 3u);
  // The words of the stored sprite's header are kept.
  EXPECT_EQ(LoadU32le(sprite, CImage_Odin_SHP::kOffsetWordA), 0x1111u);
  EXPECT_EQ(LoadU32le(sprite, CImage_Odin_SHP::kOffsetWordB), 0x2222u);
  // The other entries moved but kept their bytes; the package reopens so.
  EXPECT_EQ(EntryBytes(*reader, 1), entries[1].data);
  EXPECT_EQ(EntryBytes(*reader, 2), entries[2].data);
  // A fresh reader on the saved file sees the same sprite and the untouched tail.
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
    // Each case starts from the original package.
    scratch.WriteFile("game/SPRITES.TPK", std::string(original.begin(), original.end()));
    ShpInfo newHeader = StoredHeaderInfo(c.width, c.height);
    // The new file's header words and offsets differ from the stored ones, so each word in the
    // result shows where it came from.
    StoreU32le(&newHeader.header[CImage_Odin_SHP::kOffsetWordA], 0xAAAA);
    StoreU32le(&newHeader.header[CImage_Odin_SHP::kOffsetWordB], 0xBBBB);
    StoreU32le(&newHeader.header[CImage_Odin_SHP::kOffsetX], 70);
    StoreU32le(&newHeader.header[CImage_Odin_SHP::kOffsetY], 90);
    const std::vector<uint8_t> file =
        ShpFile(static_cast<int32_t>(c.width), static_cast<int32_t>(c.height), &newHeader);
    const std::string shpPath = scratch.WriteFile("new/sprite.shp", std::string(file.begin(), file.end()));

    ImportingPackageSource source;
    LayoutTestReader* reader = source.OpenPackage(packagePath);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(source.LoadPicture(0, 0), nullptr);
    ASSERT_TRUE(source.AddImport(shpPath.c_str(), 0, 0)) << source.GetErrorText();
    // An SHP file imported into an SHP entry is stored as its own bytes, not re-encoded.
    EXPECT_TRUE(source.ImportsRawFile(source.pendingImports.front()));
    ASSERT_TRUE(source.ApplyImports()) << source.GetErrorText();

    const std::vector<uint8_t> stored = EntryBytes(*reader, 0);
    // The entry takes the file's length.
    ASSERT_EQ(stored.size(), file.size());
    EXPECT_EQ(LoadU32le(stored, CImage_Odin_SHP::kOffsetWordA), 0x1111u);
    EXPECT_EQ(LoadU32le(stored, CImage_Odin_SHP::kOffsetWordB), 0x2222u);
    // X and Y keep the stored 7 and 9 only when the new sprite has the stored 4 x 2 size. At 5 x 5
    // the file's own 70 and 90 stay.
    EXPECT_EQ(LoadU32le(stored, CImage_Odin_SHP::kOffsetX), c.offsetsKept ? 7u : 70u);
    EXPECT_EQ(LoadU32le(stored, CImage_Odin_SHP::kOffsetY), c.offsetsKept ? 9u : 90u);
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
  // ComputeImageSize gives the size with 8-bit rows, and every pixel is palette index 1.
  gray.pixels.assign(static_cast<size_t>(ComputeImageSize(gray.header)), 1);
  const std::vector<uint8_t> bmp = BmpFile(gray);
  const std::string grayPath = scratch.WriteFile("new/gray.bmp", std::string(bmp.begin(), bmp.end()));

  ImportingPackageSource source;
  ASSERT_NE(source.OpenPackage(packagePath), nullptr);
  ASSERT_NE(source.LoadPicture(0, 0), nullptr);
  // The 8-bit bitmap is refused with kPicImportDepth, and nothing is queued.
  EXPECT_FALSE(source.AddImport(grayPath.c_str(), 0, 0));
  EXPECT_EQ(source.errorCode, kPicImportDepth);
  EXPECT_TRUE(source.pendingImports.empty());

  // Without the stored header (the frame was not decoded with it) an SHP
  // entry is not replaceable.
  source.frameRecord.extra.reset();
  EXPECT_FALSE(source.AddImport(bmpPath.c_str(), 0, 0));
  EXPECT_EQ(source.errorCode, kPicImportNotSupported);
  // Neither refusal wrote to the package.
  EXPECT_EQ(PackageBytes(), original);
}

TEST_F(PackageImport, AnImportSaveInterruptedAtAnyWriteLeavesTheOldOrTheNewPackage) {
  // Holds the bytes a save without faults produces. The source is scoped so that it is destroyed
  // before the loop reuses the package file.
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
  // Fails the 1st, 2nd, ... write of the save in turn until a run gets through, with 500 as a
  // bound. Each run starts from the original package.
  for (uint64_t failAt = 1; failAt < 500 && !ranThrough; ++failAt) {
    SCOPED_TRACE("write " + std::to_string(failAt) + " fails");
    scratch.WriteFile("game/SPRITES.TPK", std::string(original.begin(), original.end()));
    FaultyFileSystem faulty;
    ImportingPackageSource source;
    LayoutTestReader* reader = source.OpenPackage(packagePath, &faulty);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(source.LoadPicture(0, 0), nullptr);
    ASSERT_TRUE(source.AddImport(bmpPath.c_str(), 0, 0));
    // failAt counts from the writes made so far, so the writes of opening and Init are never the
    // ones that fail.
    faulty.failAt = faulty.writes + failAt;
    const bool saved = source.ApplyImports();
    std::error_code error;
    // Whether the save went through or not, no working copy is left in the folder.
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
  // At least four distinct writes could be interrupted before the save went through.
  EXPECT_GE(interrupted, 4);
}

// ---- families that lay their package out themselves ----------------------

struct FamilyKind {
  const char* what;
  // Opens the package (through the file system, when given) and decodes
  // picture 0, frame 0.
  std::function<std::unique_ptr<CGamePic>(const std::string& path, CFileSystem* fileSystem, CommitWatch* watch)> open;
  bool smallImage;  // imports the 4 x 2 bitmap rather than the 6 x 3 one
};

std::vector<FamilyKind> FamilyKinds() {
  return {
      {"a package source overriding CommitImports",
       [](const std::string& path, CFileSystem* fileSystem, CommitWatch* watch) -> std::unique_ptr<CGamePic> {
         // Opened through OpenPackage, which builds the reader directly.
         auto source = std::make_unique<FamilyPackageSource>();
         source->watch = watch;
         if (source->OpenPackage(path, fileSystem) == nullptr || !source->LoadPicture(0, 0)) return nullptr;
         return source;
       },
       false},
      {"a family on CGamePic with a package reader",
       [](const std::string& path, CFileSystem* fileSystem, CommitWatch* watch) -> std::unique_ptr<CGamePic> {
         auto source = std::make_unique<FamilyPictureSource>();
         source->watch = watch;
         // The file system is set before OpenFile, since CreateReader copies it into the reader.
         source->fileSystem = fileSystem;
         // A failure in opening, in Init or in the first decode gives nullptr.
         if (source->OpenFile(path.c_str()) != 1 || source->Init(nullptr) != 1 || !source->LoadPicture(0, 0)) {
           return nullptr;
         }
         return source;
       },
       true},
  };
}

TEST_F(PackageImport, AFamilysOwnCommitImportsIsHonouredAndLaysOutOnlyTheWorkingCopy) {
  const std::vector<uint8_t> small = BmpFile(SolidImage(4, 2, 1, 2, 3));
  // The 4 x 2 bitmap suits the bare-rows family, whose entry is exactly the image size.
  const std::string smallPath = scratch.WriteFile("new/small.bmp", std::string(small.begin(), small.end()));
  for (const FamilyKind& kind : FamilyKinds()) {
    SCOPED_TRACE(kind.what);
    RestorePackage();
    CommitWatch watch;
    watch.peek = [&] { return scratch.ReadFile(packagePath); };
    std::unique_ptr<CGamePic> source = kind.open(packagePath, nullptr, &watch);
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->AddImport((kind.smallImage ? smallPath : bmpPath).c_str(), 0, 0)) << source->GetErrorText();
    ASSERT_TRUE(source->ApplyImports()) << source->errorDetail.ToString();
    // The family's CommitImports ran once.
    EXPECT_EQ(watch.calls, 1);
    // While the family laid its package out, the package itself was not
    // touched: the relayout ran on the working copy.
    EXPECT_EQ(watch.onDisk, std::string(original.begin(), original.end()));
    EXPECT_TRUE(source->pendingImports.empty());
    EXPECT_EQ(FilesInGameFolder(), 1u);

    LayoutTestReader reopened;
    ASSERT_TRUE(reopened.Open(packagePath.c_str(), FSO_READ));
    const std::vector<uint8_t> entry = EntryBytes(reopened, 0);
    // The bare-rows family stores 24 bytes of blue 1, green 2, red 3. The SHP family stores the
    // 102-byte largest encoding.
    if (kind.smallImage) {
      std::vector<uint8_t> rows;
      for (int k = 0; k < 8; ++k) rows.insert(rows.end(), {1, 2, 3});
      EXPECT_EQ(entry, rows);
    } else {
      ASSERT_EQ(entry.size(), 36u + 2 * 3 * (6 + 5));
      EXPECT_EQ(LoadU32le(entry, 0), CImage_Odin_SHP::kMagic);
    }
    EXPECT_EQ(EntryBytes(reopened, 1), entries[1].data);
    EXPECT_EQ(EntryBytes(reopened, 2), entries[2].data);
  }
}

TEST_F(PackageImport, AFamilySaveInterruptedAtAnyWriteLeavesTheOldOrTheNewPackage) {
  const std::vector<uint8_t> small = BmpFile(SolidImage(4, 2, 1, 2, 3));
  const std::string smallPath = scratch.WriteFile("new/small.bmp", std::string(small.begin(), small.end()));
  for (const FamilyKind& kind : FamilyKinds()) {
    SCOPED_TRACE(kind.what);
    const std::string image = kind.smallImage ? smallPath : bmpPath;
    RestorePackage();
    std::vector<uint8_t> intended;
    {
      // A save without faults, with its source destroyed before the loop, gives the bytes that
      // each run getting through must match.
      std::unique_ptr<CGamePic> source = kind.open(packagePath, nullptr, nullptr);
      ASSERT_NE(source, nullptr);
      ASSERT_TRUE(source->AddImport(image.c_str(), 0, 0));
      ASSERT_TRUE(source->ApplyImports());
      intended = PackageBytes();
    }
    bool ranThrough = false;
    int interrupted = 0;
    for (uint64_t failAt = 1; failAt < 500 && !ranThrough; ++failAt) {
      SCOPED_TRACE("write " + std::to_string(failAt) + " fails");
      RestorePackage();
      FaultyFileSystem faulty;
      std::unique_ptr<CGamePic> source = kind.open(packagePath, &faulty, nullptr);
      ASSERT_NE(source, nullptr);
      ASSERT_TRUE(source->AddImport(image.c_str(), 0, 0));
      faulty.failAt = faulty.writes + failAt;
      if (source->ApplyImports()) {
        EXPECT_EQ(PackageBytes(), intended);
        ranThrough = true;
        continue;
      }
      ++interrupted;
      // The code is passed back and the reason left empty, so only the untouched package, the
      // single file and the pending import are checked here. The next lines check that a code and
      // a detail were set.
      ExpectRefused(*source, source->errorCode, "");
      EXPECT_NE(source->errorCode, kPicOk);
      EXPECT_FALSE(source->errorDetail.empty());
      // The source's own reader still reads the old entries after the refusal.
      EXPECT_EQ(EntryBytes(*source->GetReader(), 0), entries[0].data);
      EXPECT_EQ(EntryBytes(*source->GetReader(), 2), entries[2].data);
    }
    EXPECT_TRUE(ranThrough);
    EXPECT_GE(interrupted, 4);
  }
}

// ---- packages that cannot, or do not, record the replaced entries ----------

TEST_F(PackageImport, APackageWhoseDirectoryIsNotRewrittenRightIsNeverSavedInto) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<TestPackageReader>()> makeReader;
    int32_t code;
    const char* reason;
  };
  // The base CommitLayout cannot record the replaced entries, and WrongOffsetReader writes a
  // directory with an offset one byte off. Both saves must be refused with the package left as it
  // was.
  const Case cases[] = {
      {"the reader keeps the base CommitLayout", [] { return std::make_unique<TestPackageReader>(); },
       kPicImportNotSupported, "cannot record replaced entries"},
      {"the reader writes an offset one byte off", [] { return std::make_unique<WrongOffsetReader>(); },
       kPicUnknownError, "rewritten directory gives entry 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportingPackageSource source;
    TestPackageReader* reader = OpenOnDisk(source, c.makeReader(), packagePath);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(source.LoadPicture(0, 0), nullptr);
    ASSERT_TRUE(source.AddImport(bmpPath.c_str(), 0, 0));
    EXPECT_FALSE(source.ApplyImports());
    ExpectRefused(source, c.code, c.reason);
    // The source goes on with the package as it is.
    EXPECT_EQ(EntryBytes(*reader, 0), entries[0].data);
    EXPECT_EQ(EntryBytes(*reader, 2), entries[2].data);
  }
}

// ---- import files that change before the save -------------------------------

TEST_F(PackageImport, AnImageFileChangedSinceItsImportIsRefusedAtSave) {
  const std::vector<uint8_t> sprite = ShpFile(5, 5, &storedInfo);
  const std::vector<uint8_t> bmp = BmpFile(SolidImage(6, 3, 200, 100, 50));
  const std::vector<uint8_t> otherBmp = BmpFile(SolidImage(6, 3, 7, 7, 7));
  // Adds 16 zero bytes, changing the file's length.
  auto append = [](std::vector<uint8_t> bytes) {
    bytes.insert(bytes.end(), 16, 0);
    return bytes;
  };
  struct Case {
    const char* what;
    const char* name;
    std::vector<uint8_t> before, after;
    bool laterTime;
  };
  const Case cases[] = {
      {"a bitmap that grew", "new/changing.bmp", bmp, append(bmp), false},
      {"a bitmap rewritten with as many bytes", "new/changing.bmp", bmp, otherBmp, true},
      {"an SHP file stored as it is, grown", "new/changing.shp", sprite, append(sprite), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RestorePackage();
    const std::string path = scratch.WriteFile(c.name, std::string(c.before.begin(), c.before.end()));
    ImportingPackageSource source;
    ASSERT_NE(source.OpenPackage(packagePath), nullptr);
    ASSERT_NE(source.LoadPicture(0, 0), nullptr);
    ASSERT_TRUE(source.AddImport(path.c_str(), 0, 0)) << source.GetErrorText();
    const auto stamp = std::filesystem::last_write_time(path);
    scratch.WriteFile(c.name, std::string(c.after.begin(), c.after.end()));
    // The rewritten bitmap keeps its length, so its write time is moved 5 seconds later to mark it
    // as changed.
    if (c.laterTime) std::filesystem::last_write_time(path, stamp + std::chrono::seconds(5));

    // The change is caught at save, with the path in the reason, and the queued import still
    // points at the file.
    EXPECT_FALSE(source.ApplyImports());
    ExpectRefused(source, kPicImportReadFailed, path);
    EXPECT_STREQ(source.GetErrorText(), "读取导入图片失败");
    ASSERT_EQ(source.pendingImports.size(), 1u);
    EXPECT_EQ(source.pendingImports.front().path, path);
    // Imported again as it is now, it saves.
    ASSERT_TRUE(source.AddImport(path.c_str(), 0, 0)) << source.GetErrorText();
    EXPECT_TRUE(source.ApplyImports()) << source.errorDetail.ToString();
  }
}

TEST_F(PackageImport, AnShpFileStoredAsItIsMustBeTheLengthItWasImportedWith) {
  const std::vector<uint8_t> sprite = ShpFile(5, 5, &storedInfo);
  const std::string path = scratch.WriteFile("new/sprite.shp", std::string(sprite.begin(), sprite.end()));
  ImportingPackageSource source;
  ASSERT_NE(source.OpenPackage(packagePath), nullptr);
  ASSERT_NE(source.LoadPicture(0, 0), nullptr);
  ASSERT_TRUE(source.AddImport(path.c_str(), 0, 0));
  // A copy, so altering fileSize below leaves the queued import untouched.
  ImportEntry entry = source.pendingImports.front();
  EXPECT_EQ(entry.fileSize, sprite.size());
  EXPECT_EQ(entry.storedSize, static_cast<int32_t>(sprite.size()));
  PixelBuffer pixels;
  FrameHeader header;
  EXPECT_TRUE(source.LoadImportImage(entry, pixels, header, false));
  // One byte short of the recorded length, so the file on disk no longer matches. Loading fails
  // and hands back no pixels.
  entry.fileSize = sprite.size() - 1;
  EXPECT_FALSE(source.LoadImportImage(entry, pixels, header, false));
  EXPECT_EQ(source.errorCode, kPicImportReadFailed);
  EXPECT_EQ(pixels, nullptr);
}

// ---- entries stored in other forms ---------------------------------------------

// A content-detecting package source that takes imports; entry 0 is a PNG.
class ImportingDetectingSource : public CPackageFilePicSpe {
 public:
  bool SupportsImport() override { return true; }
  // Ignores the bytes: entry 0 is PNG and everything else is unknown.
  int32_t DetectFormat(uint32_t entry, const uint8_t*, uint32_t, uint32_t) override {
    return entry == 0 ? kFormatPng : kFormatUnknown;
  }
};

TEST_F(PackageImport, EntriesStoredInAnotherFormTakeNoImportNorAnyQueuedOne) {
  test::TestImage stored;
  stored.width = 4;
  stored.height = 2;
  stored.bitCount = 24;
  // PNG content encoded by the test support code, followed by the filler tail.
  const std::vector<TestEntry> pngEntries = {{"pic.png", test::EncodeTestImage(stored)},
                                             {"tail.bin", PatternBytes(300, 6)}};
  // Replaces the fixture's original, so RestorePackage and ExpectRefused work with the PNG
  // package.
  original = test::BuildTestPackage(pngEntries);
  const std::vector<uint8_t> small = BmpFile(SolidImage(4, 2, 1, 2, 3));
  const std::string smallPath = scratch.WriteFile("new/small.bmp", std::string(small.begin(), small.end()));
  // PNG entries decode through the test image decoder for the length of this test.
  ScopedCodecOverride pngDecoder{kFormatPng, test::DecodeTestImage};

  // The same package, read once through the name rule (pic.png) and once through content
  // detection.
  ImportingPackageSource byName;
  ImportingDetectingSource byContent;
  CGamePic* sources[] = {&byName, &byContent};
  for (CGamePic* source : sources) {
    SCOPED_TRACE(source == &byName ? "chosen by name" : "chosen by content");
    RestorePackage();
    TestPackageReader* reader = source == &byName
                                    ? OpenOnDisk(byName, std::make_unique<LayoutTestReader>(), packagePath)
                                    : OpenOnDisk(byContent, std::make_unique<LayoutTestReader>(), packagePath);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(source->LoadPicture(0, 0), nullptr) << source->errorDetail.ToString();

    EXPECT_FALSE(source->AddImport(smallPath.c_str(), 0, 0));
    EXPECT_EQ(source->errorCode, kPicImportNotSupported);
    EXPECT_STREQ(source->GetErrorText(), "此格式图片不支持导入");
    EXPECT_TRUE(source->pendingImports.empty());

    // An import queued some other way is refused at save as well.
    ImportEntry queued;
    // Queued directly, with sizes equal to the entry's, which bypasses AddImport's checks.
    queued.path = smallPath;
    queued.formatId = kFormatBmp;
    queued.storedSize = queued.size = static_cast<int32_t>(reader->EntrySize(0));
    queued.fileSize = small.size();
    source->pendingImports.push_back(queued);
    EXPECT_FALSE(source->ApplyImports());
    // The save checks the entry's form again and refuses with a reason containing "cannot write".
    ExpectRefused(*source, kPicImportNotSupported, "cannot write");
    // Cleared so the source holds nothing pending.
    source->pendingImports.clear();
  }
}

TEST_F(PackageImport, EntriesOfBareRowsTakeTheImportedRows) {
  // Two 24-byte entries of bare rows, the second one compressed, plus the filler tail.
  const std::vector<TestEntry> rawEntries = {{"frame.raw", PatternBytes(24, 3)},
                                             {"packed.raw", PatternBytes(24, 4), true},
                                             {"tail.bin", PatternBytes(300, 6)}};
  original = test::BuildTestPackage(rawEntries);
  RestorePackage();
  const std::vector<uint8_t> small = BmpFile(SolidImage(4, 2, 1, 2, 3));
  const std::string smallPath = scratch.WriteFile("new/small.bmp", std::string(small.begin(), small.end()));
  // .raw pictures decode through DecodeRawRows for this test.
  ScopedCodecOverride rawDecoder{kFormatDib, DecodeRawRows};

  ImportingPackageSource source;
  LayoutTestReader* reader = source.OpenPackage(packagePath);
  ASSERT_NE(reader, nullptr);
  // Both .raw entries are pictures; tail.bin is not.
  ASSERT_EQ(source.pictureCount, 2u);
  ASSERT_NE(source.LoadPicture(0, 0), nullptr);
  // Not without the class saying so.
  EXPECT_FALSE(source.AddImport(smallPath.c_str(), 0, 0));
  EXPECT_EQ(source.errorCode, kPicImportNotSupported);

  source.rawRows = true;
  ASSERT_NE(source.LoadPicture(1, 0), nullptr);
  EXPECT_FALSE(source.AddImport(smallPath.c_str(), 1, 0));  // packed: the rows would not read back
  EXPECT_EQ(source.errorCode, kPicImportNotSupported);

  ASSERT_NE(source.LoadPicture(0, 0), nullptr);
  ASSERT_TRUE(source.AddImport(smallPath.c_str(), 0, 0)) << source.GetErrorText();
  ASSERT_TRUE(source.ApplyImports()) << source.errorDetail.ToString();
  std::vector<uint8_t> rows;
  // The expected entry is eight pixels of blue 1, green 2, red 3, 24 bytes in all, replacing the
  // 24-byte pattern in place.
  for (int k = 0; k < 8; ++k) rows.insert(rows.end(), {1, 2, 3});
  LayoutTestReader reopened;
  ASSERT_TRUE(reopened.Open(packagePath.c_str(), FSO_READ));
  EXPECT_EQ(EntryBytes(reopened, 0), rows);
  EXPECT_EQ(EntryBytes(reopened, 1), rawEntries[1].data);
  EXPECT_EQ(EntryBytes(reopened, 2), rawEntries[2].data);
}

// Writes its frame a little outside the room the save reserved for it.
class SpillingSource : public ImportingPackageSource {
 public:
  enum class Spill { PastTheEnd, BeforeTheStart, ResizesTheFile };
  // Takes the room's offset and size from the source, then breaks the write in one of three ways.
  // Each write itself reports success, so only a check after the write can catch it.
  bool WriteImport(const uint8_t*, const FrameHeader&, const ImportEntry& entry) override {
    const auto picture = static_cast<uint32_t>(entry.picture);
    const uint64_t offset = GetFrameDataOffset(picture, entry.frame);
    const uint32_t size = GetFrameDataSize(picture, entry.frame);
    const std::vector<uint8_t> bytes(size + 1, 0xEE);
    CAbstractFile& file = *reader->file;
    switch (spill) {
      case Spill::PastTheEnd:
        // size + 1 bytes from the room's start, so one byte lands past the room.
        return file.SeekBegin64(static_cast<int64_t>(offset)) && file.WriteExact(bytes.data(), size + 1);
      case Spill::BeforeTheStart:
        // size bytes from one byte before the room. The byte before the room is overwritten, and
        // the room's last byte is not.
        return file.SeekBegin64(static_cast<int64_t>(offset) - 1) && file.WriteExact(bytes.data(), size);
      case Spill::ResizesTheFile:
        // Grows the file by one byte, then fills the room exactly.
        return file.SetSize64(file.GetSize64() + 1) && file.SeekBegin64(static_cast<int64_t>(offset)) &&
               file.WriteExact(bytes.data(), size);
    }
    return false;
  }
  Spill spill = Spill::PastTheEnd;
};

TEST_F(PackageImport, AFrameThatDoesNotFitItsRoomIsRefused) {
  const std::vector<TestEntry> rawEntries = {{"frame.raw", PatternBytes(24, 3)}, {"tail.bin", PatternBytes(300, 6)}};
  original = test::BuildTestPackage(rawEntries);
  const std::vector<uint8_t> small = BmpFile(SolidImage(4, 2, 1, 2, 3));
  const std::string smallPath = scratch.WriteFile("new/small.bmp", std::string(small.begin(), small.end()));
  ScopedCodecOverride rawDecoder{kFormatDib, DecodeRawRows};
  for (SpillingSource::Spill spill : {SpillingSource::Spill::PastTheEnd, SpillingSource::Spill::BeforeTheStart,
                                      SpillingSource::Spill::ResizesTheFile}) {
    SCOPED_TRACE(static_cast<int>(spill));
    RestorePackage();
    SpillingSource source;
    source.rawRows = true;
    source.spill = spill;
    ASSERT_NE(source.OpenPackage(packagePath), nullptr);
    ASSERT_NE(source.LoadPicture(0, 0), nullptr);
    ASSERT_TRUE(source.AddImport(smallPath.c_str(), 0, 0));
    EXPECT_FALSE(source.ApplyImports());
    // Every spill is refused with kPicImportWidth and a reason containing "does not fit", and the
    // package is left as it was.
    ExpectRefused(source, kPicImportWidth, "does not fit");
  }
}

}  // namespace
}  // namespace zentrova
