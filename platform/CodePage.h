// Text conversion between the code pages of game files and UTF-8.
//
// Names and texts read from game files are converted once, when read; inside
// the program every string is UTF-8. Bytes that are not valid in the source
// code page become U+FFFD, so a damaged name never stops a listing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentrova::platform {

enum class CodePage {
  Utf8,
  Gbk,       // simplified Chinese (CP936, a superset of GB2312)
  Big5,      // traditional Chinese (CP950)
  ShiftJis,  // Japanese (CP932)
  Uhc,       // Korean (CP949)
  Utf16Le,
  Latin1,
};

std::string_view CodePageName(CodePage cp);
// "GBK", "cp936", "big5", "shift-jis", "sjis", "cp932", "uhc", "cp949", "utf-8", ...
std::optional<CodePage> CodePageFromName(std::string_view name);

// Converts bytes in `from` to UTF-8; invalid sequences become U+FFFD.
std::string ToUtf8(std::string_view bytes, CodePage from);
// Converts UTF-8 to `to`; characters the code page lacks make it fail.
std::optional<std::string> FromUtf8(std::string_view utf8, CodePage to);

// True when the bytes form valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

}  // namespace zentrova::platform
