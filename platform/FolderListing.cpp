// Folder listing with readdir(3): kinds come from d_type where the file
// system fills it in, otherwise (DT_UNKNOWN) and for links from fstatat(2)
// relative to the open folder, which saves building a path per entry.
#include "platform/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zentrova::platform {
namespace {

bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Closes the folder stream (and with it the descriptor) on every path out.
class FolderStream {
 public:
  explicit FolderStream(DIR* stream) : stream_(stream) {}
  ~FolderStream() {
    if (stream_ != nullptr) ::closedir(stream_);
  }
  FolderStream(const FolderStream&) = delete;
  FolderStream& operator=(const FolderStream&) = delete;
  DIR* get() const { return stream_; }

 private:
  DIR* stream_;
};

}  // namespace

bool ListFolder(const std::string& folder, std::vector<FolderItem>& items, FolderIdentity& identity,
                std::error_code& error) {
  error.clear();
  items.clear();
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = std::error_code(errno, std::generic_category());
    ::close(fd);
    return false;
  }
  identity.device = static_cast<uint64_t>(info.st_dev);
  identity.inode = static_cast<uint64_t>(info.st_ino);

  DIR* raw = ::fdopendir(fd);
  if (raw == nullptr) {
    error = std::error_code(errno, std::generic_category());
    ::close(fd);
    return false;
  }
  FolderStream stream(raw);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream.get());
    if (entry == nullptr) {
      if (errno != 0) error = std::error_code(errno, std::generic_category());
      break;
    }
    if (IsDotOrDotDot(entry->d_name)) continue;
    FolderItem item;
    item.name = entry->d_name;
    if (entry->d_type == DT_DIR) {
      item.isDirectory = true;
    } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      struct stat target {};
      item.isDirectory = ::fstatat(fd, entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    }
    items.push_back(std::move(item));
  }
  // A read error part way leaves what was read; the caller decides.
  return true;
}

}  // namespace zentrova::platform
