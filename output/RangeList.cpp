/*
 * Turns the typed range text into a RangeList and maps positions within a list back to picture
 * indexes. ParseRangeList splits at commas and hands each token to ParseToken, which checks its
 * characters and its single dash. ParseNumber turns the digits into 1-based numbers with an
 * overflow check. The list then shifts them to 0-based and enforces ascending, non-touching order.
 * CountPictures and PictureAt let batch jobs number the covered pictures 0 to count - 1 as work
 * units.
 */
#include "output/RangeList.h"

#include <limits>

namespace zentrova {

namespace {

// A 1-based picture number: decimal digits only, at least one, not zero,
// not above 2^32 - 1.
std::optional<uint32_t> ParseNumber(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // The check runs after each digit, so the running value stays well within 64 bits.
    // "4294967296" fails at its last digit.
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// One token ("7" or "2-5") as 1-based first and last.
std::optional<PictureRange> ParseToken(std::string_view token) {
  size_t dash = std::string_view::npos;
  for (size_t i = 0; i < token.size(); ++i) {
    const char c = token[i];
    if (c == '-') {
      // A second dash fails the token, so "1-2-3" is rejected.
      if (dash != std::string_view::npos) return std::nullopt;  // at most one '-'
      dash = i;
    } else if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  // A leading or trailing dash, as in "-5" or "5-", fails before any number is parsed.
  if (dash == 0 || (dash != std::string_view::npos && dash + 1 == token.size())) return std::nullopt;
  // With no dash, substr(0, npos) takes the whole token as the first number, which is also the
  // last.
  const std::optional<uint32_t> first = ParseNumber(token.substr(0, dash));
  if (!first) return std::nullopt;
  if (dash == std::string_view::npos) return PictureRange{*first, *first};
  const std::optional<uint32_t> last = ParseNumber(token.substr(dash + 1));
  if (!last) return std::nullopt;
  return PictureRange{*first, *last};
}

}  // namespace

std::optional<RangeList> ParseRangeList(std::string_view text, uint32_t pictureCount) {
  // Commas at either end are refused before splitting; runs of commas inside the text are allowed.
  if (text.empty() || text.front() == ',' || text.back() == ',') return std::nullopt;
  RangeList ranges;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) {  // empty tokens between commas are skipped
      const std::optional<PictureRange> numbers = ParseToken(text.substr(start, end - start));
      if (!numbers) return std::nullopt;
      // ParseNumber refuses 0, so subtracting one cannot wrap: "2-5" becomes {1, 4}.
      const uint32_t f = numbers->first - 1;
      const uint32_t l = numbers->last - 1;
      if (f > l || l >= pictureCount) return std::nullopt;
      // After "3-5", which is {2, 4}, a following "5" gives f = 4 and fails, while "6" gives 5 and
      // is accepted.
      if (!ranges.empty() && f <= ranges.back().last) return std::nullopt;
      ranges.push_back(PictureRange{f, l});
    }
    // Steps past the comma. At the end of the text this goes beyond the size and ends the loop.
    start = end + 1;
  }
  if (ranges.empty()) return std::nullopt;
  return ranges;
}

RangeList RangesForText(std::string_view text, uint32_t pictureCount) {
  // With no pictures, every text gives an empty list, "ALL" included, so pictureCount - 1 is never
  // computed from 0.
  if (pictureCount == 0) return {};
  if (text == kAllPictures) return {PictureRange{0, pictureCount - 1}};
  std::optional<RangeList> parsed = ParseRangeList(text, pictureCount);
  return parsed ? std::move(*parsed) : RangeList{};
}

uint32_t CountPictures(const RangeList& ranges) {
  uint64_t total = 0;
  // The sum is kept in 64 bits because one range {0, 2^32 - 1} alone counts 2^32.
  for (const PictureRange& range : ranges) total += uint64_t{range.last} - range.first + 1;
  // Disjoint ranges below a 32-bit count never exceed it; saturate for a
  // list that was put together by hand.
  return total > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                      : static_cast<uint32_t>(total);
}

std::optional<uint32_t> PictureAt(const RangeList& ranges, uint32_t n) {
  uint64_t remaining = n;
  for (const PictureRange& range : ranges) {
    const uint64_t size = uint64_t{range.last} - range.first + 1;
    // Subtracts range sizes until n falls inside one range. n = 3 in {0-1, 5-9} leaves 1 for the
    // second range, giving 6.
    if (remaining < size) return static_cast<uint32_t>(range.first + remaining);
    remaining -= size;
  }
  return std::nullopt;
}

}  // namespace zentrova
