/*
 * Implements the multimedia MIDI calls on top of interchangeable drivers. A registry holds the
 * scanned device list, the open ports by handle and the keys of devices in use; calls look a port
 * up there and then work on it under the port's own lock. Output goes through the splitting and
 * running-status code to the driver's Send. Input arrives in TInPort::Receive, which assembles
 * short messages and fills queued sysex buffers, then notifies the client. Callbacks run with no
 * registry or port lock held, so they may call back into this API. Where both locks are needed,
 * the registry's is taken first.
 */
#include "platform/devices/midi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/device_log.h"
#include "platform/devices/midi_driver.h"

namespace vx {

using namespace midi_detail;

namespace {

// Kept per thread, so MidiLastOpenError has to be asked on the thread whose open failed. A later
// successful open does not clear it.
thread_local std::string LastOpenWhy;  // of the last device that did not open

// Where a port's notifications go. It is filled in at open and only read afterwards, so Notify
// needs no lock.
struct TCallbackTarget {
  DWORD Type = CALLBACK_NULL;
  DWORD_PTR Callback = 0;
  DWORD_PTR Instance = 0;

  void Notify(uint32_t handle, UINT msg, DWORD_PTR p1, DWORD_PTR p2) const {
    if (Type == CALLBACK_FUNCTION && Callback)
      reinterpret_cast<LPMIDICALLBACK>(Callback)(handle, msg, Instance, p1, p2);
    else if (Type == CALLBACK_WINDOW && Callback)
      PostMessage(static_cast<HWND>(Callback), msg, handle, static_cast<LPARAM>(p1));
  }
};

// Held by shared_ptr: a call that has already found the port keeps it alive while midiOutClose
// takes it out of the registry. Closed tells such a late call that the driver is shut.
struct TOutPort {
  HMIDIOUT Handle = 0;
  std::string Key;
  std::string Name;
  uint16_t Technology = 0;
  std::unique_ptr<TMidiOutDriver> Driver;
  TCallbackTarget Target;
  std::mutex SendLock;  // one message at a time; guards LastStatus and Closed
  // The running status, 0 when there is none.
  uint8_t LastStatus = 0;
  bool Closed = false;
};

// A notification collected while the input port's lock is held and delivered after its release.
struct TInEvent {
  UINT Msg;
  DWORD_PTR P1;
  DWORD_PTR P2;
};

// The receiving end of an input driver. Bytes may arrive in pieces of whatever size, so the
// parsing state lives in the port and carries over from one Receive to the next.
class TInPort : public TMidiInSink {
 public:
  HMIDIIN Handle = 0;
  std::string Key;
  std::string Name;
  std::unique_ptr<TMidiInDriver> Driver;
  TCallbackTarget Target;

  void Receive(const uint8_t* bytes, size_t n, int64_t timeUs) override;
  MMRESULT AddBuffer(MIDIHDR* hdr);
  void Start();
  void Stop(bool returnAll);
  // midiInClose calls this while holding the registry lock. Code that holds this port's lock must
  // therefore not take the registry lock, or the two could deadlock.
  bool HasBuffers() {
    std::lock_guard<std::mutex> g(Lock);
    return !Buffers.empty();
  }
  void Deliver(const std::vector<TInEvent>& events) {
    for (const TInEvent& e : events) Target.Notify(Handle, e.Msg, e.P1, e.P2);
  }

 private:
  std::mutex Lock;  // guards everything below; callbacks run without it
  // Client-owned headers in the order they were added; the front one is being filled. Each has to
  // stay valid until it is returned.
  std::deque<MIDIHDR*> Buffers;
  bool Started = false;
  int64_t StartUs = 0;
  uint8_t CurStatus = 0;
  // Data bytes of an unfinished short message. Two are enough, as the longest short message is a
  // status and two data bytes.
  uint8_t Pending[2] = {0, 0};
  size_t PendingLen = 0;
  bool InSysex = false;
  // Time at which the current sysex began; its buffers are stamped with this and not with the time
  // they were filled.
  DWORD SysexStamp = 0;

  // Milliseconds since Start, rounded down: 2500 microseconds after it gives 2. Times before the
  // start give 0.
  DWORD Stamp(int64_t timeUs) const { return static_cast<DWORD>(std::max<int64_t>(0, timeUs - StartUs) / 1000); }
  void ReturnFront(UINT msg, DWORD stamp, std::vector<TInEvent>& out);
  void EndSysex(bool error, std::vector<TInEvent>& out);
  void AppendSysex(uint8_t b, std::vector<TInEvent>& out);
};

struct TRegistry {
  std::mutex Lock;
  bool Scanned = false;
  TMidiDeviceSet Set;
  std::map<uint32_t, std::shared_ptr<TOutPort>> Outs;
  std::map<uint32_t, std::shared_ptr<TInPort>> Ins;
  // Devices that are open or being opened. Inputs and outputs share the set, so a key occurring on
  // both sides can be open on only one of them at a time.
  std::set<std::string> OpenKeys;
  // Handles start at 0x1000 to stay apart from the small device indexes, as the GetDevCaps calls
  // accept either.
  uint32_t NextHandle = 0x1000;
};

TRegistry& Reg() {
  static auto* r = new TRegistry;  // device threads may call in until exit
  return *r;
}

// Splits at commas, trims blanks and tabs and drops empty items: "synth, ,alsa " gives "synth" and
// "alsa".
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) {
    item.erase(0, item.find_first_not_of(" \t"));
    // For an item with nothing left the search gives npos, and npos + 1 wraps to 0, so the erase
    // is still valid.
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) parts.push_back(item);
  }
  return parts;
}

// The capture outputs and loopback inputs, named by VXW_MIDI_CAPTURE_OUTS and
// VXW_MIDI_LOOPBACK_INS (comma lists) when those are set.
void AddCaptureBackEnd(TMidiDeviceSet& set) {
  const char* outs = std::getenv("VXW_MIDI_CAPTURE_OUTS");
  const char* ins = std::getenv("VXW_MIDI_LOOPBACK_INS");
  if ((!outs || !*outs) && (!ins || !*ins)) {
    AddCaptureDevices(set, "", 2, 2);
    return;
  }
  AddNamedCaptureDevices(set, "", SplitList(outs ? outs : ""), SplitList(ins ? ins : ""));
}

// A capture file named by VXW_MIDI_CAPTURE replaces the other back ends altogether. Otherwise
// VXW_MIDI lists them, and an unknown name is logged and skipped without stopping the rest.
void ScanDevices(TMidiDeviceSet& set) {
  const char* file = std::getenv("VXW_MIDI_CAPTURE");
  if (file && *file) {
    AddCaptureDevices(set, file, 1, 2);
    return;
  }
  const char* list = std::getenv("VXW_MIDI");
  std::string backends = list && *list ? list : "synth,alsa,jack";
  for (const std::string& b : SplitList(backends)) {
    if (b == "synth")
      AddSynthDevices(set);
    else if (b == "alsa")
      AddAlsaDevices(set);
    else if (b == "jack")
      AddJackDevices(set);
    else if (b == "capture")
      AddCaptureBackEnd(set);
    else
      DeviceLogOnce("midi-backend-" + b, "MIDI: unknown back end \"" + b + "\" in VXW_MIDI ignored");
  }
}

// Caller holds the registry lock.
TMidiDeviceSet& Devices(TRegistry& r) {
  // The scan runs on first use and its result is kept, so device indexes hold still until
  // MidiRescanDevices clears the flag.
  if (!r.Scanned) {
    r.Set = TMidiDeviceSet{};
    ScanDevices(r.Set);
    r.Scanned = true;
  }
  return r.Set;
}

uint32_t NewHandle(TRegistry& r) {
  uint32_t h = r.NextHandle++;
  // After 0xFFFFFFFF the counter wraps to 0 and is put back to 0x1000, so it never hands out 0,
  // the value that open stores on failure, or a number in the range of device indexes.
  if (r.NextHandle < 0x1000) r.NextHandle = 0x1000;
  return h;
}

// Returns a shared reference, so the port can be used after the registry lock is released, even if
// another thread closes it meanwhile. Null means the handle is not open.
std::shared_ptr<TOutPort> FindOut(HMIDIOUT h) {
  TRegistry& r = Reg();
  std::lock_guard<std::mutex> g(r.Lock);
  auto it = r.Outs.find(h);
  return it == r.Outs.end() ? nullptr : it->second;
}

std::shared_ptr<TInPort> FindIn(HMIDIIN h) {
  TRegistry& r = Reg();
  std::lock_guard<std::mutex> g(r.Lock);
  auto it = r.Ins.find(h);
  return it == r.Ins.end() ? nullptr : it->second;
}

void CopyName(char (&dest)[MAXPNAMELEN], const std::string& name) {
  std::memset(dest, 0, MAXPNAMELEN);
  // The cut name is at most MAXPNAMELEN - 1 bytes long, so the last of the zeroed bytes remains as
  // terminator.
  std::string cut = CutDeviceName(name);
  std::memcpy(dest, cut.data(), cut.size());
}

// A function or window callback needs a target; with CALLBACK_NULL the callback value is ignored.
// Other types are refused.
bool ValidCallback(DWORD fdwOpen, DWORD_PTR cb) {
  DWORD type = fdwOpen & CALLBACK_TYPEMASK;
  if (type == CALLBACK_NULL) return true;
  if (type == CALLBACK_FUNCTION || type == CALLBACK_WINDOW) return cb != 0;
  return false;
}

MMRESULT ErrorText(MMRESULT err, char* text, UINT cch) {
  if (!text || cch == 0) return MMSYSERR_INVALPARAM;
  const char* s;
  switch (err) {
    case MMSYSERR_NOERROR: s = "The specified command was carried out."; break;
    case MMSYSERR_ERROR: s = "Undefined external error."; break;
    case MMSYSERR_BADDEVICEID: s = "A device ID has been used that is out of range for your system."; break;
    case MMSYSERR_NOTENABLED: s = "The driver was not enabled."; break;
    case MMSYSERR_ALLOCATED: s = "The specified device is already in use. Wait until it is free, and then try again."; break;
    case MMSYSERR_INVALHANDLE: s = "The specified device handle is invalid."; break;
    case MMSYSERR_NODRIVER: s = "There is no driver installed on your system."; break;
    case MMSYSERR_NOMEM: s = "There is not enough memory available for this task."; break;
    case MMSYSERR_NOTSUPPORTED: s = "This function is not supported."; break;
    case MMSYSERR_INVALFLAG: s = "An invalid flag was passed to a system function."; break;
    case MMSYSERR_INVALPARAM: s = "An invalid parameter was passed to a system function."; break;
    case MIDIERR_UNPREPARED: s = "The MIDI header was not prepared."; break;
    case MIDIERR_STILLPLAYING: s = "The MIDI device still has buffers queued."; break;
    case MIDIERR_NOTREADY: s = "The MIDI device is busy. Wait until it is free, and then try again."; break;
    case MIDIERR_NODEVICE: s = "The MIDI device is no longer present."; break;
    case MIDIERR_INVALIDSETUP: s = "The MIDI set-up is invalid."; break;
    // An unknown code still yields a text and success; only a missing or zero-sized buffer is an
    // error.
    default: s = "Unknown error."; break;
  }
  // strncpy writes no terminator when the text fills the space, hence the explicit one after it.
  std::strncpy(text, s, cch - 1);
  text[cch - 1] = 0;
  return MMSYSERR_NOERROR;
}

bool HeaderOk(const MIDIHDR* hdr, UINT cb) { return hdr && cb >= sizeof(MIDIHDR) && hdr->lpData; }

}  // namespace

namespace midi_detail {

// Length including the status byte: 0x90 gives 3, 0xC5 gives 2, 0xF8 gives 1. 0 means that no
// short message starts with this byte: a data byte, or the beginning or end of a sysex.
size_t ShortMessageLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xC0) return 3;
  if (status < 0xE0) return 2;
  if (status < 0xF0) return 3;
  switch (status) {
    case 0xF0:
    case 0xF7: return 0;
    case 0xF1:
    case 0xF3: return 2;
    case 0xF2: return 3;
    default: return 1;
  }
}

// Cuts a byte block into whole messages and restores omitted status bytes. With no running status,
// 90 3C 40 3E 40 emits 90 3C 40 with false, then 90 3E 40 with true. runningStatus is read and
// updated, so a following block can continue with data bytes alone. The emitted pointer may refer
// to a local array and is valid only during the call.
void SplitMidiStream(const uint8_t* data, size_t n, uint8_t& runningStatus,
                     const std::function<void(const uint8_t*, size_t, bool)>& emit) {
  size_t i = 0;
  while (i < n) {
    uint8_t b = data[i];
    if (b == 0xF0) {
      size_t end = i + 1;
      while (end < n && data[end] != 0xF7) ++end;
      // What was emitted before stays sent; the unfinished sysex up to the end of the block is
      // dropped.
      if (end >= n) return;  // unterminated sysex
      emit(data + i, end - i + 1, false);
      runningStatus = 0;
      i = end + 1;
      continue;
    }
    // Real-time bytes are passed on alone and leave the running status as it was.
    if (b >= 0xF8) {
      emit(data + i, 1, false);
      ++i;
      continue;
    }
    uint8_t msg[3];
    bool rs = false;
    // Number of status bytes taken from the input: 1, or 0 when the status was implied. It shifts
    // the data index below and the final advance.
    size_t used;
    if (b >= 0x80) {
      msg[0] = b;
      used = 1;
    } else {
      if (runningStatus == 0) {  // stray data byte
        ++i;
        continue;
      }
      msg[0] = runningStatus;
      used = 0;
      rs = true;
    }
    size_t len = ShortMessageLength(msg[0]);
    if (len == 0) {  // a lone F7
      ++i;
      continue;
    }
    // A message cut off by the end of the block is dropped, not kept for the next block.
    if (i + used + (len - 1) > n) return;
    for (size_t k = 1; k < len; ++k) msg[k] = data[i + used + k - 1] & 0x7F;
    // Only channel messages set a running status; system common messages cancel it.
    if (msg[0] < 0xF0)
      runningStatus = msg[0];
    else
      runningStatus = 0;
    emit(msg, len, rs);
    i += used + len - 1;
  }
}

std::string CutDeviceName(const std::string& name) {
  // name[n] is the first byte left out. While it is a UTF-8 continuation byte (10xxxxxx) the cut
  // would fall inside a character, so it moves back to that character's first byte.
  size_t n = std::min(name.size(), MAXPNAMELEN - 1);
  while (n > 0 && n < name.size() && (static_cast<uint8_t>(name[n]) & 0xC0) == 0x80) --n;  // whole UTF-8 characters
  return name.substr(0, n);
}

}  // namespace midi_detail

// ---- output ----

UINT midiOutGetNumDevs() {
  TRegistry& r = Reg();
  std::lock_guard<std::mutex> g(r.Lock);
  return static_cast<UINT>(Devices(r).Outs.size());
}

MMRESULT midiOutGetDevCaps(UINT uDeviceID, MIDIOUTCAPS* caps, UINT cbCaps) {
  if (!caps || cbCaps < sizeof(MIDIOUTCAPS)) return MMSYSERR_INVALPARAM;
  std::string name;
  uint16_t tech = 0;
  // The id may be the handle of an open port, which is tried first. Such a port answers from its
  // own copy of the name, so it still works after a rescan has changed the list.
  if (auto port = FindOut(uDeviceID)) {
    name = port->Name;
    tech = port->Technology;
  } else {
    TRegistry& r = Reg();
    std::lock_guard<std::mutex> g(r.Lock);
    auto& outs = Devices(r).Outs;
    if (uDeviceID >= outs.size()) return MMSYSERR_BADDEVICEID;
    name = outs[uDeviceID].Name;
    tech = outs[uDeviceID].Technology;
  }
  std::memset(caps, 0, sizeof(MIDIOUTCAPS));
  caps->vDriverVersion = 0x0100;
  CopyName(caps->szPname, name);
  caps->wTechnology = tech;
  caps->wChannelMask = 0xFFFF;
  if (tech == MOD_SWSYNTH) {
    caps->wVoices = 256;
    caps->wNotes = 256;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutGetErrorText(MMRESULT err, char* text, UINT cchText) { return ErrorText(err, text, cchText); }

// Opens in three steps: reserve the device's key and create the driver under the registry lock,
// open the driver without the lock, then register the port under a new handle. The reservation
// makes a second open of the same device fail with MMSYSERR_ALLOCATED even while the first is
// still under way.
MMRESULT midiOutOpen(HMIDIOUT* phmo, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen) {
  if (!phmo) return MMSYSERR_INVALPARAM;
  *phmo = 0;
  if (!ValidCallback(fdwOpen, dwCallback)) return MMSYSERR_INVALFLAG;
  TRegistry& r = Reg();
  auto port = std::make_shared<TOutPort>();
  {
    std::lock_guard<std::mutex> g(r.Lock);
    auto& outs = Devices(r).Outs;
    if (uDeviceID >= outs.size()) return MMSYSERR_BADDEVICEID;
    const TMidiOutEntry& e = outs[uDeviceID];
    if (r.OpenKeys.count(e.Key)) return MMSYSERR_ALLOCATED;
    port->Key = e.Key;
    port->Name = e.Name;
    port->Technology = e.Technology;
    port->Driver = e.Make();
    r.OpenKeys.insert(e.Key);  // held while the driver opens outside the lock
  }
  std::string why;
  if (!port->Driver || !port->Driver->Open(why)) {
    DeviceLog("MIDI output \"" + port->Name + "\" does not open: " + why);
    LastOpenWhy = why;
    std::lock_guard<std::mutex> g(r.Lock);
    // The reservation has to be undone here, or the device would count as in use until the program
    // ends.
    r.OpenKeys.erase(port->Key);
    return MMSYSERR_ERROR;
  }
  port->Target = {fdwOpen & CALLBACK_TYPEMASK, dwCallback, dwInstance};
  {
    std::lock_guard<std::mutex> g(r.Lock);
    port->Handle = NewHandle(r);
    r.Outs[port->Handle] = port;
  }
  *phmo = port->Handle;
  port->Target.Notify(port->Handle, MOM_OPEN, 0, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT hmo) {
  TRegistry& r = Reg();
  std::shared_ptr<TOutPort> port;
  {
    std::lock_guard<std::mutex> g(r.Lock);
    auto it = r.Outs.find(hmo);
    if (it == r.Outs.end()) return MMSYSERR_INVALHANDLE;
    port = it->second;
    // Out of the map first, so that new calls no longer find the handle.
    r.Outs.erase(it);
  }
  {
    // Waits for a send in progress. A call that found the port earlier but gets the lock later
    // sees Closed and does not touch the shut driver.
    std::lock_guard<std::mutex> g(port->SendLock);
    port->Closed = true;
    port->Driver->Close();
  }
  {
    // The key is freed only once the driver has closed; earlier, another open could reach the
    // device while it is still held.
    std::lock_guard<std::mutex> g(r.Lock);
    r.OpenKeys.erase(port->Key);
  }
  port->Target.Notify(hmo, MOM_CLOSE, 0, 0);
  return MMSYSERR_NOERROR;
}

namespace {
// Per thread: a time set by one thread is not seen by another. 0 until set.
thread_local int64_t SendTimeUs = 0;
std::atomic<int64_t> ScheduleLeadUs{14000};
}  // namespace

void SetMidiSendTime(int64_t dueUs) { SendTimeUs = dueUs; }
int64_t MidiSendTime() { return SendTimeUs; }
// A negative lead is taken as 0.
void SetMidiScheduleLead(int64_t us) { ScheduleLeadUs.store(std::max<int64_t>(0, us)); }
int64_t MidiScheduleLead() { return ScheduleLeadUs.load(); }

std::string MidiLastOpenError() { return LastOpenWhy; }

std::vector<std::string> TakeLostMidiDevices() { return midi_detail::TakeJackLostDevices(); }
bool ReconnectLostMidiDevices() { return midi_detail::ReconnectJack(); }

// Takes the message bytes from the low end up: 0x00403C90 is 90 3C 40. If the lowest byte is no
// status, the last one is put in front, so a following 0x403E goes out as 90 3E 40 and is marked
// as running status.
MMRESULT midiOutShortMsg(HMIDIOUT hmo, DWORD dwMsg) {
  auto port = FindOut(hmo);
  if (!port) return MMSYSERR_INVALHANDLE;
  uint8_t b[3] = {static_cast<uint8_t>(dwMsg), static_cast<uint8_t>(dwMsg >> 8), static_cast<uint8_t>(dwMsg >> 16)};
  std::lock_guard<std::mutex> g(port->SendLock);
  if (port->Closed) return MMSYSERR_INVALHANDLE;
  uint8_t msg[3];
  bool rs = b[0] < 0x80;
  if (rs) {
    if (port->LastStatus == 0) return MMSYSERR_INVALPARAM;
    msg[0] = port->LastStatus;
    msg[1] = b[0];
    msg[2] = b[1];
  } else {
    msg[0] = b[0];
    msg[1] = b[1];
    msg[2] = b[2];
  }
  size_t len = ShortMessageLength(msg[0]);
  // Refuses F0 and F7, since sysex goes through midiOutLongMsg.
  if (len == 0) return MMSYSERR_INVALPARAM;
  msg[1] &= 0x7F;
  msg[2] &= 0x7F;
  // A channel message becomes the running status and a system common one cancels it. Real-time
  // bytes (F8 and up) fall through both branches and leave it alone.
  if (msg[0] < 0xF0)
    port->LastStatus = msg[0];
  else if (msg[0] < 0xF8)
    port->LastStatus = 0;
  return port->Driver->Send(msg, len, rs) ? MMSYSERR_NOERROR : MIDIERR_NOTREADY;
}

MMRESULT midiOutPrepareHeader(HMIDIOUT hmo, MIDIHDR* hdr, UINT cbHdr) {
  if (!FindOut(hmo)) return MMSYSERR_INVALHANDLE;
  if (!HeaderOk(hdr, cbHdr)) return MMSYSERR_INVALPARAM;
  // Preparing only sets a flag, which midiOutLongMsg checks; doing it twice does no harm.
  hdr->dwFlags.fetch_or(MHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutUnprepareHeader(HMIDIOUT hmo, MIDIHDR* hdr, UINT cbHdr) {
  if (!FindOut(hmo)) return MMSYSERR_INVALHANDLE;
  if (!hdr || cbHdr < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  if (hdr->dwFlags.load() & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  hdr->dwFlags.fetch_and(~MHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

// Sends the whole buffer before returning, so the header is already marked done when MOM_DONE is
// notified and when the call returns.
MMRESULT midiOutLongMsg(HMIDIOUT hmo, MIDIHDR* hdr, UINT cbHdr) {
  auto port = FindOut(hmo);
  if (!port) return MMSYSERR_INVALHANDLE;
  if (!HeaderOk(hdr, cbHdr)) return MMSYSERR_INVALPARAM;
  DWORD flags = hdr->dwFlags.load();
  if (!(flags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  if (flags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  hdr->dwFlags.store((flags | MHDR_INQUEUE) & ~MHDR_DONE);
  bool ok = true;
  {
    std::lock_guard<std::mutex> g(port->SendLock);
    if (port->Closed) return MMSYSERR_INVALHANDLE;
    // Send stands before "&& ok" so that the remaining messages still go out after one has failed;
    // ok then stays false and the result is MIDIERR_NOTREADY.
    SplitMidiStream(reinterpret_cast<const uint8_t*>(hdr->lpData), hdr->dwBufferLength, port->LastStatus,
                    [&](const uint8_t* m, size_t n, bool rs) { ok = port->Driver->Send(m, n, rs) && ok; });
  }
  hdr->dwFlags.store((hdr->dwFlags.load() & ~MHDR_INQUEUE) | MHDR_DONE);
  // The send lock has been released by now, so the callback may send the next buffer itself.
  port->Target.Notify(hmo, MOM_DONE, reinterpret_cast<DWORD_PTR>(hdr), 0);
  return ok ? MMSYSERR_NOERROR : MIDIERR_NOTREADY;
}

MMRESULT midiOutReset(HMIDIOUT hmo) {
  auto port = FindOut(hmo);
  if (!port) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> g(port->SendLock);
  if (port->Closed) return MMSYSERR_INVALHANDLE;
  for (uint8_t ch = 0; ch < 16; ++ch) {
    // Sustain (controller 64) is released before all notes off (123), because a held pedal would
    // keep the notes sounding. The channel sits in the low four bits: channel index 9 uses status
    // 0xB9.
    const uint8_t sustainOff[3] = {static_cast<uint8_t>(0xB0 | ch), 64, 0};
    const uint8_t allNotesOff[3] = {static_cast<uint8_t>(0xB0 | ch), 123, 0};
    port->Driver->Send(sustainOff, 3, false);
    port->Driver->Send(allNotesOff, 3, false);
  }
  // After a reset the next short message must bring its own status byte.
  port->LastStatus = 0;
  return MMSYSERR_NOERROR;
}

MMRESULT midiOutCachePatches(HMIDIOUT hmo, UINT, uint16_t*, UINT) {
  return FindOut(hmo) ? MMSYSERR_NOTSUPPORTED : MMSYSERR_INVALHANDLE;
}

MMRESULT midiOutCacheDrumPatches(HMIDIOUT hmo, UINT, uint16_t*, UINT) {
  return FindOut(hmo) ? MMSYSERR_NOTSUPPORTED : MMSYSERR_INVALHANDLE;
}

// ---- input ----

void TInPort::ReturnFront(UINT msg, DWORD stamp, std::vector<TInEvent>& out) {
  MIDIHDR* hdr = Buffers.front();
  Buffers.pop_front();
  hdr->dwFlags.store((hdr->dwFlags.load() & ~MHDR_INQUEUE) | MHDR_DONE);
  out.push_back({msg, reinterpret_cast<DWORD_PTR>(hdr), stamp});
}

// Returns the partly filled front buffer, if there is one. A buffer without recorded bytes stays
// queued for the next sysex; this also prevents an empty return when the final F7 has just filled
// a buffer exactly.
void TInPort::EndSysex(bool error, std::vector<TInEvent>& out) {
  if (InSysex && !Buffers.empty() && Buffers.front()->dwBytesRecorded > 0)
    ReturnFront(error ? MIM_LONGERROR : MIM_LONGDATA, SysexStamp, out);
  InSysex = false;
}

void TInPort::AppendSysex(uint8_t b, std::vector<TInEvent>& out) {
  if (Buffers.empty()) return;  // no buffer queued: the byte is lost
  MIDIHDR* hdr = Buffers.front();
  hdr->lpData[hdr->dwBytesRecorded++] = static_cast<char>(b);
  // A full buffer goes back at once, even in the middle of a sysex, and the rest continues in the
  // next one. With 4-byte buffers, F0 01 02 03 F7 arrives as F0 01 02 03 and then F7.
  if (hdr->dwBytesRecorded >= hdr->dwBufferLength) ReturnFront(MIM_LONGDATA, SysexStamp, out);
}

// Parses the bytes one at a time under the lock and collects the events, delivering them after its
// release. The bytes 90 3C 40 produce one MIM_DATA with 0x00403C90; a following 3E 40 reuses the
// status and gives 0x00403E90.
void TInPort::Receive(const uint8_t* bytes, size_t n, int64_t timeUs) {
  std::vector<TInEvent> out;
  {
    std::lock_guard<std::mutex> g(Lock);
    if (!Started || timeUs < StartUs) return;  // what came before midiInStart is not delivered
    const DWORD stamp = Stamp(timeUs);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = bytes[i];
      if (b >= 0xF8) {  // real-time bytes may come anywhere, even inside sysex
        out.push_back({MIM_DATA, b, stamp});
      } else if (b == 0xF0) {
        // A new F0 before the last sysex has ended returns the unfinished one as an error.
        EndSysex(true, out);
        InSysex = true;
        SysexStamp = stamp;
        AppendSysex(b, out);
      } else if (InSysex && (b < 0x80 || b == 0xF7)) {
        // The closing F7 is stored in the buffer too, before the buffer is returned.
        AppendSysex(b, out);
        if (b == 0xF7) EndSysex(false, out);
      } else if (b == 0xF7) {
        // An F7 with no sysex open is reported as an error, as is a data byte with no status to
        // belong to.
        out.push_back({MIM_ERROR, b, stamp});
      } else if (b >= 0x80) {
        EndSysex(true, out);  // a status inside sysex ends it as an error
        PendingLen = 0;
        CurStatus = b;
        if (ShortMessageLength(b) == 1) {  // tune request
          out.push_back({MIM_DATA, b, stamp});
          CurStatus = 0;
        }
      } else if (CurStatus == 0) {
        out.push_back({MIM_ERROR, b, stamp});
      } else {
        Pending[PendingLen++] = b;
        // The status counts towards the length: a note needs two data bytes, a program change
        // (0xC0) is complete after one.
        if (PendingLen + 1 == ShortMessageLength(CurStatus)) {
          DWORD msg = CurStatus | (static_cast<DWORD>(Pending[0]) << 8);
          if (PendingLen == 2) msg |= static_cast<DWORD>(Pending[1]) << 16;
          out.push_back({MIM_DATA, msg, stamp});
          // CurStatus is kept for channel messages, so data bytes that follow form the next
          // message under the same status.
          PendingLen = 0;
          if (CurStatus >= 0xF0) CurStatus = 0;  // system common keeps no running status
        }
      }
    }
  }
  Deliver(out);
}

MMRESULT TInPort::AddBuffer(MIDIHDR* hdr) {
  std::lock_guard<std::mutex> g(Lock);
  // Queuing a header twice would fill and return the same memory twice.
  if (std::find(Buffers.begin(), Buffers.end(), hdr) != Buffers.end()) return MIDIERR_STILLPLAYING;
  // AppendSysex uses this count as its write position, so it has to start at 0.
  hdr->dwBytesRecorded = 0;
  hdr->dwFlags.store((hdr->dwFlags.load() | MHDR_INQUEUE) & ~MHDR_DONE);
  Buffers.push_back(hdr);
  return MMSYSERR_NOERROR;
}

void TInPort::Start() {
  std::lock_guard<std::mutex> g(Lock);
  // Starting a running port changes nothing; in particular the zero point of the time stamps
  // stays.
  if (Started) return;
  Started = true;
  StartUs = MicroTime();
  // Half a message from before the start must not be completed with bytes that come after it.
  // Queued buffers are kept.
  CurStatus = 0;
  PendingLen = 0;
  InSysex = false;
}

// Ends reception. A partly filled buffer is returned with the time its sysex began; with returnAll
// the untouched ones follow, stamped with the current time and holding 0 bytes. Without it they
// stay queued for the next start.
void TInPort::Stop(bool returnAll) {
  std::vector<TInEvent> out;
  {
    std::lock_guard<std::mutex> g(Lock);
    const DWORD stamp = Stamp(MicroTime());
    if (!Buffers.empty() && Buffers.front()->dwBytesRecorded > 0) ReturnFront(MIM_LONGDATA, SysexStamp, out);
    InSysex = false;
    Started = false;
    if (returnAll)
      while (!Buffers.empty()) ReturnFront(MIM_LONGDATA, stamp, out);
  }
  Deliver(out);
}

UINT midiInGetNumDevs() {
  TRegistry& r = Reg();
  std::lock_guard<std::mutex> g(r.Lock);
  return static_cast<UINT>(Devices(r).Ins.size());
}

MMRESULT midiInGetDevCaps(UINT uDeviceID, MIDIINCAPS* caps, UINT cbCaps) {
  if (!caps || cbCaps < sizeof(MIDIINCAPS)) return MMSYSERR_INVALPARAM;
  std::string name;
  // As for outputs, an open handle is accepted in place of a device index.
  if (auto port = FindIn(uDeviceID)) {
    name = port->Name;
  } else {
    TRegistry& r = Reg();
    std::lock_guard<std::mutex> g(r.Lock);
    auto& ins = Devices(r).Ins;
    if (uDeviceID >= ins.size()) return MMSYSERR_BADDEVICEID;
    name = ins[uDeviceID].Name;
  }
  std::memset(caps, 0, sizeof(MIDIINCAPS));
  caps->vDriverVersion = 0x0100;
  CopyName(caps->szPname, name);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInGetErrorText(MMRESULT err, char* text, UINT cchText) { return ErrorText(err, text, cchText); }

// Follows midiOutOpen, but the handle and the target are set before the driver opens: from then on
// the driver holds the port as its sink, and notifications need both. Input is discarded until
// midiInStart.
MMRESULT midiInOpen(HMIDIIN* phmi, UINT uDeviceID, DWORD_PTR dwCallback, DWORD_PTR dwInstance, DWORD fdwOpen) {
  if (!phmi) return MMSYSERR_INVALPARAM;
  *phmi = 0;
  if (!ValidCallback(fdwOpen, dwCallback)) return MMSYSERR_INVALFLAG;
  TRegistry& r = Reg();
  auto port = std::make_shared<TInPort>();
  {
    std::lock_guard<std::mutex> g(r.Lock);
    auto& ins = Devices(r).Ins;
    if (uDeviceID >= ins.size()) return MMSYSERR_BADDEVICEID;
    const TMidiInEntry& e = ins[uDeviceID];
    if (r.OpenKeys.count(e.Key)) return MMSYSERR_ALLOCATED;
    port->Key = e.Key;
    port->Name = e.Name;
    port->Driver = e.Make();
    port->Handle = NewHandle(r);
    r.OpenKeys.insert(e.Key);
  }
  port->Target = {fdwOpen & CALLBACK_TYPEMASK, dwCallback, dwInstance};
  std::string why;
  if (!port->Driver || !port->Driver->Open(port.get(), why)) {
    DeviceLog("MIDI input \"" + port->Name + "\" does not open: " + why);
    LastOpenWhy = why;
    std::lock_guard<std::mutex> g(r.Lock);
    // Gives the device free again after the failed open.
    r.OpenKeys.erase(port->Key);
    return MMSYSERR_ERROR;
  }
  {
    std::lock_guard<std::mutex> g(r.Lock);
    r.Ins[port->Handle] = port;
  }
  *phmi = port->Handle;
  port->Target.Notify(port->Handle, MIM_OPEN, 0, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInClose(HMIDIIN hmi) {
  TRegistry& r = Reg();
  std::shared_ptr<TInPort> port;
  {
    std::lock_guard<std::mutex> g(r.Lock);
    auto it = r.Ins.find(hmi);
    if (it == r.Ins.end()) return MMSYSERR_INVALHANDLE;
    // Buffers still queued belong to the client, so closing is refused until midiInReset has
    // returned them.
    if (it->second->HasBuffers()) return MIDIERR_STILLPLAYING;
    port = it->second;
    r.Ins.erase(it);
  }
  // Reception stops before the driver closes, and the local reference keeps the port alive as the
  // driver's sink until then.
  port->Stop(false);
  port->Driver->Close();
  {
    std::lock_guard<std::mutex> g(r.Lock);
    r.OpenKeys.erase(port->Key);
  }
  port->Target.Notify(hmi, MIM_CLOSE, 0, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInPrepareHeader(HMIDIIN hmi, MIDIHDR* hdr, UINT cbHdr) {
  if (!FindIn(hmi)) return MMSYSERR_INVALHANDLE;
  // An empty buffer is refused because AppendSysex stores a byte before it checks whether the
  // buffer is full.
  if (!HeaderOk(hdr, cbHdr) || hdr->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
  hdr->dwFlags.fetch_or(MHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInUnprepareHeader(HMIDIIN hmi, MIDIHDR* hdr, UINT cbHdr) {
  if (!FindIn(hmi)) return MMSYSERR_INVALHANDLE;
  if (!hdr || cbHdr < sizeof(MIDIHDR)) return MMSYSERR_INVALPARAM;
  if (hdr->dwFlags.load() & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  hdr->dwFlags.fetch_and(~MHDR_PREPARED);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInAddBuffer(HMIDIIN hmi, MIDIHDR* hdr, UINT cbHdr) {
  auto port = FindIn(hmi);
  if (!port) return MMSYSERR_INVALHANDLE;
  if (!HeaderOk(hdr, cbHdr) || hdr->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
  // The flag shows that the client prepared the header; AddBuffer itself checks only for one that
  // is already queued.
  if (!(hdr->dwFlags.load() & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  return port->AddBuffer(hdr);
}

MMRESULT midiInStart(HMIDIIN hmi) {
  auto port = FindIn(hmi);
  if (!port) return MMSYSERR_INVALHANDLE;
  port->Start();
  return MMSYSERR_NOERROR;
}

MMRESULT midiInStop(HMIDIIN hmi) {
  auto port = FindIn(hmi);
  if (!port) return MMSYSERR_INVALHANDLE;
  // Buffers not yet used stay queued, so the client can start again without adding them anew.
  port->Stop(false);
  return MMSYSERR_NOERROR;
}

MMRESULT midiInReset(HMIDIIN hmi) {
  auto port = FindIn(hmi);
  if (!port) return MMSYSERR_INVALHANDLE;
  // Unlike midiInStop this hands every queued buffer back, which is what midiInClose requires.
  port->Stop(true);
  return MMSYSERR_NOERROR;
}

// ---- lookup, rescan, test devices ----

int FindMidiOutDevice(const std::string& name) {
  TRegistry& r = Reg();
  std::lock_guard<std::mutex> g(r.Lock);
  auto& outs = Devices(r).Outs;
  for (size_t i = 0; i < outs.size(); ++i)
    if (CutDeviceName(outs[i].Name) == name) return static_cast<int>(i);
  return -1;
}

int FindMidiInDevice(const std::string& name) {
  TRegistry& r = Reg();
  std::lock_guard<std::mutex> g(r.Lock);
  auto& ins = Devices(r).Ins;
  for (size_t i = 0; i < ins.size(); ++i)
    if (CutDeviceName(ins[i].Name) == name) return static_cast<int>(i);
  return -1;
}

// Only forgets the list; the next call that needs it scans again. Open ports keep their handles,
// drivers and reserved keys, but device indexes obtained before may now mean other devices.
void MidiRescanDevices() {
  TRegistry& r = Reg();
  {
    std::lock_guard<std::mutex> g(r.Lock);
    r.Scanned = false;
    r.Set = TMidiDeviceSet{};
  }
  // Called after the registry lock has been released.
  ReleaseAlsa();
  ReleaseJack();
}

std::vector<CapturedMidiRec> CapturedMidiOut(UINT uDeviceID) {
  int slot = -1;
  {
    TRegistry& r = Reg();
    std::lock_guard<std::mutex> g(r.Lock);
    auto& outs = Devices(r).Outs;
    if (uDeviceID < outs.size()) slot = outs[uDeviceID].CaptureIndex;
  }
  // A negative slot marks an output without capture store, which gives an empty list, as does an
  // index out of range.
  return slot < 0 ? std::vector<CapturedMidiRec>{} : CaptureStoreGet(slot);
}

void ClearCapturedMidiOut(UINT uDeviceID) {
  int slot = -1;
  {
    TRegistry& r = Reg();
    std::lock_guard<std::mutex> g(r.Lock);
    auto& outs = Devices(r).Outs;
    if (uDeviceID < outs.size()) slot = outs[uDeviceID].CaptureIndex;
  }
  if (slot >= 0) CaptureStoreClear(slot);
}

// Feeds bytes to an open input, given by device index. The open ports are listed by handle, so the
// match goes through the device key; an input that is not open gives false. A negative time stands
// for now.
bool FeedLoopbackMidiIn(UINT uDeviceID, const std::vector<uint8_t>& bytes, int64_t timeUs) {
  std::shared_ptr<TInPort> port;
  {
    TRegistry& r = Reg();
    std::lock_guard<std::mutex> g(r.Lock);
    auto& ins = Devices(r).Ins;
    if (uDeviceID >= ins.size()) return false;
    for (auto& [h, p] : r.Ins)
      if (p->Key == ins[uDeviceID].Key) port = p;
  }
  if (!port) return false;
  // Runs without the registry lock, so a client callback set off by the bytes can call the MIDI
  // functions.
  return port->Driver->Feed(bytes, timeUs < 0 ? MicroTime() : timeUs);
}

}  // namespace vx
