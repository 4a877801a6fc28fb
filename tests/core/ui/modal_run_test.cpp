#include "core/ui/modal_run.h"

#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <map>

#include "tests/core/ui/ui_test_helpers.h"

namespace vx {
namespace {

// Dialogs answered by their object name once their loop runs; the watchdog
// set short so that the work an answer does can outlast it.
class ModalRunTest : public ::testing::Test {
 protected:
  static constexpr int kTimeoutMs = 300;

  void SetUp() override {
    SetModalTimeout(kTimeoutMs);
    SetModalHook([this](QDialog* d) {
      QPointer<QDialog> guard(d);
      QTimer::singleShot(0, d, [this, guard] {
        if (!guard) return;
        auto it = answers.find(guard->objectName().toStdString());
        if (it != answers.end()) it->second(guard);
      });
    });
    before = ModalTimeoutCount();
  }
  void TearDown() override {
    SetModalHook({});
    SetModalTimeout(3000);
  }

  static int RunNamed(const char* name) {
    QDialog d;
    d.setObjectName(QString::fromLatin1(name));
    return RunModal(&d);
  }

  std::map<std::string, std::function<void(QDialog*)>> answers;
  int before = 0;
};

// The outer dialog's answer does slow work (a slow first build of the inner
// dialog, work after it returns) and opens an inner dialog that is answered at
// once: the outer dialog's watchdog leaves it to its answer, whether it falls
// due inside the inner loop or after it, in a pump of the outer answer's own.
TEST_F(ModalRunTest, ADialogOpenedFromAnAnsweredOneRestartsItsWait) {
  struct TCase {
    const char* What;
    int BeforeMs, AfterMs;  // the answer's work before and after the inner dialog
  } kCases[] = {{"due inside the inner loop", 3 * kTimeoutMs, 0},
                {"due after the inner dialog returned", kTimeoutMs * 4 / 5, kTimeoutMs / 2}};
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.What);
    before = ModalTimeoutCount();
    int inner = -1;
    bool outerOpenAfterInner = false;
    answers["inner"] = [](QDialog* d) { d->reject(); };
    answers["outer"] = [&](QDialog* d) {
      QThread::msleep(static_cast<unsigned long>(c.BeforeMs));
      inner = RunNamed("inner");
      QThread::msleep(static_cast<unsigned long>(c.AfterMs));
      QApplication::processEvents();
      outerOpenAfterInner = d->isVisible();
      d->accept();
    };
    EXPECT_EQ(RunNamed("outer"), QDialog::Accepted);
    EXPECT_EQ(inner, QDialog::Rejected);
    EXPECT_TRUE(outerOpenAfterInner);
    EXPECT_EQ(ModalTimeoutCount(), before);
  }
}

// Unanswered dialogs are still closed: one left open after its inner dialog
// returned, and an inner one left open (its outer one closed after it).
TEST_F(ModalRunTest, UnansweredDialogsAreStillClosedWhenNested) {
  struct TCase {
    const char* What;
    bool AnswerInner;
    int TimeoutsExpected;
  } kCases[] = {{"outer left open", true, 1}, {"both left open", false, 2}};
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.What);
    before = ModalTimeoutCount();
    int inner = -1;
    answers.clear();
    if (c.AnswerInner) answers["inner"] = [](QDialog* d) { d->accept(); };
    answers["outer"] = [&](QDialog*) { inner = RunNamed("inner"); };
    EXPECT_EQ(RunNamed("outer"), QDialog::Rejected);
    EXPECT_EQ(inner, c.AnswerInner ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(ModalTimeoutCount(), before + c.TimeoutsExpected);
  }
}

}  // namespace
}  // namespace vx
