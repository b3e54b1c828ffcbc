// Well-known folders of the user and the program.
#pragma once

#include <optional>
#include <string>

namespace zentrova::platform {

// The user's documents folder (XDG_DOCUMENTS_DIR from the environment or
// user-dirs.dirs, else $HOME/Documents when it exists); nothing when the
// user has none.
std::optional<std::string> DocumentsFolder();
// The user's configuration folder for this program ($XDG_CONFIG_HOME or
// ~/.config, plus "/zentrova"); not created here.
std::string ConfigFolder();
// Folder of the running program, without a trailing separator.
std::string ProgramFolder();
// Current working folder.
std::string CurrentFolder();

}  // namespace zentrova::platform
