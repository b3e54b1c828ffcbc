// Binding of the runtime library: one process-wide record, guarded by a
// mutex, made on first need and kept until the process ends.
#include "formats/mkf/QebRuntime.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "core/ByteReader.h"
#include "platform/FileSystemOps.h"
#include "platform/Folders.h"
#include "platform/SharedLibrary.h"
#include "runtime/QebApi.h"

namespace zentrova {

namespace {

// The decompressor exports of the bound library.
struct Decoders {
  qeb::UnpakFn unpak = nullptr;                // required
  qeb::UnpakBoundedFn unpakBounded = nullptr;  // optional
};

struct Binding {
  bool attempted = false;
  std::unique_ptr<platform::SharedLibrary> library;
  Decoders decoders;
  std::string error;
  std::optional<std::string> overridePath;  // the test seam's library
};

std::mutex& BindingMutex() {
  static std::mutex mutex;
  return mutex;
}

// Destroyed at process exit, which releases the library.
Binding& TheBinding() {
  static Binding binding;
  return binding;
}

std::string PathLocked(const Binding& binding) {
  if (binding.overridePath) return *binding.overridePath;
  return platform::JoinPath(platform::ProgramFolder(), QebLibraryFileName());
}

// Loads the library and binds its decompressor: `unpak` must be there,
// `unpak_bounded` is taken when it is.
void BindLocked(Binding& binding) {
  if (binding.attempted) return;
  binding.attempted = true;
  const std::string path = PathLocked(binding);
  std::string error;
  std::unique_ptr<platform::SharedLibrary> library = platform::SharedLibrary::Load(path, error);
  if (!library) {
    binding.error = "cannot load " + path + ": " + error;
    return;
  }
  Decoders decoders;
  decoders.unpak = library->Bind<qeb::UnpakFn>(qeb::kUnpakExport);
  if (decoders.unpak == nullptr) {
    binding.error = path + " has no \"" + qeb::kUnpakExport + "\" export";
    return;
  }
  decoders.unpakBounded = library->Bind<qeb::UnpakBoundedFn>(qeb::kUnpakBoundedExport);
  binding.library = std::move(library);
  binding.decoders = decoders;
}

void ResetLocked(Binding& binding) {
  binding.decoders = Decoders{};
  binding.library.reset();
  binding.error.clear();
  binding.attempted = false;
}

Decoders BoundDecoders() {
  std::lock_guard<std::mutex> lock(BindingMutex());
  Binding& binding = TheBinding();
  BindLocked(binding);
  return binding.decoders;
}

// The two-argument form, which writes up to the block's size field and
// reads the block as far as the stream's bits go.
int32_t CallUnbounded(qeb::UnpakFn unpak, std::span<const uint8_t> block, std::span<uint8_t> destination) {
  if (block.size() < 4) return -1;
  const uint32_t declared = LoadU32le(block, 0);
  if (declared > destination.size()) return -1;
  const uint64_t reach = qeb::UnpakMaxBlockRead(declared);
  if (block.size() >= reach) return unpak(block.data(), destination.data());
  std::unique_ptr<uint8_t[]> padded;
  try {
    padded = std::make_unique<uint8_t[]>(static_cast<size_t>(reach));  // cleared: bits beyond the block read 0
  } catch (const std::bad_alloc&) {
    return -1;
  }
  std::copy(block.begin(), block.end(), padded.get());
  return unpak(padded.get(), destination.data());
}

}  // namespace

std::string QebLibraryFileName() { return platform::SharedLibrary::PlatformFileName(qeb::kLibraryBaseName); }

std::string QebLibraryPath() {
  std::lock_guard<std::mutex> lock(BindingMutex());
  return PathLocked(TheBinding());
}

bool QebRuntimeAvailable() { return BoundDecoders().unpak != nullptr; }

bool QebRuntimeBounded() { return BoundDecoders().unpakBounded != nullptr; }

std::string QebRuntimeError() {
  std::lock_guard<std::mutex> lock(BindingMutex());
  return TheBinding().error;
}

std::optional<int32_t> QebUnpak(std::span<const uint8_t> block, std::span<uint8_t> destination) {
  const Decoders decoders = BoundDecoders();
  if (decoders.unpak == nullptr) return std::nullopt;
  if (decoders.unpakBounded != nullptr) {
    const auto blockLength = static_cast<uint32_t>(std::min<size_t>(block.size(), UINT32_MAX));
    const auto destinationLength = static_cast<uint32_t>(std::min<size_t>(destination.size(), UINT32_MAX));
    return decoders.unpakBounded(block.data(), blockLength, destination.data(), destinationLength);
  }
  return CallUnbounded(decoders.unpak, block, destination);
}

ScopedQebLibraryPath::ScopedQebLibraryPath(std::string absolutePath) {
  std::lock_guard<std::mutex> lock(BindingMutex());
  Binding& binding = TheBinding();
  ResetLocked(binding);
  binding.overridePath = std::move(absolutePath);
}

ScopedQebLibraryPath::~ScopedQebLibraryPath() {
  std::lock_guard<std::mutex> lock(BindingMutex());
  Binding& binding = TheBinding();
  ResetLocked(binding);
  binding.overridePath.reset();
}

}  // namespace zentrova
