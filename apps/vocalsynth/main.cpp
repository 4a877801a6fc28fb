// The vocal-synthesis program: started in its folder by the program, it sings
// the request's melody into the result WAV file, writes the reply and tells
// the requesting window (WM_USER+263). It publishes a window of its own, so
// the program's waiting window can end it with WM_CLOSE.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#include "harmony/vocal_synth/vocal_synth.h"
#include "platform/ipc.h"
#include "platform/messages.h"

using namespace vx;

namespace {

std::mutex g_wakeLock;
std::condition_variable g_wake;
bool g_woken = false;

void Wake() {
  {
    std::lock_guard<std::mutex> lock(g_wakeLock);
    g_woken = true;
  }
  g_wake.notify_one();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string request = argc > 1 ? argv[1] : "VocalSynthInputOptions.txt";
  std::string folder;
  if (const size_t slash = request.rfind('/'); slash != std::string::npos) folder = request.substr(0, slash + 1);
  const std::string reply = folder + "VocalSynthOutput.txt";
  std::remove(reply.c_str());

  SetMessageThreadToCurrent();
  SetMessageWakeHook(&Wake);
  std::atomic<bool> cancel{false}, done{false};
  HWND self = RegisterMessageTarget([&](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_CLOSE) cancel = true;
    Wake();
    return 0;
  });
  const bool published = PublishTopLevelWindow(self, "VocalSynth");
  vocal::TVocalRequest asked;
  vocal::TVocalReply answer;
  std::thread worker([&] {
    answer = vocal::RunVocalRequest(request, reply, &cancel, &asked);
    done = true;
    Wake();
  });
  while (!done) {
    std::unique_lock<std::mutex> lock(g_wakeLock);
    g_wake.wait_for(lock, std::chrono::milliseconds(200), [] { return g_woken; });
    g_woken = false;
    lock.unlock();
    DispatchPostedMessages();
  }
  worker.join();
  if (cancel) {
    std::remove(reply.c_str());
  } else if (asked.ParentWindow != 0) {
    // The requesting window, the parent process's preferred.
    TTopLevelWindow target;
    bool found = false;
    for (const TTopLevelWindow& w : EnumTopLevelWindows()) {
      if (w.Handle != HWND(asked.ParentWindow) || w.Title == "VocalSynth") continue;
      if (!found || w.Pid == getppid()) target = w, found = true;
    }
    LRESULT ignored = 0;
    if (found) IpcSendMessage(target, WM_USER + 263, 0, 0, ignored, 2000);
  }
  if (answer.Error != 0) std::fprintf(stderr, "vocalsynth: %s\n", answer.ErrorString.c_str());
  if (published) WithdrawTopLevelWindow(self);
  UnregisterMessageTarget(self);
  return answer.Error == 0 ? 0 : 1;
}
