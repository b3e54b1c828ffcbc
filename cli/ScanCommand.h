// `scan GAME FOLDER [--json] [--documents DIR]`: scans FOLDER with the scan
// rows of GAME (a command id such as 15228, or an INI key such as
// PATH_RAYS_BQT) and prints the file tree the program shows for it: the
// root, the categories and the file items with their type ids.
#pragma once

#include <optional>
#include <string>

#include "cli/Command.h"
#include "cli/Output.h"
#include "registry/GameTable.h"

namespace CLI {
class App;
}

namespace zentrova::cli {

struct ScanOptions {
  std::string game;
  std::string folder;
  std::string documents;  // empty: the user's documents folder
  bool json = false;
};

// A game by command id (e.g. "15228") or INI key (exact, else ignoring
// letter case); null when there is none.
const GameRow* FindGameByName(const std::string& game);

// The game of GAME and its folder for a scan, or null with the reason
// reported ("unknown game X: ...", "cannot scan X: no such folder").
const GameRow* GameAndFolderForScan(const std::string& game, const std::string& folder, const GlobalOptions& global);

Command RegisterScanCommand(CLI::App& app, const GlobalOptions& global);

int RunScan(const ScanOptions& options, const GlobalOptions& global);

}  // namespace zentrova::cli
