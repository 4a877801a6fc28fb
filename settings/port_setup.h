#pragma once
// MIDI ports: input ports 1..16 and output ports 1..16 opened on MIDI devices
// found by their exact product name; output ports 17..32 are the soft-synth
// ports and need no device. The engine library owns the open handles; this
// unit picks the devices, records them in PortVars and in the name tables,
// and closes them again.
#include <cstdint>
#include <string>

namespace vx {

// First output device id searched by name: -1 when a MIDI mapper answers, else 0.
extern int32_t FirstMidiOutDeviceId;

struct TPortSetupVars {
  // The audio driver is a wrapper that needs a system synth kept open.
  bool AsioHelperConnected = false;
  // The start-up read of the settings file failed: the driver set-up is due.
  bool NeedToMIDIConfigure = false;
};
extern TPortSetupVars PortSetupVars;

// Open the first device of that exact name that is not open yet as the next
// port. A missing device is reported and gives false; so does a 17th port,
// which is never opened (ports 17..32 belong to the soft synths).
bool OpenMidiInByName(const std::string& name);
bool OpenMidiOutByName(const std::string& name);
// The notice shown for a device beyond the sixteenth port.
std::string TooManyMidiPortsText(bool input, const std::string& name);
bool IsMidiInOpen(int32_t deviceId);
bool IsMidiOutOpen(int32_t deviceId);
// Closes every input, waits 150 ms dispatching messages, closes every output.
void CloseMidiPorts();
// The song settings' flag that is set while MIDI inputs are reset or closed:
// buffers the inputs hand back then are not given out again.
bool MidiInputsClosing();
void SetMidiInputsClosing(bool closing);
// First open output port whose name holds "Microsoft GS Wavetable" or "MIDI Mapper"; 0 when none.
int FindGSWavetablePort();
bool HasVSCPort();
bool HasGSWavetablePort();

// The system's product name of a device id; empty when there is none.
std::string MidiInDeviceName(int32_t deviceId);
std::string MidiOutDeviceName(int32_t deviceId);

// Start-up: reads the settings file, which opens the ports it lists. When
// that fails, a fresh start (no settings file) or a capture-only output set
// opens the first output device so that a song is heard with no set-up;
// otherwise the MIDI Driver Setup is asked for. True when the settings file
// was read with every listed device found.
bool OpenStartupMidiPorts();

}  // namespace vx
