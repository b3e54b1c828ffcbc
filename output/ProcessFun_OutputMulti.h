// ProcessFun_OutputMulti: the batch export of several files of a game
// folder ("多文件导出"). Each selected entry (a path relative to the game
// folder as the file tree lists it, and its type id) is opened through a
// private picture holder, so the job shares nothing with the view.
//
// For the entry "data\hero.pak" the files go into the sub-folder "data" of
// the output folder (created when missing, and only for an entry that
// opens with pictures) and are named after the file without its last
// extension, "_" and the naming rule: "hero_1-1.png". An entry that opens
// with no picture is passed to `onNotOpened` (when set) with the holder
// that tried it, so that a front can say why.
// Entry paths are untrusted: ".." never climbs out of the output folder,
// separators and control characters in names are neutralised, and an entry
// with a drive colon or an absolute path exports nothing.
//
// Progress: "%s(%u(%u)/%u)..." (entry path, picture within the entry, frame
// number, the entry's picture count) after every file, "%s(%u/%u)..." for
// movies, and the entry's path when it is done; the position is the number
// of entries finished. The cancel flag is checked before each entry and
// each picture; the picture in progress is finished first.
//
// With several workers each worker has its own picture holder and takes
// whole entries; the files written are the same as with one worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "output/BatchPictureExport.h"
#include "output/ProcessFunBase.h"

namespace zentrova {

class CPictureHolder;

struct MultiExportEntry {
  std::string path;  // relative to the game folder, '\' separators
  int32_t typeId = 0;
};

// The sub-folder of the output folder an entry's files go to (safe,
// '/'-separated, empty for the output folder itself), and the prefix of its
// file names ("hero_" for "data\hero.pak").
std::string MultiExportSubFolder(const std::string& entryPath);
std::string MultiExportPrefix(const std::string& entryPath);

class ProcessFun_OutputMulti : public ProcessFunBase {
 public:
  ProcessFun_OutputMulti(std::string gameFolder, std::string programFolder, std::vector<MultiExportEntry> entries,
                         std::string rangeText, BatchExportSettings settings);

  uint32_t GetTotal() override { return total_; }
  void Run() override;
  uint32_t GetUnitCount() override { return total_; }
  void PrepareWorkers(unsigned workerCount) override;
  void RunWorker(unsigned worker, unsigned workerCount) override;

  // Optional observer of an entry that gave no picture: its path and the
  // holder whose lastOpen (and source) tell why. Called on the worker thread
  // that tried it, so it must be safe to call from several at once.
  std::function<void(const MultiExportEntry& entry, CPictureHolder& holder)> onNotOpened{};

 private:
  void ExportEntry(CPictureHolder& holder, uint32_t index);
  std::unique_ptr<CPictureHolder> MakeHolder() const;

  std::string gameFolder_;
  std::string programFolder_;
  std::vector<MultiExportEntry> entries_;
  std::string rangeText_;
  BatchExportSettings settings_;
  uint32_t total_ = 0;
  std::atomic<uint32_t> entriesDone_{0};
};

}  // namespace zentrova
