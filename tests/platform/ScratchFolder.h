// A fresh temporary folder for one test, removed with everything in it when
// the test ends.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/FileSystemOps.h"
#include "platform/NativeFile.h"

namespace zentrova::platform::testing {

class ScratchFolder {
 public:
  ScratchFolder() : root_(MakeTemporaryFolder("zentrova-test-")) { EXPECT_FALSE(root_.empty()); }
  ~ScratchFolder() {
    if (!root_.empty()) RemoveAll(root_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& root() const { return root_; }
  std::string Path(std::string_view relative) const { return JoinPath(root_, relative); }

  // Creates the file (and its folders) with the given bytes; returns its path.
  std::string WriteFile(std::string_view relative, std::string_view contents) const {
    std::string path = Path(relative);
    std::string folder = path.substr(0, path.size() - BaseName(path).size());
    std::error_code error;
    CreateDirectories(folder, error);
    auto file = NativeFile::Open(path, Access::Write, Disposition::CreateTruncate, error);
    EXPECT_TRUE(file) << path << ": " << error.message();
    if (file) {
      EXPECT_EQ(file->WriteAt(0, contents.data(), contents.size()), contents.size());
    }
    return path;
  }
  std::string MakeFolder(std::string_view relative) const {
    std::string path = Path(relative);
    std::error_code error;
    EXPECT_TRUE(CreateDirectories(path, error)) << path << ": " << error.message();
    return path;
  }
  // The whole content of a file, or "<missing>".
  std::string ReadFile(const std::string& path) const {
    std::error_code error;
    auto file = NativeFile::Open(path, Access::Read, Disposition::OpenExisting, error);
    uint64_t size = 0;
    if (!file || !file->Size(size)) return "<missing>";
    std::string contents(static_cast<size_t>(size), '\0');
    contents.resize(file->ReadAt(0, contents.data(), contents.size()));
    return contents;
  }

 private:
  std::string root_;
};

}  // namespace zentrova::platform::testing
