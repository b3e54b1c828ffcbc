/*
 * Asks for a 1-based number, prefilled with the current one, and closes only when the typed value
 * passes the range check against 1..maximum; only then does number() change.
 */
#include "ui/dialogs/ViewGoto.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/Tr.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/DigitField.h"

namespace zentrova::ui {

CViewGoto::CViewGoto(uint32_t maximum, uint32_t current, QWidget* parent)
    : QDialog(parent), maximum_(maximum), number_(current) {
  setWindowTitle(ZTr("浏览"));

  // For maximum 120 the label ends with "1-120".
  auto* label = new QLabel(ZTr("序号（1-%d）：").replace(QStringLiteral("%d"), QString::number(maximum_)), this);
  label->setObjectName("static1002");
  edit_ = new QLineEdit(QString::number(current), this);
  edit_->setObjectName("edit1001");
  MakeDigitsOnly(*edit_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(edit_);
  layout->addLayout(MakeOkCancelRow(*this, ZTr("OK"), ZTr("Cancel")).layout);

  // Selecting the text lets the first keystroke replace the prefilled number.
  edit_->selectAll();
  edit_->setFocus();
}

uint32_t CViewGoto::number() const { return number_; }

void CViewGoto::accept() {
  uint32_t value = 0;
  // When the check fails the dialog stays open and number_ is left unchanged.
  if (!CheckNumberInRange(this, *edit_, 1, maximum_, value)) return;
  number_ = value;
  QDialog::accept();
}

}  // namespace zentrova::ui
