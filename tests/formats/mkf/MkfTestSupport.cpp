/*
 * Writes the byte images of MKF archives and what they hold (RLE sprites, sprite sets, palette
 * files, delta programs, maps, animation chunk entries) and the pictures a decoder should draw
 * from them. BuildSyntheticGame ties these together: it makes seeded pictures, encodes them with
 * the writers here, packs some in the DOS or YJ_1 form through Pack, wraps each archive with
 * BuildMkf and keeps the source pictures next to the files. ExpectedSpritePixels and ExpectedMap
 * render from the source pictures without decoding the bytes. All multi-byte numbers go out
 * little-endian through Put16 and Put32.
 */
#include "formats/mkf/MkfTestSupport.h"

#include <algorithm>
#include <cstdlib>

#include "support/SampleData.h"
#include "support/UnpakEncoder.h"
#include "support/Yj1Encoder.h"

namespace zentrova::mkftest {

namespace {

// Low byte first; any bits above 16 are dropped.
void Put16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Four bytes, lowest first: 0x01020304 is written as 04 03 02 01.
void Put32(Bytes& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Bytes in one full-screen canvas; ChangedCanvas indexes it as rows of 320.
constexpr uint32_t kScreen = 64000;

}  // namespace

// The table holds n + 1 offsets. The first is 4 * (n + 1), just past the table, and each later one
// adds the previous sub-file's size, so the last equals the file size. Sub-files of 2, 0 and 1
// bytes give 16, 18, 18, 19, and the empty one shows as two equal offsets.
Bytes BuildMkf(const std::vector<Bytes>& subFiles) {
  Bytes out;
  uint32_t offset = static_cast<uint32_t>(4 * (subFiles.size() + 1));
  for (const Bytes& sub : subFiles) {
    Put32(out, offset);
    offset += static_cast<uint32_t>(sub.size());
  }
  Put32(out, offset);
  for (const Bytes& sub : subFiles) out.insert(out.end(), sub.begin(), sub.end());
  return out;
}

// A row with y % 7 == 3 is fully transparent. Elsewhere a pixel is transparent when (x + 3y +
// seed) % 13 < 4. With seed 1 on row 0, x = 0 gives 1 (transparent) and x = 3 gives 4 (opaque).
IndexImage PatternImage(uint32_t width, uint32_t height, uint32_t seed) {
  // The product is taken in size_t so that width * height cannot wrap in 32 bits.
  IndexImage image{width, height, std::vector<int>(size_t{width} * height)};
  test::SampleRandom random(seed);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Transparent bands and holes between opaque stretches.
      const bool clear = (y % 7 == 3) || ((x + 3 * y + seed) % 13 < 4);
      image.pixels[y * width + x] = clear ? -1 : static_cast<int>(random.Below(256));
    }
  }
  return image;
}

IndexImage DiamondTile(uint32_t seed) {
  IndexImage tile{32, 15, std::vector<int>(32 * 15)};
  test::SampleRandom random(seed);
  for (int y = 0; y < 15; ++y) {
    // Half-width of the diamond on this row: 2 at the tips, 16 in the middle.
    const int half = 16 - 2 * std::abs(7 - y);
    for (int x = 0; x < 32; ++x) {
      const bool inside = x >= 16 - half && x < 16 + half;
      tile.pixels[static_cast<size_t>(y * 32 + x)] = inside ? static_cast<int>(1 + random.Below(255)) : -1;
    }
  }
  return tile;
}

// Each row is cut into runs of pixels with the same transparency. A transparent run is the single
// byte 0x80 + n, and an opaque run is n followed by its n indices. Row [-1, -1, -1, 5, 9] becomes
// 83 02 05 09. Runs restart at each row, and no end-of-row byte is written.
Bytes EncodeRleSprite(const IndexImage& image) {
  Bytes out;
  Put16(out, image.width);
  Put16(out, image.height);
  for (uint32_t y = 0; y < image.height; ++y) {
    uint32_t x = 0;
    while (x < image.width) {
      const bool clear = image.At(x, y) < 0;
      uint32_t run = 0;
      while (x + run < image.width && run < 0x7F && (image.At(x + run, y) < 0) == clear) ++run;
      if (clear) {
        out.push_back(static_cast<uint8_t>(0x80 + run));
      } else {
        out.push_back(static_cast<uint8_t>(run));
        for (uint32_t k = 0; k < run; ++k) out.push_back(static_cast<uint8_t>(image.At(x + k, y)));
      }
      x += run;
    }
  }
  return out;
}

// Offsets are in 16-bit words from the start of the set. Each sprite is padded to an even length
// so the next offset stays whole. Two sprites of 7 and 10 bytes give words = 3 and the table 3, 7,
// 0: sprite 0 sits at byte 6 and, padded to 8 bytes, ends at byte 14 = word 7.
Bytes BuildSpriteSet(const std::vector<Bytes>& sprites) {
  const auto words = static_cast<uint32_t>(sprites.size() + 1);
  Bytes out;
  uint32_t position = 2 * words;
  for (const Bytes& sprite : sprites) {
    Put16(out, position / 2);
    position += static_cast<uint32_t>(sprite.size() + sprite.size() % 2);
  }
  Put16(out, 0);
  // The first word is the table's size in words.
  out[0] = static_cast<uint8_t>(words);
  out[1] = static_cast<uint8_t>(words >> 8);
  for (const Bytes& sprite : sprites) {
    out.insert(out.end(), sprite.begin(), sprite.end());
    if (sprite.size() % 2 != 0) out.push_back(0);
  }
  return out;
}

Palette6 RandomPalette(uint32_t seed) {
  Palette6 palette{};
  test::SampleRandom random(seed);
  // Each of the 768 components is random.Below(64), a 6-bit value.
  for (uint8_t& v : palette) v = static_cast<uint8_t>(random.Below(64));
  return palette;
}

Bytes BuildPaletteFile(const std::vector<Palette6>& palettes) {
  // An archive of nine sub-files behind a 40-byte table, as the game's:
  // one palette each, the last holding all the remaining ones.
  std::vector<Bytes> subFiles;
  for (size_t p = 0; p < palettes.size(); ++p) {
    if (p < 9) subFiles.emplace_back();
    // Palettes 0 to 8 each open a sub-file, and palettes from 9 on are appended to sub-file 8.
    // With eleven palettes, sub-files 0 to 7 hold 768 bytes each and sub-file 8 holds 2,304
    // (palettes 8, 9 and 10).
    subFiles.back().insert(subFiles.back().end(), palettes[p].begin(), palettes[p].end());
  }
  while (subFiles.size() < 9) subFiles.emplace_back();
  return BuildMkf(subFiles);
}

// Components are scaled from 6 bits to 8 by times 4, so 63 becomes 252. There is no range check,
// so `index` must be 0 to 255 for a 768-byte palette.
Rgb ShownColour(const Palette6& palette, int index) {
  const size_t i = static_cast<size_t>(index) * 3;
  return {static_cast<uint8_t>(palette[i] * 4), static_cast<uint8_t>(palette[i + 1] * 4),
          static_cast<uint8_t>(palette[i + 2] * 4)};
}

// Four bytes per pixel in B, G, R, A order. A transparent pixel keeps the zeros the buffer starts
// with.
Bytes ExpectedSpritePixels(const IndexImage& image, const Palette6& palette) {
  Bytes out(image.pixels.size() * 4, 0);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    if (image.pixels[i] < 0) continue;
    const Rgb c = ShownColour(palette, image.pixels[i]);
    out[4 * i] = c.b;
    out[4 * i + 1] = c.g;
    out[4 * i + 2] = c.r;
    out[4 * i + 3] = 255;
  }
  return out;
}

// The walk covers the screen's 32,000 little-endian words, and both spans must hold at least
// 64,000 bytes. At each position it emits one of three ops: a skip of unchanged words (04), a fill
// of three or more equal target words (12, count then value), or a copy (0C) of words up to the
// next unchanged one. Every count is written minus one and capped at 0x10000 so it fits 16 bits.
// If words 0 to 9 are unchanged and 10 to 14 all become 0x0102, with the rest unchanged, the
// program is 04 09 00, 12 04 00 02 01, 00.
Bytes DeltaProgram(std::span<const uint8_t> from, std::span<const uint8_t> to) {
  Bytes program;
  const uint32_t words = kScreen / 2;
  auto same = [&](uint32_t w) { return from[2 * w] == to[2 * w] && from[2 * w + 1] == to[2 * w + 1]; };
  auto word = [&](uint32_t w) { return static_cast<uint32_t>(to[2 * w] | to[2 * w + 1] << 8); };
  uint32_t w = 0;
  while (w < words) {
    uint32_t run = 0;
    while (w + run < words && run < 0x10000 && same(w + run)) ++run;
    // No trailing skip is emitted, so two equal canvases give the one-byte program 00.
    if (run == words - w) break;  // nothing changes from here on
    if (run > 0) {
      program.push_back(0x04);
      Put16(program, run - 1);
      w += run;
      continue;
    }
    // A run of one value becomes a fill, anything else a copy up to the
    // next unchanged word.
    uint32_t fill = 1;
    while (w + fill < words && fill < 0x10000 && word(w + fill) == word(w)) ++fill;
    if (fill >= 3) {
      program.push_back(0x12);
      Put16(program, fill - 1);
      Put16(program, word(w));
      w += fill;
      continue;
    }
    // `copy` is at least 1 here because the skip run was 0, so copy - 1 cannot underflow.
    uint32_t copy = 0;
    while (w + copy < words && copy < 0x10000 && !same(w + copy)) ++copy;
    program.push_back(0x0C);
    Put16(program, copy - 1);
    for (uint32_t k = 0; k < copy; ++k) Put16(program, word(w + k));
    w += copy;
  }
  program.push_back(0x00);
  return program;
}

// There are 128 x 128 cells, each with two 16-bit layer words, making 65,536 bytes.
Bytes RandomMap(uint32_t tileCount, uint32_t seed) {
  Bytes map;
  test::SampleRandom random(seed);
  for (uint32_t cell = 0; cell < 128 * 128; ++cell) {
    // Layer 0: a tile (now and then one beyond the set), with ignored high
    // bits set at random.
    uint32_t ground = random.Below(tileCount + 2);
    // The mask keeps bits 9 to 11 and drops bit 8, so the tile number in bits 0 to 7 and bit 12 is
    // left alone.
    ground |= (random.Below(16) << 8) & 0x0E00;
    // Layer 1: mostly empty, else tile + 1.
    uint32_t object = random.Below(4) == 0 ? 1 + random.Below(tileCount) : 0;
    object |= random.Below(2) << 13;
    Put16(map, ground);
    Put16(map, object);
  }
  return map;
}

// Cells are drawn row by row, and layer 1 over layer 0. Only opaque tile pixels overwrite, so
// overlapping diamonds cover earlier ones. The canvas starts at index 0, and tiles must be 32 x
// 15.
Bytes ExpectedMap(std::span<const uint8_t> map, const std::vector<IndexImage>& tiles) {
  constexpr int kWidth = 2064;
  constexpr int kHeight = 2056;
  Bytes canvas(size_t{kWidth} * kHeight, 0);
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) {
      for (int layer = 0; layer < 2; ++layer) {
        const size_t at = 4 * static_cast<size_t>(y * 128 + x) + 2 * static_cast<size_t>(layer);
        const int cell = map[at] | map[at + 1] << 8;
        int number = (cell & 0xFF) + ((cell & 0x1000) != 0 ? 256 : 0);
        if (layer == 1) {
          if (number == 0) continue;
          --number;
        }
        if (number >= static_cast<int>(tiles.size())) continue;
        const IndexImage& tile = tiles[static_cast<size_t>(number)];
        const int left = 16 * x;
        // Odd columns drop half a row, which gives staggered diamonds. Cell (3, 5) is drawn at
        // left 48, top 88. The last cell, at (127, 127), reaches x = 2032 + 32 = 2064 and y = 2040
        // + 15 = 2055, so it just fits the canvas.
        const int top = 16 * y + 8 * (x % 2);
        for (int ty = 0; ty < 15; ++ty) {
          for (int tx = 0; tx < 32; ++tx) {
            const int v = tile.At(static_cast<uint32_t>(tx), static_cast<uint32_t>(ty));
            if (v >= 0)
              canvas[static_cast<size_t>(top + ty) * kWidth + static_cast<size_t>(left + tx)] = static_cast<uint8_t>(v);
          }
        }
      }
    }
  }
  return canvas;
}

// The DOS form comes from UnpakEncode. YJ_1 uses the kAlternate block choice with a block size of
// 20000.
Bytes Pack(std::span<const uint8_t> data, Packing packing) {
  if (packing == Packing::kDos) return test::UnpakEncode(data);
  test::Yj1EncodeOptions options;
  options.blocks = test::Yj1Blocks::kAlternate;
  options.blockSize = 20000;
  return test::Yj1Encode(data, options);
}

// The layout matches BuildMkf: n + 1 32-bit offsets starting at 4 * (n + 1), the last being the
// entry size. An empty chunk is two equal offsets.
Bytes BuildChunkEntry(const std::vector<Bytes>& chunks) {
  Bytes out;
  uint32_t offset = static_cast<uint32_t>(4 * (chunks.size() + 1));
  for (const Bytes& chunk : chunks) {
    Put32(out, offset);
    offset += static_cast<uint32_t>(chunk.size());
  }
  Put32(out, offset);
  for (const Bytes& chunk : chunks) out.insert(out.end(), chunk.begin(), chunk.end());
  return out;
}

Bytes BuildAnimation(const std::vector<Bytes>& frames, Packing first) {
  std::vector<Bytes> chunks;
  // The first frame's program is made against a blank, all-zero canvas.
  Bytes previous(kScreen, 0);
  Packing packing = first;
  for (const Bytes& frame : frames) {
    if (frame == previous) {
      chunks.emplace_back();
    } else {
      chunks.push_back(Pack(DeltaProgram(previous, frame), packing));
      // The packing flips only when a program is written. So frames A, A, B from kDos give
      // Pack(blank to A, kDos), an empty chunk, then Pack(A to B, kYj1).
      packing = packing == Packing::kDos ? Packing::kYj1 : Packing::kDos;
    }
    previous = frame;
  }
  return BuildChunkEntry(chunks);
}

namespace {

// A canvas changed from `base` by a few rectangles of new indices.
Bytes ChangedCanvas(const Bytes& base, uint32_t seed) {
  Bytes canvas = base;
  test::SampleRandom random(seed);
  // With x0 < 300 and w <= 20, x stays within 0 to 318; with y0 < 180 and h <= 20, y stays within
  // 0 to 198. Each rectangle therefore fits the 320 x 200 canvas. Noisy pixels draw from `random`
  // too, so they shift the draws for later rectangles.
  for (int r = 0; r < 4; ++r) {
    const uint32_t x0 = random.Below(300);
    const uint32_t y0 = random.Below(180);
    const uint32_t w = 1 + random.Below(20);
    const uint32_t h = 1 + random.Below(20);
    const auto value = static_cast<uint8_t>(random.Below(256));
    const bool noisy = random.Below(2) == 0;
    for (uint32_t y = y0; y < y0 + h; ++y) {
      for (uint32_t x = x0; x < x0 + w; ++x) {
        canvas[y * 320 + x] = noisy ? static_cast<uint8_t>(random.Below(256)) : value;
      }
    }
  }
  return canvas;
}

Bytes SingleSpriteEntry(const IndexImage& image) {
  Bytes entry = {0xDE, 0xAD, 0xBE, 0xEF};  // four bytes the viewer skips
  const Bytes sprite = EncodeRleSprite(image);
  entry.insert(entry.end(), sprite.begin(), sprite.end());
  return entry;
}

}  // namespace

SyntheticGame BuildSyntheticGame() {
  SyntheticGame game;
  // Eleven palettes from seeds 100 to 110, written into PAT.MKF.
  for (uint32_t p = 0; p <= 10; ++p) game.palettes.push_back(RandomPalette(100 + p));
  game.files["PAT.MKF"] = BuildPaletteFile(game.palettes);

  // Tiles and maps; the first sub-file of both archives is empty, so entry
  // k is sub-file k + 1 in each.
  game.tileSets = {{}, {}};
  for (uint32_t t = 0; t < 6; ++t) game.tileSets[0].push_back(DiamondTile(10 + t));
  for (uint32_t t = 0; t < 4; ++t) game.tileSets[1].push_back(DiamondTile(20 + t));
  // The empty sub-file 0 makes tile set k sub-file k + 1, matching map k in MAP.MKF.
  std::vector<Bytes> gop = {{}};
  for (const auto& set : game.tileSets) {
    std::vector<Bytes> sprites;
    for (const IndexImage& tile : set) sprites.push_back(EncodeRleSprite(tile));
    gop.push_back(BuildSpriteSet(sprites));
  }
  game.files["GOP.MKF"] = BuildMkf(gop);
  // Map k draws on tile set k, so the tile counts 6 and 4 match the set sizes.
  game.maps = {RandomMap(6, 31), RandomMap(4, 32)};
  game.files["MAP.MKF"] = BuildMkf({{}, Pack(game.maps[0], Packing::kDos), Pack(game.maps[1], Packing::kYj1)});

  // Sprite sets, packed in both forms.
  game.spriteSets = {{PatternImage(40, 30, 1), PatternImage(300, 7, 2), PatternImage(1, 1, 3)},
                     {PatternImage(64, 64, 4), PatternImage(17, 140, 5)}};
  std::vector<Bytes> fEntries;
  for (size_t s = 0; s < game.spriteSets.size(); ++s) {
    std::vector<Bytes> sprites;
    for (const IndexImage& image : game.spriteSets[s]) sprites.push_back(EncodeRleSprite(image));
    // Set 0 is packed in the DOS form and set 1 in YJ_1.
    fEntries.push_back(Pack(BuildSpriteSet(sprites), s == 0 ? Packing::kDos : Packing::kYj1));
  }
  game.files["F.MKF"] = BuildMkf(fEntries);

  // Single sprites, stored as they are.
  game.singles = {PatternImage(50, 20, 6), PatternImage(129, 3, 7)};
  game.files["BALL.MKF"] = BuildMkf({SingleSpriteEntry(game.singles[0]), SingleSpriteEntry(game.singles[1])});

  // Full screens: two whole ones, then short ones (padded when shown).
  std::vector<Bytes> fbp;
  for (uint32_t k = 0; k < 76; ++k) {
    // Screens 0 and 1 are 64,000 bytes, and screens 2 to 75 are 100 + k bytes (102 to 175). Even k
    // uses DOS and odd k uses YJ_1.
    Bytes screen = k < 2 ? test::RandomBytes(kScreen, 40 + k) : test::RandomBytes(100 + k, 40 + k);
    fbp.push_back(Pack(screen, k % 2 == 0 ? Packing::kDos : Packing::kYj1));
    game.screens.push_back(std::move(screen));
  }
  game.files["FBP.MKF"] = BuildMkf(fbp);

  // Animations: seven entries; the last has four frames, the third of
  // which repeats the second (an empty chunk).
  std::vector<Bytes> rng;
  for (uint32_t a = 0; a < 7; ++a) {
    std::vector<Bytes> frames;
    Bytes canvas(kScreen, 0);
    // Animation 6 has four frames; the others have 1 or 2 (1 + a % 2).
    const uint32_t count = a == 6 ? 4 : 1 + a % 2;
    for (uint32_t f = 0; f < count; ++f) {
      // Frame 2 of animation 6 keeps the canvas, so BuildAnimation gives it an empty chunk.
      if (!(a == 6 && f == 2)) canvas = ChangedCanvas(canvas, 1000 * a + f);
      frames.push_back(canvas);
    }
    rng.push_back(BuildAnimation(frames, a % 2 == 0 ? Packing::kDos : Packing::kYj1));
    game.animations.push_back(std::move(frames));
  }
  game.files["RNG.MKF"] = BuildMkf(rng);
  return game;
}

}  // namespace zentrova::mkftest
