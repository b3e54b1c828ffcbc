/*
 * Builds a one-column tree from a GameTreeItem and turns selection changes into fileSelected
 * signals. Fill clears the tree, adds one top item for the root, and AddChildren then recurses,
 * storing each node's data under kItemValueRole and, for file nodes, the raw text bytes under
 * kItemPathRole. OnCurrentItemChanged emits only for file items, and never while Fill or Reset is
 * rebuilding the tree, which the filling_ flag guards. A file item is any item with a parent whose
 * value is not kGroupValue. ItemPath prefers the stored bytes and falls back to the UTF-8 of the
 * shown text.
 */
#include "ui/LeftView.h"

#include <QTreeWidgetItemIterator>

namespace zentrova::ui {

namespace {

constexpr uint32_t kGroupValue = 319;

void AddChildren(QTreeWidgetItem* parent, const GameTreeItem& node) {
  for (const GameTreeItem& child : node.children) {
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, QString::fromStdString(child.text));
    item->setData(0, kItemValueRole, static_cast<uint>(child.data));
    if (child.kind == GameTreeItemKind::File) {
      item->setData(0, kItemPathRole, QByteArray::fromStdString(child.text));
    }
    AddChildren(item, child);
  }
}

}  // namespace

CLeftView::CLeftView(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnCurrentItemChanged(current); });
}

void CLeftView::Fill(const GameTreeItem& root) {
  // clear() and the new items can change the current item. Without filling_, that change would
  // emit fileSelected for an item in the middle of a rebuild.
  filling_ = true;
  setUpdatesEnabled(false);
  clear();
  auto* top = new QTreeWidgetItem(this);
  top->setText(0, QString::fromStdString(root.text));
  top->setData(0, kItemValueRole, static_cast<uint>(root.data));
  AddChildren(top, root);
  top->setExpanded(true);
  setUpdatesEnabled(true);
  filling_ = false;
}

void CLeftView::Reset() {
  filling_ = true;
  clear();
  filling_ = false;
}

int CLeftView::ItemCount() const {
  int count = 0;
  // QTreeWidgetItemIterator needs a non-const tree. It visits every item, the top item included;
  // an empty tree gives 0.
  for (QTreeWidgetItemIterator it(const_cast<CLeftView*>(this)); *it; ++it) ++count;
  return count;
}

QTreeWidgetItem* CLeftView::FindFileItem(const QByteArray& path) const {
  for (QTreeWidgetItemIterator it(const_cast<CLeftView*>(this)); *it; ++it) {
    if (IsFileItem(*it) && ItemPath(*it) == path) return *it;
  }
  return nullptr;
}

bool CLeftView::IsFileItem(const QTreeWidgetItem* item) {
  // A null item or a top-level item is never a file, and a null item also reads as kGroupValue in
  // ItemValue.
  return item != nullptr && item->parent() != nullptr && ItemValue(item) != kGroupValue;
}

QByteArray CLeftView::ItemPath(const QTreeWidgetItem* item) {
  if (item == nullptr) return {};
  const QVariant path = item->data(0, kItemPathRole);
  // Items without a stored path, such as the root and the grouping nodes, fall back to their shown
  // text.
  return path.isValid() ? path.toByteArray() : item->text(0).toUtf8();
}

uint32_t CLeftView::ItemValue(const QTreeWidgetItem* item) {
  return item == nullptr ? kGroupValue : item->data(0, kItemValueRole).toUInt();
}

void CLeftView::OnCurrentItemChanged(QTreeWidgetItem* current) {
  // The root and grouping nodes open nothing.
  if (!filling_ && IsFileItem(current)) emit fileSelected(current);
}

}  // namespace zentrova::ui
