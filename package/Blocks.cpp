#include "package/Blocks.h"

namespace zentrova {

// A character starts at every byte that is not a UTF-8 continuation byte
// (10xxxxxx); the cut is made just before the (n + 1)-th start, so a
// multi-byte sequence is never split.
std::string TruncateToCharacters(std::string_view utf8, size_t n) {
  if (n == 0) return {};
  size_t characters = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    if ((byte & 0xC0) == 0x80) continue;
    if (characters == n) return std::string(utf8.substr(0, i));
    ++characters;
  }
  return std::string(utf8);
}

}  // namespace zentrova
