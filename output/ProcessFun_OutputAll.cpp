/*
 * Exports the chosen pictures of the open file, either in range order through the shared holder's
 * source (Run) or spread over workers that each open their own holder (RunWorker). The range text
 * is resolved once in the constructor against the source's picture count. total_ is the number of
 * pictures covered, and it is 0 when the format index has no export format. An atomic counter
 * numbers pictures as they start and supplies the progress position.
 */
#include "output/ProcessFun_OutputAll.h"

#include <string>
#include <utility>

#include "output/Export.h"
#include "registry/PictureHolder.h"

namespace zentrova {

ProcessFun_OutputAll::ProcessFun_OutputAll(CPictureHolder& holder, std::string_view rangeText,
                                           BatchExportSettings settings)
    : holder_(holder), settings_(std::move(settings)) {
  // With no source the count is 0, which RangesForText turns into an empty list.
  const uint32_t count = holder_.source ? holder_.source->GetPictureCount() : 0;
  ranges_ = RangesForText(rangeText, count);
  total_ = GetExportFormat(settings_.formatIndex) != nullptr ? CountPictures(ranges_) : 0;
}

void ProcessFun_OutputAll::ExportPicture(CGamePic* source, uint32_t picture) {
  // fetch_add returns the old value, so the first picture started reports 1. With several workers
  // the numbers follow start order, not picture order.
  const uint32_t done = picturesDone_.fetch_add(1) + 1;
  const bool movie = settings_.formatIndex == kExportMng;
  const BatchPictureOutcome outcome =
      ExportBatchPicture(source, settings_, {}, {}, picture, cancel, [&](uint32_t frameNumber) {
        std::string status = "Output Image(" + std::to_string(done);
        if (!movie) status += "(" + std::to_string(frameNumber) + ")";
        status += "/" + std::to_string(total_) + ")...";
        SendProgress(std::move(status), done);
      });
  // A picture given up early: its one message is the status.
  if (outcome.stopped) SendProgress(outcome.message, done);
}

void ProcessFun_OutputAll::Run() {
  picturesDone_.store(0);
  for (const PictureRange& range : ranges_) {
    for (uint64_t j = range.first; j <= range.last; ++j) {
      if (IsCancelled()) return;
      ExportPicture(holder_.source.get(), static_cast<uint32_t>(j));
    }
  }
}

void ProcessFun_OutputAll::PrepareWorkers(unsigned workerCount) {
  ProcessFunBase::PrepareWorkers(workerCount);
  picturesDone_.store(0);
}

void ProcessFun_OutputAll::RunWorker(unsigned /*worker*/, unsigned /*workerCount*/) {
  // The private holder keeps workers from decoding through a shared source. With no opener, or
  // when it returns null, source is null, but pictures are still taken and counted.
  std::unique_ptr<CPictureHolder> own = opener_ ? opener_() : nullptr;
  CGamePic* source = own ? own->source.get() : nullptr;
  uint32_t unit = 0;
  // Units run from 0 to total_ - 1 over the covered pictures. PictureAt turns each unit into a
  // picture index.
  while (!IsCancelled() && TakeUnit(total_, unit)) {
    if (const std::optional<uint32_t> picture = PictureAt(ranges_, unit)) ExportPicture(source, *picture);
  }
}

}  // namespace zentrova
