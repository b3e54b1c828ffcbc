// The go-to dialog ("转到"): a picture number from 1 to the picture count.
#pragma once

#include <QDialog>
#include <cstdint>

class QLineEdit;

namespace zentrova::ui {

class CViewGoto : public QDialog {
  Q_OBJECT
 public:
  CViewGoto(uint32_t maximum, uint32_t current, QWidget* parent = nullptr);  // current: 1-based number shown
  uint32_t number() const;                                                   // 1..maximum after Accepted

  // OK: a number outside 1..maximum keeps the dialog open with a message.
  void accept() override;

 private:
  uint32_t maximum_;
  uint32_t number_ = 0;
  QLineEdit* edit_ = nullptr;
};

}  // namespace zentrova::ui
