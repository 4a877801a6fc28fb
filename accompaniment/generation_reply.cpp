/*
 * Applies a generator's text reply to the song, one line at a time. Each line is split at its
 * first equals sign and may feed several handlers: plain values, patches, track files, sheets or
 * audio files. Line order matters, because patches, the Vivolead number and the riff noted from
 * earlier lines are used by the track and audio lines that follow. Track files are placed,
 * imported and given their programs here, while audio files go through the renderer slot. What the
 * caller needs gathers in TReplyResults, and Escape ends the run after the line in hand.
 */
#include "accompaniment/generation_reply.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generated_audio.h"
#include "accompaniment/generated_audio_hooks.h"
#include "accompaniment/trk_import.h"
#include "accompaniment/trk_parts.h"
#include "core/file_paths.h"
#include "core/message_catalogue.h"
#include "song/controller_state.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

// Reads comma-separated whole numbers and gives an empty list as soon as one field is bad, so
// callers that test the size drop a malformed line whole: "3,25" gives 3 and 25, "3," gives
// nothing.
std::vector<int> Ints(const std::string& value) {
  std::vector<int> out;
  size_t at = 0;
  // The test includes the end itself, so that a trailing comma yields an empty field and rejects
  // the list.
  while (at <= value.size()) {
    const size_t comma = value.find(',', at);
    const std::string field = value.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    char* end = nullptr;
    const long v = std::strtol(field.c_str(), &end, 10);
    // A space may end a number, so "25 x" reads as 25, while "25x" is refused.
    if (field.empty() || (end && *end != '\0' && *end != ' ')) return {};
    out.push_back(static_cast<int>(v));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

bool Contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

// A Vivosheet line's value: name, Vivolead number, available, file.
struct TSheetFields {
  std::string Name, Number, File;
  int Available = 0;
  // Set only when all three commas are present and Number parses to its last character.
  bool Ok = false;
};
// Splits at the first three commas only, so the file part may hold commas of its own.
// "HNSolo,361,1,a.TRK" gives Solo, 361, 1 and a.TRK.
TSheetFields SheetFields(const std::string& value) {
  TSheetFields f;
  const size_t a = value.find(',');
  // A missing comma carries npos on to the next search, so the one test on c covers all three.
  const size_t b = a == std::string::npos ? a : value.find(',', a + 1);
  const size_t c = b == std::string::npos ? b : value.find(',', b + 1);
  if (c == std::string::npos) return f;
  f.Name = value.substr(0, a);
  f.Number = value.substr(a + 1, b - a - 1);
  f.Available = std::atoi(value.substr(b + 1, c - b - 1).c_str());
  f.File = value.substr(c + 1);
  char* end = nullptr;
  std::strtol(f.Number.c_str(), &end, 10);
  f.Ok = !f.Number.empty() && end && *end == '\0';
  if (f.Name.rfind("HN", 0) == 0) f.Name.erase(0, 2);
  return f;
}

class TReplyImport {
 public:
  // Keeps references only, so context, results and ops must outlive the import. The captured
  // controller state lives outside the class and is emptied so that nothing noted by an earlier
  // import carries over.
  TReplyImport(const TReplyContext& c, TReplyResults& r, const TReplyOps& o) : c_(c), r_(r), o_(o) { CapturedControllerState.clear(); }

  // The tests are separate ifs, not a chain, so one line can satisfy several. Most names are
  // sought anywhere in the line; patches, banks and sheets need the exact key.
  void Line(const std::string& line) {
    const size_t eq = line.find('=');
    const std::string key = eq == std::string::npos ? line : line.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
    // Reset for each line, so that it describes the last line handled and not an earlier melody
    // line.
    r_.LastLineMelodyPart = false;
    if (Contains(line, "HNHandle=")) r_.GeneratorWindow = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    if (Contains(line, "TotalVivopartsWritten=")) TotalVivoparts(std::atoi(value.c_str()));
    if (Contains(line, "ForcedChannel=")) {
      const std::vector<int> v = Ints(value);
      if (v.size() == 2) {
        // The reply counts parts from 0 and the song from 1: "1,10" puts the track of part 2 on
        // channel 10.
        const int t = GetTrackOfAccompPart(v[0] + 1);
        if (t > 0 && v[1] >= 0 && v[1] <= 16) Song.TrackVars->Channel[t] = static_cast<uint8_t>(v[1]);
      }
    }
    if (Contains(line, "FileSaved=")) r_.FileSavedText = value;
    if (Contains(line, "HarmonyPatch=")) {
      const std::vector<int> v = Ints(value);
      if (v.size() == 2) {
        // 255 is the mark for no patch, so a larger number ends up the same as none given.
        const uint8_t p = static_cast<uint8_t>(std::clamp(v[1], 0, 255));
        if (v[0] == 3) r_.HarmonyPatch3 = p;
        if (v[0] == 11) r_.HarmonyPatch11 = p;
        if (v[0] == 12) r_.HarmonyPatch12 = p;
      }
    }
    if (Contains(line, "SoloistPatch=")) r_.SoloistPatch = static_cast<uint8_t>(std::clamp(std::atoi(value.c_str()), 0, 255));
    if (c_.StylesChangePatches) {
      if (key == "Patch") PatchLine(value, 0);
      if (key == "Bank0") PatchLine(value, 1);
      if (key == "Bank32") PatchLine(value, 2);
    }
    // Riffs generated for audition are not imported as MIDI.
    // Track and audio files come from the exchange folder only: one named
    // elsewhere is never read.
    const bool fileLine = Contains(line, ".TRK") || Contains(line, ".BIN");
    // A sheet line carries its path in the fourth field, so the folder test has to look there and
    // not at the whole value.
    const std::string file = key == "Vivosheets" ? SheetFields(value).File : value;
    const bool ownFile = !fileLine || PathIsInsideFolder(file, c_.ExchangeFolder);
    if (!ownFile) Flash(7000, file + ": not a file of " + c_.ExchangeFolder + "; it is left out");
    if (ownFile && Contains(line, ".TRK") && !c_.SelfpartMode && !c_.MultipleRiffsMode) TrackLine(key, value);
    if (ownFile && c_.MultipleRiffsMode && key == "Vivosheets") RiffSheetLine(value);
    // In multiple-riff mode the number opens a new riff, and the name, sheet and wave lines after
    // it fill that riff.
    if (Contains(line, "VivoleadNumber=")) {
      if (!c_.MultipleRiffsMode) r_.VivoleadNumber = std::atoi(value.c_str());
      else if (r_.Riffs.size() < kMaxReplyRiffs) r_.Riffs.push_back(TReplyRiff{std::atoi(value.c_str()), "", "", ""});
      else riffsOverflow_ = true;  // an eighth riff and its lines are left out
    }
    if (Contains(line, "VivoleadName=")) {
      if (!c_.MultipleRiffsMode) r_.VivoleadName = value;
      else if (CurrentRiff()) CurrentRiff()->Name = value;
    }
    // Polled before the audio branch because rendering runs inside this call: once the flag is
    // set, AudioLine is not entered.
    CheckEscape();
    if (ownFile && Contains(line, ".BIN")) {
      // When one of these tests fails the else branch runs. Riffs are opened only in multiple-riff
      // mode, so elsewhere the file is normally just dropped.
      if (!c_.MultipleRiffsMode && c_.Mode != 4 && !Contains(line, "Megalane") && !r_.EscapeDuringImport)
        AudioLine(value);
      else if (CurrentRiff())
        CurrentRiff()->WaveFile = value;
    }
  }

  // Nothing in this class resets the flag, so one press noted at any poll ends the whole reply.
  bool Stopped() {
    CheckEscape();
    return r_.EscapeDuringImport;
  }

 private:
  void CheckEscape() {
    if (o_.EscapeDown && o_.EscapeDown()) r_.EscapeDuringImport = true;
  }
  // The text is kept even when no Flash callback is set.
  void Flash(int32_t ms, const std::string& text) {
    r_.Messages.push_back(text);
    if (o_.Flash) o_.Flash(ms, text);
  }
  bool Selected(int t) const { return o_.IsTrackSelected ? o_.IsTrackSelected(t) : IsTrackSelected(t); }

  // The parts the generator wrote: a region of a generation that is not the
  // whole song brings only those of the selected audio part tracks.
  void TotalVivoparts(int n) {
    // A soloist request counts as one part, whatever number the reply gives.
    if (c_.SoloistNumber != -1) {
      n = 1;
    } else if (!c_.ForceWholeSong && c_.From != c_.Thru && !c_.WholeSongGeneration) {
      int selected = 0;
      // With 5 parts written but only 2 selected tracks holding audio parts, n becomes 2; over 3
      // sections the total is then 6.
      for (int t = 1; t <= 48; ++t) selected += Selected(t) && GetAccompPartOfAudioTrack(t) > 0;
      n = std::min(n, selected);
    }
    r_.TotalVivopartsWritten = static_cast<uint8_t>(n * c_.SectionCount);
  }

  // kind 0 Patch, 1 Bank0, 2 Bank32.
  void PatchLine(const std::string& value, int kind) {
    const std::vector<int> v = Ints(value);
    if (v.size() != 2) return;
    // A patch amount counts from 1: 25 is stored as 24, and 0 as -1.
    const int part = v[0], amount = std::clamp(v[1], 0, 128);
    const int track = GetTrackOfAccompPart(part + 1);
    // SinglePart counts from 1 and the reply's part from 0, hence the minus one.
    const bool current = c_.SinglePart != -1 && part == c_.SinglePart - 1;
    if (current) {
      const int t = c_.CurrentTrack;
      if (kind == 0 && c_.Section == 1) {
        Song.TrackVars->Patch[t] = static_cast<int8_t>(std::clamp(amount - 1, -1, 127));
        // The callback is given only the track, not the number, so the patch is stored before the
        // name is asked for.
        const std::string patchName = o_.TrackNameFromPatch ? o_.TrackNameFromPatch(t) : "";
        SetTrackName(t, std::to_string(amount) + ": " + patchName + " (" + AccompPartTrackName(part + 1) + ")");
      }
      if (kind == 1 && c_.Section == 1) Song.TrackVars->BankMSB[t] = static_cast<uint8_t>(amount);
      if (kind == 2) Song.TrackVars->BankLSB[t] = static_cast<uint8_t>(amount);
      if (kind != 2) return;
    }
    if (track < 1) return;
    // Section 1 sets the track's own patch and banks. Later sections insert an event at their
    // first bar instead, so that the sections before them keep their sound.
    if (c_.Section == 1) {
      if (kind == 0) Song.TrackVars->Patch[track] = static_cast<int8_t>(std::clamp(amount - 1, -1, 127));
      if (kind == 1) Song.TrackVars->BankMSB[track] = static_cast<uint8_t>(amount);
      if (kind == 2) Song.TrackVars->BankLSB[track] = static_cast<uint8_t>(amount);
      return;
    }
    const int32_t tick = MeasureToTick(c_.SectionFirstBar);
    // A track channel of 0 counts as 1, and a status byte holds channels from 0: channel 4 gives
    // 3, and a program change of C3 hex.
    const uint8_t channel = static_cast<uint8_t>(std::max(1, static_cast<int>(Song.TrackVars->Channel[track])) - 1);
    // Controllers 0 and 32 are MIDI bank select. A data byte ends at 127, so a bank of 128 is cut
    // to that, and a patch of 0 becomes program 0.
    if (kind == 0)
      InsertEvent(track, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(std::clamp(amount - 1, 0, 127)), 0,
                  tick, 0, true);
    else
      InsertEvent(track, static_cast<uint8_t>(0xB0 | channel), kind == 1 ? 0 : 32,
                  static_cast<uint8_t>(std::min(amount, 127)), tick, 0, true);
  }

  // Also on a song loaded from an accompaniment song: its parts are
  // replaced, never played twice.
  void ClearTarget(int target) {
    if (!TrackHasEvents(target)) return;
    // Only a MIDI track can be trimmed to From..Thru; a target of another kind is emptied whole,
    // even for a partial region.
    if (!c_.PartialRegion || !TrackIsMidi(target)) {
      FreeTrackEvents(target);
      // A track of type 3 also has events in the slot 48 higher, as track 5 has in slot 53; the
      // bound keeps that index within 96.
      if (Song.TrackVars->TrackType[target] == 3 && target + 48 <= 96) FreeTrackEvents(target + 48);
    } else if (o_.DeleteTrackEventsInRange) {
      o_.DeleteTrackEventsInRange(c_.From, c_.Thru, target);
    }
  }

  // A track of another kind is emptied in both slots before its type changes. One that is MIDI
  // already keeps its events, so a later section adds to what the earlier ones brought.
  void MakeMidi(int target) {
    if (!TrackIsMidi(target)) {
      FreeTrackEvents(target);
      if (target + 48 <= 96) FreeTrackEvents(target + 48);
    }
    Song.TrackVars->TrackType[target] = 1;
    Song.MixerTable.ExpressionOrAux4Send[target] = 127;
  }

  // Gives the end of the import on the file's own time line, where two lead-in bars precede the
  // request's first bar. At 120 PPQ in 4/4, request bar 1 and section end bar 8 give 960 + 3840 -
  // 1 = 4799. In the last section of a song with an ending, two more bars are taken: 960 + 4800 +
  // 1 = 5761.
  int32_t EndTick() const {
    const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
    const int32_t lead = 2 * std::max(1, c_.StyleBeatsPerBar) * ppq;
    const bool ending = c_.SongHasEnding && c_.Section >= c_.SectionCount;
    const int32_t last = ending ? c_.SectionLastBar + 3 : c_.SectionLastBar + 1;
    return lead + MeasureToTick(last) - MeasureToTick(c_.RequestStartBar) + (ending ? 1 : -1);
  }

  // Request bar 1 follows the generator's two lead-in bars; the lead-in is
  // kept only where the song numbers its own count-in bars.
  void Import(int target, const std::string& file, int32_t part) {
    // With RequestStartBar 1 and no count-in bars in the song, leadIn is 2 and startBar 1. With
    // two count-in bars leadIn is 0, and startBar is raised from -1 to 0. Sections after the first
    // take 2.
    const uint8_t leadIn = static_cast<uint8_t>(c_.Section == 1 ? 2 - c_.LeadInBarCount : 2);
    const int32_t startBar = std::max(0, c_.RequestStartBar - 2 + leadIn);
    ImportTrkFile(file, target, MeasureToTick(c_.SectionFirstBar), startBar, EndTick(), leadIn, true, part);
  }

  // The programs in effect on the track just before the region (its patch
  // on its channel, else its last program changes), taken before the region
  // is cleared and filled, so that they come back after it.
  void NotePrograms(int track) const { CaptureControllerState(0, c_.From - 1, true, false, track); }
  // Relies on NotePrograms having run for the same track beforehand, as the callers here do before
  // they import.
  void RestorePrograms(int track) { InsertCapturedPrograms(track, c_.Thru + 1); }

  // For a whole part the patch becomes the track's setting. For a region it is an event at From,
  // followed by the noted programs after Thru, so the music behind the region keeps its sound.
  // Patch 0 inserts no event in a region, and 255 leaves at once.
  void ApplyPatchAt(int track, uint8_t patch) {
    if (patch == 255) return;
    if (!c_.PartialRegion) {
      Song.TrackVars->Patch[track] = static_cast<int8_t>(std::clamp<int>(patch - 1, -1, 127));
      return;
    }
    if (patch >= 1) {
      const uint8_t channel = static_cast<uint8_t>(std::max(1, static_cast<int>(Song.TrackVars->Channel[track])) - 1);
      InsertEvent(track, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(patch - 1), 0, c_.From, 0, true);
    }
    RestorePrograms(track);
  }

  // Works in two stages. The key first picks a name and a target track, or drops the line; then a
  // common tail clears, converts and imports, and sets the programs last, since the harmony step
  // looks for the channels the imported events use.
  void TrackLine(const std::string& key, const std::string& value) {
    // The place in this list plus one is the part number, from 1 for bass to 5 for strings; part
    // stays 0 for other keys.
    static const char* kPartKeys[] = {"HNBass", "HNDrums", "HNPiano", "HNGuitar", "HNStrings"};
    int part = 0;
    for (int p = 0; p < 5; ++p)
      if (key == kPartKeys[p]) part = p + 1;
    const bool harmony = key == "MIDIHarmonyTrack", soloist = key == "MIDISoloistTrack",
               megalanes = key == "MIDIMegalanesFileName", sheet = key == "Vivosheets";
    std::string name, file = value;
    int target = -1;
    if (sheet) {
      const TSheetFields f = SheetFields(value);
      if (!f.Ok) return;
      const int32_t number = std::atoi(f.Number.c_str());
      // First choice is the track already tied to this Vivolead, then an empty one after the
      // current track, then one after the accompaniment tracks.
      target = VivosheetTrackOfVivolead(number);
      if (target < 1) target = NextEmptyAfter(c_.CurrentTrack);
      if (target < 1) target = NextEmptyAfter(LastAccompTrack());
      name = "VS" + f.Number + ":" + f.Name;
      // Stored before the availability test, so that a sheet that is not available still leaves
      // its number and stamp on the track.
      if (target >= 1) {
        SetTrackVivopartNumber(target, number);
        SetTrackGenTime(target, GenTimeOfVivolead(number));
        SetTrackVivosheetAvailable(target, static_cast<uint8_t>(std::clamp(f.Available, 0, 255)));
      }
      const int audio = AudioTrackOfVivolead(number);
      // Takes back the mark that AudioLine sets on newly generated audio, whether or not the sheet
      // is available.
      if (audio > 0) AccTracks.FreshGenerated[audio] = 0;
      if (f.Available == 0) {
        Flash(8000, PS(5152));
        return;
      }
      if (target < 1) {
        Flash(7000, PS(5153));
        return;
      }
      SetTrackName(target, name);
      SetTrackGeneratedKind(target, 0);
      file = f.File;
    } else if (part > 0) {
      if (c_.SinglePart != -1 && c_.SinglePart != part) return;
      name = AccompPartTrackName(part);
      // Audio drums take the drum part's place; drums asked for alone on
      // the current track are the MIDI drums the command names.
      if (part == 2 && c_.SinglePart == -1 && c_.AudioDrums == 1 && !c_.AudioDrumStyleName.empty()) return;
      const int existing = GetTrackOfAccompPart(part);
      // For a single part it is the current track that must not be frozen, since the part lands
      // there; otherwise it is the part's existing track. Both tests come before anything is
      // placed or silenced.
      if (c_.SinglePart == part && TrackFrozen(c_.CurrentTrack)) {
        Frozen(c_.CurrentTrack);
        return;
      }
      if (c_.SinglePart != part && existing > 0 && TrackFrozen(existing)) {
        Frozen(existing);
        return;
      }
      if (c_.SinglePart == part) {
        target = c_.CurrentTrack;
        r_.TargetedCurrentTrack = true;
      } else if (c_.WholeSongGeneration) {
        // Only a whole-song generation may place a new track. Otherwise a part without a track
        // falls through to the target test below, which reports it.
        target = PlaceAccompPart(part, o_.InsertBlankTrack);
      } else {
        target = existing;
      }
      if (!c_.WholeSongGeneration && target > 0 && !Selected(target)) return;
      // Done after the frozen and selection tests, so that a line dropped by them leaves the audio
      // part alone.
      if (c_.WholeSongGeneration || target > 0) SilenceAudioOfPart(part);
    } else if (harmony || soloist || megalanes) {
      // Set before the frozen test, so the caller sees them even when the line is then refused.
      r_.TargetedCurrentTrack = true;
      r_.LastLineMelodyPart = true;
      name = "HN Melody";
      target = c_.CurrentTrack;
      // Harmony in modes 2 and 3 goes to other tracks, so a frozen current track stops it only in
      // mode 1.
      if (TrackFrozen(target) && (!harmony || c_.HarmonyTrackMode == 1)) {
        Frozen(target);
        return;
      }
      if (harmony) {
        UpdateLastAccompAudioTrack();
        if (c_.HarmonyTrackMode == 2) target = NextEmptyAfter(c_.CurrentTrack);
      }
      // A harmony bound for a new track is asked for on its melody track:
      // the empty track it lands on was never selected.
      const int asked = harmony && c_.HarmonyTrackMode == 2 ? c_.CurrentTrack : target;
      if (!c_.WholeSongGeneration && asked > 0 && !Selected(asked) && c_.HarmonyTrackMode != 3) return;
    } else {
      return;
    }
    // Cuts the first three characters: "HN Melody" becomes "Melody".
    if (c_.SinglePart != -1 && name.size() > 3) name = name.substr(3);
    if (harmony && c_.HarmonyTrackMode == 3) {
      HarmonyVoices(file);
      return;
    }
    if (target < 1) {
      Flash(7000, PS(5153));
      return;
    }
    const bool keepName = (harmony && c_.HarmonyTrackMode >= 2) || soloist || megalanes;
    // A title that already contains the name is left as it is, so a longer title around it
    // survives.
    if (!keepName && (TrackName(target).empty() || TrackName(target).find(name) == std::string::npos))
      SetTrackName(target, name);
    if (soloist && !c_.MidiSoloistName.empty()) SetTrackName(target, c_.MidiSoloistName);
    if (megalanes && !c_.MidiMegalanesName.empty()) SetTrackName(target, c_.MidiMegalanesName);
    if (harmony && c_.HarmonyTrackMode == 2) {
      // The preset track comes first, then, on a yes, the track that already bears the harmony's
      // title, else the empty track found above. HarmonyResultTrack tells the caller which one it
      // was.
      if (c_.HarmonyTrackPreset != -1) {
        target = c_.HarmonyTrackPreset;
      } else if (FindTrackByName(PS(5154)) > 0) {
        const bool yes = o_.AskYesNo && o_.AskYesNo(PS(5155));
        if (yes) target = FindTrackByName(PS(5154));
      }
      if (target < 1) {
        Flash(7000, PS(5153));
        return;
      }
      SetTrackName(target, PS(5154));
      r_.HarmonyResultTrack = target;
    }
    NotePrograms(target);
    // Later sections share the track with the first, and clearing it again would wipe what was
    // just imported.
    if (c_.Section == 1) ClearTarget(target);
    MakeMidi(target);
    Import(target, file, -1);
    if ((soloist || megalanes) && r_.SoloistPatch != 255) ApplyPatchAt(target, r_.SoloistPatch);
    if (harmony) {
      Song.TrackVars->Channel[target] = 0;
      // One harmony track can hold several channels, so programs go in as events per channel and
      // not as the track's patch. Only channels in use get one. Channels 11 and 12 have patches of
      // their own and the others share HarmonyPatch3: a HarmonyPatch11 of 53 becomes CA hex with
      // program 52.
      static const int kChannels[] = {3, 11, 12, 1, 2, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15, 16};
      for (int ch : kChannels) {
        const uint8_t patch = ch == 11 ? r_.HarmonyPatch11 : ch == 12 ? r_.HarmonyPatch12 : r_.HarmonyPatch3;
        if (patch == 255 || !TrackUsesChannel(target, ch)) continue;
        InsertEvent(target, static_cast<uint8_t>(0xC0 | (ch - 1)), static_cast<uint8_t>(std::max(0, patch - 1)), 0,
                    c_.PartialRegion ? c_.From : 0, 0, true);
      }
      if (c_.PartialRegion) RestorePrograms(target);
    }
    // Removes the drums from tick 0 to the tick before the first bar after the lead-in: with two
    // lead-in bars, up to the tick before bar 3.
    if (part == 2 && c_.SilentCountIn && c_.LeadInBarCount > 0 && o_.DeleteTrackEventsInRange)
      o_.DeleteTrackEventsInRange(0, MeasureToTick(c_.LeadInBarCount + 1) - 1, target);
    Song.TrackVars->PlayState[target] = 2;
    if (sheet) ChooseFreeChannel(target, o_.SendTrackVolume);
    r_.FilledTracks.push_back(target);
  }

  // Spreads one file over several tracks, a voice on each. CountTrkParts has to come first,
  // because NextTrkPart is given no file; it steps on from -1 until it returns 99999.
  void HarmonyVoices(const std::string& file) {
    CountTrkParts(file);
    UpdateLastAccompAudioTrack();
    int dest = NextEmptyAfter(c_.CurrentTrack);
    for (int voice = NextTrkPart(-1); voice != 99999; voice = NextTrkPart(voice)) {
      const std::string voiceName = HarmonyVoiceName(voice);
      int target = -1;
      const int named = FindTrackByName(voiceName);
      if (named > 0) {
        // The question is put once. The answer sits in the results, so it holds for the remaining
        // voices, and for further calls that pass the same results.
        if (!r_.AskedHarmonyOverwrite) {
          r_.AskedHarmonyOverwrite = true;
          r_.HarmonyOverwrite = o_.AskYesNo && o_.AskYesNo(PS(5155));
        }
        if (r_.HarmonyOverwrite) {
          target = named;
          NotePrograms(target);
          MakeMidi(target);
          if (c_.Section == 1) ClearTarget(target);
        }
      }
      if (target < 1) {
        if (dest < 1) {
          Flash(7000, PS(5153));
          return;
        }
        target = dest;
        NotePrograms(target);
        MakeMidi(target);
      }
      Import(target, file, voice);
      const int c = FirstChannel(target);
      // c counts from 0: 10 is channel 11 and takes HarmonyPatch11, 11 is channel 12 and takes
      // HarmonyPatch12. An empty track (-1) and channel 13 keep their settings; the rest take
      // HarmonyPatch3.
      if (c == 10) {
        Song.TrackVars->Channel[target] = 11;
        ApplyPatchAt(target, r_.HarmonyPatch11);
      } else if (c == 11) {
        Song.TrackVars->Channel[target] = 12;
        ApplyPatchAt(target, r_.HarmonyPatch12);
      } else if (c >= 0 && c != 12) {
        Song.TrackVars->Channel[target] = static_cast<uint8_t>(c + 1);
        ApplyPatchAt(target, r_.HarmonyPatch3);
      }
      Song.TrackVars->PlayState[target] = 2;
      SetTrackName(target, voiceName);
      r_.FilledTracks.push_back(target);
      // The spare track is given up only once a voice has landed on it; a voice that overwrote its
      // named track leaves it for the next.
      if (target == dest) dest = NextEmptyAfter(target);
    }
  }

  // The low four bits of a status byte are its channel, from 0; an empty track gives -1.
  static int FirstChannel(int track) {
    const EvRec* e = Song.TrackEventHeads[track];
    return e ? (e->EventType & 0x0F) : -1;
  }

  static bool TrackUsesChannel(int track, int channel) {
    // The walk ends at the tail record, whatever its next holds. Status bytes from F0 hex up carry
    // no channel and are passed over.
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
      if (e->EventType >= 0x80 && e->EventType < 0xF0 && (e->EventType & 0x0F) == channel - 1) return true;
    return false;
  }

  static int NextEmptyAfter(int track) {
    // Empty means no events and no name, so a track that is only titled is not taken. The search
    // runs upward to 48 and does not wrap.
    for (int t = track + 1; t <= 48; ++t)
      if (!TrackHasEvents(t) && TrackName(t).empty()) return t;
    return -1;
  }

  void Frozen(int track) { Flash(7000, PS(74) + " " + std::to_string(track) + " " + PS(5300)); }

  // A MIDI part that comes back in a generation of several parts replaces
  // its audio part in the section (within From..Thru for a region), so that
  // the two never play together.
  void SilenceAudioOfPart(int part) {
    const int audio = GetAudioTrackOfAccompPart(part);
    // Regenerate-all runs, songs loaded from an accompaniment song and single-part requests leave
    // the audio untouched.
    if (audio < 1 || c_.RegenerateAllActive || c_.LoadedFromAccompSong || c_.SinglePart != -1 || !o_.DeleteAudioRange)
      return;
    int32_t from = MeasureToTick(c_.SectionFirstBar);
    // A section of bars 5 to 8 ends on the tick before bar 9. A last bar below the first still
    // covers one bar.
    int32_t thru = MeasureToTick(std::max(c_.SectionFirstBar, c_.SectionLastBar) + 1) - 1;
    // A region takes the overlap of From..Thru with the section; without an overlap from passes
    // thru and nothing is deleted.
    if (!c_.WholeSongGeneration && !c_.ForceWholeSong) {
      from = std::max(c_.From, from);
      thru = std::min(c_.Thru, thru);
    }
    if (from <= thru) o_.DeleteAudioRange(from, thru, audio);
  }

  // The audio part replaces the MIDI part of piano, guitar, strings, melody
  // (and the soloist of a song generation) in the region within the
  // section, through the section's last bar.
  void ReplaceMidiPartInRegion(int part) {
    // A soloist asked for by number lands on the current track, so the soloist part's own MIDI
    // track is not touched.
    if (part < 3 || (part == 7 && c_.SoloistNumber != -1)) return;
    if (c_.WholeSongGeneration && !c_.ForceWholeSong) return;
    const int midi = GetTrackOfAccompPart(part);
    if (midi < 1 || !TrackHasEvents(midi) || !o_.DeleteTrackEventsInRange || c_.From >= c_.Thru) return;
    const int32_t from = std::max(c_.From, MeasureToTick(c_.SectionFirstBar));
    const int32_t thru = std::min(c_.Thru, MeasureToTick(std::max(c_.SectionFirstBar, c_.SectionLastBar) + 1) - 1);
    if (from <= thru) o_.DeleteTrackEventsInRange(from, thru, midi);
  }

  // A key that names neither the volume table nor a part is skipped.
  void AudioLine(const std::string& file) {
    const int part = GeneratedAudioPartOfKey(GeneratedAudioKey(file));
    if (part < 0) return;
    // Part 0 is the bar volume table, which is loaded and not rendered; it does not count as an
    // audio part.
    if (part == 0) {
      if (!LoadBarVolumeTable(file)) Flash(5000, "Error reading " + file);
      return;
    }
    // Selfpart mode takes part 1 only and puts it on the current track.
    if (c_.SelfpartMode && part != 1) return;
    if (!GeneratedAudioHooks.RenderGeneratedAudioPart) return;
    // A part the loaded accompaniment song plays with its own Vivopart keeps
    // that audio; a frozen audio track is not generated. The melody and the
    // soloist say that they are frozen first.
    const int audio = GetAudioTrackOfAccompPart(part);
    const bool songsOwn = c_.LoadedFromAccompSong && audio > 0 && c_.AccompSongPartVivopart[part] > 0;
    if (part <= 5 && songsOwn) return;
    if (audio > 0 && TrackFrozen(audio)) {
      Frozen(audio);
      return;
    }
    if (songsOwn) return;
    const bool intoCurrent = c_.SelfpartMode || (part == 7 && c_.SoloistNumber != -1);
    // Outside a whole-song generation the part comes only when its MIDI
    // track or the track it lands on is selected. Only a track already
    // there can be selected: a skipped line inserts no track.
    if (!c_.WholeSongGeneration) {
      const int midi = GetTrackOfAccompPart(part);
      bool inserted = false;
      const int slot = intoCurrent ? c_.CurrentTrack : VivopartTrackSlot(part, inserted);
      if (!(midi > 0 && Selected(midi)) && (slot < 1 || inserted || !Selected(slot))) return;
    }
    int target = -1;
    if (intoCurrent) {
      target = c_.CurrentTrack;
    } else {
      TVivopartNaming naming;
      if (c_.LoadedFromAccompSong && part >= 1 && part <= 7) naming.SongLoopName = c_.AccompSongPartLoopName[part];
      naming.VivoleadNumber = r_.VivoleadNumber;
      if (o_.SoloistName && r_.VivoleadNumber > 0) naming.VivoleadName = o_.SoloistName(r_.VivoleadNumber);
      target = PlaceVivopartTrack(part, naming, o_.InsertBlankTrack);
    }
    if (target < 1) {
      Flash(7000, PS(5153));
      return;
    }
    if (c_.SelfpartMode) {
      SetTrackName(target, (c_.SelfpartChosen ? SelfpartTrackName(c_.SelfpartName) : "Loop:" + c_.AnyLoopName).substr(0, 60));
    } else if (part == 7 && c_.SoloistNumber != -1) {
      const std::string number = std::to_string(c_.SoloistNumber);
      // A title that already holds the number, such as "VP361:Name" for 361, is kept.
      if (TrackName(target).find(number) == std::string::npos)
        SetTrackName(target, VivopartTrackName(c_.SoloistNumber, o_.SoloistName ? o_.SoloistName(c_.SoloistNumber) : std::string()));
    }
    // Placed after the tests that can drop the line, so a skipped part does not cost the song its
    // MIDI events.
    ReplaceMidiPartInRegion(part);
    // Counted before the render, so the first file is number 1, and a render that fails still uses
    // up its number.
    ++r_.AudioPartsImported;
    AccTracks.FreshGenerated[target] = 1;
    // The stamp and Vivolead that tie the track to its Vivosheet's track.
    if (!TrackHasEvents(target)) SetTrackGenTime(target, GenerationTimeNow());
    const int32_t vivolead = part == 7 && c_.SoloistNumber != -1 ? c_.SoloistNumber : r_.VivoleadNumber;
    if (!c_.SelfpartMode && vivolead > 0) SetTrackVivolead(target, vivolead);
    TAudioPartWindow window;
    window.Part = part;
    window.Section = c_.Section;
    window.SectionCount = c_.SectionCount;
    window.SectionFirstBar = c_.SectionFirstBar;
    window.SectionLastBar = std::max(c_.SectionFirstBar, c_.SectionLastBar);
    window.LeadInBarCount = c_.LeadInBarCount;
    window.ChorusEndBar = c_.ChorusEndBar;
    window.SongHasEnding = c_.SongHasEnding;
    window.PartialRegion = c_.PartialRegion;
    window.PartialFirstBar = c_.PartialFirstBar;
    window.PartialLastBar = c_.PartialLastBar;
    window.From = c_.From;
    window.Thru = c_.Thru;
    window.StyleBeatsPerBar = c_.StyleBeatsPerBar;
    window.OwnUndoLevel = false;
    window.FileNumber = r_.AudioPartsImported;
    // Never below FileNumber: when 5 parts were announced, a sixth shows as 6 of 6.
    window.FileCount = std::max(r_.TotalVivopartsWritten, r_.AudioPartsImported);
    window.VivoleadNumber = r_.VivoleadNumber;
    window.VivoleadName = r_.VivoleadName;
    // Only a render that succeeds lists the track as filled, and the last audio track setting can
    // grow here but not shrink.
    if (GeneratedAudioHooks.RenderGeneratedAudioPart(file, target, window)) {
      SetLastAccompAudioTrackSetting(std::max(LastAccompAudioTrackSetting(), target));
      r_.FilledTracks.push_back(target);
    }
  }

  // A riff's Vivosheet: "a,b,number,file"; the part is the last of the part
  // words the file's text holds (that of the line before when it holds none).
  // The sheet belongs to the riff the lines before opened.
  void RiffSheetLine(const std::string& value) {
    // The same four fields as the single form, the number third.
    const TSheetFields f = SheetFields(value);
    if (f.File.empty() || riffsOverflow_) return;
    // In this form the third field is the number, so it arrives in the member called Available.
    const int32_t number = f.Available;
    static const char* kWords[] = {"BASS", "DRUMS", "PIANO", "GUITAR", "STRINGS", "MELODY", "SOLOIST"};
    std::string upper = f.File;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
    // There is no break, so a later word wins: text with both BASS and MELODY gives part 6.
    for (int p = 0; p < 7; ++p)
      if (upper.find(kWords[p]) != std::string::npos) riffSheetPart_ = p + 1;
    if (riffSheetPart_ > 0) r_.RiffPartVivopartNumbers[riffSheetPart_] = number;
    if (CurrentRiff()) CurrentRiff()->SheetFile = f.File;
  }

  // Null before the first number line and after an overflow, so the lines of an eighth riff cannot
  // overwrite the seventh.
  TReplyRiff* CurrentRiff() { return r_.Riffs.empty() || riffsOverflow_ ? nullptr : &r_.Riffs.back(); }

  const TReplyContext& c_;
  TReplyResults& r_;
  const TReplyOps& o_;
  bool riffsOverflow_ = false;
  // Kept between lines, because a sheet whose file holds no part word takes the part of the sheet
  // before it.
  int riffSheetPart_ = 0;
};

}  // namespace

// The whole title, number included, is cut to 60 characters.
std::string VivopartTrackName(int number, const std::string& name) {
  return ("VP" + std::to_string(number) + (name.empty() ? "" : ":" + name)).substr(0, 60);
}

// The names are consecutive catalogue texts from 5132, so voice 4 is text 5136.
std::string HarmonyVoiceName(int voice) {
  // "Melody 0" .. "Low Root" for voices 0..18.
  return voice >= 0 && voice <= 18 ? PS(5132 + voice) : "";
}

// Nothing is undone on Escape: lines already applied stay in the song, and the caller learns of
// the stop from EscapeDuringImport.
void ImportGenerationReply(const std::vector<std::string>& lines, const TReplyContext& context, TReplyResults& results,
                           const TReplyOps& ops) {
  TReplyImport import(context, results, ops);
  for (const std::string& line : lines) {
    import.Line(line);
    if (import.Stopped()) break;
  }
}

}  // namespace vx
