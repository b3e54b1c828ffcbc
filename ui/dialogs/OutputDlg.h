// The advanced export dialog ("高级导出"): range, naming rule and the digit
// counts of the picture and frame numbers.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace zentrova::ui {

struct AdvancedExportValues {
  QString range = "ALL";
  QString rule = "{$PICID}-{$FRAMEID}";
  unsigned pictureDigits = 1, frameDigits = 1;
};

class COutputDlg : public QDialog {
  Q_OBJECT
 public:
  explicit COutputDlg(AdvancedExportValues& values, QWidget* parent = nullptr);  // Accepted writes back

  // OK: each digit count must be a number from 1 to 10; otherwise a message
  // names the range, the field gets the focus and the dialog stays open.
  void accept() override;

 private:
  AdvancedExportValues& values_;
  QLineEdit* range_ = nullptr;
  QLineEdit* rule_ = nullptr;
  QLineEdit* pictureDigits_ = nullptr;
  QLineEdit* frameDigits_ = nullptr;
};

}  // namespace zentrova::ui
