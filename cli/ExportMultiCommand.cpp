/*
 * Implements export-multi: it scans the game folder with the chosen game's rows, collects the
 * matching file items of the resulting tree, and exports each file through ProcessFun_OutputMulti,
 * run by a JobRunner under JobProgress. Every picture of every file is exported, and the naming
 * keeps its defaults except for mng. A listed file that gives no picture is reported as skipped,
 * not failed. The counters are atomic because callbacks may come from several workers, and the
 * exit code combines the job outcome with whether anything failed or nothing was tried.
 */
#include "cli/ExportMultiCommand.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include <CLI/CLI.hpp>

#include "cli/ExportCommand.h"
#include "cli/JobProgress.h"
#include "cli/ScanCommand.h"
#include "cli/SourceOpening.h"
#include "core/Diagnostics.h"
#include "output/Export.h"
#include "output/JobRunner.h"
#include "output/NamingRule.h"
#include "output/ProcessFun_OutputMulti.h"
#include "output/RangeList.h"
#include "platform/FileSystemOps.h"
#include "platform/Folders.h"
#include "registry/GameTree.h"
#include "registry/PictureHolder.h"

namespace zentrova::cli {

namespace {

// File items of the tree, depth first, whose type is wanted (grouping items
// export nothing by themselves).
void CollectEntries(const GameTreeItem& item, const std::vector<int32_t>& types,
                    std::vector<MultiExportEntry>& entries) {
  // Only File items are leaves: data holds the type id and text holds the path; every other kind
  // is descended into. An empty types list keeps every file; for example, {0,11} keeps types 0 and
  // 11 only.
  if (item.kind == GameTreeItemKind::File) {
    const auto type = static_cast<int32_t>(item.data);
    if (types.empty() || std::find(types.begin(), types.end(), type) != types.end()) {
      entries.push_back(MultiExportEntry{item.text, type});
    }
    return;
  }
  for (const GameTreeItem& child : item.children) CollectEntries(child, types, entries);
}

}  // namespace

Command RegisterExportMultiCommand(CLI::App& app, const GlobalOptions& global) {
  // The options are shared so the run lambda can read the parsed values after registration has
  // returned.
  auto options = std::make_shared<ExportMultiOptions>();
  CLI::App* sub = app.add_subcommand(
      "export-multi", "Export the pictures of every file a game folder's scan lists (or of the chosen types)");
  sub->add_option("GAME", options->game, "Command id (e.g. 15228) or INI key (e.g. PATH_RAYS_BQT) of the game")
      ->required();
  sub->add_option("FOLDER", options->folder, "The game's installation folder")->required();
  sub->add_option("-o,--out", options->outFolder, "Folder to write into (created when missing)")->required();
  // The ',' delimiter accepts "0,11" as two ids, and each id is range-checked separately.
  sub->add_option("--types", options->types, "Only files of these type ids, e.g. 0,11 (default: every file)")
      ->delimiter(',')
      ->check(CLI::Range(0, 319));
  sub->add_option("-f,--format", options->format, "Image format of the files")
      ->check(CLI::IsMember({"bmp", "png", "mng", "jpg", "shp"}));
  sub->add_option("-j,--jobs", options->jobs, "Worker threads, each taking whole files (default 1)")
      ->check(CLI::Range(1u, 64u));
  sub->add_flag("--info", options->info, "Also write each frame's offsets and canvas into <file>.info.txt");
  sub->add_option("--documents", options->documents,
                  "Folder taken for rows below the documents folder (default: the user's documents folder)");
  return Command{sub, [options, &global] { return RunExportMulti(*options, global); }};
}

int RunExportMulti(const ExportMultiOptions& options, const GlobalOptions& global) {
  const int formatIndex = ExportFormatIndex(options.format);
  if (formatIndex < 0) {
    ReportError(global, "unknown format " + options.format);
    return kExitUsage;
  }
  const GameRow* game = GameAndFolderForScan(options.game, options.folder, global);
  if (game == nullptr) return kExitFailure;
  std::string gameFolder = options.folder;
  // A folder not starting with '/' is joined to the current folder, for example "game" becomes
  // "<cwd>/game". The absolute path then feeds the tree, the job and the skip messages.
  if (gameFolder.front() != '/') gameFolder = platform::JoinPath(platform::CurrentFolder(), gameFolder);
  // Without --documents the platform's documents folder is asked for, and its optional result is
  // passed on as it is.
  const std::optional<std::string> documents =
      options.documents.empty() ? platform::DocumentsFolder() : std::optional<std::string>(options.documents);

  std::vector<MultiExportEntry> entries;
  CollectEntries(BuildGameTree(*game, gameFolder, documents), options.types, entries);
  // The output folder is created only after the scan has listed something.
  if (entries.empty()) {
    ReportError(global, options.types.empty() ? "the scan found no files" : "the scan found no files of those types");
    return kExitFailure;
  }
  const std::string folder = PrepareOutputFolder(options.outFolder, global);
  if (folder.empty()) return kExitFailure;
  // The count is taken now because entries is moved into the job below.
  const size_t fileCount = entries.size();

  JobProgress progress(global);
  std::atomic<uint32_t> written{0};
  std::atomic<uint32_t> failed{0};
  ExportNaming naming;
  // One movie per picture: the frame number has no place in its name.
  if (formatIndex == kExportMng) naming.rule = std::string(kPictureIdPlaceholder);
  BatchExportSettings settings{folder, naming, formatIndex, options.info};
  settings.onFile = [&](const std::string& path, bool ok) {
    if (ok) {
      written.fetch_add(1);
      progress.PrintOut(DisplayName(path.c_str()));
    } else {
      failed.fetch_add(1);
      progress.PrintErr(FormatError(global, "cannot export " + path + ": " + FailureReason(kFrameNotWritten)));
    }
    ClearFailure();
  };
  // A picture given up after its first frames failed for one reason.
  settings.onStopped = [&](uint32_t, const std::string& message) { progress.PrintErr(FormatError(global, message)); };
  // kAllPictures makes every picture of each file part of the export.
  ProcessFun_OutputMulti job(gameFolder, platform::ProgramFolder(), std::move(entries), std::string(kAllPictures),
                             std::move(settings));
  // A listed file that gives no picture is skipped, not failed (a scan lists
  // files whose content no source knows), but the user learns why.
  job.onNotOpened = [&](const MultiExportEntry& entry, CPictureHolder& holder) {
    const std::string absolutePath = platform::JoinPath(gameFolder, platform::ToNativeSeparators(entry.path));
    progress.PrintErr(
        FormatError(global, "skipped " + DisplayName(entry.path.c_str()) + ": " + WhyNotOpened(holder, absolutePath)));
    ClearFailure();
  };
  JobRunner runner(job, options.jobs);
  const JobOutcome outcome = progress.Run(runner);

  if (outcome.interrupted) {
    ReportError(global, "interrupted after " + std::to_string(written.load()) + " files");
    return kExitInterrupted;
  }
  if (outcome.finishedCode == kJobEndedByFileError) ReportError(global, "the export stopped on a file error");
  // "Nothing" means no file was written or failed. Its reason depends only on the format: with
  // mng, no listed picture was an animation; otherwise, no listed file opened with a picture.
  const bool nothing = written.load() == 0 && failed.load() == 0;
  if (nothing) {
    ReportError(global, "nothing to export (" +
                            std::string(formatIndex == kExportMng ? "no picture of the listed files is an animation"
                                                                  : "none of the " + std::to_string(fileCount) +
                                                                        " listed files opened with a picture") +
                            ")");
  }
  return JobExitCode(outcome, failed.load() != 0 || nothing);
}

}  // namespace zentrova::cli
