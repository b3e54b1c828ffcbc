// Range texts, naming rules and untrusted output names of batch exports.
// Checks the rules every result must keep:
//  - a parsed range list ascends without touching, every last below the
//    picture count, and PictureAt walks exactly CountPictures pictures in
//    ascending order (sampled);
//  - an expanded name never contains a placeholder it should have replaced
//    and keeps the extension;
//  - a cleaned name is one component: no separator, no colon, no control
//    character, never "." or "..", never empty; a cleaned folder has no
//    empty, "." or ".." component and does not start with a separator.
//
// Input: u32 picture count, u8 picture digits, u8 frame digits, u32
// picture number, u32 frame number, then the rest split at the first 0
// byte into range text and naming rule (the rule is also cleaned as a name
// and as a folder).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "output/NamingRule.h"
#include "output/ProcessFun_OutputMulti.h"
#include "output/RangeList.h"
#include "output/SafeOutputPath.h"

namespace {

uint32_t LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void CheckSafeName(const std::string& name) {
  ZENTROVA_FUZZ_CHECK(!name.empty());
  ZENTROVA_FUZZ_CHECK(name != "." && name != "..");
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    ZENTROVA_FUZZ_CHECK(c != '/' && c != '\\' && c != ':');
    ZENTROVA_FUZZ_CHECK(byte >= 0x20 && byte != 0x7F);
  }
}

void CheckSafeFolder(const std::string& folder) {
  if (folder.empty()) return;
  ZENTROVA_FUZZ_CHECK(folder.front() != '/' && folder.back() != '/');
  size_t start = 0;
  while (start <= folder.size()) {
    size_t end = folder.find('/', start);
    if (end == std::string::npos) end = folder.size();
    CheckSafeName(folder.substr(start, end - start));
    start = end + 1;
  }
}

void CheckRanges(std::string_view text, uint32_t count) {
  const std::optional<zentrova::RangeList> parsed = zentrova::ParseRangeList(text, count);
  if (!parsed) return;
  ZENTROVA_FUZZ_CHECK(!parsed->empty());
  uint64_t total = 0;
  for (size_t i = 0; i < parsed->size(); ++i) {
    const zentrova::PictureRange& range = (*parsed)[i];
    ZENTROVA_FUZZ_CHECK(range.first <= range.last);
    ZENTROVA_FUZZ_CHECK(range.last < count);
    if (i > 0) ZENTROVA_FUZZ_CHECK(range.first > (*parsed)[i - 1].last);
    total += uint64_t{range.last} - range.first + 1;
  }
  ZENTROVA_FUZZ_CHECK(total == zentrova::CountPictures(*parsed));
  ZENTROVA_FUZZ_CHECK(total <= count);
  // Sample the walk: first, last, a few in between.
  std::optional<uint32_t> previous;
  for (uint64_t n = 0; n < total; n += 1 + total / 64) {
    const std::optional<uint32_t> picture = zentrova::PictureAt(*parsed, static_cast<uint32_t>(n));
    ZENTROVA_FUZZ_CHECK(picture.has_value() && *picture < count);
    if (previous) ZENTROVA_FUZZ_CHECK(*picture > *previous);
    previous = picture;
  }
  ZENTROVA_FUZZ_CHECK(zentrova::PictureAt(*parsed, static_cast<uint32_t>(total - 1)).has_value());
  if (total < UINT32_MAX) ZENTROVA_FUZZ_CHECK(!zentrova::PictureAt(*parsed, static_cast<uint32_t>(total)).has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 14) return 0;
  const uint32_t count = LoadU32(data);
  zentrova::ExportNaming naming;
  naming.pictureDigits = data[4];
  naming.frameDigits = data[5];
  const uint32_t picture = LoadU32(data + 6);
  const uint32_t frame = LoadU32(data + 10);
  const std::string_view rest(reinterpret_cast<const char*>(data + 14), size - 14);
  const size_t split = rest.find('\0');
  const std::string_view rangeText = rest.substr(0, split);
  naming.rule = split == std::string_view::npos ? std::string() : std::string(rest.substr(split + 1));

  CheckRanges(rangeText, count);
  const zentrova::RangeList ranges = zentrova::RangesForText(rangeText, count);
  ZENTROVA_FUZZ_CHECK(zentrova::CountPictures(ranges) <= count);

  const std::string frameName = zentrova::ExpandFrameName(naming, "png", picture, frame);
  ZENTROVA_FUZZ_CHECK(frameName.find(zentrova::kPictureIdPlaceholder) == std::string::npos);
  ZENTROVA_FUZZ_CHECK(frameName.find(zentrova::kFrameIdPlaceholder) == std::string::npos);
  ZENTROVA_FUZZ_CHECK(frameName.size() >= 4 && frameName.compare(frameName.size() - 4, 4, ".png") == 0);
  const std::string movieName = zentrova::ExpandPictureName(naming, "mng", picture);
  ZENTROVA_FUZZ_CHECK(movieName.find(zentrova::kPictureIdPlaceholder) == std::string::npos);

  CheckSafeName(zentrova::SafeNameComponent(frameName));
  CheckSafeName(zentrova::SafeNameComponent(naming.rule));
  CheckSafeFolder(zentrova::SafeRelativeFolder(naming.rule));
  CheckSafeFolder(zentrova::SafeRelativeFolder(rangeText));
  if (!zentrova::IsAbsoluteItemPath(naming.rule)) {
    CheckSafeFolder(zentrova::MultiExportSubFolder(naming.rule));
    const std::string prefix = zentrova::MultiExportPrefix(naming.rule);
    ZENTROVA_FUZZ_CHECK(!prefix.empty() && prefix.back() == '_');
    CheckSafeName(prefix);
  }
  return 0;
}
