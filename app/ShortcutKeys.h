// The shortcut keys of the main window: the default accelerator table, and
// the user's own keys kept in the per-user store under the group
// "ShortKeys" (one value per command id, in Qt's portable key text).
#pragma once

#include <QKeySequence>
#include <vector>

class QSettings;

namespace zentrova::app {

struct ShortcutKey {
  int commandId = 0;
  QKeySequence key;
};

// The default table, in its order.
std::vector<ShortcutKey> DefaultShortcutKeys();

// The table stored in `store`, or the defaults when nothing was stored.
// Entries of the defaults missing from the store keep their default key;
// stored keys of unknown commands are ignored.
std::vector<ShortcutKey> LoadShortcutKeys(QSettings& store);
// Replaces the stored table.
void SaveShortcutKeys(QSettings& store, const std::vector<ShortcutKey>& keys);

}  // namespace zentrova::app
