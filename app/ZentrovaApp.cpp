/*
 * Sets up the application object. The constructor sets the names, the version and the C
 * character-type locale. Start then parses the command line, picks and creates the settings
 * folder, installs translations, and builds and shows the main window before opening a game or a
 * path. The language follows a char-set number read from Zentrova.ini: LocaleForCharSet maps 0 to
 * 4 to fixed locales and anything else to the system locale, and LanguagePackFor picks the
 * translation file for that locale. Start installs the translators before it builds the window.
 */
#include "app/ZentrovaApp.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <clocale>
#include <cstdio>

#include "app/AppSettings.h"
#include "app/MainFrame.h"
#include "registry/IniFile.h"
#include "registry/Settings.h"
#include "ui/Tr.h"

namespace zentrova::app {

QLocale LocaleForCharSet(int charSet, const QLocale& system) {
  switch (charSet) {
    case 0:
      return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    case 1:
      return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
    case 2:
      return QLocale(QLocale::Japanese, QLocale::Japan);
    case 3:
      return QLocale(QLocale::Korean, QLocale::SouthKorea);
    case 4:
      return QLocale(QLocale::English, QLocale::UnitedStates);
    default:
      return system;
  }
}

QString LanguagePackFor(int charSet, const QLocale& system) {
  const QLocale locale = LocaleForCharSet(charSet, system);
  // Char set 1 gives Taiwan Chinese, and so Zentrova_zh_TW.qm. Char set 0 gives mainland Chinese
  // and an empty name, meaning no pack. Char sets 2, 3 and 4, and any non-Chinese system locale,
  // all get Zentrova_en.qm.
  if (locale.language() == QLocale::Chinese) {
    const auto territory = locale.territory();
    if (territory == QLocale::Taiwan || territory == QLocale::HongKong || territory == QLocale::Macao) {
      return QStringLiteral("Zentrova_zh_TW.qm");
    }
    return QString();  // the built-in simplified Chinese
  }
  return QStringLiteral("Zentrova_en.qm");
}

QString DefaultSettingsFolder() {
  // The folder part of the default settings file's location, made absolute.
  return QFileInfo(QString::fromStdString(DefaultSettingsFileLocation())).absolutePath();
}

CZentrovaApp::CZentrovaApp(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Zentrova"));
  setOrganizationName(QStringLiteral("Zentrova"));
  setApplicationVersion(QStringLiteral("3.0 beta (Build 719)"));
  // Text files are written in the user's own character set.
  std::setlocale(LC_CTYPE, "");
}

// Resetting frame_ here destroys the main window before any other member, such as the translators,
// whatever order the members are declared in.
CZentrovaApp::~CZentrovaApp() { frame_.reset(); }

void CZentrovaApp::InstallLanguage(const QString& settingsFolder) {
  IniFile ini;
  ini.Load(QDir(settingsFolder).filePath(QStringLiteral("Zentrova.ini")).toStdString());
  const int charSet = ReadCharSet(ini);
  // Cleared first, so that afterwards languagePack_ names a pack only when this call loaded one.
  languagePack_.clear();
  const QString pack = LanguagePackFor(charSet, QLocale::system());
  // A missing pack leaves the built-in texts.
  if (!pack.isEmpty() && translator_.load(QDir(applicationDirPath()).filePath(pack))) {
    installTranslator(&translator_);
    languagePack_ = pack;
  }
  // The toolkit's own texts (standard buttons) in the same language.
  const QLocale locale = LocaleForCharSet(charSet, QLocale::system());
  // Looks up Qt's "qtbase" catalog for the same locale in Qt's translation folder. If it does not
  // load, nothing is installed.
  if (qtTranslator_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(&qtTranslator_);
  }
}

bool CZentrovaApp::Start() {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Zentrova: viewer and extractor of game pictures"));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption gameOption(QStringLiteral("game"), QStringLiteral("Open the game of this command id."),
                                      QStringLiteral("ID"));
  const QCommandLineOption folderOption(QStringLiteral("folder"), QStringLiteral("The game's folder."),
                                        QStringLiteral("DIR"));
  const QCommandLineOption settingsOption(QStringLiteral("settings-folder"),
                                          QStringLiteral("Folder of Zentrova.ini and the per-user settings."),
                                          QStringLiteral("DIR"));
  parser.addOptions({gameOption, folderOption, settingsOption});
  parser.addPositionalArgument(QStringLiteral("path"), QStringLiteral("A file or folder to open."),
                               QStringLiteral("[path]"));
  parser.process(arguments());

  bool validGame = true;
  // toUInt sets validGame to false for text that is not an unsigned number, such as "abc" or "-1".
  // Without --game, game stays 0 and validGame stays true.
  const uint32_t game = parser.isSet(gameOption) ? parser.value(gameOption).toUInt(&validGame) : 0;
  if (!validGame) {
    std::fprintf(stderr, "zentrova: --game needs a command id (a number)\n");
    // The only false result, returned before any window or settings folder exists.
    return false;
  }
  const QString settingsFolder =
      parser.isSet(settingsOption) ? QDir(parser.value(settingsOption)).absolutePath() : DefaultSettingsFolder();
  // mkpath also creates missing parent folders, and succeeds when the folder already exists.
  QDir().mkpath(settingsFolder);
  InstallLanguage(settingsFolder);

  MainFrameOptions options;
  options.settingsFolder = settingsFolder;
  options.programFolder = applicationDirPath();
  frame_ = std::make_unique<CMainFrame>(options);
  frame_->setWindowTitle(CMainFrame::ProgramTitle());
  frame_->ShowInitially();

  // Game 0 means no --game was given, so the first positional path, if any, is opened instead.
  // --folder has an effect only together with --game.
  if (game != 0) {
    const bool opened = parser.isSet(folderOption) ? frame_->OpenGameInFolder(game, parser.value(folderOption))
                                                   : frame_->OpenGame(game);
    // A game that fails to open is reported only on stderr. Start still returns true and the
    // window stays up.
    if (!opened) std::fprintf(stderr, "zentrova: the game %u could not be opened\n", game);
  } else if (!parser.positionalArguments().isEmpty()) {
    frame_->OpenPath(parser.positionalArguments().constFirst());
  }
  return true;
}

}  // namespace zentrova::app
