/*
 * Tests loading a shared library by absolute path. A system zlib found on disk is loaded, and its
 * bound zlibVersion export must agree with the linked zlib. Relative names, empty paths, missing
 * files and files that are not libraries must each fail with a message. PlatformFileName wraps a
 * base name as lib…so.
 */
#include "platform/SharedLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "platform/ScratchFolder.h"

namespace zentrova::platform {
namespace {

using testing::ScratchFolder;

// zlib is linked into every build, so its shared library is installed.
std::string SystemZlibPath() {
  for (const char* path :
       {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1", "/lib/aarch64-linux-gnu/libz.so.1",
        "/usr/lib/aarch64-linux-gnu/libz.so.1", "/usr/lib64/libz.so.1", "/lib64/libz.so.1", "/usr/lib/libz.so.1"}) {
    // The first listed path that is a regular file wins; an empty result means none was found, and
    // the test that needs it then skips.
    if (IsRegularFile(path)) return path;
  }
  return {};
}

TEST(PlatformSharedLibrary, LoadsByAbsolutePathAndBindsExports) {
  std::string path = SystemZlibPath();
  if (path.empty()) GTEST_SKIP() << "no libz.so.1 in the usual places";
  std::string error;
  auto library = SharedLibrary::Load(path, error);
  ASSERT_TRUE(library) << error;
  EXPECT_TRUE(error.empty());
  auto version = library->Bind<const char* (*)()>("zlibVersion");
  ASSERT_NE(version, nullptr);
  // The string must equal what the linked zlib reports, so the bound pointer reached a working
  // export of the loaded library.
  EXPECT_STREQ(version(), zlibVersion());
  EXPECT_EQ(library->Symbol("no_such_export_zentrova"), nullptr);
  EXPECT_EQ(library->Symbol(nullptr), nullptr);
}

TEST(PlatformSharedLibrary, RefusesRelativePathsAndReportsFailures) {
  struct Case {
    const char* label;
    std::string path;
  };
  ScratchFolder scratch;
  const Case cases[] = {
      {"relative name the loader would find", "libz.so.1"},
      {"relative path", "./libz.so.1"},
      {"empty", ""},
      {"missing file", scratch.Path("libmissing.so")},
      {"not a library", scratch.WriteFile("libfake.so", "this is text, not ELF")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string error;
    EXPECT_FALSE(SharedLibrary::Load(c.path, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(PlatformSharedLibrary, PlatformFileName) {
  EXPECT_EQ(SharedLibrary::PlatformFileName("QEB"), "libQEB.so");
  EXPECT_EQ(SharedLibrary::PlatformFileName("Zentrova_en"), "libZentrova_en.so");
}

}  // namespace
}  // namespace zentrova::platform
