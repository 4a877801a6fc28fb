/*
 * Opens MIDI devices by product name as numbered ports and closes them again. PortVars holds the
 * port counts, device ids and output handles, while Ini.OutputPortNames holds the names the port
 * searches look through. Opening walks the system's device ids, skips those in use and takes the
 * next port number. Closing clears counts and names, so a port to be kept must be looked up first.
 * OpenStartupMidiPorts reads the settings, may open a capture output and asks for the set-up
 * dialog when no output results.
 */
#include "settings/port_setup.h"

#include <cstdlib>
#include <cstring>

#include "core/file_system.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/window_handles.h"
#include "engine/vxseq32.h"
#include "platform/devices/midi.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/settings_hooks.h"
#include "settings/song_settings.h"
#include "song/shared_globals.h"
#include "platform/static_init.h"

namespace vx {

int32_t FirstMidiOutDeviceId = 0;
VX_CONSTINIT TPortSetupVars PortSetupVars;

namespace {

constexpr uint32_t kInputsClosingFlag = 6444;  // SongSettings byte

void ReportMissingDevice(int firstId, const std::string& name) {
  std::string text = PS(firstId) + " '" + name + "' " + PS(47);
  ShowSettingsMessage(CutToChars(text, 255));
}

bool OutputNameHolds(const char* part) {
  if (!PortVars) return false;
  for (int p = 1; p <= PortVars->OutPortCount && p <= kMaxMidiOutPorts; ++p)
    if (Ini.OutputPortNames[static_cast<size_t>(p)].find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

std::string TooManyMidiPortsText(bool input, const std::string& name) {
  return std::string("Only 16 MIDI ") + (input ? "input" : "output") + " ports can be open: '" + name +
         "' is not opened.";
}

std::string MidiInDeviceName(int32_t deviceId) {
  MIDIINCAPS caps{};
  if (midiInGetDevCaps(static_cast<UINT>(deviceId), &caps, sizeof caps) != MMSYSERR_NOERROR) return {};
  // szPname is a fixed array, so the length is bounded by its size as well as by the terminator.
  return std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
}

std::string MidiOutDeviceName(int32_t deviceId) {
  MIDIOUTCAPS caps{};
  if (midiOutGetDevCaps(static_cast<UINT>(deviceId), &caps, sizeof caps) != MMSYSERR_NOERROR) return {};
  return std::string(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
}

bool IsMidiInOpen(int32_t deviceId) {
  if (!PortVars) return false;
  for (int p = 1; p <= PortVars->InPortCount && p <= 32; ++p)
    if (PortVars->InDeviceID[p] == deviceId) return true;
  return false;
}

bool IsMidiOutOpen(int32_t deviceId) {
  if (!PortVars) return false;
  for (int p = 1; p <= PortVars->OutPortCount && p <= 32; ++p)
    if (PortVars->OutDeviceID[p] == deviceId) return true;
  return false;
}

namespace {

}  // namespace

bool OpenMidiInByName(const std::string& name) {
  if (!PortVars) return false;
  for (int id = 0; id < PortVars->InDeviceCount; ++id) {
    // Skipping open ids lets two identical devices be used: asking twice for one name gives the
    // first, then the second. When all devices of that name are open, the name is reported as
    // missing.
    if (MidiInDeviceName(id) != name || IsMidiInOpen(id)) continue;
    // The name table ends at 16: a further device stays closed.
    if (PortVars->InPortCount >= kMaxMidiInPorts) {
      ShowSettingsMessage(TooManyMidiPortsText(true, name));
      return false;
    }
    uint8_t port = ++PortVars->InPortCount;
    // OpenMidiIn is given a port number but no device id, so the id is recorded first.
    PortVars->InDeviceID[port] = id;
    // A driver that refuses says so in the engine's own box.
    return OpenMidiIn(MainWindowHandle, port, false);
  }
  ReportMissingDevice(46, name);
  return false;
}

bool OpenMidiOutByName(const std::string& name) {
  if (!PortVars) return false;
  // The start may be -1, the MIDI mapper's id, so id must stay signed.
  for (int id = FirstMidiOutDeviceId; id < PortVars->OutDeviceCount; ++id) {
    if (MidiOutDeviceName(id) != name || IsMidiOutOpen(id)) continue;
    // Ports 17..32 hold the soft-synth pseudo handles: a 17th device stays closed.
    if (PortVars->OutPortCount >= kMaxMidiOutPorts) {
      ShowSettingsMessage(TooManyMidiPortsText(false, name));
      return false;
    }
    uint8_t port = ++PortVars->OutPortCount;
    PortVars->OutDeviceID[port] = id;
    return OpenMidiOut(port);
  }
  ReportMissingDevice(48, name);
  return false;
}

int FindGSWavetablePort() {
  if (!PortVars) return 0;
  // The lowest port number wins, whichever name it holds: "MIDI Mapper" on port 1 is returned
  // ahead of the GS synth on port 3.
  for (int p = 1; p <= PortVars->OutPortCount && p <= kMaxMidiOutPorts; ++p) {
    const std::string& n = Ini.OutputPortNames[static_cast<size_t>(p)];
    if (n.find("Microsoft GS Wavetable") != std::string::npos || n.find("MIDI Mapper") != std::string::npos) return p;
  }
  return 0;
}

bool HasVSCPort() { return OutputNameHolds("VSC"); }
bool HasGSWavetablePort() { return OutputNameHolds("Microsoft GS Wavetable"); }

bool MidiInputsClosing() { return SongSettings.GetByte(kInputsClosingFlag) != 0; }
void SetMidiInputsClosing(bool closing) { SongSettings.SetByte(kInputsClosingFlag, closing ? 1 : 0); }

void CloseMidiPorts() {
  if (!PortVars) return;
  // The flag goes up before the first input closes, because buffers handed back during closing
  // must not be given out again. It comes down at the very end.
  if (PortVars->InPortCount > 0) SongSettings.SetByte(kInputsClosingFlag, 1);
  for (int p = 1; p <= PortVars->InPortCount && p <= 32; ++p) CloseMidiIn(static_cast<uint8_t>(p));
  // Input callbacks still on their way and the notices they posted finish first.
  WaitDispatchingMessages(150);
  // The lookup needs the port count and the names, both of which are cleared below.
  int keep = PortSetupVars.AsioHelperConnected ? FindGSWavetablePort() : 0;
  for (int p = 1; p <= PortVars->OutPortCount && p <= kMaxMidiOutPorts; ++p)
    if (p != keep) CloseMidiOut(static_cast<uint8_t>(p));
  // Ports past the last open one only borrowed its handle.
  const uint32_t kept = keep ? static_cast<uint32_t>(PortVars->OutHandle[keep]) : 0u;
  // Entries sharing the kept port's handle remain usable; other borrowed handles belong to closed
  // ports and are zeroed. With no kept port, kept is 0 and none survives.
  for (int p = PortVars->OutPortCount + 1; p <= kMaxMidiOutPorts; ++p)
    if (PortVars->OutHandle[p] != kept) PortVars->OutHandle[p] = 0;
  PortVars->InPortCount = 0;
  PortVars->OutPortCount = 0;
  for (int p = 1; p <= kMaxMidiOutPorts; ++p) Ini.OutputPortNames[static_cast<size_t>(p)].clear();
  SongSettings.SetByte(kInputsClosingFlag, 0);
}

bool OpenStartupMidiPorts() {
  EnsureFoldersInitialised();
  const char* capture = std::getenv("VXW_MIDI_CAPTURE");
  // A variable that is set but empty does not count as a capture run.
  const bool captureOnly = capture && *capture;
  const bool read = ReadIniSettings(false);
  PortSetupVars.NeedToMIDIConfigure = !read;
  if (!PortVars) return read;
  if (PortVars->OutPortCount == 0 && captureOnly && PortVars->OutDeviceCount > 0) {
    // A run that captures MIDI to a file has that one output and no one to
    // choose it: it is opened without the set-up dialog. Everyone else
    // (a first start too) chooses in the dialog.
    std::string name = MidiOutDeviceName(0);
    if (!name.empty() && OpenMidiOutByName(name)) {
      Ini.OutputPortNames[1] = CutToChars(name, kPortNameChars);
      // Ports 2 to 16 borrow port 1's handle and show its name in brackets. OutPortCount stays 1,
      // so CloseMidiPorts closes the device once and only zeroes the borrowed entries.
      for (int p = 2; p <= kMaxMidiOutPorts; ++p) {
        Ini.OutputPortNames[static_cast<size_t>(p)] = CutToChars("(" + Ini.OutputPortNames[1] + ")", kPortNameChars);
        PortVars->OutHandle[p] = PortVars->OutHandle[1];
      }
      PortSetupVars.NeedToMIDIConfigure = false;
    }
  }
  // The settings can be read successfully and still open no output, so the count is checked
  // separately.
  if (PortVars->OutPortCount == 0) PortSetupVars.NeedToMIDIConfigure = true;
  if (PortSetupVars.NeedToMIDIConfigure && SettingsHooks.ShowMidiDriverSetup) SettingsHooks.ShowMidiDriverSetup(true);
  // Reports the settings read alone, even when a capture output was opened after a failed read.
  return read;
}

}  // namespace vx
