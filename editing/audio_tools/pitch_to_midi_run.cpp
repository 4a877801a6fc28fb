/*
 * Turns highlighted audio into notes on a new MIDI track by way of an outside program.
 * RunPitchToMidiTool checks the song and track, collects the pieces in ToolRun, writes them to
 * INPUT.TXT, and waits for the program with the MIDI ports closed. ImportPitchToMidiResults then
 * looks for success in OUTPUT.TXT and walks the same INPUT.TXT again to learn which result file
 * belongs at which tick. ImportPitchToMidiFile decodes each of those files into events. The import
 * must follow the program's end, and both text files must still be in place until it has read
 * them.
 */
#include "editing/audio_tools/pitch_to_midi_run.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

#include "audio/base/audio_time.h"
#include "audiowork/editing/audio_range_tools.h"
#include "audiowork/editing/audio_undo.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "song/event_list.h"
#include "song/exchange_lines.h"
#include "core/file_paths.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/run_process.h"
#include "song/shared_globals.h"
#include "core/song_limits.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "core/text_helpers.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/audio_tools/audio_tool_run.h"
#include "editing/undo_history.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "settings/driver_setup.h"
#include "settings/port_setup.h"
#include "settings/main_options.h"
#include "settings/master_tuning.h"
#include "settings/track_services.h"
#include "song/song_audio_format.h"
#include "transport/transport.h"

namespace vx {

namespace {

// Layout of a record as read below: bytes 0-3 time in milliseconds, 4 status, 5 and 6 the data
// bytes, 8 and 9 duration in milliseconds. Bytes 7, 10 and 11 are passed over.
constexpr int kRecordBytes = 12;
constexpr size_t kBlockRecords = 5000;

// Assembled byte by byte, so neither the machine's byte order nor the alignment of p matters: E8
// 03 00 00 gives 1000. The casts to uint32_t keep the top byte's shift out of the sign bit of an
// int.
int32_t Le32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

// Also run after a failed tool run, to clear result files and refresh the song's totals; only a
// success marks the song as modified.
void Finish(bool success) {
  DeletePitchToMidiFiles();
  RecountMidiTracks();
  UpdateSongEnd();
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  if (success) Song.SongModified = true;
}

}  // namespace

std::string PitchToMidiFolder() {
  EnsureFoldersInitialised();
  return ProgramFolder;
}

std::string PitchToMidiProgram() { return ExecutableFolderPath() + "vxpitch2midi"; }

int32_t NewTrackForPitchToMidi() {
  int32_t track = 0;
  const int highest = HighestUsedTrack();
  if (highest < kSongTrackCount) {
    track = highest + 1;
  } else {
    // Reached when the highest slot is taken: the loop stops at the first track without events, so
    // with track 48 used and 5 empty the result is 5.
    for (int t = 1; t <= kSongTrackCount && track == 0; ++t)
      if (Song.TrackVars->EventCount[t] == 0) track = t;
  }
  if (track == 0) return 0;
  // The old type is read before it is overwritten, because AdjustTrackForTypeChange is told both
  // the old and the new one.
  const uint8_t old = Song.TrackVars->TrackType[track];
  Song.TrackVars->TrackType[track] = 1;
  AdjustTrackForTypeChange(track, old, 1);
  Song.TrackVars->PlayState[track] = 2;
  return track;
}

std::string PitchToMidiResultFile(const std::string& fileName) {
  // The last three characters are swapped without looking for a dot: "take.WAV" gives "take.PQM".
  // A name of fewer than three characters comes back unchanged.
  return fileName.size() >= 3 ? fileName.substr(0, fileName.size() - 3) + "PQM" : fileName;
}

void ImportPitchToMidiFile(const std::string& fileName, int32_t track, int32_t startTick) {
  const std::string name = PitchToMidiResultFile(fileName);
  std::ifstream in(name, std::ios::binary);
  if (!in) return;
  double startMs = 0;
  {
    // One lock covers both calls, so the tempo segment chased to is still the current one when the
    // start tick is converted.
    std::lock_guard<std::mutex> lock(TempoLock);
    ChaseTempoSegment(startTick);
    startMs = SegmentTicksToMsFloat(startTick);
  }
  std::vector<uint8_t> block(kBlockRecords * kRecordBytes);
  for (;;) {
    in.read(reinterpret_cast<char*>(block.data()), std::streamsize(block.size()));
    // The last read usually falls short and fails the stream, yet gcount still tells what arrived.
    // The division drops a cut-off record at the end: 30 bytes make 2 records.
    const size_t records = size_t(in.gcount()) / kRecordBytes;
    for (size_t r = 0; r < records; ++r) {
      const uint8_t* p = &block[r * kRecordBytes];
      const int32_t time = Le32(p);
      const uint8_t status = p[4];
      if (status < 0x80 || status > 0xEF) continue;  // channel messages only
      const int32_t duration = int32_t(uint32_t(p[8]) | uint32_t(p[9]) << 8);
      // A note before the piece or past the song's last tick is left out.
      const double at = time + startMs;
      // The sums are kept in double, so a large time cannot overflow before this test, and the
      // casts to int32_t below stay in range.
      if (at < 0 || at + duration > double(INT32_MAX)) continue;
      const int32_t tick = MsToTicks(int32_t(at), false);
      // Start and end are converted separately and subtracted, since the tempo may change during
      // the note; the duration alone has no fixed length in ticks.
      const int32_t endTick = MsToTicks(int32_t(at + duration), false);
      if (tick > kMaxSongTick) continue;
      // The length is passed on as 16 bits; without the clamp 65,536 ticks would wrap to 0.
      const int32_t length = std::clamp(endTick - tick, 0, 65535);
      InsertEvent(track, status, p[5], p[6], tick, uint16_t(length), false);
    }
    // A block that is not full was the last one. A file of exactly 5000 records takes one more
    // read, which yields none.
    if (records < kBlockRecords) break;
  }
}

void DeletePitchToMidiFiles() {
  const std::string folder = AudioTempFolderPath();
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  // Names are gathered first and removed after the directory is closed, so the listing does not
  // change while it is being read. Every .PQM file in the temporary folder goes, not just those of
  // the latest run.
  std::vector<std::string> doomed;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n.size() > 4 && UpperCaseChars(n.substr(n.size() - 4)) == ".PQM") doomed.push_back(folder + n);
  }
  ::closedir(d);
  for (const auto& f : doomed) std::remove(f.c_str());
}

void ImportPitchToMidiResults(int32_t sourceTrack) {
  const std::string folder = PitchToMidiFolder();
  const bool success = ToolReplySaysSuccess(folder + "OUTPUT.TXT");
  if (success) {
    std::ifstream in(folder + "INPUT.TXT", std::ios::binary);
    if (!in) {
      ShowErrorBox(PS(1574), PS(28));
      return;
    }
    // The track is made only once success and a readable request are certain, so a failed run
    // leaves no empty track behind.
    const int32_t track = NewTrackForPitchToMidi();
    if (track == 0) {
      ShowErrorBox(PS(1848), PS(28));
      return;
    }
    TrackNames[track] = PS(1849) + " " + std::to_string(sourceTrack);
    int32_t number = 0, tick = -1, groupTrack = 0;
    std::string file;
    std::string line;
    while (std::getline(in, line)) {
      line = TrimWhiteSpace(line);
      const std::string u = UpperCaseChars(line);
      std::string rest;
      int32_t n = -1;
      // Drops the key, then cuts the group number off the front into n and leaves the value in
      // rest.
      auto take = [&](size_t keyLength) {
        rest = line.substr(keyLength);
        n = CutNumberPrefix(rest);
        return n;
      };
      if (u.rfind("INPUT=", 0) == 0) {
        take(6);
        number = n;
        file = TrimWhiteSpace(rest);
        // A new group forgets the tick and track of the one before, so an incomplete group cannot
        // lend its values to the next.
        tick = -1;
        groupTrack = 0;
      } else if (u.rfind("OUTPUT=", 0) == 0) {
        // The result is named after the output wave, so this replaces the input's name. It has to
        // come before the group is complete, as the import below starts at once.
        if (take(7) == number && number > 0) file = TrimWhiteSpace(rest);
      } else if (u.rfind("TRACKNUMBER=", 0) == 0) {
        if (take(12) == number) groupTrack = std::atoi(rest.c_str());
      } else if (u.rfind("VXWTICKS=", 0) == 0) {
        if (take(9) == number) tick = std::atoi(rest.c_str());
      } else {
        continue;
      }
      // Fires on the line that completes the group. groupTrack only shows that its line was seen;
      // the notes go to the new track.
      if (number > 0 && groupTrack > 0 && tick >= 0 && !file.empty()) {
        // Results are read from the temporary folder or the tool's folder only.
        const std::string result = PitchToMidiResultFile(file);
        if (PathIsInsideFolder(result, AudioTempFolderPath()) || PathIsInsideFolder(result, folder))
          ImportPitchToMidiFile(file, track, tick);
        else
          ShowFlashMessage(10000, result + ": not a result in " + folder + "; it is left out");
        // With the number cleared, the group's remaining lines cannot import it a second time.
        number = 0;
        file.clear();
        tick = -1;
        groupTrack = 0;
      }
    }
  }
  Finish(success);
}

void RunPitchToMidiTool(int32_t fromTick, int32_t thruTick) {
  if (SongSampleRate > 48000 || SongFileBits > 16) {
    ShowErrorBox(PS(3116), PS(28));
    return;
  }
  if (IsPlaying()) StopPlayback(false);
  const int32_t track = Song.TrackVars->CurrentTrack;
  if (track < 1 || track > kSongTrackCount || Song.TrackVars->TrackType[track] != 2) {
    ShowErrorBox(PS(1971), PS(28));
    return;
  }
  if (!Song.TrackEventHeads[track]) {
    ShowErrorBox(PS(1851), PS(28));
    return;
  }
  if (MeasureSlotAudio(track, fromTick, thruTick) == 0) {
    ShowErrorBox(PS(1655), PS(28));
    return;
  }
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  if (!EnsureDiskSpaceForAudio(0, false)) return;

  ChaseAllTracks(fromTick);
  // The first pass only counts, so a range without pieces ends here before any file is touched.
  ToolRun.ToolRequestWriting = false;
  ToolRun.ToolRequestCount = 0;
  ToolRun.ToolRequestText.clear();
  ToolRun.ToolRequestTrack = track;
  PassSlotRegionsToRequest(track, fromTick, thruTick);
  if (ToolRun.ToolRequestCount == 0) return;

  const std::string folder = PitchToMidiFolder();
  const std::string request = folder + "INPUT.TXT";
  // An old reply must go before the run, or its SUCCESS=TRUE could be taken for the answer of a
  // program that wrote none.
  std::remove((folder + "OUTPUT.TXT").c_str());
  ToolRun.ToolRequestWriting = true;
  // Counting starts over, otherwise the writing pass would add to the first pass's total, which
  // the head lines report.
  ToolRun.ToolRequestCount = 0;
  PassSlotRegionsToRequest(track, fromTick, thruTick);
  ToolRun.ToolRequestWriting = false;
  if (ToolRun.ToolRequestCount == 0) {
    std::remove(request.c_str());
    return;
  }
  const std::string text = AudioToolRequestHead(folder, 1, ToolRun.ToolRequestCount, false) + ToolRun.ToolRequestText +
                           "OutputToSingleWav=false\r\n";
  {
    // The block closes the file before the program is started. The flush is tested too, so a full
    // disk shows up here and the partial request is removed.
    std::ofstream out(request, std::ios::binary | std::ios::trunc);
    if (!out) {
      ShowErrorBox(PS(1575) + " " + folder + "INPUT.TXT", PS(28));
      return;
    }
    if (!out.write(text.data(), std::streamsize(text.size())) || !out.flush()) {
      out.close();
      std::remove(request.c_str());
      ShowErrorBox(PS(1575) + " " + folder, PS(28));
      return;
    }
  }

  if (AudioToolHooks.EnableMainWindow) AudioToolHooks.EnableMainWindow(false);
  // The ports are closed while the program runs and reopened as they were,
  // whether or not it could be started.
  const TPortSetupSnapshot ports = CurrentPortSetup();
  CloseMidiPorts();
  const std::string program = PitchToMidiProgram();
  const int code = RunAndWait(program, {folder}, SW_SHOWNORMAL);
  if (code == kRunCancelled) ShowFlashMessage(7000, program + ": cancelled; the song is unchanged");
  else if (code != 0) ShowErrorBox(PS(1670) + " " + program, PS(28));
  RestorePortSetup(ports);
  SendMasterTuning(MainOptions.GetInt32(MainOpt::MasterTuning), false);
  if (AudioToolHooks.RefreshSynthPortNames) AudioToolHooks.RefreshSynthPortNames();
  if (DriverSetupHooks.PortNamesChanged) DriverSetupHooks.PortNamesChanged();
  if (AudioToolHooks.EnableMainWindow) AudioToolHooks.EnableMainWindow(true);
  // With the reply gone, the import below finds no success after a failed or cancelled run and
  // goes straight to its clean-up.
  if (code != 0) std::remove((folder + "OUTPUT.TXT").c_str());

  SetWaitCursor(true);
  ImportPitchToMidiResults(track);
  SetWaitCursor(false);
  ChaseAllTracks(Song.TimeVars->CurrentTick.load());
  PostMessage(MainWindowHandle, WM_USER + 101, 0, 0);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
}

}  // namespace vx
