/*
 * Extracts entries one at a time through ExtractEntryToFolder. Before each entry it polls the
 * optional cancel check, and after each entry it sends a status text and a value to the optional
 * sink. Unpack all reports the running entry number against the starting entry count. Unpack multi
 * opens each selected file through the opener and reports the file's position while that file's
 * entries go out. Once the file is closed it reports position + 1, so the value counts finished
 * files.
 */
#include "package/UnpackJobs.h"

#include "package/ExtractToFolder.h"

namespace zentrova {
namespace {

// An empty cancel check never cancels, and an empty sink is simply skipped, so both jobs run with
// either one left unset.
bool Cancelled(const CancelCheck& cancel) { return cancel && cancel(); }

void Report(const ProgressSink& progress, const std::string& status, uint32_t value) {
  if (progress) progress(status, value);
}

}  // namespace

uint32_t UnpackAllTotal(CFileBase& reader) { return reader.IsOpen() ? reader.GetEntryCount() : 0; }

std::string UnpackAllStatus(uint32_t n, uint32_t total) {
  return "Output File(" + std::to_string(n) + "/" + std::to_string(total) + ")...";
}

bool RunUnpackAll(CFileBase& reader, const std::string& folder, const CancelCheck& cancel, const ProgressSink& progress,
                  const ExtractLimits& limits) {
  uint32_t total = UnpackAllTotal(reader);
  uint32_t n = 0;
  for (uint32_t j = 0; j < total; ++j) {
    // Polled before the count rises, so a cancel that is already set returns false with nothing
    // extracted.
    if (Cancelled(cancel)) return false;
    ++n;
    std::string status = UnpackAllStatus(n, total);
    // The extraction result is not looked at: a failed entry still advances the count and gets its
    // progress report.
    ExtractEntryToFolder(reader, j, folder, limits);
    Report(progress, status, n);
  }
  return true;
}

std::string UnpackMultiStatus(const std::string& relativePath, uint32_t n, uint32_t count) {
  return relativePath + "(" + std::to_string(n) + "/" + std::to_string(count) + ")...";
}

bool RunUnpackMulti(PackageFileOpener& opener, const std::vector<SelectedPackageFile>& files, const std::string& folder,
                    const CancelCheck& cancel, const ProgressSink& progress, const ExtractLimits& limits) {
  for (size_t i = 0; i < files.size(); ++i) {
    const SelectedPackageFile& selected = files[i];
    auto position = static_cast<uint32_t>(i);
    CFileBase* reader = opener.Open(selected);
    // A file that does not open, or that gives no open package reader, yields a count of 0. The
    // reader is then never dereferenced, and only the closing report for that file is sent.
    uint32_t count = reader != nullptr && reader->IsOpen() ? reader->GetEntryCount() : 0;
    uint32_t n = 0;
    for (uint32_t j = 0; j < count; ++j) {
      if (Cancelled(cancel)) {
        // The opened source is released on cancel just as after a finished file, so the opener
        // never holds a source once the job has returned.
        opener.Close();
        return false;
      }
      ++n;
      std::string status = UnpackMultiStatus(selected.relativePath, n, count);
      ExtractEntryToFolder(*reader, j, folder, limits);
      Report(progress, status, position);
    }
    opener.Close();
    Report(progress, selected.relativePath, position + 1);
  }
  return true;
}

}  // namespace zentrova
