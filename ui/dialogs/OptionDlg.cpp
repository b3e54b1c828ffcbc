/*
 * Options dialog working on its own copy of ViewExportOptions. The background colour is held only
 * in that copy and changes through the colour picker. The check boxes and the format combo are
 * read back only in options(). Colours move between QColor and the stored 0x00BBGGRR integer
 * through the two helpers, and the dialog never writes anywhere itself.
 */
#include "ui/dialogs/OptionDlg.h"

#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Tr.h"
#include "ui/dialogs/DialogButtons.h"

namespace zentrova::ui {
namespace {

// The colour is kept as 0x00BBGGRR, the form the settings file splits into
// its three components.
QColor FromBgr(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

// Worked example: red 0x12, green 0x34 and blue 0x56 give 0x00563412, and FromBgr turns that back
// into the same three components. The alpha of the chosen colour is dropped.
uint32_t ToBgr(const QColor& colour) {
  return uint32_t(colour.red()) | (uint32_t(colour.green()) << 8) | (uint32_t(colour.blue()) << 16);
}

}  // namespace

COptionDlg::COptionDlg(const ViewExportOptions& current, QWidget* parent) : QDialog(parent), options_(current) {
  setWindowTitle(ZTr("设置"));

  auto* view = new QGroupBox(ZTr("图片显示"), this);
  auto* viewLayout = new QGridLayout(view);
  viewLayout->addWidget(new QLabel(ZTr("背景色:"), view), 0, 0);
  colourSample_ = new QLabel(view);
  colourSample_->setObjectName("static1018");
  colourSample_->setMinimumSize(48, 20);
  colourSample_->setFrameShape(QFrame::Box);
  // Auto-fill makes the label paint the Window role of its palette, which ShowColour sets. Without
  // it the sample would keep the default background.
  colourSample_->setAutoFillBackground(true);
  viewLayout->addWidget(colourSample_, 0, 1);
  colourButton_ = new QPushButton(ZTr("..."), view);
  colourButton_->setObjectName("button1015");
  viewLayout->addWidget(colourButton_, 0, 2);
  alpha_ = new QCheckBox(ZTr("显示alpha通道"), view);
  alpha_->setObjectName("check1014");
  alpha_->setChecked(options_.showAlpha);
  viewLayout->addWidget(alpha_, 1, 0, 1, 3);
  checkerboard_ = new QCheckBox(ZTr("以棋盘格显示透明区域"), view);
  checkerboard_->setObjectName("checkCheckerboard");
  checkerboard_->setChecked(options_.checkerboard);
  viewLayout->addWidget(checkerboard_, 2, 0, 1, 3);
  viewLayout->addWidget(new QLabel(ZTr("注：下次加载图片时生效"), view), 3, 0, 1, 3);

  auto* output = new QGroupBox(ZTr("图片导出"), this);
  auto* outputLayout = new QGridLayout(output);
  outputLayout->addWidget(new QLabel(ZTr("默认导出格式:"), output), 0, 0);
  format_ = new QComboBox(output);
  format_->setObjectName("combo1017");
  format_->addItem(ZTr("0-BMP格式"));
  format_->addItem(ZTr("1-PNG格式"));
  format_->addItem(ZTr("2-MNG格式"));
  format_->addItem(ZTr("3-JPG格式"));
  format_->addItem(ZTr("4-三国群英传SHP格式"));
  // A stored format outside 0 to 4 falls back to item 0 instead of leaving the combo at -1. The
  // item order must follow the exportFormat numbering, because options() stores the index
  // directly.
  format_->setCurrentIndex(
      options_.exportFormat >= 0 && options_.exportFormat < format_->count() ? options_.exportFormat : 0);
  outputLayout->addWidget(format_, 0, 1);
  writeInfo_ = new QCheckBox(ZTr("输出图片偏移信息到info.txt文件"), output);
  writeInfo_->setObjectName("check1016");
  writeInfo_->setChecked(options_.writeInfo);
  outputLayout->addWidget(writeInfo_, 1, 0, 1, 2);
  outputLayout->addWidget(new QLabel(ZTr("注：mng导出格式仅适用于带alpha通道的图片"), output), 2, 0, 1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view);
  layout->addWidget(output);
  layout->addLayout(MakeOkCancelRow(*this, ZTr("OK"), ZTr("Cancel")).layout);

  connect(colourButton_, &QPushButton::clicked, this, &COptionDlg::ChooseColour);
  // Paints the sample once with the incoming colour.
  ShowColour();
}

void COptionDlg::ChooseColour() {
  QColor chosen = QColorDialog::getColor(FromBgr(options_.backgroundColour), this);
  // An invalid colour means the picker was cancelled, and the stored colour stays.
  if (!chosen.isValid()) return;
  options_.backgroundColour = ToBgr(chosen);
  ShowColour();
}

void COptionDlg::ShowColour() {
  QPalette palette = colourSample_->palette();
  palette.setColor(QPalette::Window, FromBgr(options_.backgroundColour));
  colourSample_->setPalette(palette);
  // Asks for a repaint so the new palette colour shows at once.
  colourSample_->update();
}

ViewExportOptions COptionDlg::options() const {
  // Starts from options_ so the background colour, which no widget holds, is carried into the
  // result.
  ViewExportOptions result = options_;
  result.showAlpha = alpha_->isChecked();
  result.checkerboard = checkerboard_->isChecked();
  result.exportFormat = format_->currentIndex();
  result.writeInfo = writeInfo_->isChecked();
  return result;
}

}  // namespace zentrova::ui
