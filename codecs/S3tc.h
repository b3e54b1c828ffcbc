// S3TC block decoding (DXT1, DXT3, DXT5), the one- and two-channel
// formats built on the same parts (BC4 and BC5, also named ATI1 and ATI2),
// and a surface walker for any format of 4x4 blocks.
//
// A surface is a grid of 4x4 pixel blocks, left to right, top to bottom.
// Every block carries a colour part of 8 bytes:
//   u16 colour0, u16 colour1 (5-6-5: red in bits 11-15, green 5-10, blue
//   0-4), then u32 of 2-bit indices, pixel (x, y) of the block at bits
//   2 x (4y + x).
// The 5-6-5 colours are widened to 8 bits by repeating their top bits.
// Index 0 and 1 pick colour0 and colour1. In four-colour mode (always for
// DXT3 and DXT5; for DXT1 when colour0 > colour1) index 2 is
// (2 x c0 + c1) / 3 and index 3 is (c0 + 2 x c1) / 3; otherwise (DXT1 with
// colour0 <= colour1) index 2 is (c0 + c1) / 2 and index 3 is transparent
// black. All interpolations are rounded to nearest.
//
// DXT1 blocks are the 8-byte colour part alone (alpha 255 except index 3 in
// three-colour mode). DXT3 and DXT5 blocks are 16 bytes: an 8-byte alpha
// part, then the colour part.
//   DXT3 alpha: 16 explicit 4-bit values, pixel i at bits 4i of a u64,
//     widened as a x 17.
//   DXT5 alpha: u8 alpha0, u8 alpha1, then 48 bits of 3-bit indices, pixel
//     i at bits 3i. With alpha0 > alpha1 the indices 2 to 7 interpolate
//     six steps between them ((8 - i) x a0 + (i - 1) x a1) / 7; otherwise
//     2 to 5 interpolate four steps ((6 - i) x a0 + (i - 1) x a1) / 5,
//     6 is 0 and 7 is 255.
//
// BC4 blocks are one 8-byte channel part laid out like the DXT5 alpha part
// (two endpoints, 3-bit indices, the same six- or four-step rules, rounded
// to nearest); BC5 blocks are two of them, red then green. The signed forms
// (BC4S, BC5S) hold the endpoints as signed bytes, -128 counting as -127;
// in four-step mode index 6 is -127 and 7 is 127. A signed value v is
// shown as v + 128 (1 to 255: 0 is mid grey), the way common viewers show
// signed normal maps. BC4 gives one grey byte a pixel; BC5 gives B,G,R with
// red and green from the two channels and blue 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zentrova::s3tc {

enum class BlockFormat { Dxt1, Dxt3, Dxt5 };

// 8 for DXT1, 16 for DXT3 and DXT5.
uint32_t BlockBytes(BlockFormat format);

// Decodes one block (BlockBytes(format) bytes at the start of `block`)
// into 16 pixels of B,G,R,A, row by row (64 bytes). A block shorter than
// that throws DataError.
void DecodeBlock(BlockFormat format, std::span<const uint8_t> block, uint8_t* out);

// Decodes a surface whose width and height are multiples of 4 into
// top-down B,G,R,A rows `stride` bytes apart. `data` must hold
// (width / 4) x (height / 4) blocks, else DataError names the offset of
// the first missing block.
void DecodeSurface(BlockFormat format, std::span<const uint8_t> data, uint32_t width, uint32_t height, uint8_t* out,
                   size_t stride);

enum class ChannelFormat { Bc4, Bc4Signed, Bc5, Bc5Signed };

// 8 for BC4, 16 for BC5.
uint32_t BlockBytes(ChannelFormat format);
// Bytes of one decoded pixel: 1 (grey) for BC4, 3 (B,G,R) for BC5.
uint32_t PixelBytes(ChannelFormat format);

// Decodes one block into 16 pixels of PixelBytes(format) bytes, row by
// row. A block shorter than BlockBytes(format) throws DataError.
void DecodeBlock(ChannelFormat format, std::span<const uint8_t> block, uint8_t* out);

// A decoder of one block of some format: 16 pixels, row by row.
using BlockDecoder = void (*)(std::span<const uint8_t> block, uint8_t* out);

// Decodes a surface of blocks of `blockBytes` bytes, each into 16 pixels of
// `pixelBytes` (1 to 4) bytes, like DecodeSurface: width and height multiples of 4,
// rows `stride` bytes apart, DataError at the offset of the first missing
// block.
void DecodeBlockSurface(BlockDecoder decode, uint32_t blockBytes, uint32_t pixelBytes, std::span<const uint8_t> data,
                        uint32_t width, uint32_t height, uint8_t* out, size_t stride);

}  // namespace zentrova::s3tc
