// The main window's keyboard strip: the notes the engine plays or receives
// light its keys (handed over by the notification drain), Play clears it, and
// a click on a key sounds that note on the current MIDI track.
#include <QPointer>
#include <QToolBar>

#include "core/shared_globals.h"
#include "core/window_handles.h"
#include "engine/vxseq32.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_piano.h"
#include "mixer/ui/controls/piano_control.h"
#include "notation/engine/notation_settings.h"
#include "platform/messages.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/settings_hooks.h"
#include "settings/transport.h"

namespace vx {

int32_t PianoClickNote = -1;

namespace {

QPointer<TPIANO> g_keyboard;
void (*g_clearOtherPianos)() = nullptr;
EvRec g_clickedNote{};
bool g_clickSounding = false;

bool IsNoteOnOrOff(uint8_t status) { return status >= 0x80 && status <= 0x9F; }

// The track whose notes a click plays: the current track when it is a MIDI
// track, else the first MIDI track.
int ClickTrack() {
  if (!TrackVars) return 1;
  const int current = TrackVars->CurrentTrack;
  if (current >= 1 && current <= 48 && TrackVars->TrackType[current] <= 1) return current;
  for (int t = 1; t <= 48; ++t)
    if (TrackVars->TrackType[t] <= 1) return t;
  return 1;
}

void SendClicked() {
  ForegroundSendMidiEvent(&g_clickedNote, false, ClickTrack(), MainOptions.GetByte(MainOpt::AudioDriver) == 1 ? 2 : 1);
}

}  // namespace

void ShowKeyboardNote(int32_t track, uint8_t status, uint8_t note, uint8_t velocity) {
  TPIANO* piano = g_keyboard;
  if (!piano || !PianoVisible || !TrackVars || !IsNoteOnOrOff(status) || note > 127) return;
  const int t = track & 0xFF;
  if (status < 0x90) velocity = 0;
  const int channel = t >= 1 && t <= 96 && TrackVars->Channel[t] != 0 && !HandSplitting ? TrackVars->Channel[t]
                                                                                          : (status & 0x0F) + 1;
  bool shown;
  if (PianoDisplayMode == 1) {
    shown = channel != DrumChannel;
  } else {
    const int current = TrackVars->CurrentTrack;
    const bool currentIsMidi = current >= 1 && current <= 48 && TrackVars->TrackType[current] <= 1;
    shown = t == current || (!currentIsMidi && PianoClickNote == note && (t == ClickTrack() || t == current));
  }
  if (!shown) return;
  if (velocity == 0 && PianoClickNote == note) PianoClickNote = -1;
  piano->CurrentColor = Qt::blue;
  piano->DrawANote(note, velocity);
}

void TMainForm::BuildPianoKeyboard() {
  // The strip has a tool-bar row of its own under the others.
  PianoBar = new QToolBar(tr("Piano"), this);
  PianoBar->setObjectName("PianoToolBar");
  PianoBar->setMovable(false);
  PianoBar->setFloatable(false);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, PianoBar);
  PIANO1 = new TPIANO(PianoBar);
  PIANO1->setObjectName("PIANO1");
  PIANO1->SetWidth(686);
  PianoBar->addWidget(PIANO1);
  PianoBar->setVisible(PianoVisible != 0);
  g_keyboard = PIANO1;
  EngineNotifyHooks.KeyboardNote = &ShowKeyboardNote;
  // Play clears every keyboard: the other windows' first, then this one.
  if (SettingsHooks.ClearPianoNotes != &ClearMainKeyboard) g_clearOtherPianos = SettingsHooks.ClearPianoNotes;
  SettingsHooks.ClearPianoNotes = &ClearMainKeyboard;
  PIANO1->OnMouseDown = [] {
    TPIANO* piano = g_keyboard;
    if (!piano || piano->LastNoteClicked == 0 || !TrackVars) return;
    const int t = ClickTrack();
    const uint8_t c = TrackVars->Channel[t];
    g_clickedNote = EvRec{};
    g_clickedNote.EventType = static_cast<uint8_t>(c >= 1 && c <= 16 ? 0x90 + c - 1 : 0x90);
    g_clickedNote.ByteB = piano->LastNoteClicked;
    g_clickedNote.ByteC = 127;
    SendClicked();
    g_clickSounding = true;
    if (!(Switches && Switches->ClockRunning.load()) && MainWindowHandle != NullWindow)
      PostMessage(MainWindowHandle, WM_USER + 102, piano->LastNoteClicked, 0);
    PianoClickNote = piano->LastNoteClicked;
  };
  PIANO1->OnMouseUp = [] {
    if (!g_clickSounding) return;
    g_clickedNote.ByteC = 0;
    SendClicked();
    g_clickSounding = false;
  };
}

void ClearMainKeyboard() {
  if (g_clearOtherPianos) g_clearOtherPianos();
  if (TPIANO* piano = g_keyboard) piano->ClearNotes();
}

}  // namespace vx
