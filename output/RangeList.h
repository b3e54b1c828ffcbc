// The picture ranges of a batch export: the text the user types ("1-10,12",
// 1-based picture numbers) turned into an ordered list of 0-based
// (first, last) pairs, and the keyword "ALL" for every picture.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zentrova {

// The keyword for every picture of a file. Matched exactly: "all" and
// "All" are not the keyword (and fail as ranges).
inline constexpr std::string_view kAllPictures = "ALL";

// 0-based picture indexes, first <= last.
struct PictureRange {
  uint32_t first = 0;
  uint32_t last = 0;

  friend bool operator==(const PictureRange&, const PictureRange&) = default;
};

// Ascending, non-touching ranges: each first is above the previous last,
// and every last is below the picture count.
using RangeList = std::vector<PictureRange>;

// Parses a range text against a file of `pictureCount` pictures.
//  - Fails on an empty text and when the text begins or ends with ','.
//  - Tokens are separated by ','; a run of commas is one separator.
//  - A token is a number ("3") or two numbers joined by one '-' ("2-5");
//    only decimal digits and '-' are allowed (no spaces, no signs).
//  - Numbers are 1-based: 0 fails, as does a number above 2^32 - 1.
//  - A range fails when first > last, when last is beyond the picture
//    count, or when it does not start above the previous range's last
//    ("3-5,5" and "5,3" fail, "3-5,6" is accepted).
// The keyword "ALL" is not handled here (see RangesForText).
std::optional<RangeList> ParseRangeList(std::string_view text, uint32_t pictureCount);

// What a batch job works on: the single range of every picture for "ALL"
// (none when there are no pictures), the parsed list otherwise, and an
// empty list when the text does not parse.
RangeList RangesForText(std::string_view text, uint32_t pictureCount);

// Number of pictures the list covers (never above the picture count the
// list was made for, so it fits 32 bits).
uint32_t CountPictures(const RangeList& ranges);

// The picture index of the n-th picture (0-based) the list covers, in
// order; nothing when n is not below CountPictures.
std::optional<uint32_t> PictureAt(const RangeList& ranges, uint32_t n);

}  // namespace zentrova
