// CPic_FormatAll: every file is one picture whose decoder is chosen by its
// first bytes, anew at every decode.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/PicFormatAll.h"
#include "codecs/PicFormatTestSupport.h"
#include "file/MemoryFile.h"

namespace zentrova {
namespace {

using test::MagicCodecs;
using test::MagicImage;
using test::MagicLog;

// Builds a byte vector from text; cases with zero bytes inside must pass a string_view with an
// explicit length, because a view built from a bare literal stops at the first NUL.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// ---------------------------------------------------------------------------
// The detector

struct DetectCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t expected;
};

// Each case probes exactly the listed bytes, so the cut cases show that a magic is matched only
// when all its bytes are present: "SF2\x05...." gives 31, while "SF2" alone gives kFormatUnknown.
TEST(CodecPicFormatAll, DetectorMagics) {
  // The four zero size bytes would end a plain literal after "RIFF", hence the explicit length of
  // 16.
  const std::vector<uint8_t> riff = Bytes(std::string_view("RIFF\0\0\0\0WAVEfmt ", 16));
  const DetectCase cases[] = {
      // Four-byte game magics.
      {"SAF 05", Bytes(std::string_view("SAF\x05", 4)), 30},
      {"SF2 05", Bytes(std::string_view("SF2\x05....", 8)), 31},
      {"WFTX", Bytes("WFTX"), 72},
      {"GT1G", Bytes("GT1G"), 76},
      {"TLHS", Bytes("TLHS0000"), kFormatShp},
      // The version byte matters: SAF and SF2 are not three-byte magics.
      {"SAF 04", Bytes(std::string_view("SAF\x04", 4)), kFormatUnknown},
      {"SF2 06", Bytes(std::string_view("SF2\x06", 4)), kFormatUnknown},
      {"SF2 cut", Bytes("SF2"), kFormatUnknown},
      {"WFT cut", Bytes("WFT"), kFormatUnknown},
      // Three-byte game magics.
      {"xbm", Bytes("xbm"), 50},
      {"ASF", Bytes("ASF!"), 52},
      {"MPC", Bytes("MPC"), 51},
      {"SHD", Bytes("SHD"), 53},
      {"PRT", Bytes("PRT"), 93},
      {"PDT", Bytes("PDT"), 91},
      {"XBM upper case", Bytes("XBM"), kFormatUnknown},
      {"two bytes of PDT", Bytes("PD"), kFormatUnknown},
      // The standard picture magics.
      {"BMP", Bytes("BM"), kFormatBmp},
      {"JFIF JPEG", {0xFF, 0xD8, 0xFF, 0xE0}, kFormatJpeg},
      {"Exif JPEG", {0xFF, 0xD8, 0xFF, 0xE1, 0x12, 0x34, 'E', 'x'}, kFormatJpeg},
      {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, kFormatPng},
      {"PNG cut", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, kFormatUnknown},
      {"DDS", Bytes("DDS "), kFormatDds},
      {"GIF", Bytes("GIF89a"), kFormatGif},
      // Sounds and video: named, not decoded.
      {"WAV", riff, kFormatWav},
      {"Ogg", Bytes("OggS"), kFormatOgg},
      {"Bink", Bytes("BIKi\x01\x02\x03\x04"), kFormatBink},
      {"Bink h", Bytes("BIKh\x01\x02\x03\x04"), kFormatBink},
      {"Bink cut to 7 bytes", Bytes("BIKi\x01\x02\x03"), kFormatUnknown},
      // Nothing.
      {"text", Bytes("hello, world"), kFormatUnknown},
      {"one byte", {0x42}, kFormatUnknown},
  };
  // SCOPED_TRACE tags any failing expectation with the case name, since all cases share one loop.
  for (const DetectCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DetectAnyFormat(c.bytes.data(), c.bytes.size()), c.expected);
  }
  // A null buffer with size 0 must give kFormatUnknown without being read.
  EXPECT_EQ(DetectAnyFormat(nullptr, 0), kFormatUnknown);
  const uint8_t bm[] = {'B', 'M'};
  // The buffer holds a valid "BM", but size 0 means detection must go by the size given and find
  // nothing.
  EXPECT_EQ(DetectAnyFormat(bm, 0), kFormatUnknown);
}

TEST(CodecPicFormatAll, DetectorIsTheSourcesOverride) {
  CPic_FormatAll pic;
  const std::vector<uint8_t> sf2 = Bytes(std::string_view("SF2\x05", 4));
  // The override maps SF2 version 5 to 31, while the base-class call, qualified so the override is
  // skipped, sees the same four bytes as unknown.
  EXPECT_EQ(pic.DetectFormat(0, sf2.data(), 4, 4), 31);
  // The base detector of the package sources does not know the game magics.
  EXPECT_EQ(pic.CPackageFilePicSpe::DetectFormat(0, sf2.data(), 4, 4), kFormatUnknown);
  // 24 bytes is the probe size the source reads from the start of the file before detecting.
  EXPECT_EQ(pic.GetProbeSize(), 24u);
}

// ---------------------------------------------------------------------------
// Loading

class CodecPicFormatAllLoad : public ::testing::Test {
 protected:
  // Adds the file under /folder/, then routes pic's file access to the memory system; it succeeds
  // only if both OpenFile and Init return 1.
  bool Open(const std::string& name, std::vector<uint8_t> bytes) {
    files.Add("/folder/" + name, std::move(bytes));
    test::UseMemoryFiles(pic, files);
    return pic.OpenFile(("/folder/" + name).c_str()) == 1 && pic.Init(nullptr) == 1;
  }

  // Format ids that have a decoder installed for the test; removing one, as the code-20 test does
  // with 31, leaves that magic detectable but undecodable.
  MagicCodecs codecs{0, 3, 4, 5, 9, 31};
  test::MemoryFileSystem files;
  CPic_FormatAll pic;
};

TEST_F(CodecPicFormatAllLoad, FileIsShownWithTheDecoderItsContentCallsFor) {
  struct Case {
    const char* name;
    int32_t formatId;
  };
  // Each name's extension points to a different format than its content, so a pass shows the
  // content alone picks the decoder: x.jpg holding PNG bytes decodes as PNG.
  const Case cases[] = {{"x.jpg", kFormatPng},
                        {"picture.dat", kFormatBmp},
                        {"noext", kFormatDds},
                        {"a.bmp", kFormatGif},
                        {"sprite.bin", 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh source and file system per case, so no detected id or probe flag carries over from
    // the previous case.
    CPic_FormatAll source;
    test::MemoryFileSystem memory;
    memory.Add(std::string("/f/") + c.name, MagicImage(c.formatId));
    test::UseMemoryFiles(source, memory);
    ASSERT_EQ(source.OpenFile((std::string("/f/") + c.name).c_str()), 1);
    ASSERT_EQ(source.Init(nullptr), 1);
    EXPECT_EQ(source.GetPictureCount(), 1u);
    EXPECT_EQ(source.formatIds[0], kFormatUnknown);  // not detected before the first decode
    EXPECT_EQ(source.probed[0], 0);
    ASSERT_NE(source.LoadPicture(0, 0), nullptr) << source.errorDetail.ToString();
    // MagicLog records the last decoder call, here its format id and whether it decoded from
    // memory.
    EXPECT_EQ(MagicLog().formatId, c.formatId);
    EXPECT_FALSE(MagicLog().fromMemory);  // a plain file decodes from the file
    EXPECT_EQ(source.formatIds[0], c.formatId);
    EXPECT_EQ(source.probed[0], 1);
  }
}

TEST_F(CodecPicFormatAllLoad, ExifJpegIsDetectedAsJpeg) {
  std::vector<uint8_t> bytes = MagicImage(kFormatJpeg);
  // Changing the fourth byte from 0xE0 to 0xE1 turns the JFIF marker into the Exif one, which must
  // still be detected as JPEG.
  bytes[3] = 0xE1;
  // The magic decoder checks the JFIF signature; the Exif one is its own.
  ScopedCodecOverride exif(
      kFormatJpeg, [](CAbstractFile& source, uint64_t start, uint32_t size, DecodedPixels& pixels, FrameHeader& header,
                      int32_t frame, uint32_t* frameCount, FrameRecord* record) {
        // The override skips the kMagicPrefix bytes of the magic header and hands the remaining
        // size to the test decoder.
        return test::DecodeTestImage(source, start + test::kMagicPrefix, size - test::kMagicPrefix, pixels, header,
                                     frame, frameCount, record);
      });
  ASSERT_TRUE(Open("photo.jpg", bytes));
  ASSERT_NE(pic.LoadPicture(0, 0), nullptr) << pic.errorDetail.ToString();
  EXPECT_EQ(pic.formatIds[0], kFormatJpeg);
}

TEST_F(CodecPicFormatAllLoad, GameMagicWithoutADecoderFailsWithCode20) {
  codecs.Remove(31);
  // The content is still detected as 31, but with no decoder for it the load fails with
  // kPicUnsupported.
  ASSERT_TRUE(Open("hero.png", MagicImage(31)));
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic.formatIds[0], 31);
  EXPECT_EQ(pic.errorCode, kPicUnsupported);
}

TEST_F(CodecPicFormatAllLoad, NonPicturesAreNamedAndUnknownContentFails) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t formatId;
    int32_t error;
  };
  // Bink and WAV are recognised and given their own error codes above kPicMpeg, while plain text
  // stays unknown and is reported as unsupported.
  const Case cases[] = {
      {"intro.bik", Bytes(std::string_view("BIKi\x10\0\0\0 video", 14)), kFormatBink, kPicMpeg + 1},
      {"voice.wav", Bytes(std::string_view("RIFF\x10\0\0\0WAVEfmt ", 16)), kFormatWav, kPicMpeg + 3},
      {"readme.txt", Bytes("just some words"), kFormatUnknown, kPicUnsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPic_FormatAll source;
    test::MemoryFileSystem memory;
    memory.Add(std::string("/f/") + c.name, c.bytes);
    test::UseMemoryFiles(source, memory);
    ASSERT_EQ(source.OpenFile((std::string("/f/") + c.name).c_str()), 1);
    ASSERT_EQ(source.Init(nullptr), 1);
    EXPECT_EQ(source.LoadPicture(0, 0), nullptr);
    EXPECT_EQ(source.formatIds[0], c.formatId);
    EXPECT_EQ(source.errorCode, c.error);
  }
  EXPECT_STREQ(ErrorMessage(kPicMpeg + 1), "BINK文件");
  // No case reaches a decoder: naming a sound, video or unknown file must not invoke one.
  EXPECT_EQ(MagicLog().calls, 0);
}

TEST_F(CodecPicFormatAllLoad, EmptyFileIsReportedEmpty) {
  // An empty file fails before any probe is made, so probed stays 0 and the error is
  // kPicEmptyEntry rather than unsupported.
  ASSERT_TRUE(Open("empty.png", {}));
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic.errorCode, kPicEmptyEntry);
  EXPECT_EQ(pic.probed[0], 0);
}

TEST_F(CodecPicFormatAllLoad, ContentIsDetectedAgainAtEveryLoad) {
  ASSERT_TRUE(Open("changing.dat", MagicImage(kFormatBmp)));
  ASSERT_NE(pic.LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic.formatIds[0], kFormatBmp);

  // The file's data are replaced under the source (as after a save).
  const std::vector<uint8_t> png = MagicImage(kFormatPng);
  auto copy = std::make_unique<uint8_t[]>(png.size());
  std::memcpy(copy.get(), png.data(), png.size());
  // The reader takes ownership of a new read-only memory file holding PNG bytes, in place of the
  // BMP data read on the first load.
  pic.reader->file = std::make_unique<CReadOnlyMemoryFile>(std::move(copy), static_cast<uint32_t>(png.size()));

  // The second load detects PNG, so the id stored by the first load is not reused.
  ASSERT_NE(pic.LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic.formatIds[0], kFormatPng);
  EXPECT_EQ(MagicLog().formatId, kFormatPng);
}

TEST_F(CodecPicFormatAllLoad, ShortFileIsProbedOnWhatItHas) {
  // Two bytes "BM": detected as BMP, and the BMP row refuses the rest.
  ASSERT_TRUE(Open("tiny.bmp", Bytes("BM")));
  EXPECT_EQ(pic.LoadPicture(0, 0), nullptr);
  EXPECT_EQ(pic.formatIds[0], kFormatBmp);
  EXPECT_EQ(pic.errorCode, kPicUnsupported);
  // The decoder is given the 2 bytes the file holds, fewer than the 24-byte probe size, rather
  // than a padded probe.
  EXPECT_EQ(MagicLog().size, 2u);
}

}  // namespace
}  // namespace zentrova
