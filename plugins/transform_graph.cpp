#include "plugins/transform_graph.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "audio/dsp/sample_conversion.h"
#include "core/message_catalogue.h"
#include "platform/plugins/lv2_host.h"
#include "platform/plugins/vst_host.h"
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

bool FirstSampleInvalid(const float* p) {
  uint32_t bits;
  std::memcpy(&bits, p, 4);
  return (bits & 0x7F800000u) == 0x7F800000u;
}

}  // namespace

std::string PluginFaultName() { return TransformGraphVars.PluginFaultFlag.load(std::memory_order_acquire) ? g_faultName : ""; }
void ClearPluginFault() { TransformGraphVars.PluginFaultFlag.store(false, std::memory_order_release); }

void SynthPanGains(double g, double pan, double& left, double& right) {
  left = right = g;
  if (pan > 0) left = (1.0 - pan) * g;
  else if (pan < 0) right = (1.0 + pan) * g;
}

// ---------------------------------------------------------------------------
// Slot

TTransGraph::TTransGraph(const std::string& aPlugCLSIDStr, const std::string& aPlugNameStr, int channels,
                         int sampleRate, bool isSoftsynth)
    : Channels(channels == 1 ? 1 : 2) {
  if (aPlugCLSIDStr.empty() || TransformGraphVars.DirectShowAvailable != 1) return;
  // An excluded plug-in (it crashed, hung or failed before) never runs; a
  // marker names the plug-in while its code starts, so a crash here excludes
  // it at the next start.
  if (IsPluginExcluded(aPlugCLSIDStr)) return;
  if (IsVstPluginName(aPlugCLSIDStr)) {
    if (OpenVst(aPlugCLSIDStr, sampleRate, isSoftsynth)) {
      DXiPlugFilt = isSoftsynth;
      CurCLSIDStr = aPlugCLSIDStr;
      PlugNameStr = aPlugNameStr.empty() ? VstFilt->GetEffectName() : aPlugNameStr;
      OKToTransform = true;
    }
    return;
  }
  std::string why;
  WritePluginLoadMarker(aPlugCLSIDStr);
  std::unique_ptr<TLv2Instance> inst = TLv2Instance::Create(aPlugCLSIDStr, sampleRate, why);
  ClearPluginLoadMarker();
  if (!inst) return;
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
  StopStreaming();
  OKToTransform = false;
}

bool IsVstPluginName(const std::string& clsidOrPath) { return !clsidOrPath.empty() && clsidOrPath[0] == '/'; }

namespace {
// The VST host of the slots: made once (on the main thread, when the first
// VST loads), large enough that its plug-in list never moves while the audio
// path's callbacks read it.
std::atomic<TVstHost*> g_slotVstHost{nullptr};
TVstHost& SlotVstHost() {
  static TVstHost* host = [] {
    auto* h = new TVstHost();
    h->PlugIns.reserve(kGroupCount * 4 + 8);
    g_slotVstHost.store(h, std::memory_order_release);
    return h;
  }();
  return *host;
}
}  // namespace

TVstHost* SlotVstHostIfMade() { return g_slotVstHost.load(std::memory_order_acquire); }

bool TTransGraph::OpenVst(const std::string& path, int sampleRate, bool isSoftsynth) {
  // The saved settings keep a slot's plug-in name in 80 characters.
  if (path.size() > kLv2MaxUriLength) return false;
  TVstHost& host = SlotVstHost();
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
  // A synth slot needs an instrument, an effect slot an audio input.
  if (p->numOutputs < 1 || (isSoftsynth ? !p->IsSynth() : p->numInputs < 1)) return false;
  const int ins = std::max(1, p->numInputs), outs = p->numOutputs;
  VstIn.assign(static_cast<size_t>(ins), std::vector<float>(kSlotFrames, 0.0f));
  VstOut.assign(static_cast<size_t>(outs), std::vector<float>(kSlotFrames, 0.0f));
  for (auto& b : VstIn) VstInPtrs.push_back(b.data());
  for (auto& b : VstOut) VstOutPtrs.push_back(b.data());
  // Room for the pointer block and one event per queued message.
  VstEventBlock.assign(sizeof(VstEvents) + TMfxDataQueue::kCapacity * (sizeof(void*) + sizeof(VstMidiEvent)), 0);
  VstFilt = std::move(p);
  return true;
}

int32_t TTransGraph::TransformVst(float* pIn, float* pOut, int32_t cBytes) {
  const int32_t frames = std::min<int32_t>(cBytes / (4 * Channels), kSlotFrames);
  if (DXiPlugFilt && !MfxDataQueue.IsEmpty()) {
    int32_t n = 0;
    MfxDataQueue.GetCount(&n);
    auto* ev = reinterpret_cast<VstEvents*>(VstEventBlock.data());
    auto** ptrs = reinterpret_cast<void**>(VstEventBlock.data() + offsetof(VstEvents, events));
    auto* midi = reinterpret_cast<VstMidiEvent*>(VstEventBlock.data() + sizeof(VstEvents) +
                                                 TMfxDataQueue::kCapacity * sizeof(void*));
    int32_t used = 0;
    for (int32_t i = 0; i < n && i < TMfxDataQueue::kCapacity; ++i) {
      TMfxData d;
      if (MfxDataQueue.GetAt(i, &d) != S_OK_) continue;
      VstMidiEvent& m = midi[used];
      m = VstMidiEvent{};
      m.type = 1;
      m.byteSize = sizeof(VstMidiEvent);
      for (int b = 0; b < 3; ++b) m.midiData[b] = static_cast<char>((d.m_dwData >> (8 * b)) & 0xFF);
      ptrs[used++] = &m;
    }
    ev->numEvents = used;
    ev->reserved = 0;
    VstFilt->ProcessEvents(ev);
  }
  for (size_t c = 0; c < VstIn.size(); ++c) {
    const int src = std::min<int>(static_cast<int>(c), Channels - 1);
    float* dst = VstIn[c].data();
    for (int32_t i = 0; i < frames; ++i) dst[i] = pIn[i * Channels + src];
  }
  for (auto& b : VstOut) std::fill(b.begin(), b.begin() + frames, 0.0f);
  {
    TPluginFpGuard fp;
    VstFilt->ProcessReplacing(VstInPtrs.data(), VstOutPtrs.data(), frames);
  }
  for (int c = 0; c < Channels; ++c) {
    const float* src = VstOut[static_cast<size_t>(std::min<int>(c, static_cast<int>(VstOut.size()) - 1))].data();
    for (int32_t i = 0; i < frames; ++i) pOut[i * Channels + c] = src[i];
  }
  return 0;
}

void TTransGraph::StartStreaming(int64_t newSampleFrameLoc) {
  if (!HasPlugin() || CurrentlyStreaming || !OKToTransform) return;
  if (PlugFilt) {
    PlugFilt->ResetTime(newSampleFrameLoc);
    PlugFilt->Activate();
  }
  CurrentlyStreaming = true;
}

void TTransGraph::StopStreaming() {
  if (!HasPlugin() || !CurrentlyStreaming || !OKToTransform) return;
  CurrentlyStreaming = false;
}

int32_t TTransGraph::Transform(float* pIn, float* pOut, int32_t& cBytes) {
  if (Bypassed || !HasPlugin() || !CurrentlyStreaming || !OKToTransform) return 0;
  AddTinyDCToFloatBuf(pIn, cBytes);
  if (VstFilt) {
    TransformVst(pIn, pOut, cBytes);
    if (DXiPlugFilt) MfxDataQueue.Reset();
    return CheckOutput(pOut, cBytes);
  }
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
  CurPreset = preset;
  if (VstFilt) {
    // A VST slot keeps its state as a program file's bytes.
    TVstPlugInTarget t(*VstFilt);
    try {
      LoadPreset(t, CurPreset.data(), CurPreset.size());
    } catch (const TVstError&) {
      CurPreset.clear();
    }
    return;
  }
  PlugFilt->RestoreState(CurPreset.data(), CurPreset.size());
}

void TTransGraph::GetPreset(TDXPresetData& out) {
  out.clear();
  CurPreset.clear();
  if (VstFilt) {
    TVstPlugInTarget t(*VstFilt);
    CurPreset = SavePreset(t);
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
  StopStreaming();
  const int chans = inNumChans == 1 ? 1 : 2;
  const int rate = sampleRate > 0 ? sampleRate : 44100;
  // The slots run at the group's channel count and rate; the sample types are
  // converted by the group. A slot's instance (and the plug-in's own window
  // on it) is only rebuilt when what it runs at changes.
  const bool slotsKeep = InputSampleType != 0 && inSampleType != 0 && chans == InputNumChans &&
                         rate == PlugInOutSampleRate;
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
  ZapTransGraphs();
  if (InputSampleType != 0) {
    RebuildTransGraphs();
    if (was) StartStreaming(StreamingBaseMS, NextBufSampleFrameLoc, true);
  }
}

void TTransGraphGroup::ZapTransGraphs() {
  StopStreaming();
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
  BypassedAry[slot] = value;
  if (TransGraphAry[slot]) TransGraphAry[slot]->Bypassed = value;
}

void TTransGraphGroup::StartStreaming(int32_t newStreamingBaseMS, int64_t newSampleFrameLoc, bool clearFIFO) {
  if (TransformGraphVars.DirectShowAvailable != 1 || InputSampleType == 0) return;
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
  for (auto& s : TransGraphAry)
    if (s) result = s->Transform(buf, buf, cBytes);
  return result;
}

int32_t TTransGraphGroup::Transform(void* pInOut, int32_t& cBytes, int32_t capacity) {
  if (TransformGraphVars.DirectShowAvailable != 1 || InputSampleType == 0 || cBytes <= 0) return 0;
  const int inBytes = BytesPerSample(InputSampleType);
  if (!CurrentlyStreaming) {
    NextBufSampleFrameLoc += cBytes / (InputNumChans * inBytes);
    return 0;
  }
  // The float form in between must fit the caller's buffer.
  const int64_t frames = cBytes / (InputNumChans * inBytes);
  const int64_t widest = frames * 4 * std::max(InputNumChans, OutputNumChans);
  if (widest > capacity) return E_FAIL_;
  int32_t n = cBytes - cBytes % (InputNumChans * inBytes);
  if (InputSampleType == 1) ShortToFloat(pInOut, pInOut, n);
  else if (InputSampleType == 2) TwentyFourBitToFloat(pInOut, pInOut, n);
  auto* f = static_cast<float*>(pInOut);
  int32_t result = 0;
  const int32_t chunkMax = kSlotFrames * 4 * InputNumChans;
  for (int32_t at = 0; at < n;) {
    int32_t chunk = std::min(chunkMax, n - at);
    result = RunSlots(f + at / 4, chunk);
    at += std::max<int32_t>(chunk, 4);
  }
  if (OutputNumChans != InputNumChans) {
    if (OutputNumChans == 1) StereoFloatToMonoFloat(f, f, n);
    else MonoFloatToStereoFloat(f, f, n);
  }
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
    if (TransGraphAry[i]) TransGraphAry[i]->GetPreset(PresetAry[i]);
    else PresetAry[i].clear();
    s.PlugCLSIDStr[i] = PlugCLSIDStr[i];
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
  SynthPanGains(SCPow(10.0, DXiTrimDB * 0.05), pan, DXiVolLeftMul, DXiVolRightMul);
  SynthPanGains(aux1, pan, DXiAux1LeftMul, DXiAux1RightMul);
  SynthPanGains(aux2, pan, DXiAux2LeftMul, DXiAux2RightMul);
}

void TTransGraphGroup::SetTransGraphGroupSettings(const uint8_t* record, size_t size, bool useTrackNumber) {
  TGroupSettings s;
  if (TransformGraphVars.DirectShowAvailable != 1 || !ParseGroupSettingsRecord(record, size, s)) return;
  const bool was = CurrentlyStreaming;
  StopStreaming();
  ZapTransGraphs();
  for (int i = 0; i < 4; ++i) {
    PlugNameStr[i] = s.PlugNameStr[i];
    // Only an installed plug-in's URI is taken; anything else (another
    // system's class ids and plug-in kinds) empties the slot.
    TLv2PluginInfo info;
    PlugCLSIDStr[i] = FindLv2Plugin(s.PlugCLSIDStr[i], info) ? s.PlugCLSIDStr[i] : std::string();
    if (PlugCLSIDStr[i].empty()) PlugNameStr[i] = NoneName();
    BypassedAry[i] = s.Bypassed[i];
    PresetAry[i] = s.Preset[i];
  }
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
  int32_t t = CurrentlyStreaming ? ms - StreamingBaseMS : 0;
  if (t < 0) t = 0;
  const uint8_t status = dwMsg & 0xFF;
  if (ForcedChan >= 1 && ForcedChan <= 16 && status >= 0x80 && status <= 0xEF)
    dwMsg = (dwMsg & ~0x0Fu) | (ForcedChan - 1);
  q.Acquire();
  if (q.Count() >= kMfxFifoSize - 1) {
    q.Release();
    return 1;
  }
  auto wrapDown = [](int i) { return i == 0 ? kMfxFifoSize - 1 : i - 1; };
  auto wrapUp = [](int i) { return i == kMfxFifoSize - 1 ? 0 : i + 1; };
  const TMfxData entry{t, dwMsg};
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
    if ((d.m_dwData & 0xF0) == 0x90) d.m_dwData &= 0x0000FFFFu;
  }
  MfxData.Release();
}

void TTransGraphGroup::DXiAdjustStreamingBaseMS(int32_t msToIncOrDec) {
  if (!HasQueues) return;
  MfxData.Acquire();
  StreamingBaseMS += msToIncOrDec;
  for (int i = MfxData.Tail; i != MfxData.Head; i = (i + 1) % kMfxFifoSize)
    MfxData.Data[i].m_lTime = std::max(0, MfxData.Data[i].m_lTime - msToIncOrDec);
  MfxData.Release();
}

void TTransGraphGroup::Deliver(uint32_t dwMsg) {
  if (TransGraphAry[0]) TransGraphAry[0]->MfxDataQueue.Add(TMfxData{0, dwMsg});  // lost when full
}

void TTransGraphGroup::ScaleSynthOutput(float* buf, int32_t cBytes) {
  if (DXiVolLeftMul != 1.0 || DXiVolRightMul != 1.0) ScaleStereoFloatBuf(buf, buf, cBytes, DXiVolLeftMul, DXiVolRightMul);
}

bool TTransGraphGroup::StartSynthRender(float* pInOut, int32_t cBytes) {
  if (TransformGraphVars.DirectShowAvailable != 1 || cBytes <= 0) return false;
  std::memset(pInOut, 0, static_cast<size_t>(cBytes));
  if (!TransGraphAry[0]) return false;
  if (!HasQueues || !SlotHoldsSynth()) {
    for (TFifo* q : {&MfxData, &MfxThru})
      if (HasQueues && q->TryAcquire()) {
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
  const int32_t frames = cBytes / 8;
  for (int32_t at = 0; at < frames;) {
    const int32_t piece = std::min<int32_t>(128, frames - at);
    const int32_t endMs = SCTruncToInteger(double(NextBufSampleFrameLoc + piece) * MsPerPlugInOutSampleRate);
    // Messages due before the piece's end reach the synth at its start;
    // a queue a writer holds gives its messages at the next piece.
    const bool dataOk = MfxData.TryAcquire();
    const bool thruOk = MfxThru.TryAcquire();
    auto due = [&](TFifo& q, bool ok) { return ok && q.Head != q.Tail && q.Data[q.Tail].m_lTime < endMs; };
    while (due(MfxData, dataOk) || due(MfxThru, thruOk)) {
      TFifo& q = due(MfxData, dataOk) ? MfxData : MfxThru;
      Deliver(q.Data[q.Tail].m_dwData);
      q.Tail = (q.Tail + 1) % kMfxFifoSize;
    }
    if (dataOk) MfxData.Release();
    if (thruOk) MfxThru.Release();
    int32_t bytes = piece * 8;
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
