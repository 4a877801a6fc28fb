// The second transport bar along the bottom of the main window: transport
// buttons, the record button's two parts, the switch pop-ups, the position
// slider, the selection display and the master volume; and the tool bars'
// hints from the message catalogue.
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>
#include <algorithm>

#include "audiowork/editing/audio_regions.h"
#include "core/dialog_globals.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "editing/ui/entry_dialogs.h"
#include "song/shared_globals.h"
#include "mainwindow/hint_text.h"
#include "mainwindow/marker_jump.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/tool_bars.h"
#include "mainwindow/ui/tranzport.h"
#include "mixer/mixer_events.h"
#include "mixer/mixer_output.h"
#include "mixer/ui/new_mixer_form.h"
#include "settings/main_options.h"
#include "transport/transport.h"
#include "songfiles/seq_events.h"

namespace vx {

namespace {

constexpr int kTransportStripHeight = 58;

bool TransportClockRuns() { return Song.Switches && Song.Switches->ClockRunning; }

// A catalogue text; the fallback when the catalogue does not hold the id.
QString Caption(int id, const char* fallback) {
  const std::string s = MessageIdHeld(static_cast<uint16_t>(id)) ? PS(id) : std::string();
  return s.empty() ? QString::fromLatin1(fallback) : QString::fromStdString(s);
}

TPanelWithCanvas* Panel(QWidget* parent, const char* name) {
  auto* p = new TPanelWithCanvas(parent);
  p->setObjectName(name);
  return p;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  return l;
}

// Alt+F is the File menu's key, not a press of the forward buttons: the keys
// go back to the active child window and the song does not move.
bool AltFHeld(TMainForm* form) {
  if (!QApplication::keyboardModifiers().testFlag(Qt::AltModifier)) return false;
  if (QMdiSubWindow* sub = form->ClientArea ? form->ClientArea->activeSubWindow() : nullptr)
    if (sub->widget()) sub->widget()->setFocus();
  QApplication::beep();
  return true;
}

// A double click on the bar's Now display asks for the time to go to, as the
// position panels' Now display does.
class TNowDoubleClick : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick || !Song.TimeVars) return QObject::eventFilter(watched, event);
    RunTimeEntryDialog(Song.TimeVars->CurrentTick, false);
    UpdatePositionDisplays(0, false);
    return true;
  }
};

QMenu* PopupOf(TMainForm* form, const char* name, std::initializer_list<const char*> items) {
  return ToolBarMenuOf(form, name, items);
}

// The strip inside the bar: it takes the bar's whole width and lets the
// window narrow freely (its panels are placed by the layout).
class TStrip : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override { return QSize(800, kTransportStripHeight); }
  QSize minimumSizeHint() const override { return QSize(100, kTransportStripHeight); }
};

}  // namespace

void TMainForm::BuildSecondTransportBar() {
  TToolBars* bars = ToolBars;
  // The tool bar that held the first transport buttons keeps its place; its
  // old name goes to the transport panel of this bar.
  TransportBar->setObjectName("TransportToolBar");
  bars->Bar = new QToolBar(tr("Second Transport Bar"), this);
  bars->Bar->setObjectName("SecondTransportBar");
  bars->Bar->setMovable(false);
  bars->Bar->setFloatable(false);
  addToolBar(Qt::BottomToolBarArea, bars->Bar);
  bars->Strip = new TStrip(bars->Bar);
  bars->Strip->setObjectName("Panel5Strip");
  bars->Strip->setFixedHeight(kTransportStripHeight);
  // The strip takes the bar's width; it never holds the window wider.
  bars->Strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  bars->Bar->addWidget(bars->Strip);

  bars->TransportPanel = Panel(bars->Strip, "TransportPanel");
  bars->TimePanel = Panel(bars->Strip, "TimePanel");
  bars->SelectionPanel = Panel(bars->Strip, "SelectionPanel");
  bars->LevelsPanel = Panel(bars->Strip, "LevelsPanel");

  struct TButtonDef {
    const char* name;
    const char* picture;
    const char* caption;
  };
  const TButtonDef defs[] = {
      {"LKBMSpeedButton9", "transport_start_normal.bmp", "|<"},
      {"LKBMSpeedButton10", "transport_rewind_normal.bmp", "<<"},
      {"LKBMSpeedButton11", "transport_stop_normal.bmp", "Stop"},
      {"LKBMPlayButton", "transport_play_normal.bmp", "Play"},
      {"LKBMSpeedButton12", "transport_ffwd_normal.bmp", ">>"},
      {"LKBMSpeedButton13", "transport_end_normal.bmp", ">|"},
      {"LKBMRecordButton", "transport_record_normal.bmp", "Rec"},
      {"LKBMPunchButton", "transport_punchin_normal.bmp", "Punch"},
      {"LKBMMetronomeButton", "transport_metronome_normal.bmp", "Metro"},
      {"LKBMLoopButton", "transport_loop_normal.bmp", "Loop"},
  };
  for (const TButtonDef& d : defs) {
    auto* b = new TToolBarButton(QString::fromLatin1(d.name), bars->TransportPanel);
    b->SetPicture(ToolBarPicture(d.picture), QString::fromLatin1(d.caption));
    // The transport buttons show their hover picture under the mouse; the
    // switches pick theirs by the switch, from the language folder.
    const std::string normal = d.picture;
    const std::string hover = normal.substr(0, normal.rfind("_normal")) + "_hover.bmp";
    if (normal.starts_with("transport_record")) {
      // The record button lights its two parts (its split).
    } else if (normal.starts_with("transport_punchin")) {
      b->SetFaces([] {
        const bool on = Song.Switches && Song.Switches->PunchOn.load();
        return on ? std::pair<std::string, std::string>{"transport_punchin_enabled_normal.bmp",
                                                        "transport_punchin_enabled_hover.bmp"}
                  : std::pair<std::string, std::string>{"transport_punchin_normal.bmp", "transport_punchin_hover.bmp"};
      }, false);
    } else if (normal.starts_with("transport_loop")) {
      b->SetFaces([] {
        return Song.LoopButtonOn ? std::pair<std::string, std::string>{"transport_loop_enabled_normal.bmp",
                                                                  "transport_loop_enabled_hover.bmp"}
                            : std::pair<std::string, std::string>{"transport_loop_normal.bmp", "transport_loop_hover.bmp"};
      }, false);
    } else if (normal.starts_with("transport_metronome")) {
      b->SetFaces([] {
        const bool rec = MetroRec && MetroRec->OnRecord, play = MetroRec && MetroRec->OnPlay;
        const std::string variant = rec && play ? "_record-play-enabled" : rec ? "_record-enabled" : play ? "_play-enabled" : "";
        return std::pair<std::string, std::string>{"transport_metronome" + variant + "_normal.bmp",
                                                   "transport_metronome" + variant + "_hover.bmp"};
      }, false);
    } else {
      b->SetFaces([normal, hover] { return std::pair<std::string, std::string>{normal, hover}; }, true);
    }
    bars->TransportButtons.push_back(b);
  }
  auto find = [bars](const char* name) {
    return bars->TransportPanel->findChild<TToolBarButton*>(QString::fromLatin1(name));
  };
  bars->LKBMRecordButton = find("LKBMRecordButton");
  bars->LKBMPunchButton = find("LKBMPunchButton");
  bars->LKBMMetronomeButton = find("LKBMMetronomeButton");
  bars->LKBMLoopButton = find("LKBMLoopButton");
    const struct {
    const char* name;
    int id;
    const char* fallback;
  } switchLabels[] = {{"Label7", 5552, "Record"}, {"Label10", 5553, "Punch"}, {"Label11", 5555, "Metronome"},
                      {"Label12", 5556, "Loop"}};
  for (size_t i = 0; i < 4; ++i)
    bars->SwitchLabels[i] = Label(bars->TransportPanel, switchLabels[i].name,
                                  Caption(switchLabels[i].id, switchLabels[i].fallback));

  // Start, rewind, stop, play, fast forward, end.
  connect(find("LKBMSpeedButton9"), &QToolButton::clicked, this, [] {
    if (TransportClockRuns()) return;
    if (CtrlWithMarkers())
      JumpToMarker(false);
    else
      GoToTick(0);
  });
  // Rewind and fast forward repeat every 100 ms while held.
  for (const auto& [name, forward] : {std::pair{"LKBMSpeedButton10", false}, std::pair{"LKBMSpeedButton12", true}}) {
    TToolBarButton* b = find(name);
    b->setAutoRepeat(true);
    b->setAutoRepeatDelay(100);
    b->setAutoRepeatInterval(100);
    connect(b, &QToolButton::clicked, this, [this, forward] {
      if (TransportClockRuns() || !Song.TimeVars) return;
      if (forward && AltFHeld(this)) return;
      if (CtrlWithMarkers()) {
        JumpToMarker(forward);
        return;
      }
      const int32_t now = Song.TimeVars->CurrentTick.load();
      GoToTick(forward ? std::min(SongEndTick(), now + BeatTicks()) : std::max(0, now - BeatTicks()));
    });
  }
  connect(find("LKBMSpeedButton13"), &QToolButton::clicked, this, [this] {
    if (AltFHeld(this) || TransportClockRuns()) return;
    if (CtrlWithMarkers())
      JumpToMarker(true);
    else
      GoToTick(SongEndTick());
  });
  connect(find("LKBMSpeedButton11"), &QToolButton::clicked, this, [this] { StopButtonClick(); });
  connect(find("LKBMPlayButton"), &QToolButton::clicked, this, [this] { PlayButtonClick(); });

  // Record: the left 56 % records, the right part opens the record menu.
  PopupItemFor(this, "MenuRecord", "Record1");
  PopupItemFor(this, "MenuRecordFromStart", "RecordFromStart1");
  PopupItemFor(this, "MenuStepRecord", "StepRecordMIDI1");
  bars->RecordMenu = PopupOf(this, "RecordMenu",
                             {"Record1", "RecordFromStart1", "RecordAudio1", "RecordMIDIOnly1",
                              "RecordAudioandMIDI1", "StepRecordMIDI1", "RecordClickTrack",
                              "MenuAlwaysRecordAudioAndMidi"});
  // The menu ticks "Always record both audio and MIDI" by the option.
  connect(bars->RecordMenu, &QMenu::aboutToShow, this, [this] {
    if (QAction* a = MenuItem("MenuAlwaysRecordAudioAndMidi")) a->setChecked(MainOptions.GetBool(MainOpt::AlwaysRecordAudio));
  });
  TToolBarButton* record = bars->LKBMRecordButton;
  record->MakeSplit(bars->RecordMenu, 0.56, [record] { return record->width(); },
                    {"transport_record_normal.bmp", "transport_record_hover-left.bmp", "transport_record_hover-right.bmp"},
                    true);
  record->OnHoverChange = [bars](int zone) { bars->RecordButtonZone = static_cast<uint8_t>(zone); };
  record->OnLeave = [bars] { bars->RecordButtonZone = 0; };
  connect(record, &QToolButton::clicked, this, [this, bars, record] {
    // A click never changes what the button shows: it stays down exactly
    // while a take runs that the Mixer's record button did not start.
    const bool down = TransportClockRuns() && Song.Switches && Song.Switches->Recording.load() &&
                      !RecordMixerMovesOnly();
    record->ShowPressed(down);
    if (bars->RecordButtonZone == 2) return;
    if (TransportClockRuns()) {
      // The control surface's record light follows the button.
      if (down)
        TranzportRecordLedOn();
      else
        TranzportRecordLedOff();
      return;
    }
    RecordButtonClick();
  });

  bars->LKBMPunchButton->setMenu(PopupOf(this, "PunchPopup", {"Punchin1", "Punchinsettings1"}));
  PopupItemFor(this, "MenuMetronome", "MetronomeSettings1");
  bars->LKBMMetronomeButton->setMenu(PopupOf(this, "MetronomePopup", {"Recording1", "Playback1", "MetronomeSettings1"}));
  bars->LKBMLoopButton->setMenu(PopupOf(this, "LoopPopup", {"Loop1", "Loopsettings1"}));
  // Each pop-up ticks its switches when it opens; the faces follow when it closes.
  const auto tick = [this](const char* item, bool on) {
    if (QAction* a = MenuItem(item)) a->setChecked(on);
  };
  connect(bars->LKBMPunchButton->menu(), &QMenu::aboutToShow, this,
          [tick] { tick("Punchin1", Song.Switches && Song.Switches->PunchOn.load()); });
  connect(bars->LKBMMetronomeButton->menu(), &QMenu::aboutToShow, this, [tick] {
    tick("Recording1", MetroRec && MetroRec->OnRecord);
    tick("Playback1", MetroRec && MetroRec->OnPlay);
  });
  connect(bars->LKBMLoopButton->menu(), &QMenu::aboutToShow, this, [tick] { tick("Loop1", Song.LoopButtonOn); });
  for (TToolBarButton* b : {bars->LKBMPunchButton, bars->LKBMMetronomeButton, bars->LKBMLoopButton})
    connect(b->menu(), &QMenu::aboutToHide, bars, [bars] { bars->RefreshSwitchPictures(); });
  bars->RefreshSwitchPictures();

  // Time: the now display, the position slider, the big clock.
  bars->NewNowPanel = Label(bars->TimePanel, "NewNowPanel", "1:01:000");
  bars->NewNowPanel->setAlignment(Qt::AlignCenter);
  bars->NewNowPanel->installEventFilter(new TNowDoubleClick(bars->NewNowPanel));
  auto* slider = new TPositionSlider(bars, bars->TimePanel);
  slider->setObjectName("LKBMTimeSLider");
  slider->SetMax(30000);
  slider->SetVal(0);
  slider->SetThumbImageList(&PanThumbFrames());
  slider->SetGrooveBackground(true);
  bars->LKBMTimeSLider = slider;
  auto* clock = new TToolBarButton("LKBMSpeedButton8", bars->TimePanel);
  clock->SetPicture(ToolBarPicture("time_big-clock_normal.bmp"), tr("Clock"));
  clock->SetFaces([] { return std::pair<std::string, std::string>{"time_big-clock_normal.bmp", "time_big-clock_hover.bmp"}; },
                  false);
  if (QAction* a = findChild<QAction*>("MenuShowBigClock"))
    connect(clock, &QToolButton::clicked, this, [a] {
      if (a->isEnabled()) a->trigger();
    });

  // Selection.
  Label(bars->SelectionPanel, "Label14", Caption(866, "From"))->setGeometry(4, 6, 44, 18);
  Label(bars->SelectionPanel, "Label15", Caption(867, "Thru"))->setGeometry(4, 32, 44, 18);
  bars->NewFromPanel = Label(bars->SelectionPanel, "NewFromPanel", "1:01:000");
  bars->NewThruPanel = Label(bars->SelectionPanel, "NewThruPanel", "1:01:000");

  // Levels: the meters' room, the master volume and the audio settings.
  bars->Label17 = Label(bars->LevelsPanel, "Label17", QString());
  bars->Label18 = Label(bars->LevelsPanel, "Label18", QString());
  bars->Image26 = Label(bars->LevelsPanel, "Image26", tr("Master Volume"));
  auto* volume = new TLkbmBmpSlider(bars->LevelsPanel);
  volume->setObjectName("MasterVolumeSlider");
  volume->SetMax(127);
  volume->SetVal(127);
  volume->SetThumbImageList(&PanThumbFrames());
  volume->SetGrooveBackground(true);
  bars->MasterVolumeSlider = volume;
  volume->OnValueChanged = [this, volume](QWidget*) {
    // Only once the mixer exists: it holds the master volume.
    auto* mixer = dynamic_cast<TNewMixerForm*>(StandingWindow(TStandingWindow::Mixer));
    if (!mixer || !Song.Switches) return;
    const auto v = static_cast<uint8_t>(std::clamp(volume->Val(), 0, 127));
    MixOut.MixerMasterSettings.MasterVolume = v;
    Song.Switches->MasterVolume = v;
    SendMasterVolume(v);
    if (SeqAnyAudioTrackHasData() && !CanFollowAudio()) StartAudioLatencyWait();
    mixer->AllVolLkbmBmpSlider->SetVal(v);
    // The mixer lets playback follow the new level, as after its own slider.
    if (mixer->OkayToRestart && MixerHandle != NullWindow)
      PostMessage(MixerHandle, WM_USER + 8, static_cast<WPARAM>(-1), 0);
  };
  if (Song.Switches) volume->SetVal(std::min<int>(127, Song.Switches->MasterVolume.load()));
  bars->LKBMSpeedButton14 = new TToolBarButton("LKBMSpeedButton14", bars->LevelsPanel);
  bars->LKBMSpeedButton14->SetPicture(ToolBarPicture("levels_audiosettings_normal.bmp"), tr("Audio"));
  bars->LKBMSpeedButton14->SetFaces(
      [] { return std::pair<std::string, std::string>{"levels_audiosettings_normal.bmp", "levels_audiosettings_hover.bmp"}; },
      false);
  bars->LKBMSpeedButton14->setMenu(PopupOf(this, "AudioSettingsPopup",
                                           {"AudioPreferences1", "VolumeMixer1", "PlaybackDevices2", "RecordingDevices2"}));
}

// Hints of the tool bars from the catalogue: '^' through the hint loader, '~'
// with the first '&' removed, the rest wrapped at 60 columns.
void TMainForm::ApplyToolBarHints() {
  struct THint {
    const char* name;
    int id;
    char mark;
  };
  static const THint kHints[] = {
      {"LMDSpeedButton2", 5887, '^'},   {"LMDSpeedButton11", 5515, '^'}, {"LMDSpeedButton41", 5297, 0},
      {"LMDSpeedButton37", 5298, 0},    {"MasterVolumeSlider", 5131, '^'}, {"LMDEdit1", 3220, 0},
      {"LMDSpeedButton48", 5531, 0},    {"LKBMSpeedButton6", 5532, 0},   {"LKBMPlayButton", 1277, '~'},
      {"LKBMSpeedButton10", 1278, '~'}, {"LKBMSpeedButton12", 1279, '~'}, {"LKBMSpeedButton11", 1280, '~'},
      {"LMDSpeedButton12", 5525, 0},    {"LMDSpeedButton14", 5526, 0},   {"LMDSpeedButton42", 5527, 0},
      {"LMDSpeedButton43", 5528, 0},    {"LMDSpeedButton44", 5529, 0},   {"LMDSpeedButton45", 5530, 0},
      {"LMDSpeedButton54", 5533, 0},    {"LMDSpeedButton36", 5534, 0},   {"LMDSpeedButton38", 5535, 0},
      {"LMDSpeedButton55", 5536, 0},    {"LMDSpeedButton56", 5537, 0},   {"LKBMSpeedButton9", 5538, 0},
      {"LKBMSpeedButton13", 5539, 0},   {"LKBMRecordButton", 5540, 0},   {"LKBMPunchButton", 5541, 0},
      {"LKBMMetronomeButton", 5542, 0}, {"LKBMLoopButton", 5543, 0},     {"LKBMSpeedButton14", 5544, 0},
      {"LMDSpeedButton63", 4628, 0},    {"LKBMSpeedButton8", 4628, 0},   {"LMDEdit2", 3221, 0},
      {"LMDSpeedButton7", 4602, 0},     {"LMDSpeedButton8", 5523, 0},    {"LMDSpeedButton9", 4604, 0},
      {"LMDSpeedButton10", 5524, 0},    {"LMDSpeedButton16", 4606, 0},   {"LMDSpeedButton15", 4607, 0},
      {"LMDSpeedButton17", 4608, 0},    {"LMDSpeedButton13", 4609, 0},   {"LMDSpeedButton30", 4611, 0},
      {"LMDSpeedButton57", 1806, 0},    {"LMDSpeedButton60", 1807, 0},   {"LMDSpeedButton61", 3308, 0},
      {"LMDSpeedButton22", 4624, '^'},  {"TempoPercentButton", 5889, '^'}, {"TransposeButton", 5890, '^'},
      {"LMDSpeedButton18", 4614, 0},    {"LMDSpeedButton40", 4615, 0},   {"LMDSpeedButton29", 4625, 0},
      {"LMDSpeedButton1", 5888, 0},     {"LMDSpeedButton19", 4616, 0},   {"LMDSpeedButton21", 4618, 0},
      {"LKBMSpeedButton7", 4619, 0},    {"LMDSpeedButton34", 4622, 0},   {"LMDSpeedButton25", 4623, 0},
      {"LMDSpeedButton20", 4617, 0},    {"LMDSpeedButton23", 4620, 0},   {"LMDSpeedButton28", 4621, 0},
      {"LMDSpeedButton24", 4626, 0},    {"LMDSpeedButton27", 4627, 0},   {"LMDSpeedButton35", 2130, 0},
      {"LKBMTimeSLider", 2131, 0},      {"LMDSpeedButton33", 1773, 0},   {"LMDSpeedButton62", 1774, 0},
      {"LMDSpeedButton32", 1775, 0},    {"LMDSpeedButton52", 2238, 0},   {"LMDSpeedButton50", 2344, 0},
      {"LMDSpeedButton31", 2345, 0},    {"LKBMSpeedButton4", 2134, 0},   {"LKBMSpeedButton5", 2135, 0},
      {"NewFromPanel", 2137, 0},        {"NewThruPanel", 2138, 0},       {"NewNowPanel", 2140, 0},
      {"LMDSpeedButton64", 2836, 0},    {"LMDSpeedButton51", 3173, 0},   {"LMDSpeedButton53", 3177, 0},
      {"LMDSpeedButton26", 3178, 0},    {"CPUPanel2", 3179, 0},          {"LMDSpeedButton58", 4629, '^'},
      {"LMDSpeedButton39", 4184, 0},    {"TempoButton", 4634, 0},        {"SpinButton1", 4634, 0},
      {"KeyButton", 4633, 0},           {"MeterButton", 4632, 0},        {"MeasureOffsetButton", 3225, 0},
      {"Label9", 3225, 0},              {"SongChorusBeginButton", 3223, 0}, {"SongChorusEndButton", 3224, 0},
      {"HorzVUMeterFrame1", 5376, 0},   {"HorzVUMeterFrame2", 5475, 0},  {"VivobeatsButton", 3359, 0},
  };
  for (const THint& h : kHints) {
    if (!MessageIdHeld(static_cast<uint16_t>(h.id))) continue;  // the designed hint stays
    std::string text;
    if (h.mark == '^') {
      text = PSHint(h.id);
    } else {
      text = PS(h.id);
      if (h.mark == '~') {
        const size_t amp = text.find('&');
        if (amp != std::string::npos) text.erase(amp, 1);
      }
      text = WrapHintText(text, 60, LanguageCode);
    }
    // The name is looked up among the form's widgets (the tool bars' and
    // the position row's); several may carry it where the groups repeat one.
    for (QWidget* w : findChildren<QWidget*>(QString::fromLatin1(h.name)))
      if (IsMainWindowControl(w, this)) w->setToolTip(QString::fromStdString(text));
  }
  // The Vivobeats button's caption is its hint's text, in the interface's language.
  if (auto* vivobeats = findChild<TToolBarButton*>(QStringLiteral("VivobeatsButton")))
    vivobeats->SetPicture(std::string(), QString::fromStdString(PS(3359)));
  // The song panel's captions (labels and that button) may have changed width.
  LaySongPanel();
}

}  // namespace vx
