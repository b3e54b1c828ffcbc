/*
 * Gives batch jobs default plumbing for several workers: an atomic counter hands out unit indexes,
 * and the base RunWorker falls back to running the whole job once, on worker 0.
 */
#include "output/ProcessFunBase.h"

#include <utility>

namespace zentrova {

void ProcessFunBase::PrepareWorkers(unsigned /*workerCount*/) { nextUnit_.store(0); }

void ProcessFunBase::RunWorker(unsigned worker, unsigned /*workerCount*/) {
  if (worker == 0) Run();
}

void ProcessFunBase::SendProgress(std::string text, uint32_t position) {
  if (progressWindow != nullptr) progressWindow->Send(JobMessage{JobMessageKind::Progress, std::move(text), position});
}

bool ProcessFunBase::TakeUnit(uint32_t unitCount, uint32_t& unit) {
  // The counter keeps growing past unitCount, so every later call also gets false.
  const uint64_t next = nextUnit_.fetch_add(1);
  if (next >= unitCount) return false;
  unit = static_cast<uint32_t>(next);
  return true;
}

}  // namespace zentrova
