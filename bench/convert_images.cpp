// `zentrova-cli export` of large images to PNG against ImageMagick's
// `convert` and Pillow doing the same conversion, all three as fresh
// processes on the same input files.
//
// Pillow writes the inputs once: a 24-bit picture of --size x --size pixels
// (default 4096) as BMP, uncompressed TGA and run-length PCX. Each round
// converts each input with the three tools in rotating order. The ratios
// are the other tool's median time over ours: 1 or more means we are no
// slower (the goal).
//
// Flags (before the Google Benchmark flags):
//   --size=N     width and height (default 4096)
//   --rounds=N   rounds (default 3)
//   --check      exit 1 when a goal is missed or a tool is missing
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"

namespace zentrova {
namespace {

struct Settings {
  uint64_t size = 4096;
  uint64_t rounds = 3;
  bool check = false;
};

struct Input {
  const char* extension;
  const char* type;  // type id for zentrova-cli
};

constexpr Input kInputs[] = {{"bmp", "0"}, {"tga", "2"}, {"pcx", "1"}};

struct Result {
  std::string name;
  double ours = 0;
  double convert = 0;
  double pillow = 0;
};

Settings g_settings;
std::vector<Result> g_results;
bool g_failed = false;

// A picture with smooth areas and noisy ones, so that run-length and
// deflate coders meet both.
constexpr const char* kWriteInputs = R"(
import sys
from PIL import Image
n = int(sys.argv[1])
gradient = Image.linear_gradient("L").resize((n, n))
noise = Image.effect_noise((n, n), 48)
img = Image.merge("RGB", (gradient, noise, gradient.rotate(90)))
img.paste((40, 90, 160), (0, 0, n // 3, n))
folder = sys.argv[2]
img.save(folder + "/in.bmp")
img.save(folder + "/in.tga", compression=None)
img.save(folder + "/in.pcx")
)";

constexpr const char* kPillowConvert = "import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).save(sys.argv[2])\n";

std::optional<double> TimeRun(const std::vector<std::string>& argv) {
  const bench::TimedProcess run = bench::RunTimed(argv);
  if (!run.ok()) {
    std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(), run.result ? run.result->err.c_str() : "did not start");
    return std::nullopt;
  }
  return run.seconds;
}

void BM_ConvertToPng(benchmark::State& state, Input input, std::string folder) {
  const std::string source = platform::JoinPath(folder, std::string("in.") + input.extension);
  const std::string ourFolder = platform::JoinPath(folder, std::string("ours-") + input.extension);
  const std::string convertOut = platform::JoinPath(folder, std::string("convert-") + input.extension + ".png");
  const std::string pillowOut = platform::JoinPath(folder, std::string("pillow-") + input.extension + ".png");
  const std::vector<std::vector<std::string>> commands = {
      {ZENTROVA_CLI_PATH, "export", "--type", input.type, source, "--out", ourFolder, "--format", "png"},
      {"convert", source, convertOut},
      {"/usr/bin/python3", "-c", kPillowConvert, source, pillowOut},
  };
  std::vector<double> times[3];
  int round = 0;
  for (auto _ : state) {
    for (int k = 0; k < 3; ++k) {
      const int tool = (k + round) % 3;  // rotate the order between rounds
      std::optional<double> seconds = TimeRun(commands[static_cast<size_t>(tool)]);
      if (!seconds) {
        g_failed = true;
        state.SkipWithError("a conversion failed");
        return;
      }
      times[tool].push_back(*seconds);
    }
    std::fprintf(stderr, "%s round %d: ours %.0f ms, convert %.0f ms, pillow %.0f ms\n", input.extension, round + 1,
                 times[0].back() * 1e3, times[1].back() * 1e3, times[2].back() * 1e3);
    state.SetIterationTime(times[0].back());
    ++round;
  }
  Result result{input.extension, bench::Median(times[0]), bench::Median(times[1]), bench::Median(times[2])};
  state.counters["ours_ms"] = result.ours * 1e3;
  state.counters["convert_ratio"] = result.convert / result.ours;
  state.counters["pillow_ratio"] = result.pillow / result.ours;
  g_results.push_back(result);
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  bench::OwnFlags flags;
  flags.Count("--size", 16, 16384, g_settings.size)
      .Count("--rounds", 1, 100, g_settings.rounds)
      .Switch("--check", g_settings.check);
  if (!bench::Initialize(argc, argv, flags)) return 2;

  bench::ScratchFolder scratch;
  const std::string& folder = scratch.path();
  if (!scratch.ok()) {
    std::fprintf(stderr, "cannot create a temporary folder\n");
    return 1;
  }
  std::fprintf(stderr, "writing %llux%llu inputs with Pillow...\n", static_cast<unsigned long long>(g_settings.size),
               static_cast<unsigned long long>(g_settings.size));
  std::optional<platform::ProcessResult> written =
      platform::RunProcess({"/usr/bin/python3", "-c", kWriteInputs, std::to_string(g_settings.size), folder});
  if (!written || written->exitCode != 0) {
    std::fprintf(stderr, "cannot write the inputs (Python 3 with Pillow needed): %s\n",
                 written ? written->err.c_str() : "did not start");
    return g_settings.check ? 1 : 0;
  }

  for (const Input& input : kInputs) {
    const std::string name = std::string("BM_ConvertToPng/") + input.extension;
    bench::AsRounds(benchmark::RegisterBenchmark(name.c_str(), BM_ConvertToPng, input, folder), g_settings.rounds);
  }
  bench::RunBenchmarks();

  bool met = !g_failed && g_results.size() == std::size(kInputs);
  for (const Result& r : g_results) {
    const double convertRatio = r.convert / r.ours;
    const double pillowRatio = r.pillow / r.ours;
    const bool ok = convertRatio >= 1.0 && pillowRatio >= 1.0;
    met = met && ok;
    std::printf("%s -> png: ours %.0f ms, convert %.0f ms (ratio %.2f), Pillow %.0f ms (ratio %.2f) %s\n",
                r.name.c_str(), r.ours * 1e3, r.convert * 1e3, convertRatio, r.pillow * 1e3, pillowRatio,
                ok ? "ok" : "MISSED");
  }
  return g_settings.check && !met ? 1 : 0;
}
