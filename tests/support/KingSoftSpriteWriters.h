// Test-side writers of the KingSoft sprite files (MPC, ASF, SHD, SPR): frames
// of colours and alphas in, file bytes out, laid out as the decoders in
// formats/kingsoft/ read them. Runs are as long as the format allows, so a
// wide row holds runs that end exactly at the row's end; SPR runs go on
// across rows, as that format allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zentrova::testkit {

// One frame, top row first. Per pixel a colour (a palette index, or at SPR
// depth 16 a 5-6-5 colour: red in bits 11-15, green 5-10, blue 0-4) and an
// alpha, 0 meaning transparent.
struct KingSoftFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  int16_t x = 0;  // SPR: position on the canvas
  int16_t y = 0;
  std::vector<uint16_t> colours;  // width x height
  std::vector<uint8_t> alphas;    // width x height

  KingSoftFrame() = default;
  KingSoftFrame(uint32_t w, uint32_t h) : width(w), height(h), colours(size_t{w} * h, 0), alphas(size_t{w} * h, 0) {}
  void Set(uint32_t px, uint32_t py, uint16_t colour, uint8_t alpha) {
    colours[size_t{py} * width + px] = colour;
    alphas[size_t{py} * width + px] = alpha;
  }
};

struct KingSoftColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// A small frame with transparent, translucent and opaque pixels in a
// pattern that depends on `seed`; colours are below `colours`.
KingSoftFrame PatternKingSoftFrame(uint32_t width, uint32_t height, uint32_t seed, uint32_t colours);
// `count` distinct colours.
std::vector<KingSoftColour> PatternKingSoftPalette(uint32_t count);

// ASF: every frame width x height (frames of another size are refused with
// an empty result). With relativeOffsets the frame table holds offsets from
// its own end, the first being 0; otherwise offsets from the start.
std::vector<uint8_t> WriteAsf(uint32_t width, uint32_t height, const std::vector<KingSoftColour>& palette,
                              const std::vector<KingSoftFrame>& frames, bool relativeOffsets = false);

// MPC. Byte runs: any alpha other than 0 is opaque. Alpha runs (flags bit
// 1): alpha 255 is opaque, 1 to 254 becomes the level alpha x 31 / 255 of
// an alpha run.
std::vector<uint8_t> WriteMpc(const std::vector<KingSoftColour>& palette, const std::vector<KingSoftFrame>& frames,
                              bool alphaRuns);

// SHD: a pixel with alpha other than 0 is shadow; colours are ignored.
std::vector<uint8_t> WriteShd(const std::vector<KingSoftFrame>& frames);

// SPR at depth 8 (palette indices) or 16 (5-6-5 colours, no palette).
std::vector<uint8_t> WriteSpr(uint16_t canvasWidth, uint16_t canvasHeight, const std::vector<KingSoftColour>& palette,
                              const std::vector<KingSoftFrame>& frames, uint16_t depth = 8);
// The pieces of WriteSpr, for package writers that store frames apart: the
// 32-byte header with the palette (none at depth 16), and one frame (its
// 8-byte header and its runs). WriteSpr is the header, a table of (offset
// from the first frame, length) pairs, then the frames.
std::vector<uint8_t> SprHeaderAndPalette(uint16_t canvasWidth, uint16_t canvasHeight, uint16_t frameCount,
                                         const std::vector<KingSoftColour>& palette, uint16_t depth = 8);
std::vector<uint8_t> EncodeSprFrame(const KingSoftFrame& frame, uint16_t depth = 8);

// The 32-bit top-down B, G, R, A pixels the decoders make of a frame: the
// palette colour (black at or beyond the palette's end) or, with `wide`,
// the 5-6-5 colour expanded, with alpha shownAlpha(the frame's alpha);
// transparent pixels are 0 in all four bytes.
std::vector<uint8_t> ExpectedKingSoftBgra(const KingSoftFrame& frame, const std::vector<KingSoftColour>& palette,
                                          bool wide, uint8_t (*shownAlpha)(uint8_t));

}  // namespace zentrova::testkit
