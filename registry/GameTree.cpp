/*
 * Builds a game's file tree from its scan rows and prints or counts it. For each row, PlaceOf
 * picks the search base and sub-folder, and AddScanRow fills a shared result buffer. The results
 * are then moved under the root or under a category item that is found or created by label. Once
 * every row is done, empty categories are dropped and the children are stable-sorted by text.
 * FormatGameTree writes the finished tree depth first as indented text, and CountFileItems counts
 * its file leaves.
 */
#include "registry/GameTree.h"

#include <algorithm>

#include "platform/FileSystemOps.h"
#include "platform/PathResolver.h"
#include "registry/FolderScan.h"

namespace zentrova {
namespace {

constexpr std::string_view kDocumentsMarker = ".\\";

void SortByText(std::vector<GameTreeItem>& items) {
  std::stable_sort(items.begin(), items.end(),
                   [](const GameTreeItem& a, const GameTreeItem& b) { return a.text < b.text; });
}

// The search base and sub-folder of one scan row.
struct SearchPlace {
  std::string base;
  std::string sub;
};

// A sub-folder without the ".\" marker is searched below the game folder as written. With the
// marker and a documents folder "/docs", ".\Saves\" gives an empty base and a sub-folder of
// "/docs/" plus "Saves\" in native separators. That whole path makes ScanFolder produce absolute
// names.
SearchPlace PlaceOf(const ScanRow& scan, const std::string& gameFolder,
                    const std::optional<std::string>& documentsFolder) {
  std::string_view sub = scan.subFolder != nullptr ? scan.subFolder : "";
  if (sub.size() < kDocumentsMarker.size() || sub.substr(0, kDocumentsMarker.size()) != kDocumentsMarker) {
    return {gameFolder, std::string(sub)};
  }
  if (!documentsFolder || documentsFolder->empty()) return {gameFolder, std::string()};
  // A whole native path: the finds become absolute paths.
  std::string folder = *documentsFolder;
  // The check above guarantees that folder is not empty, so back() is valid; the '/' keeps the
  // joined sub-folder from running into the folder's last name.
  if (folder.back() != '/') folder.push_back('/');
  return {std::string(), folder + platform::ToNativeSeparators(sub.substr(kDocumentsMarker.size()))};
}

// Works byte by byte: bytes 0x00 to 0x1F and 0x7F become '?', and every other byte is copied,
// including UTF-8 lead and continuation bytes, so multibyte names print intact.
void AppendEscaped(std::string& out, std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
  }
}

void FormatItem(std::string& out, const GameTreeItem& item, size_t depth) {
  out.append(depth * 2, ' ');
  AppendEscaped(out, item.text);
  // Only file items get the type tag; the data of the root and of categories is not printed.
  if (item.kind == GameTreeItemKind::File) {
    out += "  [type ";
    out += std::to_string(item.data);
    out += ']';
  }
  out += '\n';
  for (const GameTreeItem& child : item.children) FormatItem(out, child, depth + 1);
}

}  // namespace

std::string NormalizeGameFolder(const std::string& folder) {
  std::string native = platform::ToNativeSeparators(folder);
  if (!native.empty() && native.back() != '/') native.push_back('/');
  return native;
}

GameTreeItem BuildGameTree(const GameRow& game, const std::string& gameFolder,
                           const std::optional<std::string>& documentsFolder) {
  return BuildGameTree(game, gameFolder, documentsFolder, ScanTypeRows());
}

GameTreeItem BuildGameTree(const GameRow& game, const std::string& gameFolder,
                           const std::optional<std::string>& documentsFolder, std::span<const ScanTypeRow> scanTypes) {
  // The root's data is the command id; a null title gives empty text.
  GameTreeItem root{GameTreeItemKind::Root, game.title != nullptr ? game.title : "", game.commandId, {}};
  const std::string folder = NormalizeGameFolder(gameFolder);

  // One buffer is reused for every row: AddScanRow appends to it, the names are moved into tree
  // items, and then it is cleared, so each row's finds are filed under that row's label only.
  std::vector<ScanResult> results;
  for (const ScanRow& scan : game.Scans()) {
    const SearchPlace place = PlaceOf(scan, folder, documentsFolder);
    AddScanRow(scanTypes, results, scan.typeId, place.base, place.sub, scan.recursive, scan.filter);

    std::vector<GameTreeItem>* parent = &root.children;
    std::string_view label = scan.label != nullptr ? scan.label : "";
    if (!label.empty()) {
      // Only category items among the root's children are considered, so a file item whose text
      // equals the label is never taken as the category.
      auto category = std::find_if(root.children.begin(), root.children.end(), [label](const GameTreeItem& item) {
        return item.kind == GameTreeItemKind::Category && platform::EqualsNoCase(item.text, label);
      });
      if (category == root.children.end()) {
        root.children.push_back({GameTreeItemKind::Category, std::string(label), kTypeNoPicture, {}});
        // push_back may reallocate, so the iterator is taken again from end() instead of being
        // kept from the search.
        category = root.children.end() - 1;
      }
      parent = &category->children;
    }
    for (ScanResult& result : results) {
      // The names are moved out; the buffer is cleared right after this loop, so the moved-from
      // strings are never read.
      parent->push_back({GameTreeItemKind::File, std::move(result.name), result.typeId, {}});
    }
    results.clear();
  }

  std::erase_if(root.children, [](const GameTreeItem& item) {
    return item.kind == GameTreeItemKind::Category && item.children.empty();
  });
  SortByText(root.children);
  // Only categories are sorted one level down, because file items at the root have no children.
  for (GameTreeItem& child : root.children) {
    if (child.kind == GameTreeItemKind::Category) SortByText(child.children);
  }
  return root;
}

std::string FormatGameTree(const GameTreeItem& root) {
  std::string out;
  FormatItem(out, root, 0);
  return out;
}

size_t CountFileItems(const GameTreeItem& root) {
  // A root or category item counts as zero itself; only items of kind File add one.
  size_t count = root.kind == GameTreeItemKind::File ? 1 : 0;
  for (const GameTreeItem& child : root.children) count += CountFileItems(child);
  return count;
}

}  // namespace zentrova
