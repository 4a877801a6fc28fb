// Wave devices on ALSA PCM: "default" first (the mapper), then the PCMs that
// ALSA's hints name for each direction and that open. The device thread
// blocks in the PCM's own read or write; positions come from the frames
// moved less the PCM's delay. An output's volume is its card's "Master"
// (else "PCM") playback control in the ALSA mixer.
#include "platform/devices/audio_driver.h"
#include "platform/device_log.h"

#ifdef VX_HAVE_ALSA
#include <alsa/asoundlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#endif

namespace vx::audio_detail {

#ifdef VX_HAVE_ALSA

namespace {

// Installed as ALSA's error handler, it drops the library's messages. Probing PCMs that do not
// open would otherwise print to stderr; callers still get the error codes.
void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

// WAV layouts map to little-endian samples: 8 bits are unsigned and 24 bits are packed in three
// bytes. Any width not listed falls to S32, so the format has to be checked before it gets here.
snd_pcm_format_t AlsaFormat(const WAVEFORMATEX& f) {
  if (FormatIsFloat(f)) return SND_PCM_FORMAT_FLOAT_LE;
  switch (f.wBitsPerSample) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;
    default: return SND_PCM_FORMAT_S32_LE;
  }
}

int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Sets the hardware parameters; an error text when the PCM refuses them.
std::string Configure(snd_pcm_t* pcm, const WAVEFORMATEX& f, bool direct) {
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  // Starts from everything the PCM can do; each set call below narrows that space, so a refusal
  // names the first property that does not fit.
  if (snd_pcm_hw_params_any(pcm, hw) < 0) return "no configuration";
  // With direct, ALSA may not convert the rate, so the exact rate asked for below passes only if
  // the device itself runs at it.
  snd_pcm_hw_params_set_rate_resample(pcm, hw, direct ? 0 : 1);
  if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0) return "no interleaved access";
  if (snd_pcm_hw_params_set_format(pcm, hw, AlsaFormat(f)) < 0) return "sample format refused";
  if (snd_pcm_hw_params_set_channels(pcm, hw, f.nChannels) < 0) return "channel count refused";
  if (snd_pcm_hw_params_set_rate(pcm, hw, f.nSamplesPerSec, 0) < 0) return "sample rate refused";
  // Wishes of 100 ms of buffer in 10 ms periods, at 48000 Hz 4800 and 480 frames. The PCM may
  // settle on other values, as only the final call decides whether the setup is accepted.
  unsigned int bufferUs = 100000, periodUs = 10000;
  snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr);
  snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr);
  if (snd_pcm_hw_params(pcm, hw) < 0) return "parameters refused";
  return "";
}

// Owns an open, configured PCM. The device thread moves the frames and publishes counters through
// atomics, from which FramesDone estimates the position on any thread.
class TAlsaStream : public TPcmStream {
 public:
  TAlsaStream(snd_pcm_t* pcm, const WAVEFORMATEX& f, bool input) : pcm_(pcm), rate_(f.nSamplesPerSec), input_(input) {}
  ~TAlsaStream() override {
    // Stops at once and discards frames still pending, rather than playing them out.
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
  }

  bool Transfer(char* data, uint32_t frames, uint32_t) override {
    // Taken before the first read or write can block, and set once: Rewind does not clear it.
    if (firstFrame_.load(std::memory_order_relaxed) == 0) firstFrame_.store(NowUs(), std::memory_order_release);
    uint32_t left = frames;
    while (left > 0) {
      // A call may move fewer frames than asked, so the loop advances data and left until the
      // whole request is done.
      const snd_pcm_sframes_t n = input_ ? snd_pcm_readi(pcm_, data, left) : snd_pcm_writei(pcm_, data, left);
      if (n < 0) {
        // Recovery prepares the PCM again after an underrun or overrun, and the same remaining
        // frames are then tried again. An error it cannot handle comes back negative and ends the
        // stream's transfer.
        if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        xruns_.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      left -= static_cast<uint32_t>(n);
      data += snd_pcm_frames_to_bytes(pcm_, n);
    }
    moved_ += frames;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm_, &delay) < 0 || delay < 0) delay = 0;
    // Frames written but still in the delay are not heard yet: 4800 moved with a delay of 960
    // gives 3840. The comparison keeps the unsigned subtraction from wrapping. An input counts all
    // frames read.
    const uint64_t heard = input_ ? moved_ : (moved_ > static_cast<uint64_t>(delay) ? moved_ - delay : 0);
    heard_.store(heard, std::memory_order_relaxed);
    stamp_.store(NowUs(), std::memory_order_relaxed);
    moved2_.store(moved_, std::memory_order_release);
    // Stored after stamp_, so that a reader who sees true does not compute the elapsed time from a
    // stamp that was never set.
    running_.store(true, std::memory_order_release);
    return true;
  }

  // An output is left running: a short starve is an underrun the next write
  // recovers from. An input stops capturing.
  void Idle() override {
    if (!input_ || !running_.load(std::memory_order_relaxed)) return;
    running_.store(false, std::memory_order_release);
    // Dropping leaves the PCM stopped, and prepare makes it ready for the next read, which starts
    // a new capture.
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    heard_.store(moved_, std::memory_order_release);
  }

  void Rewind() override {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
    moved_ = 0;
    heard_.store(0, std::memory_order_release);
    moved2_.store(0, std::memory_order_release);
    running_.store(false, std::memory_order_release);
  }

  // Between transfers the position runs on by the clock: at 48000 Hz, 3840 heard and 5000 us later
  // gives 3840 + 240 = 4080. It is capped at the frames moved, so it halts when no more data
  // comes. An input's heard_ equals its moved_, so there the cap keeps the position at what was
  // read.
  uint64_t FramesDone() const override {
    const uint64_t heard = heard_.load(std::memory_order_acquire);
    if (!running_.load(std::memory_order_acquire)) return heard;
    const int64_t since = NowUs() - stamp_.load(std::memory_order_acquire);
    // A stamp stored while this runs can be newer than the time read here; the negative difference
    // then counts as 0.
    const uint64_t est = heard + static_cast<uint64_t>(std::max<int64_t>(0, since)) * rate_ / 1000000;
    return std::min(est, moved2_.load(std::memory_order_acquire));
  }

  int64_t FirstFrameTime() const override { return firstFrame_.load(std::memory_order_acquire); }

 private:
  snd_pcm_t* pcm_;
  uint32_t rate_;
  bool input_;
  // Plain, as only the device thread uses it; moved2_ is the copy that other threads read.
  uint64_t moved_ = 0;
  std::atomic<uint64_t> heard_{0}, moved2_{0};
  std::atomic<int64_t> stamp_{0}, firstFrame_{0};
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> xruns_{0};
};

// The mixer device of a PCM's card: "default" for the default PCM, "hw:CARD=x"
// or "hw:n" for a PCM named by its card; "" when the name tells no card.
std::string MixerNameOf(const std::string& pcm) {
  if (pcm == "default") return "default";
  if (const size_t at = pcm.find("CARD="); at != std::string::npos) {
    const size_t end = pcm.find(',', at);
    // Cuts after the card, so "front:CARD=x,DEV=0" gives "hw:CARD=x".
    return "hw:" + pcm.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  const size_t colon = pcm.find(':');
  if (colon == std::string::npos) return "";
  const std::string kind = pcm.substr(0, colon);
  if (kind != "hw" && kind != "plughw") return "";
  // "plughw:1,0" gives "1". Without a comma the length is huge, and substr stops at the end of the
  // name.
  const std::string card = pcm.substr(colon + 1, pcm.find(',', colon) - colon - 1);
  if (card.empty() || card.find_first_not_of("0123456789") != std::string::npos) return "";
  return "hw:" + card;
}

// One open mixer and its playback volume control.
class TAlsaVolume {
 public:
  // Any failure leaves elem_ null, which Usable, Get and Set report as false; the destructor still
  // closes a mixer that was opened.
  explicit TAlsaVolume(const std::string& mixerName) {
    if (mixerName.empty() || snd_mixer_open(&mixer_, 0) < 0) return;
    if (snd_mixer_attach(mixer_, mixerName.c_str()) < 0 || snd_mixer_selem_register(mixer_, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer_) < 0)
      return;
    for (const char* control : {"Master", "PCM"}) {
      snd_mixer_selem_id_t* id;
      snd_mixer_selem_id_alloca(&id);
      snd_mixer_selem_id_set_index(id, 0);
      snd_mixer_selem_id_set_name(id, control);
      snd_mixer_elem_t* e = snd_mixer_find_selem(mixer_, id);
      // A control without a playback volume, or with an empty range, is passed over for the next
      // name. ToWord divides by max_ - min_, so that must not be zero.
      if (e && snd_mixer_selem_has_playback_volume(e) &&
          snd_mixer_selem_get_playback_volume_range(e, &min_, &max_) == 0 && max_ > min_) {
        elem_ = e;
        return;
      }
    }
  }
  ~TAlsaVolume() {
    if (mixer_) snd_mixer_close(mixer_);
  }
  bool Usable() const { return elem_ != nullptr; }

  bool Get(DWORD& volume) {
    if (!elem_) return false;
    long l = 0, r = 0;
    if (snd_mixer_selem_get_playback_volume(elem_, SND_MIXER_SCHN_FRONT_LEFT, &l) < 0) return false;
    // A mono control, or one whose right channel cannot be read, reports the left level for both.
    if (snd_mixer_selem_is_playback_mono(elem_) ||
        snd_mixer_selem_get_playback_volume(elem_, SND_MIXER_SCHN_FRONT_RIGHT, &r) < 0)
      r = l;
    volume = ToWord(l) | ToWord(r) << 16;
    return true;
  }

  bool Set(DWORD volume) {
    if (!elem_) return false;
    const long l = FromWord(volume & 0xFFFF), r = FromWord(volume >> 16);
    // A mono control has one level, so the left word sets it and the right one is ignored.
    if (snd_mixer_selem_is_playback_mono(elem_)) return snd_mixer_selem_set_playback_volume_all(elem_, l) == 0;
    return snd_mixer_selem_set_playback_volume(elem_, SND_MIXER_SCHN_FRONT_LEFT, l) == 0 &&
           snd_mixer_selem_set_playback_volume(elem_, SND_MIXER_SCHN_FRONT_RIGHT, r) == 0;
  }

 private:
  // Maps the control's range to 0..65535, rounding down. In a range of 0..87, step 43 gives 32390,
  // and FromWord's rounding turns that back into 43.
  DWORD ToWord(long v) const {
    v = std::clamp(v, min_, max_);
    return static_cast<DWORD>((v - min_) * 65535 / (max_ - min_));
  }
  // The 64-bit product keeps the multiplication from overflowing where long has 32 bits; adding
  // 32767 rounds to the nearest step.
  long FromWord(DWORD w) const { return min_ + static_cast<long>((static_cast<int64_t>(w) * (max_ - min_) + 32767) / 65535); }

  snd_mixer_t* mixer_ = nullptr;
  snd_mixer_elem_t* elem_ = nullptr;
  long min_ = 0, max_ = 0;
};

// The functions hold copies of name and input, so the entry outlives its arguments. No PCM stays
// open between calls; only a stream handed out by Open keeps one.
TAudioEntry MakeEntry(const std::string& name, bool input) {
  TAudioEntry e;
  e.Name = name;
  e.Open = [name, input](const WAVEFORMATEX& f, bool query, bool direct, std::unique_ptr<TPcmStream>& out,
                         std::string& why) -> MMRESULT {
    snd_pcm_t* pcm = nullptr;
    // Mode 0 is blocking, which lets Transfer wait in the read or write at the device's pace.
    const int err = snd_pcm_open(&pcm, name.c_str(), input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, 0);
    if (err < 0) {
      why = std::string("cannot open: ") + snd_strerror(err);
      return err == -EBUSY ? MMSYSERR_ALLOCATED : MMSYSERR_NODRIVER;
    }
    const std::string refused = Configure(pcm, f, direct);
    // A query goes through the real configuration as well, then closes the PCM and leaves out
    // untouched.
    if (!refused.empty() || query) {
      snd_pcm_close(pcm);
      return refused.empty() ? MMSYSERR_NOERROR : WAVERR_BADFORMAT;
    }
    out = std::make_unique<TAlsaStream>(pcm, f, input);
    return MMSYSERR_NOERROR;
  };
  if (!input) {
    // With resampling off, the nearest rate is one the device has itself: 44100 wanted from a PCM
    // fixed at 48000 gives 48000. 0 means that no rate could be found, for instance because the
    // PCM is busy.
    e.NativeRate = [name](uint32_t wanted) -> uint32_t {
      snd_pcm_t* pcm = nullptr;
      if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return 0;
      snd_pcm_hw_params_t* hw;
      snd_pcm_hw_params_alloca(&hw);
      unsigned int rate = wanted;
      if (snd_pcm_hw_params_any(pcm, hw) < 0 || snd_pcm_hw_params_set_rate_resample(pcm, hw, 0) < 0 ||
          snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr) < 0)
        rate = 0;
      snd_pcm_close(pcm);
      return rate;
    };
    // The mixer is opened at each call: the card's controls may change while the program runs.
    if (const std::string mixer = MixerNameOf(name); TAlsaVolume(mixer).Usable()) {
      e.GetVolume = [mixer](DWORD& v) { return TAlsaVolume(mixer).Get(v); };
      e.SetVolume = [mixer](DWORD v) { return TAlsaVolume(mixer).Set(v); };
    }
  }
  return e;
}

// Non-blocking, so a PCM in use fails at once instead of stalling the scan; it is then left out of
// the list.
bool Opens(const std::string& name, bool input) {
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
    return false;
  snd_pcm_close(pcm);
  return true;
}

}  // namespace

void AddAlsaAudioDevices(TAudioDeviceSet& set) {
  set.Backend = "alsa";
  // Set before the first probe, since the opens below are expected to fail for some names.
  snd_lib_error_set_handler(&SilentAlsa);
  // A rescan reads the configuration again (a user's new ~/.asoundrc).
  snd_config_update_free_global();
  std::vector<std::string> outs, ins;
  for (bool input : {false, true}) {
    if (Opens("default", input)) (input ? ins : outs).push_back("default");
  }
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) == 0 && hints) {
    for (void** h = hints; *h; ++h) {
      char* name = snd_device_name_get_hint(*h, "NAME");
      char* io = snd_device_name_get_hint(*h, "IOID");
      if (name && std::strcmp(name, "default") != 0 && std::strcmp(name, "null") != 0) {
        for (bool input : {false, true}) {
          // A hint without an IOID serves both directions, so it is tried for each.
          if (io && std::strcmp(io, input ? "Input" : "Output") != 0) continue;
          auto& l = input ? ins : outs;
          // Each list holds at most 32 names, "default" included. The size is tested first, which
          // spares a full list further opens.
          if (l.size() < 32 && Opens(name, input)) l.push_back(name);
        }
      }
      // The hint strings are allocated for the caller; a missing one is null, which free accepts.
      free(name);
      free(io);
    }
    snd_device_name_free_hint(hints);
  }
  for (const auto& n : outs) set.Outs.push_back(MakeEntry(n, false));
  for (const auto& n : ins) set.Ins.push_back(MakeEntry(n, true));
}

#else

// Leaves both device lists as they are, so a caller sees the back end's name but gains no devices.
void AddAlsaAudioDevices(TAudioDeviceSet& set) {
  set.Backend = "alsa";
  DeviceLogOnce("alsa-pcm-build", "ALSA: this build has no ALSA; no audio devices");
}

#endif

}  // namespace vx::audio_detail
