// ZTr: every visible text of the desktop program goes through this one
// function. The built-in texts are simplified Chinese; the language packs
// (Zentrova_zh_TW.qm, Zentrova_en.qm) translate them in the context
// "Zentrova". Always pass a string literal written on one line, so the
// texts can be collected from the sources by a regular expression.
#pragma once

#include <QCoreApplication>
#include <QString>

inline QString ZTr(const char* text) { return QCoreApplication::translate("Zentrova", text); }
