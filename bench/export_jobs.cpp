// The batch export of a package of many small pictures by zentrova-cli,
// with one worker and with two.
//
// The bench writes a stored ZIP archive of N small 24-bit BMP pictures
// (default 10,000 of 32x32) with the test-side ZIP writer, then each round
// runs `zentrova-cli export --type 11 ARCHIVE --out DIR --format png` once
// with --jobs 1 and once with --jobs 2, in alternating order, into fresh
// folders that are removed again outside the timed part. It reports frames
// per second of each and the speed-up (median time with one worker over
// median time with two). Goal: a speed-up of at least 1.7 on a machine with
// two free cores; the speed-up measured depends on how busy the machine is.
//
// Flags (before the Google Benchmark flags):
//   --pictures=N  pictures in the archive (default 10000)
//   --size=N      width and height of each picture (default 32)
//   --rounds=N    rounds, each running both (default 2)
//   --check       exit 1 when the goal is missed
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "platform/FileSystemOps.h"
// The bench program is built from this one file, so the test-side writer
// comes in as source.
#include "tests/support/ZipWriter.cpp"

namespace zentrova {
namespace {

constexpr double kGoalSpeedUp = 1.7;

struct Settings {
  uint64_t pictures = 10000;
  uint64_t size = 32;
  uint64_t rounds = 2;
  bool check = false;
};

struct Outcome {
  bool valid = false;
  double oneSeconds = 0;
  double twoSeconds = 0;
  double speedUp = 0;
};

Settings g_settings;
Outcome g_outcome;

// A bottom-up 24-bit BMP whose pixels depend on the picture's index.
std::vector<uint8_t> Bmp(uint32_t side, uint32_t index) {
  const uint32_t stride = (side * 3 + 3) & ~3u;
  std::vector<uint8_t> bmp(54 + size_t{stride} * side, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    bmp[at] = static_cast<uint8_t>(v);
    bmp[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put32(2, static_cast<uint32_t>(bmp.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, side);
  put32(22, side);
  put16(26, 1);
  put16(28, 24);
  put32(34, stride * side);
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side * 3; ++x) bmp[54 + y * stride + x] = static_cast<uint8_t>(x * 7 + y * 13 + index);
  }
  return bmp;
}

bool WriteArchive(const std::string& path, uint64_t count, uint32_t side) {
  std::vector<test::ZipWriterEntry> entries;
  entries.reserve(static_cast<size_t>(count));
  char name[64];
  for (uint64_t i = 0; i < count; ++i) {
    test::ZipWriterEntry entry;
    std::snprintf(name, sizeof name, "pictures/p%06u.bmp", static_cast<unsigned>(i));
    entry.name = name;
    entry.data = Bmp(side, static_cast<uint32_t>(i));
    entries.push_back(std::move(entry));
  }
  return bench::WriteWholeFile(path, test::WriteZip(entries));
}

// Seconds for one export, or nothing when it failed or wrote the wrong
// number of files.
std::optional<double> TimeExport(const std::string& archive, const std::string& out, const char* jobs,
                                 uint64_t pictures) {
  platform::RemoveAll(out);
  const bench::TimedProcess run = bench::RunTimed(
      {ZENTROVA_CLI_PATH, "export", "--type", "11", archive, "--out", out, "--format", "png", "--jobs", jobs});
  if (!run.ok()) {
    if (run.result) std::fprintf(stderr, "export failed (%d): %s\n", run.result->exitCode, run.result->err.c_str());
    return std::nullopt;
  }
  std::error_code error;
  const size_t written = platform::ListDirectory(out, error).size();
  platform::RemoveAll(out);
  if (written != pictures) {
    std::fprintf(stderr, "export wrote %zu files, expected %llu\n", written, static_cast<unsigned long long>(pictures));
    return std::nullopt;
  }
  return run.seconds;
}

void BM_ExportJobs(benchmark::State& state) {
  const uint64_t pictures = g_settings.pictures;
  bench::ScratchFolder folder;
  if (!folder.ok()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::string archive = folder / "pictures.zip";
  if (!WriteArchive(archive, pictures, static_cast<uint32_t>(g_settings.size))) {
    state.SkipWithError("cannot write the archive");
    return;
  }
  const std::string outOne = folder / "one";
  const std::string outTwo = folder / "two";

  // --jobs 1 runs first in even rounds; the iteration time is that of --jobs 2.
  bench::Contender two{"--jobs 2", "an export failed", [&] { return TimeExport(archive, outTwo, "2", pictures); }, {}};
  bench::Contender one{"--jobs 1", "an export failed", [&] { return TimeExport(archive, outOne, "1", pictures); }, {}};
  const auto report = [&](size_t round, double twoSeconds, double oneSeconds) {
    std::fprintf(stderr, "round %zu: --jobs 1 %.2f s (%.0f frames/s), --jobs 2 %.2f s (%.0f frames/s)\n", round,
                 oneSeconds, static_cast<double>(pictures) / oneSeconds, twoSeconds,
                 static_cast<double>(pictures) / twoSeconds);
  };
  if (!bench::TimeRounds(state, two, one, report)) return;

  g_outcome.valid = true;
  g_outcome.oneSeconds = bench::Median(one.seconds);
  g_outcome.twoSeconds = bench::Median(two.seconds);
  g_outcome.speedUp = g_outcome.oneSeconds / g_outcome.twoSeconds;
  state.counters["pictures"] = static_cast<double>(pictures);
  state.counters["fps_jobs1"] = static_cast<double>(pictures) / g_outcome.oneSeconds;
  state.counters["fps_jobs2"] = static_cast<double>(pictures) / g_outcome.twoSeconds;
  state.counters["speed_up"] = g_outcome.speedUp;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  bench::OwnFlags flags;
  flags.Count("--pictures", 1, 1000000, g_settings.pictures)
      .Count("--size", 1, 1024, g_settings.size)
      .Count("--rounds", 1, 100, g_settings.rounds)
      .Switch("--check", g_settings.check);
  if (!bench::Initialize(argc, argv, flags)) return 2;

  bench::AsRounds(benchmark::RegisterBenchmark("BM_ExportJobs", BM_ExportJobs), g_settings.rounds)
      ->Arg(static_cast<int64_t>(g_settings.pictures));
  bench::RunBenchmarks();

  if (!g_outcome.valid) return bench::NotCompleted(g_settings.check);
  const double pictures = static_cast<double>(g_settings.pictures);
  const bool met = g_outcome.speedUp >= kGoalSpeedUp;
  std::printf(
      "export jobs: %llu pictures, --jobs 1 %.0f frames/s, --jobs 2 %.0f frames/s, speed-up %.2f "
      "(goal >= %.1f on two free cores) %s\n",
      static_cast<unsigned long long>(g_settings.pictures), pictures / g_outcome.oneSeconds,
      pictures / g_outcome.twoSeconds, g_outcome.speedUp, kGoalSpeedUp, met ? "ok" : "MISSED");
  return g_settings.check && !met ? 1 : 0;
}
