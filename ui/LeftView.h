// CLeftView: the file tree on the left of the main window. One root item
// for the open game (value: its command id), grouping items for the scan
// rows' labels (value 319) and one item per file found (value: its type
// id). Selecting a file item asks the main window to open it.
#pragma once

#include <QByteArray>
#include <QTreeWidget>
#include <cstdint>

#include "registry/GameTree.h"

namespace zentrova::ui {

// The item value (root: the game's command id; grouping node: 319; file:
// its type id).
inline constexpr int kItemValueRole = Qt::UserRole;
// The file's path exactly as the scan produced it (UTF-8 bytes, so that a
// name that is not valid UTF-8 still opens).
inline constexpr int kItemPathRole = Qt::UserRole + 1;

class CLeftView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CLeftView(QWidget* parent = nullptr);

  // Replaces the whole tree by the game tree (root expanded).
  void Fill(const GameTreeItem& root);
  // Empties the tree.
  void Reset();
  // Items in the tree, the root included.
  int ItemCount() const;
  // The first file item with this path, or null.
  QTreeWidgetItem* FindFileItem(const QByteArray& path) const;

  static bool IsFileItem(const QTreeWidgetItem* item);
  static QByteArray ItemPath(const QTreeWidgetItem* item);
  static uint32_t ItemValue(const QTreeWidgetItem* item);

 signals:
  // A file item became the current item.
  void fileSelected(QTreeWidgetItem* item);

 private:
  void OnCurrentItemChanged(QTreeWidgetItem* current);
  bool filling_ = false;
};

}  // namespace zentrova::ui
