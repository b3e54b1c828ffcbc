// Case-insensitive path resolution.
//
// Game folders copied from Windows differ in letter case from the names in
// the game's tables, settings and packages. A path such as "DATA\\Map\\X.MKF"
// resolves, component by component, against "data/map/x.mkf" on disk. At each
// level an exact match wins; otherwise the first case-insensitive match in
// sorted order is taken, so the result is deterministic.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentrova::platform {

// ASCII case-insensitive comparison of whole strings (CJK names have no case).
bool EqualsNoCase(std::string_view a, std::string_view b);
// Does name end with suffix, ignoring ASCII case?
bool EndsWithNoCase(std::string_view name, std::string_view suffix);
bool StartsWithNoCase(std::string_view name, std::string_view prefix);
std::string ToLowerAscii(std::string_view s);

// Resolves `path` (separators '\\' or '/'; absolute, or relative to the
// current folder) to an existing file or folder on disk. Returns the real
// native path, or nothing when the path is empty or some component has no
// match.
// Empty and "." components are skipped; ".." drops the component before it
// (at the start of a relative path it stays, to reach the parent folder).
// A component followed by more must match a folder.
std::optional<std::string> ResolveExisting(std::string_view path);
// Resolves `relative` inside `base` (base is taken as it is, not resolved).
// A ".." never climbs above base, so a name read from a game file cannot
// leave the folder it is looked up in.
std::optional<std::string> ResolveExistingIn(std::string_view base, std::string_view relative);
// For creating a file: resolves every folder component of `path` that
// exists (case-insensitively) and keeps the rest as given. The last
// component keeps its letter case unless a file of that name exists.
std::string ResolveForCreate(std::string_view path);

}  // namespace zentrova::platform
