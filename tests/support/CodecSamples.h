// Tiny valid samples of the codec rows and the creator rows, each with the
// table of its header fields. The derived tests (tests/registry/
// DerivedNegativeTest.cpp) run every registered sample through the damage
// cases (empty input, every prefix, absurd values in the size and count
// fields, a flipped byte in each header field), and the fuzz targets seed
// from them. A new codec or picture source registers its sample in
// CodecSamples.cpp, in id order, and gets those checks without new code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zentrova::testkit {

enum class FieldKind {
  kDimension,  // width or height: absurd values are tried
  kCount,      // number of entries, frames, colours: absurd values are tried
  kOffset,     // where something starts: absurd values are tried
  kSize,       // length of something: absurd values are tried
  kOther,      // magic, flags, kinds: only flipped
};

struct HeaderField {
  const char* name;
  uint32_t offset;
  uint32_t size;  // 1, 2 or 4 bytes
  bool bigEndian;
  FieldKind kind;
};

struct DecoderSample {
  int32_t formatId;
  std::vector<uint8_t> bytes;
  std::vector<HeaderField> fields;
};

// One sample per codec row that decodes, in format id order. Rows whose
// decoder always fails (MNG, TIFF, id 20) have none.
std::vector<DecoderSample> DecoderSamples();

struct SampleKey {
  std::string name;  // a key setting (package/zip/PackageKeys.h)
  std::vector<uint8_t> bytes;
};

// A file written beside a sample (an index or palette its source reads
// from the folder); never damaged.
struct SampleSibling {
  std::string fileName;
  std::vector<uint8_t> bytes;
};

struct SourceSample {
  int32_t typeId;
  std::string fileName;  // the sample is written under this name
  std::vector<uint8_t> bytes;
  std::vector<HeaderField> fields;
  std::vector<SampleSibling> siblings = {};
  // Key settings the sample needs (made-up values), set while it is opened.
  std::vector<SampleKey> keys = {};
};

// One sample per creator row that opens a file on its own or with sibling
// files of its folder (no support file from a game folder), in type id
// order. Type 89 has none: its directory lies 8 MiB into the file, too far
// for the every-prefix damage cases.
std::vector<SourceSample> SourceSamples();

}  // namespace zentrova::testkit
