// Test-side writers of the texture and LZ picture formats decoded by
// codecs/texture/ (WFT, G1T, PDT, G00), with greedy LZ encoders for the
// PDT and G00 streams that really compress. Header-only so that the
// benchmarks can use them too.
//
// The writers lay the files out as the decoders' headers describe; the
// parts a test wants to damage (streams, blocks, tables) can be built
// separately and handed to the lower-level writers.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "LzMatchFinder.h"
#include "core/ByteReader.h"

namespace zentrova::test {

namespace texture_detail {

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void PutText(std::vector<uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}
inline void PutBytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Collects items behind flag bytes of eight items each; 1 = literal. The
// first item takes bit 7 (msbFirst) or bit 0.
class FlagWriter {
 public:
  FlagWriter(std::vector<uint8_t>& out, bool msbFirst) : out_(out), msbFirst_(msbFirst) {}
  void Item(bool literal, std::initializer_list<uint8_t> bytes) {
    if (bit_ == 8) {
      flagAt_ = out_.size();
      out_.push_back(0);
      bit_ = 0;
    }
    if (literal) out_[flagAt_] = static_cast<uint8_t>(out_[flagAt_] | 1u << (msbFirst_ ? 7 - bit_ : bit_));
    ++bit_;
    out_.insert(out_.end(), bytes);
  }

 private:
  std::vector<uint8_t>& out_;
  bool msbFirst_;
  size_t flagAt_ = 0;
  unsigned bit_ = 8;
};

// Greedy match search over 32-bit pixel values: hash chains on pairs of
// pixels, plus the pixel just before for single-pixel repeats.
class PixelMatcher {
 public:
  PixelMatcher(std::span<const uint32_t> pixels, size_t maxDistance, size_t maxLength, size_t maxChain = 16)
      : px_(pixels),
        maxDistance_(maxDistance),
        maxLength_(maxLength),
        maxChain_(maxChain),
        links_(pixels.size(), kNone),
        heads_(size_t{1} << kHashBits, kNone) {}

  void Insert(size_t pos) {
    if (pos + 1 >= px_.size()) return;
    const uint32_t h = Hash(pos);
    links_[pos] = heads_[h];
    heads_[h] = pos;
  }

  LzMatch Find(size_t pos) const {
    LzMatch best;
    const size_t limit = std::min(maxLength_, px_.size() - pos);
    if (pos >= 1 && px_[pos - 1] == px_[pos]) best = {1, 1};
    if (pos + 1 < px_.size()) {
      size_t candidate = heads_[Hash(pos)];
      for (size_t chain = 0; chain < maxChain_ && candidate != kNone; ++chain, candidate = links_[candidate]) {
        if (pos - candidate > maxDistance_) break;
        size_t length = 0;
        while (length < limit && px_[candidate + length] == px_[pos + length]) ++length;
        if (length > best.length) best = {length, pos - candidate};
        if (length == limit) break;
      }
    }
    return best;
  }

 private:
  static constexpr size_t kNone = SIZE_MAX;
  static constexpr uint32_t kHashBits = 16;
  uint32_t Hash(size_t pos) const {
    return ((px_[pos] * 2654435761u) ^ (px_[pos + 1] * 40503u)) >> (32 - kHashBits) & ((1u << kHashBits) - 1);
  }

  std::span<const uint32_t> px_;
  size_t maxDistance_;
  size_t maxLength_;
  size_t maxChain_;
  std::vector<size_t> links_;
  std::vector<size_t> heads_;
};

// B,G,R of 4-byte pixels as 24-bit values.
inline std::vector<uint32_t> PixelValues(std::span<const uint8_t> bgra) {
  std::vector<uint32_t> values(bgra.size() / 4);
  for (size_t i = 0; i < values.size(); ++i) {
    values[i] = uint32_t{bgra[4 * i]} | uint32_t{bgra[4 * i + 1]} << 8 | uint32_t{bgra[4 * i + 2]} << 16;
  }
  return values;
}

// The pixel streams of PDT version 10 (flags from bit 7, distance - 1 in
// the copy) and G00 type 0 (flags from bit 0, the distance itself).
inline std::vector<uint8_t> EncodePixels(std::span<const uint8_t> bgra, bool pdt) {
  const std::vector<uint32_t> px = PixelValues(bgra);
  const size_t maxDistance = pdt ? 4096 : 4095;
  PixelMatcher matcher(px, maxDistance, 16);
  std::vector<uint8_t> out;
  FlagWriter writer(out, pdt);
  for (size_t pos = 0; pos < px.size();) {
    const LzMatch match = matcher.Find(pos);
    if (match.length == 0) {
      writer.Item(true, {static_cast<uint8_t>(px[pos]), static_cast<uint8_t>(px[pos] >> 8),
                         static_cast<uint8_t>(px[pos] >> 16)});
      matcher.Insert(pos++);
      continue;
    }
    const auto v = static_cast<uint32_t>((match.distance - (pdt ? 1 : 0)) << 4 | (match.length - 1));
    writer.Item(false, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    for (size_t end = pos + match.length; pos < end;) matcher.Insert(pos++);
  }
  return out;
}

}  // namespace texture_detail

// ---------------------------------------------------------------------------
// WFT

struct WftImage {
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bits = 8;
  uint8_t levels = 0;
  std::vector<uint8_t> data;     // the image, then its reduced levels, as stored
  std::vector<uint8_t> palette;  // 1,024 bytes R,G,B,x; empty: palette flag 0
  bool paletteFlag = false;      // set the flag even without palette bytes
};

// Bytes of one level: height rows of the 4-byte-aligned stride.
inline size_t WftLevelBytes(uint32_t width, uint32_t height, uint32_t bits) {
  return size_t{height} * (((size_t{width} * bits + 31) / 8) & ~size_t{3});
}

// Data of the image and its levels, each byte a pattern of its position.
inline std::vector<uint8_t> WftPatternData(uint32_t width, uint32_t height, uint32_t bits, uint32_t levels,
                                           uint32_t seed = 1) {
  size_t total = WftLevelBytes(width, height, bits);
  for (uint32_t level = 1; level <= levels; ++level) total += WftLevelBytes(width >> level, height >> level, bits);
  std::vector<uint8_t> data(total);
  for (size_t i = 0; i < total; ++i) data[i] = static_cast<uint8_t>(i * 7 + seed * 31 + (i >> 8));
  return data;
}

inline std::vector<uint8_t> WriteWft(const std::vector<WftImage>& images) {
  using namespace texture_detail;
  std::vector<uint8_t> out;
  PutText(out, "WFTX0010");
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(images.size()));
  for (const WftImage& image : images) {
    Put16(out, image.width);
    Put16(out, image.height);
    out.push_back(image.bits);
    out.push_back(image.paletteFlag || !image.palette.empty() ? 1 : 0);
    out.push_back(image.levels);
    out.push_back(0);
    PutBytes(out, image.data);
    PutBytes(out, image.palette);
  }
  return out;
}

// ---------------------------------------------------------------------------
// G1T

struct G1tTexture {
  uint8_t flags = 0x10;  // low four bits must be 0
  uint8_t format = 1;
  uint8_t sizeByte = 0x22;  // 4 x 4
  std::vector<uint8_t> data;
};

inline constexpr uint32_t kG1tTableOffset = 0x20;

// The table at 0x20, then the textures; with `tnof` the version is "TNOF"
// and each table entry is 4 less than the texture's distance from the
// table.
inline std::vector<uint8_t> WriteG1t(const std::vector<G1tTexture>& textures, bool tnof = false) {
  using namespace texture_detail;
  std::vector<uint8_t> out;
  PutText(out, "GT1G");
  PutText(out, tnof ? "TNOF" : "0600");
  Put32(out, 0);
  Put32(out, kG1tTableOffset);
  Put32(out, static_cast<uint32_t>(textures.size()));
  out.resize(kG1tTableOffset + 4 * textures.size(), 0);
  for (size_t i = 0; i < textures.size(); ++i) {
    const auto relative = static_cast<uint32_t>(out.size() - kG1tTableOffset - (tnof ? 4 : 0));
    StoreU32le(&out[kG1tTableOffset + 4 * i], relative);
    const G1tTexture& texture = textures[i];
    out.insert(out.end(), {texture.flags, texture.format, texture.sizeByte, 0, 0, 0, 0, 0});
    PutBytes(out, texture.data);
  }
  return out;
}

// ---------------------------------------------------------------------------
// PDT

// Version-10 colours from B,G,R,A pixels (the alpha is left out).
inline std::vector<uint8_t> PdtEncodeColours(std::span<const uint8_t> bgra) {
  return texture_detail::EncodePixels(bgra, true);
}

// The copy-length table the index encoder uses: entry i is i + 2.
inline std::array<uint32_t, 16> PdtDefaultTable() {
  std::array<uint32_t, 16> table{};
  for (uint32_t i = 0; i < 16; ++i) table[i] = i + 2;
  return table;
}

// Version-11 indices with the table of PdtDefaultTable: copies of 2 to 17
// bytes from 2 to 17 bytes back.
inline std::vector<uint8_t> PdtEncodeIndices(std::span<const uint8_t> indices) {
  std::vector<uint8_t> out;
  texture_detail::FlagWriter writer(out, true);
  for (size_t pos = 0; pos < indices.size();) {
    size_t bestLength = 0;
    size_t bestDistance = 0;
    for (size_t distance = 2; distance <= 17 && distance <= pos; ++distance) {
      size_t length = 0;
      while (length < 17 && pos + length < indices.size() && indices[pos + length] == indices[pos + length - distance])
        ++length;
      if (length > bestLength) {
        bestLength = length;
        bestDistance = distance;
      }
    }
    if (bestLength < 2) {
      writer.Item(true, {indices[pos++]});
      continue;
    }
    writer.Item(false, {static_cast<uint8_t>((bestDistance - 2) << 4 | (bestLength - 2))});
    pos += bestLength;
  }
  return out;
}

// The mask stream: copies of 3 to 257 bytes from 1 to 256 bytes back.
inline std::vector<uint8_t> PdtEncodeMask(std::span<const uint8_t> mask) {
  std::vector<uint8_t> out;
  texture_detail::FlagWriter writer(out, true);
  LzMatchFinder finder(mask.data(), mask.size(), 256, 3, 257);
  for (size_t pos = 0; pos < mask.size();) {
    const LzMatch match = finder.Find(pos);
    if (match.length == 0) {
      writer.Item(true, {mask[pos]});
      finder.Insert(pos++);
      continue;
    }
    const auto v = static_cast<uint32_t>((match.distance - 1) << 8 | (match.length - 2));
    writer.Item(false, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    finder.InsertRange(pos, pos + match.length);
    pos += match.length;
  }
  return out;
}

struct PdtParts {
  bool version11 = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> palette;  // version 11: 1,024 bytes B,G,R,x
  std::array<uint32_t, 16> table = PdtDefaultTable();
  std::vector<uint8_t> stream;      // colours or indices
  std::vector<uint8_t> maskStream;  // with hasMask
  bool hasMask = false;
};

inline std::vector<uint8_t> WritePdt(const PdtParts& parts) {
  using namespace texture_detail;
  std::vector<uint8_t> out;
  PutText(out, "PDT1");
  out.push_back(parts.version11 ? '1' : '0');
  out.insert(out.end(), {0, 0, 0});
  Put32(out, 0);  // total size, below
  Put32(out, parts.width);
  Put32(out, parts.height);
  out.resize(32, 0);
  if (parts.version11) {
    std::vector<uint8_t> palette = parts.palette;
    palette.resize(1024, 0);
    PutBytes(out, palette);
    for (uint32_t length : parts.table) Put32(out, length);
  }
  PutBytes(out, parts.stream);
  if (parts.hasMask) {
    StoreU32le(&out[28], static_cast<uint32_t>(out.size()));
    PutBytes(out, parts.maskStream);
  }
  StoreU32le(&out[8], static_cast<uint32_t>(out.size()));
  return out;
}

// A version-10 picture of B,G,R,A pixels; with `withMask` the alpha bytes
// become the mask stream.
inline std::vector<uint8_t> WritePdt10(uint32_t width, uint32_t height, std::span<const uint8_t> bgra, bool withMask) {
  PdtParts parts;
  parts.width = width;
  parts.height = height;
  parts.stream = PdtEncodeColours(bgra);
  if (withMask) {
    std::vector<uint8_t> alpha(bgra.size() / 4);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = bgra[4 * i + 3];
    parts.hasMask = true;
    parts.maskStream = PdtEncodeMask(alpha);
  }
  return WritePdt(parts);
}

// A version-11 picture of palette indices (palette: 1,024 bytes B,G,R,x),
// with a mask when `mask` is not empty.
inline std::vector<uint8_t> WritePdt11(uint32_t width, uint32_t height, std::span<const uint8_t> indices,
                                       std::span<const uint8_t> palette, std::span<const uint8_t> mask = {}) {
  PdtParts parts;
  parts.version11 = true;
  parts.width = width;
  parts.height = height;
  parts.palette.assign(palette.begin(), palette.end());
  parts.stream = PdtEncodeIndices(indices);
  if (!mask.empty()) {
    parts.hasMask = true;
    parts.maskStream = PdtEncodeMask(mask);
  }
  return WritePdt(parts);
}

// ---------------------------------------------------------------------------
// G00

// The 24-bit stream of B,G,R,A pixels (the alpha is left out).
inline std::vector<uint8_t> G00Encode24(std::span<const uint8_t> bgra) {
  return texture_detail::EncodePixels(bgra, false);
}

// The byte stream: copies of 3 to 17 bytes from 1 to 4,095 bytes back.
inline std::vector<uint8_t> G00EncodeBytes(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> out;
  texture_detail::FlagWriter writer(out, false);
  LzMatchFinder finder(bytes.data(), bytes.size(), 4095, 3, 17);
  for (size_t pos = 0; pos < bytes.size();) {
    const LzMatch match = finder.Find(pos);
    if (match.length == 0) {
      writer.Item(true, {bytes[pos]});
      finder.Insert(pos++);
      continue;
    }
    const auto v = static_cast<uint32_t>(match.distance << 4 | (match.length - 2));
    writer.Item(false, {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    finder.InsertRange(pos, pos + match.length);
    pos += match.length;
  }
  return out;
}

// Type 0 around a ready stream; `unpacked` is written as given.
inline std::vector<uint8_t> WriteG00Type0Stream(uint16_t width, uint16_t height, std::span<const uint8_t> stream,
                                                uint32_t unpacked) {
  using namespace texture_detail;
  std::vector<uint8_t> out{0};
  Put16(out, width);
  Put16(out, height);
  Put32(out, static_cast<uint32_t>(stream.size() + 8));
  Put32(out, unpacked);
  PutBytes(out, stream);
  return out;
}

inline std::vector<uint8_t> WriteG00Type0(uint16_t width, uint16_t height, std::span<const uint8_t> bgra) {
  return WriteG00Type0Stream(width, height, G00Encode24(bgra), uint32_t{width} * height * 4);
}

struct G00Part {
  uint16_t x = 0;  // from the region's top-left corner
  uint16_t y = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> bgra;  // width x height x 4 bytes
};

struct G00Region {
  uint32_t left = 0, top = 0, right = 0, bottom = 0;  // inclusive
  std::vector<G00Part> parts;
};

// The unpacked block of type 2: the region count, the part-list table and
// the part lists (count at +2, parts from +116).
inline std::vector<uint8_t> G00Block(const std::vector<G00Region>& regions) {
  using namespace texture_detail;
  std::vector<uint8_t> block;
  Put32(block, static_cast<uint32_t>(regions.size()));
  block.resize(4 + 8 * regions.size(), 0);
  for (size_t i = 0; i < regions.size(); ++i) {
    const size_t listStart = block.size();
    block.resize(listStart + 116, 0);
    StoreU16le(&block[listStart + 2], static_cast<uint16_t>(regions[i].parts.size()));
    for (const G00Part& part : regions[i].parts) {
      const size_t at = block.size();
      block.resize(at + 92, 0);
      StoreU16le(&block[at], part.x);
      StoreU16le(&block[at + 2], part.y);
      StoreU16le(&block[at + 6], part.width);
      StoreU16le(&block[at + 8], part.height);
      PutBytes(block, part.bgra);
    }
    StoreU32le(&block[4 + 8 * i], static_cast<uint32_t>(listStart));
    StoreU32le(&block[8 + 8 * i], static_cast<uint32_t>(block.size() - listStart));
  }
  return block;
}

// Type 2 around a ready region table and block (compressed here).
inline std::vector<uint8_t> WriteG00Type2Block(uint16_t width, uint16_t height, const std::vector<G00Region>& regions,
                                               std::span<const uint8_t> block) {
  using namespace texture_detail;
  std::vector<uint8_t> out{2};
  Put16(out, width);
  Put16(out, height);
  Put32(out, static_cast<uint32_t>(regions.size()));
  for (const G00Region& region : regions) {
    for (uint32_t v : {region.left, region.top, region.right, region.bottom, 0u, 0u}) Put32(out, v);
  }
  const std::vector<uint8_t> stream = G00EncodeBytes(block);
  Put32(out, static_cast<uint32_t>(stream.size() + 8));
  Put32(out, static_cast<uint32_t>(block.size()));
  PutBytes(out, stream);
  return out;
}

inline std::vector<uint8_t> WriteG00Type2(uint16_t width, uint16_t height, const std::vector<G00Region>& regions) {
  return WriteG00Type2Block(width, height, regions, G00Block(regions));
}

}  // namespace zentrova::test
