// One picture of a batch export: every frame of it written under the
// naming rule (or the whole picture as one movie), with a call-back after
// each file so the job can report progress. Shared by the export jobs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "output/NamingRule.h"

namespace zentrova {

class CGamePic;

// What a batch export writes and where.
struct BatchExportSettings {
  std::string outputFolder;  // native folder the files go below
  ExportNaming naming;
  int formatIndex = 1;  // export format index 0 to 4 (Export.h)
  bool writeInfo = false;
  // Optional observer of every file the export tried to write: its path and
  // whether it was written. Called on the worker thread that exported it
  // (so it must be safe to call from several at once); not called for a
  // movie of a picture that is not an animation (no file is meant there).
  std::function<void(const std::string& path, bool written)> onFile{};
};

// Frames of one picture a batch visits at most (ExportFrame addresses
// frames with a signed 32-bit index).
inline constexpr uint32_t kMaxBatchFrames = 0x7FFFFFFF;

// Exports picture `picture` (0-based) of `source` into
// outputFolder/subFolder (subFolder already made safe, may be empty):
//  - movie format: only "{$PICID}" is replaced, ExportAnimation writes one
//    file (nothing for a picture that is not an animation); afterFile(0);
//  - other formats: frame 1 is exported first, which tells the frame count;
//    then frames 2 to that count. afterFile(frame number) after each.
// `prefix` goes in front of every expanded name (the multi-file export's
// "hero_"); the whole name is cleaned into one file name. A null source
// writes nothing but still calls afterFile once. Export failures are not
// reported. Once a frame has failed, the cancel flag is honoured before the
// next frame, so a picture claiming a huge frame count that does not decode
// can still be cancelled; pictures whose frames export finish all of them.
void ExportBatchPicture(CGamePic* source, const BatchExportSettings& settings, std::string_view subFolder,
                        std::string_view prefix, uint32_t picture, const std::atomic<bool>& cancel,
                        const std::function<void(uint32_t frameNumber)>& afterFile);

}  // namespace zentrova
