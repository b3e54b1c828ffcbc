// SZDD single files: byte-exact expansion of what the DOS packer's heirs
// write (Debian's mscompress) and of references into the window of spaces
// (as msexpand reads them), the header checks, and the bitmaps of the game
// types that ship their pictures packed this way.
#include "formats/microsoft/MicroSoftFile_SZDD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codecs/PicFormatTestSupport.h"
#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "file/FileSystem.h"
#include "platform/NativeFile.h"
#include "platform/Process.h"
#include "platform/ScratchFolder.h"
#include "registry/CreatorTable.h"
#include "support/StandardImageWriters.h"
#include "support/SzddWriter.h"
#include "support/TestPackages.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
namespace tk = zentrova::testkit;
using Bytes = std::vector<uint8_t>;
using platform::testing::ScratchFolder;

// Builds the 14-byte header: "SZDD", four fixed signature bytes, the method at byte 8, the name's
// last character at byte 9, and the unpacked size as a little-endian 32-bit value at bytes 10 to
// 13. The tests below damage bytes 4, 8 and 10 through these offsets.
Bytes Header(uint32_t unpacked, uint8_t method = 'A', uint8_t lastCharacter = 0) {
  Bytes bytes = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, method, lastCharacter, 0, 0, 0, 0};
  StoreU32le(&bytes[10], unpacked);
  return bytes;
}

Bytes Join(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Opens `bytes` as the file `name` and unpacks its one entry; nothing
// when the open or the unpack fails (the reason is the last failure).
struct Expanded {
  // Only the open result is set when the open fails; data stays empty unless the unpack also
  // succeeds.
  bool opened = false;
  std::optional<Bytes> data;
  std::string entryName;
};

Expanded Expand(const Bytes& bytes, const std::string& name = "/game/pic.bmp") {
  // Clearing first means LastFailure afterwards reports only what this expansion did.
  ClearFailure();
  zt::MemoryFileSystem files;
  files.Add(name, bytes);
  CMicroSoftFile_SZDD reader;
  reader.fileSystem = &files;
  Expanded result;
  result.opened = reader.Open(name.c_str(), FSO_READ);
  if (!result.opened) return result;
  EXPECT_EQ(reader.GetEntryCount(), 1u);
  result.entryName = reader.EntryName(0);
  EntryData entry = ReadEntryToMemory(reader, 0);
  if (entry) result.data = Bytes(entry.data.get(), entry.data.get() + entry.length);
  // An entry that declares zero bytes counts as expanded to nothing rather than as a failed read.
  if (!entry && reader.EntryUnpackedSize(0) == 0) result.data = Bytes{};
  return result;
}

// Blocks of 97 bytes cycle in threes: the first block of each three is 4-bit noise, and the other
// two repeat i % 251. Repeats a few hundred bytes apart give the packer back references to find.
Bytes Samples(size_t length, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes data(length);
  for (size_t i = 0; i < length; ++i) {
    // Runs, repeats and noise, so that references of every length appear.
    data[i] = (i / 97) % 3 == 0 ? static_cast<uint8_t>(random() & 0x0F) : static_cast<uint8_t>(i % 251);
  }
  return data;
}

// Reads the whole file, or gives nothing if the open, the size query or the full read fails.
std::optional<Bytes> ReadFileBytes(const std::string& path) {
  std::error_code error;
  auto file = platform::NativeFile::Open(path, platform::Access::Read, platform::Disposition::OpenExisting, error);
  uint64_t size = 0;
  if (!file || !file->Size(size)) return std::nullopt;
  Bytes bytes(static_cast<size_t>(size));
  if (file->ReadAt(0, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
  return bytes;
}

// Exit code 127 is the shell's "command not found", so only that counts as missing. A nonzero exit
// from "-V" still means the tool is installed.
bool ToolRuns(const std::vector<std::string>& argv) {
  const std::optional<platform::ProcessResult> result = platform::RunProcess(argv);
  return result.has_value() && result->exitCode != 127;
}

TEST(MicroSoftFile_SZDD, FilesPackedByMscompressExpandByteForByte) {
  if (!ToolRuns({"mscompress", "-V"})) GTEST_SKIP() << "no `mscompress` installed (Debian package mscompress)";
  ScratchFolder scratch;
  const struct {
    const char* label;
    Bytes data;
  } cases[] = {
      // (mscompress itself packs files under 16 bytes wrongly.)
      {"sixteen bytes", Samples(16, 7)},
      {"leading spaces", Join(Bytes(40, ' '), Samples(600, 1))},
      {"a bitmap", tk::WriteBmp24(tk::RgbaCanvas(33, 17, tk::Rgba{0x30, 0x40, 0x50, 0xFF}))},
      {"longer than the window", Samples(20000, 2)},
      {"noise",
       [] {
         std::mt19937 random(3);
         Bytes noise(5000);
         for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
         return noise;
       }()},
  };
  for (const auto& sample : cases) {
    SCOPED_TRACE(sample.label);
    const std::string path = scratch.WriteFile(
        "data.bin", std::string_view(reinterpret_cast<const char*>(sample.data.data()), sample.data.size()));
    const std::optional<platform::ProcessResult> packed = platform::RunProcess({"mscompress", path});
    ASSERT_TRUE(packed.has_value());
    ASSERT_EQ(packed->exitCode, 0) << packed->err;
    // mscompress leaves its output beside the input, with "_" appended to the name.
    const std::optional<Bytes> file = ReadFileBytes(path + "_");
    ASSERT_TRUE(file.has_value());
    const Expanded expanded = Expand(*file);
    ASSERT_TRUE(expanded.opened) << LastFailure().ToString();
    ASSERT_TRUE(expanded.data.has_value()) << LastFailure().ToString();
    EXPECT_EQ(*expanded.data, sample.data);
    // When msexpand is present, it reads the packed file on stdin. Its stdout must also equal the
    // original, so the reader and the reference tool agree.
    if (ToolRuns({"msexpand", "-V"})) {
      const std::optional<platform::ProcessResult> reference =
          platform::RunProcess({"msexpand"}, std::string(file->begin(), file->end()));
      ASSERT_TRUE(reference.has_value());
      EXPECT_EQ(reference->out, std::string(sample.data.begin(), sample.data.end()));
    }
    // Removing the packed output means each case can only read the file its own run produced.
    platform::RemoveFile(path + "_");
  }
}

TEST(MicroSoftFile_SZDD, TheUntouchedWindowHoldsSpacesAsMsexpandReadsIt) {
  // A reference as the very first item, to window position 0 (the start)
  // and 4,090 (among the last 16 positions, where writing begins), before
  // anything was written there.
  for (const uint32_t position : {0u, 4090u}) {
    SCOPED_TRACE(position);
    // The flag byte 0x00 makes the first item a reference. Its first byte holds the low 8 position
    // bits; the second byte holds the high 4 bits in its high nibble and length minus 3 in its low
    // nibble. For 4090 = 0xFFA, this gives the bytes 0xFA and 0xF0, a reference of length 3.
    const Bytes stream = {0x00, static_cast<uint8_t>(position & 0xFF), static_cast<uint8_t>((position >> 4) & 0xF0)};
    const Expanded expanded = Expand(Join(Header(3), stream));
    ASSERT_TRUE(expanded.data.has_value()) << LastFailure().ToString();
    // Nothing was written yet, so both positions must read back three spaces from the window's
    // initial fill.
    EXPECT_EQ(*expanded.data, Bytes(3, ' '));
    if (ToolRuns({"msexpand", "-V"})) {
      const std::optional<platform::ProcessResult> reference =
          platform::RunProcess({"msexpand"}, std::string(reinterpret_cast<const char*>(Header(3).data()), 14) +
                                                 std::string(stream.begin(), stream.end()));
      ASSERT_TRUE(reference.has_value());
      EXPECT_EQ(reference->out, "   ");
    }
  }
}

TEST(MicroSoftFile_SZDD, OurPackerRoundTripsThroughTheReader) {
  // The 300 leading spaces can be taken from the prefilled window. The packer is tried both with
  // and without references into that untouched window.
  for (const bool useWindow : {true, false}) {
    const Bytes data = Join(Bytes(300, ' '), Samples(9000, 4));
    const Expanded expanded = Expand(zt::WriteSzdd(data, 0, useWindow));
    ASSERT_TRUE(expanded.data.has_value()) << LastFailure().ToString();
    EXPECT_EQ(*expanded.data, data);
  }
}

TEST(MicroSoftFile_SZDD, TheEntryTakesTheFileNameWithItsLastCharacterBack) {
  // The file is packed with 'P' as the last character. A name ending in "_" gets it back, a name
  // that already ends in 'P' is unchanged, and a zero character leaves the name as given.
  const Bytes file = zt::WriteSzdd(Bytes{1, 2, 3}, 'P');
  EXPECT_EQ(Expand(file, "/game/BMP/TITLE.BM_").entryName, "TITLE.BMP");
  EXPECT_EQ(Expand(file, "/game/BMP/TITLE.BMP").entryName, "TITLE.BMP");
  EXPECT_EQ(Expand(zt::WriteSzdd(Bytes{1, 2, 3}, 0), "/game/x.bm_").entryName, "x.bm_");
}

TEST(MicroSoftFile_SZDD, BadFilesAreRefusedWithTheirReason) {
  // The good file unpacks to 500 bytes; each case below alters exactly one thing in it.
  const Bytes good = zt::WriteSzdd(Samples(500, 5));
  Bytes wrongSignature = good;
  wrongSignature[4] = 0x89;
  Bytes methodB = good;
  methodB[8] = 'B';
  Bytes shortStream = good;
  shortStream.resize(good.size() - 5);
  Bytes longStream = good;
  // The header declares 499 bytes while the stream still yields 500.
  StoreU32le(&longStream[10], 499);
  const struct {
    const char* label;
    Bytes bytes;
    bool opens;
    const char* reason;
  } cases[] = {
      {"shorter than the header", Bytes(good.begin(), good.begin() + 13), false, "14-byte header"},
      {"wrong signature", wrongSignature, false, "no SZDD signature"},
      {"method B", methodB, false, "is not 'A'"},
      {"more than the stream can give", Join(Header(1000), Bytes(10, 0xFF)), false, "can produce"},
      {"stream ends early", shortStream, true, "500 bytes"},
      {"stream gives more than declared", longStream, true, "499 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Expanded expanded = Expand(c.bytes);
    // The first four cases are refused at open. The last two pass the header checks and fail only
    // at unpack. In every case no data comes back, and the recorded failure names the reason.
    EXPECT_EQ(expanded.opened, c.opens);
    EXPECT_FALSE(expanded.data.has_value());
    EXPECT_NE(LastFailure().ToString().find(c.reason), std::string::npos) << LastFailure().ToString();
  }
}

TEST(MicroSoftFile_SZDD, PackedBitmapsOfBothGameTypesShowTheirPicture) {
  const tk::RgbaCanvas image(7, 5, tk::Rgba{0x11, 0x22, 0x33, 0xFF});
  // Both game types must unpack the SZDD file, decode the 7 x 5 bitmap inside, and report one
  // picture.
  for (const int32_t type : {202, 220}) {
    SCOPED_TRACE(type);
    zt::MemoryFileSystem files;
    files.Add("/game/BMP/face.bmp", zt::WriteSzdd(tk::WriteBmp24(image)));
    std::unique_ptr<CGamePic> pic = CreatePictureSource(type);
    ASSERT_NE(pic, nullptr);
    zt::UseMemoryFiles(*pic, files);
    ASSERT_EQ(pic->OpenFile("/game/BMP/face.bmp"), 1) << pic->errorDetail.ToString();
    ASSERT_EQ(pic->Init(nullptr), 1) << pic->errorDetail.ToString();
    ASSERT_EQ(pic->GetPictureCount(), 1u);
    PixelBuffer pixels = pic->LoadPicture(0, 0);
    ASSERT_TRUE(pixels) << pic->errorDetail.ToString();
    EXPECT_EQ(pic->header->bmiHeader.biWidth, 7);
    // The absolute value is taken because the height's sign only marks the row order.
    EXPECT_EQ(std::abs(pic->header->bmiHeader.biHeight), 5);
  }
}

}  // namespace
}  // namespace zentrova
