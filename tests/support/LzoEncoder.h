// Test-side LZO1X streams (the format decoded by package/Lzo1x.h), made by
// the LZO library's own compressors: lzo1x_999 (slow, dense: long matches
// and every instruction kind) and lzo1x_1 (fast). Header-only so that the
// benchmarks and the fuzz seed writer can use it too.
#pragma once

#include <lzo1x.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace zentrova::test {

enum class LzoLevel {
  Fast,  // lzo1x_1_compress
  Best,  // lzo1x_999_compress
};

// The 3-byte end marker that closes every stream.
inline constexpr uint8_t kLzoEndMarker[3] = {0x11, 0x00, 0x00};

inline std::vector<uint8_t> LzoEncode(std::span<const uint8_t> data, LzoLevel level = LzoLevel::Best) {
  if (lzo_init() != LZO_E_OK) throw std::runtime_error("lzo_init failed");
  // Worst case of LZO1X: the input plus a sixteenth, 64 and 3 bytes.
  std::vector<uint8_t> out(data.size() + data.size() / 16 + 64 + 3);
  std::vector<uint8_t> work(level == LzoLevel::Best ? LZO1X_999_MEM_COMPRESS : LZO1X_1_MEM_COMPRESS);
  lzo_uint length = out.size();
  static const uint8_t kEmpty = 0;
  const uint8_t* source = data.empty() ? &kEmpty : data.data();
  const int status = level == LzoLevel::Best ? lzo1x_999_compress(source, data.size(), out.data(), &length, work.data())
                                             : lzo1x_1_compress(source, data.size(), out.data(), &length, work.data());
  if (status != LZO_E_OK) throw std::runtime_error("LZO1X compression failed");
  out.resize(length);
  return out;
}

}  // namespace zentrova::test
