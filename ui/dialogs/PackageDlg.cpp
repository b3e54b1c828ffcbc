/*
 * Package viewer dialog. It lists the entries of a package reader and drives the model member for
 * extraction and, when allowed, for replacement. Each action collects the indexes of the selected
 * rows, calls the model and reports a failure in a message box. It then refreshes the staged-path
 * column and the enabled state of the buttons, which the model decides. Replacements stay staged
 * until the save button is used or a Yes is given when OK is pressed. Folder and replacement-file
 * choices go through choosers that can be overridden.
 */
#include "ui/dialogs/PackageDlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "ui/Tr.h"
#include "ui/dialogs/FolderChooser.h"

namespace zentrova::ui {
namespace {

// The name column is 1 and is used as a literal. The staged column exists only when replacement is
// allowed.
constexpr int kNumberColumn = 0;
constexpr int kStagedColumn = 2;

// Uses the same static-override pattern as the folder chooser: an empty function means the real
// file dialog is used.
std::function<QString()>& ReplacementChooserOverride() {
  static std::function<QString()> chooser;
  return chooser;
}

// Turns a filter in the "description|pattern|description|pattern|" form of
// the string table into the form of the file dialog. "*.*" means every
// file, which on this system is "*" (names need not have a dot).
QString ToDialogFilter(const QString& barSeparated) {
  // Worked example: "Images|*.bmp;*.png|" splits into two parts, because the trailing empty part
  // is skipped, and becomes "Images (*.bmp *.png)". A last description without a pattern is
  // dropped by the i + 1 < size test. Several pairs are joined with ";;".
  QStringList parts = barSeparated.split(QLatin1Char('|'), Qt::SkipEmptyParts);
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString pattern = parts[i + 1];
    pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
    pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << parts[i] + QStringLiteral(" (") + pattern + QLatin1Char(')');
  }
  return filters.join(QStringLiteral(";;"));
}

// The caption of the messages that have none of their own.
QString ProgramCaption() {
  QString name = QApplication::applicationDisplayName();
  // Falls back to the fixed program name when no display name was set.
  return name.isEmpty() ? QStringLiteral("Zentrova") : name;
}

}  // namespace

void CPackageDlg::SetReplacementChooserOverride(std::function<QString()> chooser) {
  ReplacementChooserOverride() = std::move(chooser);
}

// lastFolder may be null and is handed on to ChooseOutputFolder. The model is built from the
// reader in the initializer list, so rows() and replacementAllowed() are ready before the list is
// filled.
CPackageDlg::CPackageDlg(zentrova::CFileBase& reader, bool replacementAllowed, QString* lastFolder, QWidget* parent)
    : QDialog(parent), model_(reader, replacementAllowed), lastFolder_(lastFolder) {
  setWindowTitle(ZTr("压缩包查看"));

  list_ = new QTreeWidget(this);
  list_->setObjectName("list1006");
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setAllColumnsShowFocus(true);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  QStringList headers{ZTr("序号"), ZTr("文件名")};
  // The length of the header list sets the column count. Without replacement the list has two
  // columns, and RefreshStagedColumn returns before touching kStagedColumn.
  if (model_.replacementAllowed()) headers << ZTr("替换文件名");
  list_->setColumnCount(int(headers.size()));
  list_->setHeaderLabels(headers);
  list_->headerItem()->setTextAlignment(kNumberColumn, Qt::AlignRight | Qt::AlignVCenter);
  list_->setColumnWidth(0, 50);
  list_->setColumnWidth(1, 250);
  if (model_.replacementAllowed()) list_->setColumnWidth(kStagedColumn, 200);

  // All items are added in one call, in model order, so list row i is model row i. Selection and
  // RefreshStagedColumn depend on this.
  QList<QTreeWidgetItem*> items;
  items.reserve(qsizetype(model_.rows().size()));
  for (const zentrova::PackageRow& row : model_.rows()) {
    auto* item = new QTreeWidgetItem;
    item->setText(kNumberColumn, QString::number(row.number));
    item->setTextAlignment(kNumberColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(1, QString::fromStdString(row.name));
    items.append(item);
  }
  list_->addTopLevelItems(items);

  auto makeButton = [this](const QString& text, const char* id) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(id);
    // Every side button has auto-default off, so moving the focus between them does not change
    // what Enter triggers; only OK is the default.
    button->setAutoDefault(false);
    return button;
  };
  extract_ = makeButton(ZTr("导出"), "button1007");
  extractAll_ = makeButton(ZTr("全部导出..."), "button1008");
  replace_ = makeButton(ZTr("替换..."), "button1009");
  cancelReplace_ = makeButton(ZTr("取消替换"), "button1011");
  saveReplace_ = makeButton(ZTr("保存替换"), "button1010");
  QPushButton* ok = makeButton(ZTr("OK"), "button1");
  ok->setDefault(true);
  QPushButton* cancel = makeButton(ZTr("Cancel"), "button2");

  auto* side = new QVBoxLayout;
  side->addWidget(ok);
  side->addWidget(cancel);
  side->addSpacing(12);
  side->addWidget(extract_);
  side->addWidget(extractAll_);
  side->addWidget(replace_);
  side->addWidget(cancelReplace_);
  side->addWidget(saveReplace_);
  side->addStretch(1);
  // The replacement buttons exist only where replacing is allowed.
  replace_->setVisible(model_.replacementAllowed());
  cancelReplace_->setVisible(model_.replacementAllowed());
  saveReplace_->setVisible(model_.replacementAllowed());

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(side);
  // The dialog is wider when the third column is shown.
  resize(model_.replacementAllowed() ? 680 : 480, 420);

  // OK and Cancel go to this dialog's own slots, so the unsaved-replacement prompt in accept()
  // runs.
  connect(ok, &QPushButton::clicked, this, &CPackageDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CPackageDlg::reject);
  connect(extract_, &QPushButton::clicked, this, &CPackageDlg::ExtractSelected);
  connect(extractAll_, &QPushButton::clicked, this, &CPackageDlg::ExtractAll);
  connect(replace_, &QPushButton::clicked, this, &CPackageDlg::StageReplacement);
  connect(cancelReplace_, &QPushButton::clicked, this, &CPackageDlg::CancelReplacement);
  connect(saveReplace_, &QPushButton::clicked, this, &CPackageDlg::SaveReplacement);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &CPackageDlg::UpdateButtons);
  connect(list_, &QTreeWidget::customContextMenuRequested, this, &CPackageDlg::ShowContextMenu);
  // Sets the initial button state for an empty selection.
  UpdateButtons();
}

bool CPackageDlg::savedChanges() const { return model_.saved(); }

// Returns the selected row indexes in ascending order by scanning every top-level item.
std::vector<size_t> CPackageDlg::Selection() const {
  std::vector<size_t> rows;
  const int count = list_->topLevelItemCount();
  for (int i = 0; i < count; ++i) {
    if (list_->topLevelItem(i)->isSelected()) rows.push_back(size_t(i));
  }
  return rows;
}

void CPackageDlg::UpdateButtons() {
  zentrova::PackageButtons buttons = model_.Buttons(Selection());
  extract_->setEnabled(buttons.extract);
  extractAll_->setEnabled(buttons.extractAll);
  replace_->setEnabled(buttons.replace);
  cancelReplace_->setEnabled(buttons.cancelReplace);
  saveReplace_->setEnabled(buttons.saveReplace);
}

void CPackageDlg::RefreshStagedColumn() {
  if (!model_.replacementAllowed()) return;
  const std::vector<zentrova::PackageRow>& rows = model_.rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    // Rewrites every row, so rows whose staged path is now empty are cleared as well.
    list_->topLevelItem(int(i))->setText(kStagedColumn, QString::fromStdString(model_.StagedPath(rows[i].entry)));
  }
}

void CPackageDlg::ShowContextMenu(const QPoint& position) {
  // A right-click outside any row does nothing.
  if (list_->itemAt(position) == nullptr) return;
  QMenu menu(this);
  menu.setObjectName("menuListEdit");
  QAction* all = menu.addAction(ZTr("全部选中"));
  QAction* invert = menu.addAction(ZTr("反向选择"));
  QAction* none = menu.addAction(ZTr("取消选择"));
  // The requested position is in viewport coordinates, so it is mapped from the viewport to place
  // the menu.
  QAction* chosen = menu.exec(list_->viewport()->mapToGlobal(position));
  if (chosen == all) SelectAllRows();
  if (chosen == invert) InvertSelection();
  if (chosen == none) list_->clearSelection();
  // Called explicitly because InvertSelection blocks the list's signals, so itemSelectionChanged
  // does not arrive for it.
  UpdateButtons();
}

void CPackageDlg::SelectAllRows() { list_->selectAll(); }

void CPackageDlg::InvertSelection() {
  // Blocks the list's own signals, so toggling many rows does not emit a selection change for each
  // one; ShowContextMenu refreshes once afterwards.
  const QSignalBlocker blocker(list_);
  const int count = list_->topLevelItemCount();
  for (int i = 0; i < count; ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    item->setSelected(!item->isSelected());
  }
}

void CPackageDlg::ExtractSelected() {
  std::vector<size_t> selection = Selection();
  // With no selection no folder dialog appears.
  if (selection.empty()) return;
  QString folder = ChooseOutputFolder(this, lastFolder_);
  if (folder.isEmpty()) return;
  // ChooseOutputFolder gives a folder ending in '/', and it is passed to the model as UTF-8
  // through toStdString.
  if (!model_.ExtractSelected(selection, folder.toStdString())) {
    QMessageBox::warning(this, ProgramCaption(), ZTr("导出失败!"));
  }
  UpdateButtons();
}

void CPackageDlg::ExtractAll() {
  if (model_.rows().empty()) return;
  QString folder = ChooseOutputFolder(this, lastFolder_);
  if (folder.isEmpty()) return;
  // Same flow as ExtractSelected, but an empty package returns before any folder dialog.
  if (!model_.ExtractAll(folder.toStdString())) QMessageBox::warning(this, ProgramCaption(), ZTr("导出失败!"));
  UpdateButtons();
}

QString CPackageDlg::ChooseReplacementFile() {
  if (ReplacementChooserOverride()) return ReplacementChooserOverride()();
  // Opens the file dialog with no caption and no start folder, using the single all-files filter.
  return QFileDialog::getOpenFileName(this, QString(), QString(), ToDialogFilter(ZTr("所有文件(*.*)|*.*|")));
}

void CPackageDlg::StageReplacement() {
  if (!model_.replacementAllowed()) return;
  std::vector<size_t> selection = Selection();
  // Checked before the file dialog, so the user is not asked for a file that cannot be used. The
  // model checks again and may still return NotOneRow.
  if (selection.size() != 1) {
    QMessageBox::warning(this, ProgramCaption(), ZTr("一次只能替换一个文件"));
    return;
  }
  QString path = ChooseReplacementFile();
  if (path.isEmpty()) return;
  // Staged and NotAllowed show no message. In every case the column and the buttons are refreshed
  // afterwards.
  switch (model_.Stage(selection, path.toStdString())) {
    case zentrova::StageResult::Staged:
      break;
    case zentrova::StageResult::NotOneRow:
      QMessageBox::warning(this, ProgramCaption(), ZTr("一次只能替换一个文件"));
      break;
    case zentrova::StageResult::InvalidFile:
      QMessageBox::warning(this, ProgramCaption(), ZTr("文件无效或者长度为0"));
      break;
    case zentrova::StageResult::NotAllowed:
      break;
  }
  RefreshStagedColumn();
  UpdateButtons();
}

void CPackageDlg::CancelReplacement() {
  // An empty selection passes an empty vector to the model.
  model_.CancelStaged(Selection());
  RefreshStagedColumn();
  UpdateButtons();
}

bool CPackageDlg::SaveAndReport() {
  zentrova::SaveStatus status = model_.Save();
  // NothingToSave counts as success, so there is no failure warning when nothing was staged.
  bool ok = status == zentrova::SaveStatus::Saved || status == zentrova::SaveStatus::NothingToSave;
  if (!ok) QMessageBox::warning(this, ZTr("导入"), ZTr("保存失败!"));
  RefreshStagedColumn();
  UpdateButtons();
  return ok;
}

void CPackageDlg::SaveReplacement() {
  if (!model_.replacementAllowed()) return;
  SaveAndReport();
}

void CPackageDlg::accept() {
  // The prompt appears only when replacement is allowed and the model reports something pending.
  if (model_.replacementAllowed() && model_.AnyPending()) {
    QMessageBox::StandardButton answer =
        QMessageBox::warning(this, ZTr("导入"), ZTr("替换尚未保存,现在要保存吗？"),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // Only Yes or No lets the dialog close. Cancel, or closing the message box, keeps the dialog
    // open; No closes without saving.
    if (answer != QMessageBox::Yes && answer != QMessageBox::No) return;
    if (answer == QMessageBox::Yes) SaveAndReport();
  }
  QDialog::accept();
}

}  // namespace zentrova::ui
