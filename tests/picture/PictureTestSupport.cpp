/*
 * Writes and reads a small image format with a 16-byte header for the picture tests, and serves it
 * through a picture source. EncodeTestImage lays out the header and then the row bytes of every
 * frame. ReadTestHeader turns such a header into a FrameHeader with a grey palette, validates it
 * and returns the absolute offset of one frame's rows. DecodeTestImage copies those rows into a
 * new buffer; DecodeTestImageInPlace records only that offset when the source is a memory file.
 * TestPic loads each entry through one of the base decode paths.
 */
#include "picture/PictureTestSupport.h"

#include <cstring>

#include "core/ByteReader.h"
#include "file/MemoryFile.h"

namespace zentrova::test {

uint64_t TestImage::ImageBytes() const {
  // Each row is padded to 4 bytes and a negative height counts by its size, with the product taken
  // in 64 bits. For the default image, a stride of 4 times 3 rows gives 12 bytes.
  return uint64_t{RowStride(width, bitCount)} * static_cast<uint64_t>(AbsHeight(height));
}

std::vector<uint8_t> EncodeTestImage(const TestImage& image) {
  const uint64_t frameBytes = image.ImageBytes();
  // Despite its name, this is the payload length in bytes. The pattern fills every frame (12 x 1 =
  // 12 by default), while given pixels are written as they are, whatever the header fields say.
  const size_t rows = image.pixels.empty() ? static_cast<size_t>(frameBytes * image.frames) : image.pixels.size();
  std::vector<uint8_t> out(kTestImageHeader + rows);
  StoreU32le(&out[0], static_cast<uint32_t>(image.width));
  StoreU32le(&out[4], static_cast<uint32_t>(image.height));
  StoreU16le(&out[8], image.bitCount);
  StoreU16le(&out[10], image.frames);
  StoreU32le(&out[12], image.compression);
  for (size_t k = 0; k < rows; ++k) {
    // Byte k belongs to frame k / frameBytes at offset k % frameBytes. With 12-byte frames, k = 13
    // gives 64 + 1 = 65, and the cast wraps larger values.
    out[kTestImageHeader + k] =
        image.pixels.empty() ? static_cast<uint8_t>((k / frameBytes) * 64 + k % frameBytes) : image.pixels[k];
  }
  return out;
}

namespace {

// Reads the header into the frame header; the byte offset of the frame's
// rows inside the source, or 0 on failure (failure recorded).
uint64_t ReadTestHeader(CAbstractFile& source, uint64_t start, uint32_t size, FrameHeader& header, int32_t frame,
                        uint32_t* frameCount, uint64_t& imageBytes) {
  if (frameCount != nullptr) *frameCount = 1;
  uint8_t bytes[kTestImageHeader];
  if (size < kTestImageHeader || !source.SeekBegin64(static_cast<int64_t>(start)) ||
      !source.ReadExact(bytes, sizeof bytes)) {
    ReportFailureAt("TEST", start, "header cut short");
    return 0;
  }
  ByteReader r(bytes, sizeof bytes, start);
  ResetHeader(header);
  header.bmiHeader.biWidth = r.i32le();
  header.bmiHeader.biHeight = r.i32le();
  header.bmiHeader.biBitCount = r.u16le();
  const uint16_t frames = r.u16le();
  header.bmiHeader.biCompression = r.u32le();
  imageBytes = ComputeImageSize(header);
  // Other compressions get the plain row size stored, since the reset left biSizeImage at 0 and
  // validation rejects an RLE8 header without a size. An RLE8 header of 4 x 3 at 8 bits gets 12.
  if (header.bmiHeader.biCompression != BI_RGB && header.bmiHeader.biCompression != BI_BITFIELDS) {
    header.bmiHeader.biSizeImage =
        static_cast<uint32_t>(uint64_t{RowStride(header.bmiHeader.biWidth, header.bmiHeader.biBitCount)} *
                              static_cast<uint64_t>(AbsHeight(header.bmiHeader.biHeight)));
    imageBytes = header.bmiHeader.biSizeImage;
  }
  if (header.bmiHeader.biBitCount <= 8) {
    const uint32_t count = PaletteCount(header);
    for (uint32_t i = 0; i < count; ++i) {
      header.bmiColors[i] = RGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    }
  }
  if (!IsValidHeader(header)) {
    ReportFailureAt("TEST", start, "invalid header");
    return 0;
  }
  if (frameCount != nullptr) *frameCount = frames;
  if (frame < 0 || frame >= frames) {
    ReportFailure("TEST", "no such frame");
    return 0;
  }
  // All frames must fit inside the entry: two 12-byte frames need 16 + 24 = 40 bytes.
  if (kTestImageHeader + uint64_t{frames} * imageBytes > size) {
    ReportFailureAt("TEST", start + size, "rows cut short");
    return 0;
  }
  // Frame 1 of 12-byte frames in an entry at 100 starts at 100 + 16 + 12 = 128. This offset is
  // never 0, so callers can take 0 as failure.
  return start + kTestImageHeader + static_cast<uint64_t>(frame) * imageBytes;
}

}  // namespace

int DecodeTestImage(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
                    int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  uint64_t imageBytes = 0;
  const uint64_t rows = ReadTestHeader(source, start, size, header, frame, frameCount, imageBytes);
  if (rows == 0) return 0;
  if (record != nullptr && record->headerOnly) return 1;
  PixelBuffer buffer = AllocatePixels(imageBytes);
  if (!buffer || !source.SeekBegin64(static_cast<int64_t>(rows)) ||
      !source.ReadExact(buffer.get(), static_cast<uint32_t>(imageBytes))) {
    ReportFailure("TEST", "rows unreadable");
    return 0;
  }
  pixels.buffer = std::move(buffer);
  return 1;
}

int DecodeTestImageInPlace(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels,
                           FrameHeader& header, int32_t frame, uint32_t* frameCount, FrameRecord* record) {
  if (dynamic_cast<CMemoryFileBase*>(&source) == nullptr) {
    return DecodeTestImage(source, start, size, pixels, header, frame, frameCount, record);
  }
  uint64_t imageBytes = 0;
  const uint64_t rows = ReadTestHeader(source, start, size, header, frame, frameCount, imageBytes);
  if (rows == 0) return 0;
  // Instead of a buffer, the caller gets the absolute offset of the frame's rows and the
  // kDecodedInPlace result; a header-only request is not handled apart here.
  pixels.inPlaceStart = rows;
  return kDecodedInPlace;
}

void TestPic::CreateReader() {
  if (!reader && makeReader) reader = makeReader();
  CGamePic::CreateReader();
}

PixelBuffer TestPic::LoadPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount) return nullptr;
  BeginPicture(picture, frame, static_cast<int32_t>(picture));
  if (fromMemory) return DecodeEntryData(picture, formatId, frame, &frameCount, nullptr);
  return DecodeEntry(formatId, reader->EntrySize(picture), reader->EntryOffset(picture), frame, &frameCount, nullptr);
}

uint64_t TestPic::GetFrameDataOffset(uint32_t picture, int32_t frame) {
  // Skips the 16-byte header and the earlier frames. With frameBytes 12, frame 2 lies 16 + 24 = 40
  // bytes past the entry's data offset.
  return CGamePic::GetFrameDataOffset(picture, frame) + kTestImageHeader + uint64_t{frameBytes} * uint32_t(frame);
}

uint32_t TestPic::GetFrameDataSize(uint32_t, int32_t) { return frameBytes; }

TestPackageReader* OpenTestPackage(TestPic& pic, const std::vector<TestEntry>& entries) {
  auto reader = std::make_unique<TestPackageReader>();
  // The raw pointer is taken before ownership moves to pic, and it stays usable while pic holds
  // the reader.
  TestPackageReader* raw = reader.get();
  if (!raw->OpenImage(BuildTestPackage(entries))) return nullptr;
  pic.reader = std::move(reader);
  pic.Fail(kPicOk);
  pic.Init(nullptr);
  return raw;
}

}  // namespace zentrova::test
