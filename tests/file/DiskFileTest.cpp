/*
 * Exercises the disk file system against a fresh temporary folder for each test: the fixture makes
 * the folder and removes it, builds paths inside it, and opens files through one
 * CFileSystem_Windows. Make writes a file's starting bytes, and the test then reopens it with the
 * flags under test. The tests cover open dispositions, access modes limiting transfers,
 * case-insensitive path resolution, seeks and sizes up to positions beyond 4 GiB on a sparse file,
 * transfers of several pieces, and the shared default file system.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "file/DiskFile.h"
#include "file/FileSystem.h"
#include "platform/FileSystemOps.h"

namespace zentrova {
namespace {

class FileDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::MakeTemporaryFolder("zentrova-filedisk");
    // An empty path means no folder was made, and every later Path call would then point outside
    // any test folder.
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { platform::RemoveAll(folder_); }

  std::string Path(const std::string& relative) const { return platform::JoinPath(folder_, relative); }

  std::unique_ptr<CAbstractFile> Open(const std::string& relative, uint32_t flags) {
    return fs_.OpenFile(Path(relative).c_str(), flags);
  }

  // Creates a file with the given bytes.
  void Make(const std::string& relative, const std::vector<uint8_t>& bytes) {
    // Make opens with create and no open-always, so it truncates an existing file; the handle
    // closes when `file` leaves scope, before the test reopens the file.
    auto file = Open(relative, FSO_CREATE | FSO_WRITE);
    ASSERT_NE(file, nullptr);
    // An empty vector skips the write, so Make with no bytes leaves an empty file.
    if (!bytes.empty()) {
      ASSERT_EQ(file->Write(bytes.data(), static_cast<uint32_t>(bytes.size())), bytes.size());
    }
  }

  std::string folder_;
  CFileSystem_Windows fs_;
};

const std::vector<uint8_t> kTen = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST_F(FileDisk, CreatedFileReadsBackAndCarriesItsName) {
  Make("a.bin", kTen);
  std::string name = Path("a.bin");
  auto file = fs_.OpenFile(name.c_str(), FSO_READ);
  ASSERT_NE(file, nullptr);
  // The file points back at the file system that opened it, and info keeps the name exactly as it
  // was passed; a clone of info keeps it too.
  EXPECT_EQ(file->owner, &fs_);
  ASSERT_NE(file->info, nullptr);
  EXPECT_STREQ(file->info->GetName(), name.c_str());
  EXPECT_STREQ(file->info->Clone()->GetName(), name.c_str());
  EXPECT_EQ(file->GetSize64(), 10u);
  uint8_t out[16] = {};
  // Asking for 16 bytes of a 10-byte file returns the 10 that exist and leaves the position at the
  // end.
  EXPECT_EQ(file->Read(out, 16), 10u);
  EXPECT_EQ(out[9], 9);
  EXPECT_EQ(file->GetPosition64(), 10u);
}

TEST_F(FileDisk, OpenDispositions) {
  Make("keep.bin", kTen);
  {
    // Create truncates an existing file.
    Make("trunc.bin", kTen);
    // Reopening with create but without open-always drops the ten bytes Make just wrote.
    auto file = Open("trunc.bin", FSO_CREATE | FSO_WRITE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize64(), 0u);
  }
  {
    // Open-always keeps an existing file as it is...
    auto file = Open("keep.bin", FSO_CREATE | FSO_OPENALWAYS | FSO_READWRITE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize64(), 10u);
  }
  {
    // ...and creates a missing one.
    auto file = Open("new.bin", FSO_CREATE | FSO_OPENALWAYS | FSO_WRITE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize64(), 0u);
    EXPECT_TRUE(platform::Exists(Path("new.bin")));
  }
  // Without create, the file must exist.
  EXPECT_EQ(Open("missing.bin", FSO_READ), nullptr);
  EXPECT_EQ(Open("missing.bin", FSO_READWRITE), nullptr);
  EXPECT_FALSE(platform::Exists(Path("missing.bin")));
}

TEST_F(FileDisk, AccessBitsThreeGiveNullWithoutTouchingTheDisk) {
  // An access value of 3 is refused before any disk call, even with the create flags, so no file
  // appears; a null name is refused as well.
  EXPECT_EQ(Open("never.bin", 3), nullptr);
  EXPECT_EQ(Open("never.bin", 3 | FSO_CREATE), nullptr);
  EXPECT_EQ(Open("never.bin", 3 | FSO_CREATE | FSO_OPENALWAYS), nullptr);
  EXPECT_FALSE(platform::Exists(Path("never.bin")));
  EXPECT_EQ(fs_.OpenFile(nullptr, FSO_READ), nullptr);
}

TEST_F(FileDisk, AFolderIsNotAFile) {
  std::error_code error;
  ASSERT_TRUE(platform::CreateDirectories(Path("sub"), error));
  // The folder exists, yet it opens as a file neither for reading nor for creating.
  EXPECT_EQ(Open("sub", FSO_READ), nullptr);
  EXPECT_EQ(Open("sub", FSO_CREATE | FSO_WRITE), nullptr);
}

TEST_F(FileDisk, AccessModesLimitTransfers) {
  Make("a.bin", kTen);
  uint8_t byte = 0x77;
  {
    auto file = Open("a.bin", FSO_READ);
    ASSERT_NE(file, nullptr);
    // A write through a read-only handle transfers nothing and leaves the position at 0.
    EXPECT_EQ(file->Write(&byte, 1), 0u);
    EXPECT_EQ(file->GetPosition64(), 0u);
  }
  {
    auto file = Open("a.bin", FSO_WRITE);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Read(&byte, 1), 0u);
    EXPECT_EQ(file->Write(&byte, 1), 1u);
  }
  auto file = Open("a.bin", FSO_READWRITE);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Read(&byte, 1), 1u);
  // The 0x77 written through the write-only handle is the first byte the read-write handle sees.
  EXPECT_EQ(byte, 0x77);
}

TEST_F(FileDisk, PathsResolveWithoutRegardToCase) {
  std::error_code error;
  ASSERT_TRUE(platform::CreateDirectories(Path("data/map"), error));
  Make("data/map/x.mkf", kTen);
  // Mixed separators and upper case still find data/map/x.mkf, and GetName returns the name as it
  // was written, not as it is on disk.
  std::string asWritten = folder_ + "/DATA\\Map\\X.MKF";
  auto file = fs_.OpenFile(asWritten.c_str(), FSO_READ);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->GetSize64(), 10u);
  EXPECT_STREQ(file->info->GetName(), asWritten.c_str());

  // Creating resolves the existing folders and keeps the new name's case.
  std::string created = folder_ + "/DATA\\MAP\\New.Bin";
  ASSERT_NE(fs_.OpenFile(created.c_str(), FSO_CREATE | FSO_WRITE), nullptr);
  EXPECT_TRUE(platform::IsRegularFile(Path("data/map/New.Bin")));
  // Truncating an existing file reaches it whatever the case.
  ASSERT_NE(fs_.OpenFile((folder_ + "/Data/Map/X.mkf").c_str(), FSO_CREATE | FSO_WRITE), nullptr);
  EXPECT_EQ(platform::FileSize(Path("data/map/x.mkf")), 0u);
}

TEST_F(FileDisk, SeeksAndReadsPastTheEnd) {
  Make("a.bin", kTen);
  auto file = Open("a.bin", FSO_READWRITE);
  ASSERT_NE(file, nullptr);
  // Negative absolute targets fail. Seeking past the end succeeds, and a read there returns 0
  // without moving the position.
  EXPECT_FALSE(file->SeekBegin64(-1));
  EXPECT_FALSE(file->SeekBegin32(-1));
  EXPECT_TRUE(file->SeekBegin64(100));
  EXPECT_EQ(file->GetPosition64(), 100u);
  uint8_t byte = 0;
  EXPECT_EQ(file->Read(&byte, 1), 0u);
  EXPECT_EQ(file->GetPosition64(), 100u);
  // From 100, a move of -101 would land at -1 and fails, while -100 lands exactly at 0.
  EXPECT_FALSE(file->SeekCurrent64(-101));
  EXPECT_TRUE(file->SeekCurrent64(-100));
  EXPECT_EQ(file->GetPosition64(), 0u);
  // SeekEnd counts back from the end: 3 from a size of 10 gives 7. A distance of -1 (past the end)
  // or 11 (before the start) fails and keeps 7.
  EXPECT_TRUE(file->SeekEnd64(3));
  EXPECT_EQ(file->GetPosition64(), 7u);
  EXPECT_FALSE(file->SeekEnd64(-1));
  EXPECT_FALSE(file->SeekEnd64(11));
  EXPECT_EQ(file->GetPosition64(), 7u);
  EXPECT_TRUE(file->SeekEnd32(0));
  EXPECT_EQ(file->GetPosition32(), 10u);

  // A write past the end extends the file.
  ASSERT_TRUE(file->SeekBegin64(20));
  byte = 0x42;
  EXPECT_EQ(file->Write(&byte, 1), 1u);
  EXPECT_EQ(file->GetSize64(), 21u);
}

TEST_F(FileDisk, SetSizeMovesThePositionToTheNewEnd) {
  Make("a.bin", kTen);
  auto file = Open("a.bin", FSO_READWRITE);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->SeekBegin64(2));
  // Growing the file from position 2 to a size of 30 puts the position at 30, not at 2.
  EXPECT_TRUE(file->SetSize64(30));
  EXPECT_EQ(file->GetSize64(), 30u);
  EXPECT_EQ(file->GetPosition64(), 30u);
  ASSERT_TRUE(file->SeekBegin64(9));
  uint8_t out[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(file->Read(out, 4), 4u);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[1], 0);  // the extension reads as zeros
  // Shrinking to 4 also moves the position to 4. A size of UINT64_MAX fails and leaves the size as
  // it was.
  EXPECT_TRUE(file->SetSize32(4));
  EXPECT_EQ(file->GetSize64(), 4u);
  EXPECT_EQ(file->GetPosition64(), 4u);
  EXPECT_FALSE(file->SetSize64(UINT64_MAX));
  EXPECT_EQ(file->GetSize64(), 4u);
}

TEST_F(FileDisk, PositionsBeyondFourGibibytesOnASparseFile) {
  auto file = Open("big.bin", FSO_CREATE | FSO_READWRITE);
  ASSERT_NE(file, nullptr);
  // 5 << 30 is 2^32 + 2^30, so the 32-bit size getter returns only the low part, 1,073,741,824.
  const uint64_t fiveGiB = uint64_t{5} << 30;
  ASSERT_TRUE(file->SetSize64(fiveGiB));
  EXPECT_EQ(file->GetSize64(), fiveGiB);
  EXPECT_EQ(file->GetSize32(), static_cast<uint32_t>(fiveGiB));
  EXPECT_TRUE(file->SeekBegin64(int64_t{1} << 31));
  EXPECT_EQ(file->GetPosition64(), uint64_t{1} << 31);

  // far is 2^32 + 10, so GetPosition32 shows 10. The last SeekEnd64, by fiveGiB - far, comes back
  // to far.
  const uint64_t far = (uint64_t{1} << 32) + 10;
  ASSERT_TRUE(file->SeekBegin64(static_cast<int64_t>(far)));
  EXPECT_EQ(file->GetPosition64(), far);
  EXPECT_EQ(file->GetPosition32(), 10u);
  const uint8_t mark[3] = {0xA1, 0xB2, 0xC3};
  ASSERT_EQ(file->Write(mark, 3), 3u);
  ASSERT_TRUE(file->SeekCurrent64(-3));
  uint8_t out[3] = {};
  ASSERT_EQ(file->Read(out, 3), 3u);
  EXPECT_EQ(out[2], 0xC3);
  ASSERT_TRUE(file->SeekEnd64(static_cast<int64_t>(fiveGiB - far)));
  EXPECT_EQ(file->GetPosition64(), far);
}

TEST_F(FileDisk, TransfersLargerThanOnePieceArriveWhole) {
  // Three 4 MiB pieces and a short one, each way.
  const uint32_t size = 12 * 1024 * 1024 + 3;
  std::vector<uint8_t> bytes(size);
  // The i >> 20 term shifts the pattern every MiB, so bytes 4 MiB apart differ and a piece placed
  // at the wrong offset would not match.
  for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 20));
  Make("large.bin", bytes);
  auto file = Open("large.bin", FSO_READ);
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> out(size + 100);
  // Asking for 100 bytes more than the file holds returns exactly its size.
  EXPECT_EQ(file->Read(out.data(), size + 100), size);
  out.resize(size);
  EXPECT_EQ(out, bytes);
}

TEST_F(FileDisk, DefaultFileSystemIsOneDiskFileSystem) {
  CFileSystem& a = DefaultFileSystem();
  CFileSystem& b = DefaultFileSystem();
  // DefaultFileSystem returns the same object on every call, and that object is a
  // CFileSystem_Windows.
  EXPECT_EQ(&a, &b);
  EXPECT_NE(dynamic_cast<CFileSystem_Windows*>(&a), nullptr);
  Make("a.bin", kTen);
  auto file = a.OpenFile(Path("a.bin").c_str(), FSO_READWRITE);
  ASSERT_NE(file, nullptr);
  // The files it opens are CDiskFile_Windows, which adds Sync.
  auto* disk = dynamic_cast<CDiskFile_Windows*>(file.get());
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->Write(kTen.data(), 4), 4u);
  EXPECT_TRUE(disk->Sync());
}

}  // namespace
}  // namespace zentrova
