// The "打开" popup: one command per row of the game table, in popups by
// region, publisher and series as the game list groups them ("大陆 › 金山 ›
// 剑侠情缘系列"), including the "字体" and "PicFormats" popups.
#include <QAction>
#include <QMenu>
#include <map>

#include "app/MainFrame.h"
#include "registry/GameTable.h"

namespace zentrova::app {

namespace {

// "&" would make the next letter a mnemonic: game titles are shown as
// written.
QString MenuText(const char* title) {
  QString text = QString::fromUtf8(title);
  text.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return text;
}

}  // namespace

void CMainFrame::BuildGameMenu(QMenu* openMenu) {
  static const QString kSeparator = QStringLiteral(" › ");
  std::map<QString, QMenu*> popups;  // path prefix -> popup
  for (const GameRow& game : GameRows()) {
    QMenu* parent = openMenu;
    QString prefix;
    const QString path = QString::fromUtf8(game.menuPath);
    if (!path.isEmpty()) {
      for (const QString& segment : path.split(kSeparator)) {
        prefix += kSeparator + segment;
        auto it = popups.find(prefix);
        if (it == popups.end()) {
          QMenu* popup = parent->addMenu(MenuText(segment.toUtf8().constData()));
          popup->setObjectName(segment);
          it = popups.emplace(prefix, popup).first;
        }
        parent = it->second;
      }
    }
    const int id = static_cast<int>(game.commandId);
    auto* action = parent->addAction(MenuText(game.title));
    action->setData(id);
    action->setObjectName(QStringLiteral("command%1").arg(id));
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    gameActions_[id] = action;
  }
}

}  // namespace zentrova::app
