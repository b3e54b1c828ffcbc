// The job runner that both front ends drive: notifications in order with
// their texts copied, cancelling between steps, the finished codes, jobs
// with nothing to do, several workers, and a runner dropped while its job
// still has notifications to send.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "output/JobRunner.h"

namespace zentrova {
namespace {

// A job of `total` steps; step i sends "step i" with position i + 1. The
// hooks let a test hold a step or fail it.
class StepJob : public ProcessFunBase {
 public:
  explicit StepJob(uint32_t total) : total_(total) {}
  uint32_t GetTotal() override { return total_; }
  void Run() override {
    for (uint32_t i = 0; i < total_; ++i) {
      if (IsCancelled()) return;
      DoStep(i);
    }
  }
  uint32_t GetUnitCount() override { return splittable ? total_ : 0; }
  void RunWorker(unsigned /*worker*/, unsigned /*workerCount*/) override {
    uint32_t unit = 0;
    while (!IsCancelled() && TakeUnit(total_, unit)) DoStep(unit);
  }

  void DoStep(uint32_t i) {
    if (i == failAt) throw DataError(i, "broken file");
    {
      std::lock_guard<std::mutex> lock(mutex);
      done.push_back(i);
    }
    std::string text = "step " + std::to_string(i);
    SendProgress(std::move(text), i + 1);  // the local string is gone when the front end reads
    if (i == holdAt) gate.get_future().wait();
  }

  bool splittable = false;
  uint32_t failAt = UINT32_MAX;
  uint32_t holdAt = UINT32_MAX;
  std::promise<void> gate;
  std::mutex mutex;
  std::vector<uint32_t> done;

 private:
  uint32_t total_;
};

std::vector<JobMessage> Drain(JobRunner& runner) {
  std::vector<JobMessage> messages;
  while (std::optional<JobMessage> m = runner.NextMessage()) messages.push_back(*m);
  return messages;
}

TEST(OutputJobRunner, DeliversRangeProgressAndFinishedInOrder) {
  StepJob job(50);
  JobRunner runner(job);
  EXPECT_EQ(runner.state(), JobRunner::State::Waiting);
  EXPECT_FALSE(runner.NextMessage().has_value());  // nothing before Start
  ASSERT_TRUE(runner.Start());
  const std::vector<JobMessage> messages = Drain(runner);

  ASSERT_EQ(messages.size(), 52u);
  EXPECT_EQ(messages.front().kind, JobMessageKind::Range);
  EXPECT_EQ(messages.front().value, 50u);
  for (uint32_t i = 0; i < 50; ++i) {
    const JobMessage& m = messages[i + 1];
    EXPECT_EQ(m.kind, JobMessageKind::Progress);
    EXPECT_EQ(m.text, "step " + std::to_string(i));
    EXPECT_EQ(m.value, i + 1);
  }
  EXPECT_EQ(messages.back().kind, JobMessageKind::Finished);
  EXPECT_EQ(messages.back().value, kJobEndedNormally);
  EXPECT_EQ(runner.result(), kJobEndedNormally);
  EXPECT_EQ(runner.state(), JobRunner::State::Ended);
  EXPECT_FALSE(runner.NextMessage().has_value());  // nothing after the finished notification
  EXPECT_FALSE(runner.Start());                    // only the first Start runs the job
}

TEST(OutputJobRunner, CancelLetsTheCurrentStepFinishThenStops) {
  StepJob job(10);
  job.holdAt = 3;  // step 3 waits until the test has cancelled
  JobRunner runner(job);
  ASSERT_TRUE(runner.Start());
  std::vector<JobMessage> seen;
  while (true) {
    std::optional<JobMessage> m = runner.NextMessage();
    ASSERT_TRUE(m.has_value());
    seen.push_back(*m);
    if (m->kind == JobMessageKind::Progress && m->value == 4) break;
  }
  runner.Cancel();
  EXPECT_EQ(runner.state(), JobRunner::State::Cancelling);
  job.gate.set_value();
  const std::vector<JobMessage> rest = Drain(runner);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].kind, JobMessageKind::Finished);
  EXPECT_EQ(rest[0].value, kJobEndedNormally);
  EXPECT_EQ(job.done, (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST(OutputJobRunner, FileErrorEndsTheJobWithCodeTwo) {
  for (const bool splittable : {false, true}) {
    SCOPED_TRACE(splittable ? "four workers" : "one worker");
    StepJob job(8);
    job.splittable = splittable;
    job.failAt = 2;
    JobRunner runner(job, 4);
    const uint32_t code = runner.RunToEnd(nullptr);
    EXPECT_EQ(code, kJobEndedByFileError);
    EXPECT_TRUE(job.cancel.load());  // the other workers were told to stop
  }
}

TEST(OutputJobRunner, JobWithNothingToDoIsNotRun) {
  StepJob job(0);
  JobRunner runner(job);
  EXPECT_FALSE(runner.Start());
  EXPECT_EQ(runner.state(), JobRunner::State::NothingToDo);
  EXPECT_EQ(runner.workerCount(), 0u);
  EXPECT_FALSE(runner.NextMessage().has_value());
  EXPECT_FALSE(runner.TryNextMessage().has_value());
  EXPECT_EQ(runner.result(), 0u);

  StepJob again(0);
  JobRunner second(again);
  int calls = 0;
  EXPECT_EQ(second.RunToEnd([&](const JobMessage&) { ++calls; }), 0u);
  EXPECT_EQ(calls, 0);
}

TEST(OutputJobRunner, SeveralWorkersDoEveryUnitOnce) {
  StepJob job(500);
  job.splittable = true;
  JobRunner runner(job, 4);
  std::vector<JobMessage> messages;
  EXPECT_EQ(runner.RunToEnd([&](const JobMessage& m) { messages.push_back(m); }), kJobEndedNormally);
  EXPECT_EQ(runner.workerCount(), 4u);
  std::vector<uint32_t> done = job.done;
  std::sort(done.begin(), done.end());
  ASSERT_EQ(done.size(), 500u);
  for (uint32_t i = 0; i < 500; ++i) EXPECT_EQ(done[i], i);
  ASSERT_EQ(messages.size(), 502u);
  EXPECT_EQ(messages.front().kind, JobMessageKind::Range);
  EXPECT_EQ(messages.back().kind, JobMessageKind::Finished);
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const JobMessage& m) { return m.kind == JobMessageKind::Finished; }),
            1);
}

TEST(OutputJobRunner, JobsThatDoNotSplitRunOnOneWorker) {
  StepJob job(5);
  JobRunner runner(job, 8);
  EXPECT_EQ(runner.RunToEnd(nullptr), kJobEndedNormally);
  EXPECT_EQ(runner.workerCount(), 1u);
  EXPECT_EQ(job.done, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST(OutputJobRunner, DroppingTheRunnerUnblocksAndStopsTheJob) {
  // Far more notifications than the queue holds, none of them read: the
  // worker waits for room until the runner goes away, then stops.
  StepJob job(JobRunner::kQueueCapacity * 4);
  {
    JobRunner runner(job);
    ASSERT_TRUE(runner.Start());
  }
  EXPECT_TRUE(job.cancel.load());
  EXPECT_LT(job.done.size(), JobRunner::kQueueCapacity * 4);
  EXPECT_EQ(job.progressWindow, nullptr);
}

}  // namespace
}  // namespace zentrova
