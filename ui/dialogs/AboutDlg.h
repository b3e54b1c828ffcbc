// The about dialog: program title, author line and four links.
#pragma once

#include <QDialog>
#include <QString>

namespace zentrova::ui {

struct AboutLinks {
  QString download, feedback, forum, email;
};  // from settings (placeholders)

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CAboutDlg(const AboutLinks& links, QWidget* parent = nullptr);
};

}  // namespace zentrova::ui
