// The progress dialog over a small job: starting, the status texts in the
// order the job sent them, cancelling (the unit in progress finishes), a
// job with nothing to do, a job ended by a file error, and closing the
// window while the job runs.
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <ios>
#include <mutex>
#include <string>
#include <thread>

#include "output/ProcessFunBase.h"
#include "ui/dialogs/ProgressDlg.h"

using zentrova::ui::CProgressDlg;

namespace {

// A job of `units` steps, each reporting "Output File(n/total)...". With
// `gated` set every unit waits for a permit from the test before it
// finishes, so the test decides where the job is when it cancels.
class CountingJob : public zentrova::ProcessFunBase {
 public:
  explicit CountingJob(uint32_t units, bool gated = false) : units_(units), gated_(gated) {}

  uint32_t GetTotal() override { return units_; }

  void Run() override {
    for (uint32_t i = 0; i < units_; ++i) {
      if (IsCancelled()) return;
      unitsStarted.store(i + 1);
      if (gated_) {
        std::unique_lock<std::mutex> lock(mutex_);
        permitted_.wait(lock, [this] { return permits_ > 0; });
        --permits_;
      }
      if (failAt == int(i)) throw std::ios_base::failure("read error");
      unitsDone.store(i + 1);
      SendProgress("Output File(" + std::to_string(i + 1) + "/" + std::to_string(units_) + ")...", i + 1);
    }
  }

  void Permit(int count = 1) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      permits_ += count;
    }
    permitted_.notify_all();
  }

  std::atomic<uint32_t> unitsStarted{0};
  std::atomic<uint32_t> unitsDone{0};
  int failAt = -1;

 private:
  uint32_t units_;
  bool gated_;
  std::mutex mutex_;
  std::condition_variable permitted_;
  int permits_ = 0;
};

QStringList ExpectedTexts(uint32_t from, uint32_t to, uint32_t total) {
  QStringList texts;
  for (uint32_t n = from; n <= to; ++n) texts << QStringLiteral("Output File(%1/%2)...").arg(n).arg(total);
  return texts;
}

// Calls `step` every few milliseconds until it returns true.
void PollUntil(QObject* context, std::function<bool()> step) {
  auto* timer = new QTimer(context);
  timer->setInterval(2);
  QObject::connect(timer, &QTimer::timeout, context, [timer, step = std::move(step)] {
    if (step()) timer->stop();
  });
  timer->start();
}

}  // namespace

class ProgressDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void opensWaitingForStart() {
    CountingJob job(3);
    CProgressDlg dialog(&job);
    auto* start = dialog.findChild<QPushButton*>("button1020");
    auto* cancel = dialog.findChild<QPushButton*>("button1012");
    auto* status = dialog.findChild<QLineEdit*>("edit1021");
    QVERIFY(start && cancel && status && dialog.findChild<QProgressBar*>("progress1019"));
    QCOMPARE(start->text(), QStringLiteral("开始"));
    QCOMPARE(cancel->text(), QStringLiteral("取消"));
    QVERIFY(start->isEnabled());
    QVERIFY(!cancel->isEnabled());
    QVERIFY(status->isReadOnly());
    QVERIFY(!dialog.running());
    QCOMPARE(job.unitsStarted.load(), 0u);
  }

  void startRunsTheJobAndShowsEveryTextInOrder() {
    constexpr uint32_t kUnits = 300;
    CountingJob job(kUnits);
    CProgressDlg dialog(&job);
    auto* status = dialog.findChild<QLineEdit*>("edit1021");
    QStringList shown;
    connect(status, &QLineEdit::textChanged, this, [&shown](const QString& text) { shown << text; });
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton*>("button1020")->click(); });
    QCOMPARE(dialog.exec(), 1);
    QCOMPARE(job.unitsDone.load(), kUnits);
    QCOMPARE(shown, ExpectedTexts(1, kUnits, kUnits));
    auto* bar = dialog.findChild<QProgressBar*>("progress1019");
    QCOMPARE(bar->maximum(), int(kUnits));
    QCOMPARE(bar->value(), int(kUnits));
  }

  void cancelLetsTheCurrentUnitFinish() {
    CountingJob job(5, true);
    CProgressDlg dialog(&job);
    auto* cancel = dialog.findChild<QPushButton*>("button1012");
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton*>("button1020")->click(); });
    bool cancelDisabled = false;
    bool firstPermitted = false;
    PollUntil(&dialog, [&] {
      if (job.unitsStarted.load() < 2) {
        if (job.unitsStarted.load() == 1 && !firstPermitted) {
          job.Permit();  // let unit 1 through
          firstPermitted = true;
        }
        return false;
      }
      // Unit 2 is in progress and waits: cancel now, then let it finish.
      cancel->click();
      cancelDisabled = !cancel->isEnabled();
      job.Permit();
      return true;
    });
    QCOMPARE(dialog.exec(), 1);
    QVERIFY(cancelDisabled);
    QCOMPARE(job.unitsDone.load(), 2u);
    QCOMPARE(job.unitsStarted.load(), 2u);
    QCOMPARE(dialog.findChild<QLineEdit*>("edit1021")->text(), QStringLiteral("Output File(2/5)..."));
  }

  void nothingToDoLeavesStartDisabledAndNothingRunning() {
    CountingJob job(0);
    CProgressDlg dialog(&job);
    auto* start = dialog.findChild<QPushButton*>("button1020");
    auto* cancel = dialog.findChild<QPushButton*>("button1012");
    bool startEnabled = true;
    bool cancelEnabled = false;
    bool running = true;
    QTimer::singleShot(0, &dialog, [&] {
      start->click();
      startEnabled = start->isEnabled();
      cancelEnabled = cancel->isEnabled();
      running = dialog.running();
      // Let the dialog stay up a while: nothing may end it by itself.
      QTimer::singleShot(50, &dialog, [&dialog] { dialog.close(); });
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(!startEnabled);
    QVERIFY(cancelEnabled);
    QVERIFY(!running);
    QCOMPARE(job.unitsStarted.load(), 0u);
  }

  void fileErrorEndsTheDialogWithCode2() {
    CountingJob job(6);
    job.failAt = 2;
    CProgressDlg dialog(&job);
    QStringList shown;
    connect(dialog.findChild<QLineEdit*>("edit1021"), &QLineEdit::textChanged, this,
            [&shown](const QString& text) { shown << text; });
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton*>("button1020")->click(); });
    QCOMPARE(dialog.exec(), 2);
    QCOMPARE(shown, ExpectedTexts(1, 2, 6));
  }

  void closingWhileRunningCancelsAndWaitsForTheJob() {
    CountingJob job(4, true);
    CProgressDlg dialog(&job);
    std::thread releaser;
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.findChild<QPushButton*>("button1020")->click(); });
    PollUntil(&dialog, [&] {
      if (job.unitsStarted.load() != 1) return false;
      // The unit in progress is let through only once the cancel flag is
      // set, which the close does before it waits.
      releaser = std::thread([&job] {
        while (!job.cancel.load()) std::this_thread::yield();
        job.Permit();
      });
      dialog.close();
      return true;
    });
    int result = dialog.exec();
    releaser.join();
    QCOMPARE(result, 1);
    QVERIFY(!dialog.running());
    QCOMPARE(job.unitsDone.load(), 1u);
    QCOMPARE(dialog.findChild<QLineEdit*>("edit1021")->text(), QStringLiteral("Output File(1/4)..."));
  }

  void escapeBeforeStartRejects() {
    CountingJob job(2);
    CProgressDlg dialog(&job);
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QCOMPARE(job.unitsStarted.load(), 0u);
  }
};

QTEST_MAIN(ProgressDlgTest)
#include "ProgressDlgTest.moc"
