#pragma once
// Inside the MIDI device layer: what a back end provides. Not for callers.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/midi.h"

namespace vx::midi_detail {

// An open output. Send gets one complete message (status first, or a whole
// F0..F7 sysex); it may be called from several threads, one at a time.
class TMidiOutDriver {
 public:
  virtual ~TMidiOutDriver() = default;
  virtual bool Open(std::string& why) = 0;
  virtual void Close() = 0;
  virtual bool Send(const uint8_t* bytes, size_t n, bool runningStatus) = 0;
};

// Where an open input delivers what arrives: raw MIDI bytes (one or more
// messages, or a piece of sysex) with their arrival time (MicroTime).
// Calls for one input come from one thread at a time.
class TMidiInSink {
 public:
  virtual ~TMidiInSink() = default;
  virtual void Receive(const uint8_t* bytes, size_t n, int64_t timeUs) = 0;
};

class TMidiInDriver {
 public:
  virtual ~TMidiInDriver() = default;
  virtual bool Open(TMidiInSink* sink, std::string& why) = 0;
  // After Close returns, the sink is called no more.
  virtual void Close() = 0;
  // Loopback inputs only.
  virtual bool Feed(const std::vector<uint8_t>& bytes, int64_t timeUs) { return false; }
};

struct TMidiOutEntry {
  std::string Key;  // stable identity of the device, to refuse a second open
  std::string Name;
  uint16_t Technology = MOD_MIDIPORT;
  std::function<std::unique_ptr<TMidiOutDriver>()> Make;
  int CaptureIndex = -1;  // capture outputs: their slot in the capture store
};

struct TMidiInEntry {
  std::string Key;
  std::string Name;
  std::function<std::unique_ptr<TMidiInDriver>()> Make;
};

struct TMidiDeviceSet {
  std::vector<TMidiOutEntry> Outs;
  std::vector<TMidiInEntry> Ins;
};

// Each back end adds its devices; one that finds nothing logs why once.
void AddSynthDevices(TMidiDeviceSet& set);
void AddAlsaDevices(TMidiDeviceSet& set);
void AddJackDevices(TMidiDeviceSet& set);
// fileName empty: in-process capture outputs and loopback inputs (count each);
// else one capture output that also writes the file.
void AddCaptureDevices(TMidiDeviceSet& set, const std::string& fileName, int outCount, int inCount);
// The same with the devices' names given.
void AddNamedCaptureDevices(TMidiDeviceSet& set, const std::string& fileName, const std::vector<std::string>& outNames,
                            const std::vector<std::string>& inNames);
std::vector<CapturedMidiRec> CaptureStoreGet(int slot);
void CaptureStoreClear(int slot);
// Drops the back ends' shared connections (sequencer, JACK client) that no
// open device uses; called on a rescan.
void ReleaseAlsa();
void ReleaseJack();
// The names of open JACK devices, once, after the server went away; while it
// runs, notes our ports' connections so a new client can restore them.
std::vector<std::string> TakeJackLostDevices();
// A new client with the open devices' ports and connections when the server
// went away and answers again; true when nothing is lost (any more).
bool ReconnectJack();
// Whether a JACK server answers now (never starts one).
bool JackServerRunning();

// Bytes of a message with this status byte (status included); 0 for sysex
// and data bytes.
size_t ShortMessageLength(uint8_t status);

// Splits a byte stream into complete messages (sysex whole), restoring running
// status from and into runningStatus. Incomplete trailing bytes are dropped.
void SplitMidiStream(const uint8_t* data, size_t n, uint8_t& runningStatus,
                     const std::function<void(const uint8_t*, size_t, bool)>& emit);

std::string CutDeviceName(const std::string& name);  // to MAXPNAMELEN - 1 bytes of UTF-8


}  // namespace vx::midi_detail
