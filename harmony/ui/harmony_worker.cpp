/*
 * Performs one harmony render for another process. RunHarmonyWorker sets worker mode and starts
 * RunAudioHarmonyGeneration, which calls back here in a fixed order: ReadWorkerParameters decodes
 * the record that also names the host, ConfirmHarmonyHost probes that host's window, and
 * ReportToHarmonyHost shows errors and sends the outcome once the engine has returned.
 */
#include "harmony/ui/harmony_worker.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/ui/message_boxes.h"
#include "engine/vxseq32.h"
#include "harmony/ui/harmony_driver.h"
#include "platform/file_io.h"
#include "platform/ipc.h"
#include "platform/paths.h"
#include "settings/program_start.h"

namespace vx {

namespace {

constexpr uint32_t kAlertMs = 8000;

// Builds the value byte by byte, lowest first, because fields sit at odd offsets such as 771:
// bytes 01 02 00 00 give 513. The caller must have checked the length.
int32_t I32(const std::string& d, size_t off) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(d[off + i]);
  return static_cast<int32_t>(v);
}

// Reinterprets the four bytes as a float without converting the number: 00 00 80 3F gives 1.0.
float F32(const std::string& d, size_t off) {
  const uint32_t bits = static_cast<uint32_t>(I32(d, off));
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// A 257-byte text field up to its first NUL; a field without one keeps all
// 257 bytes, which the engine then refuses as too long.
std::string Text(const std::string& d, size_t off) {
  const std::string field = d.substr(off, 257);
  return field.substr(0, field.find('\0'));
}

// Returns only after the full 8000 ms, dispatching messages meanwhile.
void TimedAlert(const std::string& text) {
  ShowFlashMessage(static_cast<int32_t>(kAlertMs), text);
  WaitDispatchingMessages(kAlertMs);
}

// No screen anyone looks at (no display, or the offscreen platform): a box
// would wait for ever, so errors go to the message log and standard error.
bool Unattended() {
  const QString platform = QGuiApplication::platformName();
  return platform == "offscreen" || platform == "minimal";
}

void ReportWorkerError(const std::string& text) {
  if (!Unattended()) {
    CaptionedOKMessageBox(PS(28), text);
    return;
  }
  AddToFlashMessageLog(text);
  std::fprintf(stderr, "%s\n", text.c_str());
}

bool FindHost(const THarmonyHost& host, TTopLevelWindow& window) {
  for (const TTopLevelWindow& w : EnumTopLevelWindows()) {
    // Both must match: a window with the same handle in another process is not the host.
    if (w.Pid == host.Pid && w.Handle == host.Handle) {
      window = w;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string HarmonyParameterFilePath() { return ProgramFolderPath() + kHarmonyParameterFile; }

bool DecodeWorkerParameters(const std::string& d, THarmonyEngineArgs& a, THarmonyHost& host) {
  // This one check covers every fixed offset below; the last field ends at byte 1129. Longer data
  // is accepted and its tail ignored.
  if (d.size() < kHarmonyParameterFileSize) return false;
  a.InputPath = Text(d, 0);
  a.MidiPath = Text(d, 257);
  a.OutputPath = Text(d, 514);
  a.Separate = I32(d, 771) != 0;
  a.StartMs = F32(d, 775);
  a.EndMs = F32(d, 779);
  a.NumVoices = I32(d, 783);
  for (int i = 0; i < 4; ++i) a.VoiceTracks[i] = I32(d, 787 + 4 * i);
  a.HarmonyNumber = I32(d, 803);
  // A single byte, unlike the four-byte Separate flag, so the floats after it start at 808.
  a.Stereo = d[807] != 0;
  a.DryLevel = F32(d, 808);
  for (int i = 0; i < 4; ++i) {
    a.Levels[i] = F32(d, 812 + 4 * i);
    a.Pans[i] = F32(d, 828 + 4 * i);
    a.Genders[i] = F32(d, 844 + 4 * i);
  }
  host.Pid = static_cast<pid_t>(I32(d, 860));
  host.Handle = static_cast<HWND>(I32(d, 864));
  a.HelpFile = Text(d, 868);
  a.HelpContext = I32(d, 1125);
  return true;
}

bool ReadWorkerParameters(THarmonyEngineArgs& args, THarmonyHost& host) {
  const std::string path = HarmonyParameterFilePath();
  std::string data;
  const TFileRead read = ReadFileHead(path, kHarmonyParameterFileSize, data);
  // The erase below comes only after a good decode.
  if (!read.Ok() || !DecodeWorkerParameters(data, args, host)) {
    TimedAlert("Error Reading TMPAudHarm.bin");
    return false;
  }
  ::unlink(path.c_str());
  return true;
}

bool ConfirmHarmonyHost(const THarmonyHost& host) {
  TTopLevelWindow window;
  LRESULT answer = 0;
  if (FindHost(host, window) && IpcSendMessage(window, WM_HARMONY_PROBE, 0, 0, answer) && answer == 259) return true;
  TimedAlert(PS(5160) + "\n\r\n\r" + PS(5161));
  return false;
}

void ReportToHarmonyHost(const THarmonyHost& host, bool ok, const int32_t codes[11]) {
  if (!ok) {
    SilentMessageBoxes = false;
    // A cancelled run shows no box, but the host is still told below, with 0. The first code gets
    // its text, later ones only their number.
    if (codes[0] != kHarmonyCancelled) {
      ReportWorkerError(PS(2189) + " " + std::to_string(codes[0]) + "\r" + HarmonyErrorText(codes[0]));
      for (int i = 1; i < 11; ++i)
        if (codes[i] != 0) ReportWorkerError(PS(2190) + std::to_string(codes[i]));
    }
  }
  // Looked up afresh, as the host may have closed its window during the render; then nothing is
  // sent.
  TTopLevelWindow window;
  LRESULT answer = 0;
  if (FindHost(host, window)) IpcSendMessage(window, WM_HARMONY_DONE, ok ? 1 : 0, 0, answer);
}

int RunHarmonyWorker() {
  ActivateLanguageSetting();
  ProgramStartVars.HarmonyWorkerMode = true;
  int32_t codes[kHarmonyErrorCodes] = {};
  // The result is not needed here: the host learns it by message, and the process returns 0 either
  // way.
  RunAudioHarmonyGeneration(codes);
  SetHResourceDLL(nullptr);
  FreeLanguageModule();
  SaveFlashMessageLog();
  return 0;
}

}  // namespace vx
