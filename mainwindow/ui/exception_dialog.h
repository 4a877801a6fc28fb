#pragma once
// The crash report dialog: a short explanation with the exception's
// message, and on request the detailed report. The report can be handed to
// the user's mail client (a mailto: address, nothing is sent by the program),
// appended to "VEZAZED.IDO" in the settings folder, or copied with Ctrl+C.
#include <QDialog>
#include <exception>
#include <string>

#include "mainwindow/crash_report.h"

class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace vx {

class TExceptionDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TExceptionDialog(QWidget* parent = nullptr);
  ~TExceptionDialog() override;

  // The application's exception: nothing for none; while a dialog shows,
  // the standard box shows it instead.
  static void ExceptionHandler(std::exception_ptr error);
  // An exception of one of the program's threads (already on the main thread).
  static void ExceptionThreadHandler(std::exception_ptr error, const std::string& threadInfo,
                                     const TThrowStack& stack);
  static bool Showing();
  // The dialog being shown (nullptr when none).
  static TExceptionDialog* Current();

  void DetailsBtnClick();
  void SendBtnClick();
  void SaveBtnClick();
  // The report as text (explanation, a blank line, details).
  std::string ReportText() const;
  bool DetailsVisible() const { return detailsVisible_; }

  QPlainTextEdit* TextMemo = nullptr;
  QPlainTextEdit* DetailsMemo = nullptr;
  QFrame* BevelDetails = nullptr;
  QPushButton* OkBtn = nullptr;
  QPushButton* DetailsBtn = nullptr;
  QPushButton* SendBtn = nullptr;
  QPushButton* SaveBtn = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  static void ShowException(std::exception_ptr error, const std::string& threadInfo, const TThrowStack& stack,
                            uint64_t threadId);
  void BuildDetails();
  void UpdateDetails(bool shown);
  TCrashFacts facts_;
  bool detailsBuilt_ = false;
  bool detailsVisible_ = true;
  int fullHeight_ = 0;
  int nonDetailsHeight_ = 0;
};

// The facts of a thrown value: class name, message, whether it is an exception object.
void DescribeException(std::exception_ptr error, TCrashFacts& f);
// The log file the Save button appends to.
std::string CrashLogPath();
// The mail recipient: "MailTo=" of the "[Crash Report]" section of the
// settings file; empty (the user fills it in) when not set.
std::string CrashReportRecipient();
// Registers that section with the settings file, so the settings written at
// close keep it (start-up).
void RegisterCrashReportSettings();

}  // namespace vx
