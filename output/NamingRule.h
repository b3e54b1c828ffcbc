// The naming rule of batch exports: a text in which "{$PICID}" stands for
// the picture number and "{$FRAMEID}" for the frame number (both 1-based),
// each written with at least a minimum count of digits ("%0*lu"): with the
// default rule "{$PICID}-{$FRAMEID}" and minimum 1, picture 3 frame 2 is
// "3-2"; with minimums 3 and 2 it is "003-02". The placeholders are matched
// case-sensitively. A rule without "{$FRAMEID}" gives every frame of a
// picture the same name, so later frames replace earlier ones; a movie
// (one file per picture) replaces only "{$PICID}".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zentrova {

inline constexpr std::string_view kPictureIdPlaceholder = "{$PICID}";
inline constexpr std::string_view kFrameIdPlaceholder = "{$FRAMEID}";
inline constexpr std::string_view kDefaultNamingRule = "{$PICID}-{$FRAMEID}";

// Minimum digit counts the advanced-export dialog accepts.
inline constexpr uint32_t kMinSerialDigits = 1;
inline constexpr uint32_t kMaxSerialDigits = 10;

// Messages of the advanced export's checks (caption kExportCaption).
inline constexpr const char* kEmptyNamingRule = "命名规则不能为空";      // string 210
inline constexpr const char* kInvalidDigitCount = "无效的序号最小长度";  // string 211

struct ExportNaming {
  std::string rule{kDefaultNamingRule};
  uint32_t pictureDigits = 1;
  uint32_t frameDigits = 1;
};

// The advanced export's checks in their order: null when the naming may be
// used, else the message to show (empty rule first, then a digit count
// outside 1 to 10).
const char* CheckNaming(const ExportNaming& naming);

// `number` in decimal with at least `minDigits` digits, zero-padded. Counts
// above kMaxSerialDigits are taken as kMaxSerialDigits (a bounded name
// whatever the caller passes); 0 means no padding.
std::string FormatSerial(uint64_t number, uint32_t minDigits);

// Every occurrence of `placeholder` in `text` replaced by `value`, left to
// right; replaced text is not searched again.
std::string ReplacePlaceholder(std::string_view text, std::string_view placeholder, std::string_view value);

// The file name of one frame: rule + "." + extension with both
// placeholders replaced (picture and frame are the 1-based numbers).
std::string ExpandFrameName(const ExportNaming& naming, std::string_view extension, uint64_t picture, uint64_t frame);
// The file name of one picture's movie: only "{$PICID}" is replaced;
// "{$FRAMEID}" stays as written.
std::string ExpandPictureName(const ExportNaming& naming, std::string_view extension, uint64_t picture);

}  // namespace zentrova
