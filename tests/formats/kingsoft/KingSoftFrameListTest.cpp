// Frame lists of the second online game's entries: frames joined in order,
// and every field the unpack must check.
#include "formats/kingsoft/KingSoftFrameList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "support/GuardedBuffer.h"
#include "support/KingSoftWriters.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;

// Narrows a byte count to the 32-bit width that the frame list's size fields use.
uint32_t Size(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

// Unpacks into a guarded buffer of exactly room bytes and clears the recorded failure first, so a
// reason left by an earlier case cannot satisfy this one. The guard must stay intact on success
// and on failure alike, so no write may land past room. On success only the first written bytes
// are handed back.
bool Unpack(const Bytes& list, size_t room, Bytes* out = nullptr) {
  zt::GuardedBuffer buffer(room);
  uint32_t written = 0;
  ClearFailure();
  const bool ok = UnpackFrameList(list, std::span<uint8_t>(buffer.data(), room), written);
  EXPECT_TRUE(buffer.GuardIntact());
  if (ok) {
    EXPECT_LE(written, room);
    if (out != nullptr) *out = buffer.Prefix(written);
  } else {
    // A frame that does not unpack keeps the decoder's own reason.
    EXPECT_TRUE(LastFailure().format == "KingSoft frame list" || LastFailure().format == "NRV2B")
        << LastFailure().format;
    EXPECT_FALSE(LastFailure().what.empty());
  }
  return ok;
}

TEST(KingSoftFrameList, FramesAreJoinedInOrder) {
  const Bytes a = zt::TextLike(300, 1);
  const Bytes b = zt::RandomBytes(40, 2);
  Bytes joined = a;
  joined.insert(joined.end(), b.begin(), b.end());
  // Each list is written twice, with a gap of 0 and of 3 passed to the writer, and both must
  // unpack to the same joined bytes.
  for (const uint32_t gap : {0u, 3u}) {
    SCOPED_TRACE(gap);
    // The third field of each frame is its method: 2 for the NRV2B literal stream holding a, 0 for
    // b stored as it is.
    const Bytes list = testkit::WriteFrameList({{testkit::Nrv2bLiteralStream(a), Size(a), 2}, {b, Size(b), 0}}, gap);
    Bytes out;
    ASSERT_TRUE(Unpack(list, joined.size(), &out)) << LastFailure().ToString();
    EXPECT_EQ(out, joined);
    // More room: the entry is the joined frames.
    ASSERT_TRUE(Unpack(list, joined.size() + 9, &out));
    EXPECT_EQ(out, joined);
  }
  Bytes out;
  // A list with no frames succeeds and writes nothing, even with 4 bytes of room.
  ASSERT_TRUE(Unpack(testkit::WriteFrameList({}), 4, &out));
  EXPECT_TRUE(out.empty());
}

TEST(KingSoftFrameList, FieldsThatDoNotHoldFailInsideTheBuffers) {
  const Bytes a = zt::TextLike(300, 1);
  const Bytes b = zt::RandomBytes(40, 2);
  const Bytes good = testkit::WriteFrameList({{testkit::Nrv2bLiteralStream(a), Size(a), 2}, {b, Size(b), 0}});
  // The table starts 8 bytes past the 32-bit value at offset 4. The patches below treat it as
  // 12-byte records per frame: position, unpacked length, and a word whose top four bits are the
  // method and whose low bits are the packed size.
  const size_t table = 8 + LoadU32le(good, 4);
  // Exactly the joined size, so one byte less is already too little (the "lengths past the room"
  // case).
  const size_t room = a.size() + b.size();
  // Copies the good list and overwrites one little-endian 32-bit field at the given offset.
  auto patched = [&](size_t at, uint32_t value) {
    Bytes bytes = good;
    StoreU32le(bytes.data() + at, value);
    return bytes;
  };
  struct Case {
    const char* name;
    Bytes list;
    size_t room;
    const char* reason;
  };
  // A count of 3 claims a record the entry does not hold. 0x27FFFFFF keeps method 2 but makes the
  // packed size huge. Frame 0's length one short of a leaves the literal stream one literal more
  // than its destination, so that failure carries the NRV2B decoder's reason.
  const std::vector<Case> cases = {
      {"seven bytes", Bytes(good.begin(), good.begin() + 7), room, "shorter than its frame list head"},
      {"count past the entry", patched(0, 3), room, "does not fit"},
      {"count 0xFFFFFFFF", patched(0, 0xFFFFFFFF), room, "does not fit"},
      {"table position past the entry", patched(4, 0xFFFFFFF8), room, "does not fit"},
      {"frame position past the entry", patched(table + 12, 0xFFFFFFF0), room, "runs past the end of the entry"},
      {"stored frame longer than the entry", patched(table + 16, 0x10000), 0x20000, "runs past the end of the entry"},
      {"packed size past the entry", patched(table + 8, 0x27FFFFFF), room, "runs past the end of the entry"},
      {"lengths past the room", good, room - 1, "more than the unpacked size"},
      {"length 0xFFFFFFFF", patched(table + 4, 0xFFFFFFFF), room, "more than the unpacked size"},
      {"method 1", patched(table + 20, 0x10000000 | Size(b)), room, "method 1"},
      {"method 3", patched(table + 8, 0x30000000), room, "method 3"},
      {"frame does not unpack", patched(table + 4, Size(a) - 1), room, "literal beyond the destination"},
  };
  // Each case must fail inside the buffer, and the reason text must contain the expected phrase.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Unpack(c.list, c.room));
    EXPECT_NE(LastFailure().what.find(c.reason), std::string::npos) << LastFailure().ToString();
  }
}

}  // namespace
}  // namespace zentrova
