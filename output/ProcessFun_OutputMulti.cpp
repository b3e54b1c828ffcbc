/*
 * Exports every picture of each selected game-folder entry into a sub-folder, with a name prefix,
 * both derived from the entry path. Each entry is opened into a holder made by MakeHolder from the
 * job's normalised folders. It is exported over the ranges parsed against that entry's own picture
 * count, then closed so the next entry can reuse the holder. Run walks the entries in order on one
 * holder. RunWorker gives each worker its own holder and takes whole entries from the shared
 * counter. entriesDone_ counts finished entries and is the progress position.
 */
#include "output/ProcessFun_OutputMulti.h"

#include <limits>
#include <system_error>

#include "output/Export.h"
#include "output/RangeList.h"
#include "output/SafeOutputPath.h"
#include "platform/FileSystemOps.h"
#include "registry/GameTree.h"
#include "registry/PictureHolder.h"

namespace zentrova {

namespace {

// Position of the last separator of an entry path, or npos.
size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

}  // namespace

std::string MultiExportSubFolder(const std::string& entryPath) {
  // Keeps the path up to and including its last separator, so "data\hero.pak" gives "data\", which
  // SafeRelativeFolder turns into "data". A bare file name has no folder.
  const size_t separator = LastSeparator(entryPath);
  if (separator == std::string::npos) return {};
  return SafeRelativeFolder(std::string_view(entryPath).substr(0, separator + 1));
}

std::string MultiExportPrefix(const std::string& entryPath) {
  const size_t separator = LastSeparator(entryPath);
  // For "data\hero.pak" the name is "hero.pak" and the cut at the last dot leaves "hero", giving
  // "hero_". Only the last extension goes, so "a.b.pak" gives "a.b_".
  std::string name = separator == std::string::npos ? entryPath : entryPath.substr(separator + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  // An empty stem (".pak") stays empty: the name is then "_1-1.png".
  return (name.empty() ? std::string() : SafeNameComponent(name)) + "_";
}

ProcessFun_OutputMulti::ProcessFun_OutputMulti(std::string gameFolder, std::string programFolder,
                                               std::vector<MultiExportEntry> entries, std::string rangeText,
                                               BatchExportSettings settings)
    : gameFolder_(std::move(gameFolder)),
      programFolder_(std::move(programFolder)),
      entries_(std::move(entries)),
      rangeText_(std::move(rangeText)),
      settings_(std::move(settings)) {
  // Entries beyond 2^32 - 1 are dropped so their count fits the 32-bit total and the unit indexes.
  if (entries_.size() > std::numeric_limits<uint32_t>::max()) entries_.resize(std::numeric_limits<uint32_t>::max());
  // A format index without an export format gives a total of 0, so neither Run nor any worker
  // visits an entry.
  total_ = GetExportFormat(settings_.formatIndex) != nullptr ? static_cast<uint32_t>(entries_.size()) : 0;
}

std::unique_ptr<CPictureHolder> ProcessFun_OutputMulti::MakeHolder() const {
  auto holder = std::make_unique<CPictureHolder>();
  holder->gameFolder = gameFolder_.empty() ? std::string() : NormalizeGameFolder(gameFolder_);
  holder->programFolder = programFolder_.empty() ? std::string() : NormalizeGameFolder(programFolder_);
  return holder;
}

void ProcessFun_OutputMulti::ExportEntry(CPictureHolder& holder, uint32_t index) {
  const MultiExportEntry& entry = entries_[index];
  // An absolute or drive path is never opened. Its count stays 0, no folder is made and no picture
  // is exported, yet it is still counted as a finished entry.
  const bool placeable = !IsAbsoluteItemPath(entry.path);
  const uint32_t count = placeable ? holder.OpenItem(entry.path, entry.typeId) : 0;
  // The observer sees the holder before CloseSource, so the holder still reflects this failed
  // attempt. Non-placeable entries are not reported.
  if (count == 0 && placeable && onNotOpened) onNotOpened(entry, holder);

  const std::string subFolder = placeable ? MultiExportSubFolder(entry.path) : std::string();
  if (count != 0 && !subFolder.empty()) {
    std::error_code error;
    // Only an entry that opened with pictures gets its folder. The error code is discarded.
    platform::CreateDirectories(platform::JoinPath(settings_.outputFolder, subFolder), error);  // failure ignored
  }
  const std::string prefix = MultiExportPrefix(entry.path);
  const bool movie = settings_.formatIndex == kExportMng;

  // Ranges are parsed per entry against that entry's own count. "3-5" exports three pictures from
  // a larger file but nothing from a file of four, since last index 4 is not below 4.
  const RangeList ranges = RangesForText(rangeText_, count);
  uint32_t n = 0;
  for (const PictureRange& range : ranges) {
    for (uint64_t j = range.first; j <= range.last; ++j) {
      // Cancelling in the middle of an entry closes the source but does not count the entry as
      // finished.
      if (IsCancelled()) {
        holder.CloseSource();
        return;
      }
      // n is the 1-based ordinal of the picture within this entry; it is used only in the status
      // text.
      ++n;
      ExportBatchPicture(holder.source.get(), settings_, subFolder, prefix, static_cast<uint32_t>(j), cancel,
                         [&](uint32_t frameNumber) {
                           std::string status = entry.path + "(" + std::to_string(n);
                           if (!movie) status += "(" + std::to_string(frameNumber) + ")";
                           status += "/" + std::to_string(count) + ")...";
                           // The position is the number of entries finished so far by any worker;
                           // this entry is not yet included.
                           SendProgress(std::move(status), entriesDone_.load());
                         });
    }
  }
  // The source is closed before the next entry opens into the same holder. The entry counts toward
  // the position only after all its pictures.
  holder.CloseSource();
  const uint32_t done = entriesDone_.fetch_add(1) + 1;
  SendProgress(entry.path, done);
}

void ProcessFun_OutputMulti::Run() {
  entriesDone_.store(0);
  // One holder serves every entry in turn, since each ExportEntry leaves it closed.
  std::unique_ptr<CPictureHolder> holder = MakeHolder();
  for (uint32_t i = 0; i < total_; ++i) {
    if (IsCancelled()) return;
    ExportEntry(*holder, i);
  }
}

void ProcessFun_OutputMulti::PrepareWorkers(unsigned workerCount) {
  ProcessFunBase::PrepareWorkers(workerCount);
  entriesDone_.store(0);
}

void ProcessFun_OutputMulti::RunWorker(unsigned /*worker*/, unsigned /*workerCount*/) {
  // Each worker has a private holder, so entries handled at the same time never share a source.
  std::unique_ptr<CPictureHolder> holder = MakeHolder();
  uint32_t unit = 0;
  while (!IsCancelled() && TakeUnit(total_, unit)) ExportEntry(*holder, unit);
}

}  // namespace zentrova
