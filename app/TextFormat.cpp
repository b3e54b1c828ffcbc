#include "app/TextFormat.h"

namespace zentrova::app {

QString FillPlaceholders(const QString& text, const QStringList& values) {
  QString out;
  out.reserve(text.size() + 16);
  qsizetype next = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c != QLatin1Char('%')) {
      out += c;
      continue;
    }
    if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%')) {
      out += QLatin1Char('%');
      ++i;
      continue;
    }
    // Skip flags, width, precision and length letters up to the conversion.
    qsizetype j = i + 1;
    while (j < text.size() && QStringLiteral("-+ #0123456789.lhzjt").contains(text.at(j))) ++j;
    if (j < text.size() && QStringLiteral("diusfx").contains(text.at(j))) {
      if (next < values.size()) out += values.at(next);
      ++next;
      i = j;
    } else {
      out += c;  // a lone '%' stays as written
    }
  }
  return out;
}

}  // namespace zentrova::app
