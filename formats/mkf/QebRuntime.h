// The viewer's binding of the DOS game's runtime library (QEB.DLL,
// libQEB.so here), whose decompressor expands the compressed MKF sub-files
// that are not in YJ_1 form.
//
// The library is looked for in the program's own folder only, by its
// platform file name, and loaded on first need: the first call of
// QebUnpak (or QebRuntimeAvailable) in the process. The attempt is made
// once; a missing library or export is not reported then, it only makes
// every later QebUnpak fail. Once loaded, the library stays loaded until
// the process ends. The functions here may be called from any thread.
//
// The library must export `unpak`, its documented decompressor
// (runtime/QebApi.h); a library without it is not bound. When it also
// exports `unpak_bounded`, which takes the lengths of both buffers, that
// one is called. Otherwise `unpak` is called with a destination of the
// block's size field, which is as far as it writes; since it takes no
// source length, a block shorter than the most it may read of a damaged
// stream (qeb::UnpakMaxBlockRead) is first copied into a zero-padded
// buffer of that length.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zentrova {

// "libQEB.so": the library's file name on this platform.
std::string QebLibraryFileName();
// Where the library is loaded from: the program's folder plus the file name
// (or the path set by the test seam below).
std::string QebLibraryPath();

// Binds the library when that has not been tried yet; true when its
// decompressor can be called.
bool QebRuntimeAvailable();
// True when the bound library has the bounded export (binds first).
bool QebRuntimeBounded();
// Why the binding failed ("" when it succeeded or was not tried yet).
std::string QebRuntimeError();

// Expands a compressed block (its 4-byte size field included) into the
// destination through the library. The library's result (bytes written,
// -1 when the stream is damaged or the destination is smaller than the
// size field), or nothing when the library or its export is missing.
std::optional<int32_t> QebUnpak(std::span<const uint8_t> block, std::span<uint8_t> destination);

// Test seam, for tests only: while alive, the library is bound (again, on
// first need) from `absolutePath` instead of the program's folder; the
// binding is dropped when the object goes, so the next need binds from
// the program's folder again. Not for use while another thread decodes.
class ScopedQebLibraryPath {
 public:
  explicit ScopedQebLibraryPath(std::string absolutePath);
  ~ScopedQebLibraryPath();
  ScopedQebLibraryPath(const ScopedQebLibraryPath&) = delete;
  ScopedQebLibraryPath& operator=(const ScopedQebLibraryPath&) = delete;
};

}  // namespace zentrova
