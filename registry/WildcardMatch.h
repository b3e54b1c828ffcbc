// File-name patterns with "*" and "?" wildcards, as the scan-type table
// writes them ("*.bmp", "image*.bin", "SMP???", "HERODISK").
//
// Letter case is ignored for ASCII letters (the names of the game files are
// ASCII or CJK, and CJK has no case). "?" stands for one character: one
// UTF-8 sequence, so that it never splits a multi-byte character. "*" stands
// for any run of characters, also an empty one.
#pragma once

#include <string_view>

namespace zentrova {

// Does the whole of `name` match `pattern`? Runs in O(pattern × name) time
// without recursion, whatever the pattern.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// A file-search mask: like WildcardMatch, except that "*.*" selects every
// name, also one without a dot (the sense the table's masks were written in).
bool FileMaskMatches(std::string_view mask, std::string_view name);

// The literal tail of a mask: its characters after the last "*" or "?"; the
// whole mask when it has neither ("image*.bin" -> ".bin", "SMP???" -> "").
std::string_view MaskTail(std::string_view mask);

}  // namespace zentrova
