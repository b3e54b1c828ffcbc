// Extraction of a large stored ZIP archive by zentrova-cli: throughput and
// the peak memory of the extracting process.
//
// The bench writes a stored (uncompressed) ZIP archive of the given size,
// split into equal entries in two folders, with a small streaming writer of
// the benches' streaming writer (the test kit's builds whole archives in
// memory). Each round
// runs `zentrova-cli extract ARCHIVE --out DIR` under /usr/bin/time, which
// reports the child's largest resident set, then removes the output and
// writes dirty pages back outside the timed part. Goals: peak resident
// memory of the child under 64 MiB whatever the archive's size (entries
// are copied in bounded pieces); the throughput is reported (MiB/s of
// entry data, median round).
//
// Flags (before the Google Benchmark flags):
//   --bytes=N[K|M|G]  entry data in the archive (default 1G; at most 3G)
//   --entries=N       entries (default 64, so 16 MiB each by default)
//   --rounds=N        extractions (default 3)
//   --check           exit 1 when a goal is missed
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "bench/support/StreamedZip.h"
#include "file/AbstractFile.h"
#include "file/FileSystem.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"

namespace zentrova {
namespace {

using bench::kMiB;
constexpr uint64_t kMaxPeakResident = 64 * kMiB;
constexpr uint32_t kPiece = 4 * kMiB;

struct Settings {
  uint64_t bytes = 1024 * kMiB;
  uint64_t entries = 64;
  uint64_t rounds = 3;
  bool check = false;
};

struct Outcome {
  bool valid = false;
  double bytesPerSecond = 0;
  uint64_t peakResident = 0;  // largest of the rounds; 0 when unknown
};

Settings g_settings;
Outcome g_outcome;

// Streams a stored archive of `entries` entries in two folders, the data
// from a xorshift generator.
bool WriteArchive(const std::string& path, uint64_t bytes, uint64_t entries) {
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(path.c_str(), FSO_CREATE | FSO_WRITE);
  if (!file) return false;
  bench::StreamedZipWriter zip(*file);
  std::vector<uint8_t> piece(kPiece);
  uint32_t state = 0x2545F491u;
  uint64_t remaining = bytes;
  for (uint64_t i = 0; i < entries; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "set%u/entry%05u.dat", static_cast<unsigned>(i % 2), static_cast<unsigned>(i));
    const auto size = static_cast<uint32_t>(i + 1 == entries ? remaining : bytes / entries);
    remaining -= size;
    if (!zip.BeginEntry(name, 0)) return false;
    uLong crc = crc32(0, nullptr, 0);
    for (uint32_t done = 0; done < size;) {
      const uint32_t count = std::min<uint32_t>(kPiece, size - done);
      for (uint32_t k = 0; k < count; k += 4) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        for (uint32_t b = 0; b < 4 && k + b < count; ++b) piece[k + b] = static_cast<uint8_t>(state >> (8 * b));
      }
      crc = crc32(crc, piece.data(), count);
      if (!zip.Write(piece.data(), count)) return false;
      done += count;
    }
    if (!zip.EndEntry(static_cast<uint32_t>(crc), size)) return false;
  }
  return zip.Finish();
}

// Total size of the files below a folder.
uint64_t TreeBytes(const std::string& folder) {
  uint64_t total = 0;
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    const std::string current = pending.back();
    pending.pop_back();
    std::error_code error;
    for (const platform::DirEntry& entry : platform::ListDirectory(current, error)) {
      if (entry.isDirectory) {
        pending.push_back(platform::JoinPath(current, entry.name));
      } else {
        total += entry.size;
      }
    }
  }
  return total;
}

struct Round {
  double seconds = 0;
  uint64_t peakResident = 0;  // 0 when unknown
};

std::optional<Round> TimeExtract(const std::string& archive, const std::string& out, const std::string& report,
                                 bool haveTime) {
  const bench::MeasuredProcess measured =
      bench::RunMeasured({ZENTROVA_CLI_PATH, "extract", "--type", "11", archive, "--out", out}, report, haveTime);
  const bench::TimedProcess& run = measured.run;
  if (!run.ok()) {
    if (run.result) std::fprintf(stderr, "extract failed (%d): %s\n", run.result->exitCode, run.result->err.c_str());
    return std::nullopt;
  }
  if (TreeBytes(out) != g_settings.bytes) {
    std::fprintf(stderr, "the extracted entries do not add up to the archive's data\n");
    return std::nullopt;
  }
  return Round{run.seconds, measured.peakResident};
}

void BM_ExtractPackage(benchmark::State& state) {
  bench::ScratchFolder folder;
  if (!folder.ok()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::string archive = folder / "large.zip";
  const std::string out = folder / "out";
  const std::string report = folder / "time.txt";
  if (!WriteArchive(archive, g_settings.bytes, g_settings.entries)) {
    state.SkipWithError("cannot write the archive");
    return;
  }
  platform::RunProcess({"sync"});
  const bool haveTime = platform::IsRegularFile(bench::kTimeProgram);
  if (!haveTime) std::fprintf(stderr, "%s is missing: the child's peak memory is not measured\n", bench::kTimeProgram);

  std::vector<double> seconds;
  uint64_t peak = 0;
  bool failed = false;
  for (auto _ : state) {
    std::optional<Round> round = TimeExtract(archive, out, report, haveTime);
    if (!round) {
      state.SkipWithError("the extraction failed");
      failed = true;
      break;
    }
    std::fprintf(stderr, "round %zu: %.2f s, %.1f MiB/s, peak resident %.1f MiB\n", seconds.size() + 1, round->seconds,
                 static_cast<double>(g_settings.bytes) / kMiB / round->seconds,
                 static_cast<double>(round->peakResident) / kMiB);
    seconds.push_back(round->seconds);
    peak = std::max(peak, round->peakResident);
    state.SetIterationTime(round->seconds);
    platform::RemoveAll(out);
    platform::RunProcess({"sync"});
  }
  if (failed || seconds.empty()) return;
  g_outcome.valid = true;
  g_outcome.bytesPerSecond = static_cast<double>(g_settings.bytes) / bench::Median(seconds);
  g_outcome.peakResident = peak;
  state.counters["MiB_per_s"] = g_outcome.bytesPerSecond / kMiB;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / kMiB;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  bench::OwnFlags flags;
  // Offsets of the plain ZIP directory are 32-bit: stay well below 4 GiB.
  flags.Size("--bytes", 1, 3 * 1024 * kMiB, g_settings.bytes, "1 to 3G, K/M/G suffixes allowed")
      .Count("--entries", 1, 60000, g_settings.entries)
      .Count("--rounds", 1, 100, g_settings.rounds)
      .Switch("--check", g_settings.check);
  if (!bench::Initialize(argc, argv, flags)) return 2;
  if (g_settings.entries > g_settings.bytes) g_settings.entries = g_settings.bytes;

  bench::AsRounds(benchmark::RegisterBenchmark("BM_ExtractPackage", BM_ExtractPackage), g_settings.rounds)
      ->Arg(static_cast<int64_t>(g_settings.bytes));
  bench::RunBenchmarks();

  if (!g_outcome.valid) return bench::NotCompleted(g_settings.check);
  const bool memoryOk = g_outcome.peakResident != 0 && g_outcome.peakResident < kMaxPeakResident;
  std::printf("extract: %llu bytes in %llu entries, %.1f MiB/s, child peak resident %.1f MiB (goal < %llu MiB) %s\n",
              static_cast<unsigned long long>(g_settings.bytes), static_cast<unsigned long long>(g_settings.entries),
              g_outcome.bytesPerSecond / kMiB, static_cast<double>(g_outcome.peakResident) / kMiB,
              static_cast<unsigned long long>(kMaxPeakResident / kMiB),
              g_outcome.peakResident == 0 ? "UNKNOWN" : (memoryOk ? "ok" : "MISSED"));
  return g_settings.check && !memoryOk ? 1 : 0;
}
