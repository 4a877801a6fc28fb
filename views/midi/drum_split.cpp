/*
 * Splits the drum notes of the current track onto other tracks and reads and writes the presets
 * for doing so. In custom mode the rows of note sets become SplitMap, which gives a destination
 * track for each of the 128 notes, 0 meaning that the note stays; automatic mode ignores the map
 * and gives each note that occurs an empty track. SplitWithUndo sets the order: undo level first,
 * then the map, then the move. Preset reading replaces the rows but does not rebuild SplitMap,
 * which is left to BuildSplitMapFromRows or PrepareCustomSplitMap.
 */
#include "views/midi/drum_split.h"

#include <algorithm>
#include <cstring>

#include "core/error_box_hook.h"
#include "song/event_list.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/song_file_io.h"
#include "core/song_texts.h"
#include "editing/engine_suspension.h"
#include "editing/range_walk.h"
#include "editing/undo_history.h"
#include "audiowork/editing/audio_undo.h"
#include "platform/file_io.h"
#include "settings/ini_variables.h"
#include "settings/track_services.h"
#include "song/mixer_table.h"
#include "views/midi/bar_window_core.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TDrumSplitState DrumSplitVars;
namespace {

const char* const kDrumNames[] = {
    "High Q",         "Slap",          "Scratch Push",   "Scratch Pull",  "Sticks",         "Square Kick",
    "Metronome Click", "Metronome Bell", "Ac.Bass Drum",  "Bass Drum 1",   "Side Stick",     "Acoustic Snare",
    "Hand Clap",      "Electric Snare", "Low Floor Tom", "Closed Hi-Hat", "High Floor Tom", "Pedal Hi-Hat",
    "Low Tom",        "Open Hi-Hat",   "Low-Mid Tom",    "Hi-Mid Tom",    "Crash Cymbal 1", "High Tom",
    "Ride Cymbal 1",  "Chinese Cymbal", "Ride Bell",     "Tambourine",    "Splash Cymbal",  "Cowbell",
    "Crash Cymbal 2", "Vibraslap",     "Ride Cymbal 2",  "Hi Bongo",      "Low Bongo",      "Mute Hi Conga",
    "Open Hi Conga",  "Low Conga",     "High Timbale",   "Low Timbale",   "High Agogo",     "Low Agogo",
    "Cabasa",         "Maracas",       "Short Whistle",  "Long Whistle",  "Short Guiro",    "Long Guiro",
    "Claves",         "Hi Wood Block", "Low Wood Block", "Mute Cuica",    "Open Cuica",     "Mute Triangle",
    "Open Triangle",  "Shaker",        "Jingle Bell",    "Belltree",      "Castanets",      "Mute Surdo",
    "Open Surdo"};
// The names cover notes 27..87, which is 61 entries; DrumNoteName indexes with note - 27 and
// relies on this length.
static_assert(sizeof(kDrumNames) / sizeof(kDrumNames[0]) == 87 - 27 + 1);

const char16_t kMagic[] = u"SCS_0101";

bool HasEvents(int t) { return t >= 1 && t <= kSongTrackCount && Song.TrackEventHeads[t] != nullptr; }

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Only an empty name or the numbered default may be replaced; a name of any other form is kept.
bool IsDefaultName(int t) {
  return TrackNames[t].empty() || TrackNames[t] == std::to_string(t) + " - " + PS(474);
}

void NameDestination(int d, int n, bool autoMode) {
  if (!IsDefaultName(d)) return;
  if (autoMode) {
    TrackNames[d] = SoundNameOfNote(n);
    return;
  }
  std::string name;
  // Lists each note mapped to this track, whether or not it occurs. The first moved note sets the
  // name, which is then no longer the default, so later notes for the same track leave it alone.
  for (int note = 0; note < 128; ++note) {
    if (DrumSplitVars.SplitMap[note] != d) continue;
    if (!name.empty()) name += ",";
    name += SoundNameOfNote(note);
  }
  TrackNames[d] = name.substr(0, 60);
}

// Whether the current track holds a note-on whose note SplitMap sends somewhere.
bool AnyMappedNote(int c) {
  if (!HasEvents(c)) return false;
  for (EvPntr e = Song.TrackEventHeads[c];; e = e->next) {
    if (IsNoteOnEvent(e) && DrumSplitVars.SplitMap[e->ByteB & 0x7F] != 0) return true;
    // The walk ends at the recorded tail, not at a null link; HasEvents has already ruled out an
    // empty list.
    if (e == Song.TrackEventTails[c]) return false;
  }
}

}  // namespace

std::string DrumNoteName(int note) { return note >= 27 && note <= 87 ? kDrumNames[note - 27] : std::string(); }

std::string SoundNameOfNote(int note) {
  const std::string drum = DrumNoteName(note);
  return drum.empty() ? Trim(NoteNameWithOctave(static_cast<uint8_t>(note & 0x7F))) : drum;
}

// Reading stops at the first piece that is empty or not a whole number and keeps what came before,
// while numbers outside 0..127 are just skipped: "36, 38,200,x,42" gives 36 and 38.
std::vector<int> ParseSplitNoteList(const std::string& text) {
  std::vector<int> out;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string piece = Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (piece.empty()) break;
    size_t used = 0;
    long v = 0;
    try {
      v = std::stol(piece, &used);
    } catch (...) {
      break;
    }
    if (used != piece.size()) break;
    if (v >= 0 && v <= 127) out.push_back(static_cast<int>(v));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

std::string SplitNoteListText(const uint8_t notes[128]) {
  std::string s;
  for (int n = 0; n < 128; ++n)
    if (notes[n]) s += (s.empty() ? "" : ",") + std::to_string(n);
  return s;
}

std::string SplitPresetBytes() {
  std::string b;
  // Each character of the magic is written as two bytes, low byte first, whatever the byte order
  // of the machine.
  for (int i = 0; i < 8; ++i) {
    b.push_back(static_cast<char>(kMagic[i] & 0xFF));
    b.push_back(static_cast<char>(kMagic[i] >> 8));
  }
  for (const auto& row : DrumSplitVars.SplitNoteSets) b.append(reinterpret_cast<const char*>(row), 128);
  b.append(reinterpret_cast<const char*>(DrumSplitVars.SplitAutoTracks), kSplitRows);
  b.append(reinterpret_cast<const char*>(DrumSplitVars.SplitHardTracks), kSplitRows);
  b.push_back(static_cast<char>(DrumSplitVars.SplitWriteEmpty));
  // These trailing zeros are padding: ParseSplitPresetBytes neither reads them nor requires them.
  b.append(1000, '\0');
  return b;
}

bool ParseSplitPresetBytes(const std::string& b, std::string& error) {
  const std::string magic = SplitPresetBytes().substr(0, kSplitPresetMagicSize);
  if (b.size() < kSplitPresetMagicSize || b.compare(0, kSplitPresetMagicSize, magic) != 0) {
    error = PS(2709);
    return false;
  }
  // Both checks come before the first assignment, so a refused preset leaves the current rows as
  // they were.
  const size_t settings = kSplitPresetMagicSize + kSplitRows * 128 + 2 * kSplitRows + 1;
  if (b.size() < settings) {
    error = DosErrorText(100);
    return false;
  }
  size_t at = kSplitPresetMagicSize;
  for (auto& row : DrumSplitVars.SplitNoteSets) {
    for (int n = 0; n < 128; ++n) row[n] = b[at + n] != 0 ? 1 : 0;
    at += 128;
  }
  for (int r = 0; r < kSplitRows; ++r) DrumSplitVars.SplitAutoTracks[r] = static_cast<uint8_t>(b[at++]);
  for (int r = 0; r < kSplitRows; ++r) {
    const uint8_t hard = static_cast<uint8_t>(b[at++]);
    // A hard track number above the track count becomes 0, which means that the row has no fixed
    // track.
    DrumSplitVars.SplitHardTracks[r] = hard <= kSongTrackCount ? hard : 0;
  }
  DrumSplitVars.SplitWriteEmpty = b[at] != 0 ? 1 : 0;
  return true;
}

bool WriteSplitPresetFile(const std::string& path) {
  if (WriteFileReplacing(path, SplitPresetBytes())) return true;
  DosError(errno ? errno : 5);
  return false;
}

bool LoadSplitPresetFile(const std::string& path) {
  std::string bytes, error;
  const TFileRead r = ReadWholeFile(path, bytes, 1 << 20);
  if (!r.Opened || r.Error != 0) {
    DosError(r.Error ? r.Error : 2);
    return false;
  }
  if (r.TooLarge || !ParseSplitPresetBytes(bytes, error)) {
    ShowErrorBox(r.TooLarge ? PS(2709) : error, "");
    return false;
  }
  return true;
}

std::string DefaultSplitPresetPath() { return SettingsFolder + "VX_Default.CSS"; }

// A hard track takes precedence over the automatic one. When a note is in several rows that have a
// destination, the last such row wins.
void BuildSplitMapFromRows() {
  std::memset(DrumSplitVars.SplitMap, 0, sizeof DrumSplitVars.SplitMap);
  for (int r = 0; r < kSplitRows; ++r) {
    const int d = DrumSplitVars.SplitHardTracks[r] != 0 ? DrumSplitVars.SplitHardTracks[r] : DrumSplitVars.SplitAutoTracks[r];
    if (d == 0) continue;
    for (int n = 0; n < 128; ++n)
      if (DrumSplitVars.SplitNoteSets[r][n]) DrumSplitVars.SplitMap[n] = static_cast<uint8_t>(d);
  }
}

// Gives rows without a hard track an empty track only if the current track holds one of their
// notes. With tracks 5 and 6 empty after current track 3, a first row that occurs gets 5, a second
// that does not occur takes none, and a third that occurs gets 6.
void PrepareCustomSplitMap() {
  if (DrumSplitVars.SplitAutoMode || DrumSplitVars.SplitWriteEmpty || !Song.TrackVars) return;
  uint8_t rebuilt[128] = {};
  int t = Song.TrackVars->CurrentTrack;
  for (int r = 0; r < kSplitRows; ++r) {
    if (DrumSplitVars.SplitHardTracks[r] != 0) {
      for (int n = 0; n < 128; ++n)
        if (DrumSplitVars.SplitNoteSets[r][n]) rebuilt[n] = DrumSplitVars.SplitHardTracks[r];
      continue;
    }
    const int d = NextEmptyTrackAfter(t);
    // With no empty track left, the notes of the row stay where they are.
    if (d == 0) {
      for (int n = 0; n < 128; ++n)
        if (DrumSplitVars.SplitNoteSets[r][n]) rebuilt[n] = 0;
      continue;
    }
    // SplitMap serves as a probe here, holding this row alone so that AnyMappedNote answers for
    // it; the finished map replaces it after the loop.
    std::memset(DrumSplitVars.SplitMap, 0, sizeof DrumSplitVars.SplitMap);
    for (int n = 0; n < 128; ++n)
      if (DrumSplitVars.SplitNoteSets[r][n]) DrumSplitVars.SplitMap[n] = static_cast<uint8_t>(d);
    if (AnyMappedNote(Song.TrackVars->CurrentTrack)) {
      // Only a row that uses its track moves the search on, so an unused track is offered to the
      // next row.
      t = d;
      for (int n = 0; n < 128; ++n)
        if (DrumSplitVars.SplitNoteSets[r][n]) rebuilt[n] = static_cast<uint8_t>(d);
    }
  }
  std::memcpy(DrumSplitVars.SplitMap, rebuilt, sizeof DrumSplitVars.SplitMap);
}

// Moves one note number per pass, so a track is walked once for each number tried. checkOnly
// changes nothing and just reports whether SplitMap sends away any note present; otherwise the
// result tells whether notes were moved.
bool SplitTrackNotes(bool autoMode, bool checkOnly) {
  if (!Song.TrackVars) return false;
  const int c = Song.TrackVars->CurrentTrack;
  if (c < 1 || c > kSongTrackCount) return false;
  if (checkOnly) return AnyMappedNote(c);
  TEngineOffLists engineOff;
  int d = autoMode ? NextEmptyTrackAfter(c) : 1;
  bool found = false, ranOut = autoMode && d == 0 && HasEvents(c);
  int n = 0;
  while (n <= 127 && HasEvents(c) && (!autoMode || d != 0)) {
    ChaseAllTracks(0);
    if (autoMode) {
      // The destination is kept until it has received notes, so a pass that moves nothing uses up
      // no track.
      if (HasEvents(d)) d = NextEmptyTrackAfter(d);
      if (d == 0) {
        ranOut = true;
        break;
      }
    } else {
      d = DrumSplitVars.SplitMap[n];
    }
    if (d != 0) {
      Song.TrackVars->TrackType[d] = 1;
      Song.TrackVars->Channel[d] = Ini.DrumChannel;
      Song.MixerTable.Volume[d] = 127;
    }
    if (d == 0 || d == c) {
      ++n;
      continue;
    }
    // Lowest and highest are taken over all note-ons met in the walk, including those being
    // detached.
    int lowest = 127, highest = 0;
    const int note = n;
    const int32_t moved = WalkTrackRange(c, 0, 16777215, [&](EvPntr e) {
      if (!IsNoteOnEvent(e)) return TWalkAction::Keep;
      lowest = std::min(lowest, static_cast<int>(e->ByteB));
      highest = std::max(highest, static_cast<int>(e->ByteB));
      return e->ByteB == note ? TWalkAction::Detach : TWalkAction::Keep;
    });
    if (moved > 0) {
      MergeDetachedIntoTrack(d, moved);
      Song.TrackVars->PlayState[d] = 2;
      NameDestination(d, n, autoMode);
      found = true;
    }
    // Skips numbers that cannot occur. With notes 36..42 present, the pass for 0 jumps to 36; the
    // pass for 42 sets 128, which ends the loop, as does a track without note-ons.
    n = std::max(n + 1 > highest ? 128 : n + 1, lowest);
  }
  // Running out of tracks is reported only if something is left on the source track.
  if (autoMode && ranOut && HasEvents(c)) ShowOKBox(PS(2703));
  UpdateSongEnd();
  RecountMidiTracks();
  Song.SongModified = true;
  if (BarWindowHooks.SongChanged) BarWindowHooks.SongChanged();
  return found;
}

// A refused undo level returns false before the map or any track is touched. True means that the
// split was run, not that notes were moved.
bool SplitWithUndo() {
  UndoVars.GenericUndoText = PS(4017);
  if (!AddUndoLevel(254, true, 0)) return false;
  SaveAudioTracksUndo(true, false, true);
  PrepareCustomSplitMap();
  SplitTrackNotes(DrumSplitVars.SplitAutoMode, false);
  return true;
}

}  // namespace vx
