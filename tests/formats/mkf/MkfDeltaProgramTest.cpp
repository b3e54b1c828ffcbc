// The delta programs of the animations: every operation, the end of the
// canvas, and programs made by the test encoder.
#include "formats/mkf/MkfDeltaProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "formats/mkf/MkfTestSupport.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

using mkftest::Bytes;

// Starts from a canvas of kMkfScreenBytes bytes that all equal fill, so any byte the program
// writes stands out against it. No case below writes 0xEE, which lets the count check tell
// untouched bytes from written ones.
Bytes Apply(const Bytes& program, uint8_t fill = 0xEE) {
  Bytes canvas(kMkfScreenBytes, fill);
  ApplyMkfDeltaProgram(program, canvas);
  return canvas;
}

TEST(MkfDeltaProgram, EveryOperation) {
  struct Case {
    const char* label;
    Bytes program;
    Bytes start;  // the canvas's first bytes afterwards
  };
  const uint8_t E = 0xEE;
  // Operands are little-endian and most counts mean n + 1. For example, 0x11 with n = 1 and value
  // bytes 34 12 writes that word twice, then 0x06 copies the single word AA BB. In "skips", 0x02
  // passes one word, 0x03 with n = 1 passes two, and 0x04 with u16 n = 0 passes one.
  const Case cases[] = {
      {"write v into n + 1 words", {0x11, 0x01, 0x34, 0x12, 0x06, 0xAA, 0xBB}, {0x34, 0x12, 0x34, 0x12, 0xAA, 0xBB, E}},
      {"write, u16 count", {0x12, 0x02, 0x00, 0x01, 0x02}, {1, 2, 1, 2, 1, 2, E}},
      {"write 2 to 5 words",
       {0x0D, 1, 2, 0x0E, 3, 4, 0x0F, 5, 6, 0x10, 7, 8},
       {1, 2, 1, 2, 3, 4, 3, 4, 3, 4, 5, 6, 5, 6, 5, 6, 5, 6, 7, 8, 7, 8, 7, 8, 7, 8, 7, 8, E}},
      {"copy 1 to 5 words",
       {0x06, 1, 2, 0x07, 3, 4, 5, 6, 0x0A, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
       {1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, E}},
      {"copy 3 and 4 words",
       {0x08, 1, 2, 3, 4, 5, 6, 0x09, 7, 8, 9, 10, 11, 12, 13, 14},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, E}},
      {"copy n + 1 words", {0x0B, 0x01, 9, 8, 7, 6, 0x0C, 0x00, 0x00, 5, 4}, {9, 8, 7, 6, 5, 4, E}},
      {"skips",
       {0x02, 0x06, 1, 1, 0x03, 0x01, 0x06, 2, 2, 0x04, 0x00, 0x00, 0x06, 3, 3},
       {E, E, 1, 1, E, E, E, E, 2, 2, E, E, 3, 3, E}},
      {"operations that do nothing", {0x01, 0x05, 0x14, 0x80, 0xFF, 0x06, 7, 7}, {7, 7, E}},
      {"end at 00", {0x06, 1, 1, 0x00, 0x06, 2, 2}, {1, 1, E, E}},
      {"end at 13", {0x06, 1, 1, 0x13, 0x06, 2, 2}, {1, 1, E, E}},
      {"operands cut short", {0x06, 1, 1, 0x0B, 0x05, 9, 9}, {1, 1, E, E, E}},
      {"u16 count cut short", {0x12, 0x01}, {E, E}},
      {"no program", {}, {E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Bytes canvas = Apply(c.program);
    // Only the leading bytes are compared here. The next check then requires every later byte to
    // still hold the fill 0xEE.
    EXPECT_EQ(Bytes(canvas.begin(), canvas.begin() + static_cast<ptrdiff_t>(c.start.size())), c.start);
    // Nothing beyond the bytes named above changes.
    EXPECT_EQ(std::count(canvas.begin() + static_cast<ptrdiff_t>(c.start.size()), canvas.end(), E),
              static_cast<ptrdiff_t>(kMkfScreenBytes - c.start.size()));
  }
}

TEST(MkfDeltaProgram, StopsAtTheCanvasEnd) {
  // Skip to 4 bytes before the end, then fill 100 words and copy: only the
  // 4 bytes inside the canvas change, and the program ends there.
  const uint32_t words = kMkfScreenBytes / 2 - 2;
  // The skip is given words - 1 because it passes n + 1 words, so the write begins at byte 2 *
  // words = kMkfScreenBytes - 4. 0x11 with n = 99 asks for 100 words of 0x4321, but only two fit,
  // and the trailing 0x06 copy must not write at all.
  const Bytes program = {0x04,
                         static_cast<uint8_t>((words - 1) & 0xFF),
                         static_cast<uint8_t>((words - 1) >> 8),
                         0x11,
                         99,
                         0x21,
                         0x43,
                         0x06,
                         1,
                         1};
  const Bytes canvas = Apply(program, 0);
  EXPECT_EQ(std::count(canvas.begin(), canvas.end(), 0), static_cast<ptrdiff_t>(kMkfScreenBytes - 4));
  EXPECT_EQ(Bytes(canvas.end() - 4, canvas.end()), (Bytes{0x21, 0x43, 0x21, 0x43}));

  // A copy that straddles the end is clipped.
  const uint32_t nearEnd = kMkfScreenBytes / 2 - 1;
  // Skipping nearEnd words leaves room for one word; 0x07 asks to copy two, so only bytes 1 and 2
  // land.
  const Bytes straddle = Apply(
      {0x04, static_cast<uint8_t>((nearEnd - 1) & 0xFF), static_cast<uint8_t>((nearEnd - 1) >> 8), 0x07, 1, 2, 3, 4},
      0);
  EXPECT_EQ(Bytes(straddle.end() - 2, straddle.end()), (Bytes{1, 2}));
  // A skip far past the end ends the program.
  const Bytes far = Apply({0x04, 0xFF, 0xFF, 0x04, 0xFF, 0xFF, 0x06, 5, 5}, 0);
  // Each 0x04 FF FF skips 65536 words. The all-zero count shows that the later 0x06 copy never
  // writes.
  EXPECT_EQ(std::count(far.begin(), far.end(), 0), static_cast<ptrdiff_t>(kMkfScreenBytes));
}

TEST(MkfDeltaProgram, ProgramsTurnOneCanvasIntoAnother) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    const Bytes from = test::Runs(kMkfScreenBytes, 40, seed);
    Bytes to = from;
    test::SampleRandom random(seed);
    // Scattered random bytes plus a 600-byte run of 0x5A at offsets 1000 to 1599 give the test
    // encoder both short changes and a long fill to express.
    for (int k = 0; k < 3000; ++k) to[random.Below(kMkfScreenBytes)] = static_cast<uint8_t>(random.Below(256));
    for (uint32_t k = 1000; k < 1600; ++k) to[k] = 0x5A;
    Bytes canvas = from;
    const Bytes program = mkftest::DeltaProgram(from, to);
    // The encoded program, applied to a copy of from, must reproduce to byte for byte.
    ApplyMkfDeltaProgram(program, canvas);
    EXPECT_TRUE(canvas == to);
  }
}

}  // namespace
}  // namespace zentrova
