// File > Save all tracks to individual files (WAV & MID) and Save all tracks
// to WAV files: a folder beside the song with one file per track and
// "SongInfo.txt" describing the song and listing the files.
#include <cerrno>
#include <filesystem>

#include "audiowork/mixdown/mixdown.h"
#include "audiowork/mixdown/track_export.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/song_file_io.h"
#include "core/song_texts.h"
#include "core/ui/message_boxes.h"
#include "core/untyped_file.h"
#include "editing/range_helpers.h"
#include "editing/refresh_after_edit.h"
#include "editing/song_range_edits.h"
#include "editing/ui/range_commands.h"
#include "mainwindow/engine_notify.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/menu_rules.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/punch_state.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "plugins/plugin_host_install.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "song/pickup_bar.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "songfiles/smf_writer.h"
#include "transport/position_displays.h"

namespace vx {

namespace {

// A MIDI track rendered through its soft synth by the mixdown, which hears
// that track alone, from the song's start so the files line up.
bool MixdownTrackAlone(int track, const std::string& file) {
  uint8_t states[kTrackSlotCount + 1] = {};
  int32_t counts[kTrackSlotCount + 1] = {};
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    states[s] = Song.TrackVars->PlayState[s];
    counts[s] = Song.TrackVars->EventCount[s];
    if (s == track) continue;
    Song.TrackVars->PlayState[s] = 0;
    Song.TrackVars->EventCount[s] = 0;
  }
  std::string out;
  const bool ok = MixdownSongToAudioFile(false, false, false, out, false, "", file);
  for (int s = 1; s <= kTrackSlotCount; ++s) {
    Song.TrackVars->PlayState[s] = states[s];
    Song.TrackVars->EventCount[s] = counts[s];
  }
  return ok;
}

// Writes the song information file; a failed write is reported with its
// I/O error and the file's name.
bool WriteSongInfo(const std::string& path, const std::string& text) {
  if (WriteFileReplacing(path, text)) return true;
  DosErrorInFile(IOCodeFromErrno(errno, true), path);
  return false;
}

}  // namespace

void TMainForm::SaveAllTracks(bool waveOnly) {
  int count = 0;
  bool anyMidi = false;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (Song.TrackVars->EventCount[t] > 0 && Song.TrackEventHeads[t]) {
      ++count;
      anyMidi = anyMidi || Song.TrackVars->TrackType[t] == 1;
    }
  if (count == 0) {
    ShowFlashMessage(7000, PS(3238));
    return;
  }
  if (Song.Switches && Song.Switches->ClockRunning) StopButtonClick();
  if (!YesNoMessageBox(PS(waveOnly ? 3239 : 3240))) return;
  if (waveOnly && !AnySoftSynthLoaded()) {
    OKMessageBox(PS(2734));
    return;
  }
  const auto exists = [](const std::string& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
  };
  const std::string stem = SongStemOf(CurrentSongFile);
  const std::string parent =
      CurrentSongFile.empty() ? ProgramFolderPath() : std::filesystem::path(CurrentSongFile).parent_path().string();
  std::string folder = ExportFolderFor(parent, stem, PS(2296), PS(3241), exists);
  std::error_code ec;
  if (!std::filesystem::create_directory(folder, ec)) {
    folder = ExportFolderFor(ProgramFolderPath(), stem, PS(2296), PS(3241), exists);
    if (!std::filesystem::create_directory(folder, ec)) {
      ShowFlashMessage(10000, PS(3242));
      return;
    }
  }
  const std::string infoFile = folder + "SongInfo.txt";
  const MeterRec* meter = ShownMeterAtMeasure(1);
  std::string info = PS(3243) + " " + (stem.empty() ? PS(2296) : stem) + "\r\n" + PS(3244) + " " +
                     TempoCaption(Song.TempoVars->BPM) + "\r\n" + PS(980) + " " + KeyNameOf(SongKeySig) + "\r\n" +
                     PS(3245) + " " + std::to_string(meter ? meter->Numerator : 4) + "/" +
                     std::to_string(meter ? meter->Denominator : 4) + "\r\n";
  // A folder the information cannot be written to ends the command before
  // any track is written.
  if (!WriteSongInfo(infoFile, info)) return;

  const int keepCurrent = Song.TrackVars->CurrentTrack;
  int n = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (!(Song.TrackVars->EventCount[t] > 0 && Song.TrackEventHeads[t])) continue;
    ++n;
    FromValue = 0;
    ThruValue = std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick) + 100;
    const uint8_t keepState = Song.TrackVars->PlayState[t];
    Song.TrackVars->CurrentTrack = t;
    Song.TrackVars->PlayState[t] = 2;
    DeselectAllTracks();
    // The From/Thru displays, the bars and every window show the track under way.
    RefreshAfterEdit();
    setWindowTitle(QString::fromStdString(PS(3246) + " " + std::to_string(n) + " " + PS(3247) + " " +
                                          std::to_string(count) + "..."));
    const bool audio = Song.TrackVars->TrackType[t] != 1;
    const std::string file = TrackExportFileName(folder, t, TrackNames[t], PS(3248), audio || waveOnly);
    bool written = false;
    if (audio) {
      // Interleaved, from the song's start, so the files line up.
      written = SaveAudioTrackAsWave(file, true, true, false) && exists(file);
    } else if (!waveOnly) {
      CopySongRange(false);
      WriteMIDIFile(file, true, false, false);
      written = exists(file);
    } else {
      written = MixdownTrackAlone(t, file) && exists(file);
    }
    if (written) info += PS(3249) + " " + file + "\r\n";
    Song.TrackVars->PlayState[t] = keepState;
    Song.TrackVars->CurrentTrack = keepCurrent;
  }
  if (anyMidi) {
    EmptyWholeSongClipboard();
    if (SongClipboardHooks.ClearChords) SongClipboardHooks.ClearChords();
    ClearClipboardMarkers();
  }
  info += PS(3250) + " " + std::to_string(count) + "\r\n";
  if (WriteSongInfo(infoFile, info)) {
    BeepTwice();
    ShowFlashMessage(9000, PS(3251) + " " + folder);
  }
  UpdateTitleAndPunchState();
  RefreshAfterEdit();
}

}  // namespace vx
