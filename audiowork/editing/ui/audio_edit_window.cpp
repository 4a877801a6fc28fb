/*
 * Shows one track's waveform and lets the user mark, drag, play and edit a time range of it. Input
 * handlers change FromValue and ThruValue or the view (ScreenFrom, HPos and the zoom levels) and
 * ask for a repaint; RenderImage then draws everything anew and refills the region rectangles that
 * mouse hits are tested against. When the window's size or track changes, CalcWindowSizes runs
 * before CalcThruValues, and the scroll bar follows last. Work above this layer goes through
 * AudioEditHooks, whose slots are tested for null before use.
 */
#include "audiowork/editing/ui/audio_edit_window.h"
#include "audiowork/editing/ui/audio_edit_items.h"

#include <string_view>
#include <tuple>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPen>
#include <QComboBox>
#include <QCursor>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "audio/base/audio_time.h"
#include "audiowork/editing/audio_range_tools.h"
#include "audiowork/editing/audio_regions.h"
#include "audiowork/editing/ui/audio_edit_hooks.h"
#include "audiowork/editing/ui/bar_marker_dialog.h"
#include "audiowork/editing/ui/region_overview_draw.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/ui/dialog_buttons.h"
#include "core/song_texts.h"
#include "core/ui_services.h"
#include "core/ui/vx_form.h"
#include "platform/mmtime.h"
#include "settings/main_options.h"
#include "core/window_handles.h"
#include "settings/track_services.h"
#include "songfiles/small_files.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/event_list.h"
#include "song/marker_edit.h"
#include "song/marker_list.h"
#include "song/meter_map.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/song_chords.h"
#include "song/song_notice.h"
#include "song/tempo_map.h"
#include "song/track_notice.h"
#include "song/track_settings.h"
#include "transport/position_displays.h"
#include "transport/transport.h"

namespace vx {

TAudioEditHooks AudioEditHooks;
bool AudioEditPlayingSelection = false;
TMainOptionField<bool, MainOpt::ShowClickTrackLines> ShowClickTrackLines;

namespace {

// Open windows by message handle. The constructor adds an entry and the destructor removes it, so
// FromHandle does not return a destroyed window; an unknown handle gives null.
std::map<HWND, TAudioEditWindow*> g_open;
constexpr int P = kAudioEditPanel1Height;

// The lowest byte is red and the third is blue: 0x800000 gives a dark blue (0, 0, 128), and
// 0xC0FFFF a pale yellow (255, 255, 192).
QColor FromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// A song without Switches counts as stopped.
bool ClockRuns() { return Song.Switches && Song.Switches->ClockRunning; }

// The track selection or the current track changed in window: the windows
// that show them follow (current 0 keeps the current track).
void TrackSelectionChanged(int32_t current, HWND window) {
  // With no hook installed the song's current track is still set, but no other window hears of it.
  // A current of 0 changes nothing here.
  if (AudioEditHooks.TrackSelectionChanged) AudioEditHooks.TrackSelectionChanged(current, window);
  else if (current >= 1 && Song.TrackVars) Song.TrackVars->CurrentTrack = current;
}

QToolButton* Button(QWidget* parent, const char* name, const QString& text, bool checkable = false) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setCheckable(checkable);
  // Without focus of its own, a clicked button leaves the keyboard with the window, so Space, the
  // arrows and Escape keep reaching keyPressEvent.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Keeps the channel choice in StereoEditChannel while a handler runs.
struct TChannelScope {
  TChannelScope(int32_t t, int side) : t_(t) { StereoEditChannel[t_] = static_cast<uint8_t>(side); }
  // The choice goes back to 0 and not to an earlier value, so two scopes on one track must not be
  // nested: the inner one would clear the outer one's choice. The track is copied into t_ so that
  // the same entry is cleared even if TrackNumber changes meanwhile.
  ~TChannelScope() { StereoEditChannel[t_] = 0; }
  int32_t t_;
};

// Paints the level scale left of the waveform. It asks the owner for the marks on each paint, so
// it follows the height zoom as long as it is updated along with the window. The marks come in the
// strip's own coordinates, and each label is centred in a box 12 pixels high around its line.
class TLevelStrip : public QWidget {
 public:
  TLevelStrip(TAudioEditWindow* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setObjectName("PaintBox1");
    QFont f("Tahoma");
    f.setPointSize(8);
    setFont(f);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), QColor(213, 213, 213));
    for (const auto& [y, label] : owner_->LevelScaleMarks()) {
      p.drawLine(width() - 4, y, width() - 1, y);
      const QRect r(0, y - 6, width() - 6, 12);
      p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, label);
    }
  }

 private:
  TAudioEditWindow* owner_;
};

}  // namespace

TAudioEditWindow* TAudioEditWindow::FromHandle(HWND wnd) {
  auto it = g_open.find(wnd);
  return it == g_open.end() ? nullptr : it->second;
}

TAudioEditWindow::TAudioEditWindow(int32_t track, QWidget* parent) : QWidget(parent) {
  setObjectName("AudioEditWindow");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  // The track is clamped before anything else uses it, since it indexes the song's track tables
  // throughout.
  TrackNumber = std::clamp(track, 1, kSongTrackCount);
  // Under the Japanese interface the window's texts take the Japanese face.
  if (LanguageCode == 10) {
    QFont f = font();
    f.setFamilies({JapaneseFontFamily(), f.family()});
    setFont(f);
  }
  BuildControls();
  // Registered after BuildControls because the handler refreshes the controls. Messages WM_USER +
  // 1 and + 2 lead to a full refresh, + 3 to the mute and solo buttons alone; other messages and
  // all parameters are ignored.
  handle_ = RegisterMessageTarget([this](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER + 1 || msg == WM_USER + 2) UpdateScreen();
    else if (msg == WM_USER + 3) UpdateMute(), UpdateSolo();
    return 0;
  });
  setProperty("vxHandle", static_cast<uint>(handle_));
  g_open[handle_] = this;
  setWindowTitle(QString::fromStdString(PS(1571)) + " " + QString::number(TrackNumber));

  ZoomOutLevel = std::clamp<int8_t>(AudioEditZoomLevel, kMinZoomOutLevel, kMaxZoomOutLevel);
  ZoomHeightLevel = std::clamp<int8_t>(AudioEditHeightLevel, kMinZoomHeightLevel, kMaxZoomHeightLevel);
  resize(760, 420);
  // The steps build on each other: LayoutControls sets the client size, CalcWindowSizes follows
  // it, ScreenFrom becomes the start of the screen that holds Now, and CalcThruValues brings the
  // values that depend on ScreenFrom up to date. The scroll bar is set last, from the HPos worked
  // out for Now.
  LayoutControls();
  Now = CurrentPlayTick();
  CalcWindowSizes();
  ScreenFrom = TimeOfScreen(ScreenOfTime(Now));
  CalcThruValues();
  HPos = HPosOfTime(Now);
  SyncScrollBar();
  SetupTrackNameCombo();
  EditCombo->setVisible(IsStereo());
  UpdateMute();
  UpdateSolo();
}

TAudioEditWindow::~TAudioEditWindow() {
  // Both ways of reaching the window by handle are closed here, so no later message or lookup
  // finds a half-destroyed object.
  g_open.erase(handle_);
  UnregisterMessageTarget(handle_);
}

// Creates the tool bar, level strip, scroll bar, context menu and timers, and connects them.
// Everything gets a parent in this window's tree, so Qt deletes it with the window. The handlers
// read TrackNumber when they run, which lets SetTrack change the track without connecting anything
// again.
void TAudioEditWindow::BuildControls() {
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(2);
  Label1 = new QLabel(QString::fromStdString(PS(74)), Panel1);
  Label1->setObjectName("Label1");
  row->addWidget(Label1);
  TrackNameCombo = new QComboBox(Panel1);
  TrackNameCombo->setObjectName("TrackNameCombo");
  TrackNameCombo->setMaxVisibleItems(32);
  TrackNameCombo->setStyleSheet("QComboBox { background: black; color: lime; }");
  // The filter passes keys typed in the combo box to keyPressEvent, apart from Up and Down, which
  // go on choosing a track.
  TrackNameCombo->installEventFilter(this);
  row->addWidget(TrackNameCombo);
  ZoomOutButton = Button(Panel1, "ZoomOutButton", "-");
  ZoomInButton = Button(Panel1, "ZoomInButton", "+");
  WholeButton = Button(Panel1, "WholeButton", QString::fromStdString(PS(5277)), true);
  SelButton = Button(Panel1, "SelButton", QString::fromStdString(PS(5278)));
  SnapButton = Button(Panel1, "SnapButton", DesignedText(1573, "S&nap"), true);
  MuteLKBMSpdBut = Button(Panel1, "MuteLKBMSpdBut", "M", true);
  SoloSpeedButton = Button(Panel1, "SoloSpeedButton", "S", true);
  PlaySelectedButton = Button(Panel1, "PlaySelectedButton", DesignedText(1572, "Play Sel &Area"));
  SelectWholeButton = Button(Panel1, "SelectWholeButton", DesignedText(1646, "Sel W&hole"));
  ZoomInHeightButton = Button(Panel1, "ZoomInHeightButton", "+");
  ZoomOutHeightButton = Button(Panel1, "ZoomOutHeightButton", "-");
  for (QWidget* w : std::initializer_list<QWidget*>{ZoomOutButton, ZoomInButton, WholeButton, SelButton, SnapButton,
                                                    MuteLKBMSpdBut, SoloSpeedButton, PlaySelectedButton,
                                                    SelectWholeButton, ZoomInHeightButton, ZoomOutHeightButton})
    row->addWidget(w);
  EditCombo = new QComboBox(Panel1);
  EditCombo->setObjectName("EditCombo");
  EditCombo->addItems({QString::fromStdString(PS(3168)), QString::fromStdString(PS(3169)),
                       QString::fromStdString(PS(3170))});
  EditCombo->setFocusPolicy(Qt::NoFocus);
  row->addWidget(EditCombo);
  static const char* kSpeedNames[] = {"quarterspeedbutton", "Halfspeedbutton", "threequarterspeedbutton",
                                      "fullspeedbutton"};
  static const int kSpeeds[] = {25, 50, 75, 100};
  for (int i = 0; i < 4; ++i) {
    SpeedButtons[i] = Button(Panel1, kSpeedNames[i], QString::number(kSpeeds[i]) + "%");
    row->addWidget(SpeedButtons[i]);
    connect(SpeedButtons[i], &QToolButton::clicked, this,
            [this, i] { SpeedButtonClick(kSpeeds[i], QGuiApplication::queryKeyboardModifiers()); });
  }
  row->addStretch(1);
  // The tool bar's hints; the solo button takes the plain text.
  const std::pair<QWidget*, int> hints[] = {
      {MuteLKBMSpdBut, 2281},      {Label1, 4231},          {TrackNameCombo, 4232},      {ZoomOutButton, 4233},
      {ZoomInButton, 4234},        {SnapButton, 4235},      {PlaySelectedButton, 4236},  {SelectWholeButton, 4237},
      {ZoomInHeightButton, 4238},  {ZoomOutHeightButton, 4239}, {EditCombo, 4240},     {WholeButton, 5279},
      {SelButton, 5280}};
  for (const auto& [w, id] : hints) w->setToolTip(QString::fromStdString(PSHint(id)));
  for (QToolButton* b : SpeedButtons) b->setToolTip(QString::fromStdString(PSHint(4241)));
  SoloSpeedButton->setToolTip(QString::fromStdString(PS(5370)));

  Panel2 = new TLevelStrip(this, this);
  HScrollBar = new QScrollBar(Qt::Horizontal, this);
  HScrollBar->setObjectName("HScrollBar");
  HScrollBar->setPageStep(1);
  HScrollBar->setSingleStep(1);
  DummyButton = new QPushButton(this);
  DummyButton->setObjectName("DummyButton");
  DummyButton->setGeometry(10, 20, 18, 21);
  DummyButton->hide();

  connect(ZoomInButton, &QToolButton::clicked, this, [this] { ZoomIn(); SyncScrollBar(); Repaint(); });
  connect(ZoomOutButton, &QToolButton::clicked, this, [this] { ZoomOut(); SyncScrollBar(); Repaint(); });
  // Clicked is used, not toggled, so setChecked in code does not run this. The key handler that
  // flips the button therefore has to set the font and call WholeButtonToggled itself.
  connect(WholeButton, &QToolButton::clicked, this, [this](bool down) {
    QFont f = WholeButton->font();
    f.setBold(down);
    WholeButton->setFont(f);
    WholeButtonToggled(down);
    SyncScrollBar();
    Repaint();
  });
  connect(SelButton, &QToolButton::clicked, this, [this] { SelZoom(); SyncScrollBar(); Repaint(); });
  connect(SnapButton, &QToolButton::clicked, this, [this](bool down) {
    SnapTo = down;
    QFont f = SnapButton->font();
    f.setBold(down);
    SnapButton->setFont(f);
  });
  connect(ZoomInHeightButton, &QToolButton::clicked, this, [this] { if (ZoomInHeight()) Repaint(); setFocus(); });
  connect(ZoomOutHeightButton, &QToolButton::clicked, this, [this] { if (ZoomOutHeight()) Repaint(); setFocus(); });
  connect(PlaySelectedButton, &QToolButton::clicked, this, [this] { PlaySelectedButtonClick(); });
  connect(SelectWholeButton, &QToolButton::clicked, this, [this] { SelectWholeButtonClick(); });
  // PlayState 2 means the track plays: 2 becomes 1, and any other value becomes 2. Both slots of
  // the track receive the state. Qt has already flipped the button by now, and UpdateMute at the
  // end sets it from PlayState so that the two agree.
  connect(MuteLKBMSpdBut, &QToolButton::clicked, this, [this] {
    const int32_t t = TrackNumber;
    const uint8_t state = Song.TrackVars->PlayState[t] == 2 ? 1 : 2;
    Song.TrackVars->PlayState[t] = Song.TrackVars->PlayState[t + kSongTrackCount] = state;
    Song.TrackVars->Port[t + kSongTrackCount] = Song.TrackVars->Port[t];
    SendTrackStatusToCompanion(t);
    // The Tracks window's notice tells the Mixer and the track sheet and
    // restarts the audio so that the track falls silent at once.
    NotifyArrangerThatTrkInfoChanged(t, kTrkMute);
    if (AudioEditHooks.TrackStatusChanged) AudioEditHooks.TrackStatusChanged(t);
    UpdateMute();
  });
  connect(SoloSpeedButton, &QToolButton::clicked, this, [this] {
    const int32_t t = TrackNumber;
    Song.TrackVars->Solo[t] = !Song.TrackVars->Solo[t];
    NotifyArrangerThatTrkInfoChanged(t, kTrkSolo);
    // A muted track is set playing when its solo button is pressed, and the mute notice is sent
    // only when that changed something.
    if (Song.TrackVars->PlayState[t] != 2) {
      Song.TrackVars->PlayState[t] = 2;
      NotifyArrangerThatTrkInfoChanged(t, kTrkMute);
    }
    if (AudioEditHooks.TrackStatusChanged) AudioEditHooks.TrackStatusChanged(t);
    SendTrackStatusToCompanion(t);
    UpdateMute();
    UpdateSolo();
  });
  connect(TrackNameCombo, &QComboBox::activated, this, [this](int index) { SetTrack(index + 1); });
  connect(EditCombo, &QComboBox::activated, this, [this] { UpdateScreen(); });
  // The signal comes after Qt has moved the slider position but before the value follows, so HPos
  // still holds the old place. A drag from 40 to 55 thus gives 15 units. Steps and pages are
  // passed on as a direction, with ScrollBy deciding the distance.
  connect(HScrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
    int units = 0;
    bool page = false;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: units = 1; break;
      case QAbstractSlider::SliderSingleStepSub: units = -1; break;
      case QAbstractSlider::SliderPageStepAdd: units = 1, page = true; break;
      case QAbstractSlider::SliderPageStepSub: units = -1, page = true; break;
      case QAbstractSlider::SliderMove:
      case QAbstractSlider::SliderToMinimum:
      case QAbstractSlider::SliderToMaximum:
        units = HScrollBar->sliderPosition() - HPos;
        break;
      default: return;
    }
    if (ScrollBy(units, page)) Repaint();
    // Qt applies its own value once this handler returns. The zero timer runs after that and puts
    // the bar back to HPos, which may differ when ScrollBy stopped early.
    QTimer::singleShot(0, this, [this] { SyncScrollBar(); });
  });

  TrkContextPopupMenu = new QMenu(this);
  TrkContextPopupMenu->setObjectName("TrkContextPopupMenu");
  auto item = [this](const char* name, const QString& caption, auto&& slot) {
    QAction* a = TrkContextPopupMenu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  // Two conversion items the menu carries unused: the first hidden, the second greyed.
  for (auto [name, id, caption, shown] :
       {std::tuple{"AutoConvertMidiTrackToWaveFile", 3163, "Auto &Convert Individual MIDI Track to WAV File", false},
        std::tuple{"AutoConvertMIDITracktoAudioTrack", 3164, "Auto Con&vert Individual MIDI Track to Audio Track", true}}) {
    QAction* a = TrkContextPopupMenu->addAction(DesignedText(id, caption));
    a->setObjectName(QString::fromLatin1(name));
    a->setEnabled(false);
    a->setVisible(shown);
  }
  MenuTimeStretch = item("MenuTimeStretch", DesignedText(3165, "&Time Stretch and Pitch Shift Audio Track..."), [this] {
    if (AudioEditHooks.RunTimeStretch) AudioEditHooks.RunTimeStretch(TrackNumber);
  });
  SelectWholeTrack1 = item("SelectWholeTrack1", QString::fromStdString(PS(3166)), [this] { SelectWholeButtonClick(); });
  ChangeCurrentTime = item("ChangeCurrentTimeAltLeftMouseClick1", QString::fromStdString(PS(3167)),
                           [this] { UpdateTheTime(false); });
  // The rectangles must match the view after the position move. Repaint merely schedules a paint,
  // so the image is rendered here directly before the hit test reads the table.
  HighlightCurrentAudioEvent1 = item("HighlightCurrentAudioEvent1", QString::fromStdString(PS(5223)), [this] {
    UpdateTheTime(false);
    RenderImage();  // refills the region rectangles
    PossiblyHighlightCurrentAudioEvent();
  });
  CopyMoveCurrentEvent = item("CopyMoveCurrentEvent", QString::fromStdString(PS(5224)),
                              [this] { CopyMoveCurrentEventClick(); });
  TrkContextPopupMenu->addSeparator();
  // Under a language module the clipboard items take the main menu's texts (up
  // to their key part), followed by their keys.
  const auto clipboardCaption = [](uint16_t id, const char* designed, const char* key) {
    const QString text = LanguageDLL ? QString::fromStdString(PSNoControls(id)) : QString::fromUtf8(designed);
    return text + QLatin1Char('\t') + QLatin1String(key);
  };
  MenuCut = item("MenuCut", clipboardCaption(885, "Cu&t...", "Ctrl+X"), [this] { ClipboardCommand("MenuCut"); });
  MenuCopy = item("MenuCopy", clipboardCaption(886, "&Copy...", "Ctrl+C"), [this] { ClipboardCommand("MenuCopy"); });
  MenuPaste = item("MenuPaste", clipboardCaption(887, "&Paste...", "Ctrl+V"), [this] { ClipboardCommand("MenuPaste"); });
  MenuOneTrackPaste = item("MenuOneTrackPaste", QString::fromStdString(PS(888)),
                           [this] { ClipboardCommand("MenuOneTrackPaste"); });
  MenuDelete = item("MenuDelete", QString::fromStdString(PS(4143)), [this] { DeleteCommand(); });
  KillSelectedRegion = item("KillselectedregionESC1", "Kill selected region     (ESC)",
                            [this] { KillSelectedRegionClick(); });
  TrkContextPopupMenu->addSeparator();
  MenuInsertBarOffset =
      item("MenuInsertBarOffset", QString::fromStdString(PS(5679)), [this] { InsertBarOffsetMarker(); });
  // This slot is looked at while the menu is being built, unlike the commands that are tested when
  // the menu opens. Installing it later gives an open window no submenu.
  if (AudioEditHooks.FillAudioEffectsMenu) {
    QMenu* effects = TrkContextPopupMenu->addMenu(QString::fromStdString(PS(1630)));
    effects->setObjectName("AudioEffectsMenu");
    AudioEditHooks.FillAudioEffectsMenu(effects);
  }
  ClickTrack1 = TrkContextPopupMenu->addMenu(QString::fromStdString(PS(5995)));
  ClickTrack1->setObjectName("ClickTrack1");
  // The click-track commands act at the tick of the last right press.
  auto clickItem = [this](const char* name, int id, const char* caption, TAudioEditClickCommand command) {
    QAction* a = ClickTrack1->addAction(DesignedText(id, caption));
    a->setObjectName(QString::fromLatin1(name));
    // RightPressTick is read when the item is chosen, so one connection serves each later right
    // press.
    connect(a, &QAction::triggered, this, [this, command] {
      if (AudioEditHooks.ClickTrackCommand) AudioEditHooks.ClickTrackCommand(command, RightPressTick, this);
    });
    return a;
  };
  using C = TAudioEditClickCommand;
  clickItem("Alignmusictoclicktrack1", 5996, "Align (or Realign) music to click track...", C::Align);
  ClickTrack1->addSeparator()->setObjectName("N1");
  Chooseclicktrack1 = clickItem("Chooseclicktrack1", 5997, "Choose click track...", C::Choose);
  clickItem("Movelocationofnearestmarker1", 5998, "Move nearest click track event to location you clicked on",
            C::MoveNearest);
  clickItem("Insertnewbeatclicktrackevent1", 5999, "Insert new beat click track event", C::InsertBeat);
  clickItem("Insertnewbarclicktrackevent1", 6000, "Insert new bar click track event", C::InsertBar);
  clickItem("Deletenearestclicktrackevent1", 6001, "Delete nearest click track event", C::DeleteNearest);
  clickItem("MakeNthClickTrackBar1", 6002, "Make the current location the Nth click track bar...", C::MakeNthBar);
  clickItem("ChangeInferredBarToDefiniteBar", 6003, "Change inferred bar location to a definite bar location",
            C::InferredToDefinite);
  clickItem("ConvertSoftBarsToHardBars", 6004, "Convert inferred to definite bars within selected area (or whole track)",
            C::ConvertInferred);
  clickItem("RemoveAll1", 6005, "Remove all (bar and beat click track events)", C::RemoveAll);
  clickItem("RemoveAllInferred", 6006, "Remove all inferred bar click events", C::RemoveAllInferred);
  AutoRealign = ClickTrack1->addAction(DesignedText(6007, "Auto-realign to clicktrack after every edit"));
  AutoRealign->setObjectName("AutoRealign");
  AutoRealign->setCheckable(true);
  connect(AutoRealign, &QAction::triggered, this, [](bool on) {
    // The switch lives with the Tracks window's menu; the table points at it.
    if (bool* realign = AudioEditHooks.AutoRealignToClickTrack) *realign = on;
  });
  ShowClickTrackLinesItem = ClickTrack1->addAction(QString::fromStdString(PS(6008)));
  ShowClickTrackLinesItem->setObjectName("Showclicktrackbarandbeatlines1");
  ShowClickTrackLinesItem->setCheckable(true);
  connect(ShowClickTrackLinesItem, &QAction::triggered, this, [this](bool on) {
    ShowClickTrackLines = on;
    Repaint();
    // The Tracks and notation windows draw the same lines.
    NotifySong(TSongChange::Tracks, kNoticeSongViewsChanged);
  });
  // Checks, captions and enabled states are worked out anew each time the menu opens, because the
  // options, the click track, the hooks and the transport can change in between. A click track
  // outside 1..48 is captioned with the catalogue's text 1007 in place of a number and name.
  connect(TrkContextPopupMenu, &QMenu::aboutToShow, this, [this] {
    ShowClickTrackLinesItem->setChecked(ShowClickTrackLines);
    Chooseclicktrack1->setText(QString::fromStdString(
        PS(6154) + (ClickTrack >= 1 && ClickTrack <= kSongTrackCount
                        ? " [" + std::to_string(ClickTrack) + "] " + TrackNames[ClickTrack]
                        : " " + PS(1007))));
    AutoRealign->setEnabled(AudioEditHooks.AutoRealignToClickTrack != nullptr);
    AutoRealign->setChecked(AudioEditHooks.AutoRealignToClickTrack && *AudioEditHooks.AutoRealignToClickTrack);
    for (QAction* a : ClickTrack1->actions())
      if (a != ShowClickTrackLinesItem && a != AutoRealign && !a->isSeparator())
        a->setEnabled(AudioEditHooks.ClickTrackCommand != nullptr);
    MenuTimeStretch->setEnabled(AudioEditHooks.RunTimeStretch != nullptr);
    MenuCopy->setEnabled(AudioEditHooks.RunMainCommand != nullptr);
    for (QAction* a : {MenuCut, MenuPaste, MenuOneTrackPaste})
      a->setEnabled(AudioEditItemsEnabled(*this) && AudioEditHooks.RunMainCommand != nullptr);
    MenuDelete->setEnabled(AudioEditItemsEnabled(*this) && AudioEditHooks.DeleteFromThru != nullptr);
    CopyMoveCurrentEvent->setEnabled(AudioEditHooks.DropRange != nullptr && !ClockRuns());
  });

  // The highlight's auto-scroll: a step each 1.1 s while the pointer stays
  // beyond the waveform area's edge.
  AutoScrollTimer = new QTimer(this);
  AutoScrollTimer->setObjectName("AutoScrollTimer");
  AutoScrollTimer->setInterval(1100);
  connect(AutoScrollTimer, &QTimer::timeout, this, [this] { HighlightAutoScrollStep(); });

  playTimer_ = new QTimer(this);
  playTimer_->setInterval(10);
  connect(playTimer_, &QTimer::timeout, this, [this] {
    // The transport may start its clock a moment after StartPlayback.
    if (ClockRuns()) sawClock_ = true;
    // Until the clock has been seen running, the 10 ms ticks are counted, and after more than 500,
    // about five seconds, the start is given up. From then on the run ends when the clock stops or
    // the position passes the saved end. That end was copied at the start, so changing the range
    // during play does not move it.
    if (sawClock_ ? (!ClockRuns() || CurrentPlayTick() > saved_.Thru) : ++startWaits_ > 500) FinishPlaySelection();
  });
}

// ClientHeight leaves out the scroll bar, so the drawing code can use it as the bottom of the
// waveform area. ClientWidth is the full width and includes the level strip.
void TAudioEditWindow::LayoutControls() {
  const int sb = HScrollBar->sizeHint().height();
  ClientWidth = width();
  ClientHeight = std::max(0, height() - sb);
  Panel1->setGeometry(0, 0, width(), P);
  Panel2->setGeometry(0, P, kAudioEditPanel2Width, std::max(0, ClientHeight - P));
  HScrollBar->setGeometry(0, ClientHeight, width(), sb);
}

// The left edge of the view stays put in time. HPos is worked out again from ScreenFrom after
// CalcWindowSizes.
void TAudioEditWindow::resizeEvent(QResizeEvent*) {
  LayoutControls();
  CalcWindowSizes();
  HPos = HPosOfTime(ScreenFrom + 1);
  CalcThruValues();
  SyncScrollBar();
  Repaint();
}

void TAudioEditWindow::SyncScrollBar() {
  // Signals are blocked because this shows the state and is not a scroll by the user. The shown
  // value is capped at kMaxScrollPos, while HPos itself is left alone.
  QSignalBlocker block(HScrollBar);
  HScrollBar->setRange(0, ScrollMax);
  HScrollBar->setValue(std::min(kMaxScrollPos, HPos));
}

void TAudioEditWindow::Repaint() {
  update();
  // The level strip is a widget of its own, so updating the window does not redraw it.
  Panel2->update();
}

bool TAudioEditWindow::IsStereo() const { return Song.TrackVars && Song.TrackVars->TrackType[TrackNumber] == 3; }

// 0 stands for both channels, 1 for the left and 2 for the right. A mono track gives 0 even when
// the hidden combo box still holds a choice from a stereo track.
int TAudioEditWindow::FNChannelSelected() const { return IsStereo() ? EditCombo->currentIndex() : 0; }

void TAudioEditWindow::SetupTrackNameCombo() {
  // Clearing and refilling changes the combo's index several times, and none of that is a choice
  // by the user. Entry 0 is track 1, hence the index TrackNumber - 1.
  QSignalBlocker block(TrackNameCombo);
  TrackNameCombo->clear();
  for (int t = 1; t <= kSongTrackCount; ++t) {
    const std::string& name = TrackNames[t];
    TrackNameCombo->addItem(QString::number(t) + " - " +
                            QString::fromStdString(name.empty() ? PS(2296) : name));
  }
  TrackNameCombo->setCurrentIndex(TrackNumber - 1);
}

void TAudioEditWindow::SetTrack(int32_t track) {
  TrackNumber = std::clamp(track, 1, kSongTrackCount);
  setWindowTitle(QString::fromStdString(PS(1571)) + " " + QString::number(TrackNumber));
  UpdateScreen();
  setFocus();
}

// Brings the whole window up to date after a change made elsewhere. The channel box is shown or
// hidden anew because the track's type may have changed, and names are read again for the same
// reason.
void TAudioEditWindow::UpdateScreen() {
  SetupTrackNameCombo();
  EditCombo->setVisible(IsStereo());
  CalcWindowSizes();
  CalcThruValues();
  SyncScrollBar();
  Repaint();
  UpdateMute();
  UpdateSolo();
}

// The region list comes from the latest RenderImage call, so it tells what was last drawn and not
// what the song holds now.
std::string TAudioEditWindow::DescribeShownState() const {
  return "track " + std::to_string(TrackNumber) + ": '" + TrackNameCombo->currentText().toStdString() + "' mute " +
         (MuteLKBMSpdBut->isChecked() ? "1" : "0") + " solo " + (SoloSpeedButton->isChecked() ? "1" : "0") + "\n" +
         "regions" + paintedRegions_ + "\n";
}

void TAudioEditWindow::UpdateMute() {
  if (!Song.TrackVars) return;
  const int32_t t = TrackNumber;
  QSignalBlocker block(MuteLKBMSpdBut);
  MuteLKBMSpdBut->setChecked(Song.TrackVars->PlayState[t] != 2);
  bool anySolo = false;
  for (int k = 1; k <= kSongTrackCount; ++k) anySolo = anySolo || Song.TrackVars->Solo[k];
  // The button is greyed when this track would play but another track's solo takes precedence.
  // With track 3 soloed, a playing track 5 has it greyed, while a muted track 5 or track 3 itself
  // can still be clicked.
  MuteLKBMSpdBut->setEnabled(!(!Song.TrackVars->Solo[t] && anySolo && Song.TrackVars->PlayState[t] == 2));
}

void TAudioEditWindow::UpdateSolo() {
  if (!Song.TrackVars) return;
  QSignalBlocker block(SoloSpeedButton);
  SoloSpeedButton->setChecked(Song.TrackVars->Solo[TrackNumber]);
}

// Lifts the button and its bold face without running the whole-song zoom, for callers that have
// already changed the zoom themselves.
void TAudioEditWindow::ReleaseWholeButton() {
  QSignalBlocker block(WholeButton);
  WholeButton->setChecked(false);
  QFont f = WholeButton->font();
  f.setBold(false);
  WholeButton->setFont(f);
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

// A fault while the window is drawn is shown once the paint is over; the
// next paint tries again.
void ReportPaintFault(const std::string& caption, const std::string& what) {
  if (!BeginWindowFaultReport()) return;
  QTimer::singleShot(0, qApp, [caption, what] { ShowWindowFault(caption, what); });
}

}  // namespace

void TAudioEditWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // An exception must not travel through Qt's event dispatch, so whatever the drawing throws ends
  // here.
  try {
    p.drawImage(0, 0, RenderImage());
  } catch (const std::exception& e) {
    ReportPaintFault(windowTitle().toStdString(), e.what());
  } catch (...) {
    ReportPaintFault(windowTitle().toStdString(), "Unknown exception");
  }
}

// Draws the complete view into an image and returns it. Calling it outside a paint is allowed, and
// the region menu item does so for its side effect. The count and the region text are reset first;
// without that the rectangles of earlier views would pile up.
QImage TAudioEditWindow::RenderImage() {
  QImage img(std::max(1, ClientWidth), std::max(1, ClientHeight), QImage::Format_RGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    AudioRectCount = 0;
    paintedRegions_.clear();
    DrawTheAudio(p);
    if (StartedDragging) {
      // Where the range would land: a two-pixel red frame below the ruler,
      // over the half of a channel that is not selected left out.
      const int32_t t = TrackNumber;
      int top = P + kAudioEditRulerHeight + 1, bottom = ClientHeight;
      if (!IsTrackSelected(t + kSongTrackCount)) bottom = std::min(bottom, MiddleY);
      if (!IsTrackSelected(t)) top = std::max(top, MiddleY);
      const int left = XOfTick(DraggingRectFrom), right = XOfTick(DraggingRectThru + 1);
      p.setPen(QPen(Qt::red, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
      p.drawRect(QRect(QPoint(left + 1, top + 1), QPoint(right - 2, bottom - 2)));
    }
  }
  // Called after the block has ended the painter, because the marker changes the image's pixels
  // directly.
  DrawTimeMarker(img);
  return img;
}

// Draws from back to front: centre lines, region backgrounds, waveforms, time lines, click lines
// and then the highlight. The highlight has to be last since it inverts what is already there. It
// also sets MiddleY, and for stereo MiddleYL and MiddleYR, which dragging and the red frame use
// later.
void TAudioEditWindow::DrawTheAudio(QPainter& p) {
  const int32_t t = TrackNumber;
  const bool stereo = IsStereo();
  const int32_t H = ClientHeight - P - kAudioEditRulerHeight;
  RectHeight = RectHeightOfLevel(ZoomHeightLevel);
  const int32_t y0 = H / 2 + P + kAudioEditRulerHeight;
  MiddleY = y0;
  const int32_t right = ClientWidth - 1;
  if (stereo) {
    // Each channel gets half the area. With H at 400 the left centre lies 100 pixels below the
    // ruler and the right centre 100 above the bottom, and RectHeight is halved to match.
    MiddleYL = H / 4 + P + kAudioEditRulerHeight;
    MiddleYR = ClientHeight - H / 4;
    RectHeight /= 2;
    p.setPen(Qt::black);
    p.drawLine(kAudioEditPanel2Width, y0, right, y0);
    p.setPen(QColor(0, 0, 255));
    p.drawLine(kAudioEditPanel2Width, MiddleYL, right, MiddleYL);
    p.drawLine(kAudioEditPanel2Width, MiddleYR, right, MiddleYR);
  } else {
    p.setPen(QColor(0, 0, 255));
    p.drawLine(kAudioEditPanel2Width, y0, right, y0);
  }
  const uint8_t type = Song.TrackVars ? Song.TrackVars->TrackType[t] : 1;
  const bool audio = (type == 2 || type == 3) && (Song.TrackEventHeads[t] || Song.TrackEventHeads[t + kSongTrackCount]);
  if (audio) {
    const uint32_t colour = AudioEditHooks.WaveColour ? AudioEditHooks.WaveColour(t) : 0x800000u;
    // At close zoom a pixel covers less than one sample, so the rounded figure is kept at 1 or
    // more.
    const int32_t spp = std::max<int32_t>(1, static_cast<int32_t>(std::lround(SamplesPerPixel)));
    auto lane = [&](int slot, int32_t centre, int32_t minTop) {
      // minTop cuts the background alone, keeping the right lane's colour out of the left half
      // when the zoomed height exceeds the lane. The waveform's rectangle keeps its full height,
      // since cutting it would shift its centre and scale.
      QRect r(QPoint(kAudioEditPanel2Width, std::max(minTop, centre - RectHeight)), QPoint(right, centre + RectHeight));
      DrawOVUBackgrounds(p, r, ScreenFrom, ScreenThru, slot);
      const QRect wave(QPoint(kAudioEditPanel2Width, centre - RectHeight), QPoint(right, centre + RectHeight));
      if (Song.TrackEventHeads[slot])
        DrawAudioRegionOverview(slot, p, ScreenFrom, ScreenThru, wave, Song.TrackEventHeads[slot], Song.TrackEventHeads[slot],
                                Song.TrackEventTails[slot], spp, true, colour);
    };
    if (stereo) {
      lane(t, MiddleYL, 0);
      lane(t + kSongTrackCount, MiddleYR, y0);
    } else {
      lane(t, y0, 0);
    }
  }
  DrawTimeLines(p);
  DrawClickTrackBeats(p);
  PossiblyHighlightFromThru(p);
}

// Paints the background of each region in view and records its rectangle for the mouse. A slot
// above 48 takes the colour of the track 48 lower, so both channels look alike.
void TAudioEditWindow::DrawOVUBackgrounds(QPainter& p, const QRect& rect, int32_t from, int32_t thru, int slot) {
  const int32_t t = slot > kSongTrackCount ? slot - kSongTrackCount : slot;
  const QColor back = FromColorRef(AudioEditHooks.BackColour ? AudioEditHooks.BackColour(t) : 0xC0FFFFu);
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
    if (e->EventType != kAudioEventType) continue;
    const int32_t start = e->TimeStamp;
    // Events are in time order, so nothing after this one can be in view. Regions that end before
    // the view are merely skipped, as a later one may still reach into it.
    if (start > thru) break;
    int64_t end;
    {
      std::lock_guard<std::mutex> lock(TempoLock);
      end = RegionEndTickByBytes(e);
    }
    if (end < from) continue;
    const int32_t x1 = std::max(rect.left(), XOfTick(start));
    // The end is a 64-bit tick and is limited before the narrowing cast; otherwise a very long
    // region could wrap to a negative position.
    const int32_t x2 = std::min<int32_t>(XOfTick(static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX))), rect.right());
    const QRect r(QPoint(x1, std::max(rect.top(), P + kAudioEditRulerHeight)), QPoint(x2, rect.bottom()));
    p.fillRect(r, back);
    paintedRegions_ += " " + std::to_string(slot) + ":" + std::to_string(start) + "-" + std::to_string(end);
    // The regions are counted without bound; only the table's entries are
    // kept for the mouse.
    ++AudioRectCount;
    if (AudioRectCount <= kAudioRectArraySize) AudioRectArray[AudioRectCount - 1] = {r, e, slot};
  }
}

// Draws beat lines, quarter-beat marks, bar numbers, chord names and marker names along the ruler.
// It walks beat by beat and chases the meter after each step, so a change of meter inside the view
// takes effect at its own beat. Ticks per beat and the numerator are kept at 1 or more, without
// which the walk might not advance.
void TAudioEditWindow::DrawTimeLines(QPainter& p) {
  const QColor grey(128, 128, 128), silver(192, 192, 192), blue(0, 0, 255), green(0, 128, 0);
  QFont labelFont("Arial");
  labelFont.setPointSize(9);
  uint16_t bar;
  uint8_t beat;
  int32_t rem;
  ATickstoTime(ScreenFrom, bar, beat, rem);
  AChaseMeter(ScreenFrom);
  int32_t tpb = std::max(1, ATicksPerBeat);
  int32_t num = std::max<int32_t>(1, ANumerator);
  // Starts on the beat at or before the left edge: with ScreenFrom at 1000 and a remainder of 40
  // that is tick 960. Its own line is out of view, but its quarter marks may be visible.
  int32_t tick = ScreenFrom - rem;
  const int32_t offset = MainOptions.GetSmallInt(MainOpt::BarNumberOffset);
  bool first = true;
  while (tick <= ScreenThru) {
    const int32_t x = XOfTick(tick);
    if (tick >= ScreenFrom) {
      p.setPen(grey);
      p.drawLine(x, beat == 1 ? P + 1 : P + 9, x, P + 20);
    }
    p.setPen(first ? silver : grey);
    for (int k = 1; k <= 3; ++k) {
      // With 480 ticks to a beat the marks fall 120, 240 and 360 ticks after it, and the middle
      // one is drawn longer.
      const int32_t qt = tick + k * (tpb / 4);
      if (qt < ScreenFrom || qt > ScreenThru) continue;
      const int32_t qx = XOfTick(qt);
      p.drawLine(qx, k == 2 ? P + 14 : P + 18, qx, P + 20);
    }
    if (beat == 1 && tick >= ScreenFrom) DrawBarMarkers(p, bar, tick);
    if (beat == 1 && tick >= ScreenFrom) {
      // Bars count from 1 and the marker array from 0. Bars past the array have no part letter.
      // The bar number offset changes the printed number only, not the lookup.
      const uint8_t part = bar >= 1 && bar <= kPartMarkerCount ? PartMarkers[bar - 1] : 0;
      std::string text = std::to_string(bar + offset) + (part == 1 ? "a" : part == 2 ? "b" : "");
      QFont f = labelFont;
      const int barWidth = XOfTick(tick + tpb * num) - x;
      // The font shrinks by a point up to five times until the number fits its bar. The width is
      // measured on as many sevens as there are characters, so the size depends on the number's
      // length and not on its digits.
      for (int i = 0; i < 5; ++i) {
        const int need = QFontMetrics(f).horizontalAdvance(QString(int(text.size()), '7')) + 2;
        if (barWidth - 1 >= need || f.pointSize() <= 1) break;
        f.setPointSize(f.pointSize() - 1);
      }
      p.setFont(f);
      p.setPen(part == 1 ? blue : part == 2 ? green : QColor(Qt::black));
      p.setBackgroundMode(Qt::OpaqueMode);
      p.setBackground(Qt::white);
      p.drawText(QPoint(x + 2, P + 9 - f.pointSize() + QFontMetrics(f).ascent()), QString::fromStdString(text));
      p.setBackgroundMode(Qt::TransparentMode);
    }
    if (tick >= ScreenFrom && Song.TempoVars && Song.TempoVars->PPQ > 0) {
      const int32_t slot = TickToBeatNumber(tick);
      if (slot >= 0 && slot < kChordSlotCount && SongChords[slot]) {
        const std::string text = ChordToText(SongChords[slot]);
        if (!text.empty()) {
          // A chord name may run as far as the next chord, so the empty slots after it are skipped
          // to find the room it has. With no later chord the room is unlimited and the font keeps
          // its size.
          int32_t next = slot + 1;
          while (next <= std::min(LastChordSlot, kLastChordSlotIndex) && !SongChords[next]) ++next;
          const int64_t roomEnd = next <= LastChordSlot ? XOfTick(BeatNumberToTick(next)) : INT32_MAX;
          QFont f = labelFont;
          f.setBold(true);
          for (int i = 0; i < 5; ++i) {
            if (roomEnd - x - 1 >= QFontMetrics(f).horizontalAdvance(QString::fromStdString(text)) + 2 ||
                f.pointSize() <= 1)
              break;
            f.setPointSize(f.pointSize() - 1);
          }
          p.setFont(f);
          p.setPen(blue);
          p.drawText(QPoint(x + 2, P + 22 + QFontMetrics(f).ascent()), QString::fromStdString(text));
        }
      }
    }
    first = false;
    // In a bar of three, beat 4 becomes beat 1 of the next bar. The numerator used is the one in
    // force before the step.
    if (++beat > num) {
      beat = 1;
      ++bar;
    }
    tick += tpb;
    AChaseMeter(tick);
    tpb = std::max(1, ATicksPerBeat);
    num = std::max<int32_t>(1, ANumerator);
  }
  // Marker names at the bar lines that hold one, unless the Marker Options
  // turned them off.
  if (MarkerList.Count > 0 && MainOptions.GetBool(MainOpt::ShowMarkerNames)) {
    QFont f = labelFont;
    p.setFont(f);
    ATickstoTime(ScreenFrom, bar, beat, rem);
    // The counter is wider than the 16-bit bar number so that it can pass 65535 and end the loop.
    // In practice the first bar beyond the view ends it sooner.
    for (int32_t b = bar; b <= 65535; ++b) {
      const int32_t bt = MeasureToTick(b);
      if (bt > ScreenThru) break;
      if (bt < ScreenFrom) continue;
      const int32_t m = FindNthMarkerInBar(static_cast<uint16_t>(b), 1);
      if (m < 1 || m > MarkerList.Count) continue;
      int part = 1;
      // Searches backwards for the nearest part marker at or before the bar, which decides the
      // colour of the name. Without one the bar belongs to part 1 and is blue.
      for (int32_t k = std::min<int32_t>(b, kPartMarkerCount) - 1; k >= 0; --k)
        if (PartMarkers[k]) {
          part = PartMarkers[k];
          break;
        }
      p.setPen(part <= 1 ? blue : green);
      p.drawText(QPoint(XOfTick(bt) + 2, P + QFontMetrics(f).ascent()), QString::fromLatin1(MarkerList.Markers[m - 1].Name));
    }
  }
  p.setPen(Qt::black);
  p.drawLine(0, P + 20, ClientWidth - 1, P + 20);
}

void TAudioEditWindow::DrawBarMarkers(QPainter& p, int32_t bar, int32_t barTick) {
  const TBarChangeRec& rec = GetBarChange(bar);
  const int32_t bottom = ClientHeight - 1;
  // The bar's offset line (in 1/1200 of a beat) in blue.
  if (rec.BarOffset != 0 && Song.TempoVars) {
    // With 480 ticks to a quarter note, an offset of 300 becomes 300 * 480 / 1200 = 120 ticks
    // after the bar line.
    const int32_t at = barTick + static_cast<int32_t>(std::lround(rec.BarOffset * double(Song.TempoVars->PPQ) / 1200.0));
    const double px = (static_cast<double>(AudioEditSampleOfTick(std::max(0, at))) - ScreenStartSamples) / SamplesPerPixel;
    // Limited before the cast, because converting a double too large for int32_t is undefined and
    // close zoom can put a far point that many pixels away.
    const int32_t x = static_cast<int32_t>(std::clamp(std::trunc(px), -1e8, 1e8)) + kAudioEditPanel2Width;
    p.setPen(QColor(0, 0, 255));
    p.drawLine(x, P + 21, x, bottom);
  }
  // The beat markers, at their song time, 3 pixels wide in green with the
  // beat's number.
  const int32_t align = SampleAlignBytes ? SampleAlignBytes : 2;
  QFont f("Arial");
  f.setPointSize(9);
  for (int n = 0; n < 4; ++n) {
    const int32_t ms = rec.BarOffset_BeatOffsetmsAmount[n];
    if (ms == 0) continue;
    // Times are turned into a byte position and divided by the bytes per sample frame, which puts
    // the marker on the same sample scale as ScreenStartSamples. An entry of 0 ms holds no marker
    // and was skipped above.
    const double sample = static_cast<double>(MsToFileBytes(ms)) / align;
    const int32_t x = static_cast<int32_t>(std::clamp(std::round((sample - ScreenStartSamples) / SamplesPerPixel), -1e8, 1e8)) +
                      kAudioEditPanel2Width;
    p.setPen(QPen(QColor(0, 255, 0), 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(x - 1, P + 21, x - 1, bottom);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QPoint(x + 2, P + 23 + QFontMetrics(f).ascent()), QStringLiteral("(%1)").arg(n + 1));
  }
}

void TAudioEditWindow::DrawClickTrackBeats(QPainter& p) {
  if (!ShowClickTrackLines || !AudioEditHooks.ClickTrackLines) return;
  QFont f("Arial");
  f.setPointSize(9);
  f.setBold(true);
  p.setFont(f);
  for (const TAudioEditClickLine& line : AudioEditHooks.ClickTrackLines(ScreenFrom, ScreenThru)) {
    const int32_t x = XOfTick(line.Tick);
    p.setPen(line.Kind == 1 ? QColor(0, 255, 0) : line.Kind == 2 ? QColor(255, 255, 0) : QColor(0, 0, 255));
    p.drawLine(x, P + 21, x, ClientHeight - 1);
    p.setPen(QColor(0, 0, 255));
    p.drawText(QPoint(x + 5, ClientHeight - 20 + QFontMetrics(f).ascent()), QString::fromStdString(line.Label));
  }
}

// The vertical span the highlight covers. For a stereo track with one channel chosen it is that
// channel's half: the right choice moves the top down to the middle, the left choice brings the
// bottom up to it. Mono tracks and the choice of both use the full height.
std::pair<int, int> TAudioEditWindow::HighlightExtent() const {
  int top = P, bottom = ClientHeight;
  if (IsStereo()) {
    const int half = static_cast<int>(std::lround((ClientHeight - P - kAudioEditRulerHeight) / 2.0));
    if (FNChannelSelected() == 2) top = half + P + 21;
    if (FNChannelSelected() == 1) bottom = half + P + 20;
  }
  return {top, bottom};
}

void TAudioEditWindow::PossiblyHighlightFromThru(QPainter& p) {
  // Emptied first, so each early return leaves no rectangle of an earlier highlight behind.
  FromRect = QRect();
  const int32_t t = TrackNumber;
  if (!Song.TrackVars || !(Song.TrackVars->Selected[t] || Song.TrackVars->CurrentTrack == t)) return;
  if (ThruValue < ScreenFrom || FromValue > ScreenThru) return;
  const int left = FromValue > ScreenFrom ? XOfTick(FromValue) : kAudioEditPanel2Width;
  // ThruValue is the last tick inside the range, so the right edge is where the tick after it
  // begins.
  const int right = ThruValue < ScreenThru ? XOfTick(ThruValue + 1) : ClientWidth;
  const auto [top, bottom] = HighlightExtent();
  if (right <= left) return;
  FromRect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
  p.save();
  // This mode inverts the pixels already drawn and ignores the brush, so the black passed to
  // fillRect does not show.
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.fillRect(FromRect, Qt::black);
  p.restore();
}

void TAudioEditWindow::DrawTimeMarker(QImage& img) {
  if (Now < ScreenFrom || Now > ScreenThru) {
    LastTimeXLoc = -1;
    return;
  }
  const int x = MarkerX();
  if (x < 0 || x >= img.width()) return;
  // NOT (red XOR screen): red on white; drawing it twice takes it away.
  for (int y = P + 21; y < std::min(ClientHeight, img.height()); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    // White 0xFFFFFF gives 0x00FFFF after the XOR and 0xFF0000 after the NOT, which is red; black
    // turns into cyan. The top byte is set back to opaque.
    line[x] = 0xFF000000u | (~(line[x] ^ 0x00FF0000u) & 0x00FFFFFFu);
  }
  LastTimeXLoc = x;
}

// Works out the heights and labels of the level scale for the strip, using the same zoomed height
// as the waveform. With a full scale of 100 pixels, 0 lies 100 from the centre, -3 at 75, -6 at 50
// and -12 at 25, on both sides.
std::vector<std::pair<int, QString>> TAudioEditWindow::LevelScaleMarks() const {
  std::vector<std::pair<int, QString>> out;
  const int32_t H = ClientHeight - P - kAudioEditRulerHeight;
  int32_t r = RectHeightOfLevel(ZoomHeightLevel);
  // y in the strip: form y - height of Panel1.
  auto channel = [&](int centre, int lo, int hi, bool six, bool threeTwelve) {
    auto add = [&](int y, const char* label) {
      // Marks outside the channel's own span are dropped, which keeps the two stereo scales from
      // running into each other.
      if (y >= lo && y <= hi) out.emplace_back(y, QString::fromLatin1(label));
    };
    add(centre, "-inf");
    add(centre - r, "0");
    add(centre + r, "0");
    if (six) add(centre - int(std::lround(r / 2.0)), "-6"), add(centre + int(std::lround(r / 2.0)), "-6");
    if (threeTwelve) {
      add(centre - int(std::lround(0.75 * r)), "-3"), add(centre + int(std::lround(0.75 * r)), "-3");
      add(centre - int(std::lround(r / 4.0)), "-12"), add(centre + int(std::lround(r / 4.0)), "-12");
    }
  };
  const int stripH = ClientHeight - P;
  // Each stereo channel has half the height, so the finer labels are given up at lower zoom levels
  // than for mono.
  if (IsStereo()) {
    r /= 2;
    const int mid = H / 2 + kAudioEditRulerHeight;
    channel(H / 4 + kAudioEditRulerHeight, 0, mid, ZoomHeightLevel < 3, ZoomHeightLevel < 0);
    channel(ClientHeight - H / 4 - P, mid, stripH, ZoomHeightLevel < 3, ZoomHeightLevel < 0);
  } else {
    channel(H / 2 + kAudioEditRulerHeight, 0, stripH, true, ZoomHeightLevel < 4);
  }
  return out;
}

// Sets the range to the region under the last right press. The table's event pointers are those of
// the latest rendering, so that must be fresh when this is called. A press beside the regions
// changes nothing, and the first rectangle that holds the point wins.
void TAudioEditWindow::PossiblyHighlightCurrentAudioEvent() {
  // AudioRectCount can exceed the table, so the smaller of the two bounds the search.
  const int n = std::min(AudioRectCount, kAudioRectArraySize);
  for (int i = 0; i < n; ++i) {
    const AudioEditRectRec& r = AudioRectArray[i];
    if (!r.Rect.contains(LastXLocR, LastYLocR)) continue;
    FromValue = r.Ptr->TimeStamp;
    {
      std::lock_guard<std::mutex> lock(TempoLock);
      ThruValue = static_cast<int32_t>(std::min<int64_t>(RegionEndTickByBytes(r.Ptr), INT32_MAX));
    }
    CalcWindowSizes();
    CalcThruValues();
    Repaint();
    RefreshFromThruDisplays();
    if (AudioEditHooks.NotifyChange) AudioEditHooks.NotifyChange(2);
    TrackSelectionChanged(0, handle_);
    return;
  }
}

// ---------------------------------------------------------------------------
// Position

void TAudioEditWindow::UpdateLocation() {
  const int32_t c = CurrentPlayTick();
  // Tells whether the view had to scroll to follow the position. If not, a plain update redraws
  // the window and leaves the level strip alone.
  const bool moved = FollowPlayPosition(c, ClockRuns());
  SyncScrollBar();
  if (moved) Repaint();
  else update();
}

void TAudioEditWindow::MoveToNow() {
  // Carries Now into the song and the displays. CurrentTick is written before the two chases,
  // which take their tick from CurrentPlayTick, and PositionChanged goes out once tempo and meter
  // have been chased.
  HPos = HPosOfTime(Now);
  SyncScrollBar();
  if (Song.TimeVars) Song.TimeVars->CurrentTick = Now;
  ChaseTempoToTick(CurrentPlayTick());
  ChaseMeterToTick(CurrentPlayTick());
  if (AudioEditHooks.PositionChanged) AudioEditHooks.PositionChanged();
  update();
}

void TAudioEditWindow::SetPositionFromPress(int32_t x) {
  if (AdjustX(x) < 0) return;
  Now = TickOfX(x);
  MoveToNow();
}

// Moves the position to the last recorded pointer place, which for menu commands is the right
// press. With snap on, the pixel is snapped first and the resulting tick is then rounded to a
// beat, because a pixel can span several ticks.
void TAudioEditWindow::UpdateTheTime(bool nearestBar) {
  int32_t x = LastXLoc;
  if (SnapTo) x = ClosestSnapPoint(x, false);
  if (AdjustX(x) < 0) return;
  Now = TickOfX(x);
  if (nearestBar) Now = ClosestBarTime(Now);
  if (SnapTo) Now = ClosestBeatTime(Now);
  MoveToNow();
}

// ---------------------------------------------------------------------------
// Mouse and keys

void TAudioEditWindow::mousePressEvent(QMouseEvent* e) {
  // The branches are tried in order: the context menu, a Ctrl drag of the range, a Shift press
  // that extends the range, and a new highlight. A Ctrl press outside the range is not used up and
  // goes on to the later branches.
  const int32_t x = e->position().toPoint().x(), y = e->position().toPoint().y();
  MovedMouse = false;
  // The press that activated the window does nothing.
  if (int64_t(timeGetTime()) - ActivationTime < 200) return;
  if (e->button() == Qt::RightButton) {
    // Three records of one press: LastXLoc serves UpdateTheTime, the pair ending in R serves the
    // region hit test, and RightPressTick serves the click-track commands.
    LastXLoc = LastXLocR = x;
    LastYLocR = y;
    RightPressTick = TickOfX(x);
    TrkContextPopupMenu->popup(e->globalPosition().toPoint());
    return;
  }
  if (e->button() != Qt::LeftButton || y < P) return;
  const Qt::KeyboardModifiers mods = e->modifiers();
  if ((mods & Qt::ControlModifier) && !StartedHighlighting) {
    const int32_t tick = TickOfX(x);
    const int32_t t = TrackNumber;
    // A drag begins only inside the range, with one of the track's two slots selected and a hook
    // that can carry out the drop. The dragged copy starts out equal to the range, and FromValue
    // and ThruValue stay unchanged while it moves.
    if (tick >= FromValue && tick <= ThruValue && (IsTrackSelected(t) || IsTrackSelected(t + 48)) &&
        AudioEditHooks.DropRange) {
      DragXOrigin = LastXLoc = x;
      DraggingRectFrom = FromValue;
      DraggingRectThru = ThruValue;
      StartedDragging = true;
      DeselectAllTracks();
      TrackSelectionChanged(t, handle_);
      if (AudioEditHooks.NotifyChange) AudioEditHooks.NotifyChange(2);
      RefreshFromThruDisplays();
      setCursor(Qt::DragMoveCursor);
      Repaint();
      return;
    }
  }
  if ((mods & Qt::ShiftModifier) && !ClockRuns()) {
    const int32_t t = TickOfX(x);
    if (t == FromValue || t == ThruValue) return;
    // A press outside moves the nearer end, and a press inside moves the end it is closer to. For
    // a range of 100 to 200, a press at 170 sets the end to 170 and one at 130 sets the start to
    // 130. The other end becomes the anchor, so dragging on continues from there.
    if (t > ThruValue || (t > FromValue && t < ThruValue && t - FromValue > ThruValue - t)) {
      ThruValue = t;
      HighlightStartXLoc = FromX = EdgeXOfTick(FromValue);
      ThruX = LastXLoc = ClosestSampleSnapPoint(x, true, true);
      Direction = 1;
    } else {
      FromValue = t;
      HighlightStartXLoc = ThruX = EdgeXOfTick(ThruValue);
      FromX = LastXLoc = ClosestSampleSnapPoint(x, false, false);
      Direction = -1;
    }
    RefreshFromThruDisplays();
    if (AudioEditHooks.NotifyChange) AudioEditHooks.NotifyChange(2);
    CurrentlyHighlighting = true;
    DirectionBeyondClient = 0;
    Repaint();
    return;
  }
  LastXLoc = x;
  // The range is not touched yet: HighlightMove sets it on the first real movement, or the release
  // does for a plain click. With Alt held no highlight begins and the press just moves the
  // position.
  if (!(mods & Qt::AltModifier)) {
    StartedHighlighting = CurrentlyHighlighting = true;
    DirectionBeyondClient = 0;
  }
  if (!ClockRuns()) SetPositionFromPress(x);
}

void TAudioEditWindow::mouseMoveEvent(QMouseEvent* e) {
  // The hooks called during the move can read the channel choice from StereoEditChannel while this
  // lives.
  TChannelScope scope(TrackNumber, FNChannelSelected());
  if (StartedDragging) {
    if (ClockRuns()) return;
    QPoint pos = e->position().toPoint();
    const QPoint kept = ClampDragPointer(pos);
    // A pointer outside its limits is physically put back, so that pointer and frame do not drift
    // apart.
    if (kept != pos) {
      QCursor::setPos(mapToGlobal(kept));
      pos = kept;
    }
    DragMove(pos.x(), e->modifiers());
    return;
  }
  // Alt freezes a highlight under way (the first move of a started one still
  // draws it).
  if (((e->modifiers() & Qt::AltModifier) && !StartedHighlighting) || !CurrentlyHighlighting) return;
  HighlightMove(e->position().toPoint().x());
}

QPoint TAudioEditWindow::ClampDragPointer(QPoint p) const {
  const int32_t t = TrackNumber;
  // While the view starts at the song's start nothing lies left of it.
  if (ScreenFrom == 0 && p.x() < 0) p.setX(kAudioEditPanel2Width);
  if (p.y() > ClientHeight) p.setY(ClientHeight);
  if (p.y() < P) p.setY(P);
  if (IsStereo()) {
    // With one channel selected the pointer stays in that channel's half; with both selected, or
    // neither, it may cross the middle.
    const bool left = IsTrackSelected(t), right = IsTrackSelected(t + kSongTrackCount);
    if (left && !right && p.y() > MiddleY) p.setY(MiddleY);
    if (right && !left && p.y() < MiddleY) p.setY(MiddleY);
  }
  return p;
}

// Places the dragged range for the pointer at x. The shift is taken from the press each time and
// not added up move by move, so rounding does not accumulate: a press at 300 and a pointer at 340
// give 40.
void TAudioEditWindow::DragMove(int32_t x, Qt::KeyboardModifiers mods) {
  JustScrolledDuringDragging = false;
  int32_t shift = x - DragXOrigin;
  int32_t xL = EdgeXOfTick(FromValue) + shift;
  if (SnapTo) {
    const int32_t snapped = ClosestSnapPoint(xL, false);
    // The correction goes into shift so that the right edge, worked out next, moves with it. A
    // left edge of 217 snapped to 220 turns a shift of 40 into 43.
    shift += snapped - xL;
    xL = snapped;
  }
  int32_t xR = EdgeXOfTick(ThruValue + 1) - 1 + shift;
  // Nothing is dragged before the song's start.
  if (ScreenFrom == 0 && xL < kAudioEditPanel2Width) {
    const int32_t d = kAudioEditPanel2Width - xL;
    x += d;
    xR += d;
    xL = kAudioEditPanel2Width;
  }
  DraggingRectFrom = TickOfX(xL);
  // The end follows from the range's length in ticks and not from the right edge's pixel, so the
  // length survives tempo changes and rounding.
  DraggingRectThru = std::max(DraggingRectFrom, DraggingRectFrom + (ThruValue - FromValue));
  if (SnapTo) {
    DraggingRectFrom = ClosestBeatTime(DraggingRectFrom);
    DraggingRectThru = DraggingRectFrom + (ThruValue - FromValue);
  }
  // The main window's From and Thru show where the range would land.
  ShowDragFromTime(DraggingRectFrom);
  ShowDragThruTime(DraggingRectThru);
  // The view follows a range dragged past its edges (half a screen a move);
  // a range wider than the view scrolls only while the pointer is outside
  // the waveform area.
  if (!(mods & Qt::AltModifier)) {
    const bool wide = xR - xL + 1 >= std::lround(ClientWidth - kAudioEditPanel2Width - 2.0);
    const int32_t oldStart = ScreenStartSamples;
    const int32_t half = (ScreenThru - ScreenFrom) / 2;
    bool scrolled = false;
    if (ScreenFrom > 0 && ((xL < kAudioEditPanel2Width && !wide && x < LastXLoc) ||
                           (wide && x < kAudioEditPanel2Width))) {
      ScreenFrom = std::max(0, ScreenFrom - half);
      scrolled = true;
    } else if ((xR > ClientWidth && !wide && x > LastXLoc) || (wide && x > ClientWidth)) {
      // The view does not scroll past the start of the dragged range, which therefore stays
      // visible.
      ScreenFrom = std::min(ScreenFrom + half, DraggingRectFrom);
      scrolled = true;
    }
    if (scrolled) {
      CalcThruValues();
      // How far the picture moved, in pixels. From sample 44100 back to 22050 at 100 samples per
      // pixel gives 220, and the drag's origin moves right by as much. CalcThruValues must run
      // first, as ScreenStartSamples is still the old one until then.
      const auto d = static_cast<int32_t>((oldStart - ScreenStartSamples + 1) / SamplesPerPixel);
      DragXOrigin += d;
      // The pointer keeps its place in the audio.
      if (d != 0 && underMouse()) QCursor::setPos(QCursor::pos() + QPoint(d, 0));
      JustScrolledDuringDragging = true;
      HPos = HPosOfTime(ScreenFrom);
      SyncScrollBar();
    }
  }
  setCursor(Qt::DragMoveCursor);
  Repaint();
}

void TAudioEditWindow::HighlightMove(int32_t x) {
  // The first event without sideways movement is dropped before MovedMouse is set, so a click that
  // does not slide is still seen as a plain click on release.
  if (StartedHighlighting && x == LastXLoc) return;
  // While the view scrolls by itself, moves outside the waveform area only
  // keep it going.
  if (DirectionBeyondClient != 0 && (x < kAudioEditPanel2Width || x > ClientWidth)) return;
  MovedMouse = true;
  // Runs once for each highlight, on its first real movement. It fixes the anchor, selects this
  // track and records the anchor's tick in OriginalHighlightTime, which auto-scroll needs when the
  // anchor's pixel has left the view.
  if (StartedHighlighting) {
    StartedHighlighting = false;
    const int32_t anchor = SnapTo ? ClosestSnapPoint(LastXLoc, false) : ClosestSampleSnapPoint(LastXLoc, false, false);
    if (AudioEditHooks.ClearNotationPitchRange) AudioEditHooks.ClearNotationPitchRange();
    DeselectAllTracks();
    TrackSelectionChanged(TrackNumber, handle_);
    HighlightStartXLoc = anchor;
    FromValue = OriginalHighlightTime = TickOfX(anchor);
    LastXLoc = anchor;
    Direction = 0;
  }
  const int32_t anchor = HighlightStartXLoc;
  const bool right = x > anchor;
  int32_t sx = x;
  if (SnapTo) {
    if (x >= 0 && x <= ClientWidth) sx = ClosestSnapPoint(x, right);
  } else if (x >= kAudioEditPanel2Width && x <= ClientWidth) {
    sx = ClosestSampleSnapPoint(x, right, true);
  }
  // A single pixel from the anchor counts as no distance, so a small tremble gives an empty range.
  if (std::abs(sx - anchor) == 1) sx = anchor;
  const bool anchorOnScreen = anchor >= 0 && anchor <= ClientWidth;
  if (sx > anchor) {
    if (anchorOnScreen) FromValue = TickOfX(anchor);
    // The tick before the next pixel begins, so the pixel under the pointer is wholly inside the
    // range. FromValue is left alone when the anchor is off screen, since its pixel no longer
    // stands for a tick.
    ThruValue = TickOfX(sx + 1) - 1;
    FromX = anchor;
    ThruX = sx;
  } else if (sx < anchor) {
    FromValue = TickOfX(std::max(sx, kAudioEditPanel2Width));
    // Going left, the range ends just before the anchor's tick. For an anchor out of view the end
    // set by auto-scroll is kept.
    if (anchorOnScreen) ThruValue = TickOfX(anchor) - 1;
    FromValue = std::min(FromValue, ThruValue);
    FromX = sx;
    ThruX = anchor;
  } else {
    ThruValue = FromValue;
    FromX = ThruX = anchor;
  }
  ThruValue = std::max(ThruValue, FromValue);
  // The end becomes the tick before a beat: with beats of 480 ticks, a range from 470 to 1910
  // becomes 480 to 1919, which is three full beats. An empty range is left out so that it stays
  // empty.
  if (SnapTo && FromValue != ThruValue) {
    FromValue = ClosestBeatTime(FromValue);
    ThruValue = std::max(FromValue, ClosestBeatTime(ThruValue) - 1);
  }
  RefreshFromThruDisplays();
  if (AudioEditHooks.NotifyChange) AudioEditHooks.NotifyChange(2);
  Direction = sx > LastXLoc ? 1 : sx < LastXLoc ? -1 : Direction;
  if (sx >= 0 && sx <= ClientWidth) LastXLoc = sx;
  // Records the side on which the pointer left the waveform area. The timer then extends the range
  // while the pointer rests there, and moving back inside sets this to 0, which makes the timer
  // stop at its next step.
  DirectionBeyondClient = x > ClientWidth ? 1 : x < kAudioEditPanel2Width ? -1 : 0;
  if (DirectionBeyondClient != 0 && !ClockRuns() && !AutoScrollTimer->isActive()) AutoScrollTimer->start();
  Repaint();
}

void TAudioEditWindow::HighlightAutoScrollStep() {
  if (DirectionBeyondClient == 0 || !CurrentlyHighlighting || ClockRuns()) {
    AutoScrollTimer->stop();
    return;
  }
  const int32_t oldHPos = HPos;
  if (DirectionBeyondClient < 0) {
    // One screen back, then the range is stretched to the new left edge. With the highlight begun
    // at tick 1000, its end stays at 1000 or later, so the range goes on turning about the place
    // where it began.
    ScrollTo(std::max(0, HPosOfTime(ScreenFrom) - HScrollPerScreen));
    FromValue = std::min(FromValue, ScreenFrom);
    ThruValue = std::max({0, std::min(ThruValue, ScreenFrom - 1), OriginalHighlightTime});
    // The anchor lies off screen: left of it when the range ends before the view.
    HighlightStartXLoc = ThruValue < ScreenFrom ? -kAnchorOffScreen : kAnchorOffScreen;
    LastXLoc = 0;
  } else {
    ScrollTo(HPosOfTime(ScreenFrom) + HScrollPerScreen);
    ThruValue = std::max(ThruValue, ScreenThru);
    // The mirror case: the start goes no later than the original tick. Begun at 1000 with the new
    // view ending at 3839, the range becomes 1000 to 3839, even if it lay left of 1000 before.
    FromValue = std::max(0, std::min(std::max(FromValue, ScreenThru + 1), OriginalHighlightTime));
    // The far-off anchor makes HighlightMove treat it as off screen and keep the edge set here,
    // while its sign still tells on which side the pointer is.
    HighlightStartXLoc = FromValue > ScreenThru ? kAnchorOffScreen : -kAnchorOffScreen;
    LastXLoc = ClientWidth;
  }
  RefreshFromThruDisplays();
  if (AudioEditHooks.NotifyChange) AudioEditHooks.NotifyChange(2);
  if (HPos != oldHPos) {
    SyncScrollBar();
    Repaint();
  }
}

void TAudioEditWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Handled before the channel scope below, because DropDraggedRange opens one itself and the two
  // must not nest.
  if (StartedDragging) {
    DropDraggedRange(false, e->modifiers());
    return;
  }
  TChannelScope scope(TrackNumber, FNChannelSelected());
  DirectionBeyondClient = 0;
  AutoScrollTimer->stop();
  // Both answers are taken before the flags are cleared on the next lines, since the rest of the
  // handler depends on how the press went.
  const bool wasHighlighting = CurrentlyHighlighting;
  const bool plainClick = StartedHighlighting && !MovedMouse;
  StartedHighlighting = CurrentlyHighlighting = false;
  if (plainClick && AdjustX(e->position().toPoint().x()) >= 0) {
    // A click without a drag leaves an empty range at the click.
    FromValue = ThruValue = TickOfX(e->position().toPoint().x());
    RefreshFromThruDisplays();
    if (AudioEditHooks.NotifyChange) AudioEditHooks.NotifyChange(2);
  }
  MovedMouse = false;
  if (wasHighlighting) {
    // Told after the range has its final values, and for a plain click as well.
    if (AudioEditHooks.RangeChosen) AudioEditHooks.RangeChosen();
    Repaint();
  }
}

void TAudioEditWindow::wheelEvent(QWheelEvent* e) {
  const bool up = e->angleDelta().y() > 0;
  // Over the level strip the wheel changes the height zoom, elsewhere the time zoom.
  if (e->position().x() < kAudioEditPanel2Width) {
    if (up ? ZoomInHeight() : ZoomOutHeight()) Repaint();
  } else {
    up ? ZoomIn() : ZoomOut();
    SyncScrollBar();
    Repaint();
  }
}

bool TAudioEditWindow::eventFilter(QObject* o, QEvent* e) {
  if (o == TrackNameCombo && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Up && k->key() != Qt::Key_Down) {
      keyPressEvent(k);
      // A key the window does not use comes back ignored, and the combo box then gets it in the
      // usual way.
      return k->isAccepted();
    }
  }
  return QWidget::eventFilter(o, e);
}

void TAudioEditWindow::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  const bool stopped = !ClockRuns();
  // Accepted in advance, so the cases that return have used up the key. Those that break reach the
  // end, where it is ignored again and passed on to the parent.
  e->accept();
  switch (e->key()) {
    case Qt::Key_F1:
      ShowNoHelp(this);
      return;
    case Qt::Key_Space:
      // Space is taken only during a run of the selected range. Otherwise it is passed on like any
      // unused key.
      if (playingSelection_) {
        StopPlayback(true);
        FinishPlaySelection();
        return;
      }
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
      if (stopped) {
        // One beat back or forth from the beat that holds Now, and not below beat 0. The result is
        // the exact start of that beat, even when Now lay between two beats.
        const int32_t beat = TickToBeatNumber(Now) + (e->key() == Qt::Key_Left ? -1 : 1);
        Now = BeatNumberToTick(std::max(0, beat));
        if (Song.TimeVars) Song.TimeVars->CurrentTick = Now;
        ChaseTempoToTick(Now);
        ChaseMeterToTick(Now);
        if (AudioEditHooks.PositionChanged) AudioEditHooks.PositionChanged();
        UpdateLocation();
      }
      return;
    case Qt::Key_Minus:
    case Qt::Key_Plus: {
      // The numeric keypad's keys only: Ctrl and the main keyboard's minus
      // stay the main window's play-speed key.
      if (!(mods & Qt::KeypadModifier)) break;
      const bool plus = e->key() == Qt::Key_Plus;
      if (mods & Qt::ControlModifier) {
        plus ? ZoomIn() : ZoomOut();
      } else if (mods & Qt::ShiftModifier) {
        if (plus) {
          SelZoom();
        } else {
          // setChecked does not emit clicked, so the bold face and the zoom change from the
          // button's own handler are repeated here.
          WholeButton->setChecked(!WholeButton->isChecked());
          QFont f = WholeButton->font();
          f.setBold(WholeButton->isChecked());
          WholeButton->setFont(f);
          WholeButtonToggled(WholeButton->isChecked());
        }
      } else {
        break;
      }
      SyncScrollBar();
      Repaint();
      return;
    }
    case Qt::Key_Delete:
      DeleteCommand();
      return;
    case Qt::Key_Escape:
      // During a drag Escape drops the frame and keeps the range. Without a drag it empties the
      // range.
      if (StartedDragging) {
        StartedDragging = false;
        unsetCursor();
        Repaint();
        return;
      }
      KillSelectedRegionClick();
      return;
    default:
      break;
  }
  e->ignore();
  QWidget::keyPressEvent(e);
}

void TAudioEditWindow::closeEvent(QCloseEvent* e) {
  // Closing is refused while a selected range plays, in this window or another, because the saved
  // position, solo, sync and loop settings are put back when the run finishes.
  if (playingSelection_ || AudioEditPlayingSelection) {
    e->ignore();
    return;
  }
  StereoEditChannel[TrackNumber] = 0;
  if (Closed) Closed(handle_);
  QWidget::closeEvent(e);
}

// ---------------------------------------------------------------------------
// Commands

void EnableAudioEditItems(TAudioEditWindow& w, bool enabled) {
  // The state is stored on the window besides being applied, since the menu's opening handler sets
  // these items again and has to know it.
  w.setProperty("vxEditItemsEnabled", enabled);
  for (QAction* a : {w.MenuCut, w.MenuPaste, w.MenuOneTrackPaste})
    a->setEnabled(enabled && AudioEditHooks.RunMainCommand != nullptr);
  w.MenuDelete->setEnabled(enabled && AudioEditHooks.DeleteFromThru != nullptr);
}

bool AudioEditItemsEnabled(const TAudioEditWindow& w) {
  // A window on which nothing was ever set counts as enabled.
  const QVariant v = w.property("vxEditItemsEnabled");
  return !v.isValid() || v.toBool();
}

void TAudioEditWindow::DeleteCommand() {
  if (!AudioEditHooks.DeleteFromThru || !AudioEditItemsEnabled(*this)) return;
  {
    // The block ends the scope before UpdateScreen, so the channel choice is in force for the
    // deletion alone.
    TChannelScope scope(TrackNumber, FNChannelSelected());
    AudioEditHooks.DeleteFromThru();
  }
  UpdateScreen();
}

void TAudioEditWindow::ClipboardCommand(const char* mainCommand) {
  if (!AudioEditHooks.RunMainCommand) return;
  // Copy does not change the song and is let through while the other commands are barred. The
  // string_view makes this a comparison of text and not of pointers.
  if (!AudioEditItemsEnabled(*this) && std::string_view(mainCommand) != "MenuCopy") return;
  {
    TChannelScope scope(TrackNumber, FNChannelSelected());
    AudioEditHooks.RunMainCommand(mainCommand);
  }
  UpdateScreen();
}

// Nothing is removed from the song. The range shrinks to its start, which other windows are told
// as a From/Thru change.
void TAudioEditWindow::KillSelectedRegionClick() {
  ThruValue = FromValue;
  RefreshFromThruDisplays();
  if (AudioEditHooks.NotifyChange) AudioEditHooks.NotifyChange(2);
  UpdateScreen();
}

void TAudioEditWindow::SelectWholeButtonClick() {
  const int32_t t = TrackNumber;
  if (!Song.TrackVars) return;
  DeselectAllTracks();
  TrackSelectionChanged(t, handle_);
  FromValue = 0;
  ThruValue = GetTrackAudioEndTick(t);
  // The channels can end at different times, so the later end is taken.
  if (IsStereo()) ThruValue = std::max(ThruValue, GetTrackAudioEndTick(t + kSongTrackCount));
  UpdateScreen();
  RefreshFromThruDisplays();
  if (AudioEditHooks.NotifyChange) AudioEditHooks.NotifyChange(2);
  if (AudioEditHooks.RangeChosen) AudioEditHooks.RangeChosen();
}

void TAudioEditWindow::SpeedButtonClick(int percent, Qt::KeyboardModifiers mods) {
  // Modifiers matter only for the 100 button: Ctrl makes it 125 and Shift 150, with Ctrl winning
  // when both are held.
  if (percent == 100) percent = (mods & Qt::ControlModifier) ? 125 : (mods & Qt::ShiftModifier) ? 150 : 100;
  setFocus();
  PlayAtSpeed(percent);
}

void TAudioEditWindow::PlaySelectedButtonClick() {
  setFocus();
  if (ClockRuns() || playingSelection_ || !Song.TrackVars || !Song.TimeVars || !Song.Switches) return;
  const int32_t t = TrackNumber;
  // What the run changes in position, solo mode, sync mode and loop is saved before the first
  // change, and FinishPlaySelection restores it. An early return above leaves the song as it was.
  saved_.Position = CurrentPlayTick();
  saved_.SoloMode = Song.Switches->SoloMode;
  saved_.SyncMode = Song.Switches->SyncMode;
  saved_.Loop = Song.LoopButtonOn;
  saved_.Thru = ThruValue;
  playingSelection_ = AudioEditPlayingSelection = true;
  Song.TimeVars->CurrentTick = FromValue;
  Song.Switches->SoloMode = true;
  Song.Switches->SyncMode = 1;
  Song.LoopButtonOn = false;
  Song.TrackVars->PlayState[t] = 2;
  // The track must be current before SoloCurrentTrackOnly, which acts on the current track.
  if (Song.TrackVars->CurrentTrack != t) TrackSelectionChanged(t, handle_);
  SoloCurrentTrackOnly();
  // Both counters of the timer's waiting phase are reset before playback begins; a sawClock_ left
  // from an earlier run would end this one at once.
  sawClock_ = false;
  startWaits_ = 0;
  StartPlayback();
  playTimer_->start();
}

void TAudioEditWindow::FinishPlaySelection() {
  // Space and the timer can both end a run, and the second call returns here without restoring
  // anything twice.
  if (!playingSelection_) return;
  playTimer_->stop();
  const int32_t t = TrackNumber;
  if (ClockRuns()) StopPlayback(true);
  playingSelection_ = AudioEditPlayingSelection = false;
  // Restored after playback has been stopped, so the run cannot move the position on afterwards.
  Song.TimeVars->CurrentTick = saved_.Position;
  Song.Switches->SoloMode = saved_.SoloMode;
  Song.Switches->SyncMode = saved_.SyncMode;
  Song.LoopButtonOn = saved_.Loop;
  // The run's solo ends with it: no track stays soloed, and the track keeps
  // playing. The Mixer and the Tracks window show it.
  ClearAllSolo();
  if (AudioEditHooks.TrackStatusChanged) AudioEditHooks.TrackStatusChanged(t);
  if (MixerHandle != NullWindow) PostMessage(MixerHandle, WM_USER + 1, 0, 0);
  if (TracksWindowHandle != NullWindow) PostMessage(TracksWindowHandle, WM_USER + 1, 0, 0);
  if (AudioEditHooks.PositionChanged) AudioEditHooks.PositionChanged();
  UpdateLocation();
  UpdateMute();
  UpdateSolo();
}

// A bar marker at the time of the right press (after offering to clear the
// markers within 100 ms of it); not while the transport runs.
void TAudioEditWindow::InsertBarOffsetMarker() {
  if (Song.Switches && Song.Switches->ClockRunning.load()) return;
  // First moves the song position to the press, so that CurrentPlayTick gives the marker's time.
  // The lock covers the conversion alone and is released before the dialog opens.
  UpdateTheTime(false);
  int32_t ms;
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    ms = static_cast<int32_t>(std::lround(TicksToMsFloat(CurrentPlayTick())));
  }
  ShowBarMarkerDialog(nullptr, ms, 100);
  ChaseTempoToTick(CurrentPlayTick());
  ChaseMeterToTick(CurrentPlayTick());
  Repaint();
}

void TAudioEditWindow::DropDraggedRange(bool fromMenu, Qt::KeyboardModifiers mods) {
  // Cleared at once, so no repaint from here on draws the frame. Each way out goes through finish,
  // which restores the From and Thru displays and the cursor.
  StartedDragging = false;
  const auto finish = [this] {
    RefreshFromThruDisplays();
    unsetCursor();
    UpdateScreen();
  };
  // A range put back where it came from is not dropped. From the menu the start is equal by
  // design, and the dialog may still choose another time.
  if (ClockRuns() || (DraggingRectFrom == FromValue && !fromMenu) || !AudioEditHooks.DropRange ||
      !AudioEditHooks.ChooseDrop) {
    finish();
    return;
  }
  // Opened before the audio check and kept through the drop, so both work with the same channel
  // choice.
  TChannelScope scope(TrackNumber, FNChannelSelected());
  if (AudioBytesInRangeOfCurrentTrack() == 0) {
    ShowErrorBox(PS(3476), PS(28));
    finish();
    return;
  }
  // Shift or Alt settles the mode and the dialog is then not asked for; 0 means that the user
  // chooses.
  uint8_t mode = (mods & Qt::ShiftModifier) ? 1 : (mods & Qt::AltModifier) ? 3 : 0;
  int32_t time = DraggingRectFrom;
  bool events = true, nodes = false;
  if (!AudioEditHooks.ChooseDrop(mode == 0, time, mode, events, nodes)) {
    finish();
    return;
  }
  // The dialog may have changed the time, and the end moves by the same amount before the start is
  // replaced. For a frame of 960 to 1919 and a new time of 1440 the end becomes 2399.
  DraggingRectThru += time - DraggingRectFrom;
  DraggingRectFrom = time;
  if (DraggingRectFrom == FromValue && !fromMenu) {
    finish();
    return;
  }
  setCursor(Qt::WaitCursor);
  AudioEditHooks.DropRange(TrackNumber, mode, DraggingRectFrom, events, nodes);
  if (AudioEditHooks.NotifyChange) AudioEditHooks.NotifyChange(1);
  finish();
}

// The range (or, when it is empty, the region under the right press) moved
// or copied in place or elsewhere through the drag-drop dialog.
void TAudioEditWindow::CopyMoveCurrentEventClick() {
  if (ClockRuns()) return;
  // trigger runs the item's handler before it returns, so the range is already set when it is
  // copied below. If no region lay under the press, the range stays empty.
  if (FromValue == ThruValue) HighlightCurrentAudioEvent1->trigger();
  DeselectAllTracks();
  TrackSelectionChanged(TrackNumber, handle_);
  DraggingRectFrom = FromValue;
  DraggingRectThru = ThruValue;
  // DropDraggedRange takes its target from the dragging fields, so the menu command fills them as
  // a drag would and passes true to allow an unchanged start.
  StartedDragging = true;
  DropDraggedRange(true, QGuiApplication::keyboardModifiers());
}

}  // namespace vx
