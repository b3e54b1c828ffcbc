/*
 * Paints a QImage inside a scroll area by hand. ContentSize turns the image size into logical
 * pixels from the zoom and the device pixel ratio. UpdateScrollBars sizes the scroll ranges from
 * that, and paintEvent draws only the exposed part of the frame, mapped back to image pixels, then
 * fills the rest with a colour read through a pointer or with a checkerboard. The zoom is either
 * the fixed zoom_ or, while fit_ is set, worked out on each zoom() call from the viewport size.
 * Every change of frame, zoom, fit or size runs UpdateScrollBars before the repaint, because
 * positions come from the scroll bar values.
 */
#include "ui/ZentrovaView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

namespace zentrova::ui {

namespace {

// Zoom steps of "放大" and "缩小" (and Ctrl with the mouse wheel).
constexpr std::array kZoomSteps{1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6, 1.0 / 4, 1.0 / 3, 1.0 / 2, 2.0 / 3, 1.0, 1.5,
                                2.0,      3.0,      4.0,     6.0,     8.0,     12.0,    16.0,    24.0,    32.0};

constexpr int kCheckerSquare = 8;

// Makes a 16×16 white tile with grey top-left and bottom-right quarters. Used as a repeating
// brush, it gives 8-pixel checker squares. It is rebuilt on each checkerboard fill.
QPixmap CheckerTile() {
  QPixmap tile(kCheckerSquare * 2, kCheckerSquare * 2);
  tile.fill(QColor(0xFF, 0xFF, 0xFF));
  QPainter painter(&tile);
  const QColor grey(0xCC, 0xCC, 0xCC);
  painter.fillRect(0, 0, kCheckerSquare, kCheckerSquare, grey);
  painter.fillRect(kCheckerSquare, kCheckerSquare, kCheckerSquare, kCheckerSquare, grey);
  return tile;
}

}  // namespace

CZentrovaView::CZentrovaView(QWidget* parent) : QAbstractScrollArea(parent) {
  // The view paints every pixel itself: no background erase, no flicker.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFrameShape(QFrame::NoFrame);
  // With no image yet, the content is 0×0, so both ranges start at 0.
  UpdateScrollBars();
}

void CZentrovaView::SetBackgroundColour(const uint32_t* colour) {
  // Only the pointer is kept, and it is read again on every paint, so a later change to the colour
  // it points at shows on the next repaint.
  colour_ = colour;
  viewport()->update();
}

void CZentrovaView::SetFrame(const QImage& image) {
  image_ = image;
  UpdateScrollBars();
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

void CZentrovaView::SetCheckerboard(bool on) {
  checkerboard_ = on;
  viewport()->update();
}

double CZentrovaView::zoom() const {
  if (!fit_ || image_.isNull()) return zoom_;
  const double ratio = viewport()->devicePixelRatioF();
  const double w = image_.width() / ratio;
  const double h = image_.height() / ratio;
  // A non-null image of zero width or height would make the division meaningless, so it counts as
  // zoom 1.
  if (w <= 0 || h <= 0) return 1.0;
  // Example: an 800×600 image at ratio 2 is 400×300 logical; in a 200×300 viewport, min(0.5, 1.0)
  // gives 0.5.
  const double factor = std::min(viewport()->width() / w, viewport()->height() / h);
  return std::clamp(factor, kMinZoom, kMaxZoom);
}

void CZentrovaView::SetZoom(double factor) {
  const double clamped = std::clamp(factor, kMinZoom, kMaxZoom);
  // While fitting, the call still goes through even at an equal factor, so that it leaves fit
  // mode.
  if (!fit_ && clamped == zoom_) return;
  fit_ = false;
  zoom_ = clamped;
  UpdateScrollBars();
  viewport()->update();
  emit zoomChanged(zoom());
}

void CZentrovaView::SetFitToWindow(bool fit) {
  if (fit_ == fit) return;
  // Leaving fit mode returns to zoom 1, not to the factor that fit had computed.
  if (!fit) zoom_ = 1.0;
  fit_ = fit;
  UpdateScrollBars();
  viewport()->update();
  emit zoomChanged(zoom());
}

void CZentrovaView::ZoomIn() {
  const double current = zoom();
  for (double step : kZoomSteps) {
    // The small margin keeps a current zoom that equals a step from picking that same step. From
    // 1.0 the next step is 1.5, and from a fitted 0.7 it is 1.0.
    if (step > current * 1.0001) {
      SetZoom(step);
      return;
    }
  }
  SetZoom(kMaxZoom);
}

void CZentrovaView::ZoomOut() {
  const double current = zoom();
  for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it) {
    // Same margin downward: from 1.0 the next step is 2/3, and below 1/16 the zoom clamps to
    // kMinZoom.
    if (*it < current * 0.9999) {
      SetZoom(*it);
      return;
    }
  }
  SetZoom(kMinZoom);
}

QSize CZentrovaView::ContentSize() const {
  if (image_.isNull()) return {0, 0};
  const double scale = zoom() / viewport()->devicePixelRatioF();
  // Example: a 100-pixel-wide image at zoom 1 and ratio 2 takes 50 logical pixels. The minimum of
  // 1 keeps a heavily shrunk frame at least one pixel wide.
  const int w = std::max(1, static_cast<int>(std::lround(image_.width() * scale)));
  const int h = std::max(1, static_cast<int>(std::lround(image_.height() * scale)));
  return {w, h};
}

QRect CZentrovaView::FrameRect() const {
  const QSize content = ContentSize();
  // The frame's top left sits at minus the scroll offsets and is clipped to the viewport.
  const QRect placed(-horizontalScrollBar()->value(), -verticalScrollBar()->value(), content.width(), content.height());
  return placed.intersected(viewport()->rect());
}

QRegion CZentrovaView::BackgroundRegion() const {
  // The frame's visible width and height from the top left; both count as
  // 0 when either is below 1. Everything else of the window is background.
  const QSize content = ContentSize();
  int visibleWidth = content.width() - horizontalScrollBar()->value();
  int visibleHeight = content.height() - verticalScrollBar()->value();
  if (visibleWidth < 1 || visibleHeight < 1) visibleWidth = visibleHeight = 0;
  QRegion region(viewport()->rect());
  // The frame always starts at the viewport's top left, so removing that one rectangle leaves the
  // background. Example: content 300×200 scrolled right by 100 leaves 200×200 to remove.
  if (visibleWidth > 0) region -= QRegion(0, 0, visibleWidth, visibleHeight);
  return region;
}

void CZentrovaView::UpdateScrollBars() {
  const QSize content = ContentSize();
  const QSize area = viewport()->size();
  // Example: content 1000 wide in a 400-wide viewport gives a range of 0 to 600.
  horizontalScrollBar()->setRange(0, std::max(0, content.width() - area.width()));
  verticalScrollBar()->setRange(0, std::max(0, content.height() - area.height()));
  horizontalScrollBar()->setPageStep(std::max(1, area.width()));
  verticalScrollBar()->setPageStep(std::max(1, area.height()));
  horizontalScrollBar()->setSingleStep(20);
  verticalScrollBar()->setSingleStep(20);
}

QColor CZentrovaView::BackgroundColour() const {
  if (colour_ == nullptr) return QColor(Qt::white);
  const uint32_t c = *colour_;
  // The stored layout is 0x00BBGGRR with red in the low byte, so 0x00336699 gives red 0x99, green
  // 0x66, blue 0x33.
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

void CZentrovaView::FillBackground(QPainter& painter, const QRegion& region) const {
  if (region.isEmpty()) return;
  if (checkerboard_) {
    QBrush brush(CheckerTile());
    // The brush origin follows the scroll offset, so the checkerboard moves with the frame instead
    // of staying fixed to the window.
    painter.setBrushOrigin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    for (const QRect& rect : region) painter.fillRect(rect, brush);
  } else {
    const QColor colour = BackgroundColour();
    for (const QRect& rect : region) painter.fillRect(rect, colour);
  }
}

void CZentrovaView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect exposed = event->rect();
  const QRect frameRect = FrameRect().intersected(exposed);
  if (!frameRect.isEmpty()) {
    // The background under the frame is painted only for images with alpha, so that transparent
    // pixels show the colour or checkerboard. Opaque frames cover their area on their own, which
    // the opaque-paint attribute requires.
    if (image_.hasAlphaChannel()) FillBackground(painter, QRegion(frameRect));
    // The exposed part of the frame only: map it back to image pixels.
    const double scale = viewport()->devicePixelRatioF() / zoom();
    const QRectF source((frameRect.x() + horizontalScrollBar()->value()) * scale,
                        (frameRect.y() + verticalScrollBar()->value()) * scale, frameRect.width() * scale,
                        frameRect.height() * scale);
    // Smoothing is used only when shrinking; enlarged frames keep hard pixel edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, zoom() < 1.0);
    painter.drawImage(QRectF(frameRect), image_, source);
  }
  FillBackground(painter, BackgroundRegion().intersected(exposed));
}

void CZentrovaView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
  // In fit mode a resize changes the computed zoom, so listeners are told; a fixed zoom is
  // unaffected.
  if (fit_) emit zoomChanged(zoom());
}

void CZentrovaView::wheelEvent(QWheelEvent* event) {
  // Ctrl with the wheel moves one zoom step per event by the sign of the vertical delta. A purely
  // horizontal delta changes nothing but is still accepted.
  if (event->modifiers() & Qt::ControlModifier) {
    const int delta = event->angleDelta().y();
    if (delta > 0) ZoomIn();
    if (delta < 0) ZoomOut();
    event->accept();
    return;
  }
  if (event->modifiers() & Qt::ShiftModifier) {
    event->ignore();  // not handled: the wheel does nothing with Shift
    return;
  }
  QAbstractScrollArea::wheelEvent(event);
}

// The deltas are ignored because painting reads the scroll values directly, so a full repaint is
// enough.
void CZentrovaView::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace zentrova::ui
