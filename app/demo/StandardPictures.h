// The demo's pictures in standard formats, for the games that list files
// by extension (command 15055) or by content (command 15053):
//   sunset-valley.bmp     24-bit bitmap
//   palette-swatches.bmp  8-bit bitmap of the 256-colour demo palette
//   glass-orbs.png        32-bit PNG with translucent shapes
//   spinner.gif           looping GIF animation with a transparent colour
//   mosaic.pcx            8-bit run-length PCX
//   badge.tga             32-bit run-length TGA with alpha
//   aurora.jpg            JPEG
//   gallery.zip           a ZIP package holding more pictures, stored and
//                         deflated, some in folders
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zentrova::demo {

// File name -> contents.
std::map<std::string, std::vector<uint8_t>> BuildStandardPictures();

}  // namespace zentrova::demo
