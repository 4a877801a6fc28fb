#include "audiowork/mixdown/mixdown.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audio/base/wave_file.h"
#include "audio/converter/request_file.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/audio_playback.h"
#include "audioengine/soft_synth_schedule.h"
#include "audioengine/track_gains.h"
#include "audioengine/wave_devices.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/disk_space_guards.h"
#include "audiowork/mixdown/media_handoff.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/file_paths.h"
#include "core/message_catalogue.h"
#include "core/ui_services.h"
#include "core/untyped_file.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "settings/master_tuning.h"
#include "settings/program_start.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/wave_event.h"
#include "songfiles/converter_client.h"
#include "transport/transport.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TMixdownState MixdownVars;
TMixdownHooks MixdownHooks;

namespace {

// Name of the render before it is compressed, in the temporary folder.
constexpr const char* kCompressTempName = "TEMP1.WAV";
// Render of the batch conversion and of Save As, which asks nothing after.
constexpr const char* kQuietRenderName = "TEMP123A.WAV";

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string WithoutExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AnySoftSynth() { return PluginHostHooks.AnySoftSynthLoaded && PluginHostHooks.AnySoftSynthLoaded(); }

// A MIDI track with events that no soft synth plays: its own port holds no
// synth, and it is not re-routed to a loaded default synth.
bool SilentMidiTrack(int t) {
  if (Song.TrackVars->TrackType[t] != 1 || Song.TrackVars->EventCount[t] <= 0) return false;
  const int port = GetSoftSynthPort(t);
  return !(port > 16 && IsSoftSynthPortLoaded && IsSoftSynthPortLoaded(static_cast<uint8_t>(port)));
}

// Step 1: MIDI tracks that no soft synth plays are silent in the file. For
// each such track, Yes opens the MIDI devices dialog (where the default synth
// and the re-routing are chosen) and the check goes on with the next track as
// the song is routed after it; No merges the song as it is routed.
void AskAboutSilentMidiTracks() {
  for (int t = 1; Song.TrackVars && t <= 48; ++t) {
    if (!SilentMidiTrack(t)) continue;
    if (!AskYesNoQuestion(PS(3355) + "\n" + PS(3356))) return;
    if (MixdownHooks.OpenMidiDevicesDialog) MixdownHooks.OpenMidiDevicesDialog();
  }
}

// The name the save dialog proposes: the song's own name, or "Untitled".
std::string ProposedMixdownName(const std::string& ext) {
  if (CurrentSongFile.empty()) return PS(2296) + "." + ext;
  // Beside the song.
  const std::filesystem::path song(CurrentSongFile);
  const std::string folder = song.has_parent_path() ? song.parent_path().string() + "/" : std::string();
  return folder + song.stem().string() + "." + ext;
}

// The byte (mono file bytes) where the song's last region ends.
int64_t AudioEndBytes() {
  int64_t end = 0;
  for (int i = 0; i < AudioPlay.PlayListCount; ++i) {
    const int t = PlayList[i];
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next) {
      if (e->EventType != kAudioEventType) continue;
      const TWaveEvent* w = GetWaveEvent(e);
      if (!w) continue;
      ChasePlaybackTempoSegment(e->TimeStamp);
      end = std::max(end, PlaybackSegmentTicksToFileBytes64(e->TimeStamp) + w->WaveDataSize);
    }
  }
  return end;
}

// What the render changes of the playback set-up, put back after it.
struct TSavedPlaybackState {
  uint8_t ioBits = IOBits, channels = AudioClock.AudioChannels;
  int32_t blockBytes = AudioMod.MMEBlockBytes, halfBlockBytes = WaveDev.MMEHalfBlockBytes, currentBlock = WaveDev.CurrentBlockFileBytes;
  double speed = AudioMod.SpeedRatio;
  int32_t cents = AudioPlay.PlayRun.PitchShiftCents;
  bool stopAtThru = AudioPlay.StopAtThruMode;
  int32_t tick = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
  uint8_t driver = MainOptions.GetByte(MainOpt::AudioDriver);
  void Restore() const {
    MainOptions.SetByte(MainOpt::AudioDriver, driver);
    IOBits = ioBits;
    AudioClock.AudioChannels = channels;
    AudioMod.MMEBlockBytes = blockBytes;
    WaveDev.MMEHalfBlockBytes = halfBlockBytes;
    WaveDev.CurrentBlockFileBytes = currentBlock;
    AudioMod.SpeedRatio = speed;
    AudioPlay.PlayRun.PitchShiftCents = cents;
    AudioPlay.StopAtThruMode = stopAtThru;
    if (Song.TimeVars) Song.TimeVars->CurrentTick.store(tick);
    AudioMod.RenderMode = 2;
    // "ASIO Always On": the driver stopped for the render runs again (and
    // with it MIDI thru to the soft synths and input monitoring).
    if (AsioAlwaysOn() && AsioDrv.AsioDriver && !AsioDrv.AsioRunning.load()) StartAsioDriver();
  }
};

// Port 1's stereo block folded to mono in place: the average of each pair of
// samples at the song's width (16-bit, or packed 24-bit).
int32_t FoldToMono(uint8_t* buf, int32_t frames) {
  const int b = BytesPerSample();
  for (int32_t f = 0; f < frames; ++f) {
    const uint8_t* l = buf + size_t(f) * 2 * b;
    const uint8_t* r = l + b;
    int32_t a = 0, c = 0;
    if (b == 2) {
      a = int16_t(l[0] | (l[1] << 8));
      c = int16_t(r[0] | (r[1] << 8));
    } else {
      a = int32_t(uint32_t(l[0] | (l[1] << 8) | (l[2] << 16)) << 8) >> 8;
      c = int32_t(uint32_t(r[0] | (r[1] << 8) | (r[2] << 16)) << 8) >> 8;
    }
    const int32_t m = (a + c) / 2;
    uint8_t* out = buf + size_t(f) * b;
    for (int i = 0; i < b; ++i) out[i] = uint8_t(uint32_t(m) >> (8 * i));
  }
  return frames * b;
}

enum class TRenderEnd { Done, Aborted, WriteFailed, NoMemory };

// The bytes the whole file of the last render needs (header and mix).
int64_t renderFileBytes = 0;

// The bytes of the mix from the start to the song's end (its last region's
// last sample) or, for a range or with soft synths, to the end tick.
int64_t ExpectedMixBytes(int32_t startTick, int32_t endTick, int64_t endBytes, bool byTicks, bool mono) {
  ChasePlaybackTempoSegment(startTick);
  const int64_t from = PlaybackSegmentTicksToFileBytes64(startTick);
  int64_t to = endBytes;
  if (byTicks) {
    ChasePlaybackTempoSegment(endTick);
    to = PlaybackSegmentTicksToFileBytes64(endTick);
  }
  // The render starts in the start's tempo segment.
  ChasePlaybackTempoSegment(startTick);
  return std::max<int64_t>(0, to - from) * (mono ? 1 : 2);
}

// A write of the mix failed: what was written goes first (the free space
// then counts without it), and the box names the file and why; a full disk
// (or a file grown past what its file system allows) says so with the room
// the whole file needs.
void ShowMixdownWriteError(const std::string& file) {
  WaveFileVars.MixdownFile.Close(false);
  const int err = WaveFileVars.MixdownFile.LastError();
  std::string text = PS(1516) + ": " + file;
  if (err != 0 && IOCodeFromErrno(err, true) == 101) {
    text += "\n" + PS(13);
    if (err != ENOSPC) text += std::string(" (") + std::strerror(err) + ")";
    text += ": ";
    const int64_t free = FreeDiskSpaceOf(FolderOfPath(file));
    if (free >= 0 && free < renderFileBytes) text += PS(1553) + " " + std::to_string(free) + " " + PS(1554) + " ";
    text += std::to_string(renderFileBytes) + " " + PS(1613) + ".";
  } else if (err != 0) {
    text += "\n" + std::string(std::strerror(err));
  }
  ShowErrorBox(text, "");
}

// Steps 6 to 10: the block mix from the start tick until every track has
// ended (or Thru is passed), written to MixdownFile.
TRenderEnd RenderBlocks(const std::string& fileName, bool rangeOnly, bool quiet, bool withProgress) {
  const int32_t startTick = rangeOnly ? FromValue : 0;
  if (Song.TimeVars) Song.TimeVars->CurrentTick.store(startTick);
  if (!PrepareSongMixWithPlugins(startTick)) return TRenderEnd::NoMemory;
  int32_t endTick = Song.TimeVars ? Song.TimeVars->AudioEndTick : 0;
  if (AnySoftSynth() && Song.TimeVars) endTick = std::max(endTick, Song.TimeVars->EndTick);
  if (rangeOnly) endTick = std::min(ThruValue, endTick);
  // The whole song ends with the last region's last sample; a range ends
  // with the block that passes Thru. A song that reaches no audio gives one
  // block of silence.
  const int64_t endBytes = AudioEndBytes();
  const bool mono = AudioMod.RenderMode == 1;
  const int32_t blockBytes = MMEBlockFileBytes();
  std::vector<uint8_t> out(size_t(blockBytes) * 2);
  renderFileBytes = WaveFileVars.MixdownFile.Position() +
                    ExpectedMixBytes(startTick, endTick, endBytes, rangeOnly || AnySoftSynth(), mono);
  MixdownVars.MixdownInProgress = 1;
  TRenderEnd result = TRenderEnd::Done;
  for (bool done = false; !done;) {
    const int64_t blockStart = AudioPlay.MixPos;
    WaveDev.CurrentBlockFileBytes = blockBytes;
    MixAudioBlock(0, blockBytes, false, true);
    std::memcpy(out.data(), OutputPortBuffer(1), out.size());
    int32_t bytes = mono ? FoldToMono(out.data(), blockBytes / BytesPerSample()) : blockBytes * 2;
    if (!rangeOnly && !AnySoftSynth() && endBytes > 0) {
      const int64_t left = std::max<int64_t>(0, endBytes - blockStart) * (mono ? 1 : 2);
      bytes = int32_t(std::min<int64_t>(bytes, left));
    }
    if (bytes > 0 && !WaveFileVars.MixdownFile.Write(out.data(), size_t(bytes))) {
      ShowMixdownWriteError(fileName);
      result = TRenderEnd::WriteFailed;
      break;
    }
    if (!AnySoftSynth()) {
      done = AudioPlay.TracksStillPlaying <= 0 || (!rangeOnly && blockStart + blockBytes >= endBytes);
    } else {
      const bool pending = MixdownHooks.SoftSynthEventsPending && MixdownHooks.SoftSynthEventsPending();
      done = AudioPlay.TracksStillPlaying <= 0 && Song.TimeVars && PlaybackFileBytesToTicks64(false, AudioPlay.MixPos) > Song.TimeVars->EndTick &&
             !pending;
    }
    const int64_t tickNow = PlaybackFileBytesToTicks64(false, AudioPlay.MixPos);
    if (rangeOnly && endTick >= 1 && tickNow > endTick) done = true;
    if (rangeOnly && endTick < 1) done = true;
    MixdownVars.MixdownProgressPercent =
        endTick > 0 ? int32_t(std::clamp<int64_t>((tickNow - startTick) * 100 / std::max(1, endTick - startTick), 0, 100))
                    : 0;
    if (withProgress) {
      if (MixdownHooks.UpdateProgress && MixdownHooks.UpdateProgress(MixdownVars.MixdownProgressPercent)) {
        result = TRenderEnd::Aborted;
        break;
      }
    } else if (quiet && EscapePressed()) {
      result = TRenderEnd::Aborted;
      break;
    }
  }
  MixdownVars.MixdownInProgress = 0;
  return result;
}

// The render into fileName with the file created, the playback set-up
// changed and restored around it; false when nothing usable was written.
bool RenderSongToFile(const std::string& fileName, bool rangeOnly, const std::string& caption, bool quiet) {
  const TSavedPlaybackState saved;
  // The render runs with the block devices' driver setting, the streaming
  // driver stopped.
  if (DriverIsAsio()) {
    StopAsio();
    MainOptions.SetByte(MainOpt::AudioDriver, 0);
  }
  AudioMod.RenderMode = MainOptions.GetBool(MainOpt::MergeToMono) ? 1 : 2;
  // The output ports' volumes as the settings hold them, as a playback start
  // takes them: a render before the session's first playback is mixed alike.
  LoadOutputPortVolumes();
  WaveFileVars.MixdownSampleRate = SongSampleRate;
  if (!CreateOutputWaveFile(fileName)) {
    saved.Restore();
    return false;
  }
  // The render works at the song's own width and rate, in whole blocks.
  IOBits = SongFileBits;
  AudioClock.AudioChannels = 2;
  AudioMod.MMEBlockBytes = 8192;
  WaveDev.MMEHalfBlockBytes = 4096;
  AudioMod.SpeedRatio = 1.0;
  AudioPlay.PlayRun.PitchShiftCents = 0;
  AudioPlay.StopAtThruMode = false;
  if (Song.TimeVars) Song.TimeVars->AudioEndTick = GetAudioEndTick();
  SetWaitCursor(true);
  const bool withProgress = !quiet && MixdownHooks.OpenProgress;
  if (withProgress) MixdownHooks.OpenProgress(caption);
  if (MixdownHooks.EnableMainWindow) MixdownHooks.EnableMainWindow(false);
  const TRenderEnd end = RenderBlocks(fileName, rangeOnly, quiet, withProgress);
  if (MixdownHooks.EnableMainWindow) MixdownHooks.EnableMainWindow(true);
  if (withProgress && MixdownHooks.CloseProgress) MixdownHooks.CloseProgress();
  EndSongRender();  // closes every track file and frees the mix buffers
  bool ok;
  if (end == TRenderEnd::WriteFailed || end == TRenderEnd::NoMemory) {
    WaveFileVars.MixdownFile.Close(false);  // the earlier file of that name stays
    ok = false;
  } else {
    // The last blocks reach the disk only now: a full disk may show here.
    ok = CloseOutputWaveFile(false);
    if (!ok) ShowMixdownWriteError(fileName);
  }
  SetWaitCursor(false);
  saved.Restore();
  return ok;
}

std::string FileFilter(bool asWma) {
  return asWma ? PS(3357) + "  (.WMA)|*.WMA" : PS(986) + " (.WAV)|*.WAV";
}

// Keeps a render whose conversion failed beside the target, under a name of
// its own; the name kept, or "" when it could not be moved.
std::string KeepRenderedWave(const std::string& temp, const std::string& target) {
  std::string keep = WithoutExtension(target) + ".WAV";
  for (int i = 0; std::filesystem::exists(keep) && i < 1000000; ++i)
    keep = WithoutExtension(target) + "_" + std::to_string(i) + ".WAV";
  std::error_code ec;
  std::filesystem::rename(temp, keep, ec);
  if (ec) {
    std::filesystem::copy_file(temp, keep, ec);
    if (ec) return {};
    std::filesystem::remove(temp, ec);
  }
  return keep;
}

bool WriteBurnFile(const std::string& fileName) {
  const std::string path = ProgramFolderPath() + "BURN.TXT";
  std::remove(path.c_str());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << fileName << "\r\n";
  return bool(f);
}

bool g_batchRender = false;

}  // namespace

bool MixdownSongToAudioFile(bool Compress, bool ForBurner, bool AsWMA, std::string& OutName, bool RangeOnly,
                            const std::string& Caption, const std::string& FileName) {
  if (!g_batchRender) AskAboutSilentMidiTracks();
  if (IsPlaying()) StopPlayback(false);
  WaveFileVars.MixdownSampleRate = SongSampleRate;
  const bool quietName = FileName == "~";
  std::string target = quietName ? std::string() : FileName;
  if (target.empty()) {
    const std::string title = Compress ? PS(1688) : PS(1523);
    const std::string defExt = Compress && AsWMA ? "WMA" : "WAV";
    if (MixdownHooks.AskSaveFileName)
      target = MixdownHooks.AskSaveFileName(ProposedMixdownName(defExt), title, FileFilter(Compress && AsWMA), defExt);
    if (target.empty()) return false;
  }
  std::string caption = Caption;
  const bool noProgress = Caption == "~";
  if (caption.empty()) caption = !FileName.empty() ? PS(2740) : PS(2350);
  const std::string renderName = Compress ? TempFolderPath() + kCompressTempName : target;
  if (!RenderSongToFile(renderName, RangeOnly, caption, noProgress)) return false;
  bool ok = true;
  MixdownVars.ConversionMadeMP3 = 0;
  if (Compress) {
    ok = ConvertMixdownFile(renderName, target, AsWMA, false);
    if (!ok) {
      // The render stays: the user can compress it another way.
      const std::string kept = KeepRenderedWave(renderName, target);
      ShowErrorBox(PS(1564) + ": " + target + (kept.empty() ? std::string() : "\n" + PS(986) + ": " + kept), "");
      OutName = kept;
      return false;
    }
  }
  if (MainOptions.GetBool(MainOpt::BeepAfterRender)) BeepTwice();
  if (ForBurner) {
    WriteBurnFile(target);
    OutName = target;
    return ok;
  }
  OutName = MixdownVars.ConversionMadeMP3 ? WithoutExtension(target) + ".MP3" : target;
  if (!AsWMA && Upper(Caption) != Upper(PS(3358)) && Caption != "~" && Upper(BaseName(target)) != kQuietRenderName &&
      !g_batchRender) {
    if (AskYesNoQuestion(OutName + " " + PS(3360))) PlayInMediaPlayer(OutName);
  }
  return ok;
}

bool MixdownSongToWaveQuietly(const std::string& fileName) {
  g_batchRender = true;
  std::string out;
  const bool ok = MixdownSongToAudioFile(false, false, false, out, false, "~", fileName);
  g_batchRender = false;
  return ok;
}

bool ConvertMixdownFile(const std::string& Input, const std::string& Output, bool AsWMA, bool MP3Method) {
  MixdownVars.ConversionMadeMP3 = 0;
  const std::string folder = ProgramFolderPath();
  std::remove((folder + "OUTPUT.TXT").c_str());
  conv::TConverterRequest r;
  r.Add("VXWExePath", folder);
  r.Add("Tool", AsWMA ? 5 : 3);
  r.Add("NumberOfInputFiles", 1);
  r.Add("SongSamplingRate", SongSampleRate);
  r.Add("SongBitResolution", 16);
  if (MP3Method) r.Add("CompressionMethod", "MP3");
  r.AddWholeFileItem(Input, Output, Song.TrackVars ? Song.TrackVars->CurrentTrack : 1);
  if (!r.Write(folder)) {
    ShowErrorBox(PS(1564) + " " + folder + "INPUT.TXT", "");
    return false;
  }
  if (!ConverterClientHooks.RunInProcessConverter) return false;
  if (ConverterClientHooks.EnableApplication) ConverterClientHooks.EnableApplication(false);
  // A separate converter still running would read and answer the same request.
  CloseRunningConverter(SeparateConverterPath());
  ConverterClientHooks.RunInProcessConverter();
  if (ConverterClientHooks.EnableApplication) ConverterClientHooks.EnableApplication(true);
  // The reply of both tools is read: a failed WMA encoding is reported too.
  bool success = false;
  std::ifstream reply(folder + "OUTPUT.TXT", std::ios::binary);
  for (std::string line; std::getline(reply, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    line.erase(0, line.find_first_not_of(" \t"));
    line = Upper(line);
    if (line.compare(0, 29, "COMPRESSIONCODEC=MPEG LAYER-3") == 0 &&
        std::filesystem::exists(WithoutExtension(Output) + ".MP3"))
      MixdownVars.ConversionMadeMP3 = 1;
    if (line == "SUCCESS=TRUE") success = true;
  }
  if (success) std::remove(Input.c_str());
  return success;
}

}  // namespace vx
