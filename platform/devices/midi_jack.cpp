// MIDI devices on JACK: MIDI ports of our own client "vxw", made when a device
// opens. The process callback moves messages between lock-free rings and the
// port buffers; a thread per open input hands what arrived to the device.
// A server is never started: without one there are no JACK devices.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device_log.h"
#include "platform/devices/midi_driver.h"

#ifdef VX_HAVE_JACK
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>
#include <semaphore.h>
#include <time.h>

#include <atomic>
#include <cstring>
#include <thread>
#endif

namespace vx::midi_detail {

#ifdef VX_HAVE_JACK

namespace {

constexpr int kJackPorts = 2;          // outputs and inputs each
constexpr size_t kRingBytes = 1 << 16;
constexpr size_t kMaxMessage = 1 << 12;  // larger sysex is not carried
// A message time further than this from the moment it is sent is not trusted.
constexpr int64_t kMaxTimeGapUs = 1000000;
// Two clock readings this close belong to one moment.
constexpr int64_t kClockReadUs = 20;

void SilentJack(const char*) {}

struct TJackSlot {
  std::atomic<jack_port_t*> Port{nullptr};
  jack_ringbuffer_t* Ring = nullptr;
  std::mutex WriteLock;  // several threads may send on one output
  sem_t Ready;           // inputs: posted by the process callback
  bool InUse = false;
  std::string PortName;    // ours, without the client's name
  std::string DeviceName;  // as the device list shows it
  std::vector<std::string> Connections;  // the other ends, last seen alive
};

struct TJackClient {
  std::mutex Lock;
  jack_client_t* Client = nullptr;
  std::atomic<bool> Dead{false};  // set by the server's shutdown, on its thread
  bool Lost = false;                // the server went away; devices wait for a new client
  bool LostReported = false;
  std::atomic<bool> ConnectionsChanged{false};
  std::atomic<uint64_t> Cycles{0};
  std::atomic<int64_t> PeriodUs{0};
  // The server's clock less ours, as last read in one breath (process thread).
  int64_t ClockGapUs = 0;
  bool ClockGapKnown = false;
  TJackSlot Outs[kJackPorts];
  TJackSlot Ins[kJackPorts];
  jack_nframes_t Rate = 48000;
};

TJackClient& Jack() {
  static auto* j = [] {
    auto* c = new TJackClient;
    for (int i = 0; i < kJackPorts; ++i) {
      TJackSlot& o = c->Outs[i];
      o.Ring = jack_ringbuffer_create(kRingBytes);
      o.PortName = "midi_out_" + std::to_string(i + 1);
      o.DeviceName = "JACK MIDI Out " + std::to_string(i + 1);
      TJackSlot& in = c->Ins[i];
      in.Ring = jack_ringbuffer_create(kRingBytes);
      in.PortName = "midi_in_" + std::to_string(i + 1);
      in.DeviceName = "JACK MIDI In " + std::to_string(i + 1);
      sem_init(&in.Ready, 0, 0);
    }
    return c;
  }();
  return *j;
}

// An output message in its ring: the moment it is to sound (MicroTime), its
// length, then its bytes.
struct TOutHead {
  int64_t AtUs;
  uint32_t Len;
};

// Writes an output's due messages into this cycle's buffer, each at the frame
// of its own moment; one due later stays, with those behind it, for a later
// cycle. A message whose moment has passed goes at the earliest frame still
// free, so the order of the stream is kept.
void WriteOutput(TJackSlot& s, void* buf, jack_nframes_t nframes, int64_t cycleUs, jack_nframes_t rate) {
  jack_midi_clear_buffer(buf);
  jack_nframes_t last = 0;
  TOutHead h;
  while (jack_ringbuffer_read_space(s.Ring) >= sizeof h) {
    jack_ringbuffer_peek(s.Ring, reinterpret_cast<char*>(&h), sizeof h);
    if (jack_ringbuffer_read_space(s.Ring) < sizeof h + h.Len) break;
    const int64_t frame = h.AtUs <= cycleUs ? 0 : (h.AtUs - cycleUs) * static_cast<int64_t>(rate) / 1000000;
    if (frame >= static_cast<int64_t>(nframes)) break;
    const jack_nframes_t at = std::max(last, static_cast<jack_nframes_t>(frame));
    jack_ringbuffer_read_advance(s.Ring, sizeof h);
    jack_midi_data_t* out = jack_midi_event_reserve(buf, at, h.Len);
    if (out) {
      jack_ringbuffer_read(s.Ring, reinterpret_cast<char*>(out), h.Len);
      last = at;
    } else {
      jack_ringbuffer_read_advance(s.Ring, h.Len);  // the port buffer is full this cycle
    }
  }
}

int Process(jack_nframes_t nframes, void* arg) {
  auto& j = *static_cast<TJackClient*>(arg);
  // The cycle's first frame on our clock: the server's estimate of when it
  // began, moved by the distance between the two clocks read now.
  jack_nframes_t frames;
  jack_time_t startUs, nextUs;
  float periodUs;
  int64_t cycleUs;
  if (jack_get_cycle_times(j.Client, &frames, &startUs, &nextUs, &periodUs) == 0) {
    // A distance read across a moment the thread lost the CPU would move
    // every message of the cycle: only a reading taken in one breath counts.
    const int64_t before = MicroTime();
    const int64_t server = static_cast<int64_t>(jack_get_time());
    const int64_t after = MicroTime();
    if (!j.ClockGapKnown || after - before <= kClockReadUs) {
      j.ClockGapUs = server - (before + after) / 2;
      j.ClockGapKnown = true;
    }
    cycleUs = static_cast<int64_t>(startUs) - j.ClockGapUs;
  } else {
    cycleUs = MicroTime();
  }
  // The lead given to timed messages: the period's length by the frames, not
  // the server's estimate of this cycle's, which a busy machine sways.
  j.PeriodUs.store(static_cast<int64_t>(nframes) * 1000000 / std::max<jack_nframes_t>(1, j.Rate),
                   std::memory_order_relaxed);
  for (auto& s : j.Outs) {
    jack_port_t* port = s.Port.load(std::memory_order_acquire);
    if (port) WriteOutput(s, jack_port_get_buffer(port, nframes), nframes, cycleUs, j.Rate);
  }
  for (auto& s : j.Ins) {
    jack_port_t* port = s.Port.load(std::memory_order_acquire);
    if (!port) continue;
    void* buf = jack_port_get_buffer(port, nframes);
    const uint32_t count = jack_midi_get_event_count(buf);
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
      jack_midi_event_t ev;
      if (jack_midi_event_get(&ev, buf, i) != 0) continue;
      const uint32_t len = static_cast<uint32_t>(ev.size);
      // Stamped with the moment of its frame, not with when this cycle ran.
      const int64_t at = cycleUs + static_cast<int64_t>(ev.time) * 1000000 / j.Rate;
      if (jack_ringbuffer_write_space(s.Ring) < sizeof at + sizeof len + len) break;
      jack_ringbuffer_write(s.Ring, reinterpret_cast<const char*>(&at), sizeof at);
      jack_ringbuffer_write(s.Ring, reinterpret_cast<const char*>(&len), sizeof len);
      jack_ringbuffer_write(s.Ring, reinterpret_cast<const char*>(ev.buffer), len);
      any = true;
    }
    if (any) sem_post(&s.Ready);
  }
  j.Cycles.fetch_add(1, std::memory_order_release);
  return 0;
}

void Shutdown(void* arg) { static_cast<TJackClient*>(arg)->Dead.store(true); }

void ConnectionMade(jack_port_id_t, jack_port_id_t, int, void* arg) {
  static_cast<TJackClient*>(arg)->ConnectionsChanged.store(true);
}

jack_client_t* OpenClient(const char* name, std::string& why) {
  jack_set_error_function(SilentJack);
  jack_set_info_function(SilentJack);
  jack_status_t status{};
  jack_client_t* c = jack_client_open(name, JackNoStartServer, &status);
  if (!c) why = (status & JackServerFailed) ? "no JACK server runs" : "JACK refuses a client";
  return c;
}

// Caller holds the lock. The other ends each of our ports had when last
// seen; a port not registered now keeps what it had.
void NoteConnections(TJackClient& j) {
  if (!j.Client || j.Dead.load()) return;
  j.ConnectionsChanged.store(false);
  for (TJackSlot* group : {j.Outs, j.Ins})
    for (int i = 0; i < kJackPorts; ++i) {
      TJackSlot& s = group[i];
      jack_port_t* port = s.Port.load();
      if (!port) continue;
      s.Connections.clear();
      if (const char** ends = jack_port_get_all_connections(j.Client, port)) {
        for (const char** e = ends; *e; ++e) s.Connections.emplace_back(*e);
        jack_free(ends);
      }
    }
}

// Caller holds the lock. Connects a port again to the ends it had.
void RestoreConnections(TJackClient& j, TJackSlot& s, bool output) {
  jack_port_t* port = s.Port.load();
  if (!port) return;
  const std::string ours = jack_port_name(port);
  for (const std::string& other : s.Connections) {
    if (!jack_port_by_name(j.Client, other.c_str())) continue;
    if (output) jack_connect(j.Client, ours.c_str(), other.c_str());
    else jack_connect(j.Client, other.c_str(), ours.c_str());
  }
}

// Caller holds the lock. Lets go of a client whose server went away (its
// ports went with it); the devices stay open, waiting for a new one.
void DropDeadClient(TJackClient& j) {
  if (!j.Client || !j.Dead.load()) return;
  for (TJackSlot* group : {j.Outs, j.Ins})
    for (int i = 0; i < kJackPorts; ++i) group[i].Port.store(nullptr);
  jack_client_close(j.Client);
  j.Client = nullptr;
  j.Lost = true;
}

// Caller holds the lock. Opens our client (again, when the server it had
// went away and is back) and registers the ports of every open device.
bool OpenOurClient(TJackClient& j, std::string& why) {
  if (j.Client && !j.Dead.load()) return true;
  DropDeadClient(j);
  jack_client_t* c = OpenClient("vxw", why);
  if (!c) return false;
  j.Client = c;
  j.Dead = false;
  j.Lost = false;
  j.LostReported = false;
  j.ClockGapKnown = false;
  j.Rate = jack_get_sample_rate(c);
  j.PeriodUs.store(static_cast<int64_t>(jack_get_buffer_size(c)) * 1000000 / std::max<jack_nframes_t>(1, j.Rate));
  jack_set_process_callback(c, Process, &j);
  jack_on_shutdown(c, Shutdown, &j);
  jack_set_port_connect_callback(c, ConnectionMade, &j);
  for (int g = 0; g < 2; ++g)
    for (int i = 0; i < kJackPorts; ++i) {
      TJackSlot& s = g == 0 ? j.Outs[i] : j.Ins[i];
      if (!s.InUse) continue;
      jack_ringbuffer_reset(s.Ring);
      s.Port.store(jack_port_register(c, s.PortName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                      g == 0 ? JackPortIsOutput : JackPortIsInput, 0));
    }
  if (jack_activate(c) != 0) {
    for (TJackSlot* group : {j.Outs, j.Ins})
      for (int i = 0; i < kJackPorts; ++i) group[i].Port.store(nullptr);
    jack_client_close(c);
    j.Client = nullptr;
    for (TJackSlot* group : {j.Outs, j.Ins})
      for (int i = 0; i < kJackPorts; ++i) j.Lost = j.Lost || group[i].InUse;
    why = "the JACK client does not activate";
    return false;
  }
  for (int i = 0; i < kJackPorts; ++i) {
    RestoreConnections(j, j.Outs[i], true);
    RestoreConnections(j, j.Ins[i], false);
  }
  return true;
}

// Caller holds the lock.
bool EnsureClient(TJackClient& j, std::string& why) { return OpenOurClient(j, why); }

// Detaches a port from the process callback and waits until a cycle that no
// longer sees it has run, so it can be unregistered safely.
void DetachPort(TJackClient& j, TJackSlot& s) {
  jack_port_t* port = s.Port.exchange(nullptr);
  if (!port) return;
  if (!j.Dead.load()) {
    const uint64_t seen = j.Cycles.load(std::memory_order_acquire);
    for (int i = 0; i < 200 && j.Cycles.load(std::memory_order_acquire) < seen + 2; ++i) {
      timespec ts{0, 1000000};
      nanosleep(&ts, nullptr);
    }
    jack_port_unregister(j.Client, port);
  }
}

bool AttachPort(TJackClient& j, TJackSlot& s, unsigned long flags, std::string& why) {
  std::lock_guard<std::mutex> g(j.Lock);
  if (!EnsureClient(j, why)) return false;
  jack_port_t* port = jack_port_register(j.Client, s.PortName.c_str(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
  if (!port) {
    why = "JACK refuses the port " + s.PortName;
    return false;
  }
  jack_ringbuffer_reset(s.Ring);
  s.InUse = true;
  s.Port.store(port, std::memory_order_release);
  RestoreConnections(j, s, (flags & JackPortIsOutput) != 0);
  return true;
}

class TJackOut : public TMidiOutDriver {
 public:
  explicit TJackOut(int index) : Index(index) {}
  bool Open(std::string& why) override {
    return AttachPort(Jack(), Jack().Outs[Index], JackPortIsOutput, why);
  }
  void Close() override {
    TJackClient& j = Jack();
    std::lock_guard<std::mutex> g(j.Lock);
    DetachPort(j, j.Outs[Index]);
    j.Outs[Index].InUse = false;
  }
  // A message with a time (MidiSendTime) sounds that long after it as the
  // latest a timed message may come plus one period; one without sounds one
  // period after it was sent. Either way it lands at its own frame.
  bool Send(const uint8_t* bytes, size_t n, bool) override {
    TJackClient& j = Jack();
    if (j.Dead.load()) return true;  // the server went away: nothing is carried (the program is told)
    if (n > kMaxMessage) return true;
    TJackSlot& s = j.Outs[Index];
    const int64_t now = MicroTime();
    const int64_t period = j.PeriodUs.load(std::memory_order_relaxed);
    const int64_t due = MidiSendTime();
    TOutHead h;
    h.AtUs = due != 0 && due > now - kMaxTimeGapUs && due < now + kMaxTimeGapUs ? due + period + MidiScheduleLead()
                                                                                 : now + period;
    h.Len = static_cast<uint32_t>(n);
    std::lock_guard<std::mutex> g(s.WriteLock);
    if (jack_ringbuffer_write_space(s.Ring) < sizeof h + n) return false;  // busy: try again later
    jack_ringbuffer_write(s.Ring, reinterpret_cast<const char*>(&h), sizeof h);
    jack_ringbuffer_write(s.Ring, reinterpret_cast<const char*>(bytes), n);
    return true;
  }

 private:
  int Index;
};

class TJackIn : public TMidiInDriver {
 public:
  explicit TJackIn(int index) : Index(index) {}
  bool Open(TMidiInSink* sink, std::string& why) override {
    TJackSlot& s = Jack().Ins[Index];
    while (sem_trywait(&s.Ready) == 0) {
    }
    if (!AttachPort(Jack(), s, JackPortIsInput, why)) return false;
    Sink = sink;
    Stop = false;
    Thread = std::thread([this] { Run(); });
    return true;
  }
  void Close() override {
    TJackClient& j = Jack();
    {
      std::lock_guard<std::mutex> g(j.Lock);
      DetachPort(j, j.Ins[Index]);
      j.Ins[Index].InUse = false;
    }
    Stop = true;
    sem_post(&j.Ins[Index].Ready);
    if (Thread.joinable()) Thread.join();
  }

 private:
  void Run() {
    TJackSlot& s = Jack().Ins[Index];
    std::vector<uint8_t> msg;
    while (!Stop.load()) {
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      ts.tv_nsec += 100000000;
      if (ts.tv_nsec >= 1000000000) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000;
      }
      sem_timedwait(&s.Ready, &ts);
      int64_t at;
      uint32_t len;
      while (!Stop.load() && jack_ringbuffer_read_space(s.Ring) >= sizeof at + sizeof len) {
        jack_ringbuffer_read(s.Ring, reinterpret_cast<char*>(&at), sizeof at);
        jack_ringbuffer_read(s.Ring, reinterpret_cast<char*>(&len), sizeof len);
        msg.resize(len);
        jack_ringbuffer_read(s.Ring, reinterpret_cast<char*>(msg.data()), len);
        Sink->Receive(msg.data(), msg.size(), at);
      }
    }
  }

  int Index;
  TMidiInSink* Sink = nullptr;
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

}  // namespace

bool JackServerRunning() {
  TJackClient& j = Jack();
  {
    std::lock_guard<std::mutex> g(j.Lock);
    if (j.Client && !j.Dead.load()) return true;
  }
  std::string why;
  jack_client_t* c = OpenClient("vxw-probe", why);
  if (!c) return false;
  jack_client_close(c);
  return true;
}

void AddJackDevices(TMidiDeviceSet& set) {
  TJackClient& j = Jack();
  std::lock_guard<std::mutex> g(j.Lock);
  std::string why;
  if (!EnsureClient(j, why)) {
    DeviceLogOnce("jack-midi", "JACK MIDI: " + why + "; no JACK MIDI ports");
    return;
  }
  for (int i = 0; i < kJackPorts; ++i) {
    TMidiOutEntry e;
    e.Key = "jack:out:" + std::to_string(i);
    e.Name = "JACK MIDI Out " + std::to_string(i + 1);
    e.Make = [i] { return std::make_unique<TJackOut>(i); };
    set.Outs.push_back(std::move(e));
  }
  for (int i = 0; i < kJackPorts; ++i) {
    TMidiInEntry e;
    e.Key = "jack:in:" + std::to_string(i);
    e.Name = "JACK MIDI In " + std::to_string(i + 1);
    e.Make = [i] { return std::make_unique<TJackIn>(i); };
    set.Ins.push_back(std::move(e));
  }
}

std::vector<std::string> TakeJackLostDevices() {
  TJackClient& j = Jack();
  std::lock_guard<std::mutex> g(j.Lock);
  std::vector<std::string> lost;
  if (j.Client && !j.Dead.load()) {
    if (j.ConnectionsChanged.load()) NoteConnections(j);
    return lost;
  }
  DropDeadClient(j);
  if (!j.Lost || j.LostReported) return lost;
  j.LostReported = true;
  for (TJackSlot* group : {j.Outs, j.Ins})
    for (int i = 0; i < kJackPorts; ++i)
      if (group[i].InUse) lost.push_back(group[i].DeviceName);
  return lost;
}

bool ReconnectJack() {
  TJackClient& j = Jack();
  std::lock_guard<std::mutex> g(j.Lock);
  DropDeadClient(j);
  if (!j.Lost) return true;
  std::string why;
  return OpenOurClient(j, why);
}

void ReleaseJack() {
  TJackClient& j = Jack();
  std::lock_guard<std::mutex> g(j.Lock);
  for (auto& s : j.Outs)
    if (s.InUse) return;
  for (auto& s : j.Ins)
    if (s.InUse) return;
  j.Lost = j.LostReported = false;  // no open device waits for the server any more
  if (!j.Client) return;
  if (!j.Dead.load()) jack_deactivate(j.Client);
  jack_client_close(j.Client);
  j.Client = nullptr;
  j.Dead = false;
  j.Lost = false;
}

#else  // no JACK in this build

bool JackServerRunning() { return false; }
void AddJackDevices(TMidiDeviceSet&) { DeviceLogOnce("jack-build", "JACK MIDI: this build has no JACK"); }
void ReleaseJack() {}
std::vector<std::string> TakeJackLostDevices() { return {}; }
bool ReconnectJack() { return true; }

#endif

}  // namespace vx::midi_detail
