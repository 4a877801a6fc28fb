// Track > "Apply Audio (Vocal) Harmony...": exports the sung track as a
// 44.1 kHz 16-bit WAV and the notes the harmony follows as a MIDI file, runs
// the harmony engine through its dialog and imports the result with undo.
#include "mainwindow/ui/main_form_harmony.h"

#include <QAction>
#include <QMenu>
#include <array>
#include <cstdio>
#include <unistd.h>

#include "audio/base/wave_file.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/mixdown/track_export.h"
#include "chords/chord_track_render.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/folders.h"
#include "song/meter_map.h"
#include "song/tempo_map.h"
#include "core/ui/message_boxes.h"
#include "editing/generation/accomp_generation.h"
#include "editing/generation/track_generation.h"
#include "editing/import/audio_import.h"
#include "editing/refresh_after_edit.h"
#include "editing/song_clipboard_release.h"
#include "editing/song_range_edits.h"
#include "editing/time_stretch.h"
#include "editing/undo_history.h"
#include "harmony/ui/audio_harmony_dialog.h"
#include "harmony/ui/harmony_driver.h"
#include "mainwindow/ui/main_form.h"
#include "platform/messages.h"
#include "core/window_handles.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "settings/track_services.h"
#include "song/song_audio_format.h"
#include "song/song_clipboard.h"
#include "song/track_settings.h"
#include "songfiles/smf_writer.h"
#include "views/tracks/ui/midi_harmony_destination.h"

namespace vx {

namespace {

constexpr uint8_t kUndoAudioHarmony = 29;
constexpr int32_t kChordTrack = 48;  // borrowed for the chord notes

// Saves From/Thru, the transposes, the current track and the selection of
// tracks 1-48 and puts them back on every way out of the command.
class THarmonyStateGuard {
 public:
  THarmonyStateGuard() : from_(FromValue), thru_(ThruValue), current_(Song.TrackVars->CurrentTrack) {
    for (int t = 1; t <= 48; ++t) {
      transpose_[t] = Song.TrackVars->Transpose[t];
      selected_[t] = Song.TrackVars->Selected[t];
    }
  }
  ~THarmonyStateGuard() {
    FromValue = from_;
    ThruValue = thru_;
    Song.TrackVars->CurrentTrack = current_;
    for (int t = 1; t <= 48; ++t) {
      Song.TrackVars->Selected[t] = selected_[t];
      Song.TrackVars->Transpose[t] = transpose_[t];
    }
    SendMessage(MainWindowHandle, WM_USER + 101, 0, 0);
    SendMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  }
  THarmonyStateGuard(const THarmonyStateGuard&) = delete;
  THarmonyStateGuard& operator=(const THarmonyStateGuard&) = delete;

 private:
  int32_t from_, thru_, current_;
  std::array<int8_t, 49> transpose_{};
  std::array<bool, 49> selected_{};
};

// Track 48 holds the chord notes only while they are copied: emptied and
// given its type back however the command ends.
class TChordTrackLoan {
 public:
  TChordTrackLoan()
      : type_(Song.TrackVars->TrackType[kChordTrack]), wasEmpty_(Song.TrackEventHeads[kChordTrack] == nullptr) {}
  ~TChordTrackLoan() { Release(); }
  // A track 48 that held the user's events was never borrowed.
  void Release() {
    if (!wasEmpty_) return;
    if (Song.TrackEventHeads[kChordTrack]) FreeTrackEvents(kChordTrack);
    Song.TrackVars->EventCount[kChordTrack] = 0;
    Song.TrackVars->TrackType[kChordTrack] = type_;
  }

 private:
  uint8_t type_;
  bool wasEmpty_;
};

std::string TempFolderFile(const std::string& name) {
  EnsureFoldersInitialised();
  std::string folder = TempFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + name;
}

bool AnyClipboardEvents() {
  for (int s = 1; s <= kTrackSlotCount; ++s)
    if (SongClipboard.First[s]) return true;
  return false;
}

// The melody's octave shift applies to the exported notes only.
void ShiftClipboardNotes(int32_t slot, int32_t semitones) {
  if (semitones == 0) return;
  for (EvPntr e = SongClipboard.First[slot]; e; e = e == SongClipboard.Last[slot] ? nullptr : e->next) {
    if ((e->EventType & 0xE0) != 0x80) continue;  // note on and off
    const int note = e->ByteB + semitones;
    e->ByteB = static_cast<uint8_t>(std::clamp(note, 0, 127));
  }
}

// The sung track at 44.1 kHz, 16 bits through the converter; the song keeps
// its own format.
bool ConvertHarmonyInput(const std::string& input) {
  const std::string before = TempFolderFile("^TempInp.Wav");
  ::unlink(before.c_str());
  if (std::rename(input.c_str(), before.c_str()) != 0) {
    ErrorStringMessageBox(PS(1564) + " " + input);
    return false;
  }
  const bool converted = ConvertWaveFileSampleRate(44100, 16, before, input);
  WaveFileInfoRec info{};
  if (!converted || !ReadWaveFileInfo(input, info) || info.SampleRate != 44100 || info.Bits != 16) {
    ShowFlashMessage(7000, PS(2188));
    return false;
  }
  return true;
}

void ImportHarmonyFile(int32_t track, uint8_t type, const std::string& file, int32_t category) {
  Song.TrackVars->CurrentTrack = track;
  const uint8_t old = Song.TrackVars->TrackType[track];
  Song.TrackVars->TrackType[track] = type;
  if (old != type) AdjustTrackForTypeChange(track, old, type);
  ++SuppressImportFormatQuestion;
  ImportAudioFile(file, false, true, 0, false);
  --SuppressImportFormatQuestion;
  TrackSettings[track].TrackAudioCategoryUserName.clear();
  TrackSettings[track].TrackAudioCategory = category;
}

}  // namespace

void MenuGenerateAudioHarmoniesClick(TMainForm* form) {
  if (FromValue == ThruValue) ShowFlashMessage(8000, PS(4130));
  if (!AnyAudioTrackHasData()) {
    ShowFlashMessage(7000, PS(2184));
    return;
  }
  {
    const int32_t from = DialogFrom;
    DialogFrom = MeasureToTick(TickToMeasure(FromValue));
    const int32_t first = FirstTrackWithAudio();
    DialogFrom = from;
    if (first < 0) {
      ShowFlashMessage(7000, PS(2184));
      return;
    }
  }
  if (CountTempoRecords() > 35 && !YesNoMessageBox(PS(2185))) return;
  if (!RunAudioHarmonyDialog(form)) return;

  ::unlink(HarmonyOutputWavPath().c_str());
  for (int32_t v = 1; v <= 16; ++v) ::unlink(HarmonyVoiceWavPath(v).c_str());

  THarmonyStateGuard guard;
  FromValue = DialogFrom;
  ThruValue = DialogThru;
  if (Song.Switches && Song.Switches->ClockRunning) form->StopButtonClick();
  const uint8_t source = HarmonyDriverVars.AudioHarmonies.HarmonyType;
  const int32_t melody = SongSettings.GetInt32(kHarmonyMelodyTrack);
  const int32_t input = SongSettings.GetInt32(kHarmonyInputTrack);
  const int32_t output = SongSettings.GetInt32(kHarmonyOutputTrack);
  if (source == 0 && HarmonyDriverVars.AudioHarmonies.TransposeMIDIOctave != 0 && melody >= 1 && melody <= 48)
    Song.TrackVars->Transpose[melody] = static_cast<int8_t>(HarmonyDriverVars.AudioHarmonies.TransposeMIDIOctave * 12);
  for (int t = 1; t <= 48; ++t) Song.TrackVars->Selected[t] = false;

  // The notes the harmony follows, through the clipboard into a MIDI file.
  TChordTrackLoan loan;
  if (source == 2) {
    Song.TrackVars->CurrentTrack = kChordTrack;
    // A track 48 with the user's events is refused (3585) and never copied.
    const bool rendered = RenderChordTrack(true);
    if (rendered) CopyMidiRangeToClipboard(DialogFrom, DialogThru, false, true, false);
    loan.Release();
    if (!rendered || !AnyClipboardEvents()) {
      ShowFlashMessage(7000, PS(3736));
      return;
    }
  } else if (source == 0) {
    Song.TrackVars->CurrentTrack = melody;
    CopyMidiRangeToClipboard(DialogFrom, DialogThru, false, true, false);
    if (!AnyClipboardEvents()) {
      ShowFlashMessage(7000, PS(3737));
      return;
    }
    ShiftClipboardNotes(melody, HarmonyDriverVars.AudioHarmonies.TransposeMIDIOctave * 12);
  } else {
    for (int i = 0; i < 4; ++i) {
      const int32_t t = SongSettings.GetInt32(kHarmonyMidiTracks + 4 * i);
      if (t < 1 || t > 48) continue;
      Song.TrackVars->CurrentTrack = t;
      Song.TrackVars->Selected[t] = true;
    }
    CopyMidiRangeToClipboard(DialogFrom, DialogThru, false, true, false);
    if (!AnyClipboardEvents()) {
      ShowFlashMessage(7000, PS(2186));
      return;
    }
  }
  WriteMIDIFile(HarmonyTempMidiPath(), true, false, false);
  ClearSongClipboard();
  if (source == 2) loan.Release();

  // The sung track as one wave file at 44.1 kHz, 16 bits.
  const std::string inputWav = HarmonyInputWavPath();
  ::unlink(inputWav.c_str());
  Song.TrackVars->CurrentTrack = input;
  for (int t = 1; t <= 48; ++t) Song.TrackVars->Selected[t] = false;
  if (!SaveAudioTrackAsWave(inputWav, true, true, false)) {
    OKStringMessageBox(PS(2570));
    return;
  }
  if ((SongSampleRate != 44100 || SongFileBits != 16) && !ConvertHarmonyInput(inputWav)) return;

  int32_t codes[kHarmonyErrorCodes] = {};
  if (!RunAudioHarmonyGeneration(codes)) {
    ::unlink(inputWav.c_str());
    return;
  }

  // One undo level for the imported tracks.
  const bool separate = MainOptions.GetByte(MainOpt::HarmonyOutputType) == 2;
  const bool stereo = MainOptions.GetByte(MainOpt::HarmonyOutputType) == 1;
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  if (!AddUndoLevel(kUndoAudioHarmony, true, output)) return;
  // Empty output and voice tracks become audio first, and an empty right half
  // of a stereo result stereo, so that the undo level holds them and Undo
  // empties them again (the level keeps the MIDI list of the output track only).
  auto select = [](int32_t t, uint8_t type) {
    if (t < 1 || t > 48) return;
    Song.TrackVars->Selected[t] = true;
    if (Song.TrackVars->TrackType[t] <= 1 && !Song.TrackEventHeads[t]) {
      const uint8_t old = Song.TrackVars->TrackType[t];
      Song.TrackVars->TrackType[t] = type;
      AdjustTrackForTypeChange(t, old, type);
    }
    if (type == 3 && !Song.TrackEventHeads[t + kSongTrackCount]) Song.TrackVars->TrackType[t + kSongTrackCount] = 3;
  };
  select(output, stereo ? 3 : 2);
  if (separate)
    for (int32_t v = 2; v <= 16; ++v)
      if (FileSizeOf(HarmonyVoiceWavPath(v)) > 0) select(HarmonyVoiceOutputTrack(v, 0), 2);
  const bool saved = SaveAudioTracksUndo(source == 2, false, true);
  for (int t = 1; t <= 48; ++t) Song.TrackVars->Selected[t] = false;
  if (!saved) return;

  const int32_t keptTick = Song.TimeVars->CurrentTick;
  Song.TimeVars->CurrentTick = DialogFrom;
  if (separate) {
    ImportHarmonyFile(output, 2, HarmonyVoiceWavPath(1), 1011);
    for (int32_t v = 2; v <= 16; ++v) {
      const int32_t t = HarmonyVoiceOutputTrack(v, 0);
      const std::string file = HarmonyVoiceWavPath(v);
      if (t < 1 || t > 48 || FileSizeOf(file) <= 0) continue;
      const int32_t category = v <= 4 ? 1010 + v : TrackSettings[t].TrackAudioCategory;
      ImportHarmonyFile(t, 2, file, category);
    }
  } else {
    const int32_t category = source == 0 ? 1001 : source == 2 ? 1002 + HarmonyDriverVars.AudioHarmonies.BRVHarmonyNumber : 1015;
    ImportHarmonyFile(output, stereo ? 3 : 2, HarmonyOutputWavPath(), category);
  }
  Song.TimeVars->CurrentTick = keptTick;
  Song.SongModified = true;
  RefreshAfterEdit();
}

void BuildHarmonyMenus(TMainForm* form) {
  QAction* a = form->TrackMenu->addAction(QString::fromStdString(PS(4129).empty() || PS(4129) == "1"
                                                                      ? std::string("Apply Audio (Vocal) Harmony...")
                                                                      : PS(4129)));
  a->setObjectName("MenuGenerateAudioHarmonies");
  QObject::connect(a, &QAction::triggered, form, [form] { MenuGenerateAudioHarmoniesClick(form); });
}

void InstallAudioHarmonies() {
  // A MIDI harmony asks where it goes before it is generated.
  GenerationChoosers.ConfirmHarmonyDestination = [](int) {
    const bool ok = RunMidiHarmonyDestinationDialog();
    AccompGen.GenerationOptions.HarmonyTrackMode = HarmonyDestination;
    return ok;
  };
}

}  // namespace vx
