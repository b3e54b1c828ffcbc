// The find, go-to and advanced-export dialogs: what they show on opening,
// what OK writes back, and the range checks that keep a dialog open.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "ui/DialogTestSupport.h"
#include "ui/dialogs/FindDlg.h"
#include "ui/dialogs/OutputDlg.h"
#include "ui/dialogs/ViewGoto.h"

using zentrova::ui::AdvancedExportValues;
using zentrova::ui::CFindDlg;
using zentrova::ui::COutputDlg;
using zentrova::ui::CViewGoto;
using zentrova::ui::FindSettings;
using zentrova::ui::testing::MessageBoxAnswerer;

class InputDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // The settings ask for both regex and fuzzy, and the dialog opens with the fuzzy box disabled.
  // Clicking the regex box twice shows that the enabling follows that box in both directions, not
  // only on opening.
  void findRegexBoxDisablesTheFuzzyBox() {
    FindSettings settings;
    settings.pattern = QStringLiteral("hero");
    settings.regex = true;
    settings.fuzzy = true;
    CFindDlg dialog(settings);
    auto* fuzzy = dialog.findChild<QCheckBox*>("check1003");
    auto* regex = dialog.findChild<QCheckBox*>("check1004");
    auto* pattern = dialog.findChild<QLineEdit*>("edit1001");
    // All four widgets are checked for existence before any is used. check1005 is only required to
    // exist here; the write-back test below sets it.
    QVERIFY(fuzzy && regex && pattern && dialog.findChild<QCheckBox*>("check1005"));
    QVERIFY(!fuzzy->isEnabled());
    regex->click();
    QVERIFY(fuzzy->isEnabled());
    regex->click();
    QVERIFY(!fuzzy->isEnabled());
    // The pattern taken from the settings opens preselected, so typing replaces it.
    QCOMPARE(pattern->selectedText(), QStringLiteral("hero"));
  }

  void findPatternHasTheFocusWhenShown() {
    FindSettings settings;
    settings.pattern = QStringLiteral("abc");
    CFindDlg dialog(settings);
    dialog.show();
    // Focus can only be compared once the window is active, so the test waits for that first.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.findChild<QLineEdit*>("edit1001"));
  }

  void findOkWritesBackAndCancelDoesNot() {
    // The same edits run twice: first closing with button2, then with button1. The two outcomes
    // therefore differ only in the button pressed.
    for (bool ok : {false, true}) {
      FindSettings settings;
      CFindDlg dialog(settings);
      dialog.findChild<QLineEdit*>("edit1001")->setText(QStringLiteral("ab"));
      dialog.findChild<QCheckBox*>("check1003")->setChecked(true);
      dialog.findChild<QCheckBox*>("check1005")->setChecked(true);
      // Clicking the button ends the dialog without exec, and result() still records the outcome.
      dialog.findChild<QPushButton*>(ok ? "button1" : "button2")->click();
      QCOMPARE(dialog.result(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
      // On cancel every compared field keeps its untouched value: an empty pattern and false
      // flags. On OK they take the edits. The regex box is never touched, so it is false in both
      // passes.
      QCOMPARE(settings.pattern, ok ? QStringLiteral("ab") : QString());
      QCOMPARE(settings.fuzzy, ok);
      QCOMPARE(settings.caseSensitive, ok);
      QCOMPARE(settings.regex, false);
    }
  }

  void gotoShowsTheRangeAndTheCurrentNumberSelected() {
    // The arguments are the maximum (25) and the current number (7). The label shows the range
    // from 1 to the maximum, and the edit starts with the current number selected.
    CViewGoto dialog(25, 7);
    QCOMPARE(dialog.findChild<QLabel*>("static1002")->text(), QStringLiteral("序号（1-25）："));
    auto* edit = dialog.findChild<QLineEdit*>("edit1001");
    QCOMPARE(edit->text(), QStringLiteral("7"));
    QCOMPARE(edit->selectedText(), QStringLiteral("7"));
    // Digits only: letters and signs are not taken.
    edit->clear();
    // The characters are typed one at a time. Only "12" remains, so the letter and the minus sign
    // are dropped one by one instead of the whole input being refused.
    QTest::keyClicks(edit, QStringLiteral("1a-2"));
    QCOMPARE(edit->text(), QStringLiteral("12"));
  }

  // Rows for a maximum of 25: zero, 26, an overlong number and empty text are refused. The bounds
  // 1 and 25 and a zero-padded 3 are accepted.
  void gotoRangeCheckKeepsTheDialogOpen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("above the maximum") << "26" << false;
    // Eleven digits exceed 4294967295, the largest 32-bit value. A parse that wrapped or truncated
    // could land inside 1..25, and this row demands a refusal instead.
    QTest::newRow("far above, more than 32 bits") << "99999999999" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("first") << "1" << true;
    QTest::newRow("last") << "25" << true;
    // "0003" reads as 3, inside 1..25. The last check compares number() with text.toUInt(), which
    // is 3.
    QTest::newRow("leading zeros") << "0003" << true;
  }

  void gotoRangeCheckKeepsTheDialogOpen() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    CViewGoto dialog(25, 1);
    dialog.findChild<QLineEdit*>("edit1001")->setText(text);
    // The answerer must exist before exec so that its timer polls during the modal loop. It closes
    // the refusal box and records its text.
    MessageBoxAnswerer boxes;
    // The click has to happen inside exec's event loop, so it is queued with a zero delay on the
    // dialog. It runs once exec has started.
    QTimer::singleShot(0, &dialog, [&dialog] {
      dialog.findChild<QPushButton*>("button1")->click();
      // A refused number leaves the dialog open: end it here.
      if (dialog.isVisible()) dialog.reject();
    });
    int result = dialog.exec();
    QCOMPARE(result, accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    // Each refusal shows exactly one box; an accepted number shows none.
    QCOMPARE(boxes.texts().size(), accepted ? 0 : 1);
    if (accepted) QCOMPARE(dialog.number(), text.toUInt());
    // A refused non-empty entry must name the maximum 25 in its message. The empty row is exempt
    // from this text check.
    if (!accepted && !text.isEmpty()) QVERIFY(boxes.texts().value(0).contains(QStringLiteral("25")));
  }

  void outputShowsTheKeptValues() {
    AdvancedExportValues values;
    values.range = QStringLiteral("2-5");
    values.rule = QStringLiteral("pic{$PICID}");
    values.pictureDigits = 3;
    values.frameDigits = 2;
    COutputDlg dialog(values);
    QCOMPARE(dialog.findChild<QLineEdit*>("edit1001")->text(), QStringLiteral("2-5"));
    QCOMPARE(dialog.findChild<QLineEdit*>("edit1003")->text(), QStringLiteral("pic{$PICID}"));
    QCOMPARE(dialog.findChild<QLineEdit*>("edit1008")->text(), QStringLiteral("3"));
    QCOMPARE(dialog.findChild<QLineEdit*>("edit1009")->text(), QStringLiteral("2"));
    QString labels;
    // The texts of all labels are joined, so the checks below need not know which label holds
    // which sentence.
    for (QLabel* label : dialog.findChildren<QLabel*>()) labels += label->text();
    QVERIFY(labels.contains(QStringLiteral("当序号最小长度是2时，相应的文件名为01-01")));
    QVERIFY(labels.contains(QStringLiteral("图片范围（如：1-10,12或者ALL）")));
  }

  // Both digit counts must lie within 1..10. Zero, 11 and an empty field are refused, while 1 and
  // 10 pass in either field.
  void outputDigitCountsOutsideOneToTenAreRefused_data() {
    QTest::addColumn<QString>("pictureDigits");
    QTest::addColumn<QString>("frameDigits");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("picture 0") << "0"
                               << "1" << false;
    QTest::newRow("picture 11") << "11"
                                << "1" << false;
    QTest::newRow("frame 0") << "1"
                             << "0" << false;
    QTest::newRow("frame 11") << "1"
                              << "11" << false;
    QTest::newRow("frame empty") << "1"
                                 << "" << false;
    QTest::newRow("1 and 10") << "1"
                              << "10" << true;
    QTest::newRow("10 and 1") << "10"
                              << "1" << true;
  }

  void outputDigitCountsOutsideOneToTenAreRefused() {
    QFETCH(QString, pictureDigits);
    QFETCH(QString, frameDigits);
    QFETCH(bool, accepted);
    AdvancedExportValues values;
    COutputDlg dialog(values);
    // Range and rule get valid values, so only the digit counts can cause a refusal.
    dialog.findChild<QLineEdit*>("edit1001")->setText(QStringLiteral("1-10,12"));
    dialog.findChild<QLineEdit*>("edit1003")->setText(QStringLiteral("{$FRAMEID}_{$PICID}"));
    dialog.findChild<QLineEdit*>("edit1008")->setText(pictureDigits);
    dialog.findChild<QLineEdit*>("edit1009")->setText(frameDigits);
    // The refusal box appears while click() runs, so the answerer must already be polling to
    // record and close it.
    MessageBoxAnswerer boxes;
    dialog.findChild<QPushButton*>("button1")->click();
    // A refused OK leaves the dialog open, and result() keeps its initial value,
    // QDialog::Rejected.
    QCOMPARE(dialog.result(), accepted ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(boxes.texts().size(), accepted ? 0 : 1);
    if (accepted) {
      QCOMPARE(values.range, QStringLiteral("1-10,12"));
      QCOMPARE(values.rule, QStringLiteral("{$FRAMEID}_{$PICID}"));
      QCOMPARE(values.pictureDigits, pictureDigits.toUInt());
      QCOMPARE(values.frameDigits, frameDigits.toUInt());
    } else {
      // Nothing is written back while the dialog refuses.
      QCOMPARE(values.range, QStringLiteral("ALL"));
      QCOMPARE(values.rule, QStringLiteral("{$PICID}-{$FRAMEID}"));
      QCOMPARE(values.pictureDigits, 1u);
      QCOMPARE(values.frameDigits, 1u);
    }
  }

  // Cancel after editing the range and the picture digits leaves the default values in place.
  void outputCancelWritesNothing() {
    AdvancedExportValues values;
    COutputDlg dialog(values);
    dialog.findChild<QLineEdit*>("edit1001")->setText(QStringLiteral("3"));
    dialog.findChild<QLineEdit*>("edit1008")->setText(QStringLiteral("4"));
    dialog.findChild<QPushButton*>("button2")->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(values.range, QStringLiteral("ALL"));
    QCOMPARE(values.pictureDigits, 1u);
  }
};

QTEST_MAIN(InputDialogsTest)
#include "InputDialogsTest.moc"
