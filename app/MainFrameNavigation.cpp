// Navigation among pictures and frames, find and go-to. Steps are unsigned
// 32-bit arithmetic: a step below 0 wraps to a huge value, and every result
// outside the range is ignored (no wrap-around, no stop at the ends).
#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "ui/Tr.h"

namespace zentrova::app {

void CMainFrame::NavigatePictures(int id) {
  if (pictureCount_ == 0) return;
  const uint32_t current = currentPicture_;
  uint32_t target = current;
  switch (id) {
    case cmd::kFirstPicture:
      target = 0;
      break;
    case cmd::kLastPicture:
      target = pictureCount_ - 1;
      break;
    case cmd::kNextPicture:
      target = current + 1u;
      break;
    case cmd::kPrevPicture:
      target = current - 1u;
      break;
    case cmd::kNext10Pictures:
      target = current + 10u;
      break;
    case cmd::kNext100Pictures:
      target = current + 100u;
      break;
    case cmd::kPrev10Pictures:
      target = current - 10u;
      break;
    case cmd::kPrev100Pictures:
      target = current - 100u;
      break;
    default:
      return;
  }
  if (target < pictureCount_) ShowFrame(target, 0);
}

void CMainFrame::NavigateFrames(int id) {
  if (frameCount_ < 2) return;
  const uint32_t current = currentFrame_;
  uint32_t target = current;
  switch (id) {
    case cmd::kFirstFrame:
      target = 0;
      break;
    case cmd::kLastFrame:
      target = frameCount_ - 1;
      break;
    case cmd::kNextFrame:
      target = current + 1u;
      break;
    case cmd::kPrevFrame:
      target = current - 1u;
      break;
    case cmd::kNext10Frames:
      target = current + 10u;
      break;
    case cmd::kPrev10Frames:
      target = current - 10u;
      break;
    case cmd::kNext100Frames:
      target = current + 100u;
      break;
    case cmd::kPrev100Frames:
      target = current - 100u;
      break;
    default:
      return;
  }
  if (target < frameCount_) ShowFrame(currentPicture_, target);
}

void CMainFrame::FindFirst() {
  if (!prompts_->RunFind(this, findSettings_)) return;
  Search(currentPicture_);  // the current picture counts
}

void CMainFrame::FindNext() { Search(currentPicture_ + 1u); }

void CMainFrame::Search(uint32_t start) {
  // Without the fuzzy option the whole name must match. A regular
  // expression is searched for anywhere in the name (anchor it with ^ and $
  // for a whole-name match).
  const bool exact = !findSettings_.fuzzy && !findSettings_.regex;
  const int32_t found = pictureCount_ == 0 ? -1
                                           : holder_.FindPicture(findSettings_.pattern.toStdString(), start, exact,
                                                                 findSettings_.caseSensitive, findSettings_.regex);
  if (found < 0) {
    prompts_->Warn(this, ZTr("查找"), ZTr("搜索项未找到"));
    return;
  }
  if (static_cast<uint32_t>(found) != currentPicture_ || currentFrame_ != 0) {
    ShowFrame(static_cast<uint32_t>(found), 0);
  }
}

void CMainFrame::GotoPicture() {
  if (pictureCount_ == 0) return;
  const std::optional<uint32_t> number = prompts_->RunGoto(this, pictureCount_, currentPicture_ + 1u);
  if (number && *number >= 1 && *number <= pictureCount_) ShowFrame(*number - 1u, 0);
}

void CMainFrame::GotoFrame() {
  if (frameCount_ < 2) return;
  const std::optional<uint32_t> number = prompts_->RunGoto(this, frameCount_, currentFrame_ + 1u);
  if (number && *number >= 1 && *number <= frameCount_) ShowFrame(currentPicture_, *number - 1u);
}

}  // namespace zentrova::app
