/*
 * Builds PCX, TGA and PNM files byte by byte from test canvases and sample lists, returning each
 * whole file as one byte vector. Small appenders write single bytes, little-endian 16-bit words
 * and text. PcxHeader and the two run coders are shared by the public writers. Those writers loop
 * over rows (for PCX, each plane within a row), so every run ends at a line or row boundary. No
 * state is kept between calls.
 */
#include "support/ImageVariantWriters.h"

#include <algorithm>
#include <string>

namespace zentrova::testkit {

namespace {

void Put8(Bytes& out, int v) { out.push_back(static_cast<uint8_t>(v)); }
void Put16(Bytes& out, int v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutText(Bytes& out, const std::string& text) {
  for (char c : text) out.push_back(static_cast<uint8_t>(c));
}

// The 128-byte PCX header; the palette goes to bytes 16 to 63.
Bytes PcxHeader(int width, int height, int bits, int planes, int bytesPerLine, const std::array<Rgba, 16>* palette) {
  Bytes out;
  Put8(out, 10);  // manufacturer
  Put8(out, 5);   // version
  Put8(out, 1);   // run-length coding
  Put8(out, bits);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, width - 1);
  Put16(out, height - 1);
  Put16(out, 72);
  Put16(out, 72);
  // Sixteen bytes precede this loop (four single bytes and six words), so the 16 RGB triplets fill
  // bytes 16 to 63; without a palette they are all zero.
  for (int i = 0; i < 16; ++i) {
    const Rgba c = palette != nullptr ? (*palette)[static_cast<size_t>(i)] : Rgba{};
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  // Byte 64 is reserved; planes go to 65 and the line length to 66-67, and the resize pads the
  // rest with zeros up to 128.
  Put8(out, 0);
  Put8(out, planes);
  Put16(out, bytesPerLine);
  Put16(out, 1);  // colour palette
  out.resize(128, 0);
  return out;
}

// One plane's line, run-length coded: runs of two or more, and bytes of
// 0xC0 and above, as counted runs of at most 63.
void PutPcxLine(Bytes& out, const Bytes& line) {
  // Example: {5, 5, 5, 0xC3} becomes 0xC3 5 0xC1 0xC3; the single 0xC3 still gets a count byte
  // because a bare byte with its top two bits set reads as a count.
  for (size_t x = 0; x < line.size();) {
    size_t run = 1;
    while (x + run < line.size() && run < 63 && line[x + run] == line[x]) ++run;
    if (run > 1 || line[x] >= 0xC0) Put8(out, static_cast<int>(0xC0 + run));
    out.push_back(line[x]);
    x += run;
  }
}

// TGA run-length packets over one row of pixels of `bpp` bytes: up to 128
// equal pixels, or up to 128 raw ones.
void PutTgaPackets(Bytes& out, const Bytes& row, size_t bpp) {
  const size_t count = row.size() / bpp;
  auto same = [&](size_t a, size_t b) { return std::equal(&row[a * bpp], &row[a * bpp] + bpp, &row[b * bpp]); };
  size_t x = 0;
  while (x < count) {
    size_t run = 1;
    while (x + run < count && run < 128 && same(x, x + run)) ++run;
    // Two or more equal pixels become one header of 0x80 | (run - 1) followed by the pixel once.
    if (run >= 2) {
      Put8(out, static_cast<int>(0x80 | (run - 1)));
      out.insert(out.end(), &row[x * bpp], &row[x * bpp] + bpp);
      x += run;
      continue;
    }
    // A raw packet stops before the first of two equal pixels so that pair can open the next run
    // packet. Example: A B C C gives raw header 1 with A B, then 0x81 with C.
    size_t raw = 1;
    while (x + raw < count && raw < 128 && !(x + raw + 1 < count && same(x + raw, x + raw + 1))) ++raw;
    Put8(out, static_cast<int>(raw - 1));
    out.insert(out.end(), &row[x * bpp], &row[(x + raw) * bpp]);
    x += raw;
  }
}

}  // namespace

Bytes WritePcxIndexed(const IndexCanvas& image, int bits, int planes, const std::array<Rgba, 16>& palette) {
  // Example: width 5 at 1 bit needs 1 byte, rounded up to 2; a 3-byte line would become 4.
  const int bytesPerLine = ((image.width * bits + 7) / 8 + 1) & ~1;  // even, as the format asks
  Bytes out = PcxHeader(image.width, image.height, bits, planes, bytesPerLine, &palette);
  for (int y = 0; y < image.height; ++y) {
    for (int plane = 0; plane < planes; ++plane) {
      Bytes line(static_cast<size_t>(bytesPerLine), 0);
      for (int x = 0; x < image.width; ++x) {
        // Plane p takes bits p x bits to (p + 1) x bits - 1 of the index, packed from the high bit
        // of each byte; at 2 bits, pixel 1 lands in bits 5 and 4.
        const int index = std::max(image.At(x, y), 0);
        const int value = (index >> (plane * bits)) & ((1 << bits) - 1);
        const int bit = x * bits;
        line[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(value << (8 - bits - bit % 8));
      }
      PutPcxLine(out, line);
    }
  }
  return out;
}

Bytes WritePcxTrueColour(const RgbaCanvas& image, int planes) {
  // The width is rounded up to even and the padding byte stays 0; planes 0 to 3 take red, green,
  // blue and alpha, so three planes drop alpha.
  const int bytesPerLine = (image.width + 1) & ~1;
  Bytes out = PcxHeader(image.width, image.height, 8, planes, bytesPerLine, nullptr);
  for (int y = 0; y < image.height; ++y) {
    for (int plane = 0; plane < planes; ++plane) {
      Bytes line(static_cast<size_t>(bytesPerLine), 0);
      for (int x = 0; x < image.width; ++x) {
        const Rgba& p = image.At(x, y);
        const uint8_t channels[4] = {p.r, p.g, p.b, p.a};
        line[static_cast<size_t>(x)] = channels[plane];
      }
      PutPcxLine(out, line);
    }
  }
  return out;
}

Bytes WriteTga(const RgbaCanvas& image, const TgaVariant& variant) {
  const bool grey = variant.imageType == 3 || variant.imageType == 11;
  const bool runLength = variant.imageType >= 9;
  const size_t bpp = static_cast<size_t>(variant.depth / 8);
  Bytes out;
  Put8(out, 0);  // no image id
  Put8(out, 0);  // no colour map
  Put8(out, variant.imageType);
  out.resize(out.size() + 5, 0);  // colour map specification
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, image.width);
  Put16(out, image.height);
  Put8(out, variant.depth);
  // Descriptor: the low bits count alpha bits (8 for 32-bit colour and 16-bit grey), 0x10 marks
  // right-to-left and 0x20 top-down; the loops below store pixels in the order these flags
  // declare.
  const int alphaBits = variant.depth == 32 || (grey && variant.depth == 16) ? 8 : 0;
  Put8(out, alphaBits | (variant.rightToLeft ? 0x10 : 0) | (variant.topDown ? 0x20 : 0));
  for (int row = 0; row < image.height; ++row) {
    // Without topDown the file starts with the canvas's bottom row.
    const int y = variant.topDown ? row : image.height - 1 - row;
    Bytes pixels;
    for (int column = 0; column < image.width; ++column) {
      const int x = variant.rightToLeft ? image.width - 1 - column : column;
      const Rgba& p = image.At(x, y);
      if (grey) {
        pixels.push_back(p.r);
        if (bpp == 2) pixels.push_back(p.a);
      } else {
        pixels.insert(pixels.end(), {p.b, p.g, p.r});
        if (bpp == 4) pixels.push_back(p.a);
      }
    }
    // Types 9 and up are coded one row at a time, so no packet spans two rows.
    if (runLength) {
      PutTgaPackets(out, pixels, bpp);
    } else {
      out.insert(out.end(), pixels.begin(), pixels.end());
    }
  }
  return out;
}

Bytes WritePnm(int channels, bool plain, int width, int height, int maxValue, const std::vector<uint16_t>& samples) {
  // Example: three channels in binary give '0' + 3 + 3, P6; one channel in plain text gives P2.
  const char kind = static_cast<char>('0' + (channels == 1 ? 2 : 3) + (plain ? 0 : 3));
  Bytes out;
  PutText(out, std::string("P") + kind + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                   std::to_string(maxValue) + "\n");
  for (size_t i = 0; i < samples.size(); ++i) {
    const uint16_t v = samples[i];
    // Plain samples end with a newline after every twelfth sample and after the last, otherwise a
    // space; binary samples take one byte below maximum 256, else two with the high byte first.
    if (plain) {
      PutText(out, std::to_string(v) + ((i + 1) % 12 == 0 || i + 1 == samples.size() ? "\n" : " "));
    } else if (maxValue < 256) {
      Put8(out, v);
    } else {
      Put8(out, v >> 8);
      Put8(out, v);
    }
  }
  return out;
}

}  // namespace zentrova::testkit
