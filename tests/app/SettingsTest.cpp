// The settings file and the start-up choices: ranges and defaults of every
// key, comments written at exit and read back, the shortcut-key store, the
// language pack a "CharSet" selects, and the texts of the shown frame.
#include <QSettings>
#include <QtTest>

#include "app/AppSettings.h"
#include "app/CommandIds.h"
#include "app/FrameTexts.h"
#include "app/ShortcutKeys.h"
#include "app/TextFormat.h"
#include "app/ZentrovaApp.h"
#include "registry/IniFile.h"
#include "tests/app/support/AppTestSupport.h"

using namespace zentrova;
using namespace zentrova::app;
using zentrova::apptest::ScratchDir;

// QtTest runs each private slot as one test. A slot ending in _data supplies the rows that QFETCH
// and QTEST read in the slot of the same name without the suffix.
class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void NumbersReadWithRangesAndDefaults_data();
  void NumbersReadWithRangesAndDefaults();
  void ColourIsTakenOnlyWhenAllComponentsAreBytes_data();
  void ColourIsTakenOnlyWhenAllComponentsAreBytes();
  void WrittenWithCommentsAndReadBack();
  void WritingKeepsOtherLinesAndNeverWritesCharSet();
  void MissingFileGivesDefaults();
  void ShortcutKeysStoredPerUser();
  void LanguagePackFollowsCharSetAndLocale_data();
  void LanguagePackFollowsCharSetAndLocale();
  void PlaceholdersFilledInOrder();
  void FrameTitleAndStatusText();
};

// Each row is a line that the test places under [OutputOption], and a row may open another section
// first. The rows give each key's range: OutputType 0 to 4, DefImportType up to 3, and only 1
// switches IsShowTransparency or IsOutputInfo on. Anything else, including text with no number, is
// expected to read as 0 or false.
void SettingsTest::NumbersReadWithRangesAndDefaults_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<int>("outputType");
  QTest::addColumn<int>("importType");
  QTest::addColumn<bool>("showAlpha");
  QTest::addColumn<bool>("outputInfo");
  // The text after the semicolon is a comment, and the value must still read as 3.
  QTest::newRow("number with its comment") << "OutputType=3 ;导出图片类型" << 3 << 0 << false << false;
  QTest::newRow("output type out of range") << "OutputType=7" << 0 << 0 << false << false;
  QTest::newRow("negative output type") << "OutputType=-1" << 0 << 0 << false << false;
  QTest::newRow("highest output type") << "OutputType=4" << 4 << 0 << false << false;
  QTest::newRow("import type 3") << "[ImportOption]\nDefImportType=3 ;x" << 0 << 3 << false << false;
  QTest::newRow("import type 4 is out of range") << "[ImportOption]\nDefImportType=4" << 0 << 0 << false << false;
  QTest::newRow("alpha on") << "[ViewOption]\nIsShowTransparency=1 ;c" << 0 << 0 << true << false;
  QTest::newRow("alpha 2 is out of range") << "[ViewOption]\nIsShowTransparency=2" << 0 << 0 << false << false;
  QTest::newRow("info 1 is on") << "IsOutputInfo=1 ;是否输出图片偏移信息" << 0 << 0 << false << true;
  QTest::newRow("info 5 is off") << "IsOutputInfo=5" << 0 << 0 << false << false;
  QTest::newRow("text without number reads 0") << "OutputType=abc" << 0 << 0 << false << false;
}

void SettingsTest::NumbersReadWithRangesAndDefaults() {
  QFETCH(QString, line);
  IniFile ini;
  // Keys the row leaves out are expected at their defaults, so one row checks its own key and the
  // three untouched ones.
  ini.Parse(("[OutputOption]\n" + line + "\n").toStdString());
  const SettingsValues values = ReadSettingsValues(ini);
  QTEST(values.outputType, "outputType");
  QTEST(values.importType, "importType");
  QTEST(values.showAlpha, "showAlpha");
  QTEST(values.outputInfo, "outputInfo");
}

// The expected value keeps red in the low byte, green in the next and blue in the third, so 16,
// 32, 48 give 0x00302010. A single component outside 0 to 255 leaves the whole colour at the
// default white 0x00FFFFFF, even when the other two are valid.
void SettingsTest::ColourIsTakenOnlyWhenAllComponentsAreBytes_data() {
  QTest::addColumn<int>("red");
  QTest::addColumn<int>("green");
  QTest::addColumn<int>("blue");
  QTest::addColumn<uint>("colour");
  QTest::newRow("all valid") << 16 << 32 << 48 << 0x00302010u;
  QTest::newRow("red 300 keeps white") << 300 << 0 << 0 << 0x00FFFFFFu;
  QTest::newRow("blue -1 keeps white") << 0 << 0 << -1 << 0x00FFFFFFu;
  QTest::newRow("black") << 0 << 0 << 0 << 0x00000000u;
}

void SettingsTest::ColourIsTakenOnlyWhenAllComponentsAreBytes() {
  QFETCH(int, red);
  QFETCH(int, green);
  QFETCH(int, blue);
  IniFile ini;
  ini.Parse(QStringLiteral("[ViewOption]\nBGColorR=%1 ;r\nBGColorG=%2\nBGColorB=%3\n")
                .arg(red)
                .arg(green)
                .arg(blue)
                .toStdString());
  QTEST(ReadSettingsValues(ini).backgroundColour, "colour");
}

// Save writes each key followed by its fixed comment after a semicolon, and a second AppSettings
// on the same file must read every value back. The colour 0x00112233 is written as R=0x33 (51),
// G=0x22 (34) and B=0x11 (17).
void SettingsTest::WrittenWithCommentsAndReadBack() {
  ScratchDir dir;
  const QString path = dir.Path("Zentrova.ini");
  AppSettings settings(path.toStdString());
  settings.Load();
  settings.values.outputType = 3;
  settings.values.outputInfo = true;
  // A path containing a space is expected back exactly as written, without quotes.
  settings.values.lastOutputPath = "/tmp/out put/";
  settings.values.importType = 2;
  settings.values.showAlpha = true;
  settings.values.backgroundColour = 0x00112233;
  settings.values.checkerboard = true;
  QVERIFY(settings.Save());

  const QString text = QString::fromUtf8(dir.Read("Zentrova.ini"));
  QVERIFY2(text.contains("OutputType=3 ;导出图片类型，0表示bmp格式，1表示png格式，2表示mng格式（支持动画），"
                         "3表示jpg格式，4表示三国群英传SHP格式"),
           qPrintable(text));
  QVERIFY(text.contains("IsOutputInfo=1 ;是否输出图片偏移信息"));
  QVERIFY(text.contains("LastOutputPath=/tmp/out put/"));
  QVERIFY(text.contains("DefImportType=2 ;默认导入图片类型，0表示bmp格式，1表示png格式，2表示jpg格式，3表示gif格式"));
  QVERIFY(text.contains("IsShowTransparency=1 ;是否显示alpha通道，0表示不显示，1表示显示"));
  QVERIFY(text.contains("BGColorR=51 ;背景色红色分量"));
  QVERIFY(text.contains("BGColorG=34 ;背景色绿色分量"));
  QVERIFY(text.contains("BGColorB=17 ;背景色蓝色分量"));

  AppSettings again(path.toStdString());
  again.Load();
  QCOMPARE(again.values.outputType, 3);
  QCOMPARE(again.values.outputInfo, true);
  QCOMPARE(again.values.lastOutputPath, std::string("/tmp/out put/"));
  QCOMPARE(again.values.importType, 2);
  QCOMPARE(again.values.showAlpha, true);
  QCOMPARE(again.values.backgroundColour, 0x00112233u);
  QCOMPARE(again.values.checkerboard, true);
  // downloadUrl was never set, so after the round trip it must still equal the default.
  QCOMPARE(again.values.downloadUrl, SettingsValues{}.downloadUrl);
}

// Saving over an existing file must keep the leading comment, the [Config] block and an unknown
// section such as [GamePath]. It must also leave the single CharSet line as it was, so the file
// still reads as CharSet 1.
void SettingsTest::WritingKeepsOtherLinesAndNeverWritesCharSet() {
  ScratchDir dir;
  dir.Write("Zentrova.ini", "; my notes\n[Config]\nCharSet=1\n[GamePath]\nPATH_X=/games/x/\n");
  AppSettings settings(dir.Path("Zentrova.ini").toStdString());
  settings.Load();
  QVERIFY(settings.Save());
  const QString text = QString::fromUtf8(dir.Read("Zentrova.ini"));
  QVERIFY(text.startsWith("; my notes\n[Config]\nCharSet=1\n"));
  QVERIFY(text.contains("PATH_X=/games/x/"));
  QCOMPARE(text.count("CharSet"), 1);
  IniFile ini;
  ini.Parse(text.toStdString());
  QCOMPARE(ReadCharSet(ini), 1);
}

// Load on a path whose folder does not exist keeps the defaults. ReadCharSet answers -1 both when
// the key is missing and when its value, here 5, is out of range.
void SettingsTest::MissingFileGivesDefaults() {
  ScratchDir dir;
  AppSettings settings(dir.Path("absent/Zentrova.ini").toStdString());
  settings.Load();
  QCOMPARE(settings.values.outputType, 0);
  QCOMPARE(settings.values.backgroundColour, 0x00FFFFFFu);
  QCOMPARE(settings.values.showAlpha, false);
  IniFile empty;
  QCOMPARE(ReadCharSet(empty), -1);
  IniFile bad;
  bad.Parse("[Config]\nCharSet=5\n");
  QCOMPARE(ReadCharSet(bad), -1);
}

// An empty store gives the full default table. After one key is changed and another cleared, a
// second QSettings must find a ShortKeys group, the new key, the cleared key still empty rather
// than reset, and an untouched key unchanged.
void SettingsTest::ShortcutKeysStoredPerUser() {
  ScratchDir dir;
  QSettings store(dir.Path("user.ini"), QSettings::IniFormat);
  std::vector<ShortcutKey> keys = LoadShortcutKeys(store);
  QCOMPARE(keys.size(), DefaultShortcutKeys().size());
  // The classic table: F3 finds the next, Ctrl+Z moves one picture on.
  QCOMPARE(keys[0].commandId, cmd::kFindNext);
  QCOMPARE(keys[0].key, QKeySequence(Qt::Key_F3));
  QCOMPARE(keys[1].commandId, cmd::kNextPicture);
  QCOMPARE(keys[1].key, QKeySequence(Qt::CTRL | Qt::Key_Z));

  keys[1].key = QKeySequence(Qt::Key_F8);
  keys[2].key = QKeySequence();
  SaveShortcutKeys(store, keys);
  // sync flushes the writes so the second QSettings, which reads the file itself, sees them.
  store.sync();
  QSettings reread(dir.Path("user.ini"), QSettings::IniFormat);
  QVERIFY(reread.childGroups().contains("ShortKeys"));
  const std::vector<ShortcutKey> loaded = LoadShortcutKeys(reread);
  QCOMPARE(loaded[1].key, QKeySequence(Qt::Key_F8));
  QVERIFY(loaded[2].key.isEmpty());
  QCOMPARE(loaded[3].key, keys[3].key);
}

// CharSet 1 to 4 chooses the pack whatever the locale: 1 gives zh_TW, and 2 to 4 give English.
// CharSet 0 expects an empty name even on a zh_TW system. With -1 the locale decides: Hong Kong
// and Macao give zh_TW, mainland China gives an empty name, and German gives English. CharSet 7
// with zh_SG also expects an empty name.
void SettingsTest::LanguagePackFollowsCharSetAndLocale_data() {
  QTest::addColumn<int>("charSet");
  QTest::addColumn<QString>("system");
  QTest::addColumn<QString>("pack");
  QTest::newRow("CharSet 1 on an English system") << 1 << "en_US"
                                                  << "Zentrova_zh_TW.qm";
  QTest::newRow("CharSet 2") << 2 << "zh_CN"
                             << "Zentrova_en.qm";
  QTest::newRow("CharSet 3") << 3 << "zh_TW"
                             << "Zentrova_en.qm";
  QTest::newRow("CharSet 0 on a Taiwanese system") << 0 << "zh_TW"
                                                   << "";
  QTest::newRow("CharSet 4") << 4 << "zh_CN"
                             << "Zentrova_en.qm";
  QTest::newRow("system Hong Kong") << -1 << "zh_HK"
                                    << "Zentrova_zh_TW.qm";
  QTest::newRow("system Macao") << -1 << "zh_MO"
                                << "Zentrova_zh_TW.qm";
  QTest::newRow("system mainland") << -1 << "zh_CN"
                                   << "";
  QTest::newRow("system Singapore") << 7 << "zh_SG"
                                    << "";
  QTest::newRow("system German") << -1 << "de_DE"
                                 << "Zentrova_en.qm";
}

void SettingsTest::LanguagePackFollowsCharSetAndLocale() {
  QFETCH(int, charSet);
  QFETCH(QString, system);
  QTEST(LanguagePackFor(charSet, QLocale(system)), "pack");
}

// Each printf-style conversion (%d, %s, %u, %.3lf) is replaced in order by the next argument as
// plain text, so "0.042" goes in unchanged. %% gives one percent sign, and a conversion with no
// argument left becomes empty. A percent sign followed by a space is kept.
void SettingsTest::PlaceholdersFilledInOrder() {
  QCOMPARE(FillPlaceholders("序号（1-%d）：", {"42"}), QString("序号（1-42）："));
  QCOMPARE(FillPlaceholders("%s(%u(%u)/%u)...", {"a", "1", "2", "3"}), QString("a(1(2)/3)..."));
  QCOMPARE(FillPlaceholders("100%% %.3lfs", {"0.042"}), QString("100% 0.042s"));
  QCOMPARE(FillPlaceholders("%d and %d", {"1"}), QString("1 and "));
  QCOMPARE(FillPlaceholders("50% off", {}), QString("50% off"));
}

// Numbers are shown one-based, so the second argument 2 appears as 3 of the total 10. With frame
// arguments 1 and 3, a frame part (2/3) is added; with 0 and 1 it is left out. A non-empty name
// comes first, followed by a comma.
void SettingsTest::FrameTitleAndStatusText() {
  QCOMPARE(FrameTitle("", 2, 0, 1, 10), QString("Zentrova:3/10"));
  QCOMPARE(FrameTitle("a.bmp", 2, 0, 1, 10), QString("Zentrova:a.bmp,3/10"));
  QCOMPARE(FrameTitle("x", 0, 1, 3, 5), QString("Zentrova:x,1(2/3)/5"));
  QCOMPARE(FrameTitle("", 0, 1, 3, 5), QString("Zentrova:1(2/3)/5"));
  // The height is negative, as for a top-down frame, yet the text shows 480. The load time has
  // three decimals, so 0.0421 becomes 0.042 and 1.0 becomes 1.000.
  BITMAPINFOHEADER header;
  header.biWidth = 640;
  header.biHeight = -480;
  header.biBitCount = 24;
  QCOMPARE(FrameStatusText(header, 0.0421), QString("640 * 480 * 24 BPP, loaded in 0.042s"));
  QCOMPARE(FrameStatusText(header, 1.0), QString("640 * 480 * 24 BPP, loaded in 1.000s"));
}

QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
