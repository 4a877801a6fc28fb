// MIDI devices on JACK: MIDI ports of our own client "vxw", made when a device
// opens. The process callback moves messages between lock-free rings and the
// port buffers; a thread per open input hands what arrived to the device.
// A server is never started: without one there are no JACK devices.
#include <memory>
#include <mutex>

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

void SilentJack(const char*) {}

struct TJackSlot {
  std::atomic<jack_port_t*> Port{nullptr};
  jack_ringbuffer_t* Ring = nullptr;
  std::mutex WriteLock;  // several threads may send on one output
  sem_t Ready;           // inputs: posted by the process callback
  bool InUse = false;
};

struct TJackClient {
  std::mutex Lock;
  jack_client_t* Client = nullptr;
  std::atomic<bool> Dead{false};
  std::atomic<uint64_t> Cycles{0};
  TJackSlot Outs[kJackPorts];
  TJackSlot Ins[kJackPorts];
  jack_nframes_t Rate = 48000;
};

TJackClient& Jack() {
  static auto* j = [] {
    auto* c = new TJackClient;
    for (auto& s : c->Outs) s.Ring = jack_ringbuffer_create(kRingBytes);
    for (auto& s : c->Ins) {
      s.Ring = jack_ringbuffer_create(kRingBytes);
      sem_init(&s.Ready, 0, 0);
    }
    return c;
  }();
  return *j;
}

int Process(jack_nframes_t nframes, void* arg) {
  auto& j = *static_cast<TJackClient*>(arg);
  const int64_t cycleUs = MicroTime();
  for (auto& s : j.Outs) {
    jack_port_t* port = s.Port.load(std::memory_order_acquire);
    if (!port) continue;
    void* buf = jack_port_get_buffer(port, nframes);
    jack_midi_clear_buffer(buf);
    uint32_t len;
    while (jack_ringbuffer_read_space(s.Ring) >= sizeof len) {
      jack_ringbuffer_peek(s.Ring, reinterpret_cast<char*>(&len), sizeof len);
      if (jack_ringbuffer_read_space(s.Ring) < sizeof len + len) break;
      jack_ringbuffer_read_advance(s.Ring, sizeof len);
      jack_midi_data_t* out = jack_midi_event_reserve(buf, 0, len);
      if (out)
        jack_ringbuffer_read(s.Ring, reinterpret_cast<char*>(out), len);
      else
        jack_ringbuffer_read_advance(s.Ring, len);  // the port buffer is full this cycle
    }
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

jack_client_t* OpenClient(const char* name, std::string& why) {
  jack_set_error_function(SilentJack);
  jack_set_info_function(SilentJack);
  jack_status_t status{};
  jack_client_t* c = jack_client_open(name, JackNoStartServer, &status);
  if (!c) why = (status & JackServerFailed) ? "no JACK server runs" : "JACK refuses a client";
  return c;
}

// Caller holds the lock.
bool EnsureClient(TJackClient& j, std::string& why) {
  if (j.Client && !j.Dead.load()) return true;
  if (j.Client) {
    why = "the JACK server has gone away";
    return false;
  }
  j.Client = OpenClient("vxw", why);
  if (!j.Client) return false;
  j.Dead = false;
  j.Rate = jack_get_sample_rate(j.Client);
  jack_set_process_callback(j.Client, Process, &j);
  jack_on_shutdown(j.Client, Shutdown, &j);
  if (jack_activate(j.Client) != 0) {
    jack_client_close(j.Client);
    j.Client = nullptr;
    why = "the JACK client does not activate";
    return false;
  }
  return true;
}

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

bool AttachPort(TJackClient& j, TJackSlot& s, const std::string& name, unsigned long flags, std::string& why) {
  std::lock_guard<std::mutex> g(j.Lock);
  if (!EnsureClient(j, why)) return false;
  jack_port_t* port = jack_port_register(j.Client, name.c_str(), JACK_DEFAULT_MIDI_TYPE, flags, 0);
  if (!port) {
    why = "JACK refuses the port " + name;
    return false;
  }
  jack_ringbuffer_reset(s.Ring);
  s.InUse = true;
  s.Port.store(port, std::memory_order_release);
  return true;
}

class TJackOut : public TMidiOutDriver {
 public:
  explicit TJackOut(int index) : Index(index) {}
  bool Open(std::string& why) override {
    return AttachPort(Jack(), Jack().Outs[Index], "midi_out_" + std::to_string(Index + 1), JackPortIsOutput, why);
  }
  void Close() override {
    TJackClient& j = Jack();
    std::lock_guard<std::mutex> g(j.Lock);
    DetachPort(j, j.Outs[Index]);
    j.Outs[Index].InUse = false;
  }
  bool Send(const uint8_t* bytes, size_t n, bool) override {
    TJackClient& j = Jack();
    if (j.Dead.load()) {
      DeviceLogOnce("jack-dead", "JACK: the server has gone away; JACK MIDI output is dropped");
      return true;
    }
    if (n > kMaxMessage) return true;
    TJackSlot& s = j.Outs[Index];
    const uint32_t len = static_cast<uint32_t>(n);
    std::lock_guard<std::mutex> g(s.WriteLock);
    if (jack_ringbuffer_write_space(s.Ring) < sizeof len + n) return false;  // busy: try again later
    jack_ringbuffer_write(s.Ring, reinterpret_cast<const char*>(&len), sizeof len);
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
    if (!AttachPort(Jack(), s, "midi_in_" + std::to_string(Index + 1), JackPortIsInput, why)) return false;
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

void ReleaseJack() {
  TJackClient& j = Jack();
  std::lock_guard<std::mutex> g(j.Lock);
  if (!j.Client) return;
  for (auto& s : j.Outs)
    if (s.InUse) return;
  for (auto& s : j.Ins)
    if (s.InUse) return;
  if (!j.Dead.load()) jack_deactivate(j.Client);
  jack_client_close(j.Client);
  j.Client = nullptr;
  j.Dead = false;
}

#else  // no JACK in this build

bool JackServerRunning() { return false; }
void AddJackDevices(TMidiDeviceSet&) { DeviceLogOnce("jack-build", "JACK MIDI: this build has no JACK"); }
void ReleaseJack() {}

#endif

}  // namespace vx::midi_detail
