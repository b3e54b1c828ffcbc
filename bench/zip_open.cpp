// Opening a ZIP archive of 100,000 entries and listing every entry, against
// `unzip -l` of the same file.
//
// The archive is written once by the test-side ZIP writer (a mix of stored
// and deflated entries in nested folders). Each round times CZipFile::Open
// plus reading every entry's name, sizes and flags, and one run of
// `unzip -l`, in alternating order. The ratio is unzip's median time over
// ours: above 1 means the reader is faster (the goal).
//
// Flags (before the Google Benchmark flags):
//   --entries=N  entries in the archive (default 100000)
//   --rounds=N   rounds (default 5)
//   --check      exit 1 when the goal is missed
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "package/zip/ZipFile.h"
#include "platform/Clock.h"
// The bench program is built from this one file, so the test-side writer
// comes in as source.
#include "tests/support/ZipWriter.cpp"

namespace zentrova {
namespace {

struct Settings {
  uint64_t entries = 100000;
  uint64_t rounds = 5;
  bool check = false;
};

struct Outcome {
  bool valid = false;
  double openSeconds = 0;
  double unzipSeconds = 0;
  double ratio = 0;
};

Settings g_settings;
Outcome g_outcome;

bool WriteArchive(const std::string& path, uint64_t count) {
  std::vector<test::ZipWriterEntry> entries;
  entries.reserve(static_cast<size_t>(count));
  char name[64];
  for (uint64_t i = 0; i < count; ++i) {
    test::ZipWriterEntry entry;
    std::snprintf(name, sizeof name, "data/set%03u/picture%06u.bmp", static_cast<unsigned>(i / 1000),
                  static_cast<unsigned>(i));
    entry.name = name;
    entry.data.assign(24 + i % 40, static_cast<uint8_t>(i));
    entry.method = i % 3 == 0 ? 8 : 0;
    entries.push_back(std::move(entry));
  }
  return bench::WriteWholeFile(path, test::WriteZip(entries));
}

std::optional<double> TimeOpen(const std::string& path, uint64_t count) {
  platform::Stopwatch watch;
  CZipFile reader;
  if (!reader.Open(path.c_str(), FSO_READ) || reader.GetEntryCount() != count) return std::nullopt;
  uint64_t total = 0;
  size_t nameBytes = 0;
  for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) {
    nameBytes += std::string_view(reader.GetEntryName(i)).size();
    total += reader.GetEntryUnpackedSize(i) + reader.GetEntrySize(i);
    total += reader.IsEntryCompressed(i) ? 1 : 0;
    total += reader.IsEntryEnciphered(i) ? 1 : 0;
  }
  benchmark::DoNotOptimize(total);
  benchmark::DoNotOptimize(nameBytes);
  return bench::SecondsSince(watch);
}

std::optional<double> TimeUnzip(const std::string& path) {
  const bench::TimedProcess run = bench::RunTimed({"unzip", "-l", path});
  if (!run.ok()) return std::nullopt;
  return run.seconds;
}

void BM_ZipOpenVsUnzipList(benchmark::State& state) {
  const uint64_t count = g_settings.entries;
  bench::ScratchFolder folder;
  if (!folder.ok()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::string archive = folder / "many.zip";
  if (!WriteArchive(archive, count)) {
    state.SkipWithError("cannot write the archive");
    return;
  }

  bench::Contender open{
      "open+list", "the reader failed to open the archive", [&] { return TimeOpen(archive, count); }, {}};
  bench::Contender unzip{"unzip -l", "unzip -l failed", [&] { return TimeUnzip(archive); }, {}};
  if (!bench::TimeRounds(state, open, unzip)) return;

  g_outcome.valid = true;
  g_outcome.openSeconds = bench::Median(open.seconds);
  g_outcome.unzipSeconds = bench::Median(unzip.seconds);
  g_outcome.ratio = g_outcome.unzipSeconds / g_outcome.openSeconds;
  state.counters["entries"] = static_cast<double>(count);
  state.counters["open_ms"] = g_outcome.openSeconds * 1e3;
  state.counters["unzip_l_ms"] = g_outcome.unzipSeconds * 1e3;
  state.counters["ratio"] = g_outcome.ratio;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  bench::OwnFlags flags;
  flags.Count("--entries", 1, 4000000, g_settings.entries)
      .Count("--rounds", 1, 1000, g_settings.rounds)
      .Switch("--check", g_settings.check);
  if (!bench::Initialize(argc, argv, flags)) return 2;

  bench::AsRounds(benchmark::RegisterBenchmark("BM_ZipOpenVsUnzipList", BM_ZipOpenVsUnzipList), g_settings.rounds)
      ->Arg(static_cast<int64_t>(g_settings.entries));
  bench::RunBenchmarks();

  if (!g_outcome.valid) return bench::NotCompleted(g_settings.check);
  const bool faster = g_outcome.ratio > 1.0;
  std::printf("zip open: %llu entries, open+list %.1f ms, unzip -l %.1f ms, ratio %.2f (goal > 1) %s\n",
              static_cast<unsigned long long>(g_settings.entries), g_outcome.openSeconds * 1e3,
              g_outcome.unzipSeconds * 1e3, g_outcome.ratio, faster ? "ok" : "MISSED");
  return g_settings.check && !faster ? 1 : 0;
}
