// A settings file in the classic INI form, read and written the way the
// system's private-profile routines treat it:
//   - "[Section]" lines open sections; "key=value" lines inside them hold
//     values; lines starting with ';' are comments; other lines are kept as
//     they are and otherwise ignored;
//   - section and key names are matched ignoring ASCII letter case; the
//     first section and, inside it, the first key of a name count;
//   - a value is the text after '=' without surrounding blanks; one pair of
//     matching quotes around it is removed; nothing else (a trailing
//     "; comment" belongs to the value);
//   - a value is read into a buffer of 1,000 characters: at most 999
//     characters of it are returned;
//   - GetInt reads the leading decimal number of the value ("12 ; max" is
//     12), 0 when there is none, the default when the key is missing.
// Text is UTF-8. Writing a value changes its line only (or adds one), so
// other sections, keys, comments and line endings stay as they were. Saving
// writes a temporary file next to the target and renames it over the
// target, so a crash leaves either the old or the new file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrova {

class IniFile {
 public:
  // Characters of the buffer a value is read into, terminator included.
  static constexpr size_t kValueBufferCharacters = 1000;
  // Files larger than this are not read (a settings file is a few KiB).
  static constexpr uint64_t kMaxFileBytes = uint64_t{16} << 20;

  IniFile() = default;

  // Reads `path`. A missing file gives an empty document and true; false
  // when the file exists but cannot be read or is too large (the document
  // is empty then).
  bool Load(const std::string& path);
  // Writes the document to `path` atomically, creating its folder when
  // needed. False when anything fails; the old file then stays.
  bool Save(const std::string& path) const;

  // Parses text (the whole file). A UTF-8 byte-order mark is kept.
  void Parse(std::string_view text);
  std::string Text() const;

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  std::string GetString(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
  int32_t GetInt(std::string_view section, std::string_view key, int32_t fallback) const;

  // Sets the value, replacing the first key of that name in the first
  // section of that name, or adding the key (and the section) after the
  // existing ones. Line breaks in the value are replaced by blanks.
  void SetString(std::string_view section, std::string_view key, std::string_view value);
  void SetInt(std::string_view section, std::string_view key, int32_t value);
  // Removes every line of the key in the first section of that name.
  void RemoveKey(std::string_view section, std::string_view key);

  // Key names of a section in file order (the first section of that name).
  std::vector<std::string> Keys(std::string_view section) const;

 private:
  struct Line {
    std::string text;  // without the line break
  };

  // Index range [begin, end) of the lines of the first section named
  // `section` (after its header), or nothing.
  struct SectionRange {
    size_t header;
    size_t begin;
    size_t end;
  };
  std::optional<SectionRange> FindSection(std::string_view section) const;
  std::optional<size_t> FindKey(const SectionRange& range, std::string_view key) const;

  std::vector<Line> lines_;
  std::string newline_ = "\n";
  bool byteOrderMark_ = false;
  bool finalNewline_ = true;
};

}  // namespace zentrova
