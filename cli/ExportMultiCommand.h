// `export-multi GAME FOLDER --out DIR [--types ID,ID,...] [--format F]
//  [--jobs N] [--info] [--documents DIR]`: the export of several files of a
// game folder ("多文件导出"). FOLDER is scanned with GAME's scan rows as
// `scan` does; every file item whose type id is listed (all without
// --types) is exported through its own picture source, into the sub-folder
// of DIR its path names: "data\hero.pak" gives DIR/data/hero_1-1.png.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Output.h"

namespace CLI {
class App;
}

namespace zentrova::cli {

struct ExportMultiOptions {
  std::string game;
  std::string folder;
  std::string documents;  // empty: the user's documents folder
  std::string outFolder;
  std::vector<int32_t> types;  // empty: every type
  std::string format = "png";
  unsigned jobs = 1;
  bool info = false;
};

Command RegisterExportMultiCommand(CLI::App& app, const GlobalOptions& global);

int RunExportMulti(const ExportMultiOptions& options, const GlobalOptions& global);

}  // namespace zentrova::cli
