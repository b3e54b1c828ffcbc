// Running a batch job (export, extraction) from the command line: the job
// runs on worker threads while this thread pumps its notifications, shows
// the progress, and turns the interrupt key into the job's cancel.
//
//  - On a terminal, stderr shows one updating line: a bar, the percentage,
//    position/total and the job's status text. Not on a terminal, nothing is
//    drawn; with --verbose each status is printed as a line instead.
//  - Ctrl-C (SIGINT) does what the progress dialog's cancel button does:
//    the job's cancel flag is set, the picture or entry in progress is
//    finished, and the job stops. A second Ctrl-C ends the program at once.
//  - Lines the job wants printed (file names, warnings) are queued from any
//    thread and printed by the pumping thread, so they never tear the bar.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cli/Output.h"
#include "output/JobRunner.h"

namespace zentrova::cli {

struct JobOutcome {
  bool started = false;       // false: the job had nothing to do
  bool interrupted = false;   // Ctrl-C cancelled it
  uint32_t finishedCode = 0;  // kJobEndedNormally, kJobEndedByFileError, or 0
};

class JobProgress {
 public:
  explicit JobProgress(const GlobalOptions& global);

  // Queue a line (without its newline) for stdout or stderr. Thread-safe.
  void PrintOut(std::string line);
  void PrintErr(std::string text);  // printed as given (FormatError's text ends in a newline)

  // Starts the runner and pumps its notifications until the job has
  // finished.
  JobOutcome Run(JobRunner& runner);

  const GlobalOptions& global() const { return global_; }

 private:
  struct Line {
    bool toStdout;
    std::string text;
  };

  void Handle(const JobMessage& message);
  void Drain();
  void Draw(bool force);
  void ClearBar();
  std::string BarText() const;

  const GlobalOptions& global_;
  const bool terminal_;        // stderr: the bar is drawn there
  const bool stdoutTerminal_;  // stdout shares the screen with the bar

  std::mutex mutex_;
  std::vector<Line> pending_;

  uint32_t total_ = 0;
  uint32_t position_ = 0;
  std::string status_;
  bool dirty_ = false;
  bool barShown_ = false;
  uint64_t lastDrawNs_ = 0;
};

// The exit code of a job command: 130 when interrupted, 1 when the job
// ended on a file error or `anyFailed`, else 0.
int JobExitCode(const JobOutcome& outcome, bool anyFailed);

}  // namespace zentrova::cli
