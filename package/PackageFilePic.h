// CPackageFilePic: a package shown as a picture source whose pictures are
// the entries with a known image name. An entry becomes a picture when
// GetFormatIdByName knows its name's ending; the ending also fixes the
// entry's format id. Entries of other kinds (sounds, scripts, folders)
// simply do not appear, and the pictures keep the entries' order.
//
// CPackageFilePicDerived<Reader> binds the source to one reader class.
// Formats with their own endings override GetFormatIdByName.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "package/FileBase.h"
#include "picture/GamePic.h"

namespace zentrova {

// The base rule of GetFormatIdByName: the name's ending, ignoring letter
// case: ".bmp" 0, ".tga" 2, ".jpg" 4, ".pcx" 1, ".png" 5, ".ppm" 8,
// ".dds" 9; an empty name or any other ending gives 151 (not a picture).
int32_t StandardFormatIdByName(std::string_view name);

class CPackageFilePic : public CGamePic {
 public:
  // Builds the picture list from the reader's directory.
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
  // The name of the picture's entry.
  int GetPictureName(uint32_t picture, int32_t frame, std::string& name) override;
  bool IsAnimation(uint32_t picture) override;
  bool DeliversAllFrames(uint32_t picture) override;
  uint64_t GetFrameDataOffset(uint32_t picture, int32_t frame) override;
  uint32_t GetFrameDataSize(uint32_t picture, int32_t frame) override;

  // Format id of an entry name; 151 leaves the entry out. Null gives 151.
  virtual int32_t GetFormatIdByName(const char* name);

  // Reader entry index of picture i, or kNoEntry past the last picture.
  uint32_t EntryOfPicture(uint32_t picture) const;
  // Format id of picture i, or 151 past the last picture.
  int32_t FormatOfPicture(uint32_t picture) const;

  // Rebuilt by every Init; both hold pictureCount elements.
  std::vector<uint32_t> entryIndex;
  std::vector<int32_t> formatIds;
};

template <typename Reader>
class CPackageFilePicDerived : public CPackageFilePic {
  static_assert(std::is_base_of_v<CFileBase, Reader>, "the reader class must be a package reader");

 public:
  void CreateReader() override {
    if (!reader) reader = std::make_unique<Reader>();
  }
};

}  // namespace zentrova
