// The checked loads at an offset: every field that does not lie wholly
// inside the span throws DataError naming the field's offset in the file.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "core/ByteReader.h"

namespace zentrova {
namespace {

// Eight distinct bytes, 1 to 8, so each loaded value shows which bytes were taken and in which
// order.
const std::array<uint8_t, 8> kBytes{1, 2, 3, 4, 5, 6, 7, 8};

TEST(CoreByteReader, LoadsReadBothByteOrders) {
  EXPECT_EQ(LoadU8(kBytes, 7), 8u);
  // Bytes 7 and 8 sit at offsets 6 and 7: little-endian puts the later byte high (0x0807),
  // big-endian the earlier one (0x0708).
  EXPECT_EQ(LoadU16le(kBytes, 6), 0x0807u);
  EXPECT_EQ(LoadU16be(kBytes, 6), 0x0708u);
  EXPECT_EQ(LoadU32le(kBytes, 4), 0x08070605u);
  EXPECT_EQ(LoadU32be(kBytes, 4), 0x05060708u);
  EXPECT_EQ(LoadU64le(kBytes, 0), 0x0807060504030201ull);
}

TEST(CoreByteReader, LoadsPastTheEndThrowWithTheFieldOffset) {
  struct Case {
    const char* what;
    size_t offset;
    int width;
  };
  // Each case needs at least one byte past the span: a u32 at 5 needs bytes 5 to 8, but the last
  // index is 7. SIZE_MAX - 1 checks that offset plus width cannot wrap past the bounds check.
  const Case cases[] = {
      {"u8 at the end", 8, 1},          {"u16 straddling the end", 7, 2},       {"u32 straddling the end", 5, 4},
      {"u64 straddling the end", 1, 8}, {"offset far beyond", SIZE_MAX - 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      switch (c.width) {
        case 1:
          LoadU8(kBytes, c.offset, 100);
          break;
        case 2:
          LoadU16le(kBytes, c.offset, 100);
          break;
        case 4:
          LoadU32be(kBytes, c.offset, 100);
          break;
        default:
          LoadU64le(kBytes, c.offset, 100);
          break;
      }
      ADD_FAILURE() << "no DataError";
    } catch (const DataError& e) {
      // The third argument, 100, is where the span starts in the file, so the reported offset is
      // 100 plus the field's own offset.
      EXPECT_EQ(e.offset(), 100 + c.offset);
    }
  }
}

TEST(CoreByteReader, BigEndianStoresRoundTrip) {
  std::array<uint8_t, 6> out{};
  StoreU16be(out.data(), 0x1234);
  StoreU32be(out.data() + 2, 0x89ABCDEF);
  EXPECT_EQ(LoadU16be(out, 0), 0x1234u);
  EXPECT_EQ(LoadU32be(out, 2), 0x89ABCDEFu);
}

}  // namespace
}  // namespace zentrova
