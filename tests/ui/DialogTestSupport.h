// Helpers for driving modal dialogs in the Qt tests: message boxes and
// other modal windows opened by the code under test are answered from a
// polling timer, so a test never waits on a window nobody closes.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace zentrova::ui::testing {

// While alive, answers every message box that appears: records its text
// and icon and presses `answer` (Ok, or the box's escape button, when the
// box has no such button).
class MessageBoxAnswerer {
 public:
  explicit MessageBoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer_(answer) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  const QStringList& texts() const { return texts_; }
  const QStringList& captions() const { return captions_; }
  const QList<QMessageBox::Icon>& icons() const { return icons_; }
  void setAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }

 private:
  void Poll() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      texts_ << box->text();
      captions_ << box->windowTitle();
      icons_ << box->icon();
      QAbstractButton* button = box->button(answer_);
      if (button == nullptr) button = box->escapeButton();
      if (button == nullptr) button = box->defaultButton();
      if (button != nullptr) {
        button->click();
      } else {
        box->done(0);
      }
    }
  }

  QMessageBox::StandardButton answer_;
  QTimer timer_;
  QStringList texts_;
  QStringList captions_;
  QList<QMessageBox::Icon> icons_;
};

// Runs `action` once the first visible top-level widget of type T appears
// (polling), e.g. to fill in and accept a colour dialog.
template <typename T>
class WhenShown {
 public:
  explicit WhenShown(std::function<void(T&)> action) : action_(std::move(action)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* found = qobject_cast<T*>(widget);
        if (found == nullptr || !found->isVisible()) continue;
        timer_.stop();
        seen_ = true;
        action_(*found);
        return;
      }
    });
    timer_.start();
  }
  bool seen() const { return seen_; }

 private:
  std::function<void(T&)> action_;
  QTimer timer_;
  bool seen_ = false;
};

}  // namespace zentrova::ui::testing
