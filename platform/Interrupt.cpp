// SIGINT through sigaction. The handler does only async-signal-safe work:
// it stores into a lock-free atomic flag, and on a second interrupt puts the
// default action back and raises the signal again.
//
// SA_RESTART keeps the interrupt from failing the reads and writes of
// worker threads that the signal happens to be delivered to.
#include "platform/Interrupt.h"

#include <signal.h>

#include <atomic>
#include <mutex>

namespace zentrova::platform {
namespace {

std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag is written by a signal handler");

std::mutex g_installMutex;
bool g_installed = false;
struct sigaction g_previous {};

extern "C" void OnInterrupt(int signalNumber) {
  if (g_requested.exchange(true)) {
    // Asked twice: stop the way the interrupt normally does.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signalNumber, &fallback, nullptr);
    ::raise(signalNumber);
  }
}

}  // namespace

bool InstallInterruptHandler() {
  std::lock_guard<std::mutex> lock(g_installMutex);
  if (g_installed) return true;
  g_requested.store(false);
  // An interrupt the parent chose to ignore (a background job, nohup)
  // stays ignored.
  struct sigaction current {};
  if (::sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return false;
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(SIGINT, &action, &g_previous) != 0) return false;
  g_installed = true;
  return true;
}

void UninstallInterruptHandler() {
  std::lock_guard<std::mutex> lock(g_installMutex);
  if (!g_installed) return;
  ::sigaction(SIGINT, &g_previous, nullptr);
  g_installed = false;
}

bool InterruptRequested() { return g_requested.load(); }

void ResetInterrupt() { g_requested.store(false); }

}  // namespace zentrova::platform
