// The two extraction batch jobs, as plain functions a job runner drives.
//
// "Unpack all" extracts every entry of the open package; "unpack multi"
// extracts every entry of several package files chosen in the file tree,
// all into the same folder (a later file's entry overwrites an earlier
// one of the same name). Both poll a cancel check before each entry and
// report progress after it; extraction failures (running out of memory
// for an entry included) are not reported and the job goes on with the
// next entry, whose partial file is never left behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/FileBase.h"

namespace zentrova {

// True when the user asked the job to stop.
using CancelCheck = std::function<bool()>;
// Progress: the status text and the progress value.
using ProgressSink = std::function<void(const std::string& status, uint32_t value)>;

// --- Unpack all -----------------------------------------------------------

// The job's total: the reader's entry count when it starts.
uint32_t UnpackAllTotal(CFileBase& reader);
// "Output File(n/total)..." for the n-th entry (counting from 1).
std::string UnpackAllStatus(uint32_t n, uint32_t total);
// Runs the job over entries 0 .. total - 1. Returns false when cancelled.
bool RunUnpackAll(CFileBase& reader, const std::string& folder, const CancelCheck& cancel, const ProgressSink& progress,
                  const ExtractLimits& limits = {});

// --- Unpack multi ---------------------------------------------------------

// A file chosen in the tree: its path relative to the game folder and its
// type id.
struct SelectedPackageFile {
  std::string relativePath;
  int32_t typeId = 0;
};

// Opens a selected file as a picture source and hands out its package
// reader (only when the source is package-backed and its file is open),
// or null; Close releases that source again. The caller's implementation
// uses a private picture holder with the game and program folders.
class PackageFileOpener {
 public:
  virtual ~PackageFileOpener() = default;
  virtual CFileBase* Open(const SelectedPackageFile& file) = 0;
  virtual void Close() = 0;
};

// "<relative path>(n/count)..." for the n-th entry of a file.
std::string UnpackMultiStatus(const std::string& relativePath, uint32_t n, uint32_t count);
// Runs the job; the total is the number of files. Returns false when cancelled.
bool RunUnpackMulti(PackageFileOpener& opener, const std::vector<SelectedPackageFile>& files, const std::string& folder,
                    const CancelCheck& cancel, const ProgressSink& progress, const ExtractLimits& limits = {});

}  // namespace zentrova
