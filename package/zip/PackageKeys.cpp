/*
 * Keeps named package keys in one process-wide map behind a mutex, with names folded to lower case
 * both when a key is set and when it is looked up. ParsePackageKeys collects every line before it
 * applies anything, so a malformed line leaves the store as it was. LoadPackageKeys reads the
 * whole file and hands its text to the parser. Failures go to the diagnostics report and, when the
 * caller asks, into its error string.
 */
#include "package/zip/PackageKeys.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/Diagnostics.h"
#include "file/AbstractFile.h"
#include "file/FileSystem.h"
#include "platform/PathResolver.h"

namespace zentrova {

namespace {

constexpr const char* kFormat = "keys";
// A key file is a few lines; anything larger is not one.
constexpr uint64_t kMaxKeyFileBytes = 1u << 20;

struct KeyStore {
  std::mutex mutex;
  // Keyed by the lower-case name.
  std::map<std::string, std::vector<uint8_t>> keys;
};

// A function-local static, so the store is built on first use, and the language makes that
// construction thread-safe.
KeyStore& Store() {
  static KeyStore store;
  return store;
}

// Leading spaces and tabs are dropped, and trailing ones too, together with a trailing carriage
// return, so a file with CRLF line ends parses like one with bare newlines.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal bytes: pairs of digits, each pair optionally prefixed by
// "0x", separated by nothing, spaces, tabs or commas.
std::optional<std::vector<uint8_t>> ParseHex(std::string_view text) {
  std::vector<uint8_t> bytes;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == ',') {
      ++i;
      continue;
    }
    // The prefix is skipped only when a character follows the '0', and two hex digits must still
    // come after it: "0x4A" gives one byte, while a lone "0x" at the end fails at the next check.
    if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    // An odd digit left over, as in "4A 4", fails the whole value instead of being dropped.
    if (i + 1 >= text.size()) return std::nullopt;
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    i += 2;
  }
  // A value with no digits at all yields an empty vector. SetPackageKey treats that as clearing
  // the key, which is how `Name =` clears it.
  return bytes;
}

bool ValidName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Always returns false, so callers can return its result directly.
bool Fail(std::string* error, const std::string& what) {
  ReportFailure(kFormat, what);
  if (error != nullptr) *error = what;
  return false;
}

}  // namespace

void SetPackageKey(std::string_view name, std::vector<uint8_t> bytes) {
  KeyStore& store = Store();
  std::lock_guard lock(store.mutex);
  std::string key = platform::ToLowerAscii(name);
  // Erasing rather than storing an empty vector makes a cleared key and a never-set key look the
  // same to GetPackageKey.
  if (bytes.empty()) {
    store.keys.erase(key);
  } else {
    store.keys[key] = std::move(bytes);
  }
}

std::vector<uint8_t> GetPackageKey(std::string_view name) {
  KeyStore& store = Store();
  std::lock_guard lock(store.mutex);
  auto found = store.keys.find(platform::ToLowerAscii(name));
  // Returns the bytes by value, so the caller's copy stays valid after the lock is released and
  // after later changes to the store.
  return found != store.keys.end() ? found->second : std::vector<uint8_t>{};
}

void ClearPackageKeys() {
  KeyStore& store = Store();
  std::lock_guard lock(store.mutex);
  store.keys.clear();
}

bool ParsePackageKeys(std::string_view text, std::string* error) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> parsed;
  size_t lineNumber = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNumber;
    // Blank and comment lines still advance the counter, so a failure names the line's real
    // position in the file.
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;

    const std::string where = "key file line " + std::to_string(lineNumber);
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return Fail(error, where + ": expected Name = value");
    std::string_view name = Trim(line.substr(0, equals));
    std::string_view value = Trim(line.substr(equals + 1));
    if (!ValidName(name)) return Fail(error, where + ": bad key name");

    std::vector<uint8_t> bytes;
    if (!value.empty() && value.front() == '"') {
      // rfind picks the last quote on the line, so quotes inside the text stay as bytes: "a"b"
      // gives a"b. A lone opening quote finds only itself, at position 0.
      size_t close = value.rfind('"');
      if (close == 0) return Fail(error, where + ": text value without its closing quote");
      if (!Trim(value.substr(close + 1)).empty()) return Fail(error, where + ": text after the closing quote");
      std::string_view quoted = value.substr(1, close - 1);
      bytes.assign(quoted.begin(), quoted.end());
    } else {
      std::optional<std::vector<uint8_t>> hex = ParseHex(value);
      if (!hex) return Fail(error, where + ": value is neither hexadecimal bytes nor quoted text");
      bytes = std::move(*hex);
    }
    // Duplicate names both stay in the list. Because they are applied in order below, the later
    // line wins.
    parsed.emplace_back(std::string(name), std::move(bytes));
  }
  for (auto& [name, bytes] : parsed) SetPackageKey(name, std::move(bytes));
  return true;
}

bool LoadPackageKeys(const char* path, std::string* error) {
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(path, FSO_READ);
  // A null path still produces a message, with an empty path text.
  if (file == nullptr) return Fail(error, std::string("cannot open key file ") + (path != nullptr ? path : ""));
  uint64_t size = file->GetSize64();
  // Checked before any allocation, so a huge file never gets a buffer. It also keeps the narrowing
  // casts below lossless.
  if (size > kMaxKeyFileBytes) return Fail(error, "key file too large");
  std::string text(static_cast<size_t>(size), '\0');
  if (!file->ReadExact(text.data(), static_cast<uint32_t>(size))) return Fail(error, "cannot read key file");
  return ParsePackageKeys(text, error);
}

std::string KeySettingMessage(std::string_view name, size_t requiredSize, size_t actualSize) {
  std::string message = "needs the key setting \"" + std::string(name) + "\"";
  // A required size of 0 means any length. For example, ("RfsSeed", 12, 5) gives: needs the key
  // setting "RfsSeed" (12 bytes), which holds 5 bytes.
  if (requiredSize != 0) message += " (" + std::to_string(requiredSize) + " bytes)";
  if (actualSize == 0) return message + ", which is not set";
  return message + ", which holds " + std::to_string(actualSize) + " bytes";
}

}  // namespace zentrova
