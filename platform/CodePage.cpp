// Code page conversion through iconv.
//
// The Windows code pages of the games are asked for by their Windows names
// first (CP936, CP950, CP932, CP949), which carry the vendor extensions the
// game files use, with the plain standard names as a fallback.
//
// Decoding never fails: a byte that does not start a valid sequence, or a
// sequence cut off by the end of the data, becomes U+FFFD and decoding goes
// on with the next byte (the next 16-bit unit for UTF-16, so that one bad
// unit does not shift every later character). Each step consumes input or
// grows the output, so the loop always ends.
#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

namespace zentrova::platform {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr size_t kCodePageCount = 7;

struct CodePageInfo {
  CodePage codePage;
  std::string_view name;
  std::array<const char*, 2> iconvNames;  // tried in order; null ends the list
};

constexpr std::array<CodePageInfo, kCodePageCount> kCodePages = {{
    {CodePage::Utf8, "UTF-8", {"UTF-8", nullptr}},
    {CodePage::Gbk, "GBK", {"CP936", "GBK"}},
    {CodePage::Big5, "Big5", {"CP950", "BIG5"}},
    {CodePage::ShiftJis, "Shift_JIS", {"CP932", "SHIFT_JIS"}},
    {CodePage::Uhc, "UHC", {"CP949", "UHC"}},
    {CodePage::Utf16Le, "UTF-16LE", {"UTF-16LE", nullptr}},
    {CodePage::Latin1, "ISO-8859-1", {"ISO-8859-1", nullptr}},
}};

// Aliases after normalisation: lower case, without '-', '_', ' ' and '.'.
struct Alias {
  std::string_view name;
  CodePage codePage;
};
constexpr Alias kAliases[] = {
    {"utf8", CodePage::Utf8},
    {"gbk", CodePage::Gbk},
    {"cp936", CodePage::Gbk},
    {"ms936", CodePage::Gbk},
    {"windows936", CodePage::Gbk},
    {"gb2312", CodePage::Gbk},
    {"euccn", CodePage::Gbk},
    {"big5", CodePage::Big5},
    {"cp950", CodePage::Big5},
    {"ms950", CodePage::Big5},
    {"windows950", CodePage::Big5},
    {"shiftjis", CodePage::ShiftJis},
    {"sjis", CodePage::ShiftJis},
    {"cp932", CodePage::ShiftJis},
    {"ms932", CodePage::ShiftJis},
    {"windows932", CodePage::ShiftJis},
    {"windows31j", CodePage::ShiftJis},
    {"mskanji", CodePage::ShiftJis},
    {"uhc", CodePage::Uhc},
    {"cp949", CodePage::Uhc},
    {"ms949", CodePage::Uhc},
    {"windows949", CodePage::Uhc},
    {"euckr", CodePage::Uhc},
    {"ksc5601", CodePage::Uhc},
    {"ksc56011987", CodePage::Uhc},
    {"utf16le", CodePage::Utf16Le},
    {"utf16", CodePage::Utf16Le},
    {"ucs2le", CodePage::Utf16Le},
    {"ucs2", CodePage::Utf16Le},
    {"latin1", CodePage::Latin1},
    {"l1", CodePage::Latin1},
    {"iso88591", CodePage::Latin1},
    {"cp28591", CodePage::Latin1},
};

const CodePageInfo& InfoOf(CodePage cp) {
  for (const CodePageInfo& info : kCodePages) {
    if (info.codePage == cp) return info;
  }
  return kCodePages[0];
}

size_t IndexOf(CodePage cp) { return static_cast<size_t>(&InfoOf(cp) - kCodePages.data()); }

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Conversion descriptors are expensive to open and not safe to share
// between threads, so each thread opens the ones it uses once.
class ConverterCache {
 public:
  ConverterCache() {
    decoders_.fill(kNoConverter);
    encoders_.fill(kNoConverter);
  }
  ~ConverterCache() {
    for (iconv_t cd : decoders_) Close(cd);
    for (iconv_t cd : encoders_) Close(cd);
  }
  ConverterCache(const ConverterCache&) = delete;
  ConverterCache& operator=(const ConverterCache&) = delete;

  // Converter from `cp` to UTF-8, or kNoConverter when the system has none.
  iconv_t Decoder(CodePage cp) { return Get(cp, decoders_, decoderTried_, true); }
  iconv_t Encoder(CodePage cp) { return Get(cp, encoders_, encoderTried_, false); }

 private:
  static void Close(iconv_t cd) {
    if (cd != kNoConverter) ::iconv_close(cd);
  }
  static iconv_t Get(CodePage cp, std::array<iconv_t, kCodePageCount>& slots, std::array<bool, kCodePageCount>& tried,
                     bool toUtf8) {
    size_t index = IndexOf(cp);
    if (!tried[index]) {
      tried[index] = true;
      for (const char* name : kCodePages[index].iconvNames) {
        if (name == nullptr) break;
        iconv_t cd = toUtf8 ? ::iconv_open("UTF-8", name) : ::iconv_open(name, "UTF-8");
        if (cd != kNoConverter) {
          slots[index] = cd;
          break;
        }
      }
    }
    // Start every use from the initial shift state.
    if (slots[index] != kNoConverter) ::iconv(slots[index], nullptr, nullptr, nullptr, nullptr);
    return slots[index];
  }

  std::array<iconv_t, kCodePageCount> decoders_{};
  std::array<iconv_t, kCodePageCount> encoders_{};
  std::array<bool, kCodePageCount> decoderTried_{};
  std::array<bool, kCodePageCount> encoderTried_{};
};

ConverterCache& Converters() {
  thread_local ConverterCache cache;
  return cache;
}

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0.
// Overlong forms, surrogates and values above U+10FFFF are not well formed.
size_t Utf8SequenceLength(std::string_view s) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  size_t length;
  uint32_t value;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  if (length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) return 0;
  if (length == 4 && (value < 0x10000 || value > 0x10FFFF)) return 0;
  return length;
}

std::string SanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    size_t length = Utf8SequenceLength(bytes);
    if (length == 0) {
      out.append(kReplacement);
      length = 1;
    } else {
      out.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return out;
}

bool IsAscii(std::string_view bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Without a system converter only ASCII survives.
std::string AsciiOrReplacement(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) < 0x80) {
      out.push_back(c);
    } else {
      out.append(kReplacement);
    }
  }
  return out;
}

enum class OnInvalid { Replace, Fail };

// Runs `cd` over all of `input`. With OnInvalid::Replace an invalid or
// truncated sequence appends U+FFFD and skips `skipUnit` bytes; with
// OnInvalid::Fail it ends the conversion with false.
bool RunIconv(iconv_t cd, std::string_view input, size_t skipUnit, OnInvalid onInvalid, std::string& out) {
  out.assign(input.size() * 2 + 16, '\0');
  size_t used = 0;
  char* in = const_cast<char*>(input.data());  // iconv does not write to its input
  size_t inLeft = input.size();
  bool flushing = false;
  for (;;) {
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    // Once the input is used up, one call with no input writes any
    // closing shift sequence.
    size_t result =
        flushing ? ::iconv(cd, nullptr, nullptr, &outPtr, &outLeft) : ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    int reason = errno;
    used = static_cast<size_t>(outPtr - out.data());
    if (result != static_cast<size_t>(-1)) {
      // A positive count means characters were replaced by the converter's
      // own guesses: not a faithful conversion.
      if (result != 0 && onInvalid == OnInvalid::Fail) return false;
      if (flushing) break;
      flushing = true;
      continue;
    }
    if (reason == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    // EILSEQ (invalid), EINVAL (cut off at the end), or anything else.
    if (onInvalid == OnInvalid::Fail) return false;
    if (flushing) break;  // keep what was converted
    size_t skip = std::min(skipUnit, inLeft);
    if (skip == 0) break;
    out.replace(used, kReplacement.size(), kReplacement);  // grows `out` when needed
    used += kReplacement.size();
    in += skip;
    inLeft -= skip;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(used);
  return true;
}

std::string NormalisedName(std::string_view name) {
  std::string normalised;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ' || c == '.') continue;
    normalised.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return normalised;
}

}  // namespace

std::string_view CodePageName(CodePage cp) { return InfoOf(cp).name; }

std::optional<CodePage> CodePageFromName(std::string_view name) {
  std::string normalised = NormalisedName(name);
  for (const Alias& alias : kAliases) {
    if (alias.name == normalised) return alias.codePage;
  }
  return std::nullopt;
}

std::string ToUtf8(std::string_view bytes, CodePage from) {
  if (from == CodePage::Utf8) return IsValidUtf8(bytes) ? std::string(bytes) : SanitizeUtf8(bytes);
  // ASCII reads the same in every supported code page except UTF-16.
  if (from != CodePage::Utf16Le && IsAscii(bytes)) return std::string(bytes);
  iconv_t cd = Converters().Decoder(from);
  if (cd == kNoConverter) return AsciiOrReplacement(bytes);
  std::string out;
  RunIconv(cd, bytes, from == CodePage::Utf16Le ? 2 : 1, OnInvalid::Replace, out);
  return out;
}

std::optional<std::string> FromUtf8(std::string_view utf8, CodePage to) {
  if (!IsValidUtf8(utf8)) return std::nullopt;
  if (to == CodePage::Utf8 || (to != CodePage::Utf16Le && IsAscii(utf8))) return std::string(utf8);
  iconv_t cd = Converters().Encoder(to);
  if (cd == kNoConverter) return std::nullopt;
  std::string out;
  if (!RunIconv(cd, utf8, 1, OnInvalid::Fail, out)) return std::nullopt;
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t length = Utf8SequenceLength(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

}  // namespace zentrova::platform
