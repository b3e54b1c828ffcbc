/*
 * Cleans untrusted names and folder paths so that the files exports create stay below the output
 * folder. SafeNameComponent replaces characters one at a time. SafeRelativeFolder splits at either
 * separator and cleans each component. OutputFilePath joins the cleaned pieces under the output
 * folder.
 */
#include "output/SafeOutputPath.h"

#include "platform/FileSystemOps.h"

namespace zentrova {

bool IsAbsoluteItemPath(std::string_view path) {
  if (!path.empty() && (path.front() == '/' || path.front() == '\\')) return true;
  // Any colon counts, not only a drive letter's, so "a:b" is refused as well.
  return path.find(':') != std::string_view::npos;
}

std::string SafeNameComponent(std::string_view name) {
  if (name.empty()) return "_";
  std::string safe;
  safe.reserve(name.size());
  bool onlyDots = true;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c != '.') onlyDots = false;
    switch (c) {
      case '/':
      case '\\':
      case ':':
      case '<':
      case '>':
      case '"':
      case '|':
      case '?':
      case '*':
        safe += '_';
        continue;
      default:
        break;
    }
    safe += (byte < 0x20 || byte == 0x7F) ? '_' : c;
  }
  // Only after the loop is a name known to be all dots. "..." becomes "___", while "a.." is kept.
  if (onlyDots) safe.assign(safe.size(), '_');
  return safe;
}

std::string SafeRelativeFolder(std::string_view path) {
  std::string safe;
  size_t start = 0;
  // The loop runs while start <= size so that the component running to the end of the text is
  // handled too. An empty path yields one empty component, which is dropped.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      if (!safe.empty()) safe += '/';
      // "a\..\..\b" gives "a/__/__/b", so no component ever names a parent folder.
      safe += component == ".." ? std::string("__") : SafeNameComponent(component);
    }
    start = end + 1;
  }
  return safe;
}

std::string OutputFilePath(std::string_view outputFolder, std::string_view safeSubFolder, std::string_view fileName) {
  const std::string folder =
      safeSubFolder.empty() ? std::string(outputFolder) : platform::JoinPath(outputFolder, safeSubFolder);
  // Only the file name is cleaned here; the sub-folder is taken as already safe.
  return platform::JoinPath(folder, SafeNameComponent(fileName));
}

}  // namespace zentrova
