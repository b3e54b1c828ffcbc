#include "cli/JobProgress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <utility>

#include "platform/Clock.h"
#include "platform/Interrupt.h"
#include "platform/Terminal.h"

namespace zentrova::cli {

namespace {

// How often the pump looks for notifications and for the interrupt when the
// job is quiet, and how often the bar is redrawn at most.
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr uint64_t kRedrawIntervalNs = 100'000'000;
constexpr uint32_t kBarCells = 24;
constexpr uint32_t kDefaultColumns = 80;

// At most `limit` bytes of `text`, cut before a UTF-8 continuation byte so
// that no character is split.
std::string ClipUtf8(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

JobProgress::JobProgress(const GlobalOptions& global)
    : global_(global),
      terminal_(platform::IsTerminal(platform::StandardStream::Error)),
      stdoutTerminal_(platform::IsTerminal(platform::StandardStream::Output)) {}

void JobProgress::PrintOut(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(Line{true, std::move(line)});
}

void JobProgress::PrintErr(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  pending_.push_back(Line{false, std::move(text)});
}

void JobProgress::Drain() {
  std::vector<Line> lines;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lines.swap(pending_);
  }
  if (lines.empty()) return;
  // The bar is only in the way of lines that reach the terminal.
  const bool reachTerminal =
      std::any_of(lines.begin(), lines.end(), [&](const Line& line) { return !line.toStdout || stdoutTerminal_; });
  if (reachTerminal) ClearBar();
  for (const Line& line : lines) {
    if (line.toStdout) {
      std::fputs(line.text.c_str(), stdout);
      std::fputc('\n', stdout);
    } else {
      std::fputs(line.text.c_str(), stderr);
    }
  }
  // Lines on a terminal must be out before the bar is drawn under them.
  if (stdoutTerminal_) std::fflush(stdout);
}

std::string JobProgress::BarText() const {
  const uint32_t shown = position_ > total_ ? total_ : position_;
  const uint64_t percent = total_ == 0 ? 0 : uint64_t{shown} * 100 / total_;
  const uint64_t filled = total_ == 0 ? 0 : uint64_t{shown} * kBarCells / total_;
  std::string text = "[";
  text.append(filled, '#');
  text.append(kBarCells - filled, '.');
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "] %3u%% %u/%u ", static_cast<unsigned>(percent), shown, total_);
  text += numbers;
  text += DisplayName(status_.c_str());
  return text;
}

void JobProgress::Draw(bool force) {
  if (!terminal_ || !dirty_) return;
  const uint64_t now = platform::MonotonicNanoseconds();
  if (!force && barShown_ && now - lastDrawNs_ < kRedrawIntervalNs) return;
  uint32_t columns = platform::TerminalColumns(platform::StandardStream::Error);
  if (columns == 0) columns = kDefaultColumns;
  // One column short of the width, so the cursor never wraps to a new line.
  const std::string line = ClipUtf8(BarText(), columns > 1 ? columns - 1 : 1);
  std::fprintf(stderr, "\r\033[K%s", line.c_str());
  std::fflush(stderr);
  barShown_ = true;
  dirty_ = false;
  lastDrawNs_ = now;
}

void JobProgress::ClearBar() {
  if (!barShown_) return;
  std::fputs("\r\033[K", stderr);
  barShown_ = false;
  dirty_ = true;
}

void JobProgress::Handle(const JobMessage& message) {
  switch (message.kind) {
    case JobMessageKind::Range:
      total_ = message.value;
      dirty_ = true;
      break;
    case JobMessageKind::Progress:
      // Several workers report out of order: the bar never goes back.
      position_ = std::max(position_, message.value);
      status_ = message.text;
      dirty_ = true;
      if (!terminal_ && global_.verbose) {
        Drain();
        std::fprintf(stderr, "%s\n", DisplayName(message.text.c_str()).c_str());
      }
      break;
    case JobMessageKind::Finished:
      break;
  }
}

JobOutcome JobProgress::Run(JobRunner& runner) {
  JobOutcome outcome;
  platform::ScopedInterruptHandler interrupt;
  if (!runner.Start()) return outcome;
  outcome.started = true;

  bool finished = false;
  while (!finished) {
    bool received = false;
    while (std::optional<JobMessage> message = runner.TryNextMessage()) {
      received = true;
      Handle(*message);
      if (message->kind == JobMessageKind::Finished) {
        outcome.finishedCode = message->value;
        finished = true;
        break;
      }
    }
    Drain();
    if (!outcome.interrupted && platform::InterruptRequested()) {
      outcome.interrupted = true;
      runner.Cancel();
      ClearBar();
      std::fprintf(stderr, "%s: interrupted; stopping after the current item\n", kProgramName.data());
    }
    Draw(finished);
    if (!finished && !received) std::this_thread::sleep_for(kPollInterval);
  }
  Drain();
  if (barShown_) {
    Draw(true);
    std::fputc('\n', stderr);
    barShown_ = false;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  return outcome;
}

int JobExitCode(const JobOutcome& outcome, bool anyFailed) {
  if (outcome.interrupted) return kExitInterrupted;
  if (outcome.finishedCode == kJobEndedByFileError || anyFailed) return kExitFailure;
  return kExitOk;
}

}  // namespace zentrova::cli
