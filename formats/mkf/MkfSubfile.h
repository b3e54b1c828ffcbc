// Unpacking of the compressed sub-files (and animation chunks) of the DOS
// game's MKF archives, which come in two forms:
//
//   YJ_1 form    begins with "YJ_1"; u32 uncompressed size at offset 4,
//                u32 compressed size at offset 8 (formats/mkf/Yj1.h). Expanded
//                by the viewer's own decompressor.
//   DOS form     u32 uncompressed size, then the adaptive-Huffman stream of
//                the game's runtime library (runtime/Unpak.h), expanded by
//                that library, loaded on first need (QebRuntime.h).
//
// The size field of either form drives an allocation, so a size of 0 or one
// beyond 20 MiB (limits::kMaxDecodedEntry) is refused before anything is
// allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace zentrova {

// Expands the bytes of a compressed sub-file into a new, cleared buffer of
// the size its header declares. True when the data decoded to exactly that
// size. False (reason recorded through ReportFailure) for no
// data, a compressed size beyond the data, a refused size, a damaged
// stream, or a DOS-form stream when the runtime library or its decompressor
// cannot be bound. `out` and `outSize` are set only on success.
bool UnpackMkfSubfile(std::span<const uint8_t> data, std::unique_ptr<uint8_t[]>& out, uint32_t& outSize);

}  // namespace zentrova
