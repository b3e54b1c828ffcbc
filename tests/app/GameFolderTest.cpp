// Opening games and files in the real main window: a game folder built by
// the test (BMP files, a broken file and a ZIP archive) under the rows
// "All(后缀)" (15055) and "All(自动探测)" (15053); the tree, the game folder
// setting, selection, failures, closing, changing the folder, opening from
// anywhere, find, extraction and the exports that work on real files.
#include <QAction>
#include <QDir>
#include <QtTest>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "registry/IniFile.h"
#include "tests/app/support/AppTestSupport.h"
#include "ui/LeftView.h"

using namespace zentrova;
using namespace zentrova::app;
using namespace zentrova::apptest;

// Each slot gets a fresh scratch folder and main window from init, torn down by cleanup, so no
// settings file or open game carries over between slots. The window is built with prompts_, and
// each test scripts folder, file and find answers in it before the commands that ask for them,
// then reads back the messages the window showed.
class GameFolderTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void OpenGameFillsTreeAndRemembersFolder();
  void SelectingFilesOpensThemAndShowsFrameLine();
  void BrokenFileReportsErrorAndClearsFileState();
  void RootAndGroupItemsOpenNothing();
  void CancelledFolderChoiceAndUnknownGameChangeNothing();
  void CloseGameEmptiesEverything();
  void ChangeGameFolderRescans();
  void OpenPathUsesTheAutoDetectingRow();
  void FindInPackage_data();
  void FindInPackage();
  void FindNextDoesNotWrap();
  void UnpackExtractsEveryEntry();
  void ExportFrameNamesFollowFilterRule_data();
  void ExportFrameNamesFollowFilterRule();
  void ExportAllWritesEveryPicture();

 private:
  // Finds the tree item by its text and makes it current. Making it current is what opens the
  // file, so callers check pictureCount or frameShown afterwards. Returns false only when no item
  // has that text.
  bool SelectFile(const QString& text);
  // Needs an open game: with an empty tree topLevelItem(0) returns null.
  QTreeWidgetItem* Root() const { return frame_->leftView()->topLevelItem(0); }

  std::unique_ptr<ScratchDir> dir_;
  QString game_;
  // Declared before frame_, so on destruction the window goes first and the scripted prompts
  // outlive it.
  ScriptedPrompts prompts_;
  std::unique_ptr<CMainFrame> frame_;
};

void GameFolderTest::init() {
  dir_ = std::make_unique<ScratchDir>();
  QVERIFY(dir_->valid());
  // The empty placeholder creates the settings folder, where the window saves Zentrova.ini; two
  // tests load that file back.
  dir_->Write("settings/.keep", {});
  game_ = dir_->Path("game");
  dir_->Write("game/a.bmp", MakeSolidBmp(16, 8, 24, qRgb(200, 10, 10)));
  dir_->Write("game/b.bmp", MakeSolidBmp(4, 4, 8, qRgb(90, 90, 90)));
  // Starts with the two BMP signature bytes, so it looks like a bitmap by name and start, but no
  // valid header follows.
  dir_->Write("game/broken.bmp", QByteArray("BM this is not a bitmap"));
  // Three entries with distinct picture sizes. The third name holds "AB", so a fuzzy find for "ab"
  // reaches it (index 2) only when case is ignored.
  dir_->Write("game/pics.zip", MakeZip({{"one.bmp", MakeSolidBmp(2, 2, 24, qRgb(1, 2, 3))},
                                        {"two.bmp", MakeSolidBmp(3, 2, 24, qRgb(4, 5, 6))},
                                        {"xABy.bmp", MakeSolidBmp(4, 2, 24, qRgb(7, 8, 9))}}));
  // The extension row does not list this file, so it has four children. The auto-detecting row
  // does list it.
  dir_->Write("game/notes.txt", "not listed by the extension row");
  // Reset for every slot and data row, so answers and messages from an earlier run do not leak in.
  prompts_ = ScriptedPrompts{};
  frame_ = MakeMainFrame(dir_->Path("settings"), prompts_);
}

void GameFolderTest::cleanup() {
  // The window is destroyed before the scratch folder that holds its game and settings.
  frame_.reset();
  dir_.reset();
}

bool GameFolderTest::SelectFile(const QString& text) {
  QTreeWidgetItem* item = frame_->leftView()->FindFileItem(text.toUtf8());
  if (item == nullptr) return false;
  frame_->leftView()->setCurrentItem(item);
  return true;
}

// Besides the tree, checks that opening stores the folder under GamePath / PATH_FORMAT_ALLExt in
// Zentrova.ini. It also checks that OpenGame without a folder then reuses the stored one without
// showing a message.
void GameFolderTest::OpenGameFillsTreeAndRemembersFolder() {
  QVERIFY(frame_->OpenGameInFolder(cmd::kFormatAllByExtension, game_));
  QCOMPARE(frame_->leftView()->topLevelItemCount(), 1);
  QTreeWidgetItem* root = Root();
  QCOMPARE(root->text(0), QString("All(后缀)"));
  QCOMPARE(ui::CLeftView::ItemValue(root), 15055u);
  QVERIFY(root->isExpanded());
  QStringList texts;
  QList<uint> values;
  for (int i = 0; i < root->childCount(); ++i) {
    texts << root->child(i)->text(0);
    values << ui::CLeftView::ItemValue(root->child(i));
  }
  // Children come in name order. Only the archive gets a nonzero item value (11); the plain files
  // get 0.
  QCOMPARE(texts, QStringList({"a.bmp", "b.bmp", "broken.bmp", "pics.zip"}));
  QCOMPARE(values, QList<uint>({0, 0, 0, 11}));
  QVERIFY(frame_->gameIndex() >= 0);
  // The folder is kept with '/' appended to the path that was passed in.
  QCOMPARE(QString::fromStdString(frame_->gameFolder()), game_ + "/");
  QVERIFY(frame_->IsCommandEnabled(cmd::kCloseGame));
  QVERIFY(frame_->IsCommandEnabled(cmd::kChangeGameFolder));
  QVERIFY(frame_->IsCommandEnabled(cmd::kExportMulti));
  QVERIFY(frame_->IsCommandEnabled(cmd::kUnpackMulti));
  // No file is selected yet, so the title is still the bare program title.
  QCOMPARE(frame_->windowTitle(), CMainFrame::ProgramTitle());

  IniFile ini;
  QVERIFY(ini.Load(dir_->Path("settings/Zentrova.ini").toStdString()));
  QCOMPARE(QString::fromStdString(ini.GetString("GamePath", "PATH_FORMAT_ALLExt")), game_ + "/");

  // Reopening the same game reads the stored folder and rebuilds the tree.
  QVERIFY(frame_->OpenGame(cmd::kFormatAllByExtension));
  QCOMPARE(Root()->childCount(), 4);
  QCOMPARE(prompts_.messages.size(), size_t{0});
}

// Pane 2 reads "W * H * bits BPP, loaded in N.NNNs", here 16 * 8 * 24 for a.bmp. A single bitmap
// is one picture with one frame, so the title ends with "1/1" and next-frame stays disabled.
void GameFolderTest::SelectingFilesOpensThemAndShowsFrameLine() {
  QVERIFY(frame_->OpenGameInFolder(cmd::kFormatAllByExtension, game_));
  QVERIFY(SelectFile("a.bmp"));
  QCOMPARE(frame_->pictureCount(), 1u);
  QVERIFY(frame_->frameShown());
  QVERIFY(frame_->windowTitle().startsWith("Zentrova:"));
  QVERIFY(frame_->windowTitle().endsWith("1/1"));
  QVERIFY2(
      QRegularExpression("^16 \\* 8 \\* 24 BPP, loaded in \\d+\\.\\d{3}s$").match(frame_->StatusPaneText(2)).hasMatch(),
      qPrintable(frame_->StatusPaneText(2)));
  QVERIFY(frame_->IsCommandEnabled(cmd::kExportFrame));
  QVERIFY(!frame_->IsCommandEnabled(cmd::kNextFrame));

  // The archive's three entries become three pictures, and the package commands turn on. Find-next
  // stays off until a find has set a pattern.
  QVERIFY(SelectFile("pics.zip"));
  QCOMPARE(frame_->pictureCount(), 3u);
  QVERIFY(frame_->IsCommandEnabled(cmd::kFind));
  QVERIFY(!frame_->IsCommandEnabled(cmd::kFindNext));  // no pattern yet
  QVERIFY(frame_->IsCommandEnabled(cmd::kUnpack));
  QVERIFY(frame_->IsCommandEnabled(cmd::kPackageDialog));
  // Moving to picture index 1 shows entry two.bmp, which the title counts from one as "2/3".
  QVERIFY(frame_->ExecuteCommand(cmd::kNextPicture));
  QCOMPARE(frame_->pictureName(), QString("two.bmp"));
  QVERIFY(frame_->windowTitle().startsWith("Zentrova:two.bmp,2/3"));
  QVERIFY(frame_->StatusPaneText(2).startsWith("3 * 2 * 24 BPP"));
}

// a.bmp is shown first. The test then proves that a failing file clears the previous frame, the
// size text and the export command instead of leaving them behind.
void GameFolderTest::BrokenFileReportsErrorAndClearsFileState() {
  QVERIFY(frame_->OpenGameInFolder(cmd::kFormatAllByExtension, game_));
  QVERIFY(SelectFile("a.bmp"));
  QVERIFY(frame_->frameShown());
  QVERIFY(SelectFile("broken.bmp"));
  // Either the file does not open (no pictures) or its frame does not
  // decode: nothing is shown and pane 1 names the reason.
  QVERIFY(!frame_->frameShown());
  QVERIFY(!frame_->StatusPaneText(1).isEmpty());
  QCOMPARE(frame_->StatusPaneText(2), QString());
  QVERIFY(!frame_->IsCommandEnabled(cmd::kExportFrame));
  // The title is expected to fall back only when the open itself failed. A file that opens but
  // whose frame does not decode may keep its picture count.
  if (frame_->pictureCount() == 0) {
    QCOMPARE(frame_->windowTitle(), CMainFrame::ProgramTitle());
    QVERIFY(!frame_->IsCommandEnabled(cmd::kNextPicture));
  }
}

// Making the root current must leave the open picture, the title and the shown frame exactly as
// they were.
void GameFolderTest::RootAndGroupItemsOpenNothing() {
  QVERIFY(frame_->OpenGameInFolder(cmd::kFormatAllByExtension, game_));
  QVERIFY(SelectFile("b.bmp"));
  const QString title = frame_->windowTitle();
  frame_->leftView()->setCurrentItem(Root());
  QCOMPARE(frame_->pictureCount(), 1u);
  QCOMPARE(frame_->windowTitle(), title);
  QVERIFY(frame_->frameShown());
}

void GameFolderTest::CancelledFolderChoiceAndUnknownGameChangeNothing() {
  QVERIFY(frame_->OpenGameInFolder(cmd::kFormatAllByExtension, game_));
  QVERIFY(SelectFile("a.bmp"));
  const int32_t index = frame_->gameIndex();
  // "All(自动探测)" has no folder yet: the chooser is cancelled.
  QVERIFY(!frame_->OpenGame(cmd::kFormatAllDetect));
  QCOMPARE(frame_->gameIndex(), index);
  QCOMPARE(Root()->text(0), QString("All(后缀)"));
  QVERIFY(frame_->frameShown());
  // Game 1 is not one of the rows here: OpenGame fails and the open game keeps its index.
  QVERIFY(!frame_->OpenGame(1));
  QCOMPARE(frame_->gameIndex(), index);
  // A folder chosen in the chooser opens the game.
  prompts_.folders = {game_};
  // Running the row's command shows the chooser, which now returns the game folder. The new tree
  // replaces the old one, and no frame is shown until a file is selected.
  QVERIFY(frame_->ExecuteCommand(cmd::kFormatAllDetect));
  QCOMPARE(Root()->text(0), QString("All(自动探测)"));
  QVERIFY(frame_->leftView()->FindFileItem("notes.txt") != nullptr);
  QVERIFY(!frame_->frameShown());
}

// With an archive open, closing must also drop the package source the window holds, not only the
// tree and the pictures.
void GameFolderTest::CloseGameEmptiesEverything() {
  QVERIFY(frame_->OpenGameInFolder(cmd::kFormatAllByExtension, game_));
  QVERIFY(SelectFile("pics.zip"));
  QVERIFY(frame_->ExecuteCommand(cmd::kCloseGame));
  QCOMPARE(frame_->gameIndex(), -1);
  QCOMPARE(frame_->leftView()->topLevelItemCount(), 0);
  QCOMPARE(frame_->pictureCount(), 0u);
  QVERIFY(!frame_->frameShown());
  QVERIFY(frame_->holder().source == nullptr);
  QCOMPARE(frame_->windowTitle(), CMainFrame::ProgramTitle());
  QVERIFY(!frame_->IsCommandEnabled(cmd::kCloseGame));
  QVERIFY(!frame_->IsCommandEnabled(cmd::kFind));
  QVERIFY(!frame_->IsCommandEnabled(cmd::kExportMulti));
}

void GameFolderTest::ChangeGameFolderRescans() {
  dir_->Write("other/c.bmp", MakeSolidBmp(2, 2, 24, qRgb(0, 0, 0)));
  QVERIFY(frame_->OpenGameInFolder(cmd::kFormatAllByExtension, game_));
  prompts_.folders = {dir_->Path("other")};
  // The chosen folder replaces the old one. The tree lists only c.bmp, and the settings entry is
  // rewritten with a trailing '/'.
  QVERIFY(frame_->ExecuteCommand(cmd::kChangeGameFolder));
  QCOMPARE(Root()->childCount(), 1);
  QCOMPARE(Root()->child(0)->text(0), QString("c.bmp"));
  IniFile ini;
  QVERIFY(ini.Load(dir_->Path("settings/Zentrova.ini").toStdString()));
  QCOMPARE(QString::fromStdString(ini.GetString("GamePath", "PATH_FORMAT_ALLExt")), dir_->Path("other") + "/");
  // Cancelling the chooser keeps the game as it is.
  QVERIFY(frame_->ExecuteCommand(cmd::kChangeGameFolder));
  QCOMPARE(Root()->child(0)->text(0), QString("c.bmp"));
}

void GameFolderTest::OpenPathUsesTheAutoDetectingRow() {
  // Content decides: a PNG-less BMP named .dat still shows.
  dir_->Write("loose/picture.dat", MakeSolidBmp(5, 3, 24, qRgb(1, 1, 1)));
  // A file path opens under the auto-detecting row and makes that file current. The file shows
  // because of its content, not its extension.
  QVERIFY(frame_->OpenPath(dir_->Path("loose/picture.dat")));
  QCOMPARE(Root()->text(0), QString("All(自动探测)"));
  QCOMPARE(frame_->leftView()->currentItem()->text(0), QString("picture.dat"));
  QVERIFY(frame_->frameShown());
  QVERIFY(frame_->StatusPaneText(2).startsWith("5 * 3 * 24 BPP"));

  // A folder path opens that folder under the same row. A path that does not exist returns false.
  QVERIFY(frame_->OpenPath(game_));
  QCOMPARE(Root()->text(0), QString("All(自动探测)"));
  QVERIFY(frame_->leftView()->FindFileItem("notes.txt") != nullptr);
  QVERIFY(!frame_->OpenPath(dir_->Path("missing")));
}

// The entries are one.bmp, two.bmp and xABy.bmp, at indices 0 to 2. Fuzzy matches part of a name,
// exact needs the whole name, and the regex row matches "two.bmp". An invalid expression reports
// not found instead of failing the command.
void GameFolderTest::FindInPackage_data() {
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<bool>("fuzzy");
  QTest::addColumn<bool>("regex");
  QTest::addColumn<bool>("caseSensitive");
  QTest::addColumn<int>("expected");  // -1: not found
  QTest::newRow("fuzzy ab without case") << "ab" << true << false << false << 2;
  QTest::newRow("fuzzy ab with case") << "ab" << true << false << true << -1;
  QTest::newRow("exact name in other case") << "TWO.BMP" << false << false << false << 1;
  QTest::newRow("exact part of a name") << "two" << false << false << false << -1;
  QTest::newRow("regular expression") << "^t.o\\." << false << true << false << 1;
  QTest::newRow("invalid regular expression") << "(" << false << true << false << -1;
}

// The search starts from picture 0. A miss shows exactly one message with caption "查找" and leaves
// picture 0 current. The pattern is stored in the window's find settings whether or not it
// matched.
void GameFolderTest::FindInPackage() {
  QFETCH(QString, pattern);
  QFETCH(bool, fuzzy);
  QFETCH(bool, regex);
  QFETCH(bool, caseSensitive);
  QFETCH(int, expected);
  QVERIFY(frame_->OpenGameInFolder(cmd::kFormatAllByExtension, game_));
  QVERIFY(SelectFile("pics.zip"));
  prompts_.findAnswer = ui::FindSettings{pattern, fuzzy, regex, caseSensitive};
  QVERIFY(frame_->ExecuteCommand(cmd::kFind));
  if (expected < 0) {
    QCOMPARE(prompts_.messages.size(), size_t{1});
    QCOMPARE(prompts_.messages[0].caption, QString("查找"));
    QCOMPARE(prompts_.messages[0].text, QString("搜索项未找到"));
    QCOMPARE(frame_->currentPicture(), 0u);
  } else {
    QVERIFY(prompts_.messages.empty());
    QCOMPARE(frame_->currentPicture(), static_cast<uint32_t>(expected));
  }
  QCOMPARE(frame_->findSettings().pattern, pattern);
}

// The first find matches picture 0 because the current picture counts. Each find-next moves to the
// next match. At the last entry find-next stays on index 2 and reports one not-found message
// instead of wrapping to 0.
void GameFolderTest::FindNextDoesNotWrap() {
  QVERIFY(frame_->OpenGameInFolder(cmd::kFormatAllByExtension, game_));
  QVERIFY(SelectFile("pics.zip"));
  prompts_.findAnswer = ui::FindSettings{".bmp", true, false, false};
  QVERIFY(frame_->ExecuteCommand(cmd::kFind));  // the current picture counts
  QCOMPARE(frame_->currentPicture(), 0u);
  QVERIFY(prompts_.messages.empty());
  QVERIFY(frame_->ExecuteCommand(cmd::kFindNext));
  QCOMPARE(frame_->currentPicture(), 1u);
  QVERIFY(frame_->ExecuteCommand(cmd::kFindNext));
  QCOMPARE(frame_->currentPicture(), 2u);
  QVERIFY(frame_->ExecuteCommand(cmd::kFindNext));
  QCOMPARE(frame_->currentPicture(), 2u);
  QCOMPARE(prompts_.MessageTexts(), QStringList({"搜索项未找到"}));
  // A cancelled find dialog searches nothing.
  prompts_.findAnswer.reset();
  QVERIFY(frame_->ExecuteCommand(cmd::kFind));
  // Still one message: the cancelled dialog added none.
  QCOMPARE(prompts_.messages.size(), size_t{1});
}

// Extraction runs as one job of three items into the chosen folder. two.bmp must match, byte for
// byte, the bytes that went into the archive.
void GameFolderTest::UnpackExtractsEveryEntry() {
  QVERIFY(frame_->OpenGameInFolder(cmd::kFormatAllByExtension, game_));
  QVERIFY(SelectFile("pics.zip"));
  prompts_.folders = {dir_->Path("out")};
  QDir().mkpath(dir_->Path("out"));
  QVERIFY(frame_->ExecuteCommand(cmd::kUnpack));
  QCOMPARE(prompts_.jobsRun, 1);
  QCOMPARE(prompts_.lastJobTotal, 3u);
  for (const char* name : {"out/one.bmp", "out/two.bmp", "out/xABy.bmp"}) QVERIFY2(dir_->Exists(name), name);
  QCOMPARE(dir_->Read("out/two.bmp"), MakeSolidBmp(3, 2, 24, qRgb(4, 5, 6)));
  // The chosen folder is remembered as the last output folder.
  QCOMPARE(QString::fromStdString(frame_->settings().values.lastOutputPath), dir_->Path("out") + "/");
}

// As the rows use them, filter 1 is BMP, 2 is PNG and 3 is JPEG. The filter's extension is
// appended unless the chosen name already ends with it, compared without case. Any other extension
// stays, and the filter's extension is added after it.
void GameFolderTest::ExportFrameNamesFollowFilterRule_data() {
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<int>("filter");
  QTest::addColumn<QString>("written");
  QTest::newRow("extension added") << "a" << 2 << "a.png";
  QTest::newRow("own extension in other case kept") << "a.PNG" << 2 << "a.PNG";
  QTest::newRow("other extension kept and added") << "a.jpg" << 2 << "a.jpg.png";
  QTest::newRow("bitmap") << "frame" << 1 << "frame.bmp";
  QTest::newRow("jpeg") << "photo" << 3 << "photo.jpg";
}

void GameFolderTest::ExportFrameNamesFollowFilterRule() {
  QFETCH(QString, chosen);
  QFETCH(int, filter);
  QFETCH(QString, written);
  QVERIFY(frame_->OpenGameInFolder(cmd::kFormatAllByExtension, game_));
  QVERIFY(SelectFile("a.bmp"));
  QDir().mkpath(dir_->Path("export"));
  prompts_.files = {FileChoice{dir_->Path("export/" + chosen), filter}};
  QVERIFY(frame_->ExecuteCommand(cmd::kExportFrame));
  QVERIFY(prompts_.messages.empty());
  // The dialog was offered four filters, with filter 1 preselected as the default export format
  // and the fourth for *.shp.
  QCOMPARE(prompts_.preselectedFilters.back(), 1);  // export format BMP
  QCOMPARE(prompts_.fileFilters.back().size(), size_t{4});
  QCOMPARE(prompts_.fileFilters.back()[3].pattern, QString("*.shp"));
  QCOMPARE(QDir(dir_->Path("export")).entryList(QDir::Files), QStringList({written}));
}

// With outputType set to PNG, each picture of the archive is written as one file named by its
// one-based picture number plus "-1". On the second run no scripted folder is left, so the chooser
// gives nothing and jobsRun stays 1.
void GameFolderTest::ExportAllWritesEveryPicture() {
  QVERIFY(frame_->OpenGameInFolder(cmd::kFormatAllByExtension, game_));
  QVERIFY(SelectFile("pics.zip"));
  QDir().mkpath(dir_->Path("all"));
  frame_->settings().values.outputType = 1;  // PNG
  prompts_.folders = {dir_->Path("all")};
  QVERIFY(frame_->ExecuteCommand(cmd::kExportAll));
  QCOMPARE(prompts_.lastJobTotal, 3u);
  QStringList files = QDir(dir_->Path("all")).entryList(QDir::Files, QDir::Name);
  QCOMPARE(files, QStringList({"1-1.png", "2-1.png", "3-1.png"}));
  // Cancelling the folder chooser runs nothing.
  QVERIFY(frame_->ExecuteCommand(cmd::kExportAll));
  QCOMPARE(prompts_.jobsRun, 1);
}

QTEST_MAIN(GameFolderTest)
#include "GameFolderTest.moc"
