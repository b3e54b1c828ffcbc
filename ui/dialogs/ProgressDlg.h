// The progress dialog: runs one batch job on a JobRunner. "开始" starts it,
// the status line and the bar follow the job's notifications in order,
// "取消" asks the job to stop, and the finished notification ends the
// dialog with the job's code.
#pragma once

#include <QDialog>
#include <memory>

#include "output/JobRunner.h"
#include "output/ProcessFunBase.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zentrova::ui {

class CProgressDlg : public QDialog {
  Q_OBJECT
 public:
  // Runs `job` (not owned, outlives the dialog) on a JobRunner with `workers` threads.
  CProgressDlg(zentrova::ProcessFunBase* job, unsigned workers = 1, QWidget* parent = nullptr);
  ~CProgressDlg() override;
  // exec() returns 1 (ended normally), 2 (file error) or QDialog::Rejected.

  // "开始" and "取消".
  void Start();
  void CancelJob();
  bool running() const { return running_; }

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Pump();
  void Handle(const zentrova::JobMessage& message);
  void CancelAndWait();
  int ScaledPosition(uint32_t position) const;

  zentrova::ProcessFunBase* job_;
  std::unique_ptr<zentrova::JobRunner> runner_;
  bool running_ = false;
  bool ended_ = false;
  uint32_t total_ = 0;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLineEdit* status_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace zentrova::ui
