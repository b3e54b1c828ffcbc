// `games [--json]`: lists every supported game in menu order: command id,
// INI key, title and menu path; the JSON form adds each game's scan rows.
#pragma once

#include "cli/Command.h"
#include "cli/Output.h"

namespace CLI {
class App;
}

namespace zentrova::cli {

Command RegisterGamesCommand(CLI::App& app, const GlobalOptions& global);

}  // namespace zentrova::cli
