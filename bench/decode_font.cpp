// Decode throughput of the game font sources over a large glyph set,
// against a plain memcpy of the same glyph bytes in the same run.
//
// Two fonts are written once by the test-side writers and served from
// memory (no disk in the timed part): a San5 "*.16p" font of 384,704 bytes
// (13,739 1-bit glyphs, every one a picture) and a San10 font with 40 pages
// (12 glyph sets, 62,976 4-bit glyphs in all). A round decodes every glyph
// once through LoadPicture (each a new frame: read, padded and, for San10,
// the palette kept) and copies the same glyph bytes, glyph by glyph, with
// memcpy; the order alternates between rounds. MB/s counts glyph bytes (the
// bytes read from the font); `ratio` is decode MB/s over memcpy MB/s from
// the medians of the rounds.
//
// Flags (before the Google Benchmark flags):
//   --rounds=N   rounds of each kind (default 7)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/BenchSupport.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "formats/fonts/GameFont1Bit.h"
#include "formats/fonts/GameFont4Bit.h"
#include "platform/Clock.h"
#include "tests/support/GameFontWriters.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;
namespace tk = zentrova::testkit;

uint64_t g_rounds = 7;

// Serves named byte images from memory.
class MemoryFiles : public CFileSystem {
 public:
  void Add(const std::string& name, const Bytes* bytes) { files_[name] = bytes; }
  std::unique_ptr<CAbstractFile> OpenFile(const char* name, uint32_t flags) override {
    if (name == nullptr || flags != FSO_READ) return nullptr;
    auto found = files_.find(name);
    if (found == files_.end()) return nullptr;
    auto file = std::make_unique<CReadOnlyMemoryFile>(found->second->data(),
                                                      static_cast<uint32_t>(found->second->size()), false);
    file->owner = this;
    file->info = std::make_unique<CFileInfo_Default>(name);
    return file;
  }

 private:
  std::map<std::string, const Bytes*> files_;
};

const Bytes& San5Font() {
  static const Bytes font = [] {
    std::vector<tk::Glyph1Bit> glyphs;
    for (uint32_t i = 0; i < 13736; ++i) glyphs.push_back(tk::PatternGlyph1Bit(16, 14, i));
    for (uint32_t i = 0; i < 3; ++i) glyphs.push_back(tk::PatternGlyph1Bit(16, 16, i));
    return tk::WriteFixedFont1Bit(glyphs);
  }();
  return font;
}

const Bytes& San10Font() {
  static const Bytes font = tk::WriteFourBitFont(tk::FourBitFontKind::kSan10, 40, tk::FourBitPatternPixel);
  return font;
}

const Bytes& Palette() {
  static const Bytes palette = tk::WriteFontPalette(tk::SampleFontPalette());
  return palette;
}

// Where each glyph lies in the font, for the memcpy reference.
struct GlyphSpan {
  uint64_t offset;
  uint32_t bytes;
};

struct Workload {
  const char* label;
  std::unique_ptr<CGameFont> font;
  std::vector<std::pair<uint32_t, uint32_t>> frames;  // (picture, frame) of every glyph
  std::vector<GlyphSpan> spans;
  const Bytes* file = nullptr;
  uint64_t glyphBytes = 0;
};

// Decodes every glyph once; false when one fails.
bool DecodeAll(Workload& work) {
  uint64_t sink = 0;
  for (const auto& [picture, frame] : work.frames) {
    PixelBuffer pixels = work.font->LoadPicture(picture, static_cast<int32_t>(frame));
    if (!pixels) return false;
    sink += pixels[0];
  }
  benchmark::DoNotOptimize(sink);
  return true;
}

void CopyAll(const Workload& work) {
  uint8_t glyph[512];
  uint64_t sink = 0;
  for (const GlyphSpan& span : work.spans) {
    std::memcpy(glyph, work.file->data() + span.offset, span.bytes);
    benchmark::ClobberMemory();
    sink += glyph[0];
  }
  benchmark::DoNotOptimize(sink);
}

std::optional<double> Timed(const std::function<bool()>& run) {
  platform::Stopwatch watch;
  if (!run()) return std::nullopt;
  return bench::SecondsSince(watch);
}

void RunWorkload(benchmark::State& state, Workload& work) {
  if (work.frames.empty()) {
    state.SkipWithError("the font did not open");
    return;
  }
  bench::Contender decode{
      "decode", "a glyph did not decode", [&] { return Timed([&] { return DecodeAll(work); }); }, {}};
  bench::Contender copy{"memcpy",
                        "memcpy failed",
                        [&] {
                          return Timed([&] {
                            CopyAll(work);
                            return true;
                          });
                        },
                        {}};
  if (!bench::TimeRounds(state, decode, copy)) return;
  const double bytes = static_cast<double>(work.glyphBytes);
  const double decodeRate = bytes / bench::Median(decode.seconds);
  const double copyRate = bytes / bench::Median(copy.seconds);
  state.SetBytesProcessed(static_cast<int64_t>(work.glyphBytes) * static_cast<int64_t>(decode.seconds.size()));
  state.counters["glyphs"] = static_cast<double>(work.frames.size());
  state.counters["decode_MBps"] = decodeRate / 1e6;
  state.counters["memcpy_MBps"] = copyRate / 1e6;
  state.counters["ratio"] = decodeRate / copyRate;
  std::fprintf(stderr, "%s: %zu glyphs, %.1f MB/s decoded, %.1f MB/s memcpy, ratio %.4f\n", work.label,
               work.frames.size(), decodeRate / 1e6, copyRate / 1e6, decodeRate / copyRate);
}

MemoryFiles& Files() {
  static MemoryFiles files = [] {
    MemoryFiles f;
    f.Add("/game/SAN5.16p", &San5Font());
    f.Add("/game/FontB.s10", &San10Font());
    f.Add("/game/fontc.s10", &Palette());
    return f;
  }();
  return files;
}

template <typename Font>
std::unique_ptr<CGameFont> OpenFont(const std::string& path) {
  auto font = std::make_unique<Font>();
  font->CreateReader();
  font->reader->fileSystem = &Files();
  if (font->OpenFile(path.c_str()) != 1 || font->Init(nullptr) != 1) return nullptr;
  return font;
}

void BM_DecodeSan5Font(benchmark::State& state) {
  Workload work{"San5 font", OpenFont<CGameFont_San5>("/game/SAN5.16p"), {}, {}, &San5Font(), 0};
  if (work.font) {
    for (uint32_t glyph = 0; glyph < work.font->GetPictureCount(); ++glyph) {
      const CGameFont_San5::Glyph where = CGameFont_San5::Locate(San5Font().size(), glyph);
      const uint32_t bytes = Glyph1BitBytes(where.width, where.height);
      work.frames.emplace_back(glyph, 0);
      work.spans.push_back({where.offset, bytes});
      work.glyphBytes += bytes;
    }
  }
  RunWorkload(state, work);
}

void BM_DecodeSan10Font(benchmark::State& state) {
  Workload work{"San10 font, 40 pages", OpenFont<CGameFont_San10>("/game/FontB.s10"), {}, {}, &San10Font(), 0};
  if (work.font) {
    const auto sections = CGameFont_San10::Sections();
    const uint32_t pages = static_cast<CGameFont_San10*>(work.font.get())->pageCount;
    for (uint32_t picture = 0; picture < sections.size(); ++picture) {
      const uint64_t start = GlyphSectionStart(sections, picture, pages);
      const uint32_t bytes = sections[picture].GlyphBytes();
      for (uint32_t frame = 0; frame < sections[picture].GlyphCount(pages); ++frame) {
        work.frames.emplace_back(picture, frame);
        work.spans.push_back({start + uint64_t{frame} * bytes, bytes});
        work.glyphBytes += bytes;
      }
    }
  }
  RunWorkload(state, work);
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  using namespace zentrova;
  bench::OwnFlags flags;
  flags.Count("--rounds", 1, 1000, g_rounds);
  if (!bench::Initialize(argc, argv, flags)) return 2;
  bench::AsRounds(benchmark::RegisterBenchmark("BM_DecodeSan5Font", BM_DecodeSan5Font), g_rounds);
  bench::AsRounds(benchmark::RegisterBenchmark("BM_DecodeSan10Font", BM_DecodeSan10Font), g_rounds);
  bench::RunBenchmarks();
  return 0;
}
