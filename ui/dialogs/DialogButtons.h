// The "OK" / "Cancel" row shared by the dialogs: two push buttons with the
// dialog ids 1 and 2 as object names ("button1", "button2").
#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace zentrova::ui {

struct OkCancelRow {
  QHBoxLayout* layout = nullptr;
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
};

// The buttons are wired to the dialog's accept() and reject(); "OK" is the
// default button.
OkCancelRow MakeOkCancelRow(QDialog& dialog, const QString& okText, const QString& cancelText);

}  // namespace zentrova::ui
