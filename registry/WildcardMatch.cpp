// Iterative wildcard matching.
//
// The classic greedy scheme with one back-tracking point: on "*" remember
// where the star was and where the name stood; on a mismatch go back to the
// star and let it swallow one more character. A later "*" replaces the
// back-tracking point, which is safe because whatever an earlier star would
// take can just as well be taken by the later one. Each mismatch moves the
// name position of the back-tracking point forward, so the work is bounded
// by pattern length × name length even for patterns like "*a*a*a*a*b".
#include "registry/WildcardMatch.h"

#include <cstddef>

namespace zentrova {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Position after the character (UTF-8 sequence) that starts at `i`. A stray
// continuation byte counts as a character of its own.
size_t NextCharacter(std::string_view text, size_t i) {
  ++i;
  while (i < text.size() && IsContinuationByte(text[i])) ++i;
  return i;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0;
  size_t n = 0;
  size_t starPattern = std::string_view::npos;  // pattern position after the last "*"
  size_t starName = 0;                          // name position the last "*" stood at
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      while (p < pattern.size() && pattern[p] == '*') ++p;
      starPattern = p;
      starName = n;
      continue;
    }
    if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n = NextCharacter(name, n);
      continue;
    }
    if (p < pattern.size() && LowerAscii(pattern[p]) == LowerAscii(name[n])) {
      ++p;
      ++n;
      continue;
    }
    if (starPattern == std::string_view::npos) return false;
    // Let the star take one more character and try again after it.
    starName = NextCharacter(name, starName);
    n = starName;
    p = starPattern;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool FileMaskMatches(std::string_view mask, std::string_view name) {
  if (mask == "*.*") return true;
  return WildcardMatch(mask, name);
}

std::string_view MaskTail(std::string_view mask) {
  const size_t last = mask.find_last_of("*?");
  return last == std::string_view::npos ? mask : mask.substr(last + 1);
}

}  // namespace zentrova
