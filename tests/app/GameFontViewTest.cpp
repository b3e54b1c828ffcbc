// Game fonts in the main window: a 1-bit glyph shows black ink on white
// paper whether transparency is shown or not (over a white or a dark
// background, on the checkerboard too), a 4-bit glyph set is stepped
// through frame by frame, and every glyph of it is one frame.
#include <QtTest>

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "support/GameFontWriters.h"
#include "tests/app/support/AppTestSupport.h"
#include "ui/LeftView.h"
#include "ui/ZentrovaView.h"

using namespace zentrova;
using namespace zentrova::app;
using namespace zentrova::apptest;

namespace {

constexpr uint32_t kSan5Game = 3514;  // lists "*.16p"
constexpr uint32_t kSan9Game = 3519;  // lists "F_Font.s9"

// Copies a writer's byte vector into the QByteArray form the scratch folder writes.
QByteArray Bytes(const std::vector<uint8_t>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Rebuilt the same way on each call, so the glyph the pixel test expects equals the one written to
// GLYPHS.16P. These are four 16 by 14 patterns that differ by index.
std::vector<testkit::Glyph1Bit> Glyphs() {
  std::vector<testkit::Glyph1Bit> glyphs;
  for (uint32_t i = 0; i < 4; ++i) glyphs.push_back(testkit::PatternGlyph1Bit(16, 14, i));
  return glyphs;
}

}  // namespace

class GameFontViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void GlyphInkIsBlackOnWhiteInEveryView_data();
  void GlyphInkIsBlackOnWhiteInEveryView();
  void GlyphSetsStepFrameByFrame();

 private:
  // A main window with `ini` as its settings, the game opened in the
  // scratch folder and `file` selected.
  bool Open(const QByteArray& ini, uint32_t game, const QString& file);

  std::unique_ptr<ScratchDir> dir_;
  ScriptedPrompts prompts_;
  std::unique_ptr<CMainFrame> frame_;
};

void GameFontViewTest::init() {
  dir_ = std::make_unique<ScratchDir>();
  QVERIFY(dir_->valid());
  dir_->Write("game/GLYPHS.16P", Bytes(testkit::WriteFixedFont1Bit(Glyphs())));
  dir_->Write("game/F_FONT.S9",
              Bytes(testkit::WriteFourBitFont(testkit::FourBitFontKind::kSan9, 1, testkit::FourBitPatternPixel)));
  dir_->Write("game/P_FONT.S9", Bytes(testkit::WriteFontPalette(testkit::SampleFontPalette())));
}

void GameFontViewTest::cleanup() {
  frame_.reset();
  dir_.reset();
}

// The ini is written before the window is created, so the window starts with these view options.
// Returns true only when the file is listed and opens with at least one picture.
bool GameFontViewTest::Open(const QByteArray& ini, uint32_t game, const QString& file) {
  dir_->Write("settings/Zentrova.ini", ini);
  frame_ = MakeMainFrame(dir_->Path("settings"), prompts_);
  if (!frame_->OpenGameInFolder(game, dir_->Path("game"))) return false;
  QTreeWidgetItem* item = frame_->leftView()->FindFileItem(file.toUtf8());
  if (item == nullptr) return false;
  frame_->leftView()->setCurrentItem(item);
  return frame_->pictureCount() > 0;
}

void GameFontViewTest::GlyphInkIsBlackOnWhiteInEveryView_data() {
  QTest::addColumn<QByteArray>("ini");
  QTest::newRow("plain") << QByteArray("[ViewOption]\r\nIsShowTransparency=0\r\n");
  QTest::newRow("transparency over white")
      << QByteArray("[ViewOption]\r\nIsShowTransparency=1\r\nBGColorR=255\r\nBGColorG=255\r\nBGColorB=255\r\n");
  QTest::newRow("transparency over dark blue")
      << QByteArray("[ViewOption]\r\nIsShowTransparency=1\r\nBGColorR=0\r\nBGColorG=0\r\nBGColorB=80\r\n");
  QTest::newRow("checkerboard") << QByteArray("[ViewOption]\r\nIsShowTransparency=1\r\nIsCheckerboard=1\r\n");
}

// Whatever the background and checkerboard settings, each pixel of glyph 2 must be pure black
// where the glyph is set and pure white elsewhere. Neither ink nor paper may turn transparent or
// take on the background colour.
void GameFontViewTest::GlyphInkIsBlackOnWhiteInEveryView() {
  QFETCH(QByteArray, ini);
  QVERIFY(Open(ini, kSan5Game, "GLYPHS.16P"));
  QCOMPARE(frame_->pictureCount(), 4u);
  QVERIFY(frame_->ShowFrame(2, 0));
  const QImage image = frame_->view()->frame();
  QCOMPARE(image.size(), QSize(16, 14));
  const testkit::Glyph1Bit glyph = Glyphs()[2];
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 16; ++x) {
      const QRgb expected = glyph.At(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
      QCOMPARE(image.pixel(x, y), expected);
    }
  }
}

// The font file yields six pictures. Picture 1 holds 256 frames of 24 by 24 at 4 bits per pixel,
// one frame per glyph. Frame 255 of picture 4 is 6 by 12, so frame sizes differ between pictures.
void GameFontViewTest::GlyphSetsStepFrameByFrame() {
  QVERIFY(Open("[ViewOption]\r\nIsShowTransparency=0\r\n", kSan9Game, "F_FONT.S9"));
  QCOMPARE(frame_->pictureCount(), 6u);
  QVERIFY(frame_->ShowFrame(1, 0));
  QCOMPARE(frame_->frameCount(), 256u);
  QCOMPARE(frame_->view()->frame().size(), QSize(24, 24));
  QVERIFY(frame_->ExecuteCommand(cmd::kNextFrame));
  QCOMPARE(frame_->currentFrame(), 1u);
  QCOMPARE(frame_->frameHeader().bmiHeader.biBitCount, uint16_t{4});
  QVERIFY(frame_->ShowFrame(4, 255));
  QCOMPARE(frame_->view()->frame().size(), QSize(6, 12));
}

QTEST_MAIN(GameFontViewTest)
#include "GameFontViewTest.moc"
