// Reading exact byte counts at an offset of a file: the one way the readers
// and decoders take bytes from a file. Each call seeks first, so no caller
// depends on where an earlier read left the position.
#pragma once

#include <cstdint>
#include <vector>

#include "file/AbstractFile.h"

namespace zentrova {

// Reads count bytes at offset into out, in pieces of at most
// limits::kDiskPiece. Throws DataError (core/ByteReader.h) carrying the
// offset when the range does not lie inside the file or fewer bytes arrive.
void ReadExactAt(CAbstractFile& file, uint64_t offset, void* out, uint64_t count);

// The same, into a new buffer of count bytes. count is checked against the
// file's size before anything is allocated.
std::vector<uint8_t> ReadBytesAt(CAbstractFile& file, uint64_t offset, uint64_t count);

// The non-throwing form, for code that reports failures by result: false
// when the range does not lie inside the file or fewer bytes arrive.
bool TryReadExactAt(CAbstractFile& file, uint64_t offset, void* out, uint64_t count);

}  // namespace zentrova
