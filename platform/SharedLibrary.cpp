// Shared libraries through dlopen. Symbols are resolved at load time
// (RTLD_NOW), so a library missing a dependency fails here and not at the
// first call, and kept local (RTLD_LOCAL) so that two plug-ins exporting the
// same name do not bind to each other.
#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace zentrova::platform {

std::unique_ptr<SharedLibrary> SharedLibrary::Load(const std::string& absolutePath, std::string& error) {
  error.clear();
  if (absolutePath.empty() || absolutePath.front() != '/') {
    error = "refusing to load a library by relative path: \"" + absolutePath + "\"";
    return nullptr;
  }
  void* handle = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    error = reason != nullptr ? reason : "cannot load \"" + absolutePath + "\"";
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() { ::dlclose(handle_); }

void* SharedLibrary::Symbol(const char* name) const {
  if (name == nullptr) return nullptr;
  return ::dlsym(handle_, name);
}

std::string SharedLibrary::PlatformFileName(const std::string& baseName) { return "lib" + baseName + ".so"; }

}  // namespace zentrova::platform
