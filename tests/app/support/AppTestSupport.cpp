/*
 * Helpers shared by the app tests. ScratchDir is a temporary folder that tests fill and read back.
 * MakeBmp and MakeZip build uncompressed BMP and stored ZIP bytes. ScriptedPrompts answers each
 * prompt from queues the test fills beforehand, and records what it was asked. FakePictureSource
 * produces solid 8 by 4 frames whose colour is derived from the picture and frame numbers. The
 * usual order is: create a ScratchDir, write a settings file, call MakeMainFrame on that folder
 * with the prompts, then call InstallFakeSource, which gives the source to the frame before the
 * frame is told it is open.
 */
#include "tests/app/support/AppTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "output/JobRunner.h"
#include "tests/support/ZipWriter.h"

namespace zentrova::apptest {

// --- Files ----------------------------------------------------------------

ScratchDir::ScratchDir() : dir_(QDir::tempPath() + QStringLiteral("/zentrova-qtest-XXXXXX")) {}

// Only joins the name onto the temporary folder; nothing is created.
QString ScratchDir::Path(const QString& relative) const { return QDir(dir_.path()).filePath(relative); }

// Creates missing parent folders first, so nested names work. If the open fails, nothing is
// written, but the path is still returned.
QString ScratchDir::Write(const QString& relative, const QByteArray& bytes) const {
  const QString path = Path(relative);
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
  return path;
}

QByteArray ScratchDir::Read(const QString& relative) const {
  QFile file(Path(relative));
  // A missing or unreadable file reads as an empty array.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ScratchDir::Exists(const QString& relative) const { return QFileInfo::exists(Path(relative)); }

namespace {

// BMP header fields are little-endian, so the low byte is written first.
void Put16(QByteArray& out, uint16_t v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>(v >> 8));
}
void Put32(QByteArray& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// Each row is rounded up to whole 32-bit words: width 3 at 24 bits is 72 bits, which gives (72 +
// 31) / 32 = 3 words, or 12 bytes. At 8 bits a 256-entry grey palette makes index i grey i, and
// each pixel is written as the red channel of the callback colour. Other depths write blue, green,
// red, plus alpha at 32 bits.
QByteArray MakeBmp(int width, int height, int bitCount, const PixelFunction& pixel) {
  const int stride = ((width * bitCount + 31) / 32) * 4;
  const int paletteEntries = bitCount == 8 ? 256 : 0;
  // Pixels follow the 14-byte file header, the 40-byte info header and the palette. At 8 bits that
  // is 14 + 40 + 1024 = 1078.
  const uint32_t pixelOffset = 14 + 40 + static_cast<uint32_t>(paletteEntries) * 4;
  const uint32_t imageSize = static_cast<uint32_t>(stride * height);
  QByteArray out;
  out.append("BM");
  Put32(out, pixelOffset + imageSize);
  Put32(out, 0);
  Put32(out, pixelOffset);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(height));
  // One plane, the bit count, and compression 0. The two 2835 values fill the horizontal and
  // vertical resolution fields.
  Put16(out, 1);
  Put16(out, static_cast<uint16_t>(bitCount));
  Put32(out, 0);
  Put32(out, imageSize);
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, static_cast<uint32_t>(paletteEntries));
  Put32(out, 0);
  for (int i = 0; i < paletteEntries; ++i) {
    out.append(static_cast<char>(i));
    out.append(static_cast<char>(i));
    out.append(static_cast<char>(i));
    out.append('\0');
  }
  // The height is written positive, so rows are stored from the bottom row up.
  for (int row = height - 1; row >= 0; --row) {  // bottom-up
    QByteArray line;
    for (int x = 0; x < width; ++x) {
      const QRgb c = pixel(x, row);
      if (bitCount == 8) {
        line.append(static_cast<char>(qRed(c)));
      } else {
        line.append(static_cast<char>(qBlue(c)));
        line.append(static_cast<char>(qGreen(c)));
        line.append(static_cast<char>(qRed(c)));
        if (bitCount == 32) line.append(static_cast<char>(qAlpha(c)));
      }
    }
    // Pads each row with zeros up to the stride.
    line.append(QByteArray(stride - line.size(), '\0'));
    out.append(line);
  }
  return out;
}

QByteArray MakeSolidBmp(int width, int height, int bitCount, QRgb colour) {
  return MakeBmp(width, height, bitCount, [colour](int, int) { return colour; });
}

// Method 0 stores each entry uncompressed. The writer's bytes are copied into a QByteArray.
QByteArray MakeZip(const std::vector<std::pair<std::string, QByteArray>>& entries) {
  std::vector<test::ZipWriterEntry> zipEntries;
  for (const auto& [name, data] : entries) {
    test::ZipWriterEntry entry;
    entry.name = name;
    entry.data.assign(data.begin(), data.end());
    entry.method = 0;
    zipEntries.push_back(std::move(entry));
  }
  const std::vector<uint8_t> bytes = test::WriteZip(zipEntries);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// --- Scripted prompts -----------------------------------------------------

void ScriptedPrompts::Warn(QWidget*, const QString& caption, const QString& text) {
  messages.push_back({caption, text});
}

// Counts the question, records it, then returns the next queued answer; an empty queue answers
// Cancel.
app::UserPrompts::Answer ScriptedPrompts::AskYesNoCancel(QWidget*, const QString& caption, const QString& text) {
  ++questions;
  messages.push_back({caption, text});
  if (answers.empty()) return Answer::Cancel;
  const Answer answer = answers.front();
  answers.pop_front();
  return answer;
}

// Takes from the same folders queue as ChooseOutputFolder, so folders must be queued in the order
// the calls happen.
QString ScriptedPrompts::ChooseGameFolder(QWidget*, const QString&, const QString&) {
  if (folders.empty()) return {};
  QString folder = folders.front();
  folders.pop_front();
  return folder;
}

// Adds a trailing slash, so "/tmp/out" comes back as "/tmp/out/", and also stores it in lastFolder
// when one is given.
QString ScriptedPrompts::ChooseOutputFolder(QWidget*, QString* lastFolder) {
  if (folders.empty()) return {};
  QString folder = folders.front();
  folders.pop_front();
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  if (lastFolder != nullptr) *lastFolder = folder;
  return folder;
}

// The offered filters and the preselected index are recorded even when no file is queued, so a
// test can check them after an empty answer.
app::FileChoice ScriptedPrompts::ChooseOpenFile(QWidget*, const QString&, const std::vector<app::FileFilter>& filters,
                                                int selectedFilter) {
  fileFilters.push_back(filters);
  preselectedFilters.push_back(selectedFilter);
  if (files.empty()) return {};
  app::FileChoice choice = files.front();
  files.pop_front();
  return choice;
}

// Save dialogs use the same file queue; the suggested name is ignored.
app::FileChoice ScriptedPrompts::ChooseSaveFile(QWidget* parent, const QString& caption,
                                                const std::vector<app::FileFilter>& filters, int selectedFilter,
                                                const QString&) {
  return ChooseOpenFile(parent, caption, filters, selectedFilter);
}

// Copies the preset settings and reports success, or returns false and leaves the settings
// untouched when none is set.
bool ScriptedPrompts::RunFind(QWidget*, ui::FindSettings& settings) {
  if (!findAnswer) return false;
  settings = *findAnswer;
  return true;
}

// Records each maximum offered. A queued answer may itself be nullopt, and an empty queue also
// gives nullopt.
std::optional<uint32_t> ScriptedPrompts::RunGoto(QWidget*, uint32_t maximum, uint32_t) {
  gotoMaximums.push_back(maximum);
  if (gotoAnswers.empty()) return std::nullopt;
  const std::optional<uint32_t> answer = gotoAnswers.front();
  gotoAnswers.pop_front();
  return answer;
}

bool ScriptedPrompts::RunAdvancedExport(QWidget*, ui::AdvancedExportValues& values) {
  if (!advancedAnswer) return false;
  values = *advancedAnswer;
  return true;
}

// Returns the same preset each time without using it up.
std::optional<std::vector<MultiExportEntry>> ScriptedPrompts::RunMultiSelect(QWidget*, const QTreeWidget&) {
  return multiAnswer;
}

bool ScriptedPrompts::RunOptions(QWidget*, ui::ViewExportOptions& options) {
  if (!optionsAnswer) return false;
  options = *optionsAnswer;
  return true;
}

// The test's callback edits the entries in place.
bool ScriptedPrompts::RunShortcutKeys(QWidget*, std::vector<ui::ShortcutEntry>& entries) {
  if (!editShortcuts) return false;
  editShortcuts(entries);
  return true;
}

void ScriptedPrompts::RunAbout(QWidget*, const ui::AboutLinks&) { ++aboutShown; }

// Always returns false.
bool ScriptedPrompts::RunPackageDialog(QWidget*, CFileBase&, bool, QString*) { return false; }

// Runs the job to the end on the calling thread and discards its messages. It keeps the runner's
// total for the test and returns the result as an int.
int ScriptedPrompts::RunJob(QWidget*, ProcessFunBase& job) {
  ++jobsRun;
  JobRunner runner(job);
  const uint32_t result = runner.RunToEnd([](const JobMessage&) {});
  lastJobTotal = runner.total();
  return static_cast<int>(result);
}

// Texts of warnings and questions alike, in the order they were recorded.
QStringList ScriptedPrompts::MessageTexts() const {
  QStringList texts;
  for (const Message& m : messages) texts << m.text;
  return texts;
}

// Both the settings folder and the program folder point at the test's folder. The frame is sized
// but not shown.
std::unique_ptr<app::CMainFrame> MakeMainFrame(const QString& settingsFolder, ScriptedPrompts& prompts) {
  app::MainFrameOptions options;
  options.settingsFolder = settingsFolder;
  options.programFolder = settingsFolder;
  options.prompts = &prompts;
  auto frame = std::make_unique<app::CMainFrame>(options);
  frame->resize(1000, 700);
  return frame;
}

// --- A picture source chosen by the test ----------------------------------

FakePictureSource::FakePictureSource(std::vector<FakePicture> pictures, bool alphaFrames)
    : pictures_(std::move(pictures)), alphaFrames_(alphaFrames) {
  // Base fields the frame reads: the picture count from the list, writable, and kPicOk.
  pictureCount = static_cast<uint32_t>(pictures_.size());
  writable = true;
  errorCode = kPicOk;
}

// Red is picture times 37 and green is frame times 53, both modulo 256, with blue fixed at 0x80.
// For example, picture 2, frame 3 gives qRgb(74, 159, 0x80).
QRgb FakePictureSource::FrameColour(uint32_t picture, int32_t frame) {
  return qRgb(static_cast<int>((picture * 37u) & 0xFF), static_cast<int>((static_cast<uint32_t>(frame) * 53u) & 0xFF),
              0x80);
}

PixelBuffer FakePictureSource::LoadPicture(uint32_t picture, int32_t frame) {
  // An unknown picture, a negative frame or a frame past the picture's count fails with
  // kPicUnknownError and returns null.
  if (picture >= pictures_.size() || frame < 0 || static_cast<uint32_t>(frame) >= pictures_[picture].frames) {
    Fail(kPicUnknownError, "no such frame");
    return nullptr;
  }
  BeginPicture(picture, frame, static_cast<int32_t>(picture));
  frameCount = pictures_[picture].frames;
  // The header is cleared before the depth is set, so nothing from the previous frame remains. It
  // is 32 bits when alpha frames were requested, otherwise 24.
  header->bmiHeader = BITMAPINFOHEADER{};
  header->bmiHeader.biBitCount = alphaFrames_ ? 32 : 24;
  SetFrameSize(kWidth, kHeight);
  ComputeImageSize(*header);
  PixelBuffer pixels = AllocatePixels(header->bmiHeader.biSizeImage);
  const QRgb c = FrameColour(picture, frame);
  const uint32_t stride = RowStride(kWidth, header->bmiHeader.biBitCount);
  const uint32_t bytes = header->bmiHeader.biBitCount / 8u;
  // Fills every pixel in blue, green, red order, one row per stride.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = pixels.get() + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * bytes;
      p[0] = static_cast<uint8_t>(qBlue(c));
      p[1] = static_cast<uint8_t>(qGreen(c));
      p[2] = static_cast<uint8_t>(qRed(c));
      if (bytes == 4) p[3] = 0;  // fully transparent
    }
  }
  // The status ends as kPicOk once the frame is built.
  Fail(kPicOk);
  return pixels;
}

// An unknown picture has 0 frames.
uint32_t FakePictureSource::GetFrameCount(uint32_t picture) {
  return picture < pictures_.size() ? pictures_[picture].frames : 0;
}

// Returns 1 and the stored name for a known picture and 0 otherwise; the frame is ignored.
int FakePictureSource::GetPictureName(uint32_t picture, int32_t, std::string& name) {
  if (picture >= pictures_.size()) return 0;
  name = pictures_[picture].name;
  return 1;
}

// When failWrites is set every write fails; otherwise the pair is appended to written and, if set,
// also to writeLog. Pixels and header are ignored.
bool FakePictureSource::WriteImport(const uint8_t*, const FrameHeader&, const ImportEntry& entry) {
  if (failWrites) {
    Fail(kPicUnknownError, "write refused by the test");
    return false;
  }
  written.emplace_back(entry.picture, entry.frame);
  if (writeLog != nullptr) writeLog->emplace_back(entry.picture, entry.frame);
  return true;
}

// The raw pointer is taken before ownership moves to the frame's holder, and stays valid while the
// holder keeps the source.
FakePictureSource* InstallFakeSource(app::CMainFrame& frame, std::vector<FakePicture> pictures, bool alphaFrames) {
  auto source = std::make_unique<FakePictureSource>(std::move(pictures), alphaFrames);
  FakePictureSource* raw = source.get();
  frame.holder().source = std::move(source);
  frame.ShowOpenedSource(raw->pictureCount);
  return raw;
}

// Builds names "pic0", "pic1" and so on, each picture having the same frame count.
std::vector<FakePicture> NumberedPictures(uint32_t count, uint32_t frames) {
  std::vector<FakePicture> pictures;
  for (uint32_t i = 0; i < count; ++i) pictures.push_back({"pic" + std::to_string(i), frames});
  return pictures;
}

}  // namespace zentrova::apptest
