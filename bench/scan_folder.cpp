// A recursive scan row over a game folder of 100,000 files in a deep tree,
// against `find DIR -iname '*.bmp'` over the same tree.
//
// The tree is written once: folders five levels deep (six sub-folders per
// folder) with the files spread over all of them, named in mixed letter
// case, three in five of them BMP files (".bmp", ".BMP", ".Bmp"). Each round
// times the scan row of type 0 ("*.bmp") over the sub-folder "pic\" with
// recursion (the folder is "Pic" on disk), and one run of find, in
// alternating order. The ratio is find's median time over ours: 1 or more
// means the scan is no slower (the goal). Both must find the same number of
// files.
//
// Flags (before the Google Benchmark flags):
//   --files=N   files in the tree (default 100000)
//   --rounds=N  rounds (default 5)
//   --check     exit 1 when the goal is missed
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "platform/Clock.h"
#include "platform/FileSystemOps.h"
#include "platform/NativeFile.h"
#include "registry/FolderScan.h"

namespace zentrova {
namespace {

struct Settings {
  uint64_t files = 100000;
  uint64_t rounds = 5;
  bool check = false;
};

struct Outcome {
  bool valid = false;
  double scanSeconds = 0;
  double findSeconds = 0;
  double ratio = 0;
};

Settings g_settings;
Outcome g_outcome;

constexpr int kDepth = 5;
constexpr int kBranching = 6;

// Every folder of the tree below `root`, parents before children.
std::vector<std::string> MakeFolders(const std::string& root) {
  std::vector<std::string> folders{root};
  const char* const names[kBranching] = {"Alpha", "beta", "GAMMA", "Delta", "eps", "Zeta"};
  size_t levelStart = 0;
  for (int level = 0; level < kDepth; ++level) {
    const size_t levelEnd = folders.size();
    for (size_t i = levelStart; i < levelEnd; ++i) {
      for (const char* name : names) folders.push_back(folders[i] + "/" + name + std::to_string(level));
    }
    levelStart = levelEnd;
  }
  return folders;
}

// Writes the tree; returns the number of BMP files in it.
std::optional<uint64_t> WriteTree(const std::string& root, uint64_t count) {
  const std::vector<std::string> folders = MakeFolders(root);
  std::error_code error;
  for (const std::string& folder : folders) {
    if (!platform::CreateDirectories(folder, error)) return std::nullopt;
  }
  const char* const extensions[] = {".bmp", ".BMP", ".pcx", ".Bmp", ".dat"};
  uint64_t bmpFiles = 0;
  char name[64];
  for (uint64_t i = 0; i < count; ++i) {
    const size_t kind = static_cast<size_t>(i % 5);
    std::snprintf(name, sizeof name, "/%s%06llu%s", i % 2 == 0 ? "Pic" : "pic", static_cast<unsigned long long>(i),
                  extensions[kind]);
    const std::string path = folders[static_cast<size_t>((i * 7919) % folders.size())] + name;
    if (!platform::NativeFile::Open(path, platform::Access::Write, platform::Disposition::CreateTruncate, error)) {
      return std::nullopt;
    }
    if (kind != 2 && kind != 4) ++bmpFiles;
  }
  return bmpFiles;
}

std::optional<double> TimeScan(const std::string& gameFolder, uint64_t expected) {
  platform::Stopwatch watch;
  std::vector<ScanResult> results;
  AddScanRow(results, 0, gameFolder, "pic\\", 1, nullptr);
  const double seconds = bench::SecondsSince(watch);
  benchmark::DoNotOptimize(results.data());
  if (results.size() != expected) {
    std::fprintf(stderr, "the scan found %zu files, expected %llu\n", results.size(),
                 static_cast<unsigned long long>(expected));
    return std::nullopt;
  }
  return seconds;
}

std::optional<double> TimeFind(const std::string& folder, uint64_t expected) {
  const bench::TimedProcess run = bench::RunTimed({"find", folder, "-iname", "*.bmp"});
  if (!run.ok()) return std::nullopt;
  const std::string& out = run.result->out;
  const auto lines = static_cast<uint64_t>(std::count(out.begin(), out.end(), '\n'));
  if (lines != expected) {
    std::fprintf(stderr, "find listed %llu files, expected %llu\n", static_cast<unsigned long long>(lines),
                 static_cast<unsigned long long>(expected));
    return std::nullopt;
  }
  return run.seconds;
}

void BM_ScanFolderVsFind(benchmark::State& state) {
  bench::ScratchFolder gameFolder;
  if (!gameFolder.ok()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::string tree = gameFolder / "Pic";
  std::optional<uint64_t> expected = WriteTree(tree, g_settings.files);
  if (!expected) {
    state.SkipWithError("cannot write the folder tree");
    return;
  }

  bench::Contender scan{"scan", "the scan failed", [&] { return TimeScan(gameFolder.path() + "/", *expected); }, {}};
  bench::Contender find{"find", "find failed", [&] { return TimeFind(tree, *expected); }, {}};
  if (!bench::TimeRounds(state, scan, find)) return;

  g_outcome.valid = true;
  g_outcome.scanSeconds = bench::Median(scan.seconds);
  g_outcome.findSeconds = bench::Median(find.seconds);
  g_outcome.ratio = g_outcome.findSeconds / g_outcome.scanSeconds;
  state.counters["files"] = static_cast<double>(g_settings.files);
  state.counters["found"] = static_cast<double>(*expected);
  state.counters["scan_ms"] = g_outcome.scanSeconds * 1e3;
  state.counters["find_ms"] = g_outcome.findSeconds * 1e3;
  state.counters["ratio"] = g_outcome.ratio;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  bench::OwnFlags flags;
  flags.Count("--files", 1, 2000000, g_settings.files)
      .Count("--rounds", 1, 1000, g_settings.rounds)
      .Switch("--check", g_settings.check);
  if (!bench::Initialize(argc, argv, flags)) return 2;

  bench::AsRounds(benchmark::RegisterBenchmark("BM_ScanFolderVsFind", BM_ScanFolderVsFind), g_settings.rounds)
      ->Arg(static_cast<int64_t>(g_settings.files));
  bench::RunBenchmarks();

  if (!g_outcome.valid) return bench::NotCompleted(g_settings.check);
  const bool noSlower = g_outcome.ratio >= 1.0;
  std::printf("scan folder: %llu files, scan %.1f ms, find -iname %.1f ms, ratio %.2f (goal >= 1) %s\n",
              static_cast<unsigned long long>(g_settings.files), g_outcome.scanSeconds * 1e3,
              g_outcome.findSeconds * 1e3, g_outcome.ratio, noSlower ? "ok" : "MISSED");
  return g_settings.check && !noSlower ? 1 : 0;
}
