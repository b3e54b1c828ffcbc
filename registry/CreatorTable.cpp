#include "registry/CreatorTable.h"

#include <algorithm>
#include <array>

#include "codecs/PicFormat.h"
#include "codecs/PicFormatAll.h"
#include "formats/mkf/SoftStarPic_MKF_QEBDOS.h"
#include "package/PackageFilePic.h"
#include "package/zip/ZipFile.h"
#include "package/zip/ZipVariants.h"

namespace zentrova {

namespace {

template <typename Source>
std::unique_ptr<CGamePic> Make() {
  return std::make_unique<Source>();
}

// Sorted by type id; several types may share a class.
constexpr std::array kRows{
    CreatorRow{0, Make<CPic_Format<kFormatBmp, 0, CFileBase>>, "CPic_Format<0,0,CFileBase>"},
    CreatorRow{1, Make<CPic_Format<kFormatPcx, 0, CFileBase>>, "CPic_Format<1,0,CFileBase>"},
    CreatorRow{2, Make<CPic_Format<kFormatTga, 0, CFileBase>>, "CPic_Format<2,0,CFileBase>"},
    CreatorRow{3, Make<CPic_Format<kFormatJpeg, 0, CFileBase>>, "CPic_Format<4,0,CFileBase>"},
    CreatorRow{4, Make<CPic_Format<kFormatGif, 1, CFileBase>>, "CPic_Format<3,1,CFileBase>"},
    CreatorRow{5, Make<CPic_Format<kFormatPng, 0, CFileBase>>, "CPic_Format<5,0,CFileBase>"},
    CreatorRow{6, Make<CPic_Format<kFormatMng, 0, CFileBase>>, "CPic_Format<6,0,CFileBase>"},
    CreatorRow{7, Make<CPic_Format<kFormatTiff, 0, CFileBase>>, "CPic_Format<7,0,CFileBase>"},
    CreatorRow{8, Make<CPic_Format<kFormatPpm, 0, CFileBase>>, "CPic_Format<8,0,CFileBase>"},
    CreatorRow{9, Make<CPic_Format<kFormatDds, 0, CFileBase>>, "CPic_Format<9,0,CFileBase>"},
    CreatorRow{11, Make<CPackageFilePicDerived<CZipFile>>, "CPackageFilePicDerived<CZipFile>"},
    CreatorRow{kDetectByContentTypeId, Make<CPic_FormatAll>, "CPic_FormatAll"},
    CreatorRow{13, Make<CSoftStarPic_MKF_QEBDOS>, "CSoftStarPic_MKF_QEBDOS"},
    CreatorRow{75, Make<CPic_Format<kFormatTga, 0, CFileBase>>, "CPic_Format<2,0,CFileBase>"},
    CreatorRow{93, Make<CPackageFilePicDerived<CZipFile>>, "CPackageFilePicDerived<CZipFile>"},
    CreatorRow{105, Make<CPackageFilePicDerived<CZipFile>>, "CPackageFilePicDerived<CZipFile>"},
    CreatorRow{215, Make<CPic_Format<kFormatBmp, 0, CFileBase>>, "CPic_Format<0,0,CFileBase>"},
    CreatorRow{277, Make<CPackageFilePicDerived<CFarCryFile_PAK>>, "CPackageFilePicDerived<CFarCryFile_PAK>"},
    CreatorRow{281, Make<CPackageFilePicDerived<CZipFile>>, "CPackageFilePicDerived<CZipFile>"},
    CreatorRow{294, Make<CPic_Format<kFormatTga, 0, CFileBase>>, "CPic_Format<2,0,CFileBase>"},
    CreatorRow{295, Make<CPic_Format<kFormatBmp, 0, CFileBase>>, "CPic_Format<0,0,CFileBase>"},
    CreatorRow{297, Make<CPackageFilePicDerived<COtherFile_GE_IPF>>, "CPackageFilePicDerived<COtherFile_GE_IPF>"},
    CreatorRow{298, Make<CPackageFilePicDerived<COtherFile_R2_RFS>>, "CPackageFilePicDerived<COtherFile_R2_RFS>"},
};

// The rows' order and range are checked by the registry tests; lookups
// below rely on the order.
const CreatorRow* FindRow(int32_t typeId) {
  auto it = std::lower_bound(kRows.begin(), kRows.end(), typeId,
                             [](const CreatorRow& row, int32_t id) { return row.typeId < id; });
  return it != kRows.end() && it->typeId == typeId ? &*it : nullptr;
}

}  // namespace

std::unique_ptr<CGamePic> CreatePictureSource(int32_t typeId) {
  const CreatorRow* row = FindRow(typeId);
  return row != nullptr ? row->create() : nullptr;
}

bool HasCreator(int32_t typeId) { return FindRow(typeId) != nullptr; }

const char* CreatorClassName(int32_t typeId) {
  const CreatorRow* row = FindRow(typeId);
  return row != nullptr ? row->className : nullptr;
}

std::span<const CreatorRow> CreatorRows() { return kRows; }

std::string CreatorListing() {
  std::string out;
  for (const CreatorRow& row : kRows) {
    out += std::to_string(row.typeId);
    out += '\t';
    out += row.className;
    out += '\n';
  }
  return out;
}

}  // namespace zentrova
