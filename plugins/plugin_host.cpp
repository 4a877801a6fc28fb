/*
 * Runs the audio and soft-synth MIDI of the plug-in groups, each a chain of four plug-in slots,
 * and saves, restores and rearranges those groups. The window thread replaces groups in TGGAry
 * while the audio path reads pointers from the same array: the AudioInside count tells when a
 * removed group can be deleted, and each group's Lock guards its contents. A block goes through
 * Transform or TransformSplitStereo into TransformGroup, which runs the group or, when the group
 * is absent, stopped or busy, only converts the block's format. CreatePluginHost has to come
 * before any use of the host, and DestroyPluginHost ends it.
 */
#include "plugins/plugin_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "audio/dsp/sample_conversion.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/window_handles.h"
#include "platform/messages.h"
#include "platform/file_io.h"
#include "platform/mmtime.h"
#include "platform/paths.h"
#include "platform/plugins/lv2_host.h"
#include "platform/plugins/vst_host.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_list.h"

namespace vx {

// The one host of the program; null before CreatePluginHost and again from the moment
// DestroyPluginHost deletes it, so the free functions below test it first.
TPluginHost* DXPluginHostForm = nullptr;
// May be null, when there is no window to keep in step. Host methods reach it through View(),
// which also hides it from other threads.
TPluginHostView* PluginHostView = nullptr;
int PlugEnumMode = 0;

namespace {

// Group numbers are 1-based throughout: 1-48 are tracks, 49-50 and 83-88 aux buses, 51-66 outputs,
// 67-82 synths and 89 the input monitor. TGGAry and the other per-group arrays are indexed with
// the number less one.
bool IsSynthGroup(int g) { return g >= 67 && g <= 82; }
bool IsAuxGroup(int g) { return g == 49 || g == 50 || (g >= 83 && g <= 88); }
bool IsOutputGroup(int g) { return g >= 51 && g <= 66; }
// The code GetAllTGGSettings writes at offset 12 of each record. Only group 89 reaches the final
// 5.
int TypeCode(int g) {
  if (g <= 48) return 1;
  if (IsAuxGroup(g)) return 2;
  if (IsOutputGroup(g)) return 3;
  if (IsSynthGroup(g)) return 4;
  return 5;
}
// Sample type 1 is 16-bit, 2 is 24-bit, and every other value counts as 32-bit float, the usual
// one being 3.
int BytesPerSampleOf(int type) { return type == 1 ? 2 : type == 2 ? 3 : 4; }
// The playing bit of the VST time information's flags.
constexpr int32_t kVstTransportPlaying = 2;

}  // namespace

// Marks the audio path inside the host for the length of one call.
struct TPluginHost::TAudioScope {
  // Being tied to a scope, the count drops on every return path. A thread inside such a scope must
  // not call UnpublishGroup or FreeGroup: it would wait for its own count to reach zero.
  std::atomic<int>& Count;
  explicit TAudioScope(std::atomic<int>& c) : Count(c) { Count.fetch_add(1, std::memory_order_acq_rel); }
  ~TAudioScope() { Count.fetch_sub(1, std::memory_order_acq_rel); }
};

// The constructing thread becomes the main thread that View() compares with, so the host has to be
// made on the window's thread. Tracks start mono and all other groups stereo; FlushBuf holds
// 32,768 bytes, which is 4,096 frames of float stereo.
TPluginHost::TPluginHost() : MainThread(std::this_thread::get_id()) {
  for (int g = 1; g <= kGroupCount; ++g) TrackInputNumChansAry[g - 1] = g <= 48 ? 1 : 2;
  for (double& t : TrackTrimGainAry) t = 1.0;
  FlushBuf.assign(32768 / 4, 0.0f);
}

// Setting the flag first makes View() return null, so nothing below calls into the window.
// Stopping with a count of 0 skips the playing out of plug-in tails.
TPluginHost::~TPluginHost() {
  InProcessOfDestroying = true;
  StopStreaming(0);
  for (int g = 1; g <= kGroupCount; ++g) UnpublishGroup(g).reset();
}

// Hands ownership to the array. The old pointer is overwritten without being deleted, so the entry
// must be empty; PossiblyCreateTGG checks that beforehand.
void TPluginHost::PublishGroup(int group, std::unique_ptr<TTransGraphGroup> g) {
  TGGAry[group - 1].store(g.release(), std::memory_order_release);
}

// Takes a group out of the array and gives its ownership back to the caller. The entry is nulled
// before the wait, so a block that begins later finds no group, and one already running is waited
// for; deleting the group earlier would pull it away under that block.
std::unique_ptr<TTransGraphGroup> TPluginHost::UnpublishGroup(int group) {
  TTransGraphGroup* g = TGGAry[group - 1].exchange(nullptr, std::memory_order_acq_rel);
  // The audio path may still hold the old pointer: wait until it has left.
  while (AudioInside.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  return std::unique_ptr<TTransGraphGroup>(g);
}

// Null on any thread but the main one and during destruction, so callers must test the result.
// This keeps window calls out of methods that may also run on another thread.
TPluginHostView* TPluginHost::View() const {
  return std::this_thread::get_id() == MainThread && !InProcessOfDestroying ? PluginHostView : nullptr;
}

bool TPluginHost::Shown(int group) const {
  TPluginHostView* v = View();
  return v && v->ShownGroup() == group;
}

// The pointer is borrowed. Off the window thread it stays valid only while a TAudioScope is held,
// because UnpublishGroup waits for nothing else.
TTransGraphGroup* TPluginHost::Group(int group) {
  if (group < 1 || group > kGroupCount) return nullptr;
  return TGGAry[group - 1].load(std::memory_order_acquire);
}

// Between groups audio travels as float stereo. Tracks convert from the input type on the way in,
// outputs convert to the master type on the way out, and the input monitor keeps its channel count
// and has a sample rate of its own. When the group is already published the caller holds its Lock.
void TPluginHost::SetGroupFormats(TTransGraphGroup& g, int group) {
  const int chans = TrackInputNumChansAry[group - 1];
  if (group <= 48) g.SetInOutFormats(TrackInSampleType, chans, 3, 2, InOutSampleRate);
  else if (IsOutputGroup(group)) g.SetInOutFormats(3, 2, MasterOutSampleType, 2, InOutSampleRate);
  else if (group == 89) g.SetInOutFormats(3, chans, 3, chans, InputMonitorSampleRate);
  else g.SetInOutFormats(3, 2, 3, 2, InOutSampleRate);
}

// True when the group exists on return, whether new or old. A channel count of 0 means the group
// has no input, and then none is made.
bool TPluginHost::PossiblyCreateTGG(int group) {
  if (group < 1 || group > kGroupCount) return false;
  if (Group(group)) return true;
  if (TrackInputNumChansAry[group - 1] == 0) return false;
  auto g = std::make_unique<TTransGraphGroup>(group - 1, IsSynthGroup(group));
  SetGroupFormats(*g, group);
  // Started before it is published, so that during streaming the audio path does not meet a new
  // group that is still stopped.
  if (CurrentlyStreaming) g->StartStreaming(0, 0, true);
  PublishGroup(group, std::move(g));
  if (TPluginHostView* v = View()) v->GroupEntryChanged(group);
  return true;
}

// The slot is 0-based here, 0 to 3, unlike the 1-based slots of plugin_choice.h. An empty URI
// empties the slot and counts as success; otherwise success means that the slot really holds the
// requested plug-in afterwards.
bool TPluginHost::ChangePlugIn(int group, int slot, const std::string& uri, const std::string& name) {
  if (TransformGraphVars.DirectShowAvailable != 1 || slot < 0 || slot > 3 || !PossiblyCreateTGG(group)) return false;
  TTransGraphGroup* g = Group(group);
  std::lock_guard<std::mutex> lock(g->Lock);
  g->ChangePlugInASlot(uri, name, slot);
  return uri.empty() || g->PlugCLSIDStr[slot] == uri;
}

void TPluginHost::FreeGroup(int group) {
  if (group < 1 || group > kGroupCount) return;
  UnpublishGroup(group).reset();
}

// Swaps pointers instead of rebuilding plug-ins, so both groups keep their running state. Channel
// counts and trims move along with them, since each group was set up for its own channel count.
void TPluginHost::ExchangeTrackGroups(int a, int b) {
  if (a == b || a < 1 || b < 1 || a > 48 || b > 48) return;
  // Both groups stay alive: the audio path holding either pointer for one
  // more block runs it on its old track's data.
  TTransGraphGroup* ga = TGGAry[a - 1].load(std::memory_order_acquire);
  TTransGraphGroup* gb = TGGAry[b - 1].exchange(ga, std::memory_order_acq_rel);
  TGGAry[a - 1].store(gb, std::memory_order_release);
  const int chans = TrackInputNumChansAry[a - 1].exchange(TrackInputNumChansAry[b - 1].load());
  TrackInputNumChansAry[b - 1] = chans;
  std::swap(TrackTrimDBAry[a - 1], TrackTrimDBAry[b - 1]);
  std::swap(TrackTrimGainAry[a - 1], TrackTrimGainAry[b - 1]);
  for (int t : {a, b})
    if (TTransGraphGroup* g = Group(t)) {
      // Each group learns its new place under its own Lock. SetTrackNumber takes the 0-based
      // number, so the group now on track 5 gets 4.
      std::lock_guard<std::mutex> lock(g->Lock);
      g->SetTrackNumber(t - 1);
    }
}

// The source is read before the destination is touched. Its channel count is set before the record
// because SetTransGraphGroupSettings ignores a group without input; a source without a group gives
// an empty record, which frees the destination's group. The trim is not copied.
void TPluginHost::CopyTrackGroup(int source, int dest, int chans) {
  if (source == dest || source < 1 || dest < 1 || source > 48 || dest > 48) return;
  const std::vector<uint8_t> rec = GetTransGraphGroupSettings(source);
  SetTrackInputNumChans(chans, dest);
  SetTransGraphGroupSettings(rec.data(), rec.size(), false, dest);
}

// The group goes first, so SetTrackInputNumChans has only a number to store and no plug-ins to
// stop and start again.
void TPluginHost::ClearTrackGroup(int track, int chans) {
  if (track < 1 || track > 48) return;
  FreeGroup(track);
  SetTrackInputNumChans(chans, track);
  SetTrackTrimDB(track, 0);
}

// ---------------------------------------------------------------------------
// Streaming

void TPluginHost::StartStreaming(int32_t newStreamingBaseMS, int64_t newSampleFrameLoc, bool clearFIFO) {
  // A running host is stopped first, with up to 101 silent blocks to play out the tails, so sound
  // from the old position does not leak into the new start.
  if (CurrentlyStreaming) StopStreaming(100);
  if (newStreamingBaseMS == -1) newStreamingBaseMS = static_cast<int32_t>(timeGetTime());
  // Set before the groups are started, so PossiblyCreateTGG starts a group made from now on by
  // itself.
  CurrentlyStreaming = true;
  if (TVstHost* vst = SlotVstHostIfMade()) {
    vst->TimeInfo.flags |= kVstTransportPlaying;
    vst->TimeInfo.samplePos = static_cast<double>(newSampleFrameLoc);
  }
  // A group that fails to start ends the start: the groups after it stay
  // stopped and pass their audio through unprocessed.
  try {
    for (int g = 1; g <= kGroupCount; ++g) {
      TTransGraphGroup* grp = Group(g);
      if (!grp) continue;
      std::lock_guard<std::mutex> lock(grp->Lock);
      grp->StartStreaming(newStreamingBaseMS, newSampleFrameLoc, clearFIFO);
    }
  } catch (...) {
  }
}

// The order matters. With the host flag cleared, Transform no longer runs plug-ins, yet the groups
// themselves are still streaming, so ClearPluginBuffers can push silence through them; stopping
// the groups first would turn that flush into plain format conversion.
void TPluginHost::StopStreaming(int32_t clearTheBuffersCount) {
  if (!CurrentlyStreaming) return;
  CurrentlyStreaming = false;
  for (int g = 67; g <= 82; ++g)
    if (TTransGraphGroup* grp = Group(g)) grp->ZeroMfxDataFIFOTimeStamps();
  if (clearTheBuffersCount > 0) ClearPluginBuffers(clearTheBuffersCount);
  if (TVstHost* vst = SlotVstHostIfMade()) vst->TimeInfo.flags &= ~kVstTransportPlaying;
  for (int g = 1; g <= kGroupCount; ++g) {
    TTransGraphGroup* grp = Group(g);
    if (!grp) continue;
    std::lock_guard<std::mutex> lock(grp->Lock);
    grp->StopStreaming();
  }
}

// Feeds silence to each chosen group until its output has died away or the count is used up. The
// loop includes its upper bound, so a count of 100 allows 101 blocks. With either sample type
// still 0 the formats are not set and nothing is done.
void TPluginHost::ClearPluginBuffers(int32_t clearTheBuffersCount) {
  if (TrackInSampleType == 0 || MasterOutSampleType == 0) return;
  // Synth groups, the input monitor and groups holding a VST plug-in get
  // their tails played out into silent buffers; LV2 effects keep theirs for
  // the next start (as filter-graph slots did).
  for (int g = 1; g <= kGroupCount; ++g) {
    TTransGraphGroup* grp = Group(g);
    if (!grp || TrackInputNumChansAry[g - 1] == 0) continue;
    bool vst = false;
    for (int s = 0; s < 4; ++s)
      if (grp->Slot(s) && grp->Slot(s)->Vst()) vst = true;
    if (!vst && !IsSynthGroup(g) && g != 89) continue;
    const bool stereoIn = TrackInputNumChansAry[g - 1] != 1;
    for (int i = 0; i <= clearTheBuffersCount; ++i) {
      // Cleared on every pass because the transform works in place: after one pass the buffer
      // holds the plug-in's output, which would otherwise be fed back in as input.
      std::fill(FlushBuf.begin(), FlushBuf.end(), 0.0f);
      // 4,096 frames of the group's input.
      int32_t count = 32768;
      // 4,096 mono frames take 8,192 bytes as 16-bit, 12,288 as 24-bit and 16,384 as float, and
      // stereo doubles that. The largest, 32,768, is exactly the size of FlushBuf.
      if (g <= 48) count = (TrackInSampleType == 1 ? 8192 : TrackInSampleType == 2 ? 12288 : 16384) * (stereoIn ? 2 : 1);
      else if (g == 89 && !stereoIn) count = 16384;
      ClearTheBuffers_Transform(FlushBuf.data(), count, 32768, g);
      // The peak is measured in the format the group puts out: the master type for outputs, float
      // for the rest. A peak of 16 or less counts as silence and ends the flush of this group
      // early.
      int32_t peak = 0;
      if (IsOutputGroup(g) && MasterOutSampleType == 1) GetMonoShortPeak(FlushBuf.data(), count, peak);
      else if (IsOutputGroup(g) && MasterOutSampleType == 2) GetMonoTwentyFourBitPeak(FlushBuf.data(), count, peak);
      else GetMonoFloatPeak(FlushBuf.data(), count, peak);
      if (peak <= 16) break;
    }
  }
}

// ---------------------------------------------------------------------------
// Per buffer

void TPluginHost::ConvertOnly(void* buf, int32_t& count, int group) {
  // Stands in for a group that cannot run: the block still has to leave in the format the group
  // would have delivered. Tracks and outputs keep their sound; aux, synth and monitor groups give
  // silence, rounded down to whole 4-byte samples.
  if (group <= 48) {
    if (TrackInSampleType == 1) ShortToFloat(buf, buf, count);
    else if (TrackInSampleType == 2) TwentyFourBitToFloat(buf, buf, count);
  } else if (IsOutputGroup(group)) {
    if (MasterOutSampleType == 1) FloatToShort(buf, buf, count);
    else if (MasterOutSampleType == 2) FloatToTwentyFourBit(buf, buf, count);
  } else if (IsAuxGroup(group) || group >= 67) {
    std::memset(buf, 0, static_cast<size_t>(count / 4) * 4);
  }
  // Comes last because it expects float samples, which a mono track has only after the conversion
  // above.
  if (TrackInputNumChansAry[group - 1] == 1) MonoFloatToStereoFloat(buf, buf, count);
}

// Works in place on a byte count. Nothing to do counts as success; false means that the widest
// form does not fit, with the buffer untouched, or that the group reported an error. testHostFlag
// false lets ClearPluginBuffers reach the groups after the host flag has been cleared.
bool TPluginHost::TransformGroup(void* buf, int32_t& count, int32_t capacity, int group, bool testHostFlag) {
  if (group < 1 || group > kGroupCount || !buf || count <= 0) return true;
  TAudioScope inside(AudioInside);
  // The widest form of the block (float stereo) must fit the buffer.
  const int inChans = TrackInputNumChansAry[group - 1] == 1 ? 1 : 2;
  const int inBytes = group <= 48 ? BytesPerSampleOf(TrackInSampleType) : 4;
  // For a mono 16-bit track, 2,048 bytes are 1,024 frames; as float stereo at 8 bytes a frame they
  // need a capacity of 8,192.
  const int64_t frames = count / (inChans * inBytes);
  if (frames * 8 > capacity) return false;
  TTransGraphGroup* g = TGGAry[group - 1].load(std::memory_order_acquire);
  // The audio path must not wait for the window thread, which can hold the Lock while it loads or
  // rebuilds a plug-in. If the Lock is taken, this one block is only converted.
  if ((!testHostFlag || CurrentlyStreaming) && g && g->Lock.try_lock()) {
    std::lock_guard<std::mutex> held(g->Lock, std::adopt_lock);
    // Checked under the Lock, since the window thread starts and stops groups while holding it. A
    // stopped group falls through to ConvertOnly.
    if (g->CurrentlyStreaming) {
      TPluginFpGuard fp;
      int32_t r;
      // Synths generate sound instead of transforming the input. The limit is in bytes: blocks
      // under 4,096 bytes, or 512 float stereo frames, take the simple renderer.
      if (IsSynthGroup(group))
        r = count < 4096 ? g->RenderDXiSynthSimple(static_cast<float*>(buf), count)
                         : g->RenderDXiSynth(static_cast<float*>(buf), count);
      else
        r = g->Transform(buf, count, capacity);
      // An aux bus without an active insert returns silence.
      if (IsAuxGroup(group)) {
        // Any plug-in that is present and not bypassed makes the bus active. Without one the chain
        // would return its dry input, and that signal would be heard a second time through the
        // bus.
        bool active = false;
        for (int s = 0; s < 4; ++s)
          if (g->Slot(s) && !g->GetBypass(s)) active = true;
        if (!active) std::memset(buf, 0, static_cast<size_t>(count / 4) * 4);
      }
      return r == 0;
    }
  }
  ConvertOnly(buf, count, group);
  return true;
}

bool TPluginHost::Transform(void* theBuf, int32_t& count, int32_t capacity, int group) {
  return TransformGroup(theBuf, count, capacity, group, true);
}

// Here count is the byte size of one channel, not of both. Without a right channel, left already
// holds the whole block and is only moved to the output.
bool TPluginHost::TransformSplitStereo(const void* left, const void* right, int32_t& count, int32_t capacity,
                                       void* out, int group) {
  if (group < 1 || group > kGroupCount || !left || count <= 0) return true;
  // Without an output block the left block takes the result.
  if (!out) out = const_cast<void*>(left);
  // Only tracks arrive in the input type; later groups get float. For 16-bit, 4,096 bytes a side
  // are 2,048 frames, so the output needs 16,384 bytes.
  const int type = group <= 48 ? TrackInSampleType.load() : 3;
  // The interleaved block's widest form (float stereo) must fit the output.
  if (int64_t{count} / BytesPerSampleOf(type) * 8 > capacity) return false;
  if (right) {
    if (type == 1) SplitStereoShortToInterleavedStereoShort(left, right, out, count);
    else if (type == 2) SplitStereoTwentyFourBitToInterleaved(left, right, out, count);
    else SplitStereoFloatToInterleavedStereoFloat(left, right, out, count);
  } else if (out != left) {
    // memmove because the two blocks may overlap.
    std::memmove(out, left, static_cast<size_t>(count));
  }
  return TransformGroup(out, count, capacity, group, true);
}

void TPluginHost::UpdateVstTimeInfo(int32_t frames, double tempo) {
  TVstHost* vst = SlotVstHostIfMade();
  if (!vst) return;
  // A tempo of zero or less leaves the last one in force.
  if (tempo > 0) vst->Tempo = static_cast<float>(vst->TimeInfo.tempo = tempo);
  // The step is a 16-bit number, so a long block is split: 100,000 frames go as 65,535 and then
  // 34,465.
  for (int32_t left = frames; left > 0; left -= 65535)
    vst->UpdateVstTimeInfo(static_cast<uint16_t>(std::min<int32_t>(left, 65535)));
}

bool TPluginHost::ClearTheBuffers_Transform(void* theBuf, int32_t& count, int32_t capacity, int group) {
  return TransformGroup(theBuf, count, capacity, group, false);
}

// ---------------------------------------------------------------------------
// Soft-synth MIDI

TTransGraphGroup* TPluginHost::SynthGroupForPort(int port) {
  // Port 17 belongs to group 67 and port 32 to group 82. When the port's own group does not exist,
  // the first existing synth group takes its messages, so null means that there is no synth group
  // at all. The caller holds a TAudioScope for as long as it uses the pointer.
  if (port < 17 || port > 32) return nullptr;
  if (TTransGraphGroup* g = Group(port + 50)) return g;
  for (int g = 67; g <= 82; ++g)
    if (TTransGraphGroup* grp = Group(g)) return grp;
  return nullptr;
}

// A negative time means now. The result is 1 when no synth group exists; otherwise it is the
// group's own. The two methods below follow the same rules.
uint32_t TPluginHost::DXiMidiOutShortMsg(int port, int32_t ms, uint32_t dwMsg) {
  TAudioScope inside(AudioInside);
  TTransGraphGroup* g = SynthGroupForPort(port);
  if (!g) return 1;
  return g->DXiMidiOutShortMsg(ms < 0 ? static_cast<int32_t>(timeGetTime()) : ms, dwMsg);
}

uint32_t TPluginHost::DXiMidiOutShortMsgWithSort(int port, int32_t ms, uint32_t dwMsg) {
  TAudioScope inside(AudioInside);
  TTransGraphGroup* g = SynthGroupForPort(port);
  if (!g) return 1;
  return g->DXiMidiOutShortMsgWithSort(ms < 0 ? static_cast<int32_t>(timeGetTime()) : ms, dwMsg);
}

uint32_t TPluginHost::DXiMidiThruShortMsg(int port, int32_t ms, uint32_t dwMsg) {
  TAudioScope inside(AudioInside);
  TTransGraphGroup* g = SynthGroupForPort(port);
  if (!g) return 1;
  return g->DXiMidiThruShortMsg(ms < 0 ? static_cast<int32_t>(timeGetTime()) : ms, dwMsg);
}

// Asks only for the port's own group, without the fallback of SynthGroupForPort, and needs a synth
// in it. A group that holds only effects is thus neither loaded here nor free for
// IsSoftSynthPortFree.
bool TPluginHost::IsSoftSynthPortLoaded(int port) {
  if (port < 17 || port > 32) return false;
  TAudioScope inside(AudioInside);
  TTransGraphGroup* g = Group(port + 50);
  return g && g->SlotHoldsSynth();
}

bool TPluginHost::AnySoftSynthLoaded() {
  for (int p = 17; p <= 32; ++p)
    if (IsSoftSynthPortLoaded(p)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// Formats, levels, queries

void TPluginHost::SetInOutFormats(int newTrackInSampleType, int newMasterOutSampleType, int newSampleRate,
                                  int newInputMonitorSampleRate) {
  // Unchanged formats return early, which spares every group a pass through its format setup.
  if (newTrackInSampleType == TrackInSampleType && newMasterOutSampleType == MasterOutSampleType &&
      newSampleRate == InOutSampleRate && newInputMonitorSampleRate == InputMonitorSampleRate)
    return;
  TrackInSampleType = newTrackInSampleType;
  MasterOutSampleType = newMasterOutSampleType;
  InOutSampleRate = newSampleRate;
  InputMonitorSampleRate = newInputMonitorSampleRate;
  if (TVstHost* vst = SlotVstHostIfMade()) {
    vst->SampleRate = static_cast<float>(newSampleRate);
    vst->TimeInfo.sampleRate = newSampleRate;
  }
  // A shown track group's editor goes while its slots are rebuilt; slots
  // that keep their instances keep the plug-in's window open.
  TPluginHostView* v = View();
  const int shown = v ? v->ShownGroup() : 0;
  // The test below passes the track input format, so it is made for tracks alone; for other groups
  // the editor stays open. It has to come before the loop, while the group still has its old
  // formats to compare with.
  const TTransGraphGroup* shownGroup = shown >= 1 && shown <= 48 ? Group(shown) : nullptr;
  const bool editorClosed =
      shownGroup && !shownGroup->KeepsSlotsFor(TrackInSampleType, TrackInputNumChansAry[shown - 1], InOutSampleRate);
  if (editorClosed) v->CloseEditor();
  for (int g = 1; g <= kGroupCount; ++g) {
    TTransGraphGroup* grp = Group(g);
    if (!grp) continue;
    std::lock_guard<std::mutex> lock(grp->Lock);
    SetGroupFormats(*grp, g);
  }
  if (editorClosed) v->OpenEditor();
}

// A count of 0 removes the group along with its plug-ins. Mono is refused for groups 49-88, which
// run in stereo, and out-of-range values change nothing.
void TPluginHost::SetTrackInputNumChans(int chans, int group) {
  if (group < 1 || group > kGroupCount || chans < 0 || chans > 2) return;
  if (chans == 1 && group >= 49 && group <= 88) return;
  TPluginHostView* v = View();
  const bool shown = v && v->ShownGroup() == group;
  const int before = TrackInputNumChansAry[group - 1];
  if (chans == 0) {
    if (Group(group)) {
      if (shown) v->CloseEditor();
      FreeGroup(group);
    }
    // Set before SelectGroup so that the window already sees this group as one without input when
    // it looks for another.
    TrackInputNumChansAry[group - 1] = 0;
    // The window cannot show a group without input: it picks another.
    if (shown) v->SelectGroup(group);
  } else if (TTransGraphGroup* grp = Group(group)) {
    // The editor goes only when the slots are rebuilt for another channel
    // count; the same count (every play start) leaves the plug-in's window.
    const bool reopen = shown && before != chans;
    if (reopen) v->CloseEditor();
    {
      std::lock_guard<std::mutex> lock(grp->Lock);
      // The position is saved before the stop and handed back at the restart, with the FIFO kept,
      // so a change of channels in mid-play goes on from the same frame.
      const int32_t base = grp->StreamingBaseMS;
      const int64_t frame = grp->NextBufSampleFrameLoc;
      grp->StopStreaming();
      TrackInputNumChansAry[group - 1] = chans;
      SetGroupFormats(*grp, group);
      if (CurrentlyStreaming) grp->StartStreaming(base, frame, false);
    }
    if (reopen) v->OpenEditor();
  }
  TrackInputNumChansAry[group - 1] = chans;
  if (v && before != chans) v->GroupEntryChanged(group);
}

int TPluginHost::GetTrackInputNumChans(int group) const {
  return group >= 1 && group <= kGroupCount ? TrackInputNumChansAry[group - 1].load() : 0;
}

int TPluginHost::GetTrackTrimDB(int track) const { return track >= 1 && track <= 48 ? TrackTrimDBAry[track - 1] : 0; }

// Out-of-range values are ignored, not clamped. The gain is worked out once here so that reading
// it costs no pow: 0 dB gives 1.0, +6 dB about 1.995 and -24 dB about 0.063.
void TPluginHost::SetTrackTrimDB(int track, int newTrimDB) {
  if (track < 1 || track > 48 || newTrimDB < -24 || newTrimDB > 24) return;
  TrackTrimDBAry[track - 1] = newTrimDB;
  TrackTrimGainAry[track - 1] = std::pow(10.0, newTrimDB / 20.0);
  if (Shown(track)) View()->RefreshKnobs();
}

double TPluginHost::GetTrackTrimGainMul(int track) const {
  return track >= 1 && track <= 48 ? TrackTrimGainAry[track - 1] : 1.0;
}

double TPluginHost::GetDXiTrimDB(int synth) const {
  if (synth < 1 || synth > 16) return 0;
  // Synth 1 is group 67, which sits at index 66.
  const TTransGraphGroup* g = TGGAry[65 + synth].load();
  return g ? g->DXiTrimDB : 0;
}

void TPluginHost::SetDXiTrimDB(int synth, double newTrimDB) {
  if (synth < 1 || synth > 16 || newTrimDB < -24 || newTrimDB > 24) return;
  TTransGraphGroup* g = Group(66 + synth);
  if (!g) return;
  {
    std::lock_guard<std::mutex> lock(g->Lock);
    // Levels are set together, so pan and both aux sends are passed back as they stand. Without a
    // group there is nowhere to keep the trim and it is dropped.
    g->SetSynthLevels(newTrimDB, g->DXiPanVal, g->DXiAux1Mul, g->DXiAux2Mul);
  }
  if (Shown(66 + synth)) View()->RefreshKnobs();
}

// Fills aux 1 left and right, then aux 2 left and right. It does not wait for the Lock; on false
// the array is left as the caller had it.
bool TPluginHost::SynthAuxSendGains(int group, double gains[4]) {
  if (!IsSynthGroup(group)) return false;
  TAudioScope inside(AudioInside);
  TTransGraphGroup* g = TGGAry[group - 1].load(std::memory_order_acquire);
  if (!g || !g->Lock.try_lock()) return false;
  std::lock_guard<std::mutex> held(g->Lock, std::adopt_lock);
  gains[0] = g->DXiAux1LeftMul;
  gains[1] = g->DXiAux1RightMul;
  gains[2] = g->DXiAux2LeftMul;
  gains[3] = g->DXiAux2RightMul;
  return true;
}

int TPluginHost::GetTrackNumPlugins(int group) {
  TTransGraphGroup* g = Group(group);
  return g ? g->NumPlugsInTGG.load() : 0;
}

// Writes only the occupied slots. The free function of the same name relies on this, since it puts
// "None" into all four beforehand.
void TPluginHost::GetTrackPluginNames(std::string names[4], int group) {
  TTransGraphGroup* g = Group(group);
  if (!g) return;
  for (int s = 0; s < 4; ++s)
    if (g->Slot(s)) names[s] = g->PlugNameStr[s];
}

// ---------------------------------------------------------------------------
// Saved forms

std::vector<uint8_t> TPluginHost::GetTransGraphGroupSettings(int group) {
  TTransGraphGroup* g = Group(group);
  if (!g) return {};
  std::lock_guard<std::mutex> lock(g->Lock);
  return g->GetTransGraphGroupSettings();
}

// Replaces the whole group with the record. An empty or invalid record frees the group, and a
// missing group is created only when there is something to load; a group without input is left
// alone.
void TPluginHost::SetTransGraphGroupSettings(const uint8_t* record, size_t size, bool useTrackNameAndNumber,
                                             int group) {
  if (group < 1 || group > kGroupCount || TrackInputNumChansAry[group - 1] == 0) return;
  const bool hasRecord = record && RecordTotalSize(record, size) != 0;
  if (!Group(group)) {
    if (!hasRecord || !PossiblyCreateTGG(group)) return;
  }
  TPluginHostView* v = View();
  const bool shown = v && v->ShownGroup() == group;
  if (shown) v->CloseEditor();
  if (!hasRecord) {
    FreeGroup(group);
  } else {
    TTransGraphGroup* g = Group(group);
    {
      std::lock_guard<std::mutex> lock(g->Lock);
      g->SetTransGraphGroupSettings(record, size, useTrackNameAndNumber);
      // The record may name another group; the group stays where it is.
      g->SetTrackNumber(group - 1);
      // Catches a group that the record left stopped while the host is playing; without this it
      // would pass blocks on unprocessed.
      if (CurrentlyStreaming && !g->CurrentlyStreaming) g->StartStreaming(g->StreamingBaseMS, g->NextBufSampleFrameLoc, true);
    }
    // Slots whose plug-ins could not be had stay empty; the group stays
    // until it is changed from the window.
  }
  if (shown) {
    v->UpdatePanel();
    v->OpenEditor();
  }
  RenameGroup(group);
}

// An empty first slot brings the default name back, "Synth 1" for group 67. Group 82 gets an extra
// catalogue text after its synth's name.
void TPluginHost::RenameGroup(int group) {
  if (group >= 67 && group <= 82) {
    // A synth group is named after the synth in its first slot.
    std::string name = "Synth " + std::to_string(group - 66);
    TTransGraphGroup* g = Group(group);
    if (g && g->Slot(0)) {
      name = g->PlugNameStr[0];
      if (group == 82) name += " " + PS(15119);
    }
    SetGroupName(group, name);
  }
  if (TPluginHostView* v = View()) v->GroupEntryChanged(group);
}

std::string TPluginHost::GroupFilesFolder() { return ProgramFolderPath() + "DX Settings/"; }

std::string TPluginHost::DefaultSynthFile(int n) {
  return GroupFilesFolder() + "Default Settings/DefaultDXiSynth_" + std::to_string(n) + ".tgs";
}

// The minimum size lets callers read the fixed fields of the record without checking again. On
// failure the record is left empty.
bool TPluginHost::GetTGSFromFile(const std::string& path, std::vector<uint8_t>& record) {
  record.clear();
  std::string data;
  // A group file holds one record; anything past 64 MB is not one.
  if (!ReadWholeFile(path, data, 64u << 20).Ok() || data.size() < static_cast<size_t>(kTggRecordMinSize)) return false;
  record.assign(data.begin(), data.end());
  return true;
}

bool TPluginHost::LoadAGroup(const std::string& path, int group) {
  std::vector<uint8_t> rec;
  if (!GetTGSFromFile(path, rec)) return false;
  // Parsed once only as a test, so that a bad file is turned down before the present group is
  // touched.
  TGroupSettings check;
  if (!ParseGroupSettingsRecord(rec.data(), rec.size(), check)) return false;
  SetTransGraphGroupSettings(rec.data(), rec.size(), false, group);
  // The effect displays of the group's four slots follow.
  if (MainWindowHandle != NullWindow)
    for (int slot = 0; slot < 4; ++slot)
      PostMessage(MainWindowHandle, WM_USER + 111, static_cast<WPARAM>(group), static_cast<LPARAM>(slot));
  return true;
}

bool TPluginHost::SaveAGroup(const std::string& path, int group) {
  std::vector<uint8_t> rec = GetTransGraphGroupSettings(group);
  if (rec.empty()) return false;
  // Offset 12 holds a group's type code inside a whole-song block; a file with a single group
  // carries 0 there.
  PutInt32(rec, 12, 0);
  return WriteFileReplacing(path, std::string(rec.begin(), rec.end()));
}

// Returns bits: 1 when the default file exists, 2 when the group exists, 4 when the first slot's
// URI equals the one in the file. A synth loaded from its default gives 7, a different one 3, and
// a group without a file 2. Settings are not compared, only the plug-in.
int TPluginHost::LoadedSynthIsSameAsDefault(int synthZeroBased) {
  const int n = synthZeroBased + 1;
  if (n < 1 || n > 16) return 0;
  int flags = 0;
  std::vector<uint8_t> rec;
  struct stat st{};
  const std::string file = DefaultSynthFile(n);
  if (::stat(file.c_str(), &st) == 0) flags |= 1;
  TTransGraphGroup* g = Group(66 + n);
  if (g) flags |= 2;
  if ((flags & 3) == 3 && GetTGSFromFile(file, rec)) {
    // The URI is stored as a length byte followed by its text; the length is capped at 80 whatever
    // the file says.
    const uint8_t len = std::min<uint8_t>(rec[kTggClsidOffset], 80);
    const std::string fileUri(reinterpret_cast<const char*>(rec.data() + kTggClsidOffset + 1), len);
    if (fileUri == g->PlugCLSIDStr[0]) flags |= 4;
  }
  return flags;
}

void TPluginHost::LoadPluginDefaults() {
  for (int n = 1; n <= 16; ++n) {
    const int flags = LoadedSynthIsSameAsDefault(n - 1);
    // Skipped when the default synth is already there, which spares reloading it, or when there is
    // no default file.
    if ((flags & 4) || !(flags & 1)) continue;
    std::vector<uint8_t> rec;
    if (GetTGSFromFile(DefaultSynthFile(n), rec)) SetTransGraphGroupSettings(rec.data(), rec.size(), false, 66 + n);
  }
}

// The old file is removed first, so a synth slot that is empty now leaves no default behind and
// LoadPluginDefaults will pass over it.
void TPluginHost::SavePluginDefaults(bool onlySaveSlot16Default) {
  EnsureFolder(GroupFilesFolder() + "Default Settings/");
  for (int n = onlySaveSlot16Default ? 16 : 1; n <= 16; ++n) {
    const std::string file = DefaultSynthFile(n);
    ::unlink(file.c_str());
    std::vector<uint8_t> rec = GetTransGraphGroupSettings(66 + n);
    if (!rec.empty()) WriteFileReplacing(file, std::string(rec.begin(), rec.end()));
  }
}

// With alsoFreeSynths false, a synth group stays when its plug-in matches the default file, which
// avoids unloading it just to load it again. The editor is closed before any group goes because it
// may belong to one of them.
void TPluginHost::FreeAndNilTGGAry(bool alsoFreeSynths) {
  TPluginHostView* v = View();
  if (v) v->CloseEditor();
  for (int g = 1; g <= kGroupCount; ++g) {
    if (!alsoFreeSynths && IsSynthGroup(g) && (LoadedSynthIsSameAsDefault(g - 67) & 4)) continue;
    FreeGroup(g);
  }
  if (v) {
    v->GroupListChanged();
    v->UpdatePanel();
    v->OpenEditor();
  }
}

void TPluginHost::ResetTGGAryToDefault() {
  FreeAndNilTGGAry(false);
  // Default names, except for the synth groups that keep their default synth
  // (the only groups left).
  InitTrackNames(false);
  // Has to precede LoadPluginDefaults, since a group whose count is still 0 would refuse its
  // default synth.
  for (int g = 1; g <= kGroupCount; ++g) TrackInputNumChansAry[g - 1] = g <= 48 ? 1 : 2;
  for (int t = 0; t < 48; ++t) {
    TrackTrimDBAry[t] = 0;
    TrackTrimGainAry[t] = 1.0;
  }
  if (TPluginHostView* v = View()) {
    v->GroupListChanged();
    v->SelectGroup(49);
  }
  LoadPluginDefaults();
}

bool TPluginHost::PossiblyLoadKestrel() {
  if (!IsKestrelInstalled()) return false;
  std::vector<uint8_t> rec(kTggRecordMinSize, 0);
  PutInt32(rec, 0, kTggRecordMinSize);
  PutInt32(rec, 4, 1);
  // 81 is the 0-based number of group 82, and the 4 at offset 12 is the type code of a synth
  // group.
  PutInt32(rec, 8, 81);
  PutInt32(rec, 12, 4);
  const std::string clsid = kKestrelClsid, name = "KestrelWT";
  rec[kTggClsidOffset] = static_cast<uint8_t>(clsid.size());
  std::memcpy(rec.data() + kTggClsidOffset + 1, clsid.data(), clsid.size());
  rec[kTggNameOffset] = static_cast<uint8_t>(name.size());
  std::memcpy(rec.data() + kTggNameOffset + 1, name.data(), name.size());
  SetTransGraphGroupSettings(rec.data(), rec.size(), false, 82);
  return true;
}

// Mode 0 leaves out all synths, mode 1 those that have a default file, whatever is loaded now, and
// any other mode includes them all. The block holds a header, one channel byte per group, one
// entry per group, 36 zero bytes and 48 track trims.
std::vector<uint8_t> TPluginHost::GetAllTGGSettings(int mode) {
  if (TransformGraphVars.DirectShowAvailable != 1) return {};
  std::vector<std::vector<uint8_t>> recs(kGroupCount + 1);
  size_t total = kAllTggEmptySize;
  for (int g = 1; g <= kGroupCount; ++g) {
    if (IsSynthGroup(g)) {
      if (mode == 0) continue;
      if (mode == 1 && (LoadedSynthIsSameAsDefault(g - 67) & 1)) continue;
    }
    recs[g] = GetTransGraphGroupSettings(g);
    if (recs[g].empty()) continue;
    PutInt32(recs[g], 12, TypeCode(g));
    // The empty size already counts 4 bytes for each group, the zero that marks a missing entry. A
    // record takes the place of that zero, so one of 500 bytes adds 496.
    total += recs[g].size() - 4;
  }
  std::vector<uint8_t> b(total, 0);
  PutInt32(b, 0, static_cast<int32_t>(total));
  PutInt32(b, 4, 1);
  // 48 and 50 are the 0-based places of the first aux group, 49, and the first output group, 51.
  // SetAllTGGSettings uses them to find its way through a block with a different layout.
  PutInt32(b, 8, 48);
  PutInt32(b, 12, 50);
  PutInt32(b, 16, kGroupCount);
  for (int g = 1; g <= kGroupCount; ++g) b[20 + g - 1] = static_cast<uint8_t>(TrackInputNumChansAry[g - 1]);
  size_t at = kAllTggSettingsOffset;
  for (int g = 1; g <= kGroupCount; ++g) {
    if (recs[g].empty()) {
      at += 4;
      continue;
    }
    std::memcpy(b.data() + at, recs[g].data(), recs[g].size());
    at += recs[g].size();
  }
  at += 36;
  for (int t = 0; t < 48; ++t, at += 4) PutInt32(b, at, TrackTrimDBAry[t]);
  return b;
}

// Everything up to the layout check is tested before the reset, so a refused block leaves the
// current groups as they are. The reset then gives groups that the block does not fill their
// default state.
void TPluginHost::SetAllTGGSettings(const uint8_t* p, size_t numBytes) {
  if (TransformGraphVars.DirectShowAvailable != 1 || !p || numBytes < static_cast<size_t>(kAllTggMinSize)) return;
  const int32_t total = GetInt32(p);
  if (total < kAllTggMinSize || GetInt32(p + 4) > 1) return;
  // The block's own size never reaches past the bytes present.
  const size_t end = std::min(numBytes, static_cast<size_t>(total));
  const int32_t firstAux = GetInt32(p + 8), firstMaster = GetInt32(p + 12);
  // Checked one by one so that no sum can overflow: 48 <= aux, aux + 2 <= master <= 240.
  if (firstAux < 48 || firstAux > 238 || firstMaster < firstAux + 2 || firstMaster > 240) return;
  ResetTGGAryToDefault();
  // Counts are capped at 2 and set before the entries are read, because they decide each group's
  // format and whether its record is accepted at all.
  for (int g = 1; g <= 48; ++g) TrackInputNumChansAry[g - 1] = static_cast<int>(std::min<uint8_t>(p[20 + g - 1], 2));
  for (int g = 49; g <= 50; ++g) TrackInputNumChansAry[g - 1] = 2;
  for (int g = 51; g <= 66; ++g) TrackInputNumChansAry[g - 1] = static_cast<int>(std::min<uint8_t>(p[20 + firstMaster + (g - 51)], 2));
  for (int g = 67; g <= 88; ++g) TrackInputNumChansAry[g - 1] = 2;
  TrackInputNumChansAry[88] = static_cast<int>(std::min<uint8_t>(p[108], 2));
  size_t at = kAllTggSettingsOffset;
  // Steps over one entry; false when it does not fit whole in the block.
  auto entry = [&](int group, bool apply) -> bool {
    if (at + 4 > end) return false;
    const int32_t size = GetInt32(p + at);
    if (size == 0) {
      at += 4;
      return true;
    }
    if (size < kTggRecordMinSize || static_cast<size_t>(size) > end - at) return false;
    if (apply && group >= 1) SetTransGraphGroupSettings(p + at, static_cast<size_t>(size), true, group);
    at += static_cast<size_t>(size);
    return true;
  };
  bool ok = true;
  for (int g = 1; g <= 48 && ok; ++g) ok = entry(g, true);
  // Steps over entries that have no group here. With a first aux of 64 and a first output of 80,
  // 16 entries are skipped before the aux groups and 80 - 64 - 2 = 14 after them.
  for (int i = 0; i < firstAux - 48 && ok; ++i) ok = entry(0, false);
  for (int g = 49; g <= 50 && ok; ++g) ok = entry(g, true);
  for (int i = 0; i < firstMaster - firstAux - 2 && ok; ++i) ok = entry(0, false);
  for (int g = 51; g <= 82 && ok; ++g) {
    // Mirrors mode 1 of GetAllTGGSettings: a synth with a default file keeps what the reset
    // loaded, and its entry is only stepped over.
    const bool keepDefault = IsSynthGroup(g) && (LoadedSynthIsSameAsDefault(g - 67) & 1);
    ok = entry(g, !keepDefault);
  }
  for (int g = 83; g <= 89 && ok; ++g) ok = entry(g, true);
  // Groups read before the misfit stay loaded; the later ones and the trims keep their defaults,
  // as their place in the block is no longer known.
  if (!ok) return;
  at += 36;
  // The 48 trims take 192 bytes and are read only when more than that remains; otherwise they stay
  // at 0 dB. SetTrackTrimDB ignores values beyond 24 dB either way.
  if (at <= end && end - at > 192)
    for (int t = 1; t <= 48; ++t, at += 4) SetTrackTrimDB(t, GetInt32(p + at));
}

// ---------------------------------------------------------------------------
// The program's host

void CreatePluginHost(int plugEnumMode) {
  PlugEnumMode = plugEnumMode;
  if (DXPluginHostForm) return;
  TransformGraphVars.DirectShowAvailable = Lv2WorldAvailable() ? 1 : 0;
  // A plug-in whose load killed the last run is excluded before anything loads.
  if (TransformGraphVars.DirectShowAvailable == 1) PluginListVars.PluginExcludedAtStart = ExcludePluginLeftInLoadMarker();
  DXPluginHostForm = new TPluginHost();
  DXPluginHostForm->LoadPluginDefaults();
}

void DestroyPluginHost() {
  TPluginHost* h = DXPluginHostForm;
  // The second test stops a repeated call, which a message handled in the waits below could cause.
  if (!h || h->InProcessOfDestroying) return;
  // The window first stops its idle passes and hides, then what it posted is
  // handled before the host goes.
  if (TPluginHostView* v = PluginHostView; v && std::this_thread::get_id() == h->MainThreadId()) v->HostClosing();
  // From here on View() is null and the free functions report no plug-ins, so messages handled
  // during the wait no longer get at groups that are about to go.
  h->InProcessOfDestroying = true;
  for (int i = 0; i < 5; ++i) WaitProcessingMessages(10);
  ProcessAllMessages();
  // Cleared before the delete, so nothing that runs during the destruction finds the host through
  // the global.
  DXPluginHostForm = nullptr;
  delete h;
  FreePlugList();
  for (int i = 0; i < 5; ++i) WaitProcessingMessages(10);
  ProcessAllMessages();
}

int TrackPluginCount(int group) {
  TPluginHost* h = DXPluginHostForm;
  if (!h || h->InProcessOfDestroying) return 0;
  return h->GetTrackNumPlugins(group);
}

// Free means no plug-in of any kind in the port's group, and a missing group counts as free.
// Without a host no port is free.
bool IsSoftSynthPortFree(int port) {
  return port >= 17 && port <= 32 && DXPluginHostForm && !DXPluginHostForm->InProcessOfDestroying &&
         TrackPluginCount(port + 50) == 0;
}

// Looks at ports 17-31 only; port 32, whose group 82 PossiblyLoadKestrel fills, is not offered.
// Returns 0 when all are taken.
int FirstFreeSoftSynthPort() {
  for (int port = 17; port <= 31; ++port)
    if (IsSoftSynthPortFree(port)) return port;
  return 0;
}

void GetTrackPluginNames(std::string names[4], int group) {
  // Falls back to the English word when the message catalogue has no text, so an empty slot still
  // shows something.
  const std::string none = PS(15026).empty() ? "None" : PS(15026);
  for (int s = 0; s < 4; ++s) names[s] = none;
  TPluginHost* h = DXPluginHostForm;
  if (h && !h->InProcessOfDestroying && group >= 1 && group <= kGroupCount) h->GetTrackPluginNames(names, group);
}

// The named synth is a Windows COM class: no such server library exists here.
bool IsKestrelInstalled() { return false; }
// The sampler that plays the "ORRERY" instrument presets is samplv1; one the
// plug-in scan excluded does not count.
bool FindOrrerySynthDll(std::string& path) {
  path.clear();
  TLv2PluginInfo info;
  if (!FindLv2Plugin(kOrrerySamplerUri, info) || !info.Instrument || IsPluginExcluded(kOrrerySamplerUri)) return false;
  path = info.Library;
  return !path.empty() && ::access(path.c_str(), F_OK) == 0;
}

}  // namespace vx
