// The two batch export jobs end to end: which files they write under the
// naming rule, the progress they report, cancelling between pictures, the
// multi-file sub-folders, untrusted entry paths, and several workers
// writing the same files as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "output/BmpEncoder.h"
#include "output/Export.h"
#include "output/JobRunner.h"
#include "output/OutputTestSupport.h"
#include "output/ProcessFun_OutputAll.h"
#include "output/ProcessFun_OutputMulti.h"
#include "picture/CodecTable.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "registry/PictureHolder.h"

namespace zentrova {
namespace {

using outtest::ExportTestPic;
using outtest::MakeFrame;
using outtest::PictureFrame;
using platform::testing::ScratchFolder;

// Every file below `folder`: relative path ('/' separators) -> contents.
void CollectFiles(const ScratchFolder& scratch, const std::string& folder, const std::string& relative,
                  std::map<std::string, std::string>& files) {
  std::error_code error;
  // Failures reported through error are not checked here; an unreadable folder just contributes no
  // entries.
  for (const platform::DirEntry& entry : platform::ListDirectory(folder, error)) {
    // Keys always use '/', while the real path goes through JoinPath. That is why expected names
    // such as "Pic/sub/x.y_1-1.bmp" are written with '/'.
    const std::string name = relative.empty() ? entry.name : relative + "/" + entry.name;
    const std::string path = platform::JoinPath(folder, entry.name);
    if (entry.isDirectory) {
      CollectFiles(scratch, path, name, files);
    } else {
      files[name] = scratch.ReadFile(path);
    }
  }
}

// Names come out in std::map byte order: uppercase letters, then '_', then lowercase. That is why
// "Pic/..." precedes "__/..." and "data/..." in the expected lists.
std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, contents] : files) names.push_back(name);
  return names;
}

// Picture i has kFrames[i] frames of slightly different sizes.
std::vector<std::vector<PictureFrame>> MakePictures(const std::vector<int>& frameCounts) {
  std::vector<std::vector<PictureFrame>> pictures;
  for (size_t p = 0; p < frameCounts.size(); ++p) {
    std::vector<PictureFrame> frames;
    for (int f = 0; f < frameCounts[p]; ++f) {
      PictureFrame frame;
      // Width is 3 plus the picture index and height is 2 plus the frame index; picture 2, frame 1
      // is 5 by 3. The canvas stays 20 by 20.
      frame.frame = MakeFrame(24, 3 + static_cast<int32_t>(p), 2 + f);
      frame.canvasWidth = 20;
      frame.canvasHeight = 20;
      frames.push_back(frame);
    }
    pictures.push_back(frames);
  }
  return pictures;
}

// Each call builds a fresh holder and source over the same frames. The parallel test relies on
// this to give each worker its own.
std::unique_ptr<CPictureHolder> HolderOver(const std::vector<std::vector<PictureFrame>>& pictures) {
  auto holder = std::make_unique<CPictureHolder>();
  auto pic = std::make_unique<ExportTestPic>();
  pic->SetPictures(pictures);
  holder->source = std::move(pic);
  return holder;
}

// Records what a job sends, on the job's own thread, and can cancel it.
class RecordingChannel : public ProgressChannel {
 public:
  void Send(JobMessage message) override {
    // The flag is raised before the message is stored, so the triggering message is still
    // recorded. The cancel test shows the job only acts on it after the current picture.
    if (message.text == cancelAt && job != nullptr) job->cancel = true;
    messages.push_back(std::move(message));
  }
  std::vector<JobMessage> messages;
  std::string cancelAt;
  ProcessFunBase* job = nullptr;
};

class OutputJobs : public ::testing::Test {
 protected:
  std::string Out(const char* name = "out") const { return scratch.MakeFolder(name); }
  std::map<std::string, std::string> Files(const std::string& folder) const {
    std::map<std::string, std::string> files;
    CollectFiles(scratch, folder, "", files);
    return files;
  }

  // Routes kTestFrameFormat decoding to DecodeTestFrame for the fixture's lifetime, so
  // ExportTestPic's serialized frames can be decoded.
  ScopedCodecOverride decoder{outtest::kTestFrameFormat, outtest::DecodeTestFrame};
  ScratchFolder scratch;
};

TEST_F(OutputJobs, OutputAllWritesTheRangeUnderTheNamingRule) {
  auto holder = HolderOver(MakePictures({2, 1, 3, 2}));
  const std::string out = Out();
  // Range "1,3-4" picks pictures 1, 3 and 4, which have 2, 3 and 2 frames, so 7 files. The naming
  // rule pads the picture id to 2 digits and the frame id to 3.
  ProcessFun_OutputAll job(*holder, "1,3-4",
                           BatchExportSettings{out, {"p{$PICID}_{$FRAMEID}", 2, 3}, kExportBmp, false});
  // The total counts pictures, not frames.
  EXPECT_EQ(job.GetTotal(), 3u);
  JobRunner runner(job);
  std::vector<JobMessage> messages;
  EXPECT_EQ(runner.RunToEnd([&](const JobMessage& m) { messages.push_back(m); }), kJobEndedNormally);

  EXPECT_EQ(Names(Files(out)), (std::vector<std::string>{"p01_001.bmp", "p01_002.bmp", "p03_001.bmp", "p03_002.bmp",
                                                         "p03_003.bmp", "p04_001.bmp", "p04_002.bmp"}));
  struct Expected {
    const char* text;
    uint32_t position;
  };
  // Text reads "(k(f)/N)": k is the position within the selected range, not the picture id, so
  // picture 3 shows as 2. f is the frame and N the total. The value carries k.
  const Expected expected[] = {
      {"Output Image(1(1)/3)...", 1}, {"Output Image(1(2)/3)...", 1}, {"Output Image(2(1)/3)...", 2},
      {"Output Image(2(2)/3)...", 2}, {"Output Image(2(3)/3)...", 2}, {"Output Image(3(1)/3)...", 3},
      {"Output Image(3(2)/3)...", 3},
  };
  // The 2 extra messages are the leading Range message and the trailing Finished message.
  ASSERT_EQ(messages.size(), std::size(expected) + 2);
  EXPECT_EQ(messages.front().kind, JobMessageKind::Range);
  EXPECT_EQ(messages.front().value, 3u);
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(messages[i + 1].text, expected[i].text);
    EXPECT_EQ(messages[i + 1].value, expected[i].position);
  }
  EXPECT_EQ(messages.back().kind, JobMessageKind::Finished);
}

TEST_F(OutputJobs, OutputAllWithoutPicturesOrWithABadRangeHasNothingToDo) {
  auto holder = HolderOver(MakePictures({1, 1}));
  const std::string out = Out();
  // "1-3" goes past the 2 pictures, and "2,1" runs backwards. "All" and the empty text also give
  // nothing, while "ALL" works elsewhere.
  for (const char* text : {"1-3", "All", "", "2,1"}) {
    SCOPED_TRACE(text);
    ProcessFun_OutputAll job(*holder, text, BatchExportSettings{out, {}, kExportPng, false});
    EXPECT_EQ(job.GetTotal(), 0u);
    JobRunner runner(job);
    // Start refuses a job whose total is zero.
    EXPECT_FALSE(runner.Start());
  }
  CPictureHolder empty;
  ProcessFun_OutputAll none(empty, "ALL", BatchExportSettings{out, {}, kExportPng, false});
  EXPECT_EQ(none.GetTotal(), 0u);
  // Format 7 is not an export format the job accepts, so nothing is selected.
  ProcessFun_OutputAll badFormat(*holder, "ALL", BatchExportSettings{out, {}, 7, false});
  EXPECT_EQ(badFormat.GetTotal(), 0u);
  EXPECT_TRUE(Files(out).empty());
}

TEST_F(OutputJobs, CancelFinishesThePictureInProgressWithAllItsFrames) {
  auto holder = HolderOver(MakePictures({1, 1, 3, 2}));
  const std::string out = Out();
  // With the default naming rule the files are "{picture}-{frame}".
  ProcessFun_OutputAll job(*holder, "ALL", BatchExportSettings{out, {}, kExportBmp, false});
  RecordingChannel channel;
  channel.job = &job;
  channel.cancelAt = "Output Image(3(1)/4)...";  // the user presses cancel during picture 3
  job.progressWindow = &channel;
  // Run is called on the test thread, so the channel sees each message synchronously.
  job.Run();
  // Frames 2 and 3 of picture 3 are still written after the cancel, and picture 4 never starts.
  EXPECT_EQ(Names(Files(out)), (std::vector<std::string>{"1-1.bmp", "2-1.bmp", "3-1.bmp", "3-2.bmp", "3-3.bmp"}));
  EXPECT_EQ(channel.messages.back().text, "Output Image(3(3)/4)...");
}

TEST_F(OutputJobs, MoviesNamePicturesOnlyAndSkipStills) {
  auto holder = HolderOver(MakePictures({2, 1, 3}));
  const std::string out = Out();
  // MNG writes one file per picture. Picture 2 has a single frame and gets no file, and {$FRAMEID}
  // stays literal in the name.
  ProcessFun_OutputAll job(*holder, "ALL", BatchExportSettings{out, {}, kExportMng, false});
  RecordingChannel channel;
  job.progressWindow = &channel;
  job.Run();
  EXPECT_EQ(Names(Files(out)), (std::vector<std::string>{"1-{$FRAMEID}.mng", "3-{$FRAMEID}.mng"}));
  // Three messages arrive, one per picture, the still included. None carries a frame part.
  ASSERT_EQ(channel.messages.size(), 3u);
  EXPECT_EQ(channel.messages[0].text, "Output Image(1/3)...");
  EXPECT_EQ(channel.messages[2].text, "Output Image(3/3)...");
  EXPECT_EQ(channel.messages[2].value, 3u);
}

TEST_F(OutputJobs, OutputAllOnSeveralWorkersWritesWhatOneWorkerWrites) {
  // The range below picks pictures with 1, 3, 2, 1, 4, 3, 1, 2 and 2 frames, which is 19 frames.
  const auto pictures = MakePictures({2, 1, 3, 2, 1, 1, 4, 2, 3, 1, 2, 2});
  auto holder = HolderOver(pictures);
  // The last field set to true makes each frame get an info file beside it, as the count check
  // below shows.
  const BatchExportSettings serialSettings{Out("serial"), {"{$PICID}-{$FRAMEID}", 2, 1}, kExportPng, true};
  BatchExportSettings parallelSettings = serialSettings;
  parallelSettings.outputFolder = Out("parallel");

  ProcessFun_OutputAll serial(*holder, "2-5,7,9-12", serialSettings);
  JobRunner one(serial);
  EXPECT_EQ(one.RunToEnd(nullptr), kJobEndedNormally);

  ProcessFun_OutputAll parallel(*holder, "2-5,7,9-12", parallelSettings);
  // Each extra worker reads from its own holder built over the same frames.
  parallel.SetWorkerSources([&] { return HolderOver(pictures); });
  JobRunner four(parallel, 4);
  uint32_t progress = 0;
  EXPECT_EQ(four.RunToEnd([&](const JobMessage& m) { progress += m.kind == JobMessageKind::Progress; }),
            kJobEndedNormally);
  EXPECT_EQ(four.workerCount(), 4u);

  const auto expected = Files(serialSettings.outputFolder);
  EXPECT_EQ(expected.size(), 2u * 19u);  // 19 frames, each with its info file
  // Comparing the maps checks the file contents as well as the names.
  EXPECT_EQ(Files(parallelSettings.outputFolder), expected);
  // The workers report one Progress message per frame, 19 in all.
  EXPECT_EQ(progress, 19u);
}

// A game folder of BMP pictures opened by type 0.
class OutputMultiJobs : public OutputJobs {
 protected:
  void SetUp() override {
    // One 5 by 4 24-bit BMP is written at three paths, one with nested folders and a dot in its
    // stem. The result 1 means the encode succeeded.
    const outtest::Encoded bmp = outtest::EncodeFrame(EncodeBmp, MakeFrame(24, 5, 4));
    ASSERT_EQ(bmp.result, 1);
    const std::string bytes(bmp.bytes.begin(), bmp.bytes.end());
    scratch.WriteFile("game/data/hero.bmp", bytes);
    scratch.WriteFile("game/top.bmp", bytes);
    scratch.WriteFile("game/Pic/sub/x.y.bmp", bytes);
    game = scratch.Path("game");
  }

  // Entry paths use '\\' and are relative to the game folder. Only the first three entries and the
  // climbing one produce files.
  std::vector<MultiExportEntry> Entries() const {
    return {
        {"data\\hero.bmp", 0},
        {"top.bmp", 0},
        {"Pic\\sub\\x.y.bmp", 0},
        {"C:\\game\\top.bmp", 0},           // a drive: nothing
        {scratch.Path("game/top.bmp"), 0},  // absolute: nothing
        {"data\\missing.bmp", 0},           // does not open: nothing
        {"..\\..\\top.bmp", 0},             // cannot climb out of the output folder
    };
  }

  std::string game;
};

TEST_F(OutputMultiJobs, WritesIntoSubFoldersNamedAfterTheEntries) {
  const std::string out = Out();
  ProcessFun_OutputMulti job(game, "", Entries(), "ALL", BatchExportSettings{out, {}, kExportBmp, false});
  // The total counts entries, all 7 of them, including those that will not open.
  EXPECT_EQ(job.GetTotal(), 7u);
  JobRunner runner(job);
  std::vector<JobMessage> messages;
  EXPECT_EQ(runner.RunToEnd([&](const JobMessage& m) { messages.push_back(m); }), kJobEndedNormally);

  EXPECT_EQ(Names(Files(out)),
            (std::vector<std::string>{"Pic/sub/x.y_1-1.bmp", "__/__/top_1-1.bmp", "data/hero_1-1.bmp", "top_1-1.bmp"}));
  // The scratch root holds the 3 game files plus the 4 outputs, so no write escaped.
  EXPECT_EQ(Files(scratch.root()).size(), 3u + 4u);  // the game's files and the output, nothing else

  std::vector<std::pair<std::string, uint32_t>> progress;
  for (const JobMessage& m : messages) {
    if (m.kind == JobMessageKind::Progress) progress.emplace_back(m.text, m.value);
  }
  const std::vector<MultiExportEntry> entries = Entries();
  // An entry that opens first sends a frame message carrying the count of entries done before it,
  // then its bare path with the count including it. An entry that does not open sends only the
  // bare path.
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"data\\hero.bmp(1(1)/1)...", 0},
      {"data\\hero.bmp", 1},
      {"top.bmp(1(1)/1)...", 1},
      {"top.bmp", 2},
      {"Pic\\sub\\x.y.bmp(1(1)/1)...", 2},
      {"Pic\\sub\\x.y.bmp", 3},
      {"C:\\game\\top.bmp", 4},
      {entries[4].path, 5},
      {"data\\missing.bmp", 6},
      {"..\\..\\top.bmp(1(1)/1)...", 6},
      {"..\\..\\top.bmp", 7},
  };
  EXPECT_EQ(progress, expected);
}

// Entries that give no picture get no sub-folder; the observer hears of
// each with the holder that tried it, so a front can say why.
TEST_F(OutputMultiJobs, EntriesThatDoNotOpenGetNoFolderAndAreReported) {
  // The type-11 entry points at a file that exists but is not a package.
  scratch.WriteFile("game/deep/broken.zip", "not a package");
  const std::string out = Out();
  ProcessFun_OutputMulti job(game, "", {{"gone\\missing.bmp", 0}, {"deep\\broken.zip", 11}, {"Pic\\sub\\x.y.bmp", 0}},
                             "ALL", BatchExportSettings{out, {}, kExportBmp, false});
  std::vector<std::pair<std::string, OpenOutcome>> reported;
  // The callback gets the entry and the holder that tried it; the holder's lastOpen tells why.
  job.onNotOpened = [&](const MultiExportEntry& entry, CPictureHolder& holder) {
    reported.emplace_back(entry.path, holder.lastOpen.outcome);
  };
  JobRunner runner(job);
  EXPECT_EQ(runner.RunToEnd(nullptr), kJobEndedNormally);
  EXPECT_EQ(Names(Files(out)), std::vector<std::string>{"Pic/sub/x.y_1-1.bmp"});
  EXPECT_FALSE(platform::Exists(platform::JoinPath(out, "gone")));
  // "deep" exists in the game folder, yet no output sub-folder is made for it.
  EXPECT_FALSE(platform::Exists(platform::JoinPath(out, "deep")));
  const std::vector<std::pair<std::string, OpenOutcome>> expected = {{"gone\\missing.bmp", OpenOutcome::OpenFailed},
                                                                     {"deep\\broken.zip", OpenOutcome::OpenFailed}};
  EXPECT_EQ(reported, expected);
}

TEST_F(OutputMultiJobs, SeveralWorkersWriteWhatOneWorkerWrites) {
  std::vector<MultiExportEntry> entries = Entries();
  // The first three entries are appended three more times, giving 7 + 9 = 16 entries. The
  // duplicates rewrite the same four files.
  for (int copy = 0; copy < 3; ++copy) entries.insert(entries.end(), entries.begin(), entries.begin() + 3);

  // This naming rule gives 3-digit picture ids and 2-digit frame ids, as in "001-01".
  const BatchExportSettings serialSettings{Out("serial"), {"{$PICID}-{$FRAMEID}", 3, 2}, kExportPng, false};
  BatchExportSettings parallelSettings = serialSettings;
  parallelSettings.outputFolder = Out("parallel");

  ProcessFun_OutputMulti serial(game, "", entries, "ALL", serialSettings);
  JobRunner one(serial);
  EXPECT_EQ(one.RunToEnd(nullptr), kJobEndedNormally);
  ProcessFun_OutputMulti parallel(game, "", entries, "ALL", parallelSettings);
  JobRunner three(parallel, 3);
  uint32_t lastPosition = 0;
  EXPECT_EQ(three.RunToEnd([&](const JobMessage& m) {
    if (m.kind == JobMessageKind::Progress) lastPosition = std::max(lastPosition, m.value);
  }),
            kJobEndedNormally);
  EXPECT_EQ(three.workerCount(), 3u);
  // The highest progress value from any worker reaches the entry count, 16.
  EXPECT_EQ(lastPosition, entries.size());

  const auto expected = Files(serialSettings.outputFolder);
  EXPECT_EQ(Names(expected), (std::vector<std::string>{"Pic/sub/x.y_001-01.png", "__/__/top_001-01.png",
                                                       "data/hero_001-01.png", "top_001-01.png"}));
  EXPECT_EQ(Files(parallelSettings.outputFolder), expected);
}

TEST_F(OutputMultiJobs, RangeTextAppliesToEveryEntry) {
  const std::string out = Out();
  // Range "2" is applied inside every entry.
  ProcessFun_OutputMulti job(game, "", Entries(), "2", BatchExportSettings{out, {}, kExportBmp, false});
  JobRunner runner(job);
  EXPECT_EQ(runner.RunToEnd(nullptr), kJobEndedNormally);
  // Each file holds one picture: picture 2 is beyond all of them. The
  // entries' sub-folders are still made.
  const auto files = Files(out);
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(platform::IsDirectory(platform::JoinPath(out, "data")));
  EXPECT_TRUE(platform::IsDirectory(platform::JoinPath(out, "Pic/sub")));
}

}  // namespace
}  // namespace zentrova
