/*
 * Adapts the package extraction routines to the progress-dialog job interface. Each Run passes
 * IsCancelled as the cancel check and forwards status and value to SendProgress. The all-entries
 * job reads through a reader it holds by reference, so that reader must outlive the job. The
 * multi-file job builds a fresh HolderPackageOpener inside each Run.
 */
#include "app/UnpackJobAdapters.h"

namespace zentrova::app {

ProcessFun_UnpackFileAll::ProcessFun_UnpackFileAll(CFileBase& reader, std::string folder)
    : reader_(reader), folder_(std::move(folder)) {}

uint32_t ProcessFun_UnpackFileAll::GetTotal() { return UnpackAllTotal(reader_); }

void ProcessFun_UnpackFileAll::Run() {
  RunUnpackAll(
      reader_, folder_, [this] { return IsCancelled(); },
      [this](const std::string& status, uint32_t value) { SendProgress(status, value); });
}

HolderPackageOpener::HolderPackageOpener(std::string gameFolder, std::string programFolder) {
  holder_.gameFolder = std::move(gameFolder);
  holder_.programFolder = std::move(programFolder);
}

CFileBase* HolderPackageOpener::Open(const SelectedPackageFile& file) {
  holder_.OpenItem(file.relativePath, file.typeId);
  CFileBase* reader = holder_.GetPackageReader();
  // The caller sees a single null result whether the holder has no package reader or its reader
  // has no open file.
  return reader != nullptr && reader->file != nullptr ? reader : nullptr;
}

void HolderPackageOpener::Close() { holder_.CloseSource(); }

ProcessFun_UnpackFileMulti::ProcessFun_UnpackFileMulti(std::string gameFolder, std::string programFolder,
                                                       std::vector<SelectedPackageFile> files, std::string folder)
    : gameFolder_(std::move(gameFolder)),
      programFolder_(std::move(programFolder)),
      files_(std::move(files)),
      folder_(std::move(folder)) {}

void ProcessFun_UnpackFileMulti::Run() {
  HolderPackageOpener opener(gameFolder_, programFolder_);
  RunUnpackMulti(
      opener, files_, folder_, [this] { return IsCancelled(); },
      [this](const std::string& status, uint32_t value) { SendProgress(status, value); });
}

}  // namespace zentrova::app
