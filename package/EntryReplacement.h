// Putting the bytes of disk files into a package as whole entries.
//
// A replaced entry holds the file's raw bytes: stored and unpacked size
// both equal the file's size. A reader that supports replacement records
// such an entry in CommitLayout so that it reads back as exactly those
// bytes (not decoded, not deciphered).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "package/FileBase.h"

namespace zentrova {

// Copies the file's bytes into the package file at the entry's (new)
// offset in pieces of 512 KiB, then notifies OnEntryChanged. Fails when the
// index is out of range, the file cannot be opened, its size differs from
// `expectedSize` (default: the entry's stored size, which the relayout set
// to the size it laid out), or a read or write comes back short.
bool ReplaceEntryData(CFileBase& reader, uint32_t index, const std::string& path,
                      std::optional<uint64_t> expectedSize = std::nullopt);

// One staged replacement: the entry, the file, and the file's size when it
// was staged (if known; a file whose size changed since fails the save).
struct EntryReplacement {
  uint32_t entry = 0;
  std::string path;
  std::optional<uint64_t> stagedSize;
};

enum class SaveStatus : uint8_t {
  Saved,           // the package now holds the replacements
  NothingToSave,   // no replacement given
  BadReplacement,  // a file is missing, changed, unreadable or 4 GiB or larger, or an entry is unknown
  Refused,         // the directory cannot be laid out (entries overlap, end past the file, or an
                   // entry would move beyond the offsets the directory can record)
  Unsupported,     // the package's reader cannot record replaced entries in its directory
  Failed,          // the working copy could not be made, written, verified or committed
};

// Lays the package out anew for `changes` and lets `writeNewBytes` write
// the changed entries' bytes at their new offsets (EntryOffset after the
// relayout), all on a working copy that replaces the package only when the
// relayout, the directory rewrite and its verification (Relayout.h) and
// `writeNewBytes` all succeeded. A change list that names no entry the
// relayout lays out saves nothing (Failed). The import of frames into a
// package saves through the same working copy and relayout
// (CGamePic::SaveImportsThroughWorkingCopy).
SaveStatus RelayoutThroughWorkingCopy(CFileBase& reader, const std::vector<EntryChange>& changes,
                                      const std::function<bool(CFileBase&)>& writeNewBytes);

// Saves replacements through a working copy of the package: relayout,
// every new entry's bytes and the directory rewrite all go to the copy,
// which replaces the package only when every step succeeded. On any
// failure the package file is byte for byte what it was. A list naming one
// entry twice keeps the last replacement.
SaveStatus SaveEntryReplacements(CFileBase& reader, const std::vector<EntryReplacement>& replacements);

}  // namespace zentrova
