// CPictureHolder: the one open picture source of the program. Selecting a
// file item hands the item's text and type id to OpenItem, which creates
// the source of the type's class (creator table or a special rule), opens
// the file, finds the support file some classes need (on disk next to the
// file, or inside "Addon.zip" in the program's folder) and initialises it.
//
// Item texts are what the game scan produced: a path relative to the game
// folder with '\' separators, or an absolute native path with '/'
// separators (documents-folder rows); the command line passes paths with
// either separator. Every lookup resolves letter case the way the file was
// named on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "package/ArchiveFileSystem.h"
#include "package/zip/ZipFile.h"
#include "picture/GamePic.h"

namespace re2 {
class RE2;
}

namespace zentrova {

inline constexpr const char* kAddonArchiveName = "Addon.zip";

// Where a special rule finds the support file.
enum class SupportOrigin : uint8_t { None, Disk, AddonArchive };

// What a type's special rule decides for one selected file.
struct SpecialRule {
  bool applies = false;       // the type has a rule
  bool opensNothing = false;  // the rule says nothing opens for this name
  SupportOrigin origin = SupportOrigin::None;
  std::string supportName;          // archive entry ('\' separators) or disk file name
  const char* className = nullptr;  // class chosen by the rule, or null: the creator table's
  bool san9KindTest = false;        // type 160: class chosen from the file's first bytes
};

// The rule of a type for the selected file's name (without folder).
SpecialRule FindSpecialRule(int32_t typeId, std::string_view name);

// The file name of an item text, the part after its last separator ('\'
// or '/'): what the special rules look at.
std::string_view ItemFileName(std::string_view itemText);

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

// How the find command compares a picture name with the text it was
// given. Plain text: the name contains the text (with `exact`, equals it).
// Regular expression (RE2 syntax; matching takes time linear in the name's
// length whatever the pattern, and never recurses): found anywhere in the
// name (with `exact`, matching all of it). Without `matchCase`, ASCII
// letters match in either case, as the plain search upper-cases both
// sides; other letters are compared as they are.
class PictureNameMatcher {
 public:
  PictureNameMatcher(std::string_view text, bool exact, bool matchCase, bool regularExpression);
  ~PictureNameMatcher();
  PictureNameMatcher(const PictureNameMatcher&) = delete;
  PictureNameMatcher& operator=(const PictureNameMatcher&) = delete;

  // Why the text cannot be used (an invalid regular expression), or empty.
  const std::string& error() const { return error_; }
  // False for every name when error() is set.
  bool Matches(std::string_view name) const;

 private:
  std::string text_;  // plain text, upper-cased without matchCase
  bool exact_;
  bool matchCase_;
  bool regularExpression_;
  std::unique_ptr<re2::RE2> pattern_;
  std::string error_;
};

// A regular expression (valid RE2 syntax) rewritten so that its ASCII
// letters match in either case: literal letters become two-letter classes
// ("a" gives "[aA]", also inside \Q...\E and as \x61 or \141), classes
// gain the other case of their letters and ranges ("[^a-f_]" gives
// "[^a-f_A-F]"). Escapes, class names, group flags and group names are
// kept as they are.
std::string AsciiCaseBlindPattern(std::string_view pattern);

// A source of a class named by a special rule, or null when that class does
// not exist (yet): such files open nothing.
std::unique_ptr<CGamePic> CreateSourceByClassName(std::string_view className);

// What the last OpenItem came to, for the fronts to say why nothing opened.
enum class OpenOutcome : uint8_t {
  Opened,            // a source with pictures, or a font type's fixed count
  NothingToOpen,     // an empty item text, or a type that stands for no picture
  NoClass,           // neither the creator table nor a rule gives the type a class
  MissingClass,      // the rule chose a class (className) that this build does not have
  RuleOpensNothing,  // the type's rule opens nothing for this file name
  Unreadable,        // the San9 kind test could not open the file
  OpenFailed,        // the source did not open the file (its errorCode tells why)
  InitFailed,        // the source did not initialise (its errorCode tells why)
  NoPictures,        // opened and initialised, but without a picture
  FileError,         // the file layer raised an error (the thread's failure detail)
};

struct OpenReport {
  OpenOutcome outcome = OpenOutcome::NothingToOpen;
  std::string fileName;   // the item's file name, as the rules saw it
  std::string className;  // class chosen by a rule, or empty
  SupportOrigin supportOrigin = SupportOrigin::None;
  std::string supportName;  // the rule's support file ('\' separators), or empty
  bool supportFound = false;
};

class CPictureHolder {
 public:
  CPictureHolder();
  ~CPictureHolder();
  CPictureHolder(const CPictureHolder&) = delete;
  CPictureHolder& operator=(const CPictureHolder&) = delete;

  // Closes the current source and opens the item; returns its picture
  // count (0 when nothing could be opened; a source that failed to open or
  // initialise stays, so that its error can be shown). lastOpen tells how
  // it went.
  uint32_t OpenItem(std::string_view itemText, int32_t typeId);
  // A frame to show, owned by the caller, or null. Pending imports are
  // shown instead of the stored frame. frameCount receives the picture's
  // frame count in every case; name the picture's name (or the imported
  // image's path).
  PixelBuffer LoadFrame(uint32_t picture, int32_t frame, FrameHeader& header, uint32_t& frameCount, std::string& name);
  // First picture from `start` whose name (frame 0) matches the text as
  // PictureNameMatcher compares; -1 when none. An invalid regular
  // expression finds nothing and records why (LastFailure, format "find").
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
  OpenReport lastOpen;

 private:
  uint32_t OpenResolved(const std::string& mainPath, const std::string& fileFolder, const SpecialRule& rule);
};

}  // namespace zentrova
