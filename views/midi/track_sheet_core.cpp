/*
 * Holds the track settings behind a grid of track rows and numbered columns, turning them into
 * text and writing typed or stepped values back to Song.TrackVars and TrackNames. A change runs
 * through a range check, the store, the song's modified mark and a TSheetChange result, from which
 * the caller learns what to refresh or send. Nothing is redrawn or transmitted on the way;
 * SendTrackProgram is a separate call. A stereo track fills two slots, so its type, play state and
 * port are copied to the second one.
 */
#include "views/midi/track_sheet_core.h"

#include <algorithm>

#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/typed_input.h"
#include "engine/vxseq32.h"
#include "settings/ini_variables.h"
#include "settings/patch_names.h"
#include "settings/track_services.h"
#include "song/shared_globals.h"
#include "transport/transport.h"

namespace vx {

namespace {

// Indexes TrackType without a check, so the callers make sure of Song.TrackVars and the track
// number first.
bool Audio(int t) { return Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3; }
bool Stereo(int t) { return Song.TrackVars->TrackType[t] == 3; }
// The second channel of stereo track t lies one full set of tracks higher: with 48 tracks, track 5
// pairs with slot 53.
int Partner(int t) { return t + kSongTrackCount; }
// Adding span before the second remainder is needed because C++ gives a negative remainder for a
// negative dividend. Wrap(0, 1, 3) computes -1 % 3 = -1, then 2, and returns 3.
int Wrap(int v, int lo, int hi) {
  const int span = hi - lo + 1;
  return lo + (((v - lo) % span) + span) % span;
}
// Also fails while Song.TrackVars is null, so code after this test may dereference it freely.
bool Valid(int t) { return Song.TrackVars && t >= 1 && t <= kSongTrackCount; }
int ProgramOf(int t) { return Song.TrackVars->Patch[t]; }  // -1 none
// Banks are stored unsigned with 255 for none. Mapping that to -1 puts none directly below bank 0,
// which lets stepping treat -1..127 as one unbroken range.
int BankOf(uint8_t b) { return b == 255 ? -1 : b; }
uint8_t StoreBank(int v) { return v < 0 ? 255 : static_cast<uint8_t>(v); }

// Leaves out untouched on failure, so a caller can return before any track field is written.
bool ReadInt(const std::string& text, int lo, int hi, int& out) {
  int32_t err = 0;
  const int32_t v = ParseIntInRangeEx(text, lo, hi, err, 0);
  if (err != 0) return false;
  out = v;
  return true;
}

std::string FirstNonBlank(const std::string& s) {
  const size_t i = s.find_first_not_of(' ');
  return i == std::string::npos ? std::string() : s.substr(i, 1);
}

}  // namespace

std::string TrackSheetCellText(int t, int col) {
  if (!Valid(t)) return {};
  switch (col) {
    case 0: return std::to_string(t);
    case 1: return {};
    case 2:
      if (WaveTrack == t) return PS(1078);
      // The state is capped at 2, so the message number stays within 377..379 whatever the field
      // holds.
      return PS(377 + std::min<int>(Song.TrackVars->PlayState[t], 2));
    case 3: return TrackNames[t];
    case 4: return std::to_string(Song.TrackVars->Channel[t]);
    case 5: return std::to_string(Song.TrackVars->Transpose[t]);
    case 6: return std::to_string(Song.TrackVars->VelocityOffset[t]);
    case 7: return std::to_string(Song.TrackVars->Port[t]);
    case 8: {
      if (ProgramOf(t) < 0) return "---";
      // Programs are stored from 0 and shown from the track's base: with base 1, stored 0 reads as
      // 1.
      std::string text = std::to_string(ProgramOf(t) + GetPatchNumberBase(t));
      // With patch names in use, the name of the list's entry for this bank and program.
      const int list = GetTrackPatchList(t);
      // The list number is checked before the lookup, because it indexes PatchLists afterwards. An
      // entry of -1 leaves the bare program number.
      const int entry = list >= 1 && list <= PatchNameVars.PatchListCount ? FindPatchListEntry(t) : -1;
      if (entry >= 0) text += ": " + PatchNameVars.PatchLists[static_cast<size_t>(list)].Entries[static_cast<size_t>(entry)].Name;
      return text;
    }
    case 9: return BankOf(Song.TrackVars->BankMSB[t]) < 0 ? "---" : std::to_string(Song.TrackVars->BankMSB[t]);
    case 10: return BankOf(Song.TrackVars->BankLSB[t]) < 0 ? "---" : std::to_string(Song.TrackVars->BankLSB[t]);
    case 11: return std::to_string(Song.TrackVars->LoopCount[t]);
    case 12: return std::to_string(Song.TrackVars->EventCount[t]);
    default: return {};
  }
}

// Gives a plain number where the cell shows "---" or a patch name. An empty program or bank starts
// as -1, and since that begins with a dash, committing it unchanged stores none again.
std::string TrackSheetEditText(int t, int col) {
  if (!Valid(t)) return {};
  if (col == 8) return std::to_string(ProgramOf(t) < 0 ? -1 : ProgramOf(t) + GetPatchNumberBase(t));
  if (col == 9) return std::to_string(BankOf(Song.TrackVars->BankMSB[t]));
  if (col == 10) return std::to_string(BankOf(Song.TrackVars->BankLSB[t]));
  return TrackSheetCellText(t, col);
}

// Audio tracks keep only name and port editable here. The commit does not repeat this test, so the
// caller asks before opening an editor.
bool TrackSheetCellEditable(int t, int col) {
  if (!Valid(t) || col <= 2 || col == 12) return false;
  if (Audio(t) && ((col >= 4 && col <= 6) || (col >= 8 && col <= 11))) return false;
  return true;
}

TSheetChange CommitTrackSheetCell(int t, int col, const std::string& text) {
  if (!Valid(t)) return TSheetChange::Nothing;
  int v = 0;
  switch (col) {
    case 3:
      TrackNames[t] = text.substr(0, 60);
      Song.SongModified = true;
      return TSheetChange::Name;
    case 4:
      if (!ReadInt(text, 0, 16, v)) return TSheetChange::Nothing;
      Song.TrackVars->Channel[t] = static_cast<uint8_t>(v);
      break;
    case 5:
      if (!ReadInt(text, -127, 127, v)) return TSheetChange::Nothing;
      Song.TrackVars->Transpose[t] = static_cast<int8_t>(v);
      break;
    case 6:
      if (!ReadInt(text, -127, 127, v)) return TSheetChange::Nothing;
      Song.TrackVars->VelocityOffset[t] = static_cast<int8_t>(v);
      break;
    case 7:
      // The number is parsed before either slot is written, so a rejected text leaves a stereo
      // pair with matching ports.
      if (!ReadInt(text, 1, 32, v)) return TSheetChange::Nothing;
      Song.TrackVars->Port[t] = static_cast<uint8_t>(v);
      if (Stereo(t)) Song.TrackVars->Port[Partner(t)] = static_cast<uint8_t>(v);
      break;
    case 8: {
      // A leading dash is enough, so both "---" and "-1" remove the program.
      if (FirstNonBlank(text) == "-") {
        Song.TrackVars->Patch[t] = -1;
      } else {
        const int base = GetPatchNumberBase(t);
        // With base 1 the accepted input is 1..128, and 128 is stored as 127, the largest value
        // the signed byte can hold.
        if (!ReadInt(text, base, base + 127, v)) return TSheetChange::Nothing;
        Song.TrackVars->Patch[t] = static_cast<int8_t>(v - base);
      }
      Song.SongModified = true;
      return TSheetChange::Program;
    }
    case 9:
    case 10: {
      // The reference lets both bank columns share the parsing and the marker for none.
      uint8_t& bank = col == 9 ? Song.TrackVars->BankMSB[t] : Song.TrackVars->BankLSB[t];
      if (FirstNonBlank(text) == "-") {
        bank = 255;
      } else {
        if (!ReadInt(text, 0, 127, v)) return TSheetChange::Nothing;
        bank = static_cast<uint8_t>(v);
      }
      Song.SongModified = true;
      return TSheetChange::Program;
    }
    case 11:
      if (!ReadInt(text, 0, 999, v)) return TSheetChange::Nothing;
      Song.TrackVars->LoopCount[t] = static_cast<uint16_t>(v);
      break;
    default:
      return TSheetChange::Nothing;
  }
  // Reached only after a successful store; rejected input has already returned without marking the
  // song modified.
  Song.SongModified = true;
  return TSheetChange::Value;
}

TSheetChange StepTrackSheetCell(int t, int col, int delta, bool ctrl) {
  if (!Valid(t)) return TSheetChange::Nothing;
  switch (col) {
    case 1: {
      // A track that holds events keeps its type.
      if (Song.TrackVars->EventCount[t] > 0) return TSheetChange::Nothing;
      const uint8_t type = static_cast<uint8_t>(Wrap(Song.TrackVars->TrackType[t] + delta, 1, 3));
      Song.TrackVars->TrackType[t] = type;
      // A track turning stereo brings its second slot into step at once, so both channels start
      // with the same play state and port.
      if (type == 3) {
        Song.TrackVars->TrackType[Partner(t)] = 3;
        Song.TrackVars->PlayState[Partner(t)] = Song.TrackVars->PlayState[t];
        Song.TrackVars->Port[Partner(t)] = Song.TrackVars->Port[t];
      }
      break;
    }
    case 2:
      Song.TrackVars->PlayState[t] = static_cast<uint8_t>(Wrap(Song.TrackVars->PlayState[t] + delta, 0, 2));
      if (Stereo(t)) Song.TrackVars->PlayState[Partner(t)] = Song.TrackVars->PlayState[t];
      break;
    case 4: Song.TrackVars->Channel[t] = static_cast<uint8_t>(Wrap(Song.TrackVars->Channel[t] + delta, 0, 16)); break;
    case 5: Song.TrackVars->Transpose[t] = static_cast<int8_t>(Wrap(Song.TrackVars->Transpose[t] + delta, -127, 127)); break;
    case 6:
      Song.TrackVars->VelocityOffset[t] = static_cast<int8_t>(Wrap(Song.TrackVars->VelocityOffset[t] + delta, -127, 127));
      break;
    case 7:
      Song.TrackVars->Port[t] = static_cast<uint8_t>(Wrap(Song.TrackVars->Port[t] + delta, 1, 16));
      if (Stereo(t)) Song.TrackVars->Port[Partner(t)] = Song.TrackVars->Port[t];
      break;
    case 8:
      // None takes part in the cycle: a step up from 127 gives -1, and the next one gives program
      // 0.
      Song.TrackVars->Patch[t] = static_cast<int8_t>(Wrap(ProgramOf(t) + delta, -1, 127));
      Song.SongModified = true;
      return TSheetChange::Program;
    case 9:
    case 10: {
      uint8_t& bank = col == 9 ? Song.TrackVars->BankMSB[t] : Song.TrackVars->BankLSB[t];
      // The larger step wraps through none as well: 124 + 8 = 132 becomes 3 in the 129 values from
      // -1 to 127. StoreBank turns -1 back into 255.
      bank = StoreBank(Wrap(BankOf(bank) + delta * (ctrl ? 8 : 1), -1, 127));
      Song.SongModified = true;
      return TSheetChange::Program;
    }
    case 11: Song.TrackVars->LoopCount[t] = static_cast<uint16_t>(Wrap(Song.TrackVars->LoopCount[t] + delta, 0, 999)); break;
    default: return TSheetChange::Nothing;
  }
  Song.SongModified = true;
  return TSheetChange::Value;
}

TSheetChange CycleTrackType(int t) {
  // Without Song.Switches the clock counts as stopped.
  if (!Valid(t) || Song.TrackVars->EventCount[t] > 0 || (Song.Switches && Song.Switches->ClockRunning.load()))
    return TSheetChange::Nothing;
  const uint8_t old = Song.TrackVars->TrackType[t];
  // A stored type outside 1..3 restarts the cycle at 1.
  const uint8_t type = static_cast<uint8_t>(old >= 3 || old < 1 ? 1 : old + 1);
  Song.TrackVars->TrackType[t] = type;
  if (type == 3) Song.TrackVars->TrackType[Partner(t)] = 3;
  // Runs after the new type is stored and receives both types, as the old one can no longer be
  // read from the track.
  AdjustTrackForTypeChange(t, old, type);
  Song.SongModified = true;
  return TSheetChange::Value;
}

TSheetChange TogglePlayState(int t) {
  if (!Valid(t)) return TSheetChange::Nothing;
  Song.TrackVars->PlayState[t] = Song.TrackVars->PlayState[t] == 2 ? 1 : 2;
  if (Stereo(t)) {
    Song.TrackVars->PlayState[Partner(t)] = Song.TrackVars->PlayState[t];
    Song.TrackVars->Port[Partner(t)] = Song.TrackVars->Port[t];
  }
  Song.SongModified = true;
  return TSheetChange::Value;
}

// Song.TrackVars must exist before the call. Limits are clamped first and ordered second: 60 and
// 45 become 48 and 45, then 45..48. The loop writes each track's flag, which clears earlier
// selections outside the range.
void SelectTrackRange(int from, int thru) {
  from = std::clamp(from, 1, kSongTrackCount);
  thru = std::clamp(thru, 1, kSongTrackCount);
  if (from > thru) std::swap(from, thru);
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = t >= from && t <= thru;
}

void SendTrackProgram(int t) {
  if (!Valid(t) || ProgramOf(t) < 0) return;
  // Track pointers are reassigned only with the clock stopped; during playback they are left alone
  // and just the patch is sent.
  if (!(Song.Switches && Song.Switches->ClockRunning.load())) AssignAllTrackPointers();
  SendPatch(t, ProgramOf(t));
}

// Covers the main slots and carries the new port to the second slot of a stereo track.
void FixAudioTrackPorts() {
  if (!Song.TrackVars) return;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Audio(t) && Song.TrackVars->Port[t] > 16) {
      Song.TrackVars->Port[t] = 1;
      if (Stereo(t)) Song.TrackVars->Port[Partner(t)] = 1;
    }
}

}  // namespace vx
