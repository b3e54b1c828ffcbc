// Browsing a file in the main window: the sixteen navigation commands with
// their unsigned steps, the enabling of frame commands, the title formats,
// and go-to by number, on a picture source whose pictures the test chooses.
#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "tests/app/support/AppTestSupport.h"

using namespace zentrova;
using namespace zentrova::app;
using namespace zentrova::apptest;

// Like the import tests, each slot gets its own settings folder, prompts and main frame; these
// tests only browse.
class NavigationTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void PictureStepsOutOfRangeAreIgnored_data();
  void PictureStepsOutOfRangeAreIgnored();
  void FrameCommandsNeedTwoFrames();
  void FrameStepsOnThreeFrames();
  void TitleShowsNameCommaAndNumbers();
  void GotoPictureAndFrame();
  void SplitButtonsOfferTheirMenus();
  void NothingOpenDisablesBrowsing();

 private:
  std::unique_ptr<ScratchDir> settingsDir_;
  ScriptedPrompts prompts_;
  std::unique_ptr<CMainFrame> frame_;
};

void NavigationTest::init() {
  settingsDir_ = std::make_unique<ScratchDir>();
  prompts_ = ScriptedPrompts{};
  frame_ = MakeMainFrame(settingsDir_->path(), prompts_);
}

void NavigationTest::cleanup() {
  frame_.reset();
  settingsDir_.reset();
}

// With 100 pictures (0 to 99), a step that would pass either end leaves the picture where it is
// instead of stopping at the end. So +10 at 95 stays at 95, while +10 at 89 reaches 99 and -10 at
// 10 reaches 0.
void NavigationTest::PictureStepsOutOfRangeAreIgnored_data() {
  QTest::addColumn<uint>("start");
  QTest::addColumn<int>("command");
  QTest::addColumn<uint>("expected");
  using namespace cmd;
  QTest::newRow("-1 at picture 0") << 0u << kPrevPicture << 0u;
  QTest::newRow("-10 at picture 5") << 5u << kPrev10Pictures << 5u;
  QTest::newRow("-100 at picture 99") << 99u << kPrev100Pictures << 99u;
  QTest::newRow("+10 at picture 95") << 95u << kNext10Pictures << 95u;
  QTest::newRow("+1 at picture 95") << 95u << kNextPicture << 96u;
  QTest::newRow("+1 at the last picture") << 99u << kNextPicture << 99u;
  QTest::newRow("+100 at picture 0") << 0u << kNext100Pictures << 0u;
  QTest::newRow("+10 at picture 89") << 89u << kNext10Pictures << 99u;
  QTest::newRow("-10 at picture 10") << 10u << kPrev10Pictures << 0u;
  QTest::newRow("End") << 3u << kLastPicture << 99u;
  QTest::newRow("Start") << 42u << kFirstPicture << 0u;
  QTest::newRow("-1 at picture 1") << 1u << kPrevPicture << 0u;
}

// Every row starts on frame 0 and must still be on frame 0 after the move.
void NavigationTest::PictureStepsOutOfRangeAreIgnored() {
  QFETCH(uint, start);
  QFETCH(int, command);
  InstallFakeSource(*frame_, NumberedPictures(100));
  QVERIFY(frame_->ShowFrame(start, 0));
  QVERIFY(frame_->ExecuteCommand(command));
  QTEST(frame_->currentPicture(), "expected");
  QCOMPARE(frame_->currentFrame(), 0u);
}

// The first picture has one frame, so each frame command, go-to frame included, is off both in
// IsCommandEnabled and in its action, and executing it returns false. Moving to the three-frame
// picture turns them all on, even the 10 and 100 steps that cannot move there.
void NavigationTest::FrameCommandsNeedTwoFrames() {
  InstallFakeSource(*frame_, {{"one", 1}, {"three", 3}});
  using namespace cmd;
  const int frameCommands[] = {kFirstFrame,   kLastFrame,     kNextFrame,     kPrevFrame, kNext10Frames,
                               kPrev10Frames, kNext100Frames, kPrev100Frames, kGotoFrame};
  for (int id : frameCommands) {
    QVERIFY2(!frame_->IsCommandEnabled(id), qPrintable(QString::number(id)));
    QVERIFY(!frame_->Action(id)->isEnabled());
    QVERIFY(!frame_->ExecuteCommand(id));
  }
  QVERIFY(frame_->ExecuteCommand(kNextPicture));
  for (int id : frameCommands) QVERIFY2(frame_->Action(id)->isEnabled(), qPrintable(QString::number(id)));
}

// On three frames: stepping back at frame 0 or forward at frame 2 stays put. Steps of 10 or 100
// from frame 1 would leave the range, so they change nothing. The picture stays 0 throughout.
void NavigationTest::FrameStepsOnThreeFrames() {
  InstallFakeSource(*frame_, {{"three", 3}});
  using namespace cmd;
  QCOMPARE(frame_->frameCount(), 3u);
  struct Step {
    int command;
    uint32_t expected;
  };
  const Step steps[] = {{kPrevFrame, 0},     {kLastFrame, 2},    {kNextFrame, 2},    {kFirstFrame, 0},
                        {kNextFrame, 1},     {kNext10Frames, 1}, {kPrev10Frames, 1}, {kNext100Frames, 1},
                        {kPrev100Frames, 1}, {kNextFrame, 2},    {kPrevFrame, 1}};
  for (const Step& step : steps) {
    QVERIFY(frame_->ExecuteCommand(step.command));
    QCOMPARE(frame_->currentFrame(), step.expected);
    QCOMPARE(frame_->currentPicture(), 0u);
  }
}

// The title is the program name and a colon, then the picture's name and a comma if it has one,
// then the 1-based picture number. A multi-frame picture adds (frame/count), and the total follows
// last. So picture 2 shows 3/10, and frame 2 of walk shows walk,5(3/4)/10.
void NavigationTest::TitleShowsNameCommaAndNumbers() {
  std::vector<FakePicture> pictures(10, FakePicture{"", 1});
  pictures[3] = {"hero", 1};
  pictures[4] = {"walk", 4};
  InstallFakeSource(*frame_, pictures);
  QVERIFY(frame_->ShowFrame(2, 0));
  QCOMPARE(frame_->windowTitle(), QString("Zentrova:3/10"));
  QVERIFY(frame_->ShowFrame(3, 0));
  QCOMPARE(frame_->windowTitle(), QString("Zentrova:hero,4/10"));
  QVERIFY(frame_->ShowFrame(4, 2));
  QCOMPARE(frame_->windowTitle(), QString("Zentrova:walk,5(3/4)/10"));
  QCOMPARE(frame_->StatusPaneText(1), QString());
  // Pane 2 reads width * height * bits BPP with the load time in seconds to three decimals.
  QVERIFY(
      QRegularExpression("^8 \\* 4 \\* 24 BPP, loaded in \\d+\\.\\d{3}s$").match(frame_->StatusPaneText(2)).hasMatch());

  // A frame that does not decode: the requested numbers in the title (with
  // the picture's frame count, and no name), the source's error in pane 1
  // and nothing in pane 2.
  QVERIFY(!frame_->ShowFrame(4, 9));
  QCOMPARE(frame_->windowTitle(), QString("Zentrova:5(10/4)/10"));
  QVERIFY(!frame_->StatusPaneText(1).isEmpty());
  QCOMPARE(frame_->StatusPaneText(2), QString());
  QVERIFY(!frame_->frameShown());
  // Nothing is shown, so exporting the frame is off.
  QVERIFY(!frame_->IsCommandEnabled(cmd::kExportFrame));
}

// Go-to answers count from 1, so 2 selects picture 1 and 5 selects frame 4. The maximum offered is
// the count: 3 pictures, then 5 frames. std::nullopt stands for a cancelled dialog and leaves the
// position unchanged.
void NavigationTest::GotoPictureAndFrame() {
  InstallFakeSource(*frame_, {{"a", 1}, {"b", 5}, {"c", 1}});
  prompts_.gotoAnswers = {2u, std::nullopt};
  QVERIFY(frame_->ExecuteCommand(cmd::kGotoPicture));
  QCOMPARE(frame_->currentPicture(), 1u);
  QCOMPARE(prompts_.gotoMaximums.back(), 3u);
  QVERIFY(frame_->ExecuteCommand(cmd::kGotoPicture));  // cancelled
  QCOMPARE(frame_->currentPicture(), 1u);

  prompts_.gotoAnswers = {5u};
  QVERIFY(frame_->ExecuteCommand(cmd::kGotoFrame));
  QCOMPARE(prompts_.gotoMaximums.back(), 5u);
  QCOMPARE(frame_->currentFrame(), 4u);
  QCOMPARE(frame_->currentPicture(), 1u);
}

// Each of the four split buttons runs the one-step action when pressed and pops up a named menu of
// the 1, 10 and 100 steps in that order.
void NavigationTest::SplitButtonsOfferTheirMenus() {
  struct Expected {
    int button;
    const char* menu;
    std::vector<int> items;
  };
  using namespace cmd;
  const Expected table[] = {{kNextPicture, "ViewNext", {kNextPicture, kNext10Pictures, kNext100Pictures}},
                            {kPrevPicture, "ViewPrev", {kPrevPicture, kPrev10Pictures, kPrev100Pictures}},
                            {kNextFrame, "ViewNextFrame", {kNextFrame, kNext10Frames, kNext100Frames}},
                            {kPrevFrame, "ViewPrevFrame", {kPrevFrame, kPrev10Frames, kPrev100Frames}}};
  for (const Expected& e : table) {
    QToolButton* button = frame_->SplitButton(e.button);
    QVERIFY(button != nullptr);
    QCOMPARE(button->popupMode(), QToolButton::MenuButtonPopup);
    QCOMPARE(button->defaultAction(), frame_->Action(e.button));
    QCOMPARE(button->menu()->objectName(), QString(e.menu));
    QCOMPARE(button->menu()->actions().size(), static_cast<qsizetype>(e.items.size()));
    for (size_t i = 0; i < e.items.size(); ++i) {
      QCOMPARE(button->menu()->actions()[static_cast<qsizetype>(i)], frame_->Action(e.items[i]));
    }
  }
  // Pressing "+1" moves one picture.
  InstallFakeSource(*frame_, NumberedPictures(20));
  // Clicking the button runs its default action; the menu action then adds 10, from 1 to 11.
  frame_->SplitButton(kNextPicture)->click();
  QCOMPARE(frame_->currentPicture(), 1u);
  frame_->Action(kNext10Pictures)->trigger();
  QCOMPARE(frame_->currentPicture(), 11u);
}

// With nothing open, browsing, find, import, export, package, game, image and property commands
// are off, while program-wide commands stay on and the title is the bare program title.
void NavigationTest::NothingOpenDisablesBrowsing() {
  using namespace cmd;
  for (int id : {kFirstPicture,  kLastPicture, kNextPicture,      kPrevPicture,   kGotoPicture, kNextFrame,
                 kFind,          kFindNext,    kImport,           kRestoreImport, kSaveImports, kExportFrame,
                 kExportPicture, kExportAll,   kExportAdvanced,   kExportMulti,   kUnpack,      kPackageDialog,
                 kUnpackMulti,   kCloseGame,   kChangeGameFolder, kJoinImages,    kSplitImage,  kPropertyWindow}) {
    QVERIFY2(!frame_->IsCommandEnabled(id), qPrintable(QString::number(id)));
  }
  for (int id : {kExit, kOptions, kShortcutKeys, kAbout, kFormatAllDetect, kFormatAllByExtension, 15228}) {
    QVERIFY2(frame_->IsCommandEnabled(id), qPrintable(QString::number(id)));
  }
  QCOMPARE(frame_->windowTitle(), CMainFrame::ProgramTitle());
  QCOMPARE(frame_->windowTitle(), QString("Zentrova 3.0 beta (Build 719) by Ostrel"));
}

QTEST_MAIN(NavigationTest)
#include "NavigationTest.moc"
