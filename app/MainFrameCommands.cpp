// The commands of the "选项", "帮助" and "查看" menus and the two ways of
// opening a file or folder from anywhere.
#include <QAction>
#include <QMenuBar>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "ui/Tr.h"
#include "ui/ZentrovaView.h"

namespace zentrova::app {

namespace {

// The caption of a command as the menu shows it, without the mnemonic
// marker and the key text.
QString CommandCaption(const QAction* action) {
  QString text = action->text();
  text = text.left(text.indexOf(QLatin1Char('\t')) < 0 ? text.size() : text.indexOf(QLatin1Char('\t')));
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

}  // namespace

void CMainFrame::ShowOptions() {
  ui::ViewExportOptions options;
  options.backgroundColour = backgroundColour_;
  options.showAlpha = settings_.values.showAlpha;
  options.exportFormat = settings_.values.outputType;
  options.writeInfo = settings_.values.outputInfo;
  options.checkerboard = view_->checkerboard();
  if (!prompts_->RunOptions(this, options)) return;
  const bool colourChanged = options.backgroundColour != backgroundColour_;
  backgroundColour_ = options.backgroundColour & 0x00FFFFFFu;
  settings_.values.backgroundColour = backgroundColour_;
  settings_.values.showAlpha = options.showAlpha;
  settings_.values.outputType = options.exportFormat >= 0 && options.exportFormat <= 4 ? options.exportFormat : 0;
  settings_.values.outputInfo = options.writeInfo;
  settings_.values.checkerboard = options.checkerboard;
  view_->SetCheckerboard(options.checkerboard);
  Action(cmd::kCheckerboard)->setChecked(options.checkerboard);
  // The blend happens when a frame is shown: the frame on screen keeps its
  // look until the next one, while the area around it changes at once.
  if (colourChanged) view_->viewport()->update();
}

void CMainFrame::EditShortcutKeys() {
  std::vector<ui::ShortcutEntry> entries;
  for (const ShortcutKey& key : shortcutKeys_) {
    const QAction* action = Action(key.commandId);
    const QString caption = action != nullptr ? CommandCaption(action) : QString::number(key.commandId);
    entries.push_back({key.commandId, caption, key.key});
  }
  if (!prompts_->RunShortcutKeys(this, entries)) return;
  // The keys are taken over; the command of each entry stays.
  std::vector<ShortcutKey> keys = shortcutKeys_;
  for (size_t i = 0; i < keys.size() && i < entries.size(); ++i) keys[i].key = entries[i].key;
  SetShortcutKeys(std::move(keys));
}

void CMainFrame::ShowAbout() {
  const SettingsValues& v = settings_.values;
  prompts_->RunAbout(this, ui::AboutLinks{v.downloadUrl, v.feedbackUrl, v.forumUrl, v.email});
}

void CMainFrame::OpenFileCommand() {
  const FileChoice choice =
      prompts_->ChooseOpenFile(this, ZTr("打开文件"), {SplitFilter(ZTr("所有文件(*.*)|*.*|"))}, 1);
  if (!choice.path.isEmpty()) OpenPath(choice.path);
}

void CMainFrame::OpenFolderCommand() {
  const QString folder = prompts_->ChooseGameFolder(this, ZTr("打开文件夹"), QString::fromStdString(gameFolder_));
  if (!folder.isEmpty()) OpenPath(folder);
}

void CMainFrame::ToggleCheckerboard() {
  const bool on = !view_->checkerboard();
  view_->SetCheckerboard(on);
  settings_.values.checkerboard = on;
  Action(cmd::kCheckerboard)->setChecked(on);
  // Whether the alpha is kept or blended is decided when a frame is shown.
  if (pictureCount_ > 0) ShowFrame(currentPicture_, currentFrame_);
}

void CMainFrame::ToggleFit() {
  const bool fit = !view_->fitToWindow();
  view_->SetFitToWindow(fit);
  settings_.values.fitToWindow = fit;
  Action(cmd::kZoomFit)->setChecked(fit);
}

}  // namespace zentrova::app
