// Extraction of one large deflated ZIP entry by zentrova-cli, against
// `unzip -p` of the same entry into a file on the same disk.
//
// The bench writes a ZIP archive holding one deflated entry of text-like
// data (a streaming writer of its own: neither the entry nor its deflate
// data are ever held in memory). Each round runs
// `zentrova-cli extract ARCHIVE --out DIR --max-ratio 0` and
// `unzip -p ARCHIVE > FILE` (through sh, for the redirection), both under
// /usr/bin/time, which reports each child's largest resident set; the order
// alternates between rounds, and the outputs are removed and written back
// to disk outside the timed part. Goals: the extraction no slower than
// unzip (ratio of unzip's median time to ours at least 1), and the peak
// resident memory of the extracting process under 16 MiB whatever the
// entry's size.
//
// Flags (before the Google Benchmark flags):
//   --bytes=N[K|M|G]  unpacked size of the entry (default 1G; at most 3G)
//   --level=N         deflate level of the archive, 1 to 9 (default 6)
//   --rounds=N        extractions of each kind (default 3)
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
constexpr uint64_t kMaxPeakResident = 16 * kMiB;
constexpr double kMinRatio = 1.0;
constexpr uint32_t kPiece = 4 * kMiB;
constexpr const char* kEntryName = "data/large.txt";

struct Settings {
  uint64_t bytes = 1024 * kMiB;
  uint64_t level = 6;
  uint64_t rounds = 3;
  bool check = false;
};

struct Outcome {
  bool valid = false;
  double oursBytesPerSecond = 0;
  double unzipBytesPerSecond = 0;
  double ratio = 0;            // unzip's time / ours
  uint64_t peakResident = 0;   // ours, largest of the rounds; 0 when unknown
  uint64_t unzipResident = 0;  // unzip's, for comparison
  uint64_t archiveBytes = 0;
};

Settings g_settings;
Outcome g_outcome;

// Text-like data: words picked by a generator, so deflate finds matches
// as in real files (about 3 to 1).
class TextSource {
 public:
  void Fill(uint8_t* out, uint32_t count) {
    static const char* const kWords[] = {"picture ", "frame ", "palette ", "sprite ", "package ", "entry ",
                                         "the ",     "of ",    "a ",       "game ",   "tile ",    "map ",
                                         "0x1F ",    "width ", "height ",  "\n",      "offset ",  "size "};
    for (uint32_t i = 0; i < count; ++i) {
      if (word_ == nullptr || *word_ == '\0') {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        word_ = kWords[(state_ >> 33) % (sizeof kWords / sizeof kWords[0])];
      }
      out[i] = static_cast<uint8_t>(*word_++);
    }
  }

 private:
  uint64_t state_ = 0x853C49E6748FEA9Bull;
  const char* word_ = nullptr;
};

// Streams the archive: the entry's deflate data go out in pieces.
bool WriteArchive(const std::string& path, uint64_t bytes, int level) {
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(path.c_str(), FSO_CREATE | FSO_WRITE);
  if (!file) return false;
  bench::StreamedZipWriter zip(*file);
  if (!zip.BeginEntry(kEntryName, 8)) return false;
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  std::vector<uint8_t> in(kPiece);
  std::vector<uint8_t> out(kPiece);
  TextSource source;
  uLong crc = crc32(0, nullptr, 0);
  uint64_t stored = 0;
  bool ok = true;
  for (uint64_t done = 0; ok && done <= bytes;) {
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(kPiece, bytes - done));
    source.Fill(in.data(), count);
    crc = crc32(crc, in.data(), count);
    z.next_in = in.data();
    z.avail_in = count;
    const bool last = done + count == bytes;
    int status = Z_OK;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      const auto produced = static_cast<uint32_t>(out.size() - z.avail_out);
      if (produced != 0 && !zip.Write(out.data(), produced)) ok = false;
      stored += produced;
    } while (ok && (z.avail_out == 0 || (last && status != Z_STREAM_END)));
    done += count;
    if (last) break;
  }
  deflateEnd(&z);
  if (!ok || stored > UINT32_MAX) return false;
  if (!zip.EndEntry(static_cast<uint32_t>(crc), static_cast<uint32_t>(bytes)) || !zip.Finish()) return false;
  g_outcome.archiveBytes = file->GetSize64();
  return true;
}

// Runs argv (under /usr/bin/time when there is one) and checks that
// `output` holds the whole entry afterwards; the output is then removed
// and the disk cache written back, outside the timed part.
std::optional<bench::MeasuredProcess> TimedRun(const std::vector<std::string>& argv, const std::string& output,
                                               const std::string& report, bool haveTime) {
  const bench::MeasuredProcess measured = bench::RunMeasured(argv, report, haveTime);
  std::optional<bench::MeasuredProcess> result;
  if (!measured.run.ok()) {
    if (measured.run.result)
      std::fprintf(stderr, "%s failed (%d): %s\n", argv[0].c_str(), measured.run.result->exitCode,
                   measured.run.result->err.c_str());
  } else if (platform::FileSize(output) != g_settings.bytes) {
    std::fprintf(stderr, "%s wrote %llu bytes, not the entry's %llu\n", output.c_str(),
                 static_cast<unsigned long long>(platform::FileSize(output).value_or(0)),
                 static_cast<unsigned long long>(g_settings.bytes));
  } else {
    result = measured;
  }
  platform::RemoveFile(output);
  platform::RunProcess({"sync"});
  return result;
}

void BM_ExtractDeflatedEntryVsUnzip(benchmark::State& state) {
  bench::ScratchFolder folder;
  if (!folder.ok()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::string archive = folder / "large.zip";
  const std::string out = folder / "out";
  const std::string ours = platform::JoinPath(out, kEntryName);
  const std::string theirs = folder / "unzipped.txt";
  const std::string report = folder / "time.txt";
  if (!WriteArchive(archive, g_settings.bytes, static_cast<int>(g_settings.level))) {
    state.SkipWithError("cannot write the archive");
    return;
  }
  platform::RunProcess({"sync"});
  const bool haveTime = platform::IsRegularFile(bench::kTimeProgram);
  if (!haveTime) std::fprintf(stderr, "%s is missing: peak memory is not measured\n", bench::kTimeProgram);

  uint64_t peak = 0;
  uint64_t unzipPeak = 0;
  bench::Contender extract{"extract",
                           "the extraction failed",
                           [&]() -> std::optional<double> {
                             std::optional<bench::MeasuredProcess> run =
                                 TimedRun({ZENTROVA_CLI_PATH, "extract", archive, "--out", out, "--max-ratio", "0"},
                                          ours, report, haveTime);
                             if (!run) return std::nullopt;
                             peak = std::max(peak, run->peakResident);
                             return run->run.seconds;
                           },
                           {}};
  bench::Contender unzip{"unzip -p",
                         "unzip -p failed",
                         [&]() -> std::optional<double> {
                           std::optional<bench::MeasuredProcess> run =
                               TimedRun({"sh", "-c", "exec unzip -p \"$0\" > \"$1\"", archive, theirs}, theirs, report,
                                        haveTime);
                           if (!run) return std::nullopt;
                           unzipPeak = std::max(unzipPeak, run->peakResident);
                           return run->run.seconds;
                         },
                         {}};
  if (!bench::TimeRounds(state, extract, unzip)) return;

  const double bytes = static_cast<double>(g_settings.bytes);
  g_outcome.valid = true;
  g_outcome.oursBytesPerSecond = bytes / bench::Median(extract.seconds);
  g_outcome.unzipBytesPerSecond = bytes / bench::Median(unzip.seconds);
  g_outcome.ratio = bench::Median(unzip.seconds) / bench::Median(extract.seconds);
  g_outcome.peakResident = peak;
  g_outcome.unzipResident = unzipPeak;
  state.counters["extract_MiB_per_s"] = g_outcome.oursBytesPerSecond / kMiB;
  state.counters["unzip_MiB_per_s"] = g_outcome.unzipBytesPerSecond / kMiB;
  state.counters["ratio"] = g_outcome.ratio;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / kMiB;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  bench::OwnFlags flags;
  // Sizes of a plain ZIP record are 32-bit: stay below 4 GiB.
  flags.Size("--bytes", 1, 3 * 1024 * kMiB, g_settings.bytes, "1 to 3G, K/M/G suffixes allowed")
      .Count("--level", 1, 9, g_settings.level)
      .Count("--rounds", 1, 100, g_settings.rounds)
      .Switch("--check", g_settings.check);
  if (!bench::Initialize(argc, argv, flags)) return 2;

  bench::AsRounds(benchmark::RegisterBenchmark("BM_ExtractDeflatedEntryVsUnzip", BM_ExtractDeflatedEntryVsUnzip),
                  g_settings.rounds)
      ->Arg(static_cast<int64_t>(g_settings.bytes));
  bench::RunBenchmarks();

  if (!g_outcome.valid) return bench::NotCompleted(g_settings.check);
  const bool speedOk = g_outcome.ratio >= kMinRatio;
  const bool memoryOk = g_outcome.peakResident != 0 && g_outcome.peakResident < kMaxPeakResident;
  std::printf(
      "deflated entry of %llu bytes (archive %llu bytes): extract %.1f MiB/s, unzip -p %.1f MiB/s, "
      "ratio %.2f (goal >= %.1f) %s\n",
      static_cast<unsigned long long>(g_settings.bytes), static_cast<unsigned long long>(g_outcome.archiveBytes),
      g_outcome.oursBytesPerSecond / kMiB, g_outcome.unzipBytesPerSecond / kMiB, g_outcome.ratio, kMinRatio,
      speedOk ? "ok" : "MISSED");
  std::printf("peak resident: extract %.1f MiB (goal < %llu MiB) %s, unzip -p %.1f MiB\n",
              static_cast<double>(g_outcome.peakResident) / kMiB,
              static_cast<unsigned long long>(kMaxPeakResident / kMiB),
              g_outcome.peakResident == 0 ? "UNKNOWN" : (memoryOk ? "ok" : "MISSED"),
              static_cast<double>(g_outcome.unzipResident) / kMiB);
  return g_settings.check && !(speedOk && memoryOk) ? 1 : 0;
}
