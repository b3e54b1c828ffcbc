// Shared by the font source tests: opening a source over files served from
// memory, and the pixels of the current frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file/FileSystem.h"
#include "picture/GamePic.h"

namespace zentrova::fonttest {

// A source of class Font over `path`, read through `files` (its palette
// too), after OpenFile and Init; `result` receives 1 when both succeeded.
template <typename Font>
std::unique_ptr<Font> OpenFont(CFileSystem& files, const std::string& path, int* result = nullptr) {
  auto font = std::make_unique<Font>();
  font->CreateReader();
  font->reader->fileSystem = &files;
  const int opened = font->OpenFile(path.c_str()) == 1 && font->Init(nullptr) == 1 ? 1 : 0;
  if (result != nullptr) *result = opened;
  return font;
}

// The bytes of the frame the source decoded last.
inline std::vector<uint8_t> FrameBytes(const PixelBuffer& pixels, const CGamePic& pic) {
  return std::vector<uint8_t>(pixels.get(), pixels.get() + ImageSize(*pic.header));
}

}  // namespace zentrova::fonttest
