// The picture sources over the KingSoft PAK packages, made as the creator
// table makes them: every entry is a picture, detected from its unpacked
// first bytes (the sprite magics, then the standard formats).
#include "formats/kingsoft/KingSoftPackagePic.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/PicFormatTestSupport.h"
#include "registry/CreatorTable.h"
#include "support/KingSoftWriters.h"
#include "support/SampleData.h"
#include "support/StandardImageWriters.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using Bytes = std::vector<uint8_t>;
using testkit::OnlineField;

// Narrows a byte count to the 32-bit width of the package writers' size fields.
uint32_t Size(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

// A 24-bit BMP whose colours come from x, y and seed, wrapping in 8 bits, so pictures made from
// different seeds differ.
Bytes SmallBmp(int width, int height, uint8_t seed) {
  testkit::RgbaCanvas canvas(width, height, testkit::Rgba{});
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      canvas.At(x, y) = testkit::Rgba{static_cast<uint8_t>(x * 30 + seed), static_cast<uint8_t>(y * 40), seed, 255};
    }
  }
  return testkit::WriteBmp24(canvas);
}

// Bytes that begin with a magic and go on with zeros.
Bytes Magic(const char* magic, size_t size = 64) {
  // Only strlen(magic) bytes are copied; the rest stay zero, so the magic must not be longer than
  // size.
  Bytes bytes(size, 0);
  std::memcpy(bytes.data(), magic, std::strlen(magic));
  return bytes;
}

// A source of the type over the package, opened and initialised.
std::unique_ptr<CGamePic> OpenSource(int32_t typeId, const Bytes& package, zt::MemoryFileSystem& files) {
  // Creates the source for the type id from the creator table. Returns null when the id gives no
  // source or when OpenFile or Init does not return 1, so each test can assert on a single
  // pointer.
  std::unique_ptr<CGamePic> pic = CreatePictureSource(typeId);
  if (!pic) return nullptr;
  files.Add("/game/Data/test.pak", package);
  zt::UseMemoryFiles(*pic, files);
  if (pic->OpenFile("/game/Data/test.pak") != 1 || pic->Init(nullptr) != 1) return nullptr;
  return pic;
}

// Reads the format id detected for a picture. Gives -1 when the source is not a CPackageFilePicSpe
// or the index is past its recorded formats.
int32_t FormatOf(CGamePic& pic, uint32_t picture) {
  auto* spe = dynamic_cast<CPackageFilePicSpe*>(&pic);
  return spe != nullptr && picture < spe->formatIds.size() ? spe->formatIds[picture] : -1;
}

TEST(KingSoftPackagePic, SinglePlayerEntriesAreDetectedByTheirFirstBytes) {
  const Bytes bmp = SmallBmp(6, 5, 9);
  // A BMP, four sprite magics, an empty entry and random bytes; entries 5 and 6 must fail for
  // different reasons.
  const std::vector<Bytes> entries = {bmp,           Magic("MPC"), Magic("SHD"),           Magic("ASF "),
                                      Magic("ASFX"), {},           zt::RandomBytes(100, 1)};
  const Bytes package = testkit::WriteKingSoftPak(entries).bytes;
  // Types 129 and 130 both open the same package as a CKingSoftPic_PAK.
  for (const int32_t typeId : {129, 130}) {
    SCOPED_TRACE(typeId);
    zt::MemoryFileSystem files;
    std::unique_ptr<CGamePic> pic = OpenSource(typeId, package, files);
    ASSERT_NE(pic, nullptr);
    ASSERT_NE(dynamic_cast<CKingSoftPic_PAK*>(pic.get()), nullptr);
    ASSERT_EQ(pic->GetPictureCount(), entries.size());
    EXPECT_FALSE(pic->IsAnimation(3));  // not detected yet

    PixelBuffer pixels = pic->LoadPicture(0, 0);
    ASSERT_NE(pixels, nullptr) << pic->errorDetail.ToString();
    EXPECT_EQ(pic->header->bmiHeader.biWidth, 6);
    EXPECT_EQ(FormatOf(*pic, 0), 0);

    // Expected formats for pictures 1 to 4: MPC, SHD and "ASF " are recognised, while "ASFX" is
    // not.
    const int32_t expected[] = {51, 53, 52, kFormatUnknown};
    for (uint32_t picture = 1; picture <= 4; ++picture) {
      SCOPED_TRACE(picture);
      EXPECT_EQ(pic->LoadPicture(picture, 0), nullptr);  // the sprite rows are another concern
      EXPECT_EQ(FormatOf(*pic, picture), expected[picture - 1]);
      // A detected sprite format is still not decoded here, so it reports the same unsupported
      // code as an unknown one.
      EXPECT_EQ(pic->errorCode, kPicUnsupported);
    }
    // Only the "ASF " entry counts as an animation, and only once it has been detected; an index
    // past the entries is simply false.
    EXPECT_TRUE(pic->IsAnimation(3));
    EXPECT_FALSE(pic->IsAnimation(1));
    EXPECT_FALSE(pic->IsAnimation(4));
    EXPECT_FALSE(pic->IsAnimation(100));

    // An empty entry reports its own code, distinct from the unsupported code of random bytes at
    // 6.
    EXPECT_EQ(pic->LoadPicture(5, 0), nullptr);
    EXPECT_EQ(pic->errorCode, kPicEmptyEntry);
    EXPECT_EQ(pic->LoadPicture(6, 0), nullptr);
    EXPECT_EQ(pic->errorCode, kPicUnsupported);
  }
}

TEST(KingSoftPackagePic, OnlineEntriesAreDetectedAfterUnpacking) {
  const Bytes bmp = SmallBmp(7, 3, 40);
  const Bytes stream = testkit::Nrv2bLiteralStream(bmp);
  const Bytes sprite = Magic("SPR");
  const Bytes spriteStream = testkit::Nrv2bLiteralStream(sprite);
  // A frame list holding the packed BMP as its single frame, with method 2; the second package
  // uses it.
  const Bytes list = testkit::WriteFrameList({{stream, Size(bmp), 2}});

  zt::MemoryFileSystem files;
  // The first and third entries are NRV2B streams and the second and fourth are stored as they
  // are, so detection must look at the unpacked bytes.
  std::unique_ptr<CGamePic> first =
      OpenSource(131,
                 testkit::WriteKingSoftOnlinePak({{stream, Size(bmp), OnlineField(1, Size(stream))},
                                                  testkit::PlainOnlineEntry(bmp),
                                                  {spriteStream, Size(sprite), OnlineField(2, Size(spriteStream))},
                                                  testkit::PlainOnlineEntry(Magic("SPQ"))})
                     .bytes,
                 files);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(dynamic_cast<CKingSoftPic_PAKOL*>(first.get()), nullptr);
  // The packed and the stored BMP both decode to width 7 and neither is an animation.
  for (uint32_t picture = 0; picture < 2; ++picture) {
    SCOPED_TRACE(picture);
    ASSERT_NE(first->LoadPicture(picture, 0), nullptr) << first->errorDetail.ToString();
    EXPECT_EQ(first->header->bmiHeader.biWidth, 7);
    EXPECT_FALSE(first->IsAnimation(picture));
  }
  EXPECT_EQ(first->LoadPicture(2, 0), nullptr);
  // The unpacked SPR entry is recognised as an animation, while the stored SPQ magic is not
  // recognised.
  EXPECT_EQ(FormatOf(*first, 2), 54);
  EXPECT_TRUE(first->IsAnimation(2));
  EXPECT_EQ(first->LoadPicture(3, 0), nullptr);
  EXPECT_EQ(FormatOf(*first, 3), kFormatUnknown);

  zt::MemoryFileSystem files2;
  // The first argument of Online2Field picks how each entry is held: 1 with the frame list, 2 with
  // the bare stream, 0 for the stored sprite, and 6.
  std::unique_ptr<CGamePic> second =
      OpenSource(132,
                 testkit::WriteKingSoftOnlinePak({{list, Size(bmp), testkit::Online2Field(1, Size(list))},
                                                  {stream, Size(bmp), testkit::Online2Field(2, Size(stream))},
                                                  {sprite, Size(sprite), testkit::Online2Field(0, Size(sprite))},
                                                  {stream, Size(bmp), testkit::Online2Field(6, Size(stream))}})
                     .bytes,
                 files2);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(dynamic_cast<CKingSoftPic_PAKOL2*>(second.get()), nullptr);
  for (uint32_t picture = 0; picture < 2; ++picture) {
    SCOPED_TRACE(picture);
    ASSERT_NE(second->LoadPicture(picture, 0), nullptr) << second->errorDetail.ToString();
    EXPECT_EQ(second->header->bmiHeader.biHeight, 3);
  }
  EXPECT_EQ(second->LoadPicture(2, 0), nullptr);
  EXPECT_TRUE(second->IsAnimation(2));
  // A method that cannot be unpacked: the entry cannot be read.
  EXPECT_EQ(second->LoadPicture(3, 0), nullptr);
  // The method-6 bytes never reach detection, so the code is a read failure with a detail rather
  // than unsupported.
  EXPECT_EQ(second->errorCode, kPicReadFailed);
  EXPECT_FALSE(second->errorDetail.empty());
}

}  // namespace
}  // namespace zentrova
