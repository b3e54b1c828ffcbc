// The extension rule: which format id an image file that the user imports
// is read with. The numeric ids themselves are listed in
// picture/CodecTable.h.
#pragma once

#include <cstdint>
#include <string_view>

namespace zentrova {

// Format id from the end of a file name, ignoring letter case: ".bmp" 0,
// ".png" 5, ".jpg" 4, ".gif" 3, ".shp" 18; any other name 151 (unknown,
// so the import is refused).
int32_t FormatIdFromExtension(std::string_view fileName);

}  // namespace zentrova
