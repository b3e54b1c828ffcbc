#include "output/BatchPictureExport.h"

#include <algorithm>

#include "output/Export.h"
#include "output/SafeOutputPath.h"
#include "picture/GamePic.h"

namespace zentrova {

void ExportBatchPicture(CGamePic* source, const BatchExportSettings& settings, std::string_view subFolder,
                        std::string_view prefix, uint32_t picture, const std::atomic<bool>& cancel,
                        const std::function<void(uint32_t frameNumber)>& afterFile) {
  const ExportFormat* format = GetExportFormat(settings.formatIndex);
  auto pathOf = [&](const std::string& name) {
    return OutputFilePath(settings.outputFolder, subFolder, std::string(prefix) + name);
  };
  const uint64_t pictureNumber = uint64_t{picture} + 1;
  auto exportOne = [&](const std::string& path, int32_t frame, uint32_t* frameCount) {
    const bool ok = ExportFrame(format->formatId, path, *source, picture, frame, frameCount, settings.writeInfo);
    if (settings.onFile) settings.onFile(path, ok);
    return ok;
  };

  if (settings.formatIndex == kExportMng) {
    if (source != nullptr && format != nullptr) {
      const std::string path = pathOf(ExpandPictureName(settings.naming, format->extension, pictureNumber));
      const bool ok = ExportAnimation(*source, path, picture);
      if (settings.onFile && (ok || source->IsAnimation(picture))) settings.onFile(path, ok);
    }
    afterFile(0);
    return;
  }

  uint32_t frameCount = 0;
  bool lastOk = false;
  if (source != nullptr && format != nullptr) {
    lastOk = exportOne(pathOf(ExpandFrameName(settings.naming, format->extension, pictureNumber, 1)), 0, &frameCount);
  }
  afterFile(1);
  if (source == nullptr || format == nullptr) return;
  const uint32_t frames = std::min(frameCount, kMaxBatchFrames);
  for (uint32_t number = 2; number <= frames; ++number) {
    if (!lastOk && cancel.load(std::memory_order_relaxed)) return;
    lastOk = exportOne(pathOf(ExpandFrameName(settings.naming, format->extension, pictureNumber, number)),
                       static_cast<int32_t>(number - 1), nullptr);
    afterFile(number);
  }
}

}  // namespace zentrova
