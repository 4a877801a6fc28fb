/*
 * Builds and drives the windows that long operations show while they work. The operation opens a
 * window, steps its bar and polls a flag; a button click only sets that flag, and it arrives only
 * when messages are processed. The message forms work differently: one posts its outcome to a
 * target window and keeps the main window disabled while it is up. The windows mark themselves as
 * progress windows, so that modal boxes can be placed above them. Faded backgrounds are painted
 * through a paint box that caches its picture.
 */
#include "core/ui/progress_forms.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/dialog_globals.h"
#include "core/faded_background.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/ui/controls_by_tag.h"
#include "platform/beep.h"
#include "platform/mmtime.h"

namespace vx {

// A global, not a member: OpenProgress zeroes it and UpdateProgress counts it up, so TProgressForm
// instances share one count.
int32_t ProgressStepCount = 0;
// Null until EnsureProgress2LevelForm has run, and again after FreeProgress2LevelForm.
TProgress2LevelForm* Progress2LevelForm = nullptr;

namespace {

// CustomizeWindowHint drops the default title bar buttons, and only the title is asked for again,
// so these windows offer no close box.
constexpr Qt::WindowFlags kProgressFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                           Qt::WindowStaysOnTopHint;

// Red goes into the lowest byte and blue into the third, unlike QRgb: the colour (0, 153, 255)
// becomes 0xFF9900.
uint32_t ColorRef(const QColor& c) {
  return static_cast<uint32_t>(c.red()) | static_cast<uint32_t>(c.green()) << 8 |
         static_cast<uint32_t>(c.blue()) << 16;
}

// Each channel stops at 0: darkened by 32, 240 becomes 208 and 20 becomes 0.
QColor Darker(const QColor& c, int by) {
  return QColor(std::max(0, c.red() - by), std::max(0, c.green() - by), std::max(0, c.blue() - by));
}

void PaintProgressBackground(TPaintBox* box, QPainter& p) {
  const QColor face = box->palette().color(QPalette::Button);
  PaintFadedBackground(box, p, Darker(face, 0x20), face, 50);
}

QProgressBar* MakeBar(QWidget* parent, int x, int y, int w, int h) {
  auto* bar = new QProgressBar(parent);
  bar->setGeometry(x, y, w, h);
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  QPalette pal = bar->palette();
  pal.setColor(QPalette::Highlight, QColor(0, 153, 255));
  bar->setPalette(pal);
  return bar;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w, int h) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(x, y, w, h);
  l->setTextFormat(Qt::PlainText);
  return l;
}

QPushButton* MakeButton(QWidget* parent, const QString& text, int x, int y, int w, int h) {
  auto* b = new QPushButton(text, parent);
  b->setGeometry(x, y, w, h);
  // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
  // Cancel by accident.
  b->setAutoDefault(false);
  return b;
}

// A bar shows values beyond its range as its end.
void SetBarValue(QProgressBar* bar, int32_t value) {
  bar->setValue(std::clamp<int32_t>(value, bar->minimum(), bar->maximum()));
}

// On a 1920 by 1040 work area at 0, 0, a 392 by 98 form goes to 764, 471. Without a screen the
// window stays where it is.
void CentreOnScreen(QWidget* w) {
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    w->move(r.x() + (r.width() - w->width()) / 2, r.y() + (r.height() - w->height()) / 2);
  }
}

void SetMainWindowEnabled(bool on) {
  if (QWidget* main = MainFormWidget()) main->setEnabled(on);
}

}  // namespace

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {}

// The painter lives only during this event, so a slot must be connected directly and must not keep
// it.
void TPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  emit Paint(p);
}

int64_t ScreenColorCount() {
  QScreen* s = QGuiApplication::primaryScreen();
  return ScreenColorCountOfDepth(s ? s->depth() : 24);
}

QImage FadedBackgroundImage(int width, int height, const QColor& first, const QColor& second, int percent,
                            int64_t colorCount) {
  QImage img(std::max(width, 0), std::max(height, 0), QImage::Format_RGB888);
  // An empty size gives a null image; returning here keeps the fade code from running without
  // pixels.
  if (img.isNull()) return img;
  if (colorCount < kFadeMinimumColors || first == second) {
    img.fill(second);
    return img;
  }
  std::vector<uint8_t> rgb;
  MakeFadedBackground(width, height, ColorRef(first), ColorRef(second), percent, timeGetTime(), rgb);
  // Copied row by row because the source rows are packed while QImage pads its rows to 4 bytes: at
  // width 5 a row has 15 bytes but takes 16 in the image.
  for (int y = 0; y < height; ++y)
    std::copy_n(rgb.data() + static_cast<size_t>(y) * 3 * width, 3 * width, img.scanLine(y));
  return img;
}

void PaintFadedBackground(TPaintBox* box, QPainter& painter, const QColor& first, const QColor& second,
                          int percent) {
  if (!box) return;
  // A progress bar's step repaints the box under it: the dithered picture
  // is kept rather than made again for each step.
  TPaintBox::TFadeCache& c = box->Fade;
  const int64_t colors = ScreenColorCount();
  // The cache starts with -1 for the percentage and colour count, so the first paint makes the
  // picture. A change of screen depth or palette colours also makes it anew.
  if (c.Image.size() != box->size() || c.First != first.rgb() || c.Second != second.rgb() || c.Percent != percent ||
      c.ColorCount != colors) {
    c.Image = FadedBackgroundImage(box->width(), box->height(), first, second, percent, colors);
    c.First = first.rgb();
    c.Second = second.rgb();
    c.Percent = percent;
    c.ColorCount = colors;
  }
  painter.drawImage(0, 0, c.Image);
}

// ---- TGaugeDialog

TGaugeDialog::TGaugeDialog(QWidget* owner) : QDialog(owner, kProgressFlags & ~Qt::WindowStaysOnTopHint) {
  MarkAsProgressWindow(this);
  setWindowTitle(QStringLiteral("Please Wait..."));
  resize(309, 104);
  Gauge1 = new QProgressBar(this);
  Gauge1->setGeometry(40, 8, 209, 49);
  Gauge1->setRange(0, 100);
  Gauge1->setValue(0);
  Button1 = new QPushButton(QStringLiteral("Cancel"), this);
  Button1->setGeometry(104, 69, 89, 33);
  Button1->setDefault(true);
  // The click only sets the flag; the operation has to poll it and close the dialog itself.
  connect(Button1, &QPushButton::clicked, this, [this] { Canceled = true; });
  Canceled = false;
  if (TranslateDialogTexts) Button1->setText(QString::fromStdString(PS(271)));
}

void TGaugeDialog::SetProgress(int value) { SetBarValue(Gauge1, value); }

// Escape presses the Cancel button; the caller closes the dialog.
void TGaugeDialog::reject() { Canceled = true; }

// ---- TProgressForm

TProgressForm::TProgressForm(QWidget* owner) : TVXForm(owner) {
  setWindowFlags(kProgressFlags);
  MarkAsProgressWindow(this);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowTitle(QStringLiteral("Progress"));
  resize(392, 98);
  // Created before the other children so that they stack above it; made later, it would cover
  // them.
  BkGndPaintBox = new TPaintBox(this);
  BkGndPaintBox->setGeometry(0, 0, 392, 98);
  connect(BkGndPaintBox, &TPaintBox::Paint, this, [this](QPainter& p) { PaintProgressBackground(BkGndPaintBox, p); });
  ProgressFileLabel = MakeLabel(this, QStringLiteral("Processing Filename"), 8, 8, 377, 17);
  ProgressBar1 = MakeBar(this, 10, 31, 374, 21);
  AbortButton = MakeButton(this, QStringLiteral("Cancel"), 152, 64, 89, 21);
  connect(AbortButton, &QPushButton::clicked, this, [this] { WantToAbort = true; });
  if (TranslateDialogTexts) {
    setWindowTitle(QString::fromStdString(PS(15070)));
    AbortButton->setText(QString::fromStdString(PS(15057)));
  }
}

// Widens the form once: grown_ keeps a second show from adding the 402 pixels again, and a grown
// form stays wide. The bar goes from 374 to 776 pixels, and the button moves by half of the gain
// to stay in the middle.
void TProgressForm::showEvent(QShowEvent* event) {
  if (BiggerSize && !grown_) {
    grown_ = true;
    resize(800, height());
    ProgressBar1->resize(ProgressBar1->width() + 402, ProgressBar1->height());
    ProgressFileLabel->resize(ProgressFileLabel->width() + 402, ProgressFileLabel->height());
    AbortButton->move(AbortButton->x() + 201, AbortButton->y());
  }
  TVXForm::showEvent(event);
}

void TProgressForm::resizeEvent(QResizeEvent* event) {
  BkGndPaintBox->setGeometry(0, 0, width(), height());
  TVXForm::resizeEvent(event);
}

// The size and place flags count for one opening. BiggerSize is read by showEvent during show(),
// so both are cleared only afterwards. A form already on screen is not centred again.
void TProgressForm::OpenProgress(const std::string& text) {
  if (!isVisible()) CentreOnScreen(this);
  show();
  // Moves up by two and a quarter form heights: 98 pixels high gives 220.5, rounded to 221.
  if (HigherLoc) move(x(), y() - static_cast<int>(std::lround(height() * 2.25)));
  WantToAbort = false;
  BiggerSize = false;
  HigherLoc = false;
  ProgressStepCount = 0;
  ProgressBar1->setValue(0);
  ProgressFileLabel->setText(QString::fromStdString(text));
  // Painted at once, as the operation may not return to the event loop for a while.
  repaint();
}

void TProgressForm::SetCaption(const std::string& text) {
  const QFontMetrics fm(font());
  const int room = ProgressFileLabel->width();
  const QString full = QString::fromStdString(text);
  QString shown = full;
  if (fm.horizontalAdvance(shown) >= room) {
    // Drops one more character each pass until the text fits: 60 characters are first tried as 56
    // plus the dots. If nothing fits, the dots alone remain, and a text of up to 3 characters is
    // left as it is.
    for (qsizetype keep = full.size() - 4; keep >= 0; --keep) {
      shown = full.left(keep) + QStringLiteral("...");
      if (fm.horizontalAdvance(shown) < room) break;
    }
  }
  ProgressFileLabel->setText(shown);
  ProgressFileLabel->repaint();
}

// One call is one step. The bar runs from 0 to 100 unless the caller sets another range, so
// further steps leave it full while the count goes on. With processMessages false, a waiting click
// on Cancel is not handled here.
void TProgressForm::UpdateProgress(bool processMessages) {
  ++ProgressStepCount;
  SetBarValue(ProgressBar1, ProgressStepCount);
  if (processMessages) ProcessAllMessages();
}

// The form is only hidden, so it can be opened again.
void TProgressForm::CloseProgress() { hide(); }

// Only the Cancel button aborts; Escape leaves the form to its operation.
void TProgressForm::reject() {}

// ---- TProgress2LevelForm

TProgress2LevelForm::TProgress2LevelForm(QWidget* owner) : TVXForm(owner) {
  setWindowFlags(kProgressFlags);
  MarkAsProgressWindow(this);
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(396, 180);
  BkGndPaintBox = new TPaintBox(this);
  BkGndPaintBox->setGeometry(0, 0, 396, 180);
  connect(BkGndPaintBox, &TPaintBox::Paint, this, [this](QPainter& p) { PaintProgressBackground(BkGndPaintBox, p); });
  Bevel1 = new QFrame(this);
  Bevel1->setGeometry(4, 4, 385, 66);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel2 = new QFrame(this);
  Bevel2->setGeometry(4, 78, 385, 66);
  Bevel2->setFrameStyle(QFrame::Box | QFrame::Sunken);
  ProgressFileLabel1 = MakeLabel(this, QStringLiteral("Processing Filename"), 8, 8, 377, 33);
  ProgressFileLabel1->setWordWrap(true);
  ProgressBar1 = MakeBar(this, 8, 45, 377, 17);
  ProgressFileLabel2 = MakeLabel(this, QStringLiteral("Processing Filename"), 8, 82, 377, 33);
  ProgressFileLabel2->setWordWrap(true);
  ProgressBar2 = MakeBar(this, 8, 119, 377, 17);
  AbortButton = MakeButton(this, QStringLiteral("Cancel"), 152, 150, 89, 21);
  connect(AbortButton, &QPushButton::clicked, this, [this] { WantToAbort = true; });
  setWindowTitle(QStringLiteral("Progress"));
  Progress1IsOpen = Progress2IsOpen = false;
  // Both levels start hidden; OpenLevel shows the one it opens.
  ShowLevel(1, false);
  ShowLevel(2, false);
}

void TProgress2LevelForm::resizeEvent(QResizeEvent* event) {
  BkGndPaintBox->setGeometry(0, 0, width(), height());
  TVXForm::resizeEvent(event);
}

void TProgress2LevelForm::ShowLevel(int level, bool on) {
  (level == 1 ? ProgressBar1 : ProgressBar2)->setVisible(on);
  (level == 1 ? ProgressFileLabel1 : ProgressFileLabel2)->setVisible(on);
  (level == 1 ? Bevel1 : Bevel2)->setVisible(on);
}

// Both levels share the window, the Cancel button and WantToAbort. The level opened last decides
// whether the button shows, and opening clears the flag after pending messages have run, so a
// caller must poll the flag before it opens another level.
void TProgress2LevelForm::OpenLevel(int level, const std::string& text, int32_t maximum, bool showCancel) {
  AbortButton->setVisible(showCancel);
  if (!isVisible()) CentreOnScreen(this);
  show();
  raise();
  ProcessAllMessages();
  WantToAbort = false;
  QProgressBar* bar = level == 1 ? ProgressBar1 : ProgressBar2;
  // A maximum of 0 or less becomes 100, since QProgressBar shows a range of 0 to 0 as a busy
  // indicator.
  bar->setRange(0, maximum < 1 ? 100 : maximum);
  bar->setValue(0);
  (level == 1 ? ProgressAmt1 : ProgressAmt2) = 0;
  (level == 1 ? ProgressFileLabel1 : ProgressFileLabel2)->setText(QString::fromStdString(text));
  (level == 1 ? Progress1IsOpen : Progress2IsOpen) = true;
  ShowLevel(level, true);
  repaint();
}

// From 7, an amount of 0 or less gives 8 and an amount of 20 gives 20. The stored amount may pass
// the maximum; only the bar is held at its end. Going back to 0 takes a new OpenLevel.
void TProgress2LevelForm::UpdateLevel(int level, bool processMessages, int32_t amount) {
  int32_t& amt = level == 1 ? ProgressAmt1 : ProgressAmt2;
  if (amount > 0)
    amt = amount;
  else
    ++amt;
  SetBarValue(level == 1 ? ProgressBar1 : ProgressBar2, amt);
  raise();
  if (processMessages) ProcessAllMessages();
}

void TProgress2LevelForm::CloseLevel(int level) {
  (level == 1 ? Progress1IsOpen : Progress2IsOpen) = false;
  ShowLevel(level, false);
  // The window stays while the other level is open, so an inner level can close without hiding the
  // outer one.
  if (!Progress1IsOpen && !Progress2IsOpen) {
    ProcessAllMessages();
    hide();
  }
}

void TProgress2LevelForm::OpenProgress1(const std::string& text, int32_t maximum, bool showCancel) {
  OpenLevel(1, text, maximum, showCancel);
}
void TProgress2LevelForm::OpenProgress2(const std::string& text, int32_t maximum, bool showCancel) {
  OpenLevel(2, text, maximum, showCancel);
}
void TProgress2LevelForm::UpdateProgress1(bool processMessages, int32_t amount) {
  UpdateLevel(1, processMessages, amount);
}
void TProgress2LevelForm::UpdateProgress2(bool processMessages, int32_t amount) {
  UpdateLevel(2, processMessages, amount);
}
void TProgress2LevelForm::CloseProgress1() { CloseLevel(1); }
// Records the wish to abort and keeps the window up; it hides when both levels are closed.
void TProgress2LevelForm::reject() { WantToAbort = true; }
void TProgress2LevelForm::CloseProgress2() { CloseLevel(2); }

void TProgress2LevelForm::SetCaption1(const std::string& text) {
  ProgressFileLabel1->setText(QString::fromStdString(text));
  // Repainted directly, so the new text shows even if the operation processes no messages.
  ProgressFileLabel1->repaint();
}

void TProgress2LevelForm::SetCaption2(const std::string& text) {
  ProgressFileLabel2->setText(QString::fromStdString(text));
  ProgressFileLabel2->repaint();
}

// Must run before the shared form is used; further calls keep the existing form.
void EnsureProgress2LevelForm() {
  if (!Progress2LevelForm) Progress2LevelForm = new TProgress2LevelForm(nullptr);
}

void FreeProgress2LevelForm() {
  delete Progress2LevelForm;
  // Reset so that EnsureProgress2LevelForm builds a new form instead of using a deleted one.
  Progress2LevelForm = nullptr;
}

// ---- TMSGCANCEL

// The form is a window of its own, not a child of its owner: it stays usable
// while the main window is disabled.
TMSGCANCEL::TMSGCANCEL(QWidget* owner, HWND winToSendMsg) : TVXForm(nullptr) {
  Q_UNUSED(owner);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);
  MarkAsProgressWindow(this);
  resize(308, 84);
  Text = new QLabel(this);
  Text->setGeometry(8, 12, 289, 37);
  Text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Text->setWordWrap(true);
  SetTag(Text, 101);
  Cancel = MakeButton(this, QStringLiteral("Cancel"), 161, 56, 61, 21);
  SetTag(Cancel, 2);
  OK = MakeButton(this, QStringLiteral("OK"), 83, 56, 61, 21);
  OK->setDefault(true);
  connect(OK, &QPushButton::clicked, this, [this] { Answer(1); });
  connect(Cancel, &QPushButton::clicked, this, [this] { Answer(2); });
  IsShutDown = false;
  WinToSendMsg = winToSendMsg;
}

// A form destroyed without an answer still reports, with 256 added. That message is delivered
// after the form is gone, so its lParam may then be compared but not dereferenced.
TMSGCANCEL::~TMSGCANCEL() {
  if (!IsShutDown) ShutDown(true);
  // Repeated here because showing the form again after its answer disables the main window once
  // more.
  SetMainWindowEnabled(true);
}

void TMSGCANCEL::showEvent(QShowEvent* event) {
  if (TranslateDialogTexts) {
    Cancel->setText(QString::fromStdString(PS(271)));
    OK->setText(QString::fromStdString(PS(270)));
  }
  // HasOKButton is read at show time, so the caller sets it between construction and show().
  // Without OK, Cancel takes over as default and is centred: 154 less 30.5 is 123.5, rounded to
  // 124.
  if (!HasOKButton) {
    OK->hide();
    OK->setEnabled(false);
    OK->setDefault(false);
    Cancel->setDefault(true);
    Cancel->move(static_cast<int>(std::lround(width() / 2.0 - Cancel->width() / 2.0)), Cancel->y());
  }
  SetMainWindowEnabled(false);
  TVXForm::showEvent(event);
}

// The result must be set before ShutDown, which reads it to build the message. The form is hidden,
// not deleted, so the receiver can still use it.
void TMSGCANCEL::Answer(int result) {
  setResult(result);
  ShutDown(false);
  hide();
}

void TMSGCANCEL::closeEvent(QCloseEvent* event) {
  if (!IsShutDown) ShutDown(false);
  event->accept();
}

void TMSGCANCEL::reject() { Answer(2); }

// Reports once: the flag is set first, and later calls return at once. The main window is enabled
// before the message is posted, so the receiver finds it usable. A result other than 1 counts as
// Cancel, so closing without a click gives 2, and destruction without one gives 258.
void TMSGCANCEL::ShutDown(bool destroyed) {
  if (IsShutDown) return;
  IsShutDown = true;
  SetMainWindowEnabled(true);
  const WPARAM w = (result() == 1 ? 1 : 2) + (destroyed ? 256 : 0);
  PostMessage(WinToSendMsg, WM_MSGCANCEL_DONE, w, reinterpret_cast<LPARAM>(this));
}

// ---- TMESSAGE

TMESSAGE::TMESSAGE(QWidget* owner) : TVXForm(nullptr) {
  Q_UNUSED(owner);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
  MarkAsProgressWindow(this);
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(376, 76);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
  Text = new QLabel(this);
  Text->setGeometry(34, 22, 294, 24);
  Text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Text->setWordWrap(true);
  // The label gets its own plain font; otherwise it would inherit the form's bold one.
  QFont plain = bold;
  plain.setBold(false);
  Text->setFont(plain);
  SetTag(Text, 101);
}

// Nothing in this class disables the main window; the destructor makes sure it is usable once the
// message goes.
TMESSAGE::~TMESSAGE() { SetMainWindowEnabled(true); }

// Beeps when the form is closed through close(); hiding or deleting it brings no close event and
// stays silent.
void TMESSAGE::closeEvent(QCloseEvent* event) {
  MessageBeep(0xFFFFFFFF);
  TVXForm::closeEvent(event);
}

}  // namespace vx
