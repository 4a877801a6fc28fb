#include "harmony/ui/harmony_entry.h"

#include <QApplication>
#include <QProgressBar>
#include <QWidget>

#include "core/ui_services.h"
#include "harmony/harmony_engine.h"
#include "harmony/ui/harmony_dialog.h"
#include "harmony/ui/harmony_progress.h"

namespace vx {

bool THarmonyProgressWindow::Show() {
  window_ = new QWidget(owner_, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  window_->setObjectName(QStringLiteral("HarmonyProgress"));
  window_->setWindowTitle(QStringLiteral("Harmony Progress"));
  window_->setGeometry(10, 10, 250, 100);
  bar_ = new QProgressBar(window_);
  bar_->setRange(0, 100);
  bar_->setGeometry(30, 35, 180, 20);
  window_->show();
  QApplication::processEvents();
  return true;
}

void THarmonyProgressWindow::SetPercent(int32_t percent) {
  if (!bar_) return;
  bar_->setValue(percent);
  // The render runs on this thread: let the bar and the window paint.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void THarmonyProgressWindow::Close() {
  delete window_;
  window_ = nullptr;
  bar_ = nullptr;
}

int32_t RunHarmonyEngine(const char* inputPath, const char* midiPath, const char* outputPath, int32_t separate,
                         float startMs, float endMs, int32_t numVoices, const int32_t* voiceTracks,
                         int32_t harmonyNumber, int32_t stereo, float dryLevel, const float* levels,
                         const float* pans, const float* genders, uintptr_t, HWND, const char* helpFile,
                         int32_t helpContext, float* peak, int32_t* clipped, int32_t, int32_t) {
  // Floating-point exceptions are left masked, as they are by default here: the
  // engine enables no traps, so its arithmetic never stops the program.
  if (peak) *peak = 0.0f;
  if (clipped) *clipped = 0;
  THarmonyEngineArgs a;
  a.InputPath = inputPath ? inputPath : "";
  a.MidiPath = midiPath ? midiPath : "";
  a.OutputPath = outputPath ? outputPath : "";
  a.Separate = separate != 0;
  a.StartMs = startMs;
  a.EndMs = endMs;
  a.NumVoices = numVoices;
  for (int i = 0; i < 4; ++i) {
    a.VoiceTracks[i] = voiceTracks ? voiceTracks[i] : 0;
    if (levels) a.Levels[i] = levels[i];
    if (pans) a.Pans[i] = pans[i];
    if (genders) a.Genders[i] = genders[i];
  }
  a.HarmonyNumber = harmonyNumber;
  a.Stereo = stereo != 0;
  a.DryLevel = dryLevel;
  a.HelpFile = helpFile ? helpFile : "";
  a.HelpContext = helpContext;
  if (!PrepareHarmonyRun(a)) return 0;

  // The host's window of another process cannot own ours; in the program the active window does.
  QWidget* owner = QApplication::activeWindow();
  if (RunHarmonyEngineDialog(owner) != 1) {
    ReleaseHarmonyReader();
    SetHarmonyEngineError(kHarmonyCancelled);
    return 0;
  }
  SetWaitCursor(true);
  THarmonyProgressWindow progress(owner);
  const bool ok = FinishHarmonyRun(peak, clipped, &progress);
  SetWaitCursor(false);
  return ok ? 1 : 0;
}

}  // namespace vx
