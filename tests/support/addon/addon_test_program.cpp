// A stand-in add-on program: a second process of the same user that drives a
// running vxw through the add-on messages and its shared maps, and a plain
// published window for the launcher tests. Results go to a report file, one
// "name value" line each.
//
//   addon script <pid> <song> <report>     sign in, open, play, stop, sign out
//   addon refusals <pid> <report>          the requests vxw must refuse
//   addon send <pid> <msg> <w> <l> <report>
//   addon window <title> <report>          a window that logs bring-to-front
//   $NAME (no arguments)                   started by the add-on launcher: signs in to the
//                                          vxw that started it, reports to $VX_TEST_ADDON_REPORT,
//                                          signs out after two seconds
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "core/shared_records.h"
#include "platform/ipc.h"
#include "platform/messages.h"
#include "platform/shared_memory.h"

using namespace vx;

namespace {

std::ofstream Report;

bool FindVxw(pid_t pid, TTopLevelWindow& found) {
  for (int tries = 0; tries < 200; ++tries) {
    for (const TTopLevelWindow& w : EnumTopLevelWindows())
      if (w.Pid == pid) {
        LRESULT probe = 0;
        if (IpcSendMessage(w, WM_USER + 259, 0, 0, probe) && probe == 259) {
          found = w;
          return true;
        }
      }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

LRESULT Send(const TTopLevelWindow& w, uint32_t msg, WPARAM wp = 0, LPARAM lp = 0) {
  LRESULT r = -99;
  if (!IpcSendMessage(w, WM_USER + msg, wp, lp, r, 20000)) return -99;
  return r;
}

void Line(const std::string& name, long long value) {
  Report << name << " " << value << "\n";
  Report.flush();
}

void PutText(TMemMap* map, const std::string& text) {
  std::memset(map->GetMemPtr(), 0, 256);
  std::memcpy(map->GetMemPtr(), text.data(), std::min<size_t>(text.size(), 255));
}

// Entries from the read index up to the write index, then the reader moves on.
void ReadCapture(TMemMap* info) {
  uint8_t* area = info->GetMemPtr() + 12;
  auto* ring = reinterpret_cast<TCaptureRing*>(area);
  uint16_t r = ring->ReadIndex.load(std::memory_order_relaxed);
  const uint16_t w = ring->WriteIndex.load(std::memory_order_acquire);
  while (r != w && r >= 1 && r <= 1000) {
    const uint8_t* e = area + (r - 1) * 6;
    const unsigned port = e[0] | e[1] << 8;
    const uint32_t message = e[2] | e[3] << 8 | e[4] << 16 | static_cast<uint32_t>(e[5]) << 24;
    char buf[64];
    std::snprintf(buf, sizeof(buf), "capture %u %08X\n", port, message);
    Report << buf;
    r = r >= 1000 ? 1 : static_cast<uint16_t>(r + 1);
  }
  ring->ReadIndex.store(r, std::memory_order_release);
  Report.flush();
}

int Script(pid_t pid, const std::string& song) {
  TTopLevelWindow vxw;
  if (!FindVxw(pid, vxw)) return 2;
  std::unique_ptr<TMemMap> info(TMemMap::Create("VXWExeInfo", 70019));
  std::unique_ptr<TMemMap> text(TMemMap::Create("VXWString", 256));
  Line("signin", Send(vxw, 258));
  Line("signed", info->GetMemPtr()[70017]);
  PutText(text.get(), song);
  Line("load", Send(vxw, 243));
  Line("play", Send(vxw, 214));
  LRESULT first = 0;
  for (int i = 0; i < 1000 && first <= 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first = Send(vxw, 212);
    ReadCapture(info.get());
  }
  Line("time1", first);
  // Until the song's notes have gone out (or it has stopped by itself).
  for (int i = 0; i < 300 && Send(vxw, 246) == 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ReadCapture(info.get());
  }
  Line("stop", Send(vxw, 215));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Line("time2", Send(vxw, 212));
  ReadCapture(info.get());
  Line("signout", Send(vxw, 241));
  Line("after", Send(vxw, 212));
  TMemMap::Unlink("VXWExeInfo");
  TMemMap::Unlink("VXWString");
  return 0;
}

int Refusals(pid_t pid) {
  TTopLevelWindow vxw;
  if (!FindVxw(pid, vxw)) return 2;
  TMemMap::Unlink("VXWExeInfo");
  Line("not_signed_time", Send(vxw, 202));
  Line("not_signed_denominator", Send(vxw, 224));
  Line("missing_map", Send(vxw, 258));
  {
    std::unique_ptr<TMemMap> shortMap(TMemMap::Create("VXWExeInfo", 100));
    Line("short_map", Send(vxw, 258));
  }
  std::unique_ptr<TMemMap> info(TMemMap::Create("VXWExeInfo", 70019));
  Line("signin", Send(vxw, 258));
  Line("second_signin", Send(vxw, 258));
  Line("track49", Send(vxw, 201, 49));
  Line("track12", Send(vxw, 201, 12));
  Send(vxw, 201, 1);
  std::unique_ptr<TMemMap> rec(TMemMap::Create("VXWIndexedMIDIData", 164));
  const int32_t bad = 100000;
  std::memcpy(rec->GetMemPtr(), &bad, 4);
  Line("bad_index", Send(vxw, 209));
  const int32_t zero = 0;
  std::memcpy(rec->GetMemPtr(), &zero, 4);
  Line("good_index", Send(vxw, 209));
  Line("good_index_type", rec->GetMemPtr()[4]);
  Line("pointer_get_event", Send(vxw, 209, 0, 0x7fff1234));
  Line("pointer_file_name", Send(vxw, 244, 0, 0x7fff1234));
  // A map smaller than its record is refused, never read past its end.
  {
    std::unique_ptr<TMemMap> small(TMemMap::Create("VXWTrackInfo", 20));
    Line("short_track_info", Send(vxw, 210));
  }
  Line("play", Send(vxw, 214));
  for (int i = 0; i < 500 && Send(vxw, 246) != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Line("running", Send(vxw, 246));
  Line("running_set_time", Send(vxw, 213, 0, 10));
  Line("running_load", Send(vxw, 243));
  Line("stop", Send(vxw, 215));
  Line("signout", Send(vxw, 241));
  TMemMap::Unlink("VXWExeInfo");
  TMemMap::Unlink("VXWIndexedMIDIData");
  TMemMap::Unlink("VXWTrackInfo");
  return 0;
}

int Window(const std::string& title) {
  SetMessageThreadToCurrent();
  bool closed = false;
  int raised = 0;
  HWND wnd = RegisterMessageTarget([&](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_IPC_BRINGTOFRONT) Line("raised", ++raised);
    if (msg == WM_CLOSE) closed = true;
    return 0;
  });
  if (!PublishTopLevelWindow(wnd, title)) return 2;
  Line("started", getpid());
  for (int i = 0; i < 3000 && !closed; ++i) {
    DispatchPostedMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  WithdrawTopLevelWindow(wnd);
  return 0;
}

}  // namespace

// Started by vxw's add-on launcher with no arguments.
int LaunchedAddOn() {
  if (const char* report = std::getenv("VX_TEST_ADDON_REPORT")) Report.open(report, std::ios::app);
  TTopLevelWindow vxw;
  if (!FindVxw(getppid(), vxw)) return 2;
  std::unique_ptr<TMemMap> info(TMemMap::Create("VXWExeInfo", 70019));
  Line("launched_signin", Send(vxw, 258));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Line("launched_signout", Send(vxw, 241));
  TMemMap::Unlink("VXWExeInfo");
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 1) return LaunchedAddOn();
  if (argc < 3) return 1;
  const std::string mode = argv[1];
  Report.open(argv[argc - 1], std::ios::app);
  if (mode == "script" && argc == 5) return Script(static_cast<pid_t>(std::atoi(argv[2])), argv[3]);
  if (mode == "refusals" && argc == 4) return Refusals(static_cast<pid_t>(std::atoi(argv[2])));
  if (mode == "send" && argc == 7) {
    TTopLevelWindow vxw;
    if (!FindVxw(static_cast<pid_t>(std::atoi(argv[2])), vxw)) return 2;
    Line("result", Send(vxw, static_cast<uint32_t>(std::atoi(argv[3])), std::strtoull(argv[4], nullptr, 10),
                       std::strtoll(argv[5], nullptr, 10)));
    return 0;
  }
  if (mode == "window" && argc == 4) return Window(argv[2]);
  return 1;
}
