// Extraction of the three nameless KingSoft packages into a folder: the
// entries are named after the package file, whose name is as untrusted as
// an entry's: hostile package names ("..", drive letters, leading
// separators) never lead a file out of the output folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Diagnostics.h"
#include "formats/kingsoft/KingSoftFile_PAK.h"
#include "formats/kingsoft/KingSoftFile_PAKOL.h"
#include "formats/kingsoft/KingSoftFile_PAKOL2.h"
#include "formats/kingsoft/KingSoftTestSupport.h"
#include "package/ExtractToFolder.h"
#include "platform/FileSystemOps.h"
#include "platform/ScratchFolder.h"
#include "support/KingSoftWriters.h"
#include "support/SampleData.h"

namespace zentrova {
namespace {

namespace zt = zentrova::test;
using kstest::Bytes;
using platform::testing::ScratchFolder;

// Narrows a size to the 32-bit fields the online writers take.
uint32_t Size(const Bytes& bytes) { return static_cast<uint32_t>(bytes.size()); }

// One package form under test: a label for traces, the reader that opens it, the written bytes,
// and what each entry index must extract to.
struct Package {
  const char* kind;
  std::unique_ptr<CFileBase> reader;
  Bytes bytes;
  std::vector<Bytes> contents;  // what each entry extracts to
};

// Builds the same two entries, 70,000 text-like bytes and 300 random ones, in all three forms. The
// online forms keep the first entry plain and store the second as an NRV2B literal stream under
// method 1 or 2, with 300 as its unpacked size.
std::vector<Package> Packages() {
  const Bytes a = zt::TextLike(70000, 1);
  const Bytes b = zt::RandomBytes(300, 2);
  const Bytes stream = testkit::Nrv2bLiteralStream(b);
  std::vector<Package> packages;
  packages.push_back({"PAK", std::make_unique<CKingSoftFile_PAK>(), testkit::WriteKingSoftPak({a, b}).bytes, {a, b}});
  packages.push_back({"PAK-OL",
                      std::make_unique<CKingSoftFile_PAKOL>(),
                      testkit::WriteKingSoftOnlinePak(
                          {testkit::PlainOnlineEntry(a), {stream, Size(b), testkit::OnlineField(1, Size(stream))}})
                          .bytes,
                      {a, b}});
  packages.push_back({"PAK-OL2",
                      std::make_unique<CKingSoftFile_PAKOL2>(),
                      testkit::WriteKingSoftOnlinePak(
                          {testkit::PlainOnlineEntry(a), {stream, Size(b), testkit::Online2Field(2, Size(stream))}})
                          .bytes,
                      {a, b}});
  return packages;
}

// Every regular file below `folder`, as paths relative to it.
void ListFiles(const std::string& folder, const std::string& prefix, std::vector<std::string>& out) {
  std::error_code error;
  for (const auto& entry : platform::ListDirectory(folder, error)) {
    const std::string path = platform::JoinPath(folder, entry.name);
    if (entry.isDirectory) {
      ListFiles(path, prefix + entry.name + "/", out);
    } else {
      out.push_back(prefix + entry.name);
    }
  }
}

TEST(KingSoftExtract, HostilePackageNamesStayInsideTheOutputFolder) {
  const std::vector<std::string> names = {
      "../../escape.pak",
      "..\\..\\escape.pak",
      "C:\\Windows\\system.pak",
      "C:escape.pak",
      "/etc/escape.pak",
      "\\\\server\\share\\x.pak",
      "..",
      "data/../../..pak",
      "",
  };
  for (Package& package : Packages()) {
    SCOPED_TRACE(package.kind);
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      // A fresh scratch folder for each name means the listing sees only this extraction's files.
      // Because `out` sits two levels deep, a file that climbs out of it still lands inside the
      // scratch root, where it is counted.
      ScratchFolder scratch;
      const std::string out = scratch.MakeFolder("deep/out");
      test::MemoryFileSystem files;
      files.Add(name, package.bytes);
      package.reader->fileSystem = &files;
      // The reader finds its bytes through the memory file system, under the hostile name itself.
      ASSERT_TRUE(package.reader->Open(name.c_str(), FSO_READ));
      const ExtractAllSummary summary = ExtractAllToFolderEx(*package.reader, out);
      EXPECT_TRUE(summary.opened);
      EXPECT_EQ(summary.written, 2u);
      EXPECT_TRUE(summary.failed.empty());
      // Everything landed in the output folder, nothing beside or above it.
      std::vector<std::string> all;
      // Listing from the scratch root rather than `out` lets any file written outside the output
      // folder break the count of 2.
      ListFiles(scratch.root(), "", all);
      ASSERT_EQ(all.size(), 2u);
      for (uint32_t i = 0; i < 2; ++i) {
        // Extracting each entry again yields its path, which must start with `out` and a
        // separator, hold no '/../' step, and read back as that entry's bytes.
        const ExtractOutcome outcome = ExtractEntryToFolderEx(*package.reader, i, out);
        ASSERT_TRUE(outcome) << LastFailure().ToString();
        EXPECT_EQ(outcome.path.rfind(out + "/", 0), 0u) << outcome.path;
        EXPECT_EQ(outcome.path.find("/../"), std::string::npos) << outcome.path;
        EXPECT_EQ(scratch.ReadFile(outcome.path), std::string(package.contents[i].begin(), package.contents[i].end()));
      }
      for (const std::string& path : all) EXPECT_EQ(path.rfind("deep/out/", 0), 0u) << path;
      package.reader->Close();
    }
  }
}

}  // namespace
}  // namespace zentrova
