#include "cli/ExportCommand.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include <CLI/CLI.hpp>

#include "cli/SourceOpening.h"
#include "core/Diagnostics.h"
#include "output/Export.h"
#include "platform/FileSystemOps.h"
#include "platform/Folders.h"

namespace zentrova::cli {

namespace {

// Export format index by its name.
int FormatIndex(const std::string& name) {
  for (int i = 0; i < kExportFormatCount; ++i) {
    if (name == GetExportFormat(i)->extension) return i;
  }
  return -1;
}

class Exporter {
 public:
  Exporter(const ExportOptions& options, const GlobalOptions& global, CGamePic& source, std::string folder)
      : options_(options), global_(global), source_(source), folder_(std::move(folder)) {}

  // Every frame of one picture, or only the chosen frame.
  void ExportPicture(uint32_t picture, const ExportFormat& format) {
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
      ExportOne(picture, static_cast<int32_t>(options_.frame - 1), format, nullptr);
      return;
    }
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
    const std::string name =
        std::to_string(picture + 1) + "-" + std::to_string(frame + 1) + "." + format.extension;
    const std::string path = platform::JoinPath(folder_, name);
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
    std::printf("%s\n", DisplayName(path.c_str()).c_str());
  }

  void Failed(const std::string& path) {
    ++failed_;
    if (LastFailure().empty() && !source_.errorDetail.empty()) {
      const FailureDetail& detail = source_.errorDetail;
      if (detail.hasOffset) {
        ReportFailureAt(detail.format, detail.offset, detail.what);
      } else {
        ReportFailure(detail.format, detail.what);
      }
    }
    // The export restores the source's error code; the reason is in the
    // failure detail (shown with --verbose).
    ReportError(global_, "cannot export " + path);
  }

  const ExportOptions& options_;
  const GlobalOptions& global_;
  CGamePic& source_;
  std::string folder_;
  uint32_t written_ = 0;
  uint32_t failed_ = 0;
};

}  // namespace

Command RegisterExportCommand(CLI::App& app, const GlobalOptions& global) {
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
  sub->add_option("-p,--picture", options->picture, "Only this picture (1 is the first)")
      ->check(CLI::Range(1u, UINT32_MAX));
  sub->add_option("--frame", options->frame, "Only this frame of each picture (1 is the first)")
      ->check(CLI::Range(1u, UINT32_MAX));
  sub->add_flag("--info", options->info, "Also write each frame's offsets and canvas into <file>.info.txt");
  return Command{sub, [options, &global] { return RunExport(*options, global); }};
}

int RunExport(const ExportOptions& options, const GlobalOptions& global) {
  const int formatIndex = FormatIndex(options.format);
  const ExportFormat* format = GetExportFormat(formatIndex);
  if (format == nullptr) {
    ReportError(global, "unknown format " + options.format);
    return kExitUsage;
  }
  std::string folder = options.outFolder;
  if (folder.empty() || folder.front() != '/') folder = platform::JoinPath(platform::CurrentFolder(), folder);
  std::error_code error;
  if (!platform::IsDirectory(folder) && !platform::CreateDirectories(folder, error)) {
    ReportError(global, "cannot create the folder " + options.outFolder + ": " + error.message());
    return kExitFailure;
  }

  OpenedSource opened = OpenPictureSource(options.file, options.type, options.gameFolder, global);
  if (!opened.holder) return kExitFailure;
  if (options.picture > opened.pictureCount) {
    ReportError(global, "there is no picture " + std::to_string(options.picture) + " (the file has " +
                            std::to_string(opened.pictureCount) + ")");
    return kExitFailure;
  }

  // Single frames of the mng choice are written as PNG.
  const ExportFormat& frameFormat = formatIndex == kExportMng ? *GetExportFormat(kExportPng) : *format;
  if (opened.source() == nullptr) {
    ReportError(global, "type " + std::to_string(options.type) + " has no pictures to export");
    return kExitFailure;
  }
  Exporter exporter(options, global, *opened.source(), folder);
  if (options.picture != 0) {
    exporter.ExportPicture(options.picture - 1, frameFormat);
  } else {
    for (uint32_t picture = 0; picture < opened.pictureCount; ++picture) exporter.ExportPicture(picture, frameFormat);
  }
  std::fflush(stdout);
  if (exporter.failed() != 0) return kExitFailure;
  if (exporter.written() == 0) {
    ReportError(global, "nothing to export");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace zentrova::cli
