// The find dialog ("查找"): pattern, fuzzy match, regular expression and
// case sensitivity. A regular expression excludes the fuzzy match.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;

namespace zentrova::ui {

struct FindSettings {
  QString pattern;
  bool fuzzy = false;
  bool regex = false;
  bool caseSensitive = false;
};

class CFindDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CFindDlg(FindSettings& settings, QWidget* parent = nullptr);  // Accepted writes back

  void accept() override;

 private:
  void UpdateFuzzy();

  FindSettings& settings_;
  QLineEdit* pattern_ = nullptr;
  QCheckBox* fuzzy_ = nullptr;
  QCheckBox* regex_ = nullptr;
  QCheckBox* caseSensitive_ = nullptr;
};

}  // namespace zentrova::ui
