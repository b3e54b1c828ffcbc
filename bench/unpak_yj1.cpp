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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "formats/mkf/Yj1.h"
#include "runtime/Unpak.h"
#include "tests/support/SampleData.h"
#include "tests/support/UnpakEncoder.h"
#include "tests/support/Yj1Encoder.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;

size_t g_bytes = size_t{16} << 20;

const Bytes& Original() {
  static const Bytes data = zt::MixedData(g_bytes, 2024);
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

using Decoder = std::function<bool(const Bytes& packed, uint8_t* out, uint32_t outLength)>;

void RunDecoder(benchmark::State& state, const Bytes& packed, const Decoder& decode) {
  const Bytes& data = Original();
  const auto length = static_cast<uint32_t>(data.size());
  auto out = std::make_unique<uint8_t[]>(length);
  if (packed.empty() || !decode(packed, out.get(), length) || std::memcmp(out.get(), data.data(), length) != 0) {
    state.SkipWithError("the stream does not decode to the original data");
    return;
  }
  for (auto _ : state) {
    const bool ok = decode(packed, out.get(), length);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
  state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(length);
}

void BM_Unpak(benchmark::State& state) {
  RunDecoder(state, UnpakStream(), [](const Bytes& packed, uint8_t* out, uint32_t length) {
    const qeb::UnpakResult result = qeb::UnpakDecode(packed.data(), packed.size(), out, length);
    return result.status == qeb::UnpakStatus::kOk && result.written == length;
  });
}

void BM_DecompressYJ1(benchmark::State& state) {
  RunDecoder(state, Yj1Stream(), [](const Bytes& packed, uint8_t* out, uint32_t length) {
    return DecompressYJ1(packed.data(), static_cast<uint32_t>(packed.size()), out, length);
  });
}

// Takes this program's own flags out of argv; false on a bad value.
bool ParseOwnFlags(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.substr(0, 6) == "--mib=") {
      const std::string value(arg.substr(6));
      char* end = nullptr;
      const unsigned long mib = std::strtoul(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || mib == 0 || mib > 1024) {
        std::fprintf(stderr, "bad --mib value (1 to 1024)\n");
        return false;
      }
      g_bytes = static_cast<size_t>(mib) << 20;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return true;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  if (!ParseOwnFlags(argc, argv)) return 2;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  for (const auto& [name, function] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
           {"BM_Unpak", BM_Unpak},
           {"BM_DecompressYJ1", BM_DecompressYJ1},
       }) {
    benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->MinTime(1.0);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
