#include "ui/dialogs/OutputMultiDlg.h"

#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "ui/Tr.h"
#include "ui/dialogs/DialogButtons.h"

namespace zentrova::ui {
namespace {

// The item value of the file tree (the type id of a file, 319 for the root
// and the grouping nodes) is kept in this role, as in the main file tree.
constexpr int kValueRole = Qt::UserRole;
constexpr uint32_t kNoType = 319;

void CopyChildren(const QTreeWidgetItem& from, QTreeWidgetItem& to) {
  for (int i = 0; i < from.childCount(); ++i) {
    const QTreeWidgetItem* child = from.child(i);
    auto* copy = new QTreeWidgetItem(&to);
    copy->setText(0, child->text(0));
    copy->setData(0, kValueRole, child->data(0, kValueRole).toUInt());
    copy->setFlags(copy->flags() | Qt::ItemIsUserCheckable);
    copy->setCheckState(0, Qt::Unchecked);
    CopyChildren(*child, *copy);
  }
}

void SetSubtree(QTreeWidgetItem& item, Qt::CheckState state) {
  for (int i = 0; i < item.childCount(); ++i) {
    QTreeWidgetItem* child = item.child(i);
    child->setCheckState(0, state);
    SetSubtree(*child, state);
  }
}

void Collect(const QTreeWidgetItem& item, std::vector<zentrova::MultiExportEntry>& out) {
  uint32_t value = item.data(0, kValueRole).toUInt();
  if (item.checkState(0) == Qt::Checked && value != kNoType) {
    zentrova::MultiExportEntry entry;
    entry.path = item.text(0).toStdString();
    entry.typeId = int32_t(value);
    out.push_back(std::move(entry));
  }
  for (int i = 0; i < item.childCount(); ++i) Collect(*item.child(i), out);
}

}  // namespace

COutputMultiDlg::COutputMultiDlg(const QTreeWidget& fileTree, QWidget* parent) : QDialog(parent) {
  setWindowTitle(ZTr("多文件导出"));

  tree_ = new QTreeWidget(this);
  tree_->setObjectName("tree1006");
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  // Every top-level item of the file tree is a root (there is one: the
  // game); each becomes a root here with the value 319.
  for (int i = 0; i < fileTree.topLevelItemCount(); ++i) {
    const QTreeWidgetItem* source = fileTree.topLevelItem(i);
    auto* root = new QTreeWidgetItem(tree_);
    root->setText(0, source->text(0));
    root->setData(0, kValueRole, kNoType);
    root->setFlags(root->flags() | Qt::ItemIsUserCheckable);
    root->setCheckState(0, Qt::Unchecked);
    CopyChildren(*source, *root);
  }
  tree_->expandAll();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tree_);
  layout->addLayout(MakeOkCancelRow(*this, ZTr("OK"), ZTr("Cancel")).layout);
  resize(400, 500);

  connect(tree_, &QTreeWidget::itemChanged, this, &COutputMultiDlg::OnItemChanged);
  tree_->setFocus();
}

void COutputMultiDlg::OnItemChanged(QTreeWidgetItem* item, int column) {
  if (propagating_ || item == nullptr || column != 0) return;
  propagating_ = true;
  SetSubtree(*item, item->checkState(0));
  propagating_ = false;
}

std::vector<zentrova::MultiExportEntry> COutputMultiDlg::entries() const {
  std::vector<zentrova::MultiExportEntry> result;
  for (int i = 0; i < tree_->topLevelItemCount(); ++i) Collect(*tree_->topLevelItem(i), result);
  return result;
}

}  // namespace zentrova::ui
