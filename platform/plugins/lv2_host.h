#pragma once
// LV2 plug-ins through lilv. One instance stands where a plug-in slot had a
// filter graph of source, plug-in and sink: the chain hands it its format
// (SetFormat), the time base (ResetTime), the buffer that receives a block
// (SetOutputBuffer) and the block itself (Deliver), and asks whether the
// block arrived (IsDataReady). The instance adapts the chain's mono or stereo
// interleaved float samples to the plug-in's audio ports and back.
//
// A plug-in is named by its URI and found only among the installed bundles
// (the lilv world: LV2_PATH, else the standard folders). The host offers the
// URID map and unmap, options (sample rate, block length bounded at 4,096),
// bounded block length and the worker (non-real-time work on a thread of the
// instance); a plug-in that requires anything else is refused.
//
// Threads: Create, Activate, Deactivate, SaveState, RestoreState and the
// controls run on the main thread; ResetTime, SetOutputBuffer, Deliver,
// IsDataReady and AddMidi on the thread that services the audio, never at the
// same time as the main-thread calls (the chain keeps them apart).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx {

constexpr int kLv2MaxBlockFrames = 4096;
// A plug-in's URI must fit the 80-character name field of the saved settings.
constexpr size_t kLv2MaxUriLength = 80;

struct TLv2PluginInfo {
  std::string Uri;
  std::string Name;
  int AudioInputs = 0;
  int AudioOutputs = 0;
  bool MidiInput = false;  // an atom input that takes MIDI events
  bool Instrument = false;  // MIDI in, audio out, no audio in (or the instrument class)
  std::string Library;      // the plug-in's shared library file
};

// True when lilv's world loads (the facility the host runs on).
bool Lv2WorldAvailable();
// Installed plug-ins the host can run: required features all offered, URI at
// most 80 characters, at least one audio output. Sorted by name.
std::vector<TLv2PluginInfo> ListLv2Plugins();
// The installed, supported plug-in with this URI; false otherwise.
bool FindLv2Plugin(const std::string& uri, TLv2PluginInfo& info);
// Every installed plug-in's URI in lilv's order, supported or not (what a scan
// visits); their number is lilv's count.
std::vector<std::string> Lv2PluginUris();

// A control port as its description gives it (no plug-in code runs), with a
// range given per sample rate scaled to sampleRate.
struct TLv2ControlInfo {
  std::string Symbol;
  std::string Name;
  float Min = 0, Max = 1, Default = 0;
  bool Output = false;
  bool Toggled = false;
  bool Integer = false;
  bool Logarithmic = false;
  bool Hertz = false;  // a frequency scaled by the sample rate
};
std::vector<TLv2ControlInfo> Lv2Controls(const std::string& uri, double sampleRate = 44100);
// The presets the plug-in's bundles ship: (preset URI, label), sorted by label.
std::vector<std::pair<std::string, std::string>> Lv2BuiltInPresets(const std::string& uri);

// Loads (or forgets) one more bundle folder beside the search path; false when
// the folder holds no bundle description.
bool Lv2LoadBundleFolder(const std::string& folder);
bool Lv2UnloadBundleFolder(const std::string& folder);
// The folders loaded that way and not forgotten, in the order loaded.
std::vector<std::string> Lv2LoadedBundleFolders();

// Runs the plug-in's code once in this process: instantiate, activate, one
// block of silence, deactivate. False when any step fails. The scan calls it
// only in the plug-in test program (plugin_probe.h).
bool ProbeLv2Plugin(const std::string& uri, std::string& why);

class TLv2Ui;

// Whether the plug-in has a UI of its own this program can embed in an X11
// window (through suil); false when the program was built without suil.
bool Lv2HasEmbeddableUi(const std::string& uri);

class TLv2Instance {
 public:
  // Instantiates the plug-in at the rate; nil with the reason when it is not
  // installed, not supported or fails to start.
  static std::unique_ptr<TLv2Instance> Create(const std::string& uri, double sampleRate, std::string& why);
  ~TLv2Instance();
  TLv2Instance(const TLv2Instance&) = delete;
  TLv2Instance& operator=(const TLv2Instance&) = delete;

  const TLv2PluginInfo& Info() const;

  // The chain's channel count (1 or 2) of the interleaved float blocks.
  void SetFormat(int channels);
  int Channels() const;
  double SampleRate() const;
  // The sample frame the next block starts at: set when streaming starts,
  // moved on by each block run; a plug-in whose atom input takes the
  // transport position gets it (time:frame, rolling) with every block.
  void ResetTime(int64_t sampleFrame);
  void SetOutputBuffer(float* out, int32_t capacityBytes);
  // Runs the plug-in over one block of interleaved float samples (at most
  // 4,096 frames; a longer block is cut) and writes the result into the
  // output buffer; 0 on success, non-zero when nothing could be run.
  int32_t Deliver(const float* in, int32_t bytes);
  // The output buffer received the block; clears the buffer until the next
  // SetOutputBuffer.
  bool IsDataReady();
  // Where the transport stands (LV2 time:Position), given to the plug-in at
  // the start of the next block; false when no atom input of the plug-in
  // takes time positions.
  struct TTimePosition {
    int64_t Frame = 0;
    float Speed = 1;
    int64_t Bar = 0;       // counted from 0
    float BarBeat = 0;     // beats into the bar
    int32_t BeatUnit = 4;  // the note value of a beat
    float BeatsPerBar = 4;
    float BeatsPerMinute = 120;
  };
  bool SetTimePosition(const TTimePosition& pos);
  // Queues a packed short MIDI message (status in the low byte) for the
  // start of the next block; false when the plug-in takes no MIDI or the
  // block's event buffer is full.
  bool AddMidi(uint32_t packedShort);

  void Activate();
  void Deactivate();

  // The plug-in's state as text (its state extension when it has one, and
  // every control input value); false when it could not be captured.
  bool SaveState(std::vector<uint8_t>& out);
  bool RestoreState(const uint8_t* data, size_t size);

  // Control inputs by symbol (tests and the generic controls).
  bool SetControl(const std::string& symbol, float value);
  bool GetControl(const std::string& symbol, float& value) const;
  // Applies one of the bundle's presets (from Lv2BuiltInPresets).
  bool ApplyBuiltInPreset(const std::string& presetUri);

  // Messages between the plug-in's own UI and the plug-in's atom ports, both
  // called on the main thread. PostUiMessage queues one atom (header and
  // body) for the atom input `port`, given to the plug-in at the start of
  // its next block; false when the port takes no atoms or the queue is full.
  // TakePluginMessages hands over each atom the plug-in wrote to an atom
  // output (MIDI outputs aside) since the last call, while a listener is
  // set (SetUiListening). The queues between the threads never block the
  // audio thread; when one is full the newest messages are dropped.
  bool PostUiMessage(uint32_t port, const void* atom, uint32_t size);
  void TakePluginMessages(const std::function<void(uint32_t port, const void* atom, uint32_t size)>& take);
  void SetUiListening(bool on);
  // The last value each control output (meters) had after a block, for the
  // main thread; false for an unknown symbol.
  bool GetOutputControl(const std::string& symbol, float& value) const;

  // The plug-in's own UI inside the X11 window parentWindow (main thread);
  // nil with the reason when it has none or it fails to start. One UI at a
  // time: opening another closes the one open. When the instance ends first
  // it closes its UI before it goes (PluginGone).
  std::unique_ptr<TLv2Ui> OpenUi(uintptr_t parentWindow, std::string& why);

 struct TImpl;

 private:
  TLv2Instance();
  std::unique_ptr<TImpl> Impl;
};

// A plug-in's own UI embedded in a window of the program. Idle (called about
// 30 times a second on the main thread) lets the UI run and shows it the
// control values that changed; what the UI sets goes into the instance's
// control inputs.
class TLv2Ui {
 public:
  ~TLv2Ui();
  TLv2Ui(const TLv2Ui&) = delete;
  TLv2Ui& operator=(const TLv2Ui&) = delete;
  // False when the UI asked to be closed or its instance ended.
  bool Idle();
  // The instance ended (rebuilt for a new format, or its slot emptied) and
  // closed this UI; the owner opens the UI of the instance in its place.
  bool PluginGone() const;
  // The size the UI asked for (0 until it did).
  int Width() const;
  int Height() const;

  struct TImpl;

 private:
  friend class TLv2Instance;
  TLv2Ui();
  std::unique_ptr<TImpl> Impl;
};

// Masks floating-point exceptions (SSE and x87) for the calls into plug-in
// code made in its scope and restores the previous modes after.
class TPluginFpGuard {
 public:
  TPluginFpGuard();
  ~TPluginFpGuard();
  TPluginFpGuard(const TPluginFpGuard&) = delete;
  TPluginFpGuard& operator=(const TPluginFpGuard&) = delete;

 private:
  uint32_t SavedCsr;
  uint16_t SavedCw;
};

}  // namespace vx
