/*
 * Plays MIDI through a software synthesizer built on FluidSynth and offers it as an output device.
 * Opening the device finds a sound font and loads it, at once or, while a hold is on, on a thread
 * that waits for the hold to end. Messages sent before that thread is done are queued and replayed
 * in order, then later ones go straight to the synthesizer. The hold flag, the count of waiting
 * synthesizers and the kept failure text are shared by the whole process under one lock. Without
 * FluidSynth in the build, loading fails with a reason and no device is added.
 */
#include "platform/devices/midi_synth.h"

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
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

// True for whatever stat can reach, so it also serves for sockets and for directories such as
// /dev/snd.
bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// An unset variable and an empty one look the same to callers; a null pointer must not reach the
// string constructor.
std::string EnvText(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The hold on making the synthesizer (see HoldSoundFontLoading).
std::mutex g_hold_lock;
// Waited on from both sides: makers wait for the hold to end or for their own stop, and the end of
// the hold waits for g_waiting to reach 0. Hence notify_all, since waking one waiter could wake
// the wrong one.
std::condition_variable g_hold_changed;
bool g_hold = false;
int g_waiting = 0;  // synthesizers held, or being made after the hold
std::string g_held_failure;  // why a synthesizer made after the hold has no font

}  // namespace

// Ending the hold blocks until each counted synthesizer is made or given up. The wait lets go of
// g_hold_lock, which the makers need to see the change and to count themselves off.
void HoldSoundFontLoading(bool hold) {
  std::unique_lock<std::mutex> g(g_hold_lock);
  g_hold = hold;
  g_hold_changed.notify_all();
  if (!hold) g_hold_changed.wait(g, [] { return g_waiting == 0; });
}

// Swapping empties the stored text, so one failure is handed out once; an empty result means there
// is none to tell.
std::string TakeHeldSoundFontFailure() {
  std::lock_guard<std::mutex> g(g_hold_lock);
  std::string why;
  why.swap(g_held_failure);
  return why;
}

std::string DefaultSoundFontPath() {
  std::string env = EnvText("VXW_SOUNDFONT");
  // A path set by the user is final: if that file is missing the result is empty, and the system
  // fonts are not tried in its place.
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

// Each message replaces the one before, so the text kept is the last one logged at panic or error
// level.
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

// Clears what it returns, so that a later failure without a message of its own does not repeat
// this one.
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
    // With this on, selecting a preset is what reads its samples, and that is the effect Run
    // relies on.
    fluid_settings_setint(Settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(Settings, "synth.midi-channels", 256);
    // This synthesizer never sounds a note, so one voice will do.
    fluid_settings_setint(Settings, "synth.polyphony", 1);
    Synth = new_fluid_synth(Settings);
    if (!Synth) return;
    // The path is captured by value because the thread may outlive the caller's string.
    Thread = std::thread([this, soundFont] { Run(soundFont); });
  }

  void Run(const std::string& soundFont) {
    // Only spare processor time: start-up and playback go first.
    sched_param idle{};
    pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
    if (Stop.load()) return;
    // Failing here is silent: the playing synthesizer has loaded the font by itself and only loses
    // the reading ahead. The last argument 0 leaves the channels' presets alone, as the loop below
    // selects them one by one.
    const int id = fluid_synth_sfload(Synth, soundFont.c_str(), 0);
    if (id == FLUID_FAILED) return;
    fluid_sfont_t* font = fluid_synth_get_sfont_by_id(Synth, id);
    if (!font) return;
    const int channels = fluid_synth_count_midi_channels(Synth);
    fluid_sfont_iteration_start(font);
    // Stop is looked at between presets, so a destructor that comes during the loop waits for one
    // preset at most, not for the rest of the font.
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

  // The order matters: the audio driver renders from the synthesizer on its own thread, so it goes
  // before the synthesizer, and the settings go last because the other two were made from them.
  ~TImpl() {
    Warmer.reset();
    if (Audio) delete_fluid_audio_driver(Audio);
    if (Synth) delete_fluid_synth(Synth);
    if (Settings) delete_fluid_settings(Settings);
  }

  // The drivers worth trying on this machine, most wanted first.
  std::vector<std::string> Candidates() {
    // FluidSynth names the drivers it was built with; a driver is tried only if it is named here
    // and its server or device also shows signs of being present.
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
    // A PULSE_SERVER setting is enough by itself, since the server need not have a socket in the
    // runtime folder.
    if (has("pulseaudio") && (!EnvText("PULSE_SERVER").empty() || (!runtime.empty() && FileExists(runtime + "/pulse/native"))))
      out.push_back("pulseaudio");
    if (has("jack") && midi_detail::JackServerRunning()) out.push_back("jack");
    if (has("alsa") && FileExists("/dev/snd")) out.push_back("alsa");
    return out;
  }
};

// Starts with an empty TImpl rather than null, so the other methods can look at Impl->Synth before
// anything is loaded.
TSoftSynth::TSoftSynth() : Impl(std::make_unique<TImpl>()) {}
TSoftSynth::~TSoftSynth() = default;

bool TSoftSynth::Load(const std::string& soundFont, double sampleRate, std::string& why) {
  InstallFluidLog();
  // Drops a synthesizer loaded earlier, with its audio driver and warmer thread, before the new
  // one is built.
  Impl = std::make_unique<TImpl>();
  Impl->Settings = new_fluid_settings();
  if (!Impl->Settings) {
    why = "FluidSynth cannot make its settings";
    return false;
  }
  fluid_settings_setnum(Impl->Settings, "synth.sample-rate", sampleRate);
  // Send is called on the callers' threads while the audio driver renders on another.
  fluid_settings_setint(Impl->Settings, "synth.threadsafe-api", 1);
  fluid_settings_setint(Impl->Settings, "synth.dynamic-sample-loading", 1);  // see TFontWarmer
  Impl->Synth = new_fluid_synth(Impl->Settings);
  if (!Impl->Synth) {
    why = "FluidSynth cannot start: " + TakeFluidError();
    return false;
  }
  // The 1 makes the channels take their presets anew from this font, so it can be played without a
  // program change first.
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
  // Impl->Audio holds a single driver; without this the old one would be overwritten and go on
  // rendering.
  StopAudio();
  std::vector<std::string> tries = driver.empty() ? Impl->Candidates() : std::vector<std::string>{driver};
  if (tries.empty()) {
    why = "the machine runs no PipeWire, PulseAudio, JACK or ALSA sound device";
    return false;
  }
  // From here why gathers one reason for each driver that fails, for example "pipewire: no reason
  // given; alsa: no reason given". It may hold text even when a later driver opens, so it counts
  // only when the result is false.
  why.clear();
  for (const std::string& d : tries) {
    fluid_settings_setstr(Impl->Settings, "audio.driver", d.c_str());
    // Candidates never offers this driver; it is used only when the caller names it.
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

// Takes one complete message with its status byte first. Data bytes that are not there count as 0,
// and without a loaded synthesizer the message is dropped.
void TSoftSynth::Send(const uint8_t* b, size_t n) {
  fluid_synth_t* s = Impl->Synth;
  if (!s || n == 0) return;
  const int ch = b[0] & 0x0F;
  const int d1 = n > 1 ? b[1] : 0;
  const int d2 = n > 2 ? b[2] : 0;
  switch (b[0] & 0xF0) {
    case 0x80: fluid_synth_noteoff(s, ch, d1); return;
    case 0x90:
      // In MIDI a note-on with velocity 0 is a note-off.
      if (d2 == 0)
        fluid_synth_noteoff(s, ch, d1);
      else
        fluid_synth_noteon(s, ch, d1, d2);
      return;
    case 0xA0: fluid_synth_key_pressure(s, ch, d1, d2); return;
    case 0xB0: fluid_synth_cc(s, ch, d1, d2); return;
    case 0xC0: fluid_synth_program_change(s, ch, d1); return;
    case 0xD0: fluid_synth_channel_pressure(s, ch, d1); return;
    // The low seven bits come first: E0 00 40 gives 0 | (64 << 7) = 8192, the centre position.
    case 0xE0: fluid_synth_pitch_bend(s, ch, d1 | (d2 << 7)); return;
    default: break;
  }
  if (b[0] == 0xF0 && n >= 2) {
    // FluidSynth wants the sysex body without its F0 and F7: of the six bytes F0 7E 7F 09 01 F7 it
    // gets the four from 7E to 01.
    fluid_synth_sysex(s, reinterpret_cast<const char*>(b + 1), static_cast<int>(n - 2), nullptr, nullptr, nullptr, 0);
  } else if (b[0] == 0xFF) {
    fluid_synth_system_reset(s);
  }
}

bool TSoftSynth::Render(float* left, float* right, int frames) {
  // With an audio driver running, its thread already draws the samples from the synthesizer;
  // rendering here as well would take pieces out of the sound.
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

// The first bytes of a sound font file: a RIFF form of type "sfbk".
bool LooksLikeSoundFont(const std::string& path, std::string& why) {
  // Bytes 0 to 3 hold "RIFF", 4 to 7 the size, which is not checked, and 8 to 11 the form type. A
  // file shorter than 12 bytes is reported as unreadable.
  char head[12] = {};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(head, sizeof head)) {
    why = "cannot read the sound font " + path;
    return false;
  }
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "sfbk", 4) != 0) {
    why = "cannot load the sound font " + path + ": not a sound font";
    return false;
  }
  return true;
}

class TSynthOut : public TMidiOutDriver {
 public:
  // The maker thread uses the members, and destroying a std::thread that is still joinable ends
  // the program.
  ~TSynthOut() override { StopMaking(); }

  bool Open(std::string& why) override {
    // A maker from an earlier Open must be joined before Maker is assigned again.
    StopMaking();
    std::string font = DefaultSoundFontPath();
    if (font.empty()) {
      why = "no General MIDI sound font";
      return false;
    }
    bool held;
    {
      std::lock_guard<std::mutex> g(g_hold_lock);
      held = g_hold;
    }
    if (!held) {
      if (!Synth.Load(font, kDeviceSampleRate, why)) return false;
      StartSound();
      Ready.store(true);
      return true;
    }
    // What can be told now is told now: a file that is no sound font.
    if (!LooksLikeSoundFont(font, why)) return false;
    // Set before the thread starts and before Open returns, so the first message sent afterwards
    // is queued.
    Ready.store(false);
    {
      std::lock_guard<std::mutex> g(g_hold_lock);
      StopMaker = false;
      // Counted here and not in the thread, so an end of the hold cannot see 0 while the thread is
      // still starting.
      ++g_waiting;
    }
    Maker = std::thread([this, font] {
      // The end of the hold waits for this synthesizer to be made.
      struct TDone {
        // Declared first in the thread's function, so it runs last on each way out: by the time
        // the count falls, the queue has been replayed and a failure has been stored.
        ~TDone() {
          std::lock_guard<std::mutex> g(g_hold_lock);
          --g_waiting;
          g_hold_changed.notify_all();
        }
      } done;
      {
        std::unique_lock<std::mutex> g(g_hold_lock);
        g_hold_changed.wait(g, [this] { return !g_hold || StopMaker; });
        if (StopMaker) return;
      }
      // A separate string: Open may have returned long ago, and its why with it.
      std::string why;
      const bool loaded = Synth.Load(font, kDeviceSampleRate, why);
      if (loaded) StartSound();
      else {
        DeviceLogOnce("synth-font-read", "built-in synth: " + why + "; it plays silently");
        std::lock_guard<std::mutex> g(g_hold_lock);
        g_held_failure = why;
      }
      std::lock_guard<std::mutex> g(PendingLock);
      // After a failed load the synthesizer is empty and these sends do nothing, so the queue is
      // simply used up.
      for (const std::vector<uint8_t>& m : Pending) Synth.Send(m.data(), m.size());
      Pending.clear();
      // Set while PendingLock is still held. A Send that found Ready false waits for the lock,
      // looks again and goes straight to the synthesizer, behind the replayed messages.
      Ready.store(true);
    });
    return true;
  }
  // The maker is joined first because it may itself start the audio. The loaded synthesizer stays
  // until the next load or the destructor.
  void Close() override {
    StopMaking();
    Synth.StopAudio();
  }
  bool Send(const uint8_t* bytes, size_t n, bool) override {
    if (!Ready.load()) {
      std::lock_guard<std::mutex> g(PendingLock);
      if (!Ready.load()) {
        // The bytes are copied, as the caller's buffer need not last until the replay.
        Pending.emplace_back(bytes, bytes + n);
        return true;
      }
    }
    Synth.Send(bytes, n);
    return true;
  }

 private:
  // Without sound the device still opens and takes messages; the reason only goes to the log.
  void StartSound() {
    std::string driver = EnvText("VXW_SYNTH_AUDIO");
    std::string wav = EnvText("VXW_SYNTH_WAV");
    // Naming a WAV file alone selects the file driver; if VXW_SYNTH_AUDIO names another driver,
    // the WAV name has no effect.
    if (driver.empty() && !wav.empty()) driver = "file";
    if (driver == "file" && wav.empty()) wav = TempFolderPath() + "synth.wav";
    std::string chosen, audioWhy;
    if (!Synth.StartAudio(driver, wav, chosen, audioWhy))
      DeviceLogOnce("synth-audio", "built-in synth: no audio output (" + audioWhy +
                                       "); it plays silently. VXW_SYNTH_AUDIO names a FluidSynth audio driver");
  }

  // A synthesizer still waiting for the hold is not made; one being made is finished.
  void StopMaking() {
    if (!Maker.joinable()) return;
    {
      std::lock_guard<std::mutex> g(g_hold_lock);
      // Read by the maker only while it waits for the hold. Once loading has begun, the join below
      // lasts until it is finished.
      StopMaker = true;
    }
    g_hold_changed.notify_all();
    Maker.join();
    std::lock_guard<std::mutex> g(PendingLock);
    Pending.clear();
    // Back to the resting state: a maker that gave up never set this, and later messages would
    // otherwise pile up in the queue.
    Ready.store(true);
  }

  TSoftSynth Synth;
  // Until the synthesizer is made, the messages sent wait here, in order.
  std::atomic<bool> Ready{true};
  std::mutex PendingLock;
  std::deque<std::vector<uint8_t>> Pending;
  std::thread Maker;
  bool StopMaker = false;  // under g_hold_lock
};

}  // namespace

void AddSynthDevices(TMidiDeviceSet& set) {
#ifdef VX_HAVE_FLUIDSYNTH
  // Open looks for the font again, since it may be gone by the time the device is used.
  if (DefaultSoundFontPath().empty()) {
    DeviceLogOnce("synth-font",
                  "built-in synth: no General MIDI sound font (install fluid-soundfont-gm, or set VXW_SOUNDFONT)");
    return;
  }
  TMidiOutEntry e;
  e.Key = "synth";
  e.Name = "FluidSynth GM";
  e.Technology = MOD_SWSYNTH;
  // Listing the device costs little: the synthesizer object is made on request and its font is
  // read in Open.
  e.Make = [] { return std::make_unique<TSynthOut>(); };
  set.Outs.insert(set.Outs.begin(), std::move(e));  // the default output
#else
  DeviceLogOnce("synth-build", "built-in synth: this build has no FluidSynth");
#endif
}

}  // namespace midi_detail

}  // namespace vx
