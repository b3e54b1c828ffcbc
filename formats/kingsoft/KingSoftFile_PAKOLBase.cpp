// The index of the online games' PAK packages (layout in
// KingSoftFile_PAKOLBase.h).
#include "formats/kingsoft/KingSoftFile_PAKOLBase.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "file/FileRead.h"

namespace zentrova {

namespace {

// Name under which every failure and traced field of Open is reported.
constexpr const char* kName = "KingSoft PAK (online)";
// The header is the 4-byte signature, then the u32 entry count and the u32 index position.
constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kRecordBytes = 16;

}  // namespace

bool CKingSoftFile_PAKOLBase::Open(const char* path, uint32_t flags) {
  if (!OpenPackageFile(path, flags)) return false;
  // Each refusal reports the failure at a file offset and closes the package, so Open never
  // returns false with the file left open.
  auto refuse = [this](uint64_t offset, const std::string& what) {
    ReportFailureAt(kName, offset, what);
    Close();
    return false;
  };

  try {
    uint8_t head[kHeaderBytes];
    if (!TryReadExactAt(*file, 0, head, kHeaderBytes)) return refuse(0, "file shorter than its header");
    if (std::memcmp(head, "PACK", 4) != 0) return refuse(0, "no \"PACK\" signature");
    const uint32_t count = LoadU32le(head, 4);
    const uint32_t indexAt = LoadU32le(head, 8);
    TraceField(kName, 4, "entries", count);
    TraceField(kName, 8, "index position", indexAt);
    const uint64_t fileSize = file->GetSize64();
    // Checked before the blocks are allocated, so AllocateBlocks is only asked about records that
    // start inside the file.
    if (indexAt > fileSize) return refuse(8, "index position " + std::to_string(indexAt) + " beyond the file");
    if (!AllocateBlocks(count, kRecordBytes, indexAt)) {
      return refuse(
          4, std::to_string(count) + " index records do not fit in the file after position " + std::to_string(indexAt));
    }

    // The byte count is formed in 64 bits, because count times 16 can exceed 32 bits.
    const std::vector<uint8_t> index = ReadBytesAt(*file, indexAt, uint64_t{count} * kRecordBytes);
    ByteReader in(index, indexAt);
    for (CFileBaseBlock_Compressed& block : blocks) {
      in.skip(4);  // identifier
      block.offset = in.u32le();
      block.unpackedSize = in.u32le();
      // The stored size keeps the whole packed field; the derived reader splits it into size and
      // method.
      block.storedSize = in.u32le();
    }
    // A stable sort, so entries that share a data offset stay in index order.
    std::stable_sort(
        blocks.begin(), blocks.end(),
        [](const CFileBaseBlock_Compressed& a, const CFileBaseBlock_Compressed& b) { return a.offset < b.offset; });
    return true;
  } catch (const DataError& error) {
    return refuse(error.offset(), error.what());
  }
}

}  // namespace zentrova
