// CZentrovaApp: start-up of the desktop program. Chooses the interface
// language ("CharSet" of the settings file, else the system's), loads its
// language pack from the program's folder, reads the command line, and
// shows the main window:
//   zentrova [--settings-folder DIR] [--game ID [--folder DIR]] [PATH]
// --game opens the game of a game-table command id (with --folder: in that
// folder, which is remembered as the game's folder); PATH opens a file or
// folder as the file menu's "打开文件..." would.
#pragma once

#include <QApplication>
#include <QLocale>
#include <QString>
#include <QTranslator>
#include <memory>

namespace zentrova::app {

class CMainFrame;

// The language pack for a "CharSet" value (-1 or out of range: the
// system's locale): "Zentrova_zh_TW.qm" for Chinese of Taiwan, Hong Kong or
// Macao, "" (the built-in simplified Chinese) for other Chinese, and
// "Zentrova_en.qm" for every other language.
QString LanguagePackFor(int charSet, const QLocale& system);
// The locale a "CharSet" value selects: 0 zh_CN, 1 zh_TW, 2 ja_JP, 3 ko_KR,
// 4 en_US; any other value gives `system`.
QLocale LocaleForCharSet(int charSet, const QLocale& system);

// The folder of Zentrova.ini when no --settings-folder is given.
QString DefaultSettingsFolder();

class CZentrovaApp : public QApplication {
  Q_OBJECT
 public:
  CZentrovaApp(int& argc, char** argv);
  ~CZentrovaApp() override;

  // Reads the command line, installs the language pack and shows the main
  // window. False when the command line is wrong (the message is printed).
  bool Start();
  CMainFrame* mainFrame() const { return frame_.get(); }
  // The language pack loaded (its file name), or empty.
  const QString& languagePack() const { return languagePack_; }

 private:
  void InstallLanguage(const QString& settingsFolder);

  QTranslator translator_;
  QTranslator qtTranslator_;
  QString languagePack_;
  std::unique_ptr<CMainFrame> frame_;
};

}  // namespace zentrova::app
