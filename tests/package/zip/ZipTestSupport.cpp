/*
 * Helpers behind the ZIP reader tests. They read entries into strings, probe for and run external
 * tools through platform::RunProcess, and set a package key that returns to its earlier value when
 * the scope ends.
 */
#include "package/zip/ZipTestSupport.h"

#include "package/FileBase.h"
#include "platform/Process.h"

namespace zentrova::test {

std::optional<std::string> EntryText(CFileBase& reader, uint32_t index) {
  EntryData entry = ReadEntryToMemory(reader, index);
  if (!entry) return std::nullopt;
  // Exactly entry.length bytes are copied, so NUL bytes inside an entry are kept.
  return std::string(reinterpret_cast<const char*>(entry.data.get()), entry.length);
}

std::optional<std::string> AllEntries(CFileBase& reader) {
  std::string all;
  for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) {
    // Directories and zero-size entries are never read, so only a non-empty entry can make the
    // whole result fail.
    if (reader.EntryDirectory(i) || reader.EntryUnpackedSize(i) == 0) continue;
    std::optional<std::string> text = EntryText(reader, i);
    if (!text) return std::nullopt;
    all += *text;
  }
  return all;
}

bool HaveTool(const std::string& program, const std::string& versionFlag) {
  std::optional<platform::ProcessResult> result = platform::RunProcess({program, versionFlag});
  // A tool counts as present only if it starts and exits with status 0.
  return result.has_value() && result->exitCode == 0;
}

std::optional<std::string> UnzipPrint(const std::string& archive, const std::string& password) {
  std::vector<std::string> argv = {"unzip"};
  if (!password.empty()) {
    argv.push_back("-P");
    argv.push_back(password);
  }
  argv.push_back("-p");
  argv.push_back(archive);
  std::optional<platform::ProcessResult> result = platform::RunProcess(argv);
  if (!result || result->exitCode != 0) return std::nullopt;
  return result->out;
}

ScopedPackageKey::ScopedPackageKey(std::string_view name, std::vector<uint8_t> bytes)
    : name_(name), previous_(GetPackageKey(name)) {
  SetPackageKey(name_, std::move(bytes));
}

ScopedPackageKey::~ScopedPackageKey() { SetPackageKey(name_, previous_); }

}  // namespace zentrova::test
