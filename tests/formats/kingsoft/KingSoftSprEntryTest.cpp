// The rebuild of packed "SPR" entries into the sprite file: round trips
// through the test kit's writers (8- and 16-bit sprites, packed and stored
// frames), and every field the rebuild must check.
#include "formats/kingsoft/KingSoftSprEntry.h"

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

// A 40 × 30 sprite with 16 colours. Frame f is (3 + f) wide and (2 + f % 3) high, with every other
// pixel set and the rest left at -1, so frames differ in size and content.
testkit::SprSprite Sprite(uint16_t depth, size_t frames) {
  testkit::SprSprite sprite;
  sprite.canvasWidth = 40;
  sprite.canvasHeight = 30;
  sprite.depth = depth;
  for (int i = 0; i < 16; ++i) {
    sprite.palette.push_back({{static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i)}});
  }
  for (size_t f = 0; f < frames; ++f) {
    testkit::IndexCanvas image(static_cast<int>(3 + f), static_cast<int>(2 + f % 3), -1);
    for (int y = 0; y < image.height; ++y) {
      for (int x = (y + static_cast<int>(f)) % 2; x < image.width; x += 2) image.Set(x, y, (x * 3 + y) % 16);
    }
    sprite.frames.push_back(testkit::EncodeSprFrame(image, static_cast<int16_t>(f), static_cast<int16_t>(-1)));
  }
  return sprite;
}

struct Rebuilt {
  bool ok = false;
  Bytes bytes;
};

// Rebuilds into a guarded buffer of exactly room bytes, clearing the recorded failure first. The
// guard must hold on success and on failure; framesPacked is passed through unchanged.
Rebuilt Rebuild(const Bytes& entry, size_t room, bool framesPacked) {
  zt::GuardedBuffer buffer(room);
  uint32_t written = 0;
  ClearFailure();
  Rebuilt result;
  result.ok = RebuildSprEntry(entry, std::span<uint8_t>(buffer.data(), room), framesPacked, written);
  EXPECT_TRUE(buffer.GuardIntact());
  if (result.ok) {
    EXPECT_LE(written, room);
    result.bytes = buffer.Prefix(written);
  } else {
    // A frame that does not unpack keeps the decoder's own reason.
    EXPECT_TRUE(LastFailure().format == "KingSoft SPR entry" || LastFailure().format == "NRV2B")
        << LastFailure().format;
    EXPECT_FALSE(LastFailure().what.empty());
  }
  return result;
}

// Wraps each encoded frame as an NRV2B literal stream, the packed form the entry writer takes.
std::vector<Bytes> LiteralFrames(const testkit::SprSprite& sprite) {
  std::vector<Bytes> packed;
  for (const Bytes& frame : sprite.frames) packed.push_back(testkit::Nrv2bLiteralStream(frame));
  return packed;
}

TEST(KingSoftSprEntry, RoundTripsOfPackedAndStoredFrames) {
  // Depths 8, 0 and 16, each with 0, 1 and 5 frames, must rebuild byte for byte to the sprite file
  // the writer makes.
  for (const uint16_t depth : {uint16_t{8}, uint16_t{0}, uint16_t{16}}) {
    for (const size_t frames : {size_t{0}, size_t{1}, size_t{5}}) {
      SCOPED_TRACE("depth " + std::to_string(depth) + ", frames " + std::to_string(frames));
      const testkit::SprSprite sprite = Sprite(depth, frames);
      const Bytes file = testkit::WriteSprFile(sprite);
      // All packed.
      Rebuilt rebuilt = Rebuild(testkit::WritePackedSprEntry(sprite, LiteralFrames(sprite)), file.size(), true);
      ASSERT_TRUE(rebuilt.ok) << LastFailure().ToString();
      EXPECT_EQ(rebuilt.bytes, file);
      // All stored (negative unpacked sizes), whatever the flags say.
      const Bytes stored = testkit::WritePackedSprEntry(sprite, std::vector<Bytes>(frames));
      for (const bool packed : {true, false}) {
        rebuilt = Rebuild(stored, file.size(), packed);
        ASSERT_TRUE(rebuilt.ok) << LastFailure().ToString();
        EXPECT_EQ(rebuilt.bytes, file);
      }
      // Every other frame packed; more room than needed.
      std::vector<Bytes> mixed = LiteralFrames(sprite);
      // Even-numbered frames are cleared and so stored, while odd ones stay packed.
      for (size_t f = 0; f < mixed.size(); f += 2) mixed[f].clear();
      // 50 bytes of spare room: the result must still be exactly the file, with nothing extra
      // written.
      rebuilt = Rebuild(testkit::WritePackedSprEntry(sprite, mixed), file.size() + 50, true);
      ASSERT_TRUE(rebuilt.ok) << LastFailure().ToString();
      EXPECT_EQ(rebuilt.bytes, file);
    }
  }
}

TEST(KingSoftSprEntry, FramesOfUnpackedEntriesAreCopiedAsTheyAre) {
  // Flags 0x10: positive unpacked sizes, frames not packed: p bytes move the
  // source on, |u| bytes are copied.
  const testkit::SprSprite sprite = Sprite(8, 3);
  Bytes entry = testkit::WritePackedSprEntry(sprite, std::vector<Bytes>(3));
  // The frame table follows a 32-byte header and 3 bytes per colour (80 with 16 colours). Its
  // 8-byte records hold the packed size, then the unpacked size.
  const size_t table = 32 + 3 * sprite.palette.size();
  for (size_t f = 0; f < 3; ++f) {
    // Sets each unpacked size to the frame's positive length, which, with framesPacked false,
    // copies the frame as it is.
    StoreU32le(entry.data() + table + 8 * f + 4, static_cast<uint32_t>(sprite.frames[f].size()));
  }
  const Rebuilt rebuilt = Rebuild(entry, testkit::WriteSprFile(sprite).size(), false);
  ASSERT_TRUE(rebuilt.ok) << LastFailure().ToString();
  EXPECT_EQ(rebuilt.bytes, testkit::WriteSprFile(sprite));
}

// The patched offsets follow the same layout: 12 is the frame count, 14 the colour count, and the
// table records start at table.
TEST(KingSoftSprEntry, FieldsThatDoNotHoldFailInsideTheBuffers) {
  const testkit::SprSprite sprite = Sprite(8, 3);
  const Bytes file = testkit::WriteSprFile(sprite);
  const Bytes good = testkit::WritePackedSprEntry(sprite, LiteralFrames(sprite));
  const size_t table = 32 + 3 * sprite.palette.size();
  auto patched32 = [&](size_t at, uint32_t value) {
    Bytes bytes = good;
    StoreU32le(bytes.data() + at, value);
    return bytes;
  };
  auto patched16 = [&](size_t at, uint16_t value) {
    Bytes bytes = good;
    StoreU16le(bytes.data() + at, value);
    return bytes;
  };
  struct Case {
    const char* name;
    Bytes entry;
    size_t room;
    const char* reason;
  };
  // Frame 0's unpacked size one larger than its literal stream, with 10 bytes of spare room,
  // passes the size checks but leaves the NRV2B decoder short of input. INT32_MIN has no positive
  // counterpart in 32 bits.
  const std::vector<Case> cases = {
      {"31 bytes", Bytes(good.begin(), good.begin() + 31), file.size(), "shorter than the sprite header"},
      {"signature", patched32(0, 0x00525054), file.size(), "signature"},
      {"frame count 0xFFFF", patched16(12, 0xFFFF), file.size(), "do not fit in the entry"},
      {"colour count 0xFFFF", patched16(14, 0xFFFF), file.size(), "do not fit in the entry"},
      {"table beyond the unpacked size", good, table + 10, "do not fit in the unpacked size"},
      {"negative packed size", patched32(table, 0x80000000), file.size(), "negative packed size"},
      {"packed size past the entry", patched32(table + 8, 0x7FFFFFFF), file.size(), "runs past the end of the entry"},
      {"unpacked size INT32_MIN", patched32(table + 4, 0x80000000), file.size(), "runs past the end of the entry"},
      {"unpacked size past the room", patched32(table + 12, 0x7FFFFFFF), file.size(), "runs past the unpacked size"},
      {"frames add up past the room", good, file.size() - 1, "runs past the unpacked size"},
      {"frame does not unpack", patched32(table + 4, static_cast<uint32_t>(sprite.frames[0].size() + 1)),
       file.size() + 10, "stream ends after"},
  };
  // Each case must fail inside the buffer, and the reason text must contain the expected phrase.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rebuilt rebuilt = Rebuild(c.entry, c.room, true);
    EXPECT_FALSE(rebuilt.ok);
    EXPECT_NE(LastFailure().what.find(c.reason), std::string::npos) << LastFailure().ToString();
  }
}

TEST(KingSoftSprEntry, DepthSixteenHasNoPalette) {
  testkit::SprSprite sprite = Sprite(16, 2);
  // The 200 is written into the header even though only 16 colours exist.
  sprite.colourCount = 200;  // ignored at depth 16
  const Bytes file = testkit::WriteSprFile(sprite);
  // The file keeps 200 at offset 14, yet the rebuild must read no palette bytes at depth 16 to
  // match it.
  ASSERT_EQ(LoadU16le(file, 14), 200);
  const Rebuilt rebuilt = Rebuild(testkit::WritePackedSprEntry(sprite, LiteralFrames(sprite)), file.size(), true);
  ASSERT_TRUE(rebuilt.ok) << LastFailure().ToString();
  EXPECT_EQ(rebuilt.bytes, file);
}

}  // namespace
}  // namespace zentrova
