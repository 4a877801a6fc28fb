/*
 * Stretches and re-pitches the song's audio, and changes the sample rate and bit depth of its
 * regions, by handing wave files to a converter. A job writes a request into the program folder,
 * runs the converter through TimeStretchHooks and reads its reply before any result enters the
 * song. Stretching renders the range of a slot into one temporary wave, and PlaceConvertedAudio
 * later reads the request back to learn which output goes to which slot. Format changes send
 * regions one by one and swap the new records into the events already there. The stretch range
 * travels in the globals FromValue and ThruValue, so code that replaces them for a while must put
 * them back.
 */
#include "editing/time_stretch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "audio/base/wave_file.h"
#include "audio/formats/ovu_file.h"
#include "audio/converter/request_file.h"
#include "audiowork/editing/audio_range_tools.h"
#include "audiowork/editing/audio_regions.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/file_paths.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/key_change.h"
#include "editing/range_helpers.h"
#include "editing/song_clipboard_release.h"
#include "editing/engine_suspension.h"
#include "editing/undo_history.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/clipboard_contents.h"
#include "song/song_clipboard.h"
#include "song/wave_event.h"
#include "songfiles/seq_events.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TTimeStretchVars TimeStretchVars;
// RunConverter may be unset; the code below then treats the conversion as failed.
TTimeStretchHooks TimeStretchHooks;

namespace {

// Slots 1-48 are the tracks and 49-96 their right halves, so slot 50 belongs to track 2.
constexpr int32_t kLastSlot = 96;

// The name depends on the slot alone (slot 50 gives VX_TMP_TS50.WAV), which lets
// EraseStretchTempFiles find the files without keeping a list.
std::string StretchTempName(int32_t slot) { return TempFolderPath() + "VX_TMP_TS" + std::to_string(slot) + ".WAV"; }

void EraseStretchTempFiles() {
  // Tries all 96 names whether or not they were rendered. The error_code form of remove keeps a
  // file that cannot be deleted from throwing.
  for (int32_t k = 1; k <= kLastSlot; ++k) {
    std::error_code ec;
    std::filesystem::remove(StretchTempName(k), ec);
  }
}

bool IsAudioType(uint8_t type) { return type == 2 || type == 3; }

void RecountAfterPlacement() {
  // AudioEndTick is a stored value, so it has to be measured again whenever regions were placed or
  // taken back.
  RecountAllTrackEvents();
  RecountMidiTracks();
  UpdateSongEnd();
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
}

// The range runs past Thru by the stretch: does it meet audio already there?
bool LengtheningMeetsAudio(double ratio) {
  // The byte count takes no arguments and works on the global range, so the range is swapped for
  // the stretch's overhang and put back before returning. With From 0, Thru 959 and ratio 1.5 the
  // 960 ticks become 1440, and ticks 960 to 1440 are tested.
  const int32_t from = FromValue, thru = ThruValue;
  const int64_t end = int64_t(from) + std::llround(double(int64_t(thru) - from + 1) * ratio);
  FromValue = thru + 1;
  // The end is worked out in 64 bits and capped here, because a late range times a large ratio can
  // pass the int32 limit.
  ThruValue = int32_t(std::min<int64_t>(end, INT32_MAX - 1));
  const bool meets = ThruValue >= FromValue && AudioBytesInRangeOfSelectedTracks() > 0;
  FromValue = from;
  ThruValue = thru;
  return meets;
}

struct TGroup {
  std::string Input, Output;
  // The defaults 0 and -1 mark a group whose request lines gave no track or no tick;
  // PlaceConvertedAudio passes over such groups.
  int32_t Track = 0;
  int32_t Tick = -1;
};

// The groups of a request: "KEY=n=value" lines by their number n.
bool ReadRequestGroups(const std::string& path, std::vector<TGroup>& groups) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The map puts the groups in the order of their numbers, whatever the order of the lines.
  // "TrackNumber=2=50" sets Track 50 in group 2.
  std::map<int, TGroup> byNumber;
  std::string line;
  while (std::getline(in, line)) {
    line = TrimBoth(line);
    const size_t eq1 = line.find('=');
    if (eq1 == std::string::npos) continue;
    const size_t eq2 = line.find('=', eq1 + 1);
    // General settings of the form "KEY=value" have no second equals sign and drop out here.
    if (eq2 == std::string::npos) continue;
    const std::string key = UpperCaseAscii(line.substr(0, eq1));
    int n = 0;
    if (std::sscanf(line.substr(eq1 + 1, eq2 - eq1 - 1).c_str(), "%d", &n) != 1 || n < 1) continue;
    // Takes everything after the second equals sign, so a path that contains one itself stays
    // whole.
    const std::string value = line.substr(eq2 + 1);
    TGroup& g = byNumber[n];
    if (key == "INPUT") {
      g.Input = value;
    } else if (key == "OUTPUT") {
      g.Output = value;
    } else if (key == "TRACKNUMBER") {
      g.Track = std::atoi(value.c_str());
    } else if (key == "VXWTICKS") {
      g.Tick = std::atoi(value.c_str());
    }
  }
  for (auto& [n, g] : byNumber) groups.push_back(g);
  return true;
}

bool SlotChosen(int32_t slot, int32_t which) {
  // Empty slots and slots of other types are refused first, whatever the caller asks for.
  if (slot < 1 || slot > kLastSlot || !IsAudioType(Song.TrackVars->TrackType[slot]) || !Song.TrackEventHeads[slot]) return false;
  const int32_t track = slot > 48 ? slot - 48 : slot;
  // The values of which: 0 takes the selected slots, 255 all but the tracks excluded for the key
  // change, and 1 to 48 that one track. For the last, the right half comes along when its type is
  // 3, so 2 can give slots 2 and 50.
  if (which == 0) return IsTrackSelected(slot);
  if (which == 255) return !KeyChangeOpts.ExcludedTracks[size_t(track)] && !IsDrumNamedTrack(track);
  if (which >= 1 && which <= 48) return slot == which || (slot == which + 48 && Song.TrackVars->TrackType[slot] == 3);
  return false;
}

}  // namespace

std::string FormatStretchRatio(double value) {
  // The size limit keeps the cast to long long within its range.
  if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<long long>(value));
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.20f", value);
  // Cuts rather than rounds: two thirds becomes "0.66666666" and 1.5 becomes "1.50000000", while a
  // whole ratio such as 2 was already returned as "2".
  return std::string(buf).substr(0, 10);
}

bool AnySelectedNonMidiTrack() { return SelectedNonMidiTrackCount() > 0; }

int32_t SelectedNonMidiTrackCount() {
  // Looks at tracks 1 to 48 alone, so a track with a right half counts once. A track counts by its
  // type, even when it holds no events.
  int32_t n = 0;
  for (int t = 1; t <= 48; ++t)
    if (IsTrackSelected(t) && Song.TrackVars->TrackType[t] != 1) ++n;
  return n;
}

bool RelateStretchValues(TStretchValues& v, int basedOn) {
  // basedOn names the value the user gave: 1 the length, 2 the speed, 3 the new tempo; the other
  // two follow from it. Length and speed are percentages. An old tempo of 120 with length 80 gives
  // tempo 150 and speed 125, and starting from tempo 150 leads back to 80 and 125. A given value
  // of zero or less returns false with v untouched, which also avoids dividing by zero.
  if (basedOn == 1 && v.Length > 0) {
    v.NewTempo = 100.0 / v.Length * v.OldTempo;
    v.Speed = 100.0 / v.Length * 100.0;
  } else if (basedOn == 2 && v.Speed > 0) {
    v.NewTempo = v.Speed / 100.0 * v.OldTempo;
    v.Length = 100.0 / v.Speed * 100.0;
  } else if (basedOn == 3 && v.OldTempo > 0 && v.NewTempo > 0) {
    v.Length = v.OldTempo / v.NewTempo * 100.0;
    v.Speed = v.NewTempo / v.OldTempo * 100.0;
  } else {
    return false;
  }
  return true;
}

std::vector<int32_t> TimeStretchSlots(int32_t which) {
  // Slots come out in ascending order, so all left halves stand before the right halves; the
  // converter's items are numbered in this order.
  std::vector<int32_t> slots;
  for (int32_t s = 1; s <= kLastSlot; ++s)
    if (SlotChosen(s, which)) slots.push_back(s);
  return slots;
}

bool PlaceConvertedAudio(int32_t replaceThru) {
  const std::string folder = ProgramFolderPath();
  // The reply is read first, but its verdict counts only after the request could be read: an
  // unreadable request shows an error box, a failed conversion returns quietly.
  const bool success = conv::ReadConverterReply(folder);
  std::vector<TGroup> groups;
  if (!ReadRequestGroups(folder + "INPUT.TXT", groups)) {
    ShowErrorBox(PS(1574), PS(28));
    return false;
  }
  if (!success) return false;
  bool all = true;
  const int32_t savedTrack = Song.TrackVars->CurrentTrack;
  for (const TGroup& g : groups) {
    // An incomplete group is skipped and does not count as a failure.
    if (g.Tick == -1 || g.Track < 1 || g.Track > kLastSlot) continue;
    const std::string& file = g.Output.empty() ? g.Input : g.Output;
    if (file.empty()) continue;
    // Each group's slot receives its file at From (the tick only has to be there).
    Song.TrackVars->CurrentTrack = g.Track > 48 ? g.Track - 48 : g.Track;
    // The first file that cannot be placed stops the loop. Files placed before it stay on their
    // tracks; taking them back is up to the caller, through its undo level.
    if (!InsertWaveFileIntoTrack(FromValue, kInsertWaveOverwrite, g.Track, file, true, false, replaceThru, true)) {
      all = false;
      break;
    }
  }
  Song.TrackVars->CurrentTrack = savedTrack;
  // Runs after a failure too, since some groups may already be in the song.
  RecountAfterPlacement();
  Song.SongModified = true;
  // The recovery song is written only when all went well, so it does not record a half-placed
  // stretch that the caller is about to take back.
  if (all && AnyAudioTrackHasData() && UndoHooks.SaveRecoverySong) UndoHooks.SaveRecoverySong();
  return all;
}

bool StretchWholeSongAudio(int32_t quality, double ratio) {
  if (!Song.TrackVars || !Song.TimeVars) return false;
  // The range, the exclusions and the play states are all borrowed here. There is no return
  // between changing them and restoring them, so they come back whether or not the stretch
  // succeeds; keep it that way when adding code.
  const int32_t from = FromValue, thru = ThruValue;
  // Tracks count from 1, hence the extra element.
  uint8_t playStates[kSongTrackCount + 1];
  for (int t = 1; t <= kSongTrackCount; ++t) playStates[t] = Song.TrackVars->PlayState[t];
  const TTrackFlags excluded = KeyChangeOpts.ExcludedTracks;
  const bool excludeDrums = KeyChangeOpts.ExcludeDrumNamedTracks;
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  FromValue = 0;
  // Audio can sound on after the song's last event, so the later of the two ends closes the range.
  ThruValue = std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick);
  // The key change's exclusions are not the tempo's: every track keeps time.
  KeyChangeOpts.ExcludedTracks = TTrackFlags{};
  KeyChangeOpts.ExcludeDrumNamedTracks = false;
  // Zero cents leaves the pitch alone, and 255 makes the choice of slots independent of the user's
  // selection.
  const bool placed = TimeStretchAudioTracks(0, quality, 255, ratio);
  KeyChangeOpts.ExcludedTracks = excluded;
  KeyChangeOpts.ExcludeDrumNamedTracks = excludeDrums;
  FromValue = from;
  ThruValue = thru;
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->PlayState[t] = playStates[t];
  return placed;
}

bool TimeStretchAudioTracks(int32_t cents, int32_t quality, int32_t which, double ratio) {
  if (!Song.TrackVars || !Song.TimeVars) return false;
  const int32_t keepFrom = FromValue, keepThru = ThruValue;
  // As part of a key change the range is the whole song, and this function opens no undo level of
  // its own.
  if (TimeStretchVars.KeyTransposeAudio) {
    FromValue = 0;
    ThruValue = std::max(Song.TimeVars->EndTick, GetAudioEndTick());
  }
  RegionFileVars.DiskFullWarned = false;
  // The destructor puts the range back on all return paths below, so none of them has to remember
  // it.
  struct TRestoreRange {
    int32_t from, thru;
    bool key;
    ~TRestoreRange() {
      if (key) {
        FromValue = from;
        ThruValue = thru;
      }
    }
  } restore{keepFrom, keepThru, TimeStretchVars.KeyTransposeAudio};

  if (!TimeStretchVars.KeyTransposeAudio) {
    if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
    // A first check with no size; the real need is known only after the ranges are rendered and is
    // checked again there.
    if (!EnoughDiskSpaceForEdit(0)) return false;
  }
  // Lengthened audio runs past Thru and may land on audio already there, so the user is asked
  // while nothing has been changed yet. A whole-song stretch (255) does not ask.
  if (ratio > 1 && which != 255 && LengtheningMeetsAudio(ratio) && !AskYesNoQuestion(PS(2718))) return false;

  ChaseAllTracks(FromValue);
  ShowFlashMessage(3000, PS(5172));

  // Each chosen slot's audio of the range, from the range's start with gaps silent.
  std::vector<int32_t> prepared;
  int64_t needed = 0;
  for (int32_t slot : TimeStretchSlots(which)) {
    int64_t bytes = 0;
    int32_t start = FromValue;
    const std::string name = StretchTempName(slot);
    const int32_t n = RenderTrackAudioRangeToFile(name, Song.TrackEventHeads[slot], Song.TrackEventTails[slot], FromValue,
                                                  ThruValue, bytes, start, true, true, false);
    // A slot that yields no audio or whose header cannot be completed is reported and left out;
    // the others go on.
    if (n <= 0 || !FixWaveHeaderSizes(name, bytes)) {
      std::error_code ec;
      std::filesystem::remove(name, ec);
      ShowFlashMessage(5000, PS(5173) + " " + std::to_string(slot));
      continue;
    }
    prepared.push_back(slot);
    // Reserves at least the input's size plus 4096 bytes for a file: 1,000,000 bytes need
    // 1,504,096 at ratio 1.5 and 1,004,096 at ratio 0.5.
    needed += int64_t(double(bytes) * std::max(1.0, ratio)) + 4096;
  }
  // No cleanup is needed, as the loop removed the file of each slot it rejected.
  if (prepared.empty()) return false;
  if (!EnoughDiskSpaceForEdit(needed)) {
    EraseStretchTempFiles();
    return false;
  }

  bool levelOpened = false;
  if (!TimeStretchVars.KeyTransposeAudio) {
    UndoVars.GenericUndoText = PS(2719);
    const bool multi = SelectedNonMidiTrackCount() > 1 || prepared.size() > 1;
    // The level is opened after rendering and the space check, so a failure in those leaves no
    // empty level behind, yet before anything is placed, so that fail can take the placing back.
    if (!AddUndoLevel(254, multi, Song.TrackVars->CurrentTrack)) {
      EraseStretchTempFiles();
      return false;
    }
    levelOpened = true;
  }

  const std::string folder = ProgramFolderPath();
  conv::TConverterRequest r;
  r.Add("VXWExePath", folder);
  r.Add("TempWavPath", TempFolderPath());
  r.Add("Tool", 4);
  r.Add("NumberOfInputFiles", int64_t(prepared.size()));
  // Old and new format are given as equal, so the request asks for a change of duration and pitch
  // and none of format.
  r.Add("SongSamplingRate", SongSampleRate);
  r.Add("OldSongSamplingRate", SongSampleRate);
  r.Add("SongBitResolution", int64_t(SongFileBits));
  r.Add("OldSongBitResolution", int64_t(SongFileBits));
  r.Add("PITCH_SHIFT_CENTS", cents);
  r.Add("TIMESTRETCH_DURATION_RATIO", FormatStretchRatio(ratio));
  r.Add("TIMESTRETCH_QUALITY", quality);
  ShowFlashMessage(7000, std::to_string(prepared.size()) + " " + PS(5174));
  std::vector<std::string> outputs;
  int item = 0;
  for (int32_t slot : prepared) {
    // Items count the prepared slots, not the slot numbers: slots 3 and 51 become items 1 and 2,
    // and TrackNumber carries the 3 and the 51.
    ++item;
    const std::string output = NewTempWaveFileName();
    // Kept so that fail can find the outputs that never reached a track.
    outputs.push_back(output);
    r.AddItem("Input", item, StretchTempName(slot));
    r.AddItem("Output", item, output);
    r.AddItem("FileOffset", item, 0);
    r.AddItem("StartFrame", item, 0);
    r.AddItem("EndFrame", item, 0);
    r.AddItem("TrackNumber", item, slot);
    r.AddItem("VXWTicks", item, FromValue);
    r.AddItem("AppendMaxMS", item, 0);
  }
  r.Add("OutputToSingleWav", "false");

  // Tells fail whether placing can have begun: while ran is false no output is on a track, so all
  // of them may be erased.
  bool ran = false;
  auto fail = [&](bool showCreateError) {
    if (showCreateError) ShowErrorBox(PS(1575) + " " + folder + "INPUT.TXT", PS(28));
    // Taking the level back frees the regions already placed with their
    // files; what is left of the outputs was never placed. Without a level
    // placed outputs stay on their tracks.
    if (levelOpened && AudioUndoHooks.TakeBackFailedLevel) AudioUndoHooks.TakeBackFailedLevel();
    if (levelOpened || !ran)
      for (const std::string& o : outputs) {
        std::error_code ec;
        if (std::filesystem::exists(o, ec)) EraseWithOverview(o);
      }
    EraseStretchTempFiles();
    // PlaceConvertedAudio counted while the placed regions were still in; with the level taken
    // back the counts must be made again.
    RecountAfterPlacement();
    ChaseAllTracks(Song.TimeVars->CurrentTick.load());
    PostMessage(MainWindowHandle, WM_USER + 101, 0, 0);
    PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
    return false;
  };
  if (!r.Write(folder)) return fail(true);

  SetWaitCursor(true);
  ran = TimeStretchHooks.RunConverter && TimeStretchHooks.RunConverter();
  // A shortened result ends before Thru, so the old end of the range goes along as replaceThru: at
  // ratio 0.5 a range of 0 to 959 is filled only to about 479, and the rest still has to be dealt
  // with.
  const bool placed = ran && PlaceConvertedAudio(ratio < 1 ? ThruValue : 0);
  SetWaitCursor(false);
  if (!placed) return fail(false);
  EraseStretchTempFiles();
  // The tracks were chased to the start of the range before rendering; this sets them to the
  // song's current position again.
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  PostMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  return true;
}

namespace {

// The audio slots from firstSlot on (1..48 and their right halves) holding events.
std::vector<int32_t> FormatChangeSlots(int32_t firstSlot) {
  std::vector<int32_t> slots;
  for (int32_t s = 1; s <= kLastSlot; ++s) {
    // Both the limit and the type are taken from the track, not the slot, so firstSlot 10 covers
    // slots 10 to 48 and 58 to 96.
    const int32_t track = s > 48 ? s - 48 : s;
    if (track >= firstSlot && IsAudioType(Song.TrackVars->TrackType[track]) && Song.TrackEventHeads[s]) slots.push_back(s);
  }
  return slots;
}

void SetSongFormat(int32_t rate, int32_t bits) {
  // These three globals belong together and are set in one place. 24 bits at 44100 give 3 * 44100
  // = 132300 bytes per second.
  SongSampleRate = rate;
  SongFileBits = uint8_t(bits);
  MonoFileBytesPerSecond = (SongFileBits / 8) * SongSampleRate;
}

// One audio region to convert: where its audio is (its own file, or its
// place inside a song file), its event (nil for a region read from a file
// that is not in a list yet) and slot, the converter's output and the record
// made from that output.
struct TRegionJob {
  std::string File;
  int32_t FileOffset = 0, DataSize = 0, Tick = 0, MS = 0;
  EvPntr Event = nullptr;
  int32_t Slot = 0;
  std::string Output;
  // Owned by the job until it is swapped into the song, copied into a loaded region or dropped;
  // whoever takes it sets this back to null so that it is not disposed twice.
  TWaveEvent* Converted = nullptr;
};

// Adds a job for every audio region of first..last.
void CollectRegions(EvPntr first, EvPntr last, int32_t slot, std::vector<TRegionJob>& jobs) {
  // The last event is included. The test against last comes before the step to next, so a list
  // that goes on behind it is not followed.
  for (EvPntr e = first; e; e = e == last ? nullptr : e->next) {
    if (e->EventType != kAudioEventType) continue;
    const TWaveEvent* w = GetWaveEvent(e);
    // Regions without data or file get no job and keep their record as it is.
    if (!w || w->WaveDataSize <= 0 || w->TempFileName.empty()) continue;
    TRegionJob j;
    j.File = w->TempFileName;
    j.FileOffset = w->FileOffset;
    j.DataSize = w->WaveDataSize;
    j.Tick = e->TimeStamp;
    j.MS = w->MS;
    j.Event = e;
    j.Slot = slot;
    jobs.push_back(std::move(j));
  }
}

void DropConvertedFiles(std::vector<TRegionJob>& jobs) {
  // Can be called at any stage: a job may still lack its output name, its file or its record, and
  // whatever is missing is passed over.
  for (TRegionJob& j : jobs) {
    if (j.Converted) DisposeWaveEvent(j.Converted);
    j.Converted = nullptr;
    std::error_code ec;
    if (!j.Output.empty() && std::filesystem::exists(j.Output, ec)) {
      NoteOwnTempFile(j.Output);
      EraseWithOverview(j.Output);
    }
  }
}

// Converts every region's audio, one request group per region, from
// oldRate/oldBits to the song's current format through the in-process
// converter, and makes each job's new record. Nothing of the song changes
// here. False, with the outputs erased, when the request cannot be written,
// the converter fails or a result is not a whole mono wave of the format.
bool ConvertRegionFiles(std::vector<TRegionJob>& jobs, int32_t oldRate, int32_t oldBits) {
  // The target format is read from the globals, so a caller changing the song's format must call
  // SetSongFormat first.
  const int32_t toRate = SongSampleRate, toBits = SongFileBits;
  const std::string folder = ProgramFolderPath();
  int64_t needed = 0;
  // Scales the size by rate and by bits: 1,000,000 bytes from 44100 Hz and 16 bits to 48000 Hz and
  // 24 bits need about 1,632,653, plus 4096 for the file. The lower limits keep the divisors from
  // being zero.
  for (const TRegionJob& j : jobs)
    needed += int64_t(double(j.DataSize) * toRate / std::max(1, oldRate) * toBits /
                      std::max(8, oldBits)) +
              4096;
  if (!EnoughDiskSpaceForEdit(needed)) return false;

  conv::TConverterRequest r;
  r.Add("VXWExePath", folder);
  r.Add("TempWavPath", TempFolderPath());
  r.Add("Tool", 4);
  r.Add("NumberOfInputFiles", int64_t(jobs.size()));
  r.Add("SongSamplingRate", toRate);
  r.Add("OldSongSamplingRate", oldRate);
  r.Add("SongBitResolution", int64_t(toBits));
  r.Add("OldSongBitResolution", int64_t(oldBits));
  int item = 0;
  for (TRegionJob& j : jobs) {
    ++item;
    j.Output = NewTempWaveFileName();
    // The whole region: its own file, or its place inside a song file.
    r.AddItem("Input", item, j.File);
    r.AddItem("Output", item, j.Output);
    r.AddItem("FileOffset", item, j.FileOffset);
    r.AddItem("StartFrame", item, 0);
    r.AddItem("EndFrame", item, 0);
    r.AddItem("TrackNumber", item, j.Slot);
    r.AddItem("VXWTicks", item, j.Tick);
    r.AddItem("AppendMaxMS", item, 0);
  }
  r.Add("OutputToSingleWav", "false");
  if (!r.Write(folder)) {
    ShowErrorBox(PS(1575) + " " + folder + "INPUT.TXT", PS(28));
    DropConvertedFiles(jobs);
    return false;
  }
  SetWaitCursor(true);
  // The order matters: the reply is read only after the converter has run, so it belongs to this
  // request.
  const bool ran = TimeStretchHooks.RunConverter && TimeStretchHooks.RunConverter() && conv::ReadConverterReply(folder);
  SetWaitCursor(false);
  if (!ran) {
    DropConvertedFiles(jobs);
    return false;
  }
  // Every result must be a whole mono wave of the new format before any region takes it.
  for (TRegionJob& j : jobs) {
    WaveFileInfoRec info{};
    NoteOwnTempFile(j.Output);
    // Stays null unless the file passes every test of the condition below, since the record is
    // created last.
    TWaveEvent* w = nullptr;
    if (ReadWaveFileInfo(j.Output, info) && info.Channels == 1 && int32_t(info.SampleRate) == toRate &&
        info.Bits == toBits && info.DataSize > 0 && (w = NewWaveEvent()) != nullptr) {
      GetWaveFileInfo(j.Output, *w, false);
      // The length in milliseconds comes from the old region, so rounding in the conversion does
      // not change how long the region lasts.
      w->MS = j.MS;
      int32_t size = 0;
      w->OvuPtr = LoadOrBuildOvuFile(PathNoExt(w->TempFileName), size, 0);
      // A missing overview is no failure; the record then simply has size 0.
      w->OvuSize = w->OvuPtr ? size : 0;
    }
    if (!w || w->WaveDataSize <= 0) {
      // This record is not in its job yet, so DropConvertedFiles would not reach it. One bad
      // result gives up the whole batch, including the records already made.
      if (w) DisposeWaveEvent(w);
      DropConvertedFiles(jobs);
      return false;
    }
    j.Converted = w;
  }
  return true;
}

// Every region takes its converted audio in place: the events, their ticks
// and the rest of each list stay as they are. The old records' own
// temporary files go.
void SwapInConvertedRegions(std::vector<TRegionJob>& jobs) {
  TEngineOffLists engineOff;
  // Needs an Event in each job, so jobs made from loaded regions cannot come here.
  for (TRegionJob& j : jobs) {
    TWaveEvent* w = GetWaveEvent(j.Event);
    // Swaps the contents, not the pointers: the event keeps its record at the same address, and
    // the old contents end up in the job's record, which is disposed below.
    std::swap(*w, *j.Converted);
    TWaveEvent* old = j.Converted;
    j.Converted = nullptr;
    // A region with an offset lies inside a larger file that other regions may use, so that file
    // stays. All jobs are converted by now, so erasing cannot take away a source still to be read.
    // The name has to be used before the record is disposed.
    if (old->FileOffset == 0 && IsOwnTempFile(old->TempFileName)) EraseWithOverview(old->TempFileName);
    DisposeWaveEvent(old);
  }
}

}  // namespace

bool ConvertWaveFileSampleRate(int32_t sampleRate, int32_t bits, const std::string& inputFile,
                               const std::string& outputFile) {
  // Touches neither the song nor its lists. The result rests on the converter's reply alone; the
  // output file is not opened here.
  const std::string folder = ProgramFolderPath();
  conv::TConverterRequest r;
  r.Add("VXWExePath", folder);
  r.Add("Tool", 4);
  r.Add("NumberOfInputFiles", 1);
  r.Add("SongSamplingRate", sampleRate);
  r.Add("SongBitResolution", bits);
  // Without a song there is no current track, and 1 stands in for it.
  r.AddWholeFileItem(inputFile, outputFile, Song.TrackVars ? Song.TrackVars->CurrentTrack : 1);
  if (!r.Write(folder)) {
    ShowErrorBox(PS(1564) + " " + folder + "INPUT.TXT", PS(28));
    return false;
  }
  SetWaitCursor(true);
  const bool ran = TimeStretchHooks.RunConverter && TimeStretchHooks.RunConverter();
  SetWaitCursor(false);
  return ran && conv::ReadConverterReply(folder);
}

bool ConvertSongAudioFormat(int32_t newRate, int32_t newBits, int32_t firstSlot) {
  if (!Song.TrackVars || !Song.TimeVars || newRate <= 0 || (newBits != 16 && newBits != 24) || firstSlot < 1) return false;
  // From track 1 the song changes format; tracks appended from another song
  // (firstSlot later) are in newRate and newBits and take the song's.
  const int32_t songRate = SongSampleRate, songBits = SongFileBits;
  const bool songChanges = firstSlot == 1;
  // With a song of 44100 Hz and newRate 48000, firstSlot 1 converts from 44100 to 48000, while
  // firstSlot 9 converts tracks 9 and up from 48000 to 44100.
  const int32_t oldRate = songChanges ? songRate : newRate, oldBits = songChanges ? songBits : newBits;
  const int32_t toRate = songChanges ? newRate : songRate, toBits = songChanges ? newBits : songBits;
  if (oldRate == toRate && oldBits == toBits) return true;
  RegionFileVars.DiskFullWarned = false;
  if (!EnoughDiskSpaceForEdit(0)) return false;

  // One group per region; the other events of the audio tracks (volume and
  // gain nodes, texts) are not the converter's business and stay.
  std::vector<TRegionJob> jobs;
  for (int32_t slot : FormatChangeSlots(firstSlot))
    CollectRegions(Song.TrackEventHeads[slot], Song.TrackEventTails[slot], slot, jobs);
  // With no region to convert the answer is false and the song's format has not been changed.
  if (jobs.empty()) return false;

  // Set before converting because ConvertRegionFiles takes its target from these globals; a
  // failure puts the old format back. For appended tracks this sets the values the song already
  // has.
  SetSongFormat(toRate, toBits);
  const bool converted = ConvertRegionFiles(jobs, oldRate, oldBits);
  if (!converted) {
    SetSongFormat(songRate, songBits);
    ChaseAllTracks(Song.TimeVars->CurrentTick.load());
    PostMessage(MainWindowHandle, WM_USER + 101, 0, 0);
    PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
    return false;
  }
  // From here on nothing can fail: all converted files exist and have been checked.
  SwapInConvertedRegions(jobs);
  // Appended tracks leave the song's format alone, so undo levels and clipboard still fit it and
  // are kept.
  if (songChanges) {
    // Undo levels and the song clipboard hold audio of the old format: they go with it.
    if (UndoVars.UndoHistory) UndoVars.UndoHistory->ClearAllUndoLevels();
    ClearSongClipboard();
  }
  RecountAfterPlacement();
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  PostMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  Song.SongModified = true;
  if (AnyAudioTrackHasData() && UndoHooks.SaveRecoverySong) UndoHooks.SaveRecoverySong();
  return true;
}

bool ConvertLoadedRegions(std::vector<TSeqRegion>& regions, int32_t oldRate, int32_t oldBits) {
  if (!Song.TimeVars || oldRate <= 0 || (oldBits != 16 && oldBits != 24)) return false;
  // The target is the song's current format; regions already in it need no work.
  if (oldRate == SongSampleRate && oldBits == SongFileBits) return true;
  RegionFileVars.DiskFullWarned = false;
  if (!EnoughDiskSpaceForEdit(0)) return false;
  std::vector<TRegionJob> jobs;
  // Maps a job back to its region, since regions without audio get no job: with the second of
  // three empty, which holds 0 and 2.
  std::vector<size_t> which;
  for (size_t i = 0; i < regions.size(); ++i) {
    const TSeqRegion& r = regions[i];
    if (r.WaveDataSize == 0 || r.TempFileName.empty()) continue;
    TRegionJob j;
    j.File = r.TempFileName;
    j.FileOffset = r.FileOffset;
    // The region's size is unsigned and the job's signed, so it is capped rather than allowed to
    // turn negative.
    j.DataSize = int32_t(std::min<uint32_t>(r.WaveDataSize, INT32_MAX));
    j.MS = int32_t(std::clamp<double>(r.MS, 0, INT32_MAX));
    jobs.push_back(std::move(j));
    which.push_back(i);
  }
  if (jobs.empty()) return true;
  if (!ConvertRegionFiles(jobs, oldRate, oldBits)) return false;
  // Each region now names its converted file, with that file's overview.
  for (size_t k = 0; k < jobs.size(); ++k) {
    TSeqRegion& r = regions[which[k]];
    const TWaveEvent* w = jobs[k].Converted;
    r.TempFileName = w->TempFileName;
    r.FileOffset = 0;
    r.FileDataOffset = w->FileDataOffset;
    r.FileSize = uint32_t(w->FileSize);
    r.WaveDataSize = uint32_t(w->WaveDataSize);
    // Copies the overview while the record still holds it; without one the text is empty and
    // OvuSize becomes 0.
    r.Overview.assign(static_cast<const char*>(w->OvuPtr), w->OvuPtr ? size_t(w->OvuSize) : 0);
    r.OvuSize = uint32_t(r.Overview.size());
    // The region has its own copies by now, so the record can go.
    DisposeWaveEvent(jobs[k].Converted);
    jobs[k].Converted = nullptr;
  }
  return true;
}

bool RunConverterOnSongLoad(int32_t oldRate, int32_t newRate, int32_t oldBits, int32_t newBits) {
  // The new format must already be the song's, because that is what ConvertRegionFiles converts
  // to.
  if (!Song.TimeVars || oldRate <= 0 || newRate != SongSampleRate || newBits != SongFileBits || (oldBits != 16 && oldBits != 24))
    return false;
  RegionFileVars.DiskFullWarned = false;
  if (!EnoughDiskSpaceForEdit(0)) return false;
  std::vector<TRegionJob> jobs;
  // The regions come from the song clipboard's lists, not from the song's tracks.
  for (int32_t s = 1; s <= kLastSlot; ++s) CollectRegions(SongClipboard.First[s], SongClipboard.Last[s], s, jobs);
  if (jobs.empty()) return false;
  if (!ConvertRegionFiles(jobs, oldRate, oldBits)) {
    ChaseAllTracks(Song.TimeVars->CurrentTick.load());
    return false;
  }
  SwapInConvertedRegions(jobs);
  // The range was measured over the audio in the old format.
  ClipboardThru = std::max(ClipboardThru, GetClipboardAudioEndTick());
  // Recorded after the swap, so that on failure the clipboard still names the format its audio
  // really has.
  ClipboardContents.SampleRate = newRate;
  ClipboardContents.FileBits = uint8_t(newBits);
  return true;
}

}  // namespace vx
