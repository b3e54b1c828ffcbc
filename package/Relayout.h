// Laying a package file out anew when some entries change size.
//
// The data of the other entries move to make room or close gaps, the file
// grows or shrinks, and the reader rewrites its own directory
// (CommitLayout). The changed entries' own bytes are not moved: the caller
// writes their new bytes afterwards at their new offsets.
//
// A package on disk is laid out only on its working copy
// (PackageWorkingCopy.h), never in place: RelayoutPackage refuses a reader
// whose file is neither a memory file nor the active working copy. On a
// working copy the reader must rewrite its directory (a reader that keeps
// the base CommitLayout, which writes nothing, is refused), and the
// directory is then read afresh from the copy and checked against the
// plan: every entry's offset, stored size and unpacked size, and every
// changed entry reading back as its stored bytes (not packed, not
// enciphered). Saves go through EntryReplacement.h (whole entries) and
// CGamePic::SaveImportsThroughWorkingCopy (imported frames).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "package/FileBase.h"
#include "package/PackageWorkingCopy.h"

namespace zentrova {

// A byte range of the package file to move.
struct MoveRecord {
  uint64_t source = 0;
  uint64_t destination = 0;
  uint64_t length = 0;
  bool operator==(const MoveRecord&) const = default;
};

// What a relayout will do, computed from the directory and the changes.
struct RelayoutPlan {
  std::vector<EntryChange> changes;  // effective changes: one per entry, the last one named
  std::vector<MoveRecord> moves;     // in walk order (sorted by source)
  // New directory values in entry-index order; excluded entries keep theirs.
  std::vector<uint64_t> offsets;
  std::vector<uint32_t> storedSizes;
  std::vector<uint32_t> unpackedSizes;
  uint64_t oldFileSize = 0;
  int64_t sizeChange = 0;  // new file size - old file size
};

// Plans the relayout. Fails (nothing) when the reader has no open file,
// two entries overlap, an entry ends beyond the file, or an entry would
// move beyond the largest offset the reader's directory can record
// (GetMaxEntryOffset). Entries of stored size 0 that do not change hold
// no bytes: they are left out of the overlap and end checks (they still
// move with the entries around them).
// A change list naming one entry twice keeps that entry's last change;
// changes of excluded or unknown entries are dropped.
std::optional<RelayoutPlan> PlanRelayout(CFileBase& reader, const std::vector<EntryChange>& changes);

// The order in which moves run without overwriting data not yet moved:
// a move toward the start runs at once; a move toward the end runs at once
// when its destination ends at or before the next move's source (then
// every deferred move runs, the most recently deferred first); any other
// move toward the end is deferred; deferred moves run last, most recent
// first. Moves whose source equals their destination are left out. Nothing
// when the moves are not sorted by source and destination or their source
// or destination ranges overlap.
std::optional<std::vector<MoveRecord>> OrderMoves(const std::vector<MoveRecord>& moves);

// Moves one range inside the file through a buffer of at most 512 KiB,
// front to back when moving toward the start and back to front otherwise,
// so overlapping ranges move without loss. False on a failed seek or a
// short read or write.
bool MoveRange(CAbstractFile& file, const MoveRecord& move);

// OrderMoves, then MoveRange for each in that order; false when the order
// is refused (nothing moved) or a move fails.
bool ExecuteMoves(CFileBase& reader, const std::vector<MoveRecord>& moves);

// Plans and applies the relayout on the reader's open file: grows the file,
// moves, shrinks it, and calls CommitLayout; on a working copy the
// directory is then verified (see above). The outcome says why it failed;
// every failure is also recorded as the thread's failure detail. After a
// failure past the plan the file may be half rearranged, which is why a
// package on disk is only ever laid out on its working copy.
RelayoutOutcome LayOutPackage(CFileBase& reader, const std::vector<EntryChange>& changes);

// LayOutPackage as a yes or no: true when laid out (or when no change
// named an entry it lays out).
bool RelayoutPackage(CFileBase& reader, const std::vector<EntryChange>& changes);

}  // namespace zentrova
