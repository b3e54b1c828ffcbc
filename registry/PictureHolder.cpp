/*
 * Opens one selected game file as a picture source and serves its frames, name searches and
 * package access. FindSpecialRule turns a type id and file name into a support file (on disk
 * beside the file, or an entry of the add-on archive) and possibly a class name.
 * CPictureHolder::OpenItem resolves the item path and creates the source from that class or the
 * creator table. OpenResolved then opens the file, opens the support file and initialises the
 * source. LoadFrame, FindPicture and the package queries all work on that one `source` and give
 * null or -1 while none is open. FindPicture compares names through PictureNameMatcher, whose
 * case-blind regular expressions come from CaseBlindRewriter.
 */
#include "registry/PictureHolder.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include <re2/re2.h>

#include "core/Diagnostics.h"
#include "file/FileSystem.h"
#include "formats/koei/LsPic16.h"
#include "formats/koei/LsPicAniMEff.h"
#include "formats/koei/LsPicHexMapSan5.h"
#include "formats/koei/LsPicKouMei.h"
#include "formats/koei/LsPicOld8.h"
#include "formats/koei/LsPicPaletteFile.h"
#include "formats/koei/LsPicRb2.h"
#include "formats/koei/LsPicYinJie.h"
#include "package/ArchiveFileSystem.h"
#include "package/PackageFilePic.h"
#include "package/PackageFilePicSpe.h"
#include "package/zip/ZipFile.h"
#include "platform/FileSystemOps.h"
#include "platform/PathResolver.h"
#include "registry/CreatorTable.h"

namespace zentrova {

namespace {

// Type ids whose item text names a folder; OpenItem opens the folder's "all_tex.idx" instead.
constexpr int32_t kTexFolderTypeA = 24;
constexpr int32_t kTexFolderTypeB = 25;
// Font types open no file at all: OpenItem reports a fixed picture count for them (6 or 65535) and
// creates no source.
constexpr int32_t kSixPictureFontType = 313;
constexpr int32_t kFullFontType = 317;
constexpr uint32_t kSixPictures = 6;
constexpr uint32_t kFullFontPictures = 65535;

bool StartsNoCase(std::string_view name, std::string_view prefix) { return platform::StartsWithNoCase(name, prefix); }

// Every occurrence of `from` in `text` replaced by `to`.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at every position, so it is refused here rather than looping.
  if (from.empty()) return text;
  // The search resumes after the inserted `to`, so a replacement that contains `from` is never
  // rescanned: ReplaceAll("a.r3", ".r3", "BGPL.r3") gives "aBGPL.r3" once and stops.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// A final ".bin" replaced by `ending`.
std::string ReplaceFinalBin(std::string text, std::string_view ending) {
  // Only an exact lower-case ".bin" is replaced; FindSpecialRule passes lower-cased names, so
  // "IMAGE01.BIN" still qualifies after lowering.
  if (text.size() >= 4 && text.compare(text.size() - 4, 4, ".bin") == 0) text.replace(text.size() - 4, 4, ending);
  return text;
}

// A rule whose support file is an entry of the add-on archive; a null className leaves the class
// to the creator table.
SpecialRule Zip(std::string supportName, const char* className = nullptr) {
  SpecialRule rule;
  rule.applies = true;
  rule.origin = SupportOrigin::AddonArchive;
  rule.supportName = std::move(supportName);
  rule.className = className;
  return rule;
}

// A rule whose support file is `supportName`, looked up on disk in the selected file's folder.
SpecialRule Disk(std::string supportName) {
  SpecialRule rule;
  rule.applies = true;
  rule.origin = SupportOrigin::Disk;
  rule.supportName = std::move(supportName);
  return rule;
}

// A rule that only picks the class; origin stays None, so no support file is opened.
SpecialRule ClassOnly(const char* className) {
  SpecialRule rule;
  rule.applies = true;
  rule.className = className;
  return rule;
}

// A rule under which OpenItem stops with RuleOpensNothing before creating any source.
SpecialRule Nothing() {
  SpecialRule rule;
  rule.applies = true;
  rule.opensNothing = true;
  return rule;
}

// The three KOEI LS games with a mark index, a small map ("hm") and
// per-file pictures.
SpecialRule LsGameRule(std::string_view name, std::string_view folder, std::string_view markFile,
                       std::string_view mapFile, const char* markClass, const char* mapClass, const char* otherClass) {
  // Names starting with "mark" (any case) share one mark file, "hm" (any case) takes the small-map
  // file, and every other name is its own archive entry. Example: folder "E3", name "MARK02" gives
  // entry "E3\mark.e5" with the mark class.
  const std::string prefix = std::string(folder) + "\\";
  if (StartsNoCase(name, "mark")) return Zip(prefix + std::string(markFile), markClass);
  if (platform::EqualsNoCase(name, "hm")) return Zip(prefix + std::string(mapFile), mapClass);
  return Zip(prefix + std::string(name), otherClass);
}

// The same names as source classes; only those that exist can be created.
struct NamedClass {
  // Compared case-sensitively with a rule's className by CreateSourceByClassName.
  const char* name;
  std::unique_ptr<CGamePic> (*create)();
};

// One factory per class, so the table below can hold plain function pointers.
template <typename Source>
std::unique_ptr<CGamePic> MakeNamed() {
  return std::make_unique<Source>();
}

// Classes that only special rules choose (not reachable through a type's
// creator row), sorted by class name. Each game family adds its classes
// here as it is built.
constexpr std::array kRuleOnlyClasses{
    NamedClass{"CLSPic16", MakeNamed<CLSPic16>},
    NamedClass{"CLSPic16_CK4", MakeNamed<CLSPic16_CK4>},
    NamedClass{"CLSPic8_Nobu3", MakeNamed<CLSPic8_Nobu3>},
    NamedClass{"CLSPic8_SK2", MakeNamed<CLSPic8_SK2>},
    NamedClass{"CLSPicAni_MEff", MakeNamed<CLSPicAni_MEff>},
    NamedClass{"CLSPicRaw16_RB2", MakeNamed<CLSPicRaw16_RB2>},
    NamedClass{"CLSPicRaw8_E3", MakeNamed<CLSPicRaw8_E3>},
    NamedClass{"CLSPicRaw8_E4", MakeNamed<CLSPicRaw8_E4>},
    NamedClass{"CLSPicRaw8_KouMei", MakeNamed<CLSPicRaw8_KouMei>},
    NamedClass{"CLSPicRaw8_SouSou", MakeNamed<CLSPicRaw8_SouSou>},
    NamedClass{"CLSPicRaw8_YinJie", MakeNamed<CLSPicRaw8_YinJie>},
    NamedClass{"CLSPic_HexMap_San5", MakeNamed<CLSPic_HexMap_San5>},
};

// Requires each name to be strictly greater than the one before, so an out-of-order or repeated
// name fails the check.
constexpr bool RuleOnlyClassesAreSorted() {
  for (size_t i = 1; i < kRuleOnlyClasses.size(); ++i) {
    if (!(std::string_view(kRuleOnlyClasses[i - 1].name) < std::string_view(kRuleOnlyClasses[i].name))) return false;
  }
  return true;
}
// Checked at compile time, so adding a class out of order stops the build.
static_assert(RuleOnlyClassesAreSorted(), "the rule-only classes are kept sorted by class name, each once");

}  // namespace

// Works on the lower-cased name. Names starting with p, s or m get "BGPL" before ".r3", and a
// leading p becomes s: "P01.R3" gives "p01.r3", then "p01BGPL.r3", then "s01BGPL.r3". Any other
// name has "map" changed to "chp": "HexMap.e2" gives "hexchp.e2".
std::string HexMapSupportName(std::string_view name) {
  std::string lower = platform::ToLowerAscii(name);
  if (!lower.empty() && (lower[0] == 'p' || lower[0] == 's' || lower[0] == 'm')) {
    lower = ReplaceAll(std::move(lower), ".r3", "BGPL.r3");
    if (lower[0] == 'p') lower[0] = 's';
    return lower;
  }
  return ReplaceAll(std::move(lower), "map", "chp");
}

// Disk support names are built from the lower-cased name. Archive entries keep the name as given,
// since they are matched inside the archive. Types without a case return a rule with applies
// false, origin None and no class.
SpecialRule FindSpecialRule(int32_t typeId, std::string_view name) {
  const std::string lower = platform::ToLowerAscii(name);
  switch (typeId) {
    case 52:
    case 53:
      // Example: "Image01.bin" becomes "image01.bin", then "tth01.bin", then support file
      // "tth01.idx".
      return Disk(ReplaceFinalBin(ReplaceAll(ReplaceAll(lower, "image", "tth"), "data", "tth"), ".idx"));
    case 54:
    case 56:
    case 57:
    case 58:
    case 59: {
      // Example: "SPimage2.bin" loses "image" to give "sp2.bin"; since it contains "sp", that is
      // removed too and the ending becomes "sp.idx", giving "2sp.idx".
      std::string support = ReplaceAll(ReplaceAll(lower, "image", ""), "data", "");
      if (support.find("sp") != std::string::npos) {
        return Disk(ReplaceFinalBin(ReplaceAll(std::move(support), "sp", ""), "sp.idx"));
      }
      return Disk(ReplaceFinalBin(std::move(support), ".idx"));
    }
    case 55:
      // Example: "data3.bin" becomes "bin3.bin" and then "bin3.idx"; only the final ".bin"
      // changes.
      return Disk(ReplaceFinalBin(ReplaceAll(ReplaceAll(lower, "image", "bin"), "data", "bin"), ".idx"));
    case 134:
      return Zip("DLZ\\" + std::string(name));
    case 135:
      return Zip("JZCX\\" + std::string(name));
    case 144:
      return Zip("YinJie\\" + std::string(name), "CLSPicRaw8_YinJie");
    case 145:
      return Zip("YinJie\\" + HexMapSupportName(name));
    case 146:
      if (StartsNoCase(name, "item")) return Zip("KouMei\\item.e2", "CKOEIRawPic_KouMei");
      if (StartsNoCase(name, "mark")) return Zip("KouMei\\mark.e2", "CKOEIRawPic_KouMei");
      return Zip("KouMei\\" + std::string(name), "CLSPicRaw8_KouMei");
    case 147:
      return Zip("KouMei\\" + HexMapSupportName(name));
    case 148: {
      SpecialRule rule = LsGameRule(name, "SouSou", "mark.e5", "smlmap.e5", "CKOEIRawPic_SouSou", "CKOEIRawHM_SouSou",
                                    "CLSPicRaw8_SouSou");
      if (!StartsNoCase(name, "mark") && !platform::EqualsNoCase(name, "hm")) {
        if (StartsNoCase(name, "mcall")) rule.className = "CKOEIAni_MCall";
        if (StartsNoCase(name, "meff")) rule.className = "CLSPicAni_MEff";
      }
      return rule;
    }
    case 149:
      return LsGameRule(name, "E3", "mark.e5", "smlmap.e3", "CKOEIRawPic_E3", "CKOEIRawHM_E3", "CLSPicRaw8_E3");
    case 150:
      return LsGameRule(name, "E4", "mark.e5", "smlmap.e4", "CKOEIRawPic_E4", "CKOEIRawHM_E4", "CLSPicRaw8_E4");
    case 151:
    case 152:
    case 153:
    case 154:
      // Types 151 to 154 map to folders San1 to San4: type 153 with "face.s3" gives
      // "San3\face.s3".
      return Zip("San" + std::to_string(typeId - 150) + "\\" + std::string(name));
    case 155: {
      const char* className = "CKOEIRawPic_San5";
      if (platform::EqualsNoCase(name, "HEXMAP.s5")) className = "CLSPic_HexMap_San5";
      if (platform::EqualsNoCase(name, "MAINMAP.s5")) className = "CKOEIRawPic_San5_Map";
      return Zip("San5\\" + std::string(name), className);
    }
    case 158:
      // The support entry is the file name with "n" appended inside the San8 folder.
      return Zip("San8\\" + std::string(name) + "n");
    case 159:
      return Zip("San8PK\\" + std::string(name) + "p");
    case 160: {
      SpecialRule rule = Zip("San9\\" + std::string(name) + "n");
      // The class is chosen later by San9Kind from the main file's first bytes; this rule sets
      // none.
      rule.san9KindTest = true;
      return rule;
    }
    case 168:
      return ClassOnly(StartsNoCase(name, "face") ? "CKOEIPic_SanBF16" : "CKOEIPic_SanBF8");
    case 176:
      return Zip("NB3\\" + std::string(name), "CLSPic8_Nobu3");
    case 179:
      return Zip("NB6\\" + std::string(name), "CKOEIPackagePic_NB6");
    case 190:
      // Names starting with "bgimage" open nothing at all; other names choose between two classes
      // by an "image" prefix.
      if (StartsNoCase(name, "bgimage")) return Nothing();
      return ClassOnly(StartsNoCase(name, "image") ? "CKOEIPic_SK2_Image" : "CLSPic8_SK2");
    case 191:
      if (StartsNoCase(name, "face") || StartsNoCase(name, "item")) {
        return Zip("RB2\\" + std::string(name), "CPic_BMP_KOEIClip_RB2");
      }
      // Every name starting with "MainCG" (any case) uses the same fixed entry.
      if (StartsNoCase(name, "MainCG")) return Zip("RB2\\MainCG.rb2", "CRawPic16");
      if (StartsNoCase(name, "wmark") || StartsNoCase(name, "winst"))
        return Zip("RB2\\" + std::string(name), "CLSPic16");
      return Zip("RB2\\" + std::string(name), "CLSPicRaw16_RB2");
    case 192:
      if (StartsNoCase(name, "largemap")) return Zip("CK4\\LargeMap.ck4", "CPic_BMP_KOEIClip_LargeMap");
      return ClassOnly("CLSPic16_CK4");
    case 211:
      return Zip("Falcom\\PAL.YS2");
    default:
      return SpecialRule{};
  }
}

std::string_view ItemFileName(std::string_view itemText) { return platform::BaseName(itemText); }

// The creator table is searched first and then the rule-only list, both with exact, case-sensitive
// names. Null makes OpenItem report MissingClass.
std::unique_ptr<CGamePic> CreateSourceByClassName(std::string_view className) {
  for (const CreatorRow& row : CreatorRows()) {
    if (className == row.className) return row.create();
  }
  for (const NamedClass& named : kRuleOnlyClasses) {
    if (className == named.name) return named.create();
  }
  return nullptr;
}

namespace {

std::string ToNative(std::string_view tablePath) { return platform::ToNativeSeparators(tablePath); }

// An item text names an absolute path when it is one natively or carries
// a drive colon (then the game folder is not put in front).
bool IsAbsoluteItem(std::string_view text) {
  // Example: "C:\games\a.bin" (drive colon) and "/home/u/a.bin" (leading slash) are absolute;
  // "DATA\pic.bin" is joined to the game folder.
  return (!text.empty() && (text.front() == '/' || text.front() == '\\')) || text.find(':') != std::string_view::npos;
}

// The on-disk spelling of base + relative ('\' separators), or the plain
// join when nothing matches (the open then fails with the usual error).
std::string ResolveItemPath(const std::string& base, std::string_view relative) {
  // Separators are made native first, so the existence lookups see a path in the platform's own
  // form.
  const std::string native = ToNative(relative);
  if (base.empty()) {
    // With no base, the item is resolved on its own; when nothing exists, the native text is
    // returned unchanged.
    if (std::optional<std::string> found = platform::ResolveExisting(native)) return *found;
    return native;
  }
  if (std::optional<std::string> found = platform::ResolveExistingIn(base, native)) return *found;
  return platform::JoinPath(base, native);
}

// Keeps everything up to and including the last '/': "/g/data/a.bin" gives "/g/data/"; a path
// without '/' gives an empty folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Type 160: which of the three San9 classes reads the file. Null when the
// file cannot be opened.
const char* San9Kind(const std::string& path) {
  // Up to 12 bytes are read into a zeroed buffer, and `got` guards each test, so a short file
  // never reads stale bytes.
  std::unique_ptr<CAbstractFile> file = DefaultFileSystem().OpenFile(path.c_str(), FSO_READ);
  if (!file) return nullptr;
  uint8_t bytes[12] = {};
  const uint32_t got = file->Read(bytes, sizeof bytes);
  auto word = [&](int i) {
    return uint32_t{bytes[i * 4]} | uint32_t{bytes[i * 4 + 1]} << 8 | uint32_t{bytes[i * 4 + 2]} << 16 |
           uint32_t{bytes[i * 4 + 3]} << 24;
  };
  // First little-endian word nonzero and equal to the file's size: bytes 88 13 00 00 in a
  // 5000-byte file give this class.
  if (got >= 4 && word(0) != 0 && word(0) == file->GetSize64()) return "CKOEIPic_San9_1";
  // Otherwise the second and third words are tested; any file passing neither test gets the plain
  // class.
  if (got >= 12 && word(1) == 40 && word(2) == 0) return "CKOEIPic_San9_2";
  return "CKOEIPic_San9";
}

// Only 'a' to 'z' change; every other byte, including UTF-8 sequences, stays as it is.
std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace

namespace {

bool IsAsciiLetter(uint32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only meaningful for ASCII letters; callers check IsAsciiLetter or clamp to a letter range first.
char OtherCase(uint32_t c) { return static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c - 'A' + 'a'); }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

uint32_t HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  // Or-ing 0x20 lower-cases 'A' to 'F', so 'B' and 'b' both give 11; only valid after IsHexDigit.
  return static_cast<uint32_t>((c | 0x20) - 'a' + 10);
}

// Walks a pattern that RE2 accepted, keeping every construct and widening
// only what stands for one ASCII letter.
class CaseBlindRewriter {
 public:
  // `p_` is a view, so the pattern must outlive the rewriter; AsciiCaseBlindPattern runs it at
  // once.
  explicit CaseBlindRewriter(std::string_view pattern) : p_(pattern) {}

  // Anything not an escape, class or "(?" header is copied one byte at a time through Literal.
  // Bytes of 0x80 and above are never letters, so UTF-8 text passes unchanged.
  std::string Run() {
    while (at_ < p_.size()) {
      const char c = p_[at_];
      if (c == '\\') {
        Escape();
      } else if (c == '[') {
        Class();
      } else if (c == '(' && Peek(1) == '?') {
        GroupHeader();
      } else {
        Literal(Byte(c));
        ++at_;
      }
    }
    return out_;
  }

 private:
  // Past the end it gives '\0', so look-ahead needs no separate bounds checks.
  char Peek(size_t ahead) const { return at_ + ahead < p_.size() ? p_[at_ + ahead] : '\0'; }
  static uint32_t Byte(char c) { return static_cast<unsigned char>(c); }

  // One literal character outside a class.
  void Literal(uint32_t c) {
    // Example: 'k' becomes "[kK]", which RE2 matches as one character.
    if (IsAsciiLetter(c)) {
      out_ += '[';
      out_ += static_cast<char>(c);
      out_ += OtherCase(c);
      out_ += ']';
    } else {
      out_ += static_cast<char>(c);
    }
  }

  // The code of a \x or octal escape starting at `at_` (the backslash), or
  // nothing when the escape is something else; `end` receives where it ends.
  bool EscapedCode(size_t& end, uint32_t& code) const {
    // `end` is set only when true is returned. "\x{...}" reads hex digits while the value stays
    // below 0x110000 and needs the closing brace; "\xHH" needs exactly two digits. Octal takes up
    // to three digits: "\141" gives 97, 'a'.
    const char kind = Peek(1);
    code = 0;
    if (kind == 'x') {
      if (Peek(2) == '{') {
        size_t i = at_ + 3;
        while (i < p_.size() && IsHexDigit(p_[i]) && code < 0x110000) code = code * 16 + HexValue(p_[i++]);
        if (i >= p_.size() || p_[i] != '}') return false;
        end = i + 1;
        return true;
      }
      if (!IsHexDigit(Peek(2)) || !IsHexDigit(Peek(3))) return false;
      code = HexValue(Peek(2)) * 16 + HexValue(Peek(3));
      end = at_ + 4;
      return true;
    }
    if (kind >= '0' && kind <= '7') {
      size_t i = at_ + 1;
      for (int digits = 0; digits < 3 && i < p_.size() && p_[i] >= '0' && p_[i] <= '7'; ++digits) {
        code = code * 8 + static_cast<uint32_t>(p_[i++] - '0');
      }
      end = i;
      return true;
    }
    return false;
  }

  // Copies p_[at_, end) and moves on.
  void CopyTo(size_t end) {
    // Clamping lets an unterminated construct copy to the pattern's end instead of past it.
    end = std::min(end, p_.size());
    out_.append(p_.substr(at_, end - at_));
    at_ = end;
  }

  // Index just past `closing` at or after `from`, or the end of the pattern.
  size_t PastNext(size_t from, char closing) const {
    const size_t found = p_.find(closing, from);
    return found == std::string_view::npos ? p_.size() : found + 1;
  }

  // A letter written by code becomes a letter class: "\x41" gives "[Aa]". Other codes are copied
  // as their escape text. "\p{Greek}" is copied through its brace and "\pL" as three characters.
  // Every other escape (\d, \b, \., ...) is copied as two characters, since a letter after a
  // backslash names a class or assertion, not a letter.
  void Escape() {
    const char kind = Peek(1);
    size_t end = 0;
    uint32_t code = 0;
    if (EscapedCode(end, code)) {
      if (IsAsciiLetter(code)) {
        Literal(code);
        at_ = end;
      } else {
        CopyTo(end);
      }
    } else if (kind == 'Q') {
      QuotedText();
    } else if ((kind == 'p' || kind == 'P') && Peek(2) == '{') {
      CopyTo(PastNext(at_ + 3, '}'));
    } else if (kind == 'p' || kind == 'P') {
      CopyTo(at_ + 3);
    } else {
      CopyTo(at_ + 2);
    }
  }

  // \Q...\E (or to the end): every character literal.
  void QuotedText() {
    // Skips the "\Q". Characters are written outside any quote, so metacharacters get a backslash:
    // "\Qa.b\E" gives "[aA]\.[bB]".
    at_ += 2;
    const size_t close = p_.find("\\E", at_);
    const size_t end = close == std::string_view::npos ? p_.size() : close;
    for (; at_ < end; ++at_) {
      const char c = p_[at_];
      if (std::string_view("\\.+*?()|[]{}^$").find(c) != std::string_view::npos) out_ += '\\';
      Literal(Byte(c));
    }
    // Without "\E" the loop has already reached the pattern's end.
    if (close != std::string_view::npos) at_ = close + 2;
  }

  // "(?flags)", "(?flags:", "(?P<name>": copied whole.
  void GroupHeader() {
    // Named groups "(?P<name>" and "(?<name>" are copied up to '>', so letters in names are not
    // widened.
    if (Peek(2) == 'P' || Peek(2) == '<') {
      CopyTo(PastNext(at_, '>'));
      return;
    }
    // Flag groups such as "(?i)" or "(?s:" are copied through ')' or ':'; RE2 then applies the
    // flags as written.
    size_t i = at_ + 2;
    while (i < p_.size() && p_[i] != ':' && p_[i] != ')') ++i;
    CopyTo(i + 1);
  }

  // One member of a class at `at_`: its text is copied; `code` is the
  // character it stands for, or nothing for escapes of several characters
  // (\d, \pL, ...) and named classes.
  bool ClassAtom(uint32_t& code) {
    const char c = p_[at_];
    // A named class such as "[:alpha:]" is one member but no single character, so it cannot take
    // part in a range or letter widening.
    if (c == '[' && Peek(1) == ':') {
      const size_t close = p_.find(":]", at_ + 2);
      CopyTo(close == std::string_view::npos ? p_.size() : close + 2);
      return false;
    }
    if (c == '\\') {
      size_t end = 0;
      // An escape by code counts as one character, so "[\x61-\x63]" still gains "A-C".
      if (EscapedCode(end, code)) {
        CopyTo(end);
        return true;
      }
      const char kind = Peek(1);
      if ((kind == 'p' || kind == 'P') && Peek(2) == '{') {
        CopyTo(PastNext(at_ + 3, '}'));
      } else if (kind == 'p' || kind == 'P') {
        CopyTo(at_ + 3);
      } else {
        // \n, \t, \-, \] ...: one character, letters only for the
        // character classes and control escapes.
        code = Byte(kind);
        const bool literal = !IsAsciiLetter(code);
        CopyTo(at_ + 2);
        return literal;
      }
      return false;
    }
    // One UTF-8 character. A lone '-' or ']' is written escaped, so that
    // the letters added at the end of the class cannot join a range.
    if (c == '-' || c == ']') {
      out_ += '\\';
      out_ += c;
      ++at_;
      code = Byte(c);
      return true;
    }
    const uint32_t lead = Byte(c);
    size_t length = 1;
    code = lead;
    // Decodes the UTF-8 sequence so a range of non-ASCII characters compares by code point.
    // Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    if (lead >= 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      code = lead & 0x1F;
    }
    for (size_t i = 1; i < length && at_ + i < p_.size(); ++i) code = (code << 6) | (Byte(p_[at_ + i]) & 0x3F);
    CopyTo(at_ + length);
    return true;
  }

  // Adds the other case of the ASCII letters in [low, high] to `extra`.
  static void OtherCaseOf(uint32_t low, uint32_t high, std::string& extra) {
    // The range is clipped to 'a'..'z' and to 'A'..'Z' separately. Example: 'X' to 'c' gives "A-C"
    // from a..c and "x-z" from X..Z.
    for (const auto& [first, last] :
         {std::pair<uint32_t, uint32_t>{'a', 'z'}, std::pair<uint32_t, uint32_t>{'A', 'Z'}}) {
      const uint32_t from = std::max(low, first);
      const uint32_t to = std::min(high, last);
      if (from > to) continue;
      extra += OtherCase(from);
      if (to > from) {
        extra += '-';
        extra += OtherCase(to);
      }
    }
  }

  void Class() {
    out_ += '[';
    ++at_;
    // The '^' is kept, so the added letters are excluded as well: "[^a]" becomes "[^aA]", which
    // rejects both cases.
    if (Peek(0) == '^') {
      out_ += '^';
      ++at_;
    }
    std::string extra;
    // `first` lets a ']' directly after "[" or "[^" count as a member, as RE2 reads it.
    bool first = true;
    while (at_ < p_.size() && (p_[at_] != ']' || first)) {
      first = false;
      uint32_t low = 0;
      const bool single = ClassAtom(low);
      uint32_t high = low;
      // A '-' directly before ']' is not a range and stays a literal member on the next pass.
      if (single && Peek(0) == '-' && at_ + 1 < p_.size() && p_[at_ + 1] != ']') {
        out_ += '-';
        ++at_;
        // When the upper end is no single character, the range is copied but adds no letters.
        if (!ClassAtom(high)) continue;  // not a range RE2 would accept
      }
      // A reversed range adds nothing.
      if (single && high >= low) OtherCaseOf(low, high, extra);
    }
    // The other-case letters go last, just before the closing ']', where lone '-' and ']' were
    // escaped and cannot join them.
    out_ += extra;
    // An unterminated class is left unclosed.
    if (at_ < p_.size()) {
      out_ += ']';
      ++at_;
    }
  }

  std::string_view p_;
  size_t at_ = 0;
  std::string out_;
};

// Capturing is turned off because only a yes/no answer is needed. Errors are not logged; they are
// read from error() by the caller. The RE2 is returned even when invalid, so callers must check
// ok().
std::unique_ptr<re2::RE2> CompilePattern(std::string_view pattern, bool caseSensitive) {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_case_sensitive(caseSensitive);
  options.set_never_capture(true);
  options.set_log_errors(false);
  return std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
}

}  // namespace

std::string AsciiCaseBlindPattern(std::string_view pattern) { return CaseBlindRewriter(pattern).Run(); }

// The plain text is upper-cased once here, so Matches only upper-cases each name.
PictureNameMatcher::PictureNameMatcher(std::string_view text, bool exact, bool matchCase, bool regularExpression)
    : exact_(exact), matchCase_(matchCase), regularExpression_(regularExpression) {
  if (!regularExpression) {
    text_ = matchCase ? std::string(text) : UpperAscii(text);
    return;
  }
  // The text as written decides whether it is valid, so the reason quotes
  // the user's own pattern.
  pattern_ = CompilePattern(text, true);
  if (!pattern_->ok()) {
    error_ = "invalid regular expression: " + pattern_->error();
    pattern_.reset();
    return;
  }
  if (matchCase) return;
  // The rewritten pattern already widens its letters, so it is compiled case-sensitive and
  // non-ASCII letters stay exact.
  std::unique_ptr<re2::RE2> caseBlind = CompilePattern(AsciiCaseBlindPattern(text), true);
  // Should the widened pattern outgrow RE2's memory budget, RE2's own
  // case folding (which also folds letters beyond ASCII) stands in.
  pattern_ = caseBlind->ok() ? std::move(caseBlind) : CompilePattern(text, false);
  // The fallback compile can fail as well; the matcher then records the error and matches nothing.
  if (!pattern_->ok()) {
    error_ = "invalid regular expression: " + pattern_->error();
    pattern_.reset();
  }
}

PictureNameMatcher::~PictureNameMatcher() = default;

// Plain non-exact search with an empty text matches every name, since find("") gives 0; with
// `exact` it matches only empty names.
bool PictureNameMatcher::Matches(std::string_view name) const {
  if (!error_.empty()) return false;
  if (regularExpression_) {
    const re2::StringPiece subject(name.data(), name.size());
    return exact_ ? RE2::FullMatch(subject, *pattern_) : RE2::PartialMatch(subject, *pattern_);
  }
  const std::string candidate = matchCase_ ? std::string(name) : UpperAscii(name);
  return exact_ ? candidate == text_ : candidate.find(text_) != std::string::npos;
}

// Origin None returns an empty SupportFile. The disk case leaves the archive members null. The
// members are destroyed in reverse order, so the entry closes before its file system and archive.
SupportFile OpenSupportFile(const SpecialRule& rule, const std::string& programFolder, const std::string& fileFolder) {
  SupportFile support;
  if (rule.origin == SupportOrigin::Disk) {
    const std::string path = ResolveItemPath(fileFolder, rule.supportName);
    support.file = DefaultFileSystem().OpenFile(path.c_str(), FSO_READ);
  } else if (rule.origin == SupportOrigin::AddonArchive) {
    const std::string archivePath = ResolveItemPath(programFolder, kAddonArchiveName);
    support.archive = std::make_unique<CZipFile>();
    // A missing or unreadable archive gives an empty SupportFile, not a half-filled one.
    if (!support.archive->Open(archivePath.c_str(), FSO_READ)) return SupportFile{};
    support.archiveFiles = std::make_unique<CFileSystem_Archive>(support.archive.get());
    std::string entryName = rule.supportName;
    // Rule names use '\', while archive entries are looked up with '/': "KouMei\mark.e2" becomes
    // "KouMei/mark.e2".
    std::replace(entryName.begin(), entryName.end(), '\\', '/');
    support.file = support.archiveFiles->OpenFile(entryName.c_str(), 0);
  }
  return support;
}

CPictureHolder::CPictureHolder() = default;

CPictureHolder::~CPictureHolder() { CloseSource(); }

// The source is closed before it is deleted. `type` returns to kNoPictureTypeId even when no
// source was open.
void CPictureHolder::CloseSource() {
  if (source) {
    source->Close();
    source.reset();
  }
  type = kNoPictureTypeId;
}

// The previous source is closed and the report reset first, so any early return leaves no source
// and only this call's report.
uint32_t CPictureHolder::OpenItem(std::string_view itemText, int32_t typeId) {
  CloseSource();
  type = typeId;
  lastOpen = OpenReport{};
  // An empty item keeps outcome NothingToOpen, yet `type` already holds the new id.
  if (itemText.empty()) return 0;

  const std::string base = IsAbsoluteItem(itemText) ? std::string() : gameFolder;
  if (typeId == kSixPictureFontType || typeId == kFullFontType) {
    lastOpen.outcome = OpenOutcome::Opened;
    return typeId == kSixPictureFontType ? kSixPictures : kFullFontPictures;
  }
  // The no-picture type also keeps NothingToOpen.
  if (typeId == kNoPictureTypeId) return 0;

  std::string mainPath;
  if (typeId == kTexFolderTypeA || typeId == kTexFolderTypeB) {
    // The item is a folder here; the '\' before "all_tex.idx" becomes native in ResolveItemPath.
    mainPath = ResolveItemPath(base, std::string(itemText) + "\\all_tex.idx");
  } else {
    mainPath = ResolveItemPath(base, itemText);
  }
  // Rows of the documents folder and command-line paths use '/', the game
  // scan '\': the rules look at the name after either.
  const std::string_view name = ItemFileName(itemText);
  lastOpen.fileName = name;

  // The support origin and name are recorded before any failure, so the report shows them
  // whichever outcome follows.
  const SpecialRule rule = FindSpecialRule(typeId, name);
  lastOpen.supportOrigin = rule.origin;
  lastOpen.supportName = rule.supportName;
  if (rule.opensNothing) {
    lastOpen.outcome = OpenOutcome::RuleOpensNothing;
    return 0;
  }
  const char* ruleClass = rule.className;
  if (rule.san9KindTest) {
    // Opens and reads the main file once only to pick the class; a file that cannot be opened ends
    // with Unreadable.
    ruleClass = San9Kind(mainPath);
    if (ruleClass == nullptr) {
      lastOpen.outcome = OpenOutcome::Unreadable;
      return 0;
    }
  }
  if (ruleClass != nullptr) {
    lastOpen.className = ruleClass;
    source = CreateSourceByClassName(ruleClass);
  }
  // When the type has a creator row, its source replaces the one made from the rule's class. The
  // rule's class decides only for types without a row, while its support file still applies.
  if (typeId >= 0 && typeId < kNoPictureTypeId && HasCreator(typeId)) source = CreatePictureSource(typeId);
  if (!source) {
    // MissingClass when a rule named a class neither list has; NoClass when nothing named one.
    lastOpen.outcome = ruleClass != nullptr ? OpenOutcome::MissingClass : OpenOutcome::NoClass;
    return 0;
  }
  // The folder of the resolved main path is where a Disk support file is looked for.
  return OpenResolved(mainPath, FolderOf(mainPath), rule);
}

uint32_t CPictureHolder::OpenResolved(const std::string& mainPath, const std::string& fileFolder,
                                      const SpecialRule& rule) {
  try {
    // The main file opens first; the support file is looked for only once it has opened.
    if (source->OpenFile(mainPath.c_str()) == 0) {
      lastOpen.outcome = OpenOutcome::OpenFailed;
      return 0;
    }
    SupportFile support;
    // The SupportFile lives only in this call, so the support entry and archive are released when
    // OpenResolved returns, after Init.
    if (rule.origin != SupportOrigin::None) support = OpenSupportFile(rule, programFolder, fileFolder);
    lastOpen.supportFound = support.file != nullptr;
    if (source->Init(support.file.get()) == 0) {
      lastOpen.outcome = OpenOutcome::InitFailed;
      return 0;
    }
    const uint32_t count = source->GetPictureCount();
    // A source that initialises with zero pictures reports NoPictures and returns 0, but stays
    // open.
    lastOpen.outcome = count != 0 ? OpenOutcome::Opened : OpenOutcome::NoPictures;
    return count;
  } catch (const std::exception& e) {
    // Errors thrown by the file layer are caught here; the source stays, as with the other
    // failures.
    ReportFailure("open", e.what());
    lastOpen.outcome = OpenOutcome::FileError;
    return 0;
  }
}

PixelBuffer CPictureHolder::LoadFrame(uint32_t picture, int32_t frame, FrameHeader& header, uint32_t& frameCount,
                                      std::string& name) {
  // The name is cleared up front, so a failed or absent load leaves it empty.
  name.clear();
  frameCount = 0;
  if (!source) return nullptr;
  PixelBuffer pixels;
  try {
    const auto pending =
        std::find_if(source->pendingImports.begin(), source->pendingImports.end(), [&](const ImportEntry& entry) {
          return entry.picture == static_cast<int32_t>(picture) && entry.frame == frame;
        });
    if (pending != source->pendingImports.end()) {
      source->BeginPicture(picture, frame, 0);
      const ImportEntry entry = *pending;
      if (source->LoadImportImage(entry, pixels, header, true)) {
        name = entry.path;
      } else {
        pixels.reset();
      }
    } else {
      // Header and name are fetched only when pixels came back; otherwise they keep their previous
      // contents.
      pixels = source->LoadPicture(picture, frame);
      if (pixels) {
        source->GetBitmapInfo(picture, frame, header);
        source->GetPictureName(picture, frame, name);
      }
    }
  } catch (const std::exception& e) {
    ReportFailure("picture", e.what());
    pixels.reset();
  }
  // Read after the try, so the frame count is set whether or not the load succeeded.
  frameCount = source->GetFrameCount(picture);
  return pixels;
}

int32_t CPictureHolder::FindPicture(std::string_view text, uint32_t start, bool exact, bool matchCase,
                                    bool regularExpression) {
  if (!source) return -1;
  // The matcher is built once per call and reused for every name.
  const PictureNameMatcher matcher(text, exact, matchCase, regularExpression);
  if (!matcher.error().empty()) {
    ReportFailure("find", matcher.error());
    return -1;
  }
  const uint32_t count = source->GetPictureCount();
  // Pictures are tested from `start` upward and the first match wins. Example: start 5 with 10
  // pictures tests 5 to 9; a start at or past the count finds nothing.
  for (uint32_t i = start; i < count; ++i) {
    std::string name;
    source->GetPictureName(i, 0, name);
    if (matcher.Matches(name)) return static_cast<int32_t>(i);
  }
  return -1;
}

// Null without a source, without a reader, or when the reader is not a package.
CFileBase* CPictureHolder::GetPackageReader() {
  if (!source) return nullptr;
  CFileBase* reader = source->GetReader();
  // Any reader with a directory of its own lists and extracts its entries
  // (MKF archives and the families' packages too); the plain reader of a
  // single picture file is no package.
  if (reader == nullptr || !IsPackageReader(*reader)) return nullptr;
  return reader;
}

// Both the package reader and the source's import support are needed.
bool CPictureHolder::PackageAcceptsReplacements() { return GetPackageReader() != nullptr && source->SupportsImport(); }

}  // namespace zentrova
