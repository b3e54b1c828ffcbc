/*
 * Implements UserPrompts with Qt message boxes, file dialogs and the program's modal dialogs. It
 * also provides the helpers that turn classic "description|pattern|" filters into Qt name-filter
 * strings. Each Run method builds its dialog on the stack, runs it modally with exec, and maps the
 * result onto the interface's return values. The open and save choosers share RunFileDialog, which
 * converts between 1-based filter numbers and Qt's filter strings.
 */
#include "app/UserPrompts.h"

#include <QFileDialog>
#include <QMessageBox>

#include "ui/Tr.h"
#include "ui/dialogs/FolderChooser.h"
#include "ui/dialogs/OutputMultiDlg.h"
#include "ui/dialogs/PackageDlg.h"
#include "ui/dialogs/ProgressDlg.h"
#include "ui/dialogs/ViewGoto.h"

namespace zentrova::app {

FileFilter SplitFilter(const QString& classic) {
  const QStringList parts = classic.split(QLatin1Char('|'));
  FileFilter filter;
  // QStringList::value returns an empty string for a missing index. So "位图文件(*.bmp)|*.bmp|" gives
  // description and pattern, while text with no '|' gives an empty pattern instead of failing.
  filter.description = parts.value(0);
  filter.pattern = parts.value(1);
  return filter;
}

QStringList QtFilterList(const std::vector<FileFilter>& filters) {
  QStringList list;
  for (const FileFilter& filter : filters) {
    // A description that already contains '(' is taken as naming its pattern, and an empty pattern
    // has nothing to add. Otherwise "Bitmap" and "*.bmp" become "Bitmap (*.bmp)".
    if (filter.description.contains(QLatin1Char('(')) || filter.pattern.isEmpty()) {
      list << filter.description;
    } else {
      list << filter.description + QStringLiteral(" (") + filter.pattern + QLatin1Char(')');
    }
  }
  return list;
}

void QtUserPrompts::Warn(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox::warning(parent, caption, text);
}

UserPrompts::Answer QtUserPrompts::AskYesNoCancel(QWidget* parent, const QString& caption, const QString& text) {
  const auto button = QMessageBox::warning(parent, caption, text,
                                           QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
  if (button == QMessageBox::Yes) return Answer::Yes;
  if (button == QMessageBox::No) return Answer::No;
  // Any button other than Yes or No counts as Cancel.
  return Answer::Cancel;
}

QString QtUserPrompts::ChooseGameFolder(QWidget* parent, const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
}

QString QtUserPrompts::ChooseOutputFolder(QWidget* parent, QString* lastFolder) {
  return ui::ChooseOutputFolder(parent, lastFolder);
}

namespace {

FileChoice RunFileDialog(QFileDialog& dialog, const std::vector<FileFilter>& filters, int selectedFilter) {
  const QStringList list = QtFilterList(filters);
  dialog.setNameFilters(list);
  // The number is 1-based: 0, or a number past the end of the list, leaves Qt's own default
  // selection.
  if (selectedFilter >= 1 && selectedFilter <= list.size()) dialog.selectNameFilter(list.at(selectedFilter - 1));
  FileChoice choice;
  // A cancelled dialog yields the default FileChoice, with an empty path and filterIndex 0.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return choice;
  choice.path = dialog.selectedFiles().constFirst();
  // indexOf is 0-based and gives -1 when the selected string is not in the list. Adding 1 makes
  // the result 1-based, with 0 meaning not found; for example, the second filter gives 2.
  choice.filterIndex = static_cast<int>(list.indexOf(dialog.selectedNameFilter())) + 1;
  return choice;
}

}  // namespace

FileChoice QtUserPrompts::ChooseOpenFile(QWidget* parent, const QString& caption,
                                         const std::vector<FileFilter>& filters, int selectedFilter) {
  QFileDialog dialog(parent, caption);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  return RunFileDialog(dialog, filters, selectedFilter);
}

FileChoice QtUserPrompts::ChooseSaveFile(QWidget* parent, const QString& caption,
                                         const std::vector<FileFilter>& filters, int selectedFilter,
                                         const QString& defaultSuffix) {
  QFileDialog dialog(parent, caption);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (!defaultSuffix.isEmpty()) dialog.setDefaultSuffix(defaultSuffix);
  return RunFileDialog(dialog, filters, selectedFilter);
}

bool QtUserPrompts::RunFind(QWidget* parent, ui::FindSettings& settings) {
  ui::CFindDlg dialog(settings, parent);
  return dialog.exec() == QDialog::Accepted;
}

std::optional<uint32_t> QtUserPrompts::RunGoto(QWidget* parent, uint32_t maximum, uint32_t current) {
  ui::CViewGoto dialog(maximum, current, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // The number is returned as the dialog gives it. The callers check it against the range they
  // passed.
  return dialog.number();
}

bool QtUserPrompts::RunAdvancedExport(QWidget* parent, ui::AdvancedExportValues& values) {
  ui::COutputDlg dialog(values, parent);
  return dialog.exec() == QDialog::Accepted;
}

std::optional<std::vector<MultiExportEntry>> QtUserPrompts::RunMultiSelect(QWidget* parent,
                                                                           const QTreeWidget& fileTree) {
  ui::COutputMultiDlg dialog(fileTree, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.entries();
}

bool QtUserPrompts::RunOptions(QWidget* parent, ui::ViewExportOptions& options) {
  ui::COptionDlg dialog(options, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  // The options are overwritten only on accept, so a rejected dialog leaves the caller's values as
  // they were.
  options = dialog.options();
  return true;
}

bool QtUserPrompts::RunShortcutKeys(QWidget* parent, std::vector<ui::ShortcutEntry>& entries) {
  ui::CAccelSetDlg dialog(entries, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  // As with the options, the entries are replaced only when the dialog is accepted.
  entries = dialog.entries();
  return true;
}

void QtUserPrompts::RunAbout(QWidget* parent, const ui::AboutLinks& links) {
  ui::CAboutDlg dialog(links, parent);
  dialog.exec();
}

bool QtUserPrompts::RunPackageDialog(QWidget* parent, CFileBase& reader, bool replacementAllowed, QString* lastFolder) {
  ui::CPackageDlg dialog(reader, replacementAllowed, lastFolder, parent);
  // The result of exec is not used. The answer comes from savedChanges alone, not from how the
  // dialog was closed.
  dialog.exec();
  return dialog.savedChanges();
}

int QtUserPrompts::RunJob(QWidget* parent, ProcessFunBase& job) {
  ui::CProgressDlg dialog(&job, 1, parent);
  const int result = dialog.exec();
  // QDialog::Rejected is 0, so a dismissed dialog gives 0. Any other code from exec, such as 1 or
  // 2 from the progress dialog, passes through unchanged.
  return result == QDialog::Rejected ? 0 : result;
}

}  // namespace zentrova::app
