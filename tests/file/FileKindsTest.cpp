// Behaviour every kind of file shares.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "file/RangedFile.h"
#include "platform/FileSystemOps.h"

namespace zentrova {
namespace {

// Holds whatever a file under test needs to stay alive.
struct Made {
  // keep owns every object the file under test depends on. The last element is the file under
  // test, so a ranged file's parent is pushed before it.
  std::vector<std::unique_ptr<CAbstractFile>> keep;
  // Backing bytes for the memory kinds that do not own their block; they must outlive the file.
  std::vector<uint8_t> block;
  // Borrows keep.back(); SetUp sets it.
  CAbstractFile* file = nullptr;
};

struct Kind {
  const char* name;
  // Makes a 10-byte file (bytes 0..9), positioned at 3.
  std::function<void(Made&, const std::string& folder)> make;
};

const uint8_t kTen[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

const Kind kKinds[] = {
    {"read-only memory",
     [](Made& m, const std::string&) {
       // false: the file does not own the block, which lives in Made.
       m.block.assign(kTen, kTen + 10);
       m.keep.push_back(std::make_unique<CReadOnlyMemoryFile>(m.block.data(), 10, false));
     }},
    {"growable memory",
     [](Made& m, const std::string&) {
       auto file = std::make_unique<CMemoryFile>();
       // The write leaves the position at 10; SetUp then seeks to 3.
       file->Write(kTen, 10);
       m.keep.push_back(std::move(file));
     }},
    {"memory over a caller's block",
     [](Made& m, const std::string&) {
       m.block.assign(kTen, kTen + 10);
       m.keep.push_back(std::make_unique<CMemoryFile>(m.block.data(), 10, false));
     }},
    {"ranged",
     [](Made& m, const std::string&) {
       auto parent = std::make_unique<CMemoryFile>();
       const uint8_t outside[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
       parent->Write(outside, 5);
       parent->Write(kTen, 10);
       parent->Write(outside, 5);
       // A 10-byte window starting at offset 5, so it sees exactly kTen and none of the 0xEE bytes
       // on either side.
       auto window = std::make_unique<CRangedFile>(parent.get(), 5, 10);
       // The parent goes first, so the window is last and becomes the file under test.
       m.keep.push_back(std::move(parent));
       m.keep.push_back(std::move(window));
     }},
    {"disk",
     [](Made& m, const std::string& folder) {
       std::string path = platform::JoinPath(folder, "kind.bin");
       auto file = DefaultFileSystem().OpenFile(path.c_str(), FSO_CREATE | FSO_READWRITE);
       // A failed open pushes null, which SetUp's check on made_.file catches.
       if (file) file->Write(kTen, 10);
       m.keep.push_back(std::move(file));
     }},
};

// Lets gtest print a Kind by its name in failure messages.
void PrintTo(const Kind& kind, std::ostream* os) { *os << kind.name; }

class FileKinds : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    folder_ = platform::MakeTemporaryFolder("zentrova-filekinds");
    ASSERT_FALSE(folder_.empty());
    GetParam().make(made_, folder_);
    ASSERT_FALSE(made_.keep.empty());
    made_.file = made_.keep.back().get();
    ASSERT_NE(made_.file, nullptr);
    ASSERT_TRUE(made_.file->SeekBegin32(3));
  }
  void TearDown() override {
    // Clearing keep closes the disk file before its folder is removed.
    made_.keep.clear();
    platform::RemoveAll(folder_);
  }

  std::string folder_;
  Made made_;
};

TEST_P(FileKinds, EmptyOrNullTransfersDoNothing) {
  CAbstractFile& file = *made_.file;
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(file.Read(buffer, 0), 0u);
  EXPECT_EQ(file.Read(nullptr, 4), 0u);
  EXPECT_EQ(file.Write(buffer, 0), 0u);
  EXPECT_EQ(file.Write(nullptr, 4), 0u);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_EQ(file.GetPosition64(), 3u);
  EXPECT_EQ(file.GetSize64(), 10u);
}

TEST_P(FileKinds, ReadsFromThePositionAndFailedSeeksChangeNothing) {
  CAbstractFile& file = *made_.file;
  uint8_t buffer[4] = {};
  ASSERT_EQ(file.Read(buffer, 4), 4u);
  EXPECT_EQ(buffer[0], 3);
  EXPECT_EQ(buffer[3], 6);
  EXPECT_EQ(file.GetPosition32(), 7u);
  EXPECT_FALSE(file.SeekBegin64(-1));
  EXPECT_FALSE(file.SeekCurrent64(-8));
  EXPECT_FALSE(file.SeekEnd64(-1));
  EXPECT_EQ(file.GetPosition64(), 7u);
  // SeekEnd64 by the full size, 10, lands on the start.
  EXPECT_TRUE(file.SeekEnd64(10));
  EXPECT_EQ(file.GetPosition64(), 0u);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, FileKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p; ++p) {
                             // Only letters are kept in the test name, so "memory over a caller's
                             // block" becomes "memoryoveracallersblock".
                             if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')) name += *p;
                           }
                           return name;
                         });

}  // namespace
}  // namespace zentrova
