// A child process whose standard error the test reads line by line while
// it runs, and which the test can send a signal to: what the interrupt
// tests of zentrova-cli need beyond platform::RunProcess (which only
// returns once the child has ended). Tests may use POSIX directly.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace zentrova::test {

class InterruptibleChild {
 public:
  // Starts argv[0] (a path) with stdin and stdout on /dev/null and stderr on
  // a pipe. started() tells whether it worked.
  explicit InterruptibleChild(const std::vector<std::string>& argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The child starts with the default SIGINT action whatever the test
    // runner's is (an ignored signal would stay ignored across exec).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int spawned = ::posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
      ::close(fds[0]);
      pid_ = -1;
      return;
    }
    errFd_ = fds[0];
  }
  ~InterruptibleChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (errFd_ >= 0) ::close(errFd_);
  }
  InterruptibleChild(const InterruptibleChild&) = delete;
  InterruptibleChild& operator=(const InterruptibleChild&) = delete;

  bool started() const { return pid_ > 0; }

  // Reads stderr until a line containing `text` has arrived (true) or the
  // child closed it (false). Everything read is kept in err().
  bool WaitForLine(const std::string& text) {
    for (;;) {
      size_t lineStart = scanned_;
      for (size_t i = scanned_; i < err_.size(); ++i) {
        if (err_[i] != '\n') continue;
        if (std::string_view(err_).substr(lineStart, i - lineStart).find(text) != std::string_view::npos) {
          scanned_ = i + 1;
          return true;
        }
        lineStart = i + 1;
      }
      scanned_ = lineStart;
      if (!ReadMore()) return false;
    }
  }

  void Signal(int signalNumber) {
    if (pid_ > 0) ::kill(pid_, signalNumber);
  }

  // Reads the rest of stderr and waits for the child: its exit status, or
  // 128 + the signal that ended it.
  int Finish() {
    while (ReadMore()) {
    }
    return Wait();
  }

  const std::string& err() const { return err_; }

 private:
  bool ReadMore() {
    if (errFd_ < 0) return false;
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(errFd_, buffer, sizeof buffer);
      if (got > 0) {
        err_.append(buffer, static_cast<size_t>(got));
        return true;
      }
      if (got < 0 && errno == EINTR) continue;
      ::close(errFd_);
      errFd_ = -1;
      return false;
    }
  }

  int Wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        pid_ = -1;
        return -1;
      }
    }
    pid_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
  }

  pid_t pid_ = -1;
  int errFd_ = -1;
  std::string err_;
  size_t scanned_ = 0;
};

}  // namespace zentrova::test
