// Side information of a decoded frame, format-specific extras, and the
// record of a pending import.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "picture/FrameHeader.h"

namespace zentrova {

// Polymorphic base of per-frame information that only some formats carry.
class ImageInfoBase {
 public:
  ImageInfoBase() = default;
  ImageInfoBase(const ImageInfoBase&) = default;
  ImageInfoBase& operator=(const ImageInfoBase&) = default;
  virtual ~ImageInfoBase() = default;
  // A new object of the same class with the same contents.
  virtual std::unique_ptr<ImageInfoBase> Clone() const { return std::make_unique<ImageInfoBase>(*this); }

  uint8_t created = 1;  // set to 1 whenever an object is created
};

// Called for every frame while both delivery flags are set:
// (context, frame index, frame count, pixels, header) -> keep going.
using FrameSink = bool (*)(void* context, int32_t frame, uint32_t frameCount, const uint8_t* pixels,
                           const FrameHeader& header);

struct FrameRecord {
  int32_t delay = 100;  // display time in milliseconds
  int32_t offsetX = 0;  // top-left corner on the picture's canvas
  int32_t offsetY = 0;
  int32_t canvasWidth = 0;
  int32_t canvasHeight = 0;
  std::shared_ptr<ImageInfoBase> extra;
  bool importable = true;
  const RGBQUAD* externalPalette = nullptr;  // 256 entries, or none
  bool headerOnly = false;
  bool deliverFrames = false;
  bool deliverFramesArmed = false;
  void* sinkContext = nullptr;
  FrameSink frameSink = nullptr;

  // The reset made by BeginPicture: delay, offsets, canvas, extra and
  // importable; the other fields are left alone.
  void ResetForPicture() {
    delay = 100;
    offsetX = offsetY = 0;
    canvasWidth = canvasHeight = 0;
    extra.reset();
    importable = true;
  }
  bool Delivering() const { return deliverFrames && deliverFramesArmed && frameSink != nullptr; }
};

// One frame replaced by the user and not yet written into the game file.
struct ImportEntry {
  std::string path;
  int32_t picture = 0;
  int32_t frame = 0;
  int32_t storedSize = 0;
  int32_t size = 0;
  int32_t formatId = 151;
  std::shared_ptr<ImageInfoBase> extra;
  // The image file as it was when the import was recorded: its length and
  // modification time (nanoseconds since the epoch, when known). A save
  // refuses a file that no longer matches them.
  uint64_t fileSize = 0;
  std::optional<int64_t> fileTime;

  bool operator==(const ImportEntry& other) const { return picture == other.picture && frame == other.frame; }
};

}  // namespace zentrova
