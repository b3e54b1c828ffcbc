// The hex maps of the YinJie and KouMei games (LsHexMap.h).
#include "formats/koei/LsHexMap.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "formats/koei/LsPicKouMei.h"
#include "formats/koei/LsPicYinJie.h"
#include "platform/PathResolver.h"

namespace zentrova {

namespace {

constexpr const char* kName = "KOEI hex map";

// Searching resumes just after the inserted text, so text inside `to` is never matched again. For
// example, "hexzmap.r3" with "map" to "chp" gives "hexzchp.r3", and "mmap.r3" with ".r3" to
// "BGPL.r3" gives "mmapBGPL.r3".
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Tile bytes and bits per pixel of a map file.
uint32_t TileBytes(bool e2) { return e2 ? 256 : 128; }
// Must agree with TileBytes: a 16 x 16 tile at 4 bits is 16 x 16 x 4 / 8 = 128 bytes, and at 8
// bits it is 256.
uint16_t TileBits(bool e2) { return e2 ? 8 : 4; }

// One tile picture of the table: its index, bits, tile count, and where
// its tiles go (store, first tile).
struct TileBand {
  // Index of the picture in the tile file.
  uint32_t picture;
  // The bit count the picture's header must show.
  uint16_t bits;
  // Number of 16-row tiles in the picture, so its height must be tileCount x 16 rows.
  uint32_t tileCount;
  // Every (store, first tile) pair receives the same pixels, so one picture can fill several
  // places: picture 0 of hexzmap.r3 goes to both stores, and picture 0 of hexzmap.e2 goes to all
  // five groups.
  std::vector<std::pair<std::vector<uint8_t>*, uint32_t>> to;
};

}  // namespace

// The first-letter tests run first, so a name starting with p, s or m is never HexB. A name
// shorter than four letters that starts with anything else, the empty name included, falls to
// HexZ.
HexMapKind HexMapKindOf(std::string_view fileName) {
  const std::string lower = platform::ToLowerAscii(fileName);
  if (!lower.empty()) {
    if (lower[0] == 'p') return HexMapKind::PMap;
    if (lower[0] == 's') return HexMapKind::SMap;
    if (lower[0] == 'm') return HexMapKind::MMap;
  }
  return lower.size() >= 4 && lower[3] == 'b' ? HexMapKind::HexB : HexMapKind::HexZ;
}

// Only the last character is tested, so any name ending in '2' counts as an ".e2" name.
bool IsHexMapE2(std::string_view fileName) { return !fileName.empty() && fileName.back() == '2'; }

std::string HexMapTileFileName(std::string_view fileName) {
  std::string lower = platform::ToLowerAscii(fileName);
  switch (HexMapKindOf(lower)) {
    case HexMapKind::PMap:
    case HexMapKind::SMap:
    case HexMapKind::MMap:
      lower = ReplaceAll(std::move(lower), ".r3", "BGPL.r3");
      // Indexing is within bounds here: these three kinds are only chosen for a name with a first
      // letter.
      if (lower[0] == 'p') lower[0] = 's';
      return lower;
    case HexMapKind::HexB:
    case HexMapKind::HexZ:
      break;
  }
  return ReplaceAll(std::move(lower), "map", "chp");
}

// The grid is reset first, so every failing return leaves all four fields 0. HexB and MMap match
// exact sizes only. HexZ reads C and R from its own header bytes and checks the size against them
// with integer division.
int32_t HexMapGridOf(HexMapKind kind, bool e2, const uint8_t* entry, uint64_t size, HexMapGrid& grid) {
  grid = HexMapGrid{};
  switch (kind) {
    case HexMapKind::HexB:
      if (size == 230) grid = {46, 5, 0, 0};
      if (size == 528) grid = {66, 8, 0, 0};
      break;
    case HexMapKind::MMap:
      if (size == 9504) grid = {96, 96, 0, 0};
      if (size == 8316) grid = {72, 112, 0, 0};
      if (size == 10890) grid = {120, 88, 0, 0};
      if (size == 14784) grid = {112, 128, 0, 0};
      break;
    case HexMapKind::SMap:
    case HexMapKind::PMap:
      // Any size that holds the 640 cells.
      if (size >= 32 * 20) grid = {32, 20, 0, 0};
      break;
    case HexMapKind::HexZ:
      // The size check comes before the header bytes are read.
      if (e2 && size >= 3) {
        const uint64_t cells = uint64_t{entry[1]} * entry[2];
        // For example, C = 40 and R = 30 give 1,200 cells, and a size of 10 x 1200 / 9 + 3 =
        // 1,336. The .r3 form gives 5 x 1200 / 4 + 2 = 1,502.
        if (size == 10 * cells / 9 + 3) {
          // The group is tested only after the size fits. An out-of-range group in an entry of the
          // wrong size therefore gives not-a-picture, not bad data.
          if (entry[0] >= kHexMapGroups) return kPicBadData;
          grid = {entry[1], entry[2], 3, entry[0]};
        }
      } else if (!e2 && size >= 2) {
        const uint64_t cells = uint64_t{entry[0]} * entry[1];
        if (size == 5 * cells / 4 + 2) grid = {entry[0], entry[1], 2, 0};
      }
      break;
  }
  // A HexZ header with 0 columns or 0 rows matches its size formula but still ends here as
  // not-a-picture.
  if (grid.columns == 0 || grid.rows == 0) return kPicNotPicture;
  return kPicOk;
}

int CLSPic_HexMap::Init(CAbstractFile* supportFile) {
  // Stops when an earlier step has already recorded a failure.
  if (errorCode != kPicOk) return 0;
  pictureCount = reader ? reader->GetEntryCount() : 0;
  if (!LoadTiles(supportFile)) {
    // The stores are emptied on failure, so LoadPicture's empty-tiles check reports the missing
    // tile file.
    tiles.clear();
    tilesB.clear();
    tilesBPictures.clear();
    return 0;
  }
  return 1;
}

// The tile file is opened as its own picture object. Its picture count is checked, and only then
// is each band's pixel block copied into its destinations. The header of each tile picture is read
// into this map's own header.
bool CLSPic_HexMap::LoadTiles(CAbstractFile* supportFile) {
  const HexMapKind kind = HexMapKindOf(fileName);
  const bool e2 = IsHexMapE2(fileName);
  const std::string tileName = HexMapTileFileName(fileName);

  std::unique_ptr<CLSPicRaw8> source;
  if (e2) {
    source = std::make_unique<CLSPicRaw8_KouMei>();
  } else {
    source = std::make_unique<CLSPicRaw8_YinJie>();
  }
  source->CreateReader();
  // The tile reader shares the map reader's file system, so the path folder + tileName is looked
  // up where the map itself was opened.
  if (reader && source->reader) source->reader->fileSystem = reader->fileSystem;
  const std::string path = folder + tileName;
  if (source->OpenFile(path.c_str()) == 0 || source->Init(supportFile) == 0) {
    std::string why = source->errorDetail.what.empty() ? std::string() : ": " + source->errorDetail.what;
    Fail(kPicNoSupportFile, "the tile file " + tileName + " could not be opened" + why);
    return false;
  }

  const uint32_t tileBytes = TileBytes(e2);
  // Zero-filled stores: 65,536 bytes hold 512 tiles of 128 bytes for ".r3". 327,680 bytes hold 5
  // groups of 256 tiles of 256 bytes for ".e2".
  tiles.assign(e2 ? kHexMapStoreE2 : kHexMapStoreR3, 0);
  tilesB.clear();
  tilesBPictures.clear();
  uint32_t expected = 1;
  std::vector<TileBand> bands;
  switch (kind) {
    case HexMapKind::HexB:
      bands.push_back({0, 4, 224, {{&tiles, 0}}});
      break;
    case HexMapKind::MMap:
      bands.push_back({0, 4, 255, {{&tiles, 0}}});
      break;
    case HexMapKind::SMap:
      expected = 2;
      bands.push_back({0, 4, 212, {{&tiles, 0}}});
      break;
    case HexMapKind::PMap:
      expected = 2;
      bands.push_back({1, 4, 242, {{&tiles, 0}}});
      break;
    case HexMapKind::HexZ:
      if (e2) {
        expected = 6;
        TileBand shared{0, 8, 66, {}};
        for (uint32_t g = 0; g < kHexMapGroups; ++g) shared.to.emplace_back(&tiles, g * 256);
        bands.push_back(shared);
        // Group k-1 begins at tile (k-1) x 256. Its 66 shared tiles plus these 190 fill all 256.
        // For k = 5, tile 1090 x 256 = 279,040 bytes plus 48,640 ends exactly at 327,680.
        for (uint32_t k = 1; k <= kHexMapGroups; ++k) bands.push_back({k, 8, 190, {{&tiles, (k - 1) * 256 + 66}}});
      } else {
        expected = 3;
        // tilesB gets room only for hexzmap.r3 and stays empty for every other kind.
        tilesB.assign(kHexMapStoreR3, 0);
        bands.push_back({0, 4, 80, {{&tiles, 0}, {&tilesB, 0}}});
        bands.push_back({1, 4, 174, {{&tiles, 80}}});
        bands.push_back({2, 4, 175, {{&tilesB, 80}}});
        tilesBPictures.insert(kHexMapSecondSet.begin(), kHexMapSecondSet.end());
      }
      break;
  }
  TraceField(kName, 0, "tile pictures", source->GetPictureCount());
  // The count is checked before any picture is decoded.
  if (source->GetPictureCount() != expected) {
    Fail(kPicNoSupportFile, "the tile file " + tileName + " holds " + std::to_string(source->GetPictureCount()) +
                                " pictures, not " + std::to_string(expected));
    return false;
  }
  for (const TileBand& band : bands) {
    PixelBuffer pixels = source->LoadPicture(band.picture, 0);
    const std::string which = "tile picture " + std::to_string(band.picture) + " of " + tileName;
    if (!pixels || source->GetBitmapInfo(band.picture, 0, *header) == 0) {
      Fail(kPicReadFailed, which + " could not be read: " + source->errorDetail.what);
      return false;
    }
    const BITMAPINFOHEADER& h = header->bmiHeader;
    const auto rows = static_cast<int64_t>(band.tileCount) * kHexMapTile;
    // The height must be negative, that is top-down, and exactly the band's rows; 224 tiles, for
    // example, require -3,584.
    if (h.biWidth != static_cast<int32_t>(kHexMapTile) || h.biBitCount != band.bits || h.biHeight != -rows ||
        band.bits != TileBits(e2)) {
      Fail(kPicReadFailed, which + " is " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) + " at " +
                               std::to_string(h.biBitCount) + " bits, not 16 x " + std::to_string(-rows) + " at " +
                               std::to_string(band.bits));
      return false;
    }
    const uint64_t bytes = uint64_t{band.tileCount} * tileBytes;
    for (const auto& [store, first] : band.to) {
      const uint64_t at = uint64_t{first} * tileBytes;
      // The store's size bounds each copy. For example, a hexbmap band of 224 x 128 = 28,672 bytes
      // from tile 0 fits the 65,536-byte store.
      if (!limits::RangeFits(at, bytes, store->size())) {
        Fail(kPicReadFailed, which + " does not fit the tile store");
        return false;
      }
      // The band's rows, top first, are copied as one block, so each run of tileBytes bytes
      // becomes one tile.
      std::memcpy(store->data() + at, pixels.get(), bytes);
    }
  }
  return true;
}

// Reads the entry, derives its grid, and picks the tile store. Each cell byte then copies the 16
// rows of its tile into place, cells row by row from grid.cellsAt.
PixelBuffer CLSPic_HexMap::LoadPicture(uint32_t picture, int32_t frame) {
  if (picture >= pictureCount || !reader || !reader->IsOpen()) return nullptr;
  BeginPicture(picture, frame, static_cast<int32_t>(picture));
  if (frame != 0) {
    Fail(kPicBadData, "a hex map has one frame");
    return nullptr;
  }
  if (tiles.empty()) {
    Fail(kPicNoSupportFile, "the map's tiles were not loaded");
    return nullptr;
  }
  EntryData entry = ReadEntryToMemory(*reader, picture, limits::kMaxDecodedEntry);
  if (!entry) {
    Fail(entry.tooLarge ? kPicTooLarge : kPicReadFailed, "entry " + std::to_string(picture) + " could not be read");
    return nullptr;
  }
  const HexMapKind kind = HexMapKindOf(fileName);
  const bool e2 = IsHexMapE2(fileName);
  HexMapGrid grid;
  const int32_t code = HexMapGridOf(kind, e2, entry.data.get(), entry.length, grid);
  TraceField(kName, 0, "columns", grid.columns);
  TraceField(kName, 0, "rows", grid.rows);
  if (code != kPicOk) {
    // kPicBadData comes only from the group test, so entry.data[0] is the group byte here.
    Fail(code, code == kPicBadData
                   ? "the map names tile group " + std::to_string(entry.data[0]) + " of 5"
                   : "a map entry of " + std::to_string(entry.length) + " bytes fits no grid of its kind");
    return nullptr;
  }

  const uint32_t tileBytes = TileBytes(e2);
  const uint16_t bits = TileBits(e2);
  const uint8_t* base = tiles.data();
  if (e2) {
    // A cell byte names at most tile 255, so every tile read stays inside the chosen group's
    // 65,536 bytes.
    base += uint64_t{grid.group} * kHexMapGroupBytes;
  } else if (tilesBPictures.count(picture) != 0 && tilesB.size() == kHexMapStoreR3) {
    base = tilesB.data();
  }
  // 8 bytes per tile row at 4 bits, 16 at 8 bits.
  const uint32_t tileRow = kHexMapTile * bits / 8;
  // For example, 46 columns at 4 bits give 368 bytes per picture row. Every picture row is C x 8
  // or C x 16 bytes, already a multiple of four.
  const uint64_t rowBytes = uint64_t{grid.columns} * tileRow;
  // rowBytes x R x 16 is the same as C x R x tileBytes, because tileRow x 16 = tileBytes.
  PixelBuffer pixels = AllocatePixels(uint64_t{grid.columns} * grid.rows * tileBytes);
  if (!pixels) {
    Fail(kPicOutOfMemory, "cannot allocate the map");
    return nullptr;
  }
  const uint8_t* cell = entry.data.get() + grid.cellsAt;
  for (uint32_t r = 0; r < grid.rows; ++r) {
    for (uint32_t c = 0; c < grid.columns; ++c) {
      const uint8_t* tile = base + uint64_t{*cell++} * tileBytes;
      for (uint32_t y = 0; y < kHexMapTile; ++y) {
        // Tile row y of cell (r, c) lands on picture row r x 16 + y, at byte c x tileRow.
        std::memcpy(pixels.get() + (uint64_t{r} * kHexMapTile + y) * rowBytes + uint64_t{c} * tileRow,
                    tile + uint64_t{y} * tileRow, tileRow);
      }
    }
  }
  header->bmiHeader.biBitCount = bits;
  // The negative height marks the rows as top-down, the order they were written in.
  SetFrameSize(static_cast<int32_t>(grid.columns * kHexMapTile), -static_cast<int32_t>(grid.rows * kHexMapTile));
  return pixels;
}

}  // namespace zentrova
