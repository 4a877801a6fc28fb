/*
 * Turns an exception into a modal crash report that the user can read, copy, mail or append to a
 * log. Both handlers lead to ShowException, which creates the dialog on its stack, fills in the
 * first facts and the short texts, and runs it. Once the dialog shows, a queued BuildDetails
 * gathers the slower facts and appends the detailed report. Mailing, saving and copying all take
 * their text from the two memos through ReportText. g_showing and g_current track the one dialog
 * in progress, and an exception arriving meanwhile gets a plain message box instead.
 */
#include "mainwindow/ui/exception_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <vector>

#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/program_version.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "settings/ini_keys.h"
#include "settings/ini_settings.h"

namespace vx {

namespace {

TExceptionDialog* g_current = nullptr;
bool g_showing = false;  // set while a dialog is prepared or shown
// Zero until the first report. ShowException then records the thread it runs on, so that first
// call has to come on the main thread.
uint64_t g_mainThreadId = 0;

// A catalogue text that is empty or a single space counts as missing and gives way to the
// fallback, which is read as UTF-8.
QString ExceptionText(int id, const char* fallback) {
  const std::string s = PS(id);
  return s.empty() || s == " " ? QString::fromUtf8(fallback) : QString::fromStdString(s);
}

const char kExplanation[] =
    "An exception error has occurred. You can continue to use the program, but should likely save your work and "
    "reboot program.";

// The catalogue is consulted only when standard buttons are translated. The two line breaks at the
// end leave an empty line after the explanation.
std::string Explanation() {
  std::string e = TranslateStandardButtons ? ExceptionText(5987, kExplanation).toStdString() : kExplanation;
  return e + "\r\n\r\n";
}

std::string Demangled(const char* name) {
  int status = 0;
  // The demangler allocates its result with malloc, so it is released with std::free, after the
  // copy into r has been made. On failure the raw name is used, and std::free accepts the null
  // pointer.
  char* d = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string r = status == 0 && d ? d : name;
  std::free(d);
  return r;
}

// A thrown value that is not a std::exception carries no message, so its class name stands in:
// throwing 5 gives "int".
std::string MessageText(const std::exception_ptr& error) {
  TCrashFacts f;
  DescribeException(error, f);
  return f.IsException ? f.ExceptionMessage : f.ExceptionClass;
}

}  // namespace

// Rethrows the exception so that the catch clauses can sort it. The pointer must not be null,
// which both handlers check before they get here. For a value that is not a std::exception,
// ExceptionMessage is left as it was.
void DescribeException(std::exception_ptr error, TCrashFacts& f) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    f.IsException = true;
    // typeid on a reference gives the dynamic type, so a std::out_of_range caught here is named as
    // such and not as std::exception.
    f.ExceptionClass = Demangled(typeid(e).name());
    f.ExceptionMessage = e.what();
  } catch (...) {
    f.IsException = false;
    // The C++ runtime still knows the type of the exception being handled, even in a catch-all. It
    // has no type for a foreign exception, hence the null test.
    const std::type_info* t = abi::__cxa_current_exception_type();
    f.ExceptionClass = t ? Demangled(t->name()) : "unknown";
  }
}

std::string CrashLogPath() { return SettingsFolderPath() + kCrashLogName; }

namespace {

// The recipient as the settings file held it at start-up: kept so that
// rewriting the file at close does not drop it.
std::string CrashReportMailTo;
const std::vector<TIniKey> kCrashReportKeys = {
    {.Key = "MailTo=",
     .GetText = []() -> std::string { return CrashReportMailTo; },
     .ReadText = [](const std::string& rest) { CrashReportMailTo = rest; }},
};

}  // namespace

void RegisterCrashReportSettings() {
  RegisterIniKeys(TIniOwnedSection::CrashReport, &kCrashReportKeys, [] { CrashReportMailTo.clear(); });
}

// Asks the settings file at each call instead of using CrashReportMailTo, which only carries the
// value from start-up to the rewrite at close.
std::string CrashReportRecipient() {
  return GetPrivateProfileString("Crash Report", "MailTo", "", SettingsFolderPath() + GetIniFileName());
}

TExceptionDialog::TExceptionDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("ExceptionDialog");
  setWindowTitle(QString::fromStdString(ProgramCaption()) + " - application error");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  const int icon = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
  // Keeps room for the icon that paintEvent draws: its size plus a gap of 15, so 47 for a 32-pixel
  // icon. paintEvent subtracts the same 15, so the two must change together.
  top->addSpacing(icon + 15);
  TextMemo = new QPlainTextEdit(this);
  TextMemo->setObjectName("TextMemo");
  TextMemo->setReadOnly(true);
  TextMemo->setToolTip("Use Ctrl+C to copy the report to the clipboard");
  TextMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  TextMemo->setFixedHeight(90);
  top->addWidget(TextMemo, 1);
  layout->addLayout(top);
  auto* buttons = new QHBoxLayout;
  // Governs the button captions only. The tooltips below use the catalogue text whenever there is
  // one.
  const bool translate = TranslateStandardButtons;
  OkBtn = new QPushButton(translate ? ExceptionText(270, "OK") : QStringLiteral("OK"), this);
  DetailsBtn = new QPushButton(translate ? ExceptionText(5981, "&Details") : QStringLiteral("&Details"), this);
  SendBtn = new QPushButton(
      translate ? ExceptionText(5982, "&Email Error Report to Korvane Support") : QStringLiteral("&Email Error Report to Korvane Support"),
      this);
  SaveBtn = new QPushButton(translate ? ExceptionText(5983, "&Save Report to Log File") : QStringLiteral("&Save Report to Log File"),
                            this);
  OkBtn->setObjectName("OkBtn");
  DetailsBtn->setObjectName("DetailsBtn");
  SendBtn->setObjectName("SendBtn");
  SaveBtn->setObjectName("SaveBtn");
  SendBtn->setToolTip(ExceptionText(5984, "Send bug report using default mail client"));
  SaveBtn->setToolTip(ExceptionText(5985, "Save bug report to log file"));
  DetailsBtn->setToolTip(ExceptionText(5986, "Show or hide additional information"));
  for (QPushButton* b : {OkBtn, DetailsBtn, SendBtn, SaveBtn}) {
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // then take Enter. With this off, Enter goes to OK, the default button.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  OkBtn->setDefault(true);
  layout->addLayout(buttons);
  BevelDetails = new QFrame(this);
  BevelDetails->setObjectName("BevelDetails");
  BevelDetails->setFrameShape(QFrame::HLine);
  layout->addWidget(BevelDetails);
  DetailsMemo = new QPlainTextEdit(this);
  DetailsMemo->setObjectName("DetailsMemo");
  DetailsMemo->setReadOnly(true);
  DetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(DetailsMemo, 1);
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(DetailsBtn, &QPushButton::clicked, this, [this] { DetailsBtnClick(); });
  connect(SendBtn, &QPushButton::clicked, this, [this] { SendBtnClick(); });
  connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
  resize(560, 480);
  // Set by hand because the UpdateDetails call below does not record a height while
  // nonDetailsHeight_ is still 0. That call also measures the collapsed dialog, so it has to come
  // after all widgets are in the layout.
  fullHeight_ = 480;
  UpdateDetails(false);
}

TExceptionDialog::~TExceptionDialog() {
  if (g_current == this) g_current = nullptr;
}

bool TExceptionDialog::Showing() { return g_showing; }
TExceptionDialog* TExceptionDialog::Current() { return g_current; }

void TExceptionDialog::ExceptionHandler(std::exception_ptr error) {
  if (!error) return;
  // g_showing is set before the dialog is constructed, so an exception raised while the report is
  // being prepared ends here too and cannot open a second dialog.
  if (g_showing) {
    ErrorStringMessageBox(MessageText(error));
    return;
  }
  // The calling thread counts as the thrower here, while ExceptionThreadHandler takes the thread
  // from the stack it is given.
  ShowException(error, "", LastThrowStack(), CurrentThreadId());
}

void TExceptionDialog::ExceptionThreadHandler(std::exception_ptr error, const std::string& threadInfo,
                                              const TThrowStack& stack) {
  if (!error) return;
  if (g_showing) {
    ErrorStringMessageBox(MessageText(error));
    return;
  }
  ShowException(error, threadInfo, stack, stack.ThreadId);
}

// The dialog lives in this frame, so g_current is valid only until RunModal returns. The facts
// gathered here stay in dlg.facts_, where BuildDetails completes them during the modal run.
void TExceptionDialog::ShowException(std::exception_ptr error, const std::string& threadInfo, const TThrowStack& stack,
                                     uint64_t threadId) {
  if (g_mainThreadId == 0) g_mainThreadId = CurrentThreadId();
  g_showing = true;
  TExceptionDialog dlg(QApplication::activeWindow());
  g_current = &dlg;
  TCrashFacts& f = dlg.facts_;
  DescribeException(error, f);
  f.ThreadInfo = threadInfo;
  f.ExceptionStack = stack;
  f.ExceptionAddress = stack.Frames.empty() ? 0 : reinterpret_cast<uintptr_t>(stack.Frames.front());
  f.MainThreadId = g_mainThreadId;
  // A thread id of 0 means unknown, and the exception is then put down to the main thread.
  f.ExceptionThreadId = threadId ? threadId : g_mainThreadId;
  f.AppTitle = ProgramCaption();
  f.AppFile = QCoreApplication::applicationFilePath().toStdString();
  f.GeneratedOn = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss").toStdString();
  // Lists the focused widget and its parents up to their window, innermost first: an edit field in
  // a panel of a dialog gives three entries. This has to happen before the report is shown,
  // because the report takes the focus. Without a focused widget the list stays empty.
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    f.ActiveControls.emplace_back(w->metaObject()->className(), w->objectName().toStdString());
    if (w->isWindow()) break;
  }
  dlg.TextMemo->setPlainText(QString::fromStdString(ExplanationMemoText(Explanation(), f)));
  dlg.DetailsMemo->setPlainText(QString::fromStdString(DetailsHeaderText(f)));
  RunModal(&dlg);
  g_current = nullptr;
  g_showing = false;
}

void TExceptionDialog::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  SendBtn->setEnabled(false);
  SaveBtn->setEnabled(false);
  QApplication::beep();
  // The dialog paints first; the details, which take a moment, follow.
  if (!detailsBuilt_) QTimer::singleShot(0, this, [this] { BuildDetails(); });
}

void TExceptionDialog::BuildDetails() {
  // Several show events may each queue a call before the first one runs. The flag is set before
  // any work, so the report is appended once.
  if (detailsBuilt_) return;
  detailsBuilt_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TCrashFacts& f = facts_;
  // The report is built on the main thread: its stack is the one traced
  // here, whichever thread the exception came from.
  f.MainStack = CurrentStack();
  f.MainStackTraced = true;
  f.System = ReadSystemFacts();
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    f.ScreenWidth = s->geometry().width();
    f.ScreenHeight = s->geometry().height();
    f.ScreenDepth = s->depth();
  }
  f.Modules = LoadedModules();
  DetailsMemo->setUpdatesEnabled(false);
  DetailsMemo->appendPlainText(QString::fromStdString(DetailedReportText(f)));
  // Brings the header, written by ShowException, back to the top of the view after the append.
  DetailsMemo->moveCursor(QTextCursor::Start);
  DetailsMemo->setUpdatesEnabled(true);
  // Only now do the memos hold the complete report that Send and Save pass on.
  SendBtn->setEnabled(true);
  SaveBtn->setEnabled(true);
  OkBtn->setEnabled(true);
  DetailsBtn->setEnabled(true);
  OkBtn->setFocus();
  QApplication::restoreOverrideCursor();
}

// Reads the memos and not facts_, so it gives what the dialog displays, even while the details are
// folded away. Before BuildDetails has run, the details part is just the header.
std::string TExceptionDialog::ReportText() const {
  return ReportAsText(TextMemo->toPlainText().toStdString(), DetailsMemo->toPlainText().toStdString());
}

void TExceptionDialog::UpdateDetails(bool shown) {
  detailsVisible_ = shown;
  QString caption = DetailsBtn->text();
  // Removes the arrows of the previous state before new ones are added: "&Details >>" becomes
  // "&Details" and then "<< &Details".
  caption.remove('<').remove('>');
  caption = caption.trimmed();
  if (shown) {
    setMinimumHeight(nonDetailsHeight_ + 100);
    setMaximumHeight(QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().height()
                                                      : QWIDGETSIZE_MAX);
    DetailsBtn->setText("<< " + caption);
    BevelDetails->show();
    DetailsMemo->show();
    resize(width(), fullHeight_);
  } else {
    // Remembers the height the user gave the open dialog, for the next unfolding. The test skips
    // the constructor's call, which has no such height to keep.
    if (nonDetailsHeight_ != 0) fullHeight_ = height();
    DetailsBtn->setText(caption + " >>");
    DetailsMemo->hide();
    BevelDetails->hide();
    // Measured once, and only after both detail widgets are hidden, since hidden widgets drop out
    // of the layout's size hint. Equal minimum and maximum heights then lock the folded dialog.
    if (nonDetailsHeight_ == 0) nonDetailsHeight_ = sizeHint().height();
    setMinimumHeight(nonDetailsHeight_);
    setMaximumHeight(nonDetailsHeight_);
    resize(width(), nonDetailsHeight_);
  }
  DetailsMemo->setEnabled(shown);
}

void TExceptionDialog::DetailsBtnClick() { UpdateDetails(!detailsVisible_); }

void TExceptionDialog::SendBtnClick() {
  std::string version;
  VersionText(version);
  const std::string subject = ProgramCaption() + " " + "Stack Trace Report - " + version;
  std::string body;
  for (const char* line : {"Dear Korvane,", "", "My program crashed while I was using it.  Here is what I was doing when it crashed:",
                           "", "((((((((((((  PLEASE FILL THIS IN )))))))))))))))))", "", ""})
    body += std::string(line) + "\n\r";
  body += ReportText();
  // The log path goes along because a shortened body names it. The test below recognises such a
  // body by its percent-encoded wording, so that phrase and the text CrashMailtoUrl writes must
  // stay the same.
  const std::string url = CrashMailtoUrl(CrashReportRecipient(), subject, body, CrashLogPath());
  // A body cut for the mail client points to the log, so the log gets the whole report.
  if (url.find("whole%20report%20is%20in") != std::string::npos) AppendCrashReport(CrashLogPath(), ReportText());
  // The user's mail client composes the mail; nothing is sent from here.
  if (!OpenMailtoUrl(url)) ErrorStringMessageBox("No mail program could be started (xdg-open).");
}

void TExceptionDialog::SaveBtnClick() {
  if (!AppendCrashReport(CrashLogPath(), ReportText())) {
    ErrorStringMessageBox("The report could not be written to " + CrashLogPath());
    return;
  }
  ShowFlashMessage(10000, "Report added to " + CrashLogPath());
}

void TExceptionDialog::keyPressEvent(QKeyEvent* e) {
  // A key arrives here when the focused child leaves it unused, as a button does with Ctrl+C. The
  // whole report is copied, whatever is selected.
  if (e->matches(QKeySequence::Copy)) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(ReportText()));
    QApplication::beep();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TExceptionDialog::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  QPainter p(this);
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
  const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
  // Lands in the space the constructor reserved: with the memo at x = 58 and a 32-pixel icon, 58 -
  // 32 - 15 puts the icon at 11.
  p.drawPixmap(TextMemo->x() - size - 15, TextMemo->y(), icon.pixmap(size, size));
}

}  // namespace vx
