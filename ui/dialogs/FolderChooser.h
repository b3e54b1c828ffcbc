// The output-folder chooser titled "请选择导出路径".
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace zentrova::ui {

// Starts at *lastFolder; on OK stores the chosen folder (with a trailing
// '/') into *lastFolder and returns it; empty when cancelled.
QString ChooseOutputFolder(QWidget* parent, QString* lastFolder);

// Replaces the folder dialog (tests): the function returns the folder to
// use, or an empty string for "cancelled". An empty function restores the
// dialog.
void SetFolderChooserOverride(std::function<QString()> chooser);

}  // namespace zentrova::ui
