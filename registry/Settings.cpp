/*
 * Finds the settings file and reads and writes game folders in its GamePath section, passing every
 * folder through FolderForm on both store and read.
 */
#include "registry/Settings.h"

#include "platform/FileSystemOps.h"
#include "platform/Folders.h"

namespace zentrova {
namespace {

// Empty input stays empty, so "nothing stored" still reads as ""; otherwise one '/' is appended
// only when missing, so "a/b" and "a/b/" both give "a/b/".
std::string FolderForm(std::string_view folder) {
  std::string native = platform::ToNativeSeparators(folder);
  if (!native.empty() && native.back() != '/') native.push_back('/');
  return native;
}

}  // namespace

std::string SettingsFileLocation(const std::string& programFolder, const std::string& configFolder) {
  const std::string beside = platform::JoinPath(programFolder, kSettingsFileName);
  // The program folder wins only when it is writable and the file already exists there; otherwise
  // the config-folder path is returned, whether or not that file exists.
  if (!programFolder.empty() && platform::IsWritableFolder(programFolder) && platform::IsRegularFile(beside)) {
    return beside;
  }
  return platform::JoinPath(configFolder, kSettingsFileName);
}

std::string DefaultSettingsFileLocation() {
  return SettingsFileLocation(platform::ProgramFolder(), platform::ConfigFolder());
}

std::string GameSettings::GameFolder(std::string_view iniKey) const {
  if (iniKey.empty()) return {};
  return FolderForm(ini_.GetString(kGamePathSection, iniKey));
}

void GameSettings::SetGameFolder(std::string_view iniKey, const std::string& folder) {
  if (iniKey.empty()) return;
  ini_.SetString(kGamePathSection, iniKey, FolderForm(folder));
}

}  // namespace zentrova
