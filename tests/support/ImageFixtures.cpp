/*
 * Helps image tests build reference data with external tools and compare decoder output against it
 * in one RGBA form. Pillow and ImageMagick run as child processes: an embedded script writes
 * pattern files in a chosen mode, and the read paths return width, height and RGBA bytes that are
 * parsed and size-checked into an RgbaImage. DecodeBytes runs a decoder over bytes in memory, and
 * FrameToRgba turns the resulting BITMAPINFOHEADER frame into top-down RGBA. SamePixels compares
 * two images, optionally on the high bits of each channel only. Tool availability is probed once
 * per process and kept in function-local statics.
 */
#include "support/ImageFixtures.h"

#include <cstring>
#include <sstream>

#include "file/MemoryFile.h"
#include "picture/DecoderCall.h"
#include "platform/FileSystemOps.h"
#include "platform/NativeFile.h"
#include "platform/Process.h"

namespace zentrova::test {

namespace {

// Pillow comes with the system's Python; a Python found first on PATH may
// lack it.
const std::string& PythonProgram() {
  // Chosen once per process, so every Pillow call uses the same interpreter.
  static const std::string program = platform::Exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  return program;
}

// argv: mode width height path options-json
constexpr std::string_view kPatternScript = R"PY(
import json, sys
from PIL import Image
mode, w, h, path, options = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]

def value(x, y, k):
    if x < w // 3:
        return (y * 17 + k * 50 + 3) & 255
    return (x * 31 + y * 17 + k * 89 + (x * y) % 7 * 13) & 255

if mode == "P":
    im = Image.new("P", (w, h))
    palette = []
    for i in range(256):
        palette += [i, (255 - i) ^ 0x35, (i * 37) & 255]
    im.putpalette(palette)
    im.putdata([value(x, y, 0) for y in range(h) for x in range(w)])
elif mode == "1":
    im = Image.new("1", (w, h))
    im.putdata([255 if value(x, y, 0) & 64 else 0 for y in range(h) for x in range(w)])
elif mode == "L":
    im = Image.new("L", (w, h))
    im.putdata([value(x, y, 0) for y in range(h) for x in range(w)])
elif mode == "LA":
    im = Image.new("LA", (w, h))
    im.putdata([(value(x, y, 0), value(x, y, 3)) for y in range(h) for x in range(w)])
elif mode in ("RGB", "RGBA"):
    im = Image.new(mode, (w, h))
    n = len(mode)
    im.putdata([tuple(value(x, y, k) for k in range(n)) for y in range(h) for x in range(w)])
else:
    raise SystemExit("unknown mode " + mode)
im.save(path, **json.loads(options))
)PY";

// argv: path. Prints "width height mode\n" and the RGBA bytes.
constexpr std::string_view kReadScript = R"PY(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
sys.stdout.buffer.write(("%d %d %s\n" % (im.width, im.height, im.mode)).encode() + im.convert("RGBA").tobytes())
)PY";

// A failure to launch and a non-zero exit both count as the tool not running.
bool ToolRuns(const std::vector<std::string>& argv) {
  const auto result = platform::RunProcess(argv);
  return result && result->exitCode == 0;
}

// The error string is optional; callers may pass null.
void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// Scales a 5-bit channel to 8 bits with truncating division: 31 maps to 255, 16 to 131 and 0 to 0.
uint8_t Expand5(uint32_t c) { return static_cast<uint8_t>(c * 255 / 31); }

}  // namespace

// The first call runs the probe and later calls reuse its answer.
bool HavePillow() {
  static const bool available = ToolRuns({PythonProgram(), "-c", "import PIL.Image"});
  return available;
}

bool HaveImageMagick() {
  static const bool available = ToolRuns({"convert", "-version"});
  return available;
}

// The script is passed with -c, so args become sys.argv[1...]. On success the child's stdout is
// returned; otherwise the error receives the child's stderr or a start failure message, and the
// result is empty.
std::optional<std::string> RunPillowScript(std::string_view script, const std::vector<std::string>& args,
                                           std::string* error) {
  std::vector<std::string> argv{PythonProgram(), "-c", std::string(script)};
  argv.insert(argv.end(), args.begin(), args.end());
  auto result = platform::RunProcess(argv);
  if (!result) {
    SetError(error, "cannot start " + PythonProgram());
    return std::nullopt;
  }
  if (result->exitCode != 0) {
    SetError(error, result->err);
    return std::nullopt;
  }
  return std::move(result->out);
}

bool RunConvert(const std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> argv{"convert"};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto result = platform::RunProcess(argv);
  if (!result || result->exitCode != 0) {
    SetError(error, result ? result->err : "cannot start convert");
    return false;
  }
  return true;
}

// saveOptions must be a JSON object, because the script expands it into keyword arguments of
// Image.save. Success depends only on the exit status.
bool WritePatternWithPillow(const std::string& path, std::string_view mode, int width, int height,
                            std::string_view saveOptions, std::string* error) {
  return RunPillowScript(
             kPatternScript,
             {std::string(mode), std::to_string(width), std::to_string(height), path, std::string(saveOptions)}, error)
      .has_value();
}

// The first line carries "width height mode" and the rest of stdout is the RGBA data. The data
// must be exactly 4 x width x height bytes, or the read fails.
std::optional<RgbaImage> ReadWithPillow(const std::string& path, std::string* error) {
  const auto out = RunPillowScript(kReadScript, {path}, error);
  if (!out) return std::nullopt;
  const size_t eol = out->find('\n');
  RgbaImage image;
  // Without a newline an empty line is parsed, and the check below reports the bad output.
  std::istringstream line(out->substr(0, eol == std::string::npos ? 0 : eol));
  if (eol == std::string::npos || !(line >> image.width >> image.height >> image.mode)) {
    SetError(error, "unexpected output from the Pillow reader");
    return std::nullopt;
  }
  image.rgba.assign(out->begin() + static_cast<std::ptrdiff_t>(eol + 1), out->end());
  if (image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
    SetError(error, "pixel bytes do not match the size");
    return std::nullopt;
  }
  return image;
}

// Two processes run: identify for the size, and convert writing 8-bit raw RGBA to stdout. Both
// must succeed before any output is parsed.
std::optional<RgbaImage> ReadWithImageMagick(const std::string& path, std::string* error) {
  const auto size = platform::RunProcess({"identify", "-format", "%w %h", path});
  const auto pixels = platform::RunProcess({"convert", path, "-depth", "8", "rgba:-"});
  if (!size || size->exitCode != 0 || !pixels || pixels->exitCode != 0) {
    SetError(error, size && size->exitCode != 0 ? size->err : pixels ? pixels->err : "cannot start ImageMagick");
    return std::nullopt;
  }
  RgbaImage image;
  image.mode = "magick";
  std::istringstream line(size->out);
  if (!(line >> image.width >> image.height)) {
    SetError(error, "unexpected output from identify");
    return std::nullopt;
  }
  image.rgba.assign(pixels->out.begin(), pixels->out.end());
  if (image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
    SetError(error, "pixel bytes do not match the size");
    return std::nullopt;
  }
  return image;
}

// Only uncompressed frames with a positive width and a non-zero height are converted; anything
// else returns the image without pixels. A positive biHeight means rows are stored bottom-up, so
// output row y is read from memory row height - 1 - y.
RgbaImage FrameToRgba(const FrameHeader& header, const uint8_t* pixels) {
  const BITMAPINFOHEADER& h = header.bmiHeader;
  RgbaImage image;
  image.mode = "frame";
  if (pixels == nullptr || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) return image;
  image.width = h.biWidth;
  image.height = AbsHeight(h.biHeight);
  image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
  const uint32_t stride = RowStride(h.biWidth, h.biBitCount);
  for (int32_t y = 0; y < image.height; ++y) {
    const int32_t memoryRow = h.biHeight > 0 ? image.height - 1 - y : y;
    const uint8_t* row = pixels + size_t(memoryRow) * stride;
    for (int32_t x = 0; x < image.width; ++x) {
      uint8_t* out = image.rgba.data() + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
      // The index is masked to 0..255, and alpha is taken from the palette entry's rgbReserved
      // byte.
      auto fromPalette = [&](uint32_t index) {
        const RGBQUAD& q = header.bmiColors[index & 0xFF];
        out[0] = q.rgbRed;
        out[1] = q.rgbGreen;
        out[2] = q.rgbBlue;
        out[3] = q.rgbReserved;
      };
      switch (h.biBitCount) {
        case 1:
          // In 1-bit rows the leftmost pixel is the most significant bit. In 4-bit rows even x
          // uses the high nibble.
          fromPalette((row[x / 8] >> (7 - x % 8)) & 1);
          break;
        case 4:
          fromPalette((x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
          break;
        case 8:
          fromPalette(row[x]);
          break;
        case 16: {
          // Little-endian 5-5-5 with red in bits 10 to 14; the top bit is ignored and the pixel is
          // made opaque.
          const uint32_t p = row[2 * x] | row[2 * x + 1] << 8;
          out[0] = Expand5((p >> 10) & 0x1F);
          out[1] = Expand5((p >> 5) & 0x1F);
          out[2] = Expand5(p & 0x1F);
          out[3] = 0xFF;
          break;
        }
        case 24:
          // Stored byte order is blue, green, red.
          out[0] = row[3 * x + 2];
          out[1] = row[3 * x + 1];
          out[2] = row[3 * x];
          out[3] = 0xFF;
          break;
        case 32:
          out[0] = row[4 * x + 2];
          out[1] = row[4 * x + 1];
          out[2] = row[4 * x];
          out[3] = row[4 * x + 3];
          break;
        // Other bit counts leave the zero bytes from the resize.
        default:
          break;
      }
    }
  }
  return image;
}

RgbaImage FrameToRgba(const DecodeResult& decoded) { return FrameToRgba(decoded.header, decoded.pixels.get()); }

// Searches the codec table linearly by function pointer and gives kFormatUnknown when the decoder
// is not listed.
int32_t FormatIdOf(DecoderFn decoder) {
  int32_t count = 0;
  const CodecRow* rows = CodecRows(count);
  for (int32_t i = 0; i < count; ++i) {
    if (rows[i].decoder == decoder) return rows[i].formatId;
  }
  return kFormatUnknown;
}

// Decodes the whole byte range from offset 0. The pixel buffer is moved into the result, and the
// frame record is copied so tests can inspect what the decoder filled in.
DecodeResult DecodeBytes(DecoderFn decoder, std::span<const uint8_t> bytes, bool headerOnly, int32_t frame) {
  DecodeResult decoded;
  CReadOnlyMemoryFile file(bytes.data(), static_cast<uint32_t>(bytes.size()), false);
  FrameRecord record;
  record.headerOnly = headerOnly;
  DecodedPixels pixels;
  decoded.result = CallDecoder(decoder, FormatIdOf(decoder), file, 0, static_cast<uint32_t>(bytes.size()), pixels,
                               decoded.header, frame, &decoded.frameCount, &record, decoded.failure);
  decoded.pixels = std::move(pixels.buffer);
  decoded.record = record;
  return decoded;
}

::testing::AssertionResult SamePixels(const RgbaImage& expected, const RgbaImage& actual, Compare what, int topBits) {
  // A size mismatch fails before any pixel is read.
  if (expected.width != actual.width || expected.height != actual.height) {
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  }
  // Rgb mode skips alpha. The mask keeps the top topBits bits: for example, topBits 5 gives 0xF8,
  // so 0x87 and 0x80 compare equal.
  const int channels = what == Compare::Rgba ? 4 : 3;
  const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - topBits));
  size_t differing = 0;
  std::ostringstream first;
  for (int32_t y = 0; y < expected.height; ++y) {
    for (int32_t x = 0; x < expected.width; ++x) {
      const uint8_t* e = expected.Pixel(x, y);
      const uint8_t* a = actual.Pixel(x, y);
      bool same = true;
      for (int c = 0; c < channels; ++c) same = same && (e[c] & mask) == (a[c] & mask);
      if (same) continue;
      // Every differing pixel is counted, but only the first is described in the message.
      if (differing++ == 0) {
        first << "first at (" << x << "," << y << "): got " << int(a[0]) << "," << int(a[1]) << "," << int(a[2]) << ","
              << int(a[3]) << " expected " << int(e[0]) << "," << int(e[1]) << "," << int(e[2]) << "," << int(e[3]);
      }
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ; " << first.str();
}

void AppendBytes(std::vector<uint8_t>& out, std::span<const uint8_t> more) {
  const size_t old = out.size();
  out.resize(old + more.size());
  // memcpy is skipped for an empty span, whose data pointer may be null.
  if (!more.empty()) std::memcpy(out.data() + old, more.data(), more.size());
}

// Returns an empty vector if the file cannot be opened or sized. The vector is shrunk to the bytes
// actually read, so a short read gives a shorter result.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::error_code error;
  auto file = platform::NativeFile::Open(path, platform::Access::Read, platform::Disposition::OpenExisting, error);
  uint64_t size = 0;
  if (!file || !file->Size(size)) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  bytes.resize(file->ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

}  // namespace zentrova::test
