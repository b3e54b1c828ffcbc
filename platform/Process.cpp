// Child processes through posix_spawnp and three pipes.
//
// Standard output and standard error are drained together with poll(2)
// while standard input is fed, so a child that fills one pipe while we wait
// on another cannot deadlock us. A child that exits without reading its
// input would make our writes raise SIGPIPE; that signal is blocked in this
// thread while the pipes are in use and a pending one is consumed after.
#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace zentrova::platform {
namespace {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A close-on-exec pipe whose ends are above the three standard descriptors,
// so that duplicating an end onto 0, 1 or 2 in the child always yields a
// fresh descriptor without the close-on-exec flag.
bool MakePipe(Descriptor& readEnd, Descriptor& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  for (int& fd : fds) {
    if (fd <= STDERR_FILENO) {
      int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      ::close(fd);
      fd = moved;
    }
  }
  readEnd.Reset(fds[0]);
  writeEnd.Reset(fds[1]);
  return readEnd.open() && writeEnd.open();
}

// Blocks SIGPIPE in the calling thread for its lifetime.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t sigpipe;
    sigemptyset(&sigpipe);
    sigaddset(&sigpipe, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    wasPending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &sigpipe, &previous_);
  }
  ~SigpipeBlock() {
    if (raised_ && !wasPending_) {
      sigset_t sigpipe;
      sigemptyset(&sigpipe);
      sigaddset(&sigpipe, SIGPIPE);
      timespec noWait{};
      while (::sigtimedwait(&sigpipe, nullptr, &noWait) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  void NoteRaised() { raised_ = true; }

 private:
  sigset_t previous_{};
  bool wasPending_ = false;
  bool raised_ = false;
};

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    ::posix_spawnattr_destroy(&attributes_);
    ::posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool Prepare(int stdinFd, int stdoutFd, int stderrFd) {
    // The child starts with no blocked signals and default SIGPIPE
    // handling, whatever this process does.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    return ::posix_spawn_file_actions_adddup2(&actions_, stdinFd, STDIN_FILENO) == 0 &&
           ::posix_spawn_file_actions_adddup2(&actions_, stdoutFd, STDOUT_FILENO) == 0 &&
           ::posix_spawn_file_actions_adddup2(&actions_, stderrFd, STDERR_FILENO) == 0 &&
           ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           ::posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
           ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
  }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Appends what is available on `fd` to `sink`; closes `fd` at end of data.
void Drain(Descriptor& fd, std::string& sink) {
  char buffer[65536];
  ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
  if (got > 0) {
    sink.append(buffer, static_cast<size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    fd.Close();
  }
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::optional<ProcessResult> RunProcess(const std::vector<std::string>& argv, const std::string& stdinText) {
  if (argv.empty() || argv.front().empty()) return std::nullopt;
  Descriptor childIn, parentIn, parentOut, childOut, parentErr, childErr;
  if (!MakePipe(childIn, parentIn) || !MakePipe(parentOut, childOut) || !MakePipe(parentErr, childErr)) {
    return std::nullopt;
  }
  SpawnSetup setup;
  if (!setup.Prepare(childIn.get(), childOut.get(), childErr.get())) return std::nullopt;

  std::vector<char*> arguments;
  arguments.reserve(argv.size() + 1);
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);

  SigpipeBlock sigpipeBlock;
  pid_t pid = 0;
  if (::posix_spawnp(&pid, arguments[0], setup.actions(), setup.attributes(), arguments.data(), environ) != 0) {
    return std::nullopt;
  }
  childIn.Close();
  childOut.Close();
  childErr.Close();

  ProcessResult result;
  size_t written = 0;
  if (stdinText.empty()) {
    parentIn.Close();
  } else {
    ::fcntl(parentIn.get(), F_SETFL, ::fcntl(parentIn.get(), F_GETFL) | O_NONBLOCK);
  }
  while (parentIn.open() || parentOut.open() || parentErr.open()) {
    pollfd watched[3] = {{parentOut.get(), POLLIN, 0}, {parentErr.get(), POLLIN, 0}, {parentIn.get(), POLLOUT, 0}};
    if (::poll(watched, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[0].revents != 0) Drain(parentOut, result.out);
    if (watched[1].revents != 0) Drain(parentErr, result.err);
    if (watched[2].revents != 0) {
      ssize_t put = ::write(parentIn.get(), stdinText.data() + written, stdinText.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      if (put < 0 && errno == EPIPE) sigpipeBlock.NoteRaised();
      bool failed = put < 0 && errno != EINTR && errno != EAGAIN;
      if (failed || written == stdinText.size()) parentIn.Close();
    }
  }
  parentIn.Close();
  parentOut.Close();
  parentErr.Close();
  result.exitCode = WaitForExit(pid);
  return result;
}

}  // namespace zentrova::platform
