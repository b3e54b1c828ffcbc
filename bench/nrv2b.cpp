// NRV2B decode throughput next to libucl's own decompressors, in the same
// run, on 16 MiB of data of three kinds (mixed words, runs and random
// stretches as in bench/decompressors.cpp; text-like words; incompressible
// bytes).
//
// Each stream is made once by libucl's compressor (ucl_nrv2b_99_compress,
// level 10), before its first timed round, and every decoder's output is
// checked once against the original. A round decodes the whole stream once
// with our decoder and once with libucl's (the order alternating from round
// to round), each into its own preallocated destination. Reported per
// benchmark: `ours_MB/s` and `ucl_MB/s` (decoded bytes per second of the
// median round; 1 MB = 10^6 bytes) and `ratio` = libucl's median time /
// ours (above 1: ours is faster). The goal is a ratio of at least 1 against
// libucl's bounds-checked decoder (ucl_nrv2b_decompress_safe_8), which does
// what ours does; the figure against its unchecked decoder
// (ucl_nrv2b_decompress_8) is given for reference.
//
// Flags (before the Google Benchmark flags):
//   --mib=N      size of the unpacked data in MiB (default 16)
//   --rounds=N   timed rounds per benchmark (default 15)
#include <ucl/ucl.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "formats/kingsoft/Nrv2b.h"
#include "platform/Clock.h"
#include "tests/support/SampleData.h"
#include "tests/support/UclEncoder.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;

uint64_t g_mib = 16;
uint64_t g_rounds = 15;

const Bytes& Original(const std::string& kind) {
  static std::map<std::string, Bytes> cache;
  auto found = cache.find(kind);
  if (found != cache.end()) return found->second;
  const size_t size = static_cast<size_t>(g_mib) << 20;
  Bytes data = kind == "text"     ? zt::TextLike(size, 2024)
               : kind == "random" ? zt::RandomBytes(size, 2024)
                                  : zt::MixedData(size, 2024);
  return cache.emplace(kind, std::move(data)).first->second;
}

const Bytes& Stream(const std::string& kind) {
  static std::map<std::string, Bytes> cache;
  auto found = cache.find(kind);
  if (found != cache.end()) return found->second;
  return cache.emplace(kind, zt::UclNrv2bEncode(Original(kind), 10)).first->second;
}

using UclDecoder = int (*)(const ucl_bytep, ucl_uint, ucl_bytep, ucl_uintp, ucl_voidp);

bool DecodeOurs(const Bytes& stream, Bytes& out) {
  return Nrv2bDecompress(stream.data(), static_cast<uint32_t>(stream.size()), out.data(),
                         static_cast<uint32_t>(out.size()));
}

bool DecodeUcl(UclDecoder decoder, const Bytes& stream, Bytes& out) {
  ucl_uint length = static_cast<ucl_uint>(out.size());
  return decoder(stream.data(), static_cast<ucl_uint>(stream.size()), out.data(), &length, nullptr) == UCL_E_OK &&
         length == out.size();
}

std::optional<double> Timed(const std::function<bool()>& decode) {
  platform::Stopwatch watch;
  const bool ok = decode();
  const double seconds = bench::SecondsSince(watch);
  benchmark::ClobberMemory();
  return ok ? std::optional<double>(seconds) : std::nullopt;
}

void Compare(benchmark::State& state, const std::string& kind, UclDecoder decoder) {
  const Bytes& original = Original(kind);
  const Bytes& stream = Stream(kind);
  Bytes ours(original.size());
  Bytes theirs(original.size());
  if (stream.empty() || !DecodeOurs(stream, ours) || ours != original || !DecodeUcl(decoder, stream, theirs) ||
      theirs != original) {
    state.SkipWithError("the stream does not decode to the original data");
    return;
  }
  bench::Contender mine{
      "ours", "our decoder failed", [&] { return Timed([&] { return DecodeOurs(stream, ours); }); }, {}};
  bench::Contender ucl{"libucl",
                       "libucl's decoder failed",
                       [&] { return Timed([&] { return DecodeUcl(decoder, stream, theirs); }); },
                       {}};
  if (!bench::TimeRounds(state, mine, ucl)) return;
  const double ourTime = bench::Median(mine.seconds);
  const double uclTime = bench::Median(ucl.seconds);
  const double megabytes = static_cast<double>(original.size()) / 1e6;
  state.counters["ours_MB/s"] = megabytes / ourTime;
  state.counters["ucl_MB/s"] = megabytes / uclTime;
  state.counters["ratio"] = uclTime / ourTime;
  state.counters["packed"] = static_cast<double>(stream.size()) / static_cast<double>(original.size());
}

void BM_Nrv2bMixedVsUclSafe(benchmark::State& state) { Compare(state, "mixed", ucl_nrv2b_decompress_safe_8); }
void BM_Nrv2bTextVsUclSafe(benchmark::State& state) { Compare(state, "text", ucl_nrv2b_decompress_safe_8); }
void BM_Nrv2bRandomVsUclSafe(benchmark::State& state) { Compare(state, "random", ucl_nrv2b_decompress_safe_8); }
void BM_Nrv2bMixedVsUclUnchecked(benchmark::State& state) { Compare(state, "mixed", ucl_nrv2b_decompress_8); }

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  if (!bench::Initialize(argc, argv,
                         bench::OwnFlags().Count("--mib", 1, 1024, g_mib).Count("--rounds", 1, 1000, g_rounds))) {
    return 2;
  }
  if (ucl_init() != UCL_E_OK) return 1;
  for (const auto& [name, function] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
           {"BM_Nrv2bMixedVsUclSafe", BM_Nrv2bMixedVsUclSafe},
           {"BM_Nrv2bTextVsUclSafe", BM_Nrv2bTextVsUclSafe},
           {"BM_Nrv2bRandomVsUclSafe", BM_Nrv2bRandomVsUclSafe},
           {"BM_Nrv2bMixedVsUclUnchecked", BM_Nrv2bMixedVsUclUnchecked},
       }) {
    bench::AsRounds(benchmark::RegisterBenchmark(name, function), g_rounds);
  }
  bench::RunBenchmarks();
  return 0;
}
