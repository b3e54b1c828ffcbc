#include "support/StandardImageWriters.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "file/MemoryFile.h"
#include "output/BmpEncoder.h"
#include "output/JpegEncoder.h"
#include "output/PngEncoder.h"
#include "picture/FrameHeader.h"

namespace zentrova::testkit {

namespace {

void Put8(Bytes& out, int v) { out.push_back(static_cast<uint8_t>(v)); }
// Byte by byte: g++ 12 warns wrongly about inserting a character range.
void PutText(Bytes& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<uint8_t>(c));
}
void Put16(Bytes& out, int v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

FrameHeader TrueColourHeader(int width, int height, uint16_t bits) {
  FrameHeader header{};
  header.bmiHeader.biWidth = width;
  header.bmiHeader.biHeight = -height;  // top row first
  header.bmiHeader.biBitCount = bits;
  header.bmiHeader.biCompression = BI_RGB;
  return header;
}

using Encoder = int (*)(CAbstractFile&, uint64_t, uint8_t*, FrameHeader&, const ImageInfoBase*);

Bytes Encode(Encoder encoder, FrameHeader& header, Bytes& pixels, std::string_view what) {
  CMemoryFile file;
  if (encoder(file, 0, pixels.data(), header, nullptr) != 1) {
    throw std::runtime_error("the " + std::string(what) + " encoder refused a demo picture");
  }
  const uint8_t* data = file.GetBuffer();
  return Bytes(data, data + file.GetSize32());
}

// BGRA rows, top row first, 4-byte aligned by construction.
Bytes Bgra(const RgbaCanvas& image) {
  Bytes out;
  out.reserve(image.pixels.size() * 4);
  for (const Rgba& p : image.pixels) {
    out.insert(out.end(), {p.b, p.g, p.r, p.a});
  }
  return out;
}

// Packs LZW codes of growing width into GIF's data sub-blocks.
class GifCodeWriter {
 public:
  void Put(unsigned code, unsigned width) {
    accumulator_ |= static_cast<uint64_t>(code) << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(accumulator_));
      accumulator_ >>= 8;
      bits_ -= 8;
    }
  }
  void Finish(Bytes& out) {
    if (bits_ > 0) bytes_.push_back(static_cast<uint8_t>(accumulator_));
    for (size_t at = 0; at < bytes_.size(); at += 255) {
      const size_t n = std::min<size_t>(255, bytes_.size() - at);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), bytes_.begin() + static_cast<ptrdiff_t>(at),
                 bytes_.begin() + static_cast<ptrdiff_t>(at + n));
    }
    out.push_back(0);
  }

 private:
  uint64_t accumulator_ = 0;
  unsigned bits_ = 0;
  Bytes bytes_;
};

// LZW of 8-bit indices as GIF codes them: clear code 256, end code 257,
// codes one bit wider than 8 to start with, growing up to 12 bits; the
// table starts over (clear code) when it is full.
void GifLzw(const std::vector<uint8_t>& indices, Bytes& out) {
  constexpr unsigned kMinCodeSize = 8;
  constexpr unsigned kClear = 1u << kMinCodeSize;
  constexpr unsigned kEnd = kClear + 1;
  out.push_back(kMinCodeSize);
  GifCodeWriter writer;
  std::unordered_map<uint32_t, unsigned> table;
  unsigned width = kMinCodeSize + 1;
  unsigned next = kClear + 2;
  writer.Put(kClear, width);
  if (indices.empty()) {
    writer.Put(kEnd, width);
    writer.Finish(out);
    return;
  }
  // After a code is sent the decoder learns the previous string plus one
  // byte, one step behind this side, so the width grows when `next`
  // reaches the width's limit before the new string is added.
  auto emit = [&](unsigned code) {
    writer.Put(code, width);
    if (next == (1u << width) && width < 12) ++width;
  };
  unsigned prefix = indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    const uint32_t key = (prefix << 8) | indices[i];
    auto found = table.find(key);
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    emit(prefix);
    table.emplace(key, next++);
    if (next == 4096) {
      writer.Put(kClear, width);
      table.clear();
      width = kMinCodeSize + 1;
      next = kClear + 2;
    }
    prefix = indices[i];
  }
  emit(prefix);
  writer.Put(kEnd, width);
  writer.Finish(out);
}

}  // namespace

Bytes WriteBmp24(const RgbaCanvas& image) {
  const int stride = (image.width * 3 + 3) & ~3;
  Bytes pixels(static_cast<size_t>(stride) * image.height, 0);
  for (int y = 0; y < image.height; ++y) {
    // Bottom row first, as most bitmaps are stored.
    uint8_t* row = pixels.data() + static_cast<size_t>(image.height - 1 - y) * stride;
    for (int x = 0; x < image.width; ++x) {
      const Rgba& p = image.At(x, y);
      row[3 * x] = p.b;
      row[3 * x + 1] = p.g;
      row[3 * x + 2] = p.r;
    }
  }
  FrameHeader header = TrueColourHeader(image.width, image.height, 24);
  header.bmiHeader.biHeight = image.height;  // bottom-up
  return Encode(EncodeBmp, header, pixels, "BMP");
}

Bytes WriteBmp8(const IndexCanvas& image, const Palette8& palette) {
  const int stride = (image.width + 3) & ~3;
  Bytes pixels(static_cast<size_t>(stride) * image.height, 0);
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = pixels.data() + static_cast<size_t>(image.height - 1 - y) * stride;
    for (int x = 0; x < image.width; ++x) row[x] = static_cast<uint8_t>(std::max(image.At(x, y), 0));
  }
  FrameHeader header = TrueColourHeader(image.width, image.height, 8);
  header.bmiHeader.biHeight = image.height;  // bottom-up
  header.bmiHeader.biClrUsed = 256;
  for (size_t i = 0; i < 256; ++i) {
    header.bmiColors[i] = RGBQUAD{palette[i].b, palette[i].g, palette[i].r, 0};
  }
  return Encode(EncodeBmp, header, pixels, "BMP");
}

Bytes WritePng32(const RgbaCanvas& image) {
  Bytes pixels = Bgra(image);
  FrameHeader header = TrueColourHeader(image.width, image.height, 32);
  return Encode(EncodePng, header, pixels, "PNG");
}

Bytes WriteJpeg(const RgbaCanvas& image) {
  Bytes pixels = Bgra(image);
  FrameHeader header = TrueColourHeader(image.width, image.height, 32);
  return Encode(EncodeJpeg, header, pixels, "JPEG");
}

Bytes WritePcx8(const IndexCanvas& image, const Palette8& palette) {
  const int bytesPerLine = (image.width + 1) & ~1;  // even, as the format asks
  Bytes out;
  Put8(out, 10);  // manufacturer
  Put8(out, 5);   // version 3.0 with a 256-colour palette
  Put8(out, 1);   // run-length coding
  Put8(out, 8);   // bits per pixel and plane
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, image.width - 1);
  Put16(out, image.height - 1);
  Put16(out, 72);
  Put16(out, 72);
  out.resize(out.size() + 48, 0);  // 16-colour palette, unused
  Put8(out, 0);
  Put8(out, 1);  // planes
  Put16(out, bytesPerLine);
  Put16(out, 1);  // colour palette
  Put16(out, image.width);
  Put16(out, image.height);
  out.resize(128, 0);
  for (int y = 0; y < image.height; ++y) {
    std::vector<uint8_t> line(static_cast<size_t>(bytesPerLine), 0);
    for (int x = 0; x < image.width; ++x)
      line[static_cast<size_t>(x)] = static_cast<uint8_t>(std::max(image.At(x, y), 0));
    for (size_t x = 0; x < line.size();) {
      size_t run = 1;
      while (x + run < line.size() && run < 63 && line[x + run] == line[x]) ++run;
      if (run > 1 || line[x] >= 0xC0) Put8(out, static_cast<int>(0xC0 + run));
      out.push_back(line[x]);
      x += run;
    }
  }
  Put8(out, 0x0C);
  for (const Rgba& c : palette) out.insert(out.end(), {c.r, c.g, c.b});
  return out;
}

Bytes WriteTga32(const RgbaCanvas& image) {
  Bytes out;
  Put8(out, 0);                   // no image id
  Put8(out, 0);                   // no colour map
  Put8(out, 10);                  // run-length true colour
  out.resize(out.size() + 5, 0);  // colour map specification
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, image.width);
  Put16(out, image.height);
  Put8(out, 32);
  Put8(out, 0x28);  // 8 alpha bits, top-left origin
  for (int y = 0; y < image.height; ++y) {
    // Packets stay within one row: up to 128 equal pixels, or up to 128
    // raw ones.
    int x = 0;
    while (x < image.width) {
      auto same = [&](int a, int b) {
        const Rgba& p = image.At(a, y);
        const Rgba& q = image.At(b, y);
        return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a;
      };
      int run = 1;
      while (x + run < image.width && run < 128 && same(x, x + run)) ++run;
      if (run >= 2) {
        Put8(out, 0x80 | (run - 1));
        const Rgba& p = image.At(x, y);
        out.insert(out.end(), {p.b, p.g, p.r, p.a});
        x += run;
        continue;
      }
      int raw = 1;
      while (x + raw < image.width && raw < 128 && !(x + raw + 1 < image.width && same(x + raw, x + raw + 1))) ++raw;
      Put8(out, raw - 1);
      for (int k = 0; k < raw; ++k) {
        const Rgba& p = image.At(x + k, y);
        out.insert(out.end(), {p.b, p.g, p.r, p.a});
      }
      x += raw;
    }
  }
  for (int k = 0; k < 8; ++k) Put8(out, 0);  // no extension area, no developer area
  PutText(out, "TRUEVISION-XFILE.");
  Put8(out, 0);
  return out;
}

Bytes WriteGifAnimation(const std::vector<IndexCanvas>& frames, const Palette8& palette, int delay,
                        int transparentIndex) {
  if (frames.empty()) throw std::runtime_error("a GIF animation needs a frame");
  const int width = frames[0].width;
  const int height = frames[0].height;
  Bytes out;
  PutText(out, "GIF89a");
  Put16(out, width);
  Put16(out, height);
  Put8(out, 0xF7);  // global table of 2^(7+1) entries, 8-bit colour resolution
  Put8(out, transparentIndex);
  Put8(out, 0);
  for (const Rgba& c : palette) out.insert(out.end(), {c.r, c.g, c.b});
  // Loop for ever.
  out.insert(out.end(), {0x21, 0xFF, 0x0B});
  PutText(out, "NETSCAPE2.0");
  out.insert(out.end(), {0x03, 0x01, 0x00, 0x00, 0x00});
  for (const IndexCanvas& frame : frames) {
    if (frame.width != width || frame.height != height) throw std::runtime_error("GIF frames differ in size");
    // Graphic control: restore to background after the frame, transparent
    // index set.
    out.insert(out.end(), {0x21, 0xF9, 0x04, static_cast<uint8_t>((2 << 2) | 1)});
    Put16(out, delay);
    Put8(out, transparentIndex);
    Put8(out, 0);
    Put8(out, 0x2C);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, width);
    Put16(out, height);
    Put8(out, 0);  // no local table, not interlaced
    std::vector<uint8_t> indices(frame.pixels.size());
    for (size_t i = 0; i < indices.size(); ++i) {
      indices[i] = static_cast<uint8_t>(frame.pixels[i] < 0 ? transparentIndex : frame.pixels[i]);
    }
    GifLzw(indices, out);
  }
  Put8(out, 0x3B);
  return out;
}

}  // namespace zentrova::testkit
