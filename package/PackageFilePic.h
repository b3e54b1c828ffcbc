// CPackageFilePic: a package shown as a picture source whose pictures are
// the entries with a known image name. An entry becomes a picture when
// GetFormatIdByName knows its name's ending; the ending also fixes the
// entry's format id. Entries of other kinds (sounds, scripts, folders)
// simply do not appear, and the pictures keep the entries' order.
//
// CPackageFilePicDerived<Reader> binds the source to one reader class.
// Formats with their own endings override GetFormatIdByName.
//
// Replacing entries: sources that allow import (SupportsImport stays false
// here) write an imported frame over the entry's data. SHP entries (format
// 18) are special, because an SHP sprite can be re-encoded at any size: an
// imported SHP file is stored as it is (keeping words of the stored
// header), any other 16- or 24-bit image is encoded as SHP into room for
// its largest encoding, 36 + 2 x height x (width + 5) bytes. The save moves
// the other entries to make room (relayout) on a working copy of the
// package that replaces it only when every frame was written.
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

  bool ImportsRawFile(const ImportEntry& entry) override;
  bool CheckImport(const FrameHeader& image, const ImportEntry& entry) override;
  bool PrepareImport(PixelBuffer& pixels, FrameHeader& header, const ImportEntry& entry) override;
  bool WriteImport(const uint8_t* pixels, const FrameHeader& header, const ImportEntry& entry) override;
  bool IsDepthCompatible(uint16_t currentBits, uint16_t importedBits, const ImportEntry& entry) override;
  bool RequiresSameSize(uint32_t picture, int32_t frame) override;
  bool AcceptsAnyRowWidth(uint32_t picture, int32_t frame) override;
  bool CompleteImportEntry(ImportEntry& entry, const FrameHeader& header) override;
  // The change list of the pending imports (entry, new stored and unpacked
  // size), in list order.
  std::vector<EntryChange> PendingImportChanges() const;
  // Relayout for the pending imports' sizes and every frame written, all on
  // a working copy of the package; the package file changes only when all
  // of it succeeded, and then the pending list is emptied.
  bool SaveImports() override;

  // Format id of an entry name; 151 leaves the entry out. Null gives 151.
  virtual int32_t GetFormatIdByName(const char* name);

  // Reader entry index of picture i, or kNoEntry past the last picture.
  uint32_t EntryOfPicture(uint32_t picture) const;
  // Format id of picture i, or 151 past the last picture.
  int32_t FormatOfPicture(uint32_t picture) const;

  // The largest SHP encoding of a width x height image: the 36-byte header,
  // and per row a 4-byte row-table slot, one full run (4 + 2 x width) and
  // the 2-byte end mark. 0 when it does not fit in 31 bits.
  static uint32_t LargestShpSize(int32_t width, int32_t height);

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
