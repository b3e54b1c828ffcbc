// Binding of the runtime library: one process-wide record, guarded by a
// mutex, made on first need and kept until the process ends.
#include "formats/mkf/QebRuntime.h"

#include <memory>
#include <mutex>
#include <utility>

#include "platform/FileSystemOps.h"
#include "platform/Folders.h"
#include "platform/SharedLibrary.h"
#include "runtime/QebApi.h"

namespace zentrova {

namespace {

struct Binding {
  bool attempted = false;
  std::unique_ptr<platform::SharedLibrary> library;
  qeb::UnpakFn unpak = nullptr;
  qeb::UnpakBoundedFn unpakBounded = nullptr;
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

// Loads the library and binds both decompressor exports; the viewer calls
// the bounded one, and the two-argument `unpak` must be there as well for
// the library to count as the game's.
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
  auto unpak = library->Bind<qeb::UnpakFn>(qeb::kUnpakExport);
  auto bounded = library->Bind<qeb::UnpakBoundedFn>(qeb::kUnpakBoundedExport);
  if (unpak == nullptr || bounded == nullptr) {
    binding.error = path + " has no \"" + (unpak == nullptr ? qeb::kUnpakExport : qeb::kUnpakBoundedExport) +
                    "\" export";
    return;
  }
  binding.library = std::move(library);
  binding.unpak = unpak;
  binding.unpakBounded = bounded;
}

void ResetLocked(Binding& binding) {
  binding.unpak = nullptr;
  binding.unpakBounded = nullptr;
  binding.library.reset();
  binding.error.clear();
  binding.attempted = false;
}

qeb::UnpakBoundedFn BoundDecoder() {
  std::lock_guard<std::mutex> lock(BindingMutex());
  Binding& binding = TheBinding();
  BindLocked(binding);
  return binding.unpakBounded;
}

}  // namespace

std::string QebLibraryFileName() { return platform::SharedLibrary::PlatformFileName(qeb::kLibraryBaseName); }

std::string QebLibraryPath() {
  std::lock_guard<std::mutex> lock(BindingMutex());
  return PathLocked(TheBinding());
}

bool QebRuntimeAvailable() { return BoundDecoder() != nullptr; }

std::string QebRuntimeError() {
  std::lock_guard<std::mutex> lock(BindingMutex());
  return TheBinding().error;
}

std::optional<int32_t> QebUnpak(const uint8_t* block, uint32_t blockLength, uint8_t* destination,
                                uint32_t destinationLength) {
  const qeb::UnpakBoundedFn decode = BoundDecoder();
  if (decode == nullptr) return std::nullopt;
  return decode(block, blockLength, destination, destinationLength);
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
