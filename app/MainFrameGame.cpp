// Games, files and frames: OpenGame, opening a file of the tree, ShowFrame
// and the question about pending replacements.
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "app/CommandIds.h"
#include "app/FrameImage.h"
#include "app/FrameTexts.h"
#include "app/MainFrame.h"
#include "platform/Clock.h"
#include "platform/Folders.h"
#include "registry/GameTable.h"
#include "registry/GameTree.h"
#include "ui/LeftView.h"
#include "ui/Tr.h"
#include "ui/ZentrovaView.h"

namespace zentrova::app {

namespace {

// Types whose files take long to open: the title says so meanwhile.
bool IsSlowType(uint32_t type) {
  // The listed type ids are the ones for which OpenSelectedFile puts the waiting text in the title
  // before OpenItem runs; every other id returns false. ShowFrame or ResetFileState later replaces
  // that title.
  switch (type) {
    case 14:
    case 15:
    case 29:
    case 34:
    case 62:
    case 64:
    case 281:
    case 285:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Asks only when a source is open and has pending imports; otherwise it returns true at once. A
// Yes whose ApplyImports fails shows a warning but still returns true, so the caller goes on. Only
// Cancel leaves the switch and yields false.
bool CMainFrame::QuerySaveReplacements() {
  CGamePic* source = holder_.source.get();
  if (source == nullptr || source->pendingImports.empty()) return true;
  switch (prompts_->AskYesNoCancel(this, ZTr("导入"), ZTr("替换尚未保存,现在要保存吗？"))) {
    case UserPrompts::Answer::Yes:
      if (!source->ApplyImports()) prompts_->Warn(this, ZTr("导入"), ZTr("保存失败!"));
      return true;
    case UserPrompts::Answer::No:
      return true;
    case UserPrompts::Answer::Cancel:
      break;
  }
  return false;
}

bool CMainFrame::OpenGame(uint32_t commandId) { return OpenGameImpl(commandId, std::nullopt); }

bool CMainFrame::OpenGameInFolder(uint32_t commandId, const QString& folder) {
  // A zero id or an empty folder falls back to the stored folder. Otherwise the folder is made
  // absolute and cleaned: a relative "a/./b/" becomes "<current dir>/a/b".
  if (commandId == 0 || folder.isEmpty()) return OpenGameImpl(commandId, std::nullopt);
  return OpenGameImpl(commandId, QDir::cleanPath(QDir(folder).absolutePath()).toStdString());
}

// The body runs inside a lambda so that every early return still reaches UpdateCommandStates
// below.
bool CMainFrame::OpenGameImpl(uint32_t commandId, const std::optional<std::string>& givenFolder) {
  const bool ok = [&] {
    if (!QuerySaveReplacements()) return false;
    const auto rows = GameRows();
    // The folder of the game being left is remembered.
    if (gameIndex_ >= 0 && static_cast<size_t>(gameIndex_) < rows.size() && !gameFolder_.empty()) {
      // This store happens before the new id is checked or a folder is chosen, so it is kept even
      // when the open then fails or is cancelled.
      settings_.games().SetGameFolder(rows[static_cast<size_t>(gameIndex_)].iniKey, gameFolder_);
      settings_.SaveGameFolders();
    }
    std::string folder;
    // Closing the game empties the tree and leaves folder empty, and that empty folder is what the
    // holder receives below.
    if (commandId == 0) {
      gameIndex_ = -1;
      gameFolder_.clear();
      leftView_->Reset();
    } else {
      const int32_t index = FindGameIndex(commandId);
      // An unknown id returns before the tree, the holder or the file state are touched.
      if (index < 0) return false;
      const GameRow& row = rows[static_cast<size_t>(index)];
      if (givenFolder) {
        settings_.games().SetGameFolder(row.iniKey, *givenFolder);
        settings_.SaveGameFolders();
      }
      folder = givenFolder ? *givenFolder : settings_.games().GameFolder(row.iniKey);
      // There is neither a given folder nor a stored one for this row, so the user is asked.
      // Cancelling returns false with the old state intact.
      if (folder.empty()) {
        const QString chosen = prompts_->ChooseGameFolder(this, ZTr("请选择游戏路径"), QString());
        if (chosen.isEmpty()) return false;  // the old game, tree and picture stay
        folder = chosen.toStdString();
      }
      folder = NormalizeGameFolder(folder);
      gameIndex_ = index;
      // gameFolder_ is set again only for rows with a non-empty key. For the other rows it stays
      // empty, so the remember step skips them on the next switch. The holder still gets the
      // folder in both cases.
      gameFolder_.clear();
      leftView_->Fill(BuildGameTree(row, folder, platform::DocumentsFolder()));
      if (row.iniKey[0] != '\0') gameFolder_ = folder;
    }
    holder_.CloseSource();
    holder_.gameFolder = folder;
    currentItemPath_.clear();
    currentType_ = cmd::kNoType;
    ResetFileState();
    return true;
  }();
  UpdateCommandStates();
  return ok;
}

// All counts go to zero, so FileOpen becomes false. The view, the title and both panes are
// cleared.
void CMainFrame::ResetFileState() {
  pictureCount_ = frameCount_ = currentPicture_ = currentFrame_ = 0;
  pictureName_.clear();
  shownFrame_.reset();
  frameHeader_ = FrameHeader{};
  setWindowTitle(ProgramTitle());
  view_->SetFrame(QImage());
  SetStatusPanes(QString(), QString());
}

// gameFolder_ is set before OpenGame runs. Because gameIndex_ still names this game, OpenGame's
// remember step stores the new folder under the game's key. It then reads that folder back as the
// game's folder.
void CMainFrame::ChangeGameFolder() {
  if (gameIndex_ < 0) return;
  const GameRow& row = GameRows()[static_cast<size_t>(gameIndex_)];
  const QString chosen = prompts_->ChooseGameFolder(this, ZTr("请选择游戏路径"), QString::fromStdString(gameFolder_));
  if (chosen.isEmpty()) return;
  // The chosen folder becomes the game's folder; reopening stores it under
  // the game's key and reads it back.
  gameFolder_ = NormalizeGameFolder(chosen.toStdString());
  OpenGame(row.commandId);
}

void CMainFrame::OnFileItemSelected(const QByteArray& itemPath, uint32_t typeId) {
  OpenSelectedFile(itemPath, typeId);
  UpdateCommandStates();
}

// A cancelled question leaves the current file and frame as they were.
bool CMainFrame::OpenSelectedFile(const QByteArray& itemPath, uint32_t typeId) {
  if (!QuerySaveReplacements()) return false;
  shownFrame_.reset();
  if (IsSlowType(typeId)) setWindowTitle(ZTr("正在读取文件头信息, 请耐心等待..."));
  currentItemPath_ = itemPath;
  currentType_ = typeId;
  const uint32_t count = holder_.OpenItem(itemPath.toStdString(), static_cast<int32_t>(typeId));
  return ShowOpenedSource(count);
}

// With a count above zero, picture 0, frame 0 is shown. With zero, the state is reset and the
// holder's error text goes to pane 1, with its detail as the tooltip.
bool CMainFrame::ShowOpenedSource(uint32_t pictureCount) {
  pictureCount_ = pictureCount;
  if (pictureCount > 0) {
    ShowFrame(0, 0);
    UpdateCommandStates();
    return true;
  }
  ResetFileState();
  if (holder_.source) {
    pane1_->setText(QString::fromUtf8(holder_.source->GetErrorText()));
    pane1_->setToolTip(QString::fromStdString(holder_.source->errorDetail.ToString()));
  }
  UpdateCommandStates();
  return false;
}

// The indices are set before decoding, so they name the requested frame even when decoding fails.
// The stopwatch times only LoadFrame.
bool CMainFrame::ShowFrame(uint32_t picture, uint32_t frame) {
  shownFrame_.reset();
  currentPicture_ = picture;
  currentFrame_ = frame;

  FrameHeader header{};
  uint32_t frameCount = 0;
  std::string name;
  const platform::Stopwatch stopwatch;
  PixelBuffer pixels = holder_.LoadFrame(picture, static_cast<int32_t>(frame), header, frameCount, name);
  lastDecodeSeconds_ = static_cast<double>(stopwatch.ElapsedNanoseconds()) / 1e9;

  shownFrame_ = std::move(pixels);
  frameCount_ = frameCount;
  pictureName_ = QString::fromStdString(name);
  frameHeader_ = header;
  setWindowTitle(FrameTitle(pictureName_, picture, frame, frameCount_, pictureCount_));

  const bool shown = static_cast<bool>(shownFrame_);
  if (shown) {
    // Transparency: blended over the background colour once, now; on the
    // checkerboard the alpha is kept and the view draws the squares below.
    const bool checkerboard = settings_.values.showAlpha && view_->checkerboard();
    // The checkerboard counts only while showAlpha is on. With showAlpha on and the checkerboard
    // off, the frame is blended onto backgroundColour_. With both on, the alpha is kept. With
    // showAlpha off, no blend happens and FrameToImage gets false.
    if (settings_.values.showAlpha && !checkerboard) {
      CompositeOnBackground(frameHeader_, shownFrame_.get(), backgroundColour_);
    }
    view_->SetFrame(FrameToImage(frameHeader_, shownFrame_.get(), checkerboard));
    pane1_->setToolTip(QString());
    SetStatusPanes(QString(), FrameStatusText(frameHeader_.bmiHeader, lastDecodeSeconds_));
  } else {
    view_->SetFrame(QImage());
    const CGamePic* source = holder_.source.get();
    SetStatusPanes(source ? QString::fromUtf8(source->GetErrorText()) : QString(), QString());
    pane1_->setToolTip(source ? QString::fromStdString(source->errorDetail.ToString()) : QString());
  }
  UpdateCommandStates();
  return shown;
}

// The picture index is kept if it still fits, and the frame goes back to 0. If picture 7 was shown
// and the file now has 5 pictures, ShowOpenedSource shows picture 0 instead.
void CMainFrame::ReopenCurrentFile() {
  if (currentItemPath_.isEmpty()) return;
  const uint32_t picture = currentPicture_;
  shownFrame_.reset();
  const uint32_t count = holder_.OpenItem(currentItemPath_.toStdString(), static_cast<int32_t>(currentType_));
  pictureCount_ = count;
  if (count > 0 && picture < count) {
    ShowFrame(picture, 0);
    UpdateCommandStates();
  } else {
    ShowOpenedSource(count);
  }
}

// A path that does not exist returns false before any game changes.
bool CMainFrame::OpenPath(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return false;
  if (info.isDir()) return OpenGameInFolder(cmd::kFormatAllDetect, info.absoluteFilePath());
  // A file: its folder becomes a game of the auto-detecting row, and the
  // file is selected in the tree (or opened by its whole path when the scan
  // did not list it).
  if (!OpenGameInFolder(cmd::kFormatAllDetect, info.absolutePath())) return false;
  const QByteArray name = info.fileName().toUtf8();
  if (QTreeWidgetItem* item = leftView_->FindFileItem(name)) {
    leftView_->setCurrentItem(item);
    // The result is whether a file is open once the tree item is made current.
    return FileOpen();
  }
  // A file the scan did not list is opened by its absolute path with type id 12.
  const bool opened = OpenSelectedFile(info.absoluteFilePath().toUtf8(), 12);
  UpdateCommandStates();
  return opened;
}

}  // namespace zentrova::app
