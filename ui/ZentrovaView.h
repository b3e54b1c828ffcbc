// CZentrovaView: the picture view on the right of the main window. It shows
// the frame the main window gives it, scrollable, at its natural size (one
// image pixel on one device pixel at zoom 1, also on high-density screens)
// or zoomed, and fills the rest of the window with the background colour,
// or with a checkerboard where transparency is to be seen.
//
// Only the exposed part of the frame is drawn. The view keeps no pixels of
// its own beyond the image it was given for the shown frame.
#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QRegion>
#include <cstdint>

namespace zentrova::ui {

class CZentrovaView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit CZentrovaView(QWidget* parent = nullptr);

  // The colour the view fills with (0x00BBGGRR, owned by the main window);
  // null draws white.
  void SetBackgroundColour(const uint32_t* colour);
  // The frame to show (a null image: nothing), scrolled to the top left.
  void SetFrame(const QImage& image);
  const QImage& frame() const { return image_; }
  // Transparent pixels of the frame, and the area around it, drawn over a
  // checkerboard instead of the plain colour.
  void SetCheckerboard(bool on);
  bool checkerboard() const { return checkerboard_; }

  // Zoom: a factor of the natural size, or "fit to window" (the whole frame
  // visible, as large as the window allows).
  static constexpr double kMinZoom = 1.0 / 16;
  static constexpr double kMaxZoom = 32.0;
  void ZoomIn();
  void ZoomOut();
  void SetZoom(double factor);  // leaves fit-to-window
  void SetFitToWindow(bool fit);
  bool fitToWindow() const { return fit_; }
  double zoom() const;  // the factor in use (computed when fitting)

  // Geometry in viewport coordinates (logical pixels): where the visible
  // part of the frame lies, and the region filled with the background.
  QRect FrameRect() const;
  QRegion BackgroundRegion() const;
  // The size the frame takes at the current zoom, in logical pixels.
  QSize ContentSize() const;

 signals:
  void zoomChanged(double factor);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void UpdateScrollBars();
  void FillBackground(class QPainter& painter, const QRegion& region) const;
  QColor BackgroundColour() const;

  QImage image_;
  const uint32_t* colour_ = nullptr;
  bool checkerboard_ = false;
  bool fit_ = false;
  double zoom_ = 1.0;
};

}  // namespace zentrova::ui
