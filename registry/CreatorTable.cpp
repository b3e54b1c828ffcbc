/*
 * Maps type ids to factory functions for picture-source classes through one constexpr array, built
 * by a macro that also keeps each class as written text. A compile-time check holds the ids
 * strictly increasing and within kFirstTypeId to kLastCreatableTypeId, and every lookup
 * binary-searches that order. CreatePictureSource, HasCreator and CreatorClassName share one
 * search, so they agree on which ids exist. CreatorRows and CreatorListing walk the whole array in
 * type order. Nothing here changes after compilation.
 */
#include "registry/CreatorTable.h"

#include <algorithm>
#include <array>

#include "codecs/PicFormat.h"
#include "codecs/PicFormatAll.h"
#include "formats/cpk/SoftStarFile_CPK.h"
#include "formats/fonts/GameFont1Bit.h"
#include "formats/fonts/GameFont4Bit.h"
#include "formats/kingsoft/KingSoftPackagePic.h"
#include "formats/kingsoft/KingSoftPic_IMG.h"
#include "formats/kingsoft/KingSoftRawPic.h"
#include "formats/koei/LsHexMap.h"
#include "formats/koei/LsPicBMP.h"
#include "formats/koei/LsPicOld8.h"
#include "formats/microsoft/MicroSoftFile_SZDD.h"
#include "formats/mkf/SoftStarPic_MKF_QEBDOS.h"
#include "formats/odin/OdinPackagePic.h"
#include "formats/softworld/ZGPic_EagleDos.h"
#include "formats/softworld/ZGPic_Hero.h"
#include "formats/softworld/ZGPic_JY.h"
#include "package/PackageFilePic.h"
#include "package/zip/ZipFile.h"
#include "package/zip/ZipVariants.h"

namespace zentrova {

namespace {

// One instantiation per listed class; each call builds a new, default-constructed object on the
// heap, so two calls never share an object.
template <typename Source>
std::unique_ptr<CGamePic> Make() {
  return std::make_unique<Source>();
}

// A row: the type id and the class, whose name the listings show as it is
// written here.
#define ZENTROVA_CREATOR(typeId, ...) \
  CreatorRow { typeId, Make<__VA_ARGS__>, #__VA_ARGS__ }

// Sorted by type id (checked below); several types may share a class. The
// class is written without spaces, as the listings show it.
// clang-format off
constexpr std::array kRows{
    ZENTROVA_CREATOR(0, CPic_Format<0,0,CFileBase>),
    ZENTROVA_CREATOR(1, CPic_Format<1,0,CFileBase>),
    ZENTROVA_CREATOR(2, CPic_Format<2,0,CFileBase>),
    ZENTROVA_CREATOR(3, CPic_Format<4,0,CFileBase>),
    ZENTROVA_CREATOR(4, CPic_Format<3,1,CFileBase>),
    ZENTROVA_CREATOR(5, CPic_Format<5,0,CFileBase>),
    ZENTROVA_CREATOR(6, CPic_Format<6,0,CFileBase>),
    ZENTROVA_CREATOR(7, CPic_Format<7,0,CFileBase>),
    ZENTROVA_CREATOR(8, CPic_Format<8,0,CFileBase>),
    ZENTROVA_CREATOR(9, CPic_Format<9,0,CFileBase>),
    ZENTROVA_CREATOR(11, CPackageFilePicDerived<CZipFile>),
    ZENTROVA_CREATOR(kDetectByContentTypeId, CPic_FormatAll),
    ZENTROVA_CREATOR(13, CSoftStarPic_MKF_QEBDOS),
    ZENTROVA_CREATOR(14, CPackageFilePicDerived<CSoftStarFile_CPK>),
    ZENTROVA_CREATOR(15, CPackageFilePicDerived<CSoftStarFile_CPK4>),
    ZENTROVA_CREATOR(16, CPackageFilePicDerived<CSoftStarFile_CPK4>),
    ZENTROVA_CREATOR(18, CPic_Format<14,0,CFileBase>),
    ZENTROVA_CREATOR(33, COdinPic_PAK),
    ZENTROVA_CREATOR(34, COdinPic_PCK),
    ZENTROVA_CREATOR(35, CPic_Format<18,0,CFileBase>),
    ZENTROVA_CREATOR(36, COdinPackagePic<COdinFile_PAK_HSL1>),
    ZENTROVA_CREATOR(37, COdinPackagePic<COdinFile_PAK_HSL2>),
    ZENTROVA_CREATOR(38, COdinPackagePic<COdinFile_PAK_FALLANG>),
    ZENTROVA_CREATOR(75, CPic_Format<2,0,CFileBase>),
    ZENTROVA_CREATOR(80, CPic_Format<30,0,CFileBase>),
    ZENTROVA_CREATOR(81, CPic_Format<31,0,CFileBase>),
    ZENTROVA_CREATOR(86, CZGPic_EagleDos),
    ZENTROVA_CREATOR(87, CZGPic_JY_GRP),
    ZENTROVA_CREATOR(88, CZGPic_JY_MAP),
    ZENTROVA_CREATOR(89, CZGPic_Hero),
    ZENTROVA_CREATOR(93, CPackageFilePicDerived<CZipFile>),
    ZENTROVA_CREATOR(105, CPackageFilePicDerived<CZipFile>),
    ZENTROVA_CREATOR(129, CKingSoftPic_PAK),
    ZENTROVA_CREATOR(130, CKingSoftPic_PAK),
    ZENTROVA_CREATOR(131, CKingSoftPic_PAKOL),
    ZENTROVA_CREATOR(132, CKingSoftPic_PAKOL2),
    ZENTROVA_CREATOR(133, CKingSoftPic_IMG),
    ZENTROVA_CREATOR(134, CKingSoftRawPic_DLZ),
    ZENTROVA_CREATOR(135, CKingSoftRawPic_JZCX),
    ZENTROVA_CREATOR(145, CLSPic_HexMap),
    ZENTROVA_CREATOR(147, CLSPic_HexMap),
    ZENTROVA_CREATOR(165, CPic_Format<72,0,CFileBase>),
    ZENTROVA_CREATOR(188, CLSPicBMP),
    ZENTROVA_CREATOR(189, CLSPic8_SK1),
    ZENTROVA_CREATOR(202, CPic_Format<0,1,CMicroSoftFile_SZDD>),
    ZENTROVA_CREATOR(215, CPic_Format<0,0,CFileBase>),
    ZENTROVA_CREATOR(220, CPic_Format<0,1,CMicroSoftFile_SZDD>),
    ZENTROVA_CREATOR(228, CPic_Format<91,0,CFileBase>),
    ZENTROVA_CREATOR(229, CPic_Format<92,0,CFileBase>),
    ZENTROVA_CREATOR(277, CPackageFilePicDerived<CFarCryFile_PAK>),
    ZENTROVA_CREATOR(281, CPackageFilePicDerived<CZipFile>),
    ZENTROVA_CREATOR(294, CPic_Format<2,0,CFileBase>),
    ZENTROVA_CREATOR(295, CPic_Format<0,0,CFileBase>),
    ZENTROVA_CREATOR(297, CPackageFilePicDerived<COtherFile_GE_IPF>),
    ZENTROVA_CREATOR(298, CPackageFilePicDerived<COtherFile_R2_RFS>),
    ZENTROVA_CREATOR(309, CGameFont_San5),
    ZENTROVA_CREATOR(310, CGameFont_SanBF),
    ZENTROVA_CREATOR(311, CGameFont_San9),
    ZENTROVA_CREATOR(312, CGameFont_San10),
    ZENTROVA_CREATOR(315, CGameFont_MagicWin16),
    ZENTROVA_CREATOR(316, CGameFont_MagicWin24),
};
// clang-format on

#undef ZENTROVA_CREATOR

// Strictly increasing ids prove both the order and that each id appears once: a second row for 11
// would make 11 >= 11 and fail, and a row for 319 (kNoPictureTypeId) would fail the range test.
constexpr bool RowsAreSortedAndInRange() {
  for (size_t i = 0; i < kRows.size(); ++i) {
    if (kRows[i].typeId < kFirstTypeId || kRows[i].typeId > kLastCreatableTypeId) return false;
    if (i > 0 && kRows[i - 1].typeId >= kRows[i].typeId) return false;
  }
  return true;
}
static_assert(RowsAreSortedAndInRange(), "creator rows must be sorted by type id, each id once, within 0 to 318");

// Lookups rely on the order.
const CreatorRow* FindRow(int32_t typeId) {
  // lower_bound yields the first row with id >= typeId; a gap such as 10 lands on row 11, and
  // because the ids differ, the result is null.
  auto it = std::lower_bound(kRows.begin(), kRows.end(), typeId,
                             [](const CreatorRow& row, int32_t id) { return row.typeId < id; });
  return it != kRows.end() && it->typeId == typeId ? &*it : nullptr;
}

}  // namespace

// Ids that share a class, e.g. 11, 93, 105 and 281, produce objects of the same class; nothing
// here records which id made an object.
std::unique_ptr<CGamePic> CreatePictureSource(int32_t typeId) {
  const CreatorRow* row = FindRow(typeId);
  return row != nullptr ? row->create() : nullptr;
}

// Same search without building an object: true for 12 (kDetectByContentTypeId), false for 10 or
// 319.
bool HasCreator(int32_t typeId) { return FindRow(typeId) != nullptr; }

// The name is a string literal made by the macro's stringising, so it lives for the whole program
// and reads exactly as spelled in the row, e.g. "CPic_Format<0,0,CFileBase>".
const char* CreatorClassName(int32_t typeId) {
  const CreatorRow* row = FindRow(typeId);
  return row != nullptr ? row->className : nullptr;
}

// A view straight onto the constexpr array, valid for the whole program.
std::span<const CreatorRow> CreatorRows() { return kRows; }

// Builds the text in one pass over every row; the first line is "0", a tab, then
// "CPic_Format<0,0,CFileBase>", and since the table has rows, the text always ends with a newline.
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
