// What the LS picture sources share besides their base class: reading one
// entry whole for a picture, spreading tight pixel rows to the frame's row
// stride, and finding the family's palette files beside the opened file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "file/FileSystem.h"
#include "package/FileBase.h"
#include "picture/GamePic.h"

namespace zentrova {

// Reads the entry whole, unpacked (at most 20 MiB). On failure the data
// are empty and the source's errorCode is 6 (8 for a larger entry), with
// the reader's reason in errorDetail.
EntryData ReadLsPictureEntry(CGamePic& source, uint32_t entry);

// `height` rows of `width` pixels of `bitCount` bits (8 or 16), stored
// one after the other without padding, copied into a new frame buffer with
// rows of RowStride(width, bitCount) bytes and zero padding. The caller has
// checked that `rows` holds them all. Null when the frame is beyond the
// frame limits.
PixelBuffer SpreadRows(const uint8_t* rows, uint32_t width, uint32_t height, uint16_t bitCount);

// The file system the source's package was opened through (null: the
// default one, which finds names without regard to letter case).
CFileSystem* LsSourceFiles(const CGamePic& source);

// `name` in the folder of the opened file.
std::string LsFileBesideOpened(const CGamePic& source, std::string_view name);

}  // namespace zentrova
