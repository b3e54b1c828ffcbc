// zentrova-cli: the command-line front of the core library.
//
// Global options apply to every command; each command lives in its own
// file and registers itself with the parser here.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/Command.h"
#include "cli/ExportCommand.h"
#include "cli/ExportMultiCommand.h"
#include "cli/ExtractCommand.h"
#include "cli/FormatsCommand.h"
#include "cli/GamesCommand.h"
#include "cli/ImportCommand.h"
#include "cli/InfoCommand.h"
#include "cli/Output.h"
#include "cli/ReplaceCommand.h"
#include "cli/ScanCommand.h"
#include "package/zip/PackageKeys.h"
#include "platform/FileSystemOps.h"
#include "platform/Folders.h"

namespace {

// Loads the package keys: the file named on the command line (which must
// load), or else keys.txt in the configuration folder when there is one.
bool LoadKeyFile(const std::string& named, const zentrova::cli::GlobalOptions& global) {
  using namespace zentrova;
  // Receives the loader's error text for whichever key file is tried.
  std::string error;
  if (!named.empty()) {
    // A key file named with --keys must load; its failure stops the run before any command.
    if (LoadPackageKeys(named.c_str(), &error)) return true;
    cli::ReportError(global, "cannot load the key file " + named + ": " + error);
    return false;
  }
  const std::string standard = platform::JoinPath(platform::ConfigFolder(), "keys.txt");
  // The default keys.txt is optional. It is read only when it is a regular file, and a load
  // failure is reported but still returns true, so the command runs.
  if (platform::IsRegularFile(standard) && !LoadPackageKeys(standard.c_str(), &error)) {
    cli::ReportError(global, "ignoring the key file " + standard + ": " + error);
  }
  return true;
}

int Main(int argc, char** argv) {
  using namespace zentrova::cli;

  GlobalOptions global;
  CLI::App app{"Views and extracts the image resources of PC games.", std::string(kProgramName)};
  app.set_version_flag("--version", std::string(kProgramName) + " " + ZENTROVA_VERSION,
                       "Print the program version and exit");
  // These flags fill `global`, which every command's closure holds by reference.
  app.add_flag("-v,--verbose", global.verbose, "On failure, print the detail behind it (what, at which byte)");
  app.add_flag("--trace", global.trace, "Print every header field the readers parse, on stderr");
  std::string keyFile;
  app.add_option("--keys", keyFile,
                 "Key file of enciphered package formats (default: keys.txt in the configuration folder, if any)");
  // Exactly one subcommand is required, and parse throws otherwise.
  app.require_subcommand(1);
  // Global options may also follow the command: "info FILE --verbose".
  app.fallthrough();

  std::vector<Command> commands;
  commands.push_back(RegisterInfoCommand(app, global));
  commands.push_back(RegisterExportCommand(app, global));
  commands.push_back(RegisterExportMultiCommand(app, global));
  commands.push_back(RegisterExtractCommand(app, global));
  commands.push_back(RegisterReplaceCommand(app, global));
  commands.push_back(RegisterImportCommand(app, global));
  commands.push_back(RegisterFormatsCommand(app, global));
  commands.push_back(RegisterScanCommand(app, global));
  commands.push_back(RegisterGamesCommand(app, global));

  try {
    // CLI11 signals --help and --version as ParseError exceptions with exit code 0. app.exit
    // prints the message, and a 0 code maps to kExitOk while any other code maps to kExitUsage.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? kExitOk : kExitUsage;
  }

  // Tracing and the key file are set up only after a successful parse, and before any command
  // runs.
  if (global.trace) InstallTraceSink();
  if (!LoadKeyFile(keyFile, global)) return kExitFailure;
  // The first registered command whose subcommand was parsed runs, and its return value becomes
  // the exit code.
  for (const Command& command : commands) {
    if (command.subcommand->parsed()) return command.run();
  }
  // Reached only when no registered subcommand reports being parsed.
  std::cerr << app.help();
  return kExitUsage;
}

}  // namespace

// Any exception that escapes Main is printed with the program name and gives kExitFailure.
int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << zentrova::cli::kProgramName << ": " << e.what() << '\n';
  } catch (...) {
    std::cerr << zentrova::cli::kProgramName << ": unexpected failure\n";
  }
  return zentrova::cli::kExitFailure;
}
