// Test-side writers and reference renderers for the DOS game's MKF files:
// archives, RLE sprites, sprite sets, palette files, delta programs, maps,
// and the images a correct decoder must produce from them. The renderers
// are written from the format description on their own, not from the
// product's code.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace zentrova::mkftest {

using Bytes = std::vector<uint8_t>;

// An MKF archive of these sub-files (an empty vector is an empty sub-file).
Bytes BuildMkf(const std::vector<Bytes>& subFiles);

// A picture of palette indices; -1 is a transparent pixel.
struct IndexImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<int> pixels;  // row-major, top row first

  int At(uint32_t x, uint32_t y) const { return pixels[y * width + x]; }
};

// A deterministic image with transparent stretches and opaque runs.
IndexImage PatternImage(uint32_t width, uint32_t height, uint32_t seed);
// The 32 x 15 diamond of the map tiles: opaque inside, transparent at the
// corners, the opaque pixels taking indices from `seed`.
IndexImage DiamondTile(uint32_t seed);

// The RLE sprite of an image: width, height, then runs that never cross a
// row (transparent runs 0x80 + n, opaque runs n followed by n indices,
// n <= 0x7F).
Bytes EncodeRleSprite(const IndexImage& image);

// A sprite set: the word-offset table (w[0] = count + 1, the last word 0),
// then each sprite padded to an even length.
Bytes BuildSpriteSet(const std::vector<Bytes>& sprites);

// 6-bit palettes (768 bytes each) in a palette file: an MKF archive whose
// 40-byte table is followed by the palettes one after another.
using Palette6 = std::array<uint8_t, 768>;
Palette6 RandomPalette(uint32_t seed);
Bytes BuildPaletteFile(const std::vector<Palette6>& palettes);

// What a decoder shows for index i of a 6-bit palette.
struct Rgb {
  uint8_t r, g, b;
};
Rgb ShownColour(const Palette6& palette, int index);

// The 32-bit top-down pixels (B, G, R, A) of a sprite: transparent pixels
// 0 in all four bytes, opaque ones their palette colour with alpha 255.
Bytes ExpectedSpritePixels(const IndexImage& image, const Palette6& palette);

// A delta program turning canvas `from` into canvas `to` (64,000 bytes
// each), using word skips (op 04), word copies (op 0C) and fills (op 12),
// ended by op 00.
Bytes DeltaProgram(std::span<const uint8_t> from, std::span<const uint8_t> to);

// Map data (65,536 bytes) and the 2,064 x 2,056 picture a decoder draws
// from it with the given tiles.
Bytes RandomMap(uint32_t tileCount, uint32_t seed);
Bytes ExpectedMap(std::span<const uint8_t> map, const std::vector<IndexImage>& tiles);

// The two compressed forms of a sub-file.
enum class Packing { kDos, kYj1 };
Bytes Pack(std::span<const uint8_t> data, Packing packing);

// An animation entry of these chunks (an empty chunk repeats the frame
// before): the chunk table, then the chunks.
Bytes BuildChunkEntry(const std::vector<Bytes>& chunks);

// An animation entry: its chunk table and one chunk per frame, each the
// packed delta program from the previous canvas (a canvas equal to the
// previous one gives an empty chunk), the packings alternating from
// `first`. `frames` are the canvases after each frame.
Bytes BuildAnimation(const std::vector<Bytes>& frames, Packing first);

// A game folder of the DOS game built from known pictures: every archive
// kind, both compressed forms, and the pictures a decoder must show.
struct SyntheticGame {
  std::vector<Palette6> palettes;                   // PAT.MKF, palettes 0 to 10
  std::vector<std::vector<IndexImage>> tileSets;    // GOP.MKF entries
  std::vector<Bytes> maps;                          // MAP.MKF entries, unpacked
  std::vector<std::vector<IndexImage>> spriteSets;  // F.MKF entries
  std::vector<IndexImage> singles;                  // BALL.MKF entries
  std::vector<Bytes> screens;                       // FBP.MKF entries, unpacked (some short)
  std::vector<std::vector<Bytes>> animations;       // RNG.MKF entries: the canvas after each frame
  std::map<std::string, Bytes> files;               // file name -> contents
};

// GOP.MKF and MAP.MKF start with an empty sub-file; FBP.MKF has 76
// entries (picture 75 has a palette of its own) and RNG.MKF 7 (pictures 3
// and 6 have theirs); one animation frame repeats the previous one.
SyntheticGame BuildSyntheticGame();

}  // namespace zentrova::mkftest
