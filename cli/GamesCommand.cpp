/*
 * Registers the `games` subcommand, which walks GameRows and prints each game either as one
 * tab-separated text line or, with --json, as an element of a JSON array that also nests the
 * game's scan rows. The --json flag is held in a shared_ptr that the action captures, so the value
 * CLI11 parses outlives registration. Both paths end with FinishStdout, so a failed write to
 * stdout gives exit code 1.
 */
#include "cli/GamesCommand.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "registry/GameTable.h"

namespace zentrova::cli {

namespace {

constexpr std::string_view kMenuSeparator = " \xE2\x80\xBA ";  // " › "

// Splits a menu path on the separator into an array of its segments. With one separator between A
// and B, the result is ["A", "B"]. An empty path gives an empty array, and a path with no
// separator gives one segment. A trailing separator adds no empty last segment, because the loop
// stops once the rest of the path is empty.
nlohmann::ordered_json MenuSegments(std::string_view path) {
  nlohmann::ordered_json segments = nlohmann::ordered_json::array();
  while (!path.empty()) {
    const size_t next = path.find(kMenuSeparator);
    segments.push_back(std::string(path.substr(0, next)));
    if (next == std::string_view::npos) break;
    path.remove_prefix(next + kMenuSeparator.size());
  }
  return segments;
}

void PrintJsonListing() {
  nlohmann::ordered_json games = nlohmann::ordered_json::array();
  for (const GameRow& game : GameRows()) {
    nlohmann::ordered_json scans = nlohmann::ordered_json::array();
    for (const ScanRow& scan : game.Scans()) {
      const char* filter = FilterName(scan.filter);
      // Only the low byte of `recursive` decides the boolean, and a filter with no name becomes
      // JSON null.
      scans.push_back({{"type", scan.typeId},
                       {"subFolder", scan.subFolder},
                       {"label", scan.label},
                       {"recursive", (scan.recursive & 0xFFu) != 0},
                       {"filter", filter != nullptr ? nlohmann::ordered_json(filter) : nlohmann::ordered_json()}});
    }
    games.push_back({{"commandId", game.commandId},
                     {"iniKey", game.iniKey},
                     {"title", game.title},
                     {"menu", MenuSegments(game.menuPath)},
                     {"scanRows", std::move(scans)}});
  }
  PrintJson(games);
}

// One game a line: command id, INI key, title and menu path, tab-separated.
void PrintText() {
  std::string out;
  for (const GameRow& game : GameRows()) {
    out += std::to_string(game.commandId);
    out += '\t';
    out += DisplayName(game.iniKey);
    out += '\t';
    out += DisplayName(game.title);
    out += '\t';
    out += DisplayName(game.menuPath);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

Command RegisterGamesCommand(CLI::App& app, const GlobalOptions& global) {
  auto json = std::make_shared<bool>(false);
  CLI::App* sub = app.add_subcommand("games", "List the supported games: command id, INI key, title and menu path");
  sub->add_flag("--json", *json, "Print the list as JSON, with each game's scan rows");
  return Command{sub, [json, &global] {
                   if (*json) {
                     PrintJsonListing();
                   } else {
                     PrintText();
                   }
                   if (!FinishStdout(global, "listing")) return kExitFailure;
                   return kExitOk;
                 }};
}

}  // namespace zentrova::cli
