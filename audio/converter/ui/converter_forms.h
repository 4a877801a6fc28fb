#pragma once
// The converter's forms: the hidden host form that runs one request, the
// conversion error dialog, and the in-process entry point.
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <string>

#include "platform/messages.h"

class QLabel;
class QPushButton;
class QFrame;

namespace vx {
class TProgressForm;
}

namespace vx::conv {

class TOKBottomDlg;

struct TConverterFormsVars {
  // The forms of the current run; nullptr outside a run.
  TProgressForm* ProgressForm = nullptr;
  TOKBottomDlg* OKBottomDlg = nullptr;
};
extern TConverterFormsVars ConverterFormsVars;

// The host form ("File Converter"). Created, it reads the request; after its
// first paint it hides itself; the first idle moment after that runs the tool
// and writes the reply, the next one closes the form, which frees itself.
// The converter program's host is entered in the window registry, so the
// program can find and close a running copy.
class TRulmForm1 : public QWidget {
  Q_OBJECT
 public:
  // unattended: no one can answer a box, so a request that cannot be read
  // still gets a failed reply.
  TRulmForm1(bool standalone, bool unattended);
  ~TRulmForm1() override;
  void ReadLanguageIniFile();
  HWND Handle() const { return handle_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void FormPaint();
  void MyIdleHandler();
  void FormDestroy();

  bool standalone_;
  bool unattended_;
  bool closeRequested_ = false;
  QTimer idle_;
  HWND handle_ = NullWindow;
  std::string oldFolder_;
  QString oldTitle_;
};

// The error dialog shown when the WMA encoder is missing.
class TOKBottomDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TOKBottomDlg(QWidget* owner = nullptr);
  QFrame* Bevel1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QPushButton* OKBtn;
  QPushButton* DownloadWME8;
  QPushButton* GoToKorvaneWebSite;
  void ShowConvErrDlg();
  void DownloadWME8Click();
  void GoToKorvaneWebSiteClick();

 private:
  void FormCreate();
};

// Opens the address in the user's browser ("www..." gains "http://"); false
// when it was refused or could not be opened.
bool BrowseTo(const std::string& address);

// The WMA encoder's form while it is up (set by the encoder), and the
// converter program's deactivate handler, which shows that form again.
extern QWidget* WMAEncoderForm;
void AppDeactivate();

// True when no one can answer a box: the offscreen platform (the converter
// program turns to it when it finds no display).
bool NoOneToAnswer();

// Installs the converter's boxes, progress form and error dialog. Unattended,
// a box's text goes to standard error and into the reply instead
// (ReplyNotes), and the conversion error dialog becomes such an error.
void InstallConverterServices(bool unattended = false);

// Creates the forms of a run (progress form, error dialog, host form); the
// host form is returned. The converter program calls it at start-up.
TRulmForm1* CreateConverterForms(bool standalone);

// The in-process entry: creates the run's forms and returns at once; the run
// happens in the caller's event loop and ends with ConverterDone = 1. False
// (nothing started) while another run is active.
bool CreateInProcessConverter();
// The caller's side of an in-process run: runs the converter with the
// caller's window disabled and the wait cursor until ConverterDone, then
// restores them; true when the reply says success.
bool RunInProcessConverter(QWidget* callerWindow);

}  // namespace vx::conv
