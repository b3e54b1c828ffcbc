// Extraction of a large stored ZIP archive by zentrova-cli: throughput and
// the peak memory of the extracting process.
//
// The bench writes a stored (uncompressed) ZIP archive of the given size,
// split into equal entries in two folders, with a small streaming writer of
// its own (the test-side writer builds whole archives in memory). Each round
// runs `zentrova-cli extract ARCHIVE --out DIR` under /usr/bin/time, which
// reports the child's largest resident set, then removes the output and
// writes dirty pages back outside the timed part. Goals: peak resident
// memory of the child under 64 MiB whatever the archive's size (entries
// are copied in bounded pieces); the throughput is reported (MiB/s of
// entry data, median round).
//
// Flags (before the Google Benchmark flags):
//   --bytes=N[K|M|G]  entry data in the archive (default 1G; at most 3G)
//   --entries=N       entries (default 64, so 16 MiB each by default)
//   --rounds=N        extractions (default 3)
//   --check           exit 1 when a goal is missed
#include <algorithm>
#include <array>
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
constexpr uint64_t kMaxPeakResident = 64 * kMiB;
constexpr uint32_t kPiece = 4 * kMiB;
constexpr const char* kTimeProgram = "/usr/bin/time";

struct Settings {
  uint64_t bytes = 1024 * kMiB;
  uint64_t entries = 64;
  uint64_t rounds = 3;
  bool check = false;
};

struct Outcome {
  bool valid = false;
  double bytesPerSecond = 0;
  uint64_t peakResident = 0;  // largest of the rounds; 0 when unknown
};

Settings g_settings;
Outcome g_outcome;

// CRC-32 of ZIP (reflected, polynomial 0xEDB88320), piece by piece.
class Crc32 {
 public:
  Crc32() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table_[i] = c;
    }
  }
  void Add(const uint8_t* data, size_t size) {
    uint32_t c = ~crc_;
    for (size_t i = 0; i < size; ++i) c = table_[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    crc_ = ~c;
  }
  uint32_t value() const { return crc_; }
  void Reset() { crc_ = 0; }

 private:
  std::array<uint32_t, 256> table_{};
  uint32_t crc_ = 0;
};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

struct Written {
  std::string name;
  uint32_t crc = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
};

// Streams a stored archive: each local header is written with a zero CRC,
// the data follow, and the CRC is patched in once known.
bool WriteArchive(const std::string& path, uint64_t bytes, uint64_t entries) {
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(path.c_str(), FSO_CREATE | FSO_WRITE);
  if (!file) return false;
  std::vector<uint8_t> piece(kPiece);
  std::vector<Written> directory;
  Crc32 crc;
  uint32_t state = 0x2545F491u;
  uint64_t remaining = bytes;
  for (uint64_t i = 0; i < entries; ++i) {
    Written entry;
    char name[64];
    std::snprintf(name, sizeof name, "set%u/entry%05u.dat", static_cast<unsigned>(i % 2), static_cast<unsigned>(i));
    entry.name = name;
    entry.size = static_cast<uint32_t>(i + 1 == entries ? remaining : bytes / entries);
    remaining -= entry.size;
    entry.offset = static_cast<uint32_t>(file->GetPosition64());
    std::vector<uint8_t> header;
    Put32(header, 0x04034B50);
    Put16(header, 20);
    Put16(header, 0);
    Put16(header, 0);  // stored
    Put16(header, 0x7D1C);
    Put16(header, 0x5A8E);
    Put32(header, 0);  // CRC, patched below
    Put32(header, entry.size);
    Put32(header, entry.size);
    Put16(header, static_cast<uint32_t>(entry.name.size()));
    Put16(header, 0);
    header.insert(header.end(), entry.name.begin(), entry.name.end());
    if (!file->WriteExact(header.data(), static_cast<uint32_t>(header.size()))) return false;
    crc.Reset();
    for (uint32_t done = 0; done < entry.size;) {
      const uint32_t count = std::min<uint32_t>(kPiece, entry.size - done);
      for (uint32_t k = 0; k < count; k += 4) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        for (uint32_t b = 0; b < 4 && k + b < count; ++b) piece[k + b] = static_cast<uint8_t>(state >> (8 * b));
      }
      crc.Add(piece.data(), count);
      if (!file->WriteExact(piece.data(), count)) return false;
      done += count;
    }
    entry.crc = crc.value();
    const uint64_t end = file->GetPosition64();
    std::vector<uint8_t> crcBytes;
    Put32(crcBytes, entry.crc);
    if (!file->SeekBegin64(entry.offset + 14) || !file->WriteExact(crcBytes.data(), 4) ||
        !file->SeekBegin64(static_cast<int64_t>(end))) {
      return false;
    }
    directory.push_back(std::move(entry));
  }
  const uint64_t directoryStart = file->GetPosition64();
  std::vector<uint8_t> central;
  for (const Written& entry : directory) {
    Put32(central, 0x02014B50);
    Put16(central, 20);
    Put16(central, 20);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0x7D1C);
    Put16(central, 0x5A8E);
    Put32(central, entry.crc);
    Put32(central, entry.size);
    Put32(central, entry.size);
    Put16(central, static_cast<uint32_t>(entry.name.size()));
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put32(central, 0);
    Put32(central, entry.offset);
    central.insert(central.end(), entry.name.begin(), entry.name.end());
  }
  const auto directorySize = static_cast<uint32_t>(central.size());
  Put32(central, 0x06054B50);
  Put16(central, 0);
  Put16(central, 0);
  Put16(central, static_cast<uint32_t>(directory.size()));
  Put16(central, static_cast<uint32_t>(directory.size()));
  Put32(central, directorySize);
  Put32(central, static_cast<uint32_t>(directoryStart));
  Put16(central, 0);
  return file->WriteExact(central.data(), static_cast<uint32_t>(central.size()));
}

// Total size of the files below a folder.
uint64_t TreeBytes(const std::string& folder) {
  uint64_t total = 0;
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    const std::string current = pending.back();
    pending.pop_back();
    std::error_code error;
    for (const platform::DirEntry& entry : platform::ListDirectory(current, error)) {
      if (entry.isDirectory) {
        pending.push_back(platform::JoinPath(current, entry.name));
      } else {
        total += entry.size;
      }
    }
  }
  return total;
}

struct Round {
  double seconds = 0;
  uint64_t peakResident = 0;  // 0 when unknown
};

std::optional<Round> TimeExtract(const std::string& archive, const std::string& out, const std::string& report,
                                 bool haveTime) {
  std::vector<std::string> argv;
  if (haveTime) argv = {kTimeProgram, "-f", "%M", "-o", report};
  for (const char* arg : {ZENTROVA_CLI_PATH, "extract", "--type", "11"}) argv.emplace_back(arg);
  argv.push_back(archive);
  argv.push_back("--out");
  argv.push_back(out);
  const bench::TimedProcess run = bench::RunTimed(argv);
  if (!run.ok()) {
    if (run.result) std::fprintf(stderr, "extract failed (%d): %s\n", run.result->exitCode, run.result->err.c_str());
    return std::nullopt;
  }
  Round round;
  round.seconds = run.seconds;
  if (TreeBytes(out) != g_settings.bytes) {
    std::fprintf(stderr, "the extracted entries do not add up to the archive's data\n");
    return std::nullopt;
  }
  if (haveTime) {
    // /usr/bin/time's %M: the largest resident set in KiB.
    std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(report.c_str(), FSO_READ);
    char text[64] = {};
    if (file) file->Read(text, sizeof text - 1);
    round.peakResident = std::strtoull(text, nullptr, 10) * 1024;
  }
  return round;
}

void BM_ExtractPackage(benchmark::State& state) {
  bench::ScratchFolder folder;
  if (!folder.ok()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::string archive = folder / "large.zip";
  const std::string out = folder / "out";
  const std::string report = folder / "time.txt";
  if (!WriteArchive(archive, g_settings.bytes, g_settings.entries)) {
    state.SkipWithError("cannot write the archive");
    return;
  }
  platform::RunProcess({"sync"});
  const bool haveTime = platform::IsRegularFile(kTimeProgram);
  if (!haveTime) std::fprintf(stderr, "%s is missing: the child's peak memory is not measured\n", kTimeProgram);

  std::vector<double> seconds;
  uint64_t peak = 0;
  bool failed = false;
  for (auto _ : state) {
    std::optional<Round> round = TimeExtract(archive, out, report, haveTime);
    if (!round) {
      state.SkipWithError("the extraction failed");
      failed = true;
      break;
    }
    std::fprintf(stderr, "round %zu: %.2f s, %.1f MiB/s, peak resident %.1f MiB\n", seconds.size() + 1, round->seconds,
                 static_cast<double>(g_settings.bytes) / kMiB / round->seconds,
                 static_cast<double>(round->peakResident) / kMiB);
    seconds.push_back(round->seconds);
    peak = std::max(peak, round->peakResident);
    state.SetIterationTime(round->seconds);
    platform::RemoveAll(out);
    platform::RunProcess({"sync"});
  }
  if (failed || seconds.empty()) return;
  g_outcome.valid = true;
  g_outcome.bytesPerSecond = static_cast<double>(g_settings.bytes) / bench::Median(seconds);
  g_outcome.peakResident = peak;
  state.counters["MiB_per_s"] = g_outcome.bytesPerSecond / kMiB;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / kMiB;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  bench::OwnFlags flags;
  // Offsets of the plain ZIP directory are 32-bit: stay well below 4 GiB.
  flags.Size("--bytes", 1, 3 * 1024 * kMiB, g_settings.bytes, "1 to 3G, K/M/G suffixes allowed")
      .Count("--entries", 1, 60000, g_settings.entries)
      .Count("--rounds", 1, 100, g_settings.rounds)
      .Switch("--check", g_settings.check);
  if (!bench::Initialize(argc, argv, flags)) return 2;
  if (g_settings.entries > g_settings.bytes) g_settings.entries = g_settings.bytes;

  bench::AsRounds(benchmark::RegisterBenchmark("BM_ExtractPackage", BM_ExtractPackage), g_settings.rounds)
      ->Arg(static_cast<int64_t>(g_settings.bytes));
  bench::RunBenchmarks();

  if (!g_outcome.valid) return bench::NotCompleted(g_settings.check);
  const bool memoryOk = g_outcome.peakResident != 0 && g_outcome.peakResident < kMaxPeakResident;
  std::printf("extract: %llu bytes in %llu entries, %.1f MiB/s, child peak resident %.1f MiB (goal < %llu MiB) %s\n",
              static_cast<unsigned long long>(g_settings.bytes), static_cast<unsigned long long>(g_settings.entries),
              g_outcome.bytesPerSecond / kMiB, static_cast<double>(g_outcome.peakResident) / kMiB,
              static_cast<unsigned long long>(kMaxPeakResident / kMiB),
              g_outcome.peakResident == 0 ? "UNKNOWN" : (memoryOk ? "ok" : "MISSED"));
  return g_settings.check && !memoryOk ? 1 : 0;
}
