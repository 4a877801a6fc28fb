/*
 * Puts a thin layer of free functions and hook lambdas between the rest of the program and the
 * plug-in host. Each entry looks the host up again for its call and falls back to a neutral result
 * when there is none, so callers need no check of their own. InstallPluginHost has to run before
 * the transport and the audio engine use their hooks. The song format and track channel functions
 * at the end work the other way round: they push the song's current state into the host and report
 * a visible change through PluginHostHooks.GroupsChanged.
 */
#include "plugins/plugin_host_install.h"

#include <cstdlib>
#include <cstring>

#include "audioengine/plugin_audio_hooks.h"
#include "audioengine/soft_synth_schedule.h"
#include "core/song_texts.h"
#include "platform/plugins/lv2_host.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_host.h"
#include "plugins/tgg_settings.h"
#include "settings/driver_setup.h"
#include "settings/main_options.h"
#include "settings/master_tuning.h"
#include "settings/track_plugin_channels.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"

namespace vx {

namespace {

// A host that is being destroyed counts as no host, so late calls from the engine stop here
// instead of reaching groups that are going away.
TPluginHost* Host() {
  TPluginHost* h = DXPluginHostForm;
  return h && !h->InProcessOfDestroying ? h : nullptr;
}

}  // namespace

// The engine library's callback for messages to ports 17..32: play at once.
int32_t ThruToSoftSynth(void*, uint32_t port, int32_t, uint32_t message) {
  // The time argument is dropped: thru messages always carry time 0.
  TPluginHost* h = Host();
  return h ? static_cast<int32_t>(h->DXiMidiThruShortMsg(static_cast<int>(port), 0, message)) : 1;
}

// The caller owns the block and releases it with free. Null also comes back when the host has no
// settings to give or the memory runs out.
uint8_t* GetAllPluginSettingsBlock() {
  TPluginHost* h = Host();
  if (!h) return nullptr;
  const std::vector<uint8_t> b = h->GetAllTGGSettings(1);
  if (b.empty()) return nullptr;
  auto* p = static_cast<uint8_t*>(std::malloc(b.size()));
  if (p) std::memcpy(p, b.data(), b.size());
  return p;
}

void SetAllPluginSettings(const uint8_t* block, uint32_t size) {
  if (TPluginHost* h = Host()) h->SetAllTGGSettings(block, size);
  if (PluginHostHooks.GroupsChanged) PluginHostHooks.GroupsChanged();
}

void ExchangePluginTrackGroups(int a, int b) {
  if (TPluginHost* h = Host()) h->ExchangeTrackGroups(a, b);
}

// The channel count is that of the destination track at the moment of the call, not the source's.
void CopyPluginTrackGroup(int source, int dest) {
  if (TPluginHost* h = Host()) h->CopyTrackGroup(source, dest, TrackPluginInputChans(dest));
}

void ClearPluginTrackGroup(int track) {
  if (TPluginHost* h = Host()) h->ClearTrackGroup(track, TrackPluginInputChans(track));
}

// The block carries its own size in its first 32-bit field, so that field must be valid before the
// exchange.
void ExchangeTrackGroupsInSettingsBlock(uint8_t* block, int a, int b) {
  if (block) ExchangeTracksInAllTggBlock(block, static_cast<uint32_t>(GetInt32(block)), a, b);
}

uint32_t SendToSoftSynth(int port, int32_t ms, uint32_t msg) {
  TPluginHost* h = Host();
  return h ? h->DXiMidiOutShortMsg(port, ms, msg) : 1;
}

uint32_t SendToSoftSynthSorted(int port, int32_t ms, uint32_t msg) {
  TPluginHost* h = Host();
  return h ? h->DXiMidiOutShortMsgWithSort(port, ms, msg) : 1;
}

bool SoftSynthEventsPending() {
  // The scheduler's pool is asked first because it can hold note-offs even when there is no host.
  if (PendingCount() > 0) return true;
  TPluginHost* h = Host();
  if (!h) return false;
  // Groups 67 to 82 are the synths on ports 17 to 32. A group that is not streaming is passed
  // over, so messages left in its queue do not keep a mixdown running.
  for (int g = 67; g <= 82; ++g)
    if (const TTransGraphGroup* grp = h->Group(g); grp && grp->CurrentlyStreaming && grp->MfxDataCount() > 0) return true;
  return false;
}

void InstallPluginHost() {
  // The lambdas below capture nothing and ask Host() at each call, so they stay valid after the
  // host is gone.
  CreatePluginHost(1);
  ResetPluginHostToDefault = [] {
    if (TPluginHost* h = Host()) h->ResetTGGAryToDefault();
    if (PluginHostHooks.GroupsChanged) PluginHostHooks.GroupsChanged();
  };
  IsSoftSynthPortLoaded = [](uint8_t port) {
    TPluginHost* h = Host();
    return h && h->IsSoftSynthPortLoaded(port);
  };
  PluginAudioHooks.PluginFaulted = [] { return TransformGraphVars.PluginFaultFlag.load(std::memory_order_acquire); };
  PluginAudioHooks.Transform = [](void* buf, int32_t& count, int32_t capacity, int group) {
    TPluginHost* h = Host();
    // No host counts as success: the block and its count pass on unchanged, as with an empty
    // group.
    return !h || h->Transform(buf, count, capacity, group);
  };
  PluginAudioHooks.TransformSplitStereo = [](const void* left, const void* right, int32_t& count, int32_t capacity,
                                             void* out, int group) {
    TPluginHost* h = Host();
    return !h || h->TransformSplitStereo(left, right, count, capacity, out, group);
  };
  PluginAudioHooks.UpdateVstTimeInfo = [](int32_t frames, double tempo) {
    if (TPluginHost* h = Host()) h->UpdateVstTimeInfo(frames, tempo);
  };
  PluginAudioHooks.SynthAuxSendGains = [](int group, double gains[4]) {
    TPluginHost* h = Host();
    return h && h->SynthAuxSendGains(group, gains);
  };
  PluginAudioHooks.TrackTrimGainMul = [](int track) {
    TPluginHost* h = Host();
    // Without a host the track plays at unity gain.
    return h ? h->GetTrackTrimGainMul(track) : 1.0;
  };
  PluginAudioHooks.SetTrackInputNumChans = [](int chans, int group) {
    if (TPluginHost* h = Host()) h->SetTrackInputNumChans(chans, group);
  };
  PluginAudioHooks.StartStreaming = [](int32_t baseMs, int64_t frame, bool clear) {
    if (TPluginHost* h = Host()) h->StartStreaming(baseMs, frame, clear);
  };
  PluginAudioHooks.StopStreaming = [](int32_t count) {
    if (TPluginHost* h = Host()) h->StopStreaming(count);
  };
  PluginAudioHooks.SetInOutFormats = [](int track, int master, int rate, int monitor) {
    if (TPluginHost* h = Host()) h->SetInOutFormats(track, master, rate, monitor);
  };
}

bool SoftSynth16TrimDB(double& db) {
  TPluginHost* h = Host();
  // Synth 16 is group 82 (66 + 16). On false, db keeps the caller's value.
  if (!h || !h->Group(82)) return false;
  db = h->GetDXiTrimDB(16);
  return true;
}

void SetSoftSynth16TrimDB(double db) {
  if (TPluginHost* h = Host()) h->SetDXiTrimDB(16, db);
}

void SendMixerValueToSynth(uint8_t port, uint8_t status, uint8_t data1, uint8_t data2) {
  if (port < 17 || port > 32) return;
  TPluginHost* h = Host();
  if (!h) return;
  // The value is scaled once, and the same message then goes both into the port's sorted queue and
  // to SendMidiToSoftSynth.
  const uint32_t msg = SoftSynthMixerMessage(status, data1, data2);
  h->DXiMidiOutShortMsgWithSort(port, 0, msg);
  SendMidiToSoftSynth(msg);
}

bool AnySoftSynthLoaded() {
  TPluginHost* h = Host();
  return h && h->AnySoftSynthLoaded();
}

void SyncTrackInputChannels() {
  TPluginHost* h = Host();
  if (!h || !Song.TrackVars || !MainOptions.GetBool(MainOpt::RealTimeEffects)) return;
  // Setting only the counts that differ leaves the other groups undisturbed, since a new count can
  // close the shown group's editor.
  for (int t = 1; t <= 48; ++t)
    if (h->GetTrackInputNumChans(t) != TrackPluginInputChans(t)) h->SetTrackInputNumChans(TrackPluginInputChans(t), t);
}

void ApplySongFormatToPluginHost(bool jack, int32_t monitorRate, bool keepFormats) {
  TPluginHost* h = Host();
  if (!h || !MainOptions.GetBool(MainOpt::RealTimeEffects)) return;
  // Sized 90 so that groups 1 to 89 index it directly. It must be filled before the first
  // SetTrackInputNumChans below, or the comparison at the end would find no change.
  int before[90] = {};
  for (int g = 1; g <= 89; ++g) before[g] = h->GetTrackInputNumChans(g);
  // The track groups take the song's track names (an unnamed track its group's own name).
  bool renamed = false;
  if (Song.TrackVars)
    for (int t = 1; t <= 48; ++t) {
      h->SetTrackInputNumChans(TrackPluginInputChans(t), t);
      // The name is read back after setting rather than compared with the track name, because an
      // unnamed track ends up with its group's own name.
      const std::string was = GroupName(t);
      SetGroupName(t, TrackNames[t]);
      renamed = renamed || GroupName(t) != was;
    }
  for (int g : {49, 50, 83, 84, 85, 86, 87, 88}) h->SetTrackInputNumChans(2, g);
  // Output inserts run on the float buses, as playback sets them.
  const int trackIn = SongFileBits == 16 ? 1 : SongFileBits == 24 ? 2 : 3;
  if (!keepFormats) h->SetInOutFormats(trackIn, 3, SongSampleRate, jack ? monitorRate : SongSampleRate);
  // Group 89, the input monitor, has input only with JACK. Leaving JACK takes it from 2 channels
  // to 0, which the comparison below reports.
  h->SetTrackInputNumChans(jack ? 2 : 0, 89);
  for (int g = 51; g <= 66; ++g) h->SetTrackInputNumChans(2, g);
  // A group renamed, or one that gained or lost its input, reads differently in
  // the host window's list.
  bool changed = renamed;
  for (int g = 1; g <= 89 && !changed; ++g) changed = h->GetTrackInputNumChans(g) != before[g];
  if (changed && PluginHostHooks.GroupsChanged) PluginHostHooks.GroupsChanged();
}

}  // namespace vx
