// The picture source of the DOS game's MKF archives.
#include "formats/mkf/SoftStarPic_MKF_QEBDOS.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileSystem.h"
#include "formats/mkf/MkfChunkTable.h"
#include "formats/mkf/MkfDeltaProgram.h"
#include "formats/mkf/MkfMap.h"
#include "formats/mkf/MkfPalette.h"
#include "formats/mkf/MkfSpriteSet.h"
#include "formats/mkf/MkfSubfile.h"
#include "formats/mkf/SoftStarFile_MKF.h"
#include "picture/FormatId.h"

namespace zentrova {

namespace {

constexpr const char* kTileFileName = "GOP.mkf";
// A single-sprite entry starts with four bytes the viewer skips.
constexpr uint32_t kSingleSpriteSkip = 4;

}  // namespace

void CSoftStarPic_MKF_QEBDOS::CreateReader() {
  if (!reader) reader = std::make_unique<CSoftStarFile_MKF>();
}

int CSoftStarPic_MKF_QEBDOS::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  pictureCount = reader ? reader->GetEntryCount() : 0;
  const MkfFileClass fileClass = ClassifyMkfFile(fileName);
  fileKind = fileClass.kind;
  packedEntries = fileClass.packedEntries;
  return 1;
}

bool CSoftStarPic_MKF_QEBDOS::IsAnimation(uint32_t picture) {
  return fileKind == kMkfAnimation && picture < pictureCount;
}

bool CSoftStarPic_MKF_QEBDOS::UnpackSubfile(const uint8_t* data, uint32_t available, std::unique_ptr<uint8_t[]>& out,
                                            uint32_t& outSize) {
  return UnpackMkfSubfile(data, available, out, outSize);
}

CFileSystem& CSoftStarPic_MKF_QEBDOS::Files() {
  return reader && reader->fileSystem != nullptr ? *reader->fileSystem : DefaultFileSystem();
}

void CSoftStarPic_MKF_QEBDOS::FailWithDetail(int32_t code, std::string_view what) {
  Fail(code, what);
  if (!LastFailure().empty()) errorDetail = LastFailure();
}

int CSoftStarPic_MKF_QEBDOS::LoadPalette(uint32_t picture) {
  ClearFailure();
  const uint32_t number = MkfPaletteNumber(fileKind, picture);
  if (LoadMkfPalette(Files(), folder + kMkfPaletteFileName, number, header->bmiColors) != MkfPaletteResult::kOk) {
    FailWithDetail(kPicPaletteFailed, "the palette file cannot be read");
    return 0;
  }
  return 1;
}

PixelBuffer CSoftStarPic_MKF_QEBDOS::LoadPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount || !reader) return nullptr;
  BeginPicture(picture, frame, static_cast<int32_t>(picture));
  if (fileKind == kMkfNothing) {
    Fail(kPicNotPicture, "this archive holds no pictures");
    return nullptr;
  }
  if (frame < 0) return nullptr;
  const bool oneFrame = fileKind == kMkfMap || fileKind == kMkfSingleSprites || fileKind == kMkfFullScreens;
  if (oneFrame && frame != 0) return nullptr;

  header->bmiHeader.biBitCount = 8;
  if (LoadPalette(picture) == 0) return nullptr;

  ClearFailure();
  EntryData entry = ReadEntryToMemory(*reader, picture, limits::kMaxDecodedEntry);
  if (!entry) {
    FailWithDetail(entry.tooLarge ? kPicTooLarge : kPicReadFailed, "the entry cannot be read");
    return nullptr;
  }
  PixelBuffer data = std::move(entry.data);
  uint32_t size = entry.length;
  if (packedEntries) {
    std::unique_ptr<uint8_t[]> unpacked;
    uint32_t unpackedSize = 0;
    ClearFailure();
    if (!UnpackSubfile(data.get(), size, unpacked, unpackedSize)) {
      FailWithDetail(kPicUnpackFailed, "the entry does not unpack");
      return nullptr;
    }
    data = std::move(unpacked);
    size = unpackedSize;
  }

  switch (fileKind) {
    case kMkfSingleSprites:
      if (size <= kSingleSpriteSkip) {
        Fail(kPicBadData, "single sprite entry holds no sprite");
        return nullptr;
      }
      return DecodeSprite(std::move(data), kSingleSpriteSkip, size);
    case kMkfTiles:
    case kMkfSpriteSets:
      return LoadSpriteSetFrame(std::move(data), size, frame);
    case kMkfFullScreens:
      return LoadFullScreen(data.get(), size);
    case kMkfAnimation:
      return LoadAnimationFrame(data.get(), size, frame);
    case kMkfMap:
      return LoadMap(picture, data.get(), size);
    case kMkfNothing:
      break;
  }
  return nullptr;
}

// Hands bytes [start, end) of the data to the sprite decoder of the codec
// table; the slice is moved to the front of the buffer it came in.
PixelBuffer CSoftStarPic_MKF_QEBDOS::DecodeSprite(PixelBuffer data, uint32_t start, uint32_t end) {
  const uint32_t length = end - start;
  if (start != 0) std::memmove(data.get(), data.get() + start, length);
  return DecodeBuffer(std::move(data), length, kFormatMkfSprite, 0, nullptr, nullptr);
}

PixelBuffer CSoftStarPic_MKF_QEBDOS::LoadSpriteSetFrame(PixelBuffer data, uint32_t size, int32_t frame) {
  const std::optional<MkfSpriteSet> set = MkfSpriteSet::Parse(data.get(), size);
  if (!set) {
    Fail(kPicBadData, "sprite table larger than the entry");
    return nullptr;
  }
  frameCount = set->Count();
  if (static_cast<uint32_t>(frame) >= set->Count()) return nullptr;
  uint32_t start = 0;
  uint32_t end = 0;
  if (!set->Range(static_cast<uint32_t>(frame), start, end)) {
    Fail(kPicBadData, "sprite range empty, reversed or beyond the entry");
    return nullptr;
  }
  const uint32_t count = frameCount;
  PixelBuffer pixels = DecodeSprite(std::move(data), start, end);
  frameCount = count;
  return pixels;
}

PixelBuffer CSoftStarPic_MKF_QEBDOS::LoadFullScreen(const uint8_t* data, uint32_t size) {
  PixelBuffer pixels = AllocatePixels(kMkfScreenBytes);  // cleared: a short entry is padded with index 0
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the picture");
    return nullptr;
  }
  std::memcpy(pixels.get(), data, std::min(size, kMkfScreenBytes));
  SetFrameSize(static_cast<int32_t>(kMkfScreenWidth), -static_cast<int32_t>(kMkfScreenHeight));
  return pixels;
}

PixelBuffer CSoftStarPic_MKF_QEBDOS::LoadAnimationFrame(const uint8_t* data, uint32_t size, int32_t frame) {
  const std::optional<MkfChunkTable> table = MkfChunkTable::Parse(data, size);
  if (!table) {
    Fail(kPicBadData, "chunk table larger than the entry");
    return nullptr;
  }
  frameCount = table->Count();
  if (static_cast<uint32_t>(frame) >= table->Count()) return nullptr;
  PixelBuffer canvas = AllocatePixels(kMkfScreenBytes);
  if (!canvas) {
    Fail(kPicOutOfMemory, "cannot allocate the canvas");
    return nullptr;
  }
  // Frame k is the canvas after the programs of frames 0 to k.
  for (uint32_t k = 0; k <= static_cast<uint32_t>(frame); ++k) {
    uint32_t start = 0;
    uint32_t end = 0;
    if (!table->Range(k, start, end)) {
      Fail(kPicBadData, "chunk " + std::to_string(k) + " reversed or beyond the entry");
      return nullptr;
    }
    if (start == end) continue;
    std::unique_ptr<uint8_t[]> program;
    uint32_t programSize = 0;
    ClearFailure();
    if (!UnpackSubfile(data + start, end - start, program, programSize)) {
      FailWithDetail(kPicUnpackFailed, "chunk " + std::to_string(k) + " does not unpack");
      return nullptr;
    }
    ApplyMkfDeltaProgram(program.get(), programSize, canvas.get());
  }
  const uint32_t count = frameCount;
  SetFrameSize(static_cast<int32_t>(kMkfScreenWidth), -static_cast<int32_t>(kMkfScreenHeight));
  frameCount = count;
  return canvas;
}

PixelBuffer CSoftStarPic_MKF_QEBDOS::LoadMap(uint32_t picture, const uint8_t* data, uint32_t size) {
  CSoftStarFile_MKF tiles;
  tiles.fileSystem = reader->fileSystem;
  ClearFailure();
  if (!tiles.Open((folder + kTileFileName).c_str(), FSO_READ)) {
    FailWithDetail(kPicNoSupportFile, "the tile archive GOP.mkf cannot be opened");
    return nullptr;
  }
  EntryData tileSet = ReadEntryToMemory(tiles, picture, limits::kMaxDecodedEntry);
  tiles.Close();
  if (!tileSet) {
    FailWithDetail(kPicNoSupportFile, "GOP.mkf has no readable entry " + std::to_string(picture));
    return nullptr;
  }
  PixelBuffer canvas = AllocatePixels(uint64_t{kMkfMapWidth} * kMkfMapHeight);
  if (!canvas) {
    Fail(kPicOutOfMemory, "cannot allocate the map");
    return nullptr;
  }
  if (!RenderMkfMap(data, size, tileSet.data.get(), tileSet.length, canvas.get())) {
    Fail(kPicBadData, "tile table larger than the GOP.mkf entry");
    return nullptr;
  }
  SetFrameSize(kMkfMapWidth, -kMkfMapHeight);
  return canvas;
}

}  // namespace zentrova
