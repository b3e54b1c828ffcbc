// The shortcut-key dialog ("设置快捷键"): a drop-down list of commands; a
// key captured in the field is given to the selected command with "设置".
// The dialog edits a copy; the caller takes it after Accepted.
#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QString>
#include <vector>

class QComboBox;
class QKeySequenceEdit;

namespace zentrova::ui {

struct ShortcutEntry {
  int commandId = 0;
  QString caption;
  QKeySequence key;
};

class CAccelSetDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAccelSetDlg(std::vector<ShortcutEntry> entries, QWidget* parent = nullptr);
  const std::vector<ShortcutEntry>& entries() const;  // edited copy; take it only after Accepted

  // "设置": gives the captured key to the selected command; an empty key
  // shows a warning and changes nothing.
  void SetKey();

 private:
  void ShowSelected();

  std::vector<ShortcutEntry> entries_;
  QComboBox* list_ = nullptr;
  QKeySequenceEdit* keyEdit_ = nullptr;
};

}  // namespace zentrova::ui
