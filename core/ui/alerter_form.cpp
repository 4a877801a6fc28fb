/*
 * Shows up to two timed alerts in a small yellow pop-up at the top right of the primary screen.
 * ShowAlert and ShowImportantAlert create the form on first use, fill its labels and store a due
 * time and an action number for each. An important alert takes the upper label and pushes the text
 * already there to the lower one. A timer compares the due times with g_clock, moves the lower
 * alert up or hides the form. A left click can dismiss the pop-up and run the handler registered
 * in g_actions; a right click holds it on screen.
 */
#include "core/ui/alerter_form.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <map>

#include "core/flash_messages.h"
#include "core/language_setting.h"
#include "core/message_pump.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui_services.h"
#include "platform/mmtime.h"

namespace vx {

TAlerterForm* AlertForm = nullptr;

namespace {

// Due times and the checks against them must use the same clock, so both read it through this
// pointer.
TAlertClockFn g_clock = &timeGetTime;
std::map<int32_t, TAlertActionFn> g_actions;

// Tool tips break lines at a bare line feed.
const char* const kHint1 = "Left-Click to dismiss this alert.\nRight-Click to keep this alert on-screen.";
const char* const kHint2 = "Left-Click to dismiss this alert.\n Right-Click to keep this alert on-screen.";

bool ShowsText(const QLabel* label) { return !label->text().isEmpty(); }

QLabel* MakeLabel(QWidget* parent, int top, const char* hint) {
  auto* l = new QLabel(parent);
  l->setGeometry(4, top, 385, 100);
  l->setWordWrap(true);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  l->setAutoFillBackground(false);
  l->setToolTip(QString::fromUtf8(hint));
  return l;
}

}  // namespace

TAlerterForm::TAlerterForm(QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  // The pop-up appears without taking the keyboard focus from the window the user is working in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFrameShape(QFrame::Box);
  setLineWidth(1);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::yellow);
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
  setAutoFillBackground(true);
  setToolTip(QString::fromUtf8(kHint1));
  AlerterLabel1 = MakeLabel(this, 4, kHint1);
  AlerterLabel1->setObjectName("AlerterLabel1");
  AlerterLabel2 = MakeLabel(this, 108, kHint2);
  AlerterLabel2->setObjectName("AlerterLabel2");
  // The filter sees mouse events before the labels do and knows which label was hit, which decides
  // whose action runs.
  AlerterLabel1->installEventFilter(this);
  AlerterLabel2->installEventFilter(this);
  AlerterTimer = new QTimer(this);
  AlerterTimer->setInterval(100);
  connect(AlerterTimer, &QTimer::timeout, this, [this] { AlerterTimerTimer(); });
  resize(kWidth, kOneAlertHeight);
}

TAlerterForm::~TAlerterForm() { hide(); }

uint32_t TAlerterForm::DueTime(int32_t ms) const {
  // A duration of 0 stands for one second. With the clock at 20000, 5000 ms gives a due time of
  // 25000; a negative duration gives 0 instead of a clock time.
  if (ms == 0) ms = 1000;
  if (ms < 0) return 0;
  return g_clock() + static_cast<uint32_t>(ms);
}

void TAlerterForm::SetAlertFont(QLabel* label) {
  QFont f = QGuiApplication::font();
  f.setPointSize(LanguageCode == 18 ? 10 : 8);
  f.setBold(false);
  f.setItalic(false);
  f.setUnderline(false);
  label->setFont(f);
}

void TAlerterForm::PlaceAndShow() {
  QScreen* screen = QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->geometry().width() : 1024;
  // Uses the current width, so the callers resize the form first. A screen 1920 wide puts the
  // right edge at 1916.
  move(screenWidth - width() - 4, 44);
  show();
  raise();
  ProcessAllMessages();
  AlerterTimer->start();
}

void TAlerterForm::ShowTheAlerterSimple(const std::string& text, int32_t ms) {
  // The timer stays stopped while labels and due times change, and PlaceAndShow starts it again
  // only after the waiting messages are handled.
  AlerterTimer->stop();
  const uint32_t due = DueTime(ms);
  const QString s = QString::fromStdString(text);
  // An important alert keeps the upper label, so a plain one goes below it and replaces any text
  // there. Otherwise the plain alert takes the upper label.
  if (ShowingImportantAlert) {
    SetAlertFont(AlerterLabel2);
    AlerterLabel2->setText(s);
    resize(kWidth, kTwoAlertsHeight);
    Label2HideTime = due;
    ActionNumber2 = AlertActionNumber;
  } else {
    SetAlertFont(AlerterLabel1);
    AlerterLabel1->setText(s);
    resize(kWidth, kOneAlertHeight);
    Label1HideTime = due;
    ActionNumber = AlertActionNumber;
    ActionNumber2 = 0;
  }
  if (LanguageCode == 18) {
    SetAlertFont(AlerterLabel1);
    SetAlertFont(AlerterLabel2);
  }
  // The form lasts as long as the longer-lived of its two alerts.
  AlerterHideTime = std::max(Label1HideTime, Label2HideTime);
  PlaceAndShow();
}

void TAlerterForm::ShowTheAlerterImportant(const std::string& text, int32_t ms) {
  AlerterTimer->stop();
  const uint32_t due = DueTime(ms);
  ShowingImportantAlert = true;
  // Whatever the upper label shows, plain or important, moves down with its due time and action; a
  // text already in the lower label is lost.
  if (ShowsText(AlerterLabel1)) {
    SetAlertFont(AlerterLabel2);
    AlerterLabel2->setText(AlerterLabel1->text());
    Label2HideTime = Label1HideTime;
    ActionNumber2 = ActionNumber;
    resize(kWidth, kTwoAlertsHeight);
  } else {
    AlerterLabel2->clear();
    // 1 marks the lower alert as unused: it loses the std::max below against a normal clock time,
    // and AlerterTimerTimer tests for values above 1.
    Label2HideTime = 1;
    ActionNumber2 = 0;
    resize(kWidth, kOneAlertHeight);
  }
  SetAlertFont(AlerterLabel1);
  AlerterLabel1->setText(QString::fromStdString(text));
  ActionNumber = AlertActionNumber;
  if (LanguageCode == 18) SetAlertFont(AlerterLabel2);
  Label1HideTime = due;
  AlerterHideTime = std::max(Label2HideTime, due);
  PlaceAndShow();
}

// Resets texts and due times but leaves the action numbers alone, because eventFilter runs the
// clicked label's action after this has hidden the form.
void TAlerterForm::HideTheAlerter() {
  hide();
  AlerterTimer->stop();
  ProcessAllMessages();
  AlerterLabel1->clear();
  AlerterLabel2->clear();
  ShowingImportantAlert = false;
  AlerterHideTime = Label1HideTime = Label2HideTime = 1;
}

void TAlerterForm::AlerterTimerTimer() {
  // An AlerterHideTime of 0 is the hold set by a right click, so nothing expires until it changes.
  if (!isVisible() || AlerterHideTime == 0) return;
  const uint32_t now = g_clock();
  if (ShowingImportantAlert) {
    // The alert that ends first decides the step. With the important one due at 5000 and the lower
    // at 8000, the first tick after 5000 moves the lower text up and the form stays until 8000.
    if (Label1HideTime < Label2HideTime) {
      if (Label1HideTime < now) {
        // The important alert is over: the one below it moves up, with its
        // own click action.
        ShowingImportantAlert = false;
        AlerterLabel1->setText(AlerterLabel2->text());
        AlerterLabel2->clear();
        ActionNumber = ActionNumber2;
        ActionNumber2 = 0;
        Label1HideTime = Label2HideTime;
        Label2HideTime = 1;
        resize(kWidth, kOneAlertHeight);
        AlerterHideTime = Label1HideTime;
      }
    } else if ((Label2HideTime > 1 || ShowsText(AlerterLabel2)) && now > Label2HideTime) {
      // The lower alert ended first: only its half of the form goes, and the important one keeps
      // its own due time.
      resize(kWidth, kOneAlertHeight);
      AlerterLabel2->clear();
      Label2HideTime = 1;
      AlerterHideTime = Label1HideTime;
    }
  }
  if (now >= AlerterHideTime) HideTheAlerter();
}

void TAlerterForm::FormMouseDown(Qt::MouseButton button) {
  if (button == Qt::RightButton) {
    // Holds the alerts, since the timer skips a due time of 0. The next alert shown computes the
    // time anew and so ends the hold.
    AlerterHideTime = 0;
    return;
  }
  // Two alerts stay when either carries an action; a lone alert goes, and
  // its click still performs its action.
  const bool anyAction = (ActionNumber != 0 && ShowsText(AlerterLabel1)) || ActionNumber2 != 0;
  if (anyAction && ShowsText(AlerterLabel2)) return;
  HideTheAlerter();
}

void TAlerterForm::AlerterLabel1Click() {
  // The number is taken and cleared before the action runs. A handler may show a new alert that
  // stores its own number, and clearing afterwards would wipe that out.
  const int32_t n = ActionNumber;
  ActionNumber = 0;
  PerformAlertAction(n);
}

void TAlerterForm::AlerterLabel2Click() {
  const int32_t n = ActionNumber2;
  ActionNumber2 = 0;
  PerformAlertAction(n);
}

bool TAlerterForm::eventFilter(QObject* watched, QEvent* event) {
  auto* label = qobject_cast<QLabel*>(watched);
  // Events of other objects go to the base class.
  if (!label || (label != AlerterLabel1 && label != AlerterLabel2)) return QFrame::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(event);
    // Forgets an earlier press that never got its release on the label.
    pressedLabel_ = nullptr;
    FormMouseDown(me->button());
    if (me->button() == Qt::LeftButton) {
      // A hidden pop-up gets no release: the click completes now.
      if (isVisible())
        pressedLabel_ = label;
      else if (label == AlerterLabel1)
        AlerterLabel1Click();
      else
        AlerterLabel2Click();
    }
    // The press is consumed; passed on, it could reach mousePressEvent and run FormMouseDown a
    // second time.
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* me = static_cast<QMouseEvent*>(event);
    // As with a button, the click counts only when the left button is released inside the label
    // where it was pressed.
    if (me->button() == Qt::LeftButton && pressedLabel_ == label && label->rect().contains(me->position().toPoint())) {
      pressedLabel_ = nullptr;
      if (label == AlerterLabel1)
        AlerterLabel1Click();
      else
        AlerterLabel2Click();
    }
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

// Handles presses on the frame beside the labels: they dismiss or hold the alerts but run no
// action.
void TAlerterForm::mousePressEvent(QMouseEvent* event) { FormMouseDown(event->button()); }

namespace {

TAlerterForm* EnsureAlertForm() {
  // The form has no parent to delete it, so it lives until FreeAlert.
  if (!AlertForm) AlertForm = new TAlerterForm(nullptr);
  return AlertForm;
}

}  // namespace

void ShowAlert(const std::string& text, int32_t ms) {
  EnsureAlertForm()->ShowTheAlerterSimple(BreakLongWords(text, 44), ms);
}

void ShowImportantAlert(const std::string& text, int32_t ms) {
  EnsureAlertForm()->ShowTheAlerterImportant(BreakLongWords(text, 44), ms);
}

void HideAlertIfDue() {
  if (!AlertForm || !AlertForm->isVisible()) return;
  // Only an important alert that still has time left survives this call. A plain alert goes at
  // once, even before its due time, and so does one held by a right click.
  if (AlertForm->ShowingImportantAlert && AlertForm->AlerterHideTime != 0 && g_clock() < AlertForm->Label1HideTime)
    return;
  AlertForm->HideTheAlerter();
}

void FreeAlert() {
  delete AlertForm;
  // Cleared so that the next alert builds a new form instead of using the deleted one.
  AlertForm = nullptr;
}

void SetAlertActionHandler(int32_t number, TAlertActionFn fn) {
  // An empty function removes the entry, after which the number does nothing.
  if (fn)
    g_actions[number] = fn;
  else
    g_actions.erase(number);
}

void PerformAlertAction(int32_t number) {
  // Action 16 opened the system's sound control panel; Linux desktops have no
  // common way to open their sound settings, so it has no default handler.
  auto it = g_actions.find(number);
  // A number without a handler is ignored.
  if (it != g_actions.end() && it->second) it->second();
}

void FillAlerterServices(TUiServices& services) {
  services.ShowAlert = &ShowAlert;
  services.ShowImportantAlert = &ShowImportantAlert;
  services.HideAlertIfDue = &HideAlertIfDue;
  SetShowAlertHandler(&ShowAlert);
}

// A null clock restores timeGetTime. Due times already stored are not converted, so change the
// clock while no alert is showing.
void SetAlertClock(TAlertClockFn clock) { g_clock = clock ? clock : &timeGetTime; }

}  // namespace vx
