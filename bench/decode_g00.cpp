// Decode throughput of a G00 type-0 picture (the 24-bit LZ stream) of
// --size x --size pixels (default 2048), beside zlib inflating the same
// pixels and a plain memcpy of them, in the same rounds.
//
// The picture is drawn here: smooth gradients, flat bands, stripes and a
// noisy quarter, so that the stream holds long copies, short copies and
// literals. The test-side encoder packs it once (greedy matching); zlib
// deflates the same B,G,R,A bytes at the default level. Every round runs
// the three in rotating order: our decoder through the codec table's
// entry point on a memory file (header, allocation and all), zlib's
// inflate into a preallocated buffer, memcpy into it. The iteration time
// is ours. MB/s counts decoded (output) bytes; the ratio is inflate's
// median time over ours (above 1: faster than inflate).
//
// Flags (before the Google Benchmark flags):
//   --size=N     width and height (default 2048)
//   --rounds=N   rounds (default 20)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench/support/BenchSupport.h"
#include "codecs/texture/G00Decoder.h"
#include "file/MemoryFile.h"
#include "platform/Clock.h"
#include "tests/support/TextureWriters.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;

struct Settings {
  uint64_t size = 2048;
  uint64_t rounds = 20;
};

struct Outcome {
  bool valid = false;
  double ours = 0;     // median seconds
  double inflate = 0;  // median seconds
  double copy = 0;     // median seconds
  uint64_t bytes = 0;  // decoded bytes
  size_t g00Bytes = 0;
  size_t zlibBytes = 0;
};

Settings g_settings;
Outcome g_outcome;

// B,G,R,A pixels of the test picture.
Bytes Picture(uint32_t n) {
  Bytes bgra(size_t{n} * n * 4);
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < n; ++y) {
    for (uint32_t x = 0; x < n; ++x) {
      uint8_t* p = &bgra[(size_t{y} * n + x) * 4];
      if (y < n / 2 && x < n / 2) {  // sky gradient
        p[0] = static_cast<uint8_t>(200 - y * 100 / n);
        p[1] = static_cast<uint8_t>(120 + x * 60 / n);
        p[2] = static_cast<uint8_t>(60 + y * 80 / n);
      } else if (y < n / 2) {  // flat bands
        const uint8_t band = static_cast<uint8_t>((y / 24) * 37);
        p[0] = band;
        p[1] = static_cast<uint8_t>(band / 2);
        p[2] = 90;
      } else if (x < n / 2) {  // stripes and checks
        const bool on = ((x / 8) + (y / 8)) % 2 == 0;
        p[0] = on ? 230 : 30;
        p[1] = static_cast<uint8_t>(on ? 200 : (x % 64) * 3);
        p[2] = 40;
      } else {  // noise over a gradient
        noise = noise * 1103515245u + 12345u;
        const auto jitter = static_cast<uint8_t>((noise >> 16) & 0x1F);
        p[0] = static_cast<uint8_t>(x * 255 / n + jitter);
        p[1] = static_cast<uint8_t>(y * 255 / n);
        p[2] = static_cast<uint8_t>(128 + jitter);
      }
      p[3] = 255;
    }
  }
  return bgra;
}

Bytes Deflate(const Bytes& data) {
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  Bytes out(length);
  if (compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(length);
  return out;
}

std::optional<double> Timed(const std::function<bool()>& run) {
  platform::Stopwatch watch;
  if (!run()) return std::nullopt;
  return bench::SecondsSince(watch);
}

void BM_DecodeG00(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(g_settings.size);
  const Bytes pixels = Picture(n);
  const Bytes g00 = test::WriteG00Type0(static_cast<uint16_t>(n), static_cast<uint16_t>(n), pixels);
  const Bytes zlib = Deflate(pixels);
  Bytes out(pixels.size());

  auto decode = [&]() {
    CReadOnlyMemoryFile file(g00.data(), static_cast<uint32_t>(g00.size()), false);
    DecodedPixels decoded;
    FrameHeader header;
    if (DecodeG00(file, 0, static_cast<uint32_t>(g00.size()), decoded, header, 0, nullptr, nullptr) != 1) return false;
    benchmark::DoNotOptimize(decoded.buffer.get());
    return true;
  };
  auto inflate = [&]() {
    uLongf length = static_cast<uLongf>(out.size());
    const bool ok =
        uncompress(out.data(), &length, zlib.data(), static_cast<uLong>(zlib.size())) == Z_OK && length == out.size();
    benchmark::ClobberMemory();
    return ok;
  };
  auto copy = [&]() {
    std::memcpy(out.data(), pixels.data(), pixels.size());
    benchmark::ClobberMemory();
    return true;
  };

  // Once, outside the timing: the stream decodes to the picture (opaque,
  // as drawn).
  {
    CReadOnlyMemoryFile file(g00.data(), static_cast<uint32_t>(g00.size()), false);
    DecodedPixels decoded;
    FrameHeader header;
    if (zlib.empty() ||
        DecodeG00(file, 0, static_cast<uint32_t>(g00.size()), decoded, header, 0, nullptr, nullptr) != 1 ||
        !std::equal(pixels.begin(), pixels.end(), decoded.buffer.get())) {
      state.SkipWithError("the G00 stream does not decode to the picture");
      return;
    }
  }

  const std::function<bool()> runs[3] = {decode, inflate, copy};
  std::vector<double> times[3];
  size_t round = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < 3; ++k) {
      const size_t which = (k + round) % 3;
      const std::optional<double> seconds = Timed(runs[which]);
      if (!seconds) {
        state.SkipWithError(which == 0 ? "the G00 decode failed" : "zlib's inflate failed");
        return;
      }
      times[which].push_back(*seconds);
    }
    state.SetIterationTime(times[0].back());
    ++round;
  }
  g_outcome = {
      true,       bench::Median(times[0]), bench::Median(times[1]), bench::Median(times[2]), pixels.size(), g00.size(),
      zlib.size()};
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
  state.counters["inflate_ratio"] = g_outcome.inflate / g_outcome.ours;
  state.counters["g00_packed"] = static_cast<double>(g00.size()) / static_cast<double>(pixels.size());
  state.counters["zlib_packed"] = static_cast<double>(zlib.size()) / static_cast<double>(pixels.size());
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  bench::OwnFlags flags;
  flags.Count("--size", 16, 4096, g_settings.size).Count("--rounds", 1, 1000, g_settings.rounds);
  if (!bench::Initialize(argc, argv, flags)) return 2;
  bench::AsRounds(benchmark::RegisterBenchmark("BM_DecodeG00", BM_DecodeG00), g_settings.rounds);
  bench::RunBenchmarks();
  if (!g_outcome.valid) return bench::NotCompleted(false);
  const double mb = static_cast<double>(g_outcome.bytes) / 1e6;
  std::printf(
      "G00 type 0, %llu x %llu (%.1f MB of pixels; packed: G00 %.1f%%, zlib %.1f%%)\n"
      "decode %.0f MB/s, zlib inflate %.0f MB/s (ratio %.2f), memcpy %.0f MB/s\n",
      static_cast<unsigned long long>(g_settings.size), static_cast<unsigned long long>(g_settings.size), mb,
      100.0 * static_cast<double>(g_outcome.g00Bytes) / static_cast<double>(g_outcome.bytes),
      100.0 * static_cast<double>(g_outcome.zlibBytes) / static_cast<double>(g_outcome.bytes), mb / g_outcome.ours,
      mb / g_outcome.inflate, g_outcome.inflate / g_outcome.ours, mb / g_outcome.copy);
  return 0;
}
