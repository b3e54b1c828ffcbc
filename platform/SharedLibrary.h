// Loading a shared library by full path and binding its exports by name.
// Libraries are never looked up through a search path: a relative path is
// refused.
#pragma once

#include <memory>
#include <string>

namespace zentrova::platform {

class SharedLibrary {
 public:
  // Loads the library at an absolute path; nothing (with the reason in
  // `error`) when the path is relative or loading fails.
  static std::unique_ptr<SharedLibrary> Load(const std::string& absolutePath, std::string& error);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Address of an export, or null.
  void* Symbol(const char* name) const;
  template <typename Fn>
  Fn Bind(const char* name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }

  // File name of a shared library for this platform: "QEB" -> "libQEB.so".
  static std::string PlatformFileName(const std::string& baseName);

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace zentrova::platform
