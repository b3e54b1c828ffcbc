/*
 * Picks an output folder with the directory dialog or, when one is set, with a process-wide
 * override function. A non-empty result is made to end in '/'. The result is stored in the
 * caller's last-folder string, which becomes the start folder of the next call.
 */
#include "ui/dialogs/FolderChooser.h"

#include <QFileDialog>
#include <QWidget>

#include "ui/Tr.h"

namespace zentrova::ui {
namespace {

std::function<QString()>& ChooserOverride() {
  // A function-local static, so one override exists for the whole process and is shared by every
  // caller.
  static std::function<QString()> chooser;
  return chooser;
}

}  // namespace

void SetFolderChooserOverride(std::function<QString()> chooser) { ChooserOverride() = std::move(chooser); }

QString ChooseOutputFolder(QWidget* parent, QString* lastFolder) {
  QString start = lastFolder != nullptr ? *lastFolder : QString();
  QString folder;
  if (ChooserOverride()) {
    folder = ChooserOverride()();
  } else {
    folder = QFileDialog::getExistingDirectory(parent, ZTr("请选择导出路径"), start,
                                               QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
  }
  // On cancel the function returns early, so *lastFolder keeps its previous value.
  if (folder.isEmpty()) return {};
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  if (lastFolder != nullptr) *lastFolder = folder;
  return folder;
}

}  // namespace zentrova::ui
