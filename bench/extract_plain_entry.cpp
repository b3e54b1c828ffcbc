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
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "file/AbstractFile.h"
#include "file/FileSystem.h"
#include "package/FileBase.h"
#include "platform/Clock.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"
#include "platform/ResourceUsage.h"

namespace zentrova {
namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr double kMinRatio = 0.8;
constexpr uint64_t kMaxPeakResident = 32 * kMiB;
constexpr uint32_t kWritePiece = 4 * kMiB;

struct Settings {
  uint64_t bytes = 1024 * kMiB;
  int rounds = 5;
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
  const double seconds = static_cast<double>(watch.ElapsedNanoseconds()) / 1e9;
  if (platform::FileSize(output) != size) return std::nullopt;
  return seconds;
}

std::optional<double> TimeCp(const std::string& package, const std::string& output, uint64_t size) {
  platform::Stopwatch watch;
  std::optional<platform::ProcessResult> result = platform::RunProcess({"cp", package, output});
  const double seconds = static_cast<double>(watch.ElapsedNanoseconds()) / 1e9;
  if (!result || result->exitCode != 0) return std::nullopt;
  if (platform::FileSize(output) != size) return std::nullopt;
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_ExtractPlainEntryVsCp(benchmark::State& state) {
  const uint64_t size = g_settings.bytes;
  const std::string folder = platform::MakeTemporaryFolder("zentrova-bench");
  if (folder.empty()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::string package = platform::JoinPath(folder, "package.bin");
  const std::string extracted = platform::JoinPath(folder, "extracted.bin");
  const std::string copied = platform::JoinPath(folder, "copied.bin");

  if (!WritePackage(package, size)) {
    platform::RemoveAll(folder);
    state.SkipWithError("cannot write the package file");
    return;
  }

  platform::RunProcess({"sync"});  // the package's own write-back must not stall the first copy

  std::vector<double> extractSeconds;
  std::vector<double> cpSeconds;
  const char* error = nullptr;
  for (auto _ : state) {
    std::optional<double> extract;
    std::optional<double> cp;
    auto runCp = [&] {
      cp = TimeCp(package, copied, size);
      Settle(copied);
    };
    auto runExtract = [&] {
      extract = TimeExtract(package, extracted, size);
      Settle(extracted);
    };
    if (extractSeconds.size() % 2 == 0) {
      runCp();
      runExtract();
    } else {
      runExtract();
      runCp();
    }
    if (!extract || !cp) {
      error = !extract ? "extraction failed" : "cp failed";
      state.SkipWithError(error);
      break;
    }
    std::fprintf(stderr, "round %zu: extract %.1f ms, cp %.1f ms\n", extractSeconds.size() + 1, *extract * 1e3,
                 *cp * 1e3);
    extractSeconds.push_back(*extract);
    cpSeconds.push_back(*cp);
    state.SetIterationTime(*extract);
  }
  platform::RemoveAll(folder);
  if (error != nullptr || extractSeconds.empty()) return;

  const double bytes = static_cast<double>(size);
  g_outcome.valid = true;
  g_outcome.extractBytesPerSecond = bytes / Median(extractSeconds);
  g_outcome.cpBytesPerSecond = bytes / Median(cpSeconds);
  g_outcome.ratio = g_outcome.extractBytesPerSecond / g_outcome.cpBytesPerSecond;
  g_outcome.peakResident = platform::PeakResidentBytes();

  state.SetBytesProcessed(static_cast<int64_t>(size) * static_cast<int64_t>(extractSeconds.size()));
  state.counters["extract_Bps"] = g_outcome.extractBytesPerSecond;
  state.counters["cp_Bps"] = g_outcome.cpBytesPerSecond;
  state.counters["ratio"] = g_outcome.ratio;
  state.counters["peak_rss_MiB"] = static_cast<double>(g_outcome.peakResident) / static_cast<double>(kMiB);
}

std::optional<uint64_t> ParseSize(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t multiplier = 1;
  switch (text.back()) {
    case 'K':
    case 'k':
      multiplier = 1024;
      break;
    case 'M':
    case 'm':
      multiplier = kMiB;
      break;
    case 'G':
    case 'g':
      multiplier = 1024 * kMiB;
      break;
    default:
      break;
  }
  if (multiplier != 1) text.remove_suffix(1);
  if (text.empty() || text.size() > 12) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value * multiplier;
}

// Takes this program's own flags out of argv; false on a bad value.
bool ParseOwnFlags(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.substr(0, 8) == "--bytes=") {
      std::optional<uint64_t> bytes = ParseSize(arg.substr(8));
      if (!bytes || *bytes == 0 || *bytes > UINT32_MAX) {
        std::fprintf(stderr, "bad --bytes value (1 to 4294967295 bytes, K/M/G suffixes allowed)\n");
        return false;
      }
      g_settings.bytes = *bytes;
    } else if (arg.substr(0, 9) == "--rounds=") {
      std::optional<uint64_t> rounds = ParseSize(arg.substr(9));
      if (!rounds || *rounds == 0 || *rounds > 1000) {
        std::fprintf(stderr, "bad --rounds value (1 to 1000)\n");
        return false;
      }
      g_settings.rounds = static_cast<int>(*rounds);
    } else if (arg == "--check") {
      g_settings.check = true;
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

  benchmark::RegisterBenchmark("BM_ExtractPlainEntryVsCp", BM_ExtractPlainEntryVsCp)
      ->Arg(static_cast<int64_t>(g_settings.bytes))
      ->Iterations(g_settings.rounds)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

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
