/*
 * Picks a format id from a file's first bytes: the four-byte magics are tried, then the three-byte
 * ones, each list in its order with the first match winning, then the standard detector;
 * DetectFormat ignores the entry and its size.
 */
#include "codecs/PicFormatAll.h"

#include <array>
#include <cstring>
#include <string_view>

namespace zentrova {

namespace {

struct Magic {
  std::string_view bytes;
  int32_t formatId;
};

// Four-byte magics, tried first.
constexpr std::array<Magic, 5> kLongMagics{{
    {std::string_view("SAF\x05", 4), kFormatSaf},  // SAF sprite
    {std::string_view("SF2\x05", 4), kFormatSf2},  // SF2 sprite
    {"WFTX", kFormatWft},                          // WFT texture
    {"GT1G", kFormatG1t},                          // G1T texture
    {"TLHS", kFormatShp},                          // SHP sprite
}};

// Three-byte magics, tried after those.
constexpr std::array<Magic, 6> kShortMagics{{
    {"xbm", kFormatXbm},  // xbm sprite
    {"ASF", kFormatAsf},
    {"MPC", kFormatMpc},
    {"SHD", kFormatShd},
    {"PRT", 93},          // scrambled, compressed container (no decoder)
    {"PDT", kFormatPdt},  // PDT picture
}};

template <size_t N>
int32_t MatchMagic(const std::array<Magic, N>& magics, const uint8_t* bytes, size_t count) {
  for (const Magic& magic : magics) {
    // The length check keeps memcmp within the given bytes, so a two-byte input matches no magic
    // here.
    if (count >= magic.bytes.size() && std::memcmp(bytes, magic.bytes.data(), magic.bytes.size()) == 0) {
      return magic.formatId;
    }
  }
  // No match returns unknown, which sends DetectAnyFormat on to the next list.
  return kFormatUnknown;
}

}  // namespace

int32_t DetectAnyFormat(const uint8_t* bytes, size_t count) {
  // Null or empty input stops here, before DetectStandardFormat is ever called.
  if (bytes == nullptr || count == 0) return kFormatUnknown;
  int32_t id = MatchMagic(kLongMagics, bytes, count);
  if (id != kFormatUnknown) return id;
  id = MatchMagic(kShortMagics, bytes, count);
  if (id != kFormatUnknown) return id;
  return DetectStandardFormat(bytes, count);
}

int32_t CPic_FormatAll::DetectFormat(uint32_t, const uint8_t* bytes, uint32_t count, uint32_t) {
  return DetectAnyFormat(bytes, count);
}

}  // namespace zentrova
