// The package dialog over a small ZIP archive: the list, the buttons'
// enabling, extraction of selected and all entries into a scratch folder,
// staging and cancelling a replacement, and a save the archive refuses (a
// ZIP reader cannot record a replaced entry in its directory). Saving a
// replacement, also by answering OK's question, over a plain file read as
// a package of one entry, whose directory is the file itself.
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include "file/FileSystem.h"
#include "package/FileBase.h"
#include "package/zip/ZipFile.h"
#include "support/ZipWriter.h"
#include "ui/DialogTestSupport.h"
#include "ui/dialogs/FolderChooser.h"
#include "ui/dialogs/PackageDlg.h"

using zentrova::CZipFile;
using zentrova::ui::CPackageDlg;
using zentrova::ui::SetFolderChooserOverride;
using zentrova::ui::testing::MessageBoxAnswerer;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Deterministic letters from (i*7 + i/11) % 26. For example, i = 12 gives 84 + 1 = 85, and 85 % 26
// = 7, which is 'h'.
std::vector<uint8_t> Pattern(size_t length) {
  std::vector<uint8_t> bytes(length);
  for (size_t i = 0; i < length; ++i) bytes[i] = uint8_t('a' + (i * 7 + i / 11) % 26);
  return bytes;
}

// A file that cannot be opened reads as "<missing>", so an absent file never equals real content,
// and tests can assert absence against this marker.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArrayLiteral("<missing>");
  return file.readAll();
}

// A failing QVERIFY or QCOMPARE here returns only from this helper; the calling test goes on.
void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

// init and cleanup run around every slot, so each test gets a fresh scratch folder, a freshly
// written p.zip and a new reader.
class PackageDlgTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> scratch_;
  // Opened read-write on p.zip in init and reset in cleanup before the folder is removed.
  std::unique_ptr<CZipFile> reader_;
  QString package_;
  QString plain_;
  // The exact bytes written to p.zip. Tests compare against them to show that a refused save or a
  // cancel left the file unchanged.
  QByteArray original_;
  // Filled by WriteZip in init. dataOffsets tells StoredBytes where each entry's stored bytes
  // begin.
  zentrova::test::ZipLayout layout_;

  QString Path(const QString& relative) const { return scratch_->filePath(relative); }

  // The selection is cleared first, so the given rows replace any earlier selection. Rows count
  // listed entries only, so row 2 is c.txt, entry 3.
  static void Select(CPackageDlg& dialog, std::initializer_list<int> rows) {
    dialog.list()->clearSelection();
    for (int row : rows) dialog.list()->topLevelItem(row)->setSelected(true);
  }

  static QPushButton* Button(CPackageDlg& dialog, const char* id) { return dialog.findChild<QPushButton*>(id); }

  // A plain file of these bytes, opened for writing as a package of one
  // entry (the whole file).
  std::unique_ptr<zentrova::CFileBase> PlainPackage(const QByteArray& bytes) {
    plain_ = Path(QStringLiteral("plain.bin"));
    WriteAll(plain_, bytes);
    auto reader = std::make_unique<zentrova::CFileBase>();
    // Returns null when the open fails; callers QVERIFY the pointer.
    if (!reader->Open(plain_.toStdString().c_str(), zentrova::FSO_READWRITE)) return nullptr;
    return reader;
  }

  // The stored bytes of entry `index` in the package file as it is now.
  QByteArray StoredBytes(size_t index, qsizetype length) const {
    // Rereads the whole file as it is now and slices from the entry's data offset. Entry 3 is
    // stored with method 0, so its first 7 stored bytes are "charlie".
    return ReadAll(package_).mid(qsizetype(layout_.dataOffsets[index]), length);
  }

 private slots:
  void init() {
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch_->isValid());
    // a.txt and c.txt are stored, img/ is a folder entry with no data, and img/ui/b.bin is 5000
    // bytes under method 8.
    std::vector<zentrova::test::ZipWriterEntry> entries(4);
    entries[0].name = "a.txt";
    entries[0].data = Bytes("alpha-bytes");
    entries[1].name = "img/";
    entries[2].name = "img/ui/b.bin";
    entries[2].data = Pattern(5000);
    entries[2].method = 8;
    entries[3].name = "c.txt";
    entries[3].data = Bytes("charlie");
    std::vector<uint8_t> image = zentrova::test::WriteZip(entries, {}, &layout_);
    original_ = QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
    package_ = Path(QStringLiteral("p.zip"));
    WriteAll(package_, original_);
    reader_ = std::make_unique<CZipFile>();
    QVERIFY(reader_->Open(package_.toStdString().c_str(), zentrova::FSO_READWRITE));
    // The reader counts all four entries, including the folder, while the dialog lists three.
    QCOMPARE(reader_->GetEntryCount(), 4u);
  }

  void cleanup() {
    // Clears both overrides, so a chooser installed by one test cannot answer for the next.
    SetFolderChooserOverride({});
    CPackageDlg::SetReplacementChooserOverride({});
    // The reader goes before the scratch folder that holds its file, the reverse of their creation
    // order.
    reader_.reset();
    scratch_.reset();
  }

  void listsTheFileEntriesWithNumbersAndNames() {
    // true turns replacement on. The third argument receives the last extraction folder and is
    // null here.
    CPackageDlg dialog(*reader_, true, nullptr);
    QTreeWidget* list = dialog.findChild<QTreeWidget*>("list1006");
    QVERIFY(list);
    QCOMPARE(list->columnCount(), 3);
    QCOMPARE(list->headerItem()->text(0), QStringLiteral("序号"));
    QCOMPARE(list->headerItem()->text(1), QStringLiteral("文件名"));
    QCOMPARE(list->headerItem()->text(2), QStringLiteral("替换文件名"));
    QCOMPARE(list->topLevelItemCount(), 3);  // the folder entry is not listed
    // Row 1 shows "2": numbers count listed rows from 1. If numbers followed entry positions, the
    // skipped folder entry would make b.bin show 3.
    QCOMPARE(list->topLevelItem(1)->text(0), QStringLiteral("2"));
    QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("img/ui/b.bin"));
    QCOMPARE(list->topLevelItem(2)->text(1), QStringLiteral("c.txt"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("压缩包查看"));
  }

  void withoutReplacementTheReplacementPartsAreHidden() {
    CPackageDlg dialog(*reader_, false, nullptr);
    QCOMPARE(dialog.list()->columnCount(), 2);
    // With replacement off, the list keeps two columns and the three replacement buttons are
    // hidden. button1009 stays disabled even with a row selected.
    for (const char* id : {"button1009", "button1011", "button1010"}) QVERIFY(Button(dialog, id)->isHidden());
    QVERIFY(!Button(dialog, "button1007")->isHidden());
    Select(dialog, {0});
    QVERIFY(!Button(dialog, "button1009")->isEnabled());
  }

  void buttonsFollowTheSelection() {
    CPackageDlg dialog(*reader_, true, nullptr);
    struct Case {
      std::initializer_list<int> rows;
      bool extract, replace;
    };
    // With no row, extract is off. With one row, extract and replace are on. With two rows,
    // extract is on and replace is off. button1008 is always enabled, and the other two stay off
    // while nothing is staged.
    for (const Case& c : {Case{{}, false, false}, Case{{1}, true, true}, Case{{0, 2}, true, false}}) {
      Select(dialog, c.rows);
      QCOMPARE(Button(dialog, "button1007")->isEnabled(), c.extract);
      QVERIFY(Button(dialog, "button1008")->isEnabled());
      QCOMPARE(Button(dialog, "button1009")->isEnabled(), c.replace);
      QVERIFY(!Button(dialog, "button1011")->isEnabled());
      QVERIFY(!Button(dialog, "button1010")->isEnabled());
    }
  }

  void extractSelectedWritesTheSelectedRowsBelowTheChosenFolder() {
    QString out = Path(QStringLiteral("out"));
    QString last;
    SetFolderChooserOverride([out] { return out; });
    CPackageDlg dialog(*reader_, true, &last);
    // Rows 2 and 1 are c.txt and b.bin. Each is written under its archive path below the folder,
    // so img/ui is created, and unselected a.txt is absent.
    Select(dialog, {2, 1});
    MessageBoxAnswerer boxes;
    Button(dialog, "button1007")->click();
    QVERIFY(boxes.texts().isEmpty());
    // The chosen folder is reported back with a trailing slash.
    QCOMPARE(last, out + QLatin1Char('/'));
    QCOMPARE(ReadAll(out + QStringLiteral("/c.txt")), QByteArrayLiteral("charlie"));
    std::vector<uint8_t> pattern = Pattern(5000);
    // b.bin was deflated in the archive, and its extracted bytes must equal the 5000 pattern
    // bytes.
    QCOMPARE(ReadAll(out + QStringLiteral("/img/ui/b.bin")),
             QByteArray(reinterpret_cast<const char*>(pattern.data()), 5000));
    QCOMPARE(ReadAll(out + QStringLiteral("/a.txt")), QByteArrayLiteral("<missing>"));
  }

  void cancellingTheFolderChooserExtractsNothing() {
    // An empty string from the chooser stands for cancel. Both extract buttons then write nothing
    // and leave last as it was.
    SetFolderChooserOverride([] { return QString(); });
    QString last = QStringLiteral("/kept/");
    CPackageDlg dialog(*reader_, true, &last);
    Select(dialog, {0});
    Button(dialog, "button1007")->click();
    Button(dialog, "button1008")->click();
    QCOMPARE(last, QStringLiteral("/kept/"));
    // The scratch folder must hold nothing but p.zip, so any stray file or folder fails the test.
    QCOMPARE(QDir(scratch_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"p.zip"});
  }

  void extractAllWritesEveryEntry() {
    QString out = Path(QStringLiteral("all"));
    SetFolderChooserOverride([out] { return out; });
    CPackageDlg dialog(*reader_, false, nullptr);
    MessageBoxAnswerer boxes;
    Button(dialog, "button1008")->click();
    QVERIFY(boxes.texts().isEmpty());
    QCOMPARE(ReadAll(out + QStringLiteral("/a.txt")), QByteArrayLiteral("alpha-bytes"));
    QCOMPARE(ReadAll(out + QStringLiteral("/c.txt")), QByteArrayLiteral("charlie"));
    QVERIFY(QFileInfo(out + QStringLiteral("/img/ui/b.bin")).isFile());
  }

  void replaceRefusesTwoRowsAndEmptyFiles() {
    WriteAll(Path(QStringLiteral("empty.bin")), QByteArray());
    QString chosen = Path(QStringLiteral("empty.bin"));
    CPackageDlg::SetReplacementChooserOverride([&chosen] { return chosen; });
    CPackageDlg dialog(*reader_, true, nullptr);
    MessageBoxAnswerer boxes;
    // Two selected rows give the first message. One row with an empty file gives the second, and a
    // file that does not exist gives the same second message.
    Select(dialog, {0, 1});
    dialog.StageReplacement();
    Select(dialog, {0});
    dialog.StageReplacement();
    chosen = Path(QStringLiteral("missing.bin"));
    dialog.StageReplacement();
    QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("一次只能替换一个文件"), QStringLiteral("文件无效或者长度为0"),
                                         QStringLiteral("文件无效或者长度为0")}));
    for (QMessageBox::Icon icon : boxes.icons()) QCOMPARE(icon, QMessageBox::Warning);
    // No attempt staged anything, and the replacement column stays empty.
    QVERIFY(!dialog.model().AnyPending());
    QVERIFY(dialog.list()->topLevelItem(0)->text(2).isEmpty());
  }

  void stagedReplacementIsSavedIntoThePackage() {
    const QByteArray before = QByteArrayLiteral("charlie-and-more");
    // The save goes to a plain file read as a one-entry package. The 16 bytes before become the 7
    // of "CHARLIE", so the whole file is replaced and shortened.
    std::unique_ptr<zentrova::CFileBase> plain = PlainPackage(before);
    QVERIFY(plain);
    QString replacement = Path(QStringLiteral("new.txt"));
    WriteAll(replacement, QByteArrayLiteral("CHARLIE"));
    CPackageDlg::SetReplacementChooserOverride([replacement] { return replacement; });
    CPackageDlg dialog(*plain, true, nullptr);
    QCOMPARE(dialog.list()->topLevelItemCount(), 1);
    Select(dialog, {0});
    Button(dialog, "button1009")->click();
    QCOMPARE(dialog.list()->topLevelItem(0)->text(2), replacement);
    QVERIFY(Button(dialog, "button1011")->isEnabled());
    QVERIFY(Button(dialog, "button1010")->isEnabled());
    QCOMPARE(ReadAll(plain_), before);  // nothing written before the save

    MessageBoxAnswerer boxes;
    Button(dialog, "button1010")->click();
    QVERIFY(boxes.texts().isEmpty());
    // After a successful save, the staged name clears and both buttons that depend on staging turn
    // off.
    QVERIFY(dialog.savedChanges());
    QCOMPARE(ReadAll(plain_), QByteArrayLiteral("CHARLIE"));
    QVERIFY(dialog.list()->topLevelItem(0)->text(2).isEmpty());
    QVERIFY(!Button(dialog, "button1011")->isEnabled());
    QVERIFY(!Button(dialog, "button1010")->isEnabled());
  }

  void aSaveTheArchiveCannotRecordIsRefusedAndKeepsTheReplacement() {
    QString replacement = Path(QStringLiteral("new.txt"));
    WriteAll(replacement, QByteArrayLiteral("CHARLIE"));  // same length as the entry
    CPackageDlg::SetReplacementChooserOverride([replacement] { return replacement; });
    CPackageDlg dialog(*reader_, true, nullptr);
    // Row 2 is c.txt, the stored entry 3, whose 7 bytes match the replacement's length.
    Select(dialog, {2});
    Button(dialog, "button1009")->click();

    MessageBoxAnswerer boxes;
    Button(dialog, "button1010")->click();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("保存失败!")});
    QCOMPARE(boxes.captions(), QStringList{QStringLiteral("导入")});
    QVERIFY(!dialog.savedChanges());
    // The refused save leaves the file byte for byte as written. The stored bytes at the recorded
    // offset are still "charlie", and the staging and the save button are kept.
    QCOMPARE(ReadAll(package_), original_);
    QCOMPARE(StoredBytes(3, 7), QByteArrayLiteral("charlie"));
    QCOMPARE(dialog.list()->topLevelItem(2)->text(2), replacement);
    QVERIFY(Button(dialog, "button1010")->isEnabled());
  }

  void cancelStagedDropsTheSelectedRowsReplacements() {
    QString replacement = Path(QStringLiteral("new.txt"));
    WriteAll(replacement, QByteArrayLiteral("ALPHA-BYTES"));
    CPackageDlg::SetReplacementChooserOverride([replacement] { return replacement; });
    CPackageDlg dialog(*reader_, true, nullptr);
    // Rows 0 and 2 are staged. Cancelling over rows 0 and 1 drops only row 0's replacement,
    // because row 1 had none.
    Select(dialog, {0});
    dialog.StageReplacement();
    Select(dialog, {2});
    dialog.StageReplacement();
    Select(dialog, {0, 1});
    QVERIFY(Button(dialog, "button1011")->isEnabled());
    Button(dialog, "button1011")->click();
    QVERIFY(dialog.list()->topLevelItem(0)->text(2).isEmpty());
    QCOMPARE(dialog.list()->topLevelItem(2)->text(2), replacement);  // not selected: still staged
    // No selected row has a replacement now, so cancel turns off. Row 2 is still staged, so save
    // stays on.
    QVERIFY(!Button(dialog, "button1011")->isEnabled());
    QVERIFY(Button(dialog, "button1010")->isEnabled());
    Select(dialog, {2});
    Button(dialog, "button1011")->click();
    // Once the last replacement is dropped, nothing is staged and save turns off.
    QVERIFY(!Button(dialog, "button1010")->isEnabled());
    QVERIFY(!dialog.savedChanges());
    QCOMPARE(ReadAll(package_), original_);
  }

  // The answer is kept as an int and cast back to the button the answerer presses.
  void okWithAStagedReplacementAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saved");
    QTest::newRow("yes saves and closes") << int(QMessageBox::Yes) << true << true;
    QTest::newRow("no closes without saving") << int(QMessageBox::No) << true << false;
    QTest::newRow("cancel keeps the dialog open") << int(QMessageBox::Cancel) << false << false;
  }

  void okWithAStagedReplacementAsks() {
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(bool, saved);
    const QByteArray before = QByteArrayLiteral("charlie");
    std::unique_ptr<zentrova::CFileBase> plain = PlainPackage(before);
    QVERIFY(plain);
    QString replacement = Path(QStringLiteral("new.txt"));
    WriteAll(replacement, QByteArrayLiteral("CHARLIE"));
    CPackageDlg::SetReplacementChooserOverride([replacement] { return replacement; });
    CPackageDlg dialog(*plain, true, nullptr);
    Select(dialog, {0});
    dialog.StageReplacement();
    // Saving, closing or neither depends only on the button pressed on the question.
    MessageBoxAnswerer boxes{QMessageBox::StandardButton(answer)};
    Button(dialog, "button1")->click();
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("替换尚未保存,现在要保存吗？")});
    // Cancel on the question leaves the dialog open, and result() keeps Rejected.
    QCOMPARE(dialog.result(), closes ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(dialog.savedChanges(), saved);
    // The plain file changes only on Yes.
    QCOMPARE(ReadAll(plain_), saved ? QByteArrayLiteral("CHARLIE") : before);
  }

  void cancelClosesWithoutAsking() {
    QString replacement = Path(QStringLiteral("new.txt"));
    WriteAll(replacement, QByteArrayLiteral("CHARLIE"));
    CPackageDlg::SetReplacementChooserOverride([replacement] { return replacement; });
    CPackageDlg dialog(*reader_, true, nullptr);
    Select(dialog, {2});
    dialog.StageReplacement();
    // The answerer would press Yes on any box. Cancel must show none, so nothing is saved and
    // p.zip matches the original.
    MessageBoxAnswerer boxes(QMessageBox::Yes);
    Button(dialog, "button2")->click();
    QVERIFY(boxes.texts().isEmpty());
    QVERIFY(!dialog.savedChanges());
    QCOMPARE(ReadAll(package_), original_);
  }
};

QTEST_MAIN(PackageDlgTest)
#include "PackageDlgTest.moc"
