// ProcessFunBase: the base of every batch job (exports, extractions). A job
// knows how many progress steps it has (GetTotal), does its whole work in
// Run on a worker thread, reports progress through the channel the runner
// gives it, and polls the cancel flag at points of its own choosing (between
// pictures or entries), returning from Run when it finds it set.
//
// Jobs whose work splits into independent units (pictures, entries) may
// also run on several workers at once: the runner calls PrepareWorkers once,
// then RunWorker on each worker thread; every worker takes the next unit
// from a shared counter, so each unit is done exactly once.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace zentrova {

// The three notifications between a job and its front end, in the order the
// job produced them. The values are those of the desktop program's window
// messages.
enum class JobMessageKind : uint32_t {
  Finished = 0x8001,  // value: kJobEndedNormally or kJobEndedByFileError
  Range = 0x8002,     // value: the total; the progress range is 0 to total
  Progress = 0x8003,  // text: status, value: position
};

inline constexpr uint32_t kJobEndedNormally = 1;
inline constexpr uint32_t kJobEndedByFileError = 2;

// A notification with its status text copied in, so the text stays valid
// however late the front end reads it.
struct JobMessage {
  JobMessageKind kind = JobMessageKind::Progress;
  std::string text;
  uint32_t value = 0;
};

// Where a job sends its progress (the runner's queue). Send may be called
// from several worker threads; it delivers in the order of the calls.
class ProgressChannel {
 public:
  virtual ~ProgressChannel() = default;
  virtual void Send(JobMessage message) = 0;
};

class ProcessFunBase {
 public:
  ProcessFunBase() = default;
  virtual ~ProcessFunBase() = default;
  ProcessFunBase(const ProcessFunBase&) = delete;
  ProcessFunBase& operator=(const ProcessFunBase&) = delete;

  // Number of progress steps; 0 means there is nothing to do.
  virtual uint32_t GetTotal() = 0;
  // The whole job on the calling (worker) thread.
  virtual void Run() = 0;

  // Several workers: units of work that can be done in any order by
  // independent workers, or 0 when the job only runs as a whole.
  virtual uint32_t GetUnitCount() { return 0; }
  // Called once before the workers start (resets the shared unit counter).
  virtual void PrepareWorkers(unsigned workerCount);
  // The work of one worker of `workerCount`; the base runs the whole job on
  // worker 0.
  virtual void RunWorker(unsigned worker, unsigned workerCount);

  // Shared with the front end: the channel (none until the job is started)
  // and the cancel flag (set by the front end, read by the job).
  ProgressChannel* progressWindow = nullptr;
  std::atomic<bool> cancel{false};

 protected:
  bool IsCancelled() const { return cancel.load(std::memory_order_relaxed); }
  // Sends a progress notification when there is a channel.
  void SendProgress(std::string text, uint32_t position);
  // The next unit of work below `unitCount` for the calling worker, or
  // false when every unit has been taken.
  bool TakeUnit(uint32_t unitCount, uint32_t& unit);

 private:
  std::atomic<uint64_t> nextUnit_{0};
};

}  // namespace zentrova
