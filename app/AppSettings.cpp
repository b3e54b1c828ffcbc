/*
 * Moves the settings table between an IniFile document and a SettingsValues struct, and loads and
 * saves that document through the GameSettings member of AppSettings. ReadSettingsValues
 * range-checks each number, so any bad value falls back to the struct's default.
 * WriteSettingsValues writes every value back and appends its explanatory comment to each number.
 * Load and Save wrap these two calls around the file read and write. The same document also holds
 * the game folders, so Save writes those as well.
 */
#include "app/AppSettings.h"

#include <string>

namespace zentrova::app {

namespace {

// Section names of the settings file. [Config] is only read, by ReadCharSet; the other sections
// are both read and written.
constexpr std::string_view kConfig = "Config";
constexpr std::string_view kOutputOption = "OutputOption";
constexpr std::string_view kImportOption = "ImportOption";
constexpr std::string_view kViewOption = "ViewOption";
constexpr std::string_view kAbout = "About";

// The comments written after each number (the file's own documentation).
constexpr const char* kOutputTypeComment =
    " ;导出图片类型，0表示bmp格式，1表示png格式，2表示mng格式（支持动画），3表示jpg格式，4表示三国群英传SHP格式";
constexpr const char* kOutputInfoComment = " ;是否输出图片偏移信息";
constexpr const char* kImportTypeComment = " ;默认导入图片类型，0表示bmp格式，1表示png格式，2表示jpg格式，3表示gif格式";
constexpr const char* kShowAlphaComment = " ;是否显示alpha通道，0表示不显示，1表示显示";
constexpr const char* kRedComment = " ;背景色红色分量";
constexpr const char* kGreenComment = " ;背景色绿色分量";
constexpr const char* kBlueComment = " ;背景色蓝色分量";
constexpr const char* kCheckerboardComment = " ;是否以棋盘格显示透明区域，0表示不显示，1表示显示";
constexpr const char* kFitComment = " ;是否缩放图片以适应窗口，0表示原始大小，1表示适应窗口";

// Each comment text starts with " ;", so the value 3 is stored as "3 ;" followed by the text. Only
// the leading digits count when the number is read back.
void SetCommented(IniFile& ini, std::string_view section, std::string_view key, int value, const char* comment) {
  ini.SetString(section, key, std::to_string(value) + comment);
}

// Reads an [About] text. A missing key and an empty value give the same result, so the built-in
// address is used and a blank entry cannot clear a link.
QString ReadText(const IniFile& ini, std::string_view key, const QString& fallback) {
  const std::string value = ini.GetString(kAbout, key);
  return value.empty() ? fallback : QString::fromStdString(value);
}

}  // namespace

int ReadCharSet(const IniFile& ini) { return ReadRangedInt(ini, kConfig, "CharSet", -1, 0, 4); }

// The fallback from GetInt goes through the range check too. With CharSet (fallback -1, range 0 to
// 4), a missing key gives -1, which is out of range, so -1 is returned anyway. For OutputType, a
// stored 7 is outside 0 to 4 and gives the fallback 0.
int ReadRangedInt(const IniFile& ini, std::string_view section, std::string_view key, int fallback, int minimum,
                  int maximum) {
  const int32_t value = ini.GetInt(section, key, fallback);
  return value >= minimum && value <= maximum ? value : fallback;
}

SettingsValues ReadSettingsValues(const IniFile& ini) {
  SettingsValues values;
  values.outputType = ReadRangedInt(ini, kOutputOption, "OutputType", 0, 0, 4);
  // This flag alone has no range check: exactly 1 turns it on, and any other number, including 2
  // or -1, leaves it off.
  values.outputInfo = ini.GetInt(kOutputOption, "IsOutputInfo", 0) == 1;
  values.lastOutputPath = ini.GetString(kOutputOption, "LastOutputPath");
  values.importType = ReadRangedInt(ini, kImportOption, "DefImportType", 0, 0, 3);
  values.showAlpha = ReadRangedInt(ini, kViewOption, "IsShowTransparency", 0, 0, 1) == 1;
  // The colour is one value: a single component out of range keeps white.
  const int32_t red = ini.GetInt(kViewOption, "BGColorR", 255);
  const int32_t green = ini.GetInt(kViewOption, "BGColorG", 255);
  const int32_t blue = ini.GetInt(kViewOption, "BGColorB", 255);
  // Each component must fit in a byte. If any one of the three is outside 0 to 255, the default
  // white in values is kept.
  const auto inByte = [](int32_t v) { return v >= 0 && v <= 255; };
  if (inByte(red) && inByte(green) && inByte(blue)) {
    // Packs the colour as 0x00BBGGRR. Red 0x12, green 0x34 and blue 0x56 give 0x00563412, and
    // WriteSettingsValues takes the bytes apart again with the same shifts.
    values.backgroundColour =
        static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) | (static_cast<uint32_t>(blue) << 16);
  }
  values.checkerboard = ReadRangedInt(ini, kViewOption, "IsCheckerboard", 0, 0, 1) == 1;
  values.fitToWindow = ReadRangedInt(ini, kViewOption, "IsFitToWindow", 0, 0, 1) == 1;
  // A default-constructed struct supplies the built-in [About] texts, so the member initialisers
  // are the one source of these defaults.
  const SettingsValues defaults;
  values.downloadUrl = ReadText(ini, "DownloadUrl", defaults.downloadUrl);
  values.feedbackUrl = ReadText(ini, "FeedbackUrl", defaults.feedbackUrl);
  values.forumUrl = ReadText(ini, "ForumUrl", defaults.forumUrl);
  values.email = ReadText(ini, "Email", defaults.email);
  return values;
}

// Every key is written on each save, even when unchanged, so the comments are always rewritten.
// Keys not listed here, such as CharSet and the game folders, stay in the document as they are.
void WriteSettingsValues(IniFile& ini, const SettingsValues& values) {
  SetCommented(ini, kOutputOption, "OutputType", values.outputType, kOutputTypeComment);
  SetCommented(ini, kOutputOption, "IsOutputInfo", values.outputInfo ? 1 : 0, kOutputInfoComment);
  ini.SetString(kOutputOption, "LastOutputPath", values.lastOutputPath);
  SetCommented(ini, kImportOption, "DefImportType", values.importType, kImportTypeComment);
  SetCommented(ini, kViewOption, "IsShowTransparency", values.showAlpha ? 1 : 0, kShowAlphaComment);
  SetCommented(ini, kViewOption, "BGColorR", static_cast<int>(values.backgroundColour & 0xFF), kRedComment);
  SetCommented(ini, kViewOption, "BGColorG", static_cast<int>((values.backgroundColour >> 8) & 0xFF), kGreenComment);
  SetCommented(ini, kViewOption, "BGColorB", static_cast<int>((values.backgroundColour >> 16) & 0xFF), kBlueComment);
  SetCommented(ini, kViewOption, "IsCheckerboard", values.checkerboard ? 1 : 0, kCheckerboardComment);
  SetCommented(ini, kViewOption, "IsFitToWindow", values.fitToWindow ? 1 : 0, kFitComment);
  // The texts are written back even when they equal the defaults, so the file lists all four
  // addresses after a save.
  ini.SetString(kAbout, "DownloadUrl", values.downloadUrl.toStdString());
  ini.SetString(kAbout, "FeedbackUrl", values.feedbackUrl.toStdString());
  ini.SetString(kAbout, "ForumUrl", values.forumUrl.toStdString());
  ini.SetString(kAbout, "Email", values.email.toStdString());
}

void AppSettings::Load() {
  // A failed load parses an empty document instead. The reads below then find every key missing,
  // so every value takes its default.
  if (!games_.Load()) games_.ini().Parse({});
  values = ReadSettingsValues(games_.ini());
}

bool AppSettings::Save() {
  // The values go into the shared document first, so games_.Save writes them together with the
  // game folders. The result only tells whether the file could be written.
  WriteSettingsValues(games_.ini(), values);
  return games_.Save();
}

}  // namespace zentrova::app
