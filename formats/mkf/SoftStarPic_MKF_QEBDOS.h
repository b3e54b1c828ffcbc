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
// cannot be read (8 beyond 20 MiB), 9 when an entry or chunk does not
// unpack, 17 when a table does not fit in its entry or a sprite range is
// empty or reversed, 32 for an archive that holds no pictures, 35 when the
// palette cannot be read. A frame beyond the picture's frames gives no
// picture without a new code. A full screen shorter than 64,000 bytes is
// padded with index 0.
#pragma once

#include <cstdint>
#include <memory>

#include "formats/mkf/MkfFileKind.h"
#include "formats/mkf/SoftStarPic_MKFBase.h"

namespace zentrova {

class CFileSystem;

class CSoftStarPic_MKF_QEBDOS : public CSoftStarPic_MKFBase {
 public:
  void CreateReader() override;
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
  int LoadPalette(uint32_t picture) override;
  // Animations export as one MNG movie.
  bool IsAnimation(uint32_t picture) override;
  bool UnpackSubfile(const uint8_t* data, uint32_t available, std::unique_ptr<uint8_t[]>& out,
                     uint32_t& outSize) override;

  MkfFileKind fileKind = kMkfNothing;
  bool packedEntries = false;

 private:
  CFileSystem& Files();
  // Sets the code with the last recorded failure (or `what`) as its detail.
  void FailWithDetail(int32_t code, std::string_view what);
  PixelBuffer DecodeSprite(PixelBuffer data, uint32_t start, uint32_t end);
  PixelBuffer LoadSpriteSetFrame(PixelBuffer data, uint32_t size, int32_t frame);
  PixelBuffer LoadFullScreen(const uint8_t* data, uint32_t size);
  PixelBuffer LoadAnimationFrame(const uint8_t* data, uint32_t size, int32_t frame);
  PixelBuffer LoadMap(uint32_t picture, const uint8_t* data, uint32_t size);
};

}  // namespace zentrova
