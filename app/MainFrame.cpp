/*
 * Builds the main window, with its actions, menus, toolbars and status bar and a splitter holding
 * the file tree and the picture view. Every command follows one path: triggering an action calls
 * ExecuteCommand, which checks IsCommandEnabled, runs Dispatch and then refreshes the enabled
 * state of the actions in actions_. The constructor runs in a fixed order: status bar, actions,
 * menus (which add the actions), toolbars, and then shortcuts once every action exists.
 * Zentrova.ini is loaded in the constructor and written back in closeEvent, with the per-user
 * store that holds shortcuts, geometry and toolbar state. A drop opens the first local file it
 * carries.
 */
#include "app/MainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "app/CommandIds.h"
#include "registry/GameTable.h"
#include "ui/LeftView.h"
#include "ui/Tr.h"
#include "ui/ZentrovaView.h"

namespace zentrova::app {

namespace {

// The per-user store lies in the same settings folder as Zentrova.ini and is read and written as a
// QSettings INI file. It holds the shortcuts and the window layout under the keys below.
constexpr const char* kUserStoreName = "ZentrovaUser.ini";
constexpr const char* kGeometryKey = "Window/Geometry";
constexpr const char* kWindowStateKey = "Window/State";

// Adds a trailing '/' so that file names can be appended directly: "C:/game" becomes "C:/game/".
// An empty folder stays empty.
QString WithSlash(QString folder) {
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder;
}

}  // namespace

QString CMainFrame::ProgramTitle() { return ZTr("Zentrova 3.0 beta (Build 719) by Ostrel"); }

CMainFrame::CMainFrame(const MainFrameOptions& options, QWidget* parent)
    : QMainWindow(parent),
      options_(options),
      settings_(QDir(options.settingsFolder).filePath(QStringLiteral("Zentrova.ini")).toStdString()) {
  // Prompts can be passed in through the options. Otherwise the frame creates and owns a
  // QtUserPrompts, and prompts_ points to whichever one is used.
  if (options_.prompts == nullptr) {
    ownPrompts_ = std::make_unique<QtUserPrompts>();
    prompts_ = ownPrompts_.get();
  } else {
    prompts_ = options_.prompts;
  }
  userStore_ = std::make_unique<QSettings>(QDir(options.settingsFolder).filePath(QLatin1String(kUserStoreName)),
                                           QSettings::IniFormat);
  setObjectName(QStringLiteral("MainFrame"));
  setWindowTitle(ProgramTitle());
  setAcceptDrops(true);

  // Menus and toolbars add existing actions, so CreateActions must run first. ApplyShortcuts must
  // come after CreateMenus, whose BuildGameMenu creates the game actions that shortcuts may also
  // name.
  CreateStatusBar();
  CreateActions();
  CreateMenus();
  CreateToolBars();
  shortcutKeys_ = LoadShortcutKeys(*userStore_);
  ApplyShortcuts();

  holder_.programFolder = WithSlash(options.programFolder).toStdString();

  // The settings are loaded before the view is made, because the view takes the checkerboard and
  // fit flags from them.
  settings_.Load();
  backgroundColour_ = settings_.values.backgroundColour;
  lastOutputFolder_ = QString::fromStdString(settings_.values.lastOutputPath);

  splitter_ = new QSplitter(Qt::Horizontal, this);
  leftView_ = new ui::CLeftView(splitter_);
  leftView_->setObjectName(QStringLiteral("LeftView"));
  view_ = new ui::CZentrovaView(splitter_);
  view_->setObjectName(QStringLiteral("ZentrovaView"));
  // The view gets the address of backgroundColour_ rather than a copy, and closeEvent stores that
  // member's value back into the settings.
  view_->SetBackgroundColour(&backgroundColour_);
  view_->SetCheckerboard(settings_.values.checkerboard);
  view_->SetFitToWindow(settings_.values.fitToWindow);
  splitter_->addWidget(leftView_);
  splitter_->addWidget(view_);
  // Only the view stretches, so the tree keeps its width when the window is resized.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({200, 100});
  setCentralWidget(splitter_);

  connect(leftView_, &ui::CLeftView::fileSelected, this, [this](QTreeWidgetItem* item) {
    OnFileItemSelected(ui::CLeftView::ItemPath(item), ui::CLeftView::ItemValue(item));
  });
  // These actions were made checkable in CreateActions; here their check marks follow the loaded
  // settings.
  Action(cmd::kCheckerboard)->setChecked(settings_.values.checkerboard);
  Action(cmd::kZoomFit)->setChecked(settings_.values.fitToWindow);
  // Nothing is open yet, so only the commands that do not need an open file end up enabled.
  UpdateCommandStates();
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::ShowInitially() {
  const QByteArray geometry = userStore_->value(QLatin1String(kGeometryKey)).toByteArray();
  // A stored geometry that restores successfully is shown at normal size with its saved toolbar
  // state. With no stored geometry, or one that fails to restore, the window opens maximised.
  if (!geometry.isEmpty() && restoreGeometry(geometry)) {
    restoreState(userStore_->value(QLatin1String(kWindowStateKey)).toByteArray());
    show();
  } else {
    showMaximized();
  }
}

// Each action carries its id as data and is named "command<id>". Triggering it goes through
// ExecuteCommand, so menus, toolbar buttons and shortcuts share the enabled check.
QAction* CMainFrame::MakeAction(int id, const QString& text, const QString& prompt) {
  auto* action = new QAction(text, this);
  action->setData(id);
  action->setObjectName(QStringLiteral("command%1").arg(id));
  if (!prompt.isEmpty()) action->setStatusTip(prompt);
  connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
  actions_[id] = action;
  return action;
}

void CMainFrame::CreateActions() {
  using namespace cmd;
  MakeAction(kOpenFile, ZTr("打开文件..."), ZTr("打开任意图片或数据文件，按内容识别格式"));
  MakeAction(kOpenFolder, ZTr("打开文件夹..."), ZTr("列出文件夹中的全部文件，按内容识别格式"));
  MakeAction(kCloseGame, ZTr("关闭(&C)"), ZTr("关闭文件"));
  MakeAction(kChangeGameFolder, ZTr("更改游戏路径..."));
  MakeAction(kExit, ZTr("退出(&X)"));

  MakeAction(kNextPicture, ZTr("+1"), ZTr("浏览下一张图片"));
  MakeAction(kNext10Pictures, ZTr("+10"), ZTr("浏览下十张图片"));
  MakeAction(kNext100Pictures, ZTr("+100"), ZTr("浏览下百张图片"));
  MakeAction(kPrevPicture, ZTr("-1"), ZTr("浏览上一张图片"));
  MakeAction(kPrev10Pictures, ZTr("-10"), ZTr("浏览上十张图片"));
  MakeAction(kPrev100Pictures, ZTr("-100"), ZTr("浏览上百张图片"));
  MakeAction(kFirstPicture, ZTr("Start"), ZTr("浏览第一张图片"));
  MakeAction(kLastPicture, ZTr("End"), ZTr("浏览最后一张图片"));
  MakeAction(kGotoPicture, ZTr("转到图片..."), ZTr("浏览指定图片"));
  MakeAction(kNextFrame, ZTr("NextFrame"), ZTr("浏览下一帧图片"));
  MakeAction(kPrevFrame, ZTr("PrevFrame"), ZTr("浏览上一帧图片"));
  MakeAction(kNext10Frames, ZTr("NextFrame10"), ZTr("浏览下十帧图片"));
  MakeAction(kPrev10Frames, ZTr("PrevFrame10"), ZTr("浏览上十帧图片"));
  MakeAction(kNext100Frames, ZTr("NextFrame100"), ZTr("浏览下百帧图片"));
  MakeAction(kPrev100Frames, ZTr("PrevFrame100"), ZTr("浏览上百帧图片"));
  MakeAction(kFirstFrame, ZTr("第一帧"), ZTr("浏览第一帧图片"));
  MakeAction(kLastFrame, ZTr("最后一帧"), ZTr("浏览最后一帧图片"));
  MakeAction(kGotoFrame, ZTr("转到帧..."), ZTr("浏览指定帧"));

  MakeAction(kFind, ZTr("查找(&F)..."));
  MakeAction(kFindNext, ZTr("查找下一个(&N)"));

  MakeAction(kImport, ZTr("导入(&I)..."), ZTr("替换当前图片"));
  MakeAction(kRestoreImport, ZTr("还原(&R)"), ZTr("取消替换当前图片"));
  MakeAction(kSaveImports, ZTr("保存(&S)"), ZTr("更新文件"));

  MakeAction(kExportFrame, ZTr("当前帧(&F)"), ZTr("导出当前帧"));
  MakeAction(kExportPicture, ZTr("当前图片(&P)"), ZTr("导出当前图片"));
  MakeAction(kExportAll, ZTr("全部图片(&A)"), ZTr("导出所有图片（包括所有帧）"));
  MakeAction(kExportAdvanced, ZTr("高级..."));
  MakeAction(kExportMulti, ZTr("多文件导出..."));

  MakeAction(kUnpack, ZTr("解包..."), ZTr("将当前文件解压到指定目录"));
  MakeAction(kPackageDialog, ZTr("高级..."));
  MakeAction(kUnpackMulti, ZTr("批量解包..."));
  MakeAction(kJoinImages, ZTr("拼接图像..."));
  MakeAction(kSplitImage, ZTr("分割图像..."));

  // The toolbar and status-bar toggles start checked, matching bars that are visible at start.
  QAction* toolbars = MakeAction(kToggleToolbars, ZTr("工具栏(&T)"));
  toolbars->setCheckable(true);
  toolbars->setChecked(true);
  QAction* statusBarAction = MakeAction(kToggleStatusBar, ZTr("状态栏(&S)"));
  statusBarAction->setCheckable(true);
  statusBarAction->setChecked(true);
  MakeAction(kPropertyWindow, ZTr("属性窗口(&P)"), ZTr("显示属性窗口"));
  MakeAction(kZoomIn, ZTr("放大"), ZTr("放大显示图片"));
  MakeAction(kZoomOut, ZTr("缩小"), ZTr("缩小显示图片"));
  MakeAction(kZoomActual, ZTr("原始大小"), ZTr("按原始大小显示图片"));
  // The check state of these two actions is set later from the loaded settings, in the
  // constructor.
  MakeAction(kZoomFit, ZTr("适应窗口"), ZTr("缩放图片以适应窗口"))->setCheckable(true);
  MakeAction(kCheckerboard, ZTr("棋盘格背景"), ZTr("在棋盘格上显示透明区域"))->setCheckable(true);

  MakeAction(kShortcutKeys, ZTr("快捷键(A)..."));
  MakeAction(kOptions, ZTr("设置..."));
  MakeAction(kAbout, ZTr("关于 Zentrova(&A)..."));
}

void CMainFrame::CreateMenus() {
  using namespace cmd;
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("菜单"));
  bar->setWindowTitle(ZTr("菜单"));

  QMenu* file = bar->addMenu(ZTr("文件(&F)"));
  QMenu* open = file->addMenu(ZTr("打开"));
  open->setObjectName(QStringLiteral("OpenMenu"));
  BuildGameMenu(open);
  file->addAction(Action(kOpenFile));
  file->addAction(Action(kOpenFolder));
  file->addSeparator();
  file->addAction(Action(kCloseGame));
  file->addAction(Action(kChangeGameFolder));
  file->addSeparator();
  file->addAction(Action(kExit));

  QMenu* browse = bar->addMenu(ZTr("浏览(&V)"));
  for (int id : {kNextPicture, kNext10Pictures, kNext100Pictures, kPrevPicture, kPrev10Pictures, kPrev100Pictures,
                 kFirstPicture, kLastPicture, kGotoPicture}) {
    browse->addAction(Action(id));
  }
  browse->addSeparator();
  for (int id : {kNextFrame, kPrevFrame, kNext10Frames, kPrev10Frames, kNext100Frames, kPrev100Frames, kFirstFrame,
                 kLastFrame, kGotoFrame}) {
    browse->addAction(Action(id));
  }

  QMenu* search = bar->addMenu(ZTr("搜索(&S)"));
  search->addAction(Action(kFind));
  search->addAction(Action(kFindNext));

  QMenu* import = bar->addMenu(ZTr("导入(&I)"));
  import->addAction(Action(kImport));
  import->addAction(Action(kRestoreImport));
  import->addAction(Action(kSaveImports));

  QMenu* exportMenu = bar->addMenu(ZTr("导出(&E)"));
  for (int id : {kExportFrame, kExportPicture, kExportAll, kExportAdvanced, kExportMulti}) {
    exportMenu->addAction(Action(id));
  }

  QMenu* addon = bar->addMenu(ZTr("(&A)ddon"));
  QMenu* package = addon->addMenu(ZTr("压缩包操作"));
  package->addAction(Action(kUnpack));
  package->addAction(Action(kPackageDialog));
  package->addAction(Action(kUnpackMulti));
  addon->addAction(Action(kJoinImages));
  addon->addAction(Action(kSplitImage));

  QMenu* view = bar->addMenu(ZTr("查看(&W)"));
  view->addAction(Action(kToggleToolbars));
  view->addAction(Action(kToggleStatusBar));
  view->addAction(Action(kPropertyWindow));
  view->addSeparator();
  for (int id : {kZoomIn, kZoomOut, kZoomActual, kZoomFit, kCheckerboard}) view->addAction(Action(id));

  QMenu* options = bar->addMenu(ZTr("选项(&O)"));
  options->addAction(Action(kShortcutKeys));
  options->addAction(Action(kOptions));

  QMenu* help = bar->addMenu(ZTr("帮助(&H)"));
  help->addAction(Action(kAbout));
}

// Clicking the button runs the action for id, and its arrow opens a menu of the listed step sizes.
// The button is recorded in splitButtons_ for SplitButton to find.
QToolButton* CMainFrame::AddSplitButton(QToolBar* bar, int id, const QString& menuName,
                                        std::initializer_list<int> items) {
  auto* menu = new QMenu(bar);
  menu->setObjectName(menuName);
  for (int item : items) menu->addAction(Action(item));
  auto* button = new QToolButton(bar);
  button->setObjectName(QStringLiteral("button%1").arg(id));
  button->setDefaultAction(Action(id));
  button->setMenu(menu);
  button->setPopupMode(QToolButton::MenuButtonPopup);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->addWidget(button);
  splitButtons_[id] = button;
  return button;
}

void CMainFrame::CreateToolBars() {
  using namespace cmd;
  // The icons come from the current style and are set on the shared actions, so the menus show
  // them as well.
  QStyle* s = style();
  Action(kExportPicture)->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
  Action(kExportAll)->setIcon(s->standardIcon(QStyle::SP_DirIcon));
  Action(kPrevPicture)->setIcon(s->standardIcon(QStyle::SP_ArrowLeft));
  Action(kNextPicture)->setIcon(s->standardIcon(QStyle::SP_ArrowRight));
  Action(kFirstPicture)->setIcon(s->standardIcon(QStyle::SP_MediaSkipBackward));
  Action(kLastPicture)->setIcon(s->standardIcon(QStyle::SP_MediaSkipForward));
  Action(kPrevFrame)->setIcon(s->standardIcon(QStyle::SP_MediaSeekBackward));
  Action(kNextFrame)->setIcon(s->standardIcon(QStyle::SP_MediaSeekForward));
  Action(kFirstFrame)->setIcon(s->standardIcon(QStyle::SP_ArrowUp));
  Action(kLastFrame)->setIcon(s->standardIcon(QStyle::SP_ArrowDown));

  fileBar_ = addToolBar(ZTr("文件"));
  fileBar_->setObjectName(QStringLiteral("FileToolBar"));
  fileBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  fileBar_->addAction(Action(kExportPicture));
  fileBar_->addAction(Action(kExportAll));

  browseBar_ = addToolBar(ZTr("浏览"));
  browseBar_->setObjectName(QStringLiteral("BrowseToolBar"));
  browseBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  AddSplitButton(browseBar_, kPrevPicture, QStringLiteral("ViewPrev"),
                 {kPrevPicture, kPrev10Pictures, kPrev100Pictures});
  AddSplitButton(browseBar_, kNextPicture, QStringLiteral("ViewNext"),
                 {kNextPicture, kNext10Pictures, kNext100Pictures});
  browseBar_->addSeparator();
  browseBar_->addAction(Action(kFirstPicture));
  browseBar_->addAction(Action(kLastPicture));
  browseBar_->addSeparator();
  AddSplitButton(browseBar_, kPrevFrame, QStringLiteral("ViewPrevFrame"), {kPrevFrame, kPrev10Frames, kPrev100Frames});
  AddSplitButton(browseBar_, kNextFrame, QStringLiteral("ViewNextFrame"), {kNextFrame, kNext10Frames, kNext100Frames});
  browseBar_->addSeparator();
  browseBar_->addAction(Action(kFirstFrame));
  browseBar_->addAction(Action(kLastFrame));
}

void CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  // Pane 0: the message pane (command prompts; "就绪" when idle).
  readyPane_ = new QLabel(ZTr("就绪"), bar);
  readyPane_->setObjectName(QStringLiteral("pane0"));
  bar->addWidget(readyPane_, 1);
  // Pane 1: the error text of a picture that failed to show.
  pane1_ = new QLabel(bar);
  pane1_->setObjectName(QStringLiteral("pane1"));
  pane1_->setFixedWidth(250);
  bar->addPermanentWidget(pane1_);
  // Pane 2: the frame line, stretching.
  pane2_ = new QLabel(bar);
  pane2_->setObjectName(QStringLiteral("pane2"));
  pane2_->setMinimumWidth(100);
  bar->addPermanentWidget(pane2_, 1);
}

// Pane 0 shows a temporary status message while one is set, and otherwise the text of the ready
// label.
QString CMainFrame::StatusPaneText(int pane) const {
  if (pane == 1) return pane1_->text();
  if (pane == 2) return pane2_->text();
  return statusBar()->currentMessage().isEmpty() ? readyPane_->text() : statusBar()->currentMessage();
}

void CMainFrame::SetStatusPanes(const QString& pane1, const QString& pane2) {
  pane1_->setText(pane1);
  pane2_->setText(pane2);
}

QAction* CMainFrame::Action(int id) const {
  if (auto it = actions_.find(id); it != actions_.end()) return it->second;
  if (auto it = gameActions_.find(id); it != gameActions_.end()) return it->second;
  return nullptr;
}

QToolButton* CMainFrame::SplitButton(int id) const {
  auto it = splitButtons_.find(id);
  return it == splitButtons_.end() ? nullptr : it->second;
}

void CMainFrame::SetShortcutKeys(std::vector<ShortcutKey> keys) {
  shortcutKeys_ = std::move(keys);
  ApplyShortcuts();
}

void CMainFrame::ApplyShortcuts() {
  // Clears the shortcuts in actions_ first, so keys removed from the list stop working. The game
  // actions are not part of this loop.
  for (auto& [id, action] : actions_) action->setShortcut(QKeySequence());
  for (const ShortcutKey& entry : shortcutKeys_) {
    // Entries whose command id has no action are skipped.
    if (QAction* action = Action(entry.commandId)) action->setShortcut(entry.key);
  }
}

int CMainFrame::TreeItemCount() const { return leftView_->ItemCount(); }

bool CMainFrame::PackageOpen() const {
  // GetPackageReader is not const, hence the cast. Only whether a reader with an open file exists
  // is used.
  CFileBase* reader = const_cast<CPictureHolder&>(holder_).GetPackageReader();
  return reader != nullptr && reader->file != nullptr;
}

bool CMainFrame::IsCommandEnabled(int id) const {
  using namespace cmd;
  const CGamePic* source = holder_.source.get();
  // SupportsImport is called through a cast because source is const here.
  const bool supportsImport = source != nullptr && const_cast<CGamePic*>(source)->SupportsImport();
  const auto picture = static_cast<int32_t>(currentPicture_);
  const auto frame = static_cast<int32_t>(currentFrame_);
  switch (id) {
    case kCloseGame:
      // A negative gameIndex_ means no game is open.
      return gameIndex_ >= 0;
    case kChangeGameFolder:
      // The game folder can be changed only for game rows with a non-empty ini key.
      return gameIndex_ >= 0 && GameRows()[static_cast<size_t>(gameIndex_)].iniKey[0] != '\0';
    case kFirstPicture:
    case kLastPicture:
    case kNextPicture:
    case kPrevPicture:
    case kNext10Pictures:
    case kNext100Pictures:
    case kPrev10Pictures:
    case kPrev100Pictures:
    case kGotoPicture:
      return FileOpen();
    case kFirstFrame:
    case kLastFrame:
    case kNextFrame:
    case kPrevFrame:
    case kNext10Frames:
    case kPrev10Frames:
    case kNext100Frames:
    case kPrev100Frames:
    case kGotoFrame:
      // Frame navigation needs at least two frames, so a picture of one frame disables all nine
      // frame commands.
      return frameCount_ > 1;
    case kFind:
      return PackageOpen();
    case kFindNext:
      return PackageOpen() && !findSettings_.pattern.isEmpty();
    case kImport:
      // Import needs a shown frame that has no pending replacement yet; restoring requires one to
      // exist.
      return supportsImport && FileOpen() && frameShown() && !source->HasPendingImport(picture, frame);
    case kRestoreImport:
      return supportsImport && FileOpen() && source->HasPendingImport(picture, frame);
    case kSaveImports:
      // Saving looks at the whole pending list, not only the shown frame.
      return supportsImport && !source->pendingImports.empty();
    case kExportFrame:
      return frameShown();
    case kExportPicture:
      // A picture of several frames can be exported even when its current frame is not shown.
      return frameShown() || frameCount_ > 1;
    case kExportAll:
    case kExportAdvanced:
      return FileOpen();
    case kExportMulti:
    case kUnpackMulti:
      // Both commands need more than one item in the file tree.
      return TreeItemCount() > 1;
    case kUnpack:
    case kPackageDialog:
      return PackageOpen();
    case kJoinImages:
    case kSplitImage:
    case kPropertyWindow:
      return false;
    case kOpenFile:
    case kOpenFolder:
    case kExit:
    case kToggleToolbars:
    case kToggleStatusBar:
    case kZoomIn:
    case kZoomOut:
    case kZoomActual:
    case kZoomFit:
    case kCheckerboard:
    case kShortcutKeys:
    case kOptions:
    case kAbout:
      return true;
    default:
      return gameActions_.count(id) != 0;  // game commands are always enabled
  }
}

// Updates only the actions in actions_. The game actions keep the enabled state they were created
// with.
void CMainFrame::UpdateCommandStates() {
  for (auto& [id, action] : actions_) action->setEnabled(IsCommandEnabled(id));
}

bool CMainFrame::ExecuteCommand(int id) {
  // Unknown ids and disabled commands return false without running anything.
  if (Action(id) == nullptr || !IsCommandEnabled(id)) return false;
  Dispatch(id);
  // The states are refreshed after every command, because most commands change what is open or
  // shown.
  UpdateCommandStates();
  return true;
}

void CMainFrame::Dispatch(int id) {
  using namespace cmd;
  switch (id) {
    case kOpenFile:
      OpenFileCommand();
      return;
    case kOpenFolder:
      OpenFolderCommand();
      return;
    case kCloseGame:
      // Closing is opening game 0, the same call closeEvent uses to leave the current game.
      OpenGame(0);
      return;
    case kChangeGameFolder:
      ChangeGameFolder();
      return;
    case kExit:
      close();
      return;
    case kFirstPicture:
    case kLastPicture:
    case kNextPicture:
    case kPrevPicture:
    case kNext10Pictures:
    case kNext100Pictures:
    case kPrev10Pictures:
    case kPrev100Pictures:
      NavigatePictures(id);
      return;
    case kFirstFrame:
    case kLastFrame:
    case kNextFrame:
    case kPrevFrame:
    case kNext10Frames:
    case kPrev10Frames:
    case kNext100Frames:
    case kPrev100Frames:
      NavigateFrames(id);
      return;
    case kGotoPicture:
      GotoPicture();
      return;
    case kGotoFrame:
      GotoFrame();
      return;
    case kFind:
      FindFirst();
      return;
    case kFindNext:
      FindNext();
      return;
    case kImport:
      ImportFrame();
      return;
    case kRestoreImport:
      RestoreFrame();
      return;
    case kSaveImports:
      SaveImports();
      return;
    case kExportFrame:
      ExportCurrentFrame();
      return;
    case kExportPicture:
      ExportCurrentPicture();
      return;
    case kExportAll:
      ExportAllPictures();
      return;
    case kExportAdvanced:
      ExportAdvanced();
      return;
    case kExportMulti:
      ExportMultiFiles();
      return;
    case kUnpack:
      Unpack();
      return;
    case kPackageDialog:
      PackageDialog();
      return;
    case kUnpackMulti:
      UnpackMulti();
      return;
    case kToggleToolbars: {
      // Flip from the bars' own state, so the command works the same from
      // the menu (which toggles the check first) and from ExecuteCommand.
      const bool visible = fileBar_->isHidden();
      fileBar_->setVisible(visible);
      browseBar_->setVisible(visible);
      Action(id)->setChecked(visible);
      return;
    }
    case kToggleStatusBar: {
      const bool visible = statusBar()->isHidden();
      statusBar()->setVisible(visible);
      Action(id)->setChecked(visible);
      return;
    }
    case kZoomIn:
      view_->ZoomIn();
      // Any manual zoom clears the check mark of fit-to-window.
      Action(kZoomFit)->setChecked(false);
      return;
    case kZoomOut:
      view_->ZoomOut();
      Action(kZoomFit)->setChecked(false);
      return;
    case kZoomActual:
      view_->SetZoom(1.0);
      Action(kZoomFit)->setChecked(false);
      return;
    case kZoomFit:
      ToggleFit();
      return;
    case kCheckerboard:
      ToggleCheckerboard();
      return;
    case kShortcutKeys:
      EditShortcutKeys();
      return;
    case kOptions:
      ShowOptions();
      return;
    case kAbout:
      ShowAbout();
      return;
    default:
      // The command id of a game row is passed to OpenGame as the game number.
      if (gameActions_.count(id) != 0) OpenGame(static_cast<uint32_t>(id));
      return;
  }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  // Once closed_ is set, a later close event is accepted without asking or saving again.
  if (closed_) {
    event->accept();
    return;
  }
  // Leaving the game asks about pending replacements; Cancel keeps the
  // window open.
  if (!OpenGame(0)) {
    event->ignore();
    return;
  }
  // The view's current state is copied into the values before Save, because it may have changed
  // since loading.
  settings_.values.backgroundColour = backgroundColour_;
  settings_.values.lastOutputPath = lastOutputFolder_.toStdString();
  settings_.values.checkerboard = view_->checkerboard();
  settings_.values.fitToWindow = view_->fitToWindow();
  settings_.Save();
  // The shortcuts and window layout go to the per-user store, not Zentrova.ini, and sync writes
  // them out now.
  SaveShortcutKeys(*userStore_, shortcutKeys_);
  userStore_->setValue(QLatin1String(kGeometryKey), saveGeometry());
  userStore_->setValue(QLatin1String(kWindowStateKey), saveState());
  userStore_->sync();
  closed_ = true;
  event->accept();
}

// Accepts the drag if any URL is a local file. Any other drag is refused by not accepting it.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    for (const QUrl& url : event->mimeData()->urls()) {
      if (url.isLocalFile()) {
        event->acceptProposedAction();
        return;
      }
    }
  }
}

void CMainFrame::dropEvent(QDropEvent* event) {
  // Only the first local file is opened, and the other URLs of the drop are ignored.
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      OpenPath(url.toLocalFile());
      UpdateCommandStates();
      return;
    }
  }
}

}  // namespace zentrova::app
