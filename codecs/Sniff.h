// Content tests: the first bytes of an entry turned into a format id (the
// ids of picture/CodecTable.h). Package-backed sources use them to pick a
// decoder for entries whose names say nothing, and to name the entries that
// are sounds rather than pictures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentrova {

// Image signatures, first match wins: "BM" -> BMP (0); FF D8 FF and any
// marker byte (C0 to FF: JFIF E0, EXIF E1, tables DB, Adobe EE, ...) ->
// JPEG (4); 89 "PNG" 0D 0A 1A 0A -> PNG (5); "DDS " -> DDS (9); "GIF8" ->
// GIF (3). Anything else, or too few bytes for a signature: 151 (unknown).
// `bytes` may be null when `length` is 0.
int32_t SniffImage(const uint8_t* bytes, size_t length);

// Sound signatures, first match wins: "RIFF" ... "WAVE" -> WAV (144);
// "ID3" 03 with bytes 4-7 zero, or FF FB -> MP3 (145); the ASF header
// object -> WMA (146); "OggS" -> Ogg (147); "KOVS" -> KVS (148). Anything
// else: 151.
int32_t SniffSound(const uint8_t* bytes, size_t length);

}  // namespace zentrova
