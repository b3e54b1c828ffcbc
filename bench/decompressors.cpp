// Throughput of the shared decompressors on a 64 MiB stream each.
//
// The data are a deterministic mixture of text-like words, runs and random
// stretches (compressible, like game resources). Each format's stream is
// made once, before its first timed run, by the test-side encoders (or
// zlib's deflater for the inflate benchmarks); every iteration then decodes
// the whole stream into a preallocated destination and the result is
// checked once against the original. bytes_per_second counts decoded
// (output) bytes per second of CPU time (the decoders are single-threaded;
// CPU time keeps the figure honest on a busy machine); the `ratio` counter
// is packed size / unpacked size.
//
// Flags (before the Google Benchmark flags):
//   --mib=N   size of the unpacked data in MiB (default 64)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "package/Inflate.h"
#include "package/Lha.h"
#include "package/Lzp2.h"
#include "package/Lzss.h"
#include "tests/support/LhaEncoder.h"
#include "tests/support/Lzp2Encoder.h"
#include "tests/support/LzssEncoder.h"
#include "tests/support/SampleData.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;

size_t g_bytes = size_t{64} << 20;

const Bytes& Original() {
  static const Bytes data = zt::MixedData(g_bytes, 2024);
  return data;
}

Bytes Deflate(const Bytes& data, int windowBits) {
  z_stream stream{};
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&stream, data.size()));
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(status == Z_STREAM_END ? stream.total_out : 0);
  deflateEnd(&stream);
  return out;
}

// One stream per format, made on first use.
const Bytes& Packed(const std::string& format) {
  static std::map<std::string, Bytes> cache;
  auto found = cache.find(format);
  if (found != cache.end()) return found->second;
  const Bytes& data = Original();
  Bytes packed;
  if (format == "zlib") packed = Deflate(data, 15);
  if (format == "deflate") packed = Deflate(data, -15);
  if (format == "lzss") packed = zt::LzssEncode(data, 18, 0x20);
  if (format == "lzss-run") packed = zt::LzssRunEncode(data, true);
  if (format == "lzss-header") packed = zt::LzssHeaderEncode(data);
  if (format == "lh5" || format == "lh7") {
    zt::LhaEncodeOptions options;
    options.method = format == "lh5" ? kLhaMethodLh5 : kLhaMethodLh7;
    packed = zt::LhaEncode(data, options);
  }
  if (format == "lzp2") packed = zt::Lzp2Encode(data);
  return cache.emplace(format, std::move(packed)).first->second;
}

using Decoder = std::function<bool(const Bytes& packed, uint8_t* out, uint32_t outLength)>;

void RunDecoder(benchmark::State& state, const std::string& format, const Decoder& decode) {
  const Bytes& data = Original();
  const Bytes& packed = Packed(format);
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

uint32_t Size(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

void BM_InflateZlib(benchmark::State& state) {
  RunDecoder(state, "zlib", [](const Bytes& packed, uint8_t* out, uint32_t length) {
    return InflateExact(packed.data(), Size(packed), out, length, kZlibStream);
  });
}

void BM_InflateRaw(benchmark::State& state) {
  RunDecoder(state, "deflate", [](const Bytes& packed, uint8_t* out, uint32_t length) {
    return InflateExact(packed.data(), Size(packed), out, length, kRawDeflate);
  });
}

void BM_LzssDecode(benchmark::State& state) {
  RunDecoder(state, "lzss", [](const Bytes& packed, uint8_t* out, uint32_t length) {
    return LzssDecode(packed.data(), Size(packed), out, length, 18, 0x20);
  });
}

void BM_LzssRunDecode(benchmark::State& state) {
  RunDecoder(state, "lzss-run", [](const Bytes& packed, uint8_t* out, uint32_t length) {
    return LzssRunDecode(packed.data(), Size(packed), out, length, true);
  });
}

void BM_LzssHeaderDecode(benchmark::State& state) {
  RunDecoder(state, "lzss-header", [](const Bytes& packed, uint8_t* out, uint32_t length) {
    return LzssHeaderDecode(packed.data(), Size(packed), out, length);
  });
}

void BM_LhaDecodeLh5(benchmark::State& state) {
  RunDecoder(state, "lh5", [](const Bytes& packed, uint8_t* out, uint32_t length) {
    return LhaDecode(packed.data(), Size(packed), out, length, kLhaMethodLh5);
  });
}

void BM_LhaDecodeLh7(benchmark::State& state) {
  RunDecoder(state, "lh7", [](const Bytes& packed, uint8_t* out, uint32_t length) {
    return LhaDecode(packed.data(), Size(packed), out, length, kLhaMethodLh7);
  });
}

void BM_Lzp2Decode(benchmark::State& state) {
  RunDecoder(state, "lzp2", [](const Bytes& packed, uint8_t* out, uint32_t length) {
    return Lzp2Decode(packed.data(), Size(packed), out, length);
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
      if (value.empty() || *end != '\0' || mib == 0 || mib > 2048) {
        std::fprintf(stderr, "bad --mib value (1 to 2048)\n");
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
           {"BM_InflateZlib", BM_InflateZlib},
           {"BM_InflateRaw", BM_InflateRaw},
           {"BM_LzssDecode", BM_LzssDecode},
           {"BM_LzssRunDecode", BM_LzssRunDecode},
           {"BM_LzssHeaderDecode", BM_LzssHeaderDecode},
           {"BM_LhaDecodeLh5", BM_LhaDecodeLh5},
           {"BM_LhaDecodeLh7", BM_LhaDecodeLh7},
           {"BM_Lzp2Decode", BM_Lzp2Decode},
       }) {
    benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->MinTime(1.0);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
