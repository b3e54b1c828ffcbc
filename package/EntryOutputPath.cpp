#include "package/EntryOutputPath.h"

#include <vector>

namespace zentrova {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Characters that must not reach a file name: controls, and those Windows
// reserves (':' there also opens an alternate data stream).
bool MustReplace(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return false;
  }
}

// Length of a direction mark or override starting at `text[i]` in UTF-8
// (all are three bytes: E2 80 8E/8F, E2 80 AA-AE, E2 81 A6-A9), or 0.
size_t DirectionMarkLength(std::string_view text, size_t i) {
  if (i + 3 > text.size() || static_cast<unsigned char>(text[i]) != 0xE2) return 0;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  const auto third = static_cast<unsigned char>(text[i + 2]);
  if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) return 3;
  if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;
  return 0;
}

// `part` with every character that must not reach a file name made '_'.
std::string Neutralise(std::string_view part, bool& altered) {
  std::string clean;
  clean.reserve(part.size());
  for (size_t i = 0; i < part.size();) {
    if (size_t mark = DirectionMarkLength(part, i); mark != 0) {
      clean.push_back('_');
      altered = true;
      i += mark;
      continue;
    }
    char c = part[i++];
    if (MustReplace(static_cast<unsigned char>(c))) {
      c = '_';
      altered = true;
    }
    clean.push_back(c);
  }
  return clean;
}

// Windows ignores trailing dots and spaces of a name, so "..." and ".. "
// mean ".." there. A part made only of dots and spaces with two or more
// dots climbs; one dot (with spaces) is the folder itself.
enum class PartKind { Normal, Self, Climb };

PartKind Classify(std::string_view part) {
  size_t dots = 0;
  for (char c : part) {
    if (c == '.') {
      ++dots;
    } else if (c != ' ') {
      return PartKind::Normal;
    }
  }
  return dots >= 2 ? PartKind::Climb : PartKind::Self;
}

}  // namespace

std::optional<EntryOutputPath> MakeEntryOutputPath(std::string_view entryName) {
  EntryOutputPath result;
  std::string_view rest = entryName;
  if (rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == ':') {
    rest.remove_prefix(2);
    result.altered = true;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    std::string_view part = rest.substr(start, end - start);
    if (part.empty()) {
      if (start == 0 && end < rest.size()) result.altered = true;  // leading separator
    } else {
      switch (Classify(part)) {
        case PartKind::Climb:
          return std::nullopt;
        case PartKind::Self:
          result.altered = true;
          break;
        case PartKind::Normal: {
          std::string clean = Neutralise(part, result.altered);
          // Trailing dots and spaces vanish on Windows; drop them here too
          // so that both platforms write the same name.
          size_t keep = clean.find_last_not_of(". ");
          if (keep + 1 != clean.size()) {
            clean.resize(keep + 1);
            result.altered = true;
          }
          parts.push_back(std::move(clean));
          break;
        }
      }
    }
    if (end >= rest.size()) break;
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  for (const std::string& part : parts) {
    if (!result.relative.empty()) result.relative.push_back('/');
    result.relative += part;
  }
  return result;
}

std::string NamelessEntryFileName(std::string_view packageFileName, uint32_t index) {
  size_t slash = packageFileName.find_last_of("/\\");
  std::string_view base = slash == std::string_view::npos ? packageFileName : packageFileName.substr(slash + 1);
  size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  // The package's own name is trusted no more than an entry's.
  bool altered = false;
  std::string name = base.empty() ? std::string("output") : Neutralise(base, altered);
  return name + "-" + std::to_string(uint64_t{index} + 1) + ".out";
}

}  // namespace zentrova
