/*
 * Picks the format id for an imported file by testing its name's ending, ignoring letter case,
 * against a short table in order; the first match wins, and a name with no listed ending gives
 * kFormatUnknown.
 */
#include "picture/FormatId.h"

#include "picture/FormatId.h"
#include "platform/PathResolver.h"

namespace zentrova {

namespace {

struct ExtensionRow {
  std::string_view ending;
  int32_t formatId;
};

constexpr ExtensionRow kExtensions[] = {
    {".bmp", kFormatBmp}, {".png", kFormatPng}, {".jpg", kFormatJpeg}, {".gif", kFormatGif}, {".shp", kFormatShp},
};

}  // namespace

int32_t FormatIdFromExtension(std::string_view fileName) {
  for (const ExtensionRow& row : kExtensions) {
    if (platform::EndsWithNoCase(fileName, row.ending)) return row.formatId;
  }
  return kFormatUnknown;
}

}  // namespace zentrova
