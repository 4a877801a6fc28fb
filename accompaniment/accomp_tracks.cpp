/*
 * Answers which song track holds which accompaniment part, and sets up tracks for new parts. There
 * is no separate table: each lookup reads the per-track byte record, the track type and sometimes
 * the track name. The lookups build on each other: the track of part 8 limits where the MIDI parts
 * may lie, and the last of those tracks is where the search for audio Vivopart tracks begins. The
 * placing functions derive a slot from these lookups, ask a callback for a blank track when the
 * slot is occupied, then write name, part and sound settings. Answers taken before such an insert
 * no longer hold after it.
 */
#include "accompaniment/accomp_tracks.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>

#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/window_handles.h"
#include "song/generation_settings.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/track_settings.h"
#include "platform/static_init.h"

namespace vx {

namespace {

struct TPartInfo {
  const char* Name;
  const char* Vivopart;
  int Channel;
  int Patch;
  int Pan;
};
// Indexed by part number, so row 0 is only a filler. Pan is an offset from the centre 64: Bass
// ends up at 64 - 20 = 44, Guitar at 64 + 30 = 94.
const TPartInfo kParts[9] = {{"", "", 0, -1, 0},
                             {"Bass", "Vivolows", 2, 32, -20},
                             {"Drums", "Vivobeats", 10, 0, 0},
                             {"Piano", "Vivokeys", 3, 0, 20},
                             {"Guitar", "Vivofrets", 7, 24, 30},
                             {"Strings", "Vivobows", 6, 48, -30},
                             {"Melody", "Vivotune", 4, 11, 0},
                             {"Soloist", "Vivolead", 8, 26, 0},
                             {"Audio", "", 10, -1, 0}};

// The names in use: English, or the language module's (ReadAccompNameTables).
struct TAccompNames {
  // The trailing blank belongs to the prefix, because names and search tags are made by plain
  // joining.
  std::string Prefix = "HN ";
  std::string Part[9];
  std::string Vivopart[9];
};
TAccompNames EnglishAccompNames() {
  TAccompNames n;
  for (int p = 1; p <= 8; ++p) {
    n.Part[p] = kParts[p].Name;
    n.Vivopart[p] = kParts[p].Vivopart;
  }
  return n;
}
// Built on first use, so the English names are there even when a name is asked for before
// ReadAccompNameTables has run.
TAccompNames& Names() {
  static TAccompNames names = EnglishAccompNames();
  return names;
}

// Offsets in the generated-track record.
constexpr int kVivopartOff = 0, kPartOff = 4, kVivoleadOff = 5, kSheetOff = 9, kKindOff = 10, kNameOff = 11, kTimeBaseOff = 271,
              kFrozenOff = 341, kGenTimeOff = 344;

bool InRecord(int track) { return track >= 1 && track <= 48; }
// Does no range check: test InRecord first, since track 0 would index before the array.
uint8_t* Rec(int track) { return Song.MixerTable.GeneratedTrackInfo[track - 1]; }

// Copied bytewise because fields such as the one at offset 5 are not aligned for a 32-bit read.
int32_t GetI32(int track, int off) {
  if (!InRecord(track)) return 0;
  int32_t v;
  std::memcpy(&v, Rec(track) + off, 4);
  return v;
}
void SetI32(int track, int off, int32_t v) {
  if (InRecord(track)) std::memcpy(Rec(track) + off, &v, 4);
}

// Matches anywhere in the name, so a tag is still found when a number and a Vivolead name follow
// it.
bool NameHas(int track, const std::string& text) { return TrackName(track).find(text) != std::string::npos; }

}  // namespace

VX_CONSTINIT TAccompTracks AccTracks;
int32_t PartVivopartNumbers[8];

// 255 means the song gave no patch, which lets GiveTrackAccompPart apply the default patches
// again.
void ClearSongPartPatches() { std::fill(std::begin(AccTracks.SongPartPatches), std::end(AccTracks.SongPartPatches), 255); }

std::string AccompPartName(int p) { return p >= 1 && p <= 8 ? Names().Part[p] : ""; }
std::string AccompPartTrackName(int p) { return p >= 1 && p <= 8 ? Names().Prefix + Names().Part[p] : ""; }
std::string AccompVivopartName(int p) { return p >= 1 && p <= 8 ? Names().Vivopart[p] : ""; }
std::string AccompTrackNamePrefix() { return Names().Prefix; }

// Starts from the English table and swaps it in whole, so a call without a language module brings
// the English names back. Tracks already named keep their old text; after a language change the
// searches by name miss them and only the part byte still identifies them.
void ReadAccompNameTables() {
  TAccompNames n = EnglishAccompNames();
  if (LanguageDLL) {
    n.Prefix = PS(3315) + " ";
    for (int p = 1; p <= 8; ++p) n.Part[p] = PS(3566 + p);
    for (int p = 1; p <= 7; ++p) n.Vivopart[p] = PS(3574 + p);
  }
  Names() = n;
}
int AccompDefaultChannel(int p) { return p >= 1 && p <= 8 ? kParts[p].Channel : 0; }
int AccompDefaultPatch(int p) { return p >= 1 && p <= 8 ? kParts[p].Patch : -1; }
int AccompPanOffset(int p) { return p >= 1 && p <= 5 ? kParts[p].Pan : 0; }

int32_t TrackVivopartNumber(int t) { return GetI32(t, kVivopartOff); }
void SetTrackVivopartNumber(int t, int32_t n) { SetI32(t, kVivopartOff, n); }
// A track outside 1..48 reads as 0, which is no part, so lookups can compare the result without a
// check of their own.
uint8_t TrackAccompPart(int t) { return InRecord(t) ? Rec(t)[kPartOff] : 0; }
void SetTrackAccompPart(int t, uint8_t p) {
  if (InRecord(t)) Rec(t)[kPartOff] = p;
}
int32_t TrackVivolead(int t) { return GetI32(t, kVivoleadOff); }
void SetTrackVivolead(int t, int32_t n) { SetI32(t, kVivoleadOff, n); }
uint8_t TrackGeneratedKind(int t) { return InRecord(t) ? Rec(t)[kKindOff] : 0; }
void SetTrackGeneratedKind(int t, uint8_t k) {
  if (InRecord(t)) Rec(t)[kKindOff] = k;
}
// The name is stored as a length byte at offset 11 followed by up to 255 characters.
std::string TrackGeneratedName(int t) {
  if (!InRecord(t)) return "";
  return std::string(reinterpret_cast<const char*>(Rec(t) + kNameOff + 1), Rec(t)[kNameOff]);
}
// Clears all 255 character bytes first, so a shorter name leaves no remains of a longer one in the
// record. The text fills at most offsets 12..266 and stays below the next field at 271.
void SetTrackGeneratedName(int t, const std::string& name) {
  if (!InRecord(t)) return;
  const size_t n = std::min<size_t>(name.size(), 255);
  Rec(t)[kNameOff] = static_cast<uint8_t>(n);
  std::memset(Rec(t) + kNameOff + 1, 0, 255);
  std::memcpy(Rec(t) + kNameOff + 1, name.data(), n);
}
int32_t TrackGenTimeBase(int t) { return GetI32(t, kTimeBaseOff); }
void SetTrackGenTimeBase(int t, int32_t v) { SetI32(t, kTimeBaseOff, v); }
bool TrackFrozen(int t) { return InRecord(t) && Rec(t)[kFrozenOff] != 0; }
void SetTrackFrozen(int t, bool f) {
  if (InRecord(t)) Rec(t)[kFrozenOff] = f ? 1 : 0;
}
double TrackGenTime(int t) {
  if (!InRecord(t)) return 0;
  double v;
  std::memcpy(&v, Rec(t) + kGenTimeOff, 8);
  return v;
}
void SetTrackGenTime(int t, double when) {
  if (InRecord(t)) std::memcpy(Rec(t) + kGenTimeOff, &when, 8);
}

uint8_t TrackVivosheetAvailable(int t) { return InRecord(t) ? Rec(t)[kSheetOff] : 0; }
void SetTrackVivosheetAvailable(int t, uint8_t available) {
  if (InRecord(t)) Rec(t)[kSheetOff] = available;
}

double GenerationTimeNow() {
  using namespace std::chrono;
  // Seconds since 1970 become days, and 25569 moves day zero back to 30 December 1899: noon on 1
  // January 1970 gives 25569.5. The time is UTC, as no zone offset is added.
  return duration<double>(system_clock::now().time_since_epoch()).count() / 86400.0 + 25569.0;
}

// Types 0 and 1 count as MIDI. The answer is also false for a track out of range or a missing
// track table, so a negated test means "audio" only for a valid track.
bool TrackIsMidi(int t) { return t >= 1 && t <= 96 && Song.TrackVars && Song.TrackVars->TrackType[t] <= 1; }
bool TrackHasEvents(int t) { return t >= 1 && t <= 96 && Song.TrackEventHeads[t] != nullptr; }
const std::string& TrackName(int t) {
  // The function returns a reference, so the empty answer needs an object that outlives the call.
  static const std::string kNone;
  return t >= 1 && t <= kTrackSlotCount ? TrackNames[t] : kNone;
}
void SetTrackName(int t, const std::string& name) {
  if (t >= 1 && t <= kTrackSlotCount) TrackNames[t] = name.substr(0, 60);
}

// Kept in the song's generation block, so it is saved with the song and
// cleared by a new song; a value outside 0..48 from a damaged file reads 0.
int32_t LastAccompAudioTrackSetting() {
  const int32_t t = SongGenerationSettings.LastAccompAudioTrack();
  return t >= 0 && t <= kSongTrackCount ? t : 0;
}
void SetLastAccompAudioTrackSetting(int32_t t) { SongGenerationSettings.SetLastAccompAudioTrack(t); }

// Part 8 is recognised by its byte or by its name. The loop does not stop at a hit, so the highest
// matching track wins; 0 means none.
int GetAccompAudioPartTrack() {
  int r = 0;
  for (int t = 1; t <= 8; ++t)
    if (TrackAccompPart(t) == 8 || NameHas(t, AccompPartTrackName(8))) r = t;
  return r;
}

namespace {

// The track of a part, given the audio part's track (looked up once by callers
// that ask for several parts: the lane colours ask for every track on each paint).
int TrackOfAccompPart(int part, int audio) {
  // A MIDI track counts only in front of the audio part's track, and an audio track only when it
  // is that very track. With the audio part on track 6, a MIDI track 3 with the right byte is
  // found and a MIDI track 7 is not. The lowest match wins.
  for (int t = 1; t <= 8; ++t) {
    if (TrackAccompPart(t) != part) continue;
    if (TrackIsMidi(t) ? (audio == 0 || t < audio) : t == audio) return t;
  }
  return -1;
}

// Inverts TrackOfAccompPart by trying each part, so the two agree on duplicates: when tracks 2 and
// 4 both carry part 3, only track 2 reports it.
int AccompPartOfTrack(int track, int audio) {
  if (track > 8) return -1;
  int r = -1;
  for (int p = 1; p <= 8; ++p)
    if (TrackOfAccompPart(p, audio) == track) r = p;
  return r;
}

}  // namespace

int GetTrackOfAccompPart(int part) {
  if (part < 1 || part > 8) return -1;
  return TrackOfAccompPart(part, GetAccompAudioPartTrack());
}

int GetAccompPartOfTrack(int track) {
  if (track > 8) return -1;
  return AccompPartOfTrack(track, GetAccompAudioPartTrack());
}

// Part 8 counts too, so the result can be the audio part's own track. The Vivopart tracks are
// looked for behind it.
int LastAccompMidiTrack() {
  const int audio = GetAccompAudioPartTrack();
  int r = 0;
  for (int t = 1; t <= 8; ++t)
    if (AccompPartOfTrack(t, audio) > 0) r = t;
  return r;
}

int LastAccompMidiTrackNoAudio() {
  int r = 0;
  for (int t = 1; t <= 7; ++t) {
    const int p = GetAccompPartOfTrack(t);
    if (p > 0 && p != 8) r = t;
  }
  return r;
}

int LastAccompTrack() { return std::max<int>(LastAccompMidiTrack(), LastAccompAudioTrackSetting()); }

namespace {

int AudioTrackOfAccompPart(int part, int lastMidi) {
  // Built once before the loop. Either the part byte or this tag in the name is enough.
  const std::string tag = AccompTrackNamePrefix() + AccompVivopartName(part);
  for (int t = lastMidi + 1; t <= 48; ++t)
    if (!TrackIsMidi(t) && (TrackAccompPart(t) == part || NameHas(t, tag))) return t;
  return -1;
}

}  // namespace

int GetAudioTrackOfAccompPart(int part) {
  // Part 8 has no Vivopart name; its tag would be the bare prefix and match any track whose name
  // contains that.
  if (part > 7 || part < 1) return -1;
  return AudioTrackOfAccompPart(part, LastAccompMidiTrack());
}

int GetAccompPartOfAudioTrack(int track) {
  const int lastMidi = LastAccompMidiTrack();
  if (track < lastMidi) return -1;
  int r = -1;
  for (int p = 1; p <= 7; ++p)
    if (AudioTrackOfAccompPart(p, lastMidi) == track) r = p;
  return r;
}

int FindAudioDrumsTrack() { return GetAudioTrackOfAccompPart(2); }

// Must give the same answers as the single lookups, so a change to their rules has to be made here
// as well.
TAccompPartMap AccompPartMap() {
  TAccompPartMap m;
  const int audio = GetAccompAudioPartTrack();
  int trackOfPart[9];
  for (int p = 1; p <= 8; ++p) trackOfPart[p] = TrackOfAccompPart(p, audio);
  int lastMidi = 0;
  // Index 0 is no track; it is filled so that reading it gives "none".
  m.MidiPart[0] = m.AudioPart[0] = -1;
  for (int t = 1; t <= 48; ++t) {
    int r = -1;
    if (t <= 8)
      for (int p = 1; p <= 8; ++p)
        if (trackOfPart[p] == t) r = p;
    m.MidiPart[t] = r;
    // Yields the same value as LastAccompMidiTrack, and has to be complete before the audio search
    // below starts from it.
    if (r > 0) lastMidi = t;
  }
  int audioTrackOfPart[8];
  for (int p = 1; p <= 7; ++p) audioTrackOfPart[p] = AudioTrackOfAccompPart(p, lastMidi);
  for (int t = 1; t <= 48; ++t) {
    int r = -1;
    if (t >= lastMidi)
      for (int p = 1; p <= 7; ++p)
        if (audioTrackOfPart[p] == t) r = p;
    m.AudioPart[t] = r;
  }
  m.AudioDrumsTrack = audioTrackOfPart[2];
  return m;
}

// Works the setting out anew from the tracks, so it can also shrink, down to 0 when no Vivopart
// track is left.
void UpdateLastAccompAudioTrack() {
  int r = 0;
  for (int t = 1; t <= 48; ++t)
    if (GetAccompPartOfAudioTrack(t) > 0) r = t;
  SetLastAccompAudioTrackSetting(r);
}

// Compares the whole name and passes over frozen tracks, so a frozen track is never returned for
// reuse.
int FindTrackByName(const std::string& name) {
  for (int t = 1; t <= 48; ++t)
    if (TrackName(t) == name && !TrackFrozen(t)) return t;
  return -1;
}

bool TrackPlaysOnChannel(int track, int channel) {
  // A track "as recorded" (setting 0) sounds on its events' own channels.
  if (!TrackHasEvents(track)) return false;
  // The walk ends at the track's tail event, whatever its next pointer holds. Status bytes
  // 0x80..0xEF carry the channel, counted from 0, in the low four bits: 0x99 is a note on channel
  // 10.
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next)
    if (e->EventType >= 0x80 && e->EventType < 0xF0 && (e->EventType & 0x0F) == channel - 1) return true;
  return false;
}

int AudioTrackOfVivolead(int32_t vivolead) {
  // Only tracks marked by PlaceVivopartTrack qualify, so an older track of the same Vivolead is
  // ignored.
  for (int t = 1; t <= 48; ++t)
    if (!TrackIsMidi(t) && TrackVivolead(t) == vivolead && AccTracks.FreshGenerated[t]) return t;
  return 0;
}

double GenTimeOfVivolead(int32_t vivolead) {
  const int t = AudioTrackOfVivolead(vivolead);
  return t > 0 ? TrackGenTime(t) : 0;
}

int VivosheetTrackOfVivolead(int32_t vivolead) {
  // The stamps are compared for exact equality, so both tracks must be given the same value; two
  // separate readings of the clock may differ. On a VS track the Vivolead is matched against the
  // Vivopart number field.
  const double stamp = GenTimeOfVivolead(vivolead);
  for (int t = 1; t <= 48; ++t)
    if (TrackIsMidi(t) && TrackName(t).rfind("VS", 0) == 0 && TrackVivopartNumber(t) == vivolead &&
        TrackGenTime(t) == stamp)
      return t;
  return 0;
}

int CountGeneratedTracks() {
  int n = 0;
  for (int t = 1; t <= 48; ++t)
    if (TrackGeneratedKind(t) != 0 || (t <= 8 && GetAccompPartOfTrack(t) > 0)) ++n;
  return n;
}

namespace {

// The tracks window shows no audio category (nor its icon) for the track.
void ResetAudioCategory(int track) {
  TrackSettings[track].TrackAudioCategory = -1;
  TrackSettings[track].TrackAudioCategoryUserName.clear();
}

}  // namespace

// Needs Song.TrackVars and a valid track and part; none of them is checked here.
void GiveTrackAccompPart(int track, int part) {
  SetTrackName(track, AccompPartTrackName(part));
  SetTrackAccompPart(track, static_cast<uint8_t>(part));
  // The test for part 8 comes first because SongPartPatches ends at part 7. A default patch of 0,
  // as for Drums, is a real patch; only -1 is skipped.
  if (part < 8 && AccTracks.SongPartPatches[part] == 255 && AccompDefaultPatch(part) >= 0) Song.TrackVars->Patch[track] = static_cast<int8_t>(AccompDefaultPatch(part));
  Song.TrackVars->Channel[track] = static_cast<uint8_t>(AccompDefaultChannel(part));
  // The track number decides the type, not the part: track 8 becomes an audio track, any other a
  // MIDI track.
  if (track == 8) {
    Song.TrackVars->TrackType[track] = 3;
    Song.MixerTable.ExpressionOrAux4Send[track] = 0;
    Song.MixerTable.ExpressionOrAux4Send[track + kSongTrackCount] = 0;
    ResetAudioCategory(track);
  } else {
    Song.TrackVars->TrackType[track] = 1;
    Song.MixerTable.ExpressionOrAux4Send[track] = 127;
  }
}

int PlaceAccompPart(int part, TInsertBlankTrack insertBlank) {
  if (part == 1) {
    if (!TrackHasEvents(1) || (TrackIsMidi(1) && GetTrackOfAccompPart(1) == 1)) {
      // GiveTrackAccompPart overwrites both values, so they are saved and put back; a type of 0
      // becomes 1.
      const uint8_t type = Song.TrackVars->TrackType[1];
      const uint8_t expression = Song.MixerTable.ExpressionOrAux4Send[1];
      GiveTrackAccompPart(1, 1);
      Song.TrackVars->TrackType[1] = type ? type : 1;
      Song.MixerTable.ExpressionOrAux4Send[1] = expression;
      return 1;
    }
    // After a successful insert, control goes on to the general path, where no part is below 1.
    // The slot is therefore track 1, now blank.
    if (!insertBlank || !insertBlank(1)) return 0;
  }
  int d = 0;
  const int lastMidi = LastAccompMidiTrack();
  // Looks downwards for the nearest track with a lower part, and the new part goes right behind
  // it. With Bass on track 1 and Piano on track 2, Strings (5) stops at track 2 and gets slot 3.
  for (int e = part; e >= 1 && d == 0; --e)
    if (TrackIsMidi(e) && e <= lastMidi && TrackAccompPart(e) >= 1 && TrackAccompPart(e) < part) d = e;
  const int slot = d + 1;
  if (!TrackHasEvents(slot)) {
    GiveTrackAccompPart(slot, part);
    return slot;
  }
  // The part is already there: its settings are left as they are.
  if (GetTrackOfAccompPart(part) == slot) return slot;
  if (!insertBlank || !insertBlank(slot)) return 0;
  GiveTrackAccompPart(slot, part);
  return slot;
}

namespace {

void NameVivopartTrack(int track, int part, const TVivopartNaming& naming) {
  // A loop track gets its name only; the part byte and the Vivolead in its record stay as they
  // were.
  if (!naming.SongLoopName.empty()) {
    SetTrackName(track, "HN Loop:" + naming.SongLoopName);
    return;
  }
  std::string name = AccompTrackNamePrefix() + AccompVivopartName(part);
  if (!naming.VivoleadName.empty()) name += " " + std::to_string(naming.VivoleadNumber) + ": " + naming.VivoleadName;
  SetTrackName(track, name);
  SetTrackAccompPart(track, static_cast<uint8_t>(part));
  SetTrackVivolead(track, naming.VivoleadNumber);
}

}  // namespace

int VivopartTrackSlot(int part, bool& inserted) {
  inserted = false;
  if (part < 1 || part > 7) return 0;
  const int last = LastAccompMidiTrack();
  const int lastAudio = LastAccompAudioTrackSetting();
  int found = 0;
  // Looks downwards for the nearest audio track of a lower part. With the last MIDI part on track
  // 5, part 1 on track 6 and part 3 on track 7, part 4 starts at track 9, finds 7 and gets slot 8.
  for (int t = std::min(48, last + part); t >= last + 1 && found == 0; --t) {
    // Tracks beyond the stored last audio track are ignored, so that setting must be up to date
    // before this is called.
    if (TrackIsMidi(t) || t > lastAudio) continue;
    for (int q = 1; q < part && found == 0; ++q)
      if (NameHas(t, AccompTrackNamePrefix() + AccompVivopartName(q)) || TrackAccompPart(t) == q) found = t;
  }
  const int target = found > 0 ? found + 1 : last + 1;
  if (target < 1 || target > 48) return 0;
  // No insert is needed when the slot is empty or already holds this part's audio.
  inserted = TrackHasEvents(target) && !(!TrackIsMidi(target) && GetAudioTrackOfAccompPart(part) == target);
  return target;
}

// An empty slot is stamped and named, an occupied one first gets a blank track, and a track that
// already holds the part is reused under its present name.
int PlaceVivopartTrack(int part, const TVivopartNaming& naming, TInsertBlankTrack insertBlank) {
  bool insert = false;
  const int target = VivopartTrackSlot(part, insert);
  if (target < 1) return 0;
  if (!TrackHasEvents(target)) {
    SetTrackGenTime(target, GenerationTimeNow());
    ResetAudioCategory(target);
    NameVivopartTrack(target, part, naming);
  } else if (insert) {
    if (!insertBlank || !insertBlank(target)) return 0;
    ResetAudioCategory(target);
    NameVivopartTrack(target, part, naming);
  }
  // AudioTrackOfVivolead finds the track only with this mark.
  AccTracks.FreshGenerated[target] = 1;
  // Read after a possible insert, and only ever raised here.
  SetLastAccompAudioTrackSetting(std::max(LastAccompAudioTrackSetting(), target));
  return target;
}

void ChooseFreeChannel(int track, TSendTrackVolume sendVolume) {
  if (track < 1 || track > 48) return;
  // Set before the search, so the volume is 0 even when no channel is free.
  Song.MixerTable.Volume[track] = 0;
  // A channel is in use when another track is set to it or has events recorded on it.
  auto taken = [track](int c) {
    for (int t = 1; t <= 48; ++t)
      if (t != track && (Song.TrackVars->Channel[t] == c || TrackPlaysOnChannel(t, c))) return true;
    return false;
  };
  // The parts' default channels all lie in 2..10, so 11..16 are tried first and the drums' channel
  // 10 last.
  static const int kOrder[16] = {11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (int c : kOrder) {
    if (taken(c)) continue;
    Song.TrackVars->Channel[track] = static_cast<uint8_t>(c);
    // Sent only after the channel has changed, so that it can go out on the new one.
    if (sendVolume) sendVolume(track);
    return;
  }
}

void SpreadGeneratedPans() {
  bool spread = false;
  // The parts' tracks of one kind are spread only when none of them has a
  // pan of its own (centre or already the part's spread).
  const auto spreadTracks = [&spread](int (*trackOf)(int)) {
    // The first pass only checks, so one foreign pan leaves all tracks of this kind unchanged:
    // Bass passes at 64 or 44, but 50 ends the attempt.
    for (int p = 1; p <= 5; ++p) {
      const int t = trackOf(p);
      if (t < 1) continue;
      const int pan = Song.MixerTable.Pan[t];
      if (pan != 64 && pan != 64 + AccompPanOffset(p)) return;
    }
    for (int p = 1; p <= 5; ++p) {
      const int t = trackOf(p);
      if (t < 1) continue;
      Song.MixerTable.Pan[t] = static_cast<uint8_t>(64 + AccompPanOffset(p));
      spread = true;
    }
  };
  // MIDI and audio tracks are judged separately, so a pan set by hand in one kind does not hold
  // back the other.
  spreadTracks(GetTrackOfAccompPart);
  spreadTracks(GetAudioTrackOfAccompPart);
  // The Mixer sends its settings out, so the synth plays the pans it shows
  // (also when only the MIDI parts were spread).
  if (spread && MixerHandle != NullWindow) SendMessage(MixerHandle, WM_USER + 5, 0, 0);
}

}  // namespace vx
