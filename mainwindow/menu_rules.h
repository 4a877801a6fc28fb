#pragma once
// The main menu's rules as plain logic: which items are enabled while the
// song plays or stops and what Paste follows, which key each item carries
// (a key shared by two items goes to the first in menu order), the tap-tempo
// arithmetic, the tempo caption, and the names of exported files.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vx {

// ---- Enabling ---------------------------------------------------------------

struct TMenuEnableState {
  bool Playing = false;
  bool UndoAvailable = false;
  bool RedoAvailable = false;
  bool CommentsActive = false;         // the comments window is the active child
  bool EventClipboardHasEvents = false;
  bool ChordClipboardHasData = false;
  bool MarkerClipboardHasData = false;
  bool TempoClipboardHasData = false;
  bool SystemClipboardHasSMF = false;  // the desktop clipboard offers a MIDI file
};

struct TMenuItemState {
  std::string Name;
  bool Enabled;
};

// The items MenuEnable sets for the playing state (playing = s.Playing).
std::vector<TMenuItemState> MenuEnableStates(const TMenuEnableState& s);
// The items EnablePaste sets; `enabled` is the new Paste state.
std::vector<TMenuItemState> EnablePasteStates(bool enabled, const TMenuEnableState& s);
// The Paste state of the song-editing mode: stopped and something to paste.
bool PasteAvailable(const TMenuEnableState& s);

// The items the text-editing and song-editing modes switch on and off.
extern const char* const kSongOnlyEditItems[];
extern const int kSongOnlyEditItemCount;

// ---- Keys -------------------------------------------------------------------

struct TMenuKeyRow {
  const char* Name;
  const char* Key;  // portable key text ("Ctrl+Shift+F8", "Num+0")
};
// The items' keys before any accelerator switching, in menu order.
extern const TMenuKeyRow kDesignMenuKeys[];
extern const int kDesignMenuKeyCount;
// The single-key items of the hidden Shortcuts menu with the keys they carry
// while accelerators are on.
extern const TMenuKeyRow kAcceleratorKeys[];
extern const int kAcceleratorKeyCount;

// The key of every listed item that exists: `itemsInMenuOrder` names the
// existing items in menu order. Accelerators on gives the table's keys (and
// MenuPlay none); off clears the table's items, MenuPlay and
// RecordWaveFileShortcut. A key two items carry goes to the first; the other
// gets "" (as does every item of the tables without a key).
std::map<std::string, std::string> AssignMenuKeys(const std::vector<std::string>& itemsInMenuOrder,
                                                  bool acceleratorsOn);

// ---- Window menu --------------------------------------------------------------

// The standing window (index into `windowNames`, which holds the nine window
// names of the Ctrl+1..Ctrl+9 keys in key order) that a Window-menu caption
// names, -1 for none. Accelerator marks are ignored and the longest name
// wins, so "Classic Tracks View" is the track sheet, not "Tracks".
int StandingWindowInCaption(const std::string& caption, const std::vector<std::string>& windowNames);
// The caption with the window's key hint (" (Ctrl-n)", window 0 = Ctrl-1)
// appended unless it already holds it.
std::string CaptionWithWindowKey(const std::string& caption, int window);

// ---- Tempo ------------------------------------------------------------------

constexpr double kMinTempo = 8.0;
constexpr double kMaxTempo = 2000.0;

// The tap-tempo series (lives as long as the program).
struct TTapTempoState {
  int32_t TapLastTime = -1;  // ms of the last tap, -1 none pending
  int32_t TapCount = 0;
  int32_t TapTempos[3] = {0, 0, 0};
};
// One tap at `timeMs` in a meter of `numerator` beats: the tempo (8..2000)
// when this tap completes a series, else 0.
int32_t TapTempo(TTapTempoState& state, uint32_t timeMs, int32_t numerator);

// The tempo button's caption: an integer from 1000 BPM, else three decimals
// cut to six characters ("120.00", "95.500").
std::string TempoButtonCaption(double bpm);
// The tempo after a spin or key step, limited to 8..2000.
double StepTempo(double bpm, double step);

// ---- From/Thru --------------------------------------------------------------

// Thru = Now: the end of the bar when the bars window has the focus and the
// tick lies on a bar start, else the tick itself.
int32_t ThruNowTick(int32_t tick, int32_t meterStartTick, int32_t ticksPerBar, bool barsWindowFocused);

// ---- Names ------------------------------------------------------------------

// The key name of a key signature (sharps positive): "C", "G", ... "C# ", "Cb".
std::string KeyNameOf(int32_t keySig);

// The song's name without its last extension ("" for an untitled song).
std::string SongStemOf(const std::string& songFile);
// The export folder inside `parent` (with a trailing '/'): "<stem> <suffix>",
// the stem `untitled` when empty, with " (n)" added while `exists` says the
// name is taken. The result has a trailing '/'.
std::string ExportFolderFor(const std::string& parent, const std::string& stem, const std::string& untitled,
                            const std::string& suffix, const std::function<bool(const std::string&)>& exists);
// A track's file in the export folder: "<n> - <name>.MID" (".", ":" and "\"
// of the name become blanks; an empty name is `untitledTrack`).
std::string TrackExportFileName(const std::string& folder, int32_t track, const std::string& trackName,
                                const std::string& untitledTrack, bool wave);

}  // namespace vx
