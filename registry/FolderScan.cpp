// The folder walk of a scan row.
//
// Each folder is listed once and the listing sorted by name; every mask of
// the row then runs over that listing, so a folder costs one read of the
// directory however many masks the row has. The masks are prepared once per
// walk (tail, the "every name" case), and the per-name work is a wildcard
// match plus a few prefix compares.
#include "registry/FolderScan.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "platform/FileSystemOps.h"
#include "platform/FolderListing.h"
#include "platform/NativeFile.h"
#include "platform/PathResolver.h"
#include "registry/WildcardMatch.h"

namespace zentrova {
namespace {

constexpr std::string_view kHeightMapPseudoFile = "hm";

bool ListsFoldersOnly(uint32_t typeId) { return typeId == 24 || typeId == 25; }

// Types whose files may also be plain BMP pictures under the game's own
// extension; those are listed as type 0.
bool TakesBmpRule(uint32_t typeId) { return typeId == 156 || typeId == 157 || typeId == 181 || typeId == 182; }

bool TakesHeightMap(uint32_t typeId) { return typeId == 148 || typeId == 149 || typeId == 150; }

struct PreparedMask {
  std::string_view mask;
  std::string_view tail;
};

class FolderWalker {
 public:
  FolderWalker(uint32_t typeId, const ScanTypeRow& row, std::vector<ScanResult>& results, bool recursive,
               NameFilter filter, char separator)
      : typeId_(typeId),
        results_(results),
        recursive_(recursive),
        filter_(filter),
        separator_(separator),
        foldersOnly_(ListsFoldersOnly(typeId)),
        bmpRule_(TakesBmpRule(typeId)) {
    for (const char* mask : row.Masks()) {
      if (mask == nullptr) continue;
      masks_.push_back({mask, MaskTail(mask)});
    }
    for (const char* prefix : row.Excludes()) {
      if (prefix != nullptr) excludes_.emplace_back(prefix);
    }
  }

  void Walk(const std::string& folder, const std::string& sub, int depth) {
    std::vector<platform::FolderItem> items;
    platform::FolderIdentity identity;
    std::error_code error;
    if (!platform::ListFolder(folder, items, identity, error)) return;
    // A link back to a folder already scanned (a loop, or a second way
    // into the same folder) would list its files again, or never end.
    if (!visited_.insert(identity).second) return;
    std::sort(items.begin(), items.end(),
              [](const platform::FolderItem& a, const platform::FolderItem& b) { return a.name < b.name; });

    for (const PreparedMask& mask : masks_) {
      for (const platform::FolderItem& item : items) {
        if (item.isDirectory != foldersOnly_) continue;
        if (!Keeps(mask, item.name)) continue;
        uint32_t type = typeId_;
        if (bmpRule_ && IsBmpFile(platform::JoinPath(folder, item.name))) type = kTypePlainBmp;
        results_.push_back({sub + item.name, type});
      }
    }

    if (!recursive_ || depth >= kMaxScanDepth) return;
    for (const platform::FolderItem& item : items) {
      if (!item.isDirectory) continue;
      Walk(platform::JoinPath(folder, item.name), sub + item.name + separator_, depth + 1);
    }
  }

 private:
  bool Keeps(const PreparedMask& mask, std::string_view name) const {
    if (!FileMaskMatches(mask.mask, name)) return false;
    if (!platform::EndsWithNoCase(name, mask.tail)) return false;
    for (std::string_view prefix : excludes_) {
      if (platform::StartsWithNoCase(name, prefix)) return false;
    }
    return filter_ == nullptr || filter_(name);
  }

  uint32_t typeId_;
  std::vector<ScanResult>& results_;
  bool recursive_;
  NameFilter filter_;
  char separator_;
  bool foldersOnly_;
  bool bmpRule_;
  std::vector<PreparedMask> masks_;
  std::vector<std::string_view> excludes_;
  std::unordered_set<platform::FolderIdentity, platform::FolderIdentityHash> visited_;
};

bool IsAbsoluteNative(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace

bool IsBmpFile(const std::string& path) {
  std::error_code error;
  std::unique_ptr<platform::NativeFile> file =
      platform::NativeFile::Open(path, platform::Access::Read, platform::Disposition::OpenExisting, error);
  if (!file) {
    std::optional<std::string> resolved = platform::ResolveExisting(path);
    if (!resolved || *resolved == path) return false;
    file = platform::NativeFile::Open(*resolved, platform::Access::Read, platform::Disposition::OpenExisting, error);
    if (!file) return false;
  }
  std::array<unsigned char, 2> magic{};
  return file->ReadAt(0, magic.data(), magic.size()) == magic.size() && magic[0] == 'B' && magic[1] == 'M';
}

void ScanFolder(const std::string& base, uint32_t typeId, const ScanTypeRow& row, std::vector<ScanResult>& results,
                const std::string& sub, bool recursive, NameFilter filter) {
  // The sub-folder is written as the game list has it; the disk may spell
  // it in other letter case.
  std::optional<std::string> folder =
      base.empty() ? platform::ResolveExisting(sub.empty() ? std::string_view(".") : std::string_view(sub))
                   : platform::ResolveExistingIn(base, sub);
  if (!folder) return;
  const char separator = base.empty() && IsAbsoluteNative(sub) ? '/' : '\\';
  FolderWalker walker(typeId, row, results, recursive, filter, separator);
  walker.Walk(*folder, sub, 0);
}

void AddScanRow(std::span<const ScanTypeRow> scanTypes, std::vector<ScanResult>& results, uint32_t typeId,
                const std::string& base, const std::string& sub, uint32_t recursive, NameFilter filter) {
  auto row = std::find_if(scanTypes.begin(), scanTypes.end(),
                          [typeId](const ScanTypeRow& candidate) { return candidate.typeId == typeId; });
  if (row == scanTypes.end()) return;
  ScanFolder(base, typeId, *row, results, sub, (recursive & 0xFFu) != 0, filter);
  if (TakesHeightMap(typeId)) results.push_back({std::string(kHeightMapPseudoFile), typeId});
}

void AddScanRow(std::vector<ScanResult>& results, uint32_t typeId, const std::string& base, const std::string& sub,
                uint32_t recursive, NameFilter filter) {
  AddScanRow(ScanTypeRows(), results, typeId, base, sub, recursive, filter);
}

}  // namespace zentrova
