#pragma once
// Plug-in chains: a group (TTransGraphGroup) runs one audio stream through up
// to four slots (TTransGraph) in series, in 32-bit float, converting the
// caller's samples on entry and back on exit. A slot holds one LV2 plug-in
// (platform/plugins) named by its URI. A group created for a soft-synth port
// holds an instrument in slot 0 and renders the MIDI of its two timed queues
// into audio.
//
// Threads: the per-buffer calls (Transform, the renderers) run on the audio
// path; slot, format and settings changes on the main thread. The group's
// Lock keeps them apart: the main thread takes it, the audio path only tries
// it and passes a block unprocessed while a change holds it. Each timed MIDI
// queue has a small lock of its own taken by its writers (engine, main and
// audio threads); the renderer only tries it and takes the messages at the
// next piece when a writer is inside.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/plugins/vst_abi.h"
#include "plugins/mfx_host_site.h"
#include "plugins/tgg_settings.h"

namespace vx {

class TLv2Instance;
class TPlugList;
class TVstPlugIn;
class TVstHost;

// A slot's plug-in name that is a path (it starts with '/') names a VST
// library; anything else is an LV2 URI.
bool IsVstPluginName(const std::string& clsidOrPath);
// The plug-in lists in which applied settings find a VST plug-in's library by
// its name (set when the lists are made, nil when they go).
void SetTransGraphPlugList(TPlugList* list);

// The plug-in lists whose VST and VSTi entries give a saved VST slot its
// library again (the plug-in host sets them when it makes them).
class TPlugList;
void SetTransGraphPlugList(TPlugList* list);

struct TTransformGraphVars {
  // -1 not determined, 0 the plug-in facility is missing, 1 present.
  int DirectShowAvailable = -1;
  // The first plug-in whose output was invalid since program start.
  std::atomic<bool> PluginFaultFlag{false};
};
extern TTransformGraphVars TransformGraphVars;

std::string PluginFaultName();
void ClearPluginFault();

constexpr int kSlotFrames = 4096;
constexpr int kMfxFifoSize = 2048;

// A saved plug-in state: empty = none.
using TDXPresetData = std::vector<uint8_t>;

class TTransGraph {
 public:
  // Builds the slot; HasPlugin() is false when the plug-in could not be had
  // (not installed, not supported, no MIDI input in a synth slot, no audio
  // input in an effect slot).
  TTransGraph(const std::string& aPlugCLSIDStr, const std::string& aPlugNameStr, int channels, int sampleRate,
              bool isSoftsynth);
  ~TTransGraph();

  bool HasPlugin() const { return PlugFilt != nullptr || VstFilt != nullptr; }
  bool IsSoftSynth() const { return DXiPlugFilt; }
  void StartStreaming(int64_t newSampleFrameLoc);
  void StopStreaming();
  // One chunk of at most 4,096 frames in the chain format; in place when
  // pIn == pOut. Non-zero when the plug-in could not deliver the block.
  int32_t Transform(float* pIn, float* pOut, int32_t& cBytes);
  void SetPreset(const TDXPresetData& preset);
  // The plug-in's current state (empty when it has none).
  void GetPreset(TDXPresetData& out);
  // Named states of the plug-in kept in the registry under its URI. A VST
  // slot keeps its programs in files instead: LoadPreset only forgets the
  // stored state there, and the other two do nothing.
  void SavePreset(const std::string& presetName);
  void LoadPreset(const std::string& presetName);
  void DeletePreset(const std::string& presetName);
  TLv2Instance* Instance() { return PlugFilt.get(); }
  TVstPlugIn* Vst() { return VstFilt.get(); }
  // A VST instrument's events for the next piece: the count goes back to 0
  // (ClearVstEvents), each message fills the next event block (at most
  // 2,047 a piece; beyond that it is lost).
  void ClearVstEvents() { VstEventCount = 0; }
  void AddVstEvent(uint32_t dwData);
  int VstEventsQueued() const { return VstEventCount; }

  std::string CurCLSIDStr;
  std::string PlugNameStr;
  bool Bypassed = false;
  bool CurrentlyStreaming = false;
  bool OKToTransform = false;
  // The host may send idle calls to the VST plug-in.
  bool VSTOKToIdle = false;
  TMfxDataQueue MfxDataQueue;
  TMfxHostSite MfxHostSite;

 private:
  std::unique_ptr<TLv2Instance> PlugFilt;
  std::unique_ptr<TVstPlugIn> VstFilt;
  // The VST plug-in's channel buffers (at least two each way, 4,096 samples),
  // its outputs' properties and the instrument's event blocks: made once
  // when the slot is built, used by the audio path.
  std::vector<std::vector<float>> VSTBufIn, VSTBufOut;
  std::vector<float*> VstInPtrs, VstOutPtrs;
  int VSTNumInputs = 0, VSTNumOutputs = 0;
  std::vector<VstPinProperties> vpp;
  bool VSTInDoStereoToMono = false, VSTInDoMonoToStereo = false;
  bool VSTOutDoStereoToMono = false, VSTOutDoMonoToStereo = false;
  bool VSTCanReplacing = true;
  // The VstEvents block (count, reserved word, 2,048 pointers) and the
  // 2,048 MIDI event blocks it points to.
  std::vector<uintptr_t> FVSTEvents;
  std::vector<VstMidiEvent> VstEventBlocks;
  int VstEventCount = 0;
  bool OpenVst(const std::string& path, int sampleRate, bool isSoftsynth);
  int32_t TransformVst(float* pIn, float* pOut, int32_t& cBytes);
  int32_t CheckOutput(float* pOut, int32_t cBytes);
  void TellSynthWhereStreamingStarts(int64_t sampleFrame);
  bool DXiPlugFilt = false;
  int Channels = 2;
  TDXPresetData CurPreset;
};

// The VST host the slots' plug-ins talk to; nil until a VST was loaded.
TVstHost* SlotVstHostIfMade();

class TTransGraphGroup {
 public:
  TTransGraphGroup(int newTrackNumber, bool bUseSynthOnSlot0);
  ~TTransGraphGroup();

  void SetTrackNumber(int n) { TrackNumber = n; }
  // Whether formats of these would leave the slots' instances as they are
  // (same channel count and rate).
  bool KeepsSlotsFor(int inSampleType, int inNumChans, int sampleRate) const;
  void SetInOutFormats(int inSampleType, int inNumChans, int outSampleType, int outNumChans, int sampleRate);
  // Puts a plug-in (by URI; empty = none) into a slot 0..3; it starts in its
  // default state.
  void ChangePlugInASlot(const std::string& aPlugCLSIDStr, const std::string& aPlugNameStr, int slotNum);
  void SetBypass(int slot, bool value);
  bool GetBypass(int slot) const { return slot >= 0 && slot < 4 && BypassedAry[slot]; }
  void CountNumPlugsInTGG();
  void ZapTransGraphs();
  void RebuildTransGraphs();
  void StartStreaming(int32_t newStreamingBaseMS, int64_t newSampleFrameLoc, bool clearFIFO);
  void StopStreaming();
  // Processes one buffer in place: cBytes in the input format on entry, in
  // the output format on return. capacity is the buffer's size in bytes: a
  // block whose converted form would not fit is refused (E_FAIL, untouched).
  int32_t Transform(void* pInOut, int32_t& cBytes, int32_t capacity);

  std::vector<uint8_t> GetTransGraphGroupSettings();
  void SetTransGraphGroupSettings(const uint8_t* record, size_t size, bool useTrackNumber);

  // Soft-synth queues and rendering (0 = queued, 1 = refused).
  uint32_t DXiMidiOutShortMsg(int32_t ms, uint32_t dwMsg);
  uint32_t DXiMidiOutShortMsgWithSort(int32_t ms, uint32_t dwMsg);
  uint32_t DXiMidiThruShortMsg(int32_t ms, uint32_t dwMsg);
  void ZeroMfxDataFIFOTimeStamps();
  void DXiAdjustStreamingBaseMS(int32_t msToIncOrDec);
  // Fill cBytes bytes of stereo float with the synth's output (pieces of 128
  // frames) and run slots 1..3 over it.
  int32_t RenderDXiSynth(float* pInOut, int32_t& cBytes);
  int32_t RenderDXiSynthSimple(float* pInOut, int32_t& cBytes);
  void SetSynthLevels(double trimDB, double pan, double aux1, double aux2);
  int MfxDataCount() const;
  int MfxThruCount() const;
  // The timed queue's messages in delivery order (what the synth will hear).
  std::vector<TMfxData> QueuedMfxData();

  TTransGraph* Slot(int i) { return TransGraphAry[i].get(); }
  // Read by the MIDI senders on other threads: kept in a flag that the main
  // thread updates around every change of slot 0.
  bool SlotHoldsSynth() const { return SynthInSlot0.load(std::memory_order_acquire); }

  std::unique_ptr<TTransGraph> TransGraphAry[4];
  bool BypassedAry[4]{};
  std::string PlugCLSIDStr[4];
  std::string PlugNameStr[4];
  TDXPresetData PresetAry[4];
  int TrackNumber = 0;
  std::atomic<bool> CurrentlyStreaming{false};  // read by the MIDI senders
  int InputSampleType = 0, InputNumChans = 1, OutputSampleType = 0, OutputNumChans = 1;
  int PlugInOutSampleRate = 44100;
  double MsPerPlugInOutSampleRate = 1000.0 / 44100;
  int64_t NextBufSampleFrameLoc = 0;
  bool UseSynthOnSlot0 = false;
  std::atomic<int> NumPlugsInTGG{0};  // read by the audio path without the lock
  std::atomic<uint32_t> ForcedChan{0};      // read by the MIDI senders
  std::atomic<int32_t> StreamingBaseMS{0};  // read by the MIDI senders
  double DXiTrimDB = 0, DXiPanVal = 0;
  double DXiVolLeftMul = 1.0, DXiVolRightMul = 1.0;
  double DXiAux1Mul = 0, DXiAux2Mul = 0;
  double DXiAux1LeftMul = 0, DXiAux1RightMul = 0, DXiAux2LeftMul = 0, DXiAux2RightMul = 0;

  // Held by the main thread while it changes the group; tried by the audio path.
  std::mutex Lock;

 private:
  std::atomic<bool> SynthInSlot0{false};
  struct TFifo {
    std::vector<TMfxData> Data;
    int Head = 0, Tail = 0;
    std::atomic_flag Busy = ATOMIC_FLAG_INIT;
    void Acquire() {
      while (Busy.test_and_set(std::memory_order_acquire)) {
      }
    }
    bool TryAcquire() { return !Busy.test_and_set(std::memory_order_acquire); }
    void Release() { Busy.clear(std::memory_order_release); }
    int Count() const {
      const int c = Head - Tail;
      return c < 0 ? c + kMfxFifoSize : c;
    }
  };
  uint32_t Enter(TFifo& q, int32_t ms, uint32_t dwMsg, bool sorted);
  void Deliver(uint32_t dwMsg);
  int32_t RunSlots(float* buf, int32_t& cBytes);
  void ScaleSynthOutput(float* buf, int32_t cBytes);
  // Silences the block and says whether a synth is there to render it; with
  // queues but no synth, the queued messages are dropped.
  bool StartSynthRender(float* pInOut, int32_t cBytes);

  TFifo MfxData, MfxThru;
  bool HasQueues = false;
};

// The synth pan law: left and right gains of level g at pan p.
void SynthPanGains(double g, double pan, double& left, double& right);

}  // namespace vx
