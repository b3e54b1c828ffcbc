/*
 * Maps each StandardStream to its POSIX descriptor and asks the terminal about it: isatty answers
 * whether it is one, and the TIOCGWINSZ ioctl gives its width. Both return 0 or false on failure.
 */
#include "platform/Terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace zentrova::platform {
namespace {

int DescriptorOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input:
      return STDIN_FILENO;
    case StandardStream::Output:
      return STDOUT_FILENO;
    case StandardStream::Error:
      // Error, and any value outside the three enumerators, falls through to standard error.
      break;
  }
  return STDERR_FILENO;
}

}  // namespace

bool IsTerminal(StandardStream stream) { return ::isatty(DescriptorOf(stream)) == 1; }

uint32_t TerminalColumns(StandardStream stream) {
  const int fd = DescriptorOf(stream);
  if (::isatty(fd) != 1) return 0;
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace zentrova::platform
