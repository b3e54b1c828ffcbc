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
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "file/AbstractFile.h"
#include "file/FileSystem.h"
#include "package/zip/ZipFile.h"
#include "platform/Clock.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"
// The bench program is built from this one file, so the test-side writer
// comes in as source.
#include "tests/support/ZipWriter.cpp"

namespace zentrova {
namespace {

struct Settings {
  uint64_t entries = 100000;
  int rounds = 5;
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
  std::vector<uint8_t> bytes = test::WriteZip(entries);
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(path.c_str(), FSO_CREATE | FSO_WRITE);
  if (!file) return false;
  for (size_t done = 0; done < bytes.size();) {
    auto piece = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 4u << 20));
    if (!file->WriteExact(bytes.data() + done, piece)) return false;
    done += piece;
  }
  return true;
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
  return static_cast<double>(watch.ElapsedNanoseconds()) / 1e9;
}

std::optional<double> TimeUnzip(const std::string& path) {
  platform::Stopwatch watch;
  std::optional<platform::ProcessResult> result = platform::RunProcess({"unzip", "-l", path});
  const double seconds = static_cast<double>(watch.ElapsedNanoseconds()) / 1e9;
  if (!result || result->exitCode != 0) return std::nullopt;
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_ZipOpenVsUnzipList(benchmark::State& state) {
  const uint64_t count = g_settings.entries;
  const std::string folder = platform::MakeTemporaryFolder("zentrova-bench");
  if (folder.empty()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::string archive = platform::JoinPath(folder, "many.zip");
  if (!WriteArchive(archive, count)) {
    platform::RemoveAll(folder);
    state.SkipWithError("cannot write the archive");
    return;
  }

  std::vector<double> openSeconds;
  std::vector<double> unzipSeconds;
  const char* error = nullptr;
  for (auto _ : state) {
    std::optional<double> open;
    std::optional<double> unzip;
    if (openSeconds.size() % 2 == 0) {
      unzip = TimeUnzip(archive);
      open = TimeOpen(archive, count);
    } else {
      open = TimeOpen(archive, count);
      unzip = TimeUnzip(archive);
    }
    if (!open || !unzip) {
      error = !open ? "the reader failed to open the archive" : "unzip -l failed";
      state.SkipWithError(error);
      break;
    }
    std::fprintf(stderr, "round %zu: open+list %.1f ms, unzip -l %.1f ms\n", openSeconds.size() + 1, *open * 1e3,
                 *unzip * 1e3);
    openSeconds.push_back(*open);
    unzipSeconds.push_back(*unzip);
    state.SetIterationTime(*open);
  }
  platform::RemoveAll(folder);
  if (error != nullptr || openSeconds.empty()) return;

  g_outcome.valid = true;
  g_outcome.openSeconds = Median(openSeconds);
  g_outcome.unzipSeconds = Median(unzipSeconds);
  g_outcome.ratio = g_outcome.unzipSeconds / g_outcome.openSeconds;
  state.counters["entries"] = static_cast<double>(count);
  state.counters["open_ms"] = g_outcome.openSeconds * 1e3;
  state.counters["unzip_l_ms"] = g_outcome.unzipSeconds * 1e3;
  state.counters["ratio"] = g_outcome.ratio;
}

std::optional<uint64_t> ParseCount(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

bool ParseOwnFlags(int& argc, char** argv) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.substr(0, 10) == "--entries=") {
      std::optional<uint64_t> entries = ParseCount(arg.substr(10));
      if (!entries || *entries == 0 || *entries > 4000000) {
        std::fprintf(stderr, "bad --entries value (1 to 4000000)\n");
        return false;
      }
      g_settings.entries = *entries;
    } else if (arg.substr(0, 9) == "--rounds=") {
      std::optional<uint64_t> rounds = ParseCount(arg.substr(9));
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

  benchmark::RegisterBenchmark("BM_ZipOpenVsUnzipList", BM_ZipOpenVsUnzipList)
      ->Arg(static_cast<int64_t>(g_settings.entries))
      ->Iterations(g_settings.rounds)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (!g_outcome.valid) {
    std::fprintf(stderr, "the benchmark did not complete\n");
    return g_settings.check ? 1 : 0;
  }
  const bool faster = g_outcome.ratio > 1.0;
  std::printf("zip open: %llu entries, open+list %.1f ms, unzip -l %.1f ms, ratio %.2f (goal > 1) %s\n",
              static_cast<unsigned long long>(g_settings.entries), g_outcome.openSeconds * 1e3,
              g_outcome.unzipSeconds * 1e3, g_outcome.ratio, faster ? "ok" : "MISSED");
  return g_settings.check && !faster ? 1 : 0;
}
