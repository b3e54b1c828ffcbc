// The options dialog ("选项"): background colour of the view, alpha
// display, checkerboard, export format and the information file.
#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QPushButton;
class QLabel;

namespace zentrova::ui {

struct ViewExportOptions {
  uint32_t backgroundColour = 0x00FFFFFF;  // 0x00BBGGRR
  bool showAlpha = false;
  int exportFormat = 0;  // 0 bmp, 1 png, 2 mng, 3 jpg, 4 shp
  bool writeInfo = false;
  bool checkerboard = false;  // transparency shown on a checkerboard
};

class COptionDlg : public QDialog {
  Q_OBJECT
 public:
  explicit COptionDlg(const ViewExportOptions& current, QWidget* parent = nullptr);
  ViewExportOptions options() const;

 private:
  void ChooseColour();
  void ShowColour();

  ViewExportOptions options_;
  QPushButton* colourButton_ = nullptr;
  QLabel* colourSample_ = nullptr;
  QCheckBox* alpha_ = nullptr;
  QCheckBox* checkerboard_ = nullptr;
  QComboBox* format_ = nullptr;
  QCheckBox* writeInfo_ = nullptr;
};

}  // namespace zentrova::ui
