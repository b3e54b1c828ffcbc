// `import FILE --type T --picture P --frame F --image IMG`: replaces frame
// F of picture P (both from 1) of FILE with the image IMG and saves the file
// at once (the program's "import" followed by "save"). The image must fit
// the frame the way the type requires (depth, size); only types that can
// write frames back allow it, and only when FILE can be opened for writing.
#pragma once

#include <cstdint>
#include <string>

#include "cli/Command.h"
#include "cli/Output.h"

namespace CLI {
class App;
}

namespace zentrova::cli {

struct ImportOptions {
  std::string file;
  int32_t type = 0;
  std::string gameFolder;
  uint32_t picture = 0;  // from 1
  uint32_t frame = 0;    // from 1
  std::string image;
};

Command RegisterImportCommand(CLI::App& app, const GlobalOptions& global);

int RunImport(const ImportOptions& options, const GlobalOptions& global);

}  // namespace zentrova::cli
