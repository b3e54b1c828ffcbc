// Recognisable temporary files: their names, the sweep that removes the
// ones a killed run left behind (and nothing else), the guard that removes
// a partial file however its writer ends, and the system's reason for a
// failed write.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/FileSystemOps.h"
#include "platform/NativeFile.h"
#include "platform/ScratchFolder.h"
#include "platform/TempFiles.h"

namespace zentrova::platform {
namespace {

using testing::ScratchFolder;

// The pid of a process that has ended (and been reaped).
int64_t DeadPid() {
  // The child exits at once and waitpid reaps it, so the returned pid names no running process
  // until the system hands it out again.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

void MakeOld(const std::string& path) {
  // An hour back in time makes the sweep treat the file as old; files not passed to this keep a
  // fresh time and count as recent.
  const std::time_t old = std::time(nullptr) - 3600;
  struct utimbuf times {
    old, old
  };
  ASSERT_EQ(::utime(path.c_str(), &times), 0) << path;
}

TEST(PlatformTempFiles, NamesCarryThePidAndTheTargetsName) {
  ScratchFolder scratch;
  const std::string target = scratch.Path("picture.png");
  const std::string first = TemporaryPathFor(target);
  const std::string second = TemporaryPathFor(target);
  // Two calls for one target give different names, so each name carries a unique part besides the
  // pid and the target's name.
  EXPECT_NE(first, second);
  const std::string prefix = scratch.Path(".zentrova-tmp-" + std::to_string(::getpid()) + "-");
  EXPECT_EQ(first.substr(0, prefix.size()), prefix);
  EXPECT_EQ(first.substr(first.size() - 12), "-picture.png");
  EXPECT_EQ(TemporaryOwnerPid(BaseName(first)), ::getpid());

  // A very long name is shortened so that the whole stays a valid name.
  const std::string longTarget = scratch.Path(std::string(250, 'n'));
  // 250 characters plus the prefix, pid and unique part would pass 255 bytes, the usual Linux
  // limit for one name, so the name must be cut.
  EXPECT_LE(BaseName(TemporaryPathFor(longTarget)).size(), 255u);

  // Each of these breaks the form shown by the 4321 case below: no prefix, nothing after it, a
  // short or upper-case middle part, a non-numeric pid, or another layout; none yields an owner.
  for (const char* other : {"picture.png", ".zentrova-tmp-", ".zentrova-tmp-12-abc-x", ".zentrova-tmp-x-abcdefgh-y",
                            ".zentrova-tmp-12-ABCDEFGH-y", ".picture.png.zentrova-abcdef.tmp"}) {
    EXPECT_FALSE(TemporaryOwnerPid(other)) << other;
  }
  EXPECT_EQ(TemporaryOwnerPid(".zentrova-tmp-4321-abcd1234-a.bin"), 4321);
}

TEST(PlatformTempFiles, OnlyStaleTemporariesOfDeadProcessesAreSwept) {
  ScratchFolder scratch;
  const int64_t dead = DeadPid();
  ASSERT_FALSE(IsProcessAlive(dead));
  ASSERT_TRUE(IsProcessAlive(::getpid()));
  // Only 'stale' is both aged and owned by a dead pid. 'recent' has a dead owner but keeps its
  // fresh time, 'live' belongs to the parent process and 'mine' to this one. 'foreign' lacks the
  // prefix, and 'folder' is a folder.
  const std::string stale = scratch.WriteFile(".zentrova-tmp-" + std::to_string(dead) + "-abcd1234-a.png", "half");
  const std::string recent = scratch.WriteFile(".zentrova-tmp-" + std::to_string(dead) + "-efgh5678-b.png", "new");
  const std::string live =
      scratch.WriteFile(".zentrova-tmp-" + std::to_string(::getppid()) + "-ijkl9012-c.png", "running");
  const std::string mine = scratch.WriteFile(".zentrova-tmp-" + std::to_string(::getpid()) + "-mnop3456-d.png", "");
  const std::string foreign = scratch.WriteFile(".other-tmp-" + std::to_string(dead) + "-abcd1234-e.png", "keep");
  const std::string folder = scratch.MakeFolder(".zentrova-tmp-" + std::to_string(dead) + "-qrst7890-f");
  for (const std::string& path : {stale, live, mine, foreign}) MakeOld(path);

  // Each removal is reported with the pid read back from the file's name.
  std::vector<RemovedTemporary> removed = RemoveStaleTemporaries(scratch.root());
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].path, stale);
  EXPECT_EQ(removed[0].pid, dead);
  EXPECT_FALSE(Exists(stale));
  for (const std::string& path : {recent, live, mine, foreign, folder}) EXPECT_TRUE(Exists(path)) << path;
}

TEST(PlatformTempFiles, AFolderIsSweptOnceAndTheNoticeTellsWhat) {
  ScratchFolder scratch;
  const int64_t dead = DeadPid();
  const std::string first = scratch.WriteFile(".zentrova-tmp-" + std::to_string(dead) + "-abcd1234-a.png", "x");
  MakeOld(first);
  std::vector<RemovedTemporary> told;
  // The hook collects every removal; it is reset to nullptr before the checks so no later callback
  // reaches this test's local vector.
  SetStaleTemporaryNotice([&told](const RemovedTemporary& removed) { told.push_back(removed); });
  {
    TemporaryFile temporary(scratch.Path("a.png"));  // the first write into the folder sweeps it
  }
  // 'second' is aged only after the first sweep, so it survives only if the folder is remembered
  // as already swept.
  const std::string second = scratch.WriteFile(".zentrova-tmp-" + std::to_string(dead) + "-efgh5678-a.png", "x");
  MakeOld(second);
  SweepFolderOnce(scratch.root() + "/");  // the same folder: not again
  SetStaleTemporaryNotice(nullptr);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].path, first);
  EXPECT_FALSE(Exists(first));
  EXPECT_TRUE(Exists(second));
}

TEST(PlatformTempFiles, TheGuardRemovesAPartialFileHoweverItsWriterEnds) {
  ScratchFolder scratch;
  const std::string target = scratch.Path("out.bin");
  std::string path;
  try {
    // Leaving the scope by the exception runs the guard's destructor, which deletes the staged
    // file because it was never committed.
    TemporaryFile temporary(target);
    path = temporary.path();
    // The staged file lies beside the target in the scratch root, so writing its base name fills
    // exactly that file.
    scratch.WriteFile(BaseName(path), "partial");
    ASSERT_TRUE(Exists(path));
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(target));

  TemporaryFile committed(target);
  scratch.WriteFile(BaseName(committed.path()), "whole");
  const std::string staged = committed.path();
  std::error_code error;
  // Commit moves the staged file onto the target: afterwards the staged name is gone and the
  // target holds its bytes.
  ASSERT_TRUE(committed.Commit(error)) << error.message();
  EXPECT_FALSE(Exists(staged));
  EXPECT_EQ(scratch.ReadFile(target), "whole");
}

TEST(PlatformNativeFile, AFullDeviceSaysNoSpaceLeft) {
  std::error_code error;
  // /dev/full is a Linux device that opens normally but fails every write with ENOSPC; where it
  // cannot be opened the test skips.
  auto full = NativeFile::Open("/dev/full", Access::Write, Disposition::OpenExisting, error);
  if (!full) GTEST_SKIP() << "/dev/full cannot be opened: " << error.message();
  const std::string data(4096, 'x');
  // A short count is the only failure signal from WriteAt; the reason is kept apart in
  // LastTransferError.
  EXPECT_LT(full->WriteAt(0, data.data(), data.size()), data.size());
  EXPECT_EQ(LastTransferError(), std::make_error_code(std::errc::no_space_on_device));
  EXPECT_EQ(DescribeSystemError(LastTransferError()), "no space left on device");

  // The next transfer that succeeds clears it.
  ScratchFolder scratch;
  auto file = NativeFile::Open(scratch.Path("ok"), Access::Write, Disposition::CreateTruncate, error);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->WriteAt(0, data.data(), data.size()), data.size());
  EXPECT_FALSE(LastTransferError());
}

}  // namespace
}  // namespace zentrova::platform
