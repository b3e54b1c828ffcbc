#include "output/BatchPictureExport.h"

#include <algorithm>

#include "core/Diagnostics.h"
#include "output/Export.h"
#include "output/SafeOutputPath.h"
#include "picture/GamePic.h"

namespace zentrova {

namespace {

// Why the frame export that just failed failed: the source's detail of its
// decode, else the detail recorded on this thread (a failure around the
// decode, such as the output file), else nothing known.
std::string FailureReason(const CGamePic& source) {
  if (!source.errorDetail.empty()) return source.errorDetail.ToString();
  if (!LastFailure().empty()) return LastFailure().ToString();
  return "no reason given";
}

// Counts the failures of a picture's first frames while they share one
// reason; gives up counting at the first success or other reason.
class FailureStreak {
 public:
  void Add(bool ok, const std::string& reason) {
    if (!open_) return;
    if (ok || (count_ != 0 && reason != reason_)) {
      open_ = false;
      return;
    }
    reason_ = reason;
    ++count_;
  }
  bool Reached() const { return open_ && count_ >= kBatchStopAfterFailures; }
  std::string Message() const { return "stopped after " + std::to_string(count_) + " frames failed: " + reason_; }

 private:
  bool open_ = true;
  uint32_t count_ = 0;
  std::string reason_;
};

}  // namespace

BatchPictureOutcome ExportBatchPicture(CGamePic* source, const BatchExportSettings& settings,
                                       std::string_view subFolder, std::string_view prefix, uint32_t picture,
                                       const std::atomic<bool>& cancel,
                                       const std::function<void(uint32_t frameNumber)>& afterFile) {
  BatchPictureOutcome outcome;
  const ExportFormat* format = GetExportFormat(settings.formatIndex);
  auto pathOf = [&](const std::string& name) {
    return OutputFilePath(settings.outputFolder, subFolder, std::string(prefix) + name);
  };
  const uint64_t pictureNumber = uint64_t{picture} + 1;
  FailureStreak streak;
  auto exportOne = [&](const std::string& path, int32_t frame, uint32_t* frameCount) {
    // The reason of this frame's failure, not of an earlier one.
    source->errorDetail = FailureDetail{};
    ClearFailure();
    const bool ok = ExportFrame(format->formatId, path, *source, picture, frame, frameCount, settings.writeInfo);
    streak.Add(ok, ok ? std::string() : FailureReason(*source));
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
    return outcome;
  }

  uint32_t frameCount = 0;
  bool lastOk = false;
  if (source != nullptr && format != nullptr) {
    lastOk = exportOne(pathOf(ExpandFrameName(settings.naming, format->extension, pictureNumber, 1)), 0, &frameCount);
  }
  afterFile(1);
  if (source == nullptr || format == nullptr) return outcome;
  const uint32_t frames = std::min(frameCount, kMaxBatchFrames);
  for (uint32_t number = 2; number <= frames; ++number) {
    if (streak.Reached()) {
      outcome.stopped = true;
      outcome.message = streak.Message();
      if (settings.onStopped) settings.onStopped(picture, outcome.message);
      return outcome;
    }
    if (!lastOk && cancel.load(std::memory_order_relaxed)) return outcome;
    lastOk = exportOne(pathOf(ExpandFrameName(settings.naming, format->extension, pictureNumber, number)),
                       static_cast<int32_t>(number - 1), nullptr);
    afterFile(number);
  }
  return outcome;
}

}  // namespace zentrova
