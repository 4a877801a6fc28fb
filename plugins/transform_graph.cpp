/*
 * Runs audio and timed MIDI through groups of up to four plug-ins, each slot holding either an LV2
 * instance or a VST library. A group converts the caller's samples to float, passes one buffer
 * through its slots in order and converts the result back. MIDI for an instrument in slot 0 waits
 * in locked ring queues, with times relative to StreamingBaseMS, until the render methods hand
 * over what is due. Plug-ins are rebuilt when the channel count or rate changes, so ids, names,
 * bypass states and presets are also kept in the group's arrays. Streaming must be started before
 * the slots process sound, and is stopped around changes to them.
 */
#include "plugins/transform_graph.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include <unistd.h>

#include "audio/dsp/sample_conversion.h"
#include "core/message_catalogue.h"
#include "platform/plugins/lv2_host.h"
#include "platform/plugins/vst_host.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_list.h"
#include "plugins/vst_files.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TTransformGraphVars TransformGraphVars;
namespace {

// Written once by the audio path before the flag is set; read after it.
char g_faultName[256];

std::string NoneName() {
  const std::string s = PS(15026);
  return s.empty() ? "None" : s;
}

int BytesPerSample(int type) { return type == 1 ? 2 : type == 2 ? 3 : 4; }

// An exponent with all bits set means infinity or NaN. Only the sample at p is tested, so callers
// pass the start of the output.
bool FirstSampleInvalid(const float* p) {
  uint32_t bits;
  std::memcpy(&bits, p, 4);
  return (bits & 0x7F800000u) == 0x7F800000u;
}

}  // namespace

// The acquire load pairs with the release store made after the name is written, so a reader that
// sees the flag also sees the whole name.
std::string PluginFaultName() { return TransformGraphVars.PluginFaultFlag.load(std::memory_order_acquire) ? g_faultName : ""; }
void ClearPluginFault() { TransformGraphVars.PluginFaultFlag.store(false, std::memory_order_release); }

void SynthPanGains(double g, double pan, double& left, double& right) {
  // Pan lowers only the opposite side and never raises one: g 0.8 with pan 0.25 gives left 0.6 and
  // right 0.8, and pan -1 silences the right.
  left = right = g;
  if (pan > 0) left = (1.0 - pan) * g;
  else if (pan < 0) right = (1.0 + pan) * g;
}

// ---------------------------------------------------------------------------
// Slot

TTransGraph::TTransGraph(const std::string& aPlugCLSIDStr, const std::string& aPlugNameStr, int channels,
                         int sampleRate, bool isSoftsynth)
    : Channels(channels == 1 ? 1 : 2) {
  // A constructor that returns early leaves a slot without a plug-in; the group tests HasPlugin
  // afterwards and drops such a slot.
  if (aPlugCLSIDStr.empty() || TransformGraphVars.DirectShowAvailable != 1) return;
  // An excluded plug-in (it crashed, hung or failed before) never runs; a
  // marker names the plug-in while its code starts, so a crash here excludes
  // it at the next start.
  if (IsPluginExcluded(aPlugCLSIDStr)) return;
  // The name alone picks the host, and both outcomes return, so a VST library that fails to open
  // is never tried as an LV2 plug-in.
  if (IsVstPluginName(aPlugCLSIDStr)) {
    if (OpenVst(aPlugCLSIDStr, sampleRate, isSoftsynth)) {
      DXiPlugFilt = isSoftsynth;
      CurCLSIDStr = aPlugCLSIDStr;
      PlugNameStr = aPlugNameStr.empty() ? VstFilt->GetEffectName() : aPlugNameStr;
      VSTOKToIdle = true;
      OKToTransform = true;
    }
    return;
  }
  std::string why;
  WritePluginLoadMarker(aPlugCLSIDStr);
  std::unique_ptr<TLv2Instance> inst = TLv2Instance::Create(aPlugCLSIDStr, sampleRate, why);
  ClearPluginLoadMarker();
  if (!inst) return;
  // A rejected instance is still owned by inst and is destroyed on return; info refers into the
  // instance, which lives on in PlugFilt after the move.
  const TLv2PluginInfo& info = inst->Info();
  // A synth slot needs a MIDI input; an effect slot an audio input.
  if (isSoftsynth ? !info.MidiInput : info.AudioInputs == 0) return;
  inst->SetFormat(Channels);
  PlugFilt = std::move(inst);
  DXiPlugFilt = isSoftsynth;
  CurCLSIDStr = aPlugCLSIDStr;
  PlugNameStr = aPlugNameStr.empty() ? info.Name : aPlugNameStr;
  OKToTransform = true;
}

TTransGraph::~TTransGraph() {
  // Streaming has to stop while OKToTransform is still true, because StopStreaming does nothing
  // without it.
  StopStreaming();
  VSTOKToIdle = false;
  OKToTransform = false;
  if (VstFilt) {
    VstEventCount = 0;
    if (!VstFilt->DLLFileName.empty()) {
      // The editor and the effect are closed before UnLoad, since closing them still runs code
      // from the library.
      VstFilt->EditClose();
      VstFilt->Close();
      VstFilt->UnLoad();
      VstFilt->DLLFileName.clear();
    }
  }
}

bool IsVstPluginName(const std::string& clsidOrPath) { return !clsidOrPath.empty() && clsidOrPath[0] == '/'; }

namespace {
TPlugList* g_transGraphPlugList = nullptr;
// A saved slot names a VST plug-in by kind, its library by the list name.
const char* const kVstIdentity = "VST";
// The two words keep effects and instruments apart: GetTransGraphGroupSettings writes them in
// place of a path, and SetTransGraphGroupSettings looks in the plug-in lists for the matching
// kind.
const char* const kVstiIdentity = "VSTi";
}  // namespace

void SetTransGraphPlugList(TPlugList* list) { g_transGraphPlugList = list; }

namespace {
// The VST host of the slots: made once (on the main thread, when the first
// VST loads), large enough that its plug-in list never moves while the audio
// path's callbacks read it.
std::atomic<TVstHost*> g_slotVstHost{nullptr};
TVstHost& SlotVstHost() {
  static TVstHost* host = [] {
    auto* h = new TVstHost();
    // With 89 groups of four slots and 8 spare places this reserves 364 entries. Growing past that
    // would move the list.
    h->PlugIns.reserve(kGroupCount * 4 + 8);
    // The standard VST folder, answered to plug-ins that ask for the host's.
    h->PlugInDir = "/usr/lib/vst";
    g_slotVstHost.store(h, std::memory_order_release);
    return h;
  }();
  return *host;
}
}  // namespace

// Gives null until the first VST slot is opened, so a caller can ask without creating the host.
// The acquire load makes the fields set before the store visible.
TVstHost* SlotVstHostIfMade() { return g_slotVstHost.load(std::memory_order_acquire); }

bool TTransGraph::OpenVst(const std::string& path, int sampleRate, bool isSoftsynth) {
  TVstHost& host = SlotVstHost();
  // The rate and block size are set before Open because a plug-in may ask the host for them while
  // it starts. The host is shared, so these values apply to all VST slots.
  host.SampleRate = static_cast<float>(sampleRate > 0 ? sampleRate : 44100);
  host.TimeInfo.sampleRate = host.SampleRate;
  host.BlockSize = kSlotFrames;
  auto p = std::make_unique<TVstPlugIn>(&host);
  p->DLLFileName = path;
  WritePluginLoadMarker(path);
  try {
    p->Open();
  } catch (const TVstError&) {
    ClearPluginLoadMarker();
    return false;
  }
  ClearPluginLoadMarker();
  if (isSoftsynth) {
    // 2,048 MIDI event blocks and the pointer block that lists them.
    VstEventBlocks.assign(kMfxFifoSize, VstMidiEvent{});
    for (VstMidiEvent& e : VstEventBlocks) {
      e.type = 1;
      e.byteSize = 24;
    }
    // The words follow the layout of VstEvents: the count, a reserved word, then the event
    // pointers. The pointers lead into VstEventBlocks, so that vector must not be resized after
    // this.
    FVSTEvents.assign(2 + kMfxFifoSize, 0);
    for (int i = 0; i < kMfxFifoSize; ++i) FVSTEvents[2 + static_cast<size_t>(i)] = reinterpret_cast<uintptr_t>(&VstEventBlocks[static_cast<size_t>(i)]);
    VstEventCount = 0;
  }
  VSTNumInputs = std::max(0, p->numInputs);
  VSTNumOutputs = std::max(0, p->numOutputs);
  // There are at least two buffers each way even for a mono plug-in or one without inputs, so
  // TransformVst can take buffers 0 and 1 without a test.
  VSTBufIn.assign(static_cast<size_t>(std::max(2, VSTNumInputs)), std::vector<float>(kSlotFrames, 0.0f));
  VSTBufOut.assign(static_cast<size_t>(std::max(2, VSTNumOutputs)), std::vector<float>(kSlotFrames, 0.0f));
  // The pointers are taken once the buffers have their final size; resizing one later would leave
  // the plug-in writing to freed memory.
  for (auto& b : VSTBufIn) VstInPtrs.push_back(b.data());
  for (auto& b : VSTBufOut) VstOutPtrs.push_back(b.data());
  p->SetSampleRate(host.SampleRate);
  vpp.assign(static_cast<size_t>(VSTNumOutputs), VstPinProperties{});
  for (int j = 0; j < VSTNumOutputs; ++j) p->GetOutputProperties(j, vpp[static_cast<size_t>(j)]);
  VSTCanReplacing = (p->Flags & effFlagsCanReplacing) != 0;
  // How the chain's channels meet the plug-in's inputs and outputs.
  const int c = Channels;
  // With equal counts no flag is set. A stereo chain into one input is mixed down, and a mono
  // chain into two or more inputs is doubled onto the first two. A stereo chain into more than two
  // inputs needs no flag, as the plain split fills the first two.
  if (VSTNumInputs != c) {
    if (VSTNumInputs == 1) VSTInDoStereoToMono = true;
    else if (VSTNumInputs == 2) VSTInDoMonoToStereo = true;
    else if (VSTNumInputs > 2 && c == 1) VSTInDoMonoToStereo = true;
  }
  // More than two outputs set no flag either; TransformVst mixes them down itself.
  if (VSTNumOutputs != c) {
    if (VSTNumOutputs == 1) VSTOutDoMonoToStereo = true;
    else if (VSTNumOutputs == 2) VSTOutDoStereoToMono = true;
  }
  VstFilt = std::move(p);
  return true;
}

void TTransGraph::AddVstEvent(uint32_t dwData) {
  // Only an instrument slot has FVSTEvents, so an effect ignores the message. At most kMfxFifoSize
  // - 1 events fit in one block.
  if (FVSTEvents.empty() || VstEventCount >= kMfxFifoSize - 1) return;  // lost
  VstMidiEvent& e = VstEventBlocks[static_cast<size_t>(VstEventCount++)];
  // The first MIDI byte is the lowest one: 0x00643C90 becomes 90 3C 64 00, a note-on for key 60
  // with velocity 100.
  for (int b = 0; b < 4; ++b) e.midiData[b] = static_cast<char>((dwData >> (8 * b)) & 0xFF);
}

int32_t TTransGraph::TransformVst(float* pIn, float* pOut, int32_t& cBytes) {
  if (VSTNumOutputs <= 0) return 0;
  // The shift divides by the size of a frame: by 4 for mono (shift 2) and by 8 for stereo (shift
  // 3), so 1024 stereo bytes are 128 frames. The cap protects the buffers, which hold kSlotFrames
  // samples each.
  const int32_t frames = std::min<int32_t>(cBytes >> (Channels + 1), kSlotFrames);
  const int32_t monoBytes = frames * 4;
  for (auto& b : VSTBufOut) std::fill(b.begin(), b.begin() + frames, 0.0f);
  // The chain's samples into the plug-in's inputs; inputs past the second
  // stay silent.
  float* in0 = VSTBufIn[0].data();
  float* in1 = VSTBufIn[1].data();
  int32_t n = frames * 4 * Channels;
  // An instrument without audio inputs gets nothing from the chain, so the empty branch is
  // intended.
  if (VSTNumInputs == 0) {
  } else if (VSTInDoStereoToMono) {
    StereoFloatToMonoFloat(pIn, in0, n);
  } else if (VSTInDoMonoToStereo) {
    MonoFloatToSplitStereoFloat(pIn, in0, in1, n);
  } else if (VSTNumInputs == 1 || Channels == 1) {
    std::memcpy(in0, pIn, static_cast<size_t>(monoBytes));
  } else {
    InterleavedStereoFloatToSplitStereoFloat(pIn, in0, in1, n);
  }
  if (VstEventCount > 0) {
    // Only the count changes from block to block; the pointers set in OpenVst stay valid and list
    // the blocks in the order they were filled.
    FVSTEvents[0] = static_cast<uintptr_t>(VstEventCount);
    FVSTEvents[1] = 0;
    VstFilt->ProcessEvents(reinterpret_cast<VstEvents*>(FVSTEvents.data()));
  }
  {
    // A plug-in without the replacing process adds into the cleared outputs.
    TPluginFpGuard fp;
    VstFilt->processAudio(VstInPtrs.data(), VstOutPtrs.data(), frames);
  }
  // Invalid output (infinity or NaN first) bypasses the slot, silences its
  // output and names the first faulting plug-in since program start.
  if (FirstSampleInvalid(VSTBufOut[0].data())) {
    Bypassed = true;
    for (auto& b : VSTBufOut) std::fill(b.begin(), b.begin() + frames, 0.0f);
    if (!TransformGraphVars.PluginFaultFlag.load(std::memory_order_acquire)) {
      std::snprintf(g_faultName, sizeof g_faultName, "%s", PlugNameStr.c_str());
      TransformGraphVars.PluginFaultFlag.store(true, std::memory_order_release);
      OKToTransform = false;
    }
  }
  // The events have been handed over, so the next block must start with none or the notes would be
  // played twice.
  VstEventCount = 0;
  // The plug-in's outputs back into the chain's channels.
  const float* out0 = VSTBufOut[0].data();
  const float* out1 = VSTBufOut[1].data();
  // cBytes starts again as the size of one channel. A mono chain leaves it so; for a stereo chain
  // it has to end as the size of both channels, because the next slot in RunSlots reads it as its
  // input size.
  cBytes = monoBytes;
  n = monoBytes;
  if (VSTNumOutputs <= 2) {
    if (VSTOutDoStereoToMono) SplitStereoFloatToMonoFloat(out0, out1, pOut, n);
    else if (VSTOutDoMonoToStereo) MonoFloatToStereoFloat(out0, pOut, cBytes);
    else if (Channels == 1) std::memcpy(pOut, out0, static_cast<size_t>(monoBytes));
    else SplitStereoFloatToInterleavedStereoFloat(out0, out1, pOut, cBytes);
    return 0;
  }
  if (Channels == 1) {
    // A mono chain gets the sum of all outputs, each at full gain.
    std::memcpy(pOut, out0, static_cast<size_t>(monoBytes));
    for (int j = 1; j < VSTNumOutputs; ++j) MixMonoFloatBuf(VSTBufOut[static_cast<size_t>(j)].data(), pOut, monoBytes, 1.0);
    return 0;
  }
  SplitStereoFloatToInterleavedStereoFloat(out0, out1, pOut, n);
  // Outputs 0 and 1 are already the stereo pair. A further output whose pins are mono (arrangement
  // 0) goes to both sides at half gain; otherwise even numbers go left and odd ones right, so
  // outputs 4 and 5 add to left and right.
  for (int j = 2; j < VSTNumOutputs; ++j) {
    const float* o = VSTBufOut[static_cast<size_t>(j)].data();
    if (vpp[static_cast<size_t>(j)].arrangementType == 0) MixMonoFloatToStereoFloatBuf(o, pOut, monoBytes, 0.5, 0.5);
    else if (j % 2 == 0) MixMonoFloatToStereoFloatBuf(o, pOut, monoBytes, 1.0, 0.0);
    else MixMonoFloatToStereoFloatBuf(o, pOut, monoBytes, 0.0, 1.0);
  }
  cBytes = frames * 8;
  return 0;
}

void TTransGraph::StartStreaming(int64_t newSampleFrameLoc) {
  if (!HasPlugin() || CurrentlyStreaming || !OKToTransform) return;
  // The time is reset before activation, and only an instrument is then told its place in the
  // song. A VST slot that is not open and active returns without setting CurrentlyStreaming, so
  // Transform keeps skipping it.
  if (PlugFilt) {
    PlugFilt->ResetTime(newSampleFrameLoc);
    PlugFilt->Activate();
    if (DXiPlugFilt) TellSynthWhereStreamingStarts(newSampleFrameLoc);
  } else if (!VstFilt->DLLFileName.empty() && VstFilt->Active()) {
    // The answers do not matter: asking lets the plug-in get ready for the
    // transport it will be told.
    VstFilt->CanDo("sendVstTimeInfo");
    VstFilt->CanDo("receiveVstTimeInfo");
  } else {
    return;
  }
  CurrentlyStreaming = true;
}

void TTransGraph::TellSynthWhereStreamingStarts(int64_t sampleFrame) {
  // An instrument hears the host site's fixed context (one tick a
  // millisecond, its tempo and meter), placed at the start time in ms.
  const double rate = PlugFilt->SampleRate() > 0 ? PlugFilt->SampleRate() : 44100.0;
  // The frame becomes milliseconds and then ticks: frame 88200 at 44100 Hz is 2000 ms.
  const int32_t ticks = MfxHostSite.MsecsToTicks(SCTruncToInteger(double(sampleFrame) / rate * 1000.0));
  int32_t measure = 0, beat = 1, tick = 0, tempoTick = 0, bpm100 = 0, meterMeasure = 0, top = 4, bottom = 2;
  MfxHostSite.TicksToMBT(ticks, &measure, &beat, &tick);
  MfxHostSite.GetTempoAt(0, &tempoTick, &bpm100);
  MfxHostSite.GetMeterAt(0, &meterMeasure, &top, &bottom);
  TLv2Instance::TTimePosition pos;
  pos.Frame = sampleFrame;
  pos.Speed = 1;
  pos.Bar = measure;
  // The beat counts from 1 in TicksToMBT but from 0 here, with the ticks as its fraction: beat 3
  // and half a quarter note's ticks give 2.5.
  pos.BarBeat = static_cast<float>((beat - 1) + double(tick) / MfxHostSite.GetTicksPerQuarterNote());
  // The meter's lower number is a power of two, so 2 means quarter notes (1 << 2 = 4). The clamp
  // limits the unit to between 1 and 64.
  pos.BeatUnit = 1 << std::clamp(bottom, 0, 6);
  pos.BeatsPerBar = static_cast<float>(top);
  // The tempo arrives in hundredths, so 12000 is 120 beats a minute.
  pos.BeatsPerMinute = static_cast<float>(bpm100 / 100.0);
  PlugFilt->SetTimePosition(pos);
}

void TTransGraph::StopStreaming() {
  if (!HasPlugin() || !CurrentlyStreaming || !OKToTransform) return;
  // Only the flag falls here. The LV2 instance is not deactivated, and StartStreaming sets its
  // time again before the next run.
  CurrentlyStreaming = false;
}

int32_t TTransGraph::Transform(float* pIn, float* pOut, int32_t& cBytes) {
  // A skipped slot leaves the samples and cBytes untouched. As RunSlots passes the same buffer for
  // input and output, the sound goes on to the next slot unchanged.
  if (Bypassed || !HasPlugin() || !CurrentlyStreaming || !OKToTransform) return 0;
  AddTinyDCToFloatBuf(pIn, cBytes);
  if (VstFilt) return TransformVst(pIn, pOut, cBytes);
  // The plug-in is given room for kSlotFrames frames, so callers have to cut longer blocks into
  // pieces first, as the group's Transform does.
  PlugFilt->SetOutputBuffer(pOut, kSlotFrames * 4 * Channels);
  if (DXiPlugFilt && !MfxDataQueue.IsEmpty()) {
    int32_t n = 0;
    MfxDataQueue.GetCount(&n);
    for (int32_t i = 0; i < n; ++i) {
      TMfxData d;
      if (MfxDataQueue.GetAt(i, &d) == S_OK_) PlugFilt->AddMidi(d.m_dwData);
    }
  }
  PlugFilt->Deliver(pIn, cBytes);
  // The queue is emptied only after Deliver and before the readiness test, so a failed piece does
  // not repeat its MIDI in the next one.
  if (DXiPlugFilt) MfxDataQueue.Reset();
  if (!PlugFilt->IsDataReady()) return E_FAIL_;
  return CheckOutput(pOut, cBytes);
}

int32_t TTransGraph::CheckOutput(float* pOut, int32_t cBytes) {
  // Invalid output (infinity or NaN first) bypasses the slot and names the
  // first faulting plug-in since program start.
  if (cBytes >= 4 && FirstSampleInvalid(pOut)) {
    Bypassed = true;
    std::memset(pOut, 0, static_cast<size_t>(cBytes));
    if (!TransformGraphVars.PluginFaultFlag.load(std::memory_order_acquire)) {
      std::snprintf(g_faultName, sizeof g_faultName, "%s", PlugNameStr.c_str());
      TransformGraphVars.PluginFaultFlag.store(true, std::memory_order_release);
      OKToTransform = false;
    }
  }
  return 0;
}

void TTransGraph::SetPreset(const TDXPresetData& preset) {
  CurPreset.clear();
  if (preset.empty() || !HasPlugin()) return;
  // The bytes are remembered before they are applied, so CurPreset holds them even if the plug-in
  // is inactive or refuses them.
  CurPreset = preset;
  if (VstFilt) {
    // A VST slot keeps its state as a program file's bytes.
    if (VstFilt->DLLFileName.empty() || !VstFilt->Active()) return;
    TVstPlugInTarget t(*VstFilt);
    // The state is loaded into the current program, so program 0 is selected first. If loading
    // throws, the name is not set to "(Edited)".
    VstFilt->SetProgram(0);
    try {
      vx::LoadPreset(t, CurPreset.data(), CurPreset.size());
    } catch (const TVstError&) {
      return;
    }
    VstFilt->SetProgramName("(Edited)");
    return;
  }
  PlugFilt->RestoreState(CurPreset.data(), CurPreset.size());
}

void TTransGraph::SavePreset(const std::string& presetName) {
  // Named presets are stored under CurCLSIDStr for LV2 slots only; a VST slot leaves here, as it
  // also does in LoadPreset and DeletePreset.
  if (!HasPlugin() || VstFilt) return;
  TDXPresetData state;
  GetPreset(state);
  if (!state.empty()) SaveRegistryPreset(CurCLSIDStr, presetName, state);
}

void TTransGraph::LoadPreset(const std::string& presetName) {
  CurPreset.clear();
  if (!HasPlugin() || VstFilt) return;
  TDXPresetData state;
  // A missing or empty preset leaves the plug-in as it is.
  if (LoadRegistryPreset(CurCLSIDStr, presetName, state) && !state.empty()) SetPreset(state);
}

void TTransGraph::DeletePreset(const std::string& presetName) {
  if (!HasPlugin() || VstFilt) return;
  DeleteRegistryPreset(CurCLSIDStr, presetName);
}

void TTransGraph::GetPreset(TDXPresetData& out) {
  out.clear();
  // The state is asked from the plug-in each time, not taken from the earlier CurPreset, so edits
  // made in its own window are included. If the plug-in cannot give one, out stays empty.
  CurPreset.clear();
  if (VstFilt) {
    if (VstFilt->DLLFileName.empty() || !VstFilt->Active()) return;
    TVstPlugInTarget t(*VstFilt);
    CurPreset = vx::SavePreset(t);
    out = CurPreset;
    return;
  }
  if (!PlugFilt) return;
  if (PlugFilt->SaveState(CurPreset)) out = CurPreset;
}

// ---------------------------------------------------------------------------
// Group

TTransGraphGroup::TTransGraphGroup(int newTrackNumber, bool bUseSynthOnSlot0)
    : TrackNumber(newTrackNumber), UseSynthOnSlot0(bUseSynthOnSlot0) {
  for (auto& n : PlugNameStr) n = NoneName();
  // Only a group made for a synth gets queues. In other groups HasQueues stays false, and Enter
  // refuses every message.
  if (UseSynthOnSlot0) {
    MfxData.Data.assign(kMfxFifoSize, TMfxData{0, 0});
    MfxThru.Data.assign(kMfxFifoSize, TMfxData{0, 0});
    HasQueues = true;
  }
}

TTransGraphGroup::~TTransGraphGroup() {
  StopStreaming();
  for (auto& s : TransGraphAry) s.reset();
}

void TTransGraphGroup::CountNumPlugsInTGG() {
  int n = 0;
  for (auto& s : TransGraphAry)
    if (s) ++n;
  NumPlugsInTGG = n;
  SynthInSlot0.store(TransGraphAry[0] && TransGraphAry[0]->IsSoftSynth(), std::memory_order_release);
}

void TTransGraphGroup::SetInOutFormats(int inSampleType, int inNumChans, int outSampleType, int outNumChans,
                                       int sampleRate) {
  if (TransformGraphVars.DirectShowAvailable != 1) return;
  const bool was = CurrentlyStreaming;
  // This must come before InputSampleType changes, since StopStreaming returns at once when the
  // type is 0. The old state is read into was first because stopping clears it.
  StopStreaming();
  const int chans = inNumChans == 1 ? 1 : 2;
  const int rate = sampleRate > 0 ? sampleRate : 44100;
  // The slots run at the group's channel count and rate; the sample types are
  // converted by the group. A slot's instance (and the plug-in's own window
  // on it) is only rebuilt when what it runs at changes.
  const bool slotsKeep = InputSampleType != 0 && inSampleType != 0 && chans == InputNumChans &&
                         rate == PlugInOutSampleRate;
  // slotsKeep compares with the old values, so it has to be worked out before these lines
  // overwrite them. A change from 16-bit to float at the same channels and rate keeps the plug-ins
  // running as they are.
  InputSampleType = inSampleType;
  InputNumChans = chans;
  OutputSampleType = outSampleType;
  OutputNumChans = outNumChans == 1 ? 1 : 2;
  PlugInOutSampleRate = rate;
  MsPerPlugInOutSampleRate = 1000.0 / PlugInOutSampleRate;
  if (slotsKeep) {
    if (was) StartStreaming(StreamingBaseMS, NextBufSampleFrameLoc, true);
    return;
  }
  // Zapping stores each plug-in's state in PresetAry, and the rebuild gives it back to the new
  // instances. With input type 0 the group stays without slots but keeps its ids and presets for a
  // later format.
  ZapTransGraphs();
  if (InputSampleType != 0) {
    RebuildTransGraphs();
    if (was) StartStreaming(StreamingBaseMS, NextBufSampleFrameLoc, true);
  }
}

void TTransGraphGroup::ZapTransGraphs() {
  StopStreaming();
  // The flag falls before the slots are destroyed, so that Enter stops taking messages for a synth
  // about to go.
  SynthInSlot0.store(false, std::memory_order_release);
  for (int i = 0; i < 4; ++i) {
    if (!TransGraphAry[i]) continue;
    TransGraphAry[i]->GetPreset(PresetAry[i]);
    TransGraphAry[i].reset();
  }
  NumPlugsInTGG = 0;
}

void TTransGraphGroup::RebuildTransGraphs() {
  if (InputSampleType == 0) return;
  StopStreaming();
  for (int i = 0; i < 4; ++i) {
    if (PlugCLSIDStr[i].empty()) continue;
    auto g = std::make_unique<TTransGraph>(PlugCLSIDStr[i], PlugNameStr[i], InputNumChans, PlugInOutSampleRate,
                                           i == 0 && UseSynthOnSlot0);
    if (g->HasPlugin()) {
      g->Bypassed = BypassedAry[i];
      g->SetPreset(PresetAry[i]);
      TransGraphAry[i] = std::move(g);
    } else {
      // A plug-in that cannot be created empties its slot completely, the saved preset included,
      // so later rebuilds do not try it again.
      PlugCLSIDStr[i].clear();
      PlugNameStr[i] = NoneName();
      BypassedAry[i] = false;
      PresetAry[i].clear();
    }
  }
  CountNumPlugsInTGG();
}

void TTransGraphGroup::ChangePlugInASlot(const std::string& aPlugCLSIDStr, const std::string& aPlugNameStr,
                                         int slotNum) {
  if (TransformGraphVars.DirectShowAvailable != 1 || slotNum < 0 || slotNum > 3) return;
  const bool was = CurrentlyStreaming;
  StopStreaming();
  if (slotNum == 0) SynthInSlot0.store(false, std::memory_order_release);
  TransGraphAry[slotNum].reset();
  PlugCLSIDStr[slotNum] = aPlugCLSIDStr;
  PlugNameStr[slotNum] = aPlugCLSIDStr.empty() ? NoneName() : aPlugNameStr;
  // A new plug-in starts without the old one's bypass state and preset, even if it is the same
  // plug-in chosen again.
  BypassedAry[slotNum] = false;
  PresetAry[slotNum].clear();
  if (!aPlugCLSIDStr.empty()) {
    auto g = std::make_unique<TTransGraph>(aPlugCLSIDStr, aPlugNameStr, InputNumChans, PlugInOutSampleRate,
                                           slotNum == 0 && UseSynthOnSlot0);
    if (g->HasPlugin()) {
      PlugNameStr[slotNum] = g->PlugNameStr;
      TransGraphAry[slotNum] = std::move(g);
    } else {
      PlugCLSIDStr[slotNum].clear();
      PlugNameStr[slotNum] = NoneName();
    }
  }
  if (was) StartStreaming(StreamingBaseMS, NextBufSampleFrameLoc, true);
  CountNumPlugsInTGG();
}

void TTransGraphGroup::SetBypass(int slot, bool value) {
  if (slot < 0 || slot > 3) return;
  // The array keeps the state across rebuilds, while the slot's own field is what Transform reads;
  // both must be set together.
  BypassedAry[slot] = value;
  if (TransGraphAry[slot]) TransGraphAry[slot]->Bypassed = value;
}

void TTransGraphGroup::StartStreaming(int32_t newStreamingBaseMS, int64_t newSampleFrameLoc, bool clearFIFO) {
  if (TransformGraphVars.DirectShowAvailable != 1 || InputSampleType == 0) return;
  // The position and time base are taken over even when the group is already streaming; only the
  // queue handling and the slot starts are skipped then.
  NextBufSampleFrameLoc = newSampleFrameLoc;
  StreamingBaseMS = newStreamingBaseMS;
  if (CurrentlyStreaming) return;
  if (HasQueues) {
    if (clearFIFO) {
      for (TFifo* q : {&MfxData, &MfxThru}) {
        q->Acquire();
        q->Head = q->Tail = 0;
        q->Release();
      }
    } else {
      // Messages queued while stopped are kept but become due at once, and their note-ons are
      // silenced.
      ZeroMfxDataFIFOTimeStamps();
    }
  }
  for (auto& s : TransGraphAry)
    if (s) s->StartStreaming(NextBufSampleFrameLoc);
  CurrentlyStreaming = true;
}

void TTransGraphGroup::StopStreaming() {
  if (!CurrentlyStreaming || TransformGraphVars.DirectShowAvailable != 1 || InputSampleType == 0) return;
  for (auto& s : TransGraphAry)
    if (s) s->StopStreaming();
  CurrentlyStreaming = false;
}

int32_t TTransGraphGroup::RunSlots(float* buf, int32_t& cBytes) {
  int32_t result = 0;
  // Each slot works in place, so its output and its byte count are the next slot's input. The
  // result is that of the last filled slot.
  for (auto& s : TransGraphAry)
    if (s) result = s->Transform(buf, buf, cBytes);
  return result;
}

int32_t TTransGraphGroup::Transform(void* pInOut, int32_t& cBytes, int32_t capacity) {
  if (TransformGraphVars.DirectShowAvailable != 1 || InputSampleType == 0 || cBytes <= 0) return 0;
  const int inBytes = BytesPerSample(InputSampleType);
  if (!CurrentlyStreaming) {
    // A stopped group leaves the samples alone but still counts them, so a later start resumes at
    // the right frame.
    NextBufSampleFrameLoc += cBytes / (InputNumChans * inBytes);
    return 0;
  }
  // The float form in between must fit the caller's buffer.
  const int64_t frames = cBytes / (InputNumChans * inBytes);
  // 100 frames of 16-bit mono with stereo output arrive as 200 bytes but need 100 x 4 x 2 = 800 on
  // the way. Too small a buffer fails before any sample is changed.
  const int64_t widest = frames * 4 * std::max(InputNumChans, OutputNumChans);
  if (widest > capacity) return E_FAIL_;
  // An incomplete frame at the end is dropped. From the conversion on, n has to be the size of the
  // float data, because the pieces below are cut from it.
  int32_t n = cBytes - cBytes % (InputNumChans * inBytes);
  if (InputSampleType == 1) ShortToFloat(pInOut, pInOut, n);
  else if (InputSampleType == 2) TwentyFourBitToFloat(pInOut, pInOut, n);
  auto* f = static_cast<float*>(pInOut);
  int32_t result = 0;
  const int32_t chunkMax = kSlotFrames * 4 * InputNumChans;
  for (int32_t at = 0; at < n;) {
    int32_t chunk = std::min(chunkMax, n - at);
    result = RunSlots(f + at / 4, chunk);
    // The step follows the byte count the slots return, and at least one sample is skipped so the
    // loop ends even if they return 0.
    at += std::max<int32_t>(chunk, 4);
  }
  if (OutputNumChans != InputNumChans) {
    if (OutputNumChans == 1) StereoFloatToMonoFloat(f, f, n);
    else MonoFloatToStereoFloat(f, f, n);
  }
  // n now measures float samples in the output's channels, so this division gives frames again,
  // before the last conversion changes the sample size.
  NextBufSampleFrameLoc += n / (OutputNumChans * 4);
  if (OutputSampleType == 1) FloatToShort(f, f, n);
  else if (OutputSampleType == 2) FloatToTwentyFourBit(f, f, n);
  cBytes = n;
  return result;
}

// ---------------------------------------------------------------------------
// Settings

std::vector<uint8_t> TTransGraphGroup::GetTransGraphGroupSettings() {
  TGroupSettings s;
  for (int i = 0; i < 4; ++i) {
    // The live state is fetched so the record holds current settings; an empty slot drops a preset
    // left from an earlier plug-in.
    if (TransGraphAry[i]) TransGraphAry[i]->GetPreset(PresetAry[i]);
    else PresetAry[i].clear();
    s.PlugCLSIDStr[i] = PlugCLSIDStr[i];
    if (TransGraphAry[i] && TransGraphAry[i]->Vst())
      s.PlugCLSIDStr[i] = TransGraphAry[i]->IsSoftSynth() ? kVstiIdentity : kVstIdentity;
    s.PlugNameStr[i] = PlugNameStr[i];
    s.Bypassed[i] = BypassedAry[i];
    s.Preset[i] = PresetAry[i];
  }
  s.TrackNumber = TrackNumber;
  s.DXiTrimDB = DXiTrimDB;
  s.DXiPanVal = DXiPanVal;
  s.DXiAux1Mul = DXiAux1Mul;
  s.DXiAux2Mul = DXiAux2Mul;
  s.ForcedChan = ForcedChan;
  return BuildGroupSettingsRecord(s);
}

void TTransGraphGroup::SetSynthLevels(double trimDB, double pan, double aux1, double aux2) {
  DXiTrimDB = trimDB;
  DXiPanVal = pan;
  DXiAux1Mul = aux1;
  DXiAux2Mul = aux2;
  // The trim is in decibels and becomes a factor of 10^(dB/20), so -6 dB is about 0.50. The aux
  // levels are already factors and only get the pan.
  SynthPanGains(SCPow(10.0, DXiTrimDB * 0.05), pan, DXiVolLeftMul, DXiVolRightMul);
  SynthPanGains(aux1, pan, DXiAux1LeftMul, DXiAux1RightMul);
  SynthPanGains(aux2, pan, DXiAux2LeftMul, DXiAux2RightMul);
}

void TTransGraphGroup::SetTransGraphGroupSettings(const uint8_t* record, size_t size, bool useTrackNumber) {
  TGroupSettings s;
  if (TransformGraphVars.DirectShowAvailable != 1 || !ParseGroupSettingsRecord(record, size, s)) return;
  const bool was = CurrentlyStreaming;
  StopStreaming();
  // Zapping writes the old plug-ins' states into PresetAry, so it must run before the loop stores
  // the record's presets there.
  ZapTransGraphs();
  for (int i = 0; i < 4; ++i) {
    PlugNameStr[i] = s.PlugNameStr[i];
    // A VST slot gets its library from the plug-in lists by its name; an LV2
    // slot is taken when the plug-in is installed. Anything else (another
    // system's class ids, a library the lists do not hold) empties the slot:
    // a settings record never loads a library the user did not add.
    const std::string& id = s.PlugCLSIDStr[i];
    TLv2PluginInfo info;
    if (id == kVstIdentity || id == kVstiIdentity)
      PlugCLSIDStr[i] = VstPathForListedName(g_transGraphPlugList, s.PlugNameStr[i], id == kVstiIdentity);
    else if (IsVstPluginName(id))
      PlugCLSIDStr[i] = IsListedVstPath(g_transGraphPlugList, id) ? id : std::string();
    else
      PlugCLSIDStr[i] = FindLv2Plugin(id, info) ? id : std::string();
    if (PlugCLSIDStr[i].empty()) PlugNameStr[i] = NoneName();
    BypassedAry[i] = s.Bypassed[i];
    PresetAry[i] = s.Preset[i];
  }
  // A record without levels leaves the present ones in place, whereas a missing or too large
  // ForcedChan becomes 0, which means no forced channel.
  if (s.HasLevels) SetSynthLevels(s.DXiTrimDB, s.DXiPanVal, s.DXiAux1Mul, s.DXiAux2Mul);
  ForcedChan = s.HasForcedChan && s.ForcedChan <= 16 ? s.ForcedChan : 0;
  if (useTrackNumber) TrackNumber = s.TrackNumber;
  RebuildTransGraphs();
  if (was) StartStreaming(StreamingBaseMS, NextBufSampleFrameLoc, true);
}

// ---------------------------------------------------------------------------
// Timed MIDI queues

uint32_t TTransGraphGroup::Enter(TFifo& q, int32_t ms, uint32_t dwMsg, bool sorted) {
  if (!HasQueues || !SlotHoldsSynth()) return 1;
  // Times are stored relative to the streaming base. A message from before the base, or one that
  // comes while stopped, gets 0 and is due at once.
  int32_t t = CurrentlyStreaming ? ms - StreamingBaseMS : 0;
  if (t < 0) t = 0;
  const uint8_t status = dwMsg & 0xFF;
  // Only channel messages carry a channel in their low four bits: with ForcedChan 10, status 0x93
  // becomes 0x99. System messages from 0xF0 up pass unchanged.
  if (ForcedChan >= 1 && ForcedChan <= 16 && status >= 0x80 && status <= 0xEF)
    dwMsg = (dwMsg & ~0x0Fu) | (ForcedChan - 1);
  q.Acquire();
  // One cell always stays free, because Head equal to Tail means an empty queue.
  if (q.Count() >= kMfxFifoSize - 1) {
    q.Release();
    return 1;
  }
  auto wrapDown = [](int i) { return i == 0 ? kMfxFifoSize - 1 : i - 1; };
  auto wrapUp = [](int i) { return i == kMfxFifoSize - 1 ? 0 : i + 1; };
  const TMfxData entry{t, dwMsg};
  // Tail is the oldest entry and Head the next free cell. A message no earlier than the newest
  // goes to the end, so equal times keep their order of arrival.
  if (!sorted || q.Head == q.Tail || t >= q.Data[wrapDown(q.Head)].m_lTime) {
    q.Data[q.Head] = entry;
    q.Head = wrapUp(q.Head);
  } else if (t < q.Data[q.Tail].m_lTime) {
    q.Tail = wrapDown(q.Tail);
    q.Data[q.Tail] = entry;
  } else {
    // Find the last entry whose time is <= t, shift the later ones up.
    int found = wrapDown(wrapDown(q.Head));
    while (found != q.Tail && q.Data[found].m_lTime > t) found = wrapDown(found);
    // The entries after found move up one cell, from the newest down. With times 10, 20, 30, 40
    // and a new 25, found is 20; 40 and 30 move up, and 25 takes the cell after 20.
    int i = q.Head;
    while (i != wrapUp(found)) {
      const int prev = wrapDown(i);
      q.Data[i] = q.Data[prev];
      i = prev;
    }
    q.Data[wrapUp(found)] = entry;
    q.Head = wrapUp(q.Head);
  }
  q.Release();
  return 0;
}

uint32_t TTransGraphGroup::DXiMidiOutShortMsg(int32_t ms, uint32_t dwMsg) { return Enter(MfxData, ms, dwMsg, false); }
uint32_t TTransGraphGroup::DXiMidiOutShortMsgWithSort(int32_t ms, uint32_t dwMsg) {
  return Enter(MfxData, ms, dwMsg, true);
}
uint32_t TTransGraphGroup::DXiMidiThruShortMsg(int32_t ms, uint32_t dwMsg) { return Enter(MfxThru, ms, dwMsg, false); }

int TTransGraphGroup::MfxDataCount() const { return HasQueues ? MfxData.Count() : 0; }
int TTransGraphGroup::MfxThruCount() const { return HasQueues ? MfxThru.Count() : 0; }

// Copies the waiting messages, oldest first, under the lock and leaves the queue as it is.
std::vector<TMfxData> TTransGraphGroup::QueuedMfxData() {
  std::vector<TMfxData> out;
  if (!HasQueues) return out;
  MfxData.Acquire();
  for (int i = MfxData.Tail; i != MfxData.Head; i = (i + 1) % kMfxFifoSize) out.push_back(MfxData.Data[i]);
  MfxData.Release();
  return out;
}

void TTransGraphGroup::ZeroMfxDataFIFOTimeStamps() {
  if (!HasQueues) return;
  MfxData.Acquire();
  for (int i = MfxData.Tail; i != MfxData.Head; i = (i + 1) % kMfxFifoSize) {
    TMfxData& d = MfxData.Data[i];
    d.m_lTime = 0;
    // The mask keeps status and key and clears the velocity: 0x00643C90 becomes 0x00003C90. A
    // note-on with velocity 0 acts as a note-off, so old notes do not sound late.
    if ((d.m_dwData & 0xF0) == 0x90) d.m_dwData &= 0x0000FFFFu;
  }
  MfxData.Release();
}

void TTransGraphGroup::DXiAdjustStreamingBaseMS(int32_t msToIncOrDec) {
  if (!HasQueues) return;
  MfxData.Acquire();
  // The base and the stored times change under one lock, so each message keeps its moment: a base
  // 100 ms later turns 250 into 150. Times that would fall below 0 stay at 0.
  StreamingBaseMS += msToIncOrDec;
  for (int i = MfxData.Tail; i != MfxData.Head; i = (i + 1) % kMfxFifoSize)
    MfxData.Data[i].m_lTime = std::max(0, MfxData.Data[i].m_lTime - msToIncOrDec);
  MfxData.Release();
}

void TTransGraphGroup::Deliver(uint32_t dwMsg) {
  TTransGraph* s = TransGraphAry[0].get();
  if (!s) return;
  // A VST instrument takes it in its next event block, any other synth in
  // its per-piece queue at time 0 (the piece's start); lost when full.
  if (s->Vst()) s->AddVstEvent(dwMsg);
  else s->MfxDataQueue.Add(TMfxData{0, dwMsg});
}

void TTransGraphGroup::ScaleSynthOutput(float* buf, int32_t cBytes) {
  if (DXiVolLeftMul != 1.0 || DXiVolRightMul != 1.0) ScaleStereoFloatBuf(buf, buf, cBytes, DXiVolLeftMul, DXiVolRightMul);
}

bool TTransGraphGroup::StartSynthRender(float* pInOut, int32_t cBytes) {
  if (TransformGraphVars.DirectShowAvailable != 1 || cBytes <= 0) return false;
  // The instrument's sound starts from silence, so a caller that gets false has a silent buffer
  // unless cBytes was not positive.
  std::memset(pInOut, 0, static_cast<size_t>(cBytes));
  if (!TransGraphAry[0]) return false;
  if (!HasQueues || !SlotHoldsSynth()) {
    for (TFifo* q : {&MfxData, &MfxThru})
      if (HasQueues && q->TryAcquire()) {
        // With no synth to play them, waiting messages are thrown away. TryAcquire keeps the audio
        // path from waiting for a writer.
        q->Tail = q->Head;
        q->Release();
      }
    return false;
  }
  return true;
}

int32_t TTransGraphGroup::RenderDXiSynth(float* pInOut, int32_t& cBytes) {
  if (!StartSynthRender(pInOut, cBytes)) return 0;
  int32_t result = 0;
  // The synth path works on stereo float, 8 bytes a frame.
  const int32_t frames = cBytes / 8;
  for (int32_t at = 0; at < frames;) {
    const int32_t piece = std::min<int32_t>(128, frames - at);
    // Pieces of at most 128 frames keep MIDI timing fine: at 44100 Hz one lasts about 2.9 ms,
    // whatever the caller's block size.
    const int32_t endMs = SCTruncToInteger(double(NextBufSampleFrameLoc + piece) * MsPerPlugInOutSampleRate);
    // A bypassed or stopped slot never consumes its events, so leftovers are removed before this
    // piece's messages are added.
    TransGraphAry[0]->ClearVstEvents();
    // Messages due before the piece's end reach the synth at its start;
    // a queue a writer holds gives its messages at the next piece.
    const bool dataOk = MfxData.TryAcquire();
    const bool thruOk = MfxThru.TryAcquire();
    auto due = [&](TFifo& q, bool ok) { return ok && q.Head != q.Tail && q.Data[q.Tail].m_lTime < endMs; };
    while (due(MfxData, dataOk) || due(MfxThru, thruOk)) {
      // The data queue gives all its due messages before the thru queue gives any. The two are not
      // merged by time, as everything lands at the start of the piece.
      TFifo& q = due(MfxData, dataOk) ? MfxData : MfxThru;
      Deliver(q.Data[q.Tail].m_dwData);
      q.Tail = (q.Tail + 1) % kMfxFifoSize;
    }
    if (dataOk) MfxData.Release();
    if (thruOk) MfxThru.Release();
    int32_t bytes = piece * 8;
    // at counts frames and the buffer holds two floats for each, hence at * 2. The position moves
    // on below even when the group is stopped.
    if (CurrentlyStreaming) result = RunSlots(pInOut + at * 2, bytes);
    NextBufSampleFrameLoc += piece;
    at += piece;
  }
  ScaleSynthOutput(pInOut, cBytes);
  return result;
}

int32_t TTransGraphGroup::RenderDXiSynthSimple(float* pInOut, int32_t& cBytes) {
  if (!StartSynthRender(pInOut, cBytes)) return 0;
  const int32_t endMs = SCTruncToInteger(double(NextBufSampleFrameLoc + cBytes / 8) * MsPerPlugInOutSampleRate);
  // The whole block is one piece here, so every message due before its end is heard at its start,
  // and the thru queue goes first.
  TransGraphAry[0]->ClearVstEvents();
  for (TFifo* q : {&MfxThru, &MfxData}) {
    if (!q->TryAcquire()) continue;
    while (q->Head != q->Tail && q->Data[q->Tail].m_lTime < endMs) {
      Deliver(q->Data[q->Tail].m_dwData);
      q->Tail = (q->Tail + 1) % kMfxFifoSize;
    }
    q->Release();
  }
  int32_t result = 0;
  if (CurrentlyStreaming) result = RunSlots(pInOut, cBytes);
  NextBufSampleFrameLoc += cBytes / 8;
  ScaleSynthOutput(pInOut, cBytes);
  return result;
}

}  // namespace vx
