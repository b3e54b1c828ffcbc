// CPictureHolder: the one open picture source of the program. Selecting a
// file item hands the item's text and type id to OpenItem, which creates
// the source of the type's class (creator table or a special rule), opens
// the file, finds the support file some classes need (on disk next to the
// file, or inside "Addon.zip" in the program's folder) and initialises it.
//
// Item texts are what the game scan produced: a path relative to the game
// folder with '\' separators, or an absolute path (documents-folder rows).
// Every lookup resolves letter case the way the file was named on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "package/ArchiveFileSystem.h"
#include "package/zip/ZipFile.h"
#include "picture/GamePic.h"

namespace zentrova {

inline constexpr const char* kAddonArchiveName = "Addon.zip";

// Where a special rule finds the support file.
enum class SupportOrigin : uint8_t { None, Disk, AddonArchive };

// What a type's special rule decides for one selected file.
struct SpecialRule {
  bool applies = false;       // the type has a rule
  bool opensNothing = false;  // the rule says nothing opens for this name
  SupportOrigin origin = SupportOrigin::None;
  std::string supportName;       // archive entry ('\' separators) or disk file name
  const char* className = nullptr;  // class chosen by the rule, or null: the creator table's
  bool san9KindTest = false;        // type 160: class chosen from the file's first bytes
};

// The rule of a type for the selected file's name (without folder).
SpecialRule FindSpecialRule(int32_t typeId, std::string_view name);

// The hex-map support name of types 145 and 147 (without the folder prefix).
std::string HexMapSupportName(std::string_view name);

// The support file of a rule, and what must stay open while it is read.
struct SupportFile {
  std::unique_ptr<CZipFile> archive;
  std::unique_ptr<CFileSystem_Archive> archiveFiles;
  std::unique_ptr<CAbstractFile> file;  // null: there is no support file
};

// Opens the rule's support file: on disk in `fileFolder`, or as an entry of
// "Addon.zip" in `programFolder` (entry names with '/' separators). Missing
// archives and entries give no file.
SupportFile OpenSupportFile(const SpecialRule& rule, const std::string& programFolder, const std::string& fileFolder);

// A source of a class named by a special rule, or null when that class does
// not exist (yet): such files open nothing.
std::unique_ptr<CGamePic> CreateSourceByClassName(std::string_view className);

class CPictureHolder {
 public:
  CPictureHolder();
  ~CPictureHolder();
  CPictureHolder(const CPictureHolder&) = delete;
  CPictureHolder& operator=(const CPictureHolder&) = delete;

  // Closes the current source and opens the item; returns its picture
  // count (0 when nothing could be opened; a source that failed to open or
  // initialise stays, so that its error can be shown).
  uint32_t OpenItem(std::string_view itemText, int32_t typeId);
  // A frame to show, owned by the caller, or null. Pending imports are
  // shown instead of the stored frame. frameCount receives the picture's
  // frame count in every case; name the picture's name (or the imported
  // image's path).
  PixelBuffer LoadFrame(uint32_t picture, int32_t frame, FrameHeader& header, uint32_t& frameCount,
                        std::string& name);
  // First picture from `start` whose name (frame 0) contains (or with
  // `exact` equals) the text; -1 when none. With `regularExpression` the
  // text is a regular expression (ECMAScript); an invalid one finds nothing
  // and records why (LastFailure).
  int32_t FindPicture(std::string_view text, uint32_t start, bool exact, bool matchCase, bool regularExpression);
  // The package reader of the open source (any reader with a directory of
  // its own, such as a ZIP or MKF archive), or null.
  CFileBase* GetPackageReader();
  // Whether entries of that package may be replaced and saved: only when
  // the source can write back into it.
  bool PackageAcceptsReplacements();
  // Closes and deletes the source (type 319 afterwards).
  void CloseSource();

  std::string gameFolder;     // native path ending with '/', empty when no game is open
  std::string programFolder;  // where "Addon.zip" is looked for, ending with '/'
  int32_t type = 319;
  std::unique_ptr<CGamePic> source;

 private:
  uint32_t OpenResolved(const std::string& mainPath, const std::string& fileFolder, const SpecialRule& rule);
};

}  // namespace zentrova
