#include "audioengine/audio_thread.h"

#include "platform/thread_guard.h"

#include <array>
#include <chrono>
#include <memory>
#include <mutex>

#include <pthread.h>
#include <sched.h>

#include "audio/base/audio_messages.h"
#include "audioengine/wave_devices.h"
#include "audioengine/wave_in_record.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "platform/messages.h"

namespace vx {

TAudioThread* AudioThread = nullptr;
std::atomic<HWAVEOUT> PendingWaveOutReset{0};

namespace {

// The main thread's side: texts to show and devices to close, posted by the
// audio thread through the window messages.
HWND g_mainSide = NullWindow;
constexpr uint32_t kShowError = WM_USER + 1;
constexpr uint32_t kShowAlert = WM_USER + 3;
constexpr uint32_t kCloseWaveOut = WM_USER + 5;

LRESULT MainSide(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lParam));
  switch (msg) {
    case kShowError: ShowAudioErrorBox(*text); break;
    case kShowAlert: ShowFlashMessage(7000, *text); break;
    case kCloseWaveOut: ClosePendingWaveOuts(); break;
  }
  return 0;
}

bool ToMain(uint32_t msg, WPARAM wParam, const std::string& text) {
  if (g_mainSide == NullWindow) return false;
  auto* copy = new std::string(text);
  if (PostMessage(g_mainSide, msg, wParam, reinterpret_cast<LPARAM>(copy))) return true;
  delete copy;
  return false;
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The main thread's completions while the audio thread is off; devices post
// into it, the main thread alone takes from it.
std::atomic<bool> g_mainMode{false};
TWaveMessageQueue& MainQueue() {
  static TWaveMessageQueue queue(8192);
  return queue;
}

}  // namespace

TAudioThread::TAudioThread() : queue_(8192) { thread_ = std::thread([this] { Execute(); }); }

TAudioThread::~TAudioThread() {
  queue_.Post(kAudioThreadQuit, 0, 0);
  if (thread_.joinable()) thread_.join();
  // Texts still queued were never shown; free them.
  TWaveMsg m;
  while (queue_.Get(m, 0))
    if (m.Msg == kAudioThreadError || m.Msg == kAudioThreadAlert) delete reinterpret_cast<std::string*>(m.LParam);
}

void TAudioThread::SetPriority(int level) {
  sched_param param{};
  if (level >= 2) {
    param.sched_priority = level >= 3 ? 70 : 40;
    if (pthread_setschedparam(thread_.native_handle(), SCHED_FIFO, &param) == 0) return;
  }
  // Without the right to real-time scheduling the thread stays as it is.
  param.sched_priority = 0;
  if (level <= 1) pthread_setschedparam(thread_.native_handle(), SCHED_OTHER, &param);
}

void TAudioThread::Execute() {
  for (;;) {
    if (HWAVEOUT h = PendingWaveOutReset.exchange(0)) waveOutReset(h);
    TWaveMsg m;
    // A short wait, so that a reset asked for while idle is still made.
    if (!queue_.Get(m, 20)) continue;
    // An exception ends only the message it came from; the main thread reports it.
    bool goOn = true;
    RunGuarded("Audio I/O", [&] { goOn = HandleAudioThreadMessage(m); });
    if (!goOn) return;
  }
}

bool HandleAudioThreadMessage(const TWaveMsg& m) {
  switch (m.Msg) {
    case MM_WOM_DONE:
      WaveOutDone(static_cast<HWAVEOUT>(m.WParam), reinterpret_cast<WAVEHDR*>(m.LParam));
      break;
    case MM_WIM_DATA:
      WaveInData(static_cast<HWAVEIN>(m.WParam), reinterpret_cast<WAVEHDR*>(m.LParam));
      break;
    case MM_WIM_CLOSE:
      // The recording side closes its take files itself once the input is closed.
      break;
    case kAudioThreadError: {
      std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(m.LParam));
      ToMain(kShowError, 0, *text);
      break;
    }
    case kAudioThreadAlert: {
      std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(m.LParam));
      ToMain(kShowAlert, 0, *text);
      break;
    }
    case kAudioThreadStopInput: {
      const HWAVEIN h = static_cast<HWAVEIN>(m.WParam);
      if (waveInStop(h) != MMSYSERR_NOERROR) ToMain(kShowError, 0, PS(1153));
      if (waveInReset(h) != MMSYSERR_NOERROR) ToMain(kShowError, 0, PS(1154));
      break;
    }
    case kAudioThreadQuit: return false;
    default: break;
  }
  return true;
}

void CreateAudioThread() {
  if (AudioThread) return;
  if (g_mainSide == NullWindow) g_mainSide = RegisterMessageTarget(&MainSide);
  AudioThread = new TAudioThread;
}

void EndAudioThread() {
  delete AudioThread;
  AudioThread = nullptr;
}

bool OnAudioThread() { return AudioThread && std::this_thread::get_id() == AudioThread->Id(); }

DWORD_PTR AudioCallbackTarget() {
  if (AudioThread) return reinterpret_cast<DWORD_PTR>(&AudioThread->Queue());
  return MainThreadCompletions() ? reinterpret_cast<DWORD_PTR>(&MainQueue()) : 0;
}
DWORD AudioCallbackFlags() { return AudioThread || MainThreadCompletions() ? CALLBACK_THREAD : CALLBACK_NULL_WAVE; }

bool MainThreadCompletions() { return g_mainMode.load(std::memory_order_acquire) && !AudioThread; }

int MainCompletionsWakeFd() { return MainQueue().WakeFd(); }

void RunMainThreadCompletions() {
  if (!MainThreadCompletions()) return;
  MainQueue().ClearWake();
  TWaveMsg m;
  while (MainQueue().Get(m, 0)) HandleAudioThreadMessage(m);
}

void SetAudioThreadMode(int mode) {
  StopWaveIn();
  ClosePendingWaveOuts();
  if (mode == 0) {
    // Completions the thread has not taken yet are lost with its queue; no
    // device is open now, so there are none.
    EndAudioThread();
    g_mainMode.store(true, std::memory_order_release);
    return;
  }
  g_mainMode.store(false, std::memory_order_release);
  RunMainThreadCompletions();
  CreateAudioThread();
  AudioThread->SetPriority(mode);
}

void PumpWaveOutDone() {
  if (MainThreadCompletions()) RunMainThreadCompletions();
  SleepMs(1);
}
void PumpWaveInClose() {
  if (MainThreadCompletions()) RunMainThreadCompletions();
  SleepMs(1);
}
void PumpWaveInData() {
  if (MainThreadCompletions()) RunMainThreadCompletions();
  SleepMs(5);
}

void ShowAudioThreadError(const std::string& text) {
  if (OnAudioThread()) {
    if (!ToMain(kShowError, 0, text)) ShowAudioErrorBox(text);
    return;
  }
  ShowAudioErrorBox(text);
}

void ShowAudioThreadAlert(const std::string& text) {
  const std::string cut = text.substr(0, 255);
  if (OnAudioThread()) {
    ToMain(kShowAlert, 0, cut);
    return;
  }
  ShowFlashMessage(7000, cut);
}

namespace {
// Devices handed to the main thread to close; each slot is taken once.
std::array<std::atomic<HWAVEOUT>, 32> g_toClose{};
}  // namespace

// Hands a device close to the main thread (the thread that owns closes).
void CloseWaveOutOnMainThread(HWAVEOUT h) {
  if (AudioThread) AudioThread->WaveToClose.store(h);
  for (auto& slot : g_toClose) {
    HWAVEOUT empty = 0;
    if (slot.compare_exchange_strong(empty, h)) {
      if (!ToMain(kCloseWaveOut, h, std::string())) ClosePendingWaveOuts();
      return;
    }
  }
  waveOutClose(h);
}

void ClosePendingWaveOuts() {
  for (auto& slot : g_toClose)
    if (HWAVEOUT h = slot.exchange(0)) waveOutClose(h);
}

}  // namespace vx
