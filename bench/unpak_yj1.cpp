// Decode throughput of the DOS game's two decompressors on 16 MiB of mixed
// data (text-like words, runs and random stretches, as in
// bench/decompressors.cpp): the runtime library's adaptive-Huffman decoder
// (unpak, through its bounded form) and the YJ_1 decoder.
//
// Each stream is made once by the test-side encoders, before its first
// timed run; every iteration decodes the whole stream into a preallocated
// destination, and the result is checked once against the original. The
// unpak stream is one block, as the decoder has no window of its own beyond
// the block's output; YJ_1 uses compressed blocks of 65,535 bytes (stored
// only where a compressed block would not fit). bytes_per_second counts decoded bytes per second of CPU time
// (reported as MB/s), `ratio` is packed size / unpacked size.
//
// Flags (before the Google Benchmark flags):
//   --mib=N   size of the unpacked data in MiB (default 16)
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "formats/mkf/Yj1.h"
#include "runtime/Unpak.h"
#include "tests/support/SampleData.h"
#include "tests/support/UnpakEncoder.h"
#include "tests/support/Yj1Encoder.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;

uint64_t g_mib = 16;

const Bytes& Original() {
  static const Bytes data = zt::MixedData(static_cast<size_t>(g_mib) << 20, 2024);
  return data;
}

const Bytes& UnpakStream() {
  static const Bytes packed = zt::UnpakEncode(Original());
  return packed;
}

const Bytes& Yj1Stream() {
  static const Bytes packed = [] {
    zt::Yj1EncodeOptions options;
    options.blockSize = 0xFFFF;
    return zt::Yj1Encode(Original(), options);
  }();
  return packed;
}

void BM_Unpak(benchmark::State& state) {
  bench::RunDecoder(state, Original(), UnpakStream(), [](const Bytes& packed, uint8_t* out, uint32_t length) {
    const qeb::UnpakResult result = qeb::UnpakDecode(packed.data(), packed.size(), out, length);
    return result.status == qeb::UnpakStatus::kOk && result.written == length;
  });
}

void BM_DecompressYJ1(benchmark::State& state) {
  bench::RunDecoder(state, Original(), Yj1Stream(), [](const Bytes& packed, uint8_t* out, uint32_t length) {
    return DecompressYJ1(packed.data(), static_cast<uint32_t>(packed.size()), out, length);
  });
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  if (!bench::Initialize(argc, argv, bench::OwnFlags().Count("--mib", 1, 1024, g_mib))) return 2;
  bench::RegisterDecoders({
      {"BM_Unpak", BM_Unpak},
      {"BM_DecompressYJ1", BM_DecompressYJ1},
  });
  bench::RunBenchmarks();
  return 0;
}
