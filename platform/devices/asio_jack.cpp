// The ASIO-style driver on JACK. Init opens our client "vxw-audio" and never
// starts a server; the channels are the server's physical ports, the buffer
// size and the only rate are the server's, samples are 32-bit floats. The
// process callback copies the inputs into the current buffer half, runs the
// program's buffer switch directly, copies the outputs out and clears that
// half, so a half the program leaves unwritten plays silence.
#include "platform/devices/asio.h"

#include "platform/realtime_mark.h"

#ifdef VX_HAVE_JACK
#include <jack/jack.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>
#include <cstring>
#endif

namespace vx {

#ifdef VX_HAVE_JACK

namespace {

// Swallows JACK's error and info text, so asking for a server that is not there prints nothing
// through these callbacks.
void SilentJack(const char*) {}

// Sizes the fixed port, buffer and info arrays. CreateBuffers refuses more channels, which keeps
// loops up to count_ inside them.
constexpr int kMaxChannels = 64;

// Calls run Init, CreateBuffers, Start, Stop, DisposeBuffers. ready_ says that the port arrays and
// callbacks_ are filled, running_ that the client is active. JACK's threads reach the object
// through the static callbacks, so DisposeBuffers stops the client and clears ready_ before it
// frees anything.
class TJackAsio : public IASIO {
 public:
  ~TJackAsio() override {
    // Ports are unregistered through the client, so they must go before it closes.
    DisposeBuffers();
    if (client_) jack_client_close(client_);
  }

  ASIOError Init(uintptr_t) override {
    if (client_) return ASE_OK;
    jack_set_error_function(&SilentJack);
    jack_set_info_function(&SilentJack);
    jack_status_t status;
    client_ = jack_client_open("vxw-audio", JackNoStartServer, &status);
    if (!client_) return ASE_NotPresent;
    // JACK wants its callbacks set while the client is inactive; activation waits until Start.
    jack_set_process_callback(client_, &Process, this);
    jack_set_buffer_size_callback(client_, &BufferSizeChanged, this);
    jack_set_sample_rate_callback(client_, &RateChanged, this);
    jack_set_xrun_callback(client_, &Xrun, this);
    size_ = jack_get_buffer_size(client_);
    rate_ = jack_get_sample_rate(client_);
    return ASE_OK;
  }

  void GetDriverName(char name[32]) override { std::strcpy(name, "JACK"); }
  int32_t GetDriverVersion() override { return 1; }
  void GetErrorMessage(char text[124]) override { std::strcpy(text, client_ ? "" : "No JACK server runs"); }

  ASIOError Start() override {
    if (!client_ || !ready_.load()) return ASE_InvalidMode;
    if (running_) return ASE_OK;
    // A start begins with half 0, and Cycle alternates from there.
    index_ = 0;
    // Activation must precede the connecting below, as JACK does not connect ports of an inactive
    // client.
    if (jack_activate(client_) != 0) return ASE_HWMalfunction;
    running_ = true;
    startFrame_ = jack_frame_time(client_);
    // Our ports to the physical ones of the same number.
    for (int i = 0; i < count_; ++i) {
      const bool in = infos_[i].isInput != 0;
      const std::string phys = PhysicalPort(in, infos_[i].channelNum);
      // A channel beyond the physical ports keeps its port, unconnected; the start still succeeds.
      if (phys.empty()) continue;
      const char* ours = jack_port_name(ports_[i]);
      // jack_connect takes the source first: a capture port before our input, our output before a
      // playback port.
      if (in) jack_connect(client_, phys.c_str(), ours);
      else jack_connect(client_, ours, phys.c_str());
    }
    // The links other programs or the user made before a stop come back, as
    // a sound card's wiring outlives stopping its driver.
    for (int i = 0; i < count_; ++i) {
      const bool in = infos_[i].isInput != 0;
      const char* ours = jack_port_name(ports_[i]);
      // The key is the short name, such as "out_2". CreateBuffers gives out the same names again,
      // so links also survive a dispose and a new set of buffers.
      auto it = savedLinks_.find(jack_port_short_name(ports_[i]));
      if (it == savedLinks_.end()) continue;
      for (const std::string& peer : it->second) {
        // The physical link made above may be among the saved ones.
        if (jack_port_connected_to(ports_[i], peer.c_str())) continue;
        if (in) jack_connect(client_, peer.c_str(), ours);
        else jack_connect(client_, ours, peer.c_str());
      }
    }
    savedLinks_.clear();
    return ASE_OK;
  }

  ASIOError Stop() override {
    // A second stop returns before the clear below and so keeps the links the first one saved.
    if (!client_ || !running_) return ASE_OK;
    running_ = false;
    // Deactivating drops every link of our ports: note them for the next start.
    savedLinks_.clear();
    for (int i = 0; i < count_; ++i) {
      if (!ports_[i]) continue;
      if (const char** peers = jack_port_get_connections(ports_[i])) {
        auto& list = savedLinks_[jack_port_short_name(ports_[i])];
        // The list ends in a null pointer. The names are copied because jack_free releases them
        // with it.
        for (const char** p = peers; *p; ++p) list.emplace_back(*p);
        jack_free(peers);
      }
    }
    jack_deactivate(client_);
    return ASE_OK;
  }

  ASIOError GetChannels(int32_t& numInputs, int32_t& numOutputs) override {
    if (!client_) return ASE_NotPresent;
    numInputs = CountPhysical(true);
    numOutputs = CountPhysical(false);
    return ASE_OK;
  }

  ASIOError GetLatencies(int32_t& input, int32_t& output) override {
    if (!client_) return ASE_NotPresent;
    // Both directions report one server period, for example 256 frames when JACK runs cycles of
    // 256.
    input = output = static_cast<int32_t>(jack_get_buffer_size(client_));
    return ASE_OK;
  }

  ASIOError GetBufferSize(int32_t& minSize, int32_t& maxSize, int32_t& preferred, int32_t& granularity) override {
    if (!client_) return ASE_NotPresent;
    // Equal limits and granularity 0 leave the caller no choice but the server's size, the one
    // CreateBuffers accepts.
    minSize = maxSize = preferred = static_cast<int32_t>(jack_get_buffer_size(client_));
    granularity = 0;
    return ASE_OK;
  }

  ASIOError CanSampleRate(double rate) override {
    if (!client_) return ASE_NotPresent;
    return static_cast<uint32_t>(rate) == jack_get_sample_rate(client_) ? ASE_OK : ASE_NoClock;
  }
  ASIOError GetSampleRate(double& rate) override {
    if (!client_) return ASE_NotPresent;
    rate = jack_get_sample_rate(client_);
    return ASE_OK;
  }
  // The server's rate is not changed from here, so setting succeeds just when that rate is already
  // in use.
  ASIOError SetSampleRate(double rate) override { return CanSampleRate(rate); }
  ASIOError GetClockSources(void*, int32_t& numSources) override {
    numSources = 0;
    return ASE_OK;
  }
  ASIOError SetClockSource(int32_t) override { return ASE_OK; }

  ASIOError GetSamplePosition(TASIOInt64& samplePosition, TASIOInt64& timeStamp) override {
    if (!client_ || !running_) return ASE_NotPresent;
    // Both counters are unsigned 32-bit, so the distance holds across a wrap of JACK's frame
    // clock: from 4294967000 to 200 is 496 frames.
    const uint64_t pos = lastFrame_.load(std::memory_order_acquire) - startFrame_;
    // JACK answers in microseconds; the time stamp is in nanoseconds.
    const uint64_t ns = static_cast<uint64_t>(jack_frames_to_time(client_, lastFrame_.load())) * 1000;
    samplePosition = {static_cast<uint32_t>(pos >> 32), static_cast<uint32_t>(pos)};
    timeStamp = {static_cast<uint32_t>(ns >> 32), static_cast<uint32_t>(ns)};
    return ASE_OK;
  }

  ASIOError GetChannelInfo(TAsioChannelInfo& info) override {
    if (!client_) return ASE_NotPresent;
    const std::string phys = PhysicalPort(info.isInput != 0, info.channel);
    if (phys.empty()) return ASE_InvalidParameter;
    info.type = ASIOSTFloat32LSB;
    info.channelGroup = 0;
    // Active means that CreateBuffers made a buffer for this channel and direction, started or
    // not.
    info.isActive = 0;
    for (int i = 0; i < count_; ++i)
      if (infos_[i].isInput == info.isInput && infos_[i].channelNum == info.channel) info.isActive = 1;
    // JACK port names read "client:port"; "system:capture_1" is shown as "capture_1".
    const size_t colon = phys.find(':');
    std::strncpy(info.name, phys.substr(colon == std::string::npos ? 0 : colon + 1).c_str(), 31);
    // strncpy leaves a name of 31 characters or more without a terminator.
    info.name[31] = 0;
    return ASE_OK;
  }

  ASIOError CreateBuffers(TAsioBufferInfo* infos, int32_t numChannels, int32_t bufferSize,
                          const TAsioCallbacks* callbacks) override {
    if (!client_) return ASE_NotPresent;
    // Existing buffers must be disposed of before new ones are made.
    if (ready_.load() || numChannels < 1 || numChannels > kMaxChannels || !callbacks) return ASE_InvalidMode;
    if (bufferSize != static_cast<int32_t>(jack_get_buffer_size(client_))) return ASE_InvalidParameter;
    size_ = static_cast<uint32_t>(bufferSize);
    int nIn = 0, nOut = 0;
    for (int i = 0; i < numChannels; ++i) {
      TAsioBufferInfo& b = infos[i];
      // Inputs and outputs are numbered apart, from 1, in list order: in, out, in become in_1,
      // out_1, in_2. The channelNum plays no part in the name; Start uses it to find the physical
      // port.
      const std::string name = (b.isInput ? "in_" : "out_") + std::to_string(b.isInput ? ++nIn : ++nOut);
      ports_[i] = jack_port_register(client_, name.c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                     b.isInput ? JackPortIsInput : JackPortIsOutput, 0);
      // One zeroed block holds both halves. With size_ 256 it has 512 floats, half 1 starting at
      // float 256.
      halves_[i] = new (std::nothrow) float[2 * size_]();
      if (!ports_[i] || !halves_[i]) {
        // Counts the failed slot too, so that ReleasePorts frees whichever of its port and buffer
        // was obtained.
        count_ = i + 1;
        ReleasePorts();
        return ASE_NoMemory;
      }
      b.buffers[0] = halves_[i];
      b.buffers[1] = halves_[i] + size_;
      infos_[i] = b;
    }
    count_ = numChannels;
    callbacks_ = *callbacks;
    // Stored last, with release: a cycle that sees ready_ set also sees the ports, halves and
    // callbacks written above.
    ready_.store(true, std::memory_order_release);
    return ASE_OK;
  }

  ASIOError DisposeBuffers() override {
    // Stop notes the links while the ports still exist and ends the cycles that use the halves
    // deleted below.
    Stop();
    if (!ready_.load()) return ASE_InvalidMode;
    ready_.store(false);
    ReleasePorts();
    return ASE_OK;
  }

  ASIOError ControlPanel() override { return ASE_NotPresent; }
  ASIOError Future(int32_t, void*) override { return ASE_InvalidParameter; }
  ASIOError OutputReady() override { return ASE_NotPresent; }

  uint64_t Xruns() const { return xruns_.load(); }

 private:
  static int Process(jack_nframes_t n, void* arg) {
    auto* self = static_cast<TJackAsio*>(arg);
    // The thread belongs to JACK, so the mark lasts just as long as our cycle.
    MarkRealtimeThread(true);
    const int r = self->Cycle(n);
    MarkRealtimeThread(false);
    return r;
  }

  int Cycle(jack_nframes_t n) {
    // A half holds size_ frames. After the server changes its size, copying n frames could run
    // past a half, so the outputs get silence until the buffers are made anew.
    if (!ready_.load(std::memory_order_acquire) || n != size_) {
      for (int i = 0; i < count_; ++i)
        if (ports_[i] && !infos_[i].isInput) std::memset(jack_port_get_buffer(ports_[i], n), 0, n * sizeof(float));
      return 0;
    }
    const int idx = index_;
    for (int i = 0; i < count_; ++i)
      if (infos_[i].isInput)
        std::memcpy(halves_[i] + idx * size_, jack_port_get_buffer(ports_[i], n), n * sizeof(float));
    // Stored before the switch, so a GetSamplePosition call made inside the callback gives this
    // cycle's position.
    lastFrame_.store(jack_last_frame_time(client_), std::memory_order_release);
    // The callback with time info takes precedence; a cycle never calls both.
    if (callbacks_.bufferSwitchTimeInfo) {
      TASIOTime t{};
      const uint64_t pos = lastFrame_.load(std::memory_order_relaxed) - startFrame_;
      t.timeInfo.speed = 1.0;
      t.timeInfo.samplePosition = {static_cast<uint32_t>(pos >> 32), static_cast<uint32_t>(pos)};
      const uint64_t ns = static_cast<uint64_t>(jack_get_time()) * 1000;
      t.timeInfo.systemTime = {static_cast<uint32_t>(ns >> 32), static_cast<uint32_t>(ns)};
      t.timeInfo.sampleRate = rate_;
      t.timeInfo.flags = 7;  // system time, sample position and rate valid
      callbacks_.bufferSwitchTimeInfo(&t, idx, true);
    } else if (callbacks_.bufferSwitch) {
      callbacks_.bufferSwitch(idx, true);
    }
    // The switch was told to process directly, so what it wrote by its return is what goes out;
    // later writes miss this cycle.
    for (int i = 0; i < count_; ++i) {
      if (infos_[i].isInput) continue;
      float* half = halves_[i] + idx * size_;
      std::memcpy(jack_port_get_buffer(ports_[i], n), half, n * sizeof(float));
      std::memset(half, 0, n * sizeof(float));
    }
    index_ = idx ^ 1;
    return 0;
  }

  static int BufferSizeChanged(jack_nframes_t n, void* arg) {
    auto* self = static_cast<TJackAsio*>(arg);
    // size_ is left alone, as it describes the existing halves. The mismatch keeps Cycle silent
    // while the program is asked to reset.
    if (self->ready_.load() && n != self->size_ && self->callbacks_.asioMessage) {
      self->callbacks_.asioMessage(kAsioBufferSizeChange, static_cast<int32_t>(n), nullptr, nullptr);
      self->callbacks_.asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
    }
    return 0;
  }

  static int RateChanged(jack_nframes_t n, void* arg) {
    auto* self = static_cast<TJackAsio*>(arg);
    // The callback may also come with the present rate; just a real change is passed on.
    const bool changed = n != self->rate_;
    self->rate_ = n;
    if (changed && self->ready_.load() && self->callbacks_.sampleRateDidChange) self->callbacks_.sampleRateDidChange(n);
    return 0;
  }

  static int Xrun(void* arg) {
    auto* self = static_cast<TJackAsio*>(arg);
    self->xruns_.fetch_add(1);
    if (self->ready_.load() && self->callbacks_.asioMessage)
      self->callbacks_.asioMessage(kAsioOverload, 0, nullptr, nullptr);
    return 0;
  }

  // The channel is an index into JACK's list of physical ports for that direction. An index
  // outside the list gives an empty string.
  std::string PhysicalPort(bool input, int32_t channel) const {
    // Capture ports feed our inputs; our outputs go to playback ports.
    const char** names =
        jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | (input ? JackPortIsOutput : JackPortIsInput));
    std::string r;
    if (names) {
      for (int i = 0; names[i]; ++i)
        if (i == channel) r = names[i];
      jack_free(names);
    }
    return r;
  }

  int32_t CountPhysical(bool input) const {
    const char** names =
        jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | (input ? JackPortIsOutput : JackPortIsInput));
    int32_t n = 0;
    if (names) {
      while (names[n]) ++n;
      jack_free(names);
    }
    return n;
  }

  // Works on the first count_ entries and nulls them, so a repeated call does nothing. The client
  // must still be open.
  void ReleasePorts() {
    for (int i = 0; i < count_; ++i) {
      if (ports_[i]) jack_port_unregister(client_, ports_[i]);
      ports_[i] = nullptr;
      delete[] halves_[i];
      halves_[i] = nullptr;
    }
    count_ = 0;
  }

  jack_client_t* client_ = nullptr;
  uint32_t size_ = 0, rate_ = 0;
  jack_port_t* ports_[kMaxChannels] = {};
  float* halves_[kMaxChannels] = {};
  TAsioBufferInfo infos_[kMaxChannels];
  int count_ = 0;
  // Links of our ports (by short name) noted at a stop, made again at the next start.
  std::map<std::string, std::vector<std::string>> savedLinks_;
  TAsioCallbacks callbacks_;
  std::atomic<bool> ready_{false};
  bool running_ = false;
  int index_ = 0;  // process thread
  // Frame clock at the start; reported positions count from here.
  jack_nframes_t startFrame_ = 0;
  std::atomic<jack_nframes_t> lastFrame_{0};
  std::atomic<uint64_t> xruns_{0};
};

}  // namespace

std::vector<std::string> AsioPlatformDriverNames() { return {"JACK"}; }

bool AsioPlatformDriverAnswers(const std::string& name) {
  if (name != "JACK") return false;
  jack_set_error_function(&SilentJack);
  jack_set_info_function(&SilentJack);
  // A throwaway client: if it opens, a server answers, and it is closed again without being
  // activated.
  jack_client_t* probe = jack_client_open("vxw-probe", JackNoStartServer, nullptr);
  if (!probe) return false;
  jack_client_close(probe);
  return true;
}

std::unique_ptr<IASIO> CreateAsioDriver(const std::string& name) {
  if (name != "JACK") return nullptr;
  return std::make_unique<TJackAsio>();
}

uint64_t AsioJackXruns(IASIO* driver) {
  // The cast gives null for a null pointer or another kind of driver, which then counts as 0
  // xruns.
  auto* j = dynamic_cast<TJackAsio*>(driver);
  return j ? j->Xruns() : 0;
}

#else

// Built without JACK, the list is empty and no name opens, so callers need no build switch of
// their own.
std::vector<std::string> AsioPlatformDriverNames() { return {}; }
bool AsioPlatformDriverAnswers(const std::string&) { return false; }
std::unique_ptr<IASIO> CreateAsioDriver(const std::string&) { return nullptr; }
uint64_t AsioJackXruns(IASIO*) { return 0; }

#endif

}  // namespace vx
