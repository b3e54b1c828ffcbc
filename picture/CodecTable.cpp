// The codec table: format id -> decoder and encoder, one row per id from 0
// to 140, kept in id order in this one file. A row without a decoder belongs
// to a codec that is not built yet; decoding with its id fails with error
// code 20. Lookups are binary searches over the sorted rows.
#include "picture/CodecTable.h"

#include <algorithm>
#include <array>

#include "codecs/BmpDecoder.h"
#include "codecs/DdsDecoder.h"
#include "codecs/GifDecoder.h"
#include "codecs/JpegDecoder.h"
#include "codecs/PcxDecoder.h"
#include "codecs/PngDecoder.h"
#include "codecs/PpmDecoder.h"
#include "codecs/TgaDecoder.h"
#include "formats/mkf/MkfRleSprite.h"
#include "output/BmpEncoder.h"
#include "output/JpegEncoder.h"
#include "output/PngEncoder.h"
#include "output/ShpEncoder.h"
#include "picture/FailingDecoders.h"

namespace zentrova {

namespace {

// Row i must carry id i and a zero last field; the static_assert below enforces both, and
// FindRow's binary search depends on that order. A null decoder makes FindDecoder return null for
// the id exactly as for an id with no row, and id 18 has an encoder only.
constexpr std::array<CodecRow, kCodecTableRows> kRows{{
    {0, DecodeBmp, EncodeBmp, 0},  // BMP
    {1, DecodePcx, nullptr, 0},  // PCX
    {2, DecodeTga, nullptr, 0},  // TGA
    {3, DecodeGif, nullptr, 0},  // GIF
    {4, DecodeJpeg, EncodeJpeg, 0},  // JPEG
    {5, DecodePng, EncodePng, 0},  // PNG
    {6, DecodeMngUnsupported, nullptr, 0},  // MNG (always fails)
    {7, DecodeTiffUnsupported, nullptr, 0},  // TIFF (always fails)
    {8, DecodePpm, nullptr, 0},  // PPM (binary P6)
    {9, DecodeDds, nullptr, 0},  // DDS
    {10, DecodeDib, nullptr, 0},  // bitmap without file header
    {11, DecodeMkfRleSprite, nullptr, 0},  // RLE sprite of the DOS game's MKF archives
    {12, nullptr, nullptr, 0},
    {13, nullptr, nullptr, 0},
    {14, nullptr, nullptr, 0},
    {15, nullptr, nullptr, 0},
    {16, nullptr, nullptr, 0},
    {17, nullptr, nullptr, 0},
    {18, nullptr, EncodeShp, 0},  // SHP sprite
    {19, nullptr, nullptr, 0},
    {20, DecodeAlwaysFails, nullptr, 0},  // always fails
    {21, nullptr, nullptr, 0},
    {22, nullptr, nullptr, 0},
    {23, nullptr, nullptr, 0},
    {24, nullptr, nullptr, 0},
    {25, nullptr, nullptr, 0},
    {26, nullptr, nullptr, 0},
    {27, nullptr, nullptr, 0},
    {28, nullptr, nullptr, 0},
    {29, nullptr, nullptr, 0},
    {30, nullptr, nullptr, 0},
    {31, nullptr, nullptr, 0},
    {32, nullptr, nullptr, 0},
    {33, nullptr, nullptr, 0},
    {34, nullptr, nullptr, 0},
    {35, nullptr, nullptr, 0},
    {36, nullptr, nullptr, 0},
    {37, nullptr, nullptr, 0},
    {38, nullptr, nullptr, 0},
    {39, nullptr, nullptr, 0},
    {40, nullptr, nullptr, 0},
    {41, nullptr, nullptr, 0},
    {42, nullptr, nullptr, 0},
    {43, nullptr, nullptr, 0},
    {44, nullptr, nullptr, 0},
    {45, nullptr, nullptr, 0},
    {46, nullptr, nullptr, 0},
    {47, nullptr, nullptr, 0},
    {48, nullptr, nullptr, 0},
    {49, nullptr, nullptr, 0},
    {50, nullptr, nullptr, 0},
    {51, nullptr, nullptr, 0},
    {52, nullptr, nullptr, 0},
    {53, nullptr, nullptr, 0},
    {54, nullptr, nullptr, 0},
    {55, nullptr, nullptr, 0},
    {56, nullptr, nullptr, 0},
    {57, nullptr, nullptr, 0},
    {58, nullptr, nullptr, 0},
    {59, nullptr, nullptr, 0},
    {60, nullptr, nullptr, 0},
    {61, nullptr, nullptr, 0},
    {62, nullptr, nullptr, 0},
    {63, nullptr, nullptr, 0},
    {64, nullptr, nullptr, 0},
    {65, nullptr, nullptr, 0},
    {66, nullptr, nullptr, 0},
    {67, nullptr, nullptr, 0},
    {68, nullptr, nullptr, 0},
    {69, nullptr, nullptr, 0},
    {70, nullptr, nullptr, 0},
    {71, nullptr, nullptr, 0},
    {72, nullptr, nullptr, 0},
    {73, nullptr, nullptr, 0},
    {74, nullptr, nullptr, 0},
    {75, nullptr, nullptr, 0},
    {76, nullptr, nullptr, 0},
    {77, nullptr, nullptr, 0},
    {78, nullptr, nullptr, 0},
    {79, nullptr, nullptr, 0},
    {80, nullptr, nullptr, 0},
    {81, nullptr, nullptr, 0},
    {82, nullptr, nullptr, 0},
    {83, nullptr, nullptr, 0},
    {84, nullptr, nullptr, 0},
    {85, nullptr, nullptr, 0},
    {86, nullptr, nullptr, 0},
    {87, nullptr, nullptr, 0},
    {88, nullptr, nullptr, 0},
    {89, nullptr, nullptr, 0},
    {90, nullptr, nullptr, 0},
    {91, nullptr, nullptr, 0},
    {92, nullptr, nullptr, 0},
    {93, nullptr, nullptr, 0},
    {94, nullptr, nullptr, 0},
    {95, nullptr, nullptr, 0},
    {96, nullptr, nullptr, 0},
    {97, nullptr, nullptr, 0},
    {98, nullptr, nullptr, 0},
    {99, nullptr, nullptr, 0},
    {100, nullptr, nullptr, 0},
    {101, nullptr, nullptr, 0},
    {102, nullptr, nullptr, 0},
    {103, nullptr, nullptr, 0},
    {104, nullptr, nullptr, 0},
    {105, nullptr, nullptr, 0},
    {106, nullptr, nullptr, 0},
    {107, nullptr, nullptr, 0},
    {108, nullptr, nullptr, 0},
    {109, nullptr, nullptr, 0},
    {110, nullptr, nullptr, 0},
    {111, nullptr, nullptr, 0},
    {112, nullptr, nullptr, 0},
    {113, nullptr, nullptr, 0},
    {114, nullptr, nullptr, 0},
    {115, nullptr, nullptr, 0},
    {116, nullptr, nullptr, 0},
    {117, nullptr, nullptr, 0},
    {118, nullptr, nullptr, 0},
    {119, nullptr, nullptr, 0},
    {120, nullptr, nullptr, 0},
    {121, nullptr, nullptr, 0},
    {122, nullptr, nullptr, 0},
    {123, nullptr, nullptr, 0},
    {124, nullptr, nullptr, 0},
    {125, nullptr, nullptr, 0},
    {126, nullptr, nullptr, 0},
    {127, nullptr, nullptr, 0},
    {128, nullptr, nullptr, 0},
    {129, nullptr, nullptr, 0},
    {130, nullptr, nullptr, 0},
    {131, nullptr, nullptr, 0},
    {132, nullptr, nullptr, 0},
    {133, nullptr, nullptr, 0},
    {134, nullptr, nullptr, 0},
    {135, nullptr, nullptr, 0},
    {136, nullptr, nullptr, 0},
    {137, nullptr, nullptr, 0},
    {138, nullptr, nullptr, 0},
    {139, nullptr, nullptr, 0},
    {140, nullptr, nullptr, 0},
}};

// Runs at compile time, so a row inserted, dropped or out of order stops the build instead of
// silently breaking lookups.
constexpr bool RowsAreSortedAndComplete() {
  for (int32_t i = 0; i < kCodecTableRows; ++i) {
    // The index is cast to size_t for the array while the id compares as int32_t, so the row at
    // index 12 must hold id 12.
    if (kRows[static_cast<size_t>(i)].formatId != i || kRows[static_cast<size_t>(i)].reserved != 0) return false;
  }
  return true;
}
static_assert(RowsAreSortedAndComplete(), "codec rows must list the ids 0 to 140 in order");

// The live table: a copy of kRows, constant-initialised, which only the
// test seam below ever changes.
std::array<CodecRow, kCodecTableRows> g_rows = kRows;

// Binary search for the first row whose id is not below formatId, a hit only if that id is equal.
// Example: id 141 runs off the end and id -1 lands on row 0, whose id differs, so both give null.
// The pointer is mutable only so ScopedCodecOverride can write through it.
CodecRow* FindRow(int32_t formatId) {
  auto it = std::lower_bound(g_rows.begin(), g_rows.end(), formatId,
                             [](const CodecRow& row, int32_t id) { return row.formatId < id; });
  if (it == g_rows.end() || it->formatId != formatId) return nullptr;
  return &*it;
}

}  // namespace

// Reads g_rows, so an active override shows here just as in FindDecoder and FindEncoder.
const CodecRow* FindCodec(int32_t formatId) { return FindRow(formatId); }

DecoderFn FindDecoder(int32_t formatId) {
  const CodecRow* row = FindRow(formatId);
  // Null both when the id has no row and when its row has no decoder; callers cannot tell these
  // apart from the result.
  return row != nullptr ? row->decoder : nullptr;
}

EncoderFn FindEncoder(int32_t formatId) {
  const CodecRow* row = FindRow(formatId);
  // Most rows have no encoder; an id with a decoder but no encoder, such as 1, also gives null
  // here.
  return row != nullptr ? row->encoder : nullptr;
}

// count is always the full row count, and the pointer stays valid for the whole program because
// g_rows is static; overrides are visible through it.
const CodecRow* CodecRows(int32_t& count) {
  count = kCodecTableRows;
  return g_rows.data();
}

// Saves whatever the row holds at this moment, so nested overrides of one id restore correctly
// only when destroyed in reverse order of construction, as scoped objects are.
ScopedCodecOverride::ScopedCodecOverride(int32_t formatId, DecoderFn decoder, EncoderFn encoder)
    : row_(FindRow(formatId)) {
  // For an id without a row, row_ stays null and both constructor and destructor do nothing, so
  // the override silently has no effect.
  if (row_ == nullptr) return;
  savedDecoder_ = row_->decoder;
  savedEncoder_ = row_->encoder;
  // Either may be null; a null decoder makes the id look like an unbuilt codec to FindDecoder.
  row_->decoder = decoder;
  row_->encoder = encoder;
}

// Copying is deleted, so exactly one object restores each saved pair.
ScopedCodecOverride::~ScopedCodecOverride() {
  if (row_ == nullptr) return;
  // Puts back the saved pair even if something else replaced the row in the meantime.
  row_->decoder = savedDecoder_;
  row_->encoder = savedEncoder_;
}

}  // namespace zentrova
