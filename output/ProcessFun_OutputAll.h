// ProcessFun_OutputAll: the batch export of the pictures of the open file
// (commands "全部图片" and "高级..."). The range text ("ALL" or a range list,
// see RangeList.h) is resolved against the file's picture count when the
// job is made; a text that does not parse gives a job with nothing to do.
//
// Run visits the pictures in range order. Before each picture it checks the
// cancel flag; the picture it has started is finished with all its frames.
// Progress: after every file, status "Output Image(%u(%u)/%u)..." (pictures
// started, frame number, total) or, for movies, "Output Image(%u/%u)...",
// with the number of pictures started as the position. A picture whose
// first frames all fail for one reason is given up after a few of them
// (ExportBatchPicture); its message "stopped after N frames failed:
// <reason>" is then sent as the status, once.
//
// Run decodes through the holder's current source, read again at every
// picture (none: nothing is written, progress is still reported). For
// several workers the job needs an opener that gives each worker a private
// holder with the same file open; every worker then decodes through its own
// source, and the files written are the same as with one worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "output/BatchPictureExport.h"
#include "output/ProcessFunBase.h"
#include "output/RangeList.h"

namespace zentrova {

class CGamePic;
class CPictureHolder;

class ProcessFun_OutputAll : public ProcessFunBase {
 public:
  using HolderOpener = std::function<std::unique_ptr<CPictureHolder>()>;

  ProcessFun_OutputAll(CPictureHolder& holder, std::string_view rangeText, BatchExportSettings settings);

  // Enables several workers: `opener` is called once on each worker thread
  // and must open the same file as the holder's source (null: that worker
  // writes nothing).
  void SetWorkerSources(HolderOpener opener) { opener_ = std::move(opener); }

  uint32_t GetTotal() override { return total_; }
  void Run() override;
  uint32_t GetUnitCount() override { return opener_ ? total_ : 0; }
  void PrepareWorkers(unsigned workerCount) override;
  void RunWorker(unsigned worker, unsigned workerCount) override;

  const RangeList& ranges() const { return ranges_; }

 private:
  void ExportPicture(CGamePic* source, uint32_t picture);

  CPictureHolder& holder_;
  BatchExportSettings settings_;
  RangeList ranges_;
  uint32_t total_ = 0;
  HolderOpener opener_;
  std::atomic<uint32_t> picturesDone_{0};
};

}  // namespace zentrova
