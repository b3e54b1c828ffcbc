#include "cli/SourceOpening.h"

#include <optional>

#include "core/Diagnostics.h"
#include "package/PackageFilePic.h"
#include "package/PackageFilePicSpe.h"
#include "platform/FileSystemOps.h"
#include "platform/Folders.h"
#include "platform/PathResolver.h"
#include "registry/CreatorTable.h"

namespace zentrova::cli {

namespace {

std::string Absolute(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  return platform::JoinPath(platform::CurrentFolder(), path);
}

// Why a path could not be opened when the source left no detail.
void ExplainOpenFailure(const std::string& path) {
  if (!LastFailure().empty()) return;
  std::optional<std::string> resolved = platform::ResolveExisting(path);
  if (!resolved) {
    ReportFailure("file", "no such file");
  } else if (platform::IsDirectory(*resolved)) {
    ReportFailure("file", "is a folder, not a file");
  }
}

}  // namespace

OpenedSource OpenPictureSource(const std::string& path, int32_t typeId, const GlobalOptions& global) {
  ClearFailure();
  OpenedSource opened;
  opened.absolutePath = Absolute(path);
  std::unique_ptr<CGamePic> source = CreatePictureSource(typeId);
  if (!source) {
    ReportError(global, "type " + std::to_string(typeId) + " has no picture source (see: " +
                            std::string(kProgramName) + " formats)");
    return opened;
  }
  std::optional<std::string> resolved = platform::ResolveExisting(opened.absolutePath);
  if (resolved && platform::IsDirectory(*resolved)) {
    ReportFailure("file", "is a folder, not a file");
    ReportError(global, "cannot open " + path);
    return opened;
  }
  if (source->OpenFile(opened.absolutePath.c_str()) == 0 || source->Init(nullptr) == 0) {
    ExplainOpenFailure(opened.absolutePath);
    if (LastFailure().empty() && !source->errorDetail.empty()) {
      const FailureDetail& detail = source->errorDetail;
      if (detail.hasOffset) {
        ReportFailureAt(detail.format, detail.offset, detail.what);
      } else {
        ReportFailure(detail.format, detail.what);
      }
    }
    ReportError(global, "cannot open " + path);
    return opened;
  }
  opened.pictureCount = source->GetPictureCount();
  opened.source = std::move(source);
  return opened;
}

CFileBase* PackageReaderOf(CGamePic& source) {
  if (dynamic_cast<CPackageFilePic*>(&source) == nullptr && dynamic_cast<CPackageFilePicSpe*>(&source) == nullptr) {
    return nullptr;
  }
  return source.reader.get();
}

}  // namespace zentrova::cli
