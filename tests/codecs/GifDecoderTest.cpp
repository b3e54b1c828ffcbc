// GIF decoder tests: files from a test-side encoder (real LZW, with and
// without clear codes when the dictionary fills, interlaced or not) and
// files written by Pillow, each decoded by the decoder and compared with
// Pillow's reading of the same file; the frame walk, rectangles (clipped to
// the screen when they reach beyond it), transparency and palettes; and malformed files, which must fail as a
// whole without leaving a buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codecs/GifDecoder.h"
#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/MemoryFile.h"
#include "picture/DecoderCall.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"

namespace zentrova {
namespace {

using platform::testing::ScratchFolder;

// ---------------------------------------------------------------------------
// Test-side GIF encoder.

// GIF LZW: codes least significant bit first, growing from codeSize + 1 bits
// to 12. When the dictionary is full the encoder either sends a clear code
// or keeps coding with the full dictionary (the decoder must then stop
// adding codes).
std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& indices, uint32_t codeSize, bool clearWhenFull) {
  // The clear code is 2^codeSize, the end code follows it, and new dictionary codes start one past
  // the end code. For codeSize 2 that gives clear 4, end 5 and a first new code of 6.
  const uint32_t clear = 1u << codeSize;
  const uint32_t end = clear + 1;
  std::vector<uint8_t> out;
  uint32_t bitBuffer = 0, bitCount = 0;
  uint32_t width = codeSize + 1;
  // Each code is ORed in above the bits still waiting, and whole bytes are flushed from the low
  // end. After the loop bitCount is below 8, so a 12-bit code never needs more than 19 bits of the
  // buffer.
  auto emit = [&](uint32_t code) {
    bitBuffer |= code << bitCount;
    bitCount += width;
    while (bitCount >= 8) {
      out.push_back(static_cast<uint8_t>(bitBuffer));
      bitBuffer >>= 8;
      bitCount -= 8;
    }
  };
  // The key packs the code of the current string with the next index. Codes stay below 4096 and
  // indices below 256, so no two strings share a key.
  std::map<uint32_t, uint32_t> dictionary;
  uint32_t next = end + 1;
  auto reset = [&] {
    dictionary.clear();
    next = end + 1;
    width = codeSize + 1;
  };
  // Every stream opens with a clear code at the initial width. Empty indices therefore give only
  // clear and end.
  emit(clear);
  if (!indices.empty()) {
    uint32_t current = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      // This is plain LZW. While the current string plus the next index is already known, the
      // string is extended and nothing is emitted.
      const uint32_t key = current << 8 | indices[i];
      auto it = dictionary.find(key);
      if (it != dictionary.end()) {
        current = it->second;
        continue;
      }
      // Once the string cannot grow, the code for the longest known prefix goes out, and the
      // extended string gets the next free code while the dictionary has room.
      emit(current);
      if (next < 4096) {
        dictionary[key] = next++;
        // The width grows only after code 2^width itself is assigned, which keeps step with a
        // reader that adds each entry one code later. With codeSize 2, the width goes from 3 to 4
        // only when code 8 is assigned and next becomes 9.
        if (next > (1u << width) && width < 12) ++width;
      }
      // When next reaches 4096 and clearWhenFull is set, a clear code is sent at width 12 and the
      // dictionary restarts. Without the flag no entries are added from then on, and coding
      // continues at width 12 with the full dictionary.
      if (next == 4096 && clearWhenFull) {
        emit(clear);
        reset();
      }
      current = indices[i];
    }
    // The string still pending after the last index is emitted here, before the end code.
    emit(current);
  }
  emit(end);
  // Bits left after the end code fill a final, partly used byte, whose high bits are zero.
  if (bitCount > 0) out.push_back(static_cast<uint8_t>(bitBuffer));
  return out;
}

// Colour tables are stored with 2^(n+1) entries; shorter tables are padded.
std::vector<uint8_t> PadTable(std::vector<uint8_t> table, uint8_t& sizeBits) {
  // The loop finds the smallest power-of-two entry count, at least 2, that holds the table.
  // sizeBits ends as n where entries = 2^(n+1). A 12-byte table (4 entries) gives sizeBits 1, and
  // 16 entries give sizeBits 3. Missing entries are filled with black.
  uint32_t entries = 2;
  sizeBits = 0;
  while (entries * 3 < table.size()) {
    entries *= 2;
    ++sizeBits;
  }
  table.resize(entries * 3, 0);
  return table;
}

// Describes one image: its rectangle on the screen, its pixel indices and the options used to
// write it.
struct GifImage {
  uint16_t left = 0, top = 0, width = 0, height = 0;
  // The indices are in display order. FileOrder rearranges them into pass order when interlaced is
  // set.
  std::vector<uint8_t> indices;     // width x height, top row first
  std::vector<uint8_t> localTable;  // red, green, blue triples, or empty
  bool interlaced = false;
  // Written as the LZW minimum code size byte and also used for the encoding, so both always agree
  // unless a test patches the byte afterwards.
  uint8_t codeSize = 8;
  bool clearWhenFull = true;
};

class GifWriter {
 public:
  // Writes the signature, the screen width and height as little-endian words, the packed flags, a
  // zero background index and a zero aspect byte, then the padded global table if there is one.
  GifWriter(uint16_t width, uint16_t height, std::vector<uint8_t> globalTable = {}, const char* signature = "GIF89a") {
    Append(signature, 6);
    Word(width);
    Word(height);
    uint8_t sizeBits = 0;
    if (!globalTable.empty()) globalTable = PadTable(std::move(globalTable), sizeBits);
    // Bit 7 flags a global table and the low three bits give its size. The colour resolution and
    // sort bits stay 0.
    bytes_.push_back(static_cast<uint8_t>((globalTable.empty() ? 0 : 0x80) | sizeBits));
    bytes_.push_back(0);
    bytes_.push_back(0);
    bytes_.insert(bytes_.end(), globalTable.begin(), globalTable.end());
  }

  // A graphic control extension: block size 4, flags whose bit 0 turns transparency on, a delay
  // word of 10, the transparent index, and a zero terminator.
  GifWriter& GraphicControl(bool transparent, uint8_t index) {
    const uint8_t block[] = {0x21, 0xF9, 4, static_cast<uint8_t>(transparent ? 1 : 0), 10, 0, index, 0};
    bytes_.insert(bytes_.end(), block, block + sizeof block);
    return *this;
  }

  // Writes the introducer and label, then the payload as sub-blocks. An unknown label is written
  // just the same, which the malformed-file cases rely on.
  GifWriter& Extension(uint8_t label, const std::string& payload) {
    bytes_.push_back(0x21);
    bytes_.push_back(label);
    SubBlocks(std::vector<uint8_t>(payload.begin(), payload.end()));
    return *this;
  }

  // Writes the image separator and descriptor, the packed byte (local table flag and size, 0x40
  // for interlace), any local table, the code size and the LZW data. Calls can be chained, so
  // blocks land in the order they are called.
  GifWriter& Image(const GifImage& image) {
    bytes_.push_back(0x2C);
    Word(image.left);
    Word(image.top);
    Word(image.width);
    Word(image.height);
    uint8_t sizeBits = 0;
    std::vector<uint8_t> table;
    if (!image.localTable.empty()) table = PadTable(image.localTable, sizeBits);
    bytes_.push_back(static_cast<uint8_t>((table.empty() ? 0 : 0x80 | sizeBits) | (image.interlaced ? 0x40 : 0)));
    bytes_.insert(bytes_.end(), table.begin(), table.end());
    bytes_.push_back(image.codeSize);
    SubBlocks(LzwEncode(FileOrder(image), image.codeSize, image.clearWhenFull));
    return *this;
  }

  // Appends bytes verbatim. This is used for blocks the helpers cannot express and for
  // deliberately broken descriptors.
  GifWriter& Raw(std::initializer_list<uint8_t> raw) {
    bytes_.insert(bytes_.end(), raw);
    return *this;
  }

  // Appends the trailer byte and returns a copy of everything written so far.
  std::vector<uint8_t> Finish() {
    bytes_.push_back(0x3B);
    return bytes_;
  }

 private:
  // Interlaced rows are stored in four passes: every 8th row from 0, every 8th from 4, every 4th
  // from 2, then every 2nd from 1. A height of 3 stores rows 0, 2, 1, because pass two finds no
  // row.
  static std::vector<uint8_t> FileOrder(const GifImage& image) {
    if (!image.interlaced) return image.indices;
    std::vector<uint8_t> out;
    const uint32_t starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (uint32_t y = starts[pass]; y < image.height; y += steps[pass]) {
        out.insert(out.end(), image.indices.begin() + y * image.width, image.indices.begin() + (y + 1) * image.width);
      }
    }
    return out;
  }
  void Append(const char* text, size_t n) {
    for (size_t i = 0; i < n; ++i) bytes_.push_back(static_cast<uint8_t>(text[i]));
  }
  void Word(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }
  // The data is split into sub-blocks of at most 255 bytes, each led by its length, and closed
  // with a zero-length block. For 600 bytes that gives lengths 255, 255, 90 and then 0. Empty data
  // gives only the terminator.
  void SubBlocks(const std::vector<uint8_t>& data) {
    for (size_t at = 0; at < data.size(); at += 255) {
      const size_t n = std::min<size_t>(255, data.size() - at);
      bytes_.push_back(static_cast<uint8_t>(n));
      bytes_.insert(bytes_.end(), data.begin() + static_cast<ptrdiff_t>(at),
                    data.begin() + static_cast<ptrdiff_t>(at + n));
    }
    bytes_.push_back(0);
  }

  std::vector<uint8_t> bytes_;
};

// A seeded mt19937 makes the same seed give the same bytes on every run. Values fall in 0 to range
// - 1 by modulo.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed, uint32_t range = 256) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(random() % range);
  return out;
}

// The image sits at the origin and otherwise keeps the defaults: code size 8, no local table, not
// interlaced, clearing when full.
GifImage FullImage(uint16_t width, uint16_t height, std::vector<uint8_t> indices) {
  GifImage image;
  image.width = width;
  image.height = height;
  image.indices = std::move(indices);
  return image;
}

// ---------------------------------------------------------------------------
// Running the decoder.

struct Decoded {
  // The tests treat 1 as success and 0 as failure.
  int result = 0;
  FrameHeader header;
  PixelBuffer pixels;
  uint32_t frameCount = 0;
  // Carries the headerOnly request into the decoder and brings back the frame's offsetX and
  // offsetY.
  FrameRecord record;
  FailureDetail failure;
};

// Decodes `bytes` placed after `prefix` bytes of noise and followed by more
// noise, handing the decoder only the first `size` bytes of the image data.
Decoded Decode(const std::vector<uint8_t>& bytes, int32_t frame = 0, bool headerOnly = false, size_t size = SIZE_MAX,
               size_t prefix = 5) {
  // The image bytes are placed between separator bytes before them and trailer bytes after them.
  // If the decoder reads outside the offset and length it is given, it meets bytes that look like
  // valid blocks instead of the end of memory.
  std::vector<uint8_t> data(prefix, 0x2C);
  data.insert(data.end(), bytes.begin(), bytes.end());
  data.insert(data.end(), 300, 0x3B);
  CReadOnlyMemoryFile file(data.data(), static_cast<uint32_t>(data.size()), false);
  Decoded d;
  d.record.headerOnly = headerOnly;
  DecodedPixels pixels;
  // The length handed over is capped at the image's own size. SIZE_MAX therefore means the whole
  // image and never the padding.
  const auto length = static_cast<uint32_t>(std::min(size, bytes.size()));
  d.result = CallDecoder(DecodeGif, kFormatGif, file, prefix, length, pixels, d.header, frame, &d.frameCount, &d.record,
                         d.failure);
  // The buffer is moved out so ExpectFails can check that it is null after a failure or a
  // header-only call.
  d.pixels = std::move(pixels.buffer);
  return d;
}

// The index at (x, y) of the screen, y counted from the top.
uint8_t IndexAt(const Decoded& d, int32_t x, int32_t y) {
  // Rows are stored bottom-up, each padded to RowStride of the width at 8 bits per pixel. Screen
  // row y is therefore stored row height - 1 - y. With height 9, y 0 reads stored row 8.
  const uint32_t stride = RowStride(d.header.bmiHeader.biWidth, 8);
  const int32_t row = d.header.bmiHeader.biHeight - 1 - y;
  return d.pixels[static_cast<size_t>(row) * stride + static_cast<size_t>(x)];
}

// A failed decode must leave result 0, no pixel buffer and a non-empty failure detail, all three
// together.
void ExpectFails(const Decoded& d, const std::string& why) {
  EXPECT_EQ(d.result, 0) << why;
  EXPECT_EQ(d.pixels, nullptr) << why;
  EXPECT_FALSE(d.failure.empty()) << why;
}

// ---------------------------------------------------------------------------
// Pillow as the reference reader.

// A Python with Pillow, or empty.
const std::string& PillowPython() {
  // The static lambda runs once per process. It tries python3 from the path, then the absolute
  // path, and accepts the first one whose import of PIL.Image exits with 0.
  static const std::string python = [] {
    for (const char* candidate : {"python3", "/usr/bin/python3"}) {
      auto r = platform::RunProcess({candidate, "-c", "import PIL.Image"});
      if (r && r->exitCode == 0) return std::string(candidate);
    }
    return std::string();
  }();
  return python;
}

// Reads frame `frame` of each file with Pillow. "index" gives the width,
// height, indices (top row first), 768 palette bytes and the transparent
// index (-1 for none); "rgba" the width, height and R,G,B,A pixels of the
// frame as Pillow composes it.
constexpr const char* kReadScript = R"(
import struct, sys
from PIL import Image
for item in sys.argv[1:]:
    kind, path, frame, out = item.split('|')
    im = Image.open(path)
    im.seek(int(frame))
    im.load()
    data = struct.pack('<ii', im.size[0], im.size[1])
    if kind == 'index':
        pal = (im.getpalette() or [])[:768]
        pal += [0] * (768 - len(pal))
        t = im.info.get('transparency')
        data += im.tobytes() + bytes(pal) + struct.pack('<i', -1 if t is None else t)
    else:
        data += im.convert('RGBA').tobytes()
    open(out, 'wb').write(data)
)";

// Holds frame 0 as Pillow reads it. transparent is -1 when Pillow reports no transparency.
struct PillowIndexed {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> indices;
  std::vector<uint8_t> palette;  // 768 bytes
  int32_t transparent = -1;
};

class CodecGif : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return scratch_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = scratch_.ReadFile(path);
    return {text.begin(), text.end()};
  }
  // Runs the Pillow reader for one file and frame; false when it failed.
  bool PillowRead(const std::string& kind, const std::string& path, int frame, std::vector<uint8_t>& out) {
    const std::string result = scratch_.Path("pillow-" + std::to_string(counter_++));
    auto r = platform::RunProcess(
        {PillowPython(), "-c", kReadScript, kind + "|" + path + "|" + std::to_string(frame) + "|" + result});
    if (!r || r->exitCode != 0) {
      ADD_FAILURE() << "Pillow could not read " << path << ": " << (r ? r->err : "no process");
      return false;
    }
    out = ReadBytes(result);
    return out.size() >= 8;
  }
  // Parses the "index" layout in order: two little-endian int32 values, width × height indices,
  // 768 palette bytes, then the int32 transparent index. It always reads frame 0.
  bool PillowIndexedRead(const std::string& path, PillowIndexed& p) {
    std::vector<uint8_t> raw;
    if (!PillowRead("index", path, 0, raw)) return false;
    ByteReader r(raw.data(), raw.size());
    p.width = r.i32le();
    p.height = r.i32le();
    const auto pixels = r.bytes(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    p.indices.assign(pixels.begin(), pixels.end());
    const auto palette = r.bytes(768);
    p.palette.assign(palette.begin(), palette.end());
    p.transparent = r.i32le();
    return true;
  }
  // GTEST_SKIP marks the test as skipped when no Python with Pillow was found.
  void RequirePillow() {
    if (PillowPython().empty()) GTEST_SKIP() << "Python with Pillow is not installed";
  }

  // Frame 0 of a full-screen image: indices, palette and transparency as
  // Pillow reads them.
  void ExpectSameAsPillow(const std::vector<uint8_t>& gif, const std::string& name) {
    SCOPED_TRACE(name);
    PillowIndexed p;
    ASSERT_TRUE(PillowIndexedRead(Write(name, gif), p));
    const Decoded d = Decode(gif);
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    ASSERT_EQ(d.header.bmiHeader.biWidth, p.width);
    ASSERT_EQ(d.header.bmiHeader.biHeight, p.height);
    EXPECT_EQ(d.header.bmiHeader.biBitCount, 8);
    size_t mismatches = 0;
    for (int32_t y = 0; y < p.height; ++y) {
      for (int32_t x = 0; x < p.width; ++x) {
        if (IndexAt(d, x, y) != p.indices[static_cast<size_t>(y * p.width + x)]) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0u);
    for (size_t i = 0; i < 256; ++i) {
      const RGBQUAD& q = d.header.bmiColors[i];
      ASSERT_EQ(q.rgbRed, p.palette[3 * i]) << "entry " << i;
      ASSERT_EQ(q.rgbGreen, p.palette[3 * i + 1]) << "entry " << i;
      ASSERT_EQ(q.rgbBlue, p.palette[3 * i + 2]) << "entry " << i;
      // Without transparency every entry's alpha is 0. With transparency the transparent entry
      // gets 0 and all others 255. For index 3, entry 3 is 0 and the rest 255.
      const int expectedAlpha = p.transparent < 0 ? 0 : (static_cast<int32_t>(i) == p.transparent ? 0 : 255);
      ASSERT_EQ(q.rgbReserved, expectedAlpha) << "entry " << i;
    }
  }

  ScratchFolder scratch_;
  int counter_ = 0;
};

// The values wrap through the uint8_t cast. Entry 100 is (44, 155, 188).
std::vector<uint8_t> RampTable(size_t entries) {
  std::vector<uint8_t> table;
  for (size_t i = 0; i < entries; ++i) {
    table.push_back(static_cast<uint8_t>(i * 3));
    table.push_back(static_cast<uint8_t>(255 - i));
    table.push_back(static_cast<uint8_t>(i * 7));
  }
  return table;
}

// ---------------------------------------------------------------------------

TEST_F(CodecGif, TestEncoderFilesMatchPillow) {
  // The cases cover code sizes 2, 3, 4 and 8, interlacing with heights that leave passes empty,
  // and both choices at a full dictionary.
  RequirePillow();
  struct Case {
    const char* name;
    uint16_t width, height;
    uint8_t codeSize;
    uint32_t range;  // indices 0 .. range - 1
    bool interlaced;
    bool clearWhenFull;
    bool smooth;  // long runs (long dictionary strings) instead of noise
  };
  const Case cases[] = {
      {"tiny", 1, 1, 2, 4, false, true, false},
      {"two-bit", 7, 5, 2, 4, false, true, false},
      {"interlaced-odd", 9, 13, 4, 16, true, true, false},
      {"interlaced-short", 6, 3, 3, 8, true, true, false},
      {"noise-clears", 211, 97, 8, 256, false, true, false},
      {"noise-full-dictionary", 211, 97, 8, 256, false, false, false},
      {"runs", 300, 40, 8, 256, true, true, true},
  };
  for (const Case& c : cases) {
    // The seed comes from the dimensions, so noise-clears and noise-full-dictionary encode the
    // same indices and differ only in clearWhenFull.
    std::vector<uint8_t> indices = RandomBytes(size_t{c.width} * c.height, c.width * 31u + c.height, c.range);
    if (c.smooth) {
      // Smooth data holds runs of 37 equal indices cycling through the range, which builds long
      // dictionary strings.
      for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i / 37) % c.range);
    }
    GifImage image = FullImage(c.width, c.height, indices);
    image.codeSize = c.codeSize;
    image.interlaced = c.interlaced;
    image.clearWhenFull = c.clearWhenFull;
    // The global table gets 2^codeSize entries, so every index in range has its own colour. Code
    // size 2 gives 4 entries.
    const auto gif = GifWriter(c.width, c.height, RampTable(size_t{1} << c.codeSize)).Image(image).Finish();
    ExpectSameAsPillow(gif, std::string(c.name) + ".gif");
    // The decoder's own view: exactly the encoded indices.
    const Decoded d = Decode(gif);
    ASSERT_EQ(d.result, 1) << c.name;
    for (uint16_t y = 0; y < c.height; ++y) {
      for (uint16_t x = 0; x < c.width; ++x) {
        ASSERT_EQ(IndexAt(d, x, y), indices[size_t{y} * c.width + x]) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(CodecGif, PillowWrittenFilesMatchPillow) {
  RequirePillow();
  // Pillow interlaces images of 16 rows and more; the small one is not.
  const std::string script = R"(
import random, sys
from PIL import Image
random.seed(7)
folder = sys.argv[1]
for name, size, colours, transparency in [('big', (53, 41), 256, None), ('small', (9, 6), 5, None),
                                          ('transparent', (20, 18), 16, 3)]:
    im = Image.new('P', size)
    im.putpalette(bytes(random.randrange(256) for _ in range(3 * colours)))
    im.putdata([random.randrange(colours) for _ in range(size[0] * size[1])])
    if transparency is None:
        im.save(folder + '/' + name + '.gif')
    else:
        im.save(folder + '/' + name + '.gif', transparency=transparency)
)";
  // The script saves three paletted files with seeded random palettes and data into the scratch
  // root. The third carries transparency index 3.
  auto r = platform::RunProcess({PillowPython(), "-c", script, scratch_.root()});
  ASSERT_TRUE(r && r->exitCode == 0) << (r ? r->err : "");
  for (const char* name : {"big", "small", "transparent"}) {
    const auto gif = ReadBytes(scratch_.Path(std::string(name) + ".gif"));
    ExpectSameAsPillow(gif, std::string("copy-") + name + ".gif");
  }
}

// Five frames; frame 2 covers a rectangle and has a transparent index: it
// comes alone on a screen-sized canvas filled with that index.
TEST_F(CodecGif, FramesAreCountedAndDrawnAloneOnTheScreen) {
  // Frame f starts at (f, f/2) and measures (w - f - 1) × (h - f). Frame 4 is 7 × 5 at (4, 2).
  // Indices stay in 0 to 14, so 15 can appear only as fill.
  const uint16_t w = 12, h = 9;
  GifWriter writer(w, h, RampTable(16));
  std::vector<GifImage> images;
  for (int f = 0; f < 5; ++f) {
    GifImage image;
    image.left = static_cast<uint16_t>(f);
    image.top = static_cast<uint16_t>(f / 2);
    image.width = static_cast<uint16_t>(w - f - 1);
    image.height = static_cast<uint16_t>(h - f);
    image.codeSize = 4;
    image.indices = RandomBytes(size_t{image.width} * image.height, 100u + f, 15);
    image.interlaced = f == 3;
    images.push_back(image);
  }
  // An application extension (looping) of two sub-blocks, then a comment.
  writer.Raw({0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0});
  writer.Image(images[0]).Extension(0xFE, "comment");
  // A graphic control precedes image 2. A lone zero byte sits between images 2 and 3, and every
  // frame still decodes, so the decoder accepts that stray byte.
  writer.Image(images[1]).GraphicControl(true, 15).Image(images[2]).Raw({0x00}).Image(images[3]);
  // A control with transparency off ends the transparent index for frame 4.
  writer.GraphicControl(false, 15).Image(images[4]);
  const auto gif = writer.Finish();

  for (int32_t f = 0; f < 5; ++f) {
    SCOPED_TRACE(f);
    const Decoded d = Decode(gif, f);
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_EQ(d.frameCount, 5u);
    EXPECT_EQ(d.header.bmiHeader.biWidth, w);
    EXPECT_EQ(d.header.bmiHeader.biHeight, h);  // bottom-up
    EXPECT_EQ(d.record.offsetX, images[f].left);
    EXPECT_EQ(d.record.offsetY, images[f].top);
    // Frames 2 and 3 (the control stays in force) have index 15 transparent.
    const bool transparent = f == 2 || f == 3;
    // Outside the rectangle the canvas holds the transparent index when there is one, and 0
    // otherwise.
    const uint8_t fill = transparent ? 15 : 0;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const GifImage& im = images[f];
        const bool inside = x >= im.left && x < im.left + im.width && y >= im.top && y < im.top + im.height;
        const uint8_t expected =
            inside ? im.indices[static_cast<size_t>((y - im.top) * im.width + (x - im.left))] : fill;
        ASSERT_EQ(IndexAt(d, x, y), expected) << x << "," << y;
      }
    }
    for (uint32_t i = 0; i < 256; ++i) {
      const uint8_t alpha = transparent ? (i == 15 ? 0 : 255) : 0;
      ASSERT_EQ(d.header.bmiColors[i].rgbReserved, alpha) << i;
    }
  }

  // Asking past the last frame fails, but the frame count is still reported.
  const Decoded beyond = Decode(gif, 5);
  ExpectFails(beyond, "frame 5 of 5");
  EXPECT_EQ(beyond.frameCount, 5u);
  ExpectFails(Decode(gif, -1), "frame -1");

  // Without Pillow the comparison is left out and the test passes on the decoder's own checks.
  if (PillowPython().empty()) return;
  // Pillow agrees on the count and, inside frame 2's rectangle, on the
  // colour of every pixel that is not transparent.
  std::vector<uint8_t> raw;
  ASSERT_TRUE(PillowRead("rgba", Write("five.gif", gif), 2, raw));
  const Decoded d = Decode(gif, 2);
  const GifImage& im = images[2];
  for (int32_t y = im.top; y < im.top + im.height; ++y) {
    for (int32_t x = im.left; x < im.left + im.width; ++x) {
      const uint8_t index = IndexAt(d, x, y);
      if (index == 15) continue;
      // The 8 bytes skipped are Pillow's width and height. Its RGBA canvas is w pixels wide, so
      // pixel (x, y) sits at 8 + 4(yw + x).
      const uint8_t* rgba = &raw[8 + 4 * static_cast<size_t>(y * w + x)];
      const RGBQUAD& q = d.header.bmiColors[index];
      ASSERT_EQ(rgba[0], q.rgbRed) << x << "," << y;
      ASSERT_EQ(rgba[1], q.rgbGreen) << x << "," << y;
      ASSERT_EQ(rgba[2], q.rgbBlue) << x << "," << y;
    }
  }
  auto count = platform::RunProcess({PillowPython(), "-c",
                                     "import sys; from PIL import Image; print(Image.open(sys.argv[1]).n_frames)",
                                     scratch_.Path("five.gif")});
  ASSERT_TRUE(count && count->exitCode == 0);
  EXPECT_EQ(count->out, "5\n");
}

// An image whose rectangle reaches beyond the logical screen is clipped to
// the screen, as browsers show it; inside the screen its pixels are what
// Pillow reads (Pillow enlarges the picture to hold the whole rectangle).
TEST_F(CodecGif, FramesReachingBeyondTheScreenAreClippedToIt) {
  // Each case shifts one image past the right edge, the bottom edge or both. "Far away" ends
  // exactly at 65535 in both directions, so its coordinates still fit in 16 bits.
  const uint16_t w = 10, h = 7;
  struct Case {
    const char* name;
    uint16_t left, top, width, height;
    bool interlaced;
  };
  const Case cases[] = {
      {"right", 6, 1, 9, 4, false},
      {"bottom", 2, 4, 5, 8, false},
      {"right and bottom, interlaced", 3, 2, 12, 11, true},
      {"larger than the screen on every side", 0, 0, 25, 20, false},
      {"starting beyond the right edge", 12, 0, 4, 3, false},
      {"starting below the screen", 0, 9, 4, 3, true},
      {"far away", 65000, 65000, 535, 535, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GifImage image;
    image.left = c.left;
    image.top = c.top;
    image.width = c.width;
    image.height = c.height;
    image.codeSize = 4;
    image.interlaced = c.interlaced;
    image.indices = RandomBytes(size_t{c.width} * c.height, c.width * 7u + c.height, 15);
    // Indices run from 1 to 15, so any 0 seen on the screen must be fill, never image data.
    for (auto& index : image.indices) ++index;  // 1 to 15: never the fill
    // A second, full-screen frame follows, so the test can check that the data of the clipped
    // image was read to its end.
    const auto gif = GifWriter(w, h, RampTable(16)).Image(image).Image(FullImage(w, h, RandomBytes(70, 1, 4))).Finish();
    const Decoded d = Decode(gif);
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_EQ(d.frameCount, 2u);
    EXPECT_EQ(d.header.bmiHeader.biWidth, w);
    EXPECT_EQ(d.header.bmiHeader.biHeight, h);
    EXPECT_EQ(d.record.offsetX, c.left);
    EXPECT_EQ(d.record.offsetY, c.top);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        // The sum is computed in int, so 65000 + 535 cannot wrap. In the cases that start
        // off-screen, no pixel is inside and the whole screen is 0.
        const bool inside = x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
        const uint8_t expected =
            inside ? image.indices[static_cast<size_t>((y - c.top) * c.width + (x - c.left))] : uint8_t{0};
        ASSERT_EQ(IndexAt(d, x, y), expected) << x << "," << y;
      }
    }
    // The data after the clipped image is still found.
    EXPECT_EQ(Decode(gif, 1).result, 1);

    // Only the far-away case is excluded from the Pillow comparison. Pillow would enlarge the
    // picture to hold the whole rectangle.
    if (PillowPython().empty() || c.left >= 1000) continue;
    PillowIndexed p;
    ASSERT_TRUE(PillowIndexedRead(Write(std::string("clipped-") + std::to_string(c.left) + ".gif", gif), p));
    ASSERT_GE(p.width, w);
    ASSERT_GE(p.height, h);
    // Only the part inside the screen is compared. Pillow's rows are p.width long, which may
    // exceed w.
    for (int32_t y = c.top; y < std::min<int32_t>(h, c.top + c.height); ++y) {
      for (int32_t x = c.left; x < std::min<int32_t>(w, c.left + c.width); ++x) {
        ASSERT_EQ(IndexAt(d, x, y), p.indices[static_cast<size_t>(y * p.width + x)]) << x << "," << y;
      }
    }
  }
}

TEST_F(CodecGif, PalettesComeFromTheLocalTableTheGlobalTableOrAGreyRamp) {
  const std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0};
  // GIF87a without any table: the grey ramp.
  {
    // With no global table and no local table, palette entry i is grey level i with alpha 0.
    const auto gif = GifWriter(4, 2, {}, "GIF87a").Image(FullImage(4, 2, indices)).Finish();
    const Decoded d = Decode(gif);
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    for (uint32_t i = 0; i < 256; ++i) {
      const RGBQUAD& q = d.header.bmiColors[i];
      ASSERT_TRUE(q.rgbBlue == i && q.rgbGreen == i && q.rgbRed == i && q.rgbReserved == 0) << i;
    }
    // Row 0 holds indices 0, 1, 2, 3 and row 1 holds 3, 2, 1, 0, so these two probes check both
    // the row order and the column order.
    EXPECT_EQ(IndexAt(d, 3, 0), 3);
    EXPECT_EQ(IndexAt(d, 0, 1), 3);
  }
  // A local table of four entries replaces the global one; the entries
  // beyond it are 0.
  {
    GifImage image = FullImage(4, 2, indices);
    // Four local entries pad to exactly four (sizeBits 1), so entry 1 is (40, 50, 60).
    image.localTable = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // A full 256-entry global table is present. Entries 4 to 255 must still come out as zero,
    // which shows the global table is not used for them.
    const auto gif = GifWriter(4, 2, RampTable(256)).Image(image).Finish();
    const Decoded d = Decode(gif);
    ASSERT_EQ(d.result, 1) << d.failure.ToString();
    EXPECT_EQ(d.header.bmiColors[1].rgbRed, 40);
    EXPECT_EQ(d.header.bmiColors[1].rgbGreen, 50);
    EXPECT_EQ(d.header.bmiColors[1].rgbBlue, 60);
    for (uint32_t i = 4; i < 256; ++i) {
      const RGBQUAD& q = d.header.bmiColors[i];
      ASSERT_TRUE(q.rgbBlue == 0 && q.rgbGreen == 0 && q.rgbRed == 0 && q.rgbReserved == 0) << i;
    }
  }
}

TEST_F(CodecGif, HeaderOnlyGivesTheScreenWithoutPixels) {
  const auto gif = GifWriter(30, 20, RampTable(4)).Image(FullImage(30, 20, RandomBytes(600, 3, 4))).Finish();
  // Header-only still reports the frame count and the screen header, but no pixel buffer.
  const Decoded d = Decode(gif, 0, true);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.pixels, nullptr);
  EXPECT_EQ(d.frameCount, 1u);
  EXPECT_EQ(d.header.bmiHeader.biWidth, 30);
  EXPECT_EQ(d.header.bmiHeader.biHeight, 20);
  EXPECT_EQ(d.header.bmiHeader.biBitCount, 8);
  // Rows of 30 bytes round up to a stride of 32, giving 640 bytes for 20 rows.
  EXPECT_EQ(d.header.bmiHeader.biSizeImage, 32u * 20u);
  EXPECT_EQ(d.header.bmiHeader.biSize, 40u);
  EXPECT_EQ(d.header.bmiHeader.biPlanes, 1);
}

TEST_F(CodecGif, MalformedFilesFailAsAWhole) {
  // The known-good file serves as a baseline. Most cases patch one field of it, so a failure can
  // only come from that field.
  const std::vector<uint8_t> indices = RandomBytes(8 * 6, 9, 4);
  const GifImage image = FullImage(8, 6, indices);
  const auto good = GifWriter(8, 6, RampTable(4)).Image(image).Finish();
  ASSERT_EQ(Decode(good).result, 1);

  struct Case {
    const char* why;
    std::vector<uint8_t> gif;
    int32_t frame;
  };
  // Offsets 6 and 8 hold the screen width and height right after the six-byte signature.
  auto withScreen = [&](uint16_t w, uint16_t h) {
    auto gif = good;
    StoreU16le(&gif[6], w);
    StoreU16le(&gif[8], h);
    return gif;
  };
  auto withCodeSize = [&](uint8_t codeSize) {
    auto gif = good;
    // The 13 bytes of signature and screen, the 12-byte four-entry table and the 10-byte
    // descriptor put the code size byte at offset 35.
    gif[13 + 12 + 10] = codeSize;  // after the screen, the table and the descriptor
    return gif;
  };
  GifImage badCode = image;
  // The first case places a bad label after frame 0 and still asks for frame 0. The whole file
  // must be valid before any frame is returned.
  const std::vector<Case> cases = {
      {"unknown extension label, even after the requested frame",
       GifWriter(8, 6, RampTable(4)).Image(image).Extension(0x42, "x").Finish(), 0},
      {"unexpected block byte", GifWriter(8, 6, RampTable(4)).Image(image).Raw({0x99}).Finish(), 0},
      {"GIF88a signature",
       [&] {
         auto g = good;
         // Byte 4 is the digit in the version part of the signature.
         g[4] = '8';
         return g;
       }(),
       0},
      {"screen width 0", withScreen(0, 6), 0},
      {"screen height 0", withScreen(8, 0), 0},
      {"screen beyond the limits", withScreen(65535, 65535), 0},
      // 65535 x 65535 on an 8 x 6 screen: clipping would decode 4 billion
      // pixels only to drop them.
      {"clipped rectangle beyond the frame limits",
       GifWriter(8, 6, RampTable(4)).Raw({0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 1, 0x04, 0}).Finish(), 0},
      {"code size 1", withCodeSize(1), 0},
      {"code size 9", withCodeSize(9), 0},
      {"no image", GifWriter(8, 6, RampTable(4)).Finish(), 0},
      {"no trailer", std::vector<uint8_t>(good.begin(), good.end() - 1), 0},
      // Clear (4), then code 7: not defined yet.
      {"undefined LZW code",
       GifWriter(8, 6, RampTable(4)).Raw({0x2C, 0, 0, 0, 0, 8, 0, 6, 0, 0, 2, 1, 0x3C, 0}).Finish(), 0},
  };
  // Each broken file is run through the same wrapper, with noise on both sides of it.
  for (const Case& c : cases) ExpectFails(Decode(c.gif, c.frame), c.why);
}

// Every fixture cut short at several points fails cleanly, even though the
// bytes after the cut are there in the file: the decoder reads only its
// range.
TEST_F(CodecGif, TruncatedFilesFail) {
  // The 768-byte global table ends at offset 781. The graphic control follows up to 789, the
  // descriptor ends at 799, and the first sub-block length sits at 800. The cuts at 790 and 800
  // therefore land inside the descriptor and just before the LZW data.
  GifWriter writer(16, 16, RampTable(256));
  GifImage image = FullImage(16, 16, RandomBytes(256, 5));
  image.interlaced = true;
  writer.GraphicControl(true, 2).Image(image).Extension(0xFE, "comment").Image(FullImage(4, 4, RandomBytes(16, 6)));
  const auto gif = writer.Finish();
  // The complete file decodes its second frame, so each failure below comes from the cut alone.
  ASSERT_EQ(Decode(gif, 1).result, 1);
  for (size_t cut : {size_t{0}, size_t{3}, size_t{6}, size_t{12}, size_t{13}, size_t{400}, size_t{790}, size_t{800},
                     gif.size() / 2, gif.size() - 12, gif.size() - 2, gif.size() - 1}) {
    ASSERT_LT(cut, gif.size());
    for (int32_t frame : {0, 1}) {
      ExpectFails(Decode(gif, frame, false, cut), "cut at " + std::to_string(cut));
      // Header-only decoding must fail on the same cuts, because the range is checked even when no
      // pixels are produced.
      ExpectFails(Decode(gif, frame, true, cut), "header only, cut at " + std::to_string(cut));
    }
  }
}

}  // namespace
}  // namespace zentrova
