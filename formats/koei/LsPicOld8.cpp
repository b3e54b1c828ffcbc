// The "*8" pictures of the LS packages and their palettes (LsPicOld8.h).
#include "formats/koei/LsPicOld8.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"
#include "formats/koei/KoeiPalette.h"
#include "formats/koei/LsPicSupport.h"
#include "platform/PathResolver.h"

namespace zentrova {

namespace {

// Two entries that hold a file's own KOEI palette, the entry of map.sk1 read for the other SK1
// files, and the Cg.sk2 picture that takes the second program palette.
constexpr uint32_t kSk1OwnPaletteEntryEdlogo = 0;
constexpr uint32_t kSk1OwnPaletteEntryMap = 2;
constexpr uint32_t kSk1MapPaletteEntry = 3;
constexpr uint32_t kCgSecondPalettePicture = 21;

}  // namespace

PixelBuffer CLSPicOld8Base::LoadPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount) return nullptr;
  BeginPicture(picture, frame, static_cast<int32_t>(picture));
  // The palette is loaded before the entry is read, so a missing palette fails the picture even
  // when its pixels are present.
  if (LoadPalette(picture) == 0) return nullptr;
  EntryData data = ReadLsPictureEntry(*this, picture);
  if (!data) return nullptr;
  const std::span<const uint8_t> entry(data.data.get(), data.length);
  // The length test runs first, so entry[0] and entry[1] are read only when all six header bytes
  // exist.
  if (entry.size() < kStar8HeaderBytes || entry[0] != '*' || entry[1] != '8') {
    Fail(kPicBadSignature, entry.size() < kStar8HeaderBytes
                               ? "the entry holds " + std::to_string(entry.size()) + " bytes, fewer than a *8 header"
                               : std::string("the entry does not begin with \"*8\""));
    return nullptr;
  }
  const uint32_t width = LoadU16le(entry, 2);
  const uint32_t height = LoadU16le(entry, 4);
  TraceField("*8 picture", 2, "width", width);
  TraceField("*8 picture", 4, "height", height);
  // The product is 64-bit, so 65,535 x 65,535 cannot wrap; either dimension may be 0, hence the
  // test below.
  const uint64_t bytes = uint64_t{width} * height;
  if (bytes == 0) {
    Fail(kPicReadFailed, "the *8 picture has no width or no height");
    return nullptr;
  }
  // The subtraction cannot underflow because the header test guaranteed at least 6 bytes. Example:
  // a 10 x 4 picture needs 40 bytes, so the entry must hold at least 46.
  if (bytes > entry.size() - kStar8HeaderBytes) {
    Fail(kPicReadFailed, "the " + std::to_string(width) + " x " + std::to_string(height) + " picture needs " +
                             std::to_string(bytes) + " bytes after its header, the entry holds " +
                             std::to_string(entry.size() - kStar8HeaderBytes));
    return nullptr;
  }
  header->bmiHeader.biBitCount = 8;
  PixelBuffer pixels = SpreadRows(entry.data() + kStar8HeaderBytes, width, height, 8);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the picture");
    return nullptr;
  }
  // The negative height makes the frame top-down, matching the order of the copied rows.
  SetFrameSize(static_cast<int32_t>(width), -static_cast<int32_t>(height));
  return pixels;
}

int CLSPic8_SK1::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  pictureCount = reader ? reader->GetEntryCount() : 0;
  std::array<uint8_t, kKoeiPaletteBytes> palette{};
  const std::string paletteFile = LsPaletteFileName(LsPaletteRule::Sk1, fileName);
  if (paletteFile.empty()) {
    // "Edlogo.sk1" and "map.sk1" hold their own palette.
    const uint32_t index =
        platform::EqualsNoCase(fileName, "Edlogo.sk1") ? kSk1OwnPaletteEntryEdlogo : kSk1OwnPaletteEntryMap;
    // Any file with an empty palette name other than Edlogo.sk1 reads entry 2.
    ClearFailure();
    EntryData data = reader ? ReadEntryToMemory(*reader, index, limits::kMaxDecodedEntry) : EntryData{};
    if (!data) {
      Fail(kPicPaletteFailed, "the palette in entry " + std::to_string(index) + " of the file could not be read");
      return 0;
    }
    // Copies min(length, 768) bytes into the zero-filled array. A 300-byte entry fills the first
    // 100 triplets and leaves the rest zero.
    std::copy_n(data.data.get(), std::min<uint32_t>(data.length, kKoeiPaletteBytes), palette.begin());
  } else {
    const std::string path = LsFileBesideOpened(*this, paletteFile);
    uint32_t unpacked = 0;
    // Clearing first means the reason taken from LastFailure after a failed read belongs to this
    // read, not an earlier one.
    ClearFailure();
    if (!ReadLsEntry(path.c_str(), kSk1MapPaletteEntry, palette.data(), kKoeiPaletteBytes, unpacked,
                     LsSourceFiles(*this))) {
      const std::string why = LastFailure().what;
      Fail(kPicPaletteFailed, "the palette in entry 3 of " + paletteFile + " could not be read" +
                                  (why.empty() ? std::string() : ": " + why));
      return 0;
    }
  }
  // The palette is converted once here and is shared by every picture of the file.
  ConvertKoeiPalette(palette, header->bmiColors);
  header->bmiHeader.biBitCount = 8;
  return 1;
}

int CLSPic8_SK2::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  pictureCount = reader ? reader->GetEntryCount() : 0;
  const std::string path = LsFileBesideOpened(*this, kSk2ProgramName);
  // Uses the package's source file system when it has one, else the default.
  CFileSystem* files = LsSourceFiles(*this);
  std::unique_ptr<CAbstractFile> program =
      (files != nullptr ? *files : DefaultFileSystem()).OpenFile(path.c_str(), FSO_READ);
  if (!program) {
    Fail(kPicPaletteFailed, std::string("the program file ") + kSk2ProgramName + " was not found beside the file");
    return 0;
  }
  // Both palettes, 1,536 bytes, are read once here and kept. LoadPalette only converts one half
  // per picture.
  if (!TryReadExactAt(*program, kSk2PalettesAt, exePalettes.data(), exePalettes.size())) {
    Fail(kPicPaletteFailed,
         std::string("the program file ") + kSk2ProgramName + " is too short to hold its palettes at offset 1,241,992");
    return 0;
  }
  header->bmiHeader.biBitCount = 8;
  return 1;
}

int CLSPic8_SK2::LoadPalette(uint32_t picture) {
  // Example: picture 21 of Cg.sk2 converts bytes 768 to 1,535. Picture 21 of any other file, and
  // any other picture, converts bytes 0 to 767.
  const bool second = platform::EqualsNoCase(fileName, "Cg.sk2") && picture == kCgSecondPalettePicture;
  ConvertKoeiPalette(std::span<const uint8_t>(exePalettes).subspan(second ? kKoeiPaletteBytes : 0, kKoeiPaletteBytes),
                     header->bmiColors);
  return 1;
}

int CLSPic8_Nobu3::Init(CAbstractFile* supportFile) {
  if (errorCode != kPicOk) return 0;
  pictureCount = reader ? reader->GetEntryCount() : 0;
  // Every picture starts with palette 1, so pictures beyond the support file's numbers keep it.
  paletteNumbers.assign(pictureCount, 1);
  if (supportFile != nullptr) {
    // Only whole 4-byte numbers count, at most one per picture. A 10-byte support file gives 2
    // numbers.
    const uint64_t count = std::min<uint64_t>(pictureCount, supportFile->GetSize64() / 4);
    std::vector<uint8_t> bytes(static_cast<size_t>(count * 4));
    if (!bytes.empty() && !TryReadExactAt(*supportFile, 0, bytes.data(), bytes.size())) {
      Fail(kPicReadFailed, "the palette numbers could not be read");
      return 0;
    }
    for (size_t i = 0; i < count; ++i) paletteNumbers[i] = LoadU32le(bytes, 4 * i);
  }
  header->bmiHeader.biBitCount = 8;
  return 1;
}

int CLSPic8_Nobu3::LoadPalette(uint32_t picture) {
  // A picture beyond the list also takes palette 1.
  const uint32_t number = picture < paletteNumbers.size() ? paletteNumbers[picture] : 1;
  const std::string paletteFile = LsPaletteFileName(LsPaletteRule::Nobu3, fileName);
  const std::string path = LsFileBesideOpened(*this, paletteFile);
  // Cleared so that the reason added to the message comes from this palette load.
  ClearFailure();
  if (LoadLsPalette(path.c_str(), number, *header, LsSourceFiles(*this)) != 1) {
    const std::string why = LastFailure().what;
    Fail(kPicPaletteFailed, "palette " + std::to_string(number) + " of " + paletteFile + " could not be read" +
                                (why.empty() ? std::string() : ": " + why));
    return 0;
  }
  return 1;
}

}  // namespace zentrova
