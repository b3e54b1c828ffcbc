// One picture of a batch export: a picture whose first frames all fail for
// one reason is given up after a few of them with one message; every other
// picture has all its frames tried.
#include "output/BatchPictureExport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "output/Export.h"
#include "output/JobRunner.h"
#include "output/ProcessFun_OutputAll.h"
#include "platform/ScratchFolder.h"
#include "registry/PictureHolder.h"

namespace zentrova {
namespace {

// One picture whose frames decode (an empty reason) or fail with the
// failure detail their reason gives.
class ScriptedPic : public CGamePic {
 public:
  // A single picture whose frame count is the number of reasons.
  explicit ScriptedPic(std::vector<std::string> reasons) : reasons_(std::move(reasons)) { pictureCount = 1; }

  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override {
    BeginPicture(picture, frame, static_cast<int32_t>(picture));
    // frameCount is set on every call, failing or not, so the export learns the count even from a
    // frame that fails.
    frameCount = static_cast<uint32_t>(reasons_.size());
    ++loads;
    // Out-of-range calls return nullptr without setting an error.
    if (picture != 0 || frame < 0 || static_cast<size_t>(frame) >= reasons_.size()) return nullptr;
    if (!reasons_[static_cast<size_t>(frame)].empty()) {
      Fail(kPicBadData, reasons_[static_cast<size_t>(frame)]);
      return nullptr;
    }
    // A successful frame is 1 x 1 at 24 bits: 4 bytes, its 3-byte row padded to 4.
    header->bmiHeader.biBitCount = 24;
    SetFrameSize(1, 1);
    // frameCount is saved and put back around AllocatePixels, so the export reads the scripted
    // count whatever that call does to it.
    const uint32_t count = frameCount;
    PixelBuffer pixels = AllocatePixels(4);
    frameCount = count;
    return pixels;
  }

  // Counts every LoadPicture call, failed ones included, so tests see how many frames were tried.
  int loads = 0;

 private:
  std::vector<std::string> reasons_;
};

std::vector<std::string> Reasons(size_t count, const char* reason) { return std::vector<std::string>(count, reason); }

struct Exported {
  BatchPictureOutcome outcome;
  uint32_t written = 0;
  uint32_t failed = 0;
  std::vector<std::string> stopMessages;
  int loads = 0;
};

// Exports picture 0 into a fresh folder and never cancels; onFile counts each written or failed
// frame, and onStopped is expected only for picture 0.
Exported Export(std::vector<std::string> reasons) {
  platform::testing::ScratchFolder scratch;
  ScriptedPic pic(std::move(reasons));
  Exported result;
  BatchExportSettings settings{scratch.MakeFolder("out"), {}, kExportBmp, false};
  settings.onFile = [&](const std::string&, bool ok) { ++(ok ? result.written : result.failed); };
  settings.onStopped = [&](uint32_t picture, const std::string& message) {
    EXPECT_EQ(picture, 0u);
    result.stopMessages.push_back(message);
  };
  const std::atomic<bool> cancel{false};
  result.outcome = ExportBatchPicture(&pic, settings, {}, {}, 0, cancel, [](uint32_t) {});
  result.loads = pic.loads;
  return result;
}

TEST(BatchPictureExport, AllFramesFailingForOneReasonStopAfterAFew) {
  // 16382 frames: after kBatchStopAfterFailures loads the rest are never tried.
  const Exported e = Export(Reasons(16382, "chunk 0 reversed"));
  EXPECT_TRUE(e.outcome.stopped);
  EXPECT_EQ(e.outcome.message, "stopped after 8 frames failed: chunk 0 reversed");
  EXPECT_EQ(e.stopMessages, std::vector<std::string>{e.outcome.message});
  EXPECT_EQ(e.failed, kBatchStopAfterFailures);
  EXPECT_EQ(e.written, 0u);
  EXPECT_EQ(e.loads, static_cast<int>(kBatchStopAfterFailures));
}

TEST(BatchPictureExport, EveryOtherPictureHasAllItsFramesTried) {
  struct Case {
    const char* label;
    std::vector<std::string> reasons;
    uint32_t written;
    uint32_t failed;
  };
  std::vector<Case> cases;
  {
    std::vector<std::string> r = Reasons(20, "broken");
    r[0] = "";
    // One written frame at the start is enough for all 20 frames to be tried.
    cases.push_back({"the first frame is written", r, 1, 19});
  }
  {
    std::vector<std::string> r = Reasons(20, "broken");
    // Odd frames fail with other, so no two neighbouring frames share a reason.
    for (size_t k = 1; k < r.size(); k += 2) r[k] = "other";
    cases.push_back({"reasons alternate", r, 0, 20});
  }
  {
    std::vector<std::string> r = Reasons(20, "broken");
    r[5] = "other";
    // Frames 0 to 4 fail with broken and frame 5 with other, so the run of one reason ends at five
    // failures, before the eighth.
    cases.push_back({"another reason before the eighth failure", r, 0, 20});
  }
  {
    std::vector<std::string> r = Reasons(20, "");
    for (size_t k = 3; k < r.size(); ++k) r[k] = "broken";
    // Three frames written, then 17 failures: failures that come after written frames do not lead
    // to a stop.
    cases.push_back({"failures after written frames", r, 3, 17});
  }
  // Exactly eight failing frames: nothing is left untried, so the picture is not reported as
  // stopped.
  cases.push_back({"no frame left after the eighth failure", Reasons(kBatchStopAfterFailures, "broken"), 0,
                   kBatchStopAfterFailures});
  cases.push_back({"frames that all export", Reasons(30, ""), 30, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Exported e = Export(c.reasons);
    EXPECT_FALSE(e.outcome.stopped);
    EXPECT_TRUE(e.outcome.message.empty());
    EXPECT_TRUE(e.stopMessages.empty());
    EXPECT_EQ(e.written, c.written);
    EXPECT_EQ(e.failed, c.failed);
  }

  // One frame more than the limit: given up with one frame untried.
  const Exported nine = Export(Reasons(kBatchStopAfterFailures + 1, "broken"));
  EXPECT_TRUE(nine.outcome.stopped);
  EXPECT_EQ(nine.failed, kBatchStopAfterFailures);
}

// The job sends the message once, as the status of the picture given up,
// and goes on with the next picture.
TEST(BatchPictureExport, TheExportJobReportsTheStopOnce) {
  platform::testing::ScratchFolder scratch;
  CPictureHolder holder;
  // 5000 failing frames, given up after eight.
  holder.source = std::make_unique<ScriptedPic>(Reasons(5000, "the runtime library cannot be used"));
  ProcessFun_OutputAll job(holder, "ALL", BatchExportSettings{scratch.MakeFolder("out"), {}, kExportBmp, false});
  JobRunner runner(job);
  std::vector<std::string> statuses;
  EXPECT_EQ(runner.RunToEnd([&](const JobMessage& m) {
    if (m.kind == JobMessageKind::Progress) statuses.push_back(m.text);
  }),
            kJobEndedNormally);
  // Nine progress texts: the stop message is the last one, and the first is the picture's opening
  // status.
  ASSERT_EQ(statuses.size(), kBatchStopAfterFailures + 1);
  EXPECT_EQ(statuses.back(), "stopped after 8 frames failed: the runtime library cannot be used");
  EXPECT_EQ(statuses.front(), "Output Image(1(1)/1)...");
}

}  // namespace
}  // namespace zentrova
