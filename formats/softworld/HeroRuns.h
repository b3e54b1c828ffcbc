// The run form of the 8-bit HERODISK images (kind 0 masks, kind 1 palette
// pictures). Little-endian.
//
// An image whose length equals height x stride (stride = width rounded up
// to a multiple of 4) is stored plainly: rows top to bottom, with padding.
// Otherwise it is `height` rows, each
//   u16 k        the byte count of the row's pairs
//   k bytes      pairs: u8 s (s pixels of index 0), u8 n, then
//                  literal mode (kind 1): n palette indices
//                  mask mode (kind 0):    nothing; n pixels of 255
// Pixels of a row that no pair covers are 0.
//
// Checks: every row's count lies inside the image (DecodeHeroRuns fails
// otherwise, and when the image ends before the last row); pixels past the
// width are dropped; a pair cut short by its row's end ends the row.
#pragma once

#include <cstdint>
#include <string>

namespace zentrova {

// Decodes into `output` (outputLength bytes, height rows of the stride for
// `width`, zero-filled). False, with the reason in `why` (when given), for
// a row count that runs past the image, an image shorter than its rows, or
// an output too small for height rows.
bool DecodeHeroRuns(const uint8_t* image, uint64_t imageLength, uint32_t height, uint8_t* output, uint64_t outputLength,
                    uint32_t width, bool literal, std::string* why = nullptr);

}  // namespace zentrova
