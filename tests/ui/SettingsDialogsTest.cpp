// The options, shortcut-key and about dialogs: values shown on opening,
// values taken over on OK, and the shortcut dialog's refusal of an empty
// key.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/DialogTestSupport.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/AccelSetDlg.h"
#include "ui/dialogs/OptionDlg.h"

using zentrova::ui::AboutLinks;
using zentrova::ui::CAboutDlg;
using zentrova::ui::CAccelSetDlg;
using zentrova::ui::COptionDlg;
using zentrova::ui::ShortcutEntry;
using zentrova::ui::ViewExportOptions;
using zentrova::ui::testing::MessageBoxAnswerer;
using zentrova::ui::testing::WhenShown;

// Each slot builds its own dialog from fixed input and then works its widgets directly, found by
// object name, so the dialogs are checked without a running main window.
class SettingsDialogsTest : public QObject {
  Q_OBJECT

 private:
  // Returns a fresh vector on each call, so an edit made by one test never reaches another. The
  // second entry has an empty caption, and the first entry's key is Ctrl+Z.
  static std::vector<ShortcutEntry> SampleShortcuts() {
    return {{10003, QStringLiteral("+1"), QKeySequence(Qt::CTRL | Qt::Key_Z)},
            {10045, QString(), QKeySequence(Qt::Key_F3)},
            {10001, QStringLiteral("Start"), QKeySequence(Qt::Key_Home)}};
  }

 private slots:
  void optionsShowTheCurrentValuesAndReturnTheEditedOnes() {
    ViewExportOptions current;
    current.backgroundColour = 0x00336699;  // red 0x99, green 0x66, blue 0x33
    current.showAlpha = true;
    current.exportFormat = 3;
    current.writeInfo = false;
    current.checkerboard = true;
    COptionDlg dialog(current);
    auto* alpha = dialog.findChild<QCheckBox*>("check1014");
    auto* info = dialog.findChild<QCheckBox*>("check1016");
    auto* format = dialog.findChild<QComboBox*>("combo1017");
    auto* sample = dialog.findChild<QLabel*>("static1018");
    QVERIFY(alpha && info && format && sample);
    QVERIFY(alpha->isChecked());
    QVERIFY(!info->isChecked());
    QCOMPARE(format->count(), 5);
    QCOMPARE(format->currentIndex(), 3);
    QCOMPARE(format->itemText(4), QStringLiteral("4-三国群英传SHP格式"));
    // The sample label reads the stored value with red in the low byte, so 0x00336699 shows as red
    // 0x99, green 0x66, blue 0x33.
    QCOMPARE(sample->palette().color(QPalette::Window), QColor(0x99, 0x66, 0x33));

    // Before any edit, options() gives back exactly the values passed to the constructor.
    ViewExportOptions unchanged = dialog.options();
    QCOMPARE(unchanged.backgroundColour, current.backgroundColour);
    QCOMPARE(unchanged.showAlpha, true);
    QCOMPARE(unchanged.exportFormat, 3);
    QCOMPARE(unchanged.checkerboard, true);

    alpha->setChecked(false);
    info->setChecked(true);
    format->setCurrentIndex(2);
    // options() reads the widgets as they stand when it is called. The edits show up without the
    // dialog being accepted or even shown.
    ViewExportOptions edited = dialog.options();
    QCOMPARE(edited.showAlpha, false);
    QCOMPARE(edited.writeInfo, true);
    QCOMPARE(edited.exportFormat, 2);
    // Changing the other widgets leaves the background colour as it was.
    QCOMPARE(edited.backgroundColour, current.backgroundColour);
  }

  void optionsOutOfRangeFormatShowsTheFirst() {
    ViewExportOptions current;
    current.exportFormat = 9;
    COptionDlg dialog(current);
    // Format 9 lies past the five entries (indexes 0 to 4), so the combo falls back to index 0 and
    // options() reports 0.
    QCOMPARE(dialog.options().exportFormat, 0);
  }

  void colourChooserResultIsStoredAsBgrAndCancelKeepsTheColour() {
    ViewExportOptions current;
    COptionDlg dialog(current);
    auto* button = dialog.findChild<QPushButton*>("button1015");
    QVERIFY(button);
    {
      // Each WhenShown sits in its own block, so the handler that accepts the chooser is separate
      // from the one that rejects it below.
      WhenShown<QColorDialog> chooser([](QColorDialog& colours) {
        colours.setCurrentColor(QColor(0x12, 0x34, 0x56));
        colours.accept();
      });
      button->click();
      QVERIFY(chooser.seen());
    }
    // The chooser returned red 0x12, green 0x34, blue 0x56. Stored as 0x00BBGGRR, that becomes
    // 0x00563412.
    QCOMPARE(dialog.options().backgroundColour, 0x00563412u);
    QCOMPARE(dialog.findChild<QLabel*>("static1018")->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
    {
      WhenShown<QColorDialog> chooser([](QColorDialog& colours) {
        colours.setCurrentColor(QColor(0, 0, 0));
        colours.reject();
      });
      button->click();
      QVERIFY(chooser.seen());
    }
    // The rejected chooser's black is not taken over, so the colour from the accepted choice
    // stays.
    QCOMPARE(dialog.options().backgroundColour, 0x00563412u);
  }

  void shortcutListNamesEntriesAndShowsTheSelectedKey() {
    CAccelSetDlg dialog(SampleShortcuts());
    auto* list = dialog.findChild<QComboBox*>("combo1009");
    auto* key = dialog.findChild<QKeySequenceEdit*>("edit1001");
    QVERIFY(list && key);
    QCOMPARE(list->count(), 3);
    // Entry 0 is selected at the start, and the key field already shows its key.
    QCOMPARE(list->currentIndex(), 0);
    QCOMPARE(list->itemText(0), QStringLiteral("+1"));
    QCOMPARE(list->itemText(1), QStringLiteral("10045"));  // no caption: the command number
    QCOMPARE(key->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    list->setCurrentIndex(2);
    // Selecting another entry loads that entry's key into the field.
    QCOMPARE(key->keySequence(), QKeySequence(Qt::Key_Home));
  }

  void shortcutSetStoresTheCapturedKeyOnTheSelectedEntryOnly() {
    CAccelSetDlg dialog(SampleShortcuts());
    auto* list = dialog.findChild<QComboBox*>("combo1009");
    auto* key = dialog.findChild<QKeySequenceEdit*>("edit1001");
    auto* set = dialog.findChild<QPushButton*>("button1011");
    QVERIFY(list && key && set);
    list->setCurrentIndex(1);
    // The field is cleared first so that the captured sequence holds only Ctrl+Shift+K. Only its
    // first combination is compared.
    key->clear();
    QTest::keyClick(key, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(key->keySequence()[0].toCombined(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)[0].toCombined());
    // The answerer records every message box shown while it lives. An empty list means Set raised
    // no warning.
    MessageBoxAnswerer boxes;
    set->click();
    QVERIFY(boxes.texts().isEmpty());
    const std::vector<ShortcutEntry>& entries = dialog.entries();
    QCOMPARE(entries[1].key, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
    // The command id and the other two entries are unchanged: only the selected entry's key is
    // replaced.
    QCOMPARE(entries[1].commandId, 10045);
    QCOMPARE(entries[0].key, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(entries[2].key, QKeySequence(Qt::Key_Home));
    // Only one combination is kept even when the field captured a chord.
    key->setKeySequence(QKeySequence(QStringLiteral("Ctrl+M, Ctrl+N")));
    set->click();
    // The chord "Ctrl+M, Ctrl+N" is cut down to its first combination, Ctrl+M.
    QCOMPARE(dialog.entries()[1].key, QKeySequence(Qt::CTRL | Qt::Key_M));
  }

  void shortcutSetWithAnEmptyFieldWarnsAndKeepsTheOldKey() {
    CAccelSetDlg dialog(SampleShortcuts());
    auto* key = dialog.findChild<QKeySequenceEdit*>("edit1001");
    auto* set = dialog.findChild<QPushButton*>("button1011");
    key->clear();
    MessageBoxAnswerer boxes;
    set->click();
    // An empty field gives exactly one warning box with this text.
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("无效的快捷键!")});
    QCOMPARE(boxes.icons().value(0), QMessageBox::Warning);
    // The refused Set leaves entry 0 with its old Ctrl+Z.
    QCOMPARE(dialog.entries()[0].key, QKeySequence(Qt::CTRL | Qt::Key_Z));
  }

  void shortcutCancelRejectsAndOkAccepts() {
    // button2 is expected to reject and button1 to accept. Both are clicked after Set has stored
    // F5, so storing a key does not end the dialog by itself.
    for (const char* button : {"button2", "button1"}) {
      CAccelSetDlg dialog(SampleShortcuts());
      // A zero-delay timer fires inside exec()'s event loop, so the clicks happen while the dialog
      // is modal.
      QTimer::singleShot(0, &dialog, [&dialog, button] {
        dialog.findChild<QKeySequenceEdit*>("edit1001")->setKeySequence(QKeySequence(Qt::Key_F5));
        dialog.findChild<QPushButton*>("button1011")->click();
        dialog.findChild<QPushButton*>(button)->click();
      });
      int result = dialog.exec();
      QCOMPARE(result, QByteArray(button) == "button1" ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
  }

  void aboutShowsTitleAuthorAndTheFourLinks() {
    AboutLinks links{QStringLiteral("https://example.org/download"), QStringLiteral("https://blog.example.org/post/7"),
                     QStringLiteral("https://forum.example.org/thread/42"), QStringLiteral("author@example.org")};
    CAboutDlg dialog(links);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("关于 Zentrova"));
    QCOMPARE(dialog.findChild<QLabel*>("static1000")->text(),
             QStringLiteral("Zentrova 3.0 beta (Build 719) by Ostrel"));
    QString all;
    // All label texts are joined, so the checks do not depend on which label holds which link.
    for (QLabel* label : dialog.findChildren<QLabel*>()) all += label->text() + QLatin1Char('\n');
    QVERIFY(all.contains(QStringLiteral("Created by Ostrel")));
    QVERIFY(all.contains(QStringLiteral("href=\"https://example.org/download\"")));
    QVERIFY(all.contains(QStringLiteral("href=\"https://blog.example.org/post/7\"")));
    // The blog link's visible text is the site root, while its href keeps the full post path.
    QVERIFY(all.contains(QStringLiteral(">https://blog.example.org/<")));
    QVERIFY(all.contains(QStringLiteral("href=\"https://forum.example.org/thread/42\"")));
    // The e-mail address is given a mailto: prefix in its href.
    QVERIFY(all.contains(QStringLiteral("href=\"mailto:author@example.org\"")));
    auto* ok = dialog.findChild<QPushButton*>("button1");
    QCOMPARE(ok->text(), QStringLiteral("确定"));
  }
};

QTEST_MAIN(SettingsDialogsTest)
#include "SettingsDialogsTest.moc"
