// Well-known folders, following the XDG base-directory and user-dirs
// conventions of Linux desktops.
#include "platform/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace zentrova::platform {
namespace {

// Finds the user's documents and configuration folders and the program and working folders, from
// environment variables, the password entry, the user-dirs.dirs file and /proc/self/exe.
// DocumentsFolder tries XDG_DOCUMENTS_DIR from the environment, then parses user-dirs.dirs under
// the configuration home line by line through UserDirValue, then $HOME/Documents if it is a
// folder. HomeFolder and ConfigHome feed both lookups. Nothing here creates a folder, and each
// call reads the environment anew.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  // An unset or empty HOME falls back to the password entry of the real user id.
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return {};
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// XDG_CONFIG_HOME must be absolute to count; otherwise ~/.config.
std::string ConfigHome() {
  std::string configHome = Environment("XDG_CONFIG_HOME");
  if (!configHome.empty() && configHome.front() == '/') return configHome;
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

// The value of one line of user-dirs.dirs, e.g.
//   XDG_DOCUMENTS_DIR="$HOME/Dokumente"
// The value is quoted and either starts with "$HOME/" or is absolute;
// inside the quotes a backslash escapes the next character.
std::optional<std::string> UserDirValue(std::string_view line, std::string_view key, const std::string& home) {
  size_t start = line.find_first_not_of(" \t");
  // A line of blanks only has no value.
  if (start == std::string_view::npos) return std::nullopt;
  line.remove_prefix(start);
  if (line.substr(0, key.size()) != key) return std::nullopt;
  line.remove_prefix(key.size());
  // The shortest accepted rest is `=""`, whose empty value is rejected further down.
  if (line.size() < 3 || line.front() != '=' || line[1] != '"') return std::nullopt;
  line.remove_prefix(2);
  std::string value;
  bool closed = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') {
      closed = true;
      break;
    }
    // A backslash as the last character is kept as it is.
    if (c == '\\' && i + 1 < line.size()) c = line[++i];
    value.push_back(c);
  }
  if (!closed) return std::nullopt;
  constexpr std::string_view kHome = "$HOME";
  // Only "$HOME" alone or followed by '/' is expanded; "$HOMEX/a" fails the absolute check below.
  // With home "/home/a", "$HOME/Dokumente/" becomes "/home/a/Dokumente".
  if (value.compare(0, kHome.size(), kHome) == 0 && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
    // Without a home the value cannot be expanded, so the line counts as absent.
    if (home.empty()) return std::nullopt;
    value = home + value.substr(kHome.size());
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return value;
  }
  if (value.empty() || value.front() != '/') return std::nullopt;
  return value;
}

std::optional<std::string> DocumentsFromUserDirs(const std::string& home) {
  std::string configHome = ConfigHome();
  if (configHome.empty()) return std::nullopt;
  // A missing file reads no lines and yields nothing.
  std::ifstream file(configHome + "/user-dirs.dirs");
  std::string line;
  std::optional<std::string> found;
  while (std::getline(file, line)) {
    if (auto value = UserDirValue(line, "XDG_DOCUMENTS_DIR", home)) found = std::move(value);
  }
  return found;  // the last assignment wins, as when the file is sourced
}

}  // namespace

std::optional<std::string> DocumentsFolder() {
  std::string fromEnvironment = Environment("XDG_DOCUMENTS_DIR");
  // The environment value is taken as it is, without checks for being absolute or existing.
  if (!fromEnvironment.empty()) return fromEnvironment;
  std::string home = HomeFolder();
  if (auto fromFile = DocumentsFromUserDirs(home)) return fromFile;
  if (!home.empty() && IsFolder(home + "/Documents")) return home + "/Documents";
  return std::nullopt;
}

std::string ConfigFolder() {
  std::string configHome = ConfigHome();
  if (configHome.empty()) return "zentrova";  // no home at all: beside the working folder
  return configHome + "/zentrova";
}

std::string ProgramFolder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  // If the link cannot be read, the working folder stands in.
  if (error || !program.has_parent_path()) return CurrentFolder();
  return program.parent_path().string();
}

std::string CurrentFolder() {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string(".") : current.string();
}

}  // namespace zentrova::platform
