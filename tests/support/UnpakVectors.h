// The three blocks of the runtime decompressor's format description, with
// what they decode to; shared by the decoder, library and binding tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace zentrova::test {

struct UnpakVector {
  const char* label;
  std::vector<uint8_t> block;
  std::vector<uint8_t> expected;
};

inline std::vector<UnpakVector> UnpakFormatVectors() {
  auto text = [](const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s)); };
  return {
      {"empty", {0x00, 0x00, 0x00, 0x00, 0x7E, 0x00, 0x3F}, {}},
      {"abc three times",
       {0x09, 0x00, 0x00, 0x00, 0xF7, 0x1F, 0x3C, 0x0C, 0xBC, 0xE0, 0x07, 0xF0, 0x03},
       text("abcabcabc")},
      {"a and a match at distance 1", {0x0A, 0x00, 0x00, 0x00, 0xF7, 0x43, 0x0E, 0xF8, 0x01, 0xFC}, text("aaaaaaaaaa")},
  };
}

}  // namespace zentrova::test
