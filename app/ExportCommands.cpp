// The export commands (current frame, current picture, all pictures,
// advanced, several files) and the extraction commands (unpack, the package
// dialog, batch unpack).
#include <QDir>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "app/TextFormat.h"
#include "app/UnpackJobAdapters.h"
#include "output/Export.h"
#include "output/NamingRule.h"
#include "output/ProcessFun_OutputAll.h"
#include "output/ProcessFun_OutputMulti.h"
#include "ui/LeftView.h"
#include "ui/Tr.h"

namespace zentrova::app {

namespace {

// The save-dialog filters of a single frame, in their order, and the
// export format each one stands for.
struct FrameFilter {
  FileFilter filter;
  int exportFormat;
};

// The order matters: the save dialog reports the chosen filter as a 1-based position in this list,
// and FilterForFormat returns positions in the same order (1 BMP, 2 PNG, 3 JPG, 4 SHP).
std::vector<FrameFilter> FrameFilters() {
  return {{SplitFilter(ZTr("位图文件(*.bmp)|*.bmp|")), kExportBmp},
          {SplitFilter(ZTr("PNG文件(*.png)|*.png|")), kExportPng},
          {SplitFilter(ZTr("JPG文件(*.jpg)|*.jpg|")), kExportJpg},
          {SplitFilter(ZTr("三国群英传SHP文件(*.shp)|*.shp|")), kExportShp}};
}

// The filter preselected for an export format (MNG preselects PNG).
int FilterForFormat(int exportFormat) {
  // Returns a 1-based filter position. MNG has no single-frame filter, so it preselects PNG. BMP
  // and any unknown format fall to the first filter.
  switch (exportFormat) {
    case kExportPng:
    case kExportMng:
      return 2;
    case kExportJpg:
      return 3;
    case kExportShp:
      return 4;
    default:
      return 1;
  }
}

// The chosen name plus "." and the extension, unless it ends with them
// already (letter case ignored).
QString WithExtension(const QString& path, const char* extension) {
  // Examples: "out.PNG" with extension "png" stays as it is, "out" becomes "out.png", and
  // "out.png.bak" gets ".png" appended.
  const QString suffix = QLatin1Char('.') + QString::fromLatin1(extension);
  return path.endsWith(suffix, Qt::CaseInsensitive) ? path : path + suffix;
}

// The naming rule and the two digit counts come from values. The plain export commands pass a
// default-constructed AdvancedExportValues, so only ExportAdvanced passes a rule the user typed.
BatchExportSettings MakeBatchSettings(const QString& folder, const ui::AdvancedExportValues& values, int exportFormat,
                                      bool writeInfo) {
  BatchExportSettings settings;
  settings.outputFolder = folder.toStdString();
  settings.naming.rule = values.rule.toStdString();
  settings.naming.pictureDigits = values.pictureDigits;
  settings.naming.frameDigits = values.frameDigits;
  settings.formatIndex = exportFormat;
  settings.writeInfo = writeInfo;
  return settings;
}

}  // namespace

// Passes lastOutputFolder_ by address to the prompt. The folder is copied into the settings only
// when one was chosen, so a cancelled dialog leaves lastOutputPath unchanged.
QString CMainFrame::ChooseOutputFolder() {
  const QString folder = prompts_->ChooseOutputFolder(this, &lastOutputFolder_);
  if (!folder.isEmpty()) settings_.values.lastOutputPath = lastOutputFolder_.toStdString();
  return folder;
}

void CMainFrame::ExportCurrentFrame() {
  CGamePic* source = holder_.source.get();
  // ExportCurrentPicture calls this method directly for pictures of fewer than two frames,
  // bypassing ExecuteCommand, so the source and frame checks are repeated here.
  if (source == nullptr || !frameShown()) return;
  const std::vector<FrameFilter> frameFilters = FrameFilters();
  std::vector<FileFilter> filters;
  for (const FrameFilter& f : frameFilters) filters.push_back(f.filter);
  const FileChoice choice =
      prompts_->ChooseSaveFile(this, ZTr("导出"), filters, FilterForFormat(settings_.values.outputType), QString());
  if (choice.path.isEmpty()) return;
  // Maps the 1-based filter position to its format: position 2 reads frameFilters[1], which is
  // PNG. Any position outside 1 to 4 falls back to BMP.
  const int exportFormat = choice.filterIndex >= 1 && choice.filterIndex <= 4
                               ? frameFilters[static_cast<size_t>(choice.filterIndex - 1)].exportFormat
                               : kExportBmp;
  const ExportFormat* format = GetExportFormat(exportFormat);
  // The extension comes from the chosen format, so a name typed without an extension still ends in
  // the right one.
  const QString path = WithExtension(choice.path, format->extension);
  if (!ExportFrame(format->formatId, path.toStdString(), *source, currentPicture_, static_cast<int32_t>(currentFrame_),
                   nullptr, settings_.values.outputInfo)) {
    prompts_->Warn(this, ZTr("导出"), ZTr("导出失败!"));
  }
}

void CMainFrame::ExportCurrentPicture() {
  CGamePic* source = holder_.source.get();
  if (source == nullptr || !FileOpen()) return;
  // A picture of 0 or 1 frame goes through the single-frame save dialog instead of a folder
  // prompt.
  if (frameCount_ < 2) {
    ExportCurrentFrame();
    return;
  }
  const int exportFormat = settings_.values.outputType;
  // MNG stores all frames as one animation, so it asks for a single file rather than a folder.
  if (exportFormat == kExportMng) {
    const FileChoice choice = prompts_->ChooseSaveFile(this, ZTr("导出"), {SplitFilter(ZTr("MNG文件(*.mng)|*.mng|"))},
                                                       1, QStringLiteral("mng"));
    if (choice.path.isEmpty()) return;
    if (!ExportAnimation(*source, choice.path.toStdString(), currentPicture_)) {
      prompts_->Warn(this, ZTr("导出"), ZTr("导出失败!"));
    }
    return;
  }
  const QString folder = ChooseOutputFolder();
  if (folder.isEmpty()) return;
  const ExportFormat* format = GetExportFormat(exportFormat);
  const QString title = windowTitle();
  const uint32_t frames = frameCount_;
  for (uint32_t i = 0; i < frames; ++i) {
    // The 0-based frame number is appended directly to the folder text. For example, frame 2
    // exported as PNG becomes the folder text followed by "2.png".
    const QString path = folder + QString::number(i) + QLatin1Char('.') + QString::fromLatin1(format->extension);
    // The title shows progress counted from 1: index 4 of 10 shows "5/10". Widening to uint64_t
    // keeps i + 1 from wrapping.
    setWindowTitle(
        FillPlaceholders(ZTr("Output Frame(%u/%u)..."), {QString::number(uint64_t{i} + 1), QString::number(frames)}));
    // Failures of single frames are not reported.
    ExportFrame(format->formatId, path.toStdString(), *source, currentPicture_, static_cast<int32_t>(i), nullptr,
                settings_.values.outputInfo);
  }
  // Restores the title saved before the loop.
  setWindowTitle(title);
}

void CMainFrame::ExportAllPictures() {
  if (!FileOpen()) return;
  const QString folder = ChooseOutputFolder();
  if (folder.isEmpty()) return;
  // Passes "ALL" as the range text, where ExportAdvanced passes the range the user entered. The
  // default export values give the default naming rule and digit counts.
  ProcessFun_OutputAll job(
      holder_, "ALL",
      MakeBatchSettings(folder, ui::AdvancedExportValues{}, settings_.values.outputType, settings_.values.outputInfo));
  prompts_->RunJob(this, job);
}

void CMainFrame::ExportAdvanced() {
  if (!FileOpen()) return;
  // exportValues_ is a member, so the entries stay for the next call. A false result from the
  // dialog ends the command before any check.
  if (!prompts_->RunAdvancedExport(this, exportValues_)) return;
  if (exportValues_.rule.isEmpty()) {
    prompts_->Warn(this, ZTr("导出"), ZTr("命名规则不能为空"));
    return;
  }
  // Both digit counts must lie within kMinSerialDigits to kMaxSerialDigits. They are checked
  // before the folder prompt, so a bad entry never asks for a folder.
  const auto validDigits = [](unsigned digits) { return digits >= kMinSerialDigits && digits <= kMaxSerialDigits; };
  if (!validDigits(exportValues_.pictureDigits) || !validDigits(exportValues_.frameDigits)) {
    prompts_->Warn(this, ZTr("导出"), ZTr("无效的序号最小长度"));
    return;
  }
  const QString folder = ChooseOutputFolder();
  if (folder.isEmpty()) return;
  // The range is not checked here: a bad one gives a job with nothing to do.
  ProcessFun_OutputAll job(
      holder_, exportValues_.range.toStdString(),
      MakeBatchSettings(folder, exportValues_, settings_.values.outputType, settings_.values.outputInfo));
  prompts_->RunJob(this, job);
}

void CMainFrame::ExportMultiFiles() {
  // An empty optional means no selection was made, and the command stops.
  std::optional<std::vector<MultiExportEntry>> entries = prompts_->RunMultiSelect(this, *leftView_);
  if (!entries) return;
  const QString folder = ChooseOutputFolder();
  if (folder.isEmpty()) return;
  // This job gets the game and program folders instead of holder_, with the selected entries and
  // the "ALL" range.
  ProcessFun_OutputMulti job(
      holder_.gameFolder, holder_.programFolder, std::move(*entries), "ALL",
      MakeBatchSettings(folder, ui::AdvancedExportValues{}, settings_.values.outputType, settings_.values.outputInfo));
  prompts_->RunJob(this, job);
}

void CMainFrame::Unpack() {
  CFileBase* reader = holder_.GetPackageReader();
  // Needs a package reader that has an open file. An empty package gives a warning instead of a
  // job.
  if (reader == nullptr || reader->file == nullptr) return;
  if (reader->GetEntryCount() == 0) {
    prompts_->Warn(this, ZTr("解包"), ZTr("数据包中不包含任何文件!"));
    return;
  }
  const QString folder = ChooseOutputFolder();
  if (folder.isEmpty()) return;
  ProcessFun_UnpackFileAll job(*reader, folder.toStdString());
  prompts_->RunJob(this, job);
}

void CMainFrame::PackageDialog() {
  CFileBase* reader = holder_.GetPackageReader();
  if (reader == nullptr || reader->file == nullptr) return;
  // Pending replacements are handled first, and a false result stops the command here.
  if (!QuerySaveReplacements()) return;
  // Saving the imports may have rewritten the package: ask again.
  reader = holder_.GetPackageReader();
  if (reader == nullptr || reader->file == nullptr) return;
  // A true result reopens the current file, so the view and tree show what the dialog did to the
  // package.
  if (prompts_->RunPackageDialog(this, *reader, holder_.PackageAcceptsReplacements(), &lastOutputFolder_)) {
    ReopenCurrentFile();
  }
}

void CMainFrame::UnpackMulti() {
  std::optional<std::vector<MultiExportEntry>> entries = prompts_->RunMultiSelect(this, *leftView_);
  if (!entries) return;
  const QString folder = ChooseOutputFolder();
  if (folder.isEmpty()) return;
  std::vector<SelectedPackageFile> files;
  // Only the path and type id of each selected entry are passed on to the unpack job.
  for (const MultiExportEntry& entry : *entries) files.push_back({entry.path, entry.typeId});
  ProcessFun_UnpackFileMulti job(holder_.gameFolder, holder_.programFolder, std::move(files), folder.toStdString());
  prompts_->RunJob(this, job);
}

}  // namespace zentrova::app
