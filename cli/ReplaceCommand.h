// `replace PACKAGE --type T --entry N --with FILE`: puts FILE's bytes into
// the package as entry N (from 1), the way the package dialog's "替换..."
// and "保存替换" do: the other entries are moved to make room and the
// package rewrites its directory. Only package types that can rewrite their
// directory allow it (the types whose pictures can be imported). The save
// goes through a working copy: on any failure the package is unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "cli/Command.h"
#include "cli/Output.h"

namespace CLI {
class App;
}

namespace zentrova::cli {

struct ReplaceOptions {
  std::string file;
  int32_t type = 0;
  std::string gameFolder;
  uint32_t entry = 0;  // from 1
  std::string with;
};

Command RegisterReplaceCommand(CLI::App& app, const GlobalOptions& global);

int RunReplace(const ReplaceOptions& options, const GlobalOptions& global);

}  // namespace zentrova::cli
