/*
 * Checks conversion between game code pages and UTF-8: ToUtf8 decodes stored bytes and turns
 * damaged input into replacement characters, FromUtf8 encodes back and returns an empty optional
 * when a character cannot be written, and IsValidUtf8 checks the results. The shared kSamples
 * table feeds both the round-trip test and the threaded test, so each entry must decode exactly
 * and encode back to exactly its own bytes. Other tests cover name lookup through CodePageFromName
 * and CodePageName, and show that conversions on separate threads give the same results as on one.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystemOps.h"

namespace zentrova::platform {
namespace {

using namespace std::string_view_literals;

// The loops over random input, encoding failures and name round-trips only cover code pages listed
// here, so a new CodePage value must be added to reach them.
constexpr CodePage kAllCodePages[] = {CodePage::Utf8, CodePage::Gbk,     CodePage::Big5,  CodePage::ShiftJis,
                                      CodePage::Uhc,  CodePage::Utf16Le, CodePage::Latin1};

// The replacement character spelled as its UTF-8 bytes, kept as a literal so it joins neighbouring
// literals, e.g. "中" FFFD.
#define FFFD "\xEF\xBF\xBD"

struct Sample {
  CodePage codePage;
  // UTF-16LE samples hold zero bytes, so they need the sv suffix; a plain literal turned into
  // string_view would stop at the first zero byte.
  std::string_view bytes;
  std::string_view utf8;
};

// Names as games store them, with their UTF-8 forms.
const Sample kSamples[] = {
    {CodePage::Gbk, "\xD6\xD0\xCE\xC4", "中文"},
    {CodePage::Gbk, "MAP\\\xB5\xD8\xCD\xBC.bmp", "MAP\\地图.bmp"},
    {CodePage::Gbk, "\x80", "€"},  // CP936 addition to GBK
    {CodePage::Big5, "\xA4\xA4\xA4\xE5", "中文"},
    {CodePage::Big5, "\xB9\xCF\xA4\xF9", "圖片"},
    {CodePage::ShiftJis, "\x95\x5C", "表"},
    {CodePage::ShiftJis, "\x83\x65\x83\x58\x83\x67.dat", "テスト.dat"},
    {CodePage::ShiftJis, "\xB1\xB2", "ｱｲ"},  // half-width katakana
    {CodePage::Uhc, "\xC7\xD1\xB1\xDB", "한글"},
    {CodePage::Uhc, "\x81\x41", "갂"},  // outside EUC-KR, present in CP949
    {CodePage::Utf16Le, "\x2D\x4E\x87\x65.\x00"sv, "中文."},
    {CodePage::Utf16Le, "\x3D\xD8\x00\xDE"sv, "😀"},  // surrogate pair
    {CodePage::Latin1, "caf\xE9", "café"},
    {CodePage::Utf8, "caf\xC3\xA9", "café"},
    {CodePage::Gbk, "plain.bmp", "plain.bmp"},
    {CodePage::Gbk, "", ""},
};

// Each sample has to decode to its text and encode back to the same bytes, so a sample with a
// second possible encoding would fail the second check.
TEST(PlatformCodePage, DecodesAndRoundTripsRealNames) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(std::string(CodePageName(s.codePage)) + " " + std::string(s.utf8));
    EXPECT_EQ(ToUtf8(s.bytes, s.codePage), s.utf8);
    EXPECT_EQ(FromUtf8(s.utf8, s.codePage), std::string(s.bytes));
  }
}

// Converting separators on the raw bytes would turn the second byte of 表 into '/' and split the
// character, so decoding has to come first.
TEST(PlatformCodePage, ShiftJisTrailByte5CIsNotASeparator) {
  // "表\表.bmp": the first 0x5C is the second byte of 表, the second a real
  // backslash. After decoding only the real one may turn into '/'.
  std::string utf8 = ToUtf8("\x95\x5C\\\x95\x5C.bmp", CodePage::ShiftJis);
  EXPECT_EQ(utf8, "表\\表.bmp");
  EXPECT_EQ(ToNativeSeparators(utf8), "表/表.bmp");
}

// The expectations fix how much input each failure uses: a bad GBK trail byte costs only the lead,
// and the trail is read again as its own character. In UTF-8, each byte of a broken or forbidden
// sequence gives one replacement, so a cut three-byte sequence gives two. The last case is valid
// and must not be affected.
TEST(PlatformCodePage, DamagedInputBecomesReplacementCharacters) {
  const Sample cases[] = {
      {CodePage::Gbk, "\xD6", FFFD},  // cut after a lead byte
      {CodePage::Gbk, "\xD6\xD0\xCE", "中" FFFD},
      {CodePage::Gbk, "\xFF.bmp", FFFD ".bmp"},  // never a lead byte
      {CodePage::Gbk, "\x81\x20x", FFFD " x"},   // bad trail: one byte skipped, the rest read
      {CodePage::Big5, "\xA4\xA4\xA4", "中" FFFD},
      {CodePage::ShiftJis, "\x95", FFFD},
      {CodePage::ShiftJis, "\xA0\x95\x5C", FFFD "表"},
      {CodePage::Uhc, "\xC7\xD1\xB1", "한" FFFD},
      {CodePage::Utf16Le, "A\x00\x42"sv, "A" FFFD},         // odd length
      {CodePage::Utf16Le, "\x00\xD8\x41\x00"sv, FFFD "A"},  // lone high surrogate
      {CodePage::Utf16Le, "\x00\xDC"sv, FFFD},              // lone low surrogate
      {CodePage::Utf8, "\xC3", FFFD},
      {CodePage::Utf8, "a\xE2\x82z", "a" FFFD FFFD "z"},
      {CodePage::Utf8, "\xC0\xAF", FFFD FFFD},                    // overlong '/'
      {CodePage::Utf8, "\xED\xA0\x80", FFFD FFFD FFFD},           // surrogate
      {CodePage::Utf8, "\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD},  // above U+10FFFF
      {CodePage::Utf8, "\xF0\x9F\x98\x80", "😀"},
  };
  for (const Sample& c : cases) {
    SCOPED_TRACE(std::string(CodePageName(c.codePage)) + " " + std::string(c.utf8));
    EXPECT_EQ(ToUtf8(c.bytes, c.codePage), c.utf8);
  }
}

TEST(PlatformCodePage, RandomBytesAlwaysGiveValidUtf8) {
  // A fixed seed makes a failing round repeat on every run.
  uint32_t state = 12345;
  auto next = [&] {
    // Unsigned arithmetic wraps modulo 2^32, which keeps this linear congruential step defined.
    state = state * 1103515245u + 12345u;
    // Shifting by 23 leaves the top 9 bits, and the char cast keeps the low 8 of those.
    return static_cast<char>(state >> 23);
  };
  for (int round = 0; round < 300; ++round) {
    // Lengths run from 0 to 39, so rounds 0, 40, 80 and so on test empty input.
    std::string bytes(static_cast<size_t>(round % 40), '\0');
    for (char& c : bytes) c = next();
    for (CodePage cp : kAllCodePages) {
      std::string utf8 = ToUtf8(bytes, cp);
      // ASSERT ends the test at the first invalid output, since the encode check below would mean
      // little after that.
      ASSERT_TRUE(IsValidUtf8(utf8)) << CodePageName(cp) << " round " << round;
      // Whatever encodes must decode to the same text.
      if (auto encoded = FromUtf8(utf8, cp)) {
        // Decoded text that holds replacement characters may not encode, and it is skipped;
        // anything that does encode must decode back to the same text.
        EXPECT_EQ(ToUtf8(*encoded, cp), utf8);
      }
    }
  }
}

// A character the code page lacks, or UTF-8 that is broken or encodes a surrogate, makes FromUtf8
// give an empty optional for every code page.
TEST(PlatformCodePage, EncodingFailsForMissingCharactersAndBadUtf8) {
  EXPECT_FALSE(FromUtf8("中文", CodePage::Latin1));
  EXPECT_FALSE(FromUtf8("한글", CodePage::Big5));
  EXPECT_FALSE(FromUtf8("a😀", CodePage::Gbk));
  EXPECT_FALSE(FromUtf8("€", CodePage::Latin1));
  for (CodePage cp : kAllCodePages) {
    SCOPED_TRACE(CodePageName(cp));
    EXPECT_FALSE(FromUtf8("ok\xC3", cp));
    EXPECT_FALSE(FromUtf8("\xED\xA0\x80", cp));
  }
  // The sv suffix keeps the zero high byte that UTF-16LE gives 'a'.
  EXPECT_EQ(FromUtf8("a", CodePage::Utf16Le), std::string("a\0"sv));
}

TEST(PlatformCodePage, Utf8Validation) {
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("ascii"));
  // The last sequence is the highest four-byte form accepted; one step above it is rejected in the
  // damaged-input test.
  EXPECT_TRUE(IsValidUtf8("中文 한글 😀 \xF4\x8F\xBF\xBF"));
  // An embedded zero byte is valid UTF-8; the sv suffix keeps it in the string.
  EXPECT_TRUE(IsValidUtf8("\0"sv));
  EXPECT_FALSE(IsValidUtf8("\x80"));
  EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));
  EXPECT_FALSE(IsValidUtf8("\xE0\x80\x80"));  // overlong
  EXPECT_FALSE(IsValidUtf8("\xF8\x88\x80\x80\x80"));
  EXPECT_FALSE(IsValidUtf8("\xFE\xFF"));
}

// Lookup ignores case and accepts both '-' and '_', while unknown names, extra characters and
// UTF-16 big-endian give nullopt.
TEST(PlatformCodePage, NamesAndAliases) {
  struct Case {
    std::string_view name;
    std::optional<CodePage> codePage;
  };
  const Case cases[] = {
      {"GBK", CodePage::Gbk},
      {"cp936", CodePage::Gbk},
      {"GB2312", CodePage::Gbk},
      {"big5", CodePage::Big5},
      {"CP950", CodePage::Big5},
      {"shift-jis", CodePage::ShiftJis},
      {"Shift_JIS", CodePage::ShiftJis},
      {"SJIS", CodePage::ShiftJis},
      {"cp932", CodePage::ShiftJis},
      {"uhc", CodePage::Uhc},
      {"CP949", CodePage::Uhc},
      {"EUC-KR", CodePage::Uhc},
      {"utf-8", CodePage::Utf8},
      {"UTF8", CodePage::Utf8},
      {"UTF-16LE", CodePage::Utf16Le},
      {"latin1", CodePage::Latin1},
      {"ISO-8859-1", CodePage::Latin1},
      {"", std::nullopt},
      {"cp1252", std::nullopt},
      {"gbkx", std::nullopt},
      {"utf-16be", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodePageFromName(c.name), c.codePage);
  }
  // Every canonical name from CodePageName has to parse back to its own code page.
  for (CodePage cp : kAllCodePages) EXPECT_EQ(CodePageFromName(CodePageName(cp)), cp) << CodePageName(cp);
}

TEST(PlatformCodePage, ThreadsConvertIndependently) {
  // Converters keep state between bytes; threads must not share one.
  std::vector<std::thread> threads;
  // Each thread writes only its own counter, so there is no shared write; the counters are read
  // only after every join.
  std::vector<int> mismatches(4, 0);
  for (size_t t = 0; t < mismatches.size(); ++t) {
    threads.emplace_back([&mismatches, t] {
      for (int i = 0; i < 2000; ++i) {
        // The offset t puts the threads on different samples, and so on different code pages, at
        // the same moment.
        const Sample& s = kSamples[(static_cast<size_t>(i) + t) % std::size(kSamples)];
        if (ToUtf8(s.bytes, s.codePage) != s.utf8) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int count : mismatches) EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace zentrova::platform
