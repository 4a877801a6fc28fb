#include "mainwindow/ui/save_progress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressBar>

#include <algorithm>

#include "audiowork/editing/audio_undo.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "core/ui/progress_forms.h"
#include "mainwindow/ui/main_form.h"

namespace vx {

int32_t SaveProgressDelayMs = 700;

namespace {

QElapsedTimer g_clock;
qint64 g_saveStart = 0;
bool g_saving = false;
bool g_cancelled = false;
QPointer<TProgressForm> g_window;
// The audio bytes the save copies into the file (0: none) and those copied.
int64_t g_audioTotal = 0;
int64_t g_audioDone = 0;
constexpr int kBarSteps = 1000;

qint64 NowMs() {
  if (!g_clock.isValid()) g_clock.start();
  return g_clock.elapsed();
}

void CloseWindow() {
  if (!g_window) return;
  g_window->CloseProgress();
  g_window->deleteLater();
  g_window = nullptr;
}

}  // namespace

void SaveBegins(bool copiesAudio, bool clipboard) {
  CloseWindow();
  g_saving = true;
  g_cancelled = false;
  g_saveStart = NowMs();
  g_audioTotal = !copiesAudio ? 0 : clipboard ? ClipboardAudioBytes(false) : TotalAudioBytesOfTracks(false);
  g_audioDone = 0;
}

// The window goes with the save; whether it was cancelled stays readable.
void SaveEnds() {
  g_saving = false;
  CloseWindow();
}

namespace {

void OpenWindowWhenDue() {
  if (g_window || g_cancelled) return;
  if (g_audioTotal <= 0 && NowMs() - g_saveStart < SaveProgressDelayMs) return;
  g_window = new TProgressForm(MainForm());
  g_window->setObjectName("SaveProgress");
  // The window lets events through for its Cancel button: no other window
  // may take input and change the song while it is being written.
  g_window->setWindowModality(Qt::ApplicationModal);
  g_window->OpenProgress(PS(2611));
  if (g_audioTotal > 0) g_window->ProgressBar1->setRange(0, kBarSteps);
}

}  // namespace

// Asked by the writer between tracks, and after a failed save.
bool SaveCancelled() {
  if (!g_saving) return g_cancelled;
  OpenWindowWhenDue();
  if (g_window) {
    if (g_audioTotal > 0) ProcessAllMessages();
    else g_window->UpdateProgress(true);
    if (g_window && g_window->WantToAbort) g_cancelled = true;
  }
  return g_cancelled;
}

// Each block of audio copied moves the bar; the Cancel button is heard
// meanwhile and stops the save after the track.
void SaveProgressBytes(uint32_t bytes) {
  if (!g_saving || g_audioTotal <= 0) return;
  g_audioDone += bytes;
  OpenWindowWhenDue();
  if (!g_window) return;
  const int step = int(std::min<int64_t>(kBarSteps, g_audioDone * kBarSteps / g_audioTotal));
  if (step != g_window->ProgressBar1->value()) {
    g_window->ProgressBar1->setValue(step);
    ProcessAllMessages();
  }
  if (g_window && g_window->WantToAbort) g_cancelled = true;
}

}  // namespace vx
