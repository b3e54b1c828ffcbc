// Filling the printf-style placeholders of a translated text. The texts
// keep their classic form ("序号（1-%d）：", "%d * %d * %d BPP, loaded in
// %.3lfs") so translators see the same text; the values are formatted here
// first and put in one after the other, so a translation with a wrong or
// missing placeholder can never read a value of the wrong type.
#pragma once

#include <QString>
#include <QStringList>

namespace zentrova::app {

// Replaces the placeholders of `text` (a '%', optional flags, width,
// precision and length letters, then one of d, i, u, s, f, x) by `values`
// in order; "%%" becomes "%". Placeholders beyond the values are left out.
QString FillPlaceholders(const QString& text, const QStringList& values);

}  // namespace zentrova::app
