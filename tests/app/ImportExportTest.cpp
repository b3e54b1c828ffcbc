// Import, restore and save of replacements, the question about pending
// replacements when the file, the game or the program changes, the export
// commands on pictures of several frames, and the options and shortcut-key
// commands, on a picture source chosen by the test.
#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QtTest>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "registry/IniFile.h"
#include "tests/app/support/AppTestSupport.h"
#include "ui/ZentrovaView.h"

using namespace zentrova;
using namespace zentrova::app;
using namespace zentrova::apptest;
using Answer = zentrova::app::UserPrompts::Answer;

// Each test slot and each data row starts from a fresh scratch folder, fresh scripted prompts and
// a new main frame, so no replacement, setting or shortcut carries over from one run to the next.
class ImportExportTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ImportRestoreSave();
  void ImportRefusals_data();
  void ImportRefusals();
  void QuitWithPendingImport_data();
  void QuitWithPendingImport();
  void SavingOnQuitCanFail();
  void ExportPictureWritesNumberedFrames();
  void ExportPictureAsMovieFailsForStill();
  void AdvancedExportChecksThenRuns_data();
  void AdvancedExportChecksThenRuns();
  void OptionsAndShortcutKeysTakeEffect();

 private:
  QString ImportImage(int width, int height);
  std::unique_ptr<ScratchDir> dir_;
  // The frame takes its answers from this object and records its messages, filters and questions
  // here. Tests set answers after the frame is made and read the records back.
  ScriptedPrompts prompts_;
  std::unique_ptr<CMainFrame> frame_;
};

// The settings subfolder is created through a placeholder file before the frame gets it as its
// settings folder. Zentrova.ini appears there only when the window closes, which
// QuitWithPendingImport checks.
void ImportExportTest::init() {
  dir_ = std::make_unique<ScratchDir>();
  dir_->Write("settings/.keep", {});
  prompts_ = ScriptedPrompts{};
  frame_ = MakeMainFrame(dir_->Path("settings"), prompts_);
}

// The frame is destroyed before the scratch folder that holds its settings and test files.
void ImportExportTest::cleanup() {
  frame_.reset();
  dir_.reset();
}

// Writes a solid 24-bit BMP in the fixed colour that the view check looks for, named after its
// size; for example, 8 by 4 gives import-8x4.bmp. Returns its path.
QString ImportExportTest::ImportImage(int width, int height) {
  return dir_->Write(QStringLiteral("import-%1x%2.bmp").arg(width).arg(height),
                     MakeSolidBmp(width, height, 24, qRgb(10, 200, 30)));
}

// Runs the whole cycle on picture 0, frame 0 of a two-picture source. Import turns itself off and
// turns on restore and save. Restore brings back the source's own pixels. Save writes only the
// frames that were replaced.
void ImportExportTest::ImportRestoreSave() {
  FakePictureSource* source = InstallFakeSource(*frame_, {{"unit.bmp", 2}, {"b", 1}});
  QVERIFY(frame_->IsCommandEnabled(cmd::kImport));
  QVERIFY(!frame_->IsCommandEnabled(cmd::kRestoreImport));
  QVERIFY(!frame_->IsCommandEnabled(cmd::kSaveImports));

  // The image has the source's frame size; a 3 by 3 image is refused in ImportRefusals.
  const QString image = ImportImage(FakePictureSource::kWidth, FakePictureSource::kHeight);
  // The second value is the filter picked in the file dialog. The dialog preselected importType +
  // 1 (0 + 1), and picking filter 2 is stored as importType 1.
  prompts_.files = {FileChoice{image, 2}};
  QVERIFY(frame_->ExecuteCommand(cmd::kImport));
  QVERIFY(prompts_.messages.empty());
  QCOMPARE(prompts_.preselectedFilters.back(), 1);          // import type 0 + 1
  QCOMPARE(prompts_.fileFilters.back().size(), size_t{4});  // no SHP filter
  QCOMPARE(frame_->settings().values.importType, 1);        // the chosen filter is kept
  QVERIFY(source->HasPendingImport(0, 0));
  // The pending image is shown in place of the frame.
  QCOMPARE(frame_->pictureName(), image);
  QCOMPARE(frame_->view()->frame().pixel(0, 0), qRgb(10, 200, 30));
  QVERIFY(!frame_->IsCommandEnabled(cmd::kImport));
  QVERIFY(frame_->IsCommandEnabled(cmd::kRestoreImport));
  QVERIFY(frame_->IsCommandEnabled(cmd::kSaveImports));

  // Restoring drops the pending replacement, so the view falls back to the source's colour for
  // that frame.
  QVERIFY(frame_->ExecuteCommand(cmd::kRestoreImport));
  QVERIFY(!source->HasPendingImport(0, 0));
  QCOMPARE(frame_->view()->frame().pixel(0, 0), FakePictureSource::FrameColour(0, 0));

  // After a second import and a move to frame 1, restore is off because it follows the current
  // frame, while save stays on because a replacement is pending elsewhere in the file.
  prompts_.files = {FileChoice{image, 1}};
  QVERIFY(frame_->ExecuteCommand(cmd::kImport));
  QVERIFY(frame_->ExecuteCommand(cmd::kNextFrame));  // frame 1 has no replacement
  QVERIFY(frame_->IsCommandEnabled(cmd::kSaveImports));
  QVERIFY(!frame_->IsCommandEnabled(cmd::kRestoreImport));
  QVERIFY(frame_->ExecuteCommand(cmd::kSaveImports));
  // The source logs each saved frame as a (picture, frame) pair; only (0, 0) was replaced.
  QCOMPARE(source->written, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
  QVERIFY(source->pendingImports.empty());
  QVERIFY(prompts_.messages.empty());
}

// An empty message means the expected text is the source's own error text, which is used for the
// wrong-size row.
void ImportExportTest::ImportRefusals_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<QString>("message");
  QTest::newRow("read-only file") << 0 << "文件只读，无法完成请求的操作。导入需要写权限，请先去除文件的只读属性";
  QTest::newRow("frame not replaceable") << 1 << "该图片不允许替换";
  QTest::newRow("wrong size") << 2 << "";
  QTest::newRow("save fails") << 3 << "保存失败!";
}

void ImportExportTest::ImportRefusals() {
  QFETCH(int, kind);
  QFETCH(QString, message);
  // The picture name ends in upper-case .SHP, and the check below expects the SHP filter, so the
  // extension test ignores case.
  FakePictureSource* source = InstallFakeSource(*frame_, {{"units.SHP", 1}});
  if (kind == 0) source->writable = false;
  if (kind == 1) source->canImport = false;
  // Only the wrong-size row gets a 3 by 3 image; every other row imports 8 by 4.
  prompts_.files = {FileChoice{kind == 2 ? ImportImage(3, 3) : ImportImage(8, 4), 1}};
  QVERIFY(frame_->ExecuteCommand(cmd::kImport));
  // In the save-failure row the import itself succeeds and the failure comes at save. The
  // replacement stays pending so it can be saved again.
  if (kind == 3) {
    source->failWrites = true;
    QVERIFY(frame_->ExecuteCommand(cmd::kSaveImports));
    QVERIFY(source->HasPendingImport(0, 0));  // nothing is lost
  } else {
    QVERIFY(!source->HasPendingImport(0, 0));
  }
  // Whichever step refuses, exactly one message is shown, under the import caption.
  QCOMPARE(prompts_.messages.size(), size_t{1});
  QCOMPARE(prompts_.messages[0].caption, QString("导入"));
  if (message.isEmpty()) {
    QCOMPARE(prompts_.messages[0].text, QString::fromUtf8(source->GetErrorText()));
  } else {
    QCOMPARE(prompts_.messages[0].text, message);
  }
  if (kind != 0) {
    // A picture named .shp also offers the SHP filter.
    QCOMPARE(prompts_.fileFilters.back().size(), size_t{5});
  }
}

// Each row gives the answer to the save question, whether close() should succeed, and whether the
// source should receive a write.
void ImportExportTest::QuitWithPendingImport_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("closed");
  QTest::addColumn<bool>("written");
  QTest::newRow("Yes saves and closes") << int(Answer::Yes) << true << true;
  QTest::newRow("No closes without saving") << int(Answer::No) << true << false;
  QTest::newRow("Cancel keeps the window") << int(Answer::Cancel) << false << false;
}

void ImportExportTest::QuitWithPendingImport() {
  QFETCH(int, answer);
  FakePictureSource* source = InstallFakeSource(*frame_, {{"a", 1}});
  // Closing with Yes or No releases the source (see the holder check below), so its writes go into
  // a vector the test owns rather than into the source's own list.
  std::vector<std::pair<int32_t, int32_t>> writes;  // outlives the source
  source->writeLog = &writes;
  prompts_.files = {FileChoice{ImportImage(8, 4), 1}};
  QVERIFY(frame_->ExecuteCommand(cmd::kImport));
  // A setting changed just before closing lets the test see that the settings file is written on
  // close.
  frame_->settings().values.outputType = 2;
  prompts_.answers = {static_cast<Answer>(answer)};
  frame_->show();
  const bool closed = frame_->close();
  QTEST(closed, "closed");
  QCOMPARE(prompts_.questions, 1);
  QCOMPARE(prompts_.messages[0].text, QString("替换尚未保存,现在要保存吗？"));
  QCOMPARE(prompts_.messages[0].caption, QString("导入"));
  const bool settingsWritten = dir_->Exists("settings/Zentrova.ini");
  // The settings file is written only when the window really closes; Cancel leaves none.
  QCOMPARE(settingsWritten, closed);
  if (closed) {
    QVERIFY(frame_->holder().source == nullptr);
    IniFile ini;
    QVERIFY(ini.Load(dir_->Path("settings/Zentrova.ini").toStdString()));
    QCOMPARE(ini.GetInt("OutputOption", "OutputType", -1), 2);
  } else {
    // After Cancel the same source is still loaded and still holds its pending replacement.
    QCOMPARE(frame_->holder().source.get(), static_cast<CGamePic*>(source));
    QVERIFY(source->HasPendingImport(0, 0));
  }
  QTEST(!writes.empty(), "written");
}

// Even when the save fails, answering Yes still lets the window close. The failure appears as a
// second message after the question.
void ImportExportTest::SavingOnQuitCanFail() {
  FakePictureSource* source = InstallFakeSource(*frame_, {{"a", 1}});
  prompts_.files = {FileChoice{ImportImage(8, 4), 1}};
  QVERIFY(frame_->ExecuteCommand(cmd::kImport));
  source->failWrites = true;
  prompts_.answers = {Answer::Yes};
  frame_->show();
  QVERIFY(frame_->close());
  QCOMPARE(prompts_.MessageTexts(), QStringList({"替换尚未保存,现在要保存吗？", "保存失败!"}));
}

// Frames of a multi-frame picture go into a chosen folder as 0.bmp, 1.bmp and 2.bmp, numbered from
// zero, and the window title is left as it was.
void ImportExportTest::ExportPictureWritesNumberedFrames() {
  InstallFakeSource(*frame_, {{"walk", 3}});
  QDir().mkpath(dir_->Path("frames"));
  prompts_.folders = {dir_->Path("frames")};
  const QString title = frame_->windowTitle();
  QVERIFY(frame_->ExecuteCommand(cmd::kExportPicture));
  QCOMPARE(QDir(dir_->Path("frames")).entryList(QDir::Files, QDir::Name), QStringList({"0.bmp", "1.bmp", "2.bmp"}));
  QCOMPARE(frame_->windowTitle(), title);
  // A picture of one frame is exported as the current frame.
  InstallFakeSource(*frame_, {{"still", 1}});
  // A one-frame picture is asked for as a file instead. The path has no extension, and filter 2
  // gives it .png.
  prompts_.files = {FileChoice{dir_->Path("frames/single"), 2}};
  QVERIFY(frame_->ExecuteCommand(cmd::kExportPicture));
  QVERIFY(dir_->Exists("frames/single.png"));
}

// With outputType 2 the save dialog offers only the *.mng filter. The export still fails with one
// message, and no file is left behind.
void ImportExportTest::ExportPictureAsMovieFailsForStill() {
  InstallFakeSource(*frame_, {{"walk", 3}});
  frame_->settings().values.outputType = 2;  // MNG
  prompts_.files = {FileChoice{dir_->Path("movie.mng"), 1}};
  QVERIFY(frame_->ExecuteCommand(cmd::kExportPicture));
  QCOMPARE(prompts_.fileFilters.back().size(), size_t{1});
  QCOMPARE(prompts_.fileFilters.back()[0].pattern, QString("*.mng"));
  QCOMPARE(prompts_.messages.size(), size_t{1});
  QCOMPARE(prompts_.messages[0].caption, QString("导出"));
  QCOMPARE(prompts_.messages[0].text, QString("导出失败!"));
  QVERIFY(!dir_->Exists("movie.mng"));
}

// The columns are the picture range, the naming rule, the minimum digits of the picture number,
// the expected refusal message and the files expected in the folder.
void ImportExportTest::AdvancedExportChecksThenRuns_data() {
  QTest::addColumn<QString>("range");
  QTest::addColumn<QString>("rule");
  QTest::addColumn<uint>("pictureDigits");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QStringList>("files");
  QTest::newRow("empty rule") << "ALL"
                              << "" << 1u << "命名规则不能为空" << QStringList();
  // Minimum digits of 0 and of 11 are refused; 1 and 2 are accepted in the other rows.
  QTest::newRow("digits 0") << "ALL"
                            << "x" << 0u << "无效的序号最小长度" << QStringList();
  QTest::newRow("digits 11") << "ALL"
                             << "x" << 11u << "无效的序号最小长度" << QStringList();
  // The range counts pictures from 1, so 2-3 selects b (2 frames) and c (1 frame). Two digits pad
  // their numbers to 02 and 03, and frame numbers start at 1, giving p02_1, p02_2 and p03_1.
  QTest::newRow("range and padding") << "2-3"
                                     << "p{$PICID}_{$FRAMEID}" << 2u << ""
                                     << QStringList({"p02_1.bmp", "p02_2.bmp", "p03_1.bmp"});
  // A reversed range passes the checks, and the job runs once but writes nothing.
  QTest::newRow("bad range exports nothing") << "3-2"
                                             << "{$PICID}" << 1u << "" << QStringList();
}

void ImportExportTest::AdvancedExportChecksThenRuns() {
  QFETCH(QString, range);
  QFETCH(QString, rule);
  QFETCH(uint, pictureDigits);
  QFETCH(QString, message);
  QFETCH(QStringList, files);
  InstallFakeSource(*frame_, {{"a", 1}, {"b", 2}, {"c", 1}, {"d", 1}});
  QDir().mkpath(dir_->Path("adv"));
  prompts_.folders = {dir_->Path("adv")};
  prompts_.advancedAnswer = ui::AdvancedExportValues{range, rule, pictureDigits, 1};
  QVERIFY(frame_->ExecuteCommand(cmd::kExportAdvanced));
  if (!message.isEmpty()) {
    QCOMPARE(prompts_.messages.size(), size_t{1});
    QCOMPARE(prompts_.messages[0].caption, QString("导出"));
    QCOMPARE(prompts_.messages[0].text, message);
    QCOMPARE(prompts_.jobsRun, 0);
    // The folder answer is still unused: the values are checked before any folder is asked for.
    QCOMPARE(prompts_.folders.size(), size_t{1});  // no folder was asked for
  } else {
    QVERIFY(prompts_.messages.empty());
    QCOMPARE(prompts_.jobsRun, 1);
  }
  QCOMPARE(QDir(dir_->Path("adv")).entryList(QDir::Files, QDir::Name), files);
  // The dialog's values persist for the next time.
  QCOMPARE(frame_->exportValues().rule, rule);
}

// The option fields map onto settings: exportFormat becomes outputType and writeInfo becomes
// outputInfo. After a restart on the same settings folder, the options and the edited key are both
// still in effect.
void ImportExportTest::OptionsAndShortcutKeysTakeEffect() {
  ui::ViewExportOptions options;
  options.backgroundColour = 0x00102030;
  options.showAlpha = true;
  options.exportFormat = 3;
  options.writeInfo = true;
  prompts_.optionsAnswer = options;
  QVERIFY(frame_->ExecuteCommand(cmd::kOptions));
  QCOMPARE(frame_->settings().values.backgroundColour, 0x00102030u);
  QCOMPARE(frame_->settings().values.showAlpha, true);
  QCOMPARE(frame_->settings().values.outputType, 3);
  QCOMPARE(frame_->settings().values.outputInfo, true);

  std::vector<QString> captions;
  prompts_.editShortcuts = [&](std::vector<ui::ShortcutEntry>& entries) {
    for (const auto& e : entries) captions.push_back(e.caption);
    // Entry 1 is the "+1" command, so changing its key rebinds the next-picture action.
    entries[1].key = QKeySequence(Qt::Key_F9);  // "+1"
  };
  QVERIFY(frame_->ExecuteCommand(cmd::kShortcutKeys));
  QCOMPARE(captions[0], QString("查找下一个(N)"));
  QCOMPARE(captions[1], QString("+1"));
  QCOMPARE(frame_->Action(cmd::kNextPicture)->shortcut(), QKeySequence(Qt::Key_F9));
  // A cancelled dialog changes nothing.
  prompts_.editShortcuts = nullptr;
  QVERIFY(frame_->ExecuteCommand(cmd::kShortcutKeys));
  QCOMPARE(frame_->Action(cmd::kNextPicture)->shortcut(), QKeySequence(Qt::Key_F9));

  // The keys are kept per user when the program ends.
  frame_->show();
  QVERIFY(frame_->close());
  // The old frame is gone before a new one reads the same settings folder, so the new frame sees
  // what close() wrote.
  frame_.reset();
  frame_ = MakeMainFrame(dir_->Path("settings"), prompts_);
  QCOMPARE(frame_->Action(cmd::kNextPicture)->shortcut(), QKeySequence(Qt::Key_F9));
  // Find next keeps its F3 key; only the edited entry changed.
  QCOMPARE(frame_->Action(cmd::kFindNext)->shortcut(), QKeySequence(Qt::Key_F3));
  QCOMPARE(frame_->settings().values.backgroundColour, 0x00102030u);
  // About goes through the prompts and is counted once.
  QVERIFY(frame_->ExecuteCommand(cmd::kAbout));
  QCOMPARE(prompts_.aboutShown, 1);
}

QTEST_MAIN(ImportExportTest)
#include "ImportExportTest.moc"
