#include "mixer/ui/new_mixer_form.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "mixer/addon_launcher.h"
#include "mixer/mixer_events.h"
#include "settings/song_settings.h"
#include "settings/transport.h"
#include "song/mixer_table.h"
#include "core/shared_globals.h"
#include "engine/vxseq32.h"
#include "settings/track_services.h"

namespace vx {

namespace {

constexpr int kStripWidth = 50;
constexpr int kMasterPanelWidth = 70;
constexpr int kButtonBarHeight = 26;

QLabel* SmallLabel(QWidget* parent, const QString& text, QRect r) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(r);
  l->setAlignment(Qt::AlignCenter);
  QFont f = l->font();
  f.setPixelSize(10);
  l->setFont(f);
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
  g.drawEllipse(QRectF(1.5, 1.5, 11, 11));
  return QIcon(p);
}

uint8_t MasterPort() { return PortVars && PortVars->SynthSysexPort ? PortVars->SynthSysexPort : 1; }

}  // namespace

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
  connect(DefaultButton, &QPushButton::clicked, this, [this] {
    ResetGeneralMidi();
    SongModified = true;
  });
  RangeCombo = new QComboBox(this);
  RangeCombo->setObjectName("RangeCombo");
  RangeCombo->setGeometry(70, 2, 70, 22);
  // The add-on buttons: "GS" runs the current add-on, ".DLL" chooses another.
  auto* runDll = new QPushButton(QStringLiteral("GS"), this);
  runDll->setObjectName("RunDllButton");
  runDll->setGeometry(184, 2, 40, 22);
  runDll->setToolTip(QString::fromStdString(PS(4545)));
  connect(runDll, &QPushButton::clicked, this, [] { CreateDlg(0); });
  auto* dll = new QPushButton(QString::fromStdString(PS(984).empty() ? std::string(".DLL") : PS(984)), this);
  dll->setObjectName("DllButton");
  dll->setGeometry(228, 2, 44, 22);
  dll->setToolTip(QString::fromStdString(PS(2830)));
  connect(dll, &QPushButton::clicked, this, [dll] {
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
    if (!CurrentAddOnPath.empty()) dll->setText(AddOnIsLibrary(CurrentAddOnPath) ? QStringLiteral(".DLL") : QStringLiteral(".EXE"));
  });
  // Recording mixer moves only, and the mixer events in the tracks.
  RecordButton = new QPushButton(RecordIcon(), QString(), this);
  RecordButton->setObjectName("RecordButton");
  RecordButton->setGeometry(280, 2, 28, 22);
  RecordButton->setCheckable(true);
  RecordButton->setToolTip(QStringLiteral("Record mixer moves"));
  connect(RecordButton, &QPushButton::clicked, this, [this] {
    SetRecordMixerMovesOnly(true);
    if (!Switches || !Switches->ClockRunning.load()) StartRecording();
    SetRecordButtonDown(Switches && Switches->ClockRunning.load() && Switches->Recording.load());
  });
  DeleteButton = new QPushButton(QStringLiteral("Del."), this);
  DeleteButton->setObjectName("DeleteButton");
  DeleteButton->setGeometry(312, 2, 36, 22);
  connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteButtonClick(); });
  SnapshotButton = new QPushButton(QStringLiteral("Ins."), this);
  SnapshotButton->setObjectName("SnapshotButton");
  SnapshotButton->setGeometry(352, 2, 36, 22);
  connect(SnapshotButton, &QPushButton::clicked, this, [this] { SnapshotButtonClick(); });
  MonoCheckBox = new QCheckBox(QStringLiteral("Mono"), this);
  MonoCheckBox->setObjectName("MonoCheckBox");
  MonoCheckBox->setGeometry(396, 2, 60, 22);
  {
    QPalette mp = MonoCheckBox->palette();
    mp.setColor(QPalette::WindowText, Qt::white);
    MonoCheckBox->setPalette(mp);
  }
  connect(MonoCheckBox, &QCheckBox::clicked, this, [this](bool on) {
    SongSettings.SetByte(kMonoMonitor, on ? 1 : 0);
    MonoCheckBox->clearFocus();
  });
  TuneLkbmBmpKnob = new TLkbmBmpKnob(this);
  TuneLkbmBmpKnob->setObjectName("TuneLkbmBmpKnob");
  TuneLkbmBmpKnob->move(150, -2);
  TuneLkbmBmpKnob->SetImageList(&MixerKnobFrames());
  TuneLkbmBmpKnob->SetMin(-8191);
  TuneLkbmBmpKnob->SetMax(8191);
  TuneLkbmBmpKnob->SetVal(0);
  TuneLkbmBmpKnob->OnValueChanged = [this](QWidget*) {
    MixerMasterSettings.MasterTune = TuneLkbmBmpKnob->Val();
    SendMasterTune(TuneLkbmBmpKnob->Val());
  };
  TuneLkbmBmpKnob->OnPress = [](bool pressed) {
    // The test note on the master port.
    SendMixerMessage(MasterPort(), 0x90, 81, 0, 2);
    if (pressed) SendMixerMessage(MasterPort(), 0x90, 81, 100, 2);
  };

  trackPanel_ = new QWidget(this);
  trackPanel_->setObjectName("TrackStripPanel");
  for (int i = 0; i < 24; ++i) {
    auto* s = new TMixerStripFrame(trackPanel_);
    s->setObjectName(QStringLiteral("MixerStrip%1").arg(i + 1));
    s->Notify = [this](int t, int code) { NotifyNewMixerThatTrkInfoChanged(t, code); };
    s->SelectTrack = [this](int t) { SelectCurrentTrack(t); };
    Strips[i] = s;
  }
  TrackHScrollBar = new QScrollBar(Qt::Horizontal, this);
  TrackHScrollBar->setObjectName("TrackHScrollBar");
  connect(TrackHScrollBar, &QScrollBar::valueChanged, this, [this](int v) { SetLeftTrack(v); });
  connect(RangeCombo, &QComboBox::activated, this, [this](int index) {
    TrackHScrollBar->setValue(VisibleStrips() * index + 1);
  });

  masterPanel_ = new QWidget(this);
  masterPanel_->setObjectName("AllTrackPanel");
  SmallLabel(masterPanel_, "Rvb", QRect(0, 4, 30, 12));
  SmallLabel(masterPanel_, "Cho", QRect(34, 4, 30, 12));
  AllFX1LkbmBmpKnob = new TLkbmBmpKnob(masterPanel_);
  AllFX1LkbmBmpKnob->setObjectName("AllFX1LkbmBmpKnob");
  AllFX1LkbmBmpKnob->move(0, 18);
  AllFX2LkbmBmpKnob = new TLkbmBmpKnob(masterPanel_);
  AllFX2LkbmBmpKnob->setObjectName("AllFX2LkbmBmpKnob");
  AllFX2LkbmBmpKnob->move(34, 18);
  AllPanLkbmBmpKnob = new TLkbmBmpKnob(masterPanel_);
  AllPanLkbmBmpKnob->setObjectName("AllPanLkbmBmpKnob");
  AllPanLkbmBmpKnob->move(18, 56);
  AllPanLkbmBmpKnob->SetMin(-64);
  AllPanLkbmBmpKnob->SetMax(63);
  SmallLabel(masterPanel_, "Pan", QRect(18, 88, 30, 12));
  AllVolLkbmBmpSlider = new TLkbmBmpSlider(masterPanel_);
  AllVolLkbmBmpSlider->setObjectName("AllVolLkbmBmpSlider");
  AllVolLkbmBmpSlider->setGeometry(24, 110, 20, 170);
  AllVolLkbmBmpSlider->SetThumbImageList(&VolumeThumbFrames());
  SmallLabel(masterPanel_, "Vol", QRect(18, 284, 30, 12));
  for (TLkbmBmpKnob* k : {AllFX1LkbmBmpKnob, AllFX2LkbmBmpKnob, AllPanLkbmBmpKnob}) k->SetImageList(&MixerKnobFrames());
  AllFX1LkbmBmpKnob->OnValueChanged = [this](QWidget*) {
    const auto v = static_cast<uint8_t>(AllFX1LkbmBmpKnob->Val());
    MixerMasterSettings.MasterReverb = v;
    Switches->MasterReverb = v;
    SendTrackReverb(MasterPort(), kAllTracksChannel, v);
  };
  AllFX2LkbmBmpKnob->OnValueChanged = [this](QWidget*) {
    const auto v = static_cast<uint8_t>(AllFX2LkbmBmpKnob->Val());
    MixerMasterSettings.MasterChorus = v;
    Switches->MasterChorus = v;
    SendTrackChorus(MasterPort(), kAllTracksChannel, v);
  };
  AllPanLkbmBmpKnob->OnValueChanged = [this](QWidget*) {
    MixerMasterSettings.MasterPan = static_cast<int8_t>(AllPanLkbmBmpKnob->Val());
    SendTrackPan(MasterPort(), kAllTracksChannel, AllPanLkbmBmpKnob->Val());
    for (int t = LeftTrack; t <= RightTrack; ++t) UpdateATrackGUISingleValue(t, kMixPan);
  };
  AllVolLkbmBmpSlider->OnValueChanged = [this](QWidget*) {
    const auto v = static_cast<uint8_t>(AllVolLkbmBmpSlider->Val());
    MixerMasterSettings.MasterVolume = v;
    Switches->MasterVolume = v;
    SendMasterVolume(v);
  };

  // Creation: the defaults, General MIDI mode and device 17.
  ResetMixerTableDefaults();
  ResetMixerMasterDefaults();
  MixerMasterSettings.DeviceId = 17;
  MixerMasterSettings.GeneralMidiMode = true;
  SettingsChangedByProgram = true;
  if (Switches) {
    AllVolLkbmBmpSlider->SetVal(Switches->MasterVolume.load());
    AllFX1LkbmBmpKnob->SetVal(Switches->MasterReverb.load());
    AllFX2LkbmBmpKnob->SetVal(Switches->MasterChorus.load());
    MixerMasterSettings.MasterVolume = Switches->MasterVolume.load();
    MixerMasterSettings.MasterReverb = Switches->MasterReverb.load();
    MixerMasterSettings.MasterChorus = Switches->MasterChorus.load();
  }
  AllPanLkbmBmpKnob->SetVal(0);
  handle_ = RegisterMessageTarget([this](uint32_t m, WPARAM w, LPARAM l) { return WindowMessage(m, w, l); });
  NewMixerView = this;
  resize(24 * kStripWidth + kMasterPanelWidth + 10, kButtonBarHeight + 331 + 20);
  CalcWindowSizes();
  UpdateAllStrips();
}

TNewMixerForm::~TNewMixerForm() {
  if (NewMixerView == this) NewMixerView = nullptr;
  UnregisterMessageTarget(handle_);
}

LRESULT TNewMixerForm::WindowMessage(uint32_t msg, WPARAM, LPARAM) {
  switch (msg) {
    case WM_USER + 1:
    case WM_USER + 6:
      UpdateAllStrips();
      {
        const QSignalBlocker block(MonoCheckBox);
        MonoCheckBox->setChecked(SongSettings.GetByte(kMonoMonitor) != 0);
      }
      break;
    case WM_USER + 5:
      SendMixerKnobSliderSettings();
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

void TNewMixerForm::showEvent(QShowEvent*) {
  if (shownOnce_) return;
  shownOnce_ = true;
  // The window starts minimised; the Window menu and Ctrl-8 bring it up.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
    QTimer::singleShot(0, sub, [sub] { sub->showMinimized(); });
}

void TNewMixerForm::resizeEvent(QResizeEvent*) { CalcWindowSizes(); }

void TNewMixerForm::CalcWindowSizes() {
  const int panelWidth = std::clamp(width() - kMasterPanelWidth - 4, 55, 1205);
  const int n = std::min((panelWidth - 5) / kStripWidth, 24);
  if (LeftTrack + n - 1 > 48) LeftTrack = 49 - n;
  RightTrack = LeftTrack + n - 1;
  trackPanel_->setGeometry(0, kButtonBarHeight, panelWidth, 331);
  masterPanel_->setGeometry(panelWidth + 2, kButtonBarHeight, kMasterPanelWidth, 331);
  TrackHScrollBar->setGeometry(0, kButtonBarHeight + 333, panelWidth - 2, 16);
  const QSignalBlocker block(TrackHScrollBar);
  TrackHScrollBar->setRange(1, 49 - n);
  TrackHScrollBar->setPageStep(n);
  TrackHScrollBar->setValue(LeftTrack);
  if (n != laidOut_) {
    laidOut_ = n;
    LayStrips();
    RebuildRangeList();
  }
}

void TNewMixerForm::RebuildRangeList() {
  const QSignalBlocker block(RangeCombo);
  RangeCombo->clear();
  for (const std::string& s : MixerRangeItems(VisibleStrips())) RangeCombo->addItem(QString::fromStdString(s));
  RangeCombo->setCurrentIndex((LeftTrack - 1) / std::max(1, VisibleStrips()));
}

void TNewMixerForm::LayStrips() {
  for (int i = 0; i < 24; ++i) {
    TMixerStripFrame* s = Strips[i];
    const bool shown = i < VisibleStrips();
    s->setVisible(shown);
    s->move(2 + i * kStripWidth, 0);
    if (shown) s->SetTrackNumber(LeftTrack + i);
  }
}

void TNewMixerForm::SetLeftTrack(int left) {
  const int n = VisibleStrips();
  LeftTrack = std::clamp(left, 1, 49 - n);
  RightTrack = LeftTrack + n - 1;
  for (int i = 0; i < n; ++i) Strips[i]->SetTrackNumber(LeftTrack + i);
  UpdateAllStrips();
  const QSignalBlocker block(RangeCombo);
  RangeCombo->setCurrentIndex((LeftTrack - 1) / n);
  if (TrackHScrollBar->value() != LeftTrack) {
    const QSignalBlocker b2(TrackHScrollBar);
    TrackHScrollBar->setValue(LeftTrack);
  }
}

TMixerStripFrame* TNewMixerForm::StripOfTrack(int track) const {
  if (track < LeftTrack || track > RightTrack) return nullptr;
  return Strips[track - LeftTrack];
}

void TNewMixerForm::UpdateAllStrips() {
  const int current = TrackVars ? TrackVars->CurrentTrack : 0;
  for (int t = LeftTrack; t <= RightTrack; ++t) {
    TMixerStripFrame* s = StripOfTrack(t);
    s->UpdateTrackGUI();
    s->SetTrackSelectedOrCurrent(t == current ? 2 : TrackVars->Selected[t] ? 1 : 0);
  }
  if (Switches && AllVolLkbmBmpSlider->Val() != Switches->MasterVolume.load())
    AllVolLkbmBmpSlider->SetVal(Switches->MasterVolume.load());
}

void TNewMixerForm::UpdateATrackGUI(int track) {
  if (TMixerStripFrame* s = StripOfTrack(track)) s->UpdateTrackGUI();
}

void TNewMixerForm::UpdateATrackGUISingleValue(int track, int code) {
  TMixerStripFrame* s = StripOfTrack(track);
  if (!s) return;
  switch (code) {
    case kMixVolume: s->UpdateVol(); break;
    case kMixPan: s->UpdatePan(); break;
    case kMixReverb: case kMixChorus: case kMixModulation: case kMixExpression:
    case kMixAux1: case kMixAux2: case kMixAux3: case kMixAux4: s->UpdateSends(); break;
    case kMixMute: s->UpdateMute(); break;
    case kMixSolo: s->UpdateSolo(); break;
    case kMixPatch: s->UpdatePatch(); break;
    case kMixEffects: s->UpdateFX(); break;
    default: s->UpdateTrackGUI(); break;
  }
}

void TNewMixerForm::NotifyNewMixerThatTrkInfoChanged(int track, int code) {
  SendTrackMixerChange(track, code);
  switch (code) {
    case kMixSelection:
    case kMixCurrentTrack:
    case kMixAuxBus:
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
}

int TNewMixerForm::EffectsGroupOfTrack(int track) {
  if (!TrackVars || TrackVars->TrackType[track] >= 2) return track;
  const int port = GetTrackOutputPort(track);
  return port >= 17 && port <= 32 ? port + 50 : 82;
}

void TNewMixerForm::SelectCurrentTrack(int track) {
  if (!TrackVars || track < 1 || track > 48) return;
  TrackVars->CurrentTrack = track;
  for (int t = 1; t <= 48; ++t) TrackVars->Selected[t] = t == track;
  NotifyNewMixerThatTrkInfoChanged(track, kMixCurrentTrack);
}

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

void TNewMixerForm::ResetGeneralMidi() {
  ResetMixerTableDefaults();
  ResetMixerMasterDefaults();
  UpdateAllStrips();
  SendAllMixerSettings();
}

}  // namespace vx
