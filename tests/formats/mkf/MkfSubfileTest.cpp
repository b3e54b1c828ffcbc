// Unpacking of compressed sub-files in both forms, and what is refused
// before anything is allocated.
#include "formats/mkf/MkfSubfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/mkf/MkfTestSupport.h"

namespace zentrova {
namespace {

using mkftest::Bytes;

// Every refused input must leave `out` null and `size` at the sentinel 12345, so each refusal is
// shown to come before anything is allocated or written to the outputs.
TEST(MkfSubfile, RefusesBeforeAllocating) {
  struct Case {
    const char* label;
    Bytes data;
  };
  Bytes yj1 = mkftest::Pack(Bytes(100, 7), mkftest::Packing::kYj1);
  Bytes yj1Long = yj1;
  yj1Long[8] = static_cast<uint8_t>(yj1Long[8] + 1);  // compressed size one byte beyond the data
  Bytes yj1Huge = yj1;
  // Bytes 4 to 7 are the little-endian size field that the zero case below clears, so 01 00 40 01
  // reads as 0x01400001 = 20,971,520 + 1, one byte over 20 MiB.
  yj1Huge[4] = 0x01;  // 20 MiB + 1
  yj1Huge[5] = 0x00;
  yj1Huge[6] = 0x40;
  yj1Huge[7] = 0x01;
  Bytes yj1Zero = yj1;
  std::memset(yj1Zero.data() + 4, 0, 4);
  Bytes dos = mkftest::Pack(Bytes(100, 7), mkftest::Packing::kDos);
  Bytes dosZero = dos;
  // In the DOS form the size field is the first four bytes, so these edits touch only the declared
  // size and leave the stream as it was.
  std::memset(dosZero.data(), 0, 4);
  Bytes dosHuge = dos;
  dosHuge[0] = 0x01;
  dosHuge[1] = 0x00;
  dosHuge[2] = 0x40;
  dosHuge[3] = 0x01;
  Bytes dosOneMore = dos;
  dosOneMore[0] = 101;  // the stream ends after 100 bytes
  Bytes dosOneLess = dos;
  dosOneLess[0] = 99;  // the stream asks for more room

  const Case cases[] = {
      {"no data", {}},
      {"three bytes", {1, 2, 3}},
      {"YJ_1 header cut short", Bytes(yj1.begin(), yj1.begin() + 12)},
      {"YJ_1 compressed size beyond the data", yj1Long},
      {"YJ_1 size beyond 20 MiB", yj1Huge},
      {"YJ_1 size 0", yj1Zero},
      {"size beyond 20 MiB", dosHuge},
      {"size 0", dosZero},
      {"stream shorter than its size", dosOneMore},
      {"stream longer than its size", dosOneLess},
  };
  // Each case runs with fresh outputs, so a case that wrote to them before failing would show up
  // here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<uint8_t[]> out;
    uint32_t size = 12345;
    EXPECT_FALSE(UnpackMkfSubfile(c.data, out, size));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 12345u);
  }
  // The unedited encodings must unpack to 100 sevens, so each refusal above comes from its one
  // edit alone.
  for (const Bytes& good : {yj1, dos}) {
    std::unique_ptr<uint8_t[]> out;
    uint32_t size = 0;
    ASSERT_TRUE(UnpackMkfSubfile(good, out, size));
    ASSERT_EQ(size, 100u);
    EXPECT_TRUE(std::all_of(out.get(), out.get() + 100, [](uint8_t b) { return b == 7; }));
  }
}

}  // namespace
}  // namespace zentrova
