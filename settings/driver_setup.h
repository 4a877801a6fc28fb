#pragma once
// What the MIDI Driver Setup dialog does without its window: the device lists
// in port order, the selection rules, opening the chosen devices as ports and
// the steps that follow the dialog (latency questions, settings file, reopen).
#include <cstdint>
#include <string>
#include <vector>

class QComboBox;

namespace vx {

// Calls up to the windows that show the port names.
struct TDriverSetupHooks {
  // The output port names changed: the track overview redraws its port menu
  // and the mixer refreshes its port names.
  void (*PortNamesChanged)() = nullptr;
  // Output ports 17..32 take the names of the plug-in host's soft-synth
  // groups that serve them (nothing without the host).
  void (*NameSoftSynthPorts)() = nullptr;
  // The soft-synth latency dialog (it plays a song through the main window).
  void (*ShowLatencyAdjust)() = nullptr;
  // The plug-in host: fills a list with its synth list ("None", the synths,
  // the add entry) and counts the synths; the list position of the synth in
  // the default slot (group 82, port 32; 0 none); and loading list position
  // n into that slot, saving the synth defaults (false when it fails).
  void (*FillSoftSynthList)(QComboBox* list, int& numPlugins) = nullptr;
  int (*DefaultSynthItem)() = nullptr;
  bool (*LoadDefaultSynth)(int item) = nullptr;
  // The volume trim in dB of soft synth 16, the default synth (false while
  // there is none to trim), and setting it (-24..24).
  bool (*SoftSynthTrimDB)(double& db) = nullptr;
  void (*SetSoftSynthTrimDB)(double db) = nullptr;
};
extern TDriverSetupHooks DriverSetupHooks;

// InDeviceCount and OutDeviceCount afresh from the MIDI layer.
void CountMidiDevices();

// The names of the MIDI input and output devices as the dialog lists them
// (empty names left out; outputs from FirstMidiOutDeviceId).
std::vector<std::string> MidiInputDriverNames();
std::vector<std::string> MidiOutputDriverNames();

// The first item, from the top, that begins with the name in any letter case;
// -1 when none does (or the name is empty).
int FindItemBeginningWith(const std::vector<std::string>& items, const std::string& name);

// The input items to select: those of input ports 1..InPortCount.
std::vector<bool> InitialInputSelection(const std::vector<std::string>& items);
// Moves the devices of output ports 1..OutPortCount to the top in port order;
// answers how many moved (the items to select).
int OrderOutputsByPorts(std::vector<std::string>& items);
// Moves the selected items (only the first 32 are looked at) to the top in
// their list order and selects exactly them; answers how many there are.
int MoveSelectedToTop(std::vector<std::string>& items, std::vector<bool>& selected);

// The devices of the open ports, to put back what a refused OK closed.
struct TPortSetupSnapshot {
  std::vector<std::string> Inputs;
  std::vector<std::string> Outputs;
};
TPortSetupSnapshot CurrentPortSetup();
// Closes every port and opens the snapshot's devices again, in port order.
void RestorePortSetup(const TPortSetupSnapshot& snapshot);

// Ports OutPortCount+1..16 borrow the last open port's handle and show its
// name in parentheses (nothing happens without 1..15 open ports).
void FillUnusedOutputPorts();

// The values of the dialog's fields and lists when OK is pressed.
struct TDriverChoice {
  std::vector<std::string> Inputs;   // selected, in list order
  std::vector<std::string> Outputs;  // selected, from the top
  int32_t NotifyDelayMs = 0;
  int32_t AudioLatencyMs = 0;
  uint8_t TimerPeriod = 10;
  bool RouteToSoftSynth = false;
};

enum class TDriverApplyResult {
  Applied,
  TooManyPorts,     // over 16 inputs or outputs: refused, nothing closed
  DeviceFailed,     // a device did not open: every port is closed
  NoInputRefused,   // the user answered No to running without inputs
  NoOutputRefused,  // the same for outputs
};

// The OK steps after the fields were read: closes every port, opens the
// chosen devices as ports 1, 2, ... with their names, fills the unused
// output ports, asks when no input or output is open, and applies the
// delays, the timer period and the re-routing switch.
TDriverApplyResult ApplyDriverChoice(const TDriverChoice& choice);

// After the dialog: the soft-synth and hardware-synth latency questions, the
// settings file, and (not at start-up) the ports reopened from the file,
// the master tuning sent to them and the mixer told about the new names.
void FinishMidiDriverSetup(bool atStartup);

}  // namespace vx
