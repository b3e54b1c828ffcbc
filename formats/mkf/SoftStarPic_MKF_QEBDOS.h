// The picture source of the DOS game's MKF archives (type id 13).
//
// Pictures are the archive's entries, picture i being entry i. What an
// entry holds, and so how it is drawn, follows from the archive's file name
// (MkfFileKind.h):
//
//   kind             frames                 output
//   map              1                      2,064 x 2,056, 8-bit (MkfMap.h)
//   animation        from the chunk table   320 x 200, 8-bit (MkfChunkTable.h)
//   tiles, sprites   from the sprite table  32-bit RLE sprites (MkfSpriteSet.h)
//   single sprites   1                      32-bit RLE sprite
//   full screens     1                      320 x 200, 8-bit
//
// Entries of the packed kinds (map, sprite sets, full screens) and every
// animation chunk are expanded by UnpackSubfile (MkfSubfile.h). Every
// picture takes its palette from "PAT.mkf" in the same folder
// (MkfPalette.h); the maps take their tiles from the entry with the same
// number in "GOP.mkf" there. Both are opened through the reader's file
// system. 8-bit frames are top-down with the palette in the header.
//
// Error codes: 4 when "GOP.mkf" or its entry is missing, 6 when the entry
// cannot be read (8 beyond 20 MiB) or the archive's table damages it, 9
// when an entry or chunk does not unpack, 17 when a table does not fit in
// its entry, a sprite range is empty or reversed, or an animation chunk is
// unsound, 32 for an archive that holds no pictures, 35 when the palette
// cannot be read. A frame beyond the picture's frames gives no picture
// without a new code. A full screen shorter than 64,000 bytes is padded
// with index 0.
//
// Animations: frame k is the canvas after the programs of frames 0 to k.
// The source keeps the canvas of the animation frame it delivered last
// (with the animation's entry data), so frames asked for in order (export,
// playback) cost one program each; a frame before the kept one is rebuilt
// from frame 0. Reopening the source drops what it keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "formats/mkf/MkfChunkTable.h"
#include "formats/mkf/MkfFileKind.h"
#include "formats/mkf/SoftStarPic_MKFBase.h"

namespace zentrova {

class CFileSystem;

class CSoftStarPic_MKF_QEBDOS : public CSoftStarPic_MKFBase {
 public:
  void CreateReader() override;
  int Open(const char* path) override;
  int Close() override;
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
  int LoadPalette(uint32_t picture) override;
  // Animations export as one MNG movie.
  bool IsAnimation(uint32_t picture) override;
  bool UnpackSubfile(const uint8_t* data, uint32_t available, std::unique_ptr<uint8_t[]>& out,
                     uint32_t& outSize) override;

  MkfFileKind fileKind = kMkfNothing;
  bool packedEntries = false;
  // Delta programs applied to animation canvases since the source was made
  // (one per non-empty chunk); for tests and diagnostics.
  uint64_t deltaProgramsApplied = 0;

 private:
  // The animation whose frame was delivered last: its entry data, its
  // chunk table and the canvas after its frame `frame` (-1: the cleared
  // canvas, before frame 0).
  struct AnimationState {
    int64_t picture = -1;
    PixelBuffer entry;
    uint32_t entrySize = 0;
    std::optional<MkfChunkTable> table;
    PixelBuffer canvas;
    int64_t frame = -1;
  };

  CFileSystem& Files();
  // Sets the code with the last recorded failure (or `what`) as its detail.
  void FailWithDetail(int32_t code, std::string_view what);
  // The whole entry of `picture` in memory; null (code set) when it is
  // damaged or cannot be read.
  PixelBuffer ReadEntry(uint32_t picture, uint32_t& size);
  PixelBuffer DecodeSprite(PixelBuffer data, uint32_t size, uint32_t start, uint32_t end);
  PixelBuffer LoadSpriteSetFrame(PixelBuffer data, uint32_t size, int32_t frame);
  PixelBuffer LoadFullScreen(std::span<const uint8_t> data);
  PixelBuffer LoadAnimationFrame(uint32_t picture, int32_t frame);
  // Makes `animation_` hold `picture`; false (code set) on failure.
  bool PrepareAnimation(uint32_t picture);
  PixelBuffer LoadMap(uint32_t picture, std::span<const uint8_t> data);

  AnimationState animation_;
};

}  // namespace zentrova
