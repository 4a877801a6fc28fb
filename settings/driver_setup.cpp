/*
 * Turns a choice of MIDI devices into open, named ports. The dialog's lists are matched against
 * the port names kept in Ini, and the devices are opened in list order, so a device's place in the
 * list decides its port number. ApplyDriverChoice opens the ports; FinishMidiDriverSetup then asks
 * about latency, saves the settings and, except at start-up, reopens the ports from them.
 * PortVars, Ini and Song.Switches are the state shared by these steps. CurrentPortSetup must be
 * called before the ports close for RestorePortSetup to have something to reopen.
 */
#include "settings/driver_setup.h"

#include <algorithm>
#include <cctype>

#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "core/ui_services.h"
#include "engine/vxseq32.h"
#include "platform/devices/midi.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/master_tuning.h"
#include "settings/port_setup.h"
#include "settings/settings_hooks.h"
#include "song/shared_globals.h"

namespace vx {

TDriverSetupHooks DriverSetupHooks;

namespace {

bool BeginsWithNoCase(const std::string& text, const std::string& prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// A case-sensitive search inside the names of the open ports only; the borrowed names that
// FillUnusedOutputPorts writes lie above OutPortCount and are not looked at.
bool OutputNamesHold(const char* part) {
  if (!PortVars) return false;
  for (int p = 1; p <= PortVars->OutPortCount && p <= kMaxMidiOutPorts; ++p)
    if (Ini.OutputPortNames[static_cast<size_t>(p)].find(part) != std::string::npos) return true;
  return false;
}

// Opens a device as the next port and records its name in the port table.
bool OpenInputPort(const std::string& name) {
  if (!OpenMidiInByName(name)) return false;
  // The count is read after the open, when it is expected to stand at the new port (the first is
  // 1). The stored name may be cut short, which is why the lists are later searched by prefix.
  Ini.InputPortNames[PortVars->InPortCount] = CutToChars(name, kPortNameChars);
  return true;
}

bool OpenOutputPort(const std::string& name) {
  if (!OpenMidiOutByName(name)) return false;
  Ini.OutputPortNames[PortVars->OutPortCount] = CutToChars(name, kPortNameChars);
  return true;
}

}  // namespace

void CountMidiDevices() {
  if (!PortVars) return;
  // The count is kept in eight bits: without the limit 300 devices would be stored as 44.
  PortVars->OutDeviceCount = static_cast<uint8_t>(std::min<UINT>(midiOutGetNumDevs(), 255));
  PortVars->InDeviceCount = static_cast<uint8_t>(std::min<UINT>(midiInGetNumDevs(), 255));
}

std::vector<std::string> MidiInputDriverNames() {
  std::vector<std::string> names;
  const int count = PortVars ? PortVars->InDeviceCount : 0;
  for (int id = 0; id < count; ++id) {
    std::string n = MidiInDeviceName(id);
    if (!n.empty()) names.push_back(n);
  }
  return names;
}

std::vector<std::string> MidiOutputDriverNames() {
  std::vector<std::string> names;
  const int count = PortVars ? PortVars->OutDeviceCount : 0;
  for (int id = FirstMidiOutDeviceId; id < count; ++id) {
    std::string n = MidiOutDeviceName(id);
    if (!n.empty()) names.push_back(n);
  }
  return names;
}

int FindItemBeginningWith(const std::vector<std::string>& items, const std::string& name) {
  if (name.empty()) return -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (BeginsWithNoCase(items[i], name)) return static_cast<int>(i);
  return -1;
}

std::vector<bool> InitialInputSelection(const std::vector<std::string>& items) {
  std::vector<bool> selected(items.size(), false);
  const int ports = PortVars ? PortVars->InPortCount : 0;
  for (int p = 1; p <= ports && p <= kMaxMidiInPorts; ++p) {
    const int i = FindItemBeginningWith(items, Ini.InputPortNames[static_cast<size_t>(p)]);
    if (i >= 0) selected[static_cast<size_t>(i)] = true;
  }
  return selected;
}

int OrderOutputsByPorts(std::vector<std::string>& items) {
  int count = 0;
  const int ports = PortVars ? std::min<int>(PortVars->OutPortCount, kMaxMidiOutPorts) : 0;
  // Runs from the highest port down, because each device found goes to the very front and port 1
  // must arrive there last. With items A, B, C and ports 1 = C, 2 = A, the list stays A, B, C
  // after port 2 and becomes C, A, B after port 1.
  for (int p = ports; p >= 1; --p) {
    const int i = FindItemBeginningWith(items, Ini.OutputPortNames[static_cast<size_t>(p)]);
    if (i < 0) continue;
    std::rotate(items.begin(), items.begin() + i, items.begin() + i + 1);
    ++count;
  }
  return count;
}

int MoveSelectedToTop(std::vector<std::string>& items, std::vector<bool>& selected) {
  // A selection shorter than the list counts as not selected for the remaining items.
  selected.resize(items.size(), false);
  std::vector<std::string> chosen, rest;
  for (size_t i = 0; i < items.size(); ++i)
    (i < 32 && selected[i] ? chosen : rest).push_back(items[i]);
  const int count = static_cast<int>(chosen.size());
  // Both groups keep their own order: A, B, C, D with B and D selected becomes B, D, A, C, and the
  // first two are then marked.
  items = chosen;
  items.insert(items.end(), rest.begin(), rest.end());
  for (size_t i = 0; i < selected.size(); ++i) selected[i] = static_cast<int>(i) < count;
  return count;
}

// Takes the names from the devices by their IDs and not from Ini, whose copies are cut to
// kPortNameChars.
TPortSetupSnapshot CurrentPortSetup() {
  TPortSetupSnapshot s;
  if (!PortVars) return s;
  for (int p = 1; p <= PortVars->InPortCount && p <= kMaxMidiInPorts; ++p)
    s.Inputs.push_back(MidiInDeviceName(PortVars->InDeviceID[p]));
  for (int p = 1; p <= PortVars->OutPortCount && p <= kMaxMidiOutPorts; ++p)
    s.Outputs.push_back(MidiOutDeviceName(PortVars->OutDeviceID[p]));
  return s;
}

void RestorePortSetup(const TPortSetupSnapshot& snapshot) {
  CloseMidiPorts();
  for (const std::string& n : snapshot.Inputs)
    if (!n.empty()) OpenInputPort(n);
  for (const std::string& n : snapshot.Outputs)
    if (!n.empty()) OpenOutputPort(n);
  FillUnusedOutputPorts();
}

void FillUnusedOutputPorts() {
  if (!PortVars) return;
  const int last = PortVars->OutPortCount;
  // With 16 ports open there is nothing left to fill, and with none there is no handle to lend.
  if (last < 1 || last > 15) return;
  for (int p = last + 1; p <= kMaxMidiOutPorts; ++p) {
    // With three ports open and the third named "Synth", ports 4 to 16 become "(Synth)" and share
    // its handle. OutPortCount stays 3, so loops up to that count still see only the ports really
    // opened.
    Ini.OutputPortNames[static_cast<size_t>(p)] = CutToChars("(" + Ini.OutputPortNames[static_cast<size_t>(last)] + ")", kPortNameChars);
    PortVars->OutHandle[p] = PortVars->OutHandle[last];
  }
}

TDriverApplyResult ApplyDriverChoice(const TDriverChoice& choice) {
  if (!PortVars) return TDriverApplyResult::DeviceFailed;
  // The port tables end at 16: refuse before anything is closed.
  if (choice.Inputs.size() > static_cast<size_t>(kMaxMidiInPorts)) {
    // Counting from 0, this index is the first device that no longer fits, the 17th.
    ShowSettingsMessage(TooManyMidiPortsText(true, choice.Inputs[kMaxMidiInPorts]));
    return TDriverApplyResult::TooManyPorts;
  }
  if (choice.Outputs.size() > static_cast<size_t>(kMaxMidiOutPorts)) {
    ShowSettingsMessage(TooManyMidiPortsText(false, choice.Outputs[kMaxMidiOutPorts]));
    return TDriverApplyResult::TooManyPorts;
  }
  // These values are set before a port is opened and stay set whatever the result;
  // TPortSetupSnapshot carries device names only.
  Song.Switches->NotifyDelayMs.store(choice.NotifyDelayMs);
  AudioLatencyMs = choice.AudioLatencyMs;
  TimerPeriod = choice.TimerPeriod;

  SetWaitCursor(true);
  CloseMidiPorts();
  Song.Switches->RouteToSoftSynth.store(choice.RouteToSoftSynth);
  PortVars->InPortCount = 0;
  for (const std::string& n : choice.Inputs)
    if (!OpenInputPort(n)) {
      // One failure closes the ports already opened too, so the caller never gets a partial set
      // with this result.
      CloseMidiPorts();
      SetWaitCursor(false);
      return TDriverApplyResult::DeviceFailed;
    }
  PortVars->OutPortCount = 0;
  for (const std::string& n : choice.Outputs)
    if (!OpenOutputPort(n)) {
      CloseMidiPorts();
      SetWaitCursor(false);
      return TDriverApplyResult::DeviceFailed;
    }
  FillUnusedOutputPorts();
  SetWaitCursor(false);
  // Without an input device in the system there is nothing to choose, so the question is left out;
  // the output question has no such exception. After a No the ports opened above are still open.
  if (PortVars->InPortCount == 0 && PortVars->InDeviceCount > 0 &&
      !AskYesNoQuestion(PS(53)))
    return TDriverApplyResult::NoInputRefused;
  if (PortVars->OutPortCount == 0 && !AskYesNoQuestion(PS(54)))
    return TDriverApplyResult::NoOutputRefused;
  ::SetTimerPeriod(TimerPeriod);
  if (DriverSetupHooks.PortNamesChanged) DriverSetupHooks.PortNamesChanged();
  return TDriverApplyResult::Applied;
}

void FinishMidiDriverSetup(bool atStartup) {
  if (PortVars && Song.Switches && PortVars->OutPortCount > 0) {
    // A "VSC" port with no delay is offered 420 ms. The opposite offer, back to 0, needs a delay
    // that is set and neither synth name among the ports, so a No to the first question does not
    // lead to the second.
    if (OutputNamesHold("VSC") && Song.Switches->NotifyDelayMs.load() == 0 &&
        AskYesNoQuestion(PS(1707) + " " + PS(1708) + " " + PS(1709))) {
      Song.Switches->NotifyDelayMs.store(420);
      AudioLatencyMs = 420;
    } else if (!OutputNamesHold("VSC") && !OutputNamesHold("Microsoft GS Wavetable") &&
               Song.Switches->NotifyDelayMs.load() != 0 && AskYesNoQuestion(PS(1994) + " " + PS(1710) + " " + PS(1709))) {
      Song.Switches->NotifyDelayMs.store(0);
      AudioLatencyMs = 0;
    }
  }
  // Must come before the reopening below, which reads the ports back from the saved settings.
  WriteIniSettings();
  if (atStartup) return;
  CloseMidiPorts();
  ReadIniSettings(true);
  SendMasterTuning(MainOptions.GetSmallInt(MainOpt::MasterTuning), false);
  FillUnusedOutputPorts();
  // The settings read named ports 17..32 plainly: they take the names of
  // their synths again.
  if (DriverSetupHooks.NameSoftSynthPorts) DriverSetupHooks.NameSoftSynthPorts();
  if (DriverSetupHooks.PortNamesChanged) DriverSetupHooks.PortNamesChanged();
}

}  // namespace vx
