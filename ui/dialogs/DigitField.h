// Number fields of the dialogs: an edit that accepts digits only, and the
// range check made when the dialog is confirmed (the message names the
// range, the field gets the focus with its text selected).
#pragma once

#include <QString>
#include <cstdint>

class QLineEdit;
class QWidget;

namespace zentrova::ui {

void MakeDigitsOnly(QLineEdit& edit);

// The field's number when it lies in minimum..maximum; otherwise shows the
// message on `owner`, focuses the field and returns false.
bool CheckNumberInRange(QWidget* owner, QLineEdit& edit, uint32_t minimum, uint32_t maximum, uint32_t& value);

}  // namespace zentrova::ui
