// `formats`: lists the type ids that open a picture source, with the class
// each one uses, in type order.
#pragma once

#include "cli/Command.h"
#include "cli/Output.h"

namespace CLI {
class App;
}

namespace zentrova::cli {

Command RegisterFormatsCommand(CLI::App& app, const GlobalOptions& global);

}  // namespace zentrova::cli
