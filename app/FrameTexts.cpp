/*
 * Builds the window title and the status-bar frame line by filling translated templates with
 * numbers, turning the 0-based picture and frame indices into 1-based ones.
 */
#include "app/FrameTexts.h"

#include "app/TextFormat.h"
#include "ui/Tr.h"

namespace zentrova::app {

QString FrameTitle(const QString& name, uint32_t picture, uint32_t frame, uint32_t frameCount, uint32_t pictureCount) {
  // With an empty name there is no comma, so picture 0 of 5 gives "Zentrova:1/5".
  const QString comma = name.isEmpty() ? QString() : QStringLiteral(",");
  if (frameCount < 2) {
    return FillPlaceholders(ZTr("Zentrova:%s%s%d/%d"),
                            {name, comma, QString::number(uint64_t{picture} + 1), QString::number(pictureCount)});
  }
  return FillPlaceholders(ZTr("Zentrova:%s%s%d(%d/%d)/%d"),
                          {name, comma, QString::number(uint64_t{picture} + 1), QString::number(uint64_t{frame} + 1),
                           QString::number(frameCount), QString::number(pictureCount)});
}

QString FrameStatusText(const BITMAPINFOHEADER& header, double seconds) {
  return FillPlaceholders(ZTr("%d * %d * %d BPP, loaded in %.3lfs"),
                          {QString::number(header.biWidth), QString::number(AbsHeight(header.biHeight)),
                           QString::number(header.biBitCount), QString::number(seconds, 'f', 3)});
}

}  // namespace zentrova::app
