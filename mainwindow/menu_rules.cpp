/*
 * Works out what the menus, tempo controls, export commands and window captions should show or
 * use, without touching a window itself. Callers pass in plain state and get back values to apply:
 * name and flag pairs for enabling, a name-to-key map for shortcuts, ticks, tempos or finished
 * strings. Nothing is remembered between calls; the tap tempo's progress lives in the struct its
 * caller hands in again with each tap. The item names in the tables are the link to the real
 * menus.
 */
#include "mainwindow/menu_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "core/file_paths.h"

namespace vx {

namespace {

// Edit items that run only while stopped (MenuEnable's edit group).
const char* const kEditItems[] = {"MenuQuantize", "MenuReplace", "MenuPitchTranspose", "MenuFill",
                                  "MenuLength", "MenuSlide", "MenuRechannel", "MenuChangeVelocities",
                                  "MenuVelocityDynamics", "MenuResolution", "MenuSyncSource", "MenuRandomize",
                                  "MenuFillTrackWithDP", "MenuExtract", "MenuEliminateNoteOverlap"};

// Commands that must not run during playback.
const char* const kStoppedOnlyItems[] = {
    "MenuRechannelAllTracks", "MenuRemaptoKAR", "MenuPlayFromStart", "MenuPlay", "MenuRecord",
    "MenuRecordFromStart", "MenuStepRecord", "MenuGotoTime", "MenuGoToMarker", "MenuDuplicate", "MenuErase",
    "MenuEraseDataOnly", "MenuMerge", "MenuConvertGuitarTracks", "MenuHandSplit", "MenuInsertBlankTrack",
    "MenuRemoveTrack", "MenuSwapTracks", "MenuSaveTracktoFile", "MenuCopyLyrics", "MenuAlignToClickTrack",
    "MenuPatchNames", "MenuRemapDrumsPatches", "MenuMeter", "MenuMetronome", "MenuMIDIOut", "MenuMIDIThru",
    "MenuPunchIn", "MenuSMPTE", "MenuEndlessLoop", "MenuRecordFilter", "MenuImportWave", "MenuAudioSettings",
    "MenuAudioEffects", "MenuExporttoWaveFile", "MenuMultiWaveFilePlayer", "MenuTestAudioPerformance",
    "MenuMergeWave", "MenuMergeAudioTrackstoCompressedFile", "MenuConsolidateAudioRegion"};

// File items that run only while stopped; F1..F5 are the recent files.
const char* const kFileItems[] = {"MenuOpen",      "MenuMIDIDevices", "MenuNew", "MenuOpenNextFile",
                                  "MenuOpenPreviousFile", "MenuLoadScrap", "MenuSaveScrap", "F1",
                                  "F2",            "F3",              "F4",      "F5"};

bool OwnClipboardsEmpty(const TMenuEnableState& s) {
  return !s.EventClipboardHasEvents && !s.ChordClipboardHasData && !s.MarkerClipboardHasData &&
         !s.TempoClipboardHasData;
}

}  // namespace

const char* const kSongOnlyEditItems[] = {
    "MenuQuantize", "MenuOneTrackPaste", "MenuSlide",        "MenuPitchTranspose", "MenuFill",
    "MenuReplace",  "MenuLength",        "MenuRechannel",    "MenuEliminateNoteOverlap", "MenuExtract",
    "MenuChangeVelocities", "MenuVelocityDynamics", "MenuFillTrackWithDP", "MenuRandomize"};
// Taken from the table itself, so a row added above needs no change here.
const int kSongOnlyEditItemCount = static_cast<int>(sizeof(kSongOnlyEditItems) / sizeof(kSongOnlyEditItems[0]));

// Either source is enough: the program's own events or a MIDI file on the system clipboard.
bool PasteAvailable(const TMenuEnableState& s) {
  return !s.Playing && (s.EventClipboardHasEvents || s.SystemClipboardHasSMF);
}

std::vector<TMenuItemState> MenuEnableStates(const TMenuEnableState& s) {
  const bool on = !s.Playing;
  std::vector<TMenuItemState> out;
  for (const char* n : kFileItems) out.push_back({n, on});
  // The system clipboard's song is offered only while the event and chord clipboards are both
  // empty.
  out.push_back({"MenuOpenFromClipBoard",
                 on && s.SystemClipboardHasSMF && !s.EventClipboardHasEvents && !s.ChordClipboardHasData});
  // With CommentsActive set, undo, redo, paste, cut, copy and delete are left out of the list, not
  // reported as disabled, so this result says nothing about their state.
  if (!s.CommentsActive) {
    out.push_back({"MenuUndo", on && s.UndoAvailable});
    out.push_back({"MenuRedo", on && s.RedoAvailable});
    out.push_back({"MenuPaste", PasteAvailable(s)});
    out.push_back({"MenuOneTrackPaste", PasteAvailable(s)});
    for (const char* n : {"MenuCut", "MenuCopy", "MenuDelete"}) out.push_back({n, on});
  }
  for (const char* n : kEditItems) out.push_back({n, on});
  for (const char* n : kStoppedOnlyItems) out.push_back({n, on});
  return out;
}

std::vector<TMenuItemState> EnablePasteStates(bool enabled, const TMenuEnableState& s) {
  std::vector<TMenuItemState> out;
  // An enable request during playback yields an empty list and so changes nothing; a disable
  // request still goes through while playing.
  if (enabled && s.Playing) return out;
  if (!s.CommentsActive) {
    out.push_back({"MenuPaste", enabled});
    out.push_back({"MenuOneTrackPaste", enabled});
  }
  // Reported even with CommentsActive set, unlike the two paste items above.
  out.push_back({"MenuOpenFromClipBoard", enabled && OwnClipboardsEmpty(s)});
  return out;
}

// ---- Keys -------------------------------------------------------------------

const TMenuKeyRow kDesignMenuKeys[] = {
    {"MenuOpen", "F3"},
    {"MenuOpenPreviousFile", "Ctrl+Shift+F8"},
    {"MenuOpenNextFile", "Shift+F8"},
    {"MenuMultiWaveFilePlayer", "Shift+F3"},
    {"MenuSave", "F4"},
    {"MenuLoadWindowSetup", "Shift+F3"},
    {"MenuSaveWindowSetup", "Shift+F4"},
    {"MenuExit", "Alt+F4"},
    {"MenuUndo", "Ctrl+Z"},
    {"MenuRedo", "Ctrl+Shift+Z"},
    {"MenuCut", "Ctrl+X"},
    {"MenuCopy", "Ctrl+C"},
    {"MenuPaste", "Ctrl+V"},
    {"MenuPanic", "F9"},
    {"MenuRunDLLorEXE", "F11"},
    {"MenuSelectDLLorEXE", "Shift+F11"},
    {"MenuImportWave", "Ctrl+F3"},
    {"MenuExporttoWaveFile", "Ctrl+Shift+F3"},
    {"MenuPlay", "P"},
    {"MenuPlayFromStart", "Ctrl+P"},
    {"MenuPlayAt50Percent", "Ctrl+-"},
    {"MenuPlayAt100Percent", "Ctrl+="},
    {"MenuRecord", "R"},
    {"MenuRecordFromStart", "Ctrl+R"},
    {"MenuFastFwd", "F"},
    {"MenuRewind", "W"},
    {"MenuSpace", "Space"},
    {"MenuGotoTime", "F6"},
    {"MenuFromNow", "F7"},
    {"MenuThruNow", "F8"},
    {"MenuFromValue", "Ctrl+F7"},
    {"MenuThruValue", "Ctrl+F8"},
    {"MenuNowFrom", "Alt+F7"},
    {"MenuNowThru", "Alt+F8"},
    {"MenuHideToolBar", "Ctrl+T"},
    {"MenuTabbedPreferences", "Ctrl+F5"},
    {"MenuEventList", "F2"},
    {"MenuNotation", "Alt+F2"},
    {"MenuBigLyricsWindow", "Shift+F2"},
    {"MenuAudioEditWindow", "Ctrl+F2"},
    {"MenuLeadSheetWindow", "Ctrl+Alt+F2"},
    {"MenuPianoRoll", "Ctrl+Alt+P"},
    {"UndoShortcut", "Ctrl+Z"},
    {"CutShortcut", "Ctrl+X"},
    {"CopyShortcut", "Ctrl+C"},
    {"PasteShortcut", "Ctrl+V"},
    {"PlayFromStartShortcut", "Ctrl+P"},
    {"RecordFromStartShortcut", "Ctrl+R"},
    {"RecordWaveAndMIDIShortcut", "Ctrl+Shift+R"},
    {"StopShortcut", "S"},
    {"MenuKeyPadPeriod", "."},
    {"MenuKeyPadZero", "0"},
    {"MenuGroupAdvance", "Ctrl+Right"},
    {"MenuGroupBackup", "Ctrl+Left"},
    {"MenuAdvance", "Shift+Right"},
    {"MenuBackup", "Shift+Left"},
    {"MenuMinus", "Ctrl+-"},
    {"MenuCtrl11", "Ctrl+1"},
    {"MenuCtrl21", "Ctrl+2"},
    {"MenuCtrl3", "Ctrl+3"},
    {"MenuCtrl41", "Ctrl+4"},
    {"MenuCtrl51", "Ctrl+5"},
    {"MenuCtrl61", "Ctrl+6"},
    {"MenuCtrl71", "Ctrl+7"},
    {"MenuCtrl81", "Ctrl+8"},
    {"MenuCtrl91", "Ctrl+9"},
    {"MenuMute", "Ctrl+M"},
    {"MenuUnmute", "Ctrl+U"},
    {"MenuTempoDownBy5", "["},
    {"MenuTempoUpBy51", "]"},
    {"MenuCtrlS", "Ctrl+S"},
    {"MenuCtrlO1", "Ctrl+O"},
    {"MenuP", "P"},
    {"MenuCtrlF6", "Ctrl+F9"},
    {"MenuCtrlG", "Ctrl+G"},
    {"MenuCtrlN", "Ctrl+N"},
    {"MenuCtrlSpace", "Ctrl+Space"},
    {"MenuEqual", ""},
};
const int kDesignMenuKeyCount = static_cast<int>(sizeof(kDesignMenuKeys) / sizeof(kDesignMenuKeys[0]));

// These rows replace the design keys of the same names. MenuMinus moves from Ctrl+- to a plain -,
// which leaves Ctrl+- to MenuPlayAt50Percent alone.
const TMenuKeyRow kAcceleratorKeys[] = {
    {"MenuP", "P"},
    {"StopShortcut", "S"},
    {"MenuRecord", "R"},
    {"MenuFastFwd", "F"},
    {"MenuRewind", "W"},
    {"PlayFromStartShortcut", "Ctrl+P"},
    {"RecordFromStartShortcut", "Ctrl+R"},
    {"MenuSpace", "Space"},
    {"MenuKeyPadPeriod", "Num+."},
    {"MenuKeyPadZero", "Num+0"},
    {"MenuEqual", "="},
    {"MenuMinus", "-"},
    {"MenuGroupAdvance", "Ctrl+Right"},
    {"MenuGroupBackup", "Ctrl+Left"},
    {"MenuAdvance", "Shift+Right"},
    {"MenuBackup", "Shift+Left"},
    {"MenuTempoDownBy5", "["},
    {"MenuTempoUpBy51", "]"},
};
const int kAcceleratorKeyCount = static_cast<int>(sizeof(kAcceleratorKeys) / sizeof(kAcceleratorKeys[0]));

std::map<std::string, std::string> AssignMenuKeys(const std::vector<std::string>& itemsInMenuOrder,
                                                  bool acceleratorsOn) {
  // Design keys go in first and the accelerator rows overwrite them by name. With accelerators off
  // those items end up without a key, even where the design table has one: MenuRecord loses its R.
  std::map<std::string, std::string> wanted;
  for (int i = 0; i < kDesignMenuKeyCount; ++i) wanted[kDesignMenuKeys[i].Name] = kDesignMenuKeys[i].Key;
  for (int i = 0; i < kAcceleratorKeyCount; ++i)
    wanted[kAcceleratorKeys[i].Name] = acceleratorsOn ? kAcceleratorKeys[i].Key : "";
  // Play's P belongs to MenuP once start-up has run; "Rec wave" never has a key.
  wanted["MenuPlay"] = "";
  wanted["RecordWaveFileShortcut"] = "";

  std::map<std::string, std::string> out;
  std::set<std::string> taken;
  // Menu order settles clashes. MenuMultiWaveFilePlayer and MenuLoadWindowSetup both want
  // Shift+F3: the one listed first keeps it and the other gets an empty key.
  for (const std::string& name : itemsInMenuOrder) {
    auto it = wanted.find(name);
    // Names without a row in either table stay out of the result. A name listed twice is handled
    // once; a second pass would find its own key taken and blank it.
    if (it == wanted.end() || out.count(name)) continue;
    std::string key = it->second;
    // Keys are compared as text, so "." and "Num+." count as different. Empty keys are never
    // entered as taken, so many items can go without one.
    if (!key.empty() && !taken.insert(key).second) key.clear();
    out[name] = key;
  }
  return out;
}

// ---- Tempo ------------------------------------------------------------------

int32_t TapTempo(TTapTempoState& s, uint32_t timeMs, int32_t numerator) {
  // The first tap only starts the clock; each later one adds an interval, stored as BPM. The
  // result is 0 until enough intervals are in, then their average.
  const int32_t t = static_cast<int32_t>(timeMs);
  // Besides dropping a zero time, this ignores a tap with the same time as the last one, which
  // keeps the divisor below from being zero.
  if (t == 0 || t == s.TapLastTime) return 0;
  // After a pause of 2200 ms or more the old intervals are dropped and this tap counts as the
  // first of a new series.
  if (s.TapLastTime != -1 && t - s.TapLastTime >= 2200) {
    s.TapLastTime = -1;
    s.TapCount = 0;
  }
  if (s.TapLastTime == -1) {
    s.TapLastTime = t;
    return 0;
  }
  // Intervals wanted, one fewer than the beats in a bar but from 1 to 3: 4/4 needs 3 (four taps),
  // 3/4 needs 2, and a numerator of 1 still needs 1.
  const int32_t needed = std::max(1, std::min(3, numerator - 1));
  // Taps 500 ms apart give 60000 / 500 = 120 BPM.
  s.TapTempos[std::min(s.TapCount, 2)] = static_cast<int32_t>(std::nearbyint(60000.0 / (t - s.TapLastTime)));
  ++s.TapCount;
  s.TapLastTime = t;
  if (s.TapCount < needed) return 0;
  // Intervals of 500, 480 and 500 ms are stored as 120, 125 and 120; their mean of 121.67 is
  // returned as 122.
  double sum = 0;
  for (int i = 0; i < needed; ++i) sum += s.TapTempos[i];
  // Clearing the series makes the next tap a first tap again, not a fourth interval.
  s.TapLastTime = -1;
  s.TapCount = 0;
  const double tempo = std::nearbyint(sum / needed);
  return static_cast<int32_t>(std::clamp(tempo, kMinTempo, kMaxTempo));
}

std::string TempoButtonCaption(double bpm) {
  char buf[64];
  // From 1000 up the decimals are dropped and the tempo is rounded to a whole number.
  if (bpm >= 1000) {
    std::snprintf(buf, sizeof buf, "%.0f", std::nearbyint(bpm));
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.3f", bpm);
  // Cutting to six characters drops digits without rounding: 120.456 shows as 120.45, while 95.5
  // fits whole as 95.500.
  return std::string(buf).substr(0, 6);
}

// Repeated steps stop at the tempo limits instead of running past them.
double StepTempo(double bpm, double step) { return std::clamp(bpm + step, kMinTempo, kMaxTempo); }

// ---- From/Thru --------------------------------------------------------------

int32_t ThruNowTick(int32_t tick, int32_t meterStartTick, int32_t ticksPerBar, bool barsWindowFocused) {
  // On the first tick of a bar the whole bar is taken in: with 1920 ticks per bar from tick 0,
  // 3840 becomes 5759. Bars are counted from meterStartTick, and the check on ticksPerBar keeps
  // the remainder from dividing by zero.
  if (barsWindowFocused && ticksPerBar > 0 && tick >= meterStartTick && (tick - meterStartTick) % ticksPerBar == 0)
    return tick + ticksPerBar - 1;
  return tick;
}

// ---- Names ------------------------------------------------------------------

std::string KeyNameOf(int32_t keySig) {
  static const char* const kNames[15] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                         "G",  "D",  "A",  "E",  "B",  "F#", "C# "};
  // Shifts -7..7 to table places 0..14, so 0 gives C, -1 F and 2 D; values outside are held to the
  // ends.
  return kNames[std::clamp(keySig, -7, 7) + 7];
}

std::string SongStemOf(const std::string& songFile) {
  // Both slash kinds end the folder part; without one the whole string is the name.
  std::string name = songFile.substr(songFile.find_last_of("/\\") == std::string::npos
                                         ? 0
                                         : songFile.find_last_of("/\\") + 1);
  // Only the last extension goes, so "a.b.mid" gives "a.b". A name whose only dot comes first,
  // such as ".mid", is kept whole instead of becoming empty.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string ExportFolderFor(const std::string& parent, const std::string& stem, const std::string& untitled,
                            const std::string& suffix, const std::function<bool(const std::string&)>& exists) {
  std::string base = parent;
  // An empty parent gets no slash, which keeps the path relative instead of starting at the root.
  if (!base.empty() && base.back() != '/') base += '/';
  base += SafeFileNamePart(stem, untitled) + " " + suffix;
  std::string candidate = base;
  // Tries the plain name, then " (1)", " (2)" and so on until one is free. Without an exists
  // callback the plain name is taken unchecked.
  for (int n = 1; exists && exists(candidate); ++n) candidate = base + " (" + std::to_string(n) + ")";
  // The closing slash lets TrackExportFileName append a file name directly to the folder.
  return candidate + "/";
}

std::string TrackExportFileName(const std::string& folder, int32_t track, const std::string& trackName,
                                const std::string& untitledTrack, bool wave) {
  std::string name = trackName.empty() ? untitledTrack : trackName;
  // Blanks replace these characters before the extension is added, so "Vol.2" goes on as "Vol 2".
  for (char& c : name)
    if (c == '.' || c == ':' || c == '\\') c = ' ';
  return folder + std::to_string(track) + " - " + SafeFileNamePart(name, untitledTrack) + (wave ? ".WAV" : ".MID");
}

int StandingWindowInCaption(const std::string& caption, const std::vector<std::string>& windowNames) {
  // The & marks are removed first, since one inside a word would hide the name: "Big &Piano" must
  // match "Big Piano".
  std::string plain;
  for (char c : caption)
    if (c != '&') plain += c;
  int found = -1;
  size_t foundLength = 0;
  for (size_t i = 0; i < windowNames.size(); ++i) {
    const std::string& name = windowNames[i];
    // The longest name found wins, so "Big Piano" beats "Piano" whatever their order; among equal
    // lengths the earlier one stays. With no match the result is -1.
    if (!name.empty() && name.size() > foundLength && plain.find(name) != std::string::npos) {
      found = static_cast<int>(i);
      foundLength = name.size();
    }
  }
  return found;
}

std::string CaptionWithWindowKey(const std::string& caption, int window) {
  // The window index counts from 0 but the key from 1: window 0 is shown as (Ctrl-1).
  const std::string hint = "(Ctrl-" + std::to_string(window + 1) + ")";
  // A caption that already carries the hint comes back unchanged, so repeated calls don't pile
  // hints up.
  if (caption.find(hint) != std::string::npos) return caption;
  return caption + " " + hint;
}

}  // namespace vx
