/*
 * Builds the default accelerator table and moves it in and out of a QSettings store under the
 * group kGroup, one value per decimal command id, with the key in portable text. Loading always
 * starts from the defaults, so its result has exactly the default entries, in the default order.
 */
#include "app/ShortcutKeys.h"

#include <QSettings>

#include "app/CommandIds.h"

namespace zentrova::app {

namespace {
constexpr const char* kGroup = "ShortKeys";
}

std::vector<ShortcutKey> DefaultShortcutKeys() {
  using namespace cmd;
  return {
      {kFindNext, QKeySequence(Qt::Key_F3)},
      {kNextPicture, QKeySequence(Qt::CTRL | Qt::Key_Z)},
      {kNext10Pictures, QKeySequence(Qt::CTRL | Qt::Key_X)},
      {kNext100Pictures, QKeySequence(Qt::CTRL | Qt::Key_C)},
      {kNext10Frames, QKeySequence(Qt::CTRL | Qt::Key_Q)},
      {kNext100Frames, QKeySequence(Qt::CTRL | Qt::Key_E)},
      {kNextFrame, QKeySequence(Qt::CTRL | Qt::Key_A)},
      {kPrevFrame, QKeySequence(Qt::CTRL | Qt::Key_S)},
      {kPrev10Frames, QKeySequence(Qt::CTRL | Qt::Key_W)},
      {kPrev100Frames, QKeySequence(Qt::CTRL | Qt::Key_R)},
      {kPrevPicture, QKeySequence(Qt::CTRL | Qt::Key_D)},
      {kPrev10Pictures, QKeySequence(Qt::CTRL | Qt::Key_F)},
      {kPrev100Pictures, QKeySequence(Qt::CTRL | Qt::Key_G)},
      {kFirstPicture, QKeySequence(Qt::Key_Home)},
      {kLastPicture, QKeySequence(Qt::Key_End)},
      {kFirstFrame, QKeySequence(Qt::CTRL | Qt::Key_Home)},
      {kLastFrame, QKeySequence(Qt::CTRL | Qt::Key_End)},
      // Commands of the desktop shell beyond the classic table.
      {kOpenFile, QKeySequence(Qt::CTRL | Qt::Key_O)},
      {kZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus)},
      {kZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
      {kZoomActual, QKeySequence(Qt::CTRL | Qt::Key_0)},
      {kZoomFit, QKeySequence(Qt::CTRL | Qt::Key_9)},
  };
}

std::vector<ShortcutKey> LoadShortcutKeys(QSettings& store) {
  // The defaults give both the list of commands and each key's fallback. Because only these ids
  // are looked up, stored values under other ids are never read.
  std::vector<ShortcutKey> keys = DefaultShortcutKeys();
  store.beginGroup(QLatin1String(kGroup));
  for (ShortcutKey& entry : keys) {
    const QString name = QString::number(entry.commandId);
    // A command with no stored value keeps its default key. For example, if only "1" is stored,
    // every other entry keeps its key from DefaultShortcutKeys.
    if (store.contains(name)) {
      entry.key = QKeySequence::fromString(store.value(name).toString(), QKeySequence::PortableText);
    }
  }
  store.endGroup();
  return keys;
}

void SaveShortcutKeys(QSettings& store, const std::vector<ShortcutKey>& keys) {
  store.beginGroup(QLatin1String(kGroup));
  // Inside the group, an empty key removes every key of the group, so ids saved earlier but absent
  // from `keys` do not linger.
  store.remove(QString());
  for (const ShortcutKey& entry : keys) {
    // The entry's id becomes the key name and its key is stored as portable text. LoadShortcutKeys
    // reads both back the same way.
    store.setValue(QString::number(entry.commandId), entry.key.toString(QKeySequence::PortableText));
  }
  store.endGroup();
}

}  // namespace zentrova::app
