/*
 * Plays one video file in a window of its own: it opens the file in player_, paints the frames it
 * delivers and turns buttons and the time bar into transport actions. With VideoSync.SyncOn set,
 * play, stop, step back and the time bar are passed through Hooks to the main window; otherwise
 * the window drives player_ itself. The player reports back through FrameReady, which queues a
 * repaint, and StateChanged, which the sound follows. A 50 ms timer keeps the sound and the time
 * bar's thumb up with the player. The VideoSync flags are shared with the main window, so each
 * path that starts, stops or closes the video alone has to keep them true to the player.
 */
#include "views/performance/ui/media_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/ui/dialog_buttons.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/ui/file_dialogs.h"
#include "core/input_state.h"
#include "core/ui/message_boxes.h"
#include "core/ui/track_bar.h"
#include "editing/ui/entry_dialogs.h"
#include "views/performance/video_sync.h"

namespace vx {

TVideoSyncGlobals VideoSync;
TMediaForm2* TMediaForm2::Instance = nullptr;
// Static, so the hooks can be filled before a window exists and outlast it. BuildControls already
// asks SpeedFactor for the first percentage, so that one has to be set before construction to show
// then.
TMediaForm2::THooks TMediaForm2::Hooks;

namespace {

// Takes the catalogue's text when it holds the id, and the English text otherwise, so a caption is
// never left blank for want of an entry.
QString Msg(int id, const char* english) {
  return MessageIdHeld(id) ? QString::fromStdString(PS(id)) : QString::fromUtf8(english);
}

constexpr int kButtonRowHeight = 30;
constexpr int kMinVideoClientWidth = 1075;

// The time bar: a press holds it and puts the thumb under the pointer (the
// bar's 8-pixel ends count as its first and last position), moving follows
// the pointer, and letting go releases it where it stands.
class TTimeBar : public TVXTrackBar {
 public:
  using TVXTrackBar::TVXTrackBar;

 protected:
  // setSliderDown emits sliderPressed, which sets timeBarDragging_ in the form and so keeps
  // TimerTick from pulling the thumb away from the pointer. Other buttons keep the base behaviour.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return TVXTrackBar::mousePressEvent(e);
    setSliderDown(true);
    setValue(TimeBarPressPosition(static_cast<int32_t>(e->position().x()), width()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!isSliderDown()) return TVXTrackBar::mouseMoveEvent(e);
    setValue(TimeBarPressPosition(static_cast<int32_t>(e->position().x()), width()));
  }
  // setSliderDown(false) emits sliderReleased, and only there does the video seek; pressing and
  // moving just shift the thumb.
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton || !isSliderDown()) return TVXTrackBar::mouseReleaseEvent(e);
    setSliderDown(false);
  }
};

}  // namespace

TVideoPicture::TVideoPicture(QWidget* parent, TVideoPlayer* player) : QWidget(parent), player_(player) {
  setObjectName("PanelWithCanvas1");
  // Qt no longer clears the background under this widget, so paintEvent has to cover every pixel
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TVideoPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QImage img = player_->CurrentFrame();
  if (img.isNull()) {
    p.fillRect(rect(), Qt::black);
    return;
  }
  // Stretched to fit with the picture's proportions kept, centred on black.
  const QRect r = PictureRect(img.size(), size());
  // Only the strips around the picture are filled, so no pixel is painted black first and then
  // again with the picture.
  const QRegion bars = QRegion(rect()).subtracted(r);
  for (const QRect& b : bars) p.fillRect(b, Qt::black);
  p.drawImage(r, img);
}

// A 640x480 picture in a 1000x600 area scales to 800x600 and starts at x = (1000 - 800) / 2 = 100,
// y = 0. An empty picture or area gives the whole area back, as there are no proportions to keep.
QRect TVideoPicture::PictureRect(const QSize& picture, const QSize& area) {
  if (picture.isEmpty() || area.isEmpty()) return QRect(QPoint(0, 0), area);
  const QSize s = picture.scaled(area, Qt::KeepAspectRatio);
  return QRect(QPoint((area.width() - s.width()) / 2, (area.height() - s.height()) / 2), s);
}

// window() is the form only while the picture is embedded in it. In full screen the picture is a
// window itself, so the cast gives null and the picture takes itself out of full screen.
void TVideoPicture::mouseDoubleClickEvent(QMouseEvent*) {
  if (auto* f = qobject_cast<TMediaForm2*>(window())) f->ToggleFullScreen();
  else if (isFullScreen()) {
    setWindowFlag(Qt::Window, false);
    showNormal();
  }
}

// BuildControls comes first: the size needs the row's size hint, and the frame callback needs the
// picture area.
TMediaForm2::TMediaForm2(QWidget* owner) : TVXForm(owner) {
  Instance = this;
  setObjectName("MediaForm2");
  setProperty("helpContext", kVideoHelpContext);
  setModal(false);
  setWindowFlag(Qt::Window, true);
  setWindowTitle(Msg(5898, "Video - (No Video Loaded)"));
  BuildControls();
  resize(std::max(kMinVideoClientWidth, buttonRow_->sizeHint().width()), kButtonRowHeight + 10);
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center().x() - width() / 2, 200);
  // The queued call runs update() in the picture's own thread, whichever thread reports the frame,
  // and Qt drops calls still waiting when the picture is destroyed.
  player_.FrameReady = [this] { QMetaObject::invokeMethod(PanelWithCanvas1, [this] { PanelWithCanvas1->update(); }, Qt::QueuedConnection); };
  // The file's own sound is heard while the window plays it unmuted.
  player_.StateChanged = [this](bool moved) { sound_.Follow(player_, moved); };
  auto* timer = new QTimer(this);
  timer->setObjectName("Timer1");
  timer->setInterval(50);
  connect(timer, &QTimer::timeout, this, [this] { TimerTick(); });
  timer->start();
}

// The callbacks go first, so whatever the player reports while closing no longer reaches a form
// that is being taken down.
TMediaForm2::~TMediaForm2() {
  player_.FrameReady = nullptr;
  player_.StateChanged = nullptr;
  sound_.Forget();
  player_.Close();
  VideoSync.Running = false;
  VideoSync.Started = false;
  // The next window's first drift check runs at once.
  VideoSync.LastSyncTime = 0;
  // A window created later has already put itself into Instance, and that entry must survive this
  // one's end.
  if (Instance == this) Instance = nullptr;
}

// Finds a button by the object name BuildControls gave it; an unknown name gives null. Renaming a
// button there breaks such lookups.
QPushButton* TMediaForm2::Button(const char* name) const { return findChild<QPushButton*>(name); }

void TMediaForm2::BuildControls() {
  // The row lays out the controls of the form itself.
  buttonRow_ = new QWidget(this);
  MarkAsFormControlArea(buttonRow_);
  auto* row = new QHBoxLayout(buttonRow_);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(3);
  // Makes one button of the row. The slot is connected with the form as context, so it ends with
  // the form, and NoFocus keeps a click from taking the keyboard focus.
  auto add = [&](const char* name, const QString& caption, const QString& hint, auto slot) {
    auto* b = new QPushButton(caption, buttonRow_);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    // Captions are read whole, and the row stays narrow enough for a screen.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(caption) + 16);
    // A caption 40 pixels wide may range from 56 to 90; one 100 pixels wide is fixed at 116, since
    // the maximum must not fall below the minimum.
    b->setMaximumWidth(std::max(b->minimumWidth(), 90));
    row->addWidget(b);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
  };
  add("PlayButton1", QString::fromUtf8("\u25B6"), Msg(1104, "Play"), [this] { PlayClicked(); });
  add("StopButton1", QString::fromUtf8("\u25A0"), Msg(1105, "Stop"), [this] { StopClicked(); });
  add("SpeedButton1", DesignedText(5903, "Settings..."), DesignedText(5903, "Settings..."), [] {
    // The hook is looked up at each click, not when the button is made, so it may be set or
    // changed later; an empty one makes the click do nothing.
    if (Hooks.Settings) Hooks.Settings();
  });
  add("SpeedButton3", DesignedText(5904, "Open..."), Msg(5910, "Open a video and extract the audio to main program"), [] {
    if (Hooks.OpenWithAudio) Hooks.OpenWithAudio();
  });
  add("SpeedButton2", DesignedText(5905, "Import"), Msg(5916, "Load in a video WITHOUT extracting audio to main program"),
      [this] { ImportClicked(); });
  add("SpeedButton5", DesignedText(5906, "Extract Audio..."), Msg(5917, "Extract the audio from a video into an audio track"), [this] {
    if (player_.Loaded() && Hooks.LoadFile) Hooks.LoadFile(player_.FileName());
  });
  add("SpeedButton4", DesignedText(5907, "Re-sync now"), Msg(5915, "Press to re-sync audio and video if they become out of sync"),
      [this] {
        if (player_.Loaded() && Hooks.Resync) Hooks.Resync();
      });
  add("SpeedButton6", QStringLiteral("<2"), Msg(5918, "go back 2 seconds"), [this] {
    // In sync the main window has to do the step, so that song and video move together; out of
    // sync only the video steps back.
    if (VideoSync.SyncOn) {
      if (Hooks.GoBack) Hooks.GoBack(2);
    } else {
      GoBackAlone(2);
    }
  });
  add("SpeedButton7", DesignedText(5908, "Full"), Msg(5919, "Full screen"), [this] {
    if (player_.Loaded()) ToggleFullScreen();
  });
  const struct {
    const char* name;
    const char* caption;
    int hint, percent;
  } speeds[] = {{"Button1", "=12%", 5911, 12},
                {"threequarterspeedbutton", "=25%", 5912, 25},
                {"Halfspeedbutton", "=50%", 5913, 50},
                {"fullspeedbutton", "=100%", 5914, 100}};
  for (const auto& s : speeds) {
    // Copied because the lambda outlives this local array.
    const int percent = s.percent;
    add(s.name, QString::fromLatin1(s.caption), Msg(s.hint, s.caption), [this, percent] {
      if (percent != 12) setFocus();
      if (Hooks.PlayAtSpeed) Hooks.PlayAtSpeed(percent);
    });
  }
  percentButton_ = add("PercentageButton", "100%", Msg(5921, "Lets you choose a playback speed percentage"),
                       [this] { PercentClicked(); });
  add("Button2", DesignedText(5909, "Help"), Msg(5909, "Help"), [this] { ShowNoHelp(this); });
  Label1 = new QLabel(tr("Diff = 0 MS"), buttonRow_);
  Label1->setObjectName("Label1");
  row->addWidget(Label1);
  TimeTrackBar = new TTimeBar(Qt::Horizontal, buttonRow_);
  TimeTrackBar->setObjectName("TimeTrackBar");
  TimeTrackBar->setRange(0, 100);
  TimeTrackBar->setMinimumWidth(100);
  // Reserves room for five digits, so the time bar beside it need not shift as the difference
  // grows.
  Label1->setMinimumWidth(Label1->fontMetrics().horizontalAdvance("Diff=00000 MS"));
  row->addWidget(TimeTrackBar, 1);
  connect(TimeTrackBar, &QSlider::sliderPressed, this, [this] { timeBarDragging_ = true; });
  // A release is where the bar seeks. The dragging flag is cleared last, so the timer leaves the
  // thumb alone even if a hook lets events run meanwhile.
  connect(TimeTrackBar, &QSlider::sliderReleased, this, [this] {
    if (timeBarUpdating_ || !player_.Loaded()) {
      timeBarDragging_ = false;
      return;
    }
    const int32_t p = std::clamp(TimeTrackBar->value(), 0, 100);
    // Whole seconds only: bar position 50 of a 95 second video is 47.5, cut to 47.
    const double seconds = std::trunc(p * player_.Duration() / 100);
    // In sync the raw 0 to 100 position goes to the main window. Alone, a running video seeks and
    // plays on, while a stopped one just shows the frame there.
    if (VideoSync.SyncOn) {
      if (Hooks.TimeBarReleased) Hooks.TimeBarReleased(p);
    } else if (VideoSync.Running) {
      player_.SetPosition(seconds);
      player_.Play();
    } else {
      ShowFrameAt(seconds);
    }
    timeBarDragging_ = false;
  });
  PanelWithCanvas1 = new TVideoPicture(this, &player_);
  PanelWithCanvas1->hide();
  if (Hooks.SpeedFactor) ShowSpeed(Hooks.SpeedFactor());
}

void TMediaForm2::LayOut() {
  buttonRow_->setGeometry(0, 0, width(), kButtonRowHeight);
  // In full screen the picture has its own geometry, which a resize of the form must not touch.
  // Embedded, it starts 38 pixels down, so a form 400 high leaves it 362.
  if (PanelWithCanvas1->isWindow()) return;
  PanelWithCanvas1->setGeometry(0, kButtonRowHeight + 8, width(), std::max(0, height() - kButtonRowHeight - 8));
}

void TMediaForm2::resizeEvent(QResizeEvent*) { LayOut(); }

std::string TMediaForm2::OpenMediaWindow(const std::string& file, const std::string& caption) {
  // Asking for the loaded file again returns before Open, so its position and play state stay as
  // they are.
  if (player_.Loaded() && player_.FileName() == file) {
    show();
    raise();
    return {};
  }
  if (KeyIsDown(VK_CONTROL) && KeyIsDown(VK_MENU) && KeyIsDown('Z')) {
    VideoSync.DebugMessages = true;
    OKMessageBox("Ctrl - Alt - Z pressed. Debug messages enabled for media window.");
  }
  const auto step = [](const char* text) {
    if (VideoSync.DebugMessages) OKMessageBox(text);
  };
  step("About to create");
  const std::string why = player_.Open(file);
  step("Create done");
  if (!why.empty()) {
    step("Init was NOT successful!");
    // A failed opening leaves here, before title, size and time bar are changed, and hands the
    // player's reason to the caller.
    PanelWithCanvas1->hide();
    return why;
  }
  step("Init successful");
  // Upper case, so that "wav" and "WAV" both match the background test below.
  std::string ext = QFileInfo(QString::fromStdString(file)).suffix().toUpper().toStdString();
  // A file without picture width counts as sound only: the picture area stays hidden and
  // ToggleFullScreen won't enlarge it.
  isVideo_ = player_.Info().Width > 0;
  QSize area(kMinVideoClientWidth, 0);
  if (QScreen* s = QGuiApplication::primaryScreen()) area = s->availableGeometry().size();
  if (isVideo_) {
    // With 1040 usable pixels of screen height, a 720 line video gets 38 + 720 = 758, and a 1080
    // line one is held to 1040 - 40 = 1000.
    const int h = std::min(kButtonRowHeight + 8 + player_.Info().Height, std::max(area.height() - 40, 100));
    const int w = std::max({player_.Info().Width, kMinVideoClientWidth, buttonRow_->sizeHint().width()});
    // The minimum width wins over the screen: at 1024 usable pixels the window is still 1075 wide,
    // so that the button row fits.
    resize(std::min(w, std::max(area.width(), kMinVideoClientWidth)), h);
    // Only the first video centres the window; later ones leave it where the user put it. The max
    // with 0 keeps the top left corner on the screen when the window is larger.
    if (!placed_) {
      if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->availableGeometry();
        move(g.left() + std::max(0, (g.width() - width()) / 2), g.top() + std::max(0, (g.height() - h) / 2));
      }
      placed_ = true;
    }
    PanelWithCanvas1->show();
  } else {
    resize(std::max(width() - 40, 400), kButtonRowHeight + 10);
    PanelWithCanvas1->hide();
  }
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ext == "WAV" ? QApplication::palette().color(QPalette::Window) : QColor(Qt::black));
  setPalette(pal);
  setAutoFillBackground(true);
  step("Finishing Init");
  const QString mediaName = QFileInfo(QString::fromStdString(file)).fileName();
  QString title = caption.empty() ? mediaName : QString::fromStdString(caption);
  if (!caption.empty() && Hooks.DebugMode && Hooks.DebugMode()) title += " " + mediaName;
  setWindowTitle(title);
  LayOut();
  step("About to Play");
  show();
  raise();
  // Setting the value moves just the thumb; nothing seeks without a release.
  TimeTrackBar->setValue(0);
  SetDiffLabel(0);
  return {};
}

// Unloads the file but leaves the window open. The repaint lets the picture area turn black once
// the player has no frame.
void TMediaForm2::CloseVideo() {
  setWindowTitle(Msg(5901, "Video Window"));
  player_.Close();
  sound_.Forget();
  VideoSync.Started = false;
  VideoSync.Running = false;
  PanelWithCanvas1->update();
}

void TMediaForm2::SetDiffLabel(int32_t ms) {
  Label1->setText(Msg(5963, "Diff") + "=" + QString::number(ms) + " " + Msg(1759, "MS"));
}

void TMediaForm2::ShowSpeed(double factor) {
  if (percentButton_) percentButton_->setText(QString("%1%").arg(std::lround(factor * 100)));
}

void TMediaForm2::ToggleFullScreen() {
  if (PanelWithCanvas1->isWindow()) {
    // Changing the window flag hides the widget, so it has to be shown again. LayOut follows
    // because it skipped the picture while that was a window.
    PanelWithCanvas1->setWindowFlag(Qt::Window, false);
    PanelWithCanvas1->showNormal();
    PanelWithCanvas1->show();
    LayOut();
  } else if (isVideo_) {
    PanelWithCanvas1->setWindowFlag(Qt::Window, true);
    PanelWithCanvas1->showFullScreen();
  }
}

void TMediaForm2::ShowFrameAt(double seconds) {
  if (!player_.Loaded()) return;
  player_.Pause();
  player_.SetPosition(seconds);
}

// Stops at the start: from 1.5 seconds a step of 2 lands on 0. A running video is paused around
// the seek and resumed; a stopped one stays stopped.
void TMediaForm2::GoBackAlone(double seconds) {
  if (!player_.Loaded()) return;
  const bool running = player_.Playing();
  if (running) player_.Pause();
  player_.SetPosition(std::max(0.0, player_.Position() - seconds));
  if (running) player_.Play();
  else if (!timeBarDragging_) {
    // TimerTick skips a stopped video, so the thumb is moved here, unless the user is holding it.
    timeBarUpdating_ = true;
    TimeTrackBar->setValue(TimeBarPosition(player_.Position(), player_.Duration()));
    timeBarUpdating_ = false;
  }
}

void TMediaForm2::PlayClicked() {
  const double speed = Hooks.SpeedFactor ? Hooks.SpeedFactor() : 1.0;
  // Below half speed the main window plays even with sync off: 0.12 goes to the hook, while 0.5
  // still plays here. Without a SpeedFactor hook full speed is assumed.
  if (VideoSync.SyncOn || speed < 0.5) {
    if (Hooks.Play) Hooks.Play();
    return;
  }
  if (player_.Loaded() && !player_.Playing()) {
    player_.SetMute(false);
    player_.SetRate(speed);
    player_.Play();
    // Lets the timer move the thumb and makes a release of the time bar play on from the new
    // place.
    VideoSync.Running = true;
  }
}

void TMediaForm2::StopClicked() {
  // In sync the main window stops song and video, so Running and the player are left to it.
  if (VideoSync.SyncOn) {
    if (Hooks.Stop) Hooks.Stop();
    SetDiffLabel(0);
    return;
  }
  VideoSync.Running = false;
  if (player_.Loaded()) {
    player_.Pause();
    SetDiffLabel(0);
  }
}

void TMediaForm2::PercentClicked() {
  const double speed = Hooks.SpeedFactor ? Hooks.SpeedFactor() : 1.0;
  // The clamp comes before the narrowing to a byte: a speed of 3.0 would be 300, too much for
  // uint8_t, and becomes 100, while 0.05 becomes 12.
  uint8_t value = static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(speed * 100)), 12, 100));
  if (!InputByteValue(value, 12, 100, 3, kVideoHelpContext, Msg(5920, "Percentage (12 to 100)").toStdString(), this))
    return;
  if (Hooks.PlayAtSpeed) Hooks.PlayAtSpeed(value);
  ShowSpeed(value / 100.0);
}

void TMediaForm2::ImportClicked() {
  std::string name;
  OpenFileDialogEx("MP4", "Video Files (*.WMV;*.AVI;*.MP4;*.MKV)|*.WMV;*.AVI;*.MP4;*.MKV", "", name, this);
  // A cancelled dialog leaves the name empty, and the present video stays as it is.
  if (name.empty()) return;
  const std::string why = OpenMediaWindow(name, Msg(5901, "Video Window").toStdString() + " " + name);
  if (!why.empty()) ShowFlashMessage(7000, name + ": " + why);
}

void TMediaForm2::TimerTick() {
  // Runs before the early returns, so the sound is kept up even while the bar is held or no file
  // is loaded.
  sound_.Follow(player_, false);
  if (!player_.Loaded() || timeBarDragging_) return;
  // Without a positive duration there is no scale to place the thumb on.
  if (!(player_.Duration() > 0)) return;
  if (!VideoSync.Running && !player_.Playing()) return;
  // While this is set, the release handler ignores the bar, so a move by the program can't be
  // taken for a seek.
  timeBarUpdating_ = true;
  TimeTrackBar->setValue(TimeBarPosition(player_.Position(), player_.Duration()));
  timeBarUpdating_ = false;
}

// Pauses but does not unload, so the file is still in player_ if the form is shown again. An empty
// window keeps the LastMediaFile noted before.
void TMediaForm2::closeEvent(QCloseEvent* e) {
  if (player_.Loaded()) VideoSync.LastMediaFile = player_.FileName();
  player_.Pause();
  VideoSync.Running = false;
  VideoSync.Started = false;
  TVXForm::closeEvent(e);
}

}  // namespace vx
