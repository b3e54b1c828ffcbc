// The picture source of the DOS game's MKF archives.
#include "formats/mkf/SoftStarPic_MKF_QEBDOS.h"

#include <algorithm>
#include <string>

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileSystem.h"
#include "formats/mkf/MkfDeltaProgram.h"
#include "formats/mkf/MkfMap.h"
#include "formats/mkf/MkfPalette.h"
#include "formats/mkf/MkfSpriteSet.h"
#include "formats/mkf/MkfSubfile.h"
#include "formats/mkf/SoftStarFile_MKF.h"
#include "picture/FormatId.h"

namespace zentrova {

namespace {

// File name of the tile archive that LoadMap opens in the archive's own folder. The map numbered n
// takes its tiles from entry n of this archive.
constexpr const char* kTileFileName = "GOP.mkf";
// A single-sprite entry starts with four bytes the viewer skips.
constexpr uint32_t kSingleSpriteSkip = 4;

}  // namespace

// Makes the MKF reader only when none exists, so a reader that is already set is kept.
void CSoftStarPic_MKF_QEBDOS::CreateReader() {
  if (!reader) reader = std::make_unique<CSoftStarFile_MKF>();
}

// Clearing the kept animation drops the previous archive's entry data and canvas. Without this,
// picture numbers that start again in the new archive could match the old `picture` and reuse the
// wrong canvas.
int CSoftStarPic_MKF_QEBDOS::Open(const char* path) {
  animation_ = AnimationState{};
  return CSoftStarPic_MKFBase::Open(path);
}

int CSoftStarPic_MKF_QEBDOS::Close() {
  animation_ = AnimationState{};
  return CSoftStarPic_MKFBase::Close();
}

// Does nothing and returns 0 when opening already failed. Otherwise there is one picture per
// reader entry, and the kind and packed flag come only from the file name.
int CSoftStarPic_MKF_QEBDOS::Init(CAbstractFile*) {
  if (errorCode != kPicOk) return 0;
  pictureCount = reader ? reader->GetEntryCount() : 0;
  const MkfFileClass fileClass = ClassifyMkfFile(fileName);
  fileKind = fileClass.kind;
  packedEntries = fileClass.packedEntries;
  animation_ = AnimationState{};
  return 1;
}

bool CSoftStarPic_MKF_QEBDOS::IsAnimation(uint32_t picture) {
  return fileKind == kMkfAnimation && picture < pictureCount;
}

// A null pointer becomes an empty span, so UnpackMkfSubfile sees zero bytes and no span is ever
// built from null with a nonzero length.
bool CSoftStarPic_MKF_QEBDOS::UnpackSubfile(const uint8_t* data, uint32_t available, std::unique_ptr<uint8_t[]>& out,
                                            uint32_t& outSize) {
  if (data == nullptr) return UnpackMkfSubfile({}, out, outSize);
  return UnpackMkfSubfile(std::span<const uint8_t>(data, available), out, outSize);
}

// Support files such as the palette archive are opened through the same file system as the archive
// itself. The default file system is used when the reader has none.
CFileSystem& CSoftStarPic_MKF_QEBDOS::Files() {
  return reader && reader->fileSystem != nullptr ? *reader->fileSystem : DefaultFileSystem();
}

// When a lower-level failure has been recorded since the caller's ClearFailure, its text replaces
// the detail, so the message names the underlying cause rather than only `what`.
void CSoftStarPic_MKF_QEBDOS::FailWithDetail(int32_t code, std::string_view what) {
  Fail(code, what);
  if (!LastFailure().empty()) errorDetail = LastFailure();
}

// ClearFailure comes first so that FailWithDetail can only pick up a failure recorded by this
// palette load. The colours go straight into the header's colour table.
int CSoftStarPic_MKF_QEBDOS::LoadPalette(uint32_t picture) {
  ClearFailure();
  const uint32_t number = MkfPaletteNumber(fileKind, picture);
  if (LoadMkfPalette(Files(), folder + kMkfPaletteFileName, number, header->bmiColors) != MkfPaletteResult::kOk) {
    FailWithDetail(kPicPaletteFailed, "the palette file cannot be read");
    return 0;
  }
  return 1;
}

// A damaged entry is refused with the archive's own reason before any read is tried. The cast
// yields null for any other reader type, and then this check is skipped. Reads beyond
// limits::kMaxDecodedEntry come back marked tooLarge and give kPicTooLarge.
PixelBuffer CSoftStarPic_MKF_QEBDOS::ReadEntry(uint32_t picture, uint32_t& size) {
  if (const auto* archive = dynamic_cast<const CSoftStarFile_MKF*>(reader.get())) {
    const std::string fault = archive->EntryFault(picture);
    if (!fault.empty()) {
      Fail(kPicReadFailed, fault);
      return nullptr;
    }
  }
  ClearFailure();
  EntryData entry = ReadEntryToMemory(*reader, picture, limits::kMaxDecodedEntry);
  if (!entry) {
    FailWithDetail(entry.tooLarge ? kPicTooLarge : kPicReadFailed, "the entry cannot be read");
    return nullptr;
  }
  size = entry.length;
  return std::move(entry.data);
}

// The order matters: range check, then BeginPicture, then the kind and frame checks, then the
// palette, and only then the entry data. A negative frame, or a frame other than 0 for a one-frame
// kind, returns null without setting a code.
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
  // Animations skip ReadEntry here because PrepareAnimation reads the entry itself and keeps it
  // between frames.
  if (fileKind == kMkfAnimation) return LoadAnimationFrame(picture, frame);

  uint32_t size = 0;
  PixelBuffer data = ReadEntry(picture, size);
  if (!data) return nullptr;
  // For packed kinds the expanded buffer replaces the read one, and everything below sees only the
  // unpacked bytes and their size.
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
      // At least one byte must follow the four skipped ones. An entry of 4 bytes is refused, and
      // one of 10 bytes hands bytes 4 to 9 (6 bytes) to the decoder.
      if (size <= kSingleSpriteSkip) {
        Fail(kPicBadData, "single sprite entry holds no sprite");
        return nullptr;
      }
      return DecodeSprite(std::move(data), size, kSingleSpriteSkip, size);
    case kMkfTiles:
    case kMkfSpriteSets:
      return LoadSpriteSetFrame(std::move(data), size, frame);
    case kMkfFullScreens:
      return LoadFullScreen(std::span<const uint8_t>(data.get(), size));
    case kMkfMap:
      return LoadMap(picture, std::span<const uint8_t>(data.get(), size));
    // Never reached for these kinds: animations return above, and archives that hold nothing fail
    // before any read.
    case kMkfAnimation:
    case kMkfNothing:
      break;
  }
  return nullptr;
}

// Hands bytes [start, end) of the data (`size` bytes) to the sprite decoder
// of the codec table; the slice is moved to the front of the buffer it came
// in.
PixelBuffer CSoftStarPic_MKF_QEBDOS::DecodeSprite(PixelBuffer data, uint32_t size, uint32_t start, uint32_t end) {
  // For a sprite-set slice with start 4 and end 10, the 6 bytes move to offsets 0 to 5 and
  // DecodeBuffer is told size 6. Bytes after the slice are left in the buffer but not counted.
  const std::span<uint8_t> bytes(data.get(), size);
  const std::span<uint8_t> sprite = bytes.subspan(start, end - start);
  // A forward std::copy is allowed here because the destination starts before the slice.
  if (start != 0) std::copy(sprite.begin(), sprite.end(), bytes.begin());
  return DecodeBuffer(std::move(data), static_cast<uint32_t>(sprite.size()), kFormatMkfSprite, 0, nullptr, nullptr);
}

// frameCount is set before the frame check, so a request for a frame that does not exist still
// reports how many there are. The count is saved and restored around DecodeSprite so that it stays
// the sprite table's count.
PixelBuffer CSoftStarPic_MKF_QEBDOS::LoadSpriteSetFrame(PixelBuffer data, uint32_t size, int32_t frame) {
  const std::optional<MkfSpriteSet> set = MkfSpriteSet::Parse(std::span<const uint8_t>(data.get(), size));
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
  PixelBuffer pixels = DecodeSprite(std::move(data), size, start, end);
  frameCount = count;
  return pixels;
}

PixelBuffer CSoftStarPic_MKF_QEBDOS::LoadFullScreen(std::span<const uint8_t> data) {
  PixelBuffer pixels = AllocatePixels(kMkfScreenBytes);  // cleared: a short entry is padded with index 0
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the picture");
    return nullptr;
  }
  // At most one screen is copied. Longer entries are cut to the screen size, and shorter ones
  // leave the cleared tail at index 0.
  const std::span<const uint8_t> shown = data.first(std::min<size_t>(data.size(), kMkfScreenBytes));
  std::copy(shown.begin(), shown.end(), pixels.get());
  // The negative height marks the rows as top-down.
  SetFrameSize(static_cast<int32_t>(kMkfScreenWidth), -static_cast<int32_t>(kMkfScreenHeight));
  return pixels;
}

// Nothing is reread when the same animation is already held with its table. Otherwise the old
// state is dropped first, so a failed prepare leaves nothing kept, and the new state is moved in
// only once it is complete.
bool CSoftStarPic_MKF_QEBDOS::PrepareAnimation(uint32_t picture) {
  if (animation_.picture == static_cast<int64_t>(picture) && animation_.table) return true;
  animation_ = AnimationState{};
  AnimationState next;
  next.entry = ReadEntry(picture, next.entrySize);
  if (!next.entry) return false;
  // The table refers to the entry's bytes, which stay where they are when
  // the state is moved.
  next.table = MkfChunkTable::Parse(std::span<const uint8_t>(next.entry.get(), next.entrySize));
  if (!next.table) {
    Fail(kPicBadData, "chunk table larger than the entry");
    return false;
  }
  next.canvas = AllocatePixels(kMkfScreenBytes);  // cleared to index 0
  if (!next.canvas) {
    Fail(kPicOutOfMemory, "cannot allocate the canvas");
    return false;
  }
  next.picture = picture;
  animation_ = std::move(next);
  return true;
}

// frameCount comes from the chunk table before the frame check, as for sprite sets.
PixelBuffer CSoftStarPic_MKF_QEBDOS::LoadAnimationFrame(uint32_t picture, int32_t frame) {
  if (!PrepareAnimation(picture)) return nullptr;
  AnimationState& state = animation_;
  const MkfChunkTable& table = *state.table;
  frameCount = table.Count();
  if (static_cast<uint32_t>(frame) >= table.Count()) return nullptr;

  // Frame k is the canvas after the programs of frames 0 to k: go on from
  // the kept canvas, or start again from the cleared one for an earlier
  // frame.
  const std::span<uint8_t> canvas(state.canvas.get(), kMkfScreenBytes);
  // Example: with frame 5 kept, asking for frame 7 applies chunks 6 and 7, while asking for frame
  // 3 clears the canvas and applies chunks 0 to 3.
  if (state.frame > frame) {
    std::fill(canvas.begin(), canvas.end(), uint8_t{0});
    state.frame = -1;
  }
  const std::span<const uint8_t> entry(state.entry.get(), state.entrySize);
  while (state.frame < frame) {
    const auto k = static_cast<uint32_t>(state.frame + 1);
    uint32_t start = 0;
    uint32_t end = 0;
    // On any failure, state.frame stays at the last frame fully applied, so the kept canvas still
    // matches it for the next call.
    if (!table.Range(k, start, end)) {
      Fail(kPicBadData, "chunk " + std::to_string(k) + " reversed, inside the table or beyond the entry");
      return nullptr;
    }
    // An empty chunk runs no program: its frame repeats the previous canvas but still counts as a
    // frame.
    if (start != end) {
      std::unique_ptr<uint8_t[]> program;
      uint32_t programSize = 0;
      ClearFailure();
      const std::span<const uint8_t> chunk = entry.subspan(start, end - start);
      if (!UnpackSubfile(chunk.data(), static_cast<uint32_t>(chunk.size()), program, programSize)) {
        FailWithDetail(kPicUnpackFailed, "chunk " + std::to_string(k) + " does not unpack");
        return nullptr;
      }
      ApplyMkfDeltaProgram(std::span<const uint8_t>(program.get(), programSize), canvas);
      ++deltaProgramsApplied;
    }
    state.frame = k;
  }

  // The caller gets a copy, so the kept canvas stays intact for the next frame.
  PixelBuffer pixels = AllocatePixels(kMkfScreenBytes);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the picture");
    return nullptr;
  }
  std::copy(canvas.begin(), canvas.end(), pixels.get());
  const uint32_t count = frameCount;
  SetFrameSize(static_cast<int32_t>(kMkfScreenWidth), -static_cast<int32_t>(kMkfScreenHeight));
  frameCount = count;
  return pixels;
}

// The tile archive is opened as a separate, temporary reader on the same file system. Its fault
// text is taken before Close, and Close comes before the result check, so the archive is closed on
// every path.
PixelBuffer CSoftStarPic_MKF_QEBDOS::LoadMap(uint32_t picture, std::span<const uint8_t> data) {
  CSoftStarFile_MKF tiles;
  tiles.fileSystem = reader->fileSystem;
  ClearFailure();
  if (!tiles.Open((folder + kTileFileName).c_str(), FSO_READ)) {
    FailWithDetail(kPicNoSupportFile, "the tile archive GOP.mkf cannot be opened");
    return nullptr;
  }
  const std::string fault = tiles.EntryFault(picture);
  EntryData tileSet = ReadEntryToMemory(tiles, picture, limits::kMaxDecodedEntry);
  tiles.Close();
  if (!tileSet) {
    FailWithDetail(kPicNoSupportFile,
                   "GOP.mkf has no readable entry " + std::to_string(picture) + (fault.empty() ? "" : ": " + fault));
    return nullptr;
  }
  // Width times height is computed in 64 bits before allocating.
  const uint64_t canvasBytes = uint64_t{kMkfMapWidth} * kMkfMapHeight;
  PixelBuffer canvas = AllocatePixels(canvasBytes);
  if (!canvas) {
    Fail(kPicOutOfMemory, "cannot allocate the map");
    return nullptr;
  }
  // RenderMkfMap fails only when the tile table does not fit in the tile entry. That case gets
  // kPicBadData.
  if (!RenderMkfMap(data, std::span<const uint8_t>(tileSet.data.get(), tileSet.length),
                    std::span<uint8_t>(canvas.get(), static_cast<size_t>(canvasBytes)))) {
    Fail(kPicBadData, "tile table larger than the GOP.mkf entry");
    return nullptr;
  }
  SetFrameSize(kMkfMapWidth, -kMkfMapHeight);
  return canvas;
}

}  // namespace zentrova
