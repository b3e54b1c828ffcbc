#include "ui/dialogs/ProgressDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <climits>

#include "ui/Tr.h"

namespace zentrova::ui {
namespace {

// How often the user-interface thread looks for the job's notifications,
// and how many it handles at most per look so that painting and input keep
// going during a fast job.
constexpr int kPumpIntervalMs = 10;
constexpr int kMessagesPerPump = 256;

}  // namespace

CProgressDlg::CProgressDlg(zentrova::ProcessFunBase* job, unsigned workers, QWidget* parent)
    : QDialog(parent), job_(job) {
  if (job_ != nullptr) runner_ = std::make_unique<zentrova::JobRunner>(*job_, workers == 0 ? 1 : workers);

  bar_ = new QProgressBar(this);
  bar_->setObjectName("progress1019");
  bar_->setRange(0, 1);
  bar_->setValue(0);
  bar_->setTextVisible(false);
  status_ = new QLineEdit(this);
  status_->setObjectName("edit1021");
  status_->setReadOnly(true);
  start_ = new QPushButton(ZTr("开始"), this);
  start_->setObjectName("button1020");
  start_->setDefault(true);
  cancel_ = new QPushButton(ZTr("取消"), this);
  cancel_->setObjectName("button1012");
  cancel_->setEnabled(false);
  cancel_->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(status_, 1);
  buttons->addWidget(start_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bar_);
  layout->addLayout(buttons);
  resize(420, sizeHint().height());

  timer_ = new QTimer(this);
  timer_->setInterval(kPumpIntervalMs);
  connect(timer_, &QTimer::timeout, this, &CProgressDlg::Pump);
  connect(start_, &QPushButton::clicked, this, &CProgressDlg::Start);
  connect(cancel_, &QPushButton::clicked, this, &CProgressDlg::CancelJob);
}

CProgressDlg::~CProgressDlg() {
  // The runner's destructor sets the cancel flag and waits for the workers,
  // so the job is never left running behind a destroyed dialog.
  timer_->stop();
  runner_.reset();
}

void CProgressDlg::Start() {
  if (running_ || ended_ || !start_->isEnabled()) return;
  start_->setEnabled(false);
  cancel_->setEnabled(true);
  if (runner_ == nullptr) return;
  // With nothing to do the runner stays idle and the dialog waits to be
  // dismissed.
  if (!runner_->Start()) return;
  running_ = true;
  timer_->start();
}

void CProgressDlg::CancelJob() {
  if (!running_) {
    // Nothing is running (no job, or a job with nothing to do): the button
    // dismisses the dialog.
    if (!ended_) QDialog::reject();
    return;
  }
  cancel_->setEnabled(false);
  runner_->Cancel();
}

void CProgressDlg::Pump() {
  for (int handled = 0; running_ && handled < kMessagesPerPump; ++handled) {
    std::optional<zentrova::JobMessage> message = runner_->TryNextMessage();
    if (!message) return;
    Handle(*message);
  }
}

int CProgressDlg::ScaledPosition(uint32_t position) const {
  if (total_ <= uint32_t(INT_MAX)) return int(position);
  // A progress bar counts in int: scale very large totals down.
  return int((uint64_t(position) * uint64_t(INT_MAX)) / total_);
}

void CProgressDlg::Handle(const zentrova::JobMessage& message) {
  switch (message.kind) {
    case zentrova::JobMessageKind::Range:
      total_ = message.value;
      bar_->setRange(0, ScaledPosition(total_));
      bar_->setValue(0);
      break;
    case zentrova::JobMessageKind::Progress:
      status_->setText(QString::fromStdString(message.text));
      bar_->setValue(ScaledPosition(message.value < total_ ? message.value : total_));
      break;
    case zentrova::JobMessageKind::Finished:
      running_ = false;
      ended_ = true;
      timer_->stop();
      cancel_->setEnabled(false);
      done(int(message.value));
      break;
  }
}

void CProgressDlg::CancelAndWait() {
  runner_->Cancel();
  cancel_->setEnabled(false);
  // The job stops at its next check; every notification up to the finished
  // one is handled (the texts still show in order), then the dialog ends.
  while (running_) {
    std::optional<zentrova::JobMessage> message = runner_->NextMessage();
    if (!message) {
      // The runner has nothing more to hand out: it has ended.
      running_ = false;
      ended_ = true;
      timer_->stop();
      done(runner_->result() != 0 ? int(runner_->result()) : int(QDialog::Rejected));
      return;
    }
    Handle(*message);
  }
}

void CProgressDlg::reject() {
  if (running_) {
    CancelAndWait();
    return;
  }
  QDialog::reject();
}

void CProgressDlg::closeEvent(QCloseEvent* event) {
  if (running_) {
    CancelAndWait();
    event->accept();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace zentrova::ui
