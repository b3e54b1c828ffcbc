/*
 * Runs a ProcessFunBase job on worker threads and passes its notifications to one reader through a
 * mutex-guarded deque. Workers send through Push, which waits while kQueueCapacity notifications
 * are unread; the reader takes them with NextMessage or TryNextMessage, each waking waiting
 * senders. The last worker to return queues the finished notification with its code, which also
 * sets the state to Ended and the result. The destructor closes the queue, sets the cancel flag,
 * wakes blocked senders and joins every thread.
 */
#include "output/JobRunner.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace zentrova {

// A worker count of 0 is taken as 1.
JobRunner::JobRunner(ProcessFunBase& job, unsigned workers) : job_(job), requestedWorkers_(std::max(workers, 1u)) {}

JobRunner::~JobRunner() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // closed_ is set under the lock so a sender waiting for room wakes, sees it and drops its
    // notification.
    closed_ = true;
    queue_.clear();
  }
  job_.cancel.store(true);
  writable_.notify_all();
  WaitForWorkers();
  // The job no longer points at this runner once it is destroyed.
  job_.progressWindow = nullptr;
}

void JobRunner::WaitForWorkers() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

bool JobRunner::Start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a runner still in Waiting starts; later calls return false without effect.
    if (state_ != State::Waiting) return false;
  }
  job_.progressWindow = this;
  total_ = job_.GetTotal();
  // NothingToDo makes NextMessage return nothing at once instead of waiting for a queue that never
  // fills.
  if (total_ == 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State::NothingToDo;
    return false;
  }

  // The thread count is the smaller of units and requested workers: 3 units with 8 workers start 3
  // threads; 0 or 1 unit runs on one.
  unsigned count = 1;
  if (requestedWorkers_ > 1) {
    const uint32_t units = job_.GetUnitCount();
    if (units > 1) count = static_cast<unsigned>(std::min<uint32_t>(units, requestedWorkers_));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A cancel flag set before Start goes straight to Cancelling.
    state_ = job_.cancel.load() ? State::Cancelling : State::Running;
    // running_ holds every thread before any starts, so the last decrement reaches 0 only after
    // all have finished.
    running_ = count;
    // The range notification carries the total and is queued directly, so it always precedes
    // anything the workers send.
    queue_.push_back(JobMessage{JobMessageKind::Range, std::string(), total_});
  }
  readable_.notify_all();
  if (count > 1) job_.PrepareWorkers(count);
  threads_.reserve(count);
  for (unsigned i = 0; i < count; ++i) threads_.emplace_back(&JobRunner::Worker, this, i, count);
  return true;
}

void JobRunner::Cancel() {
  job_.cancel.store(true);
  std::lock_guard<std::mutex> lock(mutex_);
  // Only Running moves to Cancelling; Ended stays as it is.
  if (state_ == State::Running) state_ = State::Cancelling;
}

void JobRunner::Worker(unsigned index, unsigned count) {
  bool failed = false;
  try {
    if (count == 1) {
      job_.Run();
    } else {
      job_.RunWorker(index, count);
    }
  } catch (...) {
    // A file error (or any other exception: none may leave a worker
    // thread) ends the job. The other workers stop at their next check.
    failed = true;
    job_.cancel.store(true);
  }

  bool last = false;
  uint32_t code = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed) fileError_ = true;
    // The code is chosen by the last worker out, so a file error in any worker marks the whole
    // job.
    last = --running_ == 0;
    if (last) code = fileError_ ? kJobEndedByFileError : kJobEndedNormally;
  }
  // The finished notification never waits for room in the queue.
  if (last) Push(JobMessage{JobMessageKind::Finished, std::string(), code}, true);
}

void JobRunner::Send(JobMessage message) { Push(std::move(message), false); }

void JobRunner::Push(JobMessage message, bool bypassCapacity) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Waits until the queue has room or the destructor has closed it.
    if (!bypassCapacity) writable_.wait(lock, [&] { return closed_ || queue_.size() < kQueueCapacity; });
    // A finished notification sets the state and result even when the queue is closed and it is
    // then dropped.
    if (message.kind == JobMessageKind::Finished) {
      state_ = State::Ended;
      result_ = message.value;
    }
    if (closed_) return;
    queue_.push_back(std::move(message));
  }
  readable_.notify_all();
}

std::optional<JobMessage> JobRunner::NextMessage() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A runner that never started, or whose finished notification was already taken, returns nothing
  // without waiting.
  if (finishedTaken_ || state_ == State::Waiting || state_ == State::NothingToDo) return std::nullopt;
  readable_.wait(lock, [&] { return !queue_.empty(); });
  JobMessage message = std::move(queue_.front());
  queue_.pop_front();
  if (message.kind == JobMessageKind::Finished) finishedTaken_ = true;
  lock.unlock();
  // Notified after unlocking, so a sender woken for the freed slot can take the lock at once.
  writable_.notify_all();
  return message;
}

std::optional<JobMessage> JobRunner::TryNextMessage() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (finishedTaken_ || queue_.empty()) return std::nullopt;
  JobMessage message = std::move(queue_.front());
  queue_.pop_front();
  if (message.kind == JobMessageKind::Finished) finishedTaken_ = true;
  lock.unlock();
  writable_.notify_all();
  return message;
}

uint32_t JobRunner::RunToEnd(const std::function<void(const JobMessage&)>& handler) {
  if (state() == State::Waiting) Start();
  if (state() == State::NothingToDo) return 0;
  while (std::optional<JobMessage> message = NextMessage()) {
    if (handler) handler(*message);
  }
  // The finished notification comes from the last worker before it returns, so this join waits
  // only for threads already ending.
  WaitForWorkers();
  return result();
}

JobRunner::State JobRunner::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

uint32_t JobRunner::result() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return result_;
}

}  // namespace zentrova
