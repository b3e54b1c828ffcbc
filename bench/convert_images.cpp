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
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/Clock.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"

namespace zentrova {
namespace {

struct Settings {
  uint64_t size = 4096;
  int rounds = 3;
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
  platform::Stopwatch watch;
  std::optional<platform::ProcessResult> result = platform::RunProcess(argv);
  const double seconds = static_cast<double>(watch.ElapsedNanoseconds()) / 1e9;
  if (!result || result->exitCode != 0) {
    std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(), result ? result->err.c_str() : "did not start");
    return std::nullopt;
  }
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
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
  Result result{input.extension, Median(times[0]), Median(times[1]), Median(times[2])};
  state.counters["ours_ms"] = result.ours * 1e3;
  state.counters["convert_ratio"] = result.convert / result.ours;
  state.counters["pillow_ratio"] = result.pillow / result.ours;
  g_results.push_back(result);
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
    if (arg.substr(0, 7) == "--size=") {
      std::optional<uint64_t> size = ParseCount(arg.substr(7));
      if (!size || *size < 16 || *size > 16384) {
        std::fprintf(stderr, "bad --size value (16 to 16384)\n");
        return false;
      }
      g_settings.size = *size;
    } else if (arg.substr(0, 9) == "--rounds=") {
      std::optional<uint64_t> rounds = ParseCount(arg.substr(9));
      if (!rounds || *rounds == 0 || *rounds > 100) {
        std::fprintf(stderr, "bad --rounds value (1 to 100)\n");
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

  const std::string folder = platform::MakeTemporaryFolder("zentrova-bench");
  if (folder.empty()) {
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
    platform::RemoveAll(folder);
    return g_settings.check ? 1 : 0;
  }

  for (const Input& input : kInputs) {
    benchmark::RegisterBenchmark((std::string("BM_ConvertToPng/") + input.extension).c_str(), BM_ConvertToPng, input,
                                 folder)
        ->Iterations(g_settings.rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::RemoveAll(folder);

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
