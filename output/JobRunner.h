// The toolkit-free half of the progress dialog: runs one ProcessFunBase job
// on worker threads and hands its notifications to the front end (the
// desktop shell's progress dialog or the command-line program) in order.
//
//   JobRunner runner(job);
//   if (runner.Start()) {
//     while (std::optional<JobMessage> m = runner.NextMessage()) { ... }
//   }
//   runner.result();  // 1 normal end, 2 ended by a file error
//
// States: waiting -> running (Start with a total above 0) -> cancelling
// (Cancel) -> ended (the finished notification has been queued). A job
// whose total is 0 is not run: Start returns false and the runner stays
// idle. The job and its runner stay alive until every worker has finished:
// the destructor sets the cancel flag and waits for them, dropping the
// notifications nobody will read.
//
// Progress notifications are copied into a bounded queue; a worker whose
// notifications are not read waits for the front end (as a synchronous
// send would), so a slow front end cannot make the queue grow without end.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "output/ProcessFunBase.h"

namespace zentrova {

class JobRunner : private ProgressChannel {
 public:
  // Notifications queued before a sending worker waits for the front end.
  static constexpr size_t kQueueCapacity = 1024;

  enum class State : uint8_t { Waiting, NothingToDo, Running, Cancelling, Ended };

  // `job` is not owned and must outlive the runner. `workers` above 1 runs
  // a job that splits into units (GetUnitCount above 0) on that many
  // threads (at most one per unit); other jobs run on one worker.
  explicit JobRunner(ProcessFunBase& job, unsigned workers = 1);
  ~JobRunner() override;
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // "Start": gives the job the channel and asks for its total. With 0 the
  // job is not run and false is returned. Otherwise the range notification
  // is queued and the workers start. Only the first call does anything.
  bool Start();
  // "Cancel": sets the job's cancel flag; the job stops at its next check
  // and the finished notification follows.
  void Cancel();

  // The next notification, waiting for it; nothing once the finished
  // notification has been handed out (or when the job never started).
  std::optional<JobMessage> NextMessage();
  // The same without waiting: nothing when no notification is queued now.
  std::optional<JobMessage> TryNextMessage();

  // Start (unless started already), then hand every notification to
  // `handler` until the finished one and wait for the workers. Returns the
  // finished code, or 0 when the job had nothing to do.
  uint32_t RunToEnd(const std::function<void(const JobMessage&)>& handler);

  State state() const;
  uint32_t total() const { return total_; }
  // Number of worker threads actually started.
  unsigned workerCount() const { return static_cast<unsigned>(threads_.size()); }
  // The finished code (0 until the job has ended).
  uint32_t result() const;

 private:
  void Send(JobMessage message) override;
  void Worker(unsigned index, unsigned count);
  void Push(JobMessage message, bool bypassCapacity);
  void WaitForWorkers();

  ProcessFunBase& job_;
  unsigned requestedWorkers_;
  uint32_t total_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable readable_;  // a notification is queued
  std::condition_variable writable_;  // the queue has room, or nobody reads
  std::deque<JobMessage> queue_;
  State state_ = State::Waiting;
  bool closed_ = false;  // the destructor runs: drop notifications
  bool finishedTaken_ = false;
  bool fileError_ = false;
  unsigned running_ = 0;
  uint32_t result_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace zentrova
