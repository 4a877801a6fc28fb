#pragma once
// The audio I/O thread: takes the wave devices' completions from a lock-free
// queue (the devices' callback target) and runs their handling; texts and
// device closes it cannot do itself go to the main thread.
#include <atomic>
#include <string>
#include <thread>

#include "platform/devices/audio.h"

namespace vx {

constexpr UINT kAudioThreadError = 0x0400 + 1;   // WM_USER+1: LParam a text
constexpr UINT kAudioThreadStopInput = 0x0400 + 2;
constexpr UINT kAudioThreadAlert = 0x0400 + 3;
constexpr UINT kAudioThreadQuit = 0x0400 + 100;

class TAudioThread {
 public:
  TAudioThread();
  ~TAudioThread();  // asks the loop to end and waits for it
  TWaveMessageQueue& Queue() { return queue_; }
  std::thread::id Id() const { return thread_.get_id(); }
  // Posts a thread message; false when the queue is full.
  bool Post(UINT msg, uintptr_t wParam, intptr_t lParam) { return queue_.Post(msg, wParam, lParam); }
  void Execute();
  // 1 normal, 2 higher, 3 highest (real-time scheduling where the system allows it).
  void SetPriority(int level);

  std::atomic<HWAVEOUT> WaveToClose{0};

 private:
  TWaveMessageQueue queue_;
  std::thread thread_;
};

extern TAudioThread* AudioThread;
// A wave-out handle the main thread asks the audio thread to reset.
extern std::atomic<HWAVEOUT> PendingWaveOutReset;

// Creates the thread (and the main-thread side that shows its texts) when
// none runs; EndAudioThread ends it.
void CreateAudioThread();
void EndAudioThread();
// The "Audio I/O Thread" choice: 0 hands the devices' completions to the main
// thread (its main loop watches MainCompletionsWakeFd, its timer and its
// waits run them), 1..3 to the audio thread at
// normal, higher or highest (real-time when allowed) priority. Wave input is
// stopped first; devices open with the old target must be closed already.
void SetAudioThreadMode(int mode);
bool MainThreadCompletions();
// Main thread, audio thread off: runs the completions queued so far.
void RunMainThreadCompletions();
// Readable while completions for the main thread may wait.
int MainCompletionsWakeFd();
bool OnAudioThread();

// What wave devices are opened with: the audio thread's queue.
DWORD_PTR AudioCallbackTarget();
DWORD AudioCallbackFlags();

// The main thread's waits for the devices: with the audio thread they only
// wait (1, 1 and 5 ms); without it they would run the main window's queued
// completions, which the audio thread always takes for now.
void PumpWaveOutDone();
void PumpWaveInClose();
void PumpWaveInData();

// Texts from the audio thread reach the main thread; elsewhere shown at once.
void ShowAudioThreadError(const std::string& text);
void ShowAudioThreadAlert(const std::string& text);

// Closes a wave-out device on the main thread (after output drained).
void CloseWaveOutOnMainThread(HWAVEOUT h);
// Closes at once what waits for that (main thread; before a device opens again).
void ClosePendingWaveOuts();

// Test access: the thread's handling of one message, as the loop does it.
// Answers false for the quit message.
bool HandleAudioThreadMessage(const TWaveMsg& m);

}  // namespace vx
