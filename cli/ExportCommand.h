// `export FILE [--type T] --out DIR [--format bmp|png|mng|jpg|shp] [--info]
//  [--range TEXT] [--rule TEXT] [--digits P,F] [--jobs N]`: the batch export
// of FILE's pictures into DIR ("全部图片" / "高级..."), run as a job with a
// progress display. Files are named by the naming rule ("{$PICID}" and
// "{$FRAMEID}", 1-based, at least P and F digits): "3-2.png". With mng,
// each animated picture becomes one movie named by "{$PICID}" alone unless
// --rule is given ("3.mng"); pictures that are not animations give nothing.
// Several jobs decode through private copies of the source, one per worker.
//
// `export FILE --picture P [--frame F]` (or --frame F alone, for every
// picture) exports those frames directly, named "<picture>-<frame>.<ext>";
// with mng an animated picture becomes "<picture>.mng" and single frames
// are written as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/Command.h"
#include "cli/Output.h"

namespace CLI {
class App;
}

namespace zentrova::cli {

struct ExportOptions {
  std::string file;
  int32_t type = 12;
  std::string gameFolder;  // empty: the current folder
  std::string outFolder;
  std::string format = "png";
  uint32_t picture = 0;  // 0: every picture
  uint32_t frame = 0;    // 0: every frame
  bool info = false;
  // Batch export only.
  std::string range{"ALL"};
  std::string rule;  // empty with ruleGiven false: the default for the format
  bool ruleGiven = false;
  std::string digits{"1,1"};
  unsigned jobs = 1;
};

// The reason of a failed export when the core recorded none.
inline constexpr std::string_view kFrameNotWritten = "the frame could not be decoded or written";

// Export format index (Export.h) of a format name ("png"), or -1.
int ExportFormatIndex(const std::string& name);

Command RegisterExportCommand(CLI::App& app, const GlobalOptions& global);

int RunExport(const ExportOptions& options, const GlobalOptions& global);

}  // namespace zentrova::cli
