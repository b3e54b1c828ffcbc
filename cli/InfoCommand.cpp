/*
 * Registers and runs `info`. The file is opened as a picture source and kept even when it has no
 * pictures. A package reader's entries and each picture's frame-1 details are then gathered into
 * row structs and printed as aligned text or as one JSON document. Picture sizes come from a trial
 * PNG export into memory, so a row shows a size only when that export would succeed; otherwise the
 * row carries the recorded failure. The thread's failure record is cleared before each trial and
 * after the loop, so nothing leaks into later reports.
 */
#include "cli/InfoCommand.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/ExportCommand.h"
#include "cli/SourceOpening.h"
#include "core/Diagnostics.h"
#include "output/Export.h"
#include "package/FileBase.h"
#include "picture/FormatId.h"
#include "picture/FrameHeader.h"
#include "platform/FileSystemOps.h"
#include "registry/CreatorTable.h"

namespace zentrova::cli {

namespace {

// One package entry as listed: its stored and unpacked sizes as the package reports them, whether
// it is compressed, and whether its cipher mode is nonzero.
struct EntryRow {
  uint32_t index;
  std::string name;
  uint32_t stored;
  uint32_t unpacked;
  bool compressed;
  bool enciphered;
};

// One picture's listing. Width, height and bits are set only when decoded is true, and error only
// when it is false.
struct PictureRow {
  uint32_t number;  // 1-based, as the program shows it
  std::string name;
  uint32_t frames = 0;
  bool decoded = false;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bits = 0;
  std::string error;
};

// A row's index is the reader's own entry index, counted from 0. A null name is stored as an empty
// string, which the text form shows as '-'.
std::vector<EntryRow> ListEntries(CFileBase& package) {
  std::vector<EntryRow> rows;
  const uint32_t count = package.GetEntryCount();
  rows.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = package.EntryName(i);
    rows.push_back({i, name != nullptr ? name : "", package.EntrySize(i), package.EntryUnpackedSize(i),
                    package.EntryCompressed(i), package.EntryCipherMode(i) != 0});
  }
  return rows;
}

// Frame 0 of each picture goes through the export's own decode and encode
// (into memory, as PNG, the default export format), so a picture is listed
// with its size only when an export can write it; otherwise its row says
// why.
std::vector<PictureRow> ListPictures(CGamePic& source, uint32_t count, const std::string& path) {
  std::vector<PictureRow> rows;
  rows.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    PictureRow row;
    row.number = i + 1;
    source.GetPictureName(i, 0, row.name);
    // A single-file source has no entry names: the picture is the file.
    if (row.name.empty() && count == 1) row.name = platform::BaseName(path);
    // Cleared so that the detail read after a failed check belongs to this picture.
    ClearFailure();
    FrameHeader header{};
    uint32_t frames = 0;
    if (CheckFrameExport(kFormatPng, source, i, 0, &header, &frames)) {
      row.decoded = true;
      row.width = header.bmiHeader.biWidth;
      // Height goes through AbsHeight, so a top-down frame with a negative height is listed with a
      // positive one.
      row.height = AbsHeight(header.bmiHeader.biHeight);
      row.bits = header.bmiHeader.biBitCount;
    } else {
      const FailureDetail& detail = LastFailure();
      // When no detail was recorded, the row falls back to the fixed kFrameNotWritten text.
      row.error = detail.empty() ? std::string(kFrameNotWritten) : detail.ToString();
    }
    // Uses the frame count from the check when it gave one, and otherwise the source's own count.
    row.frames = frames != 0 ? frames : source.GetFrameCount(i);
    rows.push_back(std::move(row));
  }
  ClearFailure();
  return rows;
}

void PrintText(const std::string& path, int32_t type, const std::vector<EntryRow>* entries,
               const std::vector<PictureRow>& pictures, const std::string& note) {
  std::printf("file: %s\n", DisplayName(path.c_str()).c_str());
  const char* className = CreatorClassName(type);
  std::printf("type: %" PRId32 " (%s)\n", type, className != nullptr ? className : "-");
  if (entries != nullptr) {
    std::printf("entries: %zu\n", entries->size());
    std::printf("%8s %12s %12s %10s %10s  %s\n", "index", "stored", "unpacked", "compressed", "enciphered", "name");
    for (const EntryRow& e : *entries) {
      std::printf("%8" PRIu32 " %12" PRIu32 " %12" PRIu32 " %10s %10s  %s\n", e.index, e.stored, e.unpacked,
                  e.compressed ? "yes" : "no", e.enciphered ? "yes" : "no", DisplayName(e.name.c_str()).c_str());
    }
  }
  // A source with no pictures, but with a reason from the opener, prints one summary line instead
  // of an empty table.
  if (pictures.empty() && !note.empty()) {
    std::printf("pictures: 0 (%s)\n", DisplayName(note.c_str()).c_str());
    return;
  }
  std::printf("pictures: %zu\n", pictures.size());
  std::printf("%8s %7s %20s  %s\n", "picture", "frames", "frame 1 (w x h x bits)", "name");
  for (const PictureRow& p : pictures) {
    // The size column defaults to '-' for rows that could not be decoded; their reason follows in
    // brackets.
    char size[48] = "-";
    if (p.decoded) std::snprintf(size, sizeof size, "%" PRId32 "x%" PRId32 "x%u", p.width, p.height, unsigned{p.bits});
    std::printf("%8" PRIu32 " %7" PRIu32 " %20s  %s", p.number, p.frames, size, DisplayName(p.name.c_str()).c_str());
    if (!p.decoded) std::printf("  [%s]", DisplayName(p.error.c_str()).c_str());
    std::printf("\n");
  }
}

void PrintJsonListing(const std::string& path, int32_t type, const std::vector<EntryRow>* entries,
                      const std::vector<PictureRow>& pictures, const std::string& note) {
  nlohmann::ordered_json document;
  document["file"] = path;
  document["type"] = type;
  const char* className = CreatorClassName(type);
  document["class"] = className != nullptr ? nlohmann::ordered_json(className) : nlohmann::ordered_json(nullptr);
  if (entries != nullptr) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const EntryRow& e : *entries) {
      list.push_back({{"index", e.index},
                      {"name", e.name},
                      {"storedSize", e.stored},
                      {"unpackedSize", e.unpacked},
                      {"compressed", e.compressed},
                      {"enciphered", e.enciphered}});
    }
    // entryCount and entries appear only for packages, while pictureCount and pictures are always
    // present.
    document["entryCount"] = entries->size();
    document["entries"] = std::move(list);
  }
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const PictureRow& p : pictures) {
    nlohmann::ordered_json item{{"picture", p.number}, {"name", p.name}, {"frames", p.frames}};
    if (p.decoded) {
      item["width"] = p.width;
      item["height"] = p.height;
      item["bits"] = p.bits;
    } else {
      item["error"] = p.error;
    }
    list.push_back(std::move(item));
  }
  document["pictureCount"] = pictures.size();
  document["pictures"] = std::move(list);
  if (pictures.empty() && !note.empty()) document["note"] = note;
  PrintJson(document);
}

}  // namespace

Command RegisterInfoCommand(CLI::App& app, const GlobalOptions& global) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* sub =
      app.add_subcommand("info", "Open FILE as a picture source and list its pictures (and a package's entries)");
  sub->add_option("FILE", options->file, "File to open")->required();
  sub->add_option("-t,--type", options->type, "Type id of the file (default 12: detect each file by its content)")
      ->check(CLI::Range(0, 319));
  sub->add_option("-g,--game-folder", options->gameFolder,
                  "Game folder that FILE is relative to (FILE as the game scan lists it, e.g. Pic\\a.bmp)");
  sub->add_flag("--json", options->json, "Print the listing as JSON");
  return Command{sub, [options, &global] { return RunInfo(*options, global); }};
}

int RunInfo(const InfoOptions& options, const GlobalOptions& global) {
  // A package without pictures is listed all the same: its entries show
  // what it holds instead.
  OpenedSource opened = OpenPictureSource(options.file, options.type, options.gameFolder, global, EmptySource::Keep);
  if (!opened.holder) return kExitFailure;
  // The opener's explanation is computed only when no pictures were found; otherwise the note
  // stays empty and is never printed.
  const std::string note = opened.pictureCount == 0 ? WhyNotOpened(*opened.holder, opened.absolutePath) : std::string();

  std::optional<std::vector<EntryRow>> entries;
  std::vector<PictureRow> pictures;
  if (CGamePic* source = opened.source(); source != nullptr) {
    // Entries are listed only when there is a package reader and a type other than 12 was given.
    // With 12, detection by content, no entry list is printed even if the detected source is a
    // package.
    if (CFileBase* package = PackageReaderOf(*source); package != nullptr && options.type != 12) {
      entries = ListEntries(*package);
    }
    pictures = ListPictures(*source, opened.pictureCount, opened.absolutePath);
  } else {
    // Font types report a count without a source; their pictures are not
    // decoded here.
    for (uint32_t i = 0; i < opened.pictureCount; ++i) {
      // Each such row has no name and 0 frames, and carries a fixed error instead of a size.
      PictureRow row;
      row.number = i + 1;
      row.error = "no picture source for this type";
      pictures.push_back(std::move(row));
    }
  }
  // A null pointer tells both printers to leave out the entry section.
  const std::vector<EntryRow>* entryRows = entries ? &*entries : nullptr;
  if (options.json) {
    PrintJsonListing(options.file, options.type, entryRows, pictures, note);
  } else {
    PrintText(options.file, options.type, entryRows, pictures, note);
  }
  if (!FinishStdout(global, "listing")) return kExitFailure;
  return kExitOk;
}

}  // namespace zentrova::cli
