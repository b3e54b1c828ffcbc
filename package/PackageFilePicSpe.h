// CPackageFilePicSpe: a package shown as a picture source in which every
// entry is a picture (picture i is entry i) and each entry's format is
// found from its content, every time it is decoded: a source never shows a
// stale format for an entry whose data were replaced.
//
// The probe is the first GetProbeSize() bytes of a plain entry, or the
// whole decoded data of a packed or enciphered one. DetectFormat turns it
// into a format id; formats with magics of their own override it.
//
// Replacing entries (for sources that allow import; SupportsImport stays
// false here): only an entry whose stored form is raw pixel rows
// (StoresRawRows; none in this class) can take an imported frame, and only
// when it is neither packed nor enciphered; anything else is refused with
// 36. The save runs on a working copy of the package, with the relayout
// (CommitImports) rewriting the reader's directory for the entries.
//
// CPackageFilePicSpeDerived<Reader> binds the source to one reader class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "package/FileBase.h"
#include "picture/GamePic.h"

namespace zentrova {

// The base detector: the picture magics (BMP, JPEG, PNG, DDS, GIF), then
// the sound magics (WAV, MP3, WMA, Ogg, KVS), then Bink video ("BIKi" or
// "BIKh" with at least 8 bytes given: 142); 151 when nothing matches or no
// bytes are given.
int32_t DetectStandardFormat(const uint8_t* bytes, size_t count);

class CPackageFilePicSpe : public CGamePic {
 public:
  // Every entry is a picture, its format not yet known (151).
  int Init(CAbstractFile* supportFile) override;
  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
  // 36 unless the entry stores raw rows and is neither packed nor
  // enciphered; then the base rule.
  bool CheckImport(const FrameHeader& image, const ImportEntry& entry) override;
  // Refuses (36) an entry that does not store raw rows, whatever was queued.
  bool WriteImport(const uint8_t* pixels, const FrameHeader& header, const ImportEntry& entry) override;
  // Lays the package out anew for the pending imports (entry = picture,
  // the imports' sizes), so that the reader records the written entries.
  bool CommitImports() override;
  // SaveImportsThroughWorkingCopy: all or nothing on a working copy.
  bool SaveImports() override;

  // How many leading bytes of a plain entry the detector is shown.
  virtual uint32_t GetProbeSize();
  // Format id of an entry from its first bytes (`count` of them, possibly
  // 0) and its size (stored size, or decoded length for a packed entry).
  virtual int32_t DetectFormat(uint32_t entry, const uint8_t* bytes, uint32_t count, uint32_t entrySize);
  // Whether the entry stores its frame as bare pixel rows, the form the
  // base WriteImport writes. False here: the detected formats all have
  // headers or codings of their own.
  virtual bool StoresRawRows(uint32_t picture);

  // Format id detected at the entry's last decode (151 until then), and
  // whether it has been detected at all. Both hold one element per entry.
  std::vector<int32_t> formatIds;
  std::vector<uint8_t> probed;
};

template <typename Reader>
class CPackageFilePicSpeDerived : public CPackageFilePicSpe {
  static_assert(std::is_base_of_v<CFileBase, Reader>, "the reader class must be a package reader");

 public:
  void CreateReader() override {
    if (!reader) reader = std::make_unique<Reader>();
  }
};

}  // namespace zentrova
