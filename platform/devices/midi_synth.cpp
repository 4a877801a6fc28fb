#include "platform/devices/midi_synth.h"

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/device_log.h"
#include "platform/devices/midi_driver.h"
#include "platform/paths.h"

#ifdef VX_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace vx {

namespace {

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

std::string DefaultSoundFontPath() {
  std::string env = EnvText("VXW_SOUNDFONT");
  if (!env.empty()) return FileExists(env) ? env : "";
  for (const char* p : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2"})
    if (FileExists(p)) return p;
  return "";
}

#ifdef VX_HAVE_FLUIDSYNTH

namespace {

// FluidSynth reports through a global log function: keep its last error for
// our own message instead of letting it print.
std::mutex g_fluid_log_lock;
std::string g_fluid_last_error;

void FluidLog(int level, const char* message, void*) {
  std::lock_guard<std::mutex> g(g_fluid_log_lock);
  g_fluid_last_error = message ? message : "";
}

void InstallFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    fluid_set_log_function(FLUID_PANIC, FluidLog, nullptr);
    fluid_set_log_function(FLUID_ERR, FluidLog, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  });
}

std::string TakeFluidError() {
  std::lock_guard<std::mutex> g(g_fluid_log_lock);
  std::string e = g_fluid_last_error;
  g_fluid_last_error.clear();
  return e.empty() ? "no reason given" : e;
}

void CollectOption(void* data, const char*, const char* option) {
  static_cast<std::vector<std::string>*>(data)->push_back(option);
}

}  // namespace

// The synthesizer reads a preset's samples when a channel first selects it,
// so start-up reads only the default piano and drum kit. The rest of the font
// is read by a second synthesizer on an idle-priority thread, which selects
// each preset (up to 256) on a channel of its own and keeps it selected:
// FluidSynth shares sample data between synthesizers through its sample
// cache, so a later program change finds its samples in memory instead of
// reading them from the file while the song plays.
struct TFontWarmer {
  fluid_settings_t* Settings = nullptr;
  fluid_synth_t* Synth = nullptr;
  std::atomic<bool> Stop{false};
  std::thread Thread;

  void Start(const std::string& soundFont) {
    Settings = new_fluid_settings();
    if (!Settings) return;
    fluid_settings_setint(Settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(Settings, "synth.midi-channels", 256);
    fluid_settings_setint(Settings, "synth.polyphony", 1);
    Synth = new_fluid_synth(Settings);
    if (!Synth) return;
    Thread = std::thread([this, soundFont] { Run(soundFont); });
  }

  void Run(const std::string& soundFont) {
    // Only spare processor time: start-up and playback go first.
    sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    if (Stop.load()) return;
    const int id = fluid_synth_sfload(Synth, soundFont.c_str(), 0);
    if (id == FLUID_FAILED) return;
    fluid_sfont_t* font = fluid_synth_get_sfont_by_id(Synth, id);
    if (!font) return;
    const int channels = fluid_synth_count_midi_channels(Synth);
    fluid_sfont_iteration_start(font);
    for (int ch = 0; ch < channels && !Stop.load(); ++ch) {
      fluid_preset_t* p = fluid_sfont_iteration_next(font);
      if (!p) break;
      fluid_synth_program_select(Synth, ch, id, fluid_preset_get_banknum(p), fluid_preset_get_num(p));
    }
  }

  ~TFontWarmer() {
    Stop.store(true);
    if (Thread.joinable()) {
      // The preset being read is finished at normal priority: on a busy
      // machine an idle-priority thread could keep the caller waiting long.
      sched_param normal{};
      pthread_setschedparam(Thread.native_handle(), SCHED_OTHER, &normal);
      Thread.join();
    }
    if (Synth) delete_fluid_synth(Synth);
    if (Settings) delete_fluid_settings(Settings);
  }
};

struct TSoftSynth::TImpl {
  fluid_settings_t* Settings = nullptr;
  fluid_synth_t* Synth = nullptr;
  fluid_audio_driver_t* Audio = nullptr;
  std::unique_ptr<TFontWarmer> Warmer;

  ~TImpl() {
    Warmer.reset();
    if (Audio) delete_fluid_audio_driver(Audio);
    if (Synth) delete_fluid_synth(Synth);
    if (Settings) delete_fluid_settings(Settings);
  }

  // The drivers worth trying on this machine, most wanted first.
  std::vector<std::string> Candidates() {
    std::vector<std::string> have;
    fluid_settings_foreach_option(Settings, "audio.driver", &have, CollectOption);
    auto has = [&](const std::string& d) {
      for (const auto& h : have)
        if (h == d) return true;
      return false;
    };
    std::string runtime = EnvText("XDG_RUNTIME_DIR");
    std::vector<std::string> out;
    if (has("pipewire") && !runtime.empty() && FileExists(runtime + "/pipewire-0")) out.push_back("pipewire");
    if (has("pulseaudio") && (!EnvText("PULSE_SERVER").empty() || (!runtime.empty() && FileExists(runtime + "/pulse/native"))))
      out.push_back("pulseaudio");
    if (has("jack") && midi_detail::JackServerRunning()) out.push_back("jack");
    if (has("alsa") && FileExists("/dev/snd")) out.push_back("alsa");
    return out;
  }
};

TSoftSynth::TSoftSynth() : Impl(std::make_unique<TImpl>()) {}
TSoftSynth::~TSoftSynth() = default;

bool TSoftSynth::Load(const std::string& soundFont, double sampleRate, std::string& why) {
  InstallFluidLog();
  Impl = std::make_unique<TImpl>();
  Impl->Settings = new_fluid_settings();
  if (!Impl->Settings) {
    why = "FluidSynth cannot make its settings";
    return false;
  }
  fluid_settings_setnum(Impl->Settings, "synth.sample-rate", sampleRate);
  fluid_settings_setint(Impl->Settings, "synth.threadsafe-api", 1);
  fluid_settings_setint(Impl->Settings, "synth.dynamic-sample-loading", 1);  // see TFontWarmer
  Impl->Synth = new_fluid_synth(Impl->Settings);
  if (!Impl->Synth) {
    why = "FluidSynth cannot start: " + TakeFluidError();
    return false;
  }
  if (fluid_synth_sfload(Impl->Synth, soundFont.c_str(), 1) == FLUID_FAILED) {
    why = "cannot load the sound font " + soundFont + ": " + TakeFluidError();
    Impl = std::make_unique<TImpl>();  // no half-made synthesizer stays behind
    return false;
  }
  Impl->Warmer = std::make_unique<TFontWarmer>();
  Impl->Warmer->Start(soundFont);
  return true;
}

bool TSoftSynth::StartAudio(const std::string& driver, const std::string& wavFile, std::string& chosen,
                            std::string& why) {
  if (!Impl->Synth) {
    why = "no synthesizer loaded";
    return false;
  }
  StopAudio();
  std::vector<std::string> tries = driver.empty() ? Impl->Candidates() : std::vector<std::string>{driver};
  if (tries.empty()) {
    why = "the machine runs no PipeWire, PulseAudio, JACK or ALSA sound device";
    return false;
  }
  why.clear();
  for (const std::string& d : tries) {
    fluid_settings_setstr(Impl->Settings, "audio.driver", d.c_str());
    if (d == "file") {
      fluid_settings_setstr(Impl->Settings, "audio.file.name", wavFile.c_str());
      fluid_settings_setstr(Impl->Settings, "audio.file.type", "wav");
    } else if (d == "jack") {
      fluid_settings_setstr(Impl->Settings, "audio.jack.id", "vxw-synth");
      fluid_settings_setint(Impl->Settings, "audio.jack.autoconnect", 1);
    }
    Impl->Audio = new_fluid_audio_driver(Impl->Settings, Impl->Synth);
    if (Impl->Audio) {
      chosen = d;
      return true;
    }
    why += (why.empty() ? "" : "; ") + d + ": " + TakeFluidError();
  }
  return false;
}

void TSoftSynth::StopAudio() {
  if (Impl->Audio) delete_fluid_audio_driver(Impl->Audio);
  Impl->Audio = nullptr;
}

void TSoftSynth::Send(const uint8_t* b, size_t n) {
  fluid_synth_t* s = Impl->Synth;
  if (!s || n == 0) return;
  const int ch = b[0] & 0x0F;
  const int d1 = n > 1 ? b[1] : 0;
  const int d2 = n > 2 ? b[2] : 0;
  switch (b[0] & 0xF0) {
    case 0x80: fluid_synth_noteoff(s, ch, d1); return;
    case 0x90:
      if (d2 == 0)
        fluid_synth_noteoff(s, ch, d1);
      else
        fluid_synth_noteon(s, ch, d1, d2);
      return;
    case 0xA0: fluid_synth_key_pressure(s, ch, d1, d2); return;
    case 0xB0: fluid_synth_cc(s, ch, d1, d2); return;
    case 0xC0: fluid_synth_program_change(s, ch, d1); return;
    case 0xD0: fluid_synth_channel_pressure(s, ch, d1); return;
    case 0xE0: fluid_synth_pitch_bend(s, ch, d1 | (d2 << 7)); return;
    default: break;
  }
  if (b[0] == 0xF0 && n >= 2) {
    fluid_synth_sysex(s, reinterpret_cast<const char*>(b + 1), static_cast<int>(n - 2), nullptr, nullptr, nullptr, 0);
  } else if (b[0] == 0xFF) {
    fluid_synth_system_reset(s);
  }
}

bool TSoftSynth::Render(float* left, float* right, int frames) {
  if (!Impl->Synth || Impl->Audio) return false;
  return fluid_synth_write_float(Impl->Synth, frames, left, 0, 1, right, 0, 1) == FLUID_OK;
}

#else  // no FluidSynth in this build

struct TSoftSynth::TImpl {};
TSoftSynth::TSoftSynth() : Impl(std::make_unique<TImpl>()) {}
TSoftSynth::~TSoftSynth() = default;
bool TSoftSynth::Load(const std::string&, double, std::string& why) {
  why = "this build has no FluidSynth";
  return false;
}
bool TSoftSynth::StartAudio(const std::string&, const std::string&, std::string&, std::string& why) {
  why = "this build has no FluidSynth";
  return false;
}
void TSoftSynth::StopAudio() {}
void TSoftSynth::Send(const uint8_t*, size_t) {}
bool TSoftSynth::Render(float*, float*, int) { return false; }

#endif

namespace midi_detail {

namespace {

constexpr double kDeviceSampleRate = 48000;

class TSynthOut : public TMidiOutDriver {
 public:
  bool Open(std::string& why) override {
    std::string font = DefaultSoundFontPath();
    if (font.empty()) {
      why = "no General MIDI sound font";
      return false;
    }
    if (!Synth.Load(font, kDeviceSampleRate, why)) return false;
    std::string driver = EnvText("VXW_SYNTH_AUDIO");
    std::string wav = EnvText("VXW_SYNTH_WAV");
    if (driver.empty() && !wav.empty()) driver = "file";
    if (driver == "file" && wav.empty()) wav = TempFolderPath() + "synth.wav";
    std::string chosen, audioWhy;
    if (!Synth.StartAudio(driver, wav, chosen, audioWhy))
      DeviceLogOnce("synth-audio", "built-in synth: no audio output (" + audioWhy +
                                       "); it plays silently. VXW_SYNTH_AUDIO names a FluidSynth audio driver");
    return true;
  }
  void Close() override { Synth.StopAudio(); }
  bool Send(const uint8_t* bytes, size_t n, bool) override {
    Synth.Send(bytes, n);
    return true;
  }

 private:
  TSoftSynth Synth;
};

}  // namespace

void AddSynthDevices(TMidiDeviceSet& set) {
#ifdef VX_HAVE_FLUIDSYNTH
  if (DefaultSoundFontPath().empty()) {
    DeviceLogOnce("synth-font",
                  "built-in synth: no General MIDI sound font (install fluid-soundfont-gm, or set VXW_SOUNDFONT)");
    return;
  }
  TMidiOutEntry e;
  e.Key = "synth";
  e.Name = "FluidSynth GM";
  e.Technology = MOD_SWSYNTH;
  e.Make = [] { return std::make_unique<TSynthOut>(); };
  set.Outs.insert(set.Outs.begin(), std::move(e));  // the default output
#else
  DeviceLogOnce("synth-build", "built-in synth: this build has no FluidSynth");
#endif
}

}  // namespace midi_detail

}  // namespace vx
