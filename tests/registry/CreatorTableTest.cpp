// The creator table: type id -> picture-source class.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/PicFormat.h"
#include "codecs/PicFormatAll.h"
#include "codecs/PicFormatTestSupport.h"
#include "core/ByteReader.h"
#include "file/MemoryFile.h"
#include "formats/cpk/SoftStarFile_CPK.h"
#include "formats/fonts/GameFont.h"
#include "formats/koei/LsHexMap.h"
#include "formats/koei/LsPicBase.h"
#include "package/PackageFilePic.h"
#include "package/zip/PackageKeys.h"
#include "package/zip/ZipFile.h"
#include "registry/CreatorTable.h"
#include "support/GameFontWriters.h"
#include "support/KingSoftWriters.h"
#include "support/KoeiLsWriters.h"
#include "support/KoeiRawWriters.h"
#include "support/OdinWriters.h"
#include "support/SzddWriter.h"

namespace zentrova {
namespace {

using test::MagicCodecs;
using test::MagicImage;
using test::MagicLog;

// Narrows a byte count to the 32-bit sizes the writers and memory files take; the test data here
// is tiny.
uint32_t Size32(const std::vector<uint8_t>& bytes) { return static_cast<uint32_t>(bytes.size()); }

TEST(RegistryCreatorTable, RowsAreSortedUniqueAndInRange) {
  // Rows must carry ids from 0 to 318, a creator and a non-empty class name, and strictly
  // increasing ids, which also rules out duplicates.
  const std::span<const CreatorRow> rows = CreatorRows();
  ASSERT_FALSE(rows.empty());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].typeId);
    EXPECT_GE(rows[i].typeId, 0);
    EXPECT_LE(rows[i].typeId, 318);
    EXPECT_NE(rows[i].create, nullptr);
    ASSERT_NE(rows[i].className, nullptr);
    EXPECT_STRNE(rows[i].className, "");
    if (i > 0) {
      EXPECT_LT(rows[i - 1].typeId, rows[i].typeId);
    }
  }
}

TEST(RegistryCreatorTable, LookupsAgreeWithTheRows) {
  std::set<int32_t> ids;
  for (const CreatorRow& row : CreatorRows()) ids.insert(row.typeId);
  // The sweep runs from below zero to past the top id, so gaps between rows and ids outside the
  // table are checked too; all three lookups must agree with membership.
  for (int32_t type = -2; type <= 321; ++type) {
    SCOPED_TRACE(type);
    const bool listed = ids.count(type) != 0;
    EXPECT_EQ(HasCreator(type), listed);
    EXPECT_EQ(CreatePictureSource(type) != nullptr, listed);
    EXPECT_EQ(CreatorClassName(type) != nullptr, listed);
  }
  // Category items, and types handled by rules or without a class, create
  // nothing.
  for (int32_t type : {kNoPictureTypeId, 313, 317, 314, 171, 308, -1, 1000}) {
    EXPECT_EQ(CreatePictureSource(type), nullptr) << type;
  }
}

TEST(RegistryCreatorTable, EachCallCreatesAFreshUnopenedSource) {
  std::unique_ptr<CGamePic> a = CreatePictureSource(0);
  std::unique_ptr<CGamePic> b = CreatePictureSource(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Distinct addresses show that each call returns a new object; a fresh source has no reader, no
  // pictures and the unknown error code until it is opened.
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->errorCode, kPicUnknownError);
  EXPECT_EQ(a->GetPictureCount(), 0u);
  EXPECT_EQ(a->reader, nullptr);
}

TEST(RegistryCreatorTable, ListingHasOneLinePerRow) {
  const std::string listing = CreatorListing();
  // Each row gives one newline-terminated line of id, tab and class name, so newlines equal rows,
  // and row 0 must open the listing.
  EXPECT_EQ(static_cast<size_t>(std::count(listing.begin(), listing.end(), '\n')), CreatorRows().size());
  EXPECT_EQ(listing.rfind("0\tCPic_Format<0,0,CFileBase>\n", 0), 0u);
  // Types 3 and 4 carry their template arguments swapped against their ids, the same as in
  // kRowCases below.
  EXPECT_NE(listing.find("\n3\tCPic_Format<4,0,CFileBase>\n"), std::string::npos);
  EXPECT_NE(listing.find("\n4\tCPic_Format<3,1,CFileBase>\n"), std::string::npos);
  EXPECT_NE(listing.find("\n12\tCPic_FormatAll\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Every row, opened on a tiny file: the class, and the decoder and read path
// it uses. A row added to the table without a case here fails the coverage
// test below.

struct RowCase {
  int32_t typeId;
  const char* className;
  int32_t formatId;      // the codec row that decodes the file
  bool readsWholeEntry;  // the decoder gets the entry from memory
};

// The cases follow the rows' order exactly, because EveryRowHasACase compares the id lists element
// by element. A formatId of -1 marks rows whose sources decode without a codec row; those cases
// check creation or their own read path and skip the decoder log.
constexpr RowCase kRowCases[] = {
    {0, "CPic_Format<0,0,CFileBase>", kFormatBmp, false},
    {1, "CPic_Format<1,0,CFileBase>", kFormatPcx, false},
    {2, "CPic_Format<2,0,CFileBase>", kFormatTga, false},
    {3, "CPic_Format<4,0,CFileBase>", kFormatJpeg, false},
    {4, "CPic_Format<3,1,CFileBase>", kFormatGif, true},
    {5, "CPic_Format<5,0,CFileBase>", kFormatPng, false},
    {6, "CPic_Format<6,0,CFileBase>", kFormatMng, false},
    {7, "CPic_Format<7,0,CFileBase>", kFormatTiff, false},
    {8, "CPic_Format<8,0,CFileBase>", kFormatPpm, false},
    {9, "CPic_Format<9,0,CFileBase>", kFormatDds, false},
    {11, "CPackageFilePicDerived<CZipFile>", kFormatPng, false},
    {12, "CPic_FormatAll", kFormatPng, false},  // detected from the content
    {13, "CSoftStarPic_MKF_QEBDOS", 11, true},  // a one-sprite MKF archive (below)
    {14, "CPackageFilePicDerived<CSoftStarFile_CPK>", kFormatBmp, false},
    {15, "CPackageFilePicDerived<CSoftStarFile_CPK4>", kFormatBmp, false},
    {16, "CPackageFilePicDerived<CSoftStarFile_CPK4>", kFormatBmp, false},
    {18, "CPic_Format<14,0,CFileBase>", kFormatSgp, false},
    // Odin packages: an SHP entry, decoded from its window on the package.
    {33, "COdinPic_PAK", kFormatShp, false},
    {34, "COdinPic_PCK", kFormatShp, false},
    {35, "CPic_Format<18,0,CFileBase>", kFormatShp, false},
    {36, "COdinPackagePic<COdinFile_PAK_HSL1>", kFormatShp, false},
    {37, "COdinPackagePic<COdinFile_PAK_HSL2>", kFormatShp, false},
    {38, "COdinPackagePic<COdinFile_PAK_FALLANG>", kFormatShp, false},
    {75, "CPic_Format<2,0,CFileBase>", kFormatTga, false},
    {80, "CPic_Format<30,0,CFileBase>", kFormatSaf, false},
    {81, "CPic_Format<31,0,CFileBase>", kFormatSf2, false},
    // Soft-World: the sources read their pictures themselves; HERODISK
    // hands its JPEG entries to the JPEG row (tests/formats/softworld/).
    {86, "CZGPic_EagleDos", -1, false},
    {87, "CZGPic_JY_GRP", -1, false},
    {88, "CZGPic_JY_MAP", -1, false},
    {89, "CZGPic_Hero", -1, false},
    {93, "CPackageFilePicDerived<CZipFile>", kFormatPng, false},
    {105, "CPackageFilePicDerived<CZipFile>", kFormatPng, false},
    // KingSoft: entries detected after unpacking (a frame list in 132); the
    // IMG and raw pictures decode by themselves (tests/formats/kingsoft/).
    {129, "CKingSoftPic_PAK", kFormatBmp, true},
    {130, "CKingSoftPic_PAK", kFormatBmp, true},
    {131, "CKingSoftPic_PAKOL", kFormatBmp, false},
    {132, "CKingSoftPic_PAKOL2", kFormatBmp, true},
    {133, "CKingSoftPic_IMG", -1, false},
    {134, "CKingSoftRawPic_DLZ", -1, false},
    {135, "CKingSoftRawPic_JZCX", -1, false},
    // KOEI hex maps: cells drawn from the tile file beside them
    // (tests/formats/koei/).
    {145, "CLSPic_HexMap", -1, false},
    {147, "CLSPic_HexMap", -1, false},
    {165, "CPic_Format<72,0,CFileBase>", kFormatWft, false},
    // KOEI LS packages: the BMP entries reach the BMP decoder; the "*8"
    // pictures decode by themselves (tests/formats/koei/).
    {188, "CLSPicBMP", kFormatBmp, true},
    {189, "CLSPic8_SK1", -1, false},
    {202, "CPic_Format<0,1,CMicroSoftFile_SZDD>", kFormatBmp, true},
    {215, "CPic_Format<0,0,CFileBase>", kFormatBmp, false},
    {220, "CPic_Format<0,1,CMicroSoftFile_SZDD>", kFormatBmp, true},
    {228, "CPic_Format<91,0,CFileBase>", kFormatPdt, false},
    {229, "CPic_Format<92,0,CFileBase>", kFormatG00, false},
    {277, "CPackageFilePicDerived<CFarCryFile_PAK>", kFormatPng, false},
    {281, "CPackageFilePicDerived<CZipFile>", kFormatPng, false},
    {294, "CPic_Format<2,0,CFileBase>", kFormatTga, false},
    {295, "CPic_Format<0,0,CFileBase>", kFormatBmp, false},
    {297, "CPackageFilePicDerived<COtherFile_GE_IPF>", kFormatPng, false},
    {298, "CPackageFilePicDerived<COtherFile_R2_RFS>", kFormatPng, false},
    // The font sources read their glyphs themselves (no codec row).
    {309, "CGameFont_San5", -1, false},
    {310, "CGameFont_SanBF", -1, false},
    {311, "CGameFont_San9", -1, false},
    {312, "CGameFont_San10", -1, false},
    {315, "CGameFont_MagicWin16", -1, false},
    {316, "CGameFont_MagicWin24", -1, false},
};

// A one-glyph font file of a font row's type, under a name its class takes;
// the 4-bit fonts name the palette file that goes beside them.
struct TinyFont {
  std::string path;
  std::vector<uint8_t> bytes;
  // Empty for the 1-bit fonts; the two 4-bit fonts need this palette file beside them.
  std::string palettePath;
};

TinyFont TinyFontOf(int32_t typeId) {
  using namespace testkit;
  // A fixed-width 1-bit font with one patterned glyph of the given size.
  const auto oneGlyph = [](int w, int h) { return WriteFixedFont1Bit({PatternGlyph1Bit(w, h, 1)}); };
  switch (typeId) {
    case 309:
      return {"/game/A.16P", oneGlyph(16, 14), {}};
    case 310:
      return {"/game/FONT16.FNT", oneGlyph(16, 16), {}};
    case 311:
      return {"/game/F_Font.s9", WriteFourBitFont(FourBitFontKind::kSan9, 0, FourBitPatternPixel), "/game/p_font.s9"};
    case 312:
      return {"/game/FontB.s10", WriteFourBitFont(FourBitFontKind::kSan10, 0, FourBitPatternPixel), "/game/fontc.s10"};
    case 315:
      return {"/game/A.16", oneGlyph(16, 16), {}};
    // Type 316, and any other id, gets a 24-by-24 glyph.
    default:
      return {"/game/A.24", oneGlyph(24, 24), {}};
  }
}

// Lets gtest name a failing parameter by its type id instead of dumping the struct's bytes.
void PrintTo(const RowCase& c, std::ostream* os) { *os << "type " << c.typeId; }

TEST(RegistryCreatorTable, EveryRowHasACase) {
  std::vector<int32_t> tableIds;
  for (const CreatorRow& row : CreatorRows()) tableIds.push_back(row.typeId);
  std::vector<int32_t> caseIds;
  for (const RowCase& c : kRowCases) caseIds.push_back(c.typeId);
  // Comparing whole vectors demands the same ids in the same order, so a row added or removed
  // without its case, or a case out of order, fails here.
  EXPECT_EQ(tableIds, caseIds);
}

// Parameterised over kRowCases; each instance opens a small in-memory file of its row's kind and
// checks which decoder was reached.
class RegistryCreatorRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(RegistryCreatorRow, OpensATinyFileWithItsDecoder) {
  const RowCase& c = GetParam();
  // The class name is checked for every row before the branches below choose how to exercise it.
  EXPECT_STREQ(CreatorClassName(c.typeId), c.className);
  if (std::string_view(c.className).starts_with("CPackageFilePicDerived<")) {
    // Package rows: the source shows the entries with picture names; the
    // ZIP tests and the command-line tests open real archives with them.
    std::unique_ptr<CGamePic> pic = CreatePictureSource(c.typeId);
    ASSERT_NE(dynamic_cast<CPackageFilePic*>(pic.get()), nullptr);
    // Package rows build their reader without any file, and the reader's type is what tells these
    // rows apart.
    pic->CreateReader();
    if (auto* cpk = dynamic_cast<CSoftStarFile_CPKBase*>(pic->reader.get())) {
      // Type 14 must get a version 1 CPK reader, while 15 and 16 get version 2.
      EXPECT_EQ(cpk->GetVersion(), c.typeId == 14 ? 1u : 2u);  // the CPK tests open real packages
      return;
    }
    // Every other package row must have a reader that is a CZipFile or derives from one.
    EXPECT_NE(dynamic_cast<CZipFile*>(pic->reader.get()), nullptr);
    return;
  }

  if (std::string_view(c.className).starts_with("CGameFont_")) {
    // Font files (tests/formats/fonts/ test them in full): glyph 0 shows.
    std::unique_ptr<CGamePic> pic = CreatePictureSource(c.typeId);
    ASSERT_NE(dynamic_cast<CGameFont*>(pic.get()), nullptr);
    const TinyFont font = TinyFontOf(c.typeId);
    // The font and palette live in an in-memory file system installed on the source, so no disk is
    // touched.
    test::MemoryFileSystem files;
    files.Add(font.path, font.bytes);
    if (!font.palettePath.empty()) files.Add(font.palettePath, testkit::WriteFontPalette(testkit::SampleFontPalette()));
    test::UseMemoryFiles(*pic, files);
    // The steps recur in every branch: OpenFile, then Init with an optional support file, then
    // LoadPicture of picture 0; the first two return 1 on success.
    ASSERT_EQ(pic->OpenFile(font.path.c_str()), 1);
    ASSERT_EQ(pic->Init(nullptr), 1) << pic->errorDetail.ToString();
    ASSERT_NE(pic->LoadPicture(0, 0), nullptr) << pic->errorDetail.ToString();
    return;
  }

  if (c.typeId == 13) {
    // MKF archives of the DOS game: "BALL.MKF" holds single sprites (four
    // skipped bytes, then the sprite); the palette file lies beside it.
    MagicCodecs codecs{c.formatId};
    // Four leading bytes come before the magic image, so the decoder sees the image only if the
    // source skips them.
    const std::vector<uint8_t> sprite = test::WithPrefix({0, 0, 0, 0}, MagicImage(c.formatId));
    // An 8-byte header holds two little-endian offsets: entry 0 starts at 8 and ends at 8 plus the
    // sprite size, so a 20-byte sprite gives 8 and 28.
    std::vector<uint8_t> archive(8);
    StoreU32le(archive.data(), 8);
    StoreU32le(archive.data() + 4, static_cast<uint32_t>(8 + sprite.size()));
    archive.insert(archive.end(), sprite.begin(), sprite.end());
    std::unique_ptr<CGamePic> pic = CreatePictureSource(c.typeId);
    test::MemoryFileSystem files;
    files.Add("/game/BALL.MKF", archive);
    files.Add("/game/PAT.MKF", std::vector<uint8_t>(40 + 768));
    test::UseMemoryFiles(*pic, files);
    ASSERT_EQ(pic->OpenFile("/game/BALL.MKF"), 1);
    ASSERT_EQ(pic->Init(nullptr), 1);
    ASSERT_NE(pic->LoadPicture(0, 0), nullptr) << pic->errorDetail.ToString();
    // MagicLog records which codec row decoded last and whether it got its bytes from memory,
    // tying the row to its formatId and readsWholeEntry.
    EXPECT_EQ(MagicLog().formatId, c.formatId);
    EXPECT_EQ(MagicLog().fromMemory, c.readsWholeEntry);
    return;
  }

  // Types 33, 34, 36, 37 and 38; type 35 is a plain format row and takes the generic path at the
  // end.
  if (c.typeId >= 33 && c.typeId <= 38 && c.typeId != 35) {
    // Odin packages (tests/formats/odin/ open them in full): one SHP entry
    // behind the names' three-character prefix where the reader drops it.
    const testkit::OdinKeys keys;
    // Installs the test keys the package readers use; the branch clears them after its checks so
    // later tests start without them.
    testkit::SetOdinKeys(keys);
    MagicCodecs codecs{c.formatId};
    const std::vector<testkit::OdinPackageEntry> entries = {{"a.shp", MagicImage(c.formatId)}};
    testkit::PaksOptions options;
    // Type 33 names have no prefix and the others a three-character one; 36 uses 44-byte records
    // and the rest 64; only 37 has a keyed zlib directory; 34 is written as a PCK instead.
    options.namePrefix = c.typeId == 33 ? "" : "pre";
    options.recordSize = c.typeId == 36 ? 44 : 64;
    options.directory = c.typeId == 37 ? testkit::PaksDirectory::KeyedZlib : testkit::PaksDirectory::Plain;
    std::unique_ptr<CGamePic> pic = CreatePictureSource(c.typeId);
    ASSERT_NE(pic, nullptr);
    test::MemoryFileSystem files;
    files.Add("/game/a.pak",
              c.typeId == 34 ? testkit::WritePck(entries).bytes : testkit::WritePaks(entries, options).bytes);
    test::UseMemoryFiles(*pic, files);
    ASSERT_EQ(pic->OpenFile("/game/a.pak"), 1);
    ASSERT_EQ(pic->Init(nullptr), 1);
    ASSERT_EQ(pic->GetPictureCount(), 1u);
    ASSERT_NE(pic->LoadPicture(0, 0), nullptr) << pic->errorDetail.ToString();
    EXPECT_EQ(MagicLog().formatId, c.formatId);
    EXPECT_EQ(MagicLog().fromMemory, c.readsWholeEntry);
    SetPackageKey(kKeyOdinEndRecord, {});
    SetPackageKey(kKeyOdinDirectory, {});
    return;
  }

  // Only creation is checked for these four rows.
  if (c.typeId >= 86 && c.typeId <= 89) {
    std::unique_ptr<CGamePic> pic = CreatePictureSource(c.typeId);
    ASSERT_NE(pic, nullptr);
    return;
  }

  if (c.typeId >= 129 && c.typeId <= 135) {
    std::unique_ptr<CGamePic> pic = CreatePictureSource(c.typeId);
    ASSERT_NE(pic, nullptr);
    // Rows 133 to 135 have no codec row and stop after creation.
    if (c.formatId < 0) return;
    MagicCodecs codecs{c.formatId};
    const std::vector<uint8_t> image = MagicImage(c.formatId);
    const auto size = static_cast<uint32_t>(image.size());
    const std::vector<uint8_t> list = testkit::WriteFrameList({{image, size, 0}});
    test::MemoryFileSystem files;
    // 129 and 130 get a plain KingSoft package, 131 an online package holding the image itself,
    // and 132 an online package holding a one-frame list around the image.
    files.Add("/game/Data/a.pak",
              c.typeId <= 130 ? testkit::WriteKingSoftPak({image}).bytes
              : c.typeId == 131
                  ? testkit::WriteKingSoftOnlinePak({{image, size, size}}).bytes
                  : testkit::WriteKingSoftOnlinePak({{list, size, testkit::Online2Field(1, Size32(list))}}).bytes);
    test::UseMemoryFiles(*pic, files);
    ASSERT_EQ(pic->OpenFile("/game/Data/a.pak"), 1);
    ASSERT_EQ(pic->Init(nullptr), 1);
    ASSERT_NE(pic->LoadPicture(0, 0), nullptr) << pic->errorDetail.ToString();
    EXPECT_EQ(MagicLog().formatId, c.formatId);
    EXPECT_EQ(MagicLog().fromMemory, c.readsWholeEntry);
    return;
  }

  if (c.typeId == 188 || c.typeId == 189) {
    std::unique_ptr<CGamePic> pic = CreatePictureSource(c.typeId);
    // Both LS rows must create a CLSPicBase; 189 stops there because its pictures decode without a
    // codec row.
    ASSERT_NE(dynamic_cast<CLSPicBase*>(pic.get()), nullptr);
    if (c.formatId < 0) return;
    MagicCodecs codecs{c.formatId};
    test::MemoryFileSystem files;
    files.Add("/game/a.dk4",
              testkit::WriteLsPackage({{MagicImage(c.formatId), true}}, testkit::IdentityLsTable()).bytes);
    test::UseMemoryFiles(*pic, files);
    ASSERT_EQ(pic->OpenFile("/game/a.dk4"), 1);
    ASSERT_EQ(pic->Init(nullptr), 1);
    ASSERT_NE(pic->LoadPicture(0, 0), nullptr) << pic->errorDetail.ToString();
    EXPECT_EQ(MagicLog().formatId, c.formatId);
    EXPECT_EQ(MagicLog().fromMemory, c.readsWholeEntry);
    return;
  }

  if (c.typeId == 145 || c.typeId == 147) {
    // A one-entry map and its tile file (plain LS packages), with the tile
    // pictures' widths as the support file.
    std::unique_ptr<CGamePic> pic = CreatePictureSource(c.typeId);
    ASSERT_NE(dynamic_cast<CLSPic_HexMap*>(pic.get()), nullptr);
    auto package = [](const std::vector<std::vector<uint8_t>>& entries) {
      std::vector<testkit::LsPackageEntry> list;
      for (const std::vector<uint8_t>& data : entries) list.push_back({data, false});
      return testkit::WriteLsPackage(list, testkit::IdentityLsTable()).bytes;
    };
    test::MemoryFileSystem files;
    std::string map;
    std::vector<uint8_t> support;
    if (c.typeId == 145) {
      map = "/game/hexbmap.r3";
      files.Add(map, package({std::vector<uint8_t>(230, 2)}));
      files.Add("/game/hexbchp.r3", package({std::vector<uint8_t>(224 * 128, 0x5A)}));
      support = testkit::WriteRaw8Records({{16, 0}});
    } else {
      map = "/game/hexzmap.e2";
      files.Add(map, package({testkit::HexZMapE2(1, 1, 1, {3})}));
      std::vector<std::vector<uint8_t>> tiles = {std::vector<uint8_t>(66 * 256, 1)};
      for (int k = 0; k < 5; ++k) tiles.emplace_back(190 * 256, 2);
      files.Add("/game/hexzchp.e2", package(tiles));
      files.Add("/game/Palet.e2", std::vector<uint8_t>(768, 0x40));
      support = testkit::WriteRaw8Records(std::vector<testkit::RawRecord>(6, testkit::RawRecord{16, 0}));
    }
    test::UseMemoryFiles(*pic, files);
    ASSERT_EQ(pic->OpenFile(map.c_str()), 1);
    // The width records reach the source as Init's support file, read from the vector in memory,
    // which stays alive until the branch returns.
    CReadOnlyMemoryFile supportFile(support.data(), Size32(support), false);
    ASSERT_EQ(pic->Init(&supportFile), 1) << pic->errorDetail.ToString();
    ASSERT_NE(pic->LoadPicture(0, 0), nullptr) << pic->errorDetail.ToString();
    return;
  }

  // Every standard row gets a magic decoder (MNG and TIFF included), so the
  // row that is reached shows in the log.
  MagicCodecs codecs{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Game codec rows get theirs too.
  std::optional<MagicCodecs> gameCodec;
  // Only ids above kFormatDib lie outside the standard set registered above, so they get their own
  // magic decoder; the optional keeps it registered until the test ends.
  if (c.formatId > kFormatDib) gameCodec.emplace(std::initializer_list<int32_t>{c.formatId});
  std::unique_ptr<CGamePic> pic = CreatePictureSource(c.typeId);
  ASSERT_NE(pic, nullptr);
  test::MemoryFileSystem files;
  // The SZDD rows read their one picture packed.
  const bool packed = std::string_view(c.className).find("SZDD") != std::string_view::npos;
  // For the packed rows the source must unpack the SZDD wrapper before the codec sees the image.
  files.Add("/game/file.dat", packed ? test::WriteSzdd(MagicImage(c.formatId)) : MagicImage(c.formatId));
  test::UseMemoryFiles(*pic, files);
  ASSERT_EQ(pic->OpenFile("/game/file.dat"), 1);
  ASSERT_EQ(pic->Init(nullptr), 1);
  ASSERT_EQ(pic->GetPictureCount(), 1u);
  ASSERT_NE(pic->LoadPicture(0, 0), nullptr) << pic->errorDetail.ToString();
  EXPECT_EQ(MagicLog().formatId, c.formatId);
  EXPECT_EQ(MagicLog().fromMemory, c.readsWholeEntry);

  // The detect-by-content row is a CPic_FormatAll with no fixed format; every other generic row
  // exposes FormatId and ReadsWholeEntry, which must match the case as well as the log.
  if (c.typeId == kDetectByContentTypeId) {
    EXPECT_NE(dynamic_cast<CPic_FormatAll*>(pic.get()), nullptr);
  } else {
    auto* format = dynamic_cast<CPic_FormatBase*>(pic.get());
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->FormatId(), c.formatId);
    EXPECT_EQ(format->ReadsWholeEntry(), c.readsWholeEntry);
  }
}

// Each case becomes a test named Type plus its id, for example Type202.
INSTANTIATE_TEST_SUITE_P(AllRows, RegistryCreatorRow, ::testing::ValuesIn(kRowCases),
                         [](const ::testing::TestParamInfo<RowCase>& param) {
                           return "Type" + std::to_string(param.param.typeId);
                         });

}  // namespace
}  // namespace zentrova
