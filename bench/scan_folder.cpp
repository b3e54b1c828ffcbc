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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/Clock.h"
#include "platform/FileSystemOps.h"
#include "platform/NativeFile.h"
#include "platform/Process.h"
#include "registry/FolderScan.h"

namespace zentrova {
namespace {

struct Settings {
  uint64_t files = 100000;
  int rounds = 5;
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
  const double seconds = static_cast<double>(watch.ElapsedNanoseconds()) / 1e9;
  benchmark::DoNotOptimize(results.data());
  if (results.size() != expected) {
    std::fprintf(stderr, "the scan found %zu files, expected %llu\n", results.size(),
                 static_cast<unsigned long long>(expected));
    return std::nullopt;
  }
  return seconds;
}

std::optional<double> TimeFind(const std::string& folder, uint64_t expected) {
  platform::Stopwatch watch;
  std::optional<platform::ProcessResult> result = platform::RunProcess({"find", folder, "-iname", "*.bmp"});
  const double seconds = static_cast<double>(watch.ElapsedNanoseconds()) / 1e9;
  if (!result || result->exitCode != 0) return std::nullopt;
  const auto lines = static_cast<uint64_t>(std::count(result->out.begin(), result->out.end(), '\n'));
  if (lines != expected) {
    std::fprintf(stderr, "find listed %llu files, expected %llu\n", static_cast<unsigned long long>(lines),
                 static_cast<unsigned long long>(expected));
    return std::nullopt;
  }
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_ScanFolderVsFind(benchmark::State& state) {
  const std::string gameFolder = platform::MakeTemporaryFolder("zentrova-bench");
  if (gameFolder.empty()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::string tree = platform::JoinPath(gameFolder, "Pic");
  std::optional<uint64_t> expected = WriteTree(tree, g_settings.files);
  if (!expected) {
    platform::RemoveAll(gameFolder);
    state.SkipWithError("cannot write the folder tree");
    return;
  }

  std::vector<double> scanSeconds;
  std::vector<double> findSeconds;
  const char* error = nullptr;
  for (auto _ : state) {
    std::optional<double> scan;
    std::optional<double> find;
    if (scanSeconds.size() % 2 == 0) {
      find = TimeFind(tree, *expected);
      scan = TimeScan(gameFolder + "/", *expected);
    } else {
      scan = TimeScan(gameFolder + "/", *expected);
      find = TimeFind(tree, *expected);
    }
    if (!scan || !find) {
      error = !scan ? "the scan failed" : "find failed";
      state.SkipWithError(error);
      break;
    }
    std::fprintf(stderr, "round %zu: scan %.1f ms, find %.1f ms\n", scanSeconds.size() + 1, *scan * 1e3, *find * 1e3);
    scanSeconds.push_back(*scan);
    findSeconds.push_back(*find);
    state.SetIterationTime(*scan);
  }
  platform::RemoveAll(gameFolder);
  if (error != nullptr || scanSeconds.empty()) return;

  g_outcome.valid = true;
  g_outcome.scanSeconds = Median(scanSeconds);
  g_outcome.findSeconds = Median(findSeconds);
  g_outcome.ratio = g_outcome.findSeconds / g_outcome.scanSeconds;
  state.counters["files"] = static_cast<double>(g_settings.files);
  state.counters["found"] = static_cast<double>(*expected);
  state.counters["scan_ms"] = g_outcome.scanSeconds * 1e3;
  state.counters["find_ms"] = g_outcome.findSeconds * 1e3;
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
    if (arg.substr(0, 8) == "--files=") {
      std::optional<uint64_t> files = ParseCount(arg.substr(8));
      if (!files || *files == 0 || *files > 2000000) {
        std::fprintf(stderr, "bad --files value (1 to 2000000)\n");
        return false;
      }
      g_settings.files = *files;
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

  benchmark::RegisterBenchmark("BM_ScanFolderVsFind", BM_ScanFolderVsFind)
      ->Arg(static_cast<int64_t>(g_settings.files))
      ->Iterations(g_settings.rounds)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (!g_outcome.valid) {
    std::fprintf(stderr, "the benchmark did not complete\n");
    return g_settings.check ? 1 : 0;
  }
  const bool noSlower = g_outcome.ratio >= 1.0;
  std::printf("scan folder: %llu files, scan %.1f ms, find -iname %.1f ms, ratio %.2f (goal >= 1) %s\n",
              static_cast<unsigned long long>(g_settings.files), g_outcome.scanSeconds * 1e3,
              g_outcome.findSeconds * 1e3, g_outcome.ratio, noSlower ? "ok" : "MISSED");
  return g_settings.check && !noSlower ? 1 : 0;
}
