/*
 * Edits a private copy of shortcut entries. The combo box lists each entry, and the key field
 * shows the key of the selected entry. The set button stores the first chord of the captured key
 * into that entry. Changing the selection goes through ShowSelected, and SetKey is the only method
 * that changes entries_. OK and Cancel only accept or reject, and the caller reads entries()
 * afterwards.
 */
#include "ui/dialogs/AccelSetDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Tr.h"
#include "ui/dialogs/DialogButtons.h"

namespace zentrova::ui {
namespace {

// One key combination: the first chord of what the capture field holds.
// Nothing (an empty sequence) when the field holds no usable key.
QKeySequence FirstChord(const QKeySequence& sequence) {
  // Keeps only the first chord, so a captured "Ctrl+K, Ctrl+C" becomes "Ctrl+K". A key of
  // Key_unknown or 0 means nothing usable was captured, and an empty sequence is returned.
  if (sequence.isEmpty()) return {};
  QKeyCombination chord = sequence[0];
  if (chord.key() == Qt::Key_unknown || chord.key() == 0) return {};
  return QKeySequence(chord);
}

}  // namespace

CAccelSetDlg::CAccelSetDlg(std::vector<ShortcutEntry> entries, QWidget* parent)
    : QDialog(parent), entries_(std::move(entries)) {
  setWindowTitle(ZTr("设置快捷键"));

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(ZTr("菜单"), this), 0, 0);
  list_ = new QComboBox(this);
  list_->setObjectName("combo1009");
  for (const ShortcutEntry& entry : entries_) {
    // Row i of the combo box is entries_[i]; ShowSelected and SetKey depend on this mapping. An
    // entry with an empty caption is listed by its command id.
    list_->addItem(entry.caption.isEmpty() ? QString::number(entry.commandId) : entry.caption);
  }
  grid->addWidget(list_, 0, 1);
  grid->addWidget(new QLabel(ZTr("快捷键"), this), 1, 0);
  keyEdit_ = new QKeySequenceEdit(this);
  keyEdit_->setObjectName("edit1001");
  grid->addWidget(keyEdit_, 1, 1);
  auto* set = new QPushButton(ZTr("设置"), this);
  set->setObjectName("button1011");
  grid->addWidget(set, 1, 2);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  OkCancelRow buttons = MakeOkCancelRow(*this, ZTr("OK"), ZTr("Cancel"));
  // Enter inside the capture field must not end the dialog.
  buttons.ok->setDefault(false);
  // Auto-default is turned off as well, because a focused auto-default button would become the
  // default again and catch Enter.
  buttons.ok->setAutoDefault(false);
  set->setAutoDefault(false);
  layout->addLayout(buttons.layout);

  // The first addItem already made row 0 current before this connection existed, so
  // setCurrentIndex(0) emits nothing. The explicit ShowSelected call below is what fills the key
  // field at first.
  connect(list_, &QComboBox::currentIndexChanged, this, [this](int) { ShowSelected(); });
  connect(set, &QPushButton::clicked, this, &CAccelSetDlg::SetKey);
  if (!entries_.empty()) list_->setCurrentIndex(0);
  ShowSelected();
}

const std::vector<ShortcutEntry>& CAccelSetDlg::entries() const { return entries_; }

void CAccelSetDlg::ShowSelected() {
  int row = list_->currentIndex();
  // An empty list gives index -1, and the key field is cleared.
  if (row < 0 || size_t(row) >= entries_.size()) {
    keyEdit_->clear();
    return;
  }
  keyEdit_->setKeySequence(entries_[size_t(row)].key);
}

void CAccelSetDlg::SetKey() {
  QKeySequence key = FirstChord(keyEdit_->keySequence());
  int row = list_->currentIndex();
  // Both an empty capture and a missing selection give the same warning, and no entry changes.
  if (key.isEmpty() || row < 0 || size_t(row) >= entries_.size()) {
    QMessageBox::warning(this, windowTitle(), ZTr("无效的快捷键!"));
    return;
  }
  entries_[size_t(row)].key = key;
  // Shows the stored single chord, so any later chords the user typed disappear from the field.
  keyEdit_->setKeySequence(key);
}

}  // namespace zentrova::ui
