/*
 * Provides helpers for number fields. MakeDigitsOnly limits typing to digits. CheckNumberInRange
 * parses the trimmed text and checks it against the bounds; on failure it warns, then focuses and
 * selects the field, so the caller can simply return and keep its dialog open.
 */
#include "ui/dialogs/DigitField.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "ui/Tr.h"

namespace zentrova::ui {

void MakeDigitsOnly(QLineEdit& edit) {
  // The validator is owned by the edit and is freed with it. The pattern "[0-9]*" still allows an
  // empty field, which CheckNumberInRange reports.
  edit.setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), &edit));
}

bool CheckNumberInRange(QWidget* owner, QLineEdit& edit, uint32_t minimum, uint32_t maximum, uint32_t& value) {
  QString text = edit.text().trimmed();
  bool digits = !text.isEmpty();
  for (QChar c : text) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  bool inRange = false;
  if (digits) {
    // Leading zeros aside, more than ten digits cannot be a 32-bit number.
    QString significant = text;
    while (significant.size() > 1 && significant.front() == QLatin1Char('0')) significant.remove(0, 1);
    bool ok = false;
    // A number of at most ten digits always fits in qulonglong. Longer text is not parsed and
    // leaves ok false, so "12345678901" is treated as out of range.
    qulonglong number = significant.size() <= 10 ? significant.toULongLong(&ok) : 0;
    inRange = ok && number >= minimum && number <= maximum;
    if (inRange) value = uint32_t(number);
  }
  if (inRange) return true;

  // Empty or non-digit text gets the plain "integer" message. A number outside the bounds gets the
  // message with both bounds filled in, for example 1 and 10.
  QString message = digits ? ZTr("请输入一个介于 %1 和 %2 之间的整数。")
                                 .replace(QStringLiteral("%1"), QString::number(minimum))
                                 .replace(QStringLiteral("%2"), QString::number(maximum))
                           : ZTr("请输入一个整数。");
  QMessageBox::warning(owner, owner ? owner->windowTitle() : QString(), message);
  edit.setFocus();
  edit.selectAll();
  return false;
}

}  // namespace zentrova::ui
