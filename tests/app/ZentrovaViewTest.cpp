// The picture view: where the frame and the background strips go, scrolling
// and zoom, the conversion of frames of every depth into images, and how
// the alpha of a frame is shown (blended over the background colour, kept
// for the checkerboard, or ignored).
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

#include "app/CommandIds.h"
#include "app/FrameImage.h"
#include "app/MainFrame.h"
#include "tests/app/support/AppTestSupport.h"
#include "ui/ZentrovaView.h"

using namespace zentrova;
using namespace zentrova::app;
using namespace zentrova::apptest;
using zentrova::ui::CZentrovaView;

namespace {

// Builds an opaque RGB32 image filled with one colour, used as a frame of a known size.
QImage Solid(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Sends a wheel event at viewport point (10, 10), with the vertical angle delta in delta; 120 is
// one notch and negative values turn the wheel down. sendEvent delivers it at once, so the scroll
// bars and zoom can be checked on the next line.
void SendWheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers) {
  const QPointF position(10, 10);
  QWheelEvent event(position, target->mapToGlobal(position), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target, &event);
}

// Sets only the width, height and bit count, then lets ComputeImageSize complete the header from
// them. A negative height makes the frame top-down.
FrameHeader Header(int width, int height, uint16_t bits) {
  FrameHeader header;
  header.bmiHeader.biWidth = width;
  header.bmiHeader.biHeight = height;
  header.bmiHeader.biBitCount = bits;
  ComputeImageSize(header);
  return header;
}

}  // namespace

class ZentrovaViewTest : public QObject {
  Q_OBJECT

 private slots:
  void StripsRightAndBelowTheFrame();
  void NoStripRightWhenScrolledToTheEnd();
  void NewFrameScrollsToOrigin();
  void WheelScrollsZoomsOrIsIgnored();
  void FitToWindowShowsWholeFrame();
  void FramesOfEveryDepthBecomeImages();
  void AlphaShownAsConfigured_data();
  void AlphaShownAsConfigured();
};

// The view keeps the colour's address, not its value. That is why the test can change the variable
// later and see the new colour on the next grab.
void ZentrovaViewTest::StripsRightAndBelowTheFrame() {
  // The colour keeps red in the low byte, which is why the strips are expected as qRgb(0x99, 0x66,
  // 0x33).
  uint32_t colour = 0x00336699;  // red 0x99, green 0x66, blue 0x33
  CZentrovaView view;
  view.SetBackgroundColour(&colour);
  view.resize(800, 600);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  view.SetFrame(Solid(640, 480, qRgb(255, 0, 0)));
  QCOMPARE(view.viewport()->size(), QSize(800, 600));
  QCOMPARE(view.FrameRect(), QRect(0, 0, 640, 480));
  // The 800x600 viewport minus the 640x480 frame at the origin leaves a 160-pixel strip on the
  // right (full height) and a 120-pixel strip below.
  const QRegion expected = QRegion(0, 0, 800, 600) - QRegion(0, 0, 640, 480);
  QCOMPARE(view.BackgroundRegion(), expected);
  QVERIFY(view.BackgroundRegion().contains(QRect(640, 0, 160, 600)));  // the 160-pixel strip
  QVERIFY(view.BackgroundRegion().contains(QRect(0, 480, 800, 120)));  // the 120-pixel strip

  const QImage shot = view.viewport()->grab().toImage();
  const qreal ratio = shot.devicePixelRatio();
  // grab returns physical pixels, so logical coordinates are scaled by the device pixel ratio
  // before reading a pixel.
  auto at = [&](int x, int y) { return shot.pixel(int(x * ratio), int(y * ratio)); };
  QCOMPARE(at(10, 10), qRgb(255, 0, 0));
  QCOMPARE(at(639, 479), qRgb(255, 0, 0));
  QCOMPARE(at(640, 10), qRgb(0x99, 0x66, 0x33));
  QCOMPARE(at(10, 480), qRgb(0x99, 0x66, 0x33));
  QCOMPARE(at(799, 599), qRgb(0x99, 0x66, 0x33));

  // The strips follow the colour at once; without a colour they are white.
  colour = 0x00000000;
  QCOMPARE(view.viewport()->grab().toImage().pixel(int(700 * ratio), 10), qRgb(0, 0, 0));
  view.SetBackgroundColour(nullptr);
  QCOMPARE(view.viewport()->grab().toImage().pixel(int(700 * ratio), 10), qRgb(255, 255, 255));

  // Without a frame everything is background.
  view.SetFrame(QImage());
  // With a null image, the whole viewport counts as background.
  QCOMPARE(view.BackgroundRegion(), QRegion(view.viewport()->rect()));
}

// A 2000-pixel frame scrolls horizontally. Scrolled to the end, FrameRect in viewport coordinates
// fills the whole width, so only the strip below row 480 remains.
void ZentrovaViewTest::NoStripRightWhenScrolledToTheEnd() {
  CZentrovaView view;
  view.resize(800, 600);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  view.SetFrame(Solid(2000, 480, qRgb(0, 255, 0)));
  // The viewport size is read rather than assumed, because scroll bars can take space from the
  // 800x600 view.
  const QSize area = view.viewport()->size();
  QCOMPARE(view.horizontalScrollBar()->maximum(), 2000 - area.width());
  view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
  QCOMPARE(view.FrameRect(), QRect(0, 0, area.width(), 480));
  QCOMPARE(view.BackgroundRegion(), QRegion(0, 480, area.width(), area.height() - 480));
}

// Setting a new frame resets both scroll bars to 0, even when the new frame is large enough to
// stay scrolled.
void ZentrovaViewTest::NewFrameScrollsToOrigin() {
  CZentrovaView view;
  view.resize(300, 200);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  view.SetFrame(Solid(1000, 1000, qRgb(1, 2, 3)));
  view.horizontalScrollBar()->setValue(300);
  view.verticalScrollBar()->setValue(400);
  view.SetFrame(Solid(900, 900, qRgb(4, 5, 6)));
  QCOMPARE(view.horizontalScrollBar()->value(), 0);
  QCOMPARE(view.verticalScrollBar()->value(), 0);
}

// A plain wheel turn scrolls down. Shift with the wheel must neither move the vertical bar nor
// zoom. Ctrl with the wheel zooms by a factor of 1.5 per notch: 1.0 becomes 1.5 and content
// 1500x1500, and two notches back give 1.0 and then 2/3. Repeated ZoomOut stops at kMinZoom.
void ZentrovaViewTest::WheelScrollsZoomsOrIsIgnored() {
  CZentrovaView view;
  view.resize(300, 200);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  view.SetFrame(Solid(1000, 1000, qRgb(1, 2, 3)));
  SendWheel(view.viewport(), -120, Qt::NoModifier);
  QVERIFY(view.verticalScrollBar()->value() > 0);
  const int scrolled = view.verticalScrollBar()->value();
  SendWheel(view.viewport(), -120, Qt::ShiftModifier);
  QCOMPARE(view.verticalScrollBar()->value(), scrolled);
  QCOMPARE(view.zoom(), 1.0);
  SendWheel(view.viewport(), 120, Qt::ControlModifier);
  QCOMPARE(view.zoom(), 1.5);
  QCOMPARE(view.ContentSize(), QSize(1500, 1500));
  SendWheel(view.viewport(), -120, Qt::ControlModifier);
  SendWheel(view.viewport(), -120, Qt::ControlModifier);
  QCOMPARE(view.zoom(), 2.0 / 3);
  for (int i = 0; i < 40; ++i) view.ZoomOut();
  QCOMPARE(view.zoom(), CZentrovaView::kMinZoom);
}

// Fit to window scales by the smaller ratio, min(800/2000, 600/480) = 0.4, giving 800x192 and no
// horizontal scrolling. The frame's right edge near x 790 is therefore visible. Any explicit
// SetZoom turns fitting off again.
void ZentrovaViewTest::FitToWindowShowsWholeFrame() {
  CZentrovaView view;
  view.resize(800, 600);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  view.SetFrame(Solid(2000, 480, qRgb(0, 0, 255)));
  view.SetFitToWindow(true);
  QCOMPARE(view.zoom(), 0.4);
  QCOMPARE(view.ContentSize(), QSize(800, 192));
  QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
  const QImage shot = view.viewport()->grab().toImage();
  QCOMPARE(shot.pixel(int(790 * shot.devicePixelRatio()), int(100 * shot.devicePixelRatio())), qRgb(0, 0, 255));
  view.SetZoom(1.0);
  QVERIFY(!view.fitToWindow());
  QCOMPARE(view.ContentSize(), QSize(2000, 480));
}

// Bottom-up 8-bit frame, 3 pixels wide with rows padded to 4 bytes. The first row in memory (index
// 1) is the bottom row. Palette entries are stored blue, green, red, so {0x10, 0x20, 0x30} reads
// as qRgb(0x30, 0x20, 0x10).
void ZentrovaViewTest::FramesOfEveryDepthBecomeImages() {
  // 8 bits, bottom-up, 3 x 2 (rows padded to 4 bytes); palette alpha 0
  // everywhere means opaque.
  {
    FrameHeader header = Header(3, 2, 8);
    header.bmiColors[1] = {0x10, 0x20, 0x30, 0};
    header.bmiColors[2] = {0x40, 0x50, 0x60, 0};
    const uint8_t pixels[] = {1, 1, 1, 0, 2, 2, 2, 0};
    const QImage image = FrameToImage(header, pixels, true);
    QCOMPARE(image.size(), QSize(3, 2));
    QCOMPARE(image.pixel(0, 0), qRgb(0x60, 0x50, 0x40));  // top row is last in memory
    QCOMPARE(image.pixel(2, 1), qRgb(0x30, 0x20, 0x10));
    QVERIFY(!image.hasAlphaChannel());
  }
  // 16 bits 5-5-5 top-down.
  {
    FrameHeader header = Header(2, -1, 16);
    // Little-endian 0x7C00 sets all five red bits and 0x001F all five blue bits, and each 31 is
    // expected to scale to 255.
    const uint8_t pixels[] = {0x00, 0x7C, 0x1F, 0x00};  // pure red, pure blue
    const QImage image = FrameToImage(header, pixels, false);
    QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 255));
  }
  // 16 bits with 5-6-5 bit fields.
  {
    FrameHeader header = Header(1, 1, 16);
    header.bmiHeader.biCompression = BI_BITFIELDS;
    header.SetMasks(0xF800, 0x07E0, 0x001F);
    // Bytes E0 07 form 0x07E0, exactly the green mask, so green is 255 and the other channels are
    // 0.
    const uint8_t pixels[] = {0xE0, 0x07, 0, 0};  // pure green
    QCOMPARE(FrameToImage(header, pixels, false).pixel(0, 0), qRgb(0, 255, 0));
  }
  // 32 bits: the alpha byte is ignored unless kept.
  {
    FrameHeader header = Header(1, 1, 32);
    // Bytes are blue, green, red, alpha. With the last argument false the alpha 0 is dropped and
    // the pixel is opaque; with true it is kept.
    const uint8_t pixels[] = {0x11, 0x22, 0x33, 0x00};
    QCOMPARE(FrameToImage(header, pixels, false).pixel(0, 0), qRgb(0x33, 0x22, 0x11));
    QCOMPARE(FrameToImage(header, pixels, true).pixel(0, 0), qRgba(0x33, 0x22, 0x11, 0));
  }
  // 1 and 4 bits.
  {
    // In 1-bit rows the highest bit is the leftmost pixel: bit 7 of byte 0 is pixel 0 (palette 1,
    // white), the next bit is pixel 1 (black), and bit 7 of byte 1 is pixel 8. In 4-bit rows the
    // high nibble comes first, so 0x03 makes pixel 1 palette entry 3, whose last byte 0xFF is red.
    FrameHeader header = Header(9, 1, 1);
    header.bmiColors[1] = {0xFF, 0xFF, 0xFF, 0};
    const uint8_t pixels[] = {0x80, 0x80, 0, 0};
    const QImage image = FrameToImage(header, pixels, false);
    QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(1, 0), qRgb(0, 0, 0));
    QCOMPARE(image.pixel(8, 0), qRgb(255, 255, 255));
    FrameHeader nibbles = Header(2, 1, 4);
    nibbles.bmiColors[3] = {0, 0, 0xFF, 0};
    const uint8_t pair[] = {0x03, 0, 0, 0};
    QCOMPARE(FrameToImage(nibbles, pair, false).pixel(1, 0), qRgb(255, 0, 0));
  }
  // Refused: no pixels, compressed streams, broken headers.
  {
    // A null pixel pointer, a BI_PNG stream and a bit count of 7 are each expected to give a null
    // image.
    FrameHeader header = Header(4, 4, 24);
    QVERIFY(FrameToImage(header, nullptr, false).isNull());
    const uint8_t pixels[64] = {};
    header.bmiHeader.biCompression = BI_PNG;
    QVERIFY(FrameToImage(header, pixels, false).isNull());
    FrameHeader odd = Header(4, 4, 7);
    QVERIFY(FrameToImage(odd, pixels, false).isNull());
  }
}

// The fake source's 32-bit frames have alpha 0 everywhere. Blending them over the background
// therefore yields the background colour exactly, which the settings set as R 153, G 102, B 51.
// The checkerboard keeps the raw colour with alpha 0, and with alpha display off the raw colour
// stays opaque.
void ZentrovaViewTest::AlphaShownAsConfigured_data() {
  QTest::addColumn<bool>("alphaFrames");
  QTest::addColumn<bool>("showAlpha");
  QTest::addColumn<bool>("checkerboard");
  QTest::addColumn<QRgb>("expected");
  const QRgb raw = FakePictureSource::FrameColour(0, 0);
  const QRgb background = qRgb(0x99, 0x66, 0x33);
  QTest::newRow("32 bits, alpha shown: background") << true << true << false << background;
  QTest::newRow("32 bits, alpha not shown: raw colour") << true << false << false << raw;
  QTest::newRow("24 bits are never blended") << false << true << false << raw;
  QTest::newRow("checkerboard keeps the alpha") << true << true << true << qRgba(qRed(raw), qGreen(raw), qBlue(raw), 0);
  QTest::newRow("checkerboard without alpha display") << true << false << true << raw;
}

void ZentrovaViewTest::AlphaShownAsConfigured() {
  QFETCH(bool, alphaFrames);
  QFETCH(bool, showAlpha);
  QFETCH(bool, checkerboard);
  ScratchDir dir;
  ScriptedPrompts prompts;
  dir.Write("Zentrova.ini", QStringLiteral("[ViewOption]\nIsShowTransparency=%1\nBGColorR=153\nBGColorG=102\n"
                                           "BGColorB=51\nIsCheckerboard=%2\n")
                                .arg(showAlpha ? 1 : 0)
                                .arg(checkerboard ? 1 : 0)
                                .toUtf8());
  // The frame reads its settings from the scratch folder, so the ini written above sets alpha
  // display, colour and checkerboard.
  std::unique_ptr<CMainFrame> frame = MakeMainFrame(dir.path(), prompts);
  QCOMPARE(frame->view()->checkerboard(), checkerboard);
  // Installs one picture "a" with one frame, and the frame is expected to show it immediately.
  InstallFakeSource(*frame, {{"a", 1}}, alphaFrames);
  QVERIFY(frame->frameShown());
  QTEST(frame->view()->frame().pixel(3, 2), "expected");
  // Fake frames are 8 by 4, and status pane 2 starts with their size and depth, so 32 or 24 shows
  // which depth was loaded.
  QCOMPARE(frame->StatusPaneText(2).startsWith(alphaFrames ? "8 * 4 * 32 BPP" : "8 * 4 * 24 BPP"), true);
}

QTEST_MAIN(ZentrovaViewTest)
#include "ZentrovaViewTest.moc"
