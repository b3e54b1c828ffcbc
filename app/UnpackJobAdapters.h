// The two extraction jobs as ProcessFunBase jobs for the progress dialog:
// every entry of the open package, or every entry of several package files
// of the game folder (package/UnpackJobs.h does the work).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output/ProcessFunBase.h"
#include "package/UnpackJobs.h"
#include "registry/PictureHolder.h"

namespace zentrova::app {

class ProcessFun_UnpackFileAll : public ProcessFunBase {
 public:
  ProcessFun_UnpackFileAll(CFileBase& reader, std::string folder);
  uint32_t GetTotal() override;
  void Run() override;

 private:
  CFileBase& reader_;
  std::string folder_;
};

// Opens each chosen file through a private picture holder, so the job
// shares nothing with the view.
class HolderPackageOpener : public PackageFileOpener {
 public:
  HolderPackageOpener(std::string gameFolder, std::string programFolder);
  CFileBase* Open(const SelectedPackageFile& file) override;
  void Close() override;

 private:
  CPictureHolder holder_;
};

class ProcessFun_UnpackFileMulti : public ProcessFunBase {
 public:
  ProcessFun_UnpackFileMulti(std::string gameFolder, std::string programFolder, std::vector<SelectedPackageFile> files,
                             std::string folder);
  uint32_t GetTotal() override { return static_cast<uint32_t>(files_.size()); }
  void Run() override;

 private:
  std::string gameFolder_;
  std::string programFolder_;
  std::vector<SelectedPackageFile> files_;
  std::string folder_;
};

}  // namespace zentrova::app
