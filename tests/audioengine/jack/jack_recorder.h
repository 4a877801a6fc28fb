#pragma once
// A JACK client that records two inputs into fixed buffers once armed, and
// counts the cycles the server dropped while it recorded and the cycles it
// missed itself (gaps in the server's frame time between its callbacks), with
// the recorded frame at which each gap fell.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace vx::test {

struct TJackRecorder {
  jack_client_t* Client = nullptr;
  jack_port_t* In[2] = {};
  std::vector<float> Rec[2];
  std::atomic<size_t> Recorded{0};
  std::atomic<bool> Armed{false};
  std::atomic<int> Xruns{0};
  // Cycles of the server's clock this client's callback did not run for
  // while armed, and the recorded frame each such gap fell at (the first
  // kMaxGaps of them).
  static constexpr int kMaxGaps = 64;
  std::atomic<int> Missed{0};
  std::atomic<int> Gaps{0};
  size_t GapAt[kMaxGaps] = {};
  int GapCycles[kMaxGaps] = {};

  // Opens the client with inputs rec_1 and rec_2 of frames each.
  bool Open(size_t frames, const std::string& name = "recorder") {
    Client = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), nullptr);
    if (!Client) return false;
    for (int c = 0; c < 2; ++c) {
      In[c] = jack_port_register(Client, ("rec_" + std::to_string(c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                 JackPortIsInput, 0);
      Rec[c].assign(frames, 0.0f);
    }
    jack_set_process_callback(Client, &Process, this);
    // Cycles dropped while recording (joining clients cause some before that,
    // which do not matter).
    jack_set_xrun_callback(Client, [](void* arg) {
      auto* r = static_cast<TJackRecorder*>(arg);
      if (r->Armed.load()) ++r->Xruns;
      return 0;
    }, this);
    return In[0] && In[1] && jack_activate(Client) == 0;
  }
  // Links our outputs out_1 and out_2 to the inputs and arms the recording,
  // after letting the server settle into the new graph for `settle`.
  bool ConnectProgramOutputs(std::chrono::milliseconds settle = std::chrono::milliseconds(0)) {
    const bool ok = jack_connect(Client, "vxw-audio:out_1", jack_port_name(In[0])) == 0 &&
                    jack_connect(Client, "vxw-audio:out_2", jack_port_name(In[1])) == 0;
    if (ok && settle.count() > 0) std::this_thread::sleep_for(settle);
    Armed.store(ok);
    return ok;
  }
  bool Full() const { return Recorded.load() >= Rec[0].size(); }

  // Cycles missed while armed between recorded frames from and to.
  int MissedBetween(size_t from, size_t to) const {
    int n = 0;
    for (int g = 0; g < std::min(Gaps.load(), kMaxGaps); ++g)
      if (GapAt[g] > from && GapAt[g] <= to) n += GapCycles[g];
    return n;
  }
  std::string GapList() const {
    std::string s;
    for (int g = 0; g < std::min(Gaps.load(), kMaxGaps); ++g)
      s += std::to_string(GapCycles[g]) + "@" + std::to_string(GapAt[g]) + " ";
    return s;
  }

  static int Process(jack_nframes_t n, void* arg) {
    auto* p = static_cast<TJackRecorder*>(arg);
    const jack_nframes_t now = jack_last_frame_time(p->Client);
    const jack_nframes_t last = p->lastFrame_;
    p->lastFrame_ = now;
    if (!p->Armed.load()) {
      p->seen_ = false;
      return 0;
    }
    const size_t at = p->Recorded.load();
    if (p->seen_ && now - last > n && at < p->Rec[0].size()) {
      const int cycles = int((now - last + n / 2) / n) - 1;
      p->Missed += cycles;
      const int g = p->Gaps.load();
      if (g < kMaxGaps) {
        p->GapAt[g] = at;
        p->GapCycles[g] = cycles;
      }
      p->Gaps.store(g + 1);
    }
    p->seen_ = true;
    for (int c = 0; c < 2; ++c) {
      const auto* i = static_cast<const float*>(jack_port_get_buffer(p->In[c], n));
      for (jack_nframes_t k = 0; k < n && at + k < p->Rec[c].size(); ++k) p->Rec[c][at + k] = i[k];
    }
    p->Recorded.store(std::min(at + n, p->Rec[0].size()));
    return 0;
  }
  jack_nframes_t lastFrame_ = 0;  // process thread
  bool seen_ = false;             // a cycle ran since arming
  ~TJackRecorder() {
    if (Client) {
      jack_deactivate(Client);
      jack_client_close(Client);
    }
  }
};

// The 16-bit sample a float came from: the nearer of the two scalings.
inline int SampleDistance(float f, int expected) {
  return std::min(std::abs(int(std::lround(f * 32767.0f)) - expected), std::abs(int(std::lround(f * 32768.0f)) - expected));
}

}  // namespace vx::test
