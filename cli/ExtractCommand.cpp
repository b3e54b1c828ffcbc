/*
 * Implements extract: it opens a package, turns --entries into a range list checked against the
 * entry count, and runs ExtractJob under JobProgress on a JobRunner. Each entry goes through
 * ExtractEntryToFolderEx with the ratio limit, and the returned status decides which counter grows
 * and what line goes to stderr. Stale-temporary notices are hooked in only with --verbose and
 * removed after the job. A summary goes to stdout, and the exit code follows from the outcome and
 * from whether any chosen entry was not written.
 */
#include "cli/ExtractCommand.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include <CLI/CLI.hpp>

#include "cli/JobProgress.h"
#include "cli/SourceOpening.h"
#include "core/Diagnostics.h"
#include "output/JobRunner.h"
#include "output/ProcessFunBase.h"
#include "output/RangeList.h"
#include "package/ExtractToFolder.h"
#include "package/UnpackJobs.h"
#include "platform/TempFiles.h"

namespace zentrova::cli {

namespace {

// The extraction of chosen entries as a batch job: one progress step per
// entry, the cancel flag checked before each.
class ExtractJob : public ProcessFunBase {
 public:
  // total_ is computed from ranges_ after the move, which depends on ranges_ being declared before
  // total_.
  ExtractJob(CFileBase& reader, RangeList ranges, std::string folder, const ExtractLimits& limits,
             JobProgress& progress)
      : reader_(reader),
        ranges_(std::move(ranges)),
        total_(CountPictures(ranges_)),
        folder_(std::move(folder)),
        limits_(limits),
        progress_(progress) {}

  uint32_t GetTotal() override { return total_; }

  void Run() override {
    uint32_t n = 0;
    for (const PictureRange& range : ranges_) {
      // Counting in 64 bits keeps the increment from wrapping back to 0 at the top of the 32-bit
      // range, so the loop still ends.
      for (uint64_t j = range.first; j <= range.last; ++j) {
        // Cancellation is checked before each entry, so an entry already started always finishes.
        // n counts the entries started.
        if (IsCancelled()) return;
        ++n;
        Extract(static_cast<uint32_t>(j));
        // Progress is sent after each entry as n of total, for example 3 of 10.
        SendProgress(UnpackAllStatus(n, total_), n);
      }
    }
  }

  uint32_t written() const { return written_; }
  // Failed and skipped entries both count as not written when the exit code is decided.
  uint32_t notWritten() const { return failed_ + skipped_; }

 private:
  void Extract(uint32_t index) {
    // The failure state is cleared first, so LastFailure in the Refused case describes this entry.
    ClearFailure();
    const ExtractOutcome outcome = ExtractEntryToFolderEx(reader_, index, folder_, limits_);
    // The 64-bit addition keeps the 1-based number of index UINT32_MAX from wrapping to 0.
    const std::string number = std::to_string(uint64_t{index} + 1);
    const char* name = reader_.EntryName(index);
    // A null or empty entry name is shown as "(nameless)"; any other name is quoted.
    const std::string shown = name != nullptr && *name != '\0' ? "\"" + DisplayName(name) + "\"" : "(nameless)";
    const std::string program(kProgramName);
    switch (outcome.status) {
      case ExtractStatus::Written:
        ++written_;
        if (outcome.nameAltered) {
          const std::string why = outcome.note.empty() ? std::string() : " (" + outcome.note + ")";
          progress_.PrintErr(program + ": entry " + number + " " + shown + " renamed to " +
                             DisplayName(outcome.path.c_str()) + why + "\n");
        }
        break;
      case ExtractStatus::SkippedUnsafe:
        ++skipped_;
        progress_.PrintErr(program + ": skipped entry " + number + " " + shown +
                           ": its name leads out of the output folder\n");
        break;
      case ExtractStatus::SkippedName:
        ++skipped_;
        progress_.PrintErr(program + ": skipped entry " + number + ": " + outcome.note + "\n");
        break;
      case ExtractStatus::Refused:
        ++failed_;
        progress_.PrintErr(program + ": refused entry " + number + " " + shown + ": " + LastFailure().what +
                           " (--max-ratio sets the limit, 0 turns it off)\n");
        break;
      case ExtractStatus::OutOfMemory:
        ++failed_;
        progress_.PrintErr(program + ": not enough memory for entry " + number + " (" +
                           std::to_string((outcome.entryBytes + (1u << 20) - 1) >> 20) + " MiB)\n");
        break;
      case ExtractStatus::Failed:
        ++failed_;
        progress_.PrintErr(FormatError(
            progress_.global(), "cannot extract entry " + number + " " + shown +
                                    (outcome.systemReason.empty() ? std::string() : ": " + outcome.systemReason)));
        break;
    }
  }

  CFileBase& reader_;
  RangeList ranges_;
  uint32_t total_;
  std::string folder_;
  ExtractLimits limits_;
  JobProgress& progress_;
  // Written by the one worker; read after the job has finished.
  uint32_t written_ = 0;
  uint32_t failed_ = 0;
  uint32_t skipped_ = 0;
};

}  // namespace

Command RegisterExtractCommand(CLI::App& app, const GlobalOptions& global) {
  auto options = std::make_shared<ExtractOptions>();
  CLI::App* sub = app.add_subcommand("extract", "Write the entries of a package into a folder");
  sub->add_option("PACKAGE", options->file, "Package file to open")->required();
  sub->add_option("-t,--type", options->type, "Type id of the package (default 11: ZIP archive)")
      ->check(CLI::Range(0, 319));
  sub->add_option("-g,--game-folder", options->gameFolder,
                  "Game folder that PACKAGE is relative to (PACKAGE as the game scan lists it)");
  sub->add_option("-o,--out", options->outFolder, "Folder to write into (created when missing)")->required();
  sub->add_option("-e,--entries", options->entries,
                  "Entries to write: numbers from 1 in ascending order, e.g. 1-10,12 (default ALL)");
  sub->add_option("--max-ratio", options->maxRatio,
                  "Refuse entries that unpack to more than N times their stored size (and to more than 16 MiB); "
                  "0 turns the rule off (default " +
                      std::to_string(kDefaultMaxRatio) + ")")
      ->check(CLI::Range(0u, UINT32_MAX));
  return Command{sub, [options, &global] { return RunExtract(*options, global); }};
}

int RunExtract(const ExtractOptions& options, const GlobalOptions& global) {
  OpenedPackage opened = OpenPackageFile(options.file, options.type, options.gameFolder, global);
  if (!opened.holder) return kExitFailure;
  CFileBase& reader = *opened.reader;
  const uint32_t count = reader.GetEntryCount();
  // An empty package is a failure, not a usage error.
  if (count == 0) {
    ReportError(global, "the package holds no entries");
    return kExitFailure;
  }
  std::optional<RangeList> ranges =
      options.entries == kAllPictures ? RangesForText(kAllPictures, count) : ParseRangeList(options.entries, count);
  if (!ranges) {
    ReportError(global, "invalid entry list \"" + DisplayName(options.entries.c_str()) + "\": the package has " +
                            std::to_string(count) +
                            " entries (numbers from 1 in ascending order, e.g. 1-10,12, or ALL)");
    return kExitUsage;
  }
  const std::string folder = PrepareOutputFolder(options.outFolder, global);
  if (folder.empty()) return kExitFailure;

  JobProgress progress(global);
  // Temporaries a killed run left in the folders written to are removed
  // on the way; --verbose tells which.
  if (global.verbose) {
    // The notice captures progress by reference and is unhooked below, before progress goes out of
    // scope.
    platform::SetStaleTemporaryNotice([&progress](const platform::RemovedTemporary& removed) {
      progress.PrintErr(std::string(kProgramName) + ": removed " + DisplayName(removed.path.c_str()) +
                        ", a temporary file left by process " + std::to_string(removed.pid) + "\n");
    });
  }
  ExtractLimits limits;
  limits.maxRatio = options.maxRatio;
  ExtractJob job(reader, std::move(*ranges), folder, limits, progress);
  // The runner is built without a job count; the counters in ExtractJob are plain, not atomic.
  JobRunner runner(job);
  const JobOutcome outcome = progress.Run(runner);
  platform::SetStaleTemporaryNotice(nullptr);
  const uint32_t total = job.GetTotal();
  // The summary is printed even after an interrupt, before the interrupt is reported.
  std::printf("extracted %u of %u entries into %s\n", job.written(), total, DisplayName(folder.c_str()).c_str());
  std::fflush(stdout);
  if (outcome.interrupted) {
    ReportError(global, "interrupted");
    return kExitInterrupted;
  }
  if (outcome.finishedCode == kJobEndedByFileError) ReportError(global, "the extraction stopped on a file error");
  // Any failed or skipped entry turns the exit code into failure even when the job ended normally.
  return JobExitCode(outcome, job.notWritten() != 0);
}

}  // namespace zentrova::cli
