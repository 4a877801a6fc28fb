/*
 * Brings a sound file into the song's audio tracks. A mono PCM WAV that already has the song's
 * rate and bit depth goes in directly; other sources pass through an external converter, which
 * writes temporary files in the song's format, either one per channel or a single one.
 * TImportState carries the outcome from the conversion to the insertion, where a stereo track t
 * takes its right side in slot t + 48. The song's format must be settled before the converter
 * runs, because the request is built from those globals. Questions to the user are mostly skipped
 * while a jukebox or batch is busy.
 */
#include "editing/import/audio_import.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "audio/converter/conversion_engine.h"
#include "audio/converter/request_file.h"
#include "audio/formats/mp4_routines.h"
#include "audio/formats/mpeg_file.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/temp_wave_files.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/song_texts.h"
#include "core/ui_services.h"
#include "editing/range_helpers.h"
#include "editing/refresh_after_edit.h"
#include "editing/undo_history.h"
#include "platform/paths.h"
#include "plugins/plugin_host_install.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/song_clipboard.h"
#include "song/song_notice.h"
#include "songfiles/seq_writer.h"
#include "transport/recorded_takes.h"

namespace vx {

TAudioImportHooks AudioImportHooks;
// Any value but 0 keeps ImportAudioFile from offering to take over the file's format.
uint8_t SuppressImportFormatQuestion = 0;
// While this is null, ImportWaveCommand acts as if the user had cancelled the choice.
std::string (*ChooseImportWaveFile)() = nullptr;
bool (*ImportCtrlHeld)() = nullptr;

namespace {

// TrackType values. A stereo track uses two slots, t and t + 48, and both are given type 3.
constexpr uint8_t kMonoAudio = 2;
constexpr uint8_t kStereoAudio = 3;
constexpr int kAudioRegionEvent = 126;

// The error_code overload turns a failed lookup into false instead of an exception.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Changes ASCII letters only; other bytes, such as those of accented letters, pass through.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string UpperExtension(const std::string& name) { return Upper(std::filesystem::path(name).extension().string()); }

std::string BaseName(const std::string& name) { return std::filesystem::path(name).stem().string(); }

std::string Cut60(const std::string& s) { return s.size() > 60 ? s.substr(0, 60) : s; }

// PCM data: format tag 1, or the extensible format whose sub-format is PCM
// (how 24-bit and multi-channel files are often written).
bool IsPcmWave(const std::string& fileName, const WaveFileInfoRec& info) {
  // This flag is global, not part of info, so callers read the file's header before they ask.
  if (WaveFileVars.WaveIsPCM) return true;
  if (static_cast<uint16_t>(info.FormatTag) != 0xFFFE || info.FormatSize < 40) return false;
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) return false;
  // In the extensible format the sub-format identifier starts at byte 24 of the format data, and
  // its first two bytes are the format tag, low byte first: 1, 0 means PCM.
  uint8_t sub[2] = {0, 0};
  const bool read = std::fseek(f, static_cast<long>(info.FormatDataOffset) + 24, SEEK_SET) == 0 &&
                    std::fread(sub, 1, 2, f) == 2;
  std::fclose(f);
  return read && sub[0] == 1 && sub[1] == 0;
}

bool QuestionsSuppressed() { return IsJukeboxOrBatchBusy(); }

void ErrorConverting() { ShowErrorBox(PS(1565), PS(28)); }

std::string NewTempName() { return NewTempWaveFileName(); }

// The new type is stored before the adjustment runs, and an unchanged type triggers no adjustment.
void SetTrackType(int32_t t, uint8_t type) {
  const uint8_t old = Song.TrackVars->TrackType[t];
  Song.TrackVars->TrackType[t] = type;
  if (old != type) AdjustTrackForTypeChange(t, old, type);
}

void NameTrack(int32_t t, const std::string& name) {
  TrackNames[t] = Cut60(name);
  if (MainOptions.GetBool(MainOpt::RealTimeEffects)) NotifySong(TSongChange::Tracks, kNoticePluginTrackRenamed, t);
}

// One region insertion with the recording offset at 0 (it trims recordings only).
void InsertOne(int32_t tick, int32_t mode, int32_t track, const std::string& file, bool converted,
               int32_t replaceThru, bool saveUndo) {
  // The offset lives in the options record and is shared, so it is put back right after the call.
  // Insertions in this code go through here for that reason.
  const int32_t offset = MainOptions.GetInt32(MainOpt::AudioRecordOffsetMs);
  MainOptions.SetInt32(MainOpt::AudioRecordOffsetMs, 0);
  InsertWaveFileIntoTrack(tick, mode, track, file, converted, false, replaceThru, saveUndo);
  MainOptions.SetInt32(MainOpt::AudioRecordOffsetMs, offset);
}

// An empty track returns early, which saves the recount over all tracks.
void FreeTrackAndRecount(int32_t t) {
  if (Song.TrackVars->EventCount[t] == 0) return;
  FreeTrackEvents(t);
  RecountAllTrackEvents();
}

// The punch-in switch is off while regions go in, so a running punch-in take
// cannot cut them.
class TPunchOff {
 public:
  // Restoring in the destructor covers the paths that break out of the insertion loops too.
  TPunchOff() : saved_(Song.Switches->PunchOn.load()) { Song.Switches->PunchOn.store(false); }
  ~TPunchOff() { Song.Switches->PunchOn.store(saved_); }

 private:
  bool saved_;
};

// After a split run: the converter wrote the first channel under first and
// each further channel under the name with the next number. Each further one
// is taken under the next temporary name of the song, so the song's counter
// stays past every file. Channels after the ones used are deleted. Empty when
// a header does not read; a missing channel file ends the list when
// missingEnds (decoders that report two channels of a mono source).
std::vector<std::string> CollectSplitFiles(const std::string& first, int32_t channels, int32_t used,
                                           bool missingEnds) {
  std::vector<std::string> files;
  const std::vector<std::string> written = conv::SplitChannelNames(first, channels, false);
  const std::vector<std::string> overviews = conv::SplitChannelNames(first, channels, true);
  // With four channels and two used, the first file keeps its name, the second is renamed to the
  // next temporary name, and the third and fourth are deleted together with their overviews.
  for (int32_t i = 0; i < channels; ++i) {
    std::string name = written[static_cast<size_t>(i)];
    if (i > 0) {
      if (!FileExists(name) && missingEnds) break;
      if (i >= used) {
        std::remove(name.c_str());
        std::remove(overviews[static_cast<size_t>(i)].c_str());
        continue;
      }
      // Drawing a name moves the song's counter on even when the result equals the converter's
      // name and no rename follows.
      const std::string next = NewTempName();
      if (!next.empty() && next != name && FileExists(name)) {
        std::error_code ec;
        std::filesystem::rename(name, next, ec);
        // The overview is renamed along with its wave, so that the two keep matching names.
        const std::string ovu = std::filesystem::path(next).replace_extension(".OVU").string();
        std::filesystem::rename(overviews[static_cast<size_t>(i)], ovu, ec);
        name = next;
      }
    }
    WaveFileInfoRec info{};
    // One unreadable header drops the whole list, including the files already collected, and the
    // import then stops.
    if (!ReadWaveFileInfo(name, info)) return {};
    files.push_back(name);
  }
  return files;
}

// A quiet import skips all of this, including the recovery song and the modified flag.
void RefreshAfterImport(bool quiet) {
  if (quiet) return;
  if (AnyAudioTrackHasData()) SaveSEQFile(RecoverySongPath(), false);
  Song.SongModified = true;
  ChaseAllTracks(Song.TimeVars->CurrentTick);
  SyncTrackInputChannels();
  RefreshAfterEdit();
}

// What the insertion needs to know about the source. Channels starts as the source's channel count
// and ends as the number of files to insert. Split asks for one file per channel, otherwise a
// single file is made. StereoTarget sends the first two files to t and t + 48. Converted says that
// Files are temporary files from the converter.
struct TImportState {
  int32_t Channels = 1;
  bool StereoTarget = false;
  bool Split = false;
  bool Converted = false;
  std::vector<std::string> Files;  // the mono files to insert, in channel order
};

// The split question (or the automatic answer while a batch runs).
bool DecideSplit(int32_t channels) {
  if (QuestionsSuppressed()) return true;
  return AskYesNoQuestion(PS(1651) + " " + AudioTrackListText(Song.TrackVars->CurrentTrack, channels) + " " + PS(1652));
}

// Converts FileName (split or mixed) into temporary files of the song's format.
bool ConvertForImport(const std::string& source, TImportState& s, bool missingEnds) {
  // The destination name is drawn first, and the converter derives the names of further channels
  // from it. A missing name, an unwritten request or an absent converter all end in the same error
  // box.
  const std::string first = NewTempName();
  if (first.empty() || !RunImportConverter(source, first, s.Split)) {
    ErrorConverting();
    return false;
  }
  s.Converted = true;
  if (s.Split) {
    // A stereo track has room for two channels only: a six-channel source leaves two files, and
    // Channels drops from 6 to 2.
    const int32_t used = s.StereoTarget ? 2 : s.Channels;
    s.Files = CollectSplitFiles(first, s.Channels, used, missingEnds);
    if (s.Files.empty()) return false;
    // Channels can fall to 1 here while Split stays true; ImportAudioFile recognises a falsely
    // reported stereo source by that.
    s.Channels = std::min<int32_t>(s.Channels, static_cast<int32_t>(s.Files.size()));
    return true;
  }
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(first, info)) return false;
  s.Files = {first};
  s.Channels = 1;
  return true;
}

// Passing 0 for bits keeps the song's bit depth. The byte rate must follow both values: 16 bits at
// 44100 Hz gives 2 * 44100 = 88200.
void AdoptSongFormat(int32_t rate, int32_t bits) {
  SongSampleRate = rate;
  if (bits > 0) SongFileBits = static_cast<uint8_t>(bits);
  MonoFileBytesPerSecond = (SongFileBits / 8) * SongSampleRate;
}

}  // namespace

// Hands one file to the converter through a request file and reads its reply. The target format
// comes from the song's globals at this moment, so AdoptSongFormat has to come earlier to have an
// effect.
bool RunImportConverter(const std::string& Source, const std::string& Dest, bool Split) {
  conv::TConverterRequest r;
  std::string folder = ProgramFolderPath();
  r.Add("VXWExePath", folder);
  r.Add("Tool", Split ? 1 : 2);
  r.Add("NumberOfInputFiles", 1);
  r.Add("SongSamplingRate", SongSampleRate);
  r.Add("SongBitResolution", static_cast<int64_t>(SongFileBits));
  r.AddWholeFileItem(Source, Dest, Song.TrackVars->CurrentTrack);
  if (!r.Write()) {
    ShowErrorBox(PS(1564) + " " + folder + "INPUT.TXT", PS(28));
    return false;
  }
  // The reply is read as soon as the hook returns, so the hook must not return before the
  // converter has finished.
  if (!AudioImportHooks.RunConverter) return false;
  AudioImportHooks.RunConverter();
  return conv::ReadConverterReply();
}

// Looks strictly after Track, never at Track itself. A mono audio track counts as free even with
// regions in it; other types must be empty. The answer 0 means none is left, and passing 0 back in
// gives 0 again.
int32_t NextFreeAudioTrack(int32_t Track) {
  if (Track <= 0 || Track >= 48) return 0;
  for (int32_t t = Track + 1; t <= 48; ++t)
    if (Song.TrackVars->TrackType[t] == kMonoAudio || Song.TrackVars->EventCount[t] == 0) return t;
  return 0;
}

// The current track counts as the first one and is not checked: a Count of 3 needs two more tracks
// after it, and a Count of 1 is always satisfied.
bool EnoughFreeAudioTracks(int32_t Count) {
  int32_t t = Song.TrackVars->CurrentTrack;
  for (int32_t i = 1; i < Count; ++i) {
    t = NextFreeAudioTrack(t);
    if (t == 0) return false;
  }
  return true;
}

// First track 5 with a Count of 3 and free neighbours gives "5,6,7": the first comma is already in
// the start text, so the loop adds one only from the third track on. Check that enough tracks are
// free first, or a 0 shows up in the list.
std::string AudioTrackListText(int32_t FirstTrack, int32_t Count) {
  std::string text = std::to_string(FirstTrack) + ",";
  int32_t t = FirstTrack;
  for (int32_t i = 1; i < Count; ++i) {
    t = NextFreeAudioTrack(t);
    if (i > 1) text += ",";
    text += std::to_string(t);
  }
  return text;
}

bool IsOfferableSongFormat(const WaveFileInfoRec& Info) {
  return (Info.Bits == 16 || Info.Bits == 24) &&
         (Info.SampleRate == 22050 || Info.SampleRate == 44100 || Info.SampleRate == 48000);
}

bool ClipboardHasAudio() {
  // The walk ends at the clipboard's Last entry, not at a null link, so whatever Last links to is
  // never visited.
  for (int t = 1; t <= kTrackSlotCount; ++t)
    for (EvPntr e = SongClipboard.First[t]; e; e = e == SongClipboard.Last[t] ? nullptr : e->next)
      if (e->EventType == kAudioRegionEvent) return true;
  return false;
}

// Imports one file at DialogFrom into the current track, and into following free tracks when a
// multi-channel file is split. It settles the song format, prepares the files in TImportState, and
// only then inserts them. Interactive opens the dialog and undo levels; Quiet leaves out the
// refresh, the naming of a single-file track and the second side of a mono file in a stereo track.
void ImportAudioFile(const std::string& FileName, bool Interactive, bool Quiet, int32_t ReplaceThru, bool DragDrop) {
  if (!Song.TrackVars || !Song.Switches || !Song.TimeVars) return;
  // Set before the dialog opens, so the insertion has the current tick even when no dialog runs.
  DialogFrom = Song.TimeVars->CurrentTick;
  if (Interactive) {
    // Without a dialog hook an interactive import counts as cancelled.
    const bool ok = AudioImportHooks.ShowImportDialog && AudioImportHooks.ShowImportDialog();
    if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
    if (!ok) return;
  }
  // Mode 2 needs a drop with Ctrl held, as seen by either the key state or the hook; everything
  // else uses mode 1.
  const int32_t mode = DragDrop && (KeyIsDown(VK_CONTROL) || (ImportCtrlHeld && ImportCtrlHeld())) ? 2 : 1;
  const std::string ext = UpperExtension(FileName);
  TImportState s;
  int32_t t = Song.TrackVars->CurrentTrack;
  if (t < 1 || t > 48) return;
  WaveFileInfoRec info{};
  if (ext == ".WAV" && ReadWaveFileInfo(FileName, info)) {
    // Taking over a format changes it for the whole song, so it is offered only while neither a
    // track nor the clipboard holds audio.
    const bool mayAsk = SuppressImportFormatQuestion == 0 && !AnyAudioTrackHasData() && !ClipboardHasAudio() &&
                        !DragDrop && !QuestionsSuppressed();
    const bool bitsDiffer = info.Bits != SongFileBits && (info.Bits == 16 || info.Bits == 24);
    const bool rateDiffers = info.SampleRate != SongSampleRate &&
                             (info.SampleRate == 22050 || info.SampleRate == 44100 || info.SampleRate == 48000 ||
                              info.SampleRate == 96000);
    // A 96000 Hz file gets no offer, since IsOfferableSongFormat does not accept that rate; it is
    // converted.
    if (mayAsk && (bitsDiffer || rateDiffers) && IsOfferableSongFormat(info) && AudioImportHooks.AskTwoButtons) {
      const std::string text = PS(1973) + " " + std::to_string(info.Bits) + ", " + PS(1974) + " " +
                               std::to_string(info.SampleRate) + ".";
      const std::string convert = "Convert to " + std::to_string(SongFileBits) + " bit," + std::to_string(SongSampleRate);
      const std::string keep = "Keep as " + std::to_string(info.Bits) + " bit," + std::to_string(info.SampleRate);
      // The second button answers false and adopts the file's format. A mono 24-bit, 48000 Hz PCM
      // file then matches the song in the test below and goes in without conversion.
      if (!AudioImportHooks.AskTwoButtons(text, convert, keep)) AdoptSongFormat(info.SampleRate, info.Bits);
    }
    s.Channels = info.Channels;
    if (s.Channels <= 1) {
      s.Channels = 1;
      const bool pcm = IsPcmWave(FileName, info);
      if (info.SampleRate == SongSampleRate && info.Bits == SongFileBits && pcm) {
        s.Files = {FileName};
      } else {
        if (!pcm) ShowFlashMessage(7000, PS(1671));
        if (!ConvertForImport(FileName, s, false)) return;
      }
    } else {
      // Only a two-channel file turns an empty track into a stereo one; a four-channel file leaves
      // the type alone.
      if (Song.TrackVars->EventCount[t] == 0 && s.Channels == 2 && Song.TrackVars->TrackType[t] != kStereoAudio)
        SetTrackType(t, kStereoAudio);
      if (Song.TrackVars->TrackType[t] == kStereoAudio) {
        Song.TrackVars->TrackType[t + 48] = kStereoAudio;
        s.StereoTarget = true;
      }
      // A stereo target splits without asking. Otherwise, with too few free tracks or a refused
      // split, Split stays false and the converter makes a single file.
      if (s.StereoTarget) s.Split = true;
      else if (EnoughFreeAudioTracks(s.Channels)) s.Split = DecideSplit(s.Channels);
      if (!ConvertForImport(FileName, s, false)) return;
    }
  } else {
    static const char* const kCompressed[] = {".MP3", ".WMA", ".WMV", ".CDA", ".MP4", ".M4A"};
    // Other extensions end here without a message, and so does a WAV whose header could not be
    // read.
    if (std::find(std::begin(kCompressed), std::end(kCompressed), ext) == std::end(kCompressed)) return;
    // Compressed sources count as two channels. Only an MP3 is looked into, where mode 3 in the
    // frame header means mono.
    s.Channels = 2;
    if (ext == ".MP3") {
      TMPEGData head;
      if (FReadData(head, FileName) == 0 && head.Mode == 3) s.Channels = 1;
    }
    if (s.Channels == 2) {
      if (Song.TrackVars->TrackType[t] == kStereoAudio || Song.TrackVars->EventCount[t] == 0) {
        SetTrackType(t, kStereoAudio);
        Song.TrackVars->TrackType[t + 48] = kStereoAudio;
        s.StereoTarget = true;
      }
      if (s.StereoTarget) s.Split = true;
      else if (EnoughFreeAudioTracks(s.Channels)) s.Split = DecideSplit(s.Channels);
    }
    const bool missingEnds = ext == ".WMA" || ext == ".MP4" || ext == ".M4A" || ext == ".WMV";
    std::string source = FileName;
    if (ext == ".MP4" || ext == ".M4A") {
      // MPEG-4 audio is decoded to a scratch WAV first; a failed decode has
      // told the user in its own alert.
      ShowFlashMessage(20000, PS(5476));
      source = ProgramFolderPath() + "TempLoad1234.wav";
      const bool decoded = ConvertToWAVWithQuickTime(FileName, source);
      // The empty text with time 0 takes the decoding message down before a failure can return.
      ShowFlashMessage(0, "");
      if (!decoded) return;
    }
    const bool converted = ConvertForImport(source, s, missingEnds);
    // The scratch file goes whether or not the conversion worked, and the comparison protects the
    // user's own file from being deleted.
    if (source != FileName) std::remove(source.c_str());
    if (!converted) return;
    // Back to mono only while the track is empty, so existing stereo regions keep their type. With
    // Channels at 1 the single-file branch below takes over.
    if (s.Split && s.Channels == 1 && Song.TrackVars->EventCount[t] == 0) {
      // The decoder reported two channels of a mono source.
      s.StereoTarget = false;
      SetTrackType(t, kMonoAudio);
      Song.TrackVars->TrackType[t + 48] = 0;
    }
  }

  ProcessAllMessages();
  SetWaitCursor(true);
  {
    // Limited to this block, so punch-in is back on before the refresh.
    TPunchOff punch;
    if (s.Channels > 1 && s.Split) {
      for (int32_t i = 1; i <= s.Channels; ++i) {
        // The first pass has already filled both sides of a stereo track, so a second one would
        // put audio on another track.
        if (s.StereoTarget && i > 1) break;
        if (t == 0) break;
        SetTrackType(t, s.StereoTarget ? kStereoAudio : kMonoAudio);
        Song.TrackVars->PlayState[t] = 2;
        if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
        // A refused undo level stops the loop; channels inserted in earlier passes stay.
        if (Interactive && !AddUndoLevel(25, true, 0)) break;
        // Named after the level is open, so that Undo takes the name back.
        if (TrackNames[t].empty()) NameTrack(t, BaseName(FileName) + " (" + std::to_string(i) + ")");
        InsertOne(DialogFrom, mode, t, s.Files[static_cast<size_t>(i - 1)], s.Converted, ReplaceThru, Interactive);
        if (s.StereoTarget) {
          Song.TrackVars->TrackType[t + 48] = kStereoAudio;
          Song.TrackVars->TrackType[t] = kStereoAudio;
          Song.TrackVars->PlayState[t + 48] = 2;
          InsertOne(DialogFrom, mode, t + 48, s.Files[1], s.Converted, ReplaceThru, Interactive);
        }
        t = NextFreeAudioTrack(t);
      }
    } else if (!Interactive || AddUndoLevel(25, false, 0)) {
      // A mono file leaves half of an empty stereo track without a source of its own. An
      // interactive import asks whether to make the track mono; otherwise only track 48 is changed
      // without asking.
      const bool emptyStereo = Song.TrackVars->TrackType[t] == kStereoAudio && Song.TrackVars->EventCount[t] == 0 &&
                               Song.TrackVars->EventCount[t + 48] == 0;
      if (Interactive && emptyStereo && AskYesNoQuestion(PS(1976))) SetTrackType(t, kMonoAudio);
      else if (!Interactive && emptyStereo && t == 48) SetTrackType(t, kMonoAudio);
      InsertOne(DialogFrom, mode, t, s.Files[0], s.Converted, ReplaceThru, Interactive);
      if (Song.TrackVars->TrackType[t] == kStereoAudio && !Quiet) {
        // A mono file in a stereo track sounds on both sides: the right slot
        // gets a copy of its own.
        Song.TrackVars->TrackType[t + 48] = kStereoAudio;
        Song.TrackVars->PlayState[t + 48] = 2;
        InsertOne(DialogFrom, mode, t + 48, s.Files[0], false, ReplaceThru, Interactive);
      }
      if (TrackNames[t].empty() && !Quiet) NameTrack(t, BaseName(FileName));
      Song.TrackVars->PlayState[t] = 2;
    }
  }
  RefreshAfterImport(Quiet);
  SetWaitCursor(false);
  // Bytes per sample of the format now in force, which this import may have changed: 2 for 16
  // bits, 3 for 24.
  SampleAlignBytes = static_cast<uint16_t>(SongFileBits / 8);
}

// Looks beside the song for a WAV of the same base name and inserts it at tick 0. With IntoTrack8
// it replaces the contents of track 8, without the question whether to load it; otherwise it goes
// to the track after the last used one.
void ImportCompanionWave(const std::string& SongName, bool IntoTrack8) {
  if (!Song.TrackVars || !Song.Switches) return;
  const std::filesystem::path song(SongName);
  std::string companion = (song.parent_path() / song.stem()).string() + ".WAV";
  if (!FileExists(companion)) {
    // Linux names are case-sensitive: a lower-case companion counts too.
    const std::string lower = (song.parent_path() / song.stem()).string() + ".wav";
    if (!FileExists(lower)) return;
    companion = lower;
  }
  const int32_t highest = Song.TrackVars->LastUsedTrack;
  // Without track 8 as the target, a track above the last used one is needed, and 48 is the
  // highest.
  if (!IntoTrack8 && highest >= 48) return;
  const bool busy = IsJukeboxOrBatchBusy();
  if (!IntoTrack8 && !busy) {
    if (!AskYesNoQuestion(PS(1824) + " " + companion + " " + PS(1825))) return;
    // Checked again because the file may have gone while the question was open.
    if (!FileExists(companion)) {
      ShowErrorBox(PS(1), PS(28));
      return;
    }
  }
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(companion, info)) return;
  // Here only the rate can be adopted; the 0 passed for the bits keeps the song's depth.
  if (!AnyAudioTrackHasData() && !ClipboardHasAudio() && info.SampleRate != SongSampleRate &&
      (info.SampleRate == 22050 || info.SampleRate == 44100 || info.SampleRate == 48000) && !busy) {
    const std::string rate = std::to_string(info.SampleRate);
    if (AskYesNoQuestion(PS(1648) + " " + rate + ". " + PS(1649) + " " + rate + " " + PS(1650)))
      AdoptSongFormat(info.SampleRate, 0);
  }
  TImportState s;
  s.Channels = std::max<int32_t>(1, info.Channels);
  if (s.Channels >= 2) {
    // The tests run left to right, so the user is asked only when the current track is not stereo,
    // track 8 is not the target and no batch is busy.
    s.StereoTarget = Song.TrackVars->TrackType[Song.TrackVars->CurrentTrack] == kStereoAudio || IntoTrack8 || busy ||
                     AskYesNoQuestion(PS(2640));
    const bool currentStereoWithEvents = Song.TrackVars->TrackType[Song.TrackVars->CurrentTrack] == kStereoAudio &&
                                         Song.TrackVars->EventCount[Song.TrackVars->CurrentTrack] > 0;
    int32_t firstListed = IntoTrack8 ? 8
                          : currentStereoWithEvents && !s.StereoTarget
                              ? NextFreeAudioTrack(std::max<int32_t>(highest + 1, 8))
                              : NextFreeAudioTrack(std::max<int32_t>(highest, 7));
    if (EnoughFreeAudioTracks(s.Channels))
      s.Split = s.StereoTarget || busy ||
                AskYesNoQuestion(PS(1651) + " " + AudioTrackListText(firstListed, s.Channels) + " " + PS(1652));
    if (!ConvertForImport(companion, s, false)) return;
  } else if (info.SampleRate == SongSampleRate && info.Bits == SongFileBits && IsPcmWave(companion, info)) {
    s.Files = {companion};
  } else {
    if (!IsPcmWave(companion, info)) ShowFlashMessage(8000, PS(1671));
    if (!ConvertForImport(companion, s, false)) return;
  }
  // Track 8 and its partner slot are emptied only once the audio is ready.
  if (IntoTrack8) {
    FreeTrackAndRecount(8);
    // Slot 56 is 8 + 48, the right side of track 8.
    FreeTrackAndRecount(56);
  }

  ProcessAllMessages();
  SetWaitCursor(true);
  {
    TPunchOff punch;
    int32_t target = IntoTrack8 ? 8 : highest + 1;
    if (s.Channels > 1 && s.Split) {
      for (int32_t i = 1; i <= s.Channels && target != 0; ++i) {
        // The right side went in during the first pass. A stereo target leaves at most two files,
        // so the loop ends after this.
        if (s.StereoTarget && i == 2) continue;
        SetTrackType(target, s.StereoTarget ? kStereoAudio : kMonoAudio);
        Song.TrackVars->PlayState[target] = 2;
        if (TrackNames[target].empty()) NameTrack(target, BaseName(companion) + " (" + std::to_string(i) + ")");
        InsertOne(0, 1, target, s.Files[static_cast<size_t>(i - 1)], s.Converted, 0, true);
        if (s.StereoTarget) {
          Song.TrackVars->TrackType[target + 48] = kStereoAudio;
          Song.TrackVars->PlayState[target + 48] = 2;
          InsertOne(0, 1, target + 48, s.Files[1], s.Converted, 0, true);
        }
        target = NextFreeAudioTrack(target);
      }
    } else {
      SetTrackType(target, kMonoAudio);
      InsertOne(0, 1, target, s.Files[0], s.Converted, 0, true);
      // Unlike the split branch, this replaces a name the track may already have.
      NameTrack(target, PS(1524));
      Song.TrackVars->PlayState[target] = 2;
    }
  }
  SyncTrackInputChannels();
  RefreshAfterEdit();
  SetWaitCursor(false);
}

// The menu command for the current track. A track that is not audio is refused while it holds
// events; an empty one is turned into an audio track.
void ImportWaveCommand() {
  if (!Song.TrackVars) return;
  const int32_t t = Song.TrackVars->CurrentTrack;
  if (t < 1 || t > 48) return;
  const uint8_t type = Song.TrackVars->TrackType[t];
  const bool audio = type == kMonoAudio || type == kStereoAudio;
  if (!audio && Song.TrackVars->EventCount[t] > 0) {
    ShowErrorBox(PS(1566), "");
    return;
  }
  // The file comes first: a cancelled choice leaves the track as it was.
  const std::string file = ChooseImportWaveFile ? ChooseImportWaveFile() : std::string();
  if (file.empty()) return;
  if (!audio) {
    // The track starts as mono; ImportAudioFile makes it stereo when the chosen WAV has two
    // channels, which works because the track is still empty.
    SetTrackType(t, kMonoAudio);
    RefreshAfterEdit();
  }
  ImportAudioFile(file, true, false, 0, false);
}

}  // namespace vx
