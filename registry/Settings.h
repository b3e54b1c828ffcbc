// The program's settings file "Zentrova.ini" and its "GamePath" section:
// the installation folder of each game, under the game's INI key.
//
// Where the file lives: next to the program when that folder is writable and
// already holds a "Zentrova.ini" (a portable installation carries its
// settings along), otherwise in the user's configuration folder. The folders
// are passed in, so tests (and a portable build) can put it anywhere.
#pragma once

#include <string>
#include <string_view>

#include "registry/IniFile.h"

namespace zentrova {

inline constexpr std::string_view kSettingsFileName = "Zentrova.ini";
inline constexpr std::string_view kGamePathSection = "GamePath";

// The settings file for the given program and configuration folders.
std::string SettingsFileLocation(const std::string& programFolder, const std::string& configFolder);
// The same for the running program (platform::ProgramFolder and ConfigFolder).
std::string DefaultSettingsFileLocation();

class GameSettings {
 public:
  explicit GameSettings(std::string path) : path_(std::move(path)) {}

  // Reads the file; see IniFile::Load.
  bool Load() { return ini_.Load(path_); }
  bool Save() const { return ini_.Save(path_); }

  // The folder stored for the key as a native path ending with '/', or ""
  // when none is stored. Values written on Windows ("D:\Games\Pal\") have
  // their backslashes taken as separators.
  std::string GameFolder(std::string_view iniKey) const;
  // Stores the folder (native, with a trailing '/' added when missing). An
  // empty key stores nothing: some games have none.
  void SetGameFolder(std::string_view iniKey, const std::string& folder);

  const std::string& path() const { return path_; }
  IniFile& ini() { return ini_; }
  const IniFile& ini() const { return ini_; }

 private:
  std::string path_;
  IniFile ini_;
};

}  // namespace zentrova
