/*
 * Maps an entry name to a picture format id: the two Odin sprite endings are tried first, ignoring
 * letter case, and any other name is handed to the standard rule.
 */
#include "formats/odin/OdinPackagePic.h"

#include <string_view>

#include "picture/FormatId.h"
#include "platform/PathResolver.h"

namespace zentrova {

int32_t COdinPackagePicBase::GetFormatIdByName(const char* name) {
  if (name == nullptr) return kFormatUnknown;
  const std::string_view text(name);
  if (platform::EndsWithNoCase(text, ".shp")) return kFormatShp;
  if (platform::EndsWithNoCase(text, ".spr")) return kFormatEwsp;
  return StandardFormatIdByName(text);
}

}  // namespace zentrova
