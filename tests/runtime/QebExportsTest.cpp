// The runtime library's exports as the program loads them, from the
// program's own folder: both decompressor forms and the size export.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ByteReader.h"
#include "platform/FileSystemOps.h"
#include "platform/Folders.h"
#include "platform/SharedLibrary.h"
#include "runtime/QebApi.h"
#include "support/GuardedBuffer.h"
#include "support/SampleData.h"
#include "support/UnpakEncoder.h"
#include "support/UnpakVectors.h"

namespace zentrova {
namespace {

using Bytes = std::vector<uint8_t>;
using Vector = test::UnpakVector;

std::vector<Vector> FormatVectors() { return test::UnpakFormatVectors(); }

void SetDeclaredSize(Bytes& block, uint32_t size) { StoreU32le(block.data(), size); }

// The library's file name as the viewer looks for it ("libQEB.so").
std::string LibraryPath() {
  return platform::JoinPath(platform::ProgramFolder(),
                            platform::SharedLibrary::PlatformFileName(qeb::kLibraryBaseName));
}

class RuntimeLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = LibraryPath();
    std::string error;
    library_ = platform::SharedLibrary::Load(path, error);
    ASSERT_TRUE(library_) << "the build puts the runtime library next to the test program: " << error;
  }
  std::unique_ptr<platform::SharedLibrary> library_;
};

TEST_F(RuntimeLibrary, ExportsDecodeTheVectors) {
  auto unpak = library_->Bind<qeb::UnpakFn>(qeb::kUnpakExport);
  auto bounded = library_->Bind<qeb::UnpakBoundedFn>(qeb::kUnpakBoundedExport);
  auto paksize = library_->Bind<qeb::PakSizeFn>(qeb::kPakSizeExport);
  ASSERT_NE(unpak, nullptr);
  ASSERT_NE(bounded, nullptr);
  ASSERT_NE(paksize, nullptr);
  for (const Vector& v : FormatVectors()) {
    SCOPED_TRACE(v.label);
    test::GuardedBuffer out(v.expected.size());
    EXPECT_EQ(unpak(v.block.data(), out.data()), static_cast<int32_t>(v.expected.size()));
    EXPECT_EQ(out.Contents(), v.expected);
    EXPECT_TRUE(out.GuardIntact());
    test::GuardedBuffer again(v.expected.size());
    EXPECT_EQ(bounded(v.block.data(), static_cast<uint32_t>(v.block.size()), again.data(), again.size()),
              static_cast<int32_t>(v.expected.size()));
    EXPECT_EQ(again.Contents(), v.expected);
  }
  const Bytes ten = FormatVectors()[2].block;
  EXPECT_EQ(paksize(ten.data()), 5u);
}

TEST_F(RuntimeLibrary, TwoArgumentFormStopsAtTheSizeField) {
  auto unpak = library_->Bind<qeb::UnpakFn>(qeb::kUnpakExport);
  auto bounded = library_->Bind<qeb::UnpakBoundedFn>(qeb::kUnpakBoundedExport);
  ASSERT_NE(unpak, nullptr);
  const Bytes data = test::TextLike(3000, 4);
  Bytes block = test::UnpakEncode(data);

  // The size field is the destination's limit: a stream asking for more
  // fails (-1) without writing past it.
  SetDeclaredSize(block, 2000);
  test::GuardedBuffer small(2000);
  EXPECT_EQ(unpak(block.data(), small.data()), -1);
  EXPECT_TRUE(small.GuardIntact());

  // A size field larger than the stream's output: the count written, which
  // the viewer rejects as a mismatch.
  SetDeclaredSize(block, 3500);
  test::GuardedBuffer large(3500);
  EXPECT_EQ(unpak(block.data(), large.data()), 3000);

  // The bounded form fails on a stream cut short.
  EXPECT_EQ(bounded(block.data(), static_cast<uint32_t>(block.size() / 2), large.data(), large.size()), -1);
  EXPECT_EQ(bounded(nullptr, 0, large.data(), large.size()), -1);
}

}  // namespace
}  // namespace zentrova
