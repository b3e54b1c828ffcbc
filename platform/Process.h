// Running another program and collecting what it prints.
//
// The program is started directly from an argument vector, never through a
// shell, so no argument is ever interpreted. Used by the tests (to run the
// command-line program) and by the benchmarks (to time a plain copy).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zentrova::platform {

struct ProcessResult {
  int exitCode = 0;  // exit status, or 128 + signal number when killed by a signal
  std::string out;   // everything written to standard output
  std::string err;   // everything written to standard error
};

// Starts argv[0] (looked up in PATH when it has no '/') with the arguments
// argv[1...], writes `stdinText` to its standard input, then closes it, and
// waits for it to end. Nothing when argv is empty or the program cannot be
// started.
std::optional<ProcessResult> RunProcess(const std::vector<std::string>& argv, const std::string& stdinText = {});

}  // namespace zentrova::platform
