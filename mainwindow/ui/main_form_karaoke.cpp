// The karaoke window from the main window: Window > Show Karaoke Window, the
// ".CDG" beside a loaded audio file, the song position of the position
// displays, and the file closed with the song.
#include <QAction>

#include "core/time_rounding.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_notices.h"
#include "mainwindow/ui/main_form_performance.h"
#include "song/play_position.h"
#include "song/tempo_map.h"
#include "transport/position_displays.h"
#include "views/performance/ui/kar_form.h"

namespace vx {

namespace {

QAction* KarMenuItem() {
  TMainForm* f = MainForm();
  return f ? f->findChild<QAction*>("MenuShowKarForm") : nullptr;
}

TKarForm* KarWindowMade() {
  if (TKarForm* w = TKarForm::Instance) return w;
  auto* w = new TKarForm(MainForm());
  // Each position update moves the shown window's progress.
  FollowSongNotices(w, [w](const TSongNotice& n) {
    if (n.Kind != kNoticeKaraokeProgress || !w->isVisible()) return;
    w->DrawKarPB(static_cast<double>(static_cast<int64_t>(RoundHalfEven(MsAtTick(CurrentPlayTick())))));
  });
  return w;
}

void KarShow(TKarForm* w) {
  if (w->isMinimized()) w->showNormal();
  w->show();
  w->raise();
  if (QAction* a = KarMenuItem()) a->setChecked(true);
}

}  // namespace

void ShowKaraokeOf(const std::string& audioFile) {
  if (CdgFileBeside(audioFile).empty()) return;
  TKarForm* w = KarWindowMade();
  if (!w->isVisible()) KarShow(w);
  w->OpenKarFile(audioFile);
  w->DrawKarPB(0);
}

void CloseKaraokeFile() {
  if (TKarForm* w = TKarForm::Instance) w->CloseKarFile();
}

void InstallKaraokeWindow() {
  TKarForm::Closing = [](QWidget*) {
    if (QAction* a = KarMenuItem()) a->setChecked(false);
  };
}

void BuildKaraokeMenu(TMainForm& form) {
  QAction* a = form.findChild<QAction*>("MenuShowKarForm");
  if (!a) return;
  a->setCheckable(true);
  a->setEnabled(true);
  QObject::connect(a, &QAction::triggered, &form, [] {
    TKarForm* w = KarWindowMade();
    KarShow(w);
    w->activateWindow();
  });
}

}  // namespace vx
