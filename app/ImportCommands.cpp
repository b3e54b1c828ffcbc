// The import commands: replace the shown frame by an image file (pending
// until saved), drop that replacement, and save every pending one into the
// game's file.
#include "app/MainFrame.h"
#include "ui/Tr.h"

namespace zentrova::app {

void CMainFrame::ImportFrame() {
  CGamePic* source = holder_.source.get();
  if (source == nullptr) return;
  // A read-only source is refused before any dialog opens.
  if (!source->writable) {
    prompts_->Warn(this, ZTr("导入"), ZTr("文件只读，无法完成请求的操作。导入需要写权限，请先去除文件的只读属性"));
    return;
  }
  std::vector<FileFilter> filters{SplitFilter(ZTr("位图文件(*.bmp)|*.bmp|")), SplitFilter(ZTr("PNG文件(*.png)|*.png|")),
                                  SplitFilter(ZTr("JPG文件(*.jpg)|*.jpg|")), SplitFilter(ZTr("GIF文件(*.gif)|*.gif|"))};
  // The SHP filter is offered, as the fifth filter, only when the shown picture's name ends in
  // ".shp".
  if (pictureName_.endsWith(QStringLiteral(".shp"), Qt::CaseInsensitive)) {
    filters.push_back(SplitFilter(ZTr("三国群英传SHP文件(*.shp)|*.shp|")));
  }
  // importType counts from 0 and the filter position from 1, so a DefImportType of 2 preselects
  // the third filter, JPG.
  const FileChoice choice = prompts_->ChooseOpenFile(this, ZTr("导入"), filters, settings_.values.importType + 1);
  if (choice.path.isEmpty()) return;
  // The filter chosen becomes the default kind of the next import.
  if (choice.filterIndex >= 1 && choice.filterIndex <= 4) settings_.values.importType = choice.filterIndex - 1;

  const auto picture = static_cast<int32_t>(currentPicture_);
  const auto frame = static_cast<int32_t>(currentFrame_);
  // This check comes after the file is chosen, so a refused frame still updates the default import
  // type.
  if (!source->CanImport(currentPicture_, frame)) {
    prompts_->Warn(this, ZTr("导入"), ZTr("该图片不允许替换"));
    return;
  }
  if (source->AddImport(choice.path.toStdString().c_str(), picture, frame)) {
    // Redraws the frame so that the pending replacement is shown; the game's file changes only
    // when SaveImports runs.
    ShowFrame(currentPicture_, currentFrame_);
  } else {
    prompts_->Warn(this, ZTr("导入"), QString::fromUtf8(source->GetErrorText()));
  }
}

void CMainFrame::RestoreFrame() {
  CGamePic* source = holder_.source.get();
  if (source == nullptr) return;
  // Redraws the frame after dropping its replacement, so it shows the file's own image again.
  source->RemoveImport(static_cast<int32_t>(currentPicture_), static_cast<int32_t>(currentFrame_));
  ShowFrame(currentPicture_, currentFrame_);
}

void CMainFrame::SaveImports() {
  CGamePic* source = holder_.source.get();
  if (source == nullptr) return;
  // Read before saving, so the frame is redrawn only when it was one of the replaced frames.
  const bool shownWasPending =
      source->HasPendingImport(static_cast<int32_t>(currentPicture_), static_cast<int32_t>(currentFrame_));
  if (!source->ApplyImports()) {
    prompts_->Warn(this, ZTr("导入"), ZTr("保存失败!"));
    return;
  }
  if (shownWasPending) ShowFrame(currentPicture_, currentFrame_);
}

}  // namespace zentrova::app
