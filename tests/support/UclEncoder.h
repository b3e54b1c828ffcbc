// Test-side NRV2B streams (the format decoded by formats/kingsoft/Nrv2b.h),
// made by libucl's own compressor: ucl_nrv2b_99_compress, which uses every
// code of the format (long and short offsets, the last-offset code, long
// lengths). libucl is a test-only library; include this header only where
// ZENTROVA_HAVE_UCL is defined (the tests and the NRV2B benchmark).
#pragma once

#include <ucl/ucl.h>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace zentrova::test {

// level 1 (fast) to 10 (best).
inline std::vector<uint8_t> UclNrv2bEncode(std::span<const uint8_t> data, int level = 10) {
  if (ucl_init() != UCL_E_OK) throw std::runtime_error("ucl_init failed");
  // Incompressible data grow by about an eighth (one flag bit per literal);
  // a quarter and 1 KiB more leaves room to spare.
  std::vector<uint8_t> out(data.size() + data.size() / 4 + 1024);
  ucl_uint length = static_cast<ucl_uint>(out.size());
  static const uint8_t kEmpty = 0;
  const uint8_t* source = data.empty() ? &kEmpty : data.data();
  const int status = ucl_nrv2b_99_compress(source, static_cast<ucl_uint>(data.size()), out.data(), &length, nullptr,
                                           level, nullptr, nullptr);
  if (status != UCL_E_OK) throw std::runtime_error("NRV2B compression failed");
  out.resize(length);
  return out;
}

}  // namespace zentrova::test
