/*
 * Advanced export dialog bound to an AdvancedExportValues owned by the caller. The constructor
 * fills a range field, a naming-rule field and two digit-only count fields from those values.
 * accept() checks both counts with CheckNumberInRange before writing anything. A cancelled dialog
 * or an invalid count therefore leaves the caller's values unchanged, and an invalid count keeps
 * the dialog open.
 */
#include "ui/dialogs/OutputDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Tr.h"
#include "ui/dialogs/DialogButtons.h"
#include "ui/dialogs/DigitField.h"

namespace zentrova::ui {
namespace {

// The smallest and largest minimum digit count of the picture and frame
// numbers in generated names.
constexpr uint32_t kMinDigits = 1;
// These bounds go to CheckNumberInRange, and its warning shows them to the user.
constexpr uint32_t kMaxDigits = 10;

}  // namespace

// values_ is a reference, so the caller's values must outlive the dialog.
COutputDlg::COutputDlg(AdvancedExportValues& values, QWidget* parent) : QDialog(parent), values_(values) {
  setWindowTitle(ZTr("导出"));

  auto* rangeGroup = new QGroupBox(ZTr("导出范围"), this);
  auto* rangeLayout = new QVBoxLayout(rangeGroup);
  rangeLayout->addWidget(new QLabel(ZTr("图片范围（如：1-10,12或者ALL）"), rangeGroup));
  range_ = new QLineEdit(values_.range, rangeGroup);
  range_->setObjectName("edit1001");
  rangeLayout->addWidget(range_);

  auto* nameGroup = new QGroupBox(ZTr("导出文件名"), this);
  auto* nameLayout = new QGridLayout(nameGroup);
  nameLayout->addWidget(new QLabel(ZTr("命名规则（{$PICID}和{$FRAMEID}分别代表图片和帧序号）"), nameGroup), 0, 0, 1, 2);
  rule_ = new QLineEdit(values_.rule, nameGroup);
  rule_->setObjectName("edit1003");
  nameLayout->addWidget(rule_, 1, 0, 1, 2);
  nameLayout->addWidget(new QLabel(ZTr("图片序号最小长度"), nameGroup), 2, 0);
  pictureDigits_ = new QLineEdit(QString::number(values_.pictureDigits), nameGroup);
  pictureDigits_->setObjectName("edit1008");
  MakeDigitsOnly(*pictureDigits_);
  nameLayout->addWidget(pictureDigits_, 2, 1);
  nameLayout->addWidget(new QLabel(ZTr("帧序号最小长度"), nameGroup), 3, 0);
  frameDigits_ = new QLineEdit(QString::number(values_.frameDigits), nameGroup);
  frameDigits_->setObjectName("edit1009");
  MakeDigitsOnly(*frameDigits_);
  nameLayout->addWidget(frameDigits_, 3, 1);
  auto* example = new QLabel(
      ZTr("示例：\n默认命名规则为{$PICID}-{$FRAMEID}\n当序号最小长度为1时，\n第一幅图片的第一帧的导出文件名是1-"
          "1\n当序号最小长度是2时，相应的文件名为01-01"),
      nameGroup);
  // Plain text makes the "\n" breaks and the "{$...}" placeholders show as written, instead of
  // depending on rich-text detection.
  example->setTextFormat(Qt::PlainText);
  nameLayout->addWidget(example, 4, 0, 1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rangeGroup);
  layout->addWidget(nameGroup);
  layout->addLayout(MakeOkCancelRow(*this, ZTr("确定"), ZTr("取消")).layout);

  range_->setFocus();
}

void COutputDlg::accept() {
  uint32_t pictureDigits = 0;
  uint32_t frameDigits = 0;
  // The counts are checked in field order and the first failure returns. Only one warning appears,
  // and the focus lands on the first bad field. For example, "0" in the picture field fails with
  // the 1 to 10 message, and the frame field is not checked.
  if (!CheckNumberInRange(this, *pictureDigits_, kMinDigits, kMaxDigits, pictureDigits)) return;
  if (!CheckNumberInRange(this, *frameDigits_, kMinDigits, kMaxDigits, frameDigits)) return;
  // The range and rule text are stored as typed, without any check here.
  values_.range = range_->text();
  values_.rule = rule_->text();
  values_.pictureDigits = pictureDigits;
  values_.frameDigits = frameDigits;
  QDialog::accept();
}

}  // namespace zentrova::ui
