/*
 * Provides helpers for the output tests. MakeFrame builds deterministic frames at every bit depth,
 * EncodeFrame runs an encoder into memory, and ExpectedRgba computes the RGBA those frames should
 * decode to. Results are checked by running external Pillow and ImageMagick `identify` processes,
 * by splitting PNG/MNG-style chunk streams, and by byte-wise comparison. A private frame format
 * ties the fake picture source to the codec path: Serialize packs a PictureFrame and its frame
 * count into bytes, and ExportTestPic::LoadPicture feeds those bytes to DecodeBuffer under
 * kTestFrameFormat. DecodeTestFrame unpacks them wherever a test has routed that format to it.
 */
#include "output/OutputTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/AbstractFile.h"
#include "file/MemoryFile.h"
#include "picture/ShpInfo.h"
#include "platform/NativeFile.h"
#include "platform/Process.h"

namespace zentrova::outtest {

namespace {

uint8_t Clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Scales x in [0, n) to [0, top].
int Ramp(int x, int n, int top) { return n > 1 ? x * top / (n - 1) : 0; }

// Bits are ORed into place, so the row must start zeroed; MakeFrame's zero-filled pixels guarantee
// this. At 4 bits an even x takes the high nibble. At 1 bit (the else branch) the leftmost pixel
// is bit 7.
void PutIndex(uint8_t* row, int x, uint16_t bits, uint32_t index) {
  if (bits == 8) {
    row[x] = static_cast<uint8_t>(index);
  } else if (bits == 4) {
    const int shift = (x % 2 == 0) ? 4 : 0;
    row[x / 2] = static_cast<uint8_t>(row[x / 2] | (index & 0xF) << shift);
  } else {
    const int shift = 7 - x % 8;
    row[x / 8] = static_cast<uint8_t>(row[x / 8] | (index & 1) << shift);
  }
}

// Reads back exactly the layout PutIndex writes: high nibble first at 4 bits, most significant bit
// first at 1 bit.
uint32_t GetIndex(const uint8_t* row, int x, uint16_t bits) {
  if (bits == 8) return row[x];
  if (bits == 4) return (row[x / 2] >> ((x % 2 == 0) ? 4 : 0)) & 0xF;
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

// Widens a 5-bit channel to 8 bits the way a given decoder would. For c = 31: Replicate gives
// 248|7 = 255, Shift gives 248 and Scale gives 255. For c = 16: Replicate gives 132, Shift 128 and
// Scale 131.
uint8_t Wide(uint32_t c, Expectation::Wide16 how) {
  switch (how) {
    case Expectation::Wide16::Replicate:
      return static_cast<uint8_t>((c << 3) | (c >> 2));
    case Expectation::Wide16::Shift:
      return static_cast<uint8_t>(c << 3);
    case Expectation::Wide16::Scale:
      return static_cast<uint8_t>(c * 255 / 31);
  }
  return 0;
}

// Prints one key=value line per property and always exits 0. A missing Pillow is reported as
// "unavailable=" and an unreadable file as "error=", so the caller learns everything from stdout.
// Pixels come out as RGBA hex.
const char kPillowScript[] = R"(import sys
try:
    from PIL import Image
except Exception as e:
    print("unavailable=" + str(e))
    sys.exit(0)
try:
    im = Image.open(sys.argv[1])
    im.load()
except Exception as e:
    print("error=" + str(e).replace("\n", " "))
    sys.exit(0)
print("format=" + str(im.format))
print("mode=" + im.mode)
print("size=%d %d" % im.size)
print("jfif=%d" % (1 if "jfif" in im.info else 0))
print("progressive=%d" % (1 if (im.info.get("progressive") or im.info.get("progression")) else 0))
print("layers=%d" % getattr(im, "layers", 0))
print("transparency=%d" % (1 if "transparency" in im.info else 0))
print("rgba=" + im.convert("RGBA").tobytes().hex())
)";

// Two hex digits per byte; a trailing odd digit is dropped. std::stoi throws if a pair is not hex.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return out;
}

}  // namespace

// Pixels start zeroed at the size ComputeImageSize gives. Palette depths get 1<<bits colour
// entries. With smooth set the values follow gradients; otherwise they follow arithmetic patterns
// that wrap, so neighbouring pixels differ.
TestFrame MakeFrame(uint16_t bits, int32_t width, int32_t height, bool smooth) {
  TestFrame f;
  ResetHeader(f.header);
  BITMAPINFOHEADER& h = f.header.bmiHeader;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = bits;
  const uint64_t size = ComputeImageSize(f.header);
  f.pixels.assign(static_cast<size_t>(size), 0);
  const int rows = AbsHeight(height);
  const uint32_t stride = RowStride(width, bits);

  if (bits <= 8) {
    const int n = 1 << bits;
    for (int i = 0; i < n; ++i) {
      RGBQUAD& q = f.header.bmiColors[i];
      if (smooth) {
        q.rgbRed = Clamp8(Ramp(i, n, 255));
        q.rgbGreen = Clamp8(255 - Ramp(i, n, 255));
        q.rgbBlue = Clamp8(64 + Ramp(i, n, 127));
      } else {
        q.rgbRed = static_cast<uint8_t>(i * 37 + 11);
        q.rgbGreen = static_cast<uint8_t>(i * 91 + 7);
        q.rgbBlue = static_cast<uint8_t>(i * 53 + 100);
      }
    }
  }
  for (int top = 0; top < rows; ++top) {
    // A positive height means bottom-up storage, so display row 0 lives in the last memory row.
    const int memoryRow = height > 0 ? rows - 1 - top : top;
    uint8_t* row = f.pixels.data() + static_cast<size_t>(memoryRow) * stride;
    for (int x = 0; x < width; ++x) {
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const uint32_t n = 1u << bits;
          // The smooth index averages two 0..255 ramps and scales the result into n entries. For
          // example, with n = 16 and an average of 200, the index is 200*16/256 = 12.
          const uint32_t index = smooth
                                     ? static_cast<uint32_t>((Ramp(x, width, 255) + Ramp(top, rows, 255)) / 2) * n / 256
                                     : static_cast<uint32_t>(x * 3 + top * 7 + 1) % n;
          PutIndex(row, x, bits, index);
          break;
        }
        case 16: {
          uint32_t r, g, b;
          if (smooth) {
            r = static_cast<uint32_t>(Ramp(x, width, 31));
            g = static_cast<uint32_t>(Ramp(top, rows, 31));
            b = static_cast<uint32_t>(31 - Ramp(x, width, 31));
          } else {
            r = static_cast<uint32_t>(x * 5 + top) & 31;
            g = static_cast<uint32_t>(x + top * 3) & 31;
            b = static_cast<uint32_t>(x * 2 + top * 7) & 31;
          }
          // Bit 15 is unused in 5-5-5 pixels; set it on odd columns.
          const uint32_t v = b | g << 5 | r << 10 | (!smooth && x % 2 == 1 ? 0x8000u : 0u);
          StoreU16le(row + 2 * x, static_cast<uint16_t>(v));
          break;
        }
        // Covers 24 and 32 bits, three colour bytes per pixel in blue, green, red order, which is
        // the order ExpectedRgba reads back.
        default: {
          const int step = bits / 8;
          uint8_t* p = row + static_cast<size_t>(x) * step;
          if (smooth) {
            p[0] = Clamp8(Ramp(x, width, 255));
            p[1] = Clamp8(Ramp(top, rows, 255));
            p[2] = Clamp8(255 - Ramp(x, width, 200));
          } else {
            p[0] = static_cast<uint8_t>(x * 11 + top * 3);
            p[1] = static_cast<uint8_t>(x * 5 + top * 17 + 40);
            p[2] = static_cast<uint8_t>(x * 23 + top * 29 + 90);
          }
          // Only 32-bit frames get a varying fourth byte, used as alpha. It wraps modulo 256.
          if (bits == 32) p[3] = static_cast<uint8_t>(x * 40 + top * 16);
          break;
        }
      }
    }
  }
  return f;
}

// The encoder works on a copy, so the caller's frame is untouched whatever the encoder does to it.
// Empty pixels are passed as null. The bytes are whatever the memory file holds, even when the
// result reports failure.
Encoded EncodeFrame(EncoderFn encoder, const TestFrame& frame, const ImageInfoBase* extra) {
  TestFrame copy = frame;
  CMemoryFile file;
  Encoded out;
  out.result = encoder(file, 0, copy.pixels.empty() ? nullptr : copy.pixels.data(), copy.header, extra);
  out.bytes.assign(file.GetBuffer(), file.GetBuffer() + file.GetSize32());
  return out;
}

// Produces top-down, row-major RGBA. Palette alpha is used only when requested and at least one
// palette entry has a nonzero reserved byte; otherwise alpha stays 255.
std::vector<uint8_t> ExpectedRgba(const TestFrame& frame, const Expectation& how) {
  const BITMAPINFOHEADER& h = frame.header.bmiHeader;
  const int width = h.biWidth;
  const int rows = AbsHeight(h.biHeight);
  const uint16_t bits = h.biBitCount;
  const uint32_t stride = RowStride(width, bits);
  bool paletteAlpha = false;
  if (bits <= 8 && how.paletteAlpha) {
    for (int i = 0; i < (1 << bits); ++i) paletteAlpha |= frame.header.bmiColors[i].rgbReserved != 0;
  }
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(width) * rows * 4);
  for (int top = 0; top < rows; ++top) {
    const int memoryRow = h.biHeight > 0 ? rows - 1 - top : top;
    const uint8_t* row = frame.pixels.data() + static_cast<size_t>(memoryRow) * stride;
    for (int x = 0; x < width; ++x) {
      uint8_t r = 0, g = 0, b = 0, a = 255;
      if (bits <= 8) {
        const RGBQUAD& q = frame.header.bmiColors[GetIndex(row, x, bits)];
        r = q.rgbRed;
        g = q.rgbGreen;
        b = q.rgbBlue;
        if (paletteAlpha) a = q.rgbReserved;
      } else if (bits == 16) {
        const uint32_t v = LoadU16le(row + 2 * x);
        b = Wide(v & 31, how.wide16);
        g = Wide((v >> 5) & 31, how.wide16);
        r = Wide((v >> 10) & 31, how.wide16);
      } else {
        const uint8_t* p = row + static_cast<size_t>(x) * (bits / 8);
        b = p[0];
        g = p[1];
        r = p[2];
        // The fourth byte counts as alpha only when the expectation asks for it; otherwise the
        // pixel is treated as opaque.
        if (bits == 32 && how.pixelAlpha) a = p[3];
      }
      out.insert(out.end(), {r, g, b, a});
    }
  }
  return out;
}

PillowImage ReadWithPillow(const std::string& path) {
  PillowImage image;
  // Pixels come back through the process's stdout, so nothing is written beside the tested file.
  auto result = platform::RunProcess({"/usr/bin/python3", "-c", kPillowScript, path});
  if (!result) {
    image.unavailable = true;
    image.error = "/usr/bin/python3 cannot be run";
    return image;
  }
  std::istringstream lines(result->out);
  std::string line;
  while (std::getline(lines, line)) {
    // Splits at the first '=', so an error text that contains '=' is kept whole.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "unavailable") {
      image.unavailable = true;
      image.error = value;
    } else if (key == "error") {
      image.error = value;
    } else if (key == "format") {
      // Only a format line marks the image as opened; the other keys just fill fields.
      image.format = value;
      image.opened = true;
    } else if (key == "mode") {
      image.mode = value;
    } else if (key == "size") {
      std::istringstream(value) >> image.width >> image.height;
    } else if (key == "jfif") {
      image.jfif = value == "1";
    } else if (key == "progressive") {
      image.progressive = value == "1";
    } else if (key == "layers") {
      image.layers = std::atoi(value.c_str());
    } else if (key == "transparency") {
      image.transparency = value == "1";
    } else if (key == "rgba") {
      image.rgba = FromHex(value);
    }
  }
  // With no format line and no reported error the script itself failed, so its stderr becomes the
  // error.
  if (!image.opened && image.error.empty()) image.error = "python3 failed: " + result->err;
  return image;
}

IdentifyResult IdentifyFrames(const std::string& path) {
  IdentifyResult out;
  // The format's escaped newline is expanded by identify, giving one "width height" line per
  // frame.
  auto result = platform::RunProcess({"identify", "-format", "%w %h\\n", path});
  if (!result) {
    out.unavailable = true;
    return out;
  }
  out.output = result->out + result->err;
  // The frames are read from stdout alone, stopping at the first token that is not a number.
  out.ok = result->exitCode == 0;
  std::istringstream lines(result->out);
  int w = 0, h = 0;
  while (lines >> w >> h) out.frames.emplace_back(w, h);
  return out;
}

uint32_t LoadU32be(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Skips an 8-byte signature without checking it. Each chunk is a 4-byte big-endian length, a
// 4-byte type, the data and a 4-byte CRC, so a chunk of length 13 advances 25 bytes. The CRC is
// not checked. Any truncated chunk makes the whole parse nullopt.
std::optional<std::vector<Chunk>> ParseChunks(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 8) return std::nullopt;
  std::vector<Chunk> chunks;
  size_t at = 8;
  while (at < bytes.size()) {
    if (bytes.size() - at < 12) return std::nullopt;
    const uint32_t length = LoadU32be(&bytes[at]);
    // Written as a subtraction, so a huge length cannot overflow the bounds check.
    if (length > bytes.size() - at - 12) return std::nullopt;
    Chunk chunk;
    chunk.type.assign(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    chunk.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    chunks.push_back(std::move(chunk));
    at += 12 + size_t{length};
  }
  return chunks;
}

std::vector<std::string> ChunkTypes(const std::vector<Chunk>& chunks) {
  std::vector<std::string> types;
  for (const Chunk& c : chunks) types.push_back(c.type);
  return types;
}

// Gives an empty vector when the file cannot be opened or sized. After a short read the vector
// shrinks to the bytes actually read.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::error_code error;
  auto file = platform::NativeFile::Open(path, platform::Access::Read, platform::Disposition::OpenExisting, error);
  uint64_t size = 0;
  if (!file || !file->Size(size)) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  bytes.resize(file->ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

// Mismatched sizes or empty input report max = 256, above any real byte difference, and leave mean
// at its default. For {10, 20} against {13, 20}: max = 3 and mean = 1.5.
Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  Difference d;
  if (a.size() != b.size() || a.empty()) {
    d.max = 256;
    return d;
  }
  uint64_t total = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const int diff = std::abs(int(a[i]) - int(b[i]));
    d.max = std::max(d.max, diff);
    total += static_cast<uint64_t>(diff);
  }
  d.mean = static_cast<double>(total) / static_cast<double>(a.size());
  return d;
}

// Serialized test frame (little-endian):
//   0     frame header (1,064 bytes as in memory)
//   1064  u32 frame count
//   1068  i32 delay, offsetX, offsetY, canvasWidth, canvasHeight
//   1088  u8 broken, u8 has SHP header
//   1090  80 bytes of SHP header
//   1170  pixels
namespace {
// The header struct, 4 bytes of frame count, five 4-byte fields, two flag bytes and 80 bytes of
// SHP header, matching the layout above.
constexpr size_t kFrameHead = sizeof(FrameHeader) + 4 + 20 + 2 + 80;

// An SHP header longer than 80 bytes is cut to 80. A shorter one leaves the rest zero, because the
// output vector starts zero-filled.
std::vector<uint8_t> Serialize(const PictureFrame& f, uint32_t frameCount) {
  std::vector<uint8_t> out(kFrameHead + f.frame.pixels.size());
  std::memcpy(out.data(), &f.frame.header, sizeof(FrameHeader));
  uint8_t* p = out.data() + sizeof(FrameHeader);
  StoreU32le(p, frameCount);
  StoreU32le(p + 4, static_cast<uint32_t>(f.delay));
  StoreU32le(p + 8, static_cast<uint32_t>(f.offsetX));
  StoreU32le(p + 12, static_cast<uint32_t>(f.offsetY));
  StoreU32le(p + 16, static_cast<uint32_t>(f.canvasWidth));
  StoreU32le(p + 20, static_cast<uint32_t>(f.canvasHeight));
  p[24] = f.broken ? 1 : 0;
  p[25] = f.shpHeader.empty() ? 0 : 1;
  std::copy_n(f.shpHeader.begin(), std::min<size_t>(f.shpHeader.size(), 80), p + 26);
  std::copy(f.frame.pixels.begin(), f.frame.pixels.end(), out.begin() + kFrameHead);
  return out;
}
}  // namespace

// Returns 1 on success and 0 on failure. The count is set to 1 before any check, so a caller sees
// 1 even after a failure. A frame flagged broken fails after a successful read.
int DecodeTestFrame(CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
                    int32_t, uint32_t* frameCount, FrameRecord* record) {
  if (frameCount != nullptr) *frameCount = 1;
  std::vector<uint8_t> bytes(size);
  if (size < kFrameHead || !source.SeekBegin64(static_cast<int64_t>(start)) || !source.ReadExact(bytes.data(), size)) {
    ReportFailure("TESTFRAME", "cut short");
    return 0;
  }
  const uint8_t* p = bytes.data() + sizeof(FrameHeader);
  if (p[24] != 0) {
    ReportFailure("TESTFRAME", "the frame is marked broken");
    return 0;
  }
  ResetHeader(header);
  std::memcpy(&header, bytes.data(), sizeof(FrameHeader));
  if (frameCount != nullptr) *frameCount = LoadU32le(p);
  if (record != nullptr) {
    record->delay = static_cast<int32_t>(LoadU32le(p + 4));
    record->offsetX = static_cast<int32_t>(LoadU32le(p + 8));
    record->offsetY = static_cast<int32_t>(LoadU32le(p + 12));
    record->canvasWidth = static_cast<int32_t>(LoadU32le(p + 16));
    record->canvasHeight = static_cast<int32_t>(LoadU32le(p + 20));
    if (p[25] != 0) {
      auto info = std::make_shared<CImage_Odin_SHP::SHPInfo>();
      std::copy_n(p + 26, 80, info->header.begin());
      record->extra = info;
    }
    // A header-only request stops here, before any pixel buffer is allocated.
    if (record->headerOnly) return 1;
  }
  const size_t pixelBytes = size - kFrameHead;
  // The buffer is at least as large as both the header's image size and the stored pixels; only
  // the stored bytes are copied.
  pixels.buffer = AllocatePixels(std::max<uint64_t>(ImageSize(header), pixelBytes));
  if (!pixels.buffer) return 0;
  std::memcpy(pixels.buffer.get(), bytes.data() + kFrameHead, pixelBytes);
  return 1;
}

// Stores the frames by picture and records kPicOk as the status.
void ExportTestPic::SetPictures(std::vector<std::vector<PictureFrame>> all) {
  pictures = std::move(all);
  pictureCount = static_cast<uint32_t>(pictures.size());
  Fail(kPicOk);
}

// Each frame is serialized with its picture's frame count and decoded through DecodeBuffer under
// kTestFrameFormat, so it passes through whatever codec the test has registered for that format.
// loadCalls counts every call, including failing ones.
PixelBuffer ExportTestPic::LoadPicture(uint32_t picture, int32_t frame) {
  ++loadCalls;
  if (picture >= pictures.size()) {
    Fail(kPicNoPictures, "no such picture");
    return nullptr;
  }
  const std::vector<PictureFrame>& frames = pictures[picture];
  BeginPicture(picture, frame, static_cast<int32_t>(picture));
  const auto count = static_cast<uint32_t>(frames.size());
  auto decode = [&](size_t i) {
    std::vector<uint8_t> bytes = Serialize(frames[i], count);
    PixelBuffer buffer(new uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), buffer.get());
    return DecodeBuffer(std::move(buffer), static_cast<uint32_t>(bytes.size()), kTestFrameFormat,
                        static_cast<int32_t>(i), &frameCount, nullptr);
  };
  // In delivering mode the frame argument is ignored. Every frame is decoded and handed to the
  // sink in order, and the call always returns null. It stops early if a decode fails or the sink
  // returns false.
  if (frameRecord.Delivering()) {
    for (size_t i = 0; i < frames.size(); ++i) {
      PixelBuffer pixels = decode(i);
      if (!pixels) return nullptr;
      if (!frameRecord.frameSink(frameRecord.sinkContext, static_cast<int32_t>(i), count, pixels.get(), *header)) {
        return nullptr;
      }
    }
    return nullptr;
  }
  // In single-frame mode a negative or too-large frame index fails with kPicBadData.
  if (frame < 0 || static_cast<size_t>(frame) >= frames.size()) {
    Fail(kPicBadData, "no such frame");
    return nullptr;
  }
  return decode(static_cast<size_t>(frame));
}

}  // namespace zentrova::outtest
