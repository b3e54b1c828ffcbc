// LZO1X streams, buffer to buffer (the LZO library's safe decompressor).
// No file I/O; nothing persists between calls.
//
// Used by every family that keeps LZO1X data: CPK entries, the blocks of
// KingSoft PAK entries, TSW and TEX frames, LMF tile chunks and sprites, NP
// pictures. In each of them the unpacked size is known beforehand (from a
// directory, a frame record or a block rule), and a stream counts as good
// only when it unpacks to exactly that size.
//
// Stream layout (what the decompressor walks; nothing here parses it):
//   one instruction after another, each led by a byte whose top bits pick
//   its kind: a literal run, or a match (copy from the output already
//   written) of distance up to 48 KiB, with a length that may go on in
//   extension bytes (each 0 byte adds 255). A match may carry up to 3
//   literals after it. The stream ends with the 3-byte end marker
//   0x11 0x00 0x00. There is no header: neither size is stored.
//
// A decode fails, with a failure detail (core/Diagnostics.h, format
// "LZO1X"), when
//   - the source or the destination is null, or the two overlap;
//   - the stream is corrupt, or a match reaches back before the start of
//     the output;
//   - the stream needs more bytes than the source holds (a cut-off stream);
//   - the stream would write more than the destination length (the excess
//     is never written), or ends before it is full;
//   - bytes follow the end marker, unless the format allows them
//     (LzoInput::TrailingBytes).
// Nothing is ever written past destination + destinationLength; after a
// failure the destination holds unspecified bytes.
#pragma once

#include <cstdint>
#include <memory>

#include "core/Limits.h"

namespace zentrova {

// How much of the source the stream must use.
enum class LzoInput {
  Exact,          // the end marker is the last thing in the source
  TrailingBytes,  // bytes after the end marker (padding) are ignored
};

// Decompresses into a buffer the caller allocated, which the stream must
// fill exactly.
bool Lzo1xDecompress(const uint8_t* source, uint32_t sourceLength, uint8_t* destination, uint32_t destinationLength,
                     LzoInput input = LzoInput::Exact);

// Decompresses into a new buffer of exactly unpackedSize bytes; null on
// failure. The size is checked before anything is allocated: it must be at
// most maxUnpacked, and a source of sourceLength bytes must be able to
// produce it (LZO1X yields at most 256 bytes per source byte, plus a few).
std::unique_ptr<uint8_t[]> Lzo1xUnpack(const uint8_t* source, uint32_t sourceLength, uint32_t unpackedSize,
                                       LzoInput input = LzoInput::Exact,
                                       uint64_t maxUnpacked = limits::kMaxDecodedEntry);

// The most bytes an LZO1X stream of sourceLength bytes can unpack to (a
// bound, not a promise).
constexpr uint64_t Lzo1xMaxUnpacked(uint32_t sourceLength) { return uint64_t{sourceLength} * 256 + 256; }

}  // namespace zentrova
