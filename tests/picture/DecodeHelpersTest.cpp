// The decode helpers: DecodeEntry (from a window on the file),
// DecodeEntryData (through memory) and DecodeBuffer (from the caller's
// buffer).
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Limits.h"
#include "file/FileSystem.h"
#include "picture/GamePic.h"
#include "picture/PictureTestSupport.h"

namespace zentrova {
namespace {

using test::EncodeTestImage;
using test::TestEntry;
using test::TestImage;
using test::TestPic;

// The fixture binds DecodeTestImage to this id, and the silent-failure case expects the fallback
// message to name "format id 40".
constexpr int32_t kTestFormat = 40;  // a game id without a decoder of its own yet

// What the spy decoder saw of its source.
struct SpyRecord {
  std::string entryName;
  // Stays false when the source has no owner, because the lookup below is then skipped.
  bool siblingOpened = false;
  // Copied from the record the helper passes in; stays null when no record is given.
  const RGBQUAD* palette = nullptr;
  // Tests that expect a refusal check this is still 0, which proves the helper stopped before
  // reaching the decoder.
  int calls = 0;
};
// Reset by SetUp and again at each loop pass, so one route's observations cannot leak into the
// next.
SpyRecord g_spy;

// Records what the helper exposed to the decoder, then delegates to the normal test decoder so the
// decode still succeeds.
int SpyDecoder(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
               int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  ++g_spy.calls;
  const char* name = source.info ? source.info->GetName() : nullptr;
  g_spy.entryName = name != nullptr ? name : "<none>";
  // The package stores the file as "sibling.pal", so the test expects a true here even though this
  // asks for the name in upper case.
  if (source.owner != nullptr) g_spy.siblingOpened = source.owner->OpenFile("SIBLING.PAL", 0) != nullptr;
  // Reads the palette while the call is running, because afterwards the record no longer holds it.
  g_spy.palette = record != nullptr ? record->externalPalette : nullptr;
  return test::DecodeTestImage(source, start, size, pixels, header, frame, frameCount, record);
}

// Reports a reason at offset 7 before failing; the case table expects exactly that reason and
// offset to reach errorDetail.
int ReportingFailure(CAbstractFile&, uint64_t, uint32_t, DecodedPixels&, FrameHeader&, int32_t, uint32_t*,
                     FrameRecord*) {
  ReportFailureAt("TEST", 7, "broken header");
  return 0;
}
// Fails without reporting anything, so the helper must supply its own message naming the format
// id.
int SilentFailure(CAbstractFile&, uint64_t, uint32_t, DecodedPixels&, FrameHeader&, int32_t, uint32_t*, FrameRecord*) {
  return 0;
}
// The 1234 carried by the DataError is expected to become errorDetail.offset, with hasOffset set.
int ThrowsDataError(CAbstractFile&, uint64_t, uint32_t, DecodedPixels&, FrameHeader&, int32_t, uint32_t*,
                    FrameRecord*) {
  throw DataError(1234, "unexpected end of data");
}
// Expected to turn into code 20 with the reason "out of memory" and no offset.
int ThrowsBadAlloc(CAbstractFile&, uint64_t, uint32_t, DecodedPixels&, FrameHeader&, int32_t, uint32_t*, FrameRecord*) {
  throw std::bad_alloc();
}
// Claims success but leaves pixels empty, which the helper must treat as a failure.
int SuccessWithoutPixels(CAbstractFile&, uint64_t, uint32_t, DecodedPixels&, FrameHeader&, int32_t, uint32_t*,
                         FrameRecord*) {
  return 1;
}
// Allocates pixels and returns 7. Neither 0, 1 nor kDecodedInPlace is returned, so the allocation
// alone must not count as success.
int StrangeResult(CAbstractFile&, uint64_t, uint32_t, DecodedPixels& pixels, FrameHeader&, int32_t, uint32_t*,
                  FrameRecord*) {
  pixels.buffer = AllocatePixels(4);
  return 7;
}

class PictureDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    g_spy = SpyRecord{};
    pic.formatId = kTestFormat;
  }
  // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions that
  // return void.
  test::TestPackageReader* Open(const std::vector<TestEntry>& entries) {
    test::TestPackageReader* reader = test::OpenTestPackage(pic, entries);
    EXPECT_NE(reader, nullptr);
    return reader;
  }
  // Decodes picture `p` by the route under test.
  PixelBuffer Decode(uint32_t p, int32_t frame = 0, const RGBQUAD* palette = nullptr) {
    // The entry index is set equal to the picture index. BeginPicture also resets the per-picture
    // record, including frameCount and the canvas, before either route runs.
    pic.BeginPicture(p, frame, static_cast<int32_t>(p));
    // The memory route looks the entry up by index. The file route below instead takes the entry's
    // size and offset from the reader.
    if (pic.fromMemory) return pic.DecodeEntryData(p, pic.formatId, frame, &pic.frameCount, palette);
    return pic.DecodeEntry(pic.formatId, pic.reader->EntrySize(p), pic.reader->EntryOffset(p), frame, &pic.frameCount,
                           palette);
  }

  // Lives for the whole fixture. Tests stack further overrides inside their own scope, and the spy
  // tests rely on the innermost one being used.
  ScopedCodecOverride codec{kTestFormat, test::DecodeTestImage};
  TestPic pic;
};

TEST_F(PictureDecode, BothRoutesDecodeFramesAndSetTheCanvas) {
  TestImage image;
  image.width = 5;
  // A negative height marks a top-down image, so the canvas height is expected to be 2, its
  // absolute value.
  image.height = -2;
  image.frames = 3;
  const std::vector<uint8_t> bytes = EncodeTestImage(image);
  for (bool fromMemory : {false, true}) {
    SCOPED_TRACE(fromMemory ? "DecodeEntryData" : "DecodeEntry");
    // The entry is packed only for the memory route, so DecodeEntryData has to unpack it. The
    // package is reopened on each pass.
    Open({{"a", bytes, /*compressed=*/fromMemory}});
    pic.fromMemory = fromMemory;
    PixelBuffer pixels = Decode(0, 2);
    ASSERT_NE(pixels, nullptr) << pic.errorDetail.ToString();
    EXPECT_EQ(pic.errorCode, kPicOk);
    EXPECT_EQ(pic.frameCount, 3u);
    EXPECT_EQ(pic.bitmapInfo.bmiHeader.biWidth, 5);
    EXPECT_EQ(pic.bitmapInfo.bmiHeader.biHeight, -2);
    // Frame 2 starts at byte 2 x 16 of the rows.
    EXPECT_EQ(std::memcmp(pixels.get(), bytes.data() + test::kTestImageHeader + 32, 16), 0);
    EXPECT_EQ(pic.frameRecord.canvasWidth, 5);
    EXPECT_EQ(pic.frameRecord.canvasHeight, 2);
  }
}

TEST_F(PictureDecode, ACanvasAlreadySetStays) {
  Open({{"a", EncodeTestImage(TestImage{})}});
  pic.BeginPicture(0, 0, 0);
  // Set after BeginPicture, which zeroes the canvas. The decode then fills only the missing height
  // (3, from the default image) and keeps 640.
  pic.frameRecord.canvasWidth = 640;
  PixelBuffer pixels =
      pic.DecodeEntry(kTestFormat, pic.reader->EntrySize(0), pic.reader->EntryOffset(0), 0, &pic.frameCount, nullptr);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pic.frameRecord.canvasWidth, 640);
  EXPECT_EQ(pic.frameRecord.canvasHeight, 3);
}

TEST_F(PictureDecode, DecoderReachesTheEntryNameSiblingsAndPalette) {
  ScopedCodecOverride spy(kTestFormat, SpyDecoder);
  // Only the pointer identity matters, so a zero-filled static table is enough.
  static const RGBQUAD palette[256] = {};
  for (bool fromMemory : {false, true}) {
    SCOPED_TRACE(fromMemory ? "DecodeEntryData" : "DecodeEntry");
    g_spy = SpyRecord{};
    // The sibling is entry 0 and the sprite entry 1, which is why Decode(1, ...) is called.
    Open({{"sibling.pal", {1, 2, 3}}, {"Sprite.raw", EncodeTestImage(TestImage{}), fromMemory}});
    pic.fromMemory = fromMemory;
    ASSERT_NE(Decode(1, 0, palette), nullptr) << pic.errorDetail.ToString();
    EXPECT_EQ(g_spy.calls, 1);
    EXPECT_EQ(g_spy.entryName, "Sprite.raw");
    EXPECT_TRUE(g_spy.siblingOpened);
    EXPECT_EQ(g_spy.palette, palette);
    // The palette is lent for the call only.
    EXPECT_EQ(pic.frameRecord.externalPalette, nullptr);
  }
}

TEST_F(PictureDecode, EmptyEntriesAreNeverDecoded) {
  ScopedCodecOverride spy(kTestFormat, SpyDecoder);
  Open({{"empty", {}}});
  // A size of zero is refused before anything is read.
  EXPECT_EQ(pic.DecodeEntry(kTestFormat, 0, 0, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(pic.errorCode, kPicEmptyEntry);
  EXPECT_STREQ(pic.GetErrorText(), "零字节空白文件");
  pic.errorCode = kPicOk;
  EXPECT_EQ(pic.DecodeEntryData(0, kTestFormat, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(pic.errorCode, kPicEmptyEntry);
  pic.errorCode = kPicOk;
  EXPECT_EQ(pic.DecodeEntryData(5, kTestFormat, 0, nullptr, nullptr), nullptr);  // no such entry
  EXPECT_EQ(pic.errorCode, kPicEmptyEntry);
  pic.errorCode = kPicOk;
  // The 4-byte buffer is ignored: the size argument of 0 alone makes the input empty.
  EXPECT_EQ(pic.DecodeBuffer(AllocatePixels(4), 0, kTestFormat, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(pic.errorCode, kPicEmptyEntry);
  // The same count of 0 covers all four calls, so none of the three helpers reached the decoder.
  EXPECT_EQ(g_spy.calls, 0);
}

TEST_F(PictureDecode, EntryUnpackingBeyondTwentyMiBIsRefusedBeforeReading) {
  // 25 << 20 is 26,214,400 bytes, well over the limit.
  std::vector<uint8_t> big(25u << 20, 0x11);
  test::TestPackageReader* reader = Open({{"big", big, /*compressed=*/true}});
  ASSERT_NE(reader, nullptr);
  ASSERT_EQ(reader->EntryUnpackedSize(0), 25u << 20);
  EXPECT_EQ(pic.DecodeEntryData(0, kTestFormat, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(pic.errorCode, kPicTooLarge);
  EXPECT_STREQ(pic.GetErrorText(), "图像数据过大（超过20M）");
  // The declared unpacked size is enough to refuse the entry, so unpackCalls stays 0.
  EXPECT_EQ(reader->unpackCalls, 0);
}

TEST_F(PictureDecode, EntryWhoseDecoderSizesItsOutputIsStoppedAtTwentyMiB) {
  TestEntry entry{"big", std::vector<uint8_t>((20u << 20) + 1, 0x22), /*compressed=*/true};
  // With no declared size, the limit must be enforced while unpacking. (20 << 20) + 1 = 20,971,521
  // is one byte over.
  entry.declareUnpackedSize = false;
  Open({entry});
  EXPECT_EQ(pic.DecodeEntryData(0, kTestFormat, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(pic.errorCode, kPicTooLarge);
}

TEST_F(PictureDecode, EntryOfExactlyTwentyMiBIsRead) {
  // 20 MiB of rows: 4096 x 1280 at 32 bits.
  TestImage image;
  image.width = 4096;
  image.height = 1280;
  image.bitCount = 32;
  image.pixels.assign(20u << 20, 0x33);
  std::vector<uint8_t> bytes = EncodeTestImage(image);
  bytes.resize(limits::kMaxDecodedEntry);  // cut to 20 MiB: the decoder fails, but only after reading
  Open({{"exact", bytes, /*compressed=*/true}});
  EXPECT_EQ(pic.DecodeEntryData(0, kTestFormat, 0, nullptr, nullptr), nullptr);
  // The decoder's own reason shows that an entry of exactly the limit passed the size check and
  // was handed to the decoder.
  EXPECT_EQ(pic.errorCode, kPicUnsupported);
  EXPECT_EQ(pic.errorDetail.what, "rows cut short");
}

TEST_F(PictureDecode, NonPictureIdsNameTheirKind) {
  Open({{"a", EncodeTestImage(TestImage{})}});
  const std::vector<uint8_t> bytes = EncodeTestImage(TestImage{});
  for (int32_t id = 141; id <= 152; ++id) {
    // Worked through: ids 141 to 150 give 22 to 31 (for example, 145 gives 26), 151 gives 21 and
    // 152 gives 20.
    const int32_t expected = id <= 150 ? 22 + (id - 141) : (id == 151 ? 21 : 20);
    // The helpers refuse these ids by the id alone, so every route returns null without decoding.
    EXPECT_EQ(pic.DecodeEntry(id, pic.reader->EntrySize(0), 0, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(pic.errorCode, expected) << id;
    pic.errorCode = kPicOk;
    EXPECT_EQ(pic.DecodeEntryData(0, id, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(pic.errorCode, expected) << id;
    pic.errorCode = kPicOk;
    // The buffer is left unfilled, since its contents never matter for these ids.
    PixelBuffer buffer = AllocatePixels(bytes.size());
    EXPECT_EQ(pic.DecodeBuffer(std::move(buffer), static_cast<uint32_t>(bytes.size()), id, 0, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(pic.errorCode, expected) << id;
  }
  // A size of 1 avoids the empty-entry refusal, so the id decides the error text.
  pic.DecodeEntry(141, 1, 0, 0, nullptr, nullptr);
  EXPECT_STREQ(pic.GetErrorText(), "MPG文件");
  pic.DecodeEntry(151, 1, 0, 0, nullptr, nullptr);
  EXPECT_STREQ(pic.GetErrorText(), "未知的图片格式");
  pic.DecodeEntry(12, 1, 0, 0, nullptr, nullptr);  // a picture id whose decoder is not built
  EXPECT_EQ(pic.errorCode, kPicUnsupported);
}

TEST_F(PictureDecode, DecoderFailuresGiveCode20WithTheirReason) {
  struct Case {
    const char* name;
    DecoderFn decoder;
    const char* what;
    bool hasOffset;
    uint64_t offset;
  } cases[] = {
      {"reported", ReportingFailure, "broken header", true, 7},
      {"silent", SilentFailure, "the decoder of format id 40 failed", false, 0},
      {"data error", ThrowsDataError, "unexpected end of data", true, 1234},
      {"bad_alloc", ThrowsBadAlloc, "out of memory", false, 0},
      {"no pixels", SuccessWithoutPixels, "decoder reported success without pixels", false, 0},
      {"unknown result", StrangeResult, "decoder returned an unknown result", false, 0},
  };
  const std::vector<uint8_t> bytes = EncodeTestImage(TestImage{});
  Open({{"a", bytes}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedCodecOverride failing(kTestFormat, c.decoder);
    // A stale report from an earlier operation. The silent case expects the generic message, which
    // proves the helper does not pick up this leftover reason.
    ReportFailure("EARLIER", "left over from another operation");
    EXPECT_EQ(pic.DecodeEntry(kTestFormat, pic.reader->EntrySize(0), 0, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(pic.errorCode, kPicUnsupported);
    EXPECT_EQ(pic.errorDetail.what, c.what);
    EXPECT_EQ(pic.errorDetail.hasOffset, c.hasOffset);
    if (c.hasOffset) {
      EXPECT_EQ(pic.errorDetail.offset, c.offset);
    }

    pic.errorCode = kPicOk;
    PixelBuffer buffer = AllocatePixels(bytes.size());
    // DecodeBuffer takes ownership of the buffer through the move, so a fresh copy is made for
    // each case.
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    EXPECT_EQ(
        pic.DecodeBuffer(std::move(buffer), static_cast<uint32_t>(bytes.size()), kTestFormat, 0, nullptr, nullptr),
        nullptr);
    EXPECT_EQ(pic.errorCode, kPicUnsupported);
    EXPECT_EQ(pic.errorDetail.what, c.what);
  }
}

TEST_F(PictureDecode, MissingFrameOfAMultiFrameFileFails) {
  TestImage image;
  image.frames = 2;
  Open({{"a", EncodeTestImage(image)}});
  // Only frames 0 and 1 exist, so asking for frame 2 must fail with the decoder's reason.
  EXPECT_EQ(Decode(0, 2), nullptr);
  EXPECT_EQ(pic.errorCode, kPicUnsupported);
  EXPECT_EQ(pic.errorDetail.what, "no such frame");
}

TEST_F(PictureDecode, EntryBeyondTheEndOfTheFileIsNotDecoded) {
  ScopedCodecOverride spy(kTestFormat, SpyDecoder);
  Open({{"a", EncodeTestImage(TestImage{})}});
  const uint64_t fileSize = pic.reader->file->GetSize64();
  // The window starts 50 bytes before the end but is 100 bytes long, so it runs 50 past the end.
  // It is refused as a read failure before the decoder runs.
  EXPECT_EQ(pic.DecodeEntry(kTestFormat, 100, fileSize - 50, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(pic.errorCode, kPicReadFailed);
  EXPECT_EQ(g_spy.calls, 0);
}

TEST_F(PictureDecode, HeaderOnlyDecodeGivesTheHeaderWithoutPixels) {
  TestImage image;
  image.width = 7;
  Open({{"a", EncodeTestImage(image)}});
  pic.BeginPicture(0, 0, 0);
  pic.frameRecord.headerOnly = true;
  // In header-only mode a null return with kPicOk is not an error: the header is filled, but no
  // pixels are produced.
  EXPECT_EQ(pic.DecodeEntry(kTestFormat, pic.reader->EntrySize(0), pic.reader->EntryOffset(0), 0, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(pic.errorCode, kPicOk);
  EXPECT_EQ(pic.bitmapInfo.bmiHeader.biWidth, 7);
}

TEST_F(PictureDecode, InPlaceDecodeMovesThePixelsToTheFrontOfTheInput) {
  ScopedCodecOverride inPlace(kTestFormat, test::DecodeTestImageInPlace);
  TestImage image;
  image.frames = 2;
  const std::vector<uint8_t> bytes = EncodeTestImage(image);
  PixelBuffer buffer = AllocatePixels(bytes.size());
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  // The raw pointer is kept to show that the result reuses the input allocation.
  const uint8_t* input = buffer.get();
  uint32_t frames = 0;
  PixelBuffer pixels =
      pic.DecodeBuffer(std::move(buffer), static_cast<uint32_t>(bytes.size()), kTestFormat, 1, &frames, nullptr);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels.get(), input);  // the input buffer itself
  EXPECT_EQ(frames, 2u);
  EXPECT_EQ(pic.errorCode, kPicOk);
  // Frame 1 and everything after it, now at the start.
  const size_t frame1 = test::kTestImageHeader + 12;
  EXPECT_EQ(std::memcmp(pixels.get(), bytes.data() + frame1, bytes.size() - frame1), 0);
  EXPECT_EQ(pic.frameRecord.canvasWidth, 4);
}

int InPlaceBeyondEnd(CAbstractFile&, uint64_t, uint32_t size, DecodedPixels& pixels, FrameHeader&, int32_t, uint32_t*,
                     FrameRecord*) {
  // Widened before adding, so a size at the uint32_t maximum cannot wrap back into range.
  pixels.inPlaceStart = uint64_t{size} + 1;
  return kDecodedInPlace;
}

TEST_F(PictureDecode, InPlaceResultsMustPointInsideAMemorySource) {
  ScopedCodecOverride beyond(kTestFormat, InPlaceBeyondEnd);
  // An 8-byte buffer with a claimed start of 9 lies outside the input, so it must be refused.
  EXPECT_EQ(pic.DecodeBuffer(AllocatePixels(8), 8, kTestFormat, 0, nullptr, nullptr), nullptr);
  EXPECT_EQ(pic.errorCode, kPicUnsupported);

  // A window on the file has no memory to leave pixels in.
  Open({{"a", EncodeTestImage(TestImage{})}});
  auto windowInPlace = [](CAbstractFile&, uint64_t start, uint32_t, DecodedPixels& pixels, FrameHeader&, int32_t,
                          uint32_t*, FrameRecord*) -> int {
    // The start lies inside the entry, yet the result is still refused, because a file window has
    // no buffer that could hold the pixels.
    pixels.inPlaceStart = start;
    return kDecodedInPlace;
  };
  ScopedCodecOverride window(kTestFormat, windowInPlace);
  EXPECT_EQ(pic.DecodeEntry(kTestFormat, pic.reader->EntrySize(0), pic.reader->EntryOffset(0), 0, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(pic.errorCode, kPicUnsupported);
}

TEST_F(PictureDecode, DecodeBufferWorksWithoutAnOpenFile) {
  const std::vector<uint8_t> bytes = EncodeTestImage(TestImage{});
  PixelBuffer buffer = AllocatePixels(bytes.size());
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  // No package was opened, so this route needs no reader at all.
  PixelBuffer pixels =
      pic.DecodeBuffer(std::move(buffer), static_cast<uint32_t>(bytes.size()), kTestFormat, 0, nullptr, nullptr);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pic.errorCode, kPicOk);
  EXPECT_EQ(pixels[0], bytes[test::kTestImageHeader]);
}

}  // namespace
}  // namespace zentrova
