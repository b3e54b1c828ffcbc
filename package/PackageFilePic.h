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
// here) write an imported frame over the entry's data. Only two kinds of
// entry can take one. SHP entries (format 18), because an SHP sprite can
// be re-encoded at any size: an imported SHP file is stored as it is
// (keeping words of the stored header), any other 16- or 24-bit image is
// encoded as SHP into room for its largest encoding, 36 + 2 x height x
// (width + 5) bytes. And entries whose stored form is raw pixel rows
// (StoresRawRows; none in this class), which take the rows as they are.
// Any other entry (BMP, PNG, JPEG, PCX, TGA, EWSP, ...) is refused with 36:
// its stored form is not what the base writer would put there.
//
// The save (SaveImportsThroughWorkingCopy) runs on a working copy of the
// package: CommitImports moves the other entries to make room (relayout)
// and the reader rewrites its directory, which is verified; the copy
// replaces the package only when every frame was written.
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
  // 36 for an entry that is neither SHP nor raw rows, for raw rows in a
  // packed or enciphered entry, and for an SHP entry not decoded with its
  // header; then the base rule.
  bool CheckImport(const FrameHeader& image, const ImportEntry& entry) override;
  bool PrepareImport(PixelBuffer& pixels, FrameHeader& header, const ImportEntry& entry) override;
  // Refuses (36) an entry that is neither SHP nor raw rows, whatever was
  // queued; SHP entries get the SHP encoder, raw rows the base writer.
  bool WriteImport(const uint8_t* pixels, const FrameHeader& header, const ImportEntry& entry) override;
  bool IsDepthCompatible(uint16_t currentBits, uint16_t importedBits, const ImportEntry& entry) override;
  bool RequiresSameSize(uint32_t picture, int32_t frame) override;
  bool AcceptsAnyRowWidth(uint32_t picture, int32_t frame) override;
  bool CompleteImportEntry(ImportEntry& entry, const FrameHeader& header) override;
  // The change list of the pending imports (entry, new stored and unpacked
  // size), in list order.
  std::vector<EntryChange> PendingImportChanges() const;
  // Lays the package out anew for PendingImportChanges (RelayoutPackage).
  // A family may override it; the save calls whichever the class has.
  bool CommitImports() override;
  // SaveImportsThroughWorkingCopy: all or nothing on a working copy.
  bool SaveImports() override;

  // Format id of an entry name; 151 leaves the entry out. Null gives 151.
  virtual int32_t GetFormatIdByName(const char* name);
  // Whether the picture's entry stores its frame as bare pixel rows, the
  // form the base WriteImport writes. False here: every format this class
  // names has a header or a coding of its own.
  virtual bool StoresRawRows(uint32_t picture);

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
