#include "mainwindow/ui/save_progress.h"

#include <QElapsedTimer>
#include <QPointer>

#include "core/message_catalogue.h"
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

void SaveBegins() {
  CloseWindow();
  g_saving = true;
  g_cancelled = false;
  g_saveStart = NowMs();
}

// The window goes with the save; whether it was cancelled stays readable.
void SaveEnds() {
  g_saving = false;
  CloseWindow();
}

// Asked by the writer between tracks, and after a failed save.
bool SaveCancelled() {
  if (!g_saving) return g_cancelled;
  if (!g_window && !g_cancelled && NowMs() - g_saveStart >= SaveProgressDelayMs) {
    g_window = new TProgressForm(MainForm());
    g_window->setObjectName("SaveProgress");
    // The window lets events through for its Cancel button: no other window
    // may take input and change the song while it is being written.
    g_window->setWindowModality(Qt::ApplicationModal);
    g_window->OpenProgress(PS(2611));
  }
  if (g_window) {
    g_window->UpdateProgress(true);
    if (g_window && g_window->WantToAbort) g_cancelled = true;
  }
  return g_cancelled;
}

}  // namespace vx
