// Test-side SZDD packer (the single-file form of the MS-DOS "compress"
// tool read by formats/microsoft/MicroSoftFile_SZDD.h): the 14-byte
// header, then the classic LZSS stream over a window of spaces, matching
// into the untouched window as the DOS packer did.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "LzssEncoder.h"

namespace zentrova::test {

inline std::vector<uint8_t> WriteSzdd(std::span<const uint8_t> data, uint8_t lastCharacter = 0,
                                      bool useInitialWindow = true) {
  std::vector<uint8_t> out = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', lastCharacter};
  const auto size = static_cast<uint32_t>(data.size());
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(size >> shift));
  LzssEncodeOptions options;
  options.useInitialWindow = useInitialWindow;
  options.fillWholeWindow = true;
  const std::vector<uint8_t> stream = LzssEncode(data, 16, 0x20, options);
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

}  // namespace zentrova::test
