#include "mainwindow/ui/save_progress.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include "core/message_catalogue.h"
#include "core/ui/progress_forms.h"
#include "mainwindow/ui/main_form.h"
#include "songfiles/song_file_hooks.h"

namespace vx {

int32_t SaveProgressDelayMs = 700;

namespace {

// The writer asks between tracks; a pause longer than this ends the save.
constexpr qint64 kSaveGapMs = 1000;

QElapsedTimer g_clock;
qint64 g_saveStart = 0;
qint64 g_lastAsked = -1;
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

bool SaveCancelled() {
  const qint64 now = NowMs();
  if (g_lastAsked < 0 || now - g_lastAsked > kSaveGapMs) {
    CloseWindow();
    g_saveStart = now;
    g_cancelled = false;
  }
  g_lastAsked = now;
  if (!g_window && !g_cancelled && now - g_saveStart >= SaveProgressDelayMs) {
    g_window = new TProgressForm(MainForm());
    g_window->setObjectName("SaveProgress");
    // The window lets events through for its Cancel button: no other window
    // may take input and change the song while it is being written.
    g_window->setWindowModality(Qt::ApplicationModal);
    g_window->OpenProgress(PS(2611));
    // The window goes once the writer stops asking.
    auto* watch = new QTimer(g_window);
    QObject::connect(watch, &QTimer::timeout, [] {
      if (NowMs() - g_lastAsked > kSaveGapMs) CloseWindow();
    });
    watch->start(250);
  }
  if (g_window) {
    g_window->UpdateProgress(true);
    if (g_window && g_window->WantToAbort) g_cancelled = true;
  }
  return g_cancelled;
}

}  // namespace

void InstallSaveProgress() { SongFileHooks.SaveCancelled = &SaveCancelled; }

}  // namespace vx
