// Screenshots of the desktop program on the demo game folder that the build
// writes (<build>/app/demo/): the main window showing pictures of the DOS
// game's archives and of the standard formats, in the built-in language and
// with each language pack, the options dialog and the package dialog. The
// pictures go to <build>/app/screenshots/ for people to look at; they are
// not compared with references. The test does check that the demo folder
// opens as the games it was made for and that its pictures decode.
//
// The shots need a real X server. Started on another platform (ctest runs
// the Qt tests offscreen), the program runs itself again under
// `xvfb-run -a` on the xcb platform; without xvfb-run it skips.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>
#include <cstdlib>
#include <memory>

#include "app/MainFrame.h"
#include "tests/app/support/AppTestSupport.h"
#include "ui/LeftView.h"
#include "ui/dialogs/OptionDlg.h"
#include "ui/dialogs/PackageDlg.h"

namespace zentrova::apptest {
namespace {

// Set in the copy of the program that runs under xvfb-run.
constexpr char kUnderXvfb[] = "ZENTROVA_SCREENSHOT_UNDER_XVFB";

constexpr uint32_t kDosGame = 2550;       // the DOS game: *.mkf
constexpr uint32_t kByExtension = 15055;  // standard formats by extension

QString ProgramFolder() { return QCoreApplication::applicationDirPath(); }
QString DemoFolder() { return QDir(ProgramFolder()).filePath(QStringLiteral("demo")); }
QString ShotFolder() { return QDir(ProgramFolder()).filePath(QStringLiteral("screenshots")); }

}  // namespace

class ScreenshotTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void mainWindowOnEveryKindOfDosPicture_data();
  void mainWindowOnEveryKindOfDosPicture();
  void mainWindowOnStandardFormats_data();
  void mainWindowOnStandardFormats();
  void mainWindowInEachLanguage_data();
  void mainWindowInEachLanguage();
  void optionsDialog();
  void packageDialog();
  void cleanup();

 private:
  // A main window with its settings in a scratch folder, the demo folder
  // opened as `game`, and the tree's file `fileName` selected. With
  // `alphaView` the settings file turns on the alpha channel and the
  // checkerboard behind transparent pixels.
  std::unique_ptr<app::CMainFrame> OpenDemoFile(uint32_t game, const QString& fileName, bool alphaView = false);
  void Save(QWidget& widget, const QString& name);

  std::unique_ptr<ScratchDir> scratch_;
  ScriptedPrompts prompts_;
  std::unique_ptr<QTranslator> translator_;
};

void ScreenshotTest::initTestCase() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) {
    QSKIP("screenshots need an X display: xvfb-run was not found (install xvfb and xauth)");
  }
  QVERIFY2(QFileInfo(DemoFolder()).isDir(), qPrintable(DemoFolder() + " is missing: build zentrova_demo"));
  QVERIFY(QDir().mkpath(ShotFolder()));
}

void ScreenshotTest::cleanup() {
  if (translator_) {
    QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
  }
  scratch_.reset();
}

std::unique_ptr<app::CMainFrame> ScreenshotTest::OpenDemoFile(uint32_t game, const QString& fileName, bool alphaView) {
  scratch_ = std::make_unique<ScratchDir>();
  if (alphaView) {
    scratch_->Write(QStringLiteral("Zentrova.ini"), "[ViewOption]\r\nIsShowTransparency=1\r\nIsCheckerboard=1\r\n");
  }
  app::MainFrameOptions options;
  options.settingsFolder = scratch_->path();
  options.programFolder = ProgramFolder();
  options.prompts = &prompts_;
  auto frame = std::make_unique<app::CMainFrame>(options);
  frame->resize(1180, 760);
  frame->show();
  if (!QTest::qWaitForWindowExposed(frame.get())) return nullptr;
  if (!frame->OpenGameInFolder(game, DemoFolder())) return nullptr;
  const QList<QTreeWidgetItem*> items =
      frame->leftView()->findItems(fileName, Qt::MatchFixedString | Qt::MatchRecursive);
  if (items.size() != 1) return nullptr;
  frame->leftView()->setCurrentItem(items.front());
  return frame;
}

void ScreenshotTest::Save(QWidget& widget, const QString& name) {
  QCoreApplication::processEvents();
  const QPixmap shot = widget.grab();
  QVERIFY(!shot.isNull());
  const QString path = QDir(ShotFolder()).filePath(name + QStringLiteral(".png"));
  QVERIFY2(shot.save(path), qPrintable("cannot write " + path));
}

void ScreenshotTest::mainWindowOnEveryKindOfDosPicture_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<uint32_t>("picture");
  QTest::addColumn<uint32_t>("frame");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  // Full screens (YJ_1 and runtime-library packing), a map drawn from the
  // tile archive, a frame-delta animation, sprite sets, single sprites and
  // the tiles themselves.
  QTest::newRow("title-screen") << "FBP.MKF" << 0u << 0u << 320 << 200;
  QTest::newRow("dusk-screen") << "FBP.MKF" << 3u << 0u << 320 << 200;
  QTest::newRow("island-map") << "MAP.MKF" << 0u << 0u << 2064 << 2056;
  QTest::newRow("animation-frame") << "RNG.MKF" << 0u << 5u << 320 << 200;
  QTest::newRow("sprite-frame") << "F.MKF" << 1u << 2u << 44 << 40;
  QTest::newRow("single-sprite") << "BALL.MKF" << 0u << 0u << 32 << 32;
  QTest::newRow("tile") << "GOP.MKF" << 0u << 7u << 32 << 15;
}

void ScreenshotTest::mainWindowOnEveryKindOfDosPicture() {
  QFETCH(QString, file);
  QFETCH(uint32_t, picture);
  QFETCH(uint32_t, frame);
  QFETCH(int, width);
  QFETCH(int, height);
  auto window = OpenDemoFile(kDosGame, file);
  QVERIFY2(window, qPrintable("the demo folder does not list " + file + " for the DOS game"));
  QVERIFY(window->pictureCount() > picture);
  QVERIFY2(window->ShowFrame(picture, frame), qPrintable(window->StatusPaneText(1)));
  QCOMPARE(window->frameHeader().bmiHeader.biWidth, width);
  QCOMPARE(std::abs(window->frameHeader().bmiHeader.biHeight), height);
  Save(*window, QStringLiteral("main-window-dos-") + QString::fromLatin1(QTest::currentDataTag()));
}

void ScreenshotTest::mainWindowOnStandardFormats_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<uint32_t>("picture");
  QTest::addColumn<uint32_t>("frame");
  QTest::addColumn<bool>("alphaView");
  QTest::newRow("bmp") << "sunset-valley.bmp" << 0u << 0u << false;
  QTest::newRow("png-alpha") << "glass-orbs.png" << 0u << 0u << true;
  QTest::newRow("gif-animation") << "spinner.gif" << 0u << 4u << true;
  QTest::newRow("pcx") << "mosaic.pcx" << 0u << 0u << false;
  QTest::newRow("tga-alpha") << "badge.tga" << 0u << 0u << true;
  QTest::newRow("jpeg") << "aurora.jpg" << 0u << 0u << false;
  QTest::newRow("zip-package") << "gallery.zip" << 0u << 0u << false;
  QTest::newRow("sgp-sprite") << "crystal-ball.sgp" << 0u << 0u << true;
}

void ScreenshotTest::mainWindowOnStandardFormats() {
  QFETCH(QString, file);
  QFETCH(uint32_t, picture);
  QFETCH(uint32_t, frame);
  QFETCH(bool, alphaView);
  auto window = OpenDemoFile(kByExtension, file, alphaView);
  QVERIFY2(window, qPrintable("the demo folder does not list " + file + " by extension"));
  QVERIFY(window->pictureCount() > picture);
  QVERIFY2(window->ShowFrame(picture, frame), qPrintable(window->StatusPaneText(1)));
  Save(*window, QStringLiteral("main-window-") + QString::fromLatin1(QTest::currentDataTag()));
}

void ScreenshotTest::mainWindowInEachLanguage_data() {
  QTest::addColumn<QString>("pack");
  QTest::newRow("en") << "Zentrova_en.qm";
  QTest::newRow("zh_TW") << "Zentrova_zh_TW.qm";
}

void ScreenshotTest::mainWindowInEachLanguage() {
  QFETCH(QString, pack);
  translator_ = std::make_unique<QTranslator>();
  QVERIFY2(translator_->load(QDir(ProgramFolder()).filePath(pack)), qPrintable(pack + " is missing"));
  QCoreApplication::installTranslator(translator_.get());
  auto window = OpenDemoFile(kDosGame, QStringLiteral("FBP.MKF"));
  QVERIFY(window);
  QVERIFY(window->ShowFrame(0, 0));
  Save(*window, QStringLiteral("main-window-language-") + QString::fromLatin1(QTest::currentDataTag()));
}

void ScreenshotTest::optionsDialog() {
  auto window = OpenDemoFile(kByExtension, QStringLiteral("glass-orbs.png"));
  QVERIFY(window);
  ui::ViewExportOptions options;
  options.backgroundColour = 0x00E0C8B0;
  options.showAlpha = true;
  options.exportFormat = 1;
  options.checkerboard = true;
  ui::COptionDlg dialog(options, window.get());
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  Save(dialog, QStringLiteral("options-dialog"));
  dialog.reject();
}

void ScreenshotTest::packageDialog() {
  auto window = OpenDemoFile(kByExtension, QStringLiteral("gallery.zip"));
  QVERIFY(window);
  CFileBase* reader = window->holder().GetPackageReader();
  QVERIFY2(reader != nullptr, "gallery.zip did not open as a package");
  QString lastFolder = scratch_->path();
  ui::CPackageDlg dialog(*reader, true, &lastFolder, window.get());
  dialog.resize(720, 460);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(dialog.list()->topLevelItemCount(), 6);
  Save(dialog, QStringLiteral("package-dialog"));
  dialog.reject();
}

}  // namespace zentrova::apptest

// In sanitizer builds: the X11 platform's system libraries keep some
// allocations for the life of the process (the D-Bus connection of the
// accessibility bridge, the font configuration), which the leak checker
// would report at exit.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libfontconfig.so\n"; }
#endif

namespace {

// Runs this program again under xvfb-run on the xcb platform; returns its
// exit code, or -1 when that is not possible (no xvfb-run, or already
// there, or a platform chosen explicitly as xcb).
int RunUnderXvfb(int argc, char** argv) {
  if (qEnvironmentVariableIsSet(zentrova::apptest::kUnderXvfb)) return -1;
  if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb")) return -1;
  QCoreApplication core(argc, argv);
  const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfbRun.isEmpty()) return -1;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QString::fromLatin1(zentrova::apptest::kUnderXvfb), QStringLiteral("1"));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  QStringList arguments = {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x800x24"),
                           QCoreApplication::applicationFilePath()};
  arguments += QCoreApplication::arguments().mid(1);
  child.start(xvfbRun, arguments);
  if (!child.waitForStarted()) return -1;
  child.waitForFinished(-1);
  return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int xvfbResult = RunUnderXvfb(argc, argv);
  if (xvfbResult >= 0) return xvfbResult;
  QApplication app(argc, argv);
  zentrova::apptest::ScreenshotTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "ScreenshotTest.moc"
