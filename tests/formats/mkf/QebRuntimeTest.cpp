// The viewer's binding of the runtime library: where it is looked for, what
// a missing library or export leaves, and which export is called: the
// bounded one when the library has it, else the documented two-argument
// `unpak`, which a library of that one export shows (built for the tests
// from tests/runtime/libraries/).
#include "formats/mkf/QebRuntime.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "formats/mkf/MkfSubfile.h"
#include "platform/FileSystemOps.h"
#include "platform/Folders.h"
#include "platform/ScratchFolder.h"
#include "support/GuardedBuffer.h"
#include "support/SampleData.h"
#include "support/UnpakEncoder.h"
#include "support/UnpakVectors.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;
using Vector = test::UnpakVector;

std::vector<Vector> FormatVectors() { return test::UnpakFormatVectors(); }

TEST(RuntimeBinding, FindsTheLibraryInTheProgramFolder) {
  EXPECT_EQ(QebLibraryFileName(), "libQEB.so");
  EXPECT_EQ(QebLibraryPath(), platform::JoinPath(platform::ProgramFolder(), "libQEB.so"));
  ASSERT_TRUE(QebRuntimeAvailable()) << QebRuntimeError();
  EXPECT_TRUE(QebRuntimeBounded());  // the project's build of the library has both exports
  const Vector v = FormatVectors()[1];
  Bytes out(9);
  EXPECT_EQ(QebUnpak(v.block, out), 9);
  EXPECT_EQ(out, v.expected);
}

TEST(RuntimeBinding, AMissingLibraryOrExportLeavesNothingToCall) {
  platform::testing::ScratchFolder scratch;
  struct Case {
    const char* label;
    std::string path;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"no file", scratch.Path("libQEB.so"), "cannot load"},
      {"not a library", scratch.WriteFile("libfake.so", "text"), "cannot load"},
      // The bounded export alone does not make the library: `unpak` is the
      // one the library documents.
      {"only the bounded export", ZENTROVA_QEB_BOUNDED_ONLY_LIBRARY, "has no \"unpak\" export"},
  };
  // A real library without the exports: zlib, linked into every build.
  for (const char* zlib : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1",
                           "/lib/aarch64-linux-gnu/libz.so.1", "/usr/lib64/libz.so.1", "/usr/lib/libz.so.1"}) {
    if (platform::IsRegularFile(zlib)) {
      cases.push_back({"no unpak export", zlib, "has no \"unpak\" export"});
      break;
    }
  }
  const Vector v = FormatVectors()[1];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedQebLibraryPath seam(c.path);
    EXPECT_EQ(QebLibraryPath(), c.path);
    Bytes out(9);
    EXPECT_FALSE(QebUnpak(v.block, out).has_value());
    EXPECT_FALSE(QebRuntimeAvailable());
    EXPECT_NE(QebRuntimeError().find(c.reason), std::string::npos) << QebRuntimeError();
  }
  // The seam gone, the program's own library binds again.
  EXPECT_TRUE(QebRuntimeAvailable()) << QebRuntimeError();
}

// A library that exports only `unpak`, as the game's own does: it binds,
// and every call is bounded by the block's size field.
TEST(RuntimeBinding, ALibraryWithOnlyTheDocumentedExportWorks) {
  ScopedQebLibraryPath seam(ZENTROVA_QEB_UNPAK_ONLY_LIBRARY);
  ASSERT_TRUE(QebRuntimeAvailable()) << QebRuntimeError();
  EXPECT_FALSE(QebRuntimeBounded());
  EXPECT_EQ(QebRuntimeError(), "");

  for (const Vector& v : FormatVectors()) {
    SCOPED_TRACE(v.label);
    test::GuardedBuffer out(v.expected.size());
    EXPECT_EQ(QebUnpak(v.block, std::span<uint8_t>(out.data(), out.size())), static_cast<int32_t>(v.expected.size()));
    EXPECT_EQ(out.Contents(), v.expected);
    EXPECT_TRUE(out.GuardIntact());
  }

  const Bytes data = test::TextLike(3000, 4);
  const Bytes block = test::UnpakEncode(data);
  {
    test::GuardedBuffer out(data.size());
    EXPECT_EQ(QebUnpak(block, std::span<uint8_t>(out.data(), out.size())), 3000);
    EXPECT_TRUE(out.Contents() == data);
  }
  // A stream asking for more than its size field: stopped there.
  {
    Bytes smaller = block;
    StoreU32le(smaller.data(), 2000);
    test::GuardedBuffer out(2000);
    EXPECT_EQ(QebUnpak(smaller, std::span<uint8_t>(out.data(), out.size())), -1);
    EXPECT_TRUE(out.GuardIntact());
  }
  // A destination smaller than the size field: not called at all.
  {
    test::GuardedBuffer out(100);
    EXPECT_EQ(QebUnpak(block, std::span<uint8_t>(out.data(), out.size())), -1);
    EXPECT_TRUE(out.GuardIntact());
  }
  // Blocks cut short: the library reads on into the zero padding the
  // binding puts behind them (under AddressSanitizer a read past the block
  // itself would be reported), and the count it returns is not the size.
  for (size_t keep = 4; keep < block.size(); keep += 331) {
    SCOPED_TRACE(keep);
    const Bytes cut(block.begin(), block.begin() + static_cast<ptrdiff_t>(keep));
    test::GuardedBuffer out(data.size());
    const std::optional<int32_t> written = QebUnpak(cut, std::span<uint8_t>(out.data(), out.size()));
    ASSERT_TRUE(written.has_value());
    EXPECT_NE(*written, 3000);
    EXPECT_TRUE(out.GuardIntact());
  }

  // The sub-files of the archives decode through it.
  std::unique_ptr<uint8_t[]> unpacked;
  uint32_t size = 0;
  ASSERT_TRUE(UnpackMkfSubfile(block, unpacked, size));
  ASSERT_EQ(size, 3000u);
  EXPECT_TRUE(Bytes(unpacked.get(), unpacked.get() + size) == data);
}

}  // namespace
}  // namespace zentrova
