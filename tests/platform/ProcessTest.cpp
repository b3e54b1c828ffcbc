/*
 * Tests RunProcess, which starts a program from an argument vector, optionally writes a string to
 * its standard input and collects standard output, standard error and the exit code. It returns an
 * empty optional when the program cannot be started.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <string>

namespace zentrova::platform {
namespace {

TEST(PlatformProcess, CollectsOutputErrorAndExitCode) {
  auto result = RunProcess({"/bin/sh", "-c", "echo hi; echo err >&2; exit 3"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitCode, 3);
  EXPECT_EQ(result->out, "hi\n");
  EXPECT_EQ(result->err, "err\n");
}

TEST(PlatformProcess, ArgumentsReachTheProgramUninterpreted) {
  // Without a shell, the arguments reach printf unchanged; printf reuses its format for each
  // argument, so each ends with '|'.
  auto result = RunProcess({"printf", "%s|", "a b", "$HOME", "*", "'q'", ";true"});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitCode, 0);
  EXPECT_EQ(result->out, "a b|$HOME|*|'q'|;true|");
}

TEST(PlatformProcess, FeedsStandardInput) {
  auto result = RunProcess({"cat"}, "line one\nline two\n");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->out, "line one\nline two\n");
  auto empty = RunProcess({"cat"});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->out, "");
}

TEST(PlatformProcess, LargeStreamsInAllDirectionsDoNotDeadlock) {
  // The child fills standard error (far beyond a pipe's buffer) before it
  // reads any input, then echoes a large input: every pipe must be served
  // at once.
  std::string input(1 << 20, 'i');
  // The child writes 1,000,000 'e' bytes to standard error, then copies its input to standard
  // output.
  auto result = RunProcess({"/bin/sh", "-c", "head -c 1000000 /dev/zero | tr '\\000' e >&2; cat"}, input);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitCode, 0);
  EXPECT_EQ(result->err, std::string(1000000, 'e'));
  EXPECT_EQ(result->out.size(), input.size());
  EXPECT_TRUE(result->out == input);
}

TEST(PlatformProcess, ChildIgnoringItsInputDoesNotKillUs) {
  // The child exits without reading 1 MiB of input, so writing to its closed pipe must not end
  // this process.
  auto result = RunProcess({"true"}, std::string(1 << 20, 'x'));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitCode, 0);
}

TEST(PlatformProcess, SignalsGiveExitCodesAbove128) {
  auto result = RunProcess({"/bin/sh", "-c", "kill -TERM $$"});
  ASSERT_TRUE(result);
  // SIGTERM is signal 15, so a child ended by it reports 143.
  EXPECT_EQ(result->exitCode, 128 + 15);
}

TEST(PlatformProcess, ProgramsThatCannotStart) {
  // An empty vector and an empty program name both count as unable to start.
  EXPECT_FALSE(RunProcess({}));
  EXPECT_FALSE(RunProcess({""}));
  EXPECT_FALSE(RunProcess({"/nonexistent/zentrova-program"}));
  EXPECT_FALSE(RunProcess({"zentrova-no-such-program-on-path"}));
}

}  // namespace
}  // namespace zentrova::platform
