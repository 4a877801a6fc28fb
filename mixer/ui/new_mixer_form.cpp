/*
 * Builds and runs the Mixer window, where 24 reusable track strips scroll over 48 tracks beside an
 * all-track column, eight aux strips and sixteen output port strips. A track strip's control
 * reports through NotifyNewMixerThatTrkInfoChanged, which sends the change out, tells the other
 * windows and then refreshes the strips. The Left and Right members say which tracks, auxes and
 * ports are in view, and strip lookups depend on them. Layout runs in one direction: SplitterPlace
 * limits the widths, PlacePanels sets the geometry, and CalcWindowSizes and LayBusStrips then
 * count the strips that fit. Other windows reach the form through the WM_USER messages of
 * WindowMessage.
 */
#include "mixer/ui/new_mixer_form.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QWheelEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "core/input_state.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/ui/controls/value_edit_dialog.h"
#include "core/ui/message_boxes.h"
#include "core/ui/vx_form.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "engine/vxseq32.h"
#include "mixer/addon_launcher.h"
#include "mixer/mixer_buses.h"
#include "mixer/mixer_events.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "settings/track_services.h"
#include "setup/ui/preferences_dialog.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/track_notice.h"
#include "transport/transport.h"

namespace vx {

namespace {

constexpr int kStripWidth = 50;
constexpr int kBusStripWidth = 36;
constexpr int kAllColumnWidth = 41;
constexpr int kSplitterWidth = 7;
constexpr int kButtonBarHeight = 26;
constexpr int kTrackAreaHeight = 331;
constexpr int kAuxAreaHeight = 150;
constexpr int kMasterAreaHeight = 160;
constexpr int kScrollHeight = 16;
// 26 + 331 + 16 + 4 = 377 at the designed height. PlacePanels adds the extra height of a taller
// window to it.
constexpr int kStatusTop = kButtonBarHeight + kTrackAreaHeight + kScrollHeight + 4;
constexpr int kStatusRoom = 22;  // the status bar below the track area's scroll bar
constexpr int kHelpContext = 49239;

// A child widget paints its palette's Window colour only with autoFillBackground on, so both
// settings are needed. The splitter changes colour through this during a drag.
void SetPanelColour(QWidget* w, QColor c) {
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, c);
  w->setPalette(p);
}

QLabel* SmallLabel(QWidget* parent, const QString& text, QRect r) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(r);
  l->setAlignment(Qt::AlignCenter);
  QFont f = l->font();
  f.setPixelSize(10);
  l->setFont(f);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, QColor(210, 210, 210));
  l->setPalette(p);
  return l;
}

// Byte of the song settings: monitor the audio output in mono.
constexpr uint32_t kMonoMonitor = 6476;

// The record button's picture: a red dot.
QIcon RecordIcon() {
  QPixmap p(14, 14);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QColor(120, 0, 0));
  g.setBrush(QColor(220, 30, 30));
  // The circle spans 1.5 to 12.5 and its one-pixel pen reaches 1 to 13, which leaves a clear pixel
  // on each side of the 14-pixel picture, so the smoothed edge is not cut off.
  g.drawEllipse(QRectF(1.5, 1.5, 11, 11));
  return QIcon(p);
}

// The main window's master volume slider shows the level too (its setter
// fires no event, so nothing comes back).
void ShowMainVolume(int v) {
  // The slider is looked up by object name on each call, so a main window that is absent or has no
  // such slider yet is simply passed over.
  QWidget* main = MainFormWidget();
  auto* slider = main ? main->findChild<TLkbmBmpSlider*>("MasterVolumeSlider") : nullptr;
  if (slider && slider->Val() != v) slider->SetVal(v);
}

// Port 0 counts as not set and falls back to port 1, as does a missing PortVars.
uint8_t MasterPort() { return PortVars && PortVars->SynthSysexPort ? PortVars->SynthSysexPort : 1; }

}  // namespace

// Turns a wished splitter position s in a window cw wide into the left edges S (splitter), A
// (all-track column) and M (bus panels) and the widths T (track panel) and W (bus panels). For s =
// 600 and cw = 1000 it gives A = 607, M = 648, W = 350 and T = 598.
TSplitPlace SplitterPlace(int s, int cw) {
  TSplitPlace p;
  p.S = s;
  p.A = p.S + kSplitterWidth;
  p.M = p.A + kAllColumnWidth;
  p.W = cw - 2 - p.M;
  const auto fromWidth = [&](int w) {
    p.W = w;
    p.M = cw - 2 - w;
    p.A = p.M - kAllColumnWidth;
    p.S = p.A - kSplitterWidth;
  };
  // The bus panels hold 2 to 16 strips: 2 * 36 + 5 = 77 and 16 * 36 + 5 = 581. With s = 900 and cw
  // = 1000, W would be 50, so it becomes 77 and the rest is worked out leftwards: M = 921, A =
  // 880, S = 873.
  if (p.W < 77) fromWidth(77);
  else if (p.W > 581) fromWidth(581);
  p.T = p.S - 2;
  const auto fromTrack = [&](int t) {
    p.T = t;
    p.S = t + 2;
    p.A = p.S + kSplitterWidth;
    p.M = p.A + kAllColumnWidth;
    p.W = cw - 2 - p.M;
  };
  // The track panel holds 2 to 24 strips: 2 * 50 + 5 = 105 and 24 * 50 + 5 = 1205. This limit
  // comes last and therefore wins over the one above: at cw = 2000 with T held to 1205, W comes
  // out as 743 although 581 was its limit.
  if (p.T < 105) fromTrack(105);
  else if (p.T > 1205) fromTrack(1205);
  return p;
}

// Five pixels are kept for the margins and only whole strips count: 648 px with 50 px strips gives
// 643 / 50 = 12. The result is at least 1 even for a panel narrower than one strip, so callers may
// divide by it.
int VisibleStripCount(int panelWidth, int stripWidth, int maxCount) {
  return std::clamp((panelWidth - 5) / stripWidth, 1, maxCount);
}

// Lists the 48 tracks in pages of n. When 48 is not a multiple of n, the last page is moved back
// to stay full: n = 12 gives four even pages, n = 10 gives 1-10 to 31-40 and then 39-48. An n
// below 1 gives an empty list, since the loop would never advance.
std::vector<std::string> MixerRangeItems(int n) {
  std::vector<std::string> items;
  if (n < 1) return items;
  for (int b = 1; b <= 48; b += n) {
    const int e = b + n - 1;
    if (e > 48) {
      items.push_back(std::to_string(49 - n) + "-48");
      break;
    }
    items.push_back(std::to_string(b) + "-" + std::to_string(e));
  }
  return items;
}

TNewMixerForm::TNewMixerForm(QWidget* parent) : QWidget(parent) {
  setObjectName("NewMixerWindow");
  setWindowTitle(QString::fromStdString(PS(61)));
  setMinimumHeight(100);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(40, 42, 48));
  setPalette(pal);

  DefaultButton = new QPushButton(QStringLiteral("Default"), this);
  DefaultButton->setObjectName("DefaultButton");
  DefaultButton->setGeometry(4, 2, 60, 22);
  // Panic runs before the reset, so it acts while the old settings still stand. The song is marked
  // modified because the reset overwrites its mixer table.
  connect(DefaultButton, &QPushButton::clicked, this, [this] {
    if (MixerBusHooks.Panic) MixerBusHooks.Panic();
    ResetGeneralMidi();
    Song.SongModified = true;
  });
  RangeCombo = new QComboBox(this);
  RangeCombo->setObjectName("RangeCombo");
  RangeCombo->setGeometry(70, 2, 70, 22);
  // The add-on buttons: "GS" runs the current add-on, "Add-on" chooses another.
  auto* runDll = new QPushButton(QStringLiteral("GS"), this);
  runDll->setObjectName("RunDllButton");
  runDll->setGeometry(214, 2, 40, 22);
  connect(runDll, &QPushButton::clicked, this, [this] { SendMessage(handle_, WM_USER + 3, 0, 0); });
  auto* dll = new QPushButton(QString::fromStdString(AddOnKindCaption(std::string())), this);
  dll->setObjectName("DllButton");
  dll->setGeometry(258, 2, 60, 22);
  connect(dll, &QPushButton::clicked, this, [dll] {
    // Asked twice on purpose: the first answer decides whether to request the signed-in window to
    // close, the second whether it is still signed in afterwards. Only in that case does the
    // message appear and the choice of an add-on stop.
    const auto signedIn = [] { return AddOnLauncherHooks.ProgramSignedIn && AddOnLauncherHooks.ProgramSignedIn(); };
    if (signedIn() && AddOnLauncherHooks.CloseSignedInWindow) AddOnLauncherHooks.CloseSignedInWindow();
    if (signedIn()) {
      ErrorMessageBox(PS(1213).empty() ? std::string("An .EXE file is currently 'signed on'. Close the .EXE application, "
                                                     "then re-try selecting the .EXE you wish to run")
                                       : PS(1213));
      return;
    }
    if (!AddOnLauncherHooks.SelectDLL || !AddOnLauncherHooks.SelectDLL()) return;
    // The button names the kind of add-on chosen: a library or a program.
    if (!Addons.CurrentAddOnPath.empty()) dll->setText(QString::fromStdString(AddOnKindCaption(Addons.CurrentAddOnPath)));
  });
  // Recording mixer moves only, and the mixer events in the tracks.
  RecordButton = new QPushButton(RecordIcon(), QString(), this);
  RecordButton->setObjectName("RecordButton");
  RecordButton->setGeometry(326, 2, 28, 22);
  RecordButton->setCheckable(true);
  // A checkable button flips itself on the click, so the last step sets it to the real state. If
  // the clock already runs without recording, only the mixer-moves mode is switched on and the
  // button comes up again.
  connect(RecordButton, &QPushButton::clicked, this, [this] {
    SetRecordMixerMovesOnly(true);
    if (!Song.Switches || !Song.Switches->ClockRunning.load()) StartRecording();
    SetRecordButtonDown(Song.Switches && Song.Switches->ClockRunning.load() && Song.Switches->Recording.load());
  });
  DeleteButton = new QPushButton(QStringLiteral("Del."), this);
  DeleteButton->setObjectName("DeleteButton");
  DeleteButton->setGeometry(358, 2, 36, 22);
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
  SnapshotButton = new QPushButton(QStringLiteral("Ins."), this);
  SnapshotButton->setObjectName("SnapshotButton");
  SnapshotButton->setGeometry(398, 2, 36, 22);
  connect(SnapshotButton, &QPushButton::clicked, this, [this] { SnapshotButtonClick(); });
  MonoCheckBox = new QCheckBox(QStringLiteral("Mono"), this);
  MonoCheckBox->setObjectName("MonoCheckBox");
  MonoCheckBox->setGeometry(442, 2, 60, 22);
  {
    QPalette mp = MonoCheckBox->palette();
    mp.setColor(QPalette::WindowText, Qt::white);
    MonoCheckBox->setPalette(mp);
  }
  connect(MonoCheckBox, &QCheckBox::clicked, this, [this](bool on) {
    SongSettings.SetByte(kMonoMonitor, on ? 1 : 0);
    // A check box with the focus toggles on the Space key; giving the focus up leaves that key to
    // the rest of the window.
    MonoCheckBox->clearFocus();
  });
  TuneStatic = SmallLabel(this, QString::fromStdString(MixerText(762, "Tune")), QRect(144, 6, 28, 14));
  TuneStatic->setObjectName("TuneStatic");
  TuneLkbmBmpKnob = new TLkbmBmpKnob(this);
  TuneLkbmBmpKnob->setObjectName("TuneLkbmBmpKnob");
  TuneLkbmBmpKnob->move(174, 0);
  TuneLkbmBmpKnob->SetImageList(&MixerKnobFrames());
  TuneLkbmBmpKnob->SetMin(-8191);
  TuneLkbmBmpKnob->SetMax(8191);
  TuneLkbmBmpKnob->SetVal(0);
  TuneLkbmBmpKnob->OnValueChanged = [this](QWidget*) {
    MixOut.MixerMasterSettings.MasterTune = TuneLkbmBmpKnob->Val();
    SendMasterTune(TuneLkbmBmpKnob->Val());
  };
  // A note-on (0x90) with velocity 0 is a note-off in MIDI. It goes out on press and on release
  // alike, so a note still sounding ends before a press starts it again with velocity 100, and
  // letting go silences it.
  TuneLkbmBmpKnob->OnPress = [](bool pressed) {
    // The test note on the master port.
    SendMixerMessage(MasterPort(), 0x90, 81, 0, 2);
    if (pressed) SendMixerMessage(MasterPort(), 0x90, 81, 100, 2);
  };

  trackPanel_ = new QWidget(this);
  trackPanel_->setObjectName("TrackStripPanel");
  // The strips are made once and never tied to a track: scrolling only gives them new numbers.
  // Their callbacks therefore take the track from their argument, not from i.
  for (int i = 0; i < 24; ++i) {
    auto* s = new TMixerStripFrame(trackPanel_);
    s->setObjectName(QStringLiteral("MixerStrip%1").arg(i + 1));
    s->Notify = [this](int t, int code) { NotifyNewMixerThatTrkInfoChanged(t, code); };
    s->SelectTrack = [this](int t) { SelectCurrentTrack(t); };
    s->SelectWithKeys = [this](int t, Qt::KeyboardModifiers keys) {
      // Ctrl keeps the current track selected too; Shift selects a range.
      if (keys & Qt::ControlModifier) {
        // The current track is marked before the clicked track's state is read. Clicking the
        // current track itself with Ctrl thus finds it selected and passes false to
        // SelectNewTrack.
        const int cur = Song.TrackVars->CurrentTrack;
        if (cur >= 1 && cur <= 48) Song.TrackVars->Selected[cur] = true;
        SelectNewTrack(t, !Song.TrackVars->Selected[t], false);
      } else {
        SelectNewTrack(t, !Song.TrackVars->Selected[t], true);
      }
      // One notice is enough for a whole range, because kMixSelection refreshes every shown strip
      // and not just that of t.
      NotifyNewMixerThatTrkInfoChanged(t, kMixSelection);
    };
    Strips[i] = s;
  }
  TrackHScrollBar = new QScrollBar(Qt::Horizontal, this);
  TrackHScrollBar->setObjectName("TrackHScrollBar");
  connect(TrackHScrollBar, &QScrollBar::valueChanged, this, [this](int v) { SetLeftTrack(v); });
  connect(RangeCombo, &QComboBox::activated, this, [this](int index) {
    // The scroll bar limits the value to its range. With 10 strips the fifth page asks for 41, the
    // bar stops at 39, and tracks 39 to 48 come into view.
    TrackHScrollBar->setValue(VisibleStrips() * index + 1);
  });

  masterPanel_ = new QWidget(this);
  masterPanel_->setObjectName("AllPanel");
  // The column's background picture carries its captions (never translated).
  AllStripLkbmBmpBacker = StripBacker(masterPanel_, QSize(kAllColumnWidth, kTrackAreaHeight + kScrollHeight + 2),
                                      &AllStripBackgroundFrames());
  AllStripLkbmBmpBacker->setObjectName("AllStripLkbmBmpBacker");
  AllFX1LkbmBmpKnob = new TLkbmBmpKnob(masterPanel_);
  AllFX1LkbmBmpKnob->setObjectName("AllFX1LkbmBmpKnob");
  AllFX1LkbmBmpKnob->move(5, 14);
  AllFX2LkbmBmpKnob = new TLkbmBmpKnob(masterPanel_);
  AllFX2LkbmBmpKnob->setObjectName("AllFX2LkbmBmpKnob");
  AllFX2LkbmBmpKnob->move(5, 58);
  AllPanLkbmBmpKnob = new TLkbmBmpKnob(masterPanel_);
  AllPanLkbmBmpKnob->setObjectName("AllPanLkbmBmpKnob");
  AllPanLkbmBmpKnob->move(5, 102);
  // The range -64 to 63 fits the int8_t that the handler below stores.
  AllPanLkbmBmpKnob->SetMin(-64);
  AllPanLkbmBmpKnob->SetMax(63);
  AllVolLkbmBmpSlider = new TLkbmBmpSlider(masterPanel_);
  AllVolLkbmBmpSlider->setObjectName("AllVolLkbmBmpSlider");
  AllVolLkbmBmpSlider->setGeometry(10, 138, 20, 190);
  AllVolLkbmBmpSlider->SetThumbImageList(&VolumeThumbFrames());
  AllVolLkbmBmpSlider->SetGrooveBackground(true);
  for (TLkbmBmpKnob* k : {AllFX1LkbmBmpKnob, AllFX2LkbmBmpKnob, AllPanLkbmBmpKnob}) k->SetImageList(&MixerKnobFrames());
  // The value goes into both MixerMasterSettings and Song.Switches. UpdateAllStrips reads the
  // reverb, chorus and volume back from Song.Switches, so without the second write the next
  // refresh would turn the knob back.
  AllFX1LkbmBmpKnob->OnValueChanged = [this](QWidget*) {
    const auto v = static_cast<uint8_t>(AllFX1LkbmBmpKnob->Val());
    MixOut.MixerMasterSettings.MasterReverb = v;
    Song.Switches->MasterReverb = v;
    SendTrackReverb(MasterPort(), kAllTracksChannel, v);
  };
  AllFX2LkbmBmpKnob->OnValueChanged = [this](QWidget*) {
    const auto v = static_cast<uint8_t>(AllFX2LkbmBmpKnob->Val());
    MixOut.MixerMasterSettings.MasterChorus = v;
    Song.Switches->MasterChorus = v;
    SendTrackChorus(MasterPort(), kAllTracksChannel, v);
  };
  AllPanLkbmBmpKnob->OnValueChanged = [this](QWidget*) {
    MixOut.MixerMasterSettings.MasterPan = static_cast<int8_t>(AllPanLkbmBmpKnob->Val());
    // Goes out on the all-tracks channel, so a single call covers the tracks; the strips in view
    // and the 48 of the Tracks window are then redrawn one by one.
    SendTrackPan(MasterPort(), kAllTracksChannel, AllPanLkbmBmpKnob->Val());
    // Every track's pan changed: the Mixer's strips and the Tracks window's.
    for (int t = LeftTrack; t <= RightTrack; ++t) UpdateATrackGUISingleValue(t, kMixPan);
    if (ArrangerView)
      for (int t = 1; t <= 48; ++t) ArrangerView->UpdateATrackGUISingleValue(t, kMixPan);
  };
  AllVolLkbmBmpSlider->OnValueChanged = [this](QWidget*) {
    const auto v = static_cast<uint8_t>(AllVolLkbmBmpSlider->Val());
    MixOut.MixerMasterSettings.MasterVolume = v;
    Song.Switches->MasterVolume = v;
    SendMasterVolume(v);
    StartMixerLatencyWait();
    ShowMainVolume(v);
    // Posted, not called, so a drag does not wait for the audio. WindowMessage drops requests that
    // follow a restart too closely.
    if (OkayToRestart) PostMessage(handle_, WM_USER + 8, static_cast<WPARAM>(-1), 0);
    PostMixerValueToPartner(WM_USER + 18, 0, v);
  };

  // The aux bus strips and the output port strips, right of the all-track
  // column; the splitter between them and the track strips.
  AuxStripPanel = new QWidget(this);
  AuxStripPanel->setObjectName("AuxStripPanel");
  MasterStripPanel = new QWidget(this);
  MasterStripPanel->setObjectName("MasterStripPanel");
  // The strips get only their callbacks here. Which aux or port each one shows is set by
  // LayBusStrips and changes with scrolling.
  for (int i = 0; i < 8; ++i) {
    auto* a = new TAuxFrame(AuxStripPanel);
    a->setObjectName(QStringLiteral("AuxFrame%1").arg(i + 1));
    a->SendChanged = [this](int aux, int v) { AuxSendValueChanged(aux, v); };
    a->ReturnChanged = [this](int aux, int v) { AuxReturnValueChanged(aux, v); };
    a->FXClicked = [this](int group) { AuxOrMasterFXButtonClicked(group); };
    a->PortPressed = [this](int aux, QPoint at) { AuxOutputPortMenuPopup(aux, at); };
    a->Status = [this](const std::string& l, const std::string& r) { SetBottomStatusBarText(l, r); };
    AuxStrips[i] = a;
  }
  for (int i = 0; i < 16; ++i) {
    auto* m = new TMasterFrame(MasterStripPanel);
    m->setObjectName(QStringLiteral("MasterFrame%1").arg(i + 1));
    m->VolumeChanged = [this](int port, int v, bool held) { MasterVolumeValueChanged(port, v, held); };
    m->FXClicked = [this](int group) { AuxOrMasterFXButtonClicked(group); };
    m->NamePressed = [this](int port) { RenameOutputPort(port); };
    m->Status = [this](const std::string& l, const std::string& r) { SetBottomStatusBarText(l, r); };
    MasterStrips[i] = m;
  }
  AuxHScrollBar = new QScrollBar(Qt::Horizontal, this);
  AuxHScrollBar->setObjectName("AuxHScrollBar");
  connect(AuxHScrollBar, &QScrollBar::valueChanged, this, [this](int v) { SetLeftAux(v); });
  MasterHScrollBar = new QScrollBar(Qt::Horizontal, this);
  MasterHScrollBar->setObjectName("MasterHScrollBar");
  connect(MasterHScrollBar, &QScrollBar::valueChanged, this, [this](int v) { SetLeftMaster(v); });
  SplitPanel = new QWidget(this);
  SplitPanel->setObjectName("SplitPanel");
  SplitPanel->setToolTip(QStringLiteral("Splitter Bar"));
  SplitPanel->setCursor(Qt::SplitHCursor);
  // With tracking on, moves arrive without a button held too, and the event filter uses them to
  // clear the status bar.
  SplitPanel->setMouseTracking(true);
  SetPanelColour(SplitPanel, QColor(192, 192, 192));
  SplitPanel->installEventFilter(this);
  StatusLeft = new QLabel(this);
  StatusLeft->setObjectName("BottomStatusBarLeft");
  StatusRight = new QLabel(this);
  StatusRight->setObjectName("BottomStatusBarRight");
  for (QLabel* l : {StatusLeft, StatusRight}) {
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    QPalette lp = l->palette();
    lp.setColor(QPalette::WindowText, QColor(235, 235, 235));
    l->setPalette(lp);
  }
  AuxOutputPortMenu = new QMenu(this);
  AuxOutputPortMenu->setObjectName("AuxOutputPortMenu");
  for (int port = 1; port <= 16; ++port) {
    QAction* item = AuxOutputPortMenu->addAction(QStringLiteral("A%1").arg(port));
    item->setObjectName(QStringLiteral("AuxOutportA%1Item").arg(port));
    item->setCheckable(true);
    item->setData(port);
    connect(item, &QAction::triggered, this, [this, port] {
      // One menu serves all eight aux strips. AuxOutputPortMenuPopup leaves the aux number in the
      // menu's "tag" property, which is read only when an item is chosen.
      const int aux = AuxOutputPortMenu->property("tag").toInt();
      SetAuxOutputPort(aux, static_cast<uint8_t>(port));
      UpdateAnAuxGUI(aux);
    });
  }
  // The all-track controls name their value in the status bar.
  const std::pair<QWidget*, std::pair<int, const char*>> allTexts[] = {
      {TuneLkbmBmpKnob, {4058, "Master Tune ="}},   {AllFX1LkbmBmpKnob, {4059, "All Reverb ="}},
      {AllFX2LkbmBmpKnob, {4060, "All Chorus ="}},  {AllVolLkbmBmpSlider, {4061, "All Volume ="}},
      {AllPanLkbmBmpKnob, {4062, "All Pan ="}}};
  for (const auto& [w, text] : allTexts) {
    // Without tracking the value would appear in the status bar only while a button is held. The
    // caption travels with the control as the "statusText" property, and the event filter treats a
    // control that has it as one to describe.
    w->setMouseTracking(true);
    w->setProperty("statusText", QString::fromStdString(MixerText(text.first, text.second)));
    w->installEventFilter(this);
  }
  for (TMixerStripFrame* st : Strips) {
    st->Status = [this](const std::string& l, const std::string& r) { SetBottomStatusBarText(l, r); };
    st->VolumeRightClick = [this](int t) { VolumeRightClick(t); };
  }
  setProperty("helpContext", kHelpContext);
  LocaliseCaptionsAndHints(runDll, dll);
  // A "$GS" add-on in the add-on folder is the one "GS" runs.
  if (const std::string gs = FindAddOnByName("$GS"); !gs.empty() && Addons.CurrentAddOnPath.empty()) Addons.CurrentAddOnPath = gs;

  // Creation: the defaults, General MIDI mode and device 17.
  ResetMixerTableDefaults();
  ResetMixerMasterDefaults();
  MixOut.MixerMasterSettings.DeviceId = 17;
  MixOut.MixerMasterSettings.GeneralMidiMode = true;
  MixOut.SettingsChangedByProgram = true;
  // Must follow the two resets: they write defaults, and the levels already held in Song.Switches
  // are then copied over them, so the controls and both stores agree from the start.
  if (Song.Switches) {
    AllVolLkbmBmpSlider->SetVal(Song.Switches->MasterVolume.load());
    AllFX1LkbmBmpKnob->SetVal(Song.Switches->MasterReverb.load());
    AllFX2LkbmBmpKnob->SetVal(Song.Switches->MasterChorus.load());
    MixOut.MixerMasterSettings.MasterVolume = Song.Switches->MasterVolume.load();
    MixOut.MixerMasterSettings.MasterReverb = Song.Switches->MasterReverb.load();
    MixOut.MixerMasterSettings.MasterChorus = Song.Switches->MasterChorus.load();
  }
  AllPanLkbmBmpKnob->SetVal(0);
  // Registered only now, when the strips and controls exist, because WindowMessage works on them
  // directly. The target holds this, so the destructor has to unregister it.
  handle_ = RegisterMessageTarget([this](uint32_t m, WPARAM w, LPARAM l) { return WindowMessage(m, w, l); });
  MixOut.NewMixerView = this;
  // Qt holds the resize event of a hidden widget back until it is shown, so the panels are placed
  // by hand below. Otherwise the counts and Left/Right values would not be worked out before
  // UpdateAllStrips uses them.
  resize(1000, kStatusTop + kStatusRoom);
  const TSplitPlace place = SplitterPlace(width() - 2 - busWidth_ - kAllColumnWidth - kSplitterWidth, width());
  PlacePanels(place.T, place.W);
  UpdateAllStrips();
}

// Called once from the constructor, after the controls exist. The two add-on buttons come as
// parameters because the form keeps no member for them.
void TNewMixerForm::LocaliseCaptionsAndHints(QPushButton* runDll, QPushButton* dll) {
  // Captions come from the catalogue only when the interface is localised;
  // the tune and add-on captions always do.
  if (LanguageCode != 0 || TranslatorMode) {
    DefaultButton->setText(QString::fromStdString(MixerText(985, "Default")));
    DeleteButton->setText(QString::fromStdString(MixerText(2805, "Del.")));
    SnapshotButton->setText(QString::fromStdString(MixerText(2806, "Ins.")));
    MonoCheckBox->setText(QString::fromStdString(MixerText(2807, "Mono")));
  }
  TuneStatic->setText(QString::fromStdString(MixerText(762, "Tune")));
  dll->setText(QString::fromStdString(AddOnKindCaption(Addons.CurrentAddOnPath)));
  const std::tuple<QWidget*, int, const char*> hints[] = {
      {RangeCombo, 2831, "Select Track View Range"},
      {DefaultButton, 2162, "Reset every track's mixer settings and send them (General MIDI and GS)"},
      {TuneLkbmBmpKnob, 2161, "Master tuning (press to hear the test note)"},
      {runDll, 4545, "Run the current add-on"},
      {dll, 2830, "Choose the add-on (a shared library or a program) to run"},
      {DeleteButton, 2829, "Delete the mixer events (volume, pan, chorus, reverb) of the selected tracks"},
      {MonoCheckBox, 2828, "Monitor the audio output in mono"},
      {SnapshotButton, 2827, "Insert a snapshot of the mixer as mixer events at the current time"},
      {AllFX1LkbmBmpKnob, 2832, "All Reverb (master reverb level)"},
      {AllFX2LkbmBmpKnob, 2833, "All Chorus (master chorus level)"},
      {AllVolLkbmBmpSlider, 2834, "All Volume (master volume)"},
      {AllPanLkbmBmpKnob, 2835, "All Pan (pan of every track)"},
      {RecordButton, 2152, "record ONLY mixer moves"},
  };
  for (const auto& [w, id, english] : hints) SetMixerHint(w, id, english);
}

// The shared pointer is cleared only if it still names this form, so a form created later stays
// reachable. Unregistering keeps messages from being delivered to a destroyed object.
TNewMixerForm::~TNewMixerForm() {
  if (MixOut.NewMixerView == this) MixOut.NewMixerView = nullptr;
  UnregisterMessageTarget(handle_);
}

// Returns 0 for each message, known or not, so a sender learns nothing from the result. Messages
// 1, 2 and 6 do the same full refresh.
LRESULT TNewMixerForm::WindowMessage(uint32_t msg, WPARAM w, LPARAM) {
  switch (msg) {
    case WM_USER + 1:
    case WM_USER + 2:
    case WM_USER + 6:
      UpdateAllStrips();
      {
        const QSignalBlocker block(MonoCheckBox);
        MonoCheckBox->setChecked(SongSettings.GetByte(kMonoMonitor) != 0);
      }
      break;
    case WM_USER + 3:
      CreateDlg(static_cast<int>(w));
      break;
    case WM_USER + 4:
      for (int t = LeftTrack; t <= RightTrack; ++t) StripOfTrack(t)->UpdatePatch();
      break;
    case WM_USER + 5:
      SendMixerKnobSliderSettings();
      break;
    case WM_USER + 9:
      // Marker mode marks catalogue texts; the strips' pictures cannot be.
      if (UiServices.ShowAlert)
        UiServices.ShowAlert("You are running with ShowAsterisks set to true.   FYI: Rev,Cho,Aux,FX,Out,Send,Ret,All "
                             "are shown without asterisks because they are BITMAPS and therefore can NOT, be localized. ",
                             7000);
      break;
    case WM_USER + 10:
      UpdateATrackGUISingleValue(static_cast<int>(w), kMixEffects);
      break;
    case WM_USER + 8: {
      // At most one restart of the audio per 300 ms.
      const int64_t now = QDateTime::currentMSecsSinceEpoch();
      // A request that comes too early is dropped, not delayed, and does not extend the wait.
      // Requests at 1000, 1200 and 1350 ms restart at 1000 and 1350, since 350 is at least 300.
      if (now - lastRestartMs_ >= 300) {
        lastRestartMs_ = now;
        ++PlaybackRestarts;
        RestartPlaybackForAudio(static_cast<int32_t>(w));
      }
      break;
    }
    case WM_USER + 11:
      if (TMasterFrame* m = StripOfMaster(static_cast<int>(w) + 1 - 50)) m->UpdateFX();
      break;
    case WM_USER + 12:
      // The message counts plug-in groups from 0 while AuxOfPluginGroup counts from 1. If the aux
      // is scrolled out of view there is no strip to refresh; LayBusStrips updates it when it
      // returns.
      if (TAuxFrame* a = StripOfAux(AuxOfPluginGroup(static_cast<int>(w) + 1))) a->UpdateFX();
      break;
    default:
      break;
  }
  return 0;
}

void TNewMixerForm::closeEvent(QCloseEvent* e) {
  // The Mixer lives as long as the program: closing only minimises it.
  e->ignore();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMinimized();
  else showMinimized();
}

// The work is done on the first show only; later shows must neither connect the signal again nor
// minimise a window the user has just opened. The zero timer lets the current show finish first,
// and with sub as its context it is dropped if the subwindow goes away.
void TNewMixerForm::showEvent(QShowEvent*) {
  if (shownOnce_) return;
  shownOnce_ = true;
  auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (!sub) return;
  // Activated in marker mode it tells why its pictures carry no asterisks.
  connect(sub, &QMdiSubWindow::aboutToActivate, this, [this] {
    // Posted so that the notice appears after the activation, not in the middle of it.
    if (MarkerMode) PostMessage(handle_, WM_USER + 9, 0, 0);
  });
  // The window starts minimised; the Window menu and Ctrl-8 bring it up.
  QTimer::singleShot(0, sub, [sub] { sub->showMinimized(); });
}

// The position passed on is the one SplitterPlace turns back into busWidth_. At a width of 1000
// and a bus width of 300 it is 650, giving M = 698 and W = 300 again, unless a limit steps in.
void TNewMixerForm::resizeEvent(QResizeEvent*) {
  // The output panel keeps its width; the track panel takes the rest.
  const TSplitPlace place = SplitterPlace(width() - 2 - busWidth_ - kAllColumnWidth - kSplitterWidth, width());
  PlacePanels(place.T, place.W);
}

void TNewMixerForm::PlacePanels(int trackWidth, int busWidth) {
  // Remembers the width after the limits, so the next resize starts from what is really shown.
  busWidth_ = busWidth;
  const int s = trackWidth + 2, a = s + kSplitterWidth, m = a + kAllColumnWidth;
  const int top = kButtonBarHeight;
  // A taller window (maximised) gives the track strips, the All column and
  // the output port strips longer faders; the aux strips keep their size.
  const int area = std::max(kTrackAreaHeight, height() - (kStatusTop - kTrackAreaHeight) - kStatusRoom);
  // At a height of 399 the area is 331 and grow is 0. At 799 the area is 799 - 46 - 22 = 731 and
  // grow is 400, which puts the status bar at 777 with its 22 pixels below.
  const int grow = area - kTrackAreaHeight;
  const int statusTop = kStatusTop + grow;
  trackPanel_->setGeometry(0, top, trackWidth, area);
  for (TMixerStripFrame* strip : Strips) strip->SetStripHeight(area);
  TrackHScrollBar->setGeometry(0, top + area + 2, trackWidth - 2, kScrollHeight);
  SplitPanel->setGeometry(s, top, kSplitterWidth, area + kScrollHeight + 2);
  masterPanel_->setGeometry(a, top, kAllColumnWidth, area + kScrollHeight + 2);
  AllStripLkbmBmpBacker->SetBackerHeight(area + kScrollHeight + 2);
  AllVolLkbmBmpSlider->setGeometry(10, 138, 20, 190 + grow);
  AuxStripPanel->setGeometry(m, top, busWidth, kAuxAreaHeight);
  AuxHScrollBar->setGeometry(m, top + kAuxAreaHeight + 1, busWidth, kScrollHeight - 2);
  MasterStripPanel->setGeometry(m, top + kAuxAreaHeight + kScrollHeight + 2, busWidth, kMasterAreaHeight + grow);
  for (TMasterFrame* strip : MasterStrips)
    if (strip) strip->SetStripHeight(kMasterAreaHeight + grow);
  MasterHScrollBar->setGeometry(m, top + kAuxAreaHeight + kMasterAreaHeight + grow + kScrollHeight + 3, busWidth,
                                kScrollHeight - 2);
  StatusLeft->setGeometry(0, statusTop, std::max(width() / 2 - 1, 10), 20);
  StatusRight->setGeometry(width() / 2 + 1, statusTop, std::max(width() / 2 - 2, 10), 20);
  // These two calls come last because they count strips from the panel widths set above.
  CalcWindowSizes();
  LayBusStrips();
}

// Works out how many track strips fit and which tracks they show. The lower bound of 55 px is room
// for one strip, the upper bound of 1205 px for all 24.
void TNewMixerForm::CalcWindowSizes() {
  const int panelWidth = std::clamp(trackPanel_->width(), 55, 1205);
  const int n = VisibleStripCount(panelWidth, kStripWidth, 24);
  // Keeps the row full at the right end: with the first track at 40 and room for 12, the first
  // becomes 37 and the last 48.
  if (LeftTrack + n - 1 > 48) LeftTrack = 49 - n;
  RightTrack = LeftTrack + n - 1;
  // Without the blocker, setting the range or value could emit valueChanged and run SetLeftTrack
  // in the middle of the layout.
  const QSignalBlocker block(TrackHScrollBar);
  TrackHScrollBar->setRange(1, 49 - n);
  TrackHScrollBar->setPageStep(n);
  TrackHScrollBar->setValue(LeftTrack);
  // A resize or drag that leaves the count unchanged skips the costly part. laidOut_ is set before
  // the calls so that they already work with the new count.
  if (n != laidOut_) {
    laidOut_ = n;
    LayStrips();
    RebuildRangeList();
    // Strips that came into view show their tracks' values.
    if (Song.TrackVars) UpdateAllStrips();
  }
}

void TNewMixerForm::RebuildRangeList() {
  const QSignalBlocker block(RangeCombo);
  RangeCombo->clear();
  for (const std::string& s : MixerRangeItems(VisibleStrips())) RangeCombo->addItem(QString::fromStdString(s));
  // Integer division finds the page: with 12 strips, track 13 gives 12 / 12 = 1, the entry 13-24.
  RangeCombo->setCurrentIndex((LeftTrack - 1) / std::max(1, VisibleStrips()));
}

// Strip i stands at 2 + 50 * i, so the third one is at 102. Hidden strips keep their old track
// number, which does no harm since StripOfTrack finds only strips in view.
void TNewMixerForm::LayStrips() {
  for (int i = 0; i < 24; ++i) {
    TMixerStripFrame* s = Strips[i];
    const bool shown = i < VisibleStrips();
    s->setVisible(shown);
    s->move(2 + i * kStripWidth, 0);
    if (shown) {
      s->SetTrackNumber(LeftTrack + i);
      s->ClearVuMeters();
    }
  }
}

// Brings the tracks from left onwards into view. The value is limited here, so the wheel may pass
// 0 or one step too many; with 12 strips the result lies between 1 and 37.
void TNewMixerForm::SetLeftTrack(int left) {
  const int n = VisibleStrips();
  LeftTrack = std::clamp(left, 1, 49 - n);
  RightTrack = LeftTrack + n - 1;
  for (int i = 0; i < n; ++i) {
    Strips[i]->SetTrackNumber(LeftTrack + i);
    // The level kept in the strip belongs to the track it showed before.
    Strips[i]->ClearVuMeters();
  }
  UpdateAllStrips();
  const QSignalBlocker block(RangeCombo);
  RangeCombo->setCurrentIndex((LeftTrack - 1) / n);
  // True when the call did not come from the scroll bar, as with the wheel. The bar follows with
  // its signal blocked, otherwise it would call this method again.
  if (TrackHScrollBar->value() != LeftTrack) {
    const QSignalBlocker b2(TrackHScrollBar);
    TrackHScrollBar->setValue(LeftTrack);
  }
}

void TNewMixerForm::DrawOneTrackVUMeters(int track, float left, float right) {
  if (TMixerStripFrame* s = StripOfTrack(track)) s->DrawTheVuMeters(left, right, false);
}

// Returns null for a track out of view. Loops that run from LeftTrack to RightTrack use the result
// unchecked, so both must be set before such a loop and span no more strips than exist.
TMixerStripFrame* TNewMixerForm::StripOfTrack(int track) const {
  if (track < LeftTrack || track > RightTrack) return nullptr;
  return Strips[track - LeftTrack];
}

// Gives one text line per visible track and output port, read from the controls rather than the
// tables, so it tells what is displayed and not what is stored.
std::string TNewMixerForm::DescribeShownState() const {
  std::string out;
  for (int t = LeftTrack; t <= RightTrack; ++t) {
    const TMixerStripFrame* s = StripOfTrack(t);
    if (!s) continue;
    out += "track " + std::to_string(s->TrackNumber) + ": name '" + s->TrackNameVertLabel->text().toStdString() + "'";
    // isVisibleTo asks whether the label is hidden within its strip, so the answer holds even
    // while the whole window is minimised.
    if (s->PatchLabel->isVisibleTo(s)) out += " patch " + s->PatchLabel->text().toStdString();
    out += " port '" + s->OutPortLabel->text().toStdString() + "'";
    out += std::string(" mute ") + (s->MuteLKBMSpdBut->Down() ? "1" : "0") + " solo " + (s->SoloSpeedButton->Down() ? "1" : "0");
    out += " volume " + std::to_string(s->VolLkbmBmpSlider->Val()) + " pan " + std::to_string(s->PanLkbmBmpSlider->Val()) + "\n";
  }
  for (int p = LeftMaster; p <= RightMaster; ++p)
    if (const TMasterFrame* m = StripOfMaster(p); m && m->isVisibleTo(MasterStripPanel))
      out += "output " + m->MasterNumberLabel->text().toStdString() + ": '" + m->TrackNameVertLabel->text().toStdString() + "'\n";
  return out;
}

// Reads the tables and writes only to controls, apart from passing the master volume to the main
// window's slider. It is the refresh to use when more than one track may have changed.
void TNewMixerForm::UpdateAllStrips() {
  const int current = Song.TrackVars ? Song.TrackVars->CurrentTrack : 0;
  for (int t = LeftTrack; t <= RightTrack; ++t) {
    TMixerStripFrame* s = StripOfTrack(t);
    s->UpdateTrackGUI();
    // 2 is the current track, 1 a selected one, 0 neither; a track that is both shows as current.
    s->SetTrackSelectedOrCurrent(t == current ? 2 : Song.TrackVars->Selected[t] ? 1 : 0);
  }
  // The all-track column and the tune knob show the master values.
  const auto show = [](auto* control, int v) {
    if (control->Val() != v) control->SetVal(v);
  };
  if (Song.Switches) {
    show(AllVolLkbmBmpSlider, Song.Switches->MasterVolume.load());
    show(AllFX1LkbmBmpKnob, Song.Switches->MasterReverb.load());
    show(AllFX2LkbmBmpKnob, Song.Switches->MasterChorus.load());
    ShowMainVolume(Song.Switches->MasterVolume.load());
  }
  // Pan and tune come from MixerMasterSettings, unlike the three levels above, which come from
  // Song.Switches. A change to the master pan or tune must be stored there to survive a refresh.
  show(AllPanLkbmBmpKnob, MixOut.MixerMasterSettings.MasterPan);
  show(TuneLkbmBmpKnob, MixOut.MixerMasterSettings.MasterTune);
  for (int a = LeftAux; a <= RightAux; ++a) UpdateAnAuxGUI(a);
  for (int p = LeftMaster; p <= RightMaster; ++p) UpdateAMasterGUI(p);
}

void TNewMixerForm::UpdateATrackGUI(int track) {
  if (TMixerStripFrame* s = StripOfTrack(track)) s->UpdateTrackGUI();
}

// Refreshes one control of a track in view. An unlisted code refreshes the whole strip and skips
// the hint step below. That step compares code ranges, so it relies on the order of the kMix
// constants; a code inserted among them may gain or lose the hint update.
void TNewMixerForm::UpdateATrackGUISingleValue(int track, int code) {
  TMixerStripFrame* s = StripOfTrack(track);
  if (!s) return;
  switch (code) {
    case kMixVolume: s->UpdateVol(); break;
    case kMixPan: s->UpdatePan(); break;
    // UpdateSends takes no knob number, so these eight codes share one refresh of the four knobs.
    case kMixReverb: case kMixChorus: case kMixModulation: case kMixExpression:
    case kMixAux1: case kMixAux2: case kMixAux3: case kMixAux4: s->UpdateSends(); break;
    case kMixMute: s->UpdateMute(); break;
    case kMixSolo: s->UpdateSolo(); break;
    case kMixPatch: s->UpdatePatch(); break;
    case kMixEffects: s->UpdateFX(); break;
    default: s->UpdateTrackGUI(); return;
  }
  // A level's change shows in the information hint too.
  if ((code >= kMixReverb && code <= kMixPan) || (code >= kMixModulation && code <= kMixAux4)) s->UpdateInfoHint();
}

// The central notice after a track value has been stored; it expects the new value in the tables
// already. The change is sent out first, then the Tracks window, the other windows and finally the
// own strips follow. It runs for tracks out of view too, where only the strip updates fall away.
void TNewMixerForm::NotifyNewMixerThatTrkInfoChanged(int track, int code) {
  SendTrackMixerChange(track, code, Song);
  RefreshTracksWindow(track, code);
  TellOtherWindows(track, code);
  switch (code) {
    case kMixSelection:
    case kMixCurrentTrack:
    case kMixAuxBus:
      // These changes can touch several strips, such as the old and the new current track, so the
      // whole row is refreshed.
      UpdateAllStrips();
      update();
      break;
    case kMixEffects:
      if (ShowPluginHostOnGroup) ShowPluginHostOnGroup(EffectsGroupOfTrack(track));
      UpdateATrackGUISingleValue(track, code);
      break;
    case kMixMute:
    case kMixSolo:
      // Solo changes which mute buttons may be used.
      for (int t = LeftTrack; t <= RightTrack; ++t) StripOfTrack(t)->UpdateMute();
      break;
    default:
      UpdateATrackGUISingleValue(track, code);
      break;
  }
  // The strip that shows the track (or would, scrolled to it) describes it anew.
  if (TMixerStripFrame* s = StripOfTrack(track)) s->UpdateInfoHint();
}

// The Tracks window's strip shows the change too: one control by the same
// code, the whole strip for a patch or an aux bus, the window for the
// selection; a solo refreshes every mute button there as here.
void TNewMixerForm::RefreshTracksWindow(int track, int code) {
  switch (code) {
    case kMixSelection:
    case kMixCurrentTrack:
      if (ArrangerView)
        for (int t = 1; t <= 48; ++t) ArrangerView->UpdateATrackGUI(t);
      return;
    case kMixPatch:
    case kMixAuxBus:
      if (ArrangerView) ArrangerView->UpdateATrackGUI(track);
      return;
    case kMixSolo:
      if (!ArrangerView) return;
      ArrangerView->UpdateATrackGUISingleValue(track, code);
      for (int t = 1; t <= 48; ++t) ArrangerView->UpdateATrackGUISingleValue(t, kMixMute);
      return;
    default:
      if (ArrangerView && code >= kMixReverb && code <= kMixAux4) ArrangerView->UpdateATrackGUISingleValue(track, code);
      return;
  }
}

// Tells each window only about the codes that concern it. Plain level changes such as volume or
// pan reach the default case and send nothing here.
void TNewMixerForm::TellOtherWindows(int track, int code) {
  const auto send = [](HWND w, uint32_t msg, WPARAM wp = 0) {
    // SendMessage returns only after the receiver has handled the message, so the tables must be
    // up to date before the notice. Windows not yet created are skipped.
    if (w != NullWindow) SendMessage(w, msg, wp, 0);
  };
  switch (code) {
    case kMixPatch:
      send(TrackSheetHandle, WM_USER + 1);
      if (UpdateControlSurface) UpdateControlSurface();
      return;
    case kMixSelection:
    case kMixCurrentTrack:
      for (HWND w : {TracksWindowHandle, TrackSheetHandle, BarsWindowHandle}) send(w, WM_USER + 1);
      send(MainWindowHandle, WM_USER + 10, 1);
      if (code == kMixCurrentTrack) {
        // The main window's track selector and keyboards follow the new current track.
        if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 7, 0, 0);
        if (UpdateControlSurface) UpdateControlSurface();
      }
      return;
    case kMixMute:
    case kMixSolo:
      send(TrackSheetHandle, WM_USER + 1);
      if (SendAudioWinMsg) SendAudioWinMsg();
      // Called directly, not through WM_USER + 8, so a mute or solo is never dropped by the 300 ms
      // limit.
      RestartPlaybackForAudio(track);
      SendTrackStatusToCompanion(track);
      if (UpdateControlSurface) UpdateControlSurface();
      return;
    case kMixAuxBus:
      send(TrackSheetHandle, WM_USER + 1);
      send(BarsWindowHandle, WM_USER + 1);
      return;
    default:
      return;
  }
}

// Tracks of type 2 and above have a plug-in group of their own with the track's number. Other
// tracks share the group of their output port: port 20 gives group 70, and a port outside 17 to 32
// gives 82.
int TNewMixerForm::EffectsGroupOfTrack(int track) {
  if (!Song.TrackVars || Song.TrackVars->TrackType[track] >= 2) return track;
  const int port = GetTrackOutputPort(track);
  return port >= 17 && port <= 32 ? port + 50 : 82;
}

void TNewMixerForm::SelectCurrentTrack(int track) {
  if (!Song.TrackVars || track < 1 || track > 48) return;
  Song.TrackVars->CurrentTrack = track;
  // Exactly one track remains selected, whatever was selected before. Entries run from 1 to 48, so
  // index 0 is left alone.
  for (int t = 1; t <= 48; ++t) Song.TrackVars->Selected[t] = t == track;
  NotifyNewMixerThatTrkInfoChanged(track, kMixCurrentTrack);
}

// Shows the recording state without starting anything: setChecked does not emit clicked, the
// signal the record action hangs on, and the blocker holds back toggled as well.
void TNewMixerForm::SetRecordButtonDown(bool down) {
  const QSignalBlocker block(RecordButton);
  RecordButton->setChecked(down);
}

void TNewMixerForm::SnapshotButtonClick() {
  if (!YesNoMessageBox(PS(2684))) return;
  InsertMixerSnapshot();
}

void TNewMixerForm::DeleteButtonClick() {
  if (!YesNoMessageBox(PS(2683))) return;
  DeleteMixerEvents();
}

// Both tables are reset before anything is refreshed or sent, so the strips, the other windows and
// the output all work from the defaults.
void TNewMixerForm::ResetGeneralMidi() {
  ResetMixerTableDefaults();
  ResetMixerMasterDefaults();
  UpdateAllStrips();
  // The track sheet and the Tracks window show the table's values too.
  for (HWND w : {TrackSheetHandle, TracksWindowHandle})
    if (w != NullWindow) SendMessage(w, WM_USER + 1, 0, 0);
  SendAllMixerSettings();
  UpdateAllStrips();
}

}  // namespace vx

namespace vx {

// Null for an aux out of view. The strip's index is its distance from LeftAux: with LeftAux = 3,
// aux 5 is shown by strip 2.
TAuxFrame* TNewMixerForm::StripOfAux(int aux) const {
  if (aux < LeftAux || aux > RightAux) return nullptr;
  return AuxStrips[static_cast<size_t>(aux - LeftAux)];
}

TMasterFrame* TNewMixerForm::StripOfMaster(int port) const {
  if (port < LeftMaster || port > RightMaster) return nullptr;
  return MasterStrips[static_cast<size_t>(port - LeftMaster)];
}

// The aux and output panels: as many strips as fit, the first item again
// when all of them fit, the scroll bars over the rest.
void TNewMixerForm::LayBusStrips() {
  // At a panel width of 300 both counts are 295 / 36 = 8. All auxes then fit and their bar is
  // disabled, while the output ports can still scroll from 1 to 9.
  const int na = VisibleStripCount(AuxStripPanel->width(), kBusStripWidth, 8);
  const int nm = VisibleStripCount(MasterStripPanel->width(), kBusStripWidth, 16);
  if (na == 8) LeftAux = 1;
  LeftAux = std::clamp(LeftAux, 1, 9 - na);
  RightAux = LeftAux + na - 1;
  if (nm == 16) LeftMaster = 1;
  LeftMaster = std::clamp(LeftMaster, 1, 17 - nm);
  RightMaster = LeftMaster + nm - 1;
  for (QScrollBar* b : {AuxHScrollBar, MasterHScrollBar}) {
    // setValue would otherwise emit valueChanged, which leads through SetLeftAux or SetLeftMaster
    // back into this method.
    const QSignalBlocker block(b);
    const bool aux = b == AuxHScrollBar;
    const int n = aux ? na : nm;
    b->setRange(1, (aux ? 9 : 17) - n);
    b->setPageStep(n);
    b->setValue(aux ? LeftAux : LeftMaster);
    b->setEnabled(n < (aux ? 8 : 16));
  }
  for (int i = 0; i < 8; ++i) {
    AuxStrips[static_cast<size_t>(i)]->setVisible(i < na);
    AuxStrips[static_cast<size_t>(i)]->move(2 + i * kBusStripWidth, 0);
  }
  for (int i = 0; i < 16; ++i) {
    MasterStrips[static_cast<size_t>(i)]->setVisible(i < nm);
    MasterStrips[static_cast<size_t>(i)]->move(2 + i * kBusStripWidth, 0);
  }
  laidAux_ = na;
  laidMaster_ = nm;
  // Runs after the Left and Right values are final, because StripOfAux depends on them. The number
  // is set before the refresh, which takes no aux of its own and has to find it in the strip.
  for (int a = LeftAux; a <= RightAux; ++a) {
    StripOfAux(a)->AuxNumber = a;
    UpdateAnAuxGUI(a);
  }
  for (int p = LeftMaster; p <= RightMaster; ++p) {
    StripOfMaster(p)->MasterNumber = p;
    UpdateAMasterGUI(p);
  }
}

// Stores the value as it comes; LayBusStrips limits it to the range that keeps the panel full.
void TNewMixerForm::SetLeftAux(int left) {
  LeftAux = left;
  LayBusStrips();
}

void TNewMixerForm::SetLeftMaster(int left) {
  LeftMaster = left;
  LayBusStrips();
}

void TNewMixerForm::UpdateAnAuxGUI(int aux) {
  // Tests the strip against its panel only. A plain isVisible would be false while the window is
  // minimised or not yet shown, and the strip would miss its update.
  if (TAuxFrame* a = StripOfAux(aux); a && a->isVisibleTo(AuxStripPanel)) a->UpdateAll();
}

void TNewMixerForm::UpdateAMasterGUI(int port) {
  if (TMasterFrame* m = StripOfMaster(port); m && m->isVisibleTo(MasterStripPanel)) m->UpdateAll();
}

void TNewMixerForm::UpdateAllControllerValues() {
  for (int t = LeftTrack; t <= RightTrack; ++t) StripOfTrack(t)->UpdateTrackGUI();
}

// x is relative to the splitter, so adding its position gives the place in the window. The
// splitter's left edge moves under the pointer, and the next move is measured from there.
void TNewMixerForm::SplitPanelMoveTo(int x) {
  const TSplitPlace p = SplitterPlace(SplitPanel->x() + x, width());
  // Skips the layout when nothing would move, for example while the pointer is dragged beyond a
  // limit.
  if (p.S == SplitPanel->x() && p.W == AuxStripPanel->width() && p.A == masterPanel_->x()) return;
  PlacePanels(p.T, p.W);
}

// Takes the wished width of the bus panels and derives the splitter position from it; the limits
// of SplitterPlace still apply, so the result may differ from busWidth.
void TNewMixerForm::PlaceSplitterForBusWidth(int busWidth) {
  const TSplitPlace p = SplitterPlace(width() - 2 - busWidth - kAllColumnWidth - kSplitterWidth, width());
  PlacePanels(p.T, p.W);
}

void TNewMixerForm::SplitPanelRelease() {
  // The colour is restored before the drag test, so the bar cannot stay green even if no drag was
  // noted.
  SetPanelColour(SplitPanel, QColor(192, 192, 192));
  if (!splitDragging_) return;
  splitDragging_ = false;
  CalcWindowSizes();
  LayBusStrips();
}

void TNewMixerForm::SetBottomStatusBarText(const std::string& left, const std::string& right) {
  const QString l = QString::fromStdString(left), r = QString::fromStdString(right);
  if (StatusLeft->text() != l) StatusLeft->setText(l);
  if (StatusRight->text() != r) StatusRight->setText(r);
}

void TNewMixerForm::AuxSendValueChanged(int aux, int value) { SetAuxSendLevel(aux, static_cast<uint8_t>(value)); }
void TNewMixerForm::AuxReturnValueChanged(int aux, int value) { SetAuxReturnLevel(aux, static_cast<uint8_t>(value)); }

void TNewMixerForm::MasterVolumeValueChanged(int port, int value, bool leftHeld) {
  SetOutputPortMasterVolume(port, static_cast<uint8_t>(value));
  StartMixerLatencyWait();
  // A drag or an arrow key held restarts nothing; a typed value restarts the audio once.
  const bool arrowHeld = KeyIsDown(VK_UP) || KeyIsDown(VK_DOWN);
  if (!leftHeld && !arrowHeld && OkayToRestart) PostMessage(handle_, WM_USER + 8, static_cast<WPARAM>(-1), 0);
}

// Opens the plug-in host on an aux or output port group, after offering to switch the effects on
// if they are off. Refusing leaves the option as it was and opens nothing.
void TNewMixerForm::AuxOrMasterFXButtonClicked(int group) {
  if (!MainOptions.GetBool(MainOpt::RealTimeEffects)) {
    if (!YesNoMessageBox(MixerText(1931, "Realtime Effects are currently disabled in the audio tab of the Options | "
                                         "Preferences Dialog.  Enable them now?"))) {
      // The button stays as it was.
      if (const int port = OutputPortOfPluginGroup(group); StripOfMaster(port)) StripOfMaster(port)->UpdateFX();
      if (const int aux = AuxOfPluginGroup(group); StripOfAux(aux)) StripOfAux(aux)->UpdateFX();
      return;
    }
    // Playback is stopped before the option changes, because the audio output is set up anew right
    // after it.
    if (Song.Switches && Song.Switches->ClockRunning.load()) StopPlayback(false);
    MainOptions.SetByte(MainOpt::RealTimeEffects, 1);
    // The audio output is set up again with the effects on.
    if (PreferencesHooks.ApplyAudioFormatChange) PreferencesHooks.ApplyAudioFormatChange();
  }
  // The group alone does not show whether it belongs to an output port or an aux, so both lookups
  // are made and only a strip in view is refreshed.
  if (const int port = OutputPortOfPluginGroup(group); StripOfMaster(port)) StripOfMaster(port)->UpdateFX();
  if (const int aux = AuxOfPluginGroup(group); StripOfAux(aux)) StripOfAux(aux)->UpdateFX();
  if (ShowPluginHostOnGroup) ShowPluginHostOnGroup(group);
  // The first time, the host window goes to its saved place.
  if (!hostPlaced_ && PlacePluginHostWindow) {
    // Set only when the hook exists, so a click made before it is installed does not use up the
    // one placement.
    hostPlaced_ = true;
    PlacePluginHostWindow();
  }
}

// Lets the user type a track's volume. The strip supplies the slider and the dialogs' parent, so
// nothing happens for a track out of view.
void TNewMixerForm::VolumeRightClick(int track) {
  TMixerStripFrame* strip = StripOfTrack(track);
  if (!strip) return;
  int v = Song.MixerTable.Volume[track];
  // Tracks of type 2 and above, and tracks on a port above 16, use the dialog with volume and trim
  // if one is installed. The others get the plain entry from 0 to 127.
  const bool trimmed = Song.TrackVars->TrackType[track] >= 2 || GetTrackOutputPort(track) > 16;
  if (trimmed && EditVolumeAndTrim) {
    int32_t volume = v;
    // The dialog changes volume through the reference. Once confirmed, the steps below run even
    // for an equal volume, whereas the plain entry stops when the value stays the same.
    if (!EditVolumeAndTrim(track, volume, strip)) return;
    v = volume;
  } else {
    v = RunBmpSliderEditDlg(strip, 49153, v, 0, 127, QString::fromStdString(MixerText(754, "Enter Setting")));
    if (v == Song.MixerTable.Volume[track]) return;
  }
  // As if the slider had moved, then the button-up action.
  strip->VolLkbmBmpSlider->SetVal(v);
  // Setting the slider fires no event, so its change handler has to be called by hand; only then
  // is the button-up action due.
  strip->VolumeSliderChanged();
  strip->SliderReleased();
  UpdateAllControllerValues();
}

void TNewMixerForm::AuxOutputPortMenuPopup(int aux, QPoint global) {
  // popup returns at once, so the aux number cannot stay in a local variable; the property holds
  // it until an item is triggered.
  AuxOutputPortMenu->setProperty("tag", aux);
  const int current = AuxOutputPort(aux);
  // Texts and check marks are renewed each time the menu opens, since the port names and the aux's
  // port may have changed since the last time.
  for (QAction* item : AuxOutputPortMenu->actions()) {
    const int port = item->data().toInt();
    item->setText(QString::fromStdString(AudioPortText(port)));
    item->setChecked(port == current);
  }
  AuxOutputPortMenu->popup(global);
}

void TNewMixerForm::RenameOutputPort(int port) {
  if (!MixerBusHooks.EditLabelText) return;
  std::string name = OutputPortLabels[port];
  if (!MixerBusHooks.EditLabelText(name, MixerText(4128, "Enter Label Text"), 40, kHelpContext)) return;
  // Cuts the name to 40 again, so the limit holds whatever the dialog returned. A cancelled dialog
  // has left before this point and the old label stays.
  OutputPortLabels[port] = name.substr(0, 40);
  // The new name can appear on track strips as well as on the output strip, so the full refresh
  // runs.
  SendMessage(handle_, WM_USER + 1, 0, 0);
}

// Moves one strip per wheel event, however far the wheel turned. Accepting the event keeps it from
// going on to the parent window.
void TNewMixerForm::wheelEvent(QWheelEvent* e) {
  e->accept();
  const int step = e->angleDelta().y() < 0 ? 1 : -1;  // down scrolls on
  const QPoint at = e->position().toPoint();
  // The area right of the splitter, the all-track column included, is divided by height: from the
  // top of the output strips down the ports scroll, above it the auxes.
  if (at.x() > SplitPanel->x()) {
    // 17 less the number of strips shown is the last first port: with 8 in view it is 9, so ports
    // 9 to 16 fill the panel.
    if (at.y() >= MasterStripPanel->y()) SetLeftMaster(std::clamp(LeftMaster + step, 1, 17 - (RightMaster - LeftMaster + 1)));
    else SetLeftAux(std::clamp(LeftAux + step, 1, 9 - (RightAux - LeftAux + 1)));
    return;
  }
  SetLeftTrack(LeftTrack + step);
  CalcWindowSizes();
}

// Serves two purposes: it handles the splitter's mouse events entirely, returning true so they go
// no further, and it only listens to the all-track controls, which still receive their moves.
bool TNewMixerForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == SplitPanel) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        splitDragging_ = true;
        SetPanelColour(SplitPanel, QColor(0, 255, 0));
        return true;
      case QEvent::MouseMove:
        SetBottomStatusBarText("", "");
        // Qt sends the moves to the pressed widget until the button is released, so the drag
        // continues when the pointer leaves the narrow bar.
        if (splitDragging_) SplitPanelMoveTo(static_cast<QMouseEvent*>(event)->position().toPoint().x());
        return true;
      case QEvent::MouseButtonRelease:
        SplitPanelRelease();
        return true;
      default:
        break;
    }
  }
  if (event->type() == QEvent::MouseMove) {
    const QVariant text = watched->property("statusText");
    if (text.isValid()) {
      int v = 0;
      // A control that is neither knob nor slider would show 0, so a new kind of control with a
      // "statusText" needs its own branch here.
      if (auto* k = dynamic_cast<TLkbmBmpKnob*>(watched)) v = k->Val();
      else if (auto* sl = dynamic_cast<TLkbmBmpSlider*>(watched)) v = sl->Val();
      // Only the right panel changes; the left text is read and written back unchanged.
      SetBottomStatusBarText(StatusLeft->text().toStdString(), text.toString().toStdString() + " " + std::to_string(v));
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vx
