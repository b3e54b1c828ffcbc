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
  // Optional observer of a picture whose export stopped early (see
  // ExportBatchPicture): its index (0-based) and the message "stopped
  // after N frames failed: <reason>". Called on the worker thread.
  std::function<void(uint32_t picture, const std::string& message)> onStopped{};
};

// Frames of one picture a batch visits at most (ExportFrame addresses
// frames with a signed 32-bit index).
inline constexpr uint32_t kMaxBatchFrames = 0x7FFFFFFF;

// Consecutive frames failing for the same reason from a picture's first
// frame on after which the rest of that picture is given up.
inline constexpr uint32_t kBatchStopAfterFailures = 8;

// How the export of one picture ended.
struct BatchPictureOutcome {
  bool stopped = false;  // given up early; `message` says why
  std::string message;
};

// Exports picture `picture` (0-based) of `source` into
// outputFolder/subFolder (subFolder already made safe, may be empty):
//  - movie format: only "{$PICID}" is replaced, ExportAnimation writes one
//    file (nothing for a picture that is not an animation); afterFile(0);
//  - other formats: frame 1 is exported first, which tells the frame count;
//    then frames 2 to that count. afterFile(frame number) after each.
// `prefix` goes in front of every expanded name (the multi-file export's
// "hero_"); the whole name is cleaned into one file name. A null source
// writes nothing but still calls afterFile once. Single failures are not
// reported (beyond onFile). Once a frame has failed, the cancel flag is
// honoured before the next frame, so a picture claiming a huge frame count
// that does not decode can still be cancelled; pictures whose frames
// export finish all of them.
//
// A picture whose first kBatchStopAfterFailures frames all fail for the
// same reason (the source's failure detail, or the one recorded on this
// thread) and that has more frames is given up there, with one message,
// "stopped after N frames failed: <reason>", handed to onStopped and
// returned; a damaged table or a missing decompressor then costs a few
// failed frames instead of thousands. Once a frame has been written, or a
// failure has had another reason, every frame is tried.
BatchPictureOutcome ExportBatchPicture(CGamePic* source, const BatchExportSettings& settings,
                                       std::string_view subFolder, std::string_view prefix, uint32_t picture,
                                       const std::atomic<bool>& cancel,
                                       const std::function<void(uint32_t frameNumber)>& afterFile);

}  // namespace zentrova
