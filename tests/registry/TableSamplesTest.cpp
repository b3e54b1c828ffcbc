// Damage cases derived from the tables: every codec row and every creator
// row with a registered sample (tests/support/CodecSamples.cpp) is run
// through empty input, every prefix of its sample, absurd values in its
// size, count and offset fields, a flipped byte in each header field, and a
// few thousand seeded random mutations.
// Each case must fail cleanly with a reason, or decode within bounds; the
// sanitizer build turns any overrun into a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/Limits.h"
#include "file/MemoryFile.h"
#include "package/zip/PackageKeys.h"
#include "picture/CodecTable.h"
#include "picture/DecoderCall.h"
#include "platform/ScratchFolder.h"
#include "registry/CreatorTable.h"
#include "support/CodecSamples.h"

namespace zentrova {
namespace {

using testkit::DecoderSample;
using testkit::FieldKind;
using testkit::HeaderField;
using testkit::SourceSample;
using Bytes = std::vector<uint8_t>;

// Calls `check` with every damaged form of `sample`, described.
void ForEachDamage(const Bytes& sample, const std::vector<HeaderField>& fields,
                   const std::function<void(const std::string&, const Bytes&)>& check) {
  // Order of damage: empty input, then every proper prefix from 1 byte up, then for each field
  // every byte flipped with 0xFF. For fields not of kind kOther, six boundary values follow,
  // written in the field's byte order. A 2-byte field gets 0, 1, 65535, 32767, 32768 and 65534.
  check("empty", {});
  for (size_t length = 1; length < sample.size(); ++length) {
    check("prefix of " + std::to_string(length) + " bytes", Bytes(sample.begin(), sample.begin() + length));
  }
  for (const HeaderField& field : fields) {
    // A field outside the sample fails the test and returns from this helper only.
    ASSERT_LE(uint64_t{field.offset} + field.size, sample.size()) << field.name;
    for (uint32_t i = 0; i < field.size; ++i) {
      Bytes damaged = sample;
      damaged[field.offset + i] ^= 0xFF;
      check(std::string(field.name) + ": byte " + std::to_string(i) + " flipped", damaged);
    }
    if (field.kind == FieldKind::kOther) continue;
    // Fields of four or more bytes use 0xFFFFFFFF as their largest value.
    const uint64_t fieldMax = field.size >= 4 ? 0xFFFFFFFFull : (1ull << (8 * field.size)) - 1;
    for (const uint64_t value :
         std::initializer_list<uint64_t>{0, 1, fieldMax, fieldMax >> 1, (fieldMax >> 1) + 1, fieldMax - 1}) {
      Bytes damaged = sample;
      for (uint32_t i = 0; i < field.size; ++i) {
        const uint32_t shift = field.bigEndian ? 8 * (field.size - 1 - i) : 8 * i;
        damaged[field.offset + i] = static_cast<uint8_t>(value >> shift);
      }
      check(std::string(field.name) + " = " + std::to_string(value), damaged);
    }
  }
}

// The decoder's result and the frame count it reported, used to decide what to decode next.
struct DecodeOutcome {
  int result = 0;
  uint32_t frameCount = 0;
};

// One decode through the table's one caller; checks the result contract.
DecodeOutcome DecodeChecked(int32_t formatId, const Bytes& bytes, int32_t frame, bool headerOnly) {
  // The decoder works on a copy, so decoding in place cannot change the caller's bytes.
  Bytes copy = bytes;
  CMemoryFile file(copy.data(), static_cast<uint32_t>(copy.size()), false);
  DecodedPixels pixels;
  FrameHeader header;
  FrameRecord record;
  record.headerOnly = headerOnly;
  uint32_t frameCount = 0;
  FailureDetail detail;
  const int result = CallDecoder(FindDecoder(formatId), formatId, file, 0, static_cast<uint32_t>(copy.size()), pixels,
                                 header, frame, &frameCount, &record, detail);
  // Result contract: a failure carries a reason and no buffer. A success has a positive width, a
  // non-zero height of either sign, and both within kMaxDimension. In-place results must start
  // inside the input. Full decodes other than in place must return a buffer.
  if (result == 0) {
    EXPECT_FALSE(detail.what.empty()) << "a failure without a reason";
    EXPECT_EQ(pixels.buffer, nullptr);
  } else {
    // Widened to 64 bits so std::abs of the most negative 32-bit height cannot overflow.
    const int64_t width = header.bmiHeader.biWidth;
    const int64_t height = header.bmiHeader.biHeight;
    EXPECT_GT(width, 0);
    EXPECT_NE(height, 0);
    EXPECT_LE(width, limits::kMaxDimension);
    EXPECT_LE(std::abs(height), limits::kMaxDimension);
    if (result == kDecodedInPlace) {
      EXPECT_LE(pixels.inPlaceStart, copy.size());
    } else if (!headerOnly) {
      EXPECT_NE(pixels.buffer, nullptr);
    }
  }
  return {result, frameCount};
}

// Samples must come in strictly rising format id order, so there is one per row. Each must decode
// frame 0 and report at least one frame. Then every codec row with a decoder, except those that
// always fail, must have a sample.
TEST(TableSamples, EveryDecodingCodecRowHasASampleThatDecodes) {
  std::set<int32_t> sampled;
  int32_t previous = -1;
  for (const DecoderSample& sample : testkit::DecoderSamples()) {
    SCOPED_TRACE(DecoderName(sample.formatId));
    EXPECT_LT(previous, sample.formatId) << "samples are kept in format id order, one per row";
    previous = sample.formatId;
    sampled.insert(sample.formatId);
    ASSERT_NE(FindDecoder(sample.formatId), nullptr);
    const DecodeOutcome outcome = DecodeChecked(sample.formatId, sample.bytes, 0, false);
    EXPECT_NE(outcome.result, 0);
    EXPECT_GE(outcome.frameCount, 1u);
  }
  int32_t count = 0;
  const CodecRow* rows = CodecRows(count);
  const std::set<int32_t> alwaysFail = {kFormatMng, kFormatTiff, kFormatAlwaysFails};
  for (int32_t i = 0; i < count; ++i) {
    if (rows[i].decoder == nullptr || alwaysFail.count(rows[i].formatId) != 0) continue;
    EXPECT_EQ(sampled.count(rows[i].formatId), 1u)
        << "codec row " << rows[i].formatId << " (" << rows[i].name << ") has no sample in CodecSamples.cpp";
  }
}

// Asking for frame count or for frame -1 must fail. Each damaged form is decoded in full and
// header only. If it reports more than one frame, its last frame is also decoded, capped at the
// 64th.
TEST(TableSamples, DamagedDecoderSamplesFailCleanlyOrDecodeWithinBounds) {
  for (const DecoderSample& sample : testkit::DecoderSamples()) {
    SCOPED_TRACE(DecoderName(sample.formatId));
    const uint32_t frames = DecodeChecked(sample.formatId, sample.bytes, 0, false).frameCount;
    EXPECT_EQ(DecodeChecked(sample.formatId, sample.bytes, static_cast<int32_t>(frames), false).result, 0)
        << "a frame past the last one decoded";
    EXPECT_EQ(DecodeChecked(sample.formatId, sample.bytes, -1, false).result, 0) << "frame -1 decoded";
    ForEachDamage(sample.bytes, sample.fields, [&](const std::string& what, const Bytes& damaged) {
      SCOPED_TRACE(what);
      const DecodeOutcome first = DecodeChecked(sample.formatId, damaged, 0, false);
      DecodeChecked(sample.formatId, damaged, 0, true);
      if (first.result != 0 && first.frameCount > 1) {
        DecodeChecked(sample.formatId, damaged, static_cast<int32_t>(std::min<uint32_t>(first.frameCount, 64) - 1),
                      false);
      }
    });
  }
}

// Opens a file as the creator row's class would through the picture
// holder, and loads a bounded number of frames of every picture.
void OpenAndLoad(int32_t typeId, const std::string& path, bool mustOpen) {
  // The source counts as opened only if OpenFile and then Init both succeed; Init is not called
  // after a failed OpenFile. Good samples must open with pictures and load every frame. Damaged
  // ones need only leave an error code when they fail. Loading is bounded to 16 pictures and 8
  // frames each. A picture reporting 0 frames still loads frame 0.
  std::unique_ptr<CGamePic> source = CreatePictureSource(typeId);
  ASSERT_NE(source, nullptr);
  const bool opened = source->OpenFile(path.c_str()) != 0 && source->Init(nullptr) != 0;
  if (mustOpen) {
    ASSERT_TRUE(opened) << "error code " << source->errorCode << ": " << source->errorDetail.ToString();
    ASSERT_GT(source->GetPictureCount(), 0u);
  }
  if (!opened) {
    EXPECT_NE(source->errorCode, 0);
    return;
  }
  const uint32_t pictures = std::min<uint32_t>(source->GetPictureCount(), 16);
  for (uint32_t picture = 0; picture < pictures; ++picture) {
    const uint32_t frames = std::min<uint32_t>(std::max<uint32_t>(source->GetFrameCount(picture), 1), 8);
    for (uint32_t frame = 0; frame < frames; ++frame) {
      PixelBuffer pixels = source->LoadPicture(picture, static_cast<int32_t>(frame));
      if (mustOpen) {
        EXPECT_NE(pixels, nullptr) << "picture " << picture << " frame " << frame << ": error code "
                                   << source->errorCode << " " << source->errorDetail.ToString();
      }
    }
  }
}

// Sets a sample's key settings while it is opened; the settings hold what
// they held before afterwards.
class SampleKeys {
 public:
  // Saves each key's current value before setting the sample's. The destructor restores them in
  // reverse, so if a name appears twice, the value from before the first set is the one left.
  // Copying is deleted so the restore runs once.
  explicit SampleKeys(const SourceSample& sample) {
    for (const testkit::SampleKey& key : sample.keys) {
      saved_.push_back({key.name, GetPackageKey(key.name)});
      SetPackageKey(key.name, key.bytes);
    }
  }
  ~SampleKeys() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) SetPackageKey(it->name, it->bytes);
  }
  SampleKeys(const SampleKeys&) = delete;
  SampleKeys& operator=(const SampleKeys&) = delete;

 private:
  std::vector<testkit::SampleKey> saved_;
};

TEST(TableSamples, EverySourceSampleOpensAndItsDamagedFormsFailCleanly) {
  platform::testing::ScratchFolder scratch;
  int32_t previous = -1;
  for (const SourceSample& sample : testkit::SourceSamples()) {
    SCOPED_TRACE("type " + std::to_string(sample.typeId) + " (" + CreatorClassName(sample.typeId) + ")");
    EXPECT_LT(previous, sample.typeId) << "samples are kept in type id order, one per row";
    previous = sample.typeId;
    const SampleKeys keys(sample);
    // Sibling files are written before the sample so the source finds them next to it.
    for (const testkit::SampleSibling& sibling : sample.siblings) {
      scratch.WriteFile(sibling.fileName, std::string(sibling.bytes.begin(), sibling.bytes.end()));
    }
    const std::string good(sample.bytes.begin(), sample.bytes.end());
    OpenAndLoad(sample.typeId, scratch.WriteFile(sample.fileName, good), true);
    ForEachDamage(sample.bytes, sample.fields, [&](const std::string& what, const Bytes& damaged) {
      SCOPED_TRACE(what);
      // Each damaged form overwrites the same file name, and the siblings stay as written.
      const std::string path = scratch.WriteFile(sample.fileName, std::string(damaged.begin(), damaged.end()));
      OpenAndLoad(sample.typeId, path, false);
    });
  }
}

// A seeded mutator: flipped, zeroed and saturated bytes, 32-bit fields set to
// extreme values, cuts, deleted and repeated stretches, one to four at once.
Bytes Mutate(const Bytes& sample, std::mt19937& random) {
  Bytes bytes = sample;
  // One to four steps are applied, stopping early if the bytes become empty.
  const int steps = 1 + static_cast<int>(random() % 4);
  for (int step = 0; step < steps && !bytes.empty(); ++step) {
    const size_t at = random() % bytes.size();
    switch (random() % 7) {
      case 0:
        bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        break;
      case 1:
        bytes[at] = 0;
        break;
      case 2:
        bytes[at] = 0xFF;
        break;
      case 3: {
        static constexpr uint32_t kExtremes[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000};
        const uint32_t value = kExtremes[random() % std::size(kExtremes)];
        // The extreme value is written little-endian and cut short at the end of the data.
        for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        break;
      }
      case 4:
        // Truncates at the chosen position, which can leave nothing.
        bytes.resize(at);
        break;
      case 5:
        bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(at),
                    bytes.begin() + static_cast<ptrdiff_t>(std::min(bytes.size(), at + 1 + random() % 16)));
        break;
      default: {
        // Copies 1 to 64 bytes from the position, never past the end, and inserts them in front of
        // themselves.
        const size_t length = std::min(bytes.size() - at, size_t{1} + random() % 64);
        const Bytes stretch(bytes.begin() + static_cast<ptrdiff_t>(at),
                            bytes.begin() + static_cast<ptrdiff_t>(at + length));
        bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), stretch.begin(), stretch.end());
        break;
      }
    }
  }
  return bytes;
}

// A few thousand random mutations of every sample, as a short fuzz run in
// the test suite: each must fail with a reason or decode within bounds.
TEST(TableSamples, RandomMutationsOfEverySampleFailCleanlyOrDecodeWithinBounds) {
  // A fixed seed gives the same mutations on every run. One generator serves all samples, so
  // adding or reordering samples changes the mutations of every later sample.
  std::mt19937 random(20261215);
  for (const DecoderSample& sample : testkit::DecoderSamples()) {
    SCOPED_TRACE(DecoderName(sample.formatId));
    for (int round = 0; round < 300; ++round) {
      const Bytes mutated = Mutate(sample.bytes, random);
      SCOPED_TRACE("round " + std::to_string(round));
      const DecodeOutcome outcome = DecodeChecked(sample.formatId, mutated, 0, false);
      // The second frame is also decoded when more than one is reported.
      if (outcome.result != 0 && outcome.frameCount > 1) DecodeChecked(sample.formatId, mutated, 1, false);
    }
  }
  platform::testing::ScratchFolder scratch;
  for (const SourceSample& sample : testkit::SourceSamples()) {
    SCOPED_TRACE("type " + std::to_string(sample.typeId));
    const SampleKeys keys(sample);
    for (const testkit::SampleSibling& sibling : sample.siblings) {
      scratch.WriteFile(sibling.fileName, std::string(sibling.bytes.begin(), sibling.bytes.end()));
    }
    // Fewer rounds for source samples than for decoder samples, since each round writes and opens
    // a file.
    for (int round = 0; round < 150; ++round) {
      const Bytes mutated = Mutate(sample.bytes, random);
      SCOPED_TRACE("round " + std::to_string(round));
      OpenAndLoad(sample.typeId, scratch.WriteFile(sample.fileName, std::string(mutated.begin(), mutated.end())),
                  false);
    }
  }
}

}  // namespace
}  // namespace zentrova
