// Every question the main window puts to the user goes through this one
// interface: message boxes, file and folder choosers and the modal dialogs.
// The program uses QtUserPrompts (real dialogs); tests put a replacement in
// its place that records the messages and returns scripted answers, so a
// command can run from start to end without a blocking dialog.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "output/ProcessFun_OutputMulti.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/AccelSetDlg.h"
#include "ui/dialogs/FindDlg.h"
#include "ui/dialogs/OptionDlg.h"
#include "ui/dialogs/OutputDlg.h"

class QTreeWidget;
class QWidget;

namespace zentrova {
class CFileBase;
class ProcessFunBase;
}  // namespace zentrova

namespace zentrova::app {

// A file chosen in an open or save dialog: the path (empty when cancelled)
// and the 1-based number of the filter the user had selected.
struct FileChoice {
  QString path;
  int filterIndex = 0;
};

// A file-dialog filter: the description shown ("位图文件(*.bmp)") and its
// pattern ("*.bmp").
struct FileFilter {
  QString description;
  QString pattern;
};

class UserPrompts {
 public:
  enum class Answer { Yes, No, Cancel };

  virtual ~UserPrompts() = default;

  // A message box with a warning icon and an OK button.
  virtual void Warn(QWidget* parent, const QString& caption, const QString& text) = 0;
  // A message box with a warning icon and Yes, No and Cancel.
  virtual Answer AskYesNoCancel(QWidget* parent, const QString& caption, const QString& text) = 0;

  // Folder choosers; an empty result means cancelled.
  virtual QString ChooseGameFolder(QWidget* parent, const QString& title, const QString& start) = 0;
  // The export folder chooser: starts at *lastFolder, stores the choice
  // (with a trailing '/') there and returns it.
  virtual QString ChooseOutputFolder(QWidget* parent, QString* lastFolder) = 0;

  // Open dialog for an existing file; `selectedFilter` is 1-based.
  virtual FileChoice ChooseOpenFile(QWidget* parent, const QString& caption, const std::vector<FileFilter>& filters,
                                    int selectedFilter) = 0;
  // Save dialog with the overwrite prompt; `defaultSuffix` may be empty.
  virtual FileChoice ChooseSaveFile(QWidget* parent, const QString& caption, const std::vector<FileFilter>& filters,
                                    int selectedFilter, const QString& defaultSuffix) = 0;

  // The modal dialogs. Each returns whether the user confirmed; the values
  // passed by reference are written back only then.
  virtual bool RunFind(QWidget* parent, ui::FindSettings& settings) = 0;
  virtual std::optional<uint32_t> RunGoto(QWidget* parent, uint32_t maximum, uint32_t current) = 0;
  virtual bool RunAdvancedExport(QWidget* parent, ui::AdvancedExportValues& values) = 0;
  virtual std::optional<std::vector<MultiExportEntry>> RunMultiSelect(QWidget* parent, const QTreeWidget& fileTree) = 0;
  virtual bool RunOptions(QWidget* parent, ui::ViewExportOptions& options) = 0;
  virtual bool RunShortcutKeys(QWidget* parent, std::vector<ui::ShortcutEntry>& entries) = 0;
  virtual void RunAbout(QWidget* parent, const ui::AboutLinks& links) = 0;
  // The package dialog; returns whether a save rewrote the package.
  virtual bool RunPackageDialog(QWidget* parent, CFileBase& reader, bool replacementAllowed, QString* lastFolder) = 0;
  // Runs a batch job under the progress dialog: 1 ended normally, 2 ended
  // by a file error, 0 dismissed.
  virtual int RunJob(QWidget* parent, ProcessFunBase& job) = 0;
};

// The real dialogs of the desktop program.
class QtUserPrompts : public UserPrompts {
 public:
  void Warn(QWidget* parent, const QString& caption, const QString& text) override;
  Answer AskYesNoCancel(QWidget* parent, const QString& caption, const QString& text) override;
  QString ChooseGameFolder(QWidget* parent, const QString& title, const QString& start) override;
  QString ChooseOutputFolder(QWidget* parent, QString* lastFolder) override;
  FileChoice ChooseOpenFile(QWidget* parent, const QString& caption, const std::vector<FileFilter>& filters,
                            int selectedFilter) override;
  FileChoice ChooseSaveFile(QWidget* parent, const QString& caption, const std::vector<FileFilter>& filters,
                            int selectedFilter, const QString& defaultSuffix) override;
  bool RunFind(QWidget* parent, ui::FindSettings& settings) override;
  std::optional<uint32_t> RunGoto(QWidget* parent, uint32_t maximum, uint32_t current) override;
  bool RunAdvancedExport(QWidget* parent, ui::AdvancedExportValues& values) override;
  std::optional<std::vector<MultiExportEntry>> RunMultiSelect(QWidget* parent, const QTreeWidget& fileTree) override;
  bool RunOptions(QWidget* parent, ui::ViewExportOptions& options) override;
  bool RunShortcutKeys(QWidget* parent, std::vector<ui::ShortcutEntry>& entries) override;
  void RunAbout(QWidget* parent, const ui::AboutLinks& links) override;
  bool RunPackageDialog(QWidget* parent, CFileBase& reader, bool replacementAllowed, QString* lastFolder) override;
  int RunJob(QWidget* parent, ProcessFunBase& job) override;
};

// A filter string of the classic form "description|pattern|" split in two.
FileFilter SplitFilter(const QString& classic);
// The filter list of a Qt file dialog ("description (pattern)" unless the
// description already names the pattern), one entry per filter.
QStringList QtFilterList(const std::vector<FileFilter>& filters);

}  // namespace zentrova::app
