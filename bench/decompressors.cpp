// Throughput of the shared decompressors on a 64 MiB stream each.
//
// The data are a deterministic mixture of text-like words, runs and random
// stretches (compressible, like game resources). Each format's stream is
// made once, before its first timed run, by the test-side encoders (or
// zlib's deflater for the inflate benchmarks, the LZO library's
// lzo1x_999 compressor for LZO1X); every iteration then decodes
// the whole stream into a preallocated destination and the result is
// checked once against the original. bytes_per_second counts decoded
// (output) bytes per second of CPU time (the decoders are single-threaded;
// CPU time keeps the figure honest on a busy machine); the `ratio` counter
// is packed size / unpacked size.
//
// Flags (before the Google Benchmark flags):
//   --mib=N   size of the unpacked data in MiB (default 64)
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench/support/BenchSupport.h"
#include "package/Inflate.h"
#include "package/Lha.h"
#include "package/Lzo1x.h"
#include "package/Lzp2.h"
#include "package/Lzss.h"
#include "tests/support/LhaEncoder.h"
#include "tests/support/LzoEncoder.h"
#include "tests/support/Lzp2Encoder.h"
#include "tests/support/LzssEncoder.h"
#include "tests/support/SampleData.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;

uint64_t g_mib = 64;

const Bytes& Original() {
  static const Bytes data = zt::MixedData(static_cast<size_t>(g_mib) << 20, 2024);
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
  if (format == "lzo1x") packed = zt::LzoEncode(data);
  return cache.emplace(format, std::move(packed)).first->second;
}

void RunDecoder(benchmark::State& state, const std::string& format, const bench::Decoder& decode) {
  bench::RunDecoder(state, Original(), Packed(format), decode);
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

void BM_Lzo1xDecompress(benchmark::State& state) {
  RunDecoder(state, "lzo1x", [](const Bytes& packed, uint8_t* out, uint32_t length) {
    return Lzo1xDecompress(packed.data(), Size(packed), out, length);
  });
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  if (!bench::Initialize(argc, argv, bench::OwnFlags().Count("--mib", 1, 2048, g_mib))) return 2;
  bench::RegisterDecoders({
      {"BM_InflateZlib", BM_InflateZlib},
      {"BM_InflateRaw", BM_InflateRaw},
      {"BM_LzssDecode", BM_LzssDecode},
      {"BM_LzssRunDecode", BM_LzssRunDecode},
      {"BM_LzssHeaderDecode", BM_LzssHeaderDecode},
      {"BM_LhaDecodeLh5", BM_LhaDecodeLh5},
      {"BM_LhaDecodeLh7", BM_LhaDecodeLh7},
      {"BM_Lzp2Decode", BM_Lzp2Decode},
      {"BM_Lzo1xDecompress", BM_Lzo1xDecompress},
  });
  bench::RunBenchmarks();
  return 0;
}
