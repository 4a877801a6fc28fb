#include "audiowork/editing/insert_wave.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "accompaniment/accomp_tracks.h"
#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audio/formats/ovu_file.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/dialog_globals.h"
#include "core/file_paths.h"
#include "core/input_state.h"
#include "core/memory.h"
#include "core/ui_services.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "song/wave_event.h"
#include "transport/transport.h"

namespace vx {

namespace {

// Set while a recording take is placed: only takes get the recording offset trim.
bool PlacingRecordedTake = false;

// A one-event chain holding a new region of record w at tick.
EvPntr NewRegionEvent(TWaveEvent* w, int32_t tick) {
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  if (!e) return nullptr;
  std::memset(static_cast<void*>(e), 0, sizeof(EvRec));
  e->EventType = kAudioEventType;
  e->TimeStamp = tick;
  if (!SetEventPayload(e, w)) {
    FreeEvRec(e);
    return nullptr;
  }
  return e;
}

// The region's last tick: a region ending on a tick boundary (within
// 0.0001 x ticks per second) does not cover that tick.
int32_t RegionLastTick(int32_t tick, int64_t dataBytes) {
  std::lock_guard<std::mutex> lock(TempoLock);
  ChaseTempoSegment(tick);
  const double startMs = SegmentTicksToMsFloat(tick);
  const double endMs = startMs + FileBytesToMsFloat(dataBytes);
  const double end = MsToTicksFloat(false, endMs);
  const double whole = std::floor(end);
  int32_t last = int32_t(std::min<double>(whole, INT32_MAX));
  if (end - whole <= 0.0001 * TempoSegmentCache.TicksPerSecond) --last;
  return std::max(last, tick);
}

void FreeChain(EvPntr& head) {
  EvPntr tail = ChainTail(head);
  FreeCopiedChain(head, tail);
}

// Frees a region whose file the caller handed over in place, keeping the
// file: a renamed one goes back to the caller's name, so a take is never
// lost with a placement that failed.
void GiveFileBack(EvPntr& region, const std::string& name, const std::string& fileName, bool renamed) {
  ForgetOwnTempFile(name);
  FreeChain(region);
  ::unlink(OverviewFileName(name).c_str());
  if (renamed) std::rename(name.c_str(), fileName.c_str());
}

}  // namespace

int32_t CeilTickToBar(int32_t tick) {
  const int32_t t = std::max(tick, 0);
  const int32_t m = TickToMeasure(t);
  const int32_t start = MeasureToTick(m);
  return start == t ? t : MeasureToTick(m + 1);
}

bool (*ConvertWaveFileToSongRate)(const std::string& source, const std::string& dest) = nullptr;

namespace {

// A take of the JACK-style driver at another rate than the song's becomes
// the song's rate through the converter ("TMPCONV.WAV" in the audio temp
// folder, then renamed over the region's file); a failed conversion keeps
// the file as it is.
void ConvertToSongRate(const std::string& name) {
  if (!DriverIsAsio() || !ConvertWaveFileToSongRate) return;
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(name, info) || info.SampleRate <= 0 || info.SampleRate == SongSampleRate) return;
  const std::string converted = AudioTempFolderPath() + "TMPCONV.WAV";
  if (!ConvertWaveFileToSongRate(name, converted)) {
    EraseWithOverview(converted);
    return;
  }
  EraseWithOverview(name);  // an overview of the unconverted take would not fit
  std::rename(converted.c_str(), name.c_str());
  std::rename(OverviewFileName(converted).c_str(), OverviewFileName(name).c_str());
}

}  // namespace

bool InsertWaveFileIntoTrack(int32_t tick, int32_t mode, int32_t track, const std::string& fileName,
                             bool useFileInPlace, bool renameFile, int32_t overwriteThru, bool saveUndo) {
  if (track < 1 || track > kTrackSlotCount || tick < 0) return false;
  RegionFileVars.DiskFullWarned = false;
  if (!EnoughDiskSpaceForInsert(tick, mode, useFileInPlace, fileName, track)) return false;

  // The region's own file.
  const bool freshName = renameFile || !useFileInPlace;
  std::string name = freshName ? NewTempWaveFileName() : fileName;
  uint8_t* ovu = nullptr;
  int32_t ovuCount = 0;
  if (useFileInPlace) {
    if (renameFile && std::rename(fileName.c_str(), name.c_str()) != 0) {
      GiveBackTempWaveFileName();
      return false;
    }
    NoteOwnTempFile(name);
    ConvertToSongRate(name);
  } else {
    TWaveEvent src;
    GetWaveFileInfo(fileName, src, false);
    if (src.WaveDataSize <= 0) {
      GiveBackTempWaveFileName();
      return false;
    }
    const int64_t h = src.FileDataOffset;
    const bool ok = CopyWaveRangeToNewFile(fileName, name, h + src.WaveDataSize, 0, h, 0);
    ovu = RegionFileVars.LastOvuBlock;
    ovuCount = RegionFileVars.LastOvuCount;
    RegionFileVars.LastOvuBlock = nullptr;
    if (!ok) {
      if (ovu) GlobalFreeRec(ovu);
      EraseWithOverview(name);
      return false;
    }
    FixWaveHeaderSizes(name, src.WaveDataSize);
  }

  TWaveEvent* w = NewWaveEvent();
  if (!w) {
    if (ovu) GlobalFreeRec(ovu);
    EraseWithOverview(name);
    return false;
  }
  GetWaveFileInfo(name, *w, false);
  // A take recorded through the wave devices starts by the recording offset
  // late: its data chunk begins that much further into the same file.
  const int32_t recordOffsetMs = MainOptions.GetInt32(MainOpt::AudioRecordOffsetMs);
  if (useFileInPlace && PlacingRecordedTake && !DriverIsAsio() && recordOffsetMs != 0 && w->WaveDataSize > 0) {
    const int32_t cut = MsToFileBytes(std::clamp(recordOffsetMs, 0, 200));
    const int64_t rest = std::max<int64_t>(w->WaveDataSize - cut, 0);
    if (rest > 0 && cut > 0) {
      if (!ShiftWaveDataStart(name, int32_t(w->FileDataOffset), int32_t(w->FileDataOffset) + cut, int32_t(rest))) {
        if (ovu) GlobalFreeRec(ovu);
        DisposeWaveEvent(w);
        ForgetOwnTempFile(name);
        if (renameFile) std::rename(name.c_str(), fileName.c_str());
        return false;
      }
      ::unlink(OverviewFileName(name).c_str());  // drawn from the untrimmed take
      GetWaveFileInfo(name, *w, false);
    } else {
      w->WaveDataSize = 0;
    }
  }
  if (w->WaveDataSize <= 0) {
    if (ovu) GlobalFreeRec(ovu);
    DisposeWaveEvent(w);
    EraseWithOverview(name);
    return false;
  }
  w->MS = TickToMsRounded(tick);
  EvPntr region = NewRegionEvent(w, tick);
  if (!region) {
    if (ovu) GlobalFreeRec(ovu);
    DisposeWaveEvent(w);
    EraseWithOverview(name);
    return false;
  }
  w->OvuPtr = ovu;
  w->OvuSize = ovuCount;

  // A take with punch-in keeps only the punch range. The whole take stays
  // until the cut one is placed; a cut that fails (a full disk) places the
  // whole take instead.
  EvPntr wholeTake = nullptr;
  if (useFileInPlace && Song.Switches && Song.Switches->PunchOn.load()) {
    EvPntr cursor = region, made = nullptr, head = nullptr, tail = nullptr;
    CopyTrackEventsInRange(cursor, region, region, made, head, tail, Song.TimeVars->PunchIn, Song.TimeVars->PunchOut, 0, false,
                           true, false, track, false, true, false, true);
    if (RegionFileVars.CopyCameOutShort) {
      FreeCopiedChain(head, tail);
    } else if (!head) {
      FreeChain(region);  // nothing was recorded inside the punch range
      return false;
    } else {
      wholeTake = region;
      region = head;
      tick = region->TimeStamp;
      w = GetWaveEvent(region);
    }
  }
  // Frees what was made when the placement fails; the take's file survives.
  const auto abandon = [&] {
    if (wholeTake) {
      FreeChain(region);
      region = wholeTake;
    }
    if (useFileInPlace) GiveFileBack(region, name, fileName, renameFile);
    else FreeChain(region);
  };
  // The hourglass from the overview on, the cursor before it back at the end.
  struct TWaitCursor {
    uint32_t Kept = ChangeCursor(IDC_WAIT);
    ~TWaitCursor() { ChangeCursor(Kept); }
  } waitCursor;
  if (!w->OvuPtr) {
    int32_t size = 0;
    w->OvuPtr = LoadOrBuildOvuFile(PathNoExt(w->TempFileName), size, 0);
    w->OvuSize = w->OvuPtr ? size : 0;
  }

  DialogThru = RegionLastTick(tick, w->WaveDataSize);
  const int64_t upper64 = std::max<int64_t>({int64_t(Song.TimeVars->EndTick) + 5000, int64_t(Song.TimeVars->AudioEndTick) + 5000,
                                             int64_t(DialogThru) + 5000});
  const int32_t upper = int32_t(std::min<int64_t>(upper64, INT32_MAX - 1));

  // The rest of the track, rebuilt from copies (regions cut at the edges get
  // files of their own).
  EvPntr before = nullptr, after = nullptr, kept = nullptr;
  const bool rebuild = IsAudioSlot(track) && Song.TrackEventHeads[track] && Song.TrackVars->EventCount[track] > 0;
  EvPntr first = Song.TrackEventHeads[track], last = Song.TrackEventTails[track];
  bool failed = false;
  if (rebuild) {
    EvPntr made = nullptr, tail = nullptr;
    if (mode == kInsertWaveInsert) {
      int32_t shiftEnd = DialogThru;
      if (KeyIsDown(VK_CONTROL)) shiftEnd = CeilTickToBar(DialogThru);
      EvPntr cursor = FirstEventAtOrAfter(first, last, tick);
      CopyTrackEventsInRange(cursor, first, last, made, after, tail, tick, upper, shiftEnd - tick + 1, false, true,
                             false, track, false, true, false, true);
    } else {
      const int32_t keepFrom = overwriteThru != 0 ? overwriteThru + 1 : DialogThru + 1;
      EvPntr cursor = FirstEventAtOrAfter(first, last, keepFrom);
      CopyTrackEventsInRange(cursor, first, last, made, after, tail, keepFrom, upper, 0, false, true, false, track,
                             false, true, false, true);
    }
    failed = RegionFileVars.CopyCameOutShort;
    if (!failed && tick > 0) {
      EvPntr cursor = first;
      CopyTrackEventsInRange(cursor, first, last, made, before, tail, 0, tick - 1, 0, false, true, false, track, false,
                             true, false, true);
      failed = RegionFileVars.CopyCameOutShort;
    }
    if (!failed) {
      // Nodes and other events under the new region stay with their times.
      EvPntr cursor = FirstEventAtOrAfter(first, last, tick);
      CopyTrackEventsInRange(cursor, first, last, made, kept, tail, tick, DialogThru, 0, false, true, false, track,
                             false, true, true, true);
      failed = RegionFileVars.CopyCameOutShort;
    }
  }
  if (failed) {
    FreeChain(after);
    FreeChain(before);
    FreeChain(kept);
    abandon();
    return false;
  }
  if (wholeTake) FreeChain(wholeTake);  // the cut copy holds the punch range

  // The old list goes to the undo level (or the caller's level has it); an
  // empty slot is recorded empty too, so that undo takes the new region away.
  if (saveUndo && !SaveSlotListToUndo(track) && first) {
    // No level is open to take it: nothing refers to the old list any more.
    EvPntr walk = nullptr;
    FreeEventRange(walk, first, last, true);
  }
  Song.TrackEventHeads[track] = Song.TrackEventTails[track] = Song.TrackEventCursors[track] = nullptr;
  TotalEventCount -= Song.TrackVars->EventCount[track];
  Song.TrackVars->EventCount[track] = 0;

  EvPntr chain = MergeChainsInTimeOrder(before, kept);
  chain = MergeChainsInTimeOrder(chain, region);
  chain = MergeChainsInTimeOrder(chain, after);
  int32_t count = 0;
  EvPntr tail = ChainTail(chain, &count);
  Song.TrackEventHeads[track] = Song.TrackEventCursors[track] = chain;
  Song.TrackEventTails[track] = tail;
  Song.TrackVars->EventCount[track] = count;
  TotalEventCount += count;

  RecountMidiTracks();
  UpdateSongEnd();
  // A generated part's track that now holds audio may be the last generated audio track.
  UpdateLastAccompAudioTrack();
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  return true;
}

bool InsertRecordedTakeIntoTrack(int32_t tick, int32_t track, const std::string& fileName, bool renameFile) {
  PlacingRecordedTake = true;
  const bool placed = InsertWaveFileIntoTrack(tick, kInsertWaveOverwrite, track, fileName, true, renameFile, 0, true);
  PlacingRecordedTake = false;
  return placed;
}

}  // namespace vx
