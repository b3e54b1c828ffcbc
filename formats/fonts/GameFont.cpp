/*
 * Gives the font sources their file access: the size of the reader's open file, exact glyph reads
 * that fail with a detail naming glyph and offset, and a failure setter that also stores format
 * and offset in errorDetail.
 */
#include "formats/fonts/GameFont.h"

#include <string>

#include "core/Diagnostics.h"
#include "file/FileRead.h"

namespace zentrova {

// Zero without a reader or file, so glyph counts derived from it come out as 0.
uint64_t CGameFont::FontFileSize() { return reader && reader->file ? reader->file->GetSize64() : 0; }

bool CGameFont::ReadGlyphBytes(uint64_t offset, uint8_t* out, uint32_t count, std::string_view format, uint32_t picture,
                               int32_t frame) {
  if (!reader || !reader->file) {
    FailAt(kPicReadFailed, format, offset, "the font file is not open");
    return false;
  }
  // A short read fails too, so a partly read glyph is never shown.
  if (!TryReadExactAt(*reader->file, offset, out, count)) {
    FailAt(kPicReadFailed, format, offset,
           "picture " + std::to_string(picture) + " frame " + std::to_string(frame) + ": its glyph of " +
               std::to_string(count) + " bytes lies beyond the end of the file");
    return false;
  }
  return true;
}

void CGameFont::FailAt(int32_t code, std::string_view format, uint64_t offset, std::string_view what) {
  ReportFailureAt(format, offset, what);
  Fail(code, what);
  errorDetail.format = format;
  errorDetail.offset = offset;
  errorDetail.hasOffset = true;
}

}  // namespace zentrova
