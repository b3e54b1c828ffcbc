// Extraction of a large plain entry to disk, against `cp` of the same bytes.
//
// The "package" is a file read by the base reader: one plain entry spanning
// the whole file. Each round copies it out once with ExtractEntryTo and once
// with `cp`, in alternating order so neither always runs on a warmer cache,
// with the outputs removed and the disk cache flushed between copies so
// that write-back of one copy does not stall the next. Throughputs come from
// the median time of each kind, which shrugs off a stray slow round. Goals: extraction throughput at least 80% of cp's,
// peak resident memory of the whole process under 32 MiB.
//
// Flags (before the Google Benchmark flags):
//   --bytes=N[K|M|G]  entry size (default 1G; at most 4G-1, the entry size limit)
//   --rounds=N        copies of each kind (default 5)
//   --check           exit 1 when a goal is missed
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "file/AbstractFile.h"
#include "file/FileSystem.h"
#include "package/FileBase.h"
#include "platform/Clock.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"
#include "platform/ResourceUsage.h"

namespace zentrova {
namespace {

using bench::kMiB;
constexpr double kMinRatio = 0.8;
constexpr uint64_t kMaxPeakResident = 32 * kMiB;
constexpr uint32_t kWritePiece = 4 * kMiB;

struct Settings {
  uint64_t bytes = 1024 * kMiB;
  uint64_t rounds = 5;
  bool check = false;
};

struct Outcome {
  bool valid = false;
  double extractBytesPerSecond = 0;
  double cpBytesPerSecond = 0;
  double ratio = 0;
  uint64_t peakResident = 0;
};

Settings g_settings;
Outcome g_outcome;

// Writes the package: a deterministic, non-zero byte pattern in 4 MiB pieces.
bool WritePackage(const std::string& path, uint64_t size) {
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(path.c_str(), FSO_CREATE | FSO_WRITE);
  if (!file) return false;
  std::vector<uint8_t> piece(kWritePiece);
  uint32_t state = 0x9E3779B9u;
  for (uint64_t done = 0; done < size;) {
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(kWritePiece, size - done));
    for (uint32_t i = 0; i < count; ++i) {
      state = state * 1664525u + 1013904223u;
      piece[i] = static_cast<uint8_t>((state >> 24) | 1);
    }
    if (!file->WriteExact(piece.data(), count)) return false;
    done += count;
  }
  return true;
}

// Removes a copy and writes dirty pages back, outside the timed part.
void Settle(const std::string& output) {
  platform::RemoveFile(output);
  platform::RunProcess({"sync"});
}

// Seconds taken, or nothing on failure.
std::optional<double> TimeExtract(const std::string& package, const std::string& output, uint64_t size) {
  platform::Stopwatch watch;
  {
    CFileBase reader;
    if (!reader.Open(package.c_str(), FSO_READ) || reader.GetEntryCount() != 1) return std::nullopt;
    std::unique_ptr<CAbstractFile> out = DefaultFileSystem().OpenFile(output.c_str(), FSO_CREATE | FSO_WRITE);
    if (!out) return std::nullopt;
    if (ExtractEntryTo(reader, 0, *out) != size) return std::nullopt;
  }
  const double seconds = bench::SecondsSince(watch);
  if (platform::FileSize(output) != size) return std::nullopt;
  return seconds;
}

std::optional<double> TimeCp(const std::string& package, const std::string& output, uint64_t size) {
  const bench::TimedProcess run = bench::RunTimed({"cp", package, output});
  if (!run.ok()) return std::nullopt;
  if (platform::FileSize(output) != size) return std::nullopt;
  return run.seconds;
}

void BM_ExtractPlainEntryVsCp(benchmark::State& state) {
  const uint64_t size = g_settings.bytes;
  bench::ScratchFolder folder;
  if (!folder.ok()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::string package = folder / "package.bin";
  const std::string extracted = folder / "extracted.bin";
  const std::string copied = folder / "copied.bin";

  if (!WritePackage(package, size)) {
    state.SkipWithError("cannot write the package file");
    return;
  }

  platform::RunProcess({"sync"});  // the package's own write-back must not stall the first copy

  bench::Contender extract{"extract",
                           "extraction failed",
                           [&] {
                             std::optional<double> seconds = TimeExtract(package, extracted, size);
                             Settle(extracted);
                             return seconds;
                           },
                           {}};
  bench::Contender cp{"cp",
                      "cp failed",
                      [&] {
                        std::optional<double> seconds = TimeCp(package, copied, size);
                        Settle(copied);
                        return seconds;
                      },
                      {}};
  if (!bench::TimeRounds(state, extract, cp)) return;

  const double bytes = static_cast<double>(size);
  g_outcome.valid = true;
  g_outcome.extractBytesPerSecond = bytes / bench::Median(extract.seconds);
  g_outcome.cpBytesPerSecond = bytes / bench::Median(cp.seconds);
  g_outcome.ratio = g_outcome.extractBytesPerSecond / g_outcome.cpBytesPerSecond;
  g_outcome.peakResident = platform::PeakResidentBytes();

  state.SetBytesProcessed(static_cast<int64_t>(size) * static_cast<int64_t>(extract.seconds.size()));
  state.counters["extract_Bps"] = g_outcome.extractBytesPerSecond;
  state.counters["cp_Bps"] = g_outcome.cpBytesPerSecond;
  state.counters["ratio"] = g_outcome.ratio;
  state.counters["peak_rss_MiB"] = static_cast<double>(g_outcome.peakResident) / static_cast<double>(kMiB);
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  bench::OwnFlags flags;
  flags.Size("--bytes", 1, UINT32_MAX, g_settings.bytes, "1 to 4294967295 bytes, K/M/G suffixes allowed")
      .Count("--rounds", 1, 1000, g_settings.rounds)
      .Switch("--check", g_settings.check);
  if (!bench::Initialize(argc, argv, flags)) return 2;

  bench::AsRounds(benchmark::RegisterBenchmark("BM_ExtractPlainEntryVsCp", BM_ExtractPlainEntryVsCp), g_settings.rounds)
      ->Arg(static_cast<int64_t>(g_settings.bytes));
  bench::RunBenchmarks();

  if (!g_settings.check) return 0;
  if (!g_outcome.valid) {
    std::fprintf(stderr, "check: FAILED (the benchmark did not complete)\n");
    return 1;
  }
  const bool ratioOk = g_outcome.ratio >= kMinRatio;
  const bool memoryOk = g_outcome.peakResident != 0 && g_outcome.peakResident < kMaxPeakResident;
  std::printf("check: %" PRIu64 " bytes, extract %.1f MiB/s, cp %.1f MiB/s, ratio %.3f (goal >= %.2f) %s\n",
              g_settings.bytes, g_outcome.extractBytesPerSecond / kMiB, g_outcome.cpBytesPerSecond / kMiB,
              g_outcome.ratio, kMinRatio, ratioOk ? "ok" : "FAILED");
  std::printf("check: peak resident %.1f MiB (goal < %" PRIu64 " MiB) %s\n",
              static_cast<double>(g_outcome.peakResident) / kMiB, kMaxPeakResident / kMiB, memoryOk ? "ok" : "FAILED");
  return ratioOk && memoryOk ? 0 : 1;
}
