/*
 * Turns the levels that the audio side queues into moving bars. A timer in TLevelMeters empties
 * the queues into the two horizontal meters, then copies the result to the separate VU window if
 * that is open. The horizontal meter draws a lit and an unlit picture of the whole bar once per
 * layout, and painting only copies slices of them. The same timer, together with the VU window's
 * show and close, opens and stops the audio input so that it is monitored while a meter shows it.
 * The parts find each other through the shared Leds record.
 */
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form_trackmeters.h"
#include "mainwindow/ui/main_window_meters.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/asio_queues.h"
#include "audioengine/audio_thread.h"
#include "audioengine/format_codes.h"
#include "audioengine/level_queue.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"
#include "core/message_catalogue.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/main_window_state.h"
#include "mixer/ui/vert_vu_meter.h"
#include "settings/ini_variables.h"
#include "settings/transport_state.h"
#include "settings/window_positions.h"
#include "song/shared_globals.h"
#include "transport/transport.h"
#include "platform/static_init.h"

namespace vx {

// TLevelMeters enters itself here and takes itself out on destruction, so users test LevelMeters
// for null. TVUForm keeps VUWindowOpen, which FollowInputMonitoring reads.
VX_CONSTINIT TLedMeters Leds;
namespace {

// Segments 0 to 15 are green, 16 to 21 yellow and the rest red; an unlit segment has the same hue
// at half brightness.
QColor SegmentColour(int i, bool lit) {
  const int v = lit ? 255 : 127;
  if (i <= 15) return QColor(0, v, 0);
  if (i <= 21) return QColor(v, v, 0);
  return QColor(v, 0, 0);
}

constexpr int kBarHeight = 6;
constexpr int kTallBarHeight = 11;
const char* const kScaleCaptions[10] = {"Clip", "-1", "-3", "-6", "-9", "-12", "-15", "-18", "-21", "-24"};
// Segments from the 0 dB end at which each dB label after "Clip" is centred.
constexpr double kScaleSteps[10] = {0, 1, 2.7, 6, 9, 12, 15, 18, 21, 24};

}  // namespace

// The first height holds two bars of 6 pixels, one pixel above, and two between: 15 in all. The
// labels are created hidden and before Init, which places them and decides which ones show.
THorzVUMeterFrame::THorzVUMeterFrame(const QString& name, QWidget* parent) : QWidget(parent) {
  setObjectName(name);
  setMinimumWidth(60);
  resize(100, 2 * kBarHeight + 3);
  setFixedHeight(2 * kBarHeight + 3);
  QFont small = font();
  small.setPixelSize(8);
  for (int i = 0; i < 10; ++i) {
    auto* l = new QLabel(QString::fromLatin1(kScaleCaptions[i]), this);
    l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    l->setFont(small);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->adjustSize();
    l->hide();
    ScaleLabels[size_t(i)] = l;
  }
  Init();
}

// The dB labels under the left bar: "Clip" near the right end, the others
// centred on their segments; a label that would run into its neighbour hides.
void THorzVUMeterFrame::PlaceScaleLabels(int w) {
  // Positions are counted from the right edge, where the loud end is. With a width of 281, a step
  // of 10 and a margin of 4, b is 8 and b2 is 8 + 1 + 10 + 0.5 = 19.5, so "-6" is centred at 281 -
  // 19.5 - 6 * 10 = 201.5.
  const int s = HorzSegSpacing;
  const double b = Margin + 4;
  const double b2 = b + 1 + s + (11 - s) / 2.0;
  int left[10], right[10];
  for (int i = 0; i < 10; ++i) {
    QLabel* l = ScaleLabels[size_t(i)];
    const int lw = l->width();
    if (i == 0) {
      // The second bound keeps the whole "Clip" label at least 2 pixels inside the right edge when
      // the bar is narrow.
      left[i] = std::min(w - int(std::lround(b + (13 - s) / 2.0)) - int(std::lround(lw / 4.0)), w - lw - 2);
    } else {
      const double centre = w - b2 - kScaleSteps[i] * s;
      left[i] = int(std::lround(centre)) - int(std::lround(lw / 2.0));
    }
    right[i] = left[i] + lw;
    l->move(left[i], l->y());
  }
  const bool shown = Leds.VUMeterLayoutSet && Leds.VUMeterShowScale;
  bool visible[10];
  for (bool& v : visible) v = shown;
  enum { kClip, k1, k3, k6, k9, k12, k15, k18, k21, k24 };
  // Index order runs from right to left, so a label collides when its right side reaches the left
  // side of a lower index. Clip wins over -1, -12 over -9 and -6, -18 over -15, and -24 over -21
  // and -18. The tests compare positions, not visibility.
  if (right[k1] > left[kClip]) visible[k1] = false;
  if (right[k12] >= left[k9]) visible[k9] = false;
  if (right[k12] >= left[k6]) visible[k6] = false;
  if (right[k18] >= left[k15]) visible[k15] = false;
  if (right[k24] >= left[k18]) visible[k18] = false;
  if (right[k24] > left[k21]) visible[k21] = false;
  for (int i = 0; i < 10; ++i) ScaleLabels[size_t(i)]->setVisible(visible[i]);
}

// Rebuilds everything that depends on the width or the layout options: step, margins, label
// places, height and both pictures. It runs on each resize, and it also empties the levels, so the
// bars start from nothing afterwards.
void THorzVUMeterFrame::Init() {
  const int w = width();
  // The step is a 27th of the width, for 26 steps up to 0 dB and one for the clip light, and it
  // shrinks by one if fewer than 2 pixels would remain. A width of 100 gives step 3, margin (100 -
  // 83) / 2 = 8, VURight 84 and VUZeroDBRight 79. A width of 108 would give 4, but 4 * 27 + 2 is
  // 110, so it falls to 3.
  int s = w / 27;
  if (w - (27 * s + 2) < 2) s -= 1;
  s = std::max(s, 1);
  Margin = std::max((w - (27 * s + 2)) / 2, 4);
  HorzSegSpacing = s;
  HorzSegSize = std::max(s - 1, 1);
  Levels.Reset();
  const int barHeight = Leds.VUMeterLayoutSet && Leds.VUMeterTall ? kTallBarHeight : kBarHeight;
  VUBottom = barHeight;
  VURight = std::max(w - 2 * Margin, 1);
  VULeft = 0;
  VUZeroDBRight = 26 * s + 1;
  barTop_[0] = 1;
  barTop_[1] = 1 + barHeight + 2;
  if (ScaleLabels[0]) {
    PlaceScaleLabels(w);
    // With the scale on, the labels sit between the bars and push the second one down. For a bar
    // of 6 and labels 10 high, the labels start at 8, the second bar at 20, and the height becomes
    // 27.
    if (Leds.VUMeterLayoutSet && Leds.VUMeterShowScale) {
      const int labelTop = barTop_[0] + barHeight + 1;
      for (QLabel* l : ScaleLabels) l->move(l->x(), labelTop);
      barTop_[1] = labelTop + ScaleLabels[0]->height() + 2;
    }
    // Setting the height can resize the widget and so call Init again through resizeEvent; the
    // flag keeps that inner call from setting the height once more.
    if (Leds.VUMeterLayoutSet && !initialising_) {
      initialising_ = true;
      setFixedHeight(barTop_[1] + barHeight + 1);
      initialising_ = false;
    }
  }
  // Both pictures share one coordinate system, so DrawSide can take any slice from either at the
  // same x and the pieces join without a seam.
  neg_ = QImage(VURight, VUBottom, QImage::Format_RGB32);
  pos_ = QImage(VURight, VUBottom, QImage::Format_RGB32);
  neg_.fill(Qt::black);
  pos_.fill(Qt::black);
  QPainter n(&neg_), p(&pos_);
  const QColor silver(192, 192, 192);
  // Silver shows through as the gaps between segments. At width 100 it covers columns 0 to 78 and
  // 80 to 83, which leaves column 79 black as a divider before the clip light.
  for (QPainter* q : {&n, &p}) {
    q->fillRect(QRect(0, 0, VUZeroDBRight, VUBottom), silver);
    q->fillRect(QRect(VURight - s - 1, 0, s + 1, VUBottom), silver);
  }
  for (int k = 0; k < TVUMeterLevels::kSegments; ++k) {
    // Each segment is aligned to the right end of its step. With step 3 and size 2, segment 0
    // covers columns 1 and 2, segment 1 columns 4 and 5, with one silver column between them.
    const QRect r((k + 1) * s - HorzSegSize, 1, HorzSegSize, VUBottom - 2);
    n.fillRect(r, SegmentColour(k, false));
    p.fillRect(r, SegmentColour(k, true));
  }
  const QRect clip(VURight - HorzSegSize - 1, 1, HorzSegSize, VUBottom - 2);
  n.fillRect(clip, QColor(127, 0, 0));
  p.fillRect(clip, QColor(255, 0, 0));
  Levels.ProcessedABuffer = true;
  update();
}

void THorzVUMeterFrame::Reset() {
  Levels.Reset();
  update();
}

void THorzVUMeterFrame::resizeEvent(QResizeEvent*) { Init(); }

// Paints one bar in layers: the level, then the peak segment over it, then the clip light. It
// changes no state, so DrawnBar can use it as well as paintEvent.
void THorzVUMeterFrame::DrawSide(QPainter& p, int side) const {
  if (neg_.isNull() || pos_.isNull()) return;
  const QPoint o(Margin, barTop_[side]);
  const int level = Levels.LevelDisplayIndx[side];
  const int s = HorzSegSpacing;
  if (level < 0) {
    p.drawImage(o, neg_, QRect(VULeft, 0, VUZeroDBRight - VULeft, VUBottom));
  } else {
    // The level is a segment index, so 0 already lights one segment. With step 3, level 9 takes
    // columns 0 to 29 from the lit picture and the rest up to 0 dB from the unlit one. A negative
    // level lights nothing.
    const int litRight = std::min(VULeft + (level + 1) * s, VUZeroDBRight);
    p.drawImage(o, pos_, QRect(VULeft, 0, litRight - VULeft, VUBottom));
    p.drawImage(o + QPoint(litRight, 0), neg_, QRect(litRight, 0, VUZeroDBRight - litRight, VUBottom));
  }
  const int peak = Levels.PeakDisplayIndx[side];
  if (peak >= 0) {
    // The same formula as in Init, so the slice covers exactly the peak's own segment and leaves
    // those below it as they are.
    const int x = (peak + 1) * s - HorzSegSize;
    p.drawImage(o + QPoint(x, 0), pos_, QRect(x, 0, HorzSegSize, VUBottom));
  }
  const QImage& clip = Levels.HasClipped[side] ? pos_ : neg_;
  p.drawImage(o + QPoint(VUZeroDBRight + 1, 0), clip, QRect(VUZeroDBRight + 1, 0, VURight - VUZeroDBRight - 1, VUBottom));
}

// DrawSide adds the margin and the bar's top; the translation takes them off again, so the bar
// lands at the image's origin. The result has the size of the bar alone, without labels or
// margins.
QImage THorzVUMeterFrame::DrawnBar(int side) const {
  QImage img(VURight, VUBottom, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainter p(&img);
  p.translate(-Margin, -barTop_[side]);
  DrawSide(p, side);
  return img;
}

void THorzVUMeterFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Levels.ProcessedABuffer = false;
  DrawSide(p, 0);
  DrawSide(p, 1);
}

// The window deletes itself when closed, so each opening builds a new one. The constructor already
// marks the window as open, before it is first shown.
TVUForm::TVUForm(QWidget* parent) : QDialog(parent) {
  setObjectName("VUForm");
  setWindowTitle(QString::fromStdString(PS(1740)));
  setProperty("helpContext", 49336);
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumHeight(165);
  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* inCol = new QVBoxLayout;
  auto* outCol = new QVBoxLayout;
  auto* inLabel = new QLabel(QString::fromStdString(PS(1777)), this);
  inLabel->setToolTip(QString::fromStdString(PSHint(5030)));
  inCol->addWidget(inLabel);
  InputVUMeterFrame = new TVertVUMeterFrame(this);
  InputVUMeterFrame->setObjectName("InputVUMeterFrame");
  inCol->addWidget(InputVUMeterFrame, 1);
  auto* outLabel = new QLabel(QString::fromStdString(PS(1778)), this);
  outLabel->setToolTip(QString::fromStdString(PSHint(5031)));
  outCol->addWidget(outLabel);
  OutputVUMeterFrame = new TVertVUMeterFrame(this);
  OutputVUMeterFrame->setObjectName("OutputVUMeterFrame");
  outCol->addWidget(OutputVUMeterFrame, 1);
  row->addLayout(inCol);
  row->addLayout(outCol);
  v->addLayout(row, 1);
  auto* mixer = new QPushButton("Mixer...", this);
  mixer->setObjectName("WinMixerButton");
  mixer->setToolTip(QString::fromStdString(PSHint(1776)));
  WinMixerButton = mixer;
  v->addWidget(mixer);
  // The desktop's own sound settings, where the sources to record from are chosen.
  connect(mixer, &QPushButton::clicked, this, [] { OpenSoundSettings(); });
  Leds.VUWindowOpen = true;
  WinPos.VUMetersVisible = 1;
  // Wide enough that the title bar shows the title beside its buttons.
  const int titled = fontMetrics().horizontalAdvance(windowTitle()) + 3 * style()->pixelMetric(QStyle::PM_TitleBarHeight) + 40;
  setMinimumWidth(titled);
  resize(std::max(120, titled), 240);
}

TVUForm::~TVUForm() {
  Leds.VUWindowOpen = false;
  WinPos.VUMetersVisible = 0;
}

// The input is opened on the first show only; hiding and showing the window again does not repeat
// it.
void TVUForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shownOnce_) return;
  shownOnce_ = true;
  // Input opens for monitoring while nothing records, so the meters show it;
  // during start-up the program's own monitoring step decides.
  const bool recording = Song.Switches && Song.Switches->Recording.load();
  // Opening the input needs a device that exists and is not open yet. Without full duplex it is
  // also left alone while the clock runs with audio output active, since input and output would
  // then be in use together.
  if (MainWin.StartupFinished && !WaveInDevicesOpen() && WaveInDeviceExists() && !recording &&
      (Ini.FullDuplex || !(Song.Switches && Song.Switches->ClockRunning.load()) || !WaveDev.AudioOutputActive.load())) {
    if (StartWaveIn(1)) StartAudioInput(true);
  }
  // The timer may be at its slow resting pace, so it is woken to make the new meters move at once.
  if (Leds.LevelMeters) Leds.LevelMeters->Wake();
}

// The flags are cleared here as well as in the destructor, because the deletion follows only after
// the close. The input stops only if nothing records or plays and monitoring is not wanted
// otherwise.
void TVUForm::closeEvent(QCloseEvent* e) {
  Leds.VUWindowOpen = false;
  WinPos.VUMetersVisible = 0;
  const bool recording = Song.Switches && Song.Switches->Recording.load();
  const bool running = Song.Switches && Song.Switches->ClockRunning.load();
  if (!recording && !running && !WaveInMonitorWanted()) {
    StopWaveIn();
    // The driver streamed only for these meters: it rests again.
    if (DriverIsAsio() && !AsioAlwaysOn() && AsioDrv.AsioRunning.load()) StopAsio();
  }
  if (Leds.LevelMeters) Leds.LevelMeters->Input->Reset();
  QDialog::closeEvent(e);
}

// close() runs closeEvent, which clears the open flag. It is set again afterwards, so the later
// close steps still see that the window was open, until ClearVuWindowOpen or the window's
// destructor clears it.
void CloseVuWindowAtClose() {
  if (!Leds.LevelMeters || !Leds.LevelMeters->VUWindow) return;
  Leds.LevelMeters->VUWindow->close();
  Leds.VUWindowOpen = true;
}

void ClearVuWindowOpen() { Leds.VUWindowOpen = false; }

TLevelMeters::TLevelMeters(QWidget* owner, THorzVUMeterFrame* output, THorzVUMeterFrame* input)
    : QObject(owner), Output(output), Input(input), owner_(owner) {
  Leds.LevelMeters = this;
  connect(&timer_, &QTimer::timeout, this, [this] { Drain(); });
  timer_.start(kWorkingMs);
}

// The timer is restarted only if its pace differs: a restart begins the interval anew, so frequent
// calls would keep putting off the next drain.
void TLevelMeters::Wake() {
  if (timer_.interval() != kWorkingMs) timer_.start(kWorkingMs);
  FollowInputMonitoring();
}

// Runs on each tick and on Wake. It does nothing during start-up, with an ASIO driver, or when
// monitoring is not wanted. A meter in a minimised window counts as hidden, but an open VU window
// is enough by itself. Recording or a running clock keeps the input as it is.
void TLevelMeters::FollowInputMonitoring() {
  if (!MainWin.StartupFinished || AsioDrv.AsioDriver || !WaveInMonitorWanted()) return;
  const bool shown = Leds.VUWindowOpen || (Input && Input->isVisible() && !owner_->window()->isMinimized());
  const bool wasShown = inputShown_ == 1;
  inputShown_ = shown ? 1 : 0;
  const bool busy = Song.Switches && (Song.Switches->Recording.load() || Song.Switches->ClockRunning.load());
  if (busy) return;
  // Stopping goes by the state and not by the change, so an input still open after playback is
  // closed on the next idle tick if no meter shows it. The reset keeps the last level from
  // standing on the bar.
  if (!shown && WaveInDevicesOpen()) {
    StopWaveIn();
    Input->Reset();
  } else if (shown && !wasShown && !WaveInDevicesOpen() && WaveInDeviceExists() &&
             (AudioThread || MainThreadCompletions())) {
    // Started on the change only: a device that refuses is not asked again each tick.
    if (StartWaveIn(1)) StartAudioInput(true);
  }
}

// Clears the shared pointer only if it still points here, so a newer instance that has registered
// itself stays reachable.
TLevelMeters::~TLevelMeters() {
  if (Leds.LevelMeters == this) Leds.LevelMeters = nullptr;
}

namespace {

// What a meter's picture shows.
std::array<int, 6> Shown(const TVUMeterLevels& l) {
  return {l.LevelDisplayIndx[0], l.LevelDisplayIndx[1], l.PeakDisplayIndx[0],
          l.PeakDisplayIndx[1], l.HasClipped[0] ? 1 : 0,  l.HasClipped[1] ? 1 : 0};
}

}  // namespace

// One tick: follow the ports and the visibility, empty the queues, repaint what changed, choose
// the next pace and feed the VU window. The shown values are noted before the queues are read, so
// that they can be compared afterwards.
void TLevelMeters::Drain() {
  UpdateMeterPorts();
  FollowInputMonitoring();
  TLevelEntry e;
  bool in = false, out = false;
  const std::array<int, 6> inWas = Shown(Input->Levels), outWas = Shown(Output->Levels);
  while (LevelQueueVars.InputLevelQueue.Pop(e)) {
    Input->Levels.CalcBufLevels(e.PeakLeft, e.PeakRight);
    // Smaller blocks arrive more often, so more of them have to pass to hold a peak for a similar
    // time: 8192 bytes give 6, 16384 give 3, and 32768 or more give 0.
    Input->Levels.PeakDecayThresh = e.Bytes < 16384 ? 6 : e.Bytes < 32768 ? 3 : 0;
    TracksRecordedInputLevel(std::max(Input->Levels.LevelDisplayIndx[0], Input->Levels.LevelDisplayIndx[1]));
    in = true;
  }
  // Two queues feed the one output meter, so it works the same whichever of them is being filled.
  for (TLevelQueue* q : {&LevelQueueVars.OutputLevelQueue, &AsioOutputLevelQueue})
    while (q->Pop(e)) {
      Output->Levels.CalcBufLevels(e.PeakLeft, e.PeakRight);
      Output->Levels.PeakDecayThresh = e.Bytes < 16384 ? 6 : e.Bytes < 32768 ? 3 : 0;
      out = true;
    }
  // Silence on a monitored input comes every block: the bar is repainted
  // only when what it shows changed.
  if (in && Shown(Input->Levels) != inWas) Input->update();
  if (out && Shown(Output->Levels) != outWas) Output->update();
  // Input the main thread takes itself drains the meters as it comes (see
  // TMainForm::WatchMainThreadCompletions): it needs no timer.
  const bool inputComesToUs = MainThreadCompletions();
  // Any sign of audio keeps the fast pace, even if this tick found nothing queued. Input that the
  // main thread completes itself does not count, so with only such input open the timer rests.
  const bool flowing = ((in || WaveInDevicesOpen()) && !inputComesToUs) || out || WaveDev.AudioOutputActive.load() ||
                       AsioBufs.AsioStarted.load() || (Song.Switches && Song.Switches->ClockRunning.load());
  const int pace = flowing ? kWorkingMs : kRestingMs;
  if (timer_.interval() != pace) timer_.start(pace);
  // The queue entries are gone once popped, so the window copies the finished levels from the
  // horizontal meters instead of working them out again. Each side is copied only if it received
  // something in this tick.
  if (VUWindow) {
    if (in) {
      VUWindow->InputVUMeterFrame->Levels.CopyBufferLevels(Input->Levels);
      VUWindow->InputVUMeterFrame->update();
    }
    if (out) {
      VUWindow->OutputVUMeterFrame->Levels.CopyBufferLevels(Output->Levels);
      VUWindow->OutputVUMeterFrame->update();
    }
  }
}

void TLevelMeters::ResetAll() {
  Output->Reset();
  Input->Reset();
}

// A window that is already open is only brought to the front. A new one gets the same owner as the
// meters, so it cannot outlive that widget.
void TLevelMeters::ShowVUWindow() {
  if (!VUWindow) VUWindow = new TVUForm(owner_);
  VUWindow->show();
  VUWindow->raise();
}

}  // namespace vx
