// Where an extracted entry goes inside the chosen output folder.
//
// Entry names come from package directories and are untrusted. A name is
// split at '/' and '\\' into parts and turned into a relative path with '/'
// separators that can only name something below the output folder:
//   - empty parts and "." are dropped, so leading separators ("/etc/x",
//     "\\\\server\\share\\x") make the name relative;
//   - a drive prefix ("C:") at the start is dropped;
//   - control characters (0x00-0x1F, 0x7F) and the characters a Windows
//     file name cannot hold (: * ? " < > |) become '_' (a ':' would
//     otherwise name an alternate data stream there);
//   - the invisible Unicode direction marks and overrides (U+200E, U+200F,
//     U+202A to U+202E, U+2066 to U+2069), with which "gpj.exe" can be made
//     to show as "exe.jpg", become '_' as well;
//   - parts made only of dots and spaces, and trailing dots and spaces of a
//     part (which Windows strips, so "..." would climb like ".."), count
//     as hostile: a name holding ".." in any form is refused, never
//     re-rooted, since its author meant to leave the folder.
// A refused name extracts nothing; the caller reports the entry as skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentrova {

struct EntryOutputPath {
  std::string relative;  // '/'-separated, never empty, never climbing
  bool altered = false;  // differs from the stored name beyond separators
};

// The safe relative path for an entry name, or nothing when the name must
// be refused (it climbs with "..", or nothing usable is left).
std::optional<EntryOutputPath> MakeEntryOutputPath(std::string_view entryName);

// The file name of a nameless entry: base + "-" + (index + 1) + ".out",
// where base is the package file's name (after the last '/' or '\\') cut
// before its last '.', or "output" when that leaves nothing.
std::string NamelessEntryFileName(std::string_view packageFileName, uint32_t index);

}  // namespace zentrova
