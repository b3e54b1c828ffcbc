/*
 * Registers the `scan` subcommand and runs it. GAME is resolved to a game row and FOLDER is
 * checked to be a directory. BuildGameTree then works from the row, the folder and a documents
 * folder, and the tree is printed as text from FormatGameTree or as an ordered JSON document. With
 * --json, the document adds the game's ids, the normalized folder and the file count, and ItemJson
 * turns the tree into nested objects.
 */
#include "cli/ScanCommand.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "platform/FileSystemOps.h"
#include "platform/Folders.h"
#include "platform/PathResolver.h"
#include "registry/GameTable.h"
#include "registry/GameTree.h"

namespace zentrova::cli {
namespace {

// Accepts 1 to 9 ASCII digits only. Nine digits are at most 999,999,999, below UINT32_MAX, so the
// sum cannot overflow. "15228" gives 15228, while "" or "15a" give nullopt, so the text is then
// tried as an INI key.
std::optional<uint32_t> ParseCommandId(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

// File is mapped after the switch, so any value the cases do not name also prints as "file".
const char* KindName(GameTreeItemKind kind) {
  switch (kind) {
    case GameTreeItemKind::Root:
      return "root";
    case GameTreeItemKind::Category:
      return "category";
    case GameTreeItemKind::File:
      break;
  }
  return "file";
}

// Recursive: a file item carries its type id and no children, while root and category items always
// carry a "children" array, empty when they have none. ordered_json keeps insertion order, so
// "text" and "kind" come first.
nlohmann::ordered_json ItemJson(const GameTreeItem& item) {
  nlohmann::ordered_json node{{"text", item.text}, {"kind", KindName(item.kind)}};
  if (item.kind == GameTreeItemKind::File) {
    node["type"] = item.data;
  } else {
    nlohmann::ordered_json children = nlohmann::ordered_json::array();
    for (const GameTreeItem& child : item.children) children.push_back(ItemJson(child));
    node["children"] = std::move(children);
  }
  return node;
}

}  // namespace

// Text of digits only is treated as a command id: when FindGame finds nothing, null is returned
// without trying the keys. Any other text tries the exact key first, then a case-insensitive
// comparison over every row with a non-null iniKey.
const GameRow* FindGameByName(const std::string& game) {
  if (std::optional<uint32_t> id = ParseCommandId(game)) return FindGame(*id);
  if (const GameRow* row = FindGameByKey(game)) return row;
  for (const GameRow& row : GameRows()) {
    if (row.iniKey != nullptr && platform::EqualsNoCase(row.iniKey, game)) return &row;
  }
  return nullptr;
}

Command RegisterScanCommand(CLI::App& app, const GlobalOptions& global) {
  auto options = std::make_shared<ScanOptions>();
  CLI::App* sub =
      app.add_subcommand("scan", "Scan a game folder with a game's scan rows and print the file tree it gives");
  sub->add_option("GAME", options->game, "Command id (e.g. 15228) or INI key (e.g. PATH_RAYS_BQT) of the game")
      ->required();
  sub->add_option("FOLDER", options->folder, "The game's installation folder")->required();
  sub->add_option("--documents", options->documents,
                  "Folder taken for rows below the documents folder (default: the user's documents folder)");
  sub->add_flag("--json", options->json, "Print the tree as JSON");
  return Command{sub, [options, &global] { return RunScan(*options, global); }};
}

const GameRow* GameAndFolderForScan(const std::string& game, const std::string& folder, const GlobalOptions& global) {
  const GameRow* row = FindGameByName(game);
  if (row == nullptr) {
    ReportError(global, "unknown game " + DisplayName(game.c_str()) +
                            ": no game has this command id or settings key (see: " + std::string(kProgramName) +
                            " games)");
    return nullptr;
  }
  // For a path that is not a directory, ResolveExisting tells an existing file from a missing
  // path, to pick the message.
  if (!platform::IsDirectory(folder)) {
    const bool exists = platform::ResolveExisting(folder).has_value();
    ReportError(global, "cannot scan " + DisplayName(folder.c_str()) + ": " +
                            (exists ? "it is a file, not a folder" : "no such folder"));
    return nullptr;
  }
  return row;
}

int RunScan(const ScanOptions& options, const GlobalOptions& global) {
  const GameRow* game = GameAndFolderForScan(options.game, options.folder, global);
  if (game == nullptr) return kExitFailure;
  // An empty --documents means the platform's documents folder. That result may itself be nullopt,
  // and the optional is passed to BuildGameTree as it is.
  std::optional<std::string> documents =
      options.documents.empty() ? platform::DocumentsFolder() : std::optional<std::string>(options.documents);

  const GameTreeItem tree = BuildGameTree(*game, options.folder, documents);
  if (options.json) {
    // A null iniKey is written as "", so the field is always a string.
    nlohmann::ordered_json document{{"commandId", game->commandId},
                                    {"iniKey", game->iniKey != nullptr ? game->iniKey : ""},
                                    {"title", tree.text},
                                    {"folder", NormalizeGameFolder(options.folder)},
                                    {"fileCount", CountFileItems(tree)},
                                    {"tree", ItemJson(tree)}};
    PrintJson(document);
  } else {
    const std::string text = FormatGameTree(tree);
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  // A failure reported by FinishStdout still gives kExitFailure, even though the tree was already
  // written.
  if (!FinishStdout(global, "tree")) return kExitFailure;
  return kExitOk;
}

}  // namespace zentrova::cli
