/*
 * Builds export file names from a naming rule: the rule plus a dot and an extension, with the
 * picture and frame placeholders replaced by zero-padded serials. CheckNaming validates a naming
 * first; ExpandFrameName and ExpandPictureName combine BaseName, FormatSerial and
 * ReplacePlaceholder.
 */
#include "output/NamingRule.h"

#include <algorithm>

namespace zentrova {

const char* CheckNaming(const ExportNaming& naming) {
  if (naming.rule.empty()) return kEmptyNamingRule;
  auto valid = [](uint32_t digits) { return digits >= kMinSerialDigits && digits <= kMaxSerialDigits; };
  if (!valid(naming.pictureDigits) || !valid(naming.frameDigits)) return kInvalidDigitCount;
  return nullptr;
}

std::string FormatSerial(uint64_t number, uint32_t minDigits) {
  std::string digits = std::to_string(number);
  // Number 7 with minimum 3 gives "007"; a minimum of 20 is capped at 10, and a number already
  // that long is left unpadded.
  const size_t width = std::min(minDigits, kMaxSerialDigits);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string ReplacePlaceholder(std::string_view text, std::string_view placeholder, std::string_view value) {
  std::string result;
  result.reserve(text.size());
  size_t start = 0;
  while (true) {
    // An empty placeholder matches nothing, so the text comes back unchanged instead of looping
    // forever at offset zero.
    const size_t found = placeholder.empty() ? std::string_view::npos : text.find(placeholder, start);
    if (found == std::string_view::npos) break;
    result.append(text.substr(start, found - start));
    result.append(value);
    start = found + placeholder.size();
  }
  // The tail after the last match, or the whole text when there was none.
  result.append(text.substr(start));
  return result;
}

namespace {

std::string BaseName(const ExportNaming& naming, std::string_view extension) {
  std::string base = naming.rule;
  base += '.';
  base += extension;
  return base;
}

}  // namespace

std::string ExpandFrameName(const ExportNaming& naming, std::string_view extension, uint64_t picture, uint64_t frame) {
  // Picture first, then frame; serials are digits only, so the first replacement cannot create a
  // frame placeholder.
  const std::string withPicture = ReplacePlaceholder(BaseName(naming, extension), kPictureIdPlaceholder,
                                                     FormatSerial(picture, naming.pictureDigits));
  return ReplacePlaceholder(withPicture, kFrameIdPlaceholder, FormatSerial(frame, naming.frameDigits));
}

std::string ExpandPictureName(const ExportNaming& naming, std::string_view extension, uint64_t picture) {
  return ReplacePlaceholder(BaseName(naming, extension), kPictureIdPlaceholder,
                            FormatSerial(picture, naming.pictureDigits));
}

}  // namespace zentrova
