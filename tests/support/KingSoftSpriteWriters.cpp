/*
 * Encodes KingSoft sprite frames, which hold per-pixel colour and alpha, into ASF, MPC, SHD and
 * SPR files. It also builds the BGRA pixels a decoder is expected to make of the same frame. Each
 * writer lays out a zero-filled fixed header and patches counts into it. It then appends a palette
 * where the format has one and reserves a frame table. Last it appends each frame's run data,
 * filling that frame's table slot with its offset. All run coders go through SplitRuns, which cuts
 * a pixel range into runs of one key; the format coders differ in the key, the run cap and the
 * bytes per run.
 */
#include "support/KingSoftSpriteWriters.h"

#include <algorithm>
#include <cstring>

#include "core/ByteReader.h"

namespace zentrova::testkit {

namespace {

using Bytes = std::vector<uint8_t>;

void PutU16(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Overwrites four bytes already reserved in `out`, for header fields and table slots known only
// after later bytes are appended.
void SetU32(Bytes& out, size_t at, uint32_t value) { StoreU32le(&out[at], value); }

// Splits pixels [first, last) into runs of one key, each at most maxRun
// long: emit(first pixel, length, key).
template <typename KeyOf, typename Emit>
void SplitRuns(size_t first, size_t last, size_t maxRun, KeyOf keyOf, Emit emit) {
  // Example: with maxRun 3 and keys a a a a b, emit sees (0, 3, a), (3, 1, a), (4, 1, b); no run
  // crosses `last`, so callers choose row or frame bounds through first and last.
  size_t at = first;
  while (at < last) {
    const auto key = keyOf(at);
    size_t length = 1;
    while (at + length < last && length < maxRun && keyOf(at + length) == key) ++length;
    emit(at, length, key);
    at += length;
  }
}

// Count byte and alpha byte per run, then the colour numbers (or 16-bit
// colours) of a visible run: the runs of ASF (per row) and SPR (per frame).
void AlphaByteRuns(const KingSoftFrame& frame, size_t first, size_t last, bool wide, Bytes& out) {
  // Runs break only on a change of alpha, not of colour, and stop at 255 so the length fits its
  // byte; an alpha-0 run has no colour bytes. With `wide` each colour takes two little-endian
  // bytes, else only its low byte.
  SplitRuns(
      first, last, 255, [&](size_t i) { return frame.alphas[i]; },
      [&](size_t at, size_t length, uint8_t alpha) {
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(alpha);
        if (alpha == 0) return;
        for (size_t i = at; i < at + length; ++i) {
          if (wide) {
            PutU16(out, frame.colours[i]);
          } else {
            out.push_back(static_cast<uint8_t>(frame.colours[i]));
          }
        }
      });
}

Bytes AsfRuns(const KingSoftFrame& frame) {
  Bytes out;
  for (uint32_t y = 0; y < frame.height; ++y) {
    const size_t row = size_t{y} * frame.width;
    AlphaByteRuns(frame, row, row + frame.width, false, out);
  }
  return out;
}

Bytes MpcRuns(const KingSoftFrame& frame, bool alphaRuns) {
  Bytes out;
  for (uint32_t y = 0; y < frame.height; ++y) {
    const size_t row = size_t{y} * frame.width;
    // Byte runs key on visibility alone, capped at 0x7F: a transparent run is the single byte 0x80
    // + length (at most 0xFF), a visible run its length then one colour byte per pixel.
    if (!alphaRuns) {
      SplitRuns(
          row, row + frame.width, 0x7F, [&](size_t i) { return frame.alphas[i] != 0; },
          [&](size_t at, size_t length, bool visible) {
            if (!visible) {
              out.push_back(static_cast<uint8_t>(0x80 + length));
              return;
            }
            out.push_back(static_cast<uint8_t>(length));
            for (size_t i = at; i < at + length; ++i) out.push_back(static_cast<uint8_t>(frame.colours[i]));
          });
      continue;
    }
    // 0 transparent, 1 opaque, 2 translucent.
    SplitRuns(
        row, row + frame.width, 0x3FFF,
        [&](size_t i) { return frame.alphas[i] == 0     ? 0
                               : frame.alphas[i] == 255 ? 1
                                                        : 2; },
        [&](size_t at, size_t length, int kind) {
          // Alpha-run headers are 16-bit, capped at 0x3FFF so the length stays clear of the flags
          // 0x8000 (transparent) and 0x4000 (translucent); a translucent pixel stores its level,
          // then its colour. Example: alpha 128 gives level 15, alpha 66 gives 8.
          if (kind == 0) {
            PutU16(out, 0x8000u | static_cast<uint32_t>(length));
          } else if (kind == 1) {
            PutU16(out, static_cast<uint32_t>(length));
            for (size_t i = at; i < at + length; ++i) out.push_back(static_cast<uint8_t>(frame.colours[i]));
          } else {
            PutU16(out, 0x4000u | static_cast<uint32_t>(length));
            for (size_t i = at; i < at + length; ++i) {
              out.push_back(static_cast<uint8_t>(frame.alphas[i] * 31 / 255));
              out.push_back(static_cast<uint8_t>(frame.colours[i]));
            }
          }
        });
  }
  return out;
}

Bytes ShdRuns(const KingSoftFrame& frame) {
  Bytes out;
  for (uint32_t y = 0; y < frame.height; ++y) {
    const size_t row = size_t{y} * frame.width;
    SplitRuns(
        row, row + frame.width, 0x7F, [&](size_t i) { return frame.alphas[i] != 0; },
        [&](size_t, size_t length, bool shadow) {
          // Shadow data is count bytes only: a shadow run's length as is, a clear run 0x80 +
          // length.
          out.push_back(static_cast<uint8_t>(shadow ? length : 0x80 + length));
        });
  }
  return out;
}

// The frame header of MPC and SHD: data size, width, height, 8 zero bytes.
void PutFrameHeader(Bytes& out, uint32_t dataSize, const KingSoftFrame& frame) {
  // dataSize counts only the run bytes after these 20 bytes, not the header itself.
  PutU32(out, dataSize);
  PutU32(out, frame.width);
  PutU32(out, frame.height);
  out.insert(out.end(), 8, 0);
}

// Colours of four bytes: blue, green, red and a fourth byte the decoders
// ignore (not 0 here, so that a test sees it ignored).
void PutBgrxPalette(Bytes& out, const std::vector<KingSoftColour>& palette) {
  for (const KingSoftColour& c : palette) out.insert(out.end(), {c.blue, c.green, c.red, 0x5A});
}

}  // namespace

KingSoftFrame PatternKingSoftFrame(uint32_t width, uint32_t height, uint32_t seed, uint32_t colours) {
  KingSoftFrame frame(width, height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // v runs over 0 to 10: 0 to 2 transparent, 3 and 4 alpha 128, 5 alpha 66, 6 to 10 opaque.
      // Example: x 1, y 0, seed 0 gives v 7, opaque. With colours 0 every colour is 0 and no
      // modulo is taken.
      const uint32_t v = (x * 7 + y * 13 + seed * 5) % 11;
      const uint8_t alpha = v < 3 ? 0 : v < 5 ? 128 : v == 5 ? 66 : 255;
      const auto colour = static_cast<uint16_t>(colours == 0 ? 0 : (x * 5 + y * 3 + seed * 17) % colours);
      frame.Set(x, y, colour, alpha);
    }
  }
  return frame;
}

std::vector<KingSoftColour> PatternKingSoftPalette(uint32_t count) {
  std::vector<KingSoftColour> palette(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Each channel is cut to 8 bits, so values wrap for large i; example: i 1 gives 48, 250, 91.
    palette[i] = {static_cast<uint8_t>(i * 37 + 11), static_cast<uint8_t>(255 - i * 5), static_cast<uint8_t>(i * 91)};
  }
  return palette;
}

std::vector<uint8_t> WriteAsf(uint32_t width, uint32_t height, const std::vector<KingSoftColour>& palette,
                              const std::vector<KingSoftFrame>& frames, bool relativeOffsets) {
  for (const KingSoftFrame& frame : frames) {
    // One frame of another size makes the whole result empty.
    if (frame.width != width || frame.height != height) return {};
  }
  // Header: magic at 0, width at 16, height at 20, frame count at 24, colour count at 32, the rest
  // of the 64 bytes zero; the palette follows at 64, then 8 bytes per frame (offset, run length).
  Bytes out(64, 0);
  std::memcpy(out.data(), "ASF ", 4);
  SetU32(out, 16, width);
  SetU32(out, 20, height);
  SetU32(out, 24, static_cast<uint32_t>(frames.size()));
  SetU32(out, 32, static_cast<uint32_t>(palette.size()));
  PutBgrxPalette(out, palette);
  const size_t tableAt = out.size();
  out.resize(tableAt + 8 * frames.size(), 0);
  const size_t tableEnd = out.size();
  for (size_t i = 0; i < frames.size(); ++i) {
    const Bytes runs = AsfRuns(frames[i]);
    const size_t at = out.size();
    // The offset is taken before this frame's runs are appended, so it points at their first byte;
    // relative offsets count from the table's end, making the first 0.
    SetU32(out, tableAt + 8 * i, static_cast<uint32_t>(relativeOffsets ? at - tableEnd : at));
    SetU32(out, tableAt + 8 * i + 4, static_cast<uint32_t>(runs.size()));
    out.insert(out.end(), runs.begin(), runs.end());
  }
  return out;
}

std::vector<uint8_t> WriteMpc(const std::vector<KingSoftColour>& palette, const std::vector<KingSoftFrame>& frames,
                              bool alphaRuns) {
  // Header: the title at 0 with no terminator of its own (the rest of the 128 bytes is zero),
  // frame count at 76, colour count at 84, flags at 96 with bit 1 for alpha runs.
  Bytes out(128, 0);
  const char title[] = "MPC File Ver2.0";
  std::memcpy(out.data(), title, sizeof title - 1);
  SetU32(out, 76, static_cast<uint32_t>(frames.size()));
  SetU32(out, 84, static_cast<uint32_t>(palette.size()));
  SetU32(out, 96, alphaRuns ? 0x2 : 0x0);
  PutBgrxPalette(out, palette);
  const size_t tableAt = out.size();
  out.resize(tableAt + 4 * frames.size(), 0);
  const size_t areaAt = out.size();
  for (size_t i = 0; i < frames.size(); ++i) {
    const Bytes runs = MpcRuns(frames[i], alphaRuns);
    // Each slot is the offset from the table's end to the frame's 20-byte header, not to its runs.
    SetU32(out, tableAt + 4 * i, static_cast<uint32_t>(out.size() - areaAt));
    PutFrameHeader(out, static_cast<uint32_t>(runs.size()), frames[i]);
    out.insert(out.end(), runs.begin(), runs.end());
  }
  return out;
}

std::vector<uint8_t> WriteShd(const std::vector<KingSoftFrame>& frames) {
  // Same layout as MPC, with no palette, colour count or flags.
  Bytes out(128, 0);
  const char title[] = "SHD File Ver2.0";
  std::memcpy(out.data(), title, sizeof title - 1);
  SetU32(out, 76, static_cast<uint32_t>(frames.size()));
  const size_t tableAt = out.size();
  out.resize(tableAt + 4 * frames.size(), 0);
  const size_t areaAt = out.size();
  for (size_t i = 0; i < frames.size(); ++i) {
    const Bytes runs = ShdRuns(frames[i]);
    SetU32(out, tableAt + 4 * i, static_cast<uint32_t>(out.size() - areaAt));
    PutFrameHeader(out, static_cast<uint32_t>(runs.size()), frames[i]);
    out.insert(out.end(), runs.begin(), runs.end());
  }
  return out;
}

std::vector<uint8_t> SprHeaderAndPalette(uint16_t canvasWidth, uint16_t canvasHeight, uint16_t frameCount,
                                         const std::vector<KingSoftColour>& palette, uint16_t depth) {
  Bytes out(32, 0);
  // The 4-byte magic includes its zero; canvas size at 4 and 6, frame count at 12, colour count at
  // 14 (0 at depth 16), depth at 22. Palette entries are R, G, B with no fourth byte, unlike ASF
  // and MPC.
  std::memcpy(out.data(), "SPR\0", 4);
  StoreU16le(&out[4], canvasWidth);
  StoreU16le(&out[6], canvasHeight);
  StoreU16le(&out[12], frameCount);
  const bool wide = depth == 16;
  StoreU16le(&out[14], static_cast<uint16_t>(wide ? 0 : palette.size()));
  StoreU16le(&out[22], depth);
  if (!wide) {
    for (const KingSoftColour& c : palette) out.insert(out.end(), {c.red, c.green, c.blue});
  }
  return out;
}

std::vector<uint8_t> EncodeSprFrame(const KingSoftFrame& frame, uint16_t depth) {
  Bytes out;
  PutU16(out, frame.width);
  PutU16(out, frame.height);
  // Width, height and position are stored as 16-bit patterns, so x of -1 becomes 0xFFFF; the runs
  // then cover the whole frame at once and so cross row ends.
  PutU16(out, static_cast<uint16_t>(frame.x));
  PutU16(out, static_cast<uint16_t>(frame.y));
  AlphaByteRuns(frame, 0, frame.alphas.size(), depth == 16, out);
  return out;
}

std::vector<uint8_t> WriteSpr(uint16_t canvasWidth, uint16_t canvasHeight, const std::vector<KingSoftColour>& palette,
                              const std::vector<KingSoftFrame>& frames, uint16_t depth) {
  Bytes out = SprHeaderAndPalette(canvasWidth, canvasHeight, static_cast<uint16_t>(frames.size()), palette, depth);
  const size_t tableAt = out.size();
  out.resize(tableAt + 8 * frames.size(), 0);
  const size_t areaAt = out.size();
  for (size_t i = 0; i < frames.size(); ++i) {
    const Bytes encoded = EncodeSprFrame(frames[i], depth);
    // Offsets count from the table's end and frames follow with no gap, so frame i sits at the sum
    // of the earlier frames' lengths.
    SetU32(out, tableAt + 8 * i, static_cast<uint32_t>(out.size() - areaAt));
    SetU32(out, tableAt + 8 * i + 4, static_cast<uint32_t>(encoded.size()));
    out.insert(out.end(), encoded.begin(), encoded.end());
  }
  return out;
}

std::vector<uint8_t> ExpectedKingSoftBgra(const KingSoftFrame& frame, const std::vector<KingSoftColour>& palette,
                                          bool wide, uint8_t (*shownAlpha)(uint8_t)) {
  Bytes out(4 * frame.alphas.size(), 0);
  for (size_t i = 0; i < frame.alphas.size(); ++i) {
    // Transparent pixels are skipped and keep all four bytes 0, whatever shownAlpha would return.
    if (frame.alphas[i] == 0) continue;
    const uint16_t colour = frame.colours[i];
    KingSoftColour c;
    if (wide) {
      // Red and blue are scaled by 255 / 31, green multiplied by 4. Example: 0xFFFF gives red 255,
      // green 252, blue 255.
      c = {static_cast<uint8_t>((colour >> 11) * 255 / 31), static_cast<uint8_t>(((colour >> 5) & 63) * 4),
           static_cast<uint8_t>((colour & 31) * 255 / 31)};
    } else if (colour < palette.size() && colour < 256) {
      // An index past the palette or above 255 never reaches this line, so c stays black while
      // alpha still comes from shownAlpha.
      c = palette[colour];
    }
    out[4 * i] = c.blue;
    out[4 * i + 1] = c.green;
    out[4 * i + 2] = c.red;
    out[4 * i + 3] = shownAlpha(frame.alphas[i]);
  }
  return out;
}

}  // namespace zentrova::testkit
