// AppSettings: the program's settings file "Zentrova.ini" (see
// registry/Settings.h for where it lives). Read once when the main window is
// made, written once at exit; the game folders of "GamePath" are written
// whenever a game is left (GameSettings).
//
// Numbers are read with their leading decimal digits ("3 ;comment" is 3) and
// fall back to their default when outside their range; the background
// colour is taken only when all three components are 0 to 255. Every number
// is written back followed by its explanatory comment.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "registry/IniFile.h"
#include "registry/Settings.h"

namespace zentrova::app {

// The settings of the main window, with their defaults.
struct SettingsValues {
  int outputType = 0;                      // [OutputOption] OutputType, 0-4
  bool outputInfo = false;                 // [OutputOption] IsOutputInfo, 1 = on
  std::string lastOutputPath;              // [OutputOption] LastOutputPath
  int importType = 0;                      // [ImportOption] DefImportType, 0-3
  bool showAlpha = false;                  // [ViewOption] IsShowTransparency, 0-1
  uint32_t backgroundColour = 0x00FFFFFF;  // [ViewOption] BGColorR/G/B, 0x00BBGGRR
  bool checkerboard = false;               // [ViewOption] IsCheckerboard, 0-1
  bool fitToWindow = false;                // [ViewOption] IsFitToWindow, 0-1
  // [About]: the addresses behind the about dialog's links.
  QString downloadUrl = QStringLiteral("https://zentrova.invalid/download");
  QString feedbackUrl = QStringLiteral("https://zentrova.invalid/feedback");
  QString forumUrl = QStringLiteral("https://zentrova.invalid/forum");
  QString email = QStringLiteral("zentrova@zentrova.invalid");
};

// "CharSet" of [Config]: the interface language, -1 (the system's) unless
// 0 to 4. Read at start only, never written.
int ReadCharSet(const IniFile& ini);

// A number of the settings file: the default when the key is missing or the
// number lies outside [minimum, maximum].
int ReadRangedInt(const IniFile& ini, std::string_view section, std::string_view key, int fallback, int minimum,
                  int maximum);

// Reads every setting of the table from the document.
SettingsValues ReadSettingsValues(const IniFile& ini);
// Writes every setting with its comment (not CharSet, not the game folders).
void WriteSettingsValues(IniFile& ini, const SettingsValues& values);

class AppSettings {
 public:
  explicit AppSettings(std::string iniPath) : games_(std::move(iniPath)) {}

  // Reads the file (a missing or unreadable one gives the defaults).
  void Load();
  // Writes the values with their comments into the document and saves the
  // file; false when it cannot be written.
  bool Save();
  // Saves the document as it is (after a game folder changed).
  bool SaveGameFolders() { return games_.Save(); }

  SettingsValues values;
  GameSettings& games() { return games_; }
  const std::string& path() const { return games_.path(); }

 private:
  GameSettings games_;
};

}  // namespace zentrova::app
