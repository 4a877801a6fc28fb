// The main window's keyboard strip: the notes the engine plays or receives
// light its keys (handed over by the notification drain), Play clears it, and
// a click on a key sounds that note on the current MIDI track.
#include <QPointer>
#include <QAction>
#include <QGuiApplication>
#include <algorithm>
#include <QHBoxLayout>
#include <QToolBar>

#include "song/shared_globals.h"
#include "core/ui/controls/piano_control.h"
#include "core/window_handles.h"
#include "engine/vxseq32.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/main_form_piano.h"
#include "notation/engine/notation_settings.h"
#include "platform/messages.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "transport/transport.h"
#include "settings/song_settings.h"
#include "views/performance/big_piano_keys.h"
#include "views/performance/ui/big_piano_window.h"
#include "views/performance/ui/big_sizeable_piano.h"
#include "views/performance/ui/live_window.h"
#include "views/performance/ui/piano_settings_dialog.h"

namespace vx {

int32_t PianoClickNote = -1;

namespace {

QPointer<TPIANO> g_keyboard;
QPointer<TBigSizeablePiano> g_bigKeyboard;
// The range the main keyboard was last given, for the keyboard in g_keyboard.
TSmallKeyboardRange g_keyboardRange;
EvRec g_clickedNote{};
bool g_clickSounding = false;
// A key pressed while the conductor window takes the notes (-1: none).
int g_conductorClick = -1;

bool IsNoteOnOrOff(uint8_t status) { return status >= 0x80 && status <= 0x9F; }

// The track whose notes a click plays: the current track when it is a MIDI
// track, else the first MIDI track.
int PianoClickTrack() {
  if (!Song.TrackVars) return 1;
  const int current = Song.TrackVars->CurrentTrack;
  if (current >= 1 && current <= 48 && Song.TrackVars->TrackType[current] <= 1) return current;
  for (int t = 1; t <= 48; ++t)
    if (Song.TrackVars->TrackType[t] <= 1) return t;
  return 1;
}

void SendClicked() {
  ForegroundSendMidiEvent(&g_clickedNote, false, PianoClickTrack(), MainOptions.GetByte(MainOpt::AudioDriver) == 1 ? 2 : 1);
}

// A key pressed with the mouse on either keyboard sounds on the click track
// (and, while stopped, asks the main window to enter it); its release ends it.
void PressKeyboardNote(uint8_t note) {
  if (note == 0 || !Song.TrackVars) return;
  // While stopped the notation windows are offered the key, whoever sounds it.
  if (!(Song.Switches && Song.Switches->ClockRunning.load()) && MainWindowHandle != NullWindow)
    PostMessage(MainWindowHandle, WM_USER + 102, note, 0);
  // In debug mode Ctrl+Shift hands the key to the remote-control request instead of playing it.
  const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
  if (DebugMode && (QGuiApplication::keyboardModifiers() & both) == both) {
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 262, 11, note);
    return;
  }
  // With MIDI control on, the conductor window takes the key instead of the track.
  if (TLiveWindow* w = TLiveWindow::Instance;
      w && SongSettings.GetByte(kConductorWindowCreated) && MainOptions.GetBool(LiveOpt::MidiControl)) {
    g_conductorClick = note;
    w->MIDIKeyPressed(note, 127);
    return;
  }
  const int t = PianoClickTrack();
  const uint8_t c = Song.TrackVars->Channel[t];
  g_clickedNote = EvRec{};
  g_clickedNote.EventType = static_cast<uint8_t>(c >= 1 && c <= 16 ? 0x90 + c - 1 : 0x90);
  g_clickedNote.ByteB = note;
  g_clickedNote.ByteC = 127;
  SendClicked();
  g_clickSounding = true;
  PianoClickNote = note;
}

void ReleaseKeyboardNote() {
  if (g_conductorClick >= 0) {
    if (TLiveWindow* w = TLiveWindow::Instance) w->MIDIKeyPressed(g_conductorClick, 0);
    g_conductorClick = -1;
    return;
  }
  if (!g_clickSounding) return;
  g_clickedNote.ByteC = 0;
  SendClicked();
  g_clickSounding = false;
}

// The tool-bar row takes the keyboard's new size at once.
void RelayoutKeyboard(QWidget* keyboard) {
  QWidget* holder = keyboard ? keyboard->parentWidget() : nullptr;
  if (!holder) return;
  if (holder->layout()) holder->layout()->invalidate();
  holder->updateGeometry();
  holder->adjustSize();
  if (QWidget* bar = holder->parentWidget()) {
    if (bar->layout()) bar->layout()->invalidate();
    bar->updateGeometry();
  }
}

// The keyboard shown is the sizeable one, small or big as the options ask;
// the older strip stays hidden (it still follows the notes).
void ShowChosenKeyboard() {
  if (TBigSizeablePiano* b = g_bigKeyboard) {
    if (TBigSizeablePiano::Small()) b->setFixedHeight(40);
    b->InitBigPiano();
    b->updateGeometry();
    b->setVisible(true);
  }
  if (TPIANO* p = g_keyboard) p->setVisible(false);
  RelayoutKeyboard(g_bigKeyboard);
}

}  // namespace

void ShowKeyboardNote(int32_t track, uint8_t status, uint8_t note, uint8_t velocity) {
  if (!Song.TrackVars || !IsNoteOnOrOff(status) || note > 127) return;
  const int t = track & 0xFF;
  if (status < 0x90) velocity = 0;
  const int channel = t >= 1 && t <= 96 && Song.TrackVars->Channel[t] != 0 && !HandSplitting ? Song.TrackVars->Channel[t]
                                                                                          : (status & 0x0F) + 1;
  // The big piano window shows its own track, whatever the strip shows.
  BigPianoKeyboardNote(t, channel, note, velocity);
  TPIANO* piano = g_keyboard;
  if (!piano || !Ini.PianoVisible) return;
  bool shown;
  if (Ini.PianoDisplayMode == 1) {
    shown = channel != Ini.DrumChannel;
  } else {
    const int current = Song.TrackVars->CurrentTrack;
    const bool currentIsMidi = current >= 1 && current <= 48 && Song.TrackVars->TrackType[current] <= 1;
    shown = t == current || (!currentIsMidi && PianoClickNote == note && (t == PianoClickTrack() || t == current));
  }
  if (!shown) return;
  if (velocity == 0 && PianoClickNote == note) PianoClickNote = -1;
  // The wave track's notes in brown, the left hand of a hand split (channel 8) in red.
  const QColor colour = t >= 1 && t == WaveTrack             ? QColor(128, 64, 0)
                        : HandSplitting != 0 && channel == 8 ? QColor(Qt::red)
                                                             : QColor(Qt::blue);
  piano->CurrentColor = colour;
  piano->DrawANote(note, velocity);
  if (TBigSizeablePiano* big = g_bigKeyboard) {
    big->CurrentColor = colour;
    big->DrawABigPianoNote(0x80, channel, note, velocity, t);
  }
}

void TMainForm::BuildPianoKeyboard() {
  // The strip has a tool-bar row of its own under the others.
  PianoBar = new QToolBar(tr("Piano"), this);
  PianoBar->setObjectName("PianoToolBar");
  PianoBar->setMovable(false);
  PianoBar->setFloatable(false);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, PianoBar);
  // One holder on the row: the sizeable keyboard. The older strip stays
  // hidden beside it, out of the row.
  auto* holder = new QWidget(PianoBar);
  holder->setObjectName("PianoHolder");
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  PIANO1 = new TPIANO(holder);
  PIANO1->setObjectName("PIANO1");
  PIANO1->SetWidth(686);
  PIANO1->hide();
  PianoBar->setVisible(Ini.PianoVisible != 0);
  g_keyboard = PIANO1;
  g_keyboardRange = {};  // a new keyboard has not been given a range yet
  PIANO1->OnMouseDown = [] {
    if (TPIANO* piano = g_keyboard) PressKeyboardNote(piano->LastNoteClicked);
  };
  PIANO1->OnMouseUp = [] { ReleaseKeyboardNote(); };
  BigSizeablePiano1 = new TBigSizeablePiano(holder);
  g_bigKeyboard = BigSizeablePiano1;
  BigSizeablePiano1->setFixedHeight(BigSizeablePiano1->height());
  row->addWidget(BigSizeablePiano1);
  BigSizeablePiano1->PlayNote = [](int note, bool on) {
    if (on) PressKeyboardNote(static_cast<uint8_t>(note));
    else ReleaseKeyboardNote();
  };
  BigSizeablePiano1->ModeChanged = [] { ShowChosenKeyboard(); };
  BigSizeablePiano1->DragEnded = [this] { MenuArrangeIconsClick(); };
  ShowChosenKeyboard();
  PianoBar->addWidget(holder);
}

void ApplyPianoOptions() {
  if (PianoStartupHeight == 0 && MainFormWidget()) PianoStartupHeight = MainFormWidget()->height();
  if (TBigSizeablePiano* big = g_bigKeyboard) {
    const int h = MainOptions.GetInt32(PianoOpt::PianoHeight);
    big->SetOctaves(MainOptions.GetByte(PianoOpt::PianoOctaves));
    big->SetHeight(std::clamp(h > 0 ? h : 40, 25, std::max(MaxPianoHeight(), 25)));
  }
  ShowChosenKeyboard();
}

void PossiblyRecalcBigPianoLowestNote(int clientWidth, int windowWidth) {
  TSmallKeyboardRange& range = g_keyboardRange;
  TPIANO* piano = g_keyboard;
  if (!piano || !RecalcSmallKeyboardRange(clientWidth, windowWidth, range)) return;
  piano->LowestPianoNote = static_cast<uint8_t>(range.Lowest);
  piano->SetWidth(range.Octaves * TPIANO::OctavePicture().width());
  // The small keyboard's range and left margin follow the same widths.
  if (TBigSizeablePiano* big = g_bigKeyboard; big && big->SetMiniRange(range.Lowest, range.Octaves, range.MarginLeft))
    RelayoutKeyboard(big);
}

void ClearMainKeyboard() {
  if (TPIANO* piano = g_keyboard) piano->ClearNotes();
  if (TBigSizeablePiano* big = g_bigKeyboard) big->ClearBigPianoNotes();
  if (TBigPianoWindow* w = TBigPianoWindow::Instance) w->ClearBigPianoNotes(true);
}

void KeyboardNoticed(const TSongNotice& n) {
  if (n.Kind == kNoticeKeyboardNote)
    ShowKeyboardNote(n.A, static_cast<uint8_t>(n.B), static_cast<uint8_t>(n.C), static_cast<uint8_t>(n.D));
}

}  // namespace vx
