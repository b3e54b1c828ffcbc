// The package dialog's model, free of any window toolkit: the list of
// entries, extraction of selected or all entries, and whole-entry
// replacements that are staged, cancelled and saved.
//
// Rows are the entries that are not directories, in entry order; a
// selection is a list of row positions. Staged replacements live only in
// the model until Save writes them (through a working copy of the package,
// see EntryReplacement.h); dropping the model discards them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "package/EntryReplacement.h"
#include "package/FileBase.h"

namespace zentrova {

// Texts the dialog shows.
inline constexpr const char* kMsgOneFileAtATime = "一次只能替换一个文件";
inline constexpr const char* kMsgInvalidReplacement = "文件无效或者长度为0";
inline constexpr const char* kMsgSaveFailed = "保存失败!";
inline constexpr const char* kMsgExportFailed = "导出失败!";
inline constexpr const char* kMsgSaveUnsaved = "替换尚未保存,现在要保存吗？";
inline constexpr const char* kCaptionImport = "导入";
inline constexpr const char* kMsgNoEntries = "数据包中不包含任何文件!";
inline constexpr const char* kCaptionUnpack = "解包";

struct PackageRow {
  uint32_t entry = 0;
  uint32_t number = 0;  // running number from 1
  std::string name;     // the entry's name, empty when it has none
};

struct PackageButtons {
  bool extract = false;        // "导出"
  bool extractAll = false;     // "全部导出..."
  bool replace = false;        // "替换..."
  bool cancelReplace = false;  // "取消替换"
  bool saveReplace = false;    // "保存替换"
};

enum class StageResult : uint8_t {
  Staged,
  NotAllowed,   // replacement is not allowed for this package
  NotOneRow,    // kMsgOneFileAtATime
  InvalidFile,  // kMsgInvalidReplacement
};

class PackageReplacementModel {
 public:
  PackageReplacementModel(CFileBase& reader, bool replacementAllowed);

  const std::vector<PackageRow>& rows() const { return rows_; }
  bool replacementAllowed() const { return replacementAllowed_; }
  // True once a save succeeded (the caller reopens the file afterwards).
  bool saved() const { return saved_; }

  PackageButtons Buttons(const std::vector<size_t>& selection) const;

  // Extracts the selected rows in list order; false when any failed (the
  // dialog then shows kMsgExportFailed).
  bool ExtractSelected(const std::vector<size_t>& selection, const std::string& folder);
  // Extracts every entry; false only when the package is not open.
  bool ExtractAll(const std::string& folder);

  // Stages `path` for the one selected row. The file must open and hold at
  // least one byte (and less than 4 GiB); its size is remembered so that a
  // file changed before the save fails it instead of writing other bytes.
  StageResult Stage(const std::vector<size_t>& selection, const std::string& path);
  // Drops the staged replacements of the selected rows.
  void CancelStaged(const std::vector<size_t>& selection);
  bool IsPending(uint32_t entry) const;
  bool AnyPending() const;
  // The staged path of an entry ("" when none): the third column.
  std::string StagedPath(uint32_t entry) const;

  // Writes every staged replacement. On success (or with nothing staged)
  // every staged replacement is cleared; on failure they are all kept and
  // the package is unchanged (the dialog shows kMsgSaveFailed).
  SaveStatus Save();

 private:
  struct Pending {
    std::string path;
    uint64_t size = 0;
  };

  CFileBase& reader_;
  bool replacementAllowed_;
  bool saved_ = false;
  std::vector<PackageRow> rows_;
  std::vector<std::optional<Pending>> pending_;  // by entry index
};

}  // namespace zentrova
