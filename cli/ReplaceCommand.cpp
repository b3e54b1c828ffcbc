/*
 * Registers the `replace` subcommand and runs it. The package is opened through OpenPackageFile
 * and checked for import support, for being writable and for the entry being in range. The 1-based
 * entry is then matched to the model's rows, the file is staged against those rows, and the model
 * saves. Every refusal is reported through ReportError and returns kExitFailure; only a Saved
 * status prints the summary line and returns kExitOk. The options sit in a shared_ptr captured by
 * the run closure, so the values CLI11 fills while parsing are the ones RunReplace later reads.
 */
#include "cli/ReplaceCommand.h"

#include <cstdio>
#include <memory>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/SourceOpening.h"
#include "package/StagedChanges.h"

namespace zentrova::cli {

namespace {

// Gives the reason printed after "saving failed:". Saved and NothingToSave fall through to the
// generic text, which RunReplace does print for NothingToSave, because it treats any status other
// than Saved as a failure.
const char* SaveFailure(SaveStatus status) {
  switch (status) {
    case SaveStatus::BadReplacement:
      return "the replacement file is missing, changed, unreadable or too large";
    case SaveStatus::Refused:
      return "the package's directory cannot be laid out anew (entries overlap, end past the file, or would "
             "move beyond the offsets it can record)";
    case SaveStatus::Unsupported:
      return "packages of this kind cannot record a replaced entry in their directory";
    case SaveStatus::Failed:
      return "the package could not be rewritten";
    case SaveStatus::Saved:
    case SaveStatus::NothingToSave:
      break;
  }
  return "nothing was saved";
}

}  // namespace

Command RegisterReplaceCommand(CLI::App& app, const GlobalOptions& global) {
  auto options = std::make_shared<ReplaceOptions>();
  CLI::App* sub = app.add_subcommand("replace", "Replace one entry of a package with the bytes of a file");
  sub->add_option("PACKAGE", options->file, "Package file to change")->required();
  // Type ids outside 0..319 are refused while parsing, before anything is opened.
  sub->add_option("-t,--type", options->type, "Type id of the package")->required()->check(CLI::Range(0, 319));
  sub->add_option("-g,--game-folder", options->gameFolder,
                  "Game folder that PACKAGE is relative to (PACKAGE as the game scan lists it)");
  // Entry 0 is refused here, so the `options.entry - 1` in RunReplace cannot wrap around.
  sub->add_option("-e,--entry", options->entry, "Entry to replace (1 is the first)")
      ->required()
      ->check(CLI::Range(1u, UINT32_MAX));
  sub->add_option("-w,--with", options->with, "File whose bytes become the entry")->required();
  // The closure keeps `global` by reference, so the GlobalOptions it is given must outlive the
  // returned Command.
  return Command{sub, [options, &global] { return RunReplace(*options, global); }};
}

int RunReplace(const ReplaceOptions& options, const GlobalOptions& global) {
  OpenedPackage opened = OpenPackageFile(options.file, options.type, options.gameFolder, global);
  // A null holder means OpenPackageFile has already reported why.
  if (!opened.holder) return kExitFailure;
  CGamePic& source = *opened.source();
  CFileBase& reader = *opened.reader;

  // The package dialog offers replacement where the source can write
  // frames back: only those readers rewrite their directory after a
  // relayout (a ZIP archive, for one, would be left inconsistent).
  if (!source.SupportsImport()) {
    ReportError(global, "packages of type " + std::to_string(options.type) + " do not allow replacing entries");
    return kExitFailure;
  }
  if (!source.writable) {
    ReportError(global, "the package cannot be opened for writing: " + options.file);
    return kExitFailure;
  }
  // Entries count from 1, so entry == count is the last one and passes; in a 5-entry package,
  // --entry 6 is refused here.
  const uint32_t count = reader.GetEntryCount();
  if (options.entry > count) {
    ReportError(global, "there is no entry " + std::to_string(options.entry) + " (the package has " +
                            std::to_string(count) + ")");
    return kExitFailure;
  }

  PackageReplacementModel model(reader, true);
  // Converts to the 0-based index the rows carry: --entry 3 matches rows whose entry is 2. Every
  // matching row is collected, and Stage decides whether the selection is acceptable (NotOneRow
  // otherwise).
  const uint32_t entry = options.entry - 1;
  std::vector<size_t> selection;
  for (size_t row = 0; row < model.rows().size(); ++row) {
    if (model.rows()[row].entry == entry) selection.push_back(row);
  }
  // An in-range entry with no row of its own is reported as a folder.
  if (selection.empty()) {
    ReportError(global, "entry " + std::to_string(options.entry) + " is a folder");
    return kExitFailure;
  }
  switch (model.Stage(selection, options.with)) {
    case StageResult::Staged:
      break;
    case StageResult::InvalidFile:
      ReportError(global, "the file is missing or empty: " + options.with);
      return kExitFailure;
    case StageResult::NotAllowed:
    case StageResult::NotOneRow:
      ReportError(global, "the entry cannot be replaced");
      return kExitFailure;
  }
  const SaveStatus status = model.Save();
  if (status != SaveStatus::Saved) {
    ReportError(global, std::string("saving failed: ") + SaveFailure(status) + "; the package is unchanged");
    return kExitFailure;
  }
  // The printed name comes from the first selected row.
  std::printf("replaced entry %u %s with %s\n", options.entry,
              DisplayName(model.rows()[selection[0]].name.c_str()).c_str(), DisplayName(options.with.c_str()).c_str());
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace zentrova::cli
