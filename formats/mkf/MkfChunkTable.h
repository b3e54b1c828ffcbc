// The chunk table of the DOS game's frame animations (RNG.MKF entries).
//
//   offset 0   (f + 1) x u32 offsets d[0..f]; f = d[0] / 4 - 1 frames
//   d[k]       frame k's chunk, up to d[k + 1]: a compressed delta program
//              (MkfDeltaProgram.h); empty when the two offsets are equal
//
// Frame k of the animation is the canvas after the programs of frames 0 to
// k, each applied in turn to a canvas that starts cleared to index 0.
//
// A chunk is sound when d[0] <= d[k] <= d[k + 1] <= the entry size: it lies
// behind the table and inside the entry. The frame count is bounded by what
// the entry can hold: every frame needs its table slot (the table must fit
// in the entry) and its program, and since every frame replays the
// programs of all frames before it, no frame after the first unsound chunk
// can be shown. So the frames counted end with the first unsound chunk's
// frame, which fails with its reason; a single damaged byte in the table
// then costs the frames from that slot on instead of claiming up to 16,382
// frames that all fail.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zentrova {

class MkfChunkTable {
 public:
  // The table of an entry; nothing when the entry cannot hold d[0] or when
  // the table (d[0] bytes) is larger than the entry. The data must outlive
  // the object.
  static std::optional<MkfChunkTable> Parse(std::span<const uint8_t> data);

  // The frames the table claims: d[0] / 4 - 1 (0 when d[0] is below 8).
  uint32_t ClaimedCount() const { return claimed_; }
  // The frames the entry can show (see above): the claimed frames up to and
  // including the first one whose chunk is unsound.
  uint32_t Count() const { return count_; }

  // The byte range of chunk k (start == end for an empty chunk); false when
  // k is not below ClaimedCount() or the chunk is unsound.
  bool Range(uint32_t k, uint32_t& start, uint32_t& end) const;

 private:
  MkfChunkTable(std::span<const uint8_t> data, uint32_t claimed) : data_(data), claimed_(claimed) {}
  uint32_t OffsetAt(uint32_t index) const;

  std::span<const uint8_t> data_;
  uint32_t claimed_ = 0;
  uint32_t count_ = 0;
};

}  // namespace zentrova
