/*
 * Tests NativeFile, which opens a path with an Access mode and a Disposition and then reads and
 * writes at absolute offsets. Open returns null and fills its error_code on failure. After that
 * each transfer returns a byte count and sets error() for its own call only. The tests pin open
 * rules, permissions on new files, gaps and short reads, transfers larger than one piece,
 * truncation, access limits and special files.
 */
#include "platform/NativeFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ScratchFolder.h"

namespace zentrova::platform {
namespace {

using testing::ScratchFolder;

// Records a failure without stopping, so callers that need the file check it with ASSERT_TRUE.
std::unique_ptr<NativeFile> OpenOrFail(const std::string& path, Access access, Disposition disposition) {
  std::error_code error;
  auto file = NativeFile::Open(path, access, disposition, error);
  EXPECT_TRUE(file) << path << ": " << error.message();
  EXPECT_FALSE(error);
  return file;
}

TEST(PlatformNativeFile, DispositionsCreateTruncateOrKeep) {
  struct Case {
    const char* label;
    Disposition disposition;
    bool fileExists;
    bool opens;
    const char* contentsAfter;  // of the file on disk once closed
  };
  const Case cases[] = {
      {"open existing, present", Disposition::OpenExisting, true, true, "old"},
      {"open existing, missing", Disposition::OpenExisting, false, false, "<missing>"},
      {"create-truncate, present", Disposition::CreateTruncate, true, true, ""},
      {"create-truncate, missing", Disposition::CreateTruncate, false, true, ""},
      {"open-or-create, present", Disposition::OpenOrCreate, true, true, "old"},
      {"open-or-create, missing", Disposition::OpenOrCreate, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchFolder scratch;
    std::string path = scratch.Path("file.bin");
    // Each case gets a fresh scratch folder, so a file from one case never reaches the next.
    if (c.fileExists) scratch.WriteFile("file.bin", "old");
    std::error_code error;
    auto file = NativeFile::Open(path, Access::ReadWrite, c.disposition, error);
    EXPECT_EQ(file != nullptr, c.opens);
    // The error is set exactly when the open fails.
    EXPECT_EQ(static_cast<bool>(error), !c.opens);
    if (!c.opens) {
      EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    }
    // The file is closed before its contents are read from disk.
    file.reset();
    EXPECT_EQ(scratch.ReadFile(path), c.contentsAfter);
  }
}

TEST(PlatformNativeFile, NewFilesAreReadableByOthersButNotExecutable) {
  ScratchFolder scratch;
  std::string path = scratch.Path("new.bmp");
  // The returned file is discarded, so it is closed before its permissions are read.
  OpenOrFail(path, Access::Write, Disposition::CreateTruncate);
  // umask can only be read by setting it, so it is set to 0 and put straight back.
  mode_t mask = ::umask(0);
  ::umask(mask);
  auto permissions = std::filesystem::status(path).permissions();
  // With umask 022 this expects 0644; with 077 it expects 0600.
  EXPECT_EQ(static_cast<mode_t>(permissions) & 0777, 0644 & ~mask);
}

TEST(PlatformNativeFile, WritesAndReadsAtAbsoluteOffsets) {
  ScratchFolder scratch;
  auto file = OpenOrFail(scratch.Path("data.bin"), Access::ReadWrite, Disposition::CreateTruncate);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->WriteAt(0, "abcdef", 6), 6u);
  EXPECT_EQ(file->WriteAt(2, "XY", 2), 2u);
  // Writing past the end leaves a zero-filled gap.
  EXPECT_EQ(file->WriteAt(10, "Z", 1), 1u);
  uint64_t size = 0;
  ASSERT_TRUE(file->Size(size));
  // The single byte at offset 10 makes the size 11.
  EXPECT_EQ(size, 11u);

  char buffer[16] = {};
  // Asking for 16 bytes gets the 11 that exist, and error() stays clear.
  EXPECT_EQ(file->ReadAt(0, buffer, sizeof buffer), 11u);  // short at end of file, no error
  EXPECT_FALSE(file->error());
  EXPECT_EQ(std::string(buffer, 11), std::string("abXYef\0\0\0\0Z", 11));
  // Reads at or past the end return 0 and are not errors.
  EXPECT_EQ(file->ReadAt(11, buffer, 4), 0u);
  EXPECT_EQ(file->ReadAt(1000, buffer, 4), 0u);
  EXPECT_FALSE(file->error());
  // A null buffer or zero length transfers nothing.
  EXPECT_EQ(file->ReadAt(0, nullptr, 4), 0u);
  EXPECT_EQ(file->ReadAt(0, buffer, 0), 0u);
  EXPECT_EQ(file->WriteAt(0, nullptr, 4), 0u);
  EXPECT_TRUE(file->Sync());
}

TEST(PlatformNativeFile, TransfersLargerThanOnePieceStayInOrder) {
  // Disk transfers go in 4 MiB pieces; a mistake in the piece bookkeeping
  // shows as shifted or repeated bytes.
  ScratchFolder scratch;
  // 9 MiB + 3 bytes fills two whole 4 MiB pieces and leaves 1 MiB + 3; starting at offset 5 keeps
  // piece edges unaligned.
  std::vector<unsigned char> data((size_t{9} << 20) + 3);
  // The i*7 term varies from byte to byte, and the i >> 12 term changes every 4096 bytes, so a
  // shifted or repeated piece differs from the original.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>((i * 7 + (i >> 12)) & 0xFF);
  auto file = OpenOrFail(scratch.Path("big.bin"), Access::ReadWrite, Disposition::CreateTruncate);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->WriteAt(5, data.data(), data.size()), data.size());
  // The extra 100 bytes check that the read stops at the end of the file.
  std::vector<unsigned char> back(data.size() + 100);
  ASSERT_EQ(file->ReadAt(5, back.data(), back.size()), data.size());
  back.resize(data.size());
  EXPECT_TRUE(back == data);
}

TEST(PlatformNativeFile, TruncateShrinksAndExtendsWithZeros) {
  ScratchFolder scratch;
  auto file = OpenOrFail(scratch.WriteFile("t.bin", "0123456789"), Access::ReadWrite, Disposition::OpenExisting);
  ASSERT_TRUE(file);
  uint64_t size = 0;
  ASSERT_TRUE(file->Truncate(4));
  ASSERT_TRUE(file->Size(size));
  EXPECT_EQ(size, 4u);
  ASSERT_TRUE(file->Truncate(8));
  ASSERT_TRUE(file->Size(size));
  EXPECT_EQ(size, 8u);
  char buffer[8];
  ASSERT_EQ(file->ReadAt(0, buffer, 8), 8u);
  // The bytes restored by extending the file read as zeros.
  EXPECT_EQ(std::string(buffer, 8), std::string("0123\0\0\0\0", 8));
}

TEST(PlatformNativeFile, AccessModeLimitsTransfers) {
  ScratchFolder scratch;
  std::string path = scratch.WriteFile("ro.bin", "abc");
  char buffer[3];

  auto reader = OpenOrFail(path, Access::Read, Disposition::OpenExisting);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->WriteAt(0, "xyz", 3), 0u);
  // A write through a read-only file fails and sets error().
  EXPECT_TRUE(reader->error());
  EXPECT_FALSE(reader->Truncate(0));
  EXPECT_EQ(reader->ReadAt(0, buffer, 3), 3u);
  EXPECT_FALSE(reader->error()) << "each call reports its own outcome";

  auto writer = OpenOrFail(path, Access::Write, Disposition::OpenExisting);
  ASSERT_TRUE(writer);
  EXPECT_EQ(writer->ReadAt(0, buffer, 3), 0u);
  EXPECT_TRUE(writer->error());
  // The rejected write left the file unchanged, and opening it for writing with OpenExisting did
  // not truncate it.
  EXPECT_EQ(scratch.ReadFile(path), "abc");
}

TEST(PlatformNativeFile, FoldersAreNotFiles) {
  ScratchFolder scratch;
  std::string folder = scratch.MakeFolder("sub");
  for (Access access : {Access::Read, Access::Write, Access::ReadWrite}) {
    std::error_code error;
    EXPECT_FALSE(NativeFile::Open(folder, access, Disposition::OpenExisting, error));
    // Every access mode rejects a folder with the is-a-directory code.
    EXPECT_EQ(error, std::errc::is_a_directory);
  }
  std::error_code error;
  EXPECT_FALSE(NativeFile::Open("", Access::Read, Disposition::OpenExisting, error));
  EXPECT_TRUE(error);
}

TEST(PlatformNativeFile, OpeningAFifoDoesNotWaitForAWriter) {
  // A FIFO in a scanned folder must not stall the scan.
  ScratchFolder scratch;
  std::string path = scratch.Path("pipe");
  // The FIFO is created with 0600 permissions; mkfifo returns 0 on success.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::error_code error;
  // Opening a FIFO's read end normally waits for a writer, so if Open waited, the test would hang
  // rather than fail.
  auto file = NativeFile::Open(path, Access::Read, Disposition::OpenExisting, error);
  EXPECT_TRUE(file) << error.message();
}

}  // namespace
}  // namespace zentrova::platform
