// vidmo: the chord sheet's video maker. Started with its exchange folder as
// the argument (default: the program folder's "Data/Vidmo/"), it reads the
// request there, lists the codecs or renders the pictures and the sound
// track into an AVI, writes the answer and tells the program's receiver
// window of progress and completion. Exit code 0 when the request succeeded.
#include <cstdio>
#include <string>

#include "chords/vidmo/vidmo_run.h"
#include "platform/ipc.h"
#include "platform/paths.h"

namespace {

// The receiver the request names: its handle, published by the program's
// process.
bool FindReceiver(const vx::vidmo::TVidmoRequest& q, vx::TTopLevelWindow& out) {
  if (q.WindowHandle == 0) return false;
  for (const vx::TTopLevelWindow& w : vx::EnumTopLevelWindows())
    if (w.Handle == q.WindowHandle && (q.ProcessId == 0 || w.Pid == q.ProcessId)) {
      out = w;
      return true;
    }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Started with no arguments it works in the program folder's exchange folder.
  std::string folder = argc >= 2 ? argv[1] : vx::ProgramFolderPath() + "Data/Vidmo/";
  if (!folder.empty() && folder.back() != '/') folder += '/';
  vx::vidmo::TVidmoRequest request;
  // The request is read again by the run; here only the receiver is wanted.
  {
    std::string text;
    if (FILE* f = std::fopen((folder + vx::vidmo::kInputFile).c_str(), "rb")) {
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
    }
    std::string ignored;
    vx::vidmo::ParseRequest(text, request, ignored);
  }
  vx::TTopLevelWindow receiver;
  const bool haveReceiver = FindReceiver(request, receiver);
  auto tell = [&](uint32_t msg, int64_t wParam) {
    if (!haveReceiver) return;
    vx::LRESULT ignored = 0;
    vx::IpcSendMessage(receiver, msg, static_cast<vx::WPARAM>(wParam), 0, ignored, 2000);
  };
  const vx::vidmo::TVidmoResult result =
      vx::vidmo::RunVidmo(folder, [&](int32_t percent) { tell(vx::vidmo::kMsgProgress, percent); });
  tell(vx::vidmo::kMsgFinished, 0);
  if (result.Success != 1) std::fprintf(stderr, "vidmo: %s\n", result.ErrorString.c_str());
  return result.Success == 1 ? 0 : 2;
}
