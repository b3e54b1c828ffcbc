// The package dialog: the entries of an open package, extraction of the
// selected or all entries, and whole-entry replacements that are staged,
// cancelled and saved.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "package/FileBase.h"
#include "package/StagedChanges.h"

class QPushButton;
class QTreeWidget;

namespace zentrova::ui {

class CPackageDlg : public QDialog {
  Q_OBJECT
 public:
  CPackageDlg(zentrova::CFileBase& reader, bool replacementAllowed, QString* lastFolder, QWidget* parent = nullptr);
  bool savedChanges() const;  // true when a save rewrote the package (the caller reopens the file)

  // The buttons' actions (public so that tests can drive them).
  void ExtractSelected();
  void ExtractAll();
  void StageReplacement();
  void CancelReplacement();
  void SaveReplacement();

  QTreeWidget* list() const { return list_; }
  zentrova::PackageReplacementModel& model() { return model_; }

  // "OK" with staged replacements asks whether to save them first;
  // "Cancel" closes without asking and the staged replacements are dropped.
  void accept() override;

  // Replaces the file-open dialog of "替换..." (tests): the function returns
  // the chosen path, or an empty string for "cancelled". An empty function
  // restores the dialog.
  static void SetReplacementChooserOverride(std::function<QString()> chooser);

 private:
  std::vector<size_t> Selection() const;
  void ShowContextMenu(const QPoint& position);
  void SelectAllRows();
  void InvertSelection();
  bool SaveAndReport();
  void UpdateButtons();
  void RefreshStagedColumn();
  QString ChooseReplacementFile();

  zentrova::PackageReplacementModel model_;
  QString* lastFolder_;
  QTreeWidget* list_ = nullptr;
  QPushButton* extract_ = nullptr;
  QPushButton* extractAll_ = nullptr;
  QPushButton* replace_ = nullptr;
  QPushButton* cancelReplace_ = nullptr;
  QPushButton* saveReplace_ = nullptr;
};

}  // namespace zentrova::ui
