// LS decode throughput on 16 MiB of data (default; mixed words, runs and
// random stretches as in bench/decompressors.cpp), beside zlib inflating
// the same data and a plain memcpy of it, in the same rounds.
//
// The test-side encoder packs the data once (greedy matches, a shuffled
// literal table); zlib deflates it at the default level. Every round runs
// the three in rotating order, each into its own preallocated destination.
// The iteration time is ours. MB/s counts decoded (output) bytes
// (1 MB = 10^6 bytes); `inflate_ratio` is inflate's median time over ours
// (above 1: faster than inflate), `memcpy_ratio` memcpy's over ours.
//
// Flags (before the Google Benchmark flags):
//   --mib=N      size of the unpacked data in MiB (default 16)
//   --rounds=N   rounds (default 15)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "bench/support/BenchSupport.h"
#include "formats/koei/LsDecode.h"
#include "platform/Clock.h"
#include "tests/support/KoeiLsWriters.cpp"
#include "tests/support/SampleData.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;

uint64_t g_mib = 16;
uint64_t g_rounds = 15;

struct Outcome {
  bool valid = false;
  double ours = 0;
  double inflate = 0;
  double copy = 0;
  uint64_t bytes = 0;
  size_t lsBytes = 0;
  size_t zlibBytes = 0;
};
Outcome g_outcome;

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
  const double seconds = bench::SecondsSince(watch);
  benchmark::ClobberMemory();
  return seconds;
}

void BM_LsDecode(benchmark::State& state) {
  const Bytes data = test::MixedData(static_cast<size_t>(g_mib) << 20, 2024);
  const testkit::LsTable table = testkit::ShuffledLsTable(2024);
  const Bytes stream = testkit::LsEncode(data, table);
  const Bytes zlib = Deflate(data);
  Bytes ours(data.size());
  Bytes theirs(data.size());
  Bytes copied(data.size());

  auto decode = [&]() {
    return LsDecodeStream(stream.data(), static_cast<uint32_t>(stream.size()), table.data(), ours.data(),
                          static_cast<uint32_t>(ours.size()));
  };
  auto inflate = [&]() {
    uLongf length = static_cast<uLongf>(theirs.size());
    return uncompress(theirs.data(), &length, zlib.data(), static_cast<uLong>(zlib.size())) == Z_OK &&
           length == theirs.size();
  };
  auto copy = [&]() {
    std::memcpy(copied.data(), data.data(), data.size());
    return true;
  };
  if (zlib.empty() || !decode() || ours != data || !inflate() || theirs != data) {
    state.SkipWithError("the streams do not decode to the original data");
    return;
  }

  const std::function<bool()> runs[3] = {decode, inflate, copy};
  std::vector<double> times[3];
  size_t round = 0;
  for (auto _ : state) {
    for (size_t k = 0; k < 3; ++k) {
      const size_t which = (k + round) % 3;
      const std::optional<double> seconds = Timed(runs[which]);
      if (!seconds) {
        state.SkipWithError(which == 0 ? "the LS decode failed" : "zlib's inflate failed");
        return;
      }
      times[which].push_back(*seconds);
    }
    state.SetIterationTime(times[0].back());
    ++round;
  }
  g_outcome = {
      true,       bench::Median(times[0]), bench::Median(times[1]), bench::Median(times[2]), data.size(), stream.size(),
      zlib.size()};
  const double megabytes = static_cast<double>(data.size()) / 1e6;
  state.counters["ours_MB/s"] = megabytes / g_outcome.ours;
  state.counters["inflate_ratio"] = g_outcome.inflate / g_outcome.ours;
  state.counters["memcpy_ratio"] = g_outcome.copy / g_outcome.ours;
  state.counters["ls_packed"] = static_cast<double>(stream.size()) / static_cast<double>(data.size());
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  if (!bench::Initialize(argc, argv,
                         bench::OwnFlags().Count("--mib", 1, 1024, g_mib).Count("--rounds", 1, 1000, g_rounds))) {
    return 2;
  }
  bench::AsRounds(benchmark::RegisterBenchmark("BM_LsDecode", BM_LsDecode), g_rounds);
  bench::RunBenchmarks();
  if (!g_outcome.valid) return bench::NotCompleted(false);
  const double mb = static_cast<double>(g_outcome.bytes) / 1e6;
  std::printf(
      "LS decode of %.1f MB (packed: LS %.1f%%, zlib %.1f%%)\n"
      "decode %.0f MB/s, zlib inflate %.0f MB/s (ratio %.2f), memcpy %.0f MB/s\n",
      mb, 100.0 * static_cast<double>(g_outcome.lsBytes) / static_cast<double>(g_outcome.bytes),
      100.0 * static_cast<double>(g_outcome.zlibBytes) / static_cast<double>(g_outcome.bytes), mb / g_outcome.ours,
      mb / g_outcome.inflate, g_outcome.inflate / g_outcome.ours, mb / g_outcome.copy);
  return 0;
}
