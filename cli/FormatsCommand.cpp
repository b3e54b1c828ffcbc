/*
 * Registers the `formats` subcommand, whose action writes the creator table's listing text to
 * stdout as it is and then flushes it through FinishStdout, so a lost write gives exit code 1.
 */
#include "cli/FormatsCommand.h"

#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "registry/CreatorTable.h"

namespace zentrova::cli {

Command RegisterFormatsCommand(CLI::App& app, const GlobalOptions& global) {
  CLI::App* sub = app.add_subcommand("formats", "List the type ids that open a picture source, with their classes");
  return Command{sub, [&global] {
                   const std::string listing = CreatorListing();
                   std::fwrite(listing.data(), 1, listing.size(), stdout);
                   if (!FinishStdout(global, "listing")) return kExitFailure;
                   return kExitOk;
                 }};
}

}  // namespace zentrova::cli
