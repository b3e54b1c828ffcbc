// `info FILE [--json]`: opens FILE as a package and lists its entries.
#pragma once

#include <string>

#include "cli/Command.h"
#include "cli/Output.h"

namespace CLI {
class App;
}

namespace zentrova::cli {

struct InfoOptions {
  std::string file;
  bool json = false;
};

// Adds the subcommand to `app`; the options live as long as the returned
// command.
Command RegisterInfoCommand(CLI::App& app, const GlobalOptions& global);

// Runs the command; returns the exit code.
int RunInfo(const InfoOptions& options, const GlobalOptions& global);

}  // namespace zentrova::cli
