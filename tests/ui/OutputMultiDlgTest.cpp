// The multi-file dialog: the copy of the file tree, the propagation of a
// check box to every descendant, and the entries taken on OK (files only,
// depth-first).
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "ui/dialogs/OutputMultiDlg.h"

using zentrova::MultiExportEntry;
using zentrova::ui::COutputMultiDlg;

class OutputMultiDlgTest : public QObject {
  Q_OBJECT

 private:
  // A file tree as the main window fills it: root = game (its command id),
  // grouping nodes 319, files with their type id.
  static QTreeWidgetItem* Add(QTreeWidgetItem* parent, const char* text, uint32_t value) {
    // The item is created under its parent, so the source tree owns and deletes it.
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, QString::fromUtf8(text));
    // The value sits under Qt::UserRole, where the tests read the copied values back (41 to 44 for
    // files).
    item->setData(0, Qt::UserRole, value);
    return item;
  }

  // Builds root 30001 with three groups. The first group holds abc.mkf, a nested group with x.mkf,
  // and fire.mkf. The second holds map.mkf, and the third is an empty group. The root's value
  // differs from 319, so the copy's rewrite of the root is visible.
  static void FillSourceTree(QTreeWidget& tree) {
    auto* root = new QTreeWidgetItem(&tree);
    root->setText(0, QStringLiteral("仙剑奇侠传"));
    root->setData(0, Qt::UserRole, 30001u);
    QTreeWidgetItem* sprites = Add(root, "精灵", 319);
    Add(sprites, "data\\abc.mkf", 41);
    QTreeWidgetItem* nested = Add(sprites, "子类", 319);
    Add(nested, "data\\sub\\x.mkf", 42);
    Add(sprites, "data\\fire.mkf", 43);
    QTreeWidgetItem* maps = Add(root, "地图", 319);
    Add(maps, "map.mkf", 44);
    Add(root, "empty group", 319);
  }

  // Reduces the entries to (path, typeId) pairs, so a whole list can be compared with one ==.
  static std::vector<std::pair<std::string, int32_t>> Flatten(const std::vector<MultiExportEntry>& entries) {
    std::vector<std::pair<std::string, int32_t>> flat;
    for (const MultiExportEntry& entry : entries) flat.emplace_back(entry.path, entry.typeId);
    return flat;
  }

  static void Click(QTreeWidgetItem* item) {
    // What a click on the box does: the item takes the opposite state.
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  }

 private slots:
  // The copy has one top-level item. Its value becomes 319 instead of 30001, while the files keep
  // their own values (42 for x.mkf). Every item starts unchecked, so entries() is empty.
  void copiesTheTreeUncheckedWithTheRootValued319() {
    QTreeWidget source;
    FillSourceTree(source);
    COutputMultiDlg dialog(source);
    QTreeWidget* tree = dialog.findChild<QTreeWidget*>("tree1006");
    QVERIFY(tree);
    QCOMPARE(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("仙剑奇侠传"));
    QCOMPARE(root->data(0, Qt::UserRole).toUInt(), 319u);
    QCOMPARE(root->childCount(), 3);
    // The path child(0), child(1), child(0) is group, nested group, x.mkf, so the copy keeps the
    // three-level nesting.
    QCOMPARE(root->child(0)->child(1)->child(0)->text(0), QStringLiteral("data\\sub\\x.mkf"));
    QCOMPARE(root->child(0)->child(1)->child(0)->data(0, Qt::UserRole).toUInt(), 42u);
    QCOMPARE(root->checkState(0), Qt::Unchecked);
    QVERIFY(dialog.entries().empty());
  }

  void checkingAnItemSetsAllDescendantsAndClearingClearsThem() {
    QTreeWidget source;
    FillSourceTree(source);
    COutputMultiDlg dialog(source);
    QTreeWidgetItem* root = dialog.tree()->topLevelItem(0);
    QTreeWidgetItem* sprites = root->child(0);
    // Checking the first group reaches its two files, its nested group and, through that group,
    // x.mkf.
    Click(sprites);
    QCOMPARE(sprites->child(0)->checkState(0), Qt::Checked);
    QCOMPARE(sprites->child(1)->checkState(0), Qt::Checked);
    QCOMPARE(sprites->child(1)->child(0)->checkState(0), Qt::Checked);
    QCOMPARE(root->child(1)->child(0)->checkState(0), Qt::Unchecked);  // other group untouched
    QCOMPARE(root->checkState(0), Qt::Unchecked);                      // ancestors untouched

    // Clearing the nested group clears only its own subtree; abc.mkf stays checked.
    Click(sprites->child(1));  // clearing a nested group clears its file
    QCOMPARE(sprites->child(1)->child(0)->checkState(0), Qt::Unchecked);
    QCOMPARE(sprites->child(0)->checkState(0), Qt::Checked);

    // The first click checks everything and the second clears it. The iterator then visits every
    // item in the tree, to confirm that nothing stays checked.
    Click(root);
    Click(root);
    for (QTreeWidgetItemIterator it(dialog.tree()); *it; ++it) QCOMPARE((*it)->checkState(0), Qt::Unchecked);
  }

  void entriesAreTheCheckedFilesInDepthFirstOrder() {
    QTreeWidget source;
    FillSourceTree(source);
    COutputMultiDlg dialog(source);
    QTreeWidgetItem* root = dialog.tree()->topLevelItem(0);
    // The clicks go in an order unlike the tree's, to show that entries() follows the tree and not
    // the order of clicks.
    Click(root->child(1));            // map.mkf
    Click(root->child(0)->child(1));  // the nested group: x.mkf
    Click(root->child(0)->child(2));  // fire.mkf
    Click(root->child(2));            // an empty grouping node adds nothing
    std::vector<std::pair<std::string, int32_t>> expected{
        {"data\\sub\\x.mkf", 42}, {"data\\fire.mkf", 43}, {"map.mkf", 44}};
    // The result is depth-first: x.mkf inside the first group comes before fire.mkf, then map.mkf.
    // Grouping nodes never appear, only files.
    QVERIFY(Flatten(dialog.entries()) == expected);

    Click(root);  // everything
    // Checking the root also reaches abc.mkf, so all four files come out in tree order.
    expected = {{"data\\abc.mkf", 41}, {"data\\sub\\x.mkf", 42}, {"data\\fire.mkf", 43}, {"map.mkf", 44}};
    QVERIFY(Flatten(dialog.entries()) == expected);
  }

  void okAcceptsAndCancelRejects() {
    QTreeWidget source;
    FillSourceTree(source);
    // Each pass builds a fresh dialog from the same source, which must still be intact after the
    // first copy.
    for (const char* button : {"button1", "button2"}) {
      COutputMultiDlg dialog(source);
      // The click is queued with a zero delay, so it runs inside exec's modal loop.
      QTimer::singleShot(0, &dialog, [&dialog, button] { dialog.findChild<QPushButton*>(button)->click(); });
      QCOMPARE(dialog.exec(), QByteArray(button) == "button1" ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }
  }

  // An empty source gives a dialog with no items and no entries.
  void anEmptySourceTreeGivesAnEmptyDialog() {
    QTreeWidget source;
    COutputMultiDlg dialog(source);
    QCOMPARE(dialog.tree()->topLevelItemCount(), 0);
    QVERIFY(dialog.entries().empty());
  }
};

QTEST_MAIN(OutputMultiDlgTest)
#include "OutputMultiDlgTest.moc"
