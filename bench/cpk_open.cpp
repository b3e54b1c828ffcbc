// Opening and listing a CPK package of 100,000 entries, and extracting it
// with `zentrova-cli extract`, each against the same done with the ZIP
// reader on an equivalent stored ZIP archive.
//
// Both packages are written once by the test-side writers and hold the
// same entries: folders data\ and data\setNNN\ (one per 1,000 entries),
// and in them pictureNNNNNN.bmp of 24 to 63 bytes, stored. Each round
// times, in alternating order:
//   open   CSoftStarFile_CPK::Open plus reading every entry's name, sizes
//          and flags, against CZipFile::Open plus the same;
//   extract  `zentrova-cli extract` of the whole CPK (type 14) into an
//          empty folder, against the same of the ZIP (type 11).
// The ratios are the ZIP side's median time over the CPK side's: above 1
// means the CPK reader is faster. Goals: open and list no slower than the
// ZIP reader (ratio at least 1); extraction within 10% of it (ratio at
// least 0.9), as both write the same files.
//
// Flags (before the Google Benchmark flags):
//   --entries=N  files in each package (default 100000)
//   --rounds=N   rounds (default 3)
//   --check      exit 1 when a goal is missed
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "formats/cpk/SoftStarFile_CPK.h"
#include "package/zip/ZipFile.h"
#include "platform/Clock.h"
#include "platform/FileSystemOps.h"
// The bench program is built from this one file, so the test-side writers
// come in as source.
#include "tests/support/CpkWriter.cpp"
#include "tests/support/ZipWriter.cpp"

namespace zentrova {
namespace {

struct Settings {
  uint64_t entries = 100000;
  uint64_t rounds = 3;
  bool check = false;
};

struct Ratio {
  bool valid = false;
  double cpkSeconds = 0;
  double zipSeconds = 0;
  double ratio = 0;
};

Settings g_settings;
Ratio g_open;
Ratio g_extract;

constexpr uint64_t kPerSet = 1000;

std::vector<uint8_t> EntryData(uint64_t i) { return std::vector<uint8_t>(24 + i % 40, static_cast<uint8_t>(i)); }

std::string PictureName(uint64_t i) {
  char name[32];
  std::snprintf(name, sizeof name, "picture%06u.bmp", static_cast<unsigned>(i));
  return name;
}

std::string SetName(uint64_t set) {
  char name[16];
  std::snprintf(name, sizeof name, "set%03u", static_cast<unsigned>(set));
  return name;
}

bool WritePackages(const std::string& cpkPath, const std::string& zipPath, uint64_t count) {
  const uint64_t sets = (count + kPerSet - 1) / kPerSet;
  std::vector<test::CpkWriterEntry> cpk;
  cpk.reserve(static_cast<size_t>(count + sets + 1));
  std::vector<test::ZipWriterEntry> zip;
  zip.reserve(static_cast<size_t>(count + sets + 1));

  test::CpkWriterEntry root;
  root.name = "data";
  root.directory = true;
  cpk.push_back(root);
  test::ZipWriterEntry rootFolder;
  rootFolder.name = "data/";
  zip.push_back(rootFolder);
  for (uint64_t set = 0; set < sets; ++set) {
    test::CpkWriterEntry folder;
    folder.name = SetName(set);
    folder.directory = true;
    folder.parent = 0;
    cpk.push_back(folder);
    test::ZipWriterEntry zipFolder;
    zipFolder.name = "data/" + SetName(set) + "/";
    zip.push_back(zipFolder);
  }
  for (uint64_t i = 0; i < count; ++i) {
    test::CpkWriterEntry entry;
    entry.name = PictureName(i);
    entry.data = EntryData(i);
    entry.parent = static_cast<int>(1 + i / kPerSet);
    cpk.push_back(std::move(entry));
    test::ZipWriterEntry zipEntry;
    zipEntry.name = "data/" + SetName(i / kPerSet) + "/" + PictureName(i);
    zipEntry.data = EntryData(i);
    zip.push_back(std::move(zipEntry));
  }
  return bench::WriteWholeFile(cpkPath, test::WriteCpk(cpk)) && bench::WriteWholeFile(zipPath, test::WriteZip(zip));
}

// Opens the package and reads every entry's name, sizes and flags.
template <typename Reader>
std::optional<double> TimeOpen(const std::string& path, uint64_t entries) {
  platform::Stopwatch watch;
  Reader reader;
  if (!reader.Open(path.c_str(), FSO_READ) || reader.GetEntryCount() != entries) return std::nullopt;
  uint64_t total = 0;
  size_t nameBytes = 0;
  for (uint32_t i = 0; i < reader.GetEntryCount(); ++i) {
    nameBytes += std::string_view(reader.GetEntryName(i)).size();
    total += reader.GetEntryUnpackedSize(i) + reader.GetEntrySize(i);
    total += reader.IsEntryCompressed(i) ? 1 : 0;
    total += reader.GetEntryCipherMode(i) != 0 ? 1 : 0;
    total += reader.IsEntryDirectory(i) ? 1 : 0;
  }
  benchmark::DoNotOptimize(total);
  benchmark::DoNotOptimize(nameBytes);
  return bench::SecondsSince(watch);
}

std::optional<double> TimeExtract(const std::string& package, const char* type, const std::string& out) {
  platform::RemoveAll(out);
  const bench::TimedProcess run =
      bench::RunTimed({ZENTROVA_CLI_PATH, "extract", package, "--type", type, "--out", out});
  if (!run.ok()) {
    if (run.result) std::fprintf(stderr, "%s", run.result->err.c_str());
    return std::nullopt;
  }
  return run.seconds;
}

void Record(Ratio& into, const bench::Contender& cpk, const bench::Contender& zip) {
  into.valid = true;
  into.cpkSeconds = bench::Median(cpk.seconds);
  into.zipSeconds = bench::Median(zip.seconds);
  into.ratio = into.zipSeconds / into.cpkSeconds;
}

struct Packages {
  bench::ScratchFolder folder;
  std::string cpk;
  std::string zip;
  uint64_t entries = 0;  // as the readers list them: files and folders
  bool ok = false;
};

// Written once, on first use, and removed at exit.
Packages& SharedPackages() {
  static Packages packages;
  static const bool written = [] {
    if (!packages.folder.ok()) return false;
    packages.cpk = packages.folder / "many.cpk";
    packages.zip = packages.folder / "many.zip";
    const uint64_t count = g_settings.entries;
    packages.entries = count + (count + kPerSet - 1) / kPerSet + 1;
    packages.ok = WritePackages(packages.cpk, packages.zip, count);
    return packages.ok;
  }();
  (void)written;
  return packages;
}

void BM_CpkOpenVsZipOpen(benchmark::State& state) {
  Packages& packages = SharedPackages();
  if (!packages.ok) {
    state.SkipWithError("cannot write the packages");
    return;
  }
  bench::Contender cpk{"CPK open+list",
                       "the CPK reader failed to open the package",
                       [&] { return TimeOpen<CSoftStarFile_CPK>(packages.cpk, packages.entries); },
                       {}};
  bench::Contender zip{"ZIP open+list",
                       "the ZIP reader failed to open the archive",
                       [&] { return TimeOpen<CZipFile>(packages.zip, packages.entries); },
                       {}};
  if (!bench::TimeRounds(state, cpk, zip)) return;
  Record(g_open, cpk, zip);
  state.counters["entries"] = static_cast<double>(packages.entries);
  state.counters["cpk_ms"] = g_open.cpkSeconds * 1e3;
  state.counters["zip_ms"] = g_open.zipSeconds * 1e3;
  state.counters["ratio"] = g_open.ratio;
}

void BM_CpkExtractVsZipExtract(benchmark::State& state) {
  Packages& packages = SharedPackages();
  if (!packages.ok) {
    state.SkipWithError("cannot write the packages");
    return;
  }
  const std::string cpkOut = packages.folder / "cpk-out";
  const std::string zipOut = packages.folder / "zip-out";
  bench::Contender cpk{"CPK extract",
                       "zentrova-cli extract of the CPK package failed",
                       [&] { return TimeExtract(packages.cpk, "14", cpkOut); },
                       {}};
  bench::Contender zip{"ZIP extract",
                       "zentrova-cli extract of the ZIP archive failed",
                       [&] { return TimeExtract(packages.zip, "11", zipOut); },
                       {}};
  if (!bench::TimeRounds(state, cpk, zip)) return;
  platform::RemoveAll(cpkOut);
  platform::RemoveAll(zipOut);
  Record(g_extract, cpk, zip);
  state.counters["cpk_ms"] = g_extract.cpkSeconds * 1e3;
  state.counters["zip_ms"] = g_extract.zipSeconds * 1e3;
  state.counters["ratio"] = g_extract.ratio;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  bench::OwnFlags flags;
  flags.Count("--entries", 1, 1000000, g_settings.entries)
      .Count("--rounds", 1, 1000, g_settings.rounds)
      .Switch("--check", g_settings.check);
  if (!bench::Initialize(argc, argv, flags)) return 2;

  bench::AsRounds(benchmark::RegisterBenchmark("BM_CpkOpenVsZipOpen", BM_CpkOpenVsZipOpen), g_settings.rounds)
      ->Arg(static_cast<int64_t>(g_settings.entries));
  bench::AsRounds(benchmark::RegisterBenchmark("BM_CpkExtractVsZipExtract", BM_CpkExtractVsZipExtract),
                  g_settings.rounds)
      ->Arg(static_cast<int64_t>(g_settings.entries));
  bench::RunBenchmarks();

  if (!g_open.valid || !g_extract.valid) return bench::NotCompleted(g_settings.check);
  const bool openOk = g_open.ratio >= 1.0;
  const bool extractOk = g_extract.ratio >= 0.9;
  std::printf("cpk open: %llu files, CPK open+list %.1f ms, ZIP open+list %.1f ms, ratio %.2f (goal >= 1) %s\n",
              static_cast<unsigned long long>(g_settings.entries), g_open.cpkSeconds * 1e3, g_open.zipSeconds * 1e3,
              g_open.ratio, openOk ? "ok" : "MISSED");
  std::printf("cpk extract: CPK %.1f ms, ZIP %.1f ms, ratio %.2f (goal >= 0.9) %s\n", g_extract.cpkSeconds * 1e3,
              g_extract.zipSeconds * 1e3, g_extract.ratio, extractOk ? "ok" : "MISSED");
  return g_settings.check && !(openOk && extractOk) ? 1 : 0;
}
