// Shared helpers of the desktop program's Qt tests: a scratch folder with
// files written by the test (BMP images written byte by byte, ZIP archives
// through the test ZIP writer), scripted answers in place of the dialogs,
// a main window with its settings in the scratch folder, and a picture
// source whose pictures, frames and names the test chooses.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MainFrame.h"
#include "app/UserPrompts.h"
#include "picture/GamePic.h"

namespace zentrova::apptest {

// --- Files ----------------------------------------------------------------

// A fresh folder removed with its contents at the end of the test.
class ScratchDir {
 public:
  ScratchDir();
  bool valid() const { return dir_.isValid(); }
  QString path() const { return dir_.path(); }
  QString Path(const QString& relative) const;
  // Writes bytes into a file (folders are created); returns its path.
  QString Write(const QString& relative, const QByteArray& bytes) const;
  QByteArray Read(const QString& relative) const;
  bool Exists(const QString& relative) const;

 private:
  QTemporaryDir dir_;
};

// The colour of pixel (x, y) of a test picture, alpha included.
using PixelFunction = std::function<QRgb(int x, int y)>;

// A bottom-up BMP file of 8 (grey palette: the pixel's red), 24 or 32 bits
// (B, G, R, A) per pixel.
QByteArray MakeBmp(int width, int height, int bitCount, const PixelFunction& pixel);
// A one-colour picture.
QByteArray MakeSolidBmp(int width, int height, int bitCount, QRgb colour);

// A ZIP archive of stored entries (name, data).
QByteArray MakeZip(const std::vector<std::pair<std::string, QByteArray>>& entries);

// --- Scripted prompts -----------------------------------------------------

// Records every message; answers come from queues filled by the test (an
// empty queue gives "cancelled").
class ScriptedPrompts : public app::UserPrompts {
 public:
  struct Message {
    QString caption, text;
  };
  std::vector<Message> messages;
  int questions = 0;                  // Yes/No/Cancel questions asked
  std::deque<Answer> answers;         // for AskYesNoCancel
  std::deque<QString> folders;        // game folders and output folders
  std::deque<app::FileChoice> files;  // open and save dialogs
  std::deque<std::optional<uint32_t>> gotoAnswers;
  std::optional<ui::FindSettings> findAnswer;  // null: the find dialog is cancelled
  std::optional<ui::AdvancedExportValues> advancedAnswer;
  std::optional<std::vector<MultiExportEntry>> multiAnswer;
  std::optional<ui::ViewExportOptions> optionsAnswer;
  std::function<void(std::vector<ui::ShortcutEntry>&)> editShortcuts;  // null: cancelled
  std::vector<std::vector<app::FileFilter>> fileFilters;               // filters of each file dialog
  std::vector<int> preselectedFilters;
  std::vector<uint32_t> gotoMaximums;
  int jobsRun = 0;
  uint32_t lastJobTotal = 0;
  int aboutShown = 0;

  void Warn(QWidget*, const QString& caption, const QString& text) override;
  Answer AskYesNoCancel(QWidget*, const QString& caption, const QString& text) override;
  QString ChooseGameFolder(QWidget*, const QString&, const QString&) override;
  QString ChooseOutputFolder(QWidget*, QString* lastFolder) override;
  app::FileChoice ChooseOpenFile(QWidget*, const QString&, const std::vector<app::FileFilter>& filters,
                                 int selectedFilter) override;
  app::FileChoice ChooseSaveFile(QWidget*, const QString&, const std::vector<app::FileFilter>& filters,
                                 int selectedFilter, const QString&) override;
  bool RunFind(QWidget*, ui::FindSettings& settings) override;
  std::optional<uint32_t> RunGoto(QWidget*, uint32_t maximum, uint32_t current) override;
  bool RunAdvancedExport(QWidget*, ui::AdvancedExportValues& values) override;
  std::optional<std::vector<MultiExportEntry>> RunMultiSelect(QWidget*, const QTreeWidget&) override;
  bool RunOptions(QWidget*, ui::ViewExportOptions& options) override;
  bool RunShortcutKeys(QWidget*, std::vector<ui::ShortcutEntry>& entries) override;
  void RunAbout(QWidget*, const ui::AboutLinks&) override;
  bool RunPackageDialog(QWidget*, CFileBase&, bool, QString*) override;
  // Runs the job to its end on a job runner, without a dialog.
  int RunJob(QWidget*, ProcessFunBase& job) override;

  QStringList MessageTexts() const;
};

// A main window whose settings live in `settingsFolder`.
std::unique_ptr<app::CMainFrame> MakeMainFrame(const QString& settingsFolder, ScriptedPrompts& prompts);

// --- A picture source chosen by the test ----------------------------------

struct FakePicture {
  std::string name;
  uint32_t frames = 1;
};

// Pictures of 8 x 4 pixels at 24 bits (or 32 bits with alpha 0 when
// `alphaFrames`); every frame a colour of its own. Supports imports: the
// writes are recorded instead of going into a file.
class FakePictureSource : public CGamePic {
 public:
  explicit FakePictureSource(std::vector<FakePicture> pictures, bool alphaFrames = false);

  static constexpr int kWidth = 8;
  static constexpr int kHeight = 4;
  // The colour of a frame (opaque).
  static QRgb FrameColour(uint32_t picture, int32_t frame);

  PixelBuffer LoadPicture(uint32_t picture, int32_t frame) override;
  uint32_t GetFrameCount(uint32_t picture) override;
  int GetPictureName(uint32_t picture, int32_t frame, std::string& name) override;
  bool SupportsImport() override { return importable; }
  bool CanImport(uint32_t picture, int32_t frame) override { return canImport && CGamePic::CanImport(picture, frame); }
  bool WriteImport(const uint8_t* pixels, const FrameHeader& header, const ImportEntry& entry) override;

  bool importable = true;
  bool canImport = true;
  bool failWrites = false;
  std::vector<std::pair<int32_t, int32_t>> written;  // (picture, frame) of each write
  // Also receives each write; for tests that outlive the source.
  std::vector<std::pair<int32_t, int32_t>>* writeLog = nullptr;

 private:
  std::vector<FakePicture> pictures_;
  bool alphaFrames_;
};

// Puts the source into the window's picture holder and shows picture 0.
FakePictureSource* InstallFakeSource(app::CMainFrame& frame, std::vector<FakePicture> pictures,
                                     bool alphaFrames = false);
// `count` pictures named "pic<N>" with one frame each.
std::vector<FakePicture> NumberedPictures(uint32_t count, uint32_t frames = 1);

}  // namespace zentrova::apptest
