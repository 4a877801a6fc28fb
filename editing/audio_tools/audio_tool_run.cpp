/*
 * Runs an external audio effects program over the selected audio tracks and puts its results back
 * into the song. RunAudioEffectsTool goes through the slots twice, first to count entries and then
 * to write INPUT.TXT; it runs the program, and PlaceAudioToolResults reads that file again
 * together with OUTPUT.TXT. Tools that take many files get the regions' own files with offsets,
 * the others one rendered file per slot. ToolRun carries the count, slot and text between the
 * passes and WriteAudioToolRequest. The undo level must be open before results are placed, since a
 * failed run clears the current level.
 */
#include "editing/audio_tools/audio_tool_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audio/formats/ovu_file.h"
#include "audiowork/editing/audio_range_tools.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/editing/range_copy.h"
#include "audiowork/editing/region_files.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/exchange_lines.h"
#include "core/file_paths.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "core/memory.h"
#include "core/message_catalogue.h"
#include "core/run_process.h"
#include "song/shared_globals.h"
#include "core/song_limits.h"
#include "song/tempo_map.h"
#include "core/text_helpers.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/audio_tools/tool_catalogue.h"
#include "editing/engine_suspension.h"
#include "editing/range_helpers.h"
#include "editing/undo_history.h"
#include "platform/messages.h"
#include "settings/ini_variables.h"
#include "song/song_audio_format.h"
#include "song/song_clipboard.h"
#include "song/wave_event.h"
#include "songfiles/seq_writer.h"
#include "platform/paths.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "platform/static_init.h"

namespace vx {

// Holds the state of one run at a time: each pass resets the count and the text, and sets
// ToolRequestTrack before it handles a slot.
VX_CONSTINIT TAudioToolRun ToolRun;
TAudioToolHooks AudioToolHooks;

namespace {

constexpr int32_t kLastSongTick = 16777215;

bool IsRegion(const EvRec* e) { return e->EventType == kAudioEventType; }

// The chase and the conversion stay under one lock, because the conversion works from the tempo
// segment that the chase has just set.
double ToolMsAtTick(int32_t tick) {
  std::lock_guard<std::mutex> lock(TempoLock);
  ChaseTempoSegment(tick);
  return SegmentTicksToMsFloat(tick);
}

// WriteAudioToolRequest divides by this, so it is kept at 1 or more even while SampleAlignBytes is
// 0.
int64_t BytesPerMonoSample() { return std::max<int64_t>(SampleAlignBytes, 1); }

// Keeps the trailing slash, as callers append file names directly: "/fx/tool" gives "/fx/", and a
// bare "tool" gives "./".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// The error_code form reports a bad path as false instead of throwing; a folder counts as not
// there.
bool FileThere(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

void RecountAfterToolRun() {
  RecountAllTrackEvents();
  RecountMidiTracks();
  UpdateSongEnd();
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
}

void EnableMain(bool enable) {
  if (AudioToolHooks.EnableMainWindow) AudioToolHooks.EnableMainWindow(enable);
}

// Slots above kSongTrackCount are the second side of track s - kSongTrackCount, so the type is
// looked up by track but the event list by slot.
bool SelectedAudioSlot(int32_t s) {
  const int32_t t = s > kSongTrackCount ? s - kSongTrackCount : s;
  const uint8_t type = Song.TrackVars->TrackType[t];
  return (type == 2 || type == 3) && Song.TrackEventHeads[s] && IsTrackSelected(s);
}

// Places file as a new region at tick on slot; false when it is not a wave
// in the song's format (then it is left alone).
bool PlaceRegion(int32_t slot, int32_t tick, const std::string& file) {
  // The header is checked before anything is allocated: the file must be mono and match the song's
  // sample rate and bit depth exactly, as nothing is converted here.
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(file, info) || info.Channels != 1 || int32_t(info.SampleRate) != SongSampleRate ||
      info.Bits != SongFileBits)
    return false;
  TWaveEvent* w = NewWaveEvent();
  if (!w) return false;
  GetWaveFileInfo(file, *w, false);
  if (w->WaveDataSize <= 0) {
    DisposeWaveEvent(w);
    return false;
  }
  NoteOwnTempFile(file);
  w->MS = TickToMsRounded(tick);
  int32_t size = 0;
  w->OvuPtr = LoadOrBuildOvuFile(PathNoExt(w->TempFileName), size, 0);
  w->OvuSize = w->OvuPtr ? size : 0;
  EvPntr e = nullptr;
  AllocEvRec(e, kEvRecSize);
  if (!e) {
    DisposeWaveEvent(w);
    return false;
  }
  std::memset(static_cast<void*>(e), 0, sizeof(EvRec));
  e->EventType = kAudioEventType;
  e->TimeStamp = tick;
  // Until the payload is attached, w and e are owned separately, so a failure has to free both;
  // afterwards the event carries w.
  if (!SetEventPayload(e, w)) {
    FreeEvRec(e);
    DisposeWaveEvent(w);
    return false;
  }
  TEngineOffLists engineOff;
  // The merge follows next links, so the old list is ended at its recorded tail before the new
  // region is merged in by time.
  if (Song.TrackEventHeads[slot]) Song.TrackEventTails[slot]->next = nullptr;
  SetSlotList(slot, MergeChainsInTimeOrder(Song.TrackEventHeads[slot], e));
  return true;
}

// A copy of a file into a new temporary wave name (a result that names a
// file the song already owns is placed as a copy).
std::string CopyToNewTempWave(const std::string& file) {
  const std::string name = NewTempWaveFileName();
  if (!CopyFileBlocks(file, name)) {
    // A copy that broke off leaves no partial file behind; the empty name tells the caller that it
    // failed.
    std::remove(name.c_str());
    return std::string();
  }
  NoteOwnTempFile(name);
  return name;
}

}  // namespace

// Gives -1 when the event is null or ends the list, 0 when only events other than regions follow,
// and otherwise the tick of the next region. The walk ends at the list's recorded tail as well as
// at a null link.
int32_t NextRegionStart(EvPntr event, int32_t track, bool inClipboard) {
  const EvPntr last = inClipboard ? SongClipboard.Last[track] : Song.TrackEventTails[track];
  if (!event || event == last || !event->next) return -1;
  for (EvPntr e = event->next; e; e = e == last ? nullptr : e->next)
    if (IsRegion(e)) return e->TimeStamp;
  return 0;
}

// Counts each entry, but builds text only while ToolRequestWriting is set, so the same slot walk
// serves both passes. At two bytes per sample, startByte 1000 and byteCount 4000 in 9000 bytes of
// data give StartFrame 500 and EndFrame 4998 / 2 = 2499, the last frame included. If the data
// ended at byte 5000, EndFrame would be 0, which stands for "to the end".
void WriteAudioToolRequest(const std::string& inputFile, int64_t fileOffset, int64_t startByte, int64_t byteCount,
                           int32_t tick, int64_t dataSize, EvPntr regionEvent, bool inClipboard) {
  ++ToolRun.ToolRequestCount;
  if (!ToolRun.ToolRequestWriting) return;
  const int64_t bps = BytesPerMonoSample();
  const bool toEnd = startByte + byteCount >= dataSize;
  const int64_t startFrame = std::llround(double(startByte) / double(bps));
  const int64_t endFrame = toEnd ? 0 : std::llround(double(startByte + byteCount - 2) / double(bps));
  int64_t appendMs = 0;
  // Only a piece that runs to the end of its region may grow, by as much as the gap to the next
  // region allows and by 5000 ms at most. In a 16-bit song, a piece at 1000 ms lasting 2000 ms
  // with the next region at 4500 ms gets 1500. Rendered files pass no event and get 0.
  if (endFrame == 0 && regionEvent) {
    const int32_t next = NextRegionStart(regionEvent, ToolRun.ToolRequestTrack, inClipboard);
    if (next == -1) {
      appendMs = 5000;
    } else if (next != 0) {
      const double pieceMs = double(byteCount) / 2.0 / (double(SongSampleRate) / 1000.0);
      appendMs = std::clamp<int64_t>(int64_t(std::trunc(std::trunc(ToolMsAtTick(next)) - (ToolMsAtTick(tick) + pieceMs))), 0,
                                     5000);
    }
  }
  const std::string n = std::to_string(ToolRun.ToolRequestCount);
  std::ostringstream s;
  // Output has to come before TrackNumber and VXWTicks. On reading back, a group is placed as soon
  // as it has a file, a track and a tick, and the Input name already counts as a file, so a later
  // Output would be missed and a copy of the input placed.
  s << "Input=" << n << "=" << inputFile << "\r\n"
    << "Output=" << n << "=" << NewTempWaveFileName() << "\r\n"
    << "FileOffset=" << n << "=" << fileOffset << "\r\n"
    << "StartFrame=" << n << "=" << startFrame << "\r\n"
    << "EndFrame=" << n << "=" << endFrame << "\r\n"
    << "TrackNumber=" << n << "=" << ToolRun.ToolRequestTrack << "\r\n"
    << "VXWTicks=" << n << "=" << tick << "\r\n"
    << "AppendMaxMS=" << n << "=" << appendMs << "\r\n";
  ToolRun.ToolRequestText += s.str();
}

// inputCount must be the final number of entries, so the head is built after the writing pass
// although it stands first in the file.
std::string AudioToolRequestHead(const std::string& programFolder, int32_t tool, int32_t inputCount,
                                 bool withPreview24) {
  std::ostringstream s;
  s << "VXWExePath=" << programFolder << "\r\n"
    << "TempWavPath=" << AudioTempFolderPath() << "\r\n"
    << "Tool=" << tool << "\r\n"
    << "NumberOfInputFiles=" << inputCount << "\r\n"
    << "SongSamplingRate=" << SongSampleRate << "\r\n"
    << "SongBitResolution=" << int(SongFileBits) << "\r\n";
  // The program has no separate 24-bit preview switch: 24-bit songs preview at 24 bits.
  if (withPreview24 && SongFileBits == 24) s << "Preview24Bit=true\r\n";
  return s.str();
}

// Cuts each region to the range in byte positions, with thruTick + 1 because the range includes
// its last tick. A region at byte 1200 with 6000 bytes, in a range of bytes 3000 to 12000,
// overlaps from 3000 to 7200 and is passed with start 1800 and count 4200. Returns the bytes
// passed, 0 when nothing overlaps.
int64_t PassSlotRegionsToRequest(int32_t slot, int32_t fromTick, int32_t thruTick) {
  const int64_t fromBytes = FileBytesAtTick(fromTick);
  const int64_t thruBytes = FileBytesAtTick(thruTick + 1);
  int64_t total = 0;
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next) {
    // The list is in time order, so no later event can reach into the range.
    if (e->TimeStamp > thruTick) break;
    if (!IsRegion(e)) continue;
    const TWaveEvent* w = GetWaveEvent(e);
    if (!w || w->WaveDataSize <= 0) continue;
    const int64_t a = FileBytesAtTick(e->TimeStamp);
    const int64_t s = std::max(a, fromBytes), t = std::min(a + int64_t(w->WaveDataSize), thruBytes);
    if (t <= s) continue;
    const int64_t start = AlignDownToSample(s - a), count = AlignDownToSample(t - s);
    if (count <= 0) continue;
    // A region cut at its front is entered at fromTick, since its own start lies before the range;
    // others keep their tick.
    WriteAudioToolRequest(w->TempFileName, w->FileOffset, start, count, s == fromBytes ? fromTick : e->TimeStamp,
                          w->WaveDataSize, e, false);
    total += count;
  }
  return total;
}

// One matching line is enough, in upper or lower case. A missing reply cannot be opened, so the
// loop never runs and the answer is false; RunAudioEffectsTool relies on this when it deletes the
// reply.
bool ToolReplySaysSuccess(const std::string& replyPath) {
  std::ifstream in(replyPath, std::ios::binary);
  std::string line;
  while (in && std::getline(in, line))
    if (UpperCaseChars(TrimWhiteSpace(line)) == "SUCCESS=TRUE") return true;
  return false;
}

// Rebuilds each affected slot from copies: what lies before the range, the events in it that are
// not regions, and what lies after it. With firstTrack 3 it covers track 3 and up on both sides,
// so slots 3 to kSongTrackCount and those from kSongTrackCount + 3.
void RemoveAudioInRange(int32_t fromTick, int32_t thruTick, bool allTracks, int32_t firstTrack) {
  TEngineOffLists engineOff;
  // The copy of the part after the range runs 5000 ticks past the latest known end, so that events
  // at the very end are still inside it.
  const int32_t upper = std::max({Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick, thruTick}) + 5000;
  for (int32_t s = 1; s <= kTrackSlotCount; ++s) {
    const bool inRange = (s >= firstTrack && s <= kSongTrackCount) || s >= firstTrack + kSongTrackCount;
    const int32_t t = s > kSongTrackCount ? s - kSongTrackCount : s;
    const uint8_t type = Song.TrackVars->TrackType[t];
    if (!inRange || (type != 2 && type != 3) || !Song.TrackEventHeads[s] || !(allTracks || IsTrackSelected(s))) continue;
    EvPntr first = Song.TrackEventHeads[s], last = Song.TrackEventTails[s];
    auto part = [&](int32_t from, int32_t thru, bool skipRegions) {
      EvPntr cursor = FirstEventAtOrAfter(first, last, from), made = nullptr, head = nullptr, tail = nullptr;
      CopyTrackEventsInRange(cursor, first, last, made, head, tail, from, thru, 0, false, true, false, s, false, true,
                             skipRegions, true);
      return head;
    };
    EvPntr before = fromTick > 0 ? part(0, fromTick - 1, false) : nullptr;
    EvPntr kept = part(fromTick, thruTick, true);
    EvPntr after = thruTick < kLastSongTick ? part(thruTick + 1, upper, false) : nullptr;
    EvPntr chain = MergeChainsInTimeOrder(MergeChainsInTimeOrder(before, kept), after);
    // The old events go to the undo level if it takes them, and are freed otherwise. This has to
    // follow the three copies, which read from the old list.
    if (!(firstTrack == 1 && SaveSlotListToUndo(s))) {
      EvPntr walk = nullptr;
      FreeEventRange(walk, first, last, true);
    }
    SetSlotList(s, chain);
  }
  RecountAfterToolRun();
}

// Adds a 512th and a fixed reserve to the audio size plus two headers: 51,200,000 bytes in all
// need 51,200,000 + 100,000 + 200,001 = 51,500,001, and extra comes on top.
bool EnsureDiskSpaceForAudio(int64_t extra, bool selectedOnly) {
  int64_t need = TotalAudioBytesOfTracks(selectedOnly) + 2 * int64_t(LastAudioHeaderSize);
  need = need + need / 512 + 200001 + extra;
  return CheckDiskSpace(need, AudioTempFolderPath(), PS(1557) + " " + PS(1576), false);
}

bool PlaceAudioToolResultsIn(const std::string& folder, bool singleFile) {
  const bool success = ToolReplySaysSuccess(folder + "OUTPUT.TXT");
  std::ifstream in(folder + "INPUT.TXT", std::ios::binary);
  if (!in) {
    ShowErrorBox(PS(1574), PS(28));
    return false;
  }
  // The old audio has to go before the first result is placed, or the results would be removed
  // with it. A failed run skips this, so the tracks stay as they are.
  if (success) RemoveAudioInRange(FromValue, ThruValue, false, 1);
  struct TGroup {
    int32_t Number = 0, Track = 0, Tick = -1;
    std::string Input, File;
    bool FromOutput = false;
  } g;
  int32_t refused = 0;
  std::string refusedName;
  // False means that the group still lacks something and reading goes on; true means that it is
  // finished, placed or refused, and the caller starts a new one. Tick starts at -1 so that 0
  // counts as a real place, and Track may be any slot number, second sides included.
  auto place = [&] {
    if (!success || g.Number == 0 || g.Track < 1 || g.Track > kTrackSlotCount || g.Tick < 0 || g.File.empty()) return false;
    std::string file = g.File;
    // A place beyond the song's last tick would push the song's end past
    // what its times can hold.
    if (g.Tick > kMaxSongTick) {
      ++refused;
      refusedName = file;
      return true;
    }
    // Only files of the temporary folder or the tool's folder are taken.
    if (!FileThere(file) || !(PathIsInsideFolder(file, AudioTempFolderPath()) || PathIsInsideFolder(file, folder))) {
      ++refused;
      refusedName = file;
      return true;
    }
    // A group left with its input places a copy: the input belongs to a region.
    if (!g.FromOutput && !singleFile) file = CopyToNewTempWave(file);
    if (file.empty() || !PlaceRegion(g.Track, g.Tick, file)) {
      ++refused;
      refusedName = g.File;
      // Only the copy made above is removed; a file the tool wrote stays where it is.
      if (!g.FromOutput && !file.empty()) std::remove(file.c_str());
    }
    return true;
  };
  // A numbered entry: the entry number, and the value left behind it.
  auto value = [](std::string rest, int32_t& n) {
    n = CutIntBeforeEquals(rest);
    return rest;
  };
  std::string line;
  // The loop also runs after a failed tool, when place() returns false at once, because the
  // rendered inputs still have to be erased.
  while (std::getline(in, line)) {
    line = TrimWhiteSpace(line);
    const std::string u = UpperCaseChars(line);
    int32_t n = -1;
    if (u.rfind("INPUT=", 0) == 0) {
      g = TGroup{};
      g.Input = g.File = TrimWhiteSpace(value(line.substr(6), n));
      g.Number = std::max(n, 0);
      if (singleFile && !g.Input.empty() && PathIsInsideFolder(g.Input, AudioTempFolderPath())) {
        // Our own rendered file, of no use after the run.
        NoteOwnTempFile(g.Input);
        EraseWithOverview(g.Input);
        g.File.clear();
      }
    } else if (u.rfind("OUTPUT=", 0) == 0) {
      const std::string v = TrimWhiteSpace(value(line.substr(7), n));
      // Lines are matched to the open group by entry number, so an Output with another number does
      // not replace this group's file.
      if (n == g.Number && g.Number > 0) {
        g.File = v;
        g.FromOutput = true;
      }
    } else if (u.rfind("TRACKNUMBER=", 0) == 0) {
      const std::string v = value(line.substr(12), n);
      if (n == g.Number) g.Track = std::atoi(v.c_str());
    } else if (u.rfind("VXWTICKS=", 0) == 0) {
      const std::string v = value(line.substr(9), n);
      if (n == g.Number) g.Tick = std::atoi(v.c_str());
    } else {
      continue;
    }
    if (place()) g = TGroup{};
  }
  RecountAfterToolRun();
  // Nothing was removed or placed, so the level opened for the run is dropped rather than left as
  // an empty undo step.
  if (!success) {
    if (UndoVars.UndoHistory) {
      UndoVars.UndoHistory->ClearCurrentUndoLevel();
      UndoVars.UndoHistory->UpdateUndoMenus();
    }
    return false;
  }
  Song.SongModified = true;
  if (AnyAudioTrackHasData()) SaveSEQFile(RecoverySongPath(), false);
  // One box covers the whole run and names the last refused file. The call still returns true,
  // since the other results are in the song.
  if (refused > 0)
    ShowErrorBox("The tool's result " + refusedName + " was not placed: it is missing, not in the song's audio format "
                 "or outside the temporary and tool folders.",
                 PS(28));
  return true;
}

// toolIndex counts from 1. A tool without MultiTrackOK was given rendered files, which is what
// singleFile tells the reader.
bool PlaceAudioToolResults(int32_t toolIndex) {
  if (toolIndex < 1 || toolIndex > int32_t(ToolCatalogueVars.ToolCatalogue.size())) return false;
  const TToolEntry& t = ToolCatalogueVars.ToolCatalogue[size_t(toolIndex - 1)];
  return PlaceAudioToolResultsIn(FolderOf(t.ExePath), !t.MultiTrackOK);
}

void RunAudioEffectsTool(int32_t fromTick, int32_t thruTick, int32_t toolIndex) {
  if (toolIndex < 1 || toolIndex > int32_t(ToolCatalogueVars.ToolCatalogue.size())) return;
  const TToolEntry tool = ToolCatalogueVars.ToolCatalogue[size_t(toolIndex - 1)];
  const std::string folder = FolderOf(tool.ExePath);
  if (IsPlaying()) StopPlayback(false);
  RegionFileVars.DiskFullWarned = false;
  {
    // The byte count works on the global range, so the caller's range is lent to it and put back
    // before any return.
    const int32_t savedFrom = FromValue, savedThru = ThruValue;
    FromValue = fromTick;
    ThruValue = thruTick;
    const int64_t bytes = AudioBytesInRangeOfSelectedTracks();
    FromValue = savedFrom;
    ThruValue = savedThru;
    if (bytes == 0) {
      ShowErrorBox(PS(1655), PS(28));
      return;
    }
  }
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  if (tool.MultiTrackOK && !EnsureDiskSpaceForAudio(0, false)) return;
  // Either limit is enough to refuse: 44100 Hz at 24 bits is turned away just like 96000 Hz at 16
  // bits.
  if (!tool.Supports24Bit96K && (SongSampleRate > 48000 || SongFileBits > 16)) {
    ShowErrorBox(PS(3116), PS(28));
    return;
  }
  // Over a range, an audio edit window in front lends the current track its
  // channel choice (left or right of a stereo track) for the run.
  struct TEditChannelScope {
    // Stays 0 until a channel choice is lent, so the destructor restores nothing if there was
    // none. Otherwise it restores the choice on each of the returns below.
    int32_t Track = 0;
    uint8_t Saved = 0;
    ~TEditChannelScope() {
      if (Track > 0) StereoEditChannel[Track] = Saved;
    }
  } channelScope;
  if (fromTick != thruTick && AudioToolHooks.ActiveAudioEditChannel) {
    const int channel = AudioToolHooks.ActiveAudioEditChannel();
    const int32_t track = Song.TrackVars->CurrentTrack;
    if (channel >= 0 && channel <= 2 && track >= 1 && track <= kSongTrackCount) {
      channelScope.Track = track;
      channelScope.Saved = StereoEditChannel[track];
      StereoEditChannel[track] = static_cast<uint8_t>(channel);
    }
  }

  // Counting pass.
  ChaseAllTracks(fromTick);
  ToolRun.ToolRequestCount = 0;
  // With writing off, the pass over the regions only counts entries and creates no file names.
  ToolRun.ToolRequestWriting = false;
  ToolRun.ToolRequestText.clear();
  int64_t spaceNeeded = 0;
  for (int32_t s = 1; s <= kTrackSlotCount; ++s) {
    if (!SelectedAudioSlot(s)) continue;
    ToolRun.ToolRequestTrack = s;
    if (tool.MultiTrackOK) {
      PassSlotRegionsToRequest(s, fromTick, thruTick);
    } else {
      int64_t bytes = 0;
      int32_t start = fromTick;
      // Called here for its size alone: each slot with audio adds its bytes plus 4096 to the space
      // asked for below.
      if (RenderTrackAudioRangeToFile(std::string(), Song.TrackEventHeads[s], Song.TrackEventTails[s], fromTick, thruTick, bytes,
                                      start, false, false, false) > 0) {
        ++ToolRun.ToolRequestCount;
        spaceNeeded += bytes + 4096;
      }
    }
  }
  if (!tool.MultiTrackOK && !EnsureDiskSpaceForAudio(spaceNeeded, false)) return;
  // Leaving here, before the undo level is opened, means that an empty run has nothing to take
  // back.
  if (ToolRun.ToolRequestCount == 0) return;

  ToolRun.RunningToolIndex = toolIndex;
  // From here on, each way out without a result has to clear this level.
  if (!AddUndoLevel(kUndoAudioEffect, false, -1)) return;

  const std::string request = folder + "INPUT.TXT", reply = folder + "OUTPUT.TXT";
  // A reply left from an earlier run could say success for a tool that wrote none this time.
  std::remove(reply.c_str());
  SetWaitCursor(true);
  ToolRun.ToolRequestWriting = true;
  ToolRun.ToolRequestText.clear();
  const int32_t counted = ToolRun.ToolRequestCount;
  // Entry numbers start again at 1, as the counting pass has used the counter.
  ToolRun.ToolRequestCount = 0;
  for (int32_t s = 1; s <= kTrackSlotCount; ++s) {
    if (!SelectedAudioSlot(s)) continue;
    ToolRun.ToolRequestTrack = s;
    if (tool.MultiTrackOK) {
      PassSlotRegionsToRequest(s, fromTick, thruTick);
    } else {
      std::string name;
      int64_t bytes = 0;
      int32_t start = fromTick;
      // The render may move start, and the entry takes that tick, so the result returns to where
      // the rendered audio begins. The entry covers the whole file, so its EndFrame is 0.
      if (RenderRangeToNewWaveFile(Song.TrackEventHeads[s], Song.TrackEventTails[s], fromTick, thruTick, false, false, name, bytes,
                                   start) > 0)
        WriteAudioToolRequest(name, 0, 0, bytes, start, bytes, nullptr, false);
    }
  }
  ToolRun.ToolRequestWriting = false;
  (void)counted;
  bool written = ToolRun.ToolRequestCount > 0;
  if (written) {
    const std::string text = AudioToolRequestHead(folder, tool.ToolNumber, ToolRun.ToolRequestCount, true) + ToolRun.ToolRequestText +
                             "OutputToSingleWav=false\r\n";
    // The text is written under another name and renamed once it is complete, so INPUT.TXT is
    // never half written and a failed write leaves no new one.
    const std::string part = request + ".part";
    {
      std::ofstream out(part, std::ios::binary | std::ios::trunc);
      written = out && out.write(text.data(), std::streamsize(text.size())) && out.flush();
    }
    written = written && std::rename(part.c_str(), request.c_str()) == 0;
    if (!written) {
      std::remove(part.c_str());
      SetWaitCursor(false);
      ShowErrorBox(PS(1575) + " " + folder + "INPUT.TXT", PS(28));
      if (UndoVars.UndoHistory) {
        UndoVars.UndoHistory->ClearCurrentUndoLevel();
        UndoVars.UndoHistory->UpdateUndoMenus();
      }
      return;
    }
  } else {
    std::remove(request.c_str());
    SetWaitCursor(false);
    if (UndoVars.UndoHistory) {
      UndoVars.UndoHistory->ClearCurrentUndoLevel();
      UndoVars.UndoHistory->UpdateUndoMenus();
    }
    return;
  }

  // The main window stays disabled while RunAndWait waits, so the song cannot be edited there
  // between the request and the placing of its results.
  EnableMain(false);
  const int code = RunAndWait(tool.ExePath, {}, SW_SHOWNORMAL);
  if (code == kRunCancelled) ShowFlashMessage(7000, tool.ExePath + ": cancelled; the song is unchanged");
  else if (code != 0) ShowErrorBox(PS(1670) + " " + tool.ExePath, PS(28));
  EnableMain(true);
  // A tool that failed leaves the tracks and the undo history as before.
  if (code != 0) std::remove(reply.c_str());

  const int32_t savedFrom = FromValue, savedThru = ThruValue;
  // PlaceAudioToolResultsIn removes the old audio between the global From and Thru, so they must
  // hold the tool's range during the call.
  FromValue = fromTick;
  ThruValue = thruTick;
  PlaceAudioToolResults(toolIndex);
  FromValue = savedFrom;
  ThruValue = savedThru;
  SetWaitCursor(false);
  // The tracks were chased to fromTick before the counting pass; this brings them back to the
  // song's current place.
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  PostMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
}

}  // namespace vx
