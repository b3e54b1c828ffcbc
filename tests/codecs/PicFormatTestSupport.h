// Test-side helpers for the picture sources that pick a decoder by format
// id: "magic images" (an 8-byte signature of a format followed by a test
// image of tests/picture/PictureTestSupport.h) and decoders for them that
// can be put into any row of the codec table for the length of a test.
//
// A magic decoder installed for format id k accepts only data that begin
// with k's signature, then decodes the test image behind it. So a source
// that hands PNG bytes to the JPEG row fails just as it would with the real
// decoders, and which row decoded a picture is recorded.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "picture/CodecTable.h"
#include "picture/PictureTestSupport.h"

namespace zentrova::test {

inline constexpr uint32_t kMagicPrefix = 8;

// The 8-byte signature files of a format begin with: the real ones for BMP,
// GIF, JPEG (JFIF), PNG, DDS and the magics of the content detector's game
// formats; for any other id an invented "ZT" signature holding the id.
std::vector<uint8_t> MagicOf(int32_t formatId);
// Signature, then the test image.
std::vector<uint8_t> MagicImage(int32_t formatId, const TestImage& image = {});
// Any bytes behind a signature.
std::vector<uint8_t> WithPrefix(std::vector<uint8_t> prefix, const std::vector<uint8_t>& rest);

// What the magic decoders saw at their last call.
struct MagicDecodeLog {
  int calls = 0;
  int32_t formatId = -1;    // row that decoded
  bool fromMemory = false;  // the source was a memory file (the entry was read whole)
  uint32_t size = 0;        // size handed to the decoder
  const RGBQUAD* palette = nullptr;
};
MagicDecodeLog& MagicLog();

// The magic decoder of one format id (0 to 140).
DecoderFn MagicDecoder(int32_t formatId);

// Installs magic decoders into the given rows (and clears the log) while
// alive; the rows get their previous decoders back afterwards.
class MagicCodecs {
 public:
  explicit MagicCodecs(std::initializer_list<int32_t> formatIds);
  ~MagicCodecs();
  MagicCodecs(const MagicCodecs&) = delete;
  MagicCodecs& operator=(const MagicCodecs&) = delete;
  // Rows left without a decoder while alive.
  void Remove(int32_t formatId);

 private:
  std::vector<std::unique_ptr<ScopedCodecOverride>> overrides_;
};

// Serves byte images by name for a source's reader, which must exist
// (CreateReader) before the source is opened.
void UseMemoryFiles(CGamePic& pic, MemoryFileSystem& files);

}  // namespace zentrova::test
