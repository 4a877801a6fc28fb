#pragma once
// MIDI input and output devices, called the way the multimedia system is:
// devices are numbered 0..midiOutGetNumDevs()-1 (and the same for input),
// named by their capabilities, opened into handles, fed short messages
// (status in the low byte, then data 1 and data 2) and long messages through
// prepared headers whose done flag is set when the device has taken them.
//
// Back ends, chosen by VXW_MIDI (a comma list; unset means "synth,alsa,jack"):
//   synth    the built-in FluidSynth synthesizer with a General MIDI sound font
//            (output only; the first output, so a song is heard with no set-up)
//   alsa     ports of other ALSA sequencer clients
//   jack     MIDI ports of our own JACK client (never starts a JACK server)
//   capture  capture outputs that record every message with its time, and
//            loopback inputs that the program (its tests) feeds; their names
//            come from VXW_MIDI_CAPTURE_OUTS and VXW_MIDI_LOOPBACK_INS (comma
//            lists, at most 32 outputs) or are "Capture Out 1", "Capture Out 2",
//            "Loopback In 1" and "Loopback In 2"
// VXW_MIDI_CAPTURE=<file> makes a single capture output the only output; it
// also appends each message to the file as "<microseconds since open> 90 3C 64".
// The device set is found once per process, or again on MidiRescanDevices().
// A back end that finds nothing says why once on stderr; the others carry on.
//
// Running status: a short message whose low byte is a data byte reuses the
// last channel status sent on that handle; the devices always receive
// complete messages.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/mmtime.h"

namespace vx {

// Handles are 32-bit ids, never 0 and never below 0x1000, so they fit the
// engine's 32-bit handle fields and cannot be taken for its pseudo handles.
using HMIDIOUT = uint32_t;
using HMIDIIN = uint32_t;
using LPSTR = char*;

constexpr UINT MIDI_MAPPER = 0xFFFFFFFFu;  // no mapper exists: its capabilities fail

constexpr MMRESULT MIDIERR_UNPREPARED = 64;
constexpr MMRESULT MIDIERR_STILLPLAYING = 65;
constexpr MMRESULT MIDIERR_NOTREADY = 67;
constexpr MMRESULT MIDIERR_NODEVICE = 68;
constexpr MMRESULT MIDIERR_INVALIDSETUP = 69;

constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_WINDOW = 0x00010000;
constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
constexpr DWORD CALLBACK_TYPEMASK = 0x00070000;

// Callback messages (and the same numbers as window messages MM_MIM_*/MM_MOM_*).
constexpr UINT MIM_OPEN = 0x3C1;
constexpr UINT MIM_CLOSE = 0x3C2;
constexpr UINT MIM_DATA = 0x3C3;
constexpr UINT MIM_LONGDATA = 0x3C4;
constexpr UINT MIM_ERROR = 0x3C5;
constexpr UINT MIM_LONGERROR = 0x3C6;
constexpr UINT MOM_OPEN = 0x3C7;
constexpr UINT MOM_CLOSE = 0x3C8;
constexpr UINT MOM_DONE = 0x3C9;

constexpr DWORD MHDR_DONE = 0x00000001;
constexpr DWORD MHDR_PREPARED = 0x00000002;
constexpr DWORD MHDR_INQUEUE = 0x00000004;

constexpr uint16_t MOD_MIDIPORT = 1;
constexpr uint16_t MOD_SYNTH = 2;
constexpr uint16_t MOD_SWSYNTH = 7;
constexpr DWORD MIDICAPS_VOLUME = 0x0001;
constexpr DWORD MIDICAPS_CACHE = 0x0004;
constexpr size_t MAXPNAMELEN = 32;

// dwFlags is read by one thread while the device sets it on another.
struct MIDIHDR {
  LPSTR lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  std::atomic<DWORD> dwFlags;
  MIDIHDR* lpNext;
  DWORD_PTR reserved;
  DWORD dwOffset;
  DWORD_PTR dwReserved[8];
};

struct MIDIOUTCAPS {
  uint16_t wMid;
  uint16_t wPid;
  uint32_t vDriverVersion;
  char szPname[MAXPNAMELEN];  // UTF-8, zero-terminated
  uint16_t wTechnology;
  uint16_t wVoices;
  uint16_t wNotes;
  uint16_t wChannelMask;
  DWORD dwSupport;
};

struct MIDIINCAPS {
  uint16_t wMid;
  uint16_t wPid;
  uint32_t vDriverVersion;
  char szPname[MAXPNAMELEN];
  DWORD dwSupport;
};

// hMidi, wMsg, dwInstance, dwParam1, dwParam2. MIM_DATA: the packed message and
// its time in ms since midiInStart; MIM_LONGDATA: the MIDIHDR* and the time.
using LPMIDICALLBACK = void (*)(uint32_t hMidi, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1,
                                DWORD_PTR dwParam2);

UINT midiOutGetNumDevs();
MMRESULT midiOutGetDevCaps(UINT uDeviceID, MIDIOUTCAPS* caps, UINT cbCaps);  // id or open handle
MMRESULT midiOutGetErrorText(MMRESULT err, char* text, UINT cchText);
// dwCallback: a LPMIDICALLBACK (CALLBACK_FUNCTION) or an HWND (CALLBACK_WINDOW).
MMRESULT midiOutOpen(HMIDIOUT* phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT midiOutClose(HMIDIOUT hmo);
MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg);
MMRESULT midiOutPrepareHeader(HMIDIOUT hmo, MIDIHDR* hdr, UINT cbHdr);
MMRESULT midiOutUnprepareHeader(HMIDIOUT hmo, MIDIHDR* hdr, UINT cbHdr);
MMRESULT midiOutLongMsg(HMIDIOUT hmo, MIDIHDR* hdr, UINT cbHdr);
// All notes off and sustain off on the 16 channels; forgets the running status.
MMRESULT midiOutReset(HMIDIOUT hmo);
// No device caches patches (none reports MIDICAPS_CACHE).
MMRESULT midiOutCachePatches(HMIDIOUT hmo, UINT uBank, uint16_t* pwpa, UINT fuCache);
MMRESULT midiOutCacheDrumPatches(HMIDIOUT hmo, UINT uPatch, uint16_t* pwkya, UINT fuCache);

UINT midiInGetNumDevs();
MMRESULT midiInGetDevCaps(UINT uDeviceID, MIDIINCAPS* caps, UINT cbCaps);
MMRESULT midiInGetErrorText(MMRESULT err, char* text, UINT cchText);
MMRESULT midiInOpen(HMIDIIN* phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen);
MMRESULT midiInClose(HMIDIIN hmi);  // MIDIERR_STILLPLAYING while buffers are queued
MMRESULT midiInPrepareHeader(HMIDIIN hmi, MIDIHDR* hdr, UINT cbHdr);
MMRESULT midiInUnprepareHeader(HMIDIIN hmi, MIDIHDR* hdr, UINT cbHdr);
MMRESULT midiInAddBuffer(HMIDIIN hmi, MIDIHDR* hdr, UINT cbHdr);
MMRESULT midiInStart(HMIDIIN hmi);
MMRESULT midiInStop(HMIDIIN hmi);   // returns a partly filled buffer
MMRESULT midiInReset(HMIDIIN hmi);  // stops and returns every queued buffer

// When the messages sent next on this thread are meant to sound (MicroTime;
// 0 = now). A device that places each message inside its period (JACK) puts
// it at that moment; the others send at once. The engine sets it around each
// event it plays on time.
void SetMidiSendTime(int64_t dueUs);
int64_t MidiSendTime();
// How late after its time a timed message may be sent (the sender's timer
// period and a margin): such a device delays timed messages by at least this
// much, so that none arrives after its place in the stream has passed.
void SetMidiScheduleLead(int64_t us);
int64_t MidiScheduleLead();

// Why the last device that failed to open on this thread did not open.
std::string MidiLastOpenError();

// Open devices whose back end went away (a JACK server that ended) since the
// last call, by name, each once; their handles stay open and carry nothing.
// Between losses it also lets the back ends note what they must restore.
// Called often from one thread (the program's main timer).
std::vector<std::string> TakeLostMidiDevices();
// Brings lost devices back when their back end answers again (the JACK
// server runs again), with the connections they had; true when none is lost.
bool ReconnectLostMidiDevices();

// Device index by exact (case-sensitive) name; -1 when there is none.
int FindMidiOutDevice(const std::string& name);
int FindMidiInDevice(const std::string& name);
// Forgets the device set; the next call finds it again from VXW_MIDI and the
// machine. Open handles keep working.
void MidiRescanDevices();

// One message as a capture output received it: complete (status restored),
// with its time in microseconds since the device was first opened.
struct CapturedMidiRec {
  int64_t TimeUs = 0;
  std::vector<uint8_t> Bytes;
  bool RunningStatus = false;  // the sender left the status byte out
};
// What capture output uDeviceID has received (empty for other devices).
std::vector<CapturedMidiRec> CapturedMidiOut(UINT uDeviceID);
void ClearCapturedMidiOut(UINT uDeviceID);

// Feeds bytes into loopback input uDeviceID as if they arrived at timeUs
// (MicroTime; -1 = now). They reach the callback on the device's own thread;
// false when the device is no loopback input or is not open.
bool FeedLoopbackMidiIn(UINT uDeviceID, const std::vector<uint8_t>& bytes, int64_t timeUs = -1);

}  // namespace vx
