#include "audiowork/editing/disk_space_guards.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>

#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audiowork/editing/audio_range_tools.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/range_copy.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/ui_services.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"

namespace vx {

int64_t LastPasteRequirement = 0;

namespace {

int64_t StatvfsFreeBytes(const std::string& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return -1;
  return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

TFreeDiskSpaceSource g_freeSource = &StatvfsFreeBytes;

std::string FolderOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? std::string(".") : fileName.substr(0, slash + 1);
}

int64_t SizeOfUndoData() { return AudioUndoHooks.SizeOfAudioUndoBuffers ? AudioUndoHooks.SizeOfAudioUndoBuffers() : 0; }

void ClearUndoSpace(int64_t bytes) {
  if (AudioUndoHooks.AttemptToClearOutThisMuchSpace) AudioUndoHooks.AttemptToClearOutThisMuchSpace(bytes);
}

int64_t FileSizeOrZero(const std::string& name) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(name, ec);
  return ec ? 0 : int64_t(n);
}

}  // namespace

void SetFreeDiskSpaceSource(TFreeDiskSpaceSource source) { g_freeSource = source ? source : &StatvfsFreeBytes; }

int64_t FreeDiskSpaceOf(const std::string& folder) { return g_freeSource(folder); }

int64_t AddDiskSpaceMargin(int64_t needed) { return needed + needed / 512 + 1 + 200000; }

void WarnLowDiskForUndo(const std::string& folder) {
  const int64_t threshold = MainOptions.GetInt32(MainOpt::UndoWarningMB);
  if (SizeOfUndoData() <= 0 || threshold <= 0) return;
  const int64_t free = FreeDiskSpaceOf(folder);
  if (free >= threshold * 1000000) return;
  const std::string text = std::to_string(free / 1000000) + " " + PS(1964) + " " + PS(1965) + " " + "\n\r" + PS(1966);
  if (AskYesNoQuestion(text)) ClearUndoSpace(threshold * 1000000 - free);
}

namespace {

// The shared course of the guards. Short of room: the erase-undo question
// when the undo buffers hold audio that would make room (always with
// askAlways), else the figures. A refusing guard ends the command after the
// figures; a time edit goes on after them but ends once undo data was erased
// (the user repeats it).
bool CheckSpace(int64_t needed, const std::string& folder, const std::string& ending, bool askAlways, bool goOnWhenShort) {
  WarnLowDiskForUndo(folder);
  int64_t free = FreeDiskSpaceOf(folder);
  if (free >= needed) return true;
  // Erasing the undo buffers is offered only when they hold audio that would
  // free room: levels of MIDI edits take no disk and are never given up.
  const int64_t undoBytes = SizeOfUndoData();
  if (undoBytes > 0 && (askAlways || undoBytes + free >= needed)) {
    if (AskYesNoQuestion(PS(1967) + "\n\r" + PS(1968))) {
      ClearUndoSpace(needed - free);
      WaitDispatchingMessages(500);
      free = FreeDiskSpaceOf(folder);
      if (free >= needed) return !goOnWhenShort;
      ShowErrorBox(PS(1969), PS(28));
      return false;
    }
  }
  ShowErrorBox(PS(1553) + " " + std::to_string(free) + " " + PS(1554) + " " + std::to_string(needed) + " " + ending,
               PS(28));
  return goOnWhenShort;
}

}  // namespace

bool CheckDiskSpace(int64_t needed, const std::string& folder, const std::string& ending, bool askAlways) {
  return CheckSpace(needed, folder, ending, askAlways, false);
}

bool EnoughDiskSpaceForTimeEdit() {
  // Every region after the edit point is rewritten. A time edit goes on when
  // short: each copy that runs out of room is reported and the edit is then
  // undone as a whole.
  return CheckSpace(TotalAudioBytesOfTracks(false), AudioTempFolderPath(), PS(1557) + " " + PS(1576), false, true);
}

bool EnoughDiskSpaceForInsert(int32_t tick, int32_t mode, bool useFileInPlace, const std::string& fileName,
                              int32_t track) {
  int64_t needed = TrackAudioBytes(track);
  const int64_t h = LastAudioHeaderSize;
  const int64_t fileSize = FileSizeOrZero(fileName);
  if (mode == 1 && IsAudioSlot(track) && Song.TrackEventHeads[track]) {
    const int64_t endBytes = FileBytesAtTick(tick) + std::max<int64_t>(fileSize - h, 0);
    const int32_t endTick = MsToTicks(int32_t(std::min<int64_t>(FileBytesToMs(endBytes), INT32_MAX)), false);
    EvPntr cursor = FirstEventAtOrAfter(Song.TrackEventHeads[track], Song.TrackEventTails[track], tick);
    EvPntr ne = nullptr, hd = nullptr, tl = nullptr;
    CopyTrackEventsInRange(cursor, Song.TrackEventHeads[track], Song.TrackEventTails[track], ne, hd, tl, tick, endTick, 0, false,
                           false, false, track, false, true, false, true);
    needed -= MeasuredAudioBytes;
  }
  if (useFileInPlace && Song.Switches && Song.Switches->PunchOn.load())
    needed += FileBytesAtTick(Song.TimeVars->PunchOut) - FileBytesAtTick(Song.TimeVars->PunchIn) + h;
  else if (!useFileInPlace)
    needed += fileSize;
  needed += 3 * h;
  return CheckDiskSpace(AddDiskSpaceMargin(needed), AudioTempFolderPath(),
                        PS(1555) + " " + fileName + " " + PS(1556), false);
}

bool EnoughDiskSpaceForSave(const std::string& fileName) {
  return CheckDiskSpace(AddDiskSpaceMargin(TotalAudioBytesOfTracks(false)), FolderOf(fileName),
                        PS(1557) + " " + PS(1561), true);
}

bool EnoughDiskSpaceForTrackUndo(int32_t track) {
  int64_t needed = TrackAudioBytes(track);
  if (track >= 1 && track <= kSongTrackCount && Song.TrackVars->TrackType[track] == 3)
    needed += TrackAudioBytes(track + kSongTrackCount);
  return CheckDiskSpace(AddDiskSpaceMargin(needed), AudioTempFolderPath(), PS(1557) + " " + PS(1562), false);
}

bool EnoughDiskSpaceForAllTracksUndo(bool allTracks) {
  int64_t needed = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (Song.TrackVars->TrackType[t] == 1 || !(allTracks || IsTrackSelected(t))) continue;
    needed += TrackAudioBytes(t);
    if (Song.TrackVars->TrackType[t] == 3) needed += TrackAudioBytes(t + kSongTrackCount);
    needed = AddDiskSpaceMargin(needed);
  }
  return CheckDiskSpace(needed, AudioTempFolderPath(), PS(1557) + " " + PS(1562), false);
}

bool EnoughDiskSpaceForEdit(int64_t extraBytes) {
  const int64_t needed = AddDiskSpaceMargin(TotalAudioBytesOfTracks(true) + 2 * int64_t(LastAudioHeaderSize)) + extraBytes;
  return CheckDiskSpace(needed, AudioTempFolderPath(), PS(1557) + " " + PS(1576), false);
}

bool EnoughDiskSpaceForAudioCut() {
  const int64_t needed = AddDiskSpaceMargin(TotalAudioBytesOfTracks(true) + 2 * int64_t(LastAudioHeaderSize));
  return CheckDiskSpace(needed, AudioTempFolderPath(), PS(1557) + " " + PS(1559), false);
}

bool EnoughDiskSpaceForAudioCopy() {
  int64_t needed = 0;
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (IsAudioSlot(s) && IsTrackSelected(s)) needed += MeasureSlotAudio(s, FromValue, ThruValue);
  return CheckDiskSpace(AddDiskSpaceMargin(needed), AudioTempFolderPath(), PS(1557) + " " + PS(1560), false);
}

namespace {

// The clipboard's kind of each slot (1 MIDI, 2 mono, 3 stereo audio), as
// the caller hands them in.
const uint8_t* ClipKinds = nullptr;
uint8_t ClipKind(int s) { return ClipKinds[s]; }
bool IsAudioKind(uint8_t k) { return k == 2 || k == 3; }

// The kind (2 or 3) of the first clipboard slot holding audio, never below 2.
uint8_t ClipboardAudioKindOf() {
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (SongClipboard.First[s] && IsAudioKind(ClipKind(s))) return ClipKind(s);
  return 2;
}

bool ClipboardHoldsMidi() {
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (SongClipboard.First[s] && !IsAudioKind(ClipKind(s))) return true;
  return false;
}

}  // namespace

bool EnoughDiskSpaceForAudioPaste(int32_t pasteMode, int32_t repeats, bool oneTrack, int32_t atTick,
                                  const uint8_t* clipKinds) {
  const int64_t clip = ClipboardAudioBytes(false);
  if (clip == 0 || !clipKinds) return true;
  ClipKinds = clipKinds;
  repeats = std::max(repeats, 1);
  const int64_t h = LastAudioHeaderSize;
  int64_t needed = pasteMode == 2 ? TotalAudioBytesOfTracks(true) : pasteMode == 3 ? TotalAudioBytesOfTracks(false) : 0;
  const int current = Song.TrackVars->CurrentTrack;
  const bool currentValid = current >= 1 && current <= kSongTrackCount;
  // Empty slots that will receive audio take the clipboard's kind now, so
  // that they are measured as audio slots (this stays even on a refusal).
  if (!oneTrack) {
    for (int s = 1; s <= kTrackSlotCount; ++s)
      if (!Song.TrackEventHeads[s] && SongClipboard.First[s] && IsAudioKind(ClipKind(s)) &&
          ClipKind(s) != Song.TrackVars->TrackType[s])
        Song.TrackVars->TrackType[s] = ClipKind(s);
  } else if (currentValid && !ClipboardHoldsMidi()) {
    const uint8_t kind = ClipboardAudioKindOf();
    for (int s : {current, current + kSongTrackCount})
      if (!Song.TrackEventHeads[s] && Song.TrackVars->TrackType[s] != kind &&
          (s == current || kind == 3))
        Song.TrackVars->TrackType[s] = kind;
  }
  // The target slots keep their audio outside the pasted span: it is copied
  // whole around the block (in the gap modes the moved tracks are counted above).
  const int32_t spanEnd = int32_t(std::min<int64_t>(
      int64_t(atTick) + (int64_t(ClipboardThru) - ClipboardFrom + 1) * repeats, INT32_MAX - 1));
  const auto countTarget = [&](int s, uint8_t kind) {
    if (!IsAudioKind(Song.TrackVars->TrackType[s]) || !IsAudioKind(kind)) return;
    if (pasteMode == 3 || (pasteMode == 2 && IsTrackSelected(s))) return;
    needed += MeasureSlotAudio(s, 0, Song.TimeVars->AudioEndTick);
    needed -= MeasureSlotAudio(s, atTick, spanEnd);
  };
  if (oneTrack) {
    if (currentValid) countTarget(current, ClipboardAudioKindOf());
  } else {
    for (int s = 1; s <= kTrackSlotCount; ++s)
      if (SongClipboard.First[s]) countTarget(s, ClipKind(s));
  }
  // The pasted copies.
  if (oneTrack) {
    if (currentValid && IsAudioKind(Song.TrackVars->TrackType[current])) {
      const int64_t bytes = SegmentTicksToFileBytes64(ClipboardThru) - SegmentTicksToFileBytes64(ClipboardFrom);
      needed += 2 * int64_t(repeats) * bytes;
      if (Song.TrackVars->TrackType[current] == 3) needed += 2 * int64_t(repeats) * bytes;
      needed += 4 * h;
    }
  } else {
    needed += clip * repeats;
  }
  // Header allowances.
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    if (!IsAudioSlot(s)) continue;
    if (pasteMode == 2 && IsTrackSelected(s)) needed += 3 * h;
    if (pasteMode == 3) needed += 3 * h;
    if (pasteMode != 3 && SongClipboard.First[s]) needed += 3 * h;
  }
  needed = std::max<int64_t>(needed, 0);
  if (needed != 0) needed = AddDiskSpaceMargin(needed);
  LastPasteRequirement = needed;
  return CheckDiskSpace(needed, AudioTempFolderPath(), PS(1557) + " " + PS(1558), false);
}

}  // namespace vx
