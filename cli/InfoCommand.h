// `info FILE [--type T] [--json]`: opens FILE as a picture source of type T
// (12, detection by content, when no type is given) and lists its pictures:
// name, frame count and the size of frame 0. A package type also lists the
// package's entries.
#pragma once

#include <cstdint>
#include <string>

#include "cli/Command.h"
#include "cli/Output.h"

namespace CLI {
class App;
}

namespace zentrova::cli {

struct InfoOptions {
  std::string file;
  int32_t type = 12;
  std::string gameFolder;  // empty: the current folder
  bool json = false;
};

// Adds the subcommand to `app`; the options live as long as the returned
// command.
Command RegisterInfoCommand(CLI::App& app, const GlobalOptions& global);

// Runs the command; returns the exit code.
int RunInfo(const InfoOptions& options, const GlobalOptions& global);

}  // namespace zentrova::cli
