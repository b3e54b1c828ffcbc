/*
 * Keeps a settings file as a vector of raw lines and finds sections and keys again on each call,
 * so an edit touches only the lines it changes and every other line is written back unchanged.
 * Load reads the whole file into Parse. Parse records a leading byte-order mark, the line ending
 * of the first line and whether the text ended with a break, and Text reassembles the file from
 * those. Getters and setters go through FindSection and FindKey, which take the first match with
 * ASCII case ignored. Save stages the text in a sibling file and renames it into place.
 */
#include "registry/IniFile.h"

#include <memory>

#include "platform/FileSystemOps.h"
#include "platform/NativeFile.h"
#include "platform/PathResolver.h"

namespace zentrova {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The section name of a header line "[Name]", or nothing.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  line.remove_prefix(1);
  const size_t close = line.find(']');
  // A header without ']' takes the rest of the line as its name, so "[Game" names section "Game";
  // text after ']' is ignored.
  return Trim(close == std::string_view::npos ? line : line.substr(0, close));
}

struct KeyValue {
  std::string_view key;
  std::string_view value;
};

// The key and raw value of a "key=value" line; nothing for comments and
// lines without '='.
std::optional<KeyValue> SplitKeyLine(std::string_view line) {
  const std::string_view trimmed = Trim(line);
  // A line starting with ';' is skipped even when it holds '='.
  if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
  const size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c".
  return KeyValue{Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1))};
}

// At most `characters` UTF-8 characters of the text (a character is a lead
// byte with its continuation bytes).
std::string_view FirstCharacters(std::string_view text, size_t characters) {
  // Each step takes one byte, then skips bytes of the form 10xxxxxx. For "é" (C3 A9) the first
  // count ends at i = 2, so a character is never cut in half.
  size_t i = 0;
  for (size_t count = 0; i < text.size() && count < characters; ++count) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text.substr(0, i);
}

std::string ValueAsRead(std::string_view raw) {
  // Quotes are removed only when the same kind opens and closes the value: 'x' gives x, while 'x"
  // and a lone quote are kept whole.
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
    raw = raw.substr(1, raw.size() - 2);
  }
  return std::string(FirstCharacters(raw, IniFile::kValueBufferCharacters - 1));
}

std::string OneLine(std::string_view value) {
  std::string line(value);
  for (char& c : line) {
    // A line break would split the value into a new line on the next Parse, so each one becomes a
    // blank: "a\r\nb" becomes "a  b".
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

// The leading decimal number (blanks, optional sign, digits), wrapping on
// overflow as 32-bit arithmetic does.
int32_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  // A sign is taken only once, right after the blanks; "+-5" stops at the second sign and gives 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  }
  // Negation is done in unsigned arithmetic before the cast, so "-2147483648" gives the lowest
  // int32_t and "4294967297" wraps to 1.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

}  // namespace

bool IniFile::Load(const std::string& path) {
  // Cleared first, so a failed load leaves an empty document instead of the previous contents.
  Parse({});
  if (!platform::Exists(path)) return true;
  if (!platform::IsRegularFile(path)) return false;
  std::error_code error;
  std::unique_ptr<platform::NativeFile> file =
      platform::NativeFile::Open(path, platform::Access::Read, platform::Disposition::OpenExisting, error);
  uint64_t size = 0;
  // A failed open, an unreadable size or a file over 16 MiB each return false.
  if (!file || !file->Size(size) || size > kMaxFileBytes) return false;
  std::string text(static_cast<size_t>(size), '\0');
  // A short read counts as a failure; the document stays empty.
  if (file->ReadAt(0, text.data(), text.size()) != text.size()) return false;
  Parse(text);
  return true;
}

bool IniFile::Save(const std::string& path) const {
  if (path.empty()) return false;
  // The folder part is the path minus its base name, trailing separator kept; for a bare file name
  // it is empty and no folder is created.
  const std::string folder = path.substr(0, path.size() - platform::BaseName(path).size());
  std::error_code error;
  if (!folder.empty() && !platform::IsDirectory(folder) && !platform::CreateDirectories(folder, error)) return false;

  const std::string text = Text();
  const std::string staging = platform::TemporarySibling(path);
  bool written = false;
  {
    std::unique_ptr<platform::NativeFile> file =
        platform::NativeFile::Open(staging, platform::Access::Write, platform::Disposition::CreateTruncate, error);
    // The data is synced before the rename, so the new contents are on disk before they replace
    // the old file; the file object is destroyed at the end of this block, before the rename.
    written = file && file->WriteAt(0, text.data(), text.size()) == text.size() && file->Sync();
  }
  // On any failure the staging file is removed and the target is left as it was.
  if (!written || !platform::RenameReplace(staging, path, error)) {
    platform::RemoveFile(staging);
    return false;
  }
  return true;
}

void IniFile::Parse(std::string_view text) {
  lines_.clear();
  newline_ = "\n";
  // The mark is stripped so it does not become part of the first line; Text writes it back.
  byteOrderMark_ = text.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark;
  if (byteOrderMark_) text.remove_prefix(kUtf8ByteOrderMark.size());
  // An empty text counts as ending with a break, so a file built from nothing ends with one.
  finalNewline_ = text.empty() || text.back() == '\n';
  const size_t firstBreak = text.find('\n');
  // The ending of the first line sets the ending for the whole file: "a\r\nb\n" is written back
  // with "\r\n" after every line.
  if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') newline_ = "\r\n";

  size_t start = 0;
  // A final '\n' starts no extra empty line: for "a\nb\n", start reaches the size after "b" and
  // the loop ends with two lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.push_back({std::string(line)});
    start = end + 1;
  }
}

std::string IniFile::Text() const {
  std::string text;
  if (byteOrderMark_) text += kUtf8ByteOrderMark;
  for (size_t i = 0; i < lines_.size(); ++i) {
    text += lines_[i].text;
    // A break is written between lines, and after the last one only when the parsed text had one
    // there.
    if (i + 1 < lines_.size() || finalNewline_) text += newline_;
  }
  return text;
}

std::optional<IniFile::SectionRange> IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::optional<std::string_view> name = SectionName(lines_[i].text);
    if (!name || !platform::EqualsNoCase(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && !SectionName(lines_[end].text)) ++end;
    return SectionRange{i, i + 1, end};
  }
  return std::nullopt;
}

std::optional<size_t> IniFile::FindKey(const SectionRange& range, std::string_view key) const {
  for (size_t i = range.begin; i < range.end; ++i) {
    std::optional<KeyValue> pair = SplitKeyLine(lines_[i].text);
    if (pair && platform::EqualsNoCase(pair->key, key)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const {
  std::optional<SectionRange> range = FindSection(section);
  if (!range) return std::nullopt;
  std::optional<size_t> line = FindKey(*range, key);
  if (!line) return std::nullopt;
  // FindKey already matched this line, so SplitKeyLine is sure to give a pair here.
  return ValueAsRead(SplitKeyLine(lines_[*line].text)->value);
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view fallback) const {
  std::optional<std::string> value = Get(section, key);
  // The fallback is cut to the same 999 characters as a value read from the file.
  return value ? std::move(*value) : std::string(FirstCharacters(fallback, kValueBufferCharacters - 1));
}

int32_t IniFile::GetInt(std::string_view section, std::string_view key, int32_t fallback) const {
  std::optional<std::string> value = Get(section, key);
  // A key that is present but holds no number reads as 0, not as the fallback.
  return value ? LeadingNumber(*value) : fallback;
}

void IniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string text = OneLine(value);
  std::optional<SectionRange> range = FindSection(section);
  if (!range) {
    // A new section at the end is set off by one blank line, unless the document is empty or
    // already ends with a blank line.
    if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back({std::string()});
    lines_.push_back({"[" + std::string(section) + "]"});
    lines_.push_back({std::string(key) + "=" + text});
    // The added lines end the document, so it gets a final line break.
    finalNewline_ = true;
    return;
  }
  if (std::optional<size_t> line = FindKey(*range, key)) {
    // The key keeps its spelling from the file; the line is rebuilt as "key=value", so indentation
    // and the blanks around '=' are dropped.
    lines_[*line].text = std::string(SplitKeyLine(lines_[*line].text)->key) + "=" + text;
    return;
  }
  // After the section's last non-blank line, so that blank lines before the
  // next section stay where they are.
  size_t insertAt = range->end;
  while (insertAt > range->begin && Trim(lines_[insertAt - 1].text).empty()) --insertAt;
  // For a section holding "a=1", then a blank line, then the next header, insertAt backs up past
  // the blank line and the new key goes right after "a=1".
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), {std::string(key) + "=" + text});
  // A key added as the document's last line must end with a break like the lines before it.
  if (insertAt + 1 == lines_.size()) finalNewline_ = true;
}

void IniFile::SetInt(std::string_view section, std::string_view key, int32_t value) {
  SetString(section, key, std::to_string(value));
}

void IniFile::RemoveKey(std::string_view section, std::string_view key) {
  std::optional<SectionRange> range = FindSection(section);
  if (!range) return;
  // Walks backwards so that erasing a line does not shift lines still to be checked; every line
  // with the key goes, not only the first.
  for (size_t i = range->end; i > range->begin; --i) {
    std::optional<KeyValue> pair = SplitKeyLine(lines_[i - 1].text);
    if (pair && platform::EqualsNoCase(pair->key, key))
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i - 1));
  }
}

std::vector<std::string> IniFile::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  std::optional<SectionRange> range = FindSection(section);
  if (!range) return keys;
  for (size_t i = range->begin; i < range->end; ++i) {
    // Comments and lines without '=' are not keys; a key that appears twice is listed twice.
    if (std::optional<KeyValue> pair = SplitKeyLine(lines_[i].text)) keys.emplace_back(pair->key);
  }
  return keys;
}

}  // namespace zentrova
