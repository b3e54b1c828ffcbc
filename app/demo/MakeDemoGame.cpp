// Host tool of the build: writes the demo game folder that the desktop
// program opens out of the box.
//   make_demo_game FOLDER
// FOLDER receives the DOS game's MKF archives (open it as command 2550),
// pictures in the standard formats with a ZIP package and a game sprite
// (commands 15055 and 15053 list them), a bitmap font (command 3514), G00
// pictures in a sub-folder (command 15306), a CPK package (command 15079),
// a KingSoft PAK package under Data/ (command 3000), a KOEI LS package of
// BMP files (command 4000), an Odin PAKS package of SHP sprites (command
// 2600) and a Soft-World GRP/IDX pair of sprites with its palette (command
// 2900); each game's scan rows pick out their own files. Every picture is
// drawn here, so the folder holds nothing copied from any game.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "app/demo/CpkGameFiles.h"
#include "app/demo/DosGameFiles.h"
#include "app/demo/GameFonts.h"
#include "app/demo/GameSprites.h"
#include "app/demo/GameTextures.h"
#include "app/demo/KingSoftGameFiles.h"
#include "app/demo/KoeiGameFiles.h"
#include "app/demo/OdinGameFiles.h"
#include "app/demo/SoftWorldGameFiles.h"
#include "app/demo/StandardPictures.h"
#include "platform/FileSystemOps.h"
#include "platform/NativeFile.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::error_code error;
  auto file = zentrova::platform::NativeFile::Open(path, zentrova::platform::Access::Write,
                                                   zentrova::platform::Disposition::CreateTruncate, error);
  if (!file) {
    std::fprintf(stderr, "make_demo_game: cannot create %s: %s\n", path.c_str(), error.message().c_str());
    return false;
  }
  if (file->WriteAt(0, data.data(), data.size()) != data.size()) {
    std::fprintf(stderr, "make_demo_game: cannot write %s: %s\n", path.c_str(), file->error().message().c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_game FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  try {
    std::error_code error;
    if (!zentrova::platform::CreateDirectories(folder, error)) {
      std::fprintf(stderr, "make_demo_game: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
      return 1;
    }
    std::map<std::string, std::vector<uint8_t>> files = zentrova::demo::BuildDosGameFiles();
    files.merge(zentrova::demo::BuildStandardPictures());
    files.merge(zentrova::demo::BuildGameFonts());
    files.merge(zentrova::demo::BuildGameTextures());
    files.merge(zentrova::demo::BuildCpkGameFiles());
    files.merge(zentrova::demo::BuildGameSprites());
    files.merge(zentrova::demo::BuildKingSoftGameFiles());
    files.merge(zentrova::demo::BuildKoeiGameFiles());
    files.merge(zentrova::demo::BuildOdinGameFiles());
    files.merge(zentrova::demo::BuildSoftWorldGameFiles());
    for (const auto& [name, data] : files) {
      const std::string path = zentrova::platform::JoinPath(folder, name);
      // Names may hold sub-folders ('/'), as the games' scan rows expect.
      const std::string parent = path.substr(0, path.size() - zentrova::platform::BaseName(path).size());
      if (!zentrova::platform::CreateDirectories(parent, error)) {
        std::fprintf(stderr, "make_demo_game: cannot create %s: %s\n", parent.c_str(), error.message().c_str());
        return 1;
      }
      if (!WriteFile(path, data)) return 1;
    }
    std::printf("make_demo_game: %zu files in %s\n", files.size(), folder.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo_game: %s\n", e.what());
    return 1;
  }
}
