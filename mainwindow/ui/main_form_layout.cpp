// Window layout of the main window and its children: the placements of the
// window setup captured from the open windows and applied to them, the
// start-up layout, window setups and the DAW plug-in mode.
#include <QApplication>
#include <QEvent>
#include <QtGui/qevent.h>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <filesystem>

#include "audiowork/editing/ui/audio_edit_window.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "song/shared_globals.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/window_layout.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/window_arrangement.h"
#include "mainwindow/ui/window_launchers.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "settings/window_positions.h"
#include "songfiles/ui/comment_window.h"
#include "mainwindow/ui/main_form_performance.h"
#include "views/performance/ui/big_clock_window.h"
#include "views/performance/ui/live_window.h"
#include "views/tracks/arranger_core.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

std::array<TEditWindowLauncher, kEditWindowKindCount> EditWindowLaunchers{};

namespace {

const char kNormalGeometry[] = "vxNormalGeometry";

// Keeps each MDI child's normal rectangle while it is minimised or maximised
// (Qt keeps it to itself).
class TPlacementWatcher : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::WindowStateChange) {
      // Seen before the subwindow's own handler moves it: the normal rectangle.
      const auto old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
      if (auto* sub = qobject_cast<QMdiSubWindow*>(o); sub && !(old & (Qt::WindowMinimized | Qt::WindowMaximized)))
        sub->setProperty(kNormalGeometry, sub->geometry());
    } else if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(o); sub && !(sub->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
        sub->setProperty(kNormalGeometry, sub->geometry());
    }
    return false;
  }
  void Watch(QMdiSubWindow* sub) {
    sub->installEventFilter(this);
    sub->setProperty(kNormalGeometry, sub->geometry());
  }
};

QRect NormalRect(QMdiSubWindow* sub) {
  if (!(sub->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) return sub->geometry();
  const QVariant v = sub->property(kNormalGeometry);
  return v.isValid() ? v.toRect() : sub->geometry();
}

// Sets a child's normal rectangle; a minimised or maximised child takes it
// when it is restored.
void SetNormalRect(QMdiSubWindow* sub, const QRect& r) {
  if (!(sub->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) sub->setGeometry(r);
  sub->setProperty(kNormalGeometry, r);
}

QMdiSubWindow* SubOf(QWidget* w) { return w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr; }

// The standing windows by their slot.
struct TStandingSlot {
  TStandingWindow Which;
  int Slot;
};
const TStandingSlot kStandingSlots[] = {
    {TStandingWindow::Tracks, WinSlot::Tracks},       {TStandingWindow::TrackSheet, WinSlot::TrackSheet},
    {TStandingWindow::Bars, WinSlot::Bars},           {TStandingWindow::Sysex, WinSlot::Sysex},
    {TStandingWindow::Guitar, WinSlot::Guitar},       {TStandingWindow::TempoMap, WinSlot::TempoMap},
    {TStandingWindow::MeterMap, WinSlot::MeterMap},   {TStandingWindow::Comments, WinSlot::Comments},
    {TStandingWindow::Mixer, WinSlot::Mixer},         {TStandingWindow::Chords, WinSlot::Chords}};

TStandingWindow StandingAt(int slot) {
  for (const auto& s : kStandingSlots)
    if (s.Slot == slot) return s.Which;
  return TStandingWindow::Tracks;
}

}  // namespace

void TMainForm::BuildLayoutWatch() { placementWatcher_ = new TPlacementWatcher(this); }

void TMainForm::WatchPlacement(QMdiSubWindow* sub) {
  if (sub && placementWatcher_) static_cast<TPlacementWatcher*>(placementWatcher_)->Watch(sub);
}

TDesktopMetrics TMainForm::DesktopMetrics() const {
  TDesktopMetrics m;
  std::vector<TWinRect> screens;
  if (QScreen* primary = QGuiApplication::primaryScreen()) {
    auto rect = [](const QRect& r) { return TWinRect{r.x(), r.y(), r.width(), r.height()}; };
    screens.push_back(rect(primary->geometry()));
    for (QScreen* s : QGuiApplication::screens())
      if (s != primary) screens.push_back(rect(s->geometry()));
    m.ScreenHeight = primary->geometry().height();
    m.TaskbarHeight = std::max(0, primary->geometry().height() - primary->availableGeometry().height());
  }
  m.Desktop = DesktopFromScreens(screens);
  const QStyle* st = style();
  m.CaptionHeight = st->pixelMetric(QStyle::PM_TitleBarHeight);
  m.BorderWidth = st->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
  m.FrameWidth = m.BorderWidth;
  m.MenuHeight = menuBar()->height();
  m.ToolBarHeight = TotalToolHeight;
  m.StatusBarHeight = statusBar()->isVisible() ? statusBar()->height() : 0;
  m.MainClientHeight = height() - m.MenuHeight;
  m.IconHeight = m.CaptionHeight;
  return m;
}

QWidget* TMainForm::EditWindowWidget(HWND wnd) const {
  for (QMdiSubWindow* sub : ClientArea->subWindowList())
    if (QWidget* w = sub->widget(); w && w->property("vxHandle").toUInt() == wnd) return w;
  return nullptr;
}

void TMainForm::GetWindowPlacementRec(QWidget* window, WindowPlacementRec& rec, bool clientCoords) const {
  rec = WindowPlacementRec{};
  if (!window) return;
  if (window == this) {
    const QRect r = isMinimized() || isMaximized() ? normalGeometry() : geometry();
    rec.Left = r.x();
    rec.Top = r.y();
    rec.Width = r.width();
    rec.Height = r.height();
    rec.Active = isActiveWindow() ? 1 : 0;
    rec.State = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    return;
  }
  QMdiSubWindow* sub = SubOf(window);
  if (!sub) {
    const QRect r = window->isMinimized() || window->isMaximized() ? window->normalGeometry() : window->geometry();
    rec.Left = r.x();
    rec.Top = r.y();
    rec.Width = r.width();
    rec.Height = r.height();
    rec.Active = window->isActiveWindow() ? 1 : 0;
    rec.State = window->isMinimized() ? 1 : 0;
    return;
  }
  const QRect normal = NormalRect(sub);
  rec.Left = normal.x();
  rec.Top = normal.y();
  rec.Width = normal.width();
  rec.Height = normal.height();
  if (sub->isMinimized()) {
    // Client coordinates are the subwindow's own; screen coordinates when not asked.
    const QPoint at = clientCoords ? sub->pos() : sub->mapToGlobal(QPoint(0, 0));
    rec.IconLeft = at.x();
    rec.IconTop = at.y();
    rec.IconWidth = sub->width();
    rec.IconHeight = sub->height();
  }
  const bool active = ClientArea->currentSubWindow() == sub;
  rec.Active = active ? 1 : 0;
  if (sub->isMinimized()) rec.State = 1;
  else if (active && sub->isMaximized()) rec.State = 2;
}

void TMainForm::SetWindowPlacementRec(QWidget* window, const WindowPlacementRec& rec, bool show) {
  if (!window) return;
  const TDesktopMetrics m = DesktopMetrics();
  if (window == this) {
    const TWinRect t = PlacementTarget(rec, TPlacedKind::MainWindow, m);
    if (rec.Width != 0) {
      if (isMaximized() || isMinimized()) showNormal();
      setGeometry(t.Left, t.Top, t.Width, t.Height);
    }
    if (rec.State == 2 && show) showMaximized();
    if (rec.State == 1 && show) showMinimized();
    if (rec.State == 2) windowToMaximize_ = this;
    if (rec.Active == 1) windowToActivate_ = this;
    return;
  }
  QMdiSubWindow* sub = SubOf(window);
  QWidget* target = sub ? static_cast<QWidget*>(sub) : window;
  const TPlacedKind kind = sub ? TPlacedKind::MdiChild : TPlacedKind::Floating;
  const TWinRect t = PlacementTarget(rec, kind, m);
  const QRect wanted(t.Left, t.Top, t.Width, t.Height);
  if (rec.Width != 0) {
    if (target->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)) target->showNormal();
    if (target->geometry() != wanted) target->setGeometry(wanted);
    if (sub) sub->setProperty(kNormalGeometry, wanted);
  }
  if (rec.State == 1) {
    if (show) target->showMinimized();
  } else if (rec.State == 2) {
    if (show) target->showMaximized();
    windowToMaximize_ = window;
  } else if (show && rec.Width != 0) {
    target->showNormal();
  }
  if (rec.State == 1 && rec.IconWidth != 0) {
    const TWinRect icon = IconTarget(rec, kind, m);
    if (target->pos() != QPoint(icon.Left, icon.Top)) target->move(icon.Left, icon.Top);
  }
  if (rec.Active == 1) windowToActivate_ = window;
}

void TMainForm::ActivatePendingChild() {
  // Kept until start-up ends: loading the first song may activate another
  // child in between.
  if (QWidget* w = pendingActivate_.data()) ActivateMdiChild(w);
}

void TMainForm::ActivateMdiChild(QWidget* window) {
  QMdiSubWindow* sub = SubOf(window);
  if (!sub) {
    window->raise();
    window->activateWindow();
    return;
  }
  const QMdiSubWindow* current = ClientArea->currentSubWindow();
  const bool wasMaximized = current && current->isMaximized();
  sub->raise();
  ClientArea->setActiveSubWindow(sub);
  // A minimised child stays minimised while it is the active one.
  if (wasMaximized) sub->showMaximized();
  else if (!sub->isMinimized()) sub->showNormal();
  window->setFocus();
}

void TMainForm::CalcAllWindowPos() {
  if (WindowLayoutVars.DawPluginMode) {
    // The compact layout is never remembered; the next start is ordinary.
    WindowLayoutVars.DawPluginMode = false;
    return;
  }
  for (int s = 18; s < kWindowPlacementCount; ++s) WinPos.WindowPlacements[s] = WindowPlacementRec{};
  static const TEditWindowKind kKinds[] = {TEditWindowKind::EventList, TEditWindowKind::Staff,
                                           TEditWindowKind::Lyrics,    TEditWindowKind::AudioEdit,
                                           TEditWindowKind::LeadSheet, TEditWindowKind::PianoRoll};
  for (const TEditWindowKind kind : kKinds) {
    const auto& list = EditWindows.List(kind).Windows;
    const bool client = kind != TEditWindowKind::Lyrics && kind != TEditWindowKind::LeadSheet;
    int slot = EditKindFirstSlot(kind);
    for (size_t i = 0; i < list.size() && i < static_cast<size_t>(kWindowsPerKindStored); ++i) {
      QWidget* w = EditWindowWidget(list[i]);
      if (!w) continue;
      WindowPlacementRec& rec = WinPos.WindowPlacements[slot++];
      GetWindowPlacementRec(w, rec, client);
      const TEditWindowLauncher& launcher = EditWindowLauncher(kind);
      rec.Track = launcher.KindValue ? launcher.KindValue(w) : 0;
      // An audio edit window's two zoom levels go with its place in the setup.
      if (auto* audio = qobject_cast<TAudioEditWindow*>(w)) {
        SongSettings.SetByte(AudioEditSetting1(static_cast<int>(i) + 1), static_cast<uint8_t>(audio->ZoomOutLevel));
        SongSettings.SetByte(AudioEditSetting2(static_cast<int>(i) + 1), static_cast<uint8_t>(audio->ZoomHeightLevel));
      }
    }
  }
  GetWindowPlacementRec(this, WinPos.WindowPlacements[WinSlot::MainWindow], true);
  for (int slot : {WinSlot::TrackSheet, WinSlot::Tracks, WinSlot::Bars, WinSlot::Sysex, WinSlot::Guitar,
                   WinSlot::MeterMap, WinSlot::TempoMap, WinSlot::Comments, WinSlot::Mixer, WinSlot::Chords})
    if (QWidget* w = StandingWindow(StandingAt(slot))) GetWindowPlacementRec(w, WinPos.WindowPlacements[slot], true);
  // The floating VU meters while they are open.
  if (Leds.VUWindowOpen && Leds.LevelMeters && Leds.LevelMeters->VUWindow)
    GetWindowPlacementRec(Leds.LevelMeters->VUWindow, WinPos.WindowPlacements[WinSlot::VuMeters], false);
  // The windows that open again at the next start keep the places they have now.
  if (MainOptions.GetBool(MainOpt::BigClockOpen) && TBigClockWindow::Instance)
    GetWindowPlacementRec(TBigClockWindow::Instance, WinPos.WindowPlacements[WinSlot::BigClock], true);
  if (SongSettings.GetByte(kConductorWindowCreated) != 0 && TLiveWindow::Instance)
    GetWindowPlacementRec(TLiveWindow::Instance, WinPos.WindowPlacements[WinSlot::Conductor], true);
  if (MainOptions.GetByte(MainOpt::ToolsWindowSwitch) != 0 && ToolsWindow)
    GetWindowPlacementRec(ToolsWindow, WinPos.WindowPlacements[WinSlot::Tools], false);
  if (MainOptions.GetBool(MainOpt::MarkerWindowOpen) && MarkerWindow)
    GetWindowPlacementRec(MarkerWindow, WinPos.WindowPlacements[WinSlot::Markers], true);
  // The plug-in host window only while it is shown.
  if (QWidget* host = PluginHostWindow(); host && host->isVisible())
    GetWindowPlacementRec(host, WinPos.WindowPlacements[WinSlot::PluginHost], true);
}

void TMainForm::ApplyWindowSetup() {
  windowToActivate_ = windowToMaximize_ = nullptr;
  for (int slot : {WinSlot::TrackSheet, WinSlot::MainWindow, WinSlot::Tracks, WinSlot::Bars, WinSlot::Sysex,
                   WinSlot::Guitar, WinSlot::MeterMap, WinSlot::TempoMap, WinSlot::Comments, WinSlot::Mixer,
                   WinSlot::Chords}) {
    QWidget* w = slot == WinSlot::MainWindow ? this : StandingWindow(StandingAt(slot));
    // The track sheet's place was set for the other script's column widths.
    if (slot == WinSlot::TrackSheet && !SameLanguageGroupAsOptions()) continue;
    // The comments window is shown only when it was shown at the last close;
    // hidden, it still takes its stored place, so that it opens there and the
    // place is saved back unchanged.
    if (w && slot == WinSlot::Comments && !MainOptions.GetBool(kOptCommentsWindowShown)) {
      WindowPlacementRec hidden = WinPos.WindowPlacements[slot];
      hidden.State = hidden.Active = 0;
      SetWindowPlacementRec(w, hidden, false);
      continue;
    }
    if (w) SetWindowPlacementRec(w, WinPos.WindowPlacements[slot], true);
  }
  static const TEditWindowKind kKinds[] = {TEditWindowKind::EventList, TEditWindowKind::Staff,
                                           TEditWindowKind::Lyrics,    TEditWindowKind::LeadSheet,
                                           TEditWindowKind::AudioEdit, TEditWindowKind::PianoRoll};
  const TDesktopMetrics m = DesktopMetrics();
  for (const TEditWindowKind kind : kKinds) {
    const TEditWindowLauncher& launcher = EditWindowLauncher(kind);
    for (int i = 0; i < kWindowsPerKindStored; ++i) {
      const WindowPlacementRec rec = WinPos.WindowPlacements[EditKindFirstSlot(kind) + i];
      if (rec.Width == 0) continue;
      const bool floating = kind == TEditWindowKind::Lyrics || kind == TEditWindowKind::LeadSheet;
      WindowLayoutVars.NextWindowPlacement = rec;
      const TWinRect t = PlacementTarget(rec, floating ? TPlacedKind::Floating : TPlacedKind::MdiChild, m);
      WindowLayoutVars.NextWindowPlacement.Width = t.Width;
      WindowLayoutVars.NextWindowPlacement.Height = t.Height;
      const bool firstFollowed = i == 0 && (kind == TEditWindowKind::Staff ||
                                            (kind == TEditWindowKind::EventList &&
                                             EditWindows.List(TEditWindowKind::Staff).Windows.empty()));
      if (firstFollowed && rec.Track >= 1 && rec.Track <= kSongTrackCount) ChangeCurrentTrack(rec.Track);
      QWidget* w = launcher.Open ? launcher.Open() : nullptr;
      if (!w) continue;
      WindowPlacementRec placed = WindowLayoutVars.NextWindowPlacement;
      placed.State = rec.State == 1 ? 1 : 0;
      placed.Active = 0;
      SetWindowPlacementRec(w, placed, true);
      if (rec.Active == 1) {
        if (rec.Track >= 1 && rec.Track <= kSongTrackCount) ChangeCurrentTrack(rec.Track);
        windowToActivate_ = w;
      }
      if (rec.State == 2) windowToMaximize_ = w;
    }
  }
  WindowLayoutVars.NextWindowPlacement = WindowPlacementRec{};
  // While start-up keeps the frame disabled no child can become active: it
  // is activated again once the frame is enabled.
  pendingActivate_ = windowToActivate_ != this ? windowToActivate_ : nullptr;
  if (windowToActivate_ && windowToActivate_ != this) ActivateMdiChild(windowToActivate_);
  if (windowToMaximize_ && windowToMaximize_ != this) {
    if (QMdiSubWindow* sub = SubOf(windowToMaximize_)) {
      ClientArea->setActiveSubWindow(sub);
      sub->showMaximized();
    } else {
      windowToMaximize_->showMaximized();
    }
  }
}

void TMainForm::ApplyStandingWindowPlacements() {
  for (int slot : {WinSlot::Tracks, WinSlot::Bars, WinSlot::Sysex, WinSlot::Guitar, WinSlot::MeterMap,
                   WinSlot::TempoMap, WinSlot::Mixer, WinSlot::Chords}) {
    QWidget* w = StandingWindow(StandingAt(slot));
    if (w && WinPos.WindowPlacements[slot].Width != 0) SetWindowPlacementRec(w, WinPos.WindowPlacements[slot], true);
  }
  for (QMdiSubWindow* sub : ClientArea->subWindowList()) BringRestoredSubWindowInReach(ClientArea, sub);
}

void TMainForm::RestoreFrameStates(uint8_t toolBar, uint8_t piano, bool vuShown) {
  // A setup file just read set the switches; each that differs from what the
  // frame shows is put back and toggled, so the frame follows the file.
  if ((Ini.ToolBarVisible != 0) != (toolBar != 0)) {
    Ini.ToolBarVisible = toolBar;
    ToggleToolBarState();
  }
  if ((Ini.PianoVisible != 0) != (piano != 0)) {
    Ini.PianoVisible = piano;
    TogglePianoState();
  }
  if ((WinPos.VUMetersVisible != 0) != vuShown) {
    WinPos.VUMetersVisible = vuShown ? 1 : 0;
    MenuShowVUMetersClick();
  }
}

void TMainForm::ResetEditWindowLists() {
  for (QMdiSubWindow* sub : ClientArea->subWindowList()) {
    QWidget* w = sub->widget();
    if (w && w->property("vxHandle").isValid() && !IsStandingWindowWidget(w)) sub->close();
  }
  DispatchPostedMessages();
  EditWindows.Clear();
}

bool TMainForm::IsStandingWindowWidget(const QWidget* w) const {
  for (QWidget* s : standing_)
    if (s == w) return true;
  return false;
}

void TMainForm::ApplyDefaultWindowSetup() {
  ResetEditWindowLists();
  CopySongSettingsToPlacements();
  ApplyWindowSetup();
  // Every track strip back to its standard height, laid out from the top track.
  if (TArrangerWindow* tracks = TArrangerWindow::Instance) {
    for (int t = 1; t <= kSongTrackCount; ++t) tracks->TrackRowHeight[t] = kDefaultTrackRowHeight;
    tracks->AdjustTrackInfoSpacing(true);
  }
  // The floating windows that are open take their places of the setup.
  const auto place = [this](QWidget* w, int slot) {
    WindowPlacementRec rec = WinPos.WindowPlacements[slot];
    if (!w || rec.Width == 0) return;
    rec.State = rec.Active = 0;
    SetWindowPlacementRec(w, rec, false);
  };
  if (MainOptions.GetByte(MainOpt::ToolsWindowSwitch) != 0) place(ToolsWindow, WinSlot::Tools);
  PlacePluginHostWindow();
  if (Leds.VUWindowOpen && Leds.LevelMeters) place(Leds.LevelMeters->VUWindow, WinSlot::VuMeters);
  if (MainOptions.GetBool(MainOpt::BigClockOpen)) place(TBigClockWindow::Instance, WinSlot::BigClock);
  if (SongSettings.GetByte(kConductorWindowCreated) != 0) place(TLiveWindow::Instance, WinSlot::Conductor);
  QApplication::processEvents();
  DispatchPostedMessages();
  if (QWidget* sheet = StandingWindow(TStandingWindow::TrackSheet)) {
    if (QMdiSubWindow* sub = SubOf(sheet)) sub->raise();
  }
  if (QWidget* chords = StandingWindow(TStandingWindow::Chords)) chords->setFocus();
}

void TMainForm::ReapplyWindowSetup() {
  ResetEditWindowLists();
  QApplication::processEvents();
  DispatchPostedMessages();
  ApplyWindowSetup();
  QApplication::processEvents();
  for (QMdiSubWindow* sub : ClientArea->subWindowList()) BringRestoredSubWindowInReach(ClientArea, sub);
}

void TMainForm::SetDawPluginMode(bool on) {
  if (on == WindowLayoutVars.DawPluginMode) return;
  const std::string saved = SettingsFolder + "saved_normal_mode.ws";
  if (on) {
    CalcAllWindowPos();
    std::error_code ec;
    std::filesystem::remove(saved, ec);
    WriteWindowPositions(saved);
    GetWindowPlacementRec(this, WinPos.WindowPlacements[WinSlot::MainWindow], true);
    showNormal();
    if (dawBounds_.isValid()) setGeometry(dawBounds_);
    WindowLayoutVars.DawPluginMode = true;
    ClientArea->cascadeSubWindows();
  } else {
    dawBounds_ = geometry();
    ReadWindowPositions(saved);
    // The ordinary layout is back: the compact one is not remembered.
    WindowLayoutVars.DawPluginMode = false;
    ReapplyWindowSetup();
    const WindowPlacementRec& main = WinPos.WindowPlacements[WinSlot::MainWindow];
    WindowPlacementRec normal = main;
    normal.State = 0;
    SetWindowPlacementRec(this, normal, true);
    if (main.State == 2) showMaximized();
  }
  if (MenuStartDAWPluginMode) MenuStartDAWPluginMode->setText(QString::fromStdString(PS(on ? 4165 : 4158)));
}

void TMainForm::AdjustAndSetupTheWindows() {
  // The children made minimised settle first.
  QApplication::processEvents();
  const int available = ClientArea->height();
  QMdiSubWindow* mixer = SubOf(StandingWindow(TStandingWindow::Mixer));
  QMdiSubWindow* bars = SubOf(StandingWindow(TStandingWindow::Bars));
  QMdiSubWindow* chords = SubOf(StandingWindow(TStandingWindow::Chords));
  std::error_code ec;
  if (mixer) {
    QRect r = NormalRect(mixer);
    int h = std::min(446, available);
    if (chords) {
      r.setSize(NormalRect(chords).size());
      h = r.height();
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && screen->geometry().height() >= 960) h = std::min(426, available);
    SetNormalRect(mixer, QRect(0, 0, r.width(), h));
  }
  if (bars && chords) SetNormalRect(bars, QRect(0, NormalRect(bars).y(), NormalRect(chords).width(), NormalRect(chords).height()));
  // The tool bars' level meters are laid out for their places now.
  for (THorzVUMeterFrame* frame : {HorzVUMeterFrame1, HorzVUMeterFrame2}) {
    if (!frame || frame->isHidden()) continue;
    frame->Init();
    frame->update();
  }
  // Tool bars restored from their settings file settle before the windows
  // are measured.
  if (std::filesystem::is_regular_file(SettingsFolder + ToolbarIniName(), ec)) WaitDispatchingMessages(50);
  CalcAllWindowPos();
  // Without a stored setup the Tracks window, the main view, is the active
  // child, whichever child was made last.
  for (auto& rec : WinPos.WindowPlacements) rec.Active = 0;
  if (StandingWindow(TStandingWindow::Tracks)) WinPos.WindowPlacements[WinSlot::Tracks].Active = 1;
  CopyPlacementsToSongSettings();
  const std::string favourite = SettingsFolder + "FAVORITE.RWS";
  const std::string setup = std::filesystem::is_regular_file(favourite, ec) ? favourite : DefaultWindowSetupPath();
  const bool stored = std::filesystem::is_regular_file(setup, ec);
  ReadWindowPositions(setup);
  // The frame starts with piano and tool bar shown; the setup may hide them.
  if (Ini.PianoVisible != 1) {
    Ini.PianoVisible = 1;
    TogglePianoState();
  }
  if (Ini.ToolBarVisible != 1) {
    Ini.ToolBarVisible = 1;
    ToggleToolBarState();
  }
  SetTotalToolHeight();
  QApplication::processEvents();
  if (QMdiSubWindow* sheet = SubOf(StandingWindow(TStandingWindow::TrackSheet))) {
    const QRect r = NormalRect(sheet);
    SetNormalRect(sheet, QRect(0, r.y(), r.width(), std::min(420, available)));
  }
  ReopenPluginHostWindow();
  // The VU meters open at the last close open again, in their place.
  if (WinPos.VUMetersVisible != 0 && !Leds.VUWindowOpen) {
    WinPos.VUMetersVisible = 0;
    MenuShowVUMetersClick();
  }
  // So do the Tools and Markers windows and the big clock, now that their
  // places are read.
  ReopenToolsWindow();
  ReopenMarkersWindow();
  if (MainOptions.GetBool(MainOpt::BigClockOpen) && !TBigClockWindow::Instance) {
    MainOptions.SetByte(MainOpt::BigClockOpen, 0);
    ShowBigClockWindow();
  }
  ApplyWindowSetup();
  QApplication::processEvents();
  DispatchPostedMessages();
  // The first arrangement (no stored setup) keeps every child inside the
  // visible part of the client area, below the tool bar and the piano.
  for (QMdiSubWindow* sub : ClientArea->subWindowList()) {
    if (stored)
      BringRestoredSubWindowInReach(ClientArea, sub);
    else
      FitSubWindow(ClientArea, sub);
  }
}

}  // namespace vx
