#include "mainwindow/ui/main_form_generation.h"

#include <QAction>
#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_pickers.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui/file_dialogs.h"
#include "editing/generation/accomp_generation.h"
#include "mainwindow/ui/child_window_registry.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/ui/accompaniment_install.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_jukebox.h"
#include "mainwindow/ui/preferences_install.h"
#include "mainwindow/ui/tool_bars.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "mixer/ui/new_mixer_form.h"
#include "views/midi/ui/bar_window.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

void Refresh(TMainForm& form) {
  if (form.ToolBars) form.ToolBars->ShowSongTitle();
  form.UpdateTitleAndPunchState();
  form.activateWindow();
}

bool SongIsEmpty() {
  for (int t = 1; t <= kTrackSlotCount; ++t)
    if (Song.TrackVars && Song.TrackVars->EventCount[t] > 0) return false;
  return true;
}

}  // namespace

namespace {

// The extension of a chosen name, upper case, without its dot ("" for none).
std::string UpperExtension(const std::string& name) {
  const size_t slash = name.find_last_of("/\\"), dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// The chooser named one of the accompaniment program's songs: it is opened
// in place of the current song (which may be saved first) and played, its
// style the song style.
void OpenChosenSong(TMainForm& form, const std::string& song) {
  if (Song.Switches && Song.Switches->ClockRunning.load()) form.StopButtonClick();
  if (!AskSaveChanges()) return;
  // The song's style: the song's file name with the style extension.
  const std::string name = std::filesystem::path(song).filename().string();
  SongStyle = (name.substr(0, name.rfind('.')) + ".STY").substr(0, kSongStyleLength);
  EndJukeboxMode();
  LoadAFile(song, true, false, false);
  ResetInstrumentPluginsAfterLoad();
  ApplyAudioFormatChange();
  form.PlayButtonClick();
}

}  // namespace

void RunStyleEditChooser(TMainForm& form) {
  // The accompaniment program's style chooser; the song keeps its style
  // when nothing is chosen.
  // A song is named with its folder: the answer is read whole.
  constexpr size_t kChosenNameLength = 255;
  std::string chosen = SongStyle;
  GenPickers.StyleTypicalTempo = 0;
  if (!RunMidiStyleChooser(chosen, kChosenNameLength)) return;
  const std::string ext = UpperExtension(chosen);
  if (ext != "STY") {
    // A song of the accompaniment program (its .MG* and .SG* files) is
    // opened and played; any other file is no style and changes nothing.
    if (ext.starts_with("MG") || ext.starts_with("SG")) OpenChosenSong(form, chosen);
    Refresh(form);
    return;
  }
  SongStyle = chosen.substr(0, kSongStyleLength);
  // The style's usual tempo: an empty song takes it, a song with notes is told.
  if (GenPickers.StyleTypicalTempo > 0) {
    if (SongIsEmpty()) form.UpdateTheTempo(GenPickers.StyleTypicalTempo);
    else ShowFlashMessage(7000, PS(5303) + " " + std::to_string(GenPickers.StyleTypicalTempo));
  }
  // The audio drum style, feel and meter that go with the new style.
  GetAudioDrumStyleName("", true, true);
  Refresh(form);
}

namespace {

// Return, Enter, Space, F4 or Alt+Down on a focused control of the song
// panel; the control claims the key before the window's single-key
// shortcuts (Space plays) see it.
bool IsPanelPressKey(QEvent* e) {
  if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
  const auto* k = static_cast<QKeyEvent*>(e);
  const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
  switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_F4: return mods == Qt::NoModifier;
    case Qt::Key_Down: return mods == Qt::AltModifier;
    default: return false;
  }
}

// A click on the read-only style name box, or a press key while it has the
// focus, chooses a style.
class TStyleBoxClick : public QObject {
 public:
  explicit TStyleBoxClick(TMainForm& form) : QObject(&form), form_(form) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) {
      RunStyleEditChooser(form_);
      return true;
    }
    if (IsPanelPressKey(e)) {
      e->accept();
      if (e->type() == QEvent::KeyPress) {
        RunStyleEditChooser(form_);
        // The chooser's wait disabled the window and took the focus; the
        // keyboard goes on from the style box.
        if (auto* box = qobject_cast<QWidget*>(watched); box && box->isVisible() && box->isEnabled()) box->setFocus();
      }
      return true;
    }
    return QObject::eventFilter(watched, e);
  }

 private:
  TMainForm& form_;
};

// The song panel's buttons are pressed from the keyboard as by a click.
class TPanelButtonKeys : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* e) override {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !IsPanelPressKey(e)) return QObject::eventFilter(watched, e);
    e->accept();
    if (e->type() == QEvent::KeyPress && button->isEnabled()) button->click();
    return true;
  }
};

// Tab reaches the style box and the song panel's buttons in the order they
// are laid out; a click leaves the focus where it was.
void MakeSongPanelKeyboardReachable(TMainForm& form, QWidget* panel, QLineEdit* styleBox) {
  const char* const order[] = {"LKBMSpeedButton4", "LKBMSpeedButton5", "TempoPercentButton",
                               "TransposeButton",  "LKBMSpeedButton7", "VivobeatsButton"};
  auto* keys = new TPanelButtonKeys(&form);
  styleBox->setFocusPolicy(Qt::TabFocus);
  QWidget* previous = styleBox;
  for (const char* name : order) {
    auto* b = panel->findChild<QAbstractButton*>(QString::fromLatin1(name));
    if (!b || b->isHidden()) continue;
    b->setFocusPolicy(Qt::TabFocus);
    b->installEventFilter(keys);
    QWidget::setTabOrder(previous, b);
    previous = b;
  }
}

// Ctrl+F9: from the accompaniment tracks to the user's tracks and back (the
// Tracks window's top track decides which way); the bars window and the
// mixer follow.
void ScrollToAccompOrUserTracks(TMainForm& form) {
  form.activateWindow();
  TArrangerWindow* w = TArrangerWindow::Instance;
  const int last = LastAccompTrack();
  if (last < 1) ShowFlashMessage(5000, PS(3732) + "\n\r\n\r" + PS(3733));
  const int n = w ? w->TopTrack : 1;
  const bool toAccomp = std::abs(n - 9) < n - 1;
  const int first = toAccomp ? 1 : std::clamp(last + 1, 1, 48);
  if (w) w->NewTopTrack(first);
  if (TBarWindow* bars = TBarWindow::Instance) {
    if (toAccomp) bars->VerticalScroll(0);
    else bars->VerticalScroll(bars->VPos + std::max(0, last) * bars->RowHeight);
  }
  if (auto* mixer = dynamic_cast<TNewMixerForm*>(form.StandingWindow(TStandingWindow::Mixer)))
    mixer->TrackHScrollBar->setValue(first);
}

}  // namespace

void BuildGenerationMenus(TMainForm& form) {
  if (QAction* keys = form.findChild<QAction*>("MenuCtrlF6")) {
    keys->setProperty("vxRunnable", true);
    keys->setEnabled(true);
    QObject::connect(keys, &QAction::triggered, &form, [&form] { ScrollToAccompOrUserTracks(form); });
  }
  // Hidden in the main menu, these run from the tracks window's track menu.
  if (QAction* add = form.findChild<QAction*>("MenuAddHNTracks")) {
    add->setProperty("vxRunnable", true);
    add->setEnabled(true);
    QObject::connect(add, &QAction::triggered, &form, [&form] {
      if (MakeFirstEightAccompTracks()) Refresh(form);
    });
  }
  if (QAction* convert = form.findChild<QAction*>("MenuConvertHNTracks")) {
    convert->setProperty("vxRunnable", true);
    convert->setEnabled(true);
    QObject::connect(convert, &QAction::triggered, &form, [&form] {
      if (MakeAccompTracksOrdinary()) Refresh(form);
    });
  }
  TToolBars* bars = form.ToolBars;
  if (!bars) return;
  // The Generate button drops the Generate menu down (main_form_generate.cpp).
  if (bars->LMDEdit2) bars->LMDEdit2->installEventFilter(new TStyleBoxClick(form));
  if (bars->LMDEdit2 && bars->SongPanel) MakeSongPanelKeyboardReachable(form, bars->SongPanel, bars->LMDEdit2);
  // Generate > "Modechooser...": the style chooser from the menu bar.
  if (form.GenerateMenu) {
    form.GenerateMenu->addSeparator();
    QAction* chooser = form.GenerateMenu->addAction(QObject::tr("Modechooser..."));
    chooser->setObjectName("GenerateModechooser1");
    QObject::connect(chooser, &QAction::triggered, &form, [&form] { RunStyleEditChooser(form); });
  }
}

}  // namespace vx
