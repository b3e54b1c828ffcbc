// Case-insensitive path resolution, one component at a time.
//
// Each component is first tried as written with stat(2), so the common case
// (the letter case already matches) costs no folder listing. Only when that
// fails is the folder listed and its names compared ignoring ASCII case; the
// matches are sorted by their bytes and the first one taken. Nothing is
// cached: folders change while the program runs (extraction, saving).
//
// Components "" and "." are dropped. ".." removes the component before it;
// at the start of a path it stays as it is for paths relative to the
// current folder, and is dropped for absolute paths and inside a base
// folder (a name from a game file cannot climb out of the folder it is
// resolved in).
#include "platform/PathResolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/FileSystemOps.h"

namespace zentrova::platform {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualBytesNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

enum class Kind { Missing, Folder, Other };

Kind KindOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return Kind::Missing;
  return S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Other;
}

// A path being built: the root it starts from ("/", a base folder, or ""
// for the current folder) and the components resolved so far.
class PathBuilder {
 public:
  PathBuilder(std::string root, bool climbAboveRoot) : root_(std::move(root)), climbAboveRoot_(climbAboveRoot) {}

  std::string Current() const {
    std::string path = root_;
    for (const std::string& part : parts_) path = JoinPath(path, part);
    return path.empty() ? std::string(".") : path;
  }
  std::string With(std::string_view name) const { return JoinPath(Current(), name); }
  void Push(std::string name) { parts_.push_back(std::move(name)); }
  void GoUp() {
    if (!parts_.empty() && parts_.back() != "..") {
      parts_.pop_back();
    } else if (climbAboveRoot_) {
      parts_.emplace_back("..");
    }
  }

 private:
  std::string root_;
  bool climbAboveRoot_;
  std::vector<std::string> parts_;
};

// Components of a path with either separator; "" and "." are dropped.
std::vector<std::string_view> SplitComponents(std::string_view path) {
  std::vector<std::string_view> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") components.push_back(component);
    start = end + 1;
  }
  return components;
}

// The on-disk name in `folder` that matches `name`: the name itself when it
// exists (with the wanted kind), else the first case-insensitive match in
// byte order. A folder is required when more components follow.
std::optional<std::string> MatchInFolder(const PathBuilder& folder, std::string_view name, bool needFolder) {
  Kind exact = KindOf(folder.With(name));
  if (exact == Kind::Folder || (exact == Kind::Other && !needFolder)) return std::string(name);
  // Names only: creating a file in a folder of thousands must not cost a
  // stat(2) of every entry. The kind is asked only of names that match.
  const std::string current = folder.Current();
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(current.c_str()), &::closedir);
  if (!listing) return std::nullopt;
  std::vector<std::string> matches;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view entryName(entry->d_name);
    if (entryName == "." || entryName == ".." || !EqualBytesNoCase(entryName, name)) continue;
    bool isFolder = entry->d_type == DT_DIR;
    if (needFolder && !isFolder && (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)) {
      isFolder = KindOf(JoinPath(current, entryName)) == Kind::Folder;  // follows links, as a listing does
    }
    if (isFolder || !needFolder) matches.emplace_back(entryName);
  }
  if (matches.empty()) return std::nullopt;
  return *std::min_element(matches.begin(), matches.end());
}

std::optional<std::string> Resolve(PathBuilder builder, std::string_view path) {
  std::vector<std::string_view> components = SplitComponents(path);
  for (size_t i = 0; i < components.size(); ++i) {
    if (components[i] == "..") {
      builder.GoUp();
      continue;
    }
    bool last = i + 1 == components.size();
    std::optional<std::string> match = MatchInFolder(builder, components[i], !last);
    if (!match) return std::nullopt;
    builder.Push(std::move(*match));
  }
  std::string resolved = builder.Current();
  if (KindOf(resolved) == Kind::Missing) return std::nullopt;
  return resolved;
}

bool IsAbsolute(std::string_view path) { return !path.empty() && IsSeparator(path.front()); }

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) { return EqualBytesNoCase(a, b); }

bool EndsWithNoCase(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && EqualBytesNoCase(name.substr(name.size() - suffix.size()), suffix);
}

bool StartsWithNoCase(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && EqualBytesNoCase(name.substr(0, prefix.size()), prefix);
}

std::string ToLowerAscii(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

std::optional<std::string> ResolveExisting(std::string_view path) {
  if (path.empty()) return std::nullopt;
  if (IsAbsolute(path)) return Resolve(PathBuilder("/", false), path);
  return Resolve(PathBuilder("", true), path);
}

std::optional<std::string> ResolveExistingIn(std::string_view base, std::string_view relative) {
  return Resolve(PathBuilder(std::string(base), false), relative);  // an empty base is the current folder
}

std::string ResolveForCreate(std::string_view path) {
  if (path.empty()) return {};
  PathBuilder builder(IsAbsolute(path) ? "/" : "", !IsAbsolute(path));
  std::vector<std::string_view> components = SplitComponents(path);
  // Once a folder is missing, nothing below it can exist: the rest is kept
  // as written.
  bool onDisk = true;
  for (size_t i = 0; i < components.size(); ++i) {
    if (components[i] == "..") {
      builder.GoUp();
      onDisk = KindOf(builder.Current()) == Kind::Folder;
      continue;
    }
    bool last = i + 1 == components.size();
    std::optional<std::string> match;
    if (onDisk) match = MatchInFolder(builder, components[i], !last);
    if (!match) onDisk = false;
    builder.Push(match ? std::move(*match) : std::string(components[i]));
  }
  return builder.Current();
}

}  // namespace zentrova::platform
