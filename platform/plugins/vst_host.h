#pragma once
// VST 2 plug-ins: Linux shared objects loaded with dlopen (entry
// "VSTPluginMain", else "main"), driven through their dispatcher, with the
// host callback they call back into. One TVstHost holds the process-wide
// values the callback answers (version, sample rate, block size, tempo, the
// transport record); TVstPlugIn is one loaded plug-in.
//
// Threads: loading, opening, programs, chunks and names run on the main
// thread; ProcessReplacing, SetParameter, GetParameter and ProcessEvents on
// the audio path. The callback may be called from any thread: off the main
// thread an operation the host does not serve is logged once and answered 0.
#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/plugins/vst_abi.h"

namespace vx {

class TVstPlugIn;

// The window-system services the host callback needs, filled once at
// start-up by the window layer. An empty slot shows nothing (the callback
// still answers the plug-in).
struct TVstHostUi {
  // A box with an OK button over the active window: an information box, or a
  // warning box when warning is set.
  void (*Message)(const std::string& text, bool warning) = nullptr;
  // A file dialog: save or open, with its title, first folder and filter
  // ("name (*.ext)|*.ext|..."); the chosen path, empty when cancelled.
  std::string (*FileDialog)(bool save, const std::string& title, const std::string& folder,
                            const std::string& filter) = nullptr;
  // A window made for a plug-in (not shown) with its caption, place and size
  // and border style (0 a sizeable tool window, 1 none); freed by FreeWindow.
  void* (*MakeWindow)(const std::string& caption, int left, int top, int width, int height, int style) = nullptr;
  void (*FreeWindow)(void* window) = nullptr;
};
extern TVstHostUi VstHostUi;

// The texts the host callback shows for what it does not serve.
std::string VstReportCaseText();

class TVstHost {
 public:
  TVstHost();
  ~TVstHost();
  static TVstHost* Current();  // the most recently created host

  int32_t VstVersion = 2300;
  int32_t BlockSize = 2048;
  float SampleRate = 44100.0f;
  float Tempo = 120.0f;
  int32_t LatencyInput = 0, LatencyOutput = 0;
  int32_t Language = 1;  // English
  int32_t NumAutomatableParameters = 0;
  int32_t ParameterQuantization = 0;
  int32_t VendorVersion = 0;
  std::string VendorString, ProductString;
  // Answered to audioMasterGetDirectory: the program's folder until the
  // owner sets its VST folder.
  std::string PlugInDir;
  VstTimeInfo TimeInfo{};
  std::vector<TVstPlugIn*> PlugIns;  // the plug-ins the callback knows (not owned)
  // Windows made for plug-ins (audioMasterOpenWindow), freed with the host.
  std::vector<void*> PlugInWindows;
  // The file selector lent to a plug-in: its title and the chosen path the
  // plug-in points to until it closes the selector.
  bool FileSelectorLent = false;
  std::string FileSelectorTitle;
  std::vector<char> FileSelectorPath;

  // Advances the transport by samples (at most 65,535 a call); the position
  // cycles through one span of four beats.
  void UpdateVstTimeInfo(uint16_t samples);
  void ResetVstTimeInfo();
  // The can-do strings the host answers 1 to.
  static bool HostCanDo(const std::string& what);
};

// Raised by Open and the preset and bank readers.
class TVstError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TVstPlugIn {
 public:
  explicit TVstPlugIn(TVstHost* host);
  ~TVstPlugIn();
  TVstPlugIn(const TVstPlugIn&) = delete;
  TVstPlugIn& operator=(const TVstPlugIn&) = delete;

  std::string DLLFileName;
  // Loads the library and opens the plug-in; raises TVstError with
  // "This is not a valid Vst Plugin!", "Loading failed!" or
  // "There is no magic in it... failed!".
  void Open();
  void Close();
  void UnLoad();
  bool Active() const { return FActive; }
  AEffect* Effect() const { return PVstEffect; }

  int32_t numInputs = -1, numOutputs = -1, numPrograms = -1, numParams = 0, Version = -1, InitialDelay = -1;
  int32_t UniqueId = 0;
  int32_t Flags = 0;
  // From effGetVstVersion and effGetPlugCategory when opened (-1 and 0 before).
  int32_t PluginVstVersion = -1;
  int32_t PlugCategory = 0;
  // Answered to audioMasterWillReplaceOrAccumulate, audioMasterGetCurrentProcessLevel
  // and audioMasterGetAutomationState: 0, not supported.
  int32_t ReplaceOrAccumulate = 0, CurrentProcessLevel = 0, AutomationState = 0;
  // Set while the plug-in's editor (or its generic one) sits in a window of
  // the program: resizes that window for the editor's new size (main thread);
  // false when that window is gone.
  std::function<bool(int width, int height)> OnSizeWindow;
  bool IsSynth() const { return Flags & effFlagsIsSynth; }
  bool HasChunks() const { return Flags & effFlagsProgramChunks; }
  bool HasEditor() const { return Flags & effFlagsHasEditor; }

  // The plug-in's own editor. EditGetRect gives the size it asks for (0 by 0
  // when it gives none); EditOpen embeds it in an X11 window (true when the
  // plug-in took it); EditIdle lets it draw while open; EditClose closes it.
  void EditGetRect(int& width, int& height);
  bool EditOpen(uintptr_t window);
  void EditClose();
  intptr_t EditIdle();
  bool EditVisible() const { return FEditOpen; }
  // effIdle, sent only once the plug-in asked for idle time (audioMasterNeedIdle
  // or audioMasterIdle); cleared when the plug-in closes.
  intptr_t Idle();
  std::atomic<bool> NeedIdle{false};
  std::atomic<bool> WantMidi{false};
  // How the editor's knobs follow the mouse (0 circular, 1 relative
  // circular, 2 linear); sent while the plug-in is open.
  void SetEditKnobMode(int32_t mode);

  // effCanDo: the plug-in's answer to the text (1 yes, -1 no, 0 unknown).
  intptr_t CanDo(const std::string& what);
  intptr_t VstDispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0);
  void SetProgram(int32_t n);
  int32_t GetProgram();
  void SetProgramName(const std::string& name);
  std::string GetProgramName();
  // The name of program n without selecting it; empty when the plug-in does not say.
  std::string GetProgramNameIndexed(int32_t n);
  std::string GetParamName(int32_t i);
  std::string GetParamDisplay(int32_t i);
  std::string GetParamLabel(int32_t i);
  std::string GetEffectName();
  std::string GetVendorString();
  std::string GetProductString();
  // Output `index`'s properties; false (all zero) when the plug-in gives none.
  bool GetOutputProperties(int32_t index, VstPinProperties& props);
  void MainsChanged(bool on);
  void SetSampleRate(float rate);
  void SetBlockSize(int32_t n);
  int32_t GetChunk(void** p, bool isPreset);
  intptr_t SetChunk(const void* data, int32_t size, bool isPreset);
  void BeginLoadProgram(VstPatchChunkInfo* info);
  void BeginLoadBank(VstPatchChunkInfo* info);

  // Audio path. Process adds the plug-in's output to what the outputs hold;
  // ProcessReplacing overwrites them; processAudio takes the replacing one
  // when the plug-in has it.
  void Process(float** inputs, float** outputs, int32_t frames);
  void ProcessReplacing(float** inputs, float** outputs, int32_t frames);
  void processAudio(float** inputs, float** outputs, int32_t frames);
  void SetParameter(int32_t index, float value);
  float GetParameter(int32_t index);
  intptr_t ProcessEvents(VstEvents* events);

  // Counts of the messages the plug-in got, for the tests of the open sequence.
  int OpenCount = 0, MainsOnCount = 0;

 private:
  TVstHost* Host;
  void* FDLLHandle = nullptr;
  AEffect* PVstEffect = nullptr;
  bool FActive = false;
  bool FEditOpen = false;
  std::string TextQuery(int32_t opcode, int32_t index, bool answerMustBeZero);
};

// The host callback handed to every plug-in.
intptr_t AudioMasterCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
// Boxes for what the host does not serve are shown only on the main thread;
// off it each operation is logged once.
// Marks the calling thread as the main thread (start-up does it once).
void SetVstMainThread();

}  // namespace vx
