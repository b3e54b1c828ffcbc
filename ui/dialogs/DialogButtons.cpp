/*
 * Builds the shared OK/Cancel row. A stretch pushes both buttons to the right. The buttons are
 * owned by the dialog and wired to its accept() and reject(). The caller must add the returned
 * layout to its own layout.
 */
#include "ui/dialogs/DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace zentrova::ui {

OkCancelRow MakeOkCancelRow(QDialog& dialog, const QString& okText, const QString& cancelText) {
  OkCancelRow row;
  row.layout = new QHBoxLayout;
  row.layout->addStretch(1);
  row.ok = new QPushButton(okText, &dialog);
  row.ok->setObjectName("button1");
  row.ok->setDefault(true);
  row.cancel = new QPushButton(cancelText, &dialog);
  row.cancel->setObjectName("button2");
  row.layout->addWidget(row.ok);
  row.layout->addWidget(row.cancel);
  QObject::connect(row.ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(row.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  return row;
}

}  // namespace zentrova::ui
