// CPic_Format<format id, flag, reader class>: the picture source that shows
// a file (or each entry of a simple package) with one fixed decoder of the
// codec table. Its pictures are the reader's entries.
//
// The flag chooses the read path: 0 decodes straight from the entry's bytes
// in the file (a window on the package file, no copy), 1 reads the whole
// entry into memory first, unpacked and deciphered by the reader.
//
// The reader class is the plain one-entry reader CFileBase for ordinary
// files, or a family reader (a packed single file, a simple package).
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>

#include "package/FileBase.h"
#include "picture/GamePic.h"

namespace zentrova {

// The non-template part shared by every instance: the decode of a picture
// with the instance's format id and read path.
class CPic_FormatBase : public CGamePic {
 public:
  CPic_FormatBase(int32_t formatId, bool readWholeEntry) : formatId_(formatId), readWholeEntry_(readWholeEntry) {}

  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;

  int32_t FormatId() const { return formatId_; }
  bool ReadsWholeEntry() const { return readWholeEntry_; }

 private:
  int32_t formatId_;
  bool readWholeEntry_;
};

template <int32_t kFormatId, int kFlag, typename Reader = CFileBase>
class CPic_Format : public CPic_FormatBase {
  static_assert(kFlag == 0 || kFlag == 1, "the read-path flag is 0 (from the file) or 1 (through memory)");
  static_assert(std::is_base_of_v<CFileBase, Reader>, "the reader class must be a package reader");

 public:
  CPic_Format() : CPic_FormatBase(kFormatId, kFlag == 1) {}

  void CreateReader() override {
    // The base already makes a plain CFileBase; only a family reader needs
    // creating here.
    if constexpr (!std::is_same_v<Reader, CFileBase>) {
      if (!reader) reader = std::make_unique<Reader>();
    }
    CGamePic::CreateReader();
  }
};

}  // namespace zentrova
