/*
 * Find dialog bound to a FindSettings owned by the caller. The constructor copies the settings
 * into the controls. accept() writes all four values back before closing, so a cancelled dialog
 * leaves the settings unchanged. Checking the regular-expression box disables the fuzzy box.
 */
#include "ui/dialogs/FindDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/Tr.h"
#include "ui/dialogs/DialogButtons.h"

namespace zentrova::ui {

// settings_ is a reference, so the caller's FindSettings must outlive the dialog.
CFindDlg::CFindDlg(FindSettings& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
  setWindowTitle(ZTr("查找"));

  pattern_ = new QLineEdit(settings_.pattern, this);
  pattern_->setObjectName("edit1001");
  fuzzy_ = new QCheckBox(ZTr("模糊查询"), this);
  fuzzy_->setObjectName("check1003");
  fuzzy_->setChecked(settings_.fuzzy);
  caseSensitive_ = new QCheckBox(ZTr("区分大小写"), this);
  caseSensitive_->setObjectName("check1005");
  caseSensitive_->setChecked(settings_.caseSensitive);
  regex_ = new QCheckBox(ZTr("正则表达式"), this);
  regex_->setObjectName("check1004");
  regex_->setChecked(settings_.regex);

  auto* options = new QHBoxLayout;
  options->addWidget(fuzzy_);
  options->addWidget(caseSensitive_);
  options->addWidget(regex_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pattern_);
  layout->addLayout(options);
  layout->addLayout(MakeOkCancelRow(*this, ZTr("OK"), ZTr("Cancel")).layout);

  connect(regex_, &QCheckBox::toggled, this, [this](bool) { UpdateFuzzy(); });
  // Called once directly so that a stored regex setting disables fuzzy from the start; toggled
  // fires only on later changes.
  UpdateFuzzy();
  // Selecting the old pattern lets the first keystroke replace it.
  pattern_->selectAll();
  pattern_->setFocus();
}

// Disabling does not uncheck the box: a fuzzy flag that is already checked stays checked, and
// accept() writes it back even while regex is on.
void CFindDlg::UpdateFuzzy() { fuzzy_->setEnabled(!regex_->isChecked()); }

void CFindDlg::accept() {
  settings_.pattern = pattern_->text();
  settings_.fuzzy = fuzzy_->isChecked();
  settings_.regex = regex_->isChecked();
  settings_.caseSensitive = caseSensitive_->isChecked();
  QDialog::accept();
}

}  // namespace zentrova::ui
