/*
 * Shows the song position as large digits in a window and offers a dialog for its options.
 * PositionText reads the play tick and the format option and makes the string; UpdateTime keeps it
 * in shown_ and asks for a paint, and paintEvent scales that string to the window. Updates arrive
 * as song notices or through UpdateBigClockTime, which finds the window by Instance. The open flag
 * in the options gates them: the constructor sets it before its first update and closeEvent clears
 * it.
 */
#include "views/performance/ui/big_clock_window.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "audio/base/audio_time.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "song/smpte_time.h"
#include "song/tempo_map.h"
#include "core/ui/modal_run.h"
#include "core/ui/message_boxes.h"
#include "settings/main_options.h"
#include "views/performance/big_clock_text.h"

namespace vx {

TBigClockWindow* TBigClockWindow::Instance = nullptr;
std::function<void(QWidget*)> TBigClockWindow::Closing;

namespace {

constexpr int kHelpContext = 49405;

bool ClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }

// While stopped a position past the last measure or the last tick is set back.
int32_t ClampedPosition() {
  int32_t p = CurrentPlayTick();
  // While the clock runs the tick is passed on as it is and the song state is left alone.
  if (ClockRunning() || !Song.TimeVars) return p;
  int32_t limit = 0;
  MBTToTick(limit, kBigClockLastMeasure, 1, 0);
  // A limit still at 0 skips the check.
  if (limit > 0 && p > limit) {
    Song.TimeVars->CurrentTick.store(limit);
    // The meter has to follow the tick that was just stored.
    ChaseMeterToTick(limit);
    p = CurrentPlayTick();
  }
  if (p > kBigClockLastTick) {
    Song.TimeVars->CurrentTick.store(kBigClockLastTick);
    p = CurrentPlayTick();
  }
  return std::clamp(p, 0, kBigClockLastTick);
}

QFont ClockFont(int pixels) {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPixelSize(std::max(pixels, 1));
  return f;
}

}  // namespace

std::string TBigClockWindow::PositionText() {
  const int32_t p = ClampedPosition();
  const bool brief = MainOptions.GetBool(BigClockOpt::BigClockNoTicks) && ClockRunning();
  switch (MainOptions.GetByte(BigClockOpt::BigClockMode)) {
    case 2: {
      uint8_t h = 0, m = 0, s = 0, frames = 0;
      TickToSMPTEExact(p, h, m, s, frames);
      // The whole hours, minutes and seconds are taken off the total: 61,250 ms at 0:01:01 leaves
      // 250. The clamp keeps the rest within three digits if the two conversions differ.
      const int64_t ms = TickToMs(p) - h * 3600000LL - m * 60000LL - s * 1000LL;
      return BigClockTimeText(h, m, s, static_cast<int32_t>(std::clamp<int64_t>(ms, 0, 999)), !brief);
    }
    case 3:
      return BigClockSamplesText(EngineTicksToSamples(p));
    // Mode 1, and a value other than 2 or 3, shows measures, beats and ticks.
    default: {
      uint16_t measure = 1;
      uint8_t beat = 1;
      int32_t ticks = 0;
      TickToMBT(p, measure, beat, ticks);
      // From 1920 ticks a quarter on, ticks within a quarter run past 999.
      const bool four = Song.TempoVars && Song.TempoVars->PPQ >= 1920;
      return BigClockMBTText(measure + BarNumberOffset, beat, ticks, !brief, four);
    }
  }
}

TBigClockWindow::TBigClockWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("BigClockWindow");
  setAttribute(Qt::WA_DeleteOnClose);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  setWindowTitle(QString::fromStdString(PS(4140)));
  setToolTip(QString::fromStdString(PS(4302)));
  setProperty("helpContext", kHelpContext);
  Button1 = new QPushButton(DesignedText(1171, "Opt."), this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(2, 2, 36, 20);
  Button1->setToolTip(QString::fromStdString(PS(4301)));
  connect(Button1, &QPushButton::clicked, this, [this] {
    RunBigClockOptionsDialog(this);
    // An empty shown_ differs from the new text, so UpdateTime does not skip the redraw while the
    // clock runs.
    shown_.clear();
    UpdateTime();
    repaint();
  });
  resize(360, 120);
  Instance = this;
  Notices = TSongNoticeSubscription([this](const TSongNotice& n) {
    if (n.Kind == kNoticeBigClock) UpdateTime();
  });
  // Has to come before UpdateTime, which returns at once while the flag is clear.
  MainOptions.SetByte(MainOpt::BigClockOpen, 1);
  UpdateTime();
}

TBigClockWindow::~TBigClockWindow() {
  // A newer window may have taken over Instance, and its pointer must survive.
  if (Instance == this) Instance = nullptr;
}

void TBigClockWindow::UpdateTime() {
  if (!MainOptions.GetBool(MainOpt::BigClockOpen)) return;
  const std::string text = PositionText();
  // During playback an unchanged text costs no paint; when stopped a paint is requested even for
  // the same text.
  if (ClockRunning() && text == shown_) return;
  shown_ = text;
  update();
}

void TBigClockWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Painting uses the stored text, because PositionText can move the song position and a paint
  // must not.
  const QString text = QString::fromStdString(shown_);
  const int cw = width(), ch = height();
  int px = std::max(ch - 4, 1);
  QFont f = ClockFont(px);
  QFontMetrics fm(f);
  // Up to three times the font shrinks to fit the width.
  for (int i = 0; i < 3 && fm.horizontalAdvance(text) > cw; ++i) {
    // A window 360 wide and 120 high starts at 116 pixels; a text 720 wide then gives 360 / 720 *
    // 0.95 * 116, so 55. The 5 percent margin allows for widths that do not scale exactly.
    px = static_cast<int>(static_cast<double>(cw) / fm.horizontalAdvance(text) * 0.95 * px);
    f = ClockFont(px);
    fm = QFontMetrics(f);
  }
  const int tw = fm.horizontalAdvance(text), th = fm.height();
  p.fillRect(rect(), Qt::black);
  lastWidth_ = tw;
  lastHeight_ = th;
  p.setFont(f);
  p.setPen(QColor(0, 255, 0));
  // A text still too wide gets a negative x and is cut equally at both ends.
  const int x = static_cast<int>(std::lround(cw / 2.0 - tw / 2.0));
  const int y = static_cast<int>(std::lround(ch / 2.0 - th / 2.0));
  p.drawText(QRect(x, y, tw, th), Qt::AlignLeft | Qt::AlignTop, text);
}

void TBigClockWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const uint8_t mode = MainOptions.GetByte(BigClockOpt::BigClockMode);
  // Goes 1, 2, 3 and back to 1; other values stay as they are.
  if (mode >= 1 && mode <= 3) MainOptions.SetByte(BigClockOpt::BigClockMode, static_cast<uint8_t>(mode % 3 + 1));
  shown_.clear();
  UpdateTime();
}

void TBigClockWindow::resizeEvent(QResizeEvent*) { update(); }

void TBigClockWindow::closeEvent(QCloseEvent* e) {
  // Cleared first, so updates during the closing do nothing.
  MainOptions.SetByte(MainOpt::BigClockOpen, 0);
  // Runs before the base handler, while the window still exists to have its placement read.
  if (Closing) Closing(this);
  QWidget::closeEvent(e);
}

TBigClockDlg::TBigClockDlg(QWidget* owner) : TVXForm(owner) {
  setObjectName("BigClockDlg");
  setWindowTitle(DesignedText(4163, "Big Clock Options"));
  setProperty("helpContext", kHelpContext);
  setFixedSize(360, 200);
  CheckBox1 = new QCheckBox(DesignedText(4162, "Do not display ticks or MS during playback"), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(12, 12, 336, 20);
  CheckBox1->setToolTip(QString::fromStdString(PS(5051)));
  CheckBox1->setChecked(MainOptions.GetBool(BigClockOpt::BigClockNoTicks));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setGeometry(12, 40, 336, 100);
  Memo1->setPlainText(DesignedText(
      4161, "Click the big clock window to switch between measures:beats:ticks, hours:minutes:seconds:milliseconds "
            "and sample frames. Leaving out the ticks or milliseconds during playback keeps the digits steady."));
  OK = new QPushButton(QStringLiteral("OK"), this);
  OK->setObjectName("OK");
  OK->setProperty("tag", 1);
  OK->setDefault(true);
  OK->setGeometry(100, 160, 76, 26);
  Cancel = new QPushButton(QStringLiteral("Cancel"), this);
  Cancel->setObjectName("Cancel");
  Cancel->setProperty("tag", 2);
  Cancel->setGeometry(184, 160, 76, 26);
  Help = new QPushButton(QStringLiteral("Help"), this);
  Help->setObjectName("Help");
  Help->setProperty("tag", 3);
  Help->setGeometry(268, 160, 76, 26);
  connect(OK, &QPushButton::clicked, this, [this] { done(Accepted); });
  connect(Cancel, &QPushButton::clicked, this, [this] { done(Rejected); });
  connect(Help, &QPushButton::clicked, this, [] { OKMessageBox("No help is installed with this program."); });
  TranslateOKCancelHelp(this);
}

// The box is kept however the dialog closes.
void TBigClockDlg::done(int result) {
  MainOptions.SetBool(BigClockOpt::BigClockNoTicks, CheckBox1->isChecked());
  TVXForm::done(result);
}

void RunBigClockOptionsDialog(QWidget* owner) {
  TBigClockDlg dlg(owner);
  RunModal(&dlg);
}

void UpdateBigClockTime() {
  // Does nothing when no clock is open.
  if (TBigClockWindow* w = TBigClockWindow::Instance) w->UpdateTime();
}

}  // namespace vx
