// The codec table: format id -> name, decoder and encoder, one row per id
// from 0 to 140, kept in id order in this one file. A row without a decoder
// belongs to a codec that is not built yet; decoding with its id fails with
// error code 20. Lookups are binary searches over the sorted rows.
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
#include "codecs/sprite/SafDecoder.h"
#include "codecs/sprite/Sf2Decoder.h"
#include "codecs/sprite/SgpDecoder.h"
#include "codecs/sprite/XbmDecoder.h"
#include "codecs/texture/G00Decoder.h"
#include "codecs/texture/G1tDecoder.h"
#include "codecs/texture/PdtDecoder.h"
#include "codecs/texture/WftDecoder.h"
#include "formats/kingsoft/AsfDecoder.h"
#include "formats/kingsoft/MpcDecoder.h"
#include "formats/kingsoft/ShdDecoder.h"
#include "formats/kingsoft/SprDecoder.h"
#include "formats/mkf/MkfRleSprite.h"
#include "formats/odin/EwspDecoder.h"
#include "formats/odin/ShpDecoder.h"
#include "output/BmpEncoder.h"
#include "output/JpegEncoder.h"
#include "output/PngEncoder.h"
#include "output/ShpEncoder.h"
#include "picture/FailingDecoders.h"

namespace zentrova {

namespace {

// Compile-time source of the codec table. Row i must carry id i. A null name and decoder mark an
// id with no codec. A null encoder means the format can only be read: only BMP, JPEG, PNG and SHP
// have encoders here. Adding a codec means filling in the existing row for its id. Inserting or
// removing a row breaks the check below. g_rows starts as a copy of these rows.
constexpr std::array<CodecRow, kCodecTableRows> kRows{{
    {0, "BMP", DecodeBmp, EncodeBmp},
    {1, "PCX", DecodePcx, nullptr},
    {2, "TGA", DecodeTga, nullptr},
    {3, "GIF", DecodeGif, nullptr},
    {4, "JPEG", DecodeJpeg, EncodeJpeg},
    {5, "PNG", DecodePng, EncodePng},
    {6, "MNG", DecodeMngUnsupported, nullptr},    // MNG (always fails)
    {7, "TIFF", DecodeTiffUnsupported, nullptr},  // TIFF (always fails)
    {8, "PPM", DecodePpm, nullptr},               // PPM (binary P6)
    {9, "DDS", DecodeDds, nullptr},
    {10, "DIB", DecodeDib, nullptr},                  // bitmap without file header
    {11, "MKF sprite", DecodeMkfRleSprite, nullptr},  // RLE sprite of the DOS game's MKF archives
    {12, nullptr, nullptr, nullptr},
    {13, nullptr, nullptr, nullptr},
    {14, "SGP", DecodeSgp, nullptr},  // SGP sprite
    {15, nullptr, nullptr, nullptr},
    {16, nullptr, nullptr, nullptr},
    {17, nullptr, nullptr, nullptr},
    {18, "SHP", DecodeSHP, EncodeShp},  // SHP sprite
    {19, "EWSP", DecodeEWSP, nullptr},  // EWSP sprite container
    {20, "always fails", DecodeAlwaysFails, nullptr},
    {21, nullptr, nullptr, nullptr},
    {22, nullptr, nullptr, nullptr},
    {23, nullptr, nullptr, nullptr},
    {24, nullptr, nullptr, nullptr},
    {25, nullptr, nullptr, nullptr},
    {26, nullptr, nullptr, nullptr},
    {27, nullptr, nullptr, nullptr},
    {28, nullptr, nullptr, nullptr},
    {29, nullptr, nullptr, nullptr},
    {30, "SAF", DecodeSaf, nullptr},  // SAF tiled sprite
    {31, "SF2", DecodeSf2, nullptr},  // SF2 tiled sprite
    {32, nullptr, nullptr, nullptr},
    {33, nullptr, nullptr, nullptr},
    {34, nullptr, nullptr, nullptr},
    {35, nullptr, nullptr, nullptr},
    {36, nullptr, nullptr, nullptr},
    {37, nullptr, nullptr, nullptr},
    {38, nullptr, nullptr, nullptr},
    {39, nullptr, nullptr, nullptr},
    {40, nullptr, nullptr, nullptr},
    {41, nullptr, nullptr, nullptr},
    {42, nullptr, nullptr, nullptr},
    {43, nullptr, nullptr, nullptr},
    {44, nullptr, nullptr, nullptr},
    {45, nullptr, nullptr, nullptr},
    {46, nullptr, nullptr, nullptr},
    {47, nullptr, nullptr, nullptr},
    {48, nullptr, nullptr, nullptr},
    {49, nullptr, nullptr, nullptr},
    {50, "xbm", DecodeXbm, nullptr},  // xbm sprite or group
    {51, "MPC", DecodeMPC, nullptr},  // KingSoft MPC sprite
    {52, "ASF", DecodeASF, nullptr},  // KingSoft ASF sprite
    {53, "SHD", DecodeSHD, nullptr},  // KingSoft SHD shadow mask
    {54, "SPR", DecodeSPR, nullptr},  // KingSoft SPR sprite
    {55, nullptr, nullptr, nullptr},
    {56, nullptr, nullptr, nullptr},
    {57, nullptr, nullptr, nullptr},
    {58, nullptr, nullptr, nullptr},
    {59, nullptr, nullptr, nullptr},
    {60, nullptr, nullptr, nullptr},
    {61, nullptr, nullptr, nullptr},
    {62, nullptr, nullptr, nullptr},
    {63, nullptr, nullptr, nullptr},
    {64, nullptr, nullptr, nullptr},
    {65, nullptr, nullptr, nullptr},
    {66, nullptr, nullptr, nullptr},
    {67, nullptr, nullptr, nullptr},
    {68, nullptr, nullptr, nullptr},
    {69, nullptr, nullptr, nullptr},
    {70, nullptr, nullptr, nullptr},
    {71, nullptr, nullptr, nullptr},
    {72, "WFT", DecodeWft, nullptr},
    {73, nullptr, nullptr, nullptr},
    {74, nullptr, nullptr, nullptr},
    {75, nullptr, nullptr, nullptr},
    {76, "G1T", DecodeG1t, nullptr},
    {77, nullptr, nullptr, nullptr},
    {78, nullptr, nullptr, nullptr},
    {79, nullptr, nullptr, nullptr},
    {80, nullptr, nullptr, nullptr},
    {81, nullptr, nullptr, nullptr},
    {82, nullptr, nullptr, nullptr},
    {83, nullptr, nullptr, nullptr},
    {84, nullptr, nullptr, nullptr},
    {85, nullptr, nullptr, nullptr},
    {86, nullptr, nullptr, nullptr},
    {87, nullptr, nullptr, nullptr},
    {88, nullptr, nullptr, nullptr},
    {89, nullptr, nullptr, nullptr},
    {90, nullptr, nullptr, nullptr},
    {91, "PDT", DecodePdt, nullptr},
    {92, "G00", DecodeG00, nullptr},
    {93, nullptr, nullptr, nullptr},
    {94, nullptr, nullptr, nullptr},
    {95, nullptr, nullptr, nullptr},
    {96, nullptr, nullptr, nullptr},
    {97, nullptr, nullptr, nullptr},
    {98, nullptr, nullptr, nullptr},
    {99, nullptr, nullptr, nullptr},
    {100, nullptr, nullptr, nullptr},
    {101, nullptr, nullptr, nullptr},
    {102, nullptr, nullptr, nullptr},
    {103, nullptr, nullptr, nullptr},
    {104, nullptr, nullptr, nullptr},
    {105, nullptr, nullptr, nullptr},
    {106, nullptr, nullptr, nullptr},
    {107, nullptr, nullptr, nullptr},
    {108, nullptr, nullptr, nullptr},
    {109, nullptr, nullptr, nullptr},
    {110, nullptr, nullptr, nullptr},
    {111, nullptr, nullptr, nullptr},
    {112, nullptr, nullptr, nullptr},
    {113, nullptr, nullptr, nullptr},
    {114, nullptr, nullptr, nullptr},
    {115, nullptr, nullptr, nullptr},
    {116, nullptr, nullptr, nullptr},
    {117, nullptr, nullptr, nullptr},
    {118, nullptr, nullptr, nullptr},
    {119, nullptr, nullptr, nullptr},
    {120, nullptr, nullptr, nullptr},
    {121, nullptr, nullptr, nullptr},
    {122, nullptr, nullptr, nullptr},
    {123, nullptr, nullptr, nullptr},
    {124, nullptr, nullptr, nullptr},
    {125, nullptr, nullptr, nullptr},
    {126, nullptr, nullptr, nullptr},
    {127, nullptr, nullptr, nullptr},
    {128, nullptr, nullptr, nullptr},
    {129, nullptr, nullptr, nullptr},
    {130, nullptr, nullptr, nullptr},
    {131, nullptr, nullptr, nullptr},
    {132, nullptr, nullptr, nullptr},
    {133, nullptr, nullptr, nullptr},
    {134, nullptr, nullptr, nullptr},
    {135, nullptr, nullptr, nullptr},
    {136, nullptr, nullptr, nullptr},
    {137, nullptr, nullptr, nullptr},
    {138, nullptr, nullptr, nullptr},
    {139, nullptr, nullptr, nullptr},
    {140, nullptr, nullptr, nullptr},
}};

// Requires index to equal id for every one of the kCodecTableRows rows, which proves sorted order,
// no gaps and no duplicates at once; e.g. dropping row 12 leaves id 13 at index 12, and the
// static_assert stops the build.
constexpr bool RowsAreSortedAndComplete() {
  for (int32_t i = 0; i < kCodecTableRows; ++i) {
    if (kRows[static_cast<size_t>(i)].formatId != i) return false;
  }
  return true;
}
// That a row with a codec names it is checked by the codec table's test:
// a function's address is no constant expression in a sanitizer build.
static_assert(RowsAreSortedAndComplete(), "codec rows must list the ids 0 to 140 in order");

// The live table: a copy of kRows, constant-initialised, which only the
// test seam below ever changes.
std::array<CodecRow, kCodecTableRows> g_rows = kRows;

// Searches g_rows rather than kRows, so lookups see any override in force. lower_bound finds the
// first row with id >= formatId, and null comes back when the search runs off the end or lands on
// another id, e.g. for 141 or -1. The non-const result lets ScopedCodecOverride write into the
// row.
CodecRow* FindRow(int32_t formatId) {
  auto it = std::lower_bound(g_rows.begin(), g_rows.end(), formatId,
                             [](const CodecRow& row, int32_t id) { return row.formatId < id; });
  if (it == g_rows.end() || it->formatId != formatId) return nullptr;
  return &*it;
}

}  // namespace

// Returns the row even when it is an empty placeholder: 12 gives a row whose name, decoder and
// encoder are all null, while ids outside 0 to 140 give null.
const CodecRow* FindCodec(int32_t formatId) { return FindRow(formatId); }

// Null both for unknown ids and for placeholder rows, so this result alone does not tell the two
// apart.
DecoderFn FindDecoder(int32_t formatId) {
  const CodecRow* row = FindRow(formatId);
  return row != nullptr ? row->decoder : nullptr;
}

// Same lookup for the encoder. For most ids the row exists but its encoder is null: 1 (PCX) gives
// null, while 0 gives EncodeBmp.
EncoderFn FindEncoder(int32_t formatId) {
  const CodecRow* row = FindRow(formatId);
  return row != nullptr ? row->encoder : nullptr;
}

// Exposes the live array and sets `count` to kCodecTableRows. g_rows has static storage, so the
// pointer stays valid for the whole program, and any override in force shows through it.
const CodecRow* CodecRows(int32_t& count) {
  count = kCodecTableRows;
  return g_rows.data();
}

// Replaces the row's decoder and encoder with the given pair and keeps the previous pair; the name
// is untouched. An id with no row leaves row_ null, so both constructor and destructor do nothing.
// Overrides of the same row must end in the reverse order of their creation, because each one
// restores the pair it saw when it began.
ScopedCodecOverride::ScopedCodecOverride(int32_t formatId, DecoderFn decoder, EncoderFn encoder)
    : row_(FindRow(formatId)) {
  if (row_ == nullptr) return;
  savedDecoder_ = row_->decoder;
  savedEncoder_ = row_->encoder;
  // Null arguments are stored as given, so an override can also take a codec away for a while,
  // making FindDecoder return null for that id.
  row_->decoder = decoder;
  row_->encoder = encoder;
}

// Puts back the pair saved at construction, whatever was written to the row in the meantime.
ScopedCodecOverride::~ScopedCodecOverride() {
  if (row_ == nullptr) return;
  row_->decoder = savedDecoder_;
  row_->encoder = savedEncoder_;
}

}  // namespace zentrova
