#include "audioengine/audio_playback.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "audio/base/audio_module.h"
#include "audio/base/audio_time.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audioengine/asio_synth_block.h"
#include "audioengine/audio_ports.h"
#include "audioengine/audio_thread.h"
#include "audioengine/format_codes.h"
#include "audioengine/live_level_hooks.h"
#include "audioengine/plugin_audio_hooks.h"
#include "audioengine/preload_ring.h"
#include "audioengine/soft_synth_schedule.h"
#include "audioengine/track_gains.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"
#include "audioengine/wave_out_cycle.h"
#include "audio/dsp/resampler_new.h"
#include "audio/dsp/sample_conversion.h"
#include "song/event_payload.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "core/window_handles.h"
#include "platform/devices/audio.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "settings/song_settings.h"
#include "settings/track_plugin_channels.h"
#include "settings/transport_state.h"
#include "song/conductor_loop.h"
#include "song/gain_node_arrays.h"
#include "song/mixer_table.h"
#include "song/song_audio_format.h"
#include "song/wave_event.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TAudioPlayback AudioPlay;
int16_t PlayList[96] = {};
TPluginAudioHooks PluginAudioHooks;
float* AuxBusStorage[9] = {};

EvPntr FindLastAudioEventIn(EvPntr head);

namespace {

// Buffers of one playback, allocated by the start and freed by the stop.
std::vector<uint8_t> g_workBuf;
std::array<std::vector<float>, kAudioPorts + 1> g_mixBuses;
std::array<std::vector<uint8_t>, kAudioPorts + 1> g_portBuffers;
std::array<std::vector<float>, 9> g_auxBuses;
int32_t g_portBufferBytes = 0;
bool g_songPlaying = false;  // song mode of the block cycle is set up
int64_t g_streamStartDeviceByte = 0;  // StartDeviceByte when the device started (its position 0)

// Mono file bytes as device bytes (all output channels, device sample size).
int64_t MonoFileBytesToDeviceBytes(int64_t bytes) {
  return bytes / BytesPerSample() * AudioClock.AudioChannels * (IOBits / 8);
}

// Plug-ins in the mix: the float buffer a track block is transformed in, and
// whether this playback streams the plug-in host (some group holds a plug-in)
// and renders soft synths.
std::vector<float> g_pluginBuf;
// A stereo track with inserts: its left block waits here for the right one.
std::array<std::vector<uint8_t>, 49> g_stereoLeft;
std::array<bool, 49> g_stereoLeftFilled{};
bool g_pluginsPlaying = false;
// Real-time effects: track, aux and output inserts run only with the
// "Realtime Effects Enabled" option on (soft synths play either way).
bool g_effectsPlaying = false;
bool g_synthsPlaying = false;
// The plug-in host streams for this playback (read by the driver's thread).
std::atomic<bool> g_pluginsStreaming{false};
// The host streams with no song mix (set by the main thread, read by the
// driver's, whose synth block then renders the synths).
std::atomic<bool> g_idleStreaming{false};

int GroupPlugins(int group) {
  return PluginHostHooks.TrackPluginCount ? PluginHostHooks.TrackPluginCount(group) : 0;
}

// The track's group holds plug-ins that this mix runs (a bounce runs them
// only when the merge allows inserts).
bool TrackHasPlugins(int t) { return GroupPlugins(t) > 0 && BounceAllowsInsertAndAuxEffects(); }

// A stereo audio track whose group holds plug-ins: its halves go through the
// group together (TransformSplitStereo).
bool StereoTrackInserts(int t) {
  return t >= 1 && t <= 48 && Song.TrackVars && Song.TrackVars->TrackType[t] == 3 && PluginAudioHooks.TransformSplitStereo &&
         TrackHasPlugins(t);
}

bool AnyPluginGroup() {
  for (int g = 1; g <= 89; ++g)
    if (GroupPlugins(g) > 0) return true;
  return false;
}

}  // namespace

int32_t SampleToTick(int64_t sample) {
  return static_cast<int32_t>(PlaybackFileBytesToTicks64(false, sample * BytesPerSample()));
}

int32_t TickToMsForSynths(int32_t tick) {
  ChasePlaybackTempoSegment(tick);
  return static_cast<int32_t>(PlaybackSegmentTicksToMs(tick));
}

namespace {

int32_t SamplesToSynthMs(int64_t samples) {
  return SongSampleRate > 0 ? static_cast<int32_t>(std::llround(samples * 1000.0 / SongSampleRate)) : 0;
}

// Samples the synths' stream has run ahead of the song position through the
// repeat and loop jumps of this playback (their queues keep one time line).
int64_t g_synthJumpLead = 0;
// The part being mixed ends at a repeat or loop jump.
bool g_partBeforeJump = false;

// The soft synths' audio for a block, or for the part of it that starts
// busFrame frames in (the rest of a block split at a repeat end), into
// output 1. The wave devices' block cycle schedules their MIDI for that span
// here; the driver's callback renders what the preload refill has already
// scheduled (the refill owns the tempo map and the synths' pending note-offs).
void MixSoftSynths(int64_t startSample, int32_t frames, int32_t busFrame, bool schedule) {
  if (!g_synthsPlaying || !PluginAudioHooks.Transform || frames <= 0) return;
  if (schedule)
    ScheduleSynthMidiForSpan(startSample, startSample + frames - 1, SynthJumpOffsetSamples(), g_partBeforeJump);
  const int32_t capacity = static_cast<int32_t>(g_pluginBuf.size() * 4);
  if (frames * 8 > capacity || static_cast<size_t>(busFrame + frames) * 2 > g_mixBuses[1].size()) return;
  float* bus = g_mixBuses[1].data() + static_cast<size_t>(busFrame) * 2;
  for (int g = 67; g <= 82; ++g) {
    if (GroupPlugins(g) == 0) continue;
    int32_t count = frames * 8;
    PluginAudioHooks.Transform(g_pluginBuf.data(), count, capacity, g);
    const float* src = g_pluginBuf.data();
    MixSoftSynthIntoBus(src, bus, frames);
    // The synth's sends feed aux 1 and 2 when either gain of a pair is up.
    double sends[4];
    if (!PluginAudioHooks.SynthAuxSendGains || !PluginAudioHooks.SynthAuxSendGains(g, sends)) continue;
    for (int a = 1; a <= 2; ++a)
      if (AuxBusStorage[a] && (sends[2 * a - 2] > 0 || sends[2 * a - 1] > 0))
        MixSoftSynthIntoBus(src, AuxBusStorage[a] + static_cast<size_t>(busFrame) * 2, frames, sends[2 * a - 2],
                            sends[2 * a - 1]);
  }
}

// Silent buffers (4,096 frames each) the plug-in host plays a stopped soft
// synth's tail into at most.
constexpr int32_t kStopFlushBuffers = 100;

// One message per playback and track for a missing or short region file.
uint8_t g_problemShown[97] = {};

// The audio tracks' controllers: the next event each track applies.
EvPntr g_controllerCursor[49] = {};

// Play at another speed or pitch: one resampler per output port, fed from a
// queue of mixed stereo float frames (all allocated by the start).
constexpr size_t kSpeedQueueFrames = 65536;
std::array<std::unique_ptr<TReSamplerNew>, kAudioPorts + 1> g_portResamplers;
std::array<std::vector<float>, kAudioPorts + 1> g_speedQueue;
std::vector<float> g_speedWork;
size_t g_speedQueued = 0;  // frames waiting in every port's queue
bool g_speedMixEnded = false;  // the tracks are done: only the queue and the tail are left
int g_speedTailBlocks = 0;  // silent input blocks still to push through after the end
constexpr int kSpeedTailBlocks = 8;  // more than the stretcher holds back
double DurationRatio = 1.0;

uint8_t SlotType(int slot) { return Song.TrackVars ? Song.TrackVars->TrackType[TrackOfSlot(slot)] : 0; }

bool IsRegion(const EvRec* e) { return e && e->EventType == 126; }

void ReportOnce(int track, const std::string& text) {
  if (g_problemShown[track]) return;
  g_problemShown[track] = 1;
  ShowAudioThreadError(text);
}

void DetachAndClose(int track) {
  const int f = AudioPlay.TrackFileHandles[track];
  AudioPlay.TrackFileHandles[track] = -1;
  if (f >= 0 && f != AudioPlay.SharedTrackFile) ::close(f);
}

// Positioned reads on a plain descriptor: no stream buffer, no lock, nothing
// allocated on the mixing thread.
bool ReadAt(int f, int64_t offset, uint8_t* dest, int64_t n) {
  if (n <= 0) return true;
  int64_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(f, dest + got, static_cast<size_t>(n - got), static_cast<off_t>(offset + got));
    if (r <= 0) break;
    got += r;
  }
  if (got == n) return true;
  std::memset(dest, 0, static_cast<size_t>(n));  // a failed read leaves silence
  return false;
}

}  // namespace

int32_t BytesPerSample() { return std::max(1, SongFileBits / 8); }

namespace {
int32_t BaseBlockBytes() { return AudioMod.MMEBlockBytes; }

// Some track 1..48 holds a gain node (controller 102).
bool AnyTrackHoldsGainNodes() {
  for (int t = 1; t <= 48; ++t)
    for (EvPntr e = Song.TrackVars && Song.TrackVars->EventCount[t] > 0 ? Song.TrackEventHeads[t] : nullptr; e; e = e->next)
      if ((e->EventType & 0xF0) == 0xB0 && e->ByteB == 102) return true;
  return false;
}

// The wave-device block of the next start: small blocks while a resampler
// runs (play at another speed or pitch), smaller ones still to follow gain
// envelopes closely when the option asks for it.
int32_t StartBlockBytes() {
  if (MainOptions.GetBool(MainOpt::SmallerBuffersWithGainNodes) && AnyTrackHoldsGainNodes()) return 1024;
  const double speed = AudioPlay.PlayRun.Speed > 0 ? AudioPlay.PlayRun.Speed : 1.0;
  return speed != 1.0 || AudioPlay.PlayRun.PitchShiftCents != 0 ? 2048 : 8192;
}
// The file bytes a device block of 16-bit samples reads at the song's width
// (24-bit files: half as many again).
int32_t FileBytesOfBlock(int32_t blockBytes) {
  return SongFileBits == 16 ? blockBytes : static_cast<int32_t>(std::nearbyint(blockBytes * 1.5));
}
}  // namespace

int32_t MMEBlockFileBytes() { return FileBytesOfBlock(BaseBlockBytes()); }

int32_t TrackReadBytes() { return WaveDev.CurrentBlockFileBytes != 0 ? WaveDev.CurrentBlockFileBytes : MMEBlockFileBytes(); }

bool ResamplingNeeded() { return AudioMod.SpeedRatio != 1.0 || AudioPlay.PlayRun.PitchShiftCents != 0; }

int32_t TrackWorkBufferBytes() { return (DriverIsAsio() || ResamplingNeeded()) ? 262146 : 32789; }

bool IsCurrentRecordTrack(int track) {
  if (!Song.TrackVars) return false;
  const int rt = Song.TrackVars->RecordTrack;
  const bool mine = track == rt || (track == rt + 48 && rt >= 1 && rt <= 48 && SlotType(rt) == 3);
  // A take of mixer moves only leaves the record track's audio heard.
  return mine && SongSettings.GetByte(kRecordOnlyMixerMoves) == 0;
}

// Reads count bytes (at most remaining) of the region at fileOffset into
// dest. The slot's file is opened on first use; regions stored in the song
// file share one handle. A slot with a read-ahead buffer reads the file in
// pieces of TrackBufferBytes and serves the blocks from memory.
bool ReadTrackRegionAudio(int track, const std::string& fileName, int64_t fileOffset, bool always, uint8_t* dest,
                          int64_t remaining, int64_t count) {
  if (remaining <= 0) return true;
  if (AudioPlay.TrackFileHandles[track] < 0) {
    const bool inSong = !CurrentSongFile.empty() && fileName == CurrentSongFile;
    if (inSong && AudioPlay.SharedTrackFile >= 0) {
      AudioPlay.TrackFileHandles[track] = AudioPlay.SharedTrackFile;
    } else {
      const int f = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
      if (f < 0) {
        std::memset(dest, 0, static_cast<size_t>(std::max<int64_t>(0, std::min(count, remaining))));
        ReportOnce(track, PS(989) + ": " + fileName);
        return false;
      }
      AudioPlay.TrackFileHandles[track] = f;
      if (inSong) AudioPlay.SharedTrackFile = f;
    }
    AudioPlay.TrackIOBufferPos[track] = Ini.TrackBufferBytes + 1;
  }
  const int f = AudioPlay.TrackFileHandles[track];
  std::vector<uint8_t>& buf = AudioPlay.TrackIOBuffers[track];
  const auto shortRead = [&](const std::string& tail) {
    ReportOnce(track, PS(1515) + " Tr:" + std::to_string(track) + tail);
    return false;
  };
  if (buf.empty() || count > static_cast<int64_t>(buf.size())) {
    if (!ReadAt(f, fileOffset, dest, std::min(count, remaining))) return shortRead("");
    return true;
  }
  const int64_t n = static_cast<int64_t>(buf.size());
  if (Song.TrackVars && Song.TrackVars->PlayState[track] != 2 && !always) {
    AudioPlay.TrackIOBufferPos[track] = n + 1;
    return true;
  }
  if (Song.Switches && Song.Switches->Recording.load() && !Song.Switches->PunchOn.load() && IsCurrentRecordTrack(track)) {
    AudioPlay.TrackIOBufferPos[track] = n + 1;
    return true;
  }
  int64_t& p = AudioPlay.TrackIOBufferPos[track];
  const int64_t w = std::min(count, remaining);
  // What the buffer holds runs to the region's end at most: a refill reads
  // min(N, bytes left) bytes, so the valid part may be shorter than N.
  if (count + p <= n) {
    std::memcpy(dest, buf.data() + p, static_cast<size_t>(w));
    p += w;
  } else if (p < n) {
    const int64_t k = std::min(n - p, remaining);
    std::memcpy(dest, buf.data() + p, static_cast<size_t>(k));
    const int64_t refill = std::min(n, remaining - k);
    if (!ReadAt(f, fileOffset + k, buf.data(), refill)) return shortRead(" (2)");
    const int64_t second = std::min(count - k, remaining - k);
    std::memcpy(dest + k, buf.data(), static_cast<size_t>(std::max<int64_t>(0, second)));
    p = std::max<int64_t>(0, second);
  } else {
    p = 0;
    if (!ReadAt(f, fileOffset, buf.data(), std::min(n, remaining))) {
      p = n + 1;
      return shortRead("");
    }
    std::memcpy(dest, buf.data(), static_cast<size_t>(w));
    p = w;
  }
  return true;
}

namespace {

// The next count bytes of the track's region where its read-ahead buffer
// already holds them all (as the copy from the buffer would serve them),
// advancing past them; null, with nothing changed, in every other case.
const uint8_t* BufferedRegionBytes(int track, int64_t remaining, int64_t count) {
  const std::vector<uint8_t>& buf = AudioPlay.TrackIOBuffers[track];
  if (AudioPlay.TrackFileHandles[track] < 0 || buf.empty() || count > remaining || count > static_cast<int64_t>(buf.size()))
    return nullptr;
  if (Song.TrackVars && Song.TrackVars->PlayState[track] != 2) return nullptr;
  if (Song.Switches && Song.Switches->Recording.load() && !Song.Switches->PunchOn.load() && IsCurrentRecordTrack(track)) return nullptr;
  int64_t& p = AudioPlay.TrackIOBufferPos[track];
  if (p < 0 || count + p > static_cast<int64_t>(buf.size())) return nullptr;
  const uint8_t* at = buf.data() + p;
  p += count;
  return at;
}

}  // namespace

bool NextAudioRegion(int track) {
  EvPntr e = AudioPlay.TrackCurRegion[track] ? AudioPlay.TrackCurRegion[track]->next : nullptr;
  while (e && !IsRegion(e)) e = e->next;
  AudioPlay.TrackCurRegion[track] = e;
  return e != nullptr;
}

void BuildAudioPlayList() {
  AudioPlay.PlayListCount = 0;
  for (int slot = 1; slot <= 96; ++slot) {
    if (!Song.TrackVars || Song.TrackVars->EventCount[slot] <= 0) continue;
    const uint8_t type = SlotType(slot);
    if (type != 2 && type != 3) continue;
    if (slot > 48 && type != 3) continue;
    if (!FindLastAudioEventIn(Song.TrackEventHeads[slot])) continue;
    PlayList[AudioPlay.PlayListCount++] = static_cast<int16_t>(slot);
  }
}

int64_t TrackFirstRegionBytes(int track) {
  const auto first = [](int slot) -> int64_t {
    if (!Song.TrackVars || Song.TrackVars->EventCount[slot] <= 0 || !Song.TrackEventHeads[slot]) return -1;
    ChasePlaybackTempoSegment(Song.TrackEventHeads[slot]->TimeStamp);
    return PlaybackSegmentTicksToFileBytes64(Song.TrackEventHeads[slot]->TimeStamp);
  };
  int64_t v = first(track);
  if (v < 0) return 0;
  if (SlotType(track) == 3) {
    const int other = track > 48 ? track - 48 : track + 48;
    const int64_t o = first(other);
    if (o >= 0) v = std::min(v, o);
  }
  return v;
}

EvPntr FindLastAudioEventIn(EvPntr head) {
  EvPntr found = nullptr;
  for (EvPntr e = head; e; e = e->next)
    if (IsRegion(e)) found = e;
  return found;
}

void MirrorStereoPartnerSettings(TSong& song) {
  if (!song.TrackVars) return;
  for (int t = 1; t <= 48; ++t) {
    if (song.TrackVars->TrackType[t] != 3 || song.TrackVars->EventCount[t] <= 0) continue;
    const int p = t + 48;
    song.TrackVars->PlayState[p] = song.TrackVars->PlayState[t];
    song.TrackVars->TrackType[p] = 3;
    song.TrackVars->Port[p] = song.TrackVars->Port[t];
    song.MixerTable.ReverbOrAux1Send[p] = song.MixerTable.ReverbOrAux1Send[t];
    song.MixerTable.ChorusOrAux2Send[p] = song.MixerTable.ChorusOrAux2Send[t];
    song.MixerTable.ModulationOrAux3Send[p] = song.MixerTable.ModulationOrAux3Send[t];
    song.MixerTable.ExpressionOrAux4Send[p] = song.MixerTable.ExpressionOrAux4Send[t];
    song.MixerTable.Volume[p] = song.MixerTable.Volume[t];
    song.MixerTable.Pan[p] = 127;
  }
}

// Every play-list track on the region that holds the start position, or the
// next one after it; a track with no region left is done.
void PositionTrackReads(int32_t tick) { PositionTrackReadsAt(AudioPlay.MixPos + AudioPlay.BlockSplitOffset, tick); }

void PositionTrackReadsAt(int64_t pos, int32_t tick) {
  for (int i = 0; i < AudioPlay.PlayListCount; ++i) {
    const int t = PlayList[i];
    AudioPlay.TrackRegionPos[t] = 0;
    AudioPlay.TrackCurRegion[t] = nullptr;
    AudioPlay.TrackDone[t] = 0;
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next) {
      if (!IsRegion(e)) continue;
      const TWaveEvent* w = GetWaveEvent(e);
      if (!w) continue;
      ChasePlaybackTempoSegment(e->TimeStamp);
      const int64_t s = PlaybackSegmentTicksToFileBytes64(e->TimeStamp);
      if (s + w->WaveDataSize - 1 < pos) continue;
      AudioPlay.TrackCurRegion[t] = e;
      if (pos > s) AudioPlay.TrackRegionPos[t] = (pos - s) / SampleAlignBytes * SampleAlignBytes;
      break;
    }
    if (!AudioPlay.TrackCurRegion[t]) {
      AudioPlay.TrackDone[t] = 1;
      --AudioPlay.TracksStillPlaying;
    }
  }
  ChasePlaybackTempoSegment(tick);
}

void CloseTrackFiles() {
  for (int slot = 0; slot <= 96; ++slot) DetachAndClose(slot);
}

namespace {

void ApplyController(int t, const EvRec* e) {
  switch (e->ByteB) {
    case 7: TrackGainVars.TrackPlayVolume[t] = e->ByteC; break;
    case 10: Song.MixerTable.Pan[t] = e->ByteC; break;
    case 91: Song.MixerTable.ReverbOrAux1Send[t] = e->ByteC; break;
    case 93: Song.MixerTable.ChorusOrAux2Send[t] = e->ByteC; break;
    default: break;
  }
}

int64_t g_controllerTick = 0;  // the tick the cursors have reached

bool TrackHasAudioEvents(int t) { return Song.TrackVars && Song.TrackVars->EventCount[t] > 0 && Song.TrackVars->TrackType[t] != 1; }

// Applies the audio tracks' controllers up to tick from each track's cursor
// (the latest value wins); the start moves the cursors from the list heads,
// and so does a block before the last one (a repeat or loop jump back).
void ApplyAudioTrackControllersTo(int64_t tick) {
  if (tick < g_controllerTick)
    for (int t = 1; t <= 48; ++t) g_controllerCursor[t] = TrackHasAudioEvents(t) ? Song.TrackEventHeads[t] : nullptr;
  g_controllerTick = tick;
  for (int t = 1; t <= 48; ++t) {
    EvPntr& c = g_controllerCursor[t];
    while (c && c->TimeStamp <= tick) {
      if ((c->EventType & 0xF0) == 0xB0) ApplyController(t, c);
      c = c->next;
    }
  }
}

void ChaseAudioTrackControllers(int32_t tick) {
  for (int t = 1; t <= 48; ++t) g_controllerCursor[t] = TrackHasAudioEvents(t) ? Song.TrackEventHeads[t] : nullptr;
  g_controllerTick = tick;
  ApplyAudioTrackControllersTo(tick);
}

void FreePlaybackBuffers() {
  g_workBuf = {};
  g_pluginBuf = {};
  for (auto& b : g_stereoLeft) b = {};
  g_stereoLeftFilled.fill(false);
  for (auto& b : g_mixBuses) b = {};
  for (auto& b : g_portBuffers) b = {};
  for (auto& b : g_auxBuses) b = {};
  for (auto& p : AuxBusStorage) p = nullptr;
  for (auto& b : AudioPlay.TrackIOBuffers) b = {};
  for (auto& r : g_portResamplers) r.reset();
  for (auto& q : g_speedQueue) q = {};
  g_speedWork = {};
  g_speedQueued = 0;
}

// The output block in frames while a resampler runs.
int32_t SpeedOutputFrames() { return static_cast<int32_t>(std::nearbyint(AudioMod.MMEBlockBytes / 2 * DurationRatio)); }

bool CreatePortResamplers() {
  DurationRatio = 1.0 / AudioMod.SpeedRatio;
  const int32_t outFrames = SpeedOutputFrames();
  for (int p = 1; p <= OutputPortCount(); ++p) {
    auto r = std::make_unique<TReSamplerNew>(SongSampleRate, SongSampleRate, RESAMPLER_SRCQuality_BEST, DurationRatio,
                                             proc_mode_kProDefaultMode, AudioPlay.PlayRun.PitchShiftCents, outFrames, true);
    if (!r->SetOutBufSizeSamps(outFrames)) return false;
    g_portResamplers[static_cast<size_t>(p)] = std::move(r);
    g_speedQueue[static_cast<size_t>(p)].assign(kSpeedQueueFrames * 2, 0.0f);
  }
  g_speedWork.assign(kSpeedQueueFrames * 2, 0.0f);
  g_speedQueued = 0;
  g_speedTailBlocks = kSpeedTailBlocks;
  g_speedMixEnded = false;
  return true;
}

// Allocates every buffer the mix uses; false (with the message) when memory
// runs out.
bool AllocatePlaybackBuffers() {
  try {
    const int32_t work = TrackWorkBufferBytes();
    g_workBuf.assign(static_cast<size_t>(work), 0);
    // A track block grows up to four times on its way through its inserts
    // (16-bit mono to float stereo).
    if (g_pluginsPlaying) g_pluginBuf.assign(static_cast<size_t>(work) + 16, 0.0f);
    for (int t = 1; t <= 48 && g_pluginsPlaying; ++t)
      if (StereoTrackInserts(t)) g_stereoLeft[static_cast<size_t>(t)].assign(static_cast<size_t>(work), 0);
    g_stereoLeftFilled.fill(false);
    g_portBufferBytes = work * AudioMod.AudioChannelsSetting;
    const int buses = std::max(MixBusCount(), OutputPortCount());
    for (int p = 1; p <= buses; ++p) {
      g_mixBuses[static_cast<size_t>(p)].assign(static_cast<size_t>(g_portBufferBytes) / 2, 0.0f);
      g_portBuffers[static_cast<size_t>(p)].assign(static_cast<size_t>(g_portBufferBytes), 0);
    }
    for (int a = 1; a <= 8; ++a) {
      if (!TrackGainVars.AuxBusUsed[a]) continue;
      g_auxBuses[static_cast<size_t>(a)].assign(static_cast<size_t>(g_portBufferBytes) / 2, 0.0f);
      AuxBusStorage[a] = g_auxBuses[static_cast<size_t>(a)].data();
    }
    for (int i = 0; i < AudioPlay.PlayListCount; ++i)
      AudioPlay.TrackIOBuffers[PlayList[i]].assign(static_cast<size_t>(std::max(0, Ini.TrackBufferBytes)), 0);
  } catch (const std::bad_alloc&) {
    FreePlaybackBuffers();
    ShowAudioThreadError(PS(1003));
    return false;
  }
  return true;
}

}  // namespace

void PrepareTrackMix(int32_t startTick) {
  WaveDev.StoppingAudio.store(0);
  AudioPlay.MixPos = 0;
  AudioPlay.BlockSplitOffset = 0;
  AudioPlay.ThruReached = 0;
  for (int s = 0; s <= 96; ++s) {
    AudioPlay.TrackRegionPos[s] = 0;
    AudioPlay.TrackDone[s] = 0;
    AudioPlay.TrackCurRegion[s] = nullptr;
  }
  ChasePlaybackTempoSegment(startTick);
  AudioPlay.MixPos = PlaybackSegmentTicksToFileBytes64(startTick);
  AudioPlay.MixEndByte = AudioPlay.MixPos + MMEBlockFileBytes() - 1;
  BuildAudioPlayList();
  AudioPlay.TracksStillPlaying = AudioPlay.PlayListCount;
  PositionTrackReads(startTick);
  AudioPlay.TracksWithAudio = AudioPlay.TracksStillPlaying;
}

bool PrepareSongMix(int32_t startTick, TSong& song) {
  std::memset(g_problemShown, 0, sizeof g_problemShown);
  PrepareAuxBuses();
  MirrorStereoPartnerSettings(song);
  PrepareTrackMix(startTick);
  for (int t = 1; t <= 48; ++t) TrackGainVars.TrackPlayVolume[t] = song.MixerTable.Volume[t];
  ChaseAudioTrackControllers(startTick);
  return AllocatePlaybackBuffers();
}

const uint8_t* OutputPortBuffer(int port) { return g_portBuffers[static_cast<size_t>(port)].data(); }
const float* OutputPortFloats(int port) { return g_mixBuses[static_cast<size_t>(port)].data(); }

bool ReadTrackSpan(int t, int64_t basePos, int32_t offset, int32_t count, int64_t thruBytes, uint8_t* work,
                   const uint8_t** served) {
  const int64_t end = basePos + offset + count - 1;
  int64_t l = offset;
  bool audible = true;
  // Punch recording on this track: its old audio is not heard inside the
  // punch range, where the new take goes.
  const bool punching = Song.Switches && Song.Switches->Recording.load() && Song.Switches->PunchOn.load() && IsCurrentRecordTrack(t);
  bool cleared = served == nullptr;
  const auto clear = [&] {
    if (cleared) return;
    cleared = true;
    std::memset(work + offset, 0, static_cast<size_t>(std::min<int64_t>(count, int64_t(g_workBuf.size()) - offset)));
  };
  if (served) *served = nullptr;
  while (!AudioPlay.TrackDone[t]) {
    EvPntr r = AudioPlay.TrackCurRegion[t];
    const TWaveEvent* w = GetWaveEvent(r);
    if (!w) {
      AudioPlay.TrackDone[t] = 1;
      --AudioPlay.TracksStillPlaying;
      break;
    }
    ChasePlaybackTempoSegment(r->TimeStamp);
    const int64_t s = PlaybackSegmentTicksToFileBytes64(r->TimeStamp);
    const int64_t v = std::min(end + 1, s + AudioPlay.TrackRegionPos[t]);
    if (v > end) {
      audible = end >= TrackFirstRegionBytes(t);
      break;
    }
    // The gap before the region stays silent.
    l = std::max(l, v - basePos);
    int64_t remaining = w->WaveDataSize - AudioPlay.TrackRegionPos[t];
    if (AudioPlay.StopAtThruMode && end > thruBytes) {
      AudioPlay.ThruReached = 1;
      remaining = std::clamp<int64_t>(thruBytes - (s + AudioPlay.TrackRegionPos[t]), 0, remaining);
    }
    // The part left to fill runs from l to offset + count; a region that
    // ends inside it hands the rest to the next region.
    const int64_t want = std::min(remaining, offset + count - l);
    if (want > 0) {
      // The whole span from one region, already read ahead: no copy.
      const bool whole = served && !punching && l == offset && want == count;
      const uint8_t* span = whole ? BufferedRegionBytes(t, remaining, want) : nullptr;
      if (span) {
        *served = span;
      } else {
        clear();
        ReadTrackRegionAudio(t, w->TempFileName, w->FileDataOffset + AudioPlay.TrackRegionPos[t], false, work + l, remaining,
                             want);
      }
    }
    const int64_t step = std::max<int64_t>(0, want);
    AudioPlay.TrackRegionPos[t] += step;
    l += step;
    if (AudioPlay.TrackRegionPos[t] >= w->WaveDataSize - 1 || remaining <= 0) {
      AudioPlay.TrackRegionPos[t] = 0;
      DetachAndClose(t);
      if (remaining <= 0 && AudioPlay.StopAtThruMode) {
        AudioPlay.TrackDone[t] = 1;
        --AudioPlay.TracksStillPlaying;
      } else if (!NextAudioRegion(t)) {
        AudioPlay.TrackDone[t] = 1;
        --AudioPlay.TracksStillPlaying;
      }
    }
    if (l >= offset + count) break;
  }
  if (served && !*served) clear();
  if (punching) {
    ChasePlaybackTempoSegment(Song.TimeVars->PunchIn);
    const int64_t punchIn = PlaybackSegmentTicksToFileBytes64(Song.TimeVars->PunchIn);
    ChasePlaybackTempoSegment(Song.TimeVars->PunchOut + 1);
    const int64_t punchOut = PlaybackSegmentTicksToFileBytes64(Song.TimeVars->PunchOut + 1);
    const int64_t from = std::max<int64_t>(punchIn - basePos, offset);
    const int64_t to = std::min<int64_t>(punchOut - basePos, offset + count);
    if (from < to) std::memset(work + from, 0, static_cast<size_t>(to - from));
  }
  return audible;
}

namespace {

// The output port's effects (group 50 + port) on its float bus in place; in a
// bounce only with the merge's "Allow Master/FX".
void RunOutputEffects(int port, float* bus, int32_t floats) {
  if (!g_effectsPlaying || !PluginAudioHooks.Transform || !BounceAllowsOutputEffects() || GroupPlugins(50 + port) <= 0) return;
  int32_t n = floats * 4;
  PluginAudioHooks.Transform(bus, n, static_cast<int32_t>(g_mixBuses[static_cast<size_t>(port)].size() * 4), 50 + port);
}

}  // namespace

void MixAudioBlock(int32_t offset, int32_t count, bool fromPreload, bool mixTracks) {
  if (count < 1 || g_workBuf.empty()) return;
  // From the ring the block is always whole, and its tick comes with the slot:
  // the tempo map is the refill's on the main thread.
  offset = fromPreload ? 0 : std::max(0, offset);
  const int64_t blockTick =
      fromPreload ? PreloadVars.PreloadBuffers.NextBlockTick() : PlaybackFileBytesToTicks64(false, AudioPlay.MixPos + offset);
  ApplyAudioTrackControllersTo(blockTick);
  AudioPlay.MixedBlockTick = static_cast<int32_t>(blockTick);
  const int buses = TrackGainVars.MixBusesInUse;
  if (mixTracks && offset == 0) {
    for (int p = 1; p <= std::max(buses, OutputPortCount()); ++p) {
      std::fill(g_portBuffers[static_cast<size_t>(p)].begin(), g_portBuffers[static_cast<size_t>(p)].end(), 0);
      std::fill(g_mixBuses[static_cast<size_t>(p)].begin(), g_mixBuses[static_cast<size_t>(p)].end(), 0.0f);
    }
    for (auto& a : g_auxBuses) std::fill(a.begin(), a.end(), 0.0f);
  }
  // The Tracks window's meters follow the block's time.
  const bool live = mixTracks && TracksLiveLevelHooks.Shown && TracksLiveLevelHooks.Shown();
  if (live && TracksLiveLevelHooks.SetPosition)
    TracksLiveLevelHooks.SetPosition(SamplesToMs((AudioPlay.MixPos + offset + count - 1) / BytesPerSample()));
  const int32_t readSize = fromPreload ? count : TrackReadBytes();
  const bool anySolo = AnyTrackSolo();
  const bool ctrlHeld = CtrlWasDown();
  const int64_t thruBytes = AudioPlay.StopAtThruMode && !fromPreload ? (ChasePlaybackTempoSegment(AudioPlay.StopAtThruTick),
                                              PlaybackSegmentTicksToFileBytes64(AudioPlay.StopAtThruTick))
                                           : 0;
  for (int i = 0; mixTracks && i < AudioPlay.PlayListCount; ++i) {
    const int t = PlayList[i];
    uint8_t* work;
    const uint8_t* served = nullptr;
    bool audible = true;
    if (fromPreload) {
      // The refill read the track into its ring; silence once it has ended.
      work = PreloadVars.PreloadBuffers.NextTrackBlock(t, count);
      if (!work) continue;
    } else {
      if (AudioPlay.TrackDone[t]) continue;
      work = g_workBuf.data();
      // Only the block's span is cleared, read and mixed; clearing the whole
      // work buffer (up to 256 KiB) for each track and block cost more than
      // the mix. Without inserts a span the read-ahead buffer holds is mixed
      // from there.
      if (g_effectsPlaying) {
        std::memset(work + offset, 0, static_cast<size_t>(std::min<int64_t>(count, int64_t(g_workBuf.size()) - offset)));
        audible = ReadTrackSpan(t, AudioPlay.MixPos, offset, count, thruBytes, work);
      } else {
        audible = ReadTrackSpan(t, AudioPlay.MixPos, offset, count, thruBytes, work, &served);
      }
    }
    if (Song.TrackVars && Song.TrackVars->PlayState[t] == 2 && audible && (!anySolo || TrackSoloFlag(t))) {
      const int port = TrackOutputPort(t);
      float* dest = g_mixBuses[static_cast<size_t>(port)].data() + offset / BytesPerSample() * 2;
      // The gain-node envelope (level - 64 dB) at the block's tick, held at
      // the node's level while Ctrl is down, times the track's trim.
      const int owner = TrackOfSlot(t);
      const double gain =
          (GainNodesPlayed ? GainNodeFactorAt(owner, static_cast<double>(blockTick), ctrlHeld) : 1.0) *
          (PluginAudioHooks.TrackTrimGainMul ? PluginAudioHooks.TrackTrimGainMul(owner) : 1.0);
      if (g_effectsPlaying && !g_pluginBuf.empty() && !g_stereoLeft[static_cast<size_t>(owner)].empty()) {
        // Stereo inserts: the left half waits for the right, then both run
        // through the track's group as one interleaved block.
        uint8_t* left = g_stereoLeft[static_cast<size_t>(owner)].data();
        if (t <= 48) {
          std::memcpy(left, work + offset, static_cast<size_t>(count));
          g_stereoLeftFilled[static_cast<size_t>(owner)] = true;
          continue;
        }
        if (!g_stereoLeftFilled[static_cast<size_t>(owner)]) std::memset(left, 0, static_cast<size_t>(count));
        g_stereoLeftFilled[static_cast<size_t>(owner)] = false;
        int32_t n = count;
        PluginAudioHooks.TransformSplitStereo(left, work + offset, n, static_cast<int32_t>(g_pluginBuf.size() * 4),
                                              g_pluginBuf.data(), owner);
        MixTrackIntoBuses(g_pluginBuf.data(), dest, t, count, true, true, gain, live);
      } else if (g_effectsPlaying && t <= 48 && Song.TrackVars->TrackType[t] == 2 && PluginAudioHooks.Transform && TrackHasPlugins(t) &&
                 !g_pluginBuf.empty()) {
        // The track's inserts hand back float stereo; with mono tracks fed
        // as stereo the one block is both halves of the group's input.
        std::memcpy(g_pluginBuf.data(), work + offset, static_cast<size_t>(count));
        int32_t n = count;
        const auto capacity = static_cast<int32_t>(g_pluginBuf.size() * 4);
        if (MonoTracksFedAsStereo() && PluginAudioHooks.TransformSplitStereo)
          PluginAudioHooks.TransformSplitStereo(g_pluginBuf.data(), g_pluginBuf.data(), n, capacity, g_pluginBuf.data(), t);
        else
          PluginAudioHooks.Transform(g_pluginBuf.data(), n, capacity, t);
        MixTrackIntoBuses(g_pluginBuf.data(), dest, t, count, false, true, gain, live);
      } else {
        MixTrackIntoBuses(served ? served : work + offset, dest, t, count, false, false, gain, live);
      }
    }
  }
  // Each part of a block split at a repeat end gets the synths' MIDI of its
  // own span, rendered into its own place in the bus.
  if (mixTracks)
    MixSoftSynths((AudioPlay.MixPos + offset) / BytesPerSample(), count / BytesPerSample(), offset / BytesPerSample(), !fromPreload);
  if (mixTracks && ((offset == 0 && count == readSize) || offset >= 1)) {
    AudioPlay.MixEndByte += readSize;
    AudioPlay.MixPos += readSize;
  }
  if (!fromPreload) {
    // A repeat still to come plays the tracks again; soft synths play on
    // until the heard position reaches the song end with no note-off left.
    if (AudioPlay.TracksStillPlaying <= 0 && !RepeatStillToCome() &&
        (!g_synthsPlaying || (Song.TimeVars && SoftSynthSongDone(Song.TimeVars->CurrentTick.load()))))
      WaveDev.PlayBytesRemaining.store(0);
    AudioPlay.BlockSplitOffset = 0;
    // The first part of a block split at a repeat end: the rest of the
    // block is mixed from the section's start before the master stage.
    if (offset == 0 && count < readSize) return;
  }
  // Master stage: aux returns, master and port volume, mono fold, samples.
  const int32_t floats = readSize / BytesPerSample() * 2;
  const double master = Song.Switches ? Song.Switches->MasterVolume.load() : 127;
  // Each aux bus in use runs through its inserts once, before it returns to
  // its output (an aux is in use only when its group holds plug-ins).
  if (g_effectsPlaying && PluginAudioHooks.Transform)
    for (int a = 1; a <= TrackGainVars.HighestActiveAux; ++a) {
      if (!TrackGainVars.AuxBusUsed[a] || !AuxBusStorage[a]) continue;
      int32_t n = floats * 4;
      PluginAudioHooks.Transform(AuxBusStorage[a], n, static_cast<int32_t>(g_auxBuses[static_cast<size_t>(a)].size() * 4),
                                 AuxPluginGroup(a));
    }
  // Per-track port routing: a subgroup port beyond the output ports is
  // scaled by its own volume, made device samples as a port would be, and
  // heard on output 1 (never folded to mono).
  if (MainOptions.GetBool(MainOpt::OutputPortsAsSubgroups)) {
    for (int p = OutputPortCount() + 1; p <= std::min<int>(kAudioPorts, TrackGainVars.MixBusesInUse); ++p) {
      std::vector<float>& routed = g_mixBuses[static_cast<size_t>(p)];
      if (routed.empty() || !PortHasAudio(p)) continue;
      float* bus = routed.data();
      for (int a = 3; a <= TrackGainVars.HighestActiveAux; ++a)
        if (TrackGainVars.AuxBusUsed[a] && AuxReturnPort(a) == p)
          AddFloatBufWithLevel(AuxBusStorage[a], bus, TrackGainVars.AuxSendLevels[a] > 0, TrackGainVars.AuxReturnLevels[a], floats);
      const double g = std::pow(master * LevelScale * TrackGainVars.AudioPortVolume[p] * LevelScale, 2);
      ScaleStereoFloatBuf(bus, bus, floats * 4, g, g);
      RunOutputEffects(p, bus, floats);
      FloatBufToDeviceSamples(bus, g_portBuffers[static_cast<size_t>(p)].data(), floats);
      DeviceSamplesToFloatBuf(g_portBuffers[static_cast<size_t>(p)].data(), bus, floats);
      MixStereoFloatBuf(bus, g_mixBuses[1].data(), floats * 4, 1.0, 1.0);
    }
  }
  for (int p = 1; p <= OutputPortCount(); ++p) {
    float* bus = g_mixBuses[static_cast<size_t>(p)].data();
    for (int a = 1; a <= TrackGainVars.HighestActiveAux; ++a) {
      if (TrackGainVars.AuxBusUsed[a] && AuxReturnPort(a) == p)
        AddFloatBufWithLevel(AuxBusStorage[a], bus, TrackGainVars.AuxSendLevels[a] > 0, TrackGainVars.AuxReturnLevels[a], floats);
    }
    const double g = std::pow(master * LevelScale * TrackGainVars.AudioPortVolume[p] * LevelScale, 2);
    ScaleStereoFloatBuf(bus, bus, floats * 4, g, g);
    if (SongMonoOutput())
      for (int32_t k = 0; k + 1 < floats; k += 2) bus[k] = bus[k + 1] = (bus[k] + bus[k + 1]) * 0.5f;
    // The output's effects hear the port as the master and port volumes and
    // the mono fold left it.
    RunOutputEffects(p, bus, floats);
    FloatBufToDeviceSamples(bus, g_portBuffers[static_cast<size_t>(p)].data(), floats);
  }
  // While a plug-in's fault stands the block is silence: the tracks are
  // still read and the positions move on (a mixdown still ends), but nothing
  // a faulty chain made is heard or written.
  if (PluginAudioHooks.PluginFaulted && PluginAudioHooks.PluginFaulted())
    for (int p = 1; p <= std::max(buses, OutputPortCount()); ++p) {
      std::fill(g_portBuffers[static_cast<size_t>(p)].begin(), g_portBuffers[static_cast<size_t>(p)].end(), 0);
      std::fill(g_mixBuses[static_cast<size_t>(p)].begin(), g_mixBuses[static_cast<size_t>(p)].end(), 0.0f);
    }
  // The VST plug-ins' transport moves on by the block at the playback tempo.
  if (g_pluginsPlaying && PluginAudioHooks.UpdateVstTimeInfo)
    PluginAudioHooks.UpdateVstTimeInfo(readSize / BytesPerSample(), AudioClock.PlaybackTempoSegmentCache.BPM);
}

namespace {

constexpr int32_t kNoRepeat = std::numeric_limits<int32_t>::max();
// A section shorter than this many blocks is lengthened to it, so that a
// block never holds more than one section end.
constexpr int64_t kMinimumSectionBlocks = 4;
// The loop the transport chose for this run (song settings).
constexpr uint32_t kSongLoopStartTick = 6424;
constexpr uint32_t kSongLoopEndTick = 6428;

}  // namespace

void PrepareRepeats(int32_t tick) {
  AudioPlay.PlaybackRepeats.clear();
  AudioPlay.RepeatPassCountMME = 0;
  AudioPlay.RepeatStartTickMME = kNoRepeat;
  if (tick == kNoRepeat) return;
  const bool outsideSync = Song.Switches && Song.Switches->SyncMode.load() > 1;
  const bool recording = Song.Switches && Song.Switches->Recording.load();
  if (!outsideSync && !recording && AudioPlay.PlayRun.Loop) {
    // Loop playback: one section, the loop, played until Stop. The engine
    // jumps back when it reaches the loop end (the first tick after it), at
    // once when it starts beyond it: so does the first block then.
    const int32_t from = SongSettings.GetInt32(kSongLoopStartTick), to = SongSettings.GetInt32(kSongLoopEndTick);
    if (to > from) {
      AudioPlay.PlaybackRepeats = {{from, to, kNoRepeat}};
      AudioPlay.RepeatStartTickMME = from;
    }
    return;
  }
  if (!outsideSync && !recording) AudioPlay.PlaybackRepeats = BarRepeatSections();
  AudioPlay.RepeatStartTickMME = AudioPlay.PlaybackRepeats.empty() ? kNoRepeat : GetRepeatStartTick(AudioPlay.PlaybackRepeats, tick);
}

namespace {

int64_t AlignedFileBytesAt(int32_t tick) {
  ChasePlaybackTempoSegment(tick);
  const int64_t b = PlaybackSegmentTicksToFileBytes64(tick);
  return b / BytesPerSample() * BytesPerSample();
}

}  // namespace

int64_t RepeatEndFileBytes(int32_t tick, int32_t blockBytes) {
  const int64_t start = AlignedFileBytesAt(GetRepeatStartTick(AudioPlay.PlaybackRepeats, tick));
  const int64_t end = AlignedFileBytesAt(GetRepeatEndTick(AudioPlay.PlaybackRepeats, tick) + 1);
  return std::max(end, start + kMinimumSectionBlocks * int64_t{blockBytes});
}

int32_t SectionBlockBytesOfNextStart() {
  if (WaveDev.CurrentBlockFileBytes != 0) return WaveDev.CurrentBlockFileBytes;
  if (DriverIsAsio()) {
    // The refill splits its merged reads (at least 4,096 frames; one pass
    // with the newer resampler).
    const TPreloadSizing z = ComputePreloadSizing(AsioBufs.AsioBufferFrames, SongSampleRate, AsioOutputLatencyMs(), false,
                                                  AsioMixPasses(), BytesPerSample(), ResamplingNeeded(), AudioMod.SpeedRatio);
    return z.MergedBytes > 0 ? z.MergedBytes : 4096 * BytesPerSample();
  }
  return FileBytesOfBlock(StartBlockBytes());
}

int32_t LengthenShortLoop(int32_t fromTick, int32_t endTick) {
  if (endTick <= fromTick || MonoFileBytesPerSecond <= 0) return endTick;
  // The main side's tempo cache, under its lock: an audio thread may still
  // convert with the playback's.
  std::lock_guard<std::mutex> lock(TempoLock);
  const auto bytesAt = [](int32_t tick) {
    ChaseTempoSegment(tick);
    return SegmentTicksToFileBytes64(tick) / BytesPerSample() * BytesPerSample();
  };
  const int64_t minimum = kMinimumSectionBlocks * int64_t{SectionBlockBytesOfNextStart()};
  const int64_t target = bytesAt(fromTick) + minimum;
  if (bytesAt(endTick) >= target) return endTick;
  // The first tick at or after the four blocks, so that the section the
  // playback derives from the ticks needs no lengthening of its own.
  constexpr int32_t kLastTick = std::numeric_limits<int32_t>::max() - 1;
  auto tick = static_cast<int32_t>(std::clamp<int64_t>(FileBytesToTicks64(false, target), endTick, kLastTick));
  // The estimate is within a few ticks; the steps are bounded all the same.
  for (int n = 0; n < 100000 && tick > endTick && bytesAt(tick - 1) >= target; ++n) --tick;
  for (int n = 0; n < 100000 && tick < kLastTick && bytesAt(tick) < target; ++n) ++tick;
  return tick;
}

int32_t RepeatSplitOffset(int32_t readSize) { return RepeatSplitOffsetAt(AudioPlay.MixPos, readSize); }

bool RepeatStillToCome() {
  return AudioPlay.RepeatStartTickMME != kNoRepeat && !AudioPlay.PlaybackRepeats.empty() &&
         ConductorLoop.LoopEnd.load() == -1;
}

int32_t RepeatSplitOffsetAt(int64_t pos, int32_t readSize) {
  if (!RepeatStillToCome()) return -1;
  const int32_t lastTick = GetRepeatEndTick(AudioPlay.PlaybackRepeats, AudioPlay.RepeatStartTickMME);
  if (lastTick == kNoRepeat) {
    AudioPlay.RepeatStartTickMME = kNoRepeat;
    return -1;
  }
  const int64_t endBytes = RepeatEndFileBytes(AudioPlay.RepeatStartTickMME, readSize);
  if (pos + readSize <= endBytes) return -1;
  if (GetRepeatPlayCount(AudioPlay.PlaybackRepeats, AudioPlay.RepeatStartTickMME) - 1 > AudioPlay.RepeatPassCountMME)
    return static_cast<int32_t>(std::clamp<int64_t>(endBytes - pos, 0, readSize - 1));
  // The last pass ends inside this block: the next section is the one to watch.
  AudioPlay.RepeatPassCountMME = 0;
  AudioPlay.RepeatStartTickMME = GetRepeatStartTick(AudioPlay.PlaybackRepeats, lastTick + 2);
  return -1;
}

int32_t ConductorSplitOffsetAt(int64_t pos, int32_t readSize, int32_t& target) {
  const int32_t end = ConductorLoop.LoopEnd.load(), start = ConductorLoop.LoopStart.load();
  if (end < 0 || end == kConductorLoopOff || start < 0) return -1;
  const int64_t endBytes = AlignedFileBytesAt(end + 1);
  if (pos + readSize <= endBytes || pos > endBytes) return -1;
  target = TakeConductorJump(end);
  if (target < 0) return -1;
  return static_cast<int32_t>(std::clamp<int64_t>(endBytes - pos, 0, readSize - 1));
}

void MixSongBlock(int32_t readSize) {
  int32_t conductorTarget = -1;
  const int32_t conductorSplit = ConductorSplitOffsetAt(AudioPlay.MixPos, readSize, conductorTarget);
  const int32_t split = conductorSplit >= 0 ? conductorSplit : RepeatSplitOffset(readSize);
  if (split < 0) {
    MixAudioBlock(0, readSize, false, true);
    return;
  }
  if (split > 0) {
    g_partBeforeJump = true;
    MixAudioBlock(0, split, false, true);
    g_partBeforeJump = false;
  }
  // Back to the section's start (or on to the conductor's target): the rest
  // of the block lands on it.
  const int32_t startTick = conductorSplit >= 0 ? JumpMixToTick(conductorTarget) : JumpToRepeatStart();
  const int64_t sectionBytes = AlignedFileBytesAt(startTick);
  NoteSynthJump(AudioPlay.MixPos + split, sectionBytes);
  AudioPlay.MixPos = sectionBytes - split;
  AudioPlay.MixEndByte = AudioPlay.MixPos + readSize - 1;
  AudioPlay.BlockSplitOffset = split;
  ChaseAudioTrackControllers(startTick);
  // The device hears the jump after the block's first part: the clock
  // following moves the MIDI to the section there.
  if (!g_portResamplers[1])
    NoteDeviceJump(WaveDev.StartDeviceByte - g_streamStartDeviceByte + MonoFileBytesToDeviceBytes(split),
                   DeviceBytesToMs(MonoFileBytesToDeviceBytes(sectionBytes)), startTick);
  MixAudioBlock(split, readSize - split, false, true);
}

int32_t JumpMixToTick(int32_t startTick) {
  CloseTrackFiles();
  AudioPlay.TracksStillPlaying = AudioPlay.PlayListCount;
  PositionTrackReadsAt(AlignedFileBytesAt(startTick), startTick);
  AudioPlay.RepeatPassCountMME = 0;
  AudioPlay.RepeatStartTickMME = AudioPlay.PlaybackRepeats.empty() ? kNoRepeat : GetRepeatStartTick(AudioPlay.PlaybackRepeats, startTick);
  return startTick;
}

int32_t JumpToRepeatStart() {
  ++AudioPlay.RepeatPassCountMME;
  const int32_t startTick = GetRepeatStartTick(AudioPlay.PlaybackRepeats, AudioPlay.RepeatStartTickMME);
  CloseTrackFiles();
  AudioPlay.TracksStillPlaying = AudioPlay.PlayListCount;
  PositionTrackReadsAt(AlignedFileBytesAt(startTick), startTick);
  return startTick;
}

int64_t RepeatStartFileBytes(int32_t tick) { return AlignedFileBytesAt(tick); }

void NoteSynthJump(int64_t fromBytes, int64_t toBytes) {
  if (!g_synthsPlaying) return;
  // The notes still sounding end where the jump is heard, on the synths'
  // time line, before the section's events follow on it.
  const int64_t from = fromBytes / BytesPerSample();
  FlushPendingSynthEvents(true, TickToMsForSynths(SampleToTick(from)) + SamplesToSynthMs(g_synthJumpLead));
  g_synthJumpLead += from - toBytes / BytesPerSample();
}

int64_t SynthJumpOffsetSamples() { return g_synthJumpLead > 0 ? g_synthJumpLead : -1; }

namespace {

// Mixes blocks into the ports' queues until the resamplers can make one
// output block, runs them and leaves each port's device samples in its port
// buffer; the frames produced.
int32_t MixAtSpeed() {
  const int32_t readSize = TrackReadBytes();
  const size_t mixFrames = static_cast<size_t>(readSize / BytesPerSample());
  const int32_t outFrames = SpeedOutputFrames();
  const size_t need = static_cast<size_t>(g_portResamplers[1]->GetInputFramesNeeded(outFrames));
  while (g_speedQueued < need && !g_speedMixEnded && g_speedQueued + mixFrames <= kSpeedQueueFrames) {
    MixSongBlock(readSize);
    g_speedMixEnded = WaveDev.PlayBytesRemaining.load() <= 0;
    for (int p = 1; p <= OutputPortCount(); ++p) {
      const float* bus = g_mixBuses[static_cast<size_t>(p)].data();
      float* q = g_speedQueue[static_cast<size_t>(p)].data() + g_speedQueued * 2;
      for (size_t i = 0; i < mixFrames * 2; ++i) q[i] = std::clamp(bus[i], -1.0f, 1.0f);
    }
    g_speedQueued += mixFrames;
  }
  // The tail: what is queued is played out with silence after it.
  const size_t take = std::min(need, g_speedQueued);
  int32_t produced = 0;
  for (int p = 1; p <= OutputPortCount(); ++p) {
    std::vector<float>& q = g_speedQueue[static_cast<size_t>(p)];
    std::fill(g_speedWork.begin(), g_speedWork.end(), 0.0f);
    std::copy(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(take * 2), g_speedWork.begin());
    int32_t bytes = static_cast<int32_t>(need * 8);
    g_portResamplers[static_cast<size_t>(p)]->ProcessInterleavedStereoBuffer(g_speedWork.data(), bytes);
    produced = bytes / 8;
    FloatBufToDeviceSamples(g_speedWork.data(), g_portBuffers[static_cast<size_t>(p)].data(), produced * 2);
    std::copy(q.begin() + static_cast<std::ptrdiff_t>(take * 2), q.begin() + static_cast<std::ptrdiff_t>(g_speedQueued * 2),
              q.begin());
  }
  g_speedQueued -= take;
  // Output goes on while frames are queued and until the resamplers have
  // given back what they hold, with silence pushed in after the end.
  if (g_speedMixEnded) {
    if (g_speedQueued == 0) --g_speedTailBlocks;
    WaveDev.PlayBytesRemaining.store(g_speedQueued > 0 || g_speedTailBlocks > 0 ? int64_t(outFrames) * 4 : 0);
  }
  return produced;
}

}  // namespace

namespace {

// The Mixer and the Tracks window redraw for the playback that starts.
void AskWindowsToRedraw() {
  for (const HWND w : {MixerHandle, TracksWindowHandle})
    if (w != NullWindow) PostMessage(w, WM_USER + 1, 0, 0);
}

}  // namespace

bool FillNextSongBlock() {
  if (!g_songPlaying || WaveDev.PlayBytesRemaining.load() <= 0) return true;
  const int32_t readSize = TrackReadBytes();
  int32_t frames = readSize / BytesPerSample();
  if (g_portResamplers[1]) frames = MixAtSpeed();
  else MixSongBlock(readSize);
  if (frames <= 0) return true;
  const uint32_t deviceBytes = static_cast<uint32_t>(frames * AudioClock.AudioChannels * (IOBits / 8));
  for (int p = 1; p <= OutputPortCount(); ++p) {
    const HWAVEOUT dev = WaveDev.WaveOutHandles[static_cast<size_t>(p - 1)].load();
    if (!dev) continue;
    WAVEHDR* h = NewWaveBlock(deviceBytes);
    if (!h) {
      ShowAudioThreadError(PS(1003));
      return false;
    }
    if (AudioClock.AudioChannels == 2) {
      std::memcpy(h->lpData, OutputPortBuffer(p), deviceBytes);
    } else {
      // A mono device takes the left channel of the bus.
      const int b = IOBits / 8;
      for (uint32_t f = 0; f < deviceBytes / static_cast<uint32_t>(b); ++f)
        std::memcpy(h->lpData + f * static_cast<uint32_t>(b), OutputPortBuffer(p) + 2 * f * static_cast<uint32_t>(b),
                    static_cast<size_t>(b));
    }
    h->dwUser = static_cast<DWORD_PTR>(p);
    h->dwLoops = 0;
    if (!PrepareAndWriteWaveOutBlock(p, h, false)) return false;
  }
  WaveDev.StartDeviceByte += deviceBytes;
  return true;
}

bool StartAudioPlayback(bool restart, TSong& song) {
  WaveDev.WaveFilePlayMode = false;
  AudioMod.SpeedRatio = AudioPlay.PlayRun.Speed > 0 ? AudioPlay.PlayRun.Speed : 1.0;
  AudioMod.MMEBlockBytes = StartBlockBytes();
  WaveDev.MMEHalfBlockBytes = AudioMod.MMEBlockBytes / 2;
  IOBits = (MMEForce16Bit() && SongFileBits > 16) ? 16 : SongFileBits;
  LoadOutputPortVolumes();
  AudioClock.AudioChannels = AudioMod.AudioChannelsSetting;
  SetAudioStreamFormat(IOBits, AudioClock.AudioChannels);
  StopAudioPlayback();
  int32_t start = song.TimeVars ? song.TimeVars->CurrentTick.load() : 0;
  // The engine's start clears its conductor loop; the mix follows it.
  ConductorLoop.LoopEnd.store(-1);
  ConductorLoop.UsePrevious.store(false);
  // A silent "always record audio" take is told by the input of this run only.
  WaveInVars.InputSignalSeen = false;
  // A start on the last tick of a repeated section starts past it.
  PrepareRepeats(start);
  if (!AudioPlay.PlayRun.Loop && !AudioPlay.PlaybackRepeats.empty() && GetRepeatEndTick(AudioPlay.PlaybackRepeats, start) == start && song.TimeVars)
    song.TimeVars->CurrentTick.store(++start);
  if (!PrepareSongMixWithPlugins(start, song)) return false;
  if (ResamplingNeeded() && !CreatePortResamplers()) {
    StopAudioPlayback();
    ShowAudioThreadError(PS(1003));
    return false;
  }
  if (AudioPlay.TracksStillPlaying <= 0 && !restart && !g_synthsPlaying) {
    StopAudioPlayback();
    return false;
  }
  // Bar repeats and the loop are spliced by the wave-device block cycle, or
  // unrolled by the preload refill for the driver.
  PrepareRepeats(start);
  if (DriverIsAsio()) {
    // The driver's callback mixes from the preload rings the main thread fills.
    // An always-on driver is already streaming: the rings wait for the
    // engine's clock, and the output restart at the clock start lets them
    // play, so the song's first block sounds from the switch after it.
    if (!StartPreloadPlayback(AsioAlwaysOn() && AudioLatencyMs <= 0)) {
      StopAudioPlayback();
      return false;
    }
    g_songPlaying = true;
    AskWindowsToRedraw();
    return true;
  }
  if (waveOutGetNumDevs() == 0) {
    ShowAudioThreadError(PS(1079));
    FreePlaybackBuffers();
    return false;
  }
  // Each port's device is asked for the preferred record, then the other,
  // before any is opened; one that takes neither cannot play the song.
  const WAVEFORMATEX plain = MakePcmFormat(AudioClock.AudioChannels, static_cast<uint32_t>(SongSampleRate), IOBits);
  const WAVEFORMATEX ext = ExtensibleFormatOf(plain, 22);
  const WAVEFORMATEX* const preferred = UseExtensibleFirst() ? &ext : &plain;
  const WAVEFORMATEX* const second = UseExtensibleFirst() ? &plain : &ext;
  std::array<const WAVEFORMATEX*, 16> accepted{};
  for (int p = 1; p <= OutputPortCount(); ++p) {
    const UINT id = AudioOutputDeviceId(p);
    const WAVEFORMATEX*& f = accepted[static_cast<size_t>(p - 1)];
    if (waveOutOpen(nullptr, id, preferred, 0, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR) f = preferred;
    else if (waveOutOpen(nullptr, id, second, 0, 0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR) f = second;
    else {
      ShowAudioThreadError(PS(1002));
      FreePlaybackBuffers();
      return false;
    }
  }
  for (int p = 1; p <= OutputPortCount(); ++p) {
    const UINT id = AudioOutputDeviceId(p);
    HWAVEOUT h = 0;
    const MMRESULT r = waveOutOpen(&h, id, accepted[static_cast<size_t>(p - 1)], AudioCallbackTarget(), 0, AudioCallbackFlags());
    if (r != MMSYSERR_NOERROR) {
      ShowWaveOutError(r);
      StopAudioPlayback();
      return false;
    }
    WaveDev.WaveOutHandles[static_cast<size_t>(p - 1)].store(h);
    waveOutPause(h);
  }
  WaveDev.StartDeviceByte = FileBytesToDeviceBytes(EngineTicksToStreamBytes(start));
  g_streamStartDeviceByte = WaveDev.StartDeviceByte;
  ClearDeviceJumps();
  ChaseTempoSegment(start);
  WaveDev.StreamStartMs = static_cast<int32_t>(TicksToMs(start));
  for (auto& p : WaveDev.OutputBuffersPending) p.store(0);
  g_songPlaying = true;
  WaveDev.PlayBytesRemaining.store(AudioPlay.TracksStillPlaying > 0 || g_synthsPlaying ? MMEBlockFileBytes() * AudioMod.AudioChannelsSetting : 0);
  WaveDev.AudioOutputActive.store(true);
  const int bufferMs = MainOptions.GetWord(MainOpt::AudioOutputBufferMs) > 0 ? MainOptions.GetWord(MainOpt::AudioOutputBufferMs) : 500;
  const double inputBufferBytes = IOBits == 16 ? 2.0 * AudioMod.MMEBlockBytes : std::nearbyint(2.0 * AudioMod.MMEBlockBytes * IOBits / 16);
  const int prime = static_cast<int>(std::nearbyint(bufferMs / 1000.0 * AudioClock.AudioChannels * MonoFileBytesPerSecond / inputBufferBytes));
  WaveDev.PrimeBufferCount = static_cast<uint16_t>(std::max(2, prime));
  // "Quick Volume Change" with a long buffer queues fewer blocks at start, so
  // a level change is heard sooner; the completions fill up to the target.
  const int queued = Ini.QuickVolumeChange != 0 && bufferMs > 250
                         ? static_cast<int>(std::nearbyint(WaveDev.PrimeBufferCount / 3.5))
                         : WaveDev.PrimeBufferCount;
  for (int i = 0; i < queued; ++i) {
    if (WaveDev.PlayBytesRemaining.load() > 0) {
      if (!FillNextSongBlock()) {
        StopAudioPlayback();
        return false;
      }
    } else if (restart) {
      QueueSilentBlocks();
    }
  }
  AskWindowsToRedraw();
  return true;
}

void RestartAudioOutput() {
  if (DriverIsAsio()) {
    // A driver stopped since the start (a failure, a reset) starts again; the
    // start made the rings and their resamplers anew. The driver's callback
    // plays from the rings; the timer clears the flag once they have played out.
    if (AsioDrv.AsioDriver && !AsioDrv.AsioRunning.load() && !StartAsioDriver()) {
      if (Song.TrackVars) SetAudioPlayingFlag(*Song.TrackVars, false);
      return;
    }
    // The synths' own block (their tails once the song's rings have played
    // out) starts afresh at the playback's speed and pitch.
    if (!SetAsioSynthBlockSpeed(1.0 / AudioMod.SpeedRatio, AudioPlay.PlayRun.PitchShiftCents, true))
      ShowAudioThreadError(PS(1003));
    if (PreloadPlaybackActive()) PreloadVars.PreloadBuffers.OkayToPlay.store(true);
    if (Song.TrackVars) SetAudioPlayingFlag(*Song.TrackVars, true);
    return;
  }
  bool any = false;
  for (int p = 1; p <= OutputPortCount(); ++p)
    if (const HWAVEOUT h = WaveDev.WaveOutHandles[static_cast<size_t>(p - 1)].load()) {
      waveOutRestart(h);
      any = true;
    }
  if (Song.TrackVars) SetAudioPlayingFlag(*Song.TrackVars, any);
}

void StopAudioPlayback() {
  const bool wasSong = g_songPlaying;
  if (wasSong || WaveDev.AudioOutputActive.load()) {
    if (!WaveDev.WaveFilePlayMode) StopAudioOutput();
  }
  g_songPlaying = false;
  EndPreloadPlayback();  // the driver leaves the mix before the buffers go
  ClosePlayFile();  // waits for a block being mixed on the audio thread
  CloseTrackFiles();
  if (AudioPlay.SharedTrackFile >= 0) {
    ::close(AudioPlay.SharedTrackFile);
    AudioPlay.SharedTrackFile = -1;
  }
  if (g_pluginsPlaying) {
    g_pluginsStreaming.store(false);
    WaitForAsioSynthBlock();  // the synths' tails rendered by the driver's thread
    // Every soft synth's voices end with the playback: the pending note-offs,
    // then sustain off, all sound off and all notes off on every channel;
    // the host plays the synths' tails out into silent buffers before it
    // stops, so nothing of this run sounds at the next start.
    FlushPendingSynthEvents(true, 0);
    if (g_synthsPlaying) SendAllNotesOffToSoftSynths();
    if (PluginAudioHooks.StopStreaming) PluginAudioHooks.StopStreaming(g_synthsPlaying ? kStopFlushBuffers : 0);
  }
  g_pluginsPlaying = g_synthsPlaying = g_effectsPlaying = false;
  FreePlaybackBuffers();
  for (auto& c : g_controllerCursor) c = nullptr;
  PrepareRepeats(kNoRepeat);
  if (Song.TrackVars) SetAudioPlayingFlag(*Song.TrackVars, false);
  // MIDI thru to the synths is played live, at their own speed and pitch:
  // stretching a live stream would slow the synths' clock against the notes
  // played into them.
  if (!SetAsioSynthBlockSpeed(1.0, 0, false)) ShowAudioThreadError(PS(1003));
  // A driver kept running goes on rendering MIDI thru and monitored input.
  StartIdlePluginStreaming();
}

void StartIdlePluginStreaming() {
  // Groups loaded later join a host that streams.
  if (g_idleStreaming.load() || g_pluginsPlaying || !DriverIsAsio() || !AsioDrv.AsioRunning.load() ||
      !PluginAudioHooks.StartStreaming)
    return;
  LoadOutputPortVolumes();
  if (PluginAudioHooks.SetInOutFormats)
    PluginAudioHooks.SetInOutFormats(SongFileBits == 16 ? 1 : 2, 3, SongSampleRate, GetAsioSampleRate());
  ClearPendingSynthEvents();
  PluginAudioHooks.StartStreaming(0, 0, true);
  g_idleStreaming.store(true);
  g_pluginsStreaming.store(true);
}

void StopIdlePluginStreaming() {
  if (!g_idleStreaming.load()) return;
  g_pluginsStreaming.store(false);
  g_idleStreaming.store(false);
  WaitForAsioSynthBlock();
  if (PluginAudioHooks.StopStreaming) PluginAudioHooks.StopStreaming(100);
}

bool IdleSynthsStreaming() { return g_idleStreaming.load(std::memory_order_acquire); }

bool PrepareSongMixWithPlugins(int32_t startTick, TSong& song) {
  g_pluginsPlaying = PluginAudioHooks.Transform && AnyPluginGroup();
  // The song's streaming takes over from the driver's idle one.
  if (g_pluginsPlaying && g_idleStreaming.load()) {
    g_pluginsStreaming.store(false);
    g_idleStreaming.store(false);
    // A synth block the driver's thread began before it saw this ends before
    // the groups restart, so their frame clocks start at the song's first
    // block and no synth renders on two threads at once.
    WaitForAsioSynthBlock();
  }
  // Each audio track's group takes the track's channels (mono 1, stereo 2;
  // 2 for every audio track while mono tracks are fed as stereo).
  for (int t = 1; t <= 48 && g_pluginsPlaying && song.TrackVars && PluginAudioHooks.SetTrackInputNumChans; ++t)
    if ((song.TrackVars->TrackType[t] == 2 || song.TrackVars->TrackType[t] == 3) && GroupPlugins(t) > 0)
      PluginAudioHooks.SetTrackInputNumChans(TrackPluginInputChans(t), t);
  g_synthsPlaying = g_pluginsPlaying && AnySoftSynthPortLoaded();
  g_effectsPlaying = g_pluginsPlaying && MainOptions.GetBool(MainOpt::RealTimeEffects);
  if (!PrepareSongMix(startTick, song)) {
    g_pluginsPlaying = g_synthsPlaying = g_effectsPlaying = false;
    return false;
  }
  if (g_pluginsPlaying) {
    // Synth queue times count from the start tick's millisecond; the groups'
    // frame clocks from the first block.
    if (PluginAudioHooks.SetInOutFormats)
      PluginAudioHooks.SetInOutFormats(SongFileBits == 16 ? 1 : 2, 3, SongSampleRate, SongSampleRate);
    ClearPendingSynthEvents();
    g_synthJumpLead = 0;
    if (PluginAudioHooks.StartStreaming) PluginAudioHooks.StartStreaming(TickToMsForSynths(startTick), 0, true);
    ChaseSoftSynthControllers();
    g_pluginsStreaming.store(true);
  }
  return true;
}

bool SoftSynthsPlaying() { return g_synthsPlaying; }
bool PluginsStreaming() { return g_pluginsStreaming.load(std::memory_order_acquire); }

void EndSongRender() {
  if (g_synthsPlaying) FlushPendingSynthEvents(false, 0);
  StopAudioPlayback();
}

}  // namespace vx
