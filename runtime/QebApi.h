// The binary interface of the DOS game's runtime library (QEB.DLL; libQEB.so
// here): the names and signatures of the exports the viewer binds by name.
// Plain declarations only, so that the viewer can include this header
// without linking anything of the library.
//
// Exports (C linkage, no name decoration):
//   unpak(block, destination) -> bytes written
//       The two-argument form. `block` starts at the 4-byte little-endian
//       uncompressed size field; the destination must hold that many bytes.
//       The source has no length: a damaged stream may read past its end.
//   unpak_bounded(block, blockLength, destination, destinationLength)
//       -> bytes written, or -1
//       The same decoder with both buffers bounded; it fails (-1) instead
//       of reading or writing outside them. The viewer calls this one.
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

}  // namespace zentrova::qeb
