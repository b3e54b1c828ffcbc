// The binary interface of the DOS game's runtime library (QEB.DLL; libQEB.so
// here): the names and signatures of the exports the viewer binds by name.
// Plain declarations only, so that the viewer can include this header
// without linking anything of the library.
//
// Exports (C linkage, no name decoration):
//   unpak(block, destination) -> bytes written
//       The documented export, which every build of the library has. The
//       two-argument form: `block` starts at the 4-byte little-endian
//       uncompressed size field; the destination must hold that many bytes,
//       and the decoder writes no more than that. The source has no length:
//       a damaged stream may be read past its end, though never further
//       than UnpakMaxBlockRead (below).
//   unpak_bounded(block, blockLength, destination, destinationLength)
//       -> bytes written, or -1
//       The same decoder with both buffers bounded; it fails (-1) instead
//       of reading or writing outside them. Only this project's build of
//       the library has it; the viewer calls it when it is there.
//   paksize(block) -> the size field shifted right by one bit.
#pragma once

#include <cstdint>

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define QEB_CALL __stdcall  // the callee removes its arguments
#else
#define QEB_CALL
#endif

namespace zentrova::qeb {

// Base name of the library: the platform's file name is made from it
// ("QEB.DLL" on Windows, "libQEB.so" here).
inline constexpr const char* kLibraryBaseName = "QEB";

inline constexpr const char* kUnpakExport = "unpak";
inline constexpr const char* kUnpakBoundedExport = "unpak_bounded";
inline constexpr const char* kPakSizeExport = "paksize";

using UnpakFn = int32_t(QEB_CALL*)(const void* block, void* destination);
using UnpakBoundedFn = int32_t(QEB_CALL*)(const void* block, uint32_t blockLength, void* destination,
                                          uint32_t destinationLength);
using PakSizeFn = uint32_t(QEB_CALL*)(const void* block);

// The most bytes of a block (size field included) that `unpak` reads for a
// declared size of n bytes, however damaged the stream: 4 + 3n + 16.
//
// Every symbol either writes output, ends the stream or fails, and the
// decoder stops once n bytes are written, so a stream is read for at most
// n literals (one code each) or matches of 3 bytes and more (a code and a
// 14-bit position each), plus one last symbol. A code is at most 21 bits:
// the tree keeps the sibling property with every leaf counting at least 1,
// so a leaf at depth d needs a root count of at least Fibonacci(d + 2),
// and the root never passes 0x8000 < Fibonacci(24). That is at most
// 21n + 35 bits, under 3n + 5 bytes; the rest covers the 8-bit lookahead
// of a position and a reader that fetches whole words.
inline constexpr uint64_t UnpakMaxBlockRead(uint32_t declaredSize) { return 4 + 3 * uint64_t{declaredSize} + 16; }

}  // namespace zentrova::qeb
