#include "cli/InfoCommand.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "core/Diagnostics.h"
#include "file/FileSystem.h"
#include "package/FileBase.h"
#include "platform/FileSystemOps.h"
#include "platform/PathResolver.h"

namespace zentrova::cli {

namespace {

// Records why a path could not be opened when the reader left no detail
// (the common cases: nothing there, or a folder).
void ExplainOpenFailure(const std::string& path) {
  if (!LastFailure().empty()) return;
  std::optional<std::string> resolved = platform::ResolveExisting(path);
  if (!resolved) {
    ReportFailure("file", "no such file");
  } else if (platform::IsDirectory(*resolved)) {
    ReportFailure("file", "is a folder, not a file");
  }
}

void PrintText(const std::string& path, CFileBase& package) {
  const uint32_t count = package.GetEntryCount();
  std::printf("file: %s\n", DisplayName(path.c_str()).c_str());
  std::printf("entries: %" PRIu32 "\n", count);
  std::printf("%8s %14s %12s %12s %10s  %s\n", "index", "offset", "stored", "unpacked", "compressed", "name");
  for (uint32_t i = 0; i < count; ++i) {
    std::printf("%8" PRIu32 " %14" PRIu64 " %12" PRIu32 " %12" PRIu32 " %10s  %s\n", i, package.EntryOffset(i),
                package.EntrySize(i), package.EntryUnpackedSize(i), package.EntryCompressed(i) ? "yes" : "no",
                DisplayName(package.EntryName(i)).c_str());
  }
}

void PrintJsonListing(const std::string& path, CFileBase& package) {
  const uint32_t count = package.GetEntryCount();
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = package.EntryName(i);
    entries.push_back({
        {"index", i},
        {"offset", package.EntryOffset(i)},
        {"storedSize", package.EntrySize(i)},
        {"unpackedSize", package.EntryUnpackedSize(i)},
        {"compressed", package.EntryCompressed(i)},
        {"name", name != nullptr && *name != '\0' ? nlohmann::ordered_json(name) : nlohmann::ordered_json(nullptr)},
    });
  }
  nlohmann::ordered_json document;
  document["file"] = path;
  document["entryCount"] = count;
  document["entries"] = std::move(entries);
  PrintJson(document);
}

}  // namespace

Command RegisterInfoCommand(CLI::App& app, const GlobalOptions& global) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* sub = app.add_subcommand("info", "Open FILE and list its entries: offset, sizes, compression, name");
  sub->add_option("FILE", options->file, "File to open")->required();
  sub->add_flag("--json", options->json, "Print the listing as JSON");
  return Command{sub, [options, &global] { return RunInfo(*options, global); }};
}

int RunInfo(const InfoOptions& options, const GlobalOptions& global) {
  ClearFailure();
  CFileBase package;
  if (!package.Open(options.file.c_str(), FSO_READ)) {
    ExplainOpenFailure(options.file);
    ReportError(global, "cannot open " + options.file);
    return kExitFailure;
  }
  if (options.json) {
    PrintJsonListing(options.file, package);
  } else {
    PrintText(options.file, package);
  }
  std::fflush(stdout);
  if (std::ferror(stdout)) {
    ReportError(global, "cannot write the listing");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace zentrova::cli
