// `export FILE [--type T] --out DIR [--format bmp|png|mng|jpg|shp]
//  [--picture P] [--frame F] [--info]`: writes frames of FILE's pictures
// into DIR, named "<picture>-<frame>.<ext>" (1-based, as the program shows
// them). With mng, each animated picture becomes one "<picture>.mng" and
// single frames are written as PNG.
#pragma once

#include <cstdint>
#include <string>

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
};

Command RegisterExportCommand(CLI::App& app, const GlobalOptions& global);

int RunExport(const ExportOptions& options, const GlobalOptions& global);

}  // namespace zentrova::cli
