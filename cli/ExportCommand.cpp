/*
 * Implements the export subcommand: it registers the options with CLI11, then RunExport checks the
 * format and, for a batch, the naming, prepares the output folder and opens the source. Without
 * --picture or --frame, the work goes to RunBatchExport. It hands the range, the naming and
 * per-file callbacks to ProcessFun_OutputAll, which a JobRunner runs under JobProgress; the
 * counters are atomic because workers may call back concurrently. With --picture or --frame,
 * Exporter writes frames one at a time on the calling thread. Both paths turn their written and
 * failed counts into the exit code, and a run that tried no file is reported as an error.
 */
#include "cli/ExportCommand.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include <CLI/CLI.hpp>

#include "cli/JobProgress.h"
#include "cli/SourceOpening.h"
#include "core/Diagnostics.h"
#include "output/Export.h"
#include "output/JobRunner.h"
#include "output/NamingRule.h"
#include "output/ProcessFun_OutputAll.h"
#include "output/RangeList.h"
#include "platform/FileSystemOps.h"
#include "platform/Folders.h"

namespace zentrova::cli {

// This is a linear search over the format table that compares exact, case-sensitive extensions.
// For example, "png" gives the index whose extension is "png", and a name that matches no
// extension gives -1.
int ExportFormatIndex(const std::string& name) {
  for (int i = 0; i < kExportFormatCount; ++i) {
    if (name == GetExportFormat(i)->extension) return i;
  }
  return -1;
}

namespace {

// "P,F": two decimal numbers joined by one comma. Nothing when the text is
// not of that form (the caller then refuses it like a count out of range).
std::optional<std::pair<uint32_t, uint32_t>> ParseDigitCounts(const std::string& text) {
  // Only the first comma splits the text, so "3,2,1" leaves "2,1" as the frame part, which the
  // digit check below then refuses.
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  // Each part must be one to three decimal digits, so the value is at most 999 and cannot
  // overflow. Empty parts, signs and spaces are refused. Whether the count lies within
  // kMinSerialDigits to kMaxSerialDigits is left to CheckNaming.
  auto number = [](std::string_view part) -> std::optional<uint32_t> {
    if (part.empty() || part.size() > 3) return std::nullopt;
    uint32_t value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value;
  };
  // For example, "3,2" gives (3, 2), while "3," gives nothing because the frame part is empty.
  const std::optional<uint32_t> pictureDigits = number(std::string_view(text).substr(0, comma));
  const std::optional<uint32_t> frameDigits = number(std::string_view(text).substr(comma + 1));
  if (!pictureDigits || !frameDigits) return std::nullopt;
  return std::make_pair(*pictureDigits, *frameDigits);
}

// The naming of a batch export, or the reason it is refused (checked in the
// order of the advanced-export dialog: the rule first, then the digits).
std::optional<ExportNaming> BatchNaming(const ExportOptions& options, int formatIndex, std::string& refusal) {
  ExportNaming naming;
  // An explicit --rule is used as given, even with mng; ruleGiven tells it apart from an omitted
  // one because an empty rule is a value to refuse. Without --rule, only mng replaces the
  // ExportNaming default, with the picture-number placeholder alone.
  if (options.ruleGiven) {
    naming.rule = options.rule;
  } else if (formatIndex == kExportMng) {
    // One movie per picture: the frame number has no place in its name.
    naming.rule = std::string(kPictureIdPlaceholder);
  }
  const std::optional<std::pair<uint32_t, uint32_t>> digits = ParseDigitCounts(options.digits);
  // Text that does not parse becomes 0,0 rather than an early return, so the verdict on it comes
  // from CheckNaming like any other count.
  naming.pictureDigits = digits ? digits->first : 0;
  naming.frameDigits = digits ? digits->second : 0;
  const char* check = CheckNaming(naming);
  if (check == nullptr) return naming;
  // Only the empty-rule result gets its own message; every other non-null result from CheckNaming
  // is reported as a digits problem.
  if (std::string_view(check) == kEmptyNamingRule) {
    refusal = "the naming rule must not be empty";
  } else {
    refusal = "invalid minimum digit counts \"" + DisplayName(options.digits.c_str()) + "\" (--digits P,F, each " +
              std::to_string(kMinSerialDigits) + " to " + std::to_string(kMaxSerialDigits) + ")";
  }
  return std::nullopt;
}

// The batch export through ProcessFun_OutputAll on a job runner.
int RunBatchExport(const ExportOptions& options, const GlobalOptions& global, OpenedSource& opened, int formatIndex,
                   const std::string& folder, const ExportNaming& naming) {
  // The dialog lets a bad range through as a job with nothing to do; here
  // it is an error, so that a typing mistake does not look like success.
  if (options.range != kAllPictures && !ParseRangeList(options.range, opened.pictureCount)) {
    ReportError(global, "invalid range \"" + DisplayName(options.range.c_str()) + "\": the file has " +
                            std::to_string(opened.pictureCount) +
                            " pictures (ranges are picture numbers from 1 in ascending order, e.g. 1-10,12, or ALL)");
    return kExitUsage;
  }

  JobProgress progress(global);
  // These counters are atomic because onFile may run on several worker threads when --jobs is
  // above 1.
  std::atomic<uint32_t> written{0};
  std::atomic<uint32_t> failed{0};
  BatchExportSettings settings{folder, naming, formatIndex, options.info};
  // The callbacks capture locals by reference, which holds only because the job and runner finish
  // inside this function.
  settings.onFile = [&](const std::string& path, bool ok) {
    if (ok) {
      written.fetch_add(1);
      progress.PrintOut(DisplayName(path.c_str()));
    } else {
      failed.fetch_add(1);
      progress.PrintErr(FormatError(global, "cannot export " + path + ": " + FailureReason(kFrameNotWritten)));
    }
    // The next file's failure must not show this one's reason.
    ClearFailure();
  };
  // A picture given up after its first frames failed for one reason.
  settings.onStopped = [&](uint32_t, const std::string& message) { progress.PrintErr(FormatError(global, message)); };
  ProcessFun_OutputAll job(*opened.holder, options.range, std::move(settings));
  std::atomic<uint32_t> unopened{0};
  // The factory that reopens the file is installed only when there are several jobs.
  if (options.jobs > 1) {
    // Each worker opens the file again: a picture source is used by one
    // thread at a time.
    job.SetWorkerSources([gameFolder = opened.holder->gameFolder, programFolder = opened.holder->programFolder,
                          item = options.file, type = options.type, &unopened]() -> std::unique_ptr<CPictureHolder> {
      auto holder = std::make_unique<CPictureHolder>();
      holder->gameFolder = gameFolder;
      holder->programFolder = programFolder;
      if (holder->OpenItem(item, type) == 0) {
        unopened.fetch_add(1);
        return nullptr;
      }
      return holder;
    });
  }
  JobRunner runner(job, options.jobs);
  // The counters are read only after Run has returned its outcome.
  const JobOutcome outcome = progress.Run(runner);

  // An interrupt returns at once with the number of files written so far; failures are not
  // mentioned.
  if (outcome.interrupted) {
    ReportError(global, "interrupted after " + std::to_string(written.load()) + " files");
    return kExitInterrupted;
  }
  if (outcome.finishedCode == kJobEndedByFileError) ReportError(global, "the export stopped on a file error");
  // "Nothing" means onFile was never called. The mng reason takes precedence over workers that
  // could not reopen the file, and the generic reason is used when neither applies.
  const bool nothing = written.load() == 0 && failed.load() == 0;
  if (nothing) {
    std::string why = "no frame was tried";
    if (formatIndex == kExportMng) {
      why = "no picture in the range is an animation";
    } else if (unopened.load() != 0) {
      why = "the worker threads could not open the file again";
    }
    ReportError(global, "nothing to export (" + why + ")");
  } else if (failed.load() != 0 && unopened.load() != 0) {
    ReportError(global, std::to_string(unopened.load()) + " worker threads could not open the file again");
  }
  // A failed file or an empty run both count as failure when JobExitCode combines them with the
  // outcome.
  return JobExitCode(outcome, failed.load() != 0 || nothing);
}

// Exports frames directly on the calling thread for --picture or --frame. It holds references to
// the options, the global options and the source, so it must not outlive RunExport's locals. Its
// two counters decide the exit code.
class Exporter {
 public:
  Exporter(const ExportOptions& options, const GlobalOptions& global, CGamePic& source, std::string folder)
      : options_(options), global_(global), source_(source), folder_(std::move(folder)) {}

  // Every frame of one picture, or only the chosen frame.
  void ExportPicture(uint32_t picture, const ExportFormat& format) {
    // The movie path is taken only for mng, without --frame, and for an animated picture; for
    // example, picture index 2 gives "3.mng". Everything else falls through to per-frame files in
    // the format RunExport passed, which is PNG for mng.
    if (options_.format == "mng" && options_.frame == 0 && source_.IsAnimation(picture)) {
      const std::string path = platform::JoinPath(folder_, std::to_string(picture + 1) + ".mng");
      ClearFailure();
      if (ExportAnimation(source_, path, picture)) {
        Written(path);
      } else {
        Failed(path);
      }
      return;
    }
    if (options_.frame != 0) {
      // --frame counts from 1, so frame 2 is index 1. A frame past the picture's end is not
      // checked here; ExportFrame's result decides whether it counts as written or failed.
      ExportOne(picture, static_cast<int32_t>(options_.frame - 1), format, nullptr);
      return;
    }
    // frames starts at 1 so the loop runs at least once. Decoding frame 0 reports the real count
    // through known, which raises the bound; for example, known 4 makes frames 1 to 3 follow. If
    // frame 0 fails but reports a count, the later frames are still tried.
    uint32_t frames = 1;
    for (uint32_t frame = 0; frame < frames; ++frame) {
      uint32_t known = 0;
      const bool ok = ExportOne(picture, static_cast<int32_t>(frame), format, &known);
      if (frame == 0) {
        // The frame count is known once frame 1 has been decoded; without
        // it there is nothing more to export for this picture.
        if (!ok && known == 0) return;
        frames = known;
      }
    }
  }

  uint32_t written() const { return written_; }
  uint32_t failed() const { return failed_; }

 private:
  bool ExportOne(uint32_t picture, int32_t frame, const ExportFormat& format, uint32_t* frameCount) {
    // Numbers in the name are 1-based: picture index 2, frame 0 and png give "3-1.png" inside
    // folder_.
    const std::string name = std::to_string(picture + 1) + "-" + std::to_string(frame + 1) + "." + format.extension;
    const std::string path = platform::JoinPath(folder_, name);
    // The failure state is cleared before each attempt, so Failed reports only this frame's
    // reason.
    ClearFailure();
    if (!ExportFrame(format.formatId, path, source_, picture, frame, frameCount, options_.info)) {
      Failed(path);
      return false;
    }
    Written(path);
    return true;
  }

  void Written(const std::string& path) {
    ++written_;
    // Written paths go to stdout, one per line, while errors go through ReportError; RunExport
    // flushes stdout at the end.
    std::printf("%s\n", DisplayName(path.c_str()).c_str());
  }

  void Failed(const std::string& path) {
    ++failed_;
    // The export restores the source's error code; the reason is in the
    // failure detail (the format and offset shown with --verbose).
    ReportError(global_, "cannot export " + path + ": " + FailureReason(kFrameNotWritten));
  }

  // These are references into RunExport's arguments and the opened source.
  const ExportOptions& options_;
  const GlobalOptions& global_;
  CGamePic& source_;
  std::string folder_;
  uint32_t written_ = 0;
  uint32_t failed_ = 0;
};

}  // namespace

Command RegisterExportCommand(CLI::App& app, const GlobalOptions& global) {
  // The options are held by a shared_ptr because CLI11 writes the parsed values into them here and
  // the run lambda reads them after this function has returned.
  auto options = std::make_shared<ExportOptions>();
  CLI::App* sub = app.add_subcommand("export", "Write pictures of FILE as image files into a folder");
  sub->add_option("FILE", options->file, "File to open")->required();
  sub->add_option("-t,--type", options->type, "Type id of the file (default 12: detect each file by its content)")
      ->check(CLI::Range(0, 319));
  sub->add_option("-g,--game-folder", options->gameFolder,
                  "Game folder that FILE is relative to (FILE as the game scan lists it, e.g. Pic\\a.bmp)");
  sub->add_option("-o,--out", options->outFolder, "Folder to write into (created when missing)")->required();
  sub->add_option("-f,--format", options->format, "Image format of the files")
      ->check(CLI::IsMember({"bmp", "png", "mng", "jpg", "shp"}));
  // --picture and --frame start at 1, which leaves 0 in ExportOptions to mean "every".
  CLI::Option* picture = sub->add_option("-p,--picture", options->picture, "Only this picture (1 is the first)")
                             ->check(CLI::Range(1u, UINT32_MAX));
  CLI::Option* frame = sub->add_option("--frame", options->frame, "Only this frame of each picture (1 is the first)")
                           ->check(CLI::Range(1u, UINT32_MAX));
  sub->add_flag("--info", options->info, "Also write each frame's offsets and canvas into <file>.info.txt");
  CLI::Option* range = sub->add_option("-r,--range", options->range,
                                       "Pictures to export: numbers from 1 in ascending order, e.g. 1-10,12 "
                                       "(default ALL)");
  CLI::Option* rule = sub->add_option("--rule", options->rule,
                                      "Naming rule: {$PICID} is the picture number, {$FRAMEID} the frame number "
                                      "(default {$PICID}-{$FRAMEID}; with mng {$PICID})");
  CLI::Option* digits = sub->add_option("--digits", options->digits,
                                        "Minimum digits of the picture and frame numbers, 1 to 10 each "
                                        "(default 1,1; 3,2 gives 003-02.png)");
  CLI::Option* jobs = sub->add_option("-j,--jobs", options->jobs,
                                      "Worker threads, each with its own copy of the "
                                      "source (default 1)")
                          ->check(CLI::Range(1u, 64u));
  // CLI11 refuses the batch-only options together with --picture or --frame at parse time, so
  // RunExport can detect a batch purely by both being 0.
  for (CLI::Option* batchOnly : {range, rule, digits, jobs}) {
    batchOnly->excludes(picture);
    batchOnly->excludes(frame);
  }
  // ruleGiven is read from CLI11's count after parsing, because --rule "" must differ from no
  // --rule at all. global is captured by reference and must outlive the command.
  return Command{sub, [options, rule, &global] {
                   options->ruleGiven = rule->count() > 0;
                   return RunExport(*options, global);
                 }};
}

int RunExport(const ExportOptions& options, const GlobalOptions& global) {
  const int formatIndex = ExportFormatIndex(options.format);
  const ExportFormat* format = GetExportFormat(formatIndex);
  if (format == nullptr) {
    ReportError(global, "unknown format " + options.format);
    return kExitUsage;
  }
  // A run is a batch exactly when neither --picture nor --frame was given.
  const bool batch = options.picture == 0 && options.frame == 0;
  std::optional<ExportNaming> naming;
  // The naming is checked before the output folder is created, so a usage error leaves no folder
  // behind.
  if (batch) {
    std::string refusal;
    naming = BatchNaming(options, formatIndex, refusal);
    if (!naming) {
      ReportError(global, refusal);
      return kExitUsage;
    }
  }
  const std::string folder = PrepareOutputFolder(options.outFolder, global);
  // An empty folder string means the output folder could not be prepared.
  if (folder.empty()) return kExitFailure;

  OpenedSource opened = OpenPictureSource(options.file, options.type, options.gameFolder, global);
  if (!opened.holder) return kExitFailure;
  // --picture counts from 1, so a value equal to pictureCount is the last picture; 0 passes this
  // check.
  if (options.picture > opened.pictureCount) {
    ReportError(global, "there is no picture " + std::to_string(options.picture) + " (the file has " +
                            std::to_string(opened.pictureCount) + ")");
    return kExitFailure;
  }

  // Single frames of the mng choice are written as PNG.
  const ExportFormat& frameFormat = formatIndex == kExportMng ? *GetExportFormat(kExportPng) : *format;
  // A source can report pictures yet have nothing to decode them with; this is caught before
  // either export path.
  if (opened.source() == nullptr) {
    ReportError(global, "cannot export " + options.file + ": type " + std::to_string(options.type) + " reports " +
                            std::to_string(opened.pictureCount) + " pictures but has no picture source to decode them");
    return kExitFailure;
  }
  if (batch) return RunBatchExport(options, global, opened, formatIndex, folder, *naming);

  Exporter exporter(options, global, *opened.source(), folder);
  if (options.picture != 0) {
    exporter.ExportPicture(options.picture - 1, frameFormat);
  } else {
    for (uint32_t picture = 0; picture < opened.pictureCount; ++picture) exporter.ExportPicture(picture, frameFormat);
  }
  std::fflush(stdout);
  // Any failure gives kExitFailure even when other files were written; a run with zero written and
  // zero failed is also reported.
  if (exporter.failed() != 0) return kExitFailure;
  if (exporter.written() == 0) {
    ReportError(global, "nothing to export (no frame was tried)");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace zentrova::cli
