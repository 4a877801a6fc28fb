#include "mainwindow/load_a_file.h"

#include "songfiles/song_file_hooks.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "audio/base/audio_time.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/region_files.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/load_loss.h"
#include "core/file_paths.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/pickup_bar.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "core/ui_services.h"
#include "editing/channel_transforms.h"
#include "editing/generation/accomp_generation.h"
#include "editing/track_operations.h"
#include "editing/refresh_after_edit.h"
#include "editing/undo_history.h"
#include "engine/vxseq32.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/open_file_routines.h"
#include "mainwindow/recent_files.h"
#include "mainwindow/reset_song.h"
#include "mainwindow/song_refresh.h"
#include "platform/media/media_errors.h"
#include "platform/media/media_video.h"
#include "platform/paths.h"
#include "song/song_chords.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "settings/song_file_settings.h"
#include "songfiles/accomp_song.h"
#include "settings/track_services.h"
#include "transport/position_displays.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "mixer/instrument_preset_loader.h"
#include "songfiles/seq_reader.h"
#include "songfiles/save_song.h"
#include "songfiles/seq_writer.h"
#include "songfiles/smf_reader.h"

namespace vx {

TLoadFileHooks LoadFileHooks;
bool LastLoadSucceeded = false;

namespace {

bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

bool HasExtension(const std::string& fileName) {
  return std::filesystem::path(fileName).has_extension();
}

void Pump() { ProcessAllMessages(); }

void WaitCursor(bool wait) { SetWaitCursor(wait); }

// Kinds this build cannot read yet: the user is told, the song stays as it is.
void ReportUnreadableKind(const std::string& fileName) {
  ShowFlashMessage(7000, std::filesystem::path(fileName).filename().string() +
                             ": this kind of file cannot be opened by this program.");
}

bool AudioImportInstalled() { return LoadFileHooks.ImportAudioFile && LoadFileHooks.AudioFileReadable; }

// The track that receives an opened or imported audio file; false when an
// import finds no free track.
bool ChooseAudioTrack(bool import, bool dragDrop, bool compressed) {
  if (import) {
    if (Song.TrackVars->LastUsedTrack >= 48) {
      ShowFlashMessage(7000, PS(4109));
      return false;
    }
    if (!dragDrop) Song.TrackVars->CurrentTrack = Song.TrackVars->LastUsedTrack + 1;
  } else {
    Song.TrackVars->CurrentTrack = compressed ? 1 : std::max<int32_t>(1, LastAccompTrack() + 1);
  }
  const int32_t t = Song.TrackVars->CurrentTrack;
  if (!(dragDrop && Song.TrackVars->EventCount[t] > 0) && Song.TrackVars->TrackType[t] != 2) {
    const uint8_t old = Song.TrackVars->TrackType[t];
    Song.TrackVars->TrackType[t] = 2;
    AdjustTrackForTypeChange(t, old, 2);
  }
  return true;
}

// What comes with an audio file: the karaoke graphics of a ".CDG" beside it,
// and a video's pictures in the video window.
void OpenAudioCompanions(const std::string& name, bool video) {
  if (LoadFileHooks.ShowKaraoke) LoadFileHooks.ShowKaraoke(name);
  if (video && LoadFileHooks.OpenVideo) LoadFileHooks.OpenVideo(name);
}

bool IsVideoName(const std::string& name) {
  const std::string ext4 = NameEnding(name, 4);
  return ext4 == ".AVI" || ext4 == ".WMV" || ext4 == ".MP4" || ext4 == ".MKV";
}

// A video with pictures and no sound track: nothing for a track.
bool SilentVideo(const std::string& name) {
  media::TVideoDecoder decoder;
  return decoder.Open(name) == media::kMediaOk && decoder.Info().Width > 0 && !decoder.Info().HasAudio;
}

// The audio paths: the file (or the audio of a video) into the receiving
// track. The song is left untitled afterwards.
bool LoadAudioFile(const std::string& name, TLoadPath path, bool import, bool dragDrop) {
  const std::string ext4 = NameEnding(name, 4);
  if (!ChooseAudioTrack(import, dragDrop, path == TLoadPath::CompressedAudio)) return false;
  std::string source = name;
  std::string extracted;
  const bool video = ext4 == ".AVI" || ext4 == ".WMV" || ext4 == ".MP4" || ext4 == ".MKV";
  if (ext4 == ".AVI" || ext4 == ".WMV" || ext4 == ".MKV") {
    ShowFlashMessage(20000, PS(5476));
    // The video's sound goes to "TempLoad1234.wav" in the program folder (or
    // its first free numbered variant); what an earlier load left is erased first.
    DeleteTempLoadFiles();
    extracted = UniqueNumberedName(TempLoadFileName());
    const int32_t result =
        LoadFileHooks.ExtractVideoAudioToWav ? LoadFileHooks.ExtractVideoAudioToWav(name, extracted) : 1;
    if (result != 0) {
      std::remove(extracted.c_str());
      // Escape stopped it: the user knows, nothing more is said.
      if (result != 2) ShowFlashMessage(7000, PS(1565) + ": " + name);
      return false;
    }
    source = extracted;
  }
  const int32_t track = Song.TrackVars->CurrentTrack;
  LoadFileHooks.ImportAudioFile(source, false, false, 0, dragDrop);
  if (!extracted.empty()) {
    std::remove(extracted.c_str());
    // The track is named after the video, not after the scratch file.
    if (TrackNames[track].find("TempLoad1234") != std::string::npos)
      TrackNames[track] = std::filesystem::path(name).stem().string().substr(0, 60);
  }
  OpenAudioCompanions(name, video);
  // Audio is read up to 2 GiB: a larger WAV opened as the song is marked, so
  // a save over it asks first.
  std::error_code ec;
  const auto size = std::filesystem::file_size(name, ec);
  if (!import && !ec && ext4 == ".WAV" && size > uintmax_t(INT32_MAX))
    NoteLoadLoss(name, "the audio past its first 2 GiB");
  return true;
}

// A song loaded without chords gets them from its notes: always, or after
// the question, as the chord sheet's options say. The chords are part of the
// load: the song stays unmodified and the interpretation leaves no undo
// level (the load began the history anew, so nothing earlier is lost).
void OfferChordInterpretation() {
  // Chords come from notes: a song without MIDI notes (audio only) is not asked about.
  if (!LoadFileHooks.InterpretChordsAfterLoad || LastChordSlot >= 0 || !SongHasMidiNotes()) return;
  const uint8_t mode = MainOptions.GetByte(MainOpt::AutoInterpretChords);
  if (mode != 2 && !(mode == 1 && AskYesNoQuestion(PS(3401)))) return;
  if (LoadFileHooks.InterpretChordsAfterLoad()) ShowFlashMessage(7000, PS(3402) + "\n" + PS(3403) + "\n" + PS(3404));
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->ClearAllUndoLevels();
  Song.SongModified = false;
}

// Before an accompaniment song is imported: at least 9 free tracks, consent to
// lose the chord symbols, generated tracks made ordinary and tracks 1-9 freed
// by moving the song's tracks down. False leaves the song as it was.
bool MakeRoomForAccompanimentImport() {
  int empty = 0, firstUsed = 0;
  for (int t = 1; t <= kSongTrackCount; ++t) {
    if (!Song.TrackEventHeads[t])
      ++empty;
    else if (firstUsed == 0)
      firstUsed = t;
  }
  if (empty < 9) {
    ShowFlashMessage(7000, PS(4110));
    return false;
  }
  if (LastChordSlot >= 0 && !AskYesNoQuestion(PS(4111))) return false;
  MakeAccompTracksOrdinary();
  if (firstUsed > 0 && firstUsed < 10)
    for (int t = 1; t <= 10 - firstUsed; ++t)
      if (!InsertBlankTrack(t, false)) return false;
  ClearSongChordArrays();
  return true;
}

// The folder a start-up may begin in (kept in the options).
void NoteLastSongFolder(const std::string& file) {
  MainOptions.SetShortString(MainOpt::LastSongFolder, 255, FolderOfPath(file));
}

// An import can be undone: one level for the whole song and a copy of every
// audio track, taken before anything changes. False when either is refused
// (the undo routines report why); the import then does not happen.
bool SaveImportUndoLevel() {
  UndoVars.GenericUndoText = PS(1824);
  WaitCursor(true);
  ShowProgressInTitle(PS(3346).c_str());
  // The imported file's markers join the song's.
  UndoVars.NextLevelAlsoKeeps = kUndoKeepsMarkers;
  bool saved = AddUndoLevel(kUndoGeneric, true, 0);
  if (saved && !SaveAudioTracksUndo(true, false, true)) {
    if (AudioUndoHooks.TakeBackFailedLevel) AudioUndoHooks.TakeBackFailedLevel();
    saved = false;
  }
  ShowProgressInTitle("");
  WaitCursor(false);
  return saved;
}

void CommonTail(bool import) {
  if (Song.TempoVars) ThruValue = DefaultThruValue(Song.TempoVars->PPQ);
  UpdateSongEnd();
  RefreshAfterEdit();
  Pump();
  if (!import) SendAutoSysexBanks();
  ::SendControllerChanges(122, Song.Switches && Song.Switches->ThruOn ? 0 : 127);
  if (Song.TimeVars) ChaseAllTracks(Song.TimeVars->CurrentTick);
  AssignAllTrackPointers();
  ::CacheThePatches(true);
  if (LoadFileHooks.RefreshWindows) LoadFileHooks.RefreshWindows();
  std::remove(RecoverySongPath().c_str());
}

}  // namespace

std::string NameEnding(const std::string& fileName, size_t n) {
  std::string tail = fileName.size() >= n ? fileName.substr(fileName.size() - n) : fileName;
  for (char& c : tail)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return tail;
}

TLoadPath ChooseLoadPath(const std::string& fileName) {
  const std::string ext4 = NameEnding(fileName, 4);
  const std::string ext3 = NameEnding(fileName, 3);
  if (ext4 == ".MID" || ext3 == ".DP" || ext4 == ".KAR") return TLoadPath::Midi;
  if (ext4 == ".WAV") return TLoadPath::Wave;
  for (const char* e : {".MP3", ".WMA", ".WMV", ".CDA", ".MP4", ".M4A", ".AVI", ".MKV"})
    if (ext4 == e) return TLoadPath::CompressedAudio;
  // The melody-song family of the accompaniment program: .KXM, .KXX and the
  // older numbered forms (.KX1 ...); .KXS goes to the native reader.
  if (ext4.size() == 4 && ext4.compare(0, 3, ".KX") == 0 && ext4[3] != 'S') return TLoadPath::Accompaniment;
  // MusicXML: plain (.xml, .musicxml) and compressed (.mxl).
  if (ext4 == ".XML" || ext4 == ".MXL" || NameEnding(fileName, 9) == ".MUSICXML") return TLoadPath::MusicXml;
  return TLoadPath::Native;
}

std::string CompleteSongFileName(const std::string& fileName) {
  if (fileName.empty() || HasExtension(fileName)) return fileName;
  if (FileExists(fileName + ".SEQ")) return fileName + ".SEQ";
  return fileName + ".MID";
}

void ClearSongForLoad() {
  // What the last accompaniment song left for its presets and drum style
  // belongs to the song being replaced.
  FreeSongLoadBuffer();
  // The old lists are taken aside and freed last: every window first re-reads
  // the emptied song and so lets go of its pointers into the old one.
  struct TOldList {
    EvPntr Head = nullptr, Tail = nullptr, Cursor = nullptr;
    bool Audio = false;
  };
  std::vector<TOldList> old(kTrackSlotCount + 1);
  for (int t = 1; t <= kTrackSlotCount; ++t) {
    old[t] = {Song.TrackEventHeads[t], Song.TrackEventTails[t], Song.TrackEventCursors[t],
              Song.TrackVars && (Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3)};
    Song.TrackEventHeads[t] = Song.TrackEventTails[t] = Song.TrackEventCursors[t] = nullptr;
    if (Song.TrackVars) Song.TrackVars->EventCount[t] = 0;
  }
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->ClearAllUndoLevels();
  // A new song or a new load: what an earlier load left out no longer matters.
  ClearLoadLoss();
  if (LoadFileHooks.CloseKaraoke) LoadFileHooks.CloseKaraoke();
  if (LoadFileHooks.CloseVideo) LoadFileHooks.CloseVideo();
  ResetMeterMap();
  ResetTempoMap();
  ResetSongData();
  if (LoadFileHooks.ResetTrackRows) LoadFileHooks.ResetTrackRows();
  // The song's audio format returns to the one preferred for new songs; a
  // loaded song that names its own format sets it again.
  SetSongAudioFormat(Ini.PreferredSamplingRate, Ini.PreferredBitResolution);
  // The comments window is emptied with the song.
  if (SongFileHooks.SetComments) SongFileHooks.SetComments("", false);
  RefreshAfterEdit();
  for (TOldList& l : old) FreeEventRange(l.Cursor, l.Head, l.Tail, l.Audio);
}

void LoadAFile(const std::string& FName, bool AskAboutSysex, bool Import, bool DragDrop) {
  LastLoadSucceeded = false;
  if (MainWin.ClosingDown || (Song.Switches && Song.Switches->ClockRunning)) return;
  // Whatever became of the file (read, missing or refused), a running
  // jukebox keeps its window on top.
  struct TJukeboxOnTop {
    ~TJukeboxOnTop() {
      if (LoadFileHooks.JukeboxToTop) LoadFileHooks.JukeboxToTop();
    }
  } jukeboxOnTop;
  // Set again by the native reader when the song brings its own plug-in set-up.
  SongFileVars.SongFileSettings.PluginStateLoaded = false;
  std::string name = FName.size() > 1024 ? FName.substr(0, 1024) : FName;
  name = CompleteSongFileName(name);
  const std::string remembered = CurrentSongFile;
  // A video opened (not imported) beside a song of its own name opens that song.
  if (!Import && NameEnding(name, 4) == ".MP4") {
    const std::string base = name.substr(0, name.size() - 4);
    for (const char* ext : {".SEQ", ".seq"})
      if (FileExists(base + ext)) {
        name = base + ext;
        break;
      }
  }
  if (!FileExists(name)) {
    ShowFlashMessage(7000, PS(294));
    return;
  }
  const TLoadPath path = ChooseLoadPath(name);
  const bool audio = path == TLoadPath::Wave || path == TLoadPath::CompressedAudio;
  if (audio && !AudioImportInstalled()) {
    ReportUnreadableKind(name);
    return;
  }
  // A silent video opens in the video window and plays beside the song.
  if (audio && IsVideoName(name) && LoadFileHooks.OpenVideo && SilentVideo(name)) {
    LoadFileHooks.OpenVideo(name);
    return;
  }
  if (path == TLoadPath::MusicXml && LoadFileHooks.ImportMusicXml) {
    if (Import && !SaveImportUndoLevel()) return;
    if (!LoadFileHooks.ImportMusicXml(name, Import, Import ? nullptr : &ClearSongForLoad)) {
      // A cancelled import leaves no empty undo level behind.
      if (Import && UndoVars.UndoHistory) UndoVars.UndoHistory->ClearCurrentUndoLevel();
      return;
    }
    CurrentSongFile = Import && !remembered.empty() ? remembered : name;
    if (!DragDrop && Song.TimeVars) Song.TimeVars->CurrentTick = 0;
    AddToRecentFiles(name);
    CommonTail(Import);
    if (!Import) Song.SongModified = false;
    if (!Import) NoteSongFileOnDisk(name);
    LastLoadSucceeded = true;
    return;
  }
  if (path == TLoadPath::Accompaniment && LoadFileHooks.LoadAccompanimentSong && Import) {
    if (!SaveImportUndoLevel()) return;
    if (!MakeRoomForAccompanimentImport()) {
      if (UndoVars.UndoHistory) UndoVars.UndoHistory->RestoreSongToUndoLevel(UndoVars.UndoHistory->Head);
      if (UndoVars.UndoHistory) UndoVars.UndoHistory->ClearCurrentUndoLevel();
      return;
    }
    const bool read = LoadFileHooks.LoadAccompanimentSong(name, nullptr);
    if (Song.TimeVars) Song.TimeVars->CurrentTick = 0;
    CommonTail(true);
    if (!read) return;
    // A wave of the song file's name beside it goes to track 8 unasked.
    if (LoadFileHooks.ImportCompanionWave) LoadFileHooks.ImportCompanionWave(name, true);
    Song.SongModified = true;
    LastLoadSucceeded = true;
    return;
  }
  if (path == TLoadPath::Accompaniment && LoadFileHooks.LoadAccompanimentSong && !Import) {
    if (!LoadFileHooks.LoadAccompanimentSong(name, &ClearSongForLoad)) return;
    // The song's lyrics track takes the syllable marks the lyrics windows read.
    if (SongFileVars.SongFileSettings.MostTextEventsTrack >= 1) ConvertLyricEndings(SongFileVars.SongFileSettings.MostTextEventsTrack);
    CurrentSongFile = name;
    if (!DragDrop && Song.TimeVars) Song.TimeVars->CurrentTick = 0;
    AddToRecentFiles(name);
    NoteLastSongFolder(name);
    CommonTail(false);
    Song.SongModified = false;
    if (LoadFileHooks.ImportCompanionWave) LoadFileHooks.ImportCompanionWave(name, true);
    LastLoadSucceeded = true;
    return;
  }
  if (!audio && path != TLoadPath::Midi && path != TLoadPath::Native) {
    // Checked before anything is cleared, so the song in memory survives.
    ReportUnreadableKind(name);
    return;
  }
  // The song in memory stays until the file proves readable: a file whose
  // header cannot be read changes nothing (its reader says why).
  std::vector<uint8_t> midiData;
  std::string probed = name;
  if (audio) {
    // A WAV whose header states no data, too little or more than the file
    // holds (a recording stopped before its header was finished) is mended
    // before it is read; a file that is no WAV is said so and not read.
    if (path == TLoadPath::Wave && !RepairWaveDataSize(name)) return;
    if (!LoadFileHooks.AudioFileReadable(name)) return;
  } else if (path == TLoadPath::Midi) {
    if (!ReadMIDIFileBytes(probed, midiData) || !MIDIDataReadable(midiData.data(), midiData.size(), probed)) return;
  } else if (!SEQFileReadable(probed)) {
    return;
  }
  // A WAV imported into a song without events takes its set's definition,
  // as one opened as the song does.
  const bool importIntoEmptySong = Import && TotalEventCount == 0;
  if (Import && !SaveImportUndoLevel()) return;
  CurrentSongFile = name;
  if (!DragDrop && Song.TimeVars) Song.TimeVars->CurrentTick = 0;
  if (!Import) ClearSongForLoad();
  const std::string ext4 = NameEnding(name, 4);
  Pump();
  WaitCursor(true);
  bool loaded = false;
  if (audio) {
    loaded = LoadAudioFile(name, path, Import, DragDrop);
    if (loaded && path == TLoadPath::Wave && (!Import || importIntoEmptySong) && !DragDrop &&
        LoadFileHooks.ApplyWavSetDefinition)
      LoadFileHooks.ApplyWavSetDefinition(name);
    if (loaded && Song.TimeVars) {
      // The song form's chorus ends two bars before the song's (or the audio's) end.
      Song.TimeVars->AudioEndTick = GetAudioEndTick();
      UpdateSongEnd();
      const int32_t end = std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick);
      SongGenerationSettings.SetChorusEndBar(std::max<int32_t>(1, int32_t(TickToMeasure(end)) - 2));
    }
  } else if (path == TLoadPath::Midi) {
    SmfReaderVars.MIDIFileMultiChannel = false;
    ReadMIDIData(midiData.data(), midiData.size(), CurrentSongFile, false, ext4 == ".KAR", Import, DragDrop);
    loaded = !CurrentSongFile.empty();
    // A type-0 file playing on several channels can become one track per
    // channel: asked only when the caller may ask, never for the jukebox or
    // a batch conversion.
    if (loaded && !Import && !IsJukeboxOrBatchBusy())
      OfferChannelExtractOnLoad(SmfReaderVars.MIDIFileFormat != 0, SmfReaderVars.MIDIFileMultiChannel, AskAboutSysex);
    if (loaded) {
      TakeInitialPatches();
      TakeInitialBanks();
      NameTracksFromPatches(true);
      // The song's lyrics track takes the syllable marks the lyrics windows read.
      if (SongFileVars.SongFileSettings.MostTextEventsTrack >= 1)
        ConvertLyricEndings(SongFileVars.SongFileSettings.MostTextEventsTrack);
    }
  } else {
    loaded = LoadSEQFile(CurrentSongFile, false, Import) && !CurrentSongFile.empty();
    if (loaded) NameTracksFromPatches(false);
    // Presets the song names whose synths did not come with its plug-in set-up.
    if (loaded && !Import) LoadSongTrackPresets();
  }
  if (loaded && !audio) AddToRecentFiles(name);
  if (loaded && !audio && !Import) NoteLastSongFolder(name);
  // An audio file leaves an untitled song; an opened MP4 names the song after
  // itself (<folder><name>.SEQ), which a save then writes.
  if (!loaded || audio) CurrentSongFile.clear();
  if (loaded && audio && !Import && ext4 == ".MP4") CurrentSongFile = name.substr(0, name.size() - 4) + ".SEQ";
  CommonTail(Import);
  if (loaded && !audio && !Import && LoadFileHooks.OpenLyricsWindowForSong) LoadFileHooks.OpenLyricsWindowForSong();
  // Opened audio lives only in the temporary folder until the song is saved:
  // the recovery song keeps it for the next start, as for imported audio.
  if (loaded && audio && AnyAudioTrackHasData()) SaveSEQFile(RecoverySongPath(), false);
  // A wave of the same name beside a MIDI file comes along.
  if (loaded && path == TLoadPath::Midi && ext4 == ".MID" && LoadFileHooks.ImportCompanionWave)
    LoadFileHooks.ImportCompanionWave(name, false);
  if (Import && !remembered.empty()) CurrentSongFile = remembered;
  if (loaded && !Import && !audio) Song.SongModified = false;
  if (loaded && !Import && !audio) NoteSongFileOnDisk(CurrentSongFile);
  WaitCursor(false);
  if (loaded && !Import && !audio) OfferChordInterpretation();
  // A video of the song's name beside a native song opens with it.
  if (loaded && !Import && path == TLoadPath::Native && LoadFileHooks.OpenCompanionVideo)
    LoadFileHooks.OpenCompanionVideo(name);
  LastLoadSucceeded = loaded;
}

}  // namespace vx
