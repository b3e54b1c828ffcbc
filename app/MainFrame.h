// CMainFrame: the main window. Menu bar with the game menu, two toolbars,
// status bar with three panes, and a splitter with the file tree (CLeftView)
// and the picture view (CZentrovaView).
//
// The window holds the state of what is open: the game (its row in the game
// table and its folder), the file (the picture holder's source, its picture
// count) and the shown frame (picture and frame index, frame count, name,
// header and pixels). Every command is identified by its command id
// (CommandIds.h); its enabling rule is evaluated again after each change of
// state. Questions to the user go through UserPrompts, so tests can run any
// command with scripted answers.
#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/ShortcutKeys.h"
#include "app/UserPrompts.h"
#include "picture/FrameHeader.h"
#include "registry/PictureHolder.h"
#include "ui/dialogs/FindDlg.h"
#include "ui/dialogs/OutputDlg.h"

class QAction;
class QLabel;
class QMenu;
class QSettings;
class QSplitter;
class QToolBar;
class QToolButton;

namespace zentrova::ui {
class CLeftView;
class CZentrovaView;
}  // namespace zentrova::ui

namespace zentrova::app {

struct MainFrameOptions {
  // Where "Zentrova.ini" and the per-user store ("ZentrovaUser.ini": window
  // geometry and shortcut keys) live.
  QString settingsFolder;
  // The program's folder ("Addon.zip" is looked for there).
  QString programFolder;
  // Not owned; null uses the real dialogs.
  UserPrompts* prompts = nullptr;
};

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(const MainFrameOptions& options, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // The title shown while nothing is open.
  static QString ProgramTitle();

  // Shows the window: with the saved geometry when there is one, else
  // maximised.
  void ShowInitially();

  // --- Commands -----------------------------------------------------------
  // Runs the command when it is enabled; false when it is disabled or
  // unknown.
  bool ExecuteCommand(int id);
  bool IsCommandEnabled(int id) const;
  QAction* Action(int id) const;  // menu commands and game items
  QToolButton* SplitButton(int id) const;
  QToolBar* FileToolBar() const { return fileBar_; }
  QToolBar* BrowseToolBar() const { return browseBar_; }
  void UpdateCommandStates();

  // --- Games and files ----------------------------------------------------
  // Opens the game of a command id (0 closes the game). False when the user
  // cancelled or the id names no game.
  bool OpenGame(uint32_t commandId);
  // The same with a given folder, which is stored as the game's folder.
  bool OpenGameInFolder(uint32_t commandId, const QString& folder);
  // Opens a file or a folder from anywhere: a folder as a game of the
  // auto-detecting row, a file inside such a game of its folder.
  bool OpenPath(const QString& path);
  // Opens a file of the tree (path as the scan gave it, type id); true when
  // it holds pictures.
  bool OpenSelectedFile(const QByteArray& itemPath, uint32_t typeId);
  // After the picture holder has opened a source: shows picture 0 or resets
  // the file state (tests hand in sources of their own this way).
  bool ShowOpenedSource(uint32_t pictureCount);
  // Decodes and shows a frame; true when it was shown.
  bool ShowFrame(uint32_t picture, uint32_t frame);
  // Settles pending imports before the file, game or program changes:
  // false when the user cancelled.
  bool QuerySaveReplacements();

  // --- State --------------------------------------------------------------
  CPictureHolder& holder() { return holder_; }
  ui::CLeftView* leftView() const { return leftView_; }
  ui::CZentrovaView* view() const { return view_; }
  AppSettings& settings() { return settings_; }
  ui::FindSettings& findSettings() { return findSettings_; }
  ui::AdvancedExportValues& exportValues() { return exportValues_; }
  int32_t gameIndex() const { return gameIndex_; }
  const std::string& gameFolder() const { return gameFolder_; }
  uint32_t pictureCount() const { return pictureCount_; }
  uint32_t frameCount() const { return frameCount_; }
  uint32_t currentPicture() const { return currentPicture_; }
  uint32_t currentFrame() const { return currentFrame_; }
  const QString& pictureName() const { return pictureName_; }
  bool frameShown() const { return static_cast<bool>(shownFrame_); }
  const FrameHeader& frameHeader() const { return frameHeader_; }
  double lastDecodeSeconds() const { return lastDecodeSeconds_; }
  QString StatusPaneText(int pane) const;  // panes 1 and 2
  const std::vector<ShortcutKey>& shortcutKeys() const { return shortcutKeys_; }
  void SetShortcutKeys(std::vector<ShortcutKey> keys);
  QSettings& userStore() { return *userStore_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Window construction (MainFrame.cpp, GameMenu.cpp).
  void CreateActions();
  void CreateMenus();
  void CreateToolBars();
  void CreateStatusBar();
  QAction* MakeAction(int id, const QString& text, const QString& prompt = {});
  QToolButton* AddSplitButton(QToolBar* bar, int id, const QString& menuName, std::initializer_list<int> items);
  void BuildGameMenu(QMenu* openMenu);
  void ApplyShortcuts();
  void Dispatch(int id);

  // Games and files (MainFrameGame.cpp).
  bool OpenGameImpl(uint32_t commandId, const std::optional<std::string>& folder);
  void ResetFileState();
  void SetStatusPanes(const QString& pane1, const QString& pane2);
  void OnFileItemSelected(const QByteArray& itemPath, uint32_t typeId);
  void ChangeGameFolder();
  void ReopenCurrentFile();
  bool PackageOpen() const;
  bool FileOpen() const { return pictureCount_ > 0; }
  int TreeItemCount() const;

  // Navigation, find and go-to (MainFrameNavigation.cpp).
  void NavigatePictures(int id);
  void NavigateFrames(int id);
  void FindFirst();
  void FindNext();
  void Search(uint32_t start);
  void GotoPicture();
  void GotoFrame();

  // Import (ImportCommands.cpp).
  void ImportFrame();
  void RestoreFrame();
  void SaveImports();

  // Export and extraction (ExportCommands.cpp).
  void ExportCurrentFrame();
  void ExportCurrentPicture();
  void ExportAllPictures();
  void ExportAdvanced();
  void ExportMultiFiles();
  void Unpack();
  void PackageDialog();
  void UnpackMulti();
  QString ChooseOutputFolder();

  // Options, shortcut keys, about, view (MainFrameCommands.cpp).
  void ShowOptions();
  void EditShortcutKeys();
  void ShowAbout();
  void OpenFileCommand();
  void OpenFolderCommand();
  void ToggleCheckerboard();
  void ToggleFit();

  MainFrameOptions options_;
  std::unique_ptr<UserPrompts> ownPrompts_;
  UserPrompts* prompts_ = nullptr;
  std::unique_ptr<QSettings> userStore_;
  AppSettings settings_;

  CPictureHolder holder_;
  int32_t gameIndex_ = -1;
  std::string gameFolder_;
  QByteArray currentItemPath_;
  uint32_t currentType_ = 319;
  uint32_t pictureCount_ = 0;
  uint32_t frameCount_ = 0;
  uint32_t currentPicture_ = 0;
  uint32_t currentFrame_ = 0;
  QString pictureName_;
  FrameHeader frameHeader_{};
  PixelBuffer shownFrame_;
  double lastDecodeSeconds_ = 0;
  uint32_t backgroundColour_ = 0x00FFFFFF;  // the view reads it through a pointer
  QString lastOutputFolder_;
  ui::FindSettings findSettings_;
  ui::AdvancedExportValues exportValues_;
  std::vector<ShortcutKey> shortcutKeys_;
  bool closed_ = false;

  ui::CLeftView* leftView_ = nullptr;
  ui::CZentrovaView* view_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QToolBar* fileBar_ = nullptr;
  QToolBar* browseBar_ = nullptr;
  QLabel* readyPane_ = nullptr;
  QLabel* pane1_ = nullptr;
  QLabel* pane2_ = nullptr;
  std::map<int, QAction*> actions_;
  std::map<int, QAction*> gameActions_;
  std::map<int, QToolButton*> splitButtons_;
};

}  // namespace zentrova::app
