// The multi-file dialog ("多文件导出", also used to choose the packages of a
// batch extraction): a copy of the file tree with a check box on every
// item. Checking an item checks or clears all its descendants.
#pragma once

#include <QDialog>
#include <vector>

#include "output/ProcessFun_OutputMulti.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace zentrova::ui {

class COutputMultiDlg : public QDialog {
  Q_OBJECT
 public:
  COutputMultiDlg(const QTreeWidget& fileTree, QWidget* parent = nullptr);
  // The checked files (not the root, not grouping nodes) in depth-first
  // order; after Accepted.
  std::vector<zentrova::MultiExportEntry> entries() const;

  QTreeWidget* tree() const { return tree_; }

 private:
  void OnItemChanged(QTreeWidgetItem* item, int column);

  QTreeWidget* tree_ = nullptr;
  bool propagating_ = false;
};

}  // namespace zentrova::ui
