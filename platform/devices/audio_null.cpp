// The null wave devices: streams that take and give frames at real-time pace
// on absolute deadlines of the monotonic clock, positions exact to the frame.
// Output 1 records what it plays into VXW_AUDIO_WAV (from a writer thread of
// its own), scaled by the output's volume; inputs record VXW_AUDIO_IN_WAV
// from its start, then silence.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/devices/audio_driver.h"
#include "platform/device_log.h"

namespace vx {

namespace {

constexpr int kNullDevices = 18;  // more than the 16 ports
constexpr uint64_t kStepFrames = 256;

std::mutex g_settingsLock;
TNullAudioSettings g_settings = [] {
  TNullAudioSettings s;
  if (const char* v = std::getenv("VXW_AUDIO_NULL_CLOCK")) s.ClockFactor = std::atof(v) > 0 ? std::atof(v) : 1.0;
  if (const char* v = std::getenv("VXW_AUDIO_NULL_RATE")) s.FixedRate = static_cast<uint32_t>(std::atol(v));
  if (const char* v = std::getenv("VXW_AUDIO_NULL_FAIL_MS")) s.FailAfterMs = std::atoi(v);
  return s;
}();

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void SleepUntilNs(int64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// Sleeps up to ns while word holds seen (a change wakes it at once).
void WaitWhileUnchanged(const std::atomic<uint32_t>& word, uint32_t seen, int64_t ns) {
  if (ns <= 0) return;
  timespec rel{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, &rel, nullptr, 0);
}

void PutU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Writes a WAV of what output 1 plays. Push runs on the device thread (copy
// into a ring, never blocks); a thread of its own writes the ring to disk and
// keeps the header's sizes current, so the file is a whole WAV at every flush.
class TNullWavWriter {
 public:
  TNullWavWriter(const std::string& path, const WAVEFORMATEX& fmt) : ring_(kRingBytes) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
      DeviceLogOnce("null-wav:" + path, "Audio: cannot write " + path);
      return;
    }
    header_.assign(44, 0);
    std::memcpy(&header_[0], "RIFF", 4);
    std::memcpy(&header_[8], "WAVEfmt ", 8);
    PutU32(header_, 16, 16);
    PutU16(header_, 20, audio_detail::FormatIsFloat(fmt) ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM);
    PutU16(header_, 22, fmt.nChannels);
    PutU32(header_, 24, fmt.nSamplesPerSec);
    PutU32(header_, 28, fmt.nAvgBytesPerSec);
    PutU16(header_, 32, fmt.nBlockAlign);
    PutU16(header_, 34, fmt.wBitsPerSample);
    std::memcpy(&header_[36], "data", 4);
    WriteHeader();
    thread_ = std::thread([this] { Loop(); });
  }

  ~TNullWavWriter() {
    if (!file_) return;
    quit_.store(true);
    thread_.join();
    Drain();
    if (dropped_) DeviceLog("Audio: the null device's WAV lost " + std::to_string(dropped_) + " bytes");
    std::fclose(file_);
  }

  void Push(const char* data, size_t n) {
    if (!file_) return;
    const size_t head = head_.load(std::memory_order_relaxed);
    const size_t tail = tail_.load(std::memory_order_acquire);
    if (kRingBytes - (head - tail) < n) {
      dropped_ += n;
      return;
    }
    for (size_t i = 0; i < n;) {
      const size_t at = (head + i) % kRingBytes;
      const size_t k = std::min(n - i, kRingBytes - at);
      std::memcpy(&ring_[at], data + i, k);
      i += k;
    }
    head_.store(head + n, std::memory_order_release);
  }

  // Everything pushed before the call is on disk when it returns.
  void Flush() {
    const size_t target = head_.load(std::memory_order_acquire);
    while (written_.load(std::memory_order_acquire) < target && file_)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

 private:
  static constexpr size_t kRingBytes = 16 << 20;

  void WriteHeader() {
    PutU32(header_, 4, static_cast<uint32_t>(36 + dataBytes_));
    PutU32(header_, 40, static_cast<uint32_t>(dataBytes_));
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(header_.data(), 1, header_.size(), file_);
    std::fseek(file_, 0, SEEK_END);
  }

  void Drain() {
    const size_t head = head_.load(std::memory_order_acquire);
    size_t tail = tail_.load(std::memory_order_relaxed);
    if (head == tail) return;
    while (tail < head) {
      const size_t at = tail % kRingBytes;
      const size_t k = std::min(head - tail, kRingBytes - at);
      std::fwrite(&ring_[at], 1, k, file_);
      tail += k;
    }
    dataBytes_ += head - tail_.load(std::memory_order_relaxed);
    tail_.store(tail, std::memory_order_release);
    WriteHeader();
    std::fflush(file_);
    written_.store(tail, std::memory_order_release);
  }

  void Loop() {
    while (!quit_.load()) {
      Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::FILE* file_ = nullptr;
  std::vector<char> ring_;
  std::vector<uint8_t> header_;
  std::atomic<size_t> head_{0}, tail_{0}, written_{0};
  std::atomic<bool> quit_{false};
  size_t dataBytes_ = 0;
  size_t dropped_ = 0;
  std::thread thread_;
};

std::mutex g_wavLock;
TNullWavWriter* g_wav = nullptr;  // the writer of the open output 1

// Each output's volume, as a sound card's mixer keeps it while the process
// runs: low word left, high word right.
constexpr DWORD kFullVolume = 0xFFFFFFFFu;
std::atomic<DWORD> g_outVolume[kNullDevices] = {};
bool g_volumesSet = [] {
  for (auto& v : g_outVolume) v.store(kFullVolume);
  return true;
}();

// Scales n bytes of frames in place by the two channel levels (0..0xFFFF).
void ScaleFrames(char* data, size_t n, const WAVEFORMATEX& f, DWORD volume) {
  // 0xFFFF is full level; below it each step is 1/65536.
  auto level = [](DWORD word) { return word >= 0xFFFF ? 1.0 : word / 65536.0; };
  const double gain[2] = {level(volume & 0xFFFF), level(volume >> 16)};
  const size_t width = f.wBitsPerSample / 8;
  if (width == 0 || f.nChannels == 0) return;
  const bool isFloat = audio_detail::FormatIsFloat(f);
  size_t channel = 0;
  for (size_t at = 0; at + width <= n; at += width) {
    const double g = gain[channel == 1 ? 1 : 0];
    channel = (channel + 1) % f.nChannels;
    char* p = data + at;
    if (width == 1) {
      const int v = static_cast<uint8_t>(*p) - 128;
      *p = static_cast<char>(static_cast<int>(std::lround(v * g)) + 128);
    } else if (width == 2) {
      int16_t v;
      std::memcpy(&v, p, 2);
      v = static_cast<int16_t>(std::lround(v * g));
      std::memcpy(p, &v, 2);
    } else if (width == 3) {
      int32_t v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(p[0])) |
                                       static_cast<uint32_t>(static_cast<uint8_t>(p[1])) << 8 |
                                       static_cast<uint32_t>(static_cast<uint8_t>(p[2])) << 16);
      if (v & 0x800000) v -= 0x1000000;
      v = static_cast<int32_t>(std::lround(v * g));
      p[0] = static_cast<char>(v);
      p[1] = static_cast<char>(v >> 8);
      p[2] = static_cast<char>(v >> 16);
    } else if (isFloat) {
      float v;
      std::memcpy(&v, p, 4);
      v = static_cast<float>(v * g);
      std::memcpy(p, &v, 4);
    } else {
      int32_t v;
      std::memcpy(&v, p, 4);
      v = static_cast<int32_t>(std::llround(v * g));
      std::memcpy(p, &v, 4);
    }
  }
}

// The data of the input WAV when its format is the one asked for.
bool ReadInputWav(const std::string& path, const WAVEFORMATEX& fmt, std::vector<char>& out, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read " + path;
    return false;
  }
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    why = path + " is no WAV file";
    return false;
  }
  bool haveFmt = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = u32(at + 4);
    const size_t body = at + 8;
    if (std::memcmp(&b[at], "fmt ", 4) == 0 && size >= 16 && body + 16 <= b.size()) {
      haveFmt = true;
      if (u16(body + 2) != fmt.nChannels || u32(body + 4) != fmt.nSamplesPerSec || u16(body + 14) != fmt.wBitsPerSample) {
        why = path + " has another format than the input was opened with";
        return false;
      }
    } else if (std::memcmp(&b[at], "data", 4) == 0 && haveFmt) {
      const size_t n = std::min<size_t>(size, b.size() - body);
      out.assign(b.begin() + static_cast<std::ptrdiff_t>(body), b.begin() + static_cast<std::ptrdiff_t>(body + n));
      return true;
    }
    if (size > b.size() - body) break;
    at = body + size + (size & 1);
  }
  why = path + " has no sound data";
  return false;
}

class TNullStream : public audio_detail::TPcmStream {
 public:
  TNullStream(const WAVEFORMATEX& fmt, bool input, std::atomic<bool>* inUse, std::unique_ptr<TNullWavWriter> wav,
              std::vector<char> inData, const std::atomic<DWORD>* volume)
      : fmt_(fmt),
        volume_(volume),
        rate_(fmt.nSamplesPerSec),
        align_(fmt.nBlockAlign),
        input_(input),
        inUse_(inUse),
        wav_(std::move(wav)),
        inData_(std::move(inData)),
        silence_(fmt.wBitsPerSample == 8 ? 0x80 : 0) {
    const TNullAudioSettings s = NullAudioSettings();
    factor_ = s.ClockFactor;
    failNs_ = static_cast<int64_t>(s.FailAfterMs) * 1000000;
    if (wav_) {
      // Room to scale what is played by the volume, whole frames at a time.
      scaled_.resize(std::max<size_t>(align_, 65536 / std::max<uint32_t>(align_, 1) * align_));
      std::lock_guard<std::mutex> g(g_wavLock);
      g_wav = wav_.get();
    }
  }

  ~TNullStream() override {
    if (wav_) {
      std::lock_guard<std::mutex> g(g_wavLock);
      if (g_wav == wav_.get()) g_wav = nullptr;
      wav_.reset();
    }
    inUse_->store(false);
  }

  bool Transfer(char* data, uint32_t frames, uint32_t aheadFrames) override {
    return Move(data, frames, aheadFrames, nullptr, 0) >= 0;
  }

  bool LongInputSteps() const override { return input_; }

  int64_t TransferUntilUrgent(char* data, uint32_t frames, uint32_t aheadFrames, const std::atomic<uint32_t>& urgent,
                              uint32_t seen) override {
    return Move(data, frames, aheadFrames, &urgent, seen);
  }

  void Idle() override { inRun_.store(false, std::memory_order_release); }

  void Rewind() override {
    inRun_.store(false, std::memory_order_release);
    done_.store(0, std::memory_order_release);
    limit_.store(0, std::memory_order_release);
    taken_.store(0, std::memory_order_release);
  }

  // While playing, the position moves in whole steps of kStepFrames on the
  // device clock (as a sound card's DMA position does); at rest it is exact.
  // An output's position never passes what the device has taken: a device
  // thread that runs late holds it back, as a card that ran dry would.
  uint64_t FramesDone() const override {
    if (!inRun_.load(std::memory_order_acquire)) return done_.load(std::memory_order_acquire);
    const int64_t elapsed = NowNs() - runStart_.load(std::memory_order_acquire);
    const uint64_t byClock = static_cast<uint64_t>(std::max<int64_t>(0, elapsed) * 1e-9 * rate_ * factor_);
    const uint64_t pos = runBase_.load(std::memory_order_acquire) + byClock / kStepFrames * kStepFrames;
    const uint64_t limit = limit_.load(std::memory_order_acquire);
    return std::min(pos, input_ ? limit : std::min(limit, taken_.load(std::memory_order_acquire)));
  }

  int64_t FirstFrameTime() const override { return firstFrame_.load(std::memory_order_acquire); }

 private:
  // Moves frames at the device clock's pace: sleeps until they are due. With
  // urgent, an input ends early once *urgent leaves seen, with the frames
  // whose time has come. The frames moved; -1 when the device fails.
  int64_t Move(char* data, uint32_t frames, uint32_t aheadFrames, const std::atomic<uint32_t>* urgent, uint32_t seen) {
    const int64_t now = NowNs();
    if (playStartNs_ == 0) playStartNs_ = now;
    if (failNs_ > 0 && now - playStartNs_ >= failNs_) return -1;
    const uint64_t done = done_.load(std::memory_order_relaxed);
    if (!inRun_.load(std::memory_order_relaxed)) {
      runStart_.store(now, std::memory_order_relaxed);
      runBase_.store(done, std::memory_order_relaxed);
      inRun_.store(true, std::memory_order_release);
    }
    if (firstFrame_.load(std::memory_order_relaxed) == 0) firstFrame_.store(now / 1000, std::memory_order_release);
    // The clock may run into what is queued behind, not past it.
    limit_.store(done + frames + aheadFrames, std::memory_order_release);
    const int64_t start = runStart_.load(std::memory_order_relaxed);
    const uint64_t base = runBase_.load(std::memory_order_relaxed);
    const double framesPerNs = rate_ * factor_ * 1e-9;
    const int64_t deadline =
        start + static_cast<int64_t>(std::llround(static_cast<double>(done + frames - base) / framesPerNs));
    uint32_t moved = frames;
    if (urgent && input_) {
      for (int64_t t = NowNs(); t < deadline; t = NowNs()) {
        if (urgent->load(std::memory_order_acquire) != seen) {
          // A request: the frames whose time has come are done, the rest wait.
          const int64_t due = static_cast<int64_t>(static_cast<double>(t - start) * framesPerNs) +
                              static_cast<int64_t>(base) - static_cast<int64_t>(done);
          moved = static_cast<uint32_t>(std::clamp<int64_t>(due, 0, frames));
          break;
        }
        WaitWhileUnchanged(*urgent, seen, deadline - t);
      }
      Fill(data, moved);
    } else {
      Fill(data, frames);
      if (!input_) taken_.store(done + frames, std::memory_order_release);
      SleepUntilNs(deadline);
    }
    done_.store(done + moved, std::memory_order_release);
    return moved;
  }

  // An input's frames from the input WAV, then silence; an output's go to its WAV.
  void Fill(char* data, uint32_t frames) {
    const size_t bytes = static_cast<size_t>(frames) * align_;
    if (input_) {
      size_t k = 0;
      if (inPos_ < inData_.size()) {
        k = std::min(bytes, inData_.size() - inPos_);
        std::memcpy(data, &inData_[inPos_], k);
        inPos_ += k;
      }
      std::memset(data + k, silence_, bytes - k);
    } else if (wav_) {
      const DWORD volume = volume_ ? volume_->load(std::memory_order_relaxed) : kFullVolume;
      if (volume == kFullVolume) {
        wav_->Push(data, bytes);
        return;
      }
      for (size_t at = 0; at < bytes;) {
        const size_t k = std::min(bytes - at, scaled_.size());
        std::memcpy(scaled_.data(), data + at, k);
        ScaleFrames(scaled_.data(), k, fmt_, volume);
        wav_->Push(scaled_.data(), k);
        at += k;
      }
    }
  }

  WAVEFORMATEX fmt_;
  const std::atomic<DWORD>* volume_;  // an output's volume
  std::vector<char> scaled_;
  uint32_t rate_, align_;
  bool input_;
  std::atomic<bool>* inUse_;
  std::unique_ptr<TNullWavWriter> wav_;
  std::vector<char> inData_;
  size_t inPos_ = 0;
  int silence_;
  double factor_ = 1.0;
  int64_t failNs_ = 0, playStartNs_ = 0;  // playStartNs_: the first frame, on the device thread
  std::atomic<uint64_t> done_{0}, limit_{0}, runBase_{0};
  std::atomic<uint64_t> taken_{0};  // output: frames handed to the device (its WAV) so far
  std::atomic<int64_t> runStart_{0}, firstFrame_{0};
  std::atomic<bool> inRun_{false};
};

std::atomic<bool> g_outInUse[kNullDevices];
std::atomic<bool> g_inInUse[kNullDevices];

audio_detail::TAudioEntry MakeEntry(bool input, int index) {
  audio_detail::TAudioEntry e;
  e.Name = std::string(input ? "Null Audio In " : "Null Audio Out ") + std::to_string(index + 1);
  e.Open = [input, index](const WAVEFORMATEX& fmt, bool query, bool, std::unique_ptr<audio_detail::TPcmStream>& out,
                          std::string& why) -> MMRESULT {
    const TNullAudioSettings s = NullAudioSettings();
    if (s.FixedRate != 0 && fmt.nSamplesPerSec != s.FixedRate) return WAVERR_BADFORMAT;
    if (query) return MMSYSERR_NOERROR;
    std::atomic<bool>* inUse = input ? &g_inInUse[index] : &g_outInUse[index];
    if (inUse->exchange(true)) return MMSYSERR_ALLOCATED;
    std::unique_ptr<TNullWavWriter> wav;
    std::vector<char> inData;
    if (!input && index == 0) {
      if (const char* p = std::getenv("VXW_AUDIO_WAV"); p && *p) wav = std::make_unique<TNullWavWriter>(p, fmt);
    }
    if (input) {
      if (const char* p = std::getenv("VXW_AUDIO_IN_WAV"); p && *p) {
        std::string err;
        if (!ReadInputWav(p, fmt, inData, err)) DeviceLog("Audio: " + err + "; the null input records silence");
      }
    }
    out = std::make_unique<TNullStream>(fmt, input, inUse, std::move(wav), std::move(inData),
                                        input ? nullptr : &g_outVolume[index]);
    (void)why;
    return MMSYSERR_NOERROR;
  };
  e.NativeRate = [](uint32_t wanted) {
    const TNullAudioSettings s = NullAudioSettings();
    return s.FixedRate != 0 ? s.FixedRate : wanted;
  };
  if (!input) {
    (void)g_volumesSet;
    e.GetVolume = [index](DWORD& v) {
      v = g_outVolume[index].load();
      return true;
    };
    e.SetVolume = [index](DWORD v) {
      g_outVolume[index].store(v);
      return true;
    };
  }
  return e;
}

}  // namespace

void SetNullAudioSettings(const TNullAudioSettings& s) {
  std::lock_guard<std::mutex> g(g_settingsLock);
  g_settings = s;
}

TNullAudioSettings NullAudioSettings() {
  std::lock_guard<std::mutex> g(g_settingsLock);
  return g_settings;
}

void FlushNullAudioWav() {
  std::lock_guard<std::mutex> g(g_wavLock);
  if (g_wav) g_wav->Flush();
}

namespace audio_detail {

void AddNullAudioDevices(TAudioDeviceSet& set) {
  set.Backend = "null";
  for (int i = 0; i < kNullDevices; ++i) {
    set.Outs.push_back(MakeEntry(false, i));
    set.Ins.push_back(MakeEntry(true, i));
  }
}

}  // namespace audio_detail

}  // namespace vx
