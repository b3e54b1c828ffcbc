// `extract PACKAGE [--type T] [--game-folder DIR] --out DIR [--entries LIST]`:
// writes the entries of a package into DIR ("解包..."), as a job with a
// progress display. LIST chooses entries by number from 1 with the range
// syntax of the batch export ("1-10,12"); without it every entry is
// written. Entry names are untrusted: a name that would leave DIR is
// skipped, one that had to be changed to be safe is written under the new
// name, and both are listed on stderr. Entries are streamed to disk; one
// that unpacks to more than --max-ratio times its stored size (default
// 1000, 0 for no limit) and to more than 16 MiB is refused, and one that
// runs out of memory fails alone. Exit 0 when every chosen entry was
// written, 1 when some were not, 130 when interrupted.
#pragma once

#include <cstdint>
#include <string>

#include "cli/Command.h"
#include "cli/Output.h"

namespace CLI {
class App;
}

namespace zentrova::cli {

struct ExtractOptions {
  std::string file;
  int32_t type = 11;  // the ZIP archive type
  std::string gameFolder;
  std::string outFolder;
  std::string entries{"ALL"};
  uint32_t maxRatio = 1000;  // kDefaultMaxRatio
};

Command RegisterExtractCommand(CLI::App& app, const GlobalOptions& global);

int RunExtract(const ExtractOptions& options, const GlobalOptions& global);

}  // namespace zentrova::cli
