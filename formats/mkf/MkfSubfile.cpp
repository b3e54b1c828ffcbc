/*
 * Expands a compressed MKF sub-file into a fresh buffer. A stream that starts as YJ_1 goes to the
 * built-in decoder; anything else is read as a u32 size followed by a stream for the runtime
 * library. Both paths check the declared size, allocate a zeroed buffer of that size, and decode
 * into it. The buffer is moved into `out` only on success, so a caller never receives a partly
 * decoded buffer.
 */
#include "formats/mkf/MkfSubfile.h"

#include <new>
#include <string>

#include "core/ByteReader.h"
#include "core/Diagnostics.h"
#include "core/Limits.h"
#include "formats/mkf/QebRuntime.h"
#include "formats/mkf/Yj1.h"

namespace zentrova {

namespace {

constexpr const char* kName = "MKF sub-file";

bool Fail(uint64_t offset, const std::string& what) {
  ReportFailureAt(kName, offset, what);
  return false;
}

// A cleared buffer for a declared size, or null.
std::unique_ptr<uint8_t[]> Allocate(uint32_t size) {
  // A failed allocation returns null instead of throwing, so callers can report it as an ordinary
  // failure.
  try {
    return std::make_unique<uint8_t[]>(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// fieldOffset only labels the report with where the size field lies.
bool CheckDeclaredSize(uint64_t fieldOffset, uint32_t size) {
  if (size == 0) return Fail(fieldOffset, "declared size 0");
  if (size > limits::kMaxDecodedEntry) {
    return Fail(fieldOffset, "declared size " + std::to_string(size) + " beyond 20 MiB");
  }
  return true;
}

}  // namespace

bool UnpackMkfSubfile(std::span<const uint8_t> data, std::unique_ptr<uint8_t[]>& out, uint32_t& outSize) {
  // Fewer than 4 bytes cannot hold the size field of either form.
  if (data.size() < 4) return Fail(0, "no compressed data");
  // Sub-files lie inside an archive whose offsets are 32-bit.
  if (data.size() > UINT32_MAX) return Fail(0, "sub-file larger than 4 GiB");
  // The check above lets the length fit the 32-bit sizes the decoders take.
  const auto available = static_cast<uint32_t>(data.size());

  if (IsYj1Stream(data.data(), available)) {
    Yj1Header header;
    if (!ReadYj1Header(data.data(), available, header)) return Fail(0, "YJ_1 header cut short");
    // The compressed size may not reach past the bytes present.
    if (header.packedSize > available) {
      return Fail(8, "YJ_1 compressed size " + std::to_string(header.packedSize) + " beyond the " +
                         std::to_string(available) + " bytes of the sub-file");
    }
    if (!CheckDeclaredSize(4, header.unpackedSize)) return false;
    std::unique_ptr<uint8_t[]> buffer = Allocate(header.unpackedSize);
    if (!buffer) return Fail(4, "cannot allocate the unpacked data");
    // On a decode failure the local buffer is freed, and out and outSize stay as they were.
    if (!DecompressYJ1(data.data(), available, buffer.get(), header.unpackedSize)) return false;
    out = std::move(buffer);
    outSize = header.unpackedSize;
    return true;
  }

  const uint32_t size = LoadU32le(data, 0);
  if (!CheckDeclaredSize(0, size)) return false;
  // This is checked before allocating, so a missing library costs no allocation.
  if (!QebRuntimeAvailable()) return Fail(0, "the runtime library cannot be used: " + QebRuntimeError());
  std::unique_ptr<uint8_t[]> buffer = Allocate(size);
  if (!buffer) return Fail(0, "cannot allocate the unpacked data");
  const std::optional<int32_t> written = QebUnpak(data, std::span<uint8_t>(buffer.get(), size));
  if (!written) return Fail(0, "the runtime library cannot be used: " + QebRuntimeError());
  // Only an exact match counts: a negative result, or 1,000 bytes written for a declared 1,024,
  // fails.
  if (*written < 0 || static_cast<uint32_t>(*written) != size) {
    return Fail(0, "stream decoded to " + (*written < 0 ? std::string("nothing") : std::to_string(*written)) + " of " +
                       std::to_string(size) + " bytes");
  }
  out = std::move(buffer);
  outSize = size;
  return true;
}

}  // namespace zentrova
