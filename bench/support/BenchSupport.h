// Pieces shared by the benchmark programs: their own command-line flags,
// timing of child processes, medians, scratch folders and the rounds that
// time our code against another tool.
//
// Every bench program is built from its one .cpp file, so everything here is
// inline.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "file/AbstractFile.h"
#include "file/FileSystem.h"
#include "platform/Clock.h"
#include "platform/FileSystemOps.h"
#include "platform/Process.h"

namespace zentrova::bench {

constexpr uint64_t kMiB = 1024 * 1024;

inline double SecondsSince(const platform::Stopwatch& watch) {
  return static_cast<double>(watch.ElapsedNanoseconds()) / 1e9;
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A decimal count of at most nine digits.
inline std::optional<uint64_t> ParseCount(std::string_view text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

// A byte count of at most twelve digits with an optional K, M or G suffix.
inline std::optional<uint64_t> ParseSize(std::string_view text) {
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
  if (value > UINT64_MAX / multiplier) return std::nullopt;
  return value * multiplier;
}

// The program's own flags, taken out of argv before Google Benchmark sees
// the rest: numbers as --name=N (checked against a range) and switches.
class OwnFlags {
 public:
  // --name=N, a count of at most nine digits.
  OwnFlags& Count(std::string_view name, uint64_t low, uint64_t high, uint64_t& into) {
    numbers_.push_back({name, low, high, &into, false, {}});
    return *this;
  }
  // --name=N[K|M|G]; `range` describes the allowed values in the error
  // message.
  OwnFlags& Size(std::string_view name, uint64_t low, uint64_t high, uint64_t& into, std::string range) {
    numbers_.push_back({name, low, high, &into, true, std::move(range)});
    return *this;
  }
  OwnFlags& Switch(std::string_view name, bool& into) {
    switches_.emplace_back(name, &into);
    return *this;
  }

  // Takes the known flags out of argv; false (with a message) on a bad value.
  bool Parse(int& argc, char** argv) const {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      int taken = 0;
      for (const Number& number : numbers_) {
        if ((taken = number.Take(arg)) != 0) break;
      }
      if (taken < 0) return false;
      for (const auto& [name, into] : switches_) {
        if (taken == 0 && arg == name) {
          *into = true;
          taken = 1;
        }
      }
      if (taken == 0) argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
  }

 private:
  struct Number {
    std::string_view name;
    uint64_t low;
    uint64_t high;
    uint64_t* into;
    bool sizeSuffix;
    std::string range;

    // 1 when `arg` is this flag with a good value, -1 with a bad one, 0 when
    // it is another argument.
    int Take(std::string_view arg) const {
      if (arg.size() <= name.size() || arg.substr(0, name.size()) != name || arg[name.size()] != '=') return 0;
      const std::string_view text = arg.substr(name.size() + 1);
      std::optional<uint64_t> value = sizeSuffix ? ParseSize(text) : ParseCount(text);
      if (!value || *value < low || *value > high) {
        if (range.empty()) {
          std::fprintf(stderr, "bad %.*s value (%llu to %llu)\n", static_cast<int>(name.size()), name.data(),
                       static_cast<unsigned long long>(low), static_cast<unsigned long long>(high));
        } else {
          std::fprintf(stderr, "bad %.*s value (%s)\n", static_cast<int>(name.size()), name.data(), range.c_str());
        }
        return -1;
      }
      *into = *value;
      return 1;
    }
  };

  std::vector<Number> numbers_;
  std::vector<std::pair<std::string_view, bool*>> switches_;
};

// Parses the program's own flags, then Google Benchmark's; false when the
// program should exit with status 2.
inline bool Initialize(int& argc, char** argv, const OwnFlags& flags) {
  if (!flags.Parse(argc, argv)) return false;
  benchmark::Initialize(&argc, argv);
  return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

inline void RunBenchmarks() {
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}

// Makes `registered` run a fixed number of rounds whose times the rounds set
// themselves (they time child processes, or only part of what they do).
inline benchmark::internal::Benchmark* AsRounds(benchmark::internal::Benchmark* registered, uint64_t rounds) {
  return registered->Iterations(static_cast<benchmark::IterationCount>(rounds))
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// The exit status of a program whose benchmark did not get to its results.
inline int NotCompleted(bool check) {
  std::fprintf(stderr, "the benchmark did not complete\n");
  return check ? 1 : 0;
}

// A fresh temporary folder, removed with everything in it when this goes.
class ScratchFolder {
 public:
  ScratchFolder() : path_(platform::MakeTemporaryFolder("zentrova-bench")) {}
  ~ScratchFolder() {
    if (!path_.empty()) platform::RemoveAll(path_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return platform::JoinPath(path_, name); }

 private:
  std::string path_;
};

// A child process run to its end, and how long that took.
struct TimedProcess {
  std::optional<platform::ProcessResult> result;
  double seconds = 0;

  bool ok() const { return result && result->exitCode == 0; }
};

inline TimedProcess RunTimed(const std::vector<std::string>& argv) {
  platform::Stopwatch watch;
  TimedProcess run;
  run.result = platform::RunProcess(argv);
  run.seconds = SecondsSince(watch);
  return run;
}

// /usr/bin/time, which reports a child's largest resident set.
inline constexpr const char* kTimeProgram = "/usr/bin/time";

// A child run under kTimeProgram (when `measure` is set and the program
// exists), with the largest resident set it reported, in bytes (0 when not
// measured).
struct MeasuredProcess {
  TimedProcess run;
  uint64_t peakResident = 0;
};

inline MeasuredProcess RunMeasured(std::vector<std::string> argv, const std::string& report, bool measure) {
  if (measure) argv.insert(argv.begin(), {kTimeProgram, "-f", "%M", "-o", report});
  MeasuredProcess measured;
  measured.run = RunTimed(argv);
  if (measure && measured.run.ok()) {
    // The report holds %M: kibibytes.
    std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(report.c_str(), FSO_READ);
    char text[64] = {};
    if (file) file->Read(text, sizeof text - 1);
    measured.peakResident = std::strtoull(text, nullptr, 10) * 1024;
  }
  return measured;
}

// Writes `bytes` to a new file at `path`, in pieces of at most 4 MiB.
inline bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(path.c_str(), FSO_CREATE | FSO_WRITE);
  if (!file) return false;
  for (size_t done = 0; done < bytes.size();) {
    auto piece = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 4u << 20));
    if (!file->WriteExact(bytes.data() + done, piece)) return false;
    done += piece;
  }
  return true;
}

// One side of a comparison: how to time it once, and its times so far.
struct Contender {
  const char* label;    // in the per-round lines
  const char* failure;  // the benchmark's error when a run fails
  std::function<std::optional<double>()> time;
  std::vector<double> seconds;
};

// Times `ours` and `theirs` once a round, theirs first in even rounds and
// ours first in odd ones so that neither always runs on a warmer cache.
// The iteration time is ours. Each round is reported on stderr by `report`
// (round number from 1, our time, their time), or as "round N: ours X ms,
// theirs Y ms" without one. False when a run failed; the benchmark is then
// skipped with that side's failure.
inline bool TimeRounds(benchmark::State& state, Contender& ours, Contender& theirs,
                       const std::function<void(size_t, double, double)>& report = nullptr) {
  for (auto _ : state) {
    std::optional<double> mine;
    std::optional<double> other;
    if (ours.seconds.size() % 2 == 0) {
      other = theirs.time();
      mine = ours.time();
    } else {
      mine = ours.time();
      other = theirs.time();
    }
    if (!mine || !other) {
      state.SkipWithError(!mine ? ours.failure : theirs.failure);
      return false;
    }
    const size_t round = ours.seconds.size() + 1;
    if (report) {
      report(round, *mine, *other);
    } else {
      std::fprintf(stderr, "round %zu: %s %.1f ms, %s %.1f ms\n", round, ours.label, *mine * 1e3, theirs.label,
                   *other * 1e3);
    }
    ours.seconds.push_back(*mine);
    theirs.seconds.push_back(*other);
    state.SetIterationTime(*mine);
  }
  return !ours.seconds.empty();
}

// Decode throughput: checks once that `decode` turns `packed` back into
// `original`, then decodes it every iteration into the same preallocated
// destination. Counts decoded bytes; `ratio` is packed size / unpacked size.
using Decoder = std::function<bool(const std::vector<uint8_t>& packed, uint8_t* out, uint32_t outLength)>;

inline void RunDecoder(benchmark::State& state, const std::vector<uint8_t>& original,
                       const std::vector<uint8_t>& packed, const Decoder& decode) {
  const auto length = static_cast<uint32_t>(original.size());
  auto out = std::make_unique<uint8_t[]>(length);
  if (packed.empty() || !decode(packed, out.get(), length) ||
      !std::equal(original.begin(), original.end(), out.get())) {
    state.SkipWithError("the stream does not decode to the original data");
    return;
  }
  for (auto _ : state) {
    const bool ok = decode(packed, out.get(), length);
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(length));
  state.counters["ratio"] = static_cast<double>(packed.size()) / static_cast<double>(length);
}

// Registers decode benchmarks given as name and function, each run for at
// least a second.
inline void RegisterDecoders(std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>> benchmarks) {
  for (const auto& [name, function] : benchmarks) {
    benchmark::RegisterBenchmark(name, function)->Unit(benchmark::kMillisecond)->MinTime(1.0);
  }
}

}  // namespace zentrova::bench
