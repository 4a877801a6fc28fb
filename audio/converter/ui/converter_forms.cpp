/*
 * Runs one conversion request from a window that hides itself, either as its own program or inside
 * a calling program. CreateConverterForms installs the service callbacks, clears the flags in
 * ConvHost, and builds the progress form, the error dialog and the host form in that order. The
 * first paint then sets RunningProgram, and a timer drives the rest: run the tool, then close.
 * Destroying the host form frees the other two forms and sets ConverterDone, which
 * RunInProcessConverter waits for. ConvHost and ConverterFormsVars are shared by the whole run, so
 * runs must not overlap.
 */
#include "audio/converter/ui/converter_forms.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <climits>
#include <cstdio>
#include <unistd.h>

#include "audio/converter/conversion_engine.h"
#include "audio/converter/converter_host.h"
#include "audio/converter/converter_messages.h"
#include "audio/converter/converter_services.h"
#include "audio/converter/converter_support.h"
#include "audio/converter/request_file.h"
#include "audio/converter/ui/codec_forms.h"
#include "core/file_paths.h"
#include "core/input_state.h"
#include "core/open_url.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/progress_forms.h"
#include "platform/ipc.h"
#include "platform/static_init.h"

namespace vx::conv {

VX_CONSTINIT TConverterFormsVars ConverterFormsVars;
namespace {

// True from TRulmForm1::FormCreate until FormDestroy has deleted the forms.
// CreateInProcessConverter tests it, because a second run would overwrite the forms and flags of
// the first.
bool g_runActive = false;

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- Host form ----

TRulmForm1::TRulmForm1(bool standalone, bool unattended) : standalone_(standalone), unattended_(unattended) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("File Converter"));
  resize(240, 80);
  // Saved before FormCreate, which replaces the display name; FormDestroy puts both back after an
  // in-process run.
  oldFolder_ = CurrentFolderPath();
  oldTitle_ = QGuiApplication::applicationDisplayName();
  FormCreate();
}

TRulmForm1::~TRulmForm1() { FormDestroy(); }

void TRulmForm1::ReadLanguageIniFile() { conv::ReadLanguageIniFile(); }

void TRulmForm1::FormCreate() {
  g_runActive = true;
  if (standalone_) {
    handle_ = RegisterMessageTarget([this](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
      // Another program closes a running copy: a tool at work stops as if
      // cancelled and replies; the form closes when the event loop is idle.
      if (msg == WM_CLOSE) {
        closeRequested_ = true;
        NotYetDisplayedErrorStringBox = false;  // no box waits for an answer now
        // Executing without executed means the tool is running at this moment. The
        // ProgressWantsAbort service reads the same WantToAbort flag.
        if (ConvHost.ToolIsExecuting && !ConvHost.ToolWasExecuted && ConverterFormsVars.ProgressForm) ConverterFormsVars.ProgressForm->WantToAbort = true;
      }
      return 0;
    });
    PublishTopLevelWindow(handle_, "File Converter");
  }
  ConvHost.InputTxtReadWasSuccessful = PrepareConverterRun(standalone_);
  setWindowTitle(Q(PS(3086)));
  QGuiApplication::setApplicationDisplayName(Q(PS(3086)));
  if (handle_ != NullWindow) SetTopLevelWindowTitle(handle_, PS(3086));
  // Interval 0 makes the timer fire whenever the event loop has handled its waiting events, so
  // MyIdleHandler acts as the polling step of the run.
  idle_.setInterval(0);
  connect(&idle_, &QTimer::timeout, this, [this] { MyIdleHandler(); });
  idle_.start();
}

void TRulmForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A platform that never paints a hidden-to-be window still starts the run.
  QTimer::singleShot(100, this, [this] {
    if (!ConvHost.RunningProgram) FormPaint();
  });
}

void TRulmForm1::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // Deferred so that the form is not hidden while it is still being painted. This call and the one
  // from showEvent may both arrive; FormPaint ignores the later one.
  if (!ConvHost.RunningProgram) QTimer::singleShot(0, this, [this] { FormPaint(); });
}

void TRulmForm1::FormPaint() {
  if (ConvHost.RunningProgram) return;
  ConvHost.RunningProgram = true;
  hide();
}

void TRulmForm1::MyIdleHandler() {
  // A requested close waits while the tool runs. It does not wait for RunningProgram, so a close
  // that arrives before the first paint ends the run without starting the tool.
  if (closeRequested_ && !(ConvHost.ToolIsExecuting && !ConvHost.ToolWasExecuted)) {
    idle_.stop();
    close();
    return;
  }
  if (!ConvHost.RunningProgram) return;
  if (!ConvHost.InputTxtReadWasSuccessful || ConvHost.ToolWasExecuted) {
    // With no one to read the boxes, the caller learns of an unreadable
    // request from a failed reply that carries the messages.
    if (!ConvHost.InputTxtReadWasSuccessful && unattended_) WriteOUTPUTTXTFile();
    idle_.stop();
    close();
    return;
  }
  // ToolIsExecuting is set before the call and stays set until FormDestroy. If events are
  // processed during ExecuteTool, the timer can enter here again, and the flag keeps the tool from
  // starting twice.
  if (!ConvHost.ToolIsExecuting) {
    ConvHost.ToolIsExecuting = true;
    ExecuteTool();
    ConvHost.ToolWasExecuted = true;
  }
}

void TRulmForm1::FormDestroy() {
  // Ends the loop in RunInProcessConverter, which tests the value only after processEvents
  // returns, so the cleanup below still completes first.
  ConvHost.ConverterDone = 1;
  ConvHost.RunningProgram = false;
  idle_.stop();
  // The pointers are cleared after the delete because the service callbacks test them on each
  // call.
  delete ConverterFormsVars.ProgressForm;
  ConverterFormsVars.ProgressForm = nullptr;
  delete ConverterFormsVars.OKBottomDlg;
  ConverterFormsVars.OKBottomDlg = nullptr;
  ConvHost.ToolWasExecuted = false;
  ConvHost.InputTxtReadWasSuccessful = false;
  ConvHost.ToolIsExecuting = false;
  g_runActive = false;
  if (handle_ != NullWindow) {
    WithdrawTopLevelWindow(handle_);
    UnregisterMessageTarget(handle_);
    handle_ = NullWindow;
  }
  if (standalone_) {
    QCoreApplication::quit();
  } else {
    // The program that ran the converter keeps its own folder and title.
    if (!oldFolder_.empty()) SetCurrentFolder(oldFolder_);
    QGuiApplication::setApplicationDisplayName(oldTitle_);
  }
}

// ---- Error dialog ----

TOKBottomDlg::TOKBottomDlg(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Conversion Error"));
  resize(420, 260);
  Bevel1 = new QFrame(this);
  Bevel1->setGeometry(8, 8, 404, 200);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Label1 = new QLabel(this);
  Label1->setGeometry(20, 16, 380, 41);
  Label2 = new QLabel(this);
  Label2->setGeometry(20, 72, 380, 56);
  Label3 = new QLabel(this);
  Label3->setGeometry(20, 136, 380, 56);
  for (QLabel* l : {Label1, Label2, Label3}) l->setWordWrap(true);
  DownloadWME8 = new QPushButton(this);
  DownloadWME8->setGeometry(8, 220, 150, 28);
  GoToKorvaneWebSite = new QPushButton(this);
  GoToKorvaneWebSite->setGeometry(164, 220, 150, 28);
  OKBtn = new QPushButton(this);
  OKBtn->setGeometry(320, 220, 92, 28);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(DownloadWME8, &QPushButton::clicked, this, [this] { DownloadWME8Click(); });
  connect(GoToKorvaneWebSite, &QPushButton::clicked, this, [this] { GoToKorvaneWebSiteClick(); });
  FormCreate();
}

void TOKBottomDlg::FormCreate() { ApplyConverterLanguageFont(this); }

void TOKBottomDlg::ShowConvErrDlg() {
  for (QWidget* w : std::initializer_list<QWidget*>{Bevel1, Label1, Label2, Label3, OKBtn, DownloadWME8,
                                                    GoToKorvaneWebSite})
    w->setVisible(true);
  Label1->setText(Q(PS(4459)));
  Label2->setText(Q(PS(4460)));
  Label3->setText(Q(PS(4461)));
  DownloadWME8->setText(Q(PS(4462)));
  GoToKorvaneWebSite->setText(Q(PS(4463)));
  OKBtn->setText(Q(PS(270)));
  // A page button without an address set has nowhere to go.
  DownloadWME8->setEnabled(!EncoderDownloadAddress(ConvHost.XLanguage == 10).empty());
  GoToKorvaneWebSite->setEnabled(!ConverterInfoAddress().empty());
  if (ConvHost.XLanguage != 10) {
    for (QLabel* l : {Label1, Label2, Label3}) {
      QFont f = l->font();
      f.setPointSize(10);
      l->setFont(f);
    }
  }
  // Moved from the constructor's y of 16 to 24. With height 41 the label ends at 65, still clear
  // of Label2 at 72.
  Label1->setGeometry(Label1->x(), 24, Label1->width(), 41);
  setWindowTitle(Q(PS(28)));
  RunModal(this);
}

void TOKBottomDlg::DownloadWME8Click() {
  BrowseTo(EncoderDownloadAddress(ConvHost.XLanguage == 10));
  accept();
}

void TOKBottomDlg::GoToKorvaneWebSiteClick() {
  BrowseTo(ConverterInfoAddress());
  accept();
}

bool BrowseTo(const std::string& address) {
  std::string a = address;
  // The upper-case copy serves the comparisons only, so the address keeps its own letter case. A
  // scheme anywhere in the text, not just at its start, leaves the address unchanged.
  const QString upper = Q(a).toUpper();
  if (!upper.contains(QStringLiteral("HTTP://")) && !upper.contains(QStringLiteral("HTTPS://")) &&
      upper.startsWith(QStringLiteral("WWW")))
    a = "http://" + a;
  return OpenUrlInBrowser(a);
}

QWidget* WMAEncoderForm = nullptr;

void AppDeactivate() {
  if (!WMAEncoderForm || !WMAEncoderForm->isVisible()) return;
  WMAEncoderForm->showNormal();
  WMAEncoderForm->raise();
}

// ---- Services ----

bool NoOneToAnswer() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

void InstallConverterServices(bool unattended) {
  // The progress and dialog callbacks look up the forms at call time instead of capturing them.
  // They can therefore be installed before the forms exist, and they do nothing, or report no
  // abort, once the forms are gone.
  TConverterServices s;
  s.ShowBox = [](TBoxKind kind, const std::string& caption, const std::string& text) {
    const uint32_t icon = kind == TBoxKind::Error     ? MB_ICONHAND
                          : kind == TBoxKind::Warning ? MB_ICONEXCLAMATION
                                                      : MB_ICONASTERISK;
    ShowMessageBox(ActiveBoxOwner(), text, caption, MB_OK | icon);
  };
  s.OpenProgress = [](const std::string& text) {
    if (ConverterFormsVars.ProgressForm) ConverterFormsVars.ProgressForm->OpenProgress(text);
  };
  s.StepProgress = [] {
    if (ConverterFormsVars.ProgressForm) ConverterFormsVars.ProgressForm->UpdateProgress(true);
  };
  s.ProgressWantsAbort = [] { return ConverterFormsVars.ProgressForm && ConverterFormsVars.ProgressForm->WantToAbort; };
  s.CloseProgress = [] {
    if (ConverterFormsVars.ProgressForm) ConverterFormsVars.ProgressForm->CloseProgress();
  };
  s.ShowConvErrDlg = [] {
    if (ConverterFormsVars.OKBottomDlg) ConverterFormsVars.OKBottomDlg->ShowConvErrDlg();
  };
  if (unattended) {
    // Nothing would ever answer a box: its text goes to standard error and
    // into the reply instead.
    s.ShowBox = [](TBoxKind, const std::string& caption, const std::string& text) {
      std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
      std::fflush(stderr);
      ReqFile.ReplyNotes.push_back(text);
    };
    // Only the dialog's title and first text are kept; its buttons have no use here.
    s.ShowConvErrDlg = [] { ShowConverterBox(TBoxKind::Error, PS(28), PS(4459)); };
  }
  SetConverterServices(s);
}

TRulmForm1* CreateConverterForms(bool standalone) {
  // Only the converter program answers for itself; a program that runs the
  // converter in its own process shows the boxes as it shows its own.
  const bool unattended = standalone && NoOneToAnswer();
  InstallConverterServices(unattended);
  InstallCodecDialogs(standalone);
  NotYetDisplayedErrorStringBox = true;
  // Cleared before the host form is built, since its constructor stores the result of reading the
  // request in InputTxtReadWasSuccessful; clearing later would make a good request look
  // unreadable.
  ConvHost.ConverterDone = 0;
  ConvHost.RunningProgram = ConvHost.InputTxtReadWasSuccessful = ConvHost.ToolIsExecuting = ConvHost.ToolWasExecuted = false;
  ConverterFormsVars.ProgressForm = new TProgressForm(nullptr);
  ConverterFormsVars.OKBottomDlg = new TOKBottomDlg(nullptr);
  auto* host = new TRulmForm1(standalone, unattended);
  host->show();
  return host;
}

bool CreateInProcessConverter() {
  if (g_runActive) return false;
  CreateConverterForms(false);
  return true;
}

bool RunInProcessConverter(QWidget* callerWindow) {
  const uint32_t oldCursor = ChangeCursor(IDC_WAIT);
  if (callerWindow) callerWindow->setEnabled(false);
  const bool started = CreateInProcessConverter();
  while (started && ConvHost.ConverterDone != 1) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  // If the cursor was already the wait cursor, restoring it would leave the caller looking busy,
  // so the arrow is used.
  ChangeCursor(oldCursor == IDC_WAIT ? IDC_ARROW : oldCursor);
  if (callerWindow) {
    callerWindow->setEnabled(true);
    callerWindow->setFocus();
  }
  QCoreApplication::processEvents();
  // When another run was active nothing was started, and the short circuit keeps this caller from
  // reading a reply that is not its own.
  return started && ReadConverterReply();
}

}  // namespace vx::conv
