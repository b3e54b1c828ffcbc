// BC6H and BC7 block decoding (the BPTC formats: partitioned blocks of
// 4x4 pixels, 16 bytes each, read as a 128-bit little-endian number, bit 0
// the lowest bit of the first byte).
//
// BC7 (8-bit RGBA). The mode is the number of zero bits below the first
// one bit (0 to 7); a block whose first byte is 0 is reserved and decodes
// to transparent black. After the mode bits come, each as wide as the mode
// says: partition number, rotation, index selection, the colour endpoints
// (all red values, then green, then blue, endpoint 0 and 1 of subset 0,
// then of subset 1 ...), the alpha endpoints, per-endpoint or shared
// p-bits (appended below each endpoint value), the primary indices and the
// secondary indices.
//   mode subsets partition rotation selection colour alpha p-bits index index2
//   0    3       4         0        0         4      0     endpoint 3     0
//   1    2       6         0        0         6      0     shared   3     0
//   2    3       6         0        0         5      0     -        2     0
//   3    2       6         0        0         7      0     endpoint 2     0
//   4    1       0         2        1         5      6     -        2     3
//   5    1       0         2        0         7      8     -        2     2
//   6    1       0         0        0         7      7     endpoint 4     0
//   7    2       6         0        0         5      5     endpoint 2     0
// Endpoint values widen to 8 bits by repeating their top bits; without
// alpha bits alpha is 255. Subsets come from the 64 two- and three-subset
// partition tables; the first index of each subset (its anchor: pixel 0,
// and the anchor tables for the other subsets) is stored one bit shorter.
// Colour and alpha are interpolated ((64 - w) x e0 + w x e1 + 32) >> 6 with
// the weights of 2-, 3- and 4-bit indices; with two index sets colour uses
// the primary and alpha the secondary ones, swapped when the selection bit
// is set; a rotation then swaps alpha with red (1), green (2) or blue (3).
//
// BC6H (RGB half floats, unsigned or signed). The mode is the low 2 bits
// when they are 0 or 1, else the low 5 bits; the 14 modes give the width of
// the endpoints and their deltas and the place of every endpoint bit (the
// layouts are in Bptc.cpp, in the notation of the published format
// description); 5-bit modes 19, 23, 27 and 31 are reserved and decode to
// black. Two-region modes have a 5-bit partition number (the first 32
// two-subset partitions) and 3-bit indices, one-region modes 4-bit ones.
// Endpoints are sign-extended (the base endpoint in signed files, the
// others in signed files or when they are deltas), deltas added to the base
// and wrapped at the endpoint width, unquantized to 16 bits, interpolated
// like BC7 and scaled by 31/64 (unsigned) or 31/32 (signed) into half
// floats.
//
// The 8-bit form of a BC6H pixel clamps each half to [0, 1] and scales it
// by 255, rounded to nearest: no tone mapping beyond the clamp, as common
// viewers show such files (negative values black, 1.0 and above full).
#pragma once

#include <cstdint>
#include <span>

namespace zentrova::bptc {

inline constexpr uint32_t kBlockBytes = 16;

// Decodes one BC7 block into 16 pixels of B,G,R,A (64 bytes), row by row.
// A block shorter than 16 bytes throws DataError.
void DecodeBc7Block(std::span<const uint8_t> block, uint8_t* out);

// Decodes one BC6H block into 16 pixels of half-float R,G,B (48 values),
// row by row. A block shorter than 16 bytes throws DataError.
void DecodeBc6hHalves(std::span<const uint8_t> block, bool isSigned, uint16_t* out);

// The 8-bit form of a half float (see above).
uint8_t HalfToByte(uint16_t half);

// Decodes one BC6H block into 16 pixels of B,G,R (48 bytes) in 8-bit form.
void DecodeBc6hBlock(std::span<const uint8_t> block, bool isSigned, uint8_t* out);

}  // namespace zentrova::bptc
