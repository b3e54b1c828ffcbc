// The file tree of an open game, without any window toolkit: one root item
// (the game's title, data = its command id), category items (a scan row's
// label, data 319) and file items (a scan result's name, data = its type id).
// The desktop shell turns it into tree-view items; the command-line program
// prints it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "registry/GameTable.h"

namespace zentrova {

enum class GameTreeItemKind : uint8_t { Root, Category, File };

struct GameTreeItem {
  GameTreeItemKind kind = GameTreeItemKind::File;
  std::string text;
  uint32_t data = 0;  // root: command id; category: 319; file: type id
  std::vector<GameTreeItem> children;
};

// The tree of a game's scan, as opening the game fills it:
//   - `gameFolder` is the game's native folder; a missing trailing '/' is
//     added (a stored '\' is taken as one);
//   - each scan row in table order scans its sub-folder; a sub-folder that
//     begins with ".\" is taken below `documentsFolder`, or, when there is
//     none, the row searches the game folder itself;
//   - the finds go under the root when the row has no label, else under the
//     category item of that label; labels that differ only in ASCII letter
//     case share one item, which keeps the spelling seen first;
//   - categories that received nothing are removed;
//   - the root's children, and the children of each category, are sorted by
//     text in byte order of their UTF-8 (a plain string compare; equal texts
//     keep their scan order).
GameTreeItem BuildGameTree(const GameRow& game, const std::string& gameFolder,
                           const std::optional<std::string>& documentsFolder);
// The same over another scan-type table (used by tests with their own rows).
GameTreeItem BuildGameTree(const GameRow& game, const std::string& gameFolder,
                           const std::optional<std::string>& documentsFolder, std::span<const ScanTypeRow> scanTypes);

// The game folder as the tree uses it: native separators and one trailing '/'.
std::string NormalizeGameFolder(const std::string& folder);

// The tree as text, one item per line, two spaces of indentation per level;
// file items end with "  [type N]". Control characters in names print as '?'.
//   霸王别姬
//     Pic
//       Pic\a.bmp  [type 0]
std::string FormatGameTree(const GameTreeItem& root);

// Number of file items in the tree.
size_t CountFileItems(const GameTreeItem& root);

}  // namespace zentrova
