/*
 * Registers the `import` subcommand and runs it. The file is opened as a picture source, the
 * requested picture and frame are checked, the image is added as an import, and the source's
 * imports are applied, which writes the file. The options are held in a shared_ptr that the action
 * captures. Each refusal reports one error and returns exit code 1, and success prints one line on
 * stdout.
 */
#include "cli/ImportCommand.h"

#include <cstdio>
#include <memory>

#include <CLI/CLI.hpp>

#include "cli/SourceOpening.h"
#include "core/Diagnostics.h"
#include "picture/ErrorTable.h"

namespace zentrova::cli {

namespace {

// The source's reason as the core's failure detail, so --verbose shows it.
void KeepReason(const CGamePic& source) {
  // Cleared first, so that a source with an empty detail leaves no stale failure from an earlier
  // step for --verbose to print.
  ClearFailure();
  const FailureDetail& detail = source.errorDetail;
  if (detail.empty()) return;
  if (detail.hasOffset) {
    ReportFailureAt(detail.format, detail.offset, detail.what);
  } else {
    ReportFailure(detail.format, detail.what);
  }
}

// Prefers the source's own detail text, then the table message for its error code, and then "error
// N" when the code has no message.
std::string ReasonOf(const CGamePic& source) {
  if (!source.errorDetail.empty() && !source.errorDetail.what.empty()) return source.errorDetail.what;
  const char* message = ErrorMessage(source.errorCode);
  return message != nullptr ? message : "error " + std::to_string(source.errorCode);
}

}  // namespace

Command RegisterImportCommand(CLI::App& app, const GlobalOptions& global) {
  auto options = std::make_shared<ImportOptions>();
  CLI::App* sub = app.add_subcommand("import", "Replace one frame of a file with an image and save the file");
  sub->add_option("FILE", options->file, "File to change")->required();
  sub->add_option("-t,--type", options->type, "Type id of the file")->required()->check(CLI::Range(0, 319));
  sub->add_option("-g,--game-folder", options->gameFolder,
                  "Game folder that FILE is relative to (FILE as the game scan lists it)");
  sub->add_option("-p,--picture", options->picture, "Picture to change (1 is the first)")
      ->required()
      ->check(CLI::Range(1u, UINT32_MAX));
  // Capped at INT32_MAX because, after one is subtracted, the value is passed on as a signed
  // int32_t.
  sub->add_option("--frame", options->frame, "Frame to change (1 is the first)")
      ->required()
      ->check(CLI::Range(1u, static_cast<uint32_t>(INT32_MAX)));
  sub->add_option("-i,--image", options->image, "Image file (BMP, PNG, ...) to put in its place")->required();
  return Command{sub, [options, &global] { return RunImport(*options, global); }};
}

int RunImport(const ImportOptions& options, const GlobalOptions& global) {
  OpenedSource opened = OpenPictureSource(options.file, options.type, options.gameFolder, global);
  if (!opened.holder) return kExitFailure;
  CGamePic* source = opened.source();
  if (source == nullptr) {
    ReportError(global, "type " + std::to_string(options.type) + " has no pictures to change");
    return kExitFailure;
  }
  // Checked against the count the opener reported, before any decode. Picture 0 is already refused
  // by the option's range.
  if (options.picture > opened.pictureCount) {
    ReportError(global, "there is no picture " + std::to_string(options.picture) + " (the file has " +
                            std::to_string(opened.pictureCount) + ")");
    return kExitFailure;
  }
  if (!source->SupportsImport()) {
    ReportError(global, "files of type " + std::to_string(options.type) + " do not allow importing images");
    return kExitFailure;
  }
  if (!source->writable) {
    ReportError(global, "the file cannot be opened for writing: " + options.file);
    return kExitFailure;
  }

  // Converts to the 0-based indexes the source takes. For example, --picture 1 --frame 3 becomes
  // picture 0, frame 2.
  const uint32_t picture = options.picture - 1;
  const auto frame = static_cast<int32_t>(options.frame - 1);
  // An import replaces the frame on show: decode it first, as the program
  // shows a frame before the import command is offered.
  ClearFailure();
  PixelBuffer shown = source->LoadPicture(picture, frame);
  if (!shown) {
    const uint32_t frames = source->GetFrameCount(picture);
    // When the decode fails and a known frame count is smaller than the requested frame, the error
    // names the missing frame. A count of 0 gives no such answer, so the source's own reason is
    // reported instead.
    if (frames != 0 && options.frame > frames) {
      ReportError(global, "there is no frame " + std::to_string(options.frame) + " (picture " +
                              std::to_string(options.picture) + " has " + std::to_string(frames) + ")");
    } else {
      KeepReason(*source);
      ReportError(global, "cannot decode picture " + std::to_string(options.picture) + " frame " +
                              std::to_string(options.frame) + ": " + ReasonOf(*source));
    }
    return kExitFailure;
  }
  // The decoded pixels only prove the frame can be shown; they are released before the import
  // starts.
  shown.reset();
  if (!source->CanImport(picture, frame)) {
    ReportError(global, "picture " + std::to_string(options.picture) + " frame " + std::to_string(options.frame) +
                            " cannot be replaced");
    return kExitFailure;
  }
  if (!source->AddImport(options.image.c_str(), static_cast<int32_t>(picture), frame)) {
    KeepReason(*source);
    ReportError(global, "cannot import " + options.image + ": " + ReasonOf(*source));
    return kExitFailure;
  }
  // This is the program's save step, where the file is written; a failure is reported with the
  // source's reason.
  if (!source->ApplyImports()) {
    KeepReason(*source);
    ReportError(global, "saving failed: " + ReasonOf(*source));
    return kExitFailure;
  }
  std::printf("imported %s as picture %u frame %u\n", DisplayName(options.image.c_str()).c_str(), options.picture,
              options.frame);
  std::fflush(stdout);
  return kExitOk;
}

}  // namespace zentrova::cli
