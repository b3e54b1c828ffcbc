// Output names made from untrusted text (entry paths of a game folder,
// picture names, naming rules) placed below the chosen output folder and
// nowhere else: no "..", no absolute path, no drive letter, no control
// character survives into a path the exports create.
#pragma once

#include <string>
#include <string_view>

namespace zentrova {

// Does an item path (as the game scan lists it) name something that cannot
// be placed below an output folder: an absolute path ('/' or '\' first) or
// one with a drive colon anywhere?
bool IsAbsoluteItemPath(std::string_view path);

// One file or folder name. Separators ('/', '\'), the drive colon, the
// characters Windows refuses in names (< > " | ? *), control characters
// (below 0x20 and 0x7F) become '_'; a name of dots only ("." or "..")
// has its dots turned into '_'; an empty name becomes "_". Anything else,
// UTF-8 included, is kept.
std::string SafeNameComponent(std::string_view name);

// A relative folder path with '\' or '/' separators made safe: split at
// either separator, empty and "." components dropped, ".." turned into
// "__" (it never climbs), every other component cleaned as above. Joined
// with '/'; empty when nothing remains (the output folder itself).
std::string SafeRelativeFolder(std::string_view path);

// folder + relative folder (already safe) + file name (cleaned here), with
// native separators.
std::string OutputFilePath(std::string_view outputFolder, std::string_view safeSubFolder, std::string_view fileName);

}  // namespace zentrova
