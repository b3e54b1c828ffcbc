// A subcommand of zentrova-cli: the CLI11 subcommand it registered and the
// action run once the command line has been parsed.
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace zentrova::cli {

struct Command {
  CLI::App* subcommand = nullptr;
  // Returns the process exit code.
  std::function<int()> run;
};

}  // namespace zentrova::cli
