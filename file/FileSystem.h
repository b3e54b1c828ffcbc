// File systems turn a name into an open file; file information names a file.
//
// Names are UTF-8. The disk file system accepts '\\' or '/' separators and
// resolves an existing file's path without regard to letter case (game
// folders copied from Windows differ in case from the names in the games'
// tables).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace zentrova {

class CAbstractFile;

// Open flags. The low two bits give the access; 3 there is invalid.
inline constexpr uint32_t FSO_READ = 0;
inline constexpr uint32_t FSO_WRITE = 1;
inline constexpr uint32_t FSO_READWRITE = 2;
inline constexpr uint32_t FSO_ACCESS_MASK = 3;
// Create the file, truncating an existing one.
inline constexpr uint32_t FSO_CREATE = 0x1000;
// With FSO_CREATE: open an existing file unchanged, or create it when missing.
inline constexpr uint32_t FSO_OPENALWAYS = 0x2000;

class CFileInfo {
 public:
  virtual ~CFileInfo() = default;
  // The file's name (owned by this object), or null.
  virtual const char* GetName() const = 0;
  virtual std::unique_ptr<CFileInfo> Clone() const = 0;
};

class CFileInfo_Default : public CFileInfo {
 public:
  explicit CFileInfo_Default(std::string name) : name_(std::move(name)) {}
  const char* GetName() const override { return name_.c_str(); }
  std::unique_ptr<CFileInfo> Clone() const override { return std::make_unique<CFileInfo_Default>(name_); }

 private:
  std::string name_;
};

class CFileSystem {
 public:
  virtual ~CFileSystem() = default;
  // A new open file owned by the caller, or null. A null name gives null.
  virtual std::unique_ptr<CAbstractFile> OpenFile(const char* name, uint32_t flags) = 0;
};

// Opens files on disk. Its info is a CFileInfo_Default holding the name
// exactly as passed.
class CFileSystem_Windows : public CFileSystem {
 public:
  std::unique_ptr<CAbstractFile> OpenFile(const char* name, uint32_t flags) override;
};

// The process-wide default (disk) file system.
CFileSystem& DefaultFileSystem();

}  // namespace zentrova
