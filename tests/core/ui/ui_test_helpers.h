#pragma once
// Helpers of the window tests: answering modal dialogs, simulated clicks and
// keys, and a fixture that fails a test which leaves a dialog unanswered.
#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"

namespace vx::test {

// The next modal dialog is handed to act once its modal loop runs.
inline void AnswerNextModal(std::function<void(QDialog*)> act) {
  SetModalHook([act](QDialog* dlg) {
    SetModalHook({});
    QPointer<QDialog> guard(dlg);
    QTimer::singleShot(0, dlg, [act, guard] {
      if (guard) act(guard);
    });
  });
}

inline void Click(QWidget* w) {
  const QPointF pos(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(pos);
  QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Presses and releases a key on the dialog's focus widget (or the dialog).
inline void PressKey(QWidget* dlg, int key) {
  QWidget* target = dlg->focusWidget() ? dlg->focusWidget() : dlg;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

inline QString BoxText(QDialog* dlg) {
  if (auto* own = qobject_cast<TMsgBoxDlg*>(dlg)) return own->Text->toPlainText();
  if (auto* sys = qobject_cast<QMessageBox*>(dlg)) return sys->text();
  return {};
}

// Each modal dialog in turn: its box text goes to boxes, then the next of
// answers answers it (none left: it is rejected). Both outlive the hook.
inline void AnswerModalsInTurn(std::vector<std::string>& boxes,
                               std::deque<std::function<void(QDialog*)>>& answers) {
  SetModalHook([&boxes, &answers](QDialog* dlg) {
    QPointer<QDialog> guard(dlg);
    QTimer::singleShot(0, dlg, [&boxes, &answers, guard] {
      if (!guard) return;
      boxes.push_back(BoxText(guard).toStdString());
      if (answers.empty()) {
        guard->reject();
        return;
      }
      auto answer = std::move(answers.front());
      answers.pop_front();
      answer(guard);
    });
  });
}

// Qt keeps the modifiers and mouse buttons the last input event from the
// desktop reported, and the synthetic events of QTest count as such: a click
// with Ctrl leaves Ctrl down for every later test of the process (the
// program reads it through QGuiApplication::queryKeyboardModifiers). The held
// buttons and keys are released as the desktop would, to a widget of no use
// to the tests.
inline void ReleaseHeldInput() {
  if (QGuiApplication::keyboardModifiers() == Qt::NoModifier && QGuiApplication::mouseButtons() == Qt::NoButton)
    return;
  QWidget sink;
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    if (!(QGuiApplication::mouseButtons() & b)) continue;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), b, Qt::NoButton, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&release);
    QApplication::instance()->notify(&sink, &release);
  }
  // A key released with no modifier left down lets go of them all.
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QSpontaneKeyEvent::setSpontaneous(&release);
  QApplication::instance()->notify(&sink, &release);
}

// Designed geometry stays as designed: the default font measures 11 pixels,
// the height the forms are designed at. No key or button is held when a test
// starts, whatever the tests before it in this process pressed.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedFont_ = QApplication::font();
    QFont f = savedFont_;
    f.setPixelSize(11);
    QApplication::setFont(f);
    SetModalTimeout(3000);
    timeouts_ = ModalTimeoutCount();
    ReleaseHeldInput();
  }
  void TearDown() override {
    SetModalHook({});
    EXPECT_EQ(ModalTimeoutCount(), timeouts_) << "a dialog was left unanswered";
    QApplication::setFont(savedFont_);
  }

 private:
  QFont savedFont_;
  int timeouts_ = 0;
};

}  // namespace vx::test
