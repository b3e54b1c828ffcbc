// Pieces the fuzz targets share: a check that stops the run at once, a file
// system that serves the fuzz input as its only file, one that serves parts
// of it under names (a package and the files beside it), and a touch of
// every decoded frame's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Limits.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "picture/FrameHeader.h"
#include "picture/GamePic.h"

// Traps (the fuzzer records the input) when a property does not hold; kept
// in release-style builds, unlike assert.
#define ZENTROVA_FUZZ_CHECK(cond)  \
  do {                             \
    if (!(cond)) __builtin_trap(); \
  } while (0)

namespace zentrova::fuzz {

// Every name opens the input, read-only, with that name as its file
// information; any other access is refused.
class InputFileSystem : public CFileSystem {
 public:
  InputFileSystem(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  std::unique_ptr<CAbstractFile> OpenFile(const char* name, uint32_t flags) override {
    if (name == nullptr || flags != FSO_READ) return nullptr;
    auto file = std::make_unique<CReadOnlyMemoryFile>(data_, static_cast<uint32_t>(size_), false);
    file->owner = this;
    file->info = std::make_unique<CFileInfo_Default>(name);
    return file;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Serves byte images by exact name, read-only, each with its name as its
// file information; unknown names and any other access are refused. Added
// bytes are either copied (a vector) or viewed (they must outlive the file
// system).
class NamedFileSystem : public CFileSystem {
 public:
  void Add(const std::string& name, std::vector<uint8_t> bytes) {
    Image& image = files_[name];
    image.owned = std::move(bytes);
    image.data = image.owned.data();
    image.size = image.owned.size();
  }
  void Add(const std::string& name, const uint8_t* data, size_t size) {
    Image& image = files_[name];
    image.owned.clear();
    image.data = data;
    image.size = size;
  }
  std::unique_ptr<CAbstractFile> OpenFile(const char* name, uint32_t flags) override {
    if (name == nullptr || flags != FSO_READ) return nullptr;
    auto found = files_.find(name);
    if (found == files_.end()) return nullptr;
    auto file =
        std::make_unique<CReadOnlyMemoryFile>(found->second.data, static_cast<uint32_t>(found->second.size), false);
    file->owner = this;
    file->info = std::make_unique<CFileInfo_Default>(name);
    return file;
  }

 private:
  struct Image {
    std::vector<uint8_t> owned;
    const uint8_t* data = nullptr;
    size_t size = 0;
  };
  std::map<std::string, Image> files_;
};

// Reads a decoded frame's first, every 61st and last byte (ASan then sees
// a frame shorter than its header says) after checking its size is within
// the frame limit.
inline void TouchFrame(const PixelBuffer& pixels, const FrameHeader& header) {
  const uint64_t size = ImageSize(header);
  ZENTROVA_FUZZ_CHECK(size <= limits::kMaxFrameBytes);
  volatile uint8_t sink = 0;
  for (uint64_t k = 0; k < size; k += 61) sink = static_cast<uint8_t>(sink + pixels[k]);
  if (size != 0) sink = static_cast<uint8_t>(sink + pixels[size - 1]);
}

// Loads frame 0 of the source's first `most` pictures: a picture comes with
// error code 0 and a valid header whose bytes are all there, a failure
// with a code.
inline void LoadFirstFrames(CGamePic& pic, uint32_t most) {
  const uint32_t pictures = pic.GetPictureCount() < most ? pic.GetPictureCount() : most;
  for (uint32_t p = 0; p < pictures; ++p) {
    PixelBuffer pixels = pic.LoadPicture(p, 0);
    if (pixels) {
      ZENTROVA_FUZZ_CHECK(pic.errorCode == kPicOk);
      ZENTROVA_FUZZ_CHECK(IsValidHeader(*pic.header));
      TouchFrame(pixels, *pic.header);
    } else {
      ZENTROVA_FUZZ_CHECK(pic.errorCode != kPicOk);
    }
  }
}

}  // namespace zentrova::fuzz
