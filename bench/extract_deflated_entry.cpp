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
constexpr const char* kTimeProgram = "/usr/bin/time";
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

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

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

// Streams the archive: local header (CRC and sizes patched once known),
// the deflate data in pieces, the central directory and the end record.
bool WriteArchive(const std::string& path, uint64_t bytes, int level) {
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(path.c_str(), FSO_CREATE | FSO_WRITE);
  if (!file) return false;
  const std::string name = kEntryName;
  std::vector<uint8_t> header;
  Put32(header, 0x04034B50);
  Put16(header, 20);
  Put16(header, 0);
  Put16(header, 8);  // deflate
  Put16(header, 0x7D1C);
  Put16(header, 0x5A8E);
  Put32(header, 0);  // CRC, sizes: patched below
  Put32(header, 0);
  Put32(header, 0);
  Put16(header, static_cast<uint32_t>(name.size()));
  Put16(header, 0);
  header.insert(header.end(), name.begin(), name.end());
  if (!file->WriteExact(header.data(), static_cast<uint32_t>(header.size()))) return false;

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
      if (produced != 0 && !file->WriteExact(out.data(), produced)) ok = false;
      stored += produced;
    } while (ok && (z.avail_out == 0 || (last && status != Z_STREAM_END)));
    done += count;
    if (last) break;
  }
  deflateEnd(&z);
  if (!ok || stored > UINT32_MAX) return false;

  const uint64_t directoryStart = file->GetPosition64();
  std::vector<uint8_t> fields;
  Put32(fields, static_cast<uint32_t>(crc));
  Put32(fields, static_cast<uint32_t>(stored));
  Put32(fields, static_cast<uint32_t>(bytes));
  if (!file->SeekBegin64(14) || !file->WriteExact(fields.data(), 12) ||
      !file->SeekBegin64(static_cast<int64_t>(directoryStart))) {
    return false;
  }
  std::vector<uint8_t> central;
  Put32(central, 0x02014B50);
  Put16(central, 20);
  Put16(central, 20);
  Put16(central, 0);
  Put16(central, 8);
  Put16(central, 0x7D1C);
  Put16(central, 0x5A8E);
  central.insert(central.end(), fields.begin(), fields.end());
  Put16(central, static_cast<uint32_t>(name.size()));
  Put16(central, 0);
  Put16(central, 0);
  Put16(central, 0);
  Put16(central, 0);
  Put32(central, 0);
  Put32(central, 0);  // local header at 0
  central.insert(central.end(), name.begin(), name.end());
  const auto directorySize = static_cast<uint32_t>(central.size());
  Put32(central, 0x06054B50);
  Put16(central, 0);
  Put16(central, 0);
  Put16(central, 1);
  Put16(central, 1);
  Put32(central, directorySize);
  Put32(central, static_cast<uint32_t>(directoryStart));
  Put16(central, 0);
  if (!file->WriteExact(central.data(), static_cast<uint32_t>(central.size()))) return false;
  g_outcome.archiveBytes = file->GetSize64();
  return true;
}

// /usr/bin/time's %M in its report file: the largest resident set, in bytes.
uint64_t PeakFromReport(const std::string& report) {
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(report.c_str(), FSO_READ);
  char text[64] = {};
  if (file) file->Read(text, sizeof text - 1);
  return std::strtoull(text, nullptr, 10) * 1024;
}

struct Run {
  double seconds = 0;
  uint64_t peakResident = 0;
};

// Runs argv under /usr/bin/time (when there is one) and checks that
// `output` holds the whole entry afterwards; the output is then removed
// and the disk cache written back, outside the timed part.
std::optional<Run> TimedRun(std::vector<std::string> argv, const std::string& output, const std::string& report,
                            bool haveTime) {
  if (haveTime) argv.insert(argv.begin(), {kTimeProgram, "-f", "%M", "-o", report});
  const bench::TimedProcess run = bench::RunTimed(argv);
  std::optional<Run> result;
  if (!run.ok()) {
    if (run.result)
      std::fprintf(stderr, "%s failed (%d): %s\n", argv[haveTime ? 5 : 0].c_str(), run.result->exitCode,
                   run.result->err.c_str());
  } else if (platform::FileSize(output) != g_settings.bytes) {
    std::fprintf(stderr, "%s wrote %llu bytes, not the entry's %llu\n", output.c_str(),
                 static_cast<unsigned long long>(platform::FileSize(output).value_or(0)),
                 static_cast<unsigned long long>(g_settings.bytes));
  } else {
    result = Run{run.seconds, haveTime ? PeakFromReport(report) : 0};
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
  const bool haveTime = platform::IsRegularFile(kTimeProgram);
  if (!haveTime) std::fprintf(stderr, "%s is missing: peak memory is not measured\n", kTimeProgram);

  uint64_t peak = 0;
  uint64_t unzipPeak = 0;
  bench::Contender extract{"extract",
                           "the extraction failed",
                           [&]() -> std::optional<double> {
                             std::optional<Run> run =
                                 TimedRun({ZENTROVA_CLI_PATH, "extract", archive, "--out", out, "--max-ratio", "0"},
                                          ours, report, haveTime);
                             if (!run) return std::nullopt;
                             peak = std::max(peak, run->peakResident);
                             return run->seconds;
                           },
                           {}};
  bench::Contender unzip{"unzip -p",
                         "unzip -p failed",
                         [&]() -> std::optional<double> {
                           std::optional<Run> run =
                               TimedRun({"sh", "-c", "exec unzip -p \"$0\" > \"$1\"", archive, theirs}, theirs, report,
                                        haveTime);
                           if (!run) return std::nullopt;
                           unzipPeak = std::max(unzipPeak, run->peakResident);
                           return run->seconds;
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
