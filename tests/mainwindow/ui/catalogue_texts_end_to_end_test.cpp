// Every text a musician reads comes from the catalogue: the program starts
// with a language module in which every message id's text is a marked form of
// the id, every item of the main menus is run, and the main window, every
// window and dialog an item opens, and every dialog their "..." buttons open
// are read (title, labels, buttons, group boxes, tabs, column headers, menus
// and their items, hints). Each text holds a mark, or has no letters
// (numbers, signs, times), or is one of the few texts listed below with the
// reason it carries no id. One test reads the main window, one walks each
// menu of the bar (so that they run side by side), the menus with items an
// empty song disables are walked again over a real song, and one test per
// language checks the Markers window's Japanese font.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/language_setting.h"
#include "core/language_text.h"
#include "setup/ui/sysex_window.h"
#include "core/message_catalogue.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"
#include "audiowork/editing/insert_wave.h"
#include "editing/ui/transform_dialogs.h"
#include "harmony/ui/audio_harmony_dialog.h"
#include "platform/paths.h"
#include "song/shared_globals.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/chord_progression_song.h"
#include "tests/support/screenshot.h"
#include "tests/support/test_home.h"
#include "views/midi/ui/bar_window.h"
#include "views/midi/ui/drum_grid_editor.h"
#include "views/midi/ui/event_list.h"
#include "views/midi/ui/marker_form.h"

namespace vx {
namespace catalogue_texts {

constexpr char32_t kOpen = 0x27e6, kClose = 0x27e7;

std::string Mark(int id) {
  return QString::fromUcs4(&kOpen, 1).toStdString() + std::to_string(id) + QString::fromUcs4(&kClose, 1).toStdString();
}

// Texts that carry no message id, each with its reason: the window's design
// gives the text and no number for it.
struct TUnnumbered {
  const char* text;
  const char* reason;
  const char* window = nullptr;  // the window (class or name) it is allowed in; any when none
};
const TUnnumbered kUnnumbered[] = {
    // The window system's menu of a child window and the file dialogs' own
    // titles when the caller names none: the platform's, translated by it.
    {"&Restore", "platform"}, {"&Move", "platform"}, {"&Size", "platform"}, {"Mi&nimize", "platform"},
    {"Ma&ximize", "platform"}, {"Stay on &Top", "platform"}, {"&Close", "platform"},
    {"Open", "file dialog's own title"}, {"Save As", "file dialog's own title"},
    {"Find Directory", "file dialog's own title"}, {"Select Font", "font dialog's own title"},
    {"Print", "printer dialog's own title", "QPrintDialog"},
    // The effect tools' names come from the tools' own catalogue file, which
    // a language module of the tools translates.
    {"Gain (-6 dB)", "tool catalogue"}, {"Fade In", "tool catalogue"}, {"Fade Out", "tool catalogue"},
    {"Normalize", "tool catalogue"}, {"Reverse", "tool catalogue"}, {"Echo", "tool catalogue"},
    // The level meters' scale.
    {"Clip", "meter scale"},
    // The caption of message boxes that name none: the program's name.
    {"Tessarelium Pro", "program name"},
    // The alert window's hints (the second with one more blank).
    {"Left-Click to dismiss this alert.\nRight-Click to keep this alert on-screen.", "alert window hint"},
    {"Left-Click to dismiss this alert.\n Right-Click to keep this alert on-screen.", "alert window hint"},
    // The range dialogs' four range buttons' hints.
    {"Sets From to start of song", "range button hint"}, {"Sets From to start of bar", "range button hint"},
    {"Sets Thru to end of song", "range button hint"}, {"Sets Thru to end of bar", "range button hint"},
    // The Cut and Copy dialogs' designed captions (the dialogs' controls are
    // given by name and tag only).
    {"&Events", "Cut/Copy"}, {"&Tempo Changes", "Cut/Copy"}, {"&Markers", "Cut/Copy"},
    {"C&hord Symbols", "Cut/Copy"}, {"&Part Markers", "Cut/Copy"}, {"Volume/Gain &Nodes", "Cut/Copy"},
    {"Use Data &Filter", "Cut/Copy/Slide"}, {"&Keep gap", "Cut"}, {"&Close gap", "Cut"},
    {"&Smooth audio cuts", "Cut"}, {"Options", "Cut's group"},
    // The Slide and Quantize dialogs' designed texts.
    {"&Amount:", "Slide"}, {"Quantize", "Quantize's caption"},
    // The Data Filter dialog's check boxes (given by tag only).
    {"&Notes", "Data Filter"}, {"&Controllers", "Data Filter"}, {"&Key Aftertouch", "Data Filter"},
    {"&Program Changes", "Data Filter"}, {"Pitch &Wheel", "Data Filter"}, {"MIDI C&hannel", "Data Filter"},
    {"&Lyrics and Text", "Data Filter"}, {"&Audio", "Data Filter"}, {"&Sysex", "Data Filter, Event Type"},
    {"Use Secondary Filter", "Data Filter"},
    // Picture buttons: their pictures and (numbered) hints are designed; the
    // words stand in for a missing picture. The song panel, the transport's
    // second bar, the notation, lead sheet and Chords windows.
    {"Tap", "picture button"}, {"Tap+", "picture button"}, {"Song", "picture button"}, {"Notes", "picture button"},
    {"Style", "picture button"}, {"Generate", "picture button"}, {"Rewind", "picture button"},
    {"Fast Forward", "picture button"}, {"Notation", "picture button"}, {"Notation (Alt+F2)", "picture button"},
    {"N", "picture button"}, {"E", "picture button"}, {"S", "picture button"}, {"LS", "picture button"},
    {"Big", "picture button"}, {"Loop", "picture button"}, {"Scrub", "picture button"},
    {"Chordscope", "picture button"},
    // The Tracks window's designed captions given without numbers.
    {"Sel W&hole", "Tracks window"}, {"Regenerate All Tracks", "Tracks window"},
    {"Mtoivset []", "Tracks window"}, {"Select Orrery MIDI Synth patch...[]", "Tracks window"},
    {"Aux 1", "aux menu"}, {"Aux 2", "aux menu"}, {"Aux 3", "aux menu"}, {"Aux 4", "aux menu"},
    {"Aux 5", "aux menu"}, {"Aux 6", "aux menu"}, {"Aux 7", "aux menu"}, {"Aux 8", "aux menu"},
    // The Mixer's splitter hint; the VU meters' mixer button.
    {"Splitter Bar", "Mixer"}, {"Mixer...", "VU Meters"},
    // The plug-in window's preset panel and page hint.
    {"Load Bank", "plug-in window"}, {"Save Bank", "plug-in window"}, {"Edit the selected plugin", "plug-in window"},
    // The hidden Debug menu's commands and their alerts.
    {"Debug RemoteU Command", "Debug menu"}, {"Enter WParam (as a longint)", "Debug menu"},
    {"Clear The String List", "Debug menu"}, {"Save String List to JoyStickEvents.Txt", "Debug menu"},
    {"string list cleared", "Debug menu"}, {"file saved to disk", "Debug menu"},
    // The video window's time difference.
    {"Diff = 0 MS", "video window"},
    // The DAW plug-in settings' "Always on Top" (a hint of its own only).
    {"Always on Top", "DAW plug-in settings"},
    // The About box's web-site button (a hint of its own only).
    {"Web site", "About box"},
    // The Fill Track dialog's pattern file (data).
    {"ROCK.DP", "file chosen"},
    // Notices of this system where the Part's facility has no counterpart.
    {"No sound device panel is installed: install the package \"pavucontrol\".", "notice"},
    {"No help file is installed with this program.", "notice"},
    {"No help is installed with this program.", "notice"},
    {"No user guide is installed with this program.", "notice"},
    {"No web address is set for this page.", "notice"},
    // Main window items that the main window's caption table gives without a
    // number: submenus, the Action menu's one-key items, the Preferences
    // and Window menus' additions and the picture panels' labels.
    {"&Editing Windows", "main window"}, {"&Templates", "main window"}, {"Auto-Rewind &Mode", "main window"},
    {"&Delete", "main window"}, {"Data &Filter...", "main window"},
    {"Fast &Forward", "main window"}, {"&Rewind", "main window"}, {"Space", "main window"},
    {"Tuner", "main window"}, {"Conductor Window...", "main window"}, {"MIDI Guitar Cleanup...", "main window"},
    {"Video Player Window", "main window"}, {"Drums Type: Vivobeats (Audio Drums)", "main window"},
    {"Vivobeats...", "main window"}, {"Master Volume", "main window"},
    // The audio drum style chooser: its caption, filter label and OK and
    // Cancel are designed without numbers (only Solo, Band and its check
    // boxes are translated).
    {"Choose from the List", "drum style chooser", "vx::TDrumStyleChooser"},
    {"Filter String", "drum style chooser", "vx::TDrumStyleChooser"},
    {"&OK", "drum style chooser", "vx::TDrumStyleChooser"},
    {"&Cancel", "drum style chooser", "vx::TDrumStyleChooser"},
    // The notation window's options: their captions are translated by the
    // messages whose English text equals them, and the catalogue holds no
    // such message for these (the hint is this system's notice that the jazz
    // face is missing).
    {"Auto Set MIDI Guitar tracks to tablature", "notation options", "StaffOptions"},
    {"Detect fine resolution notation", "notation options", "StaffOptions"},
    {"Enabled", "notation options", "StaffOptions"}, {"Enabled During Playback", "notation options", "StaffOptions"},
    {"Use Ch 8/9 for L/R Hand", "notation options", "StaffOptions"},
    {"&Highlight Played Notes", "notation options", "StaffOptions"},
    {"Use Jazz Music Font", "notation options", "StaffOptions"},
    {"&Minimize Rests", "notation options", "StaffOptions"},
    {"Show Patch Names", "notation options", "StaffOptions"},
    {"Scroll Ahead Enabled", "notation options", "StaffOptions"},
    {"&Show Bar/Beat Lines", "notation options", "StaffOptions"},
    {"Show Key Signature", "notation options", "StaffOptions"},
    {"Show Note &Durations", "notation options", "StaffOptions"},
    {"Show Velocity Lines", "notation options", "StaffOptions"}, {"Slash rests", "notation options", "StaffOptions"},
    {"S&nap to grid lines", "notation options", "StaffOptions"},
    {"Transpose...", "notation options", "StaffOptions"}, {"Other Options...", "notation options", "StaffOptions"},
    {"Duration Line Color", "notation options", "StaffOptions"},
    {"Engraver Spacing", "notation options", "StaffOptions"}, {"&Chords Font:", "notation options", "StaffOptions"},
    {"&Transpose:", "notation options", "StaffOptions"}, {"Bars Per Line", "notation options", "StaffOptions"},
    {"Chord Vertical Position:", "notation options", "StaffOptions"},
    {"Font Size%:", "notation options", "StaffOptions"},
    {"From This Screen On:", "notation options", "StaffOptions"},
    {"L&yrics Font:", "notation options", "StaffOptions"}, {"Lyric Position:", "notation options", "StaffOptions"},
    {"Note Colors", "notation options", "StaffOptions"}, {"Note Names", "notation options", "StaffOptions"},
    {"Restate Chords", "notation options", "StaffOptions"},
    {"Scroll Ahead Amount %:", "notation options", "StaffOptions"},
    {"Scroll Ahead Trigger at %:", "notation options", "StaffOptions"},
    {"Slash Font:", "notation options", "StaffOptions"}, {"T&ick Offset:", "notation options", "StaffOptions"},
    {"T&itle Font:", "notation options", "StaffOptions"},
    {"The jazz music face is not installed: the staff keeps the standard music face.", "notation options", "StaffOptions"},
    // The Paste dialog's designed captions (its controls are given by name
    // and tag only), when the clipboard holds something to paste.
    {"&Overwrite existing data", "Paste"}, {"Create gap on &selected tracks", "Paste"},
    {"Create gap on &all tracks", "Paste"}, {"&Merge with existing data", "Paste"}, {"Paste Mode", "Paste"},
    {"Mar&kers", "Paste"}, {"&Crossfade audio", "Paste"}, {"Advance the Now pointer after the paste", "Paste"},
    // The Mixer's add-on program button, shown once an add-on is named.
    {"Program", "Mixer"},
    // The Tracks window's patch menu and regenerate item.
    {"Favorite Patches", "Tracks window"}, {"Regenerate Track:", "Tracks window"},
};

// Objects whose texts are data: port labels and names ("M1", "A1", the
// devices' and soft synths' port names), the song's own names (its tracks'
// names too), the patch list's name and its patches' names, the tip shown,
// the file chosen, the version and copyright, the song's key.
const char* const kDataObjects[] = {"OutPortLabel",   "MasterNumberLabel", "TrackNameVertLabel", "AuxNumberLabel",
                                    "TrackNameLabel", "PatchNameLabel",    "AudioPortItem",      "PortItem",
                                    "AuxOutport",     "RunDllButton",      "LabelID101",         "VersionStatic",
                                    "YearsLabel",     "KeyButton"};

// The main window's single-key shortcuts are actions of a menu that is never
// shown.
constexpr char kNeverShownMenu[] = "ShortcutsMenu";

// Menu items not run: the program would end, wait for a person outside the
// program, or play/record in real time.
const char* const kNotRun[] = {"MenuExit", "MenuGenerateEntireSong1", "MenuPlay", "MenuPlayFromStart", "MenuRecord", "MenuRecordFromStart",
                               "MenuRecordWaveandMIDI", "MenuPlayAt25Percent", "MenuPlayAt50Percent",
                               "MenuPlayAt75Percent", "MenuPlayAt100Percent"};

// Buttons of dialogs that open something further but are not pressed: they
// would sound, play or render in real time.
struct TRisky {
  const char* dialog;
  const char* name;
  const char* reason;
};
const TRisky kRisky[] = {
    {"vx::TFINETUNEDIALOG", "Test", "sounds the test tones on the sound card"},
};

bool HasLetters(const QString& t) {
  for (QChar c : t)
    if (c.isLetter()) return true;
  return false;
}

// The menus of the menu bar, in order; each is walked by a test of its own.
const char* const kMenus[] = {"File", "Edit", "Track", "Transport", "Block", "Generate", "Options", "Window", "Help"};
constexpr int kGenerateMenu = 5;

class CatalogueTextsEndToEnd : public test::ProgramTest {
 protected:
  void TearDown() override {
    SetModalHook({});
    form.reset();
    FreeLanguageModule();
    LanguageCode = 0;
    ActiveLanguageCode = 0;
    std::error_code ec;
    std::filesystem::remove(SettingsFolderPath() + "Language.Ini", ec);
    ProgramTest::TearDown();
  }

  // Chooses the language and writes its module: every message id with its
  // marked form.
  static void ChooseMarkedModule(uint8_t code) {
    std::ostringstream module;
    for (int id = 1; id <= 65535; ++id) module << id << "\t" << Mark(id) << "\n";
    EnsureFolder(ProgramFolderPath());
    EnsureFolder(SettingsFolderPath());
    test::WriteFileBytes(ProgramFolderPath() + LanguageModuleFileName(code), module.str());
    test::WriteFileBytes(SettingsFolderPath() + "Language.Ini",
                         "Language=" + LanguageName(code) + std::string(1, '\0') + "\n");
  }

  static bool Passes(const QObject* o, const QString& text, const std::string& window, const std::string& name) {
    if (text.isEmpty() || text.contains(QChar(0x27e6)) || !HasLetters(text)) return true;
    for (const char* name : kDataObjects)
      if (o->objectName().startsWith(QLatin1String(name))) return true;
    const std::string t = text.toStdString();
    for (const TUnnumbered& u : kUnnumbered)
      if (t == u.text && (!u.window || window == u.window || name == u.window)) return true;
    return false;
  }

  static bool PlatformDialog(const QWidget* w) {
    return qobject_cast<const QFileDialog*>(w) || qobject_cast<const QFontDialog*>(w) ||
           qobject_cast<const QColorDialog*>(w) || w->inherits("QPrintDialog") || w->inherits("QPageSetupDialog");
  }

  // A control shows with its window: visible, and not inside another window.
  static bool Shows(QWidget* w, QWidget* root) {
    for (QWidget* p = w; p && p != root; p = p->parentWidget())
      if (p->isWindow()) return false;
    return w->isVisibleTo(root) || w == root;
  }

  // Reads the texts of a window; where names the command that opened it.
  void Read(QWidget* root, const std::string& where) {
    const std::string window = root->metaObject()->className();
    read.insert(window);
    auto check = [&](const QObject* o, const char* kind, const QString& text) {
      if (Passes(o, text, window, root->objectName().toStdString())) return;
      if (!opener.count(window)) opener[window] = where;
      found[window].insert(std::string(kind) + " " + o->metaObject()->className() +
                           (o->objectName().isEmpty() ? "" : " " + o->objectName().toStdString()) + ": \"" +
                           text.toStdString() + "\"");
    };
    check(root, "title", root->windowTitle());
    // A file, font, colour or printer dialog's own controls are the
    // platform's; its title is ours.
    if (PlatformDialog(root)) return;
    // Every page of the window's tabbed controls, as a musician turns to it.
    for (QTabWidget* tabs : root->findChildren<QTabWidget*>()) {
      if (!Shows(tabs, root) || tabs->count() < 2) continue;
      const int shown = tabs->currentIndex();
      for (int i = 0; i < tabs->count(); ++i) {
        if (i == shown || !tabs->isTabEnabled(i)) continue;
        tabs->setCurrentIndex(i);
        ReadControls(root, check);
      }
      tabs->setCurrentIndex(shown);
    }
    ReadControls(root, check);
  }

  template <typename TCheck>
  void ReadControls(QWidget* root, TCheck& check) {
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.push_back(root);
    for (QWidget* w : all) {
      // What shows: the window's own visible controls (another window's
      // children are read with that window) and its menus.
      if (auto* m = qobject_cast<QMenu*>(w)) {
        if (m->objectName() == QLatin1String(kNeverShownMenu) || !m->menuAction()->isVisible()) continue;
      } else if (!Shows(w, root)) {
        continue;
      }
      if (!w->toolTip().isEmpty()) check(w, "hint", w->toolTip());
      if (auto* l = qobject_cast<QLabel*>(w)) check(l, "label", l->text());
      if (auto* b = qobject_cast<QAbstractButton*>(w)) check(b, "button", b->text());
      if (auto* g = qobject_cast<QGroupBox*>(w)) check(g, "group", g->title());
      if (auto* t = qobject_cast<QTabBar*>(w))
        for (int i = 0; i < t->count(); ++i) check(t, "tab", t->tabText(i));
      if (auto* t = qobject_cast<QTableWidget*>(w))
        for (int i = 0; i < t->columnCount(); ++i)
          if (auto* h = t->horizontalHeaderItem(i)) check(t, "column", h->text());
      if (auto* t = qobject_cast<QTreeWidget*>(w))
        for (int i = 0; i < t->columnCount(); ++i) check(t, "column", t->headerItem()->text(i));
      if (auto* m = qobject_cast<QMenu*>(w)) {
        check(m, "menu", m->title());
        for (QAction* a : m->actions())
          if (!a->isSeparator() && a->isVisible()) check(a, "item", a->text());
      }
    }
  }

  // The program's own text of a button: the id its marked text names, or
  // the text itself.
  static std::string OwnText(const QString& shown) {
    const int open = shown.indexOf(QChar(0x27e6)), close = shown.indexOf(QChar(0x27e7));
    if (open < 0 || close < open) return shown.toStdString();
    TLanguageModule* module = LanguageDLL;
    LanguageDLL = nullptr;
    const std::string own = PS(shown.mid(open + 1, close - open - 1).toInt()) + shown.mid(close + 1).toStdString();
    LanguageDLL = module;
    return own;
  }

  // A button opens a further dialog when its text ends in dots ("Options...",
  // "Test..") or it browses for a file or folder.
  static bool OpensDialog(const std::string& text) {
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return (t.size() >= 2 && t.compare(t.size() - 2, 2, "..") == 0) || t == "Browse" || t == "&Browse";
  }

  // In a dialog or window read from a menu item, each button that opens a
  // further dialog is pressed and what it opens is read too (one level deep;
  // the dialogs opened there are answered No at once), and Help once: its
  // answer is the same everywhere. Buttons on other pages of a tabbed
  // dialog are pressed with their page shown.
  void OpenFurther(QWidget* d, const std::string& where) {
    if (qobject_cast<QMessageBox*>(d) || PlatformDialog(d)) return;
    QPointer<QWidget> guard(d);
    std::vector<QPointer<QAbstractButton>> buttons;
    for (QAbstractButton* b : d->findChildren<QAbstractButton*>())
      if (qobject_cast<QPushButton*>(b) || qobject_cast<QToolButton*>(b)) buttons.emplace_back(b);
    ++depth;
    for (const QPointer<QAbstractButton>& b : buttons) {
      if (!guard) break;
      if (!b) continue;
      const std::string name = b->objectName().toStdString(), own = OwnText(b->text());
      const bool help = name == "Help" || name == "HelpButton";
      if (help ? helpRead : !OpensDialog(own)) continue;
      if (Skipped(d, name)) continue;
      // The page that holds the button, shown.
      for (QWidget* p = b; p && p != d; p = p->parentWidget())
        if (auto* tabs = qobject_cast<QTabWidget*>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
          if (tabs->indexOf(p) >= 0) tabs->setCurrentWidget(p);
      if (!b->isVisibleTo(d) || !b->isEnabled()) continue;
      if (help) helpRead = true;
      const std::set<QWidget*> before = VisibleWindows();
      const std::string saved = current;
      current = where + " > " + d->metaObject()->className() + " " + name;
      b->click();
      Pump();
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.count(w) && !qobject_cast<QMenu*>(w) && w != form.get() && w != d) {
          Read(w, current);
          w->close();
        }
      current = saved;
      ++pressed;
    }
    --depth;
  }

  static bool Skipped(QWidget* d, const std::string& name) {
    for (const TRisky& r : kRisky)
      if (name == r.name && std::string(d->metaObject()->className()) == r.dialog) return true;
    return false;
  }

  static std::set<QWidget*> VisibleWindows() {
    std::set<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) shown.insert(w);
    return shown;
  }

  // The items of a menu, submenus filled as when they open.
  static std::vector<std::pair<std::string, QAction*>> MenuItems(QMenu* menu) {
    std::vector<std::pair<std::string, QAction*>> items;
    std::function<void(QMenu*, const std::string&)> walk = [&](QMenu* m, const std::string& path) {
      emit m->aboutToShow();
      for (QAction* a : m->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu()) {
          if (a->isVisible()) walk(a->menu(), path + " > " + a->text().toStdString());
          continue;
        }
        items.emplace_back(path + " > " + a->objectName().toStdString(), a);
      }
    };
    walk(menu, menu->title().toStdString());
    return items;
  }

  void Run(const char* item) {
    auto* a = form->findChild<QAction*>(QString::fromUtf8(item));
    ASSERT_NE(a, nullptr) << item;
    a->trigger();
    for (int i = 0; i < 3; ++i) Pump();
  }

  std::vector<QMenu*> BarMenus() const {
    std::vector<QMenu*> menus;
    for (QAction* a : form->menuBar()->actions())
      if (a->menu()) menus.push_back(a->menu());
    return menus;
  }

  // Runs every item of the menu and reads each window or dialog it opens.
  // Items are counted: run, and left disabled or hidden.
  void WalkMenu(QMenu* menu, int& run, int& disabled) {
    SetModalHook([&](QDialog* d) {
      QPointer<QDialog> guard(d);
      QTimer::singleShot(0, d, [&, guard] {
        if (!guard) return;
        Read(guard, current);
        if (depth == 0) OpenFurther(guard, current);
        // No: nothing the dialog offers is done.
        if (guard) Press(guard, QMessageBox::No);
      });
    });
    const std::set<std::string> notRun(std::begin(kNotRun), std::end(kNotRun));
    for (const auto& [path, a] : MenuItems(menu)) {
      if (notRun.count(a->objectName().toStdString())) continue;
      if (!a->isEnabled() || !a->isVisible()) {
        ++disabled;
        disabledItems += " " + a->objectName().toStdString() + (a->isVisible() ? "" : " (hidden)");
        continue;
      }
      current = path;
      std::set<QWidget*> before;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) before.insert(w);
      std::set<QMdiSubWindow*> subBefore;
      auto* area = form->findChild<QMdiArea*>();
      if (area)
        for (QMdiSubWindow* s : area->subWindowList())
          if (s->isVisible() && !s->isMinimized()) subBefore.insert(s);
      a->trigger();
      for (int i = 0; i < 3; ++i) Pump();
      ++run;
      // Windows the item opened: read, then closed again.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !before.count(w) && !qobject_cast<QMenu*>(w) && w != form.get()) {
          Read(w, path);
          OpenFurther(w, path);
          w->close();
        }
      if (area)
        for (QMdiSubWindow* s : area->subWindowList())
          if (s->isVisible() && !s->isMinimized() && !subBefore.count(s)) {
            if (QWidget* inner = s->widget()) {
              Read(inner, path);
              OpenFurther(inner, path);
            }
            s->showMinimized();
          }
      Pump();
    }
    SetModalHook({});
  }

  // Walks the menu of the bar with another program's MIDI on the desktop
  // clipboard (the paste commands have something to paste) and reports the
  // counts and the windows read.
  void WalkMenuOfTheBar(int index, const char* song) {
    const std::vector<QMenu*> menus = BarMenus();
    ASSERT_EQ(menus.size(), std::size(kMenus));
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("audio/midi"), QByteArray::fromStdString(test::ProgressionMidi(false)));
    QGuiApplication::clipboard()->setMimeData(mime);
    for (int i = 0; i < 3; ++i) Pump();
    int run = 0, disabled = 0;
    WalkMenu(menus[index], run, disabled);
    EXPECT_GT(run, 0) << disabled << " items disabled";
    std::string windows;
    for (const std::string& w : read) windows += " " + w;
    std::printf("%s %s: %d items run, %d disabled or hidden (%s), %d buttons pressed in their dialogs; windows read:%s\n",
                kMenus[index], song, run, disabled, disabledItems.c_str(), pressed, windows.c_str());
    EXPECT_TRUE(found.empty()) << Report();
  }

  // The texts found, by window, each window with the command that first opened it.
  std::string Report() const {
    std::string list;
    size_t count = 0;
    for (const auto& [window, texts] : found) {
      list += window + " (" + opener.at(window) + "), " + std::to_string(texts.size()) + ":\n";
      for (const std::string& t : texts) list += "    " + t + "\n";
      count += texts.size();
    }
    return std::to_string(count) + " texts without a message id:\n" + list;
  }

  std::map<std::string, std::set<std::string>> found;
  std::string current;  // the command whose windows are read
  int depth = 0;        // dialogs open inside the one a menu item opened
  bool helpRead = false;
  int pressed = 0;      // buttons pressed inside dialogs
  std::string disabledItems;
  std::set<std::string> read;  // the windows read, by class
  std::map<std::string, std::string> opener;
};

// The main window as it starts, its menu bar and every menu's items and
// submenus; the bar holds the menus the walks below go through.
TEST_F(CatalogueTextsEndToEnd, MainWindowAndItsMenus) {
  ChooseMarkedModule(7);
  ASSERT_TRUE(StartUp());
  ASSERT_NE(LanguageDLL, nullptr);
  const std::vector<QMenu*> menus = BarMenus();
  ASSERT_EQ(menus.size(), std::size(kMenus)) << "a menu of the bar is walked by no test";
  // The Generate menu's items hand their work to the accompaniment program,
  // whose choosers are windows of that program: its items' texts are read
  // here, with the main window's, and its items are not run.
  EXPECT_EQ(menus[kGenerateMenu]->title().toStdString(), Mark(3320));
  for (QMenu* m : menus) MenuItems(m);
  Read(form.get(), "start-up");
  EXPECT_TRUE(found.empty()) << Report();
}

class CatalogueTextsInLanguage : public CatalogueTextsEndToEnd, public ::testing::WithParamInterface<int> {};

// Under the Japanese interface (language 10) the Markers window takes the
// Japanese face at 9 points, plain, and so does its grid; under another
// language it keeps its own fonts. Its texts come from the module in both.
// (The tempo and meter maps and the converter's WMA dialogs have tests of
// their own for the same switch.)
TEST_P(CatalogueTextsInLanguage, MarkersWindowTakesTheJapaneseFontUnderJapanese) {
  const auto language = static_cast<uint8_t>(GetParam());
  ChooseMarkedModule(language);
  ASSERT_TRUE(StartUp());
  ASSERT_EQ(LanguageCode, language);
  auto* markers = form->findChild<QAction*>(QStringLiteral("LMDSpeedButton58"));
  ASSERT_NE(markers, nullptr);
  markers->trigger();
  Pump();
  auto* window = form->findChild<TMarkerForm*>();
  ASSERT_NE(window, nullptr);
  const QFont f = window->font(), grid = window->DG1->font();
  if (language == 10) {
    EXPECT_EQ(f.family(), JapaneseFontFamily());
    EXPECT_EQ(f.pointSize(), 9);
    EXPECT_FALSE(f.bold());
    EXPECT_FALSE(f.italic());
    EXPECT_EQ(grid.family(), JapaneseFontFamily());
    EXPECT_EQ(grid.pointSize(), 9);
  } else {
    EXPECT_NE(f.family(), JapaneseFontFamily());
    EXPECT_NE(grid.family(), JapaneseFontFamily());
  }
  Read(window, "Markers");
  EXPECT_TRUE(found.empty()) << Report();
}

// The event list takes the Japanese face at 9 points for its grid, header
// line and track list (on silver), and the Bars window and the drum grid
// editor draw in it; under another language they keep their own fonts.
TEST_P(CatalogueTextsInLanguage, EventListBarsAndDrumGridTakeTheJapaneseFontUnderJapanese) {
  const auto language = static_cast<uint8_t>(GetParam());
  ChooseMarkedModule(language);
  ASSERT_TRUE(StartUp());
  auto* open = form->findChild<QAction*>(QStringLiteral("MenuEventList"));
  ASSERT_NE(open, nullptr);
  open->trigger();
  Pump();
  auto* list = form->findChild<TEventList*>();
  ASSERT_NE(list, nullptr);
  auto* bars = form->findChild<TBarWindow*>();
  ASSERT_NE(bars, nullptr);
  auto* grid = form->findChild<QAction*>(QStringLiteral("MenuDrumGridEditor"));
  ASSERT_NE(grid, nullptr);
  grid->trigger();
  Pump();
  TDrumWindow* drums = TDrumWindow::Instance;
  ASSERT_NE(drums, nullptr);
  const QFont fonts[] = {list->DG1->font(), list->Stat1->font(), list->TrackNameCombo->font(), bars->font(),
                         drums->font()};
  test::SaveScreenshot(drums, QStringLiteral("drum_grid_language_%1").arg(language));
  test::SaveScreenshot(bars, QStringLiteral("bars_language_%1").arg(language));
  drums->close();
  Pump();
  for (const QFont& f : fonts) {
    if (language == 10) {
      EXPECT_EQ(f.family(), JapaneseFontFamily());
      EXPECT_EQ(f.pointSize(), 9);
      EXPECT_FALSE(f.bold());
    } else {
      EXPECT_NE(f.family(), JapaneseFontFamily());
    }
  }
  EXPECT_EQ(list->TrackNameCombo->styleSheet().contains("silver"), language == 10);
  test::SaveScreenshot(list, QStringLiteral("event_list_language_%1").arg(language));
}

// The lead sheet window and its tool strip take the Japanese face at 9
// points under the Japanese interface and keep their own under another.
TEST_P(CatalogueTextsInLanguage, LeadSheetWindowTakesTheJapaneseFontUnderJapanese) {
  const auto language = static_cast<uint8_t>(GetParam());
  ChooseMarkedModule(language);
  ASSERT_TRUE(StartUp());
  auto* item = form->findChild<QAction*>(QStringLiteral("MenuLeadSheetWindow"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  Pump();
  auto* window = form->findChild<TLeadSheetWindow*>();
  ASSERT_NE(window, nullptr);
  const QFont f = window->font(), strip = window->OptButton->font();
  if (language == 10) {
    EXPECT_EQ(f.family(), JapaneseFontFamily());
    EXPECT_EQ(f.pointSize(), 9);
    EXPECT_EQ(strip.family(), JapaneseFontFamily());
  } else {
    EXPECT_NE(f.family(), JapaneseFontFamily());
    EXPECT_NE(strip.family(), JapaneseFontFamily());
  }
}

// The Sysex window, made with the main window, takes the Japanese face at 9
// points for its header and bank list under the Japanese interface, and keeps
// its fixed-pitch font under another language.
TEST_P(CatalogueTextsInLanguage, SysexWindowTakesTheJapaneseFontUnderJapanese) {
  const auto language = static_cast<uint8_t>(GetParam());
  ChooseMarkedModule(language);
  ASSERT_TRUE(StartUp());
  auto* window = form->findChild<TSysexWindow*>();
  ASSERT_NE(window, nullptr);
  const QFont list = window->LB1->font(), header = window->Stat1->font();
  if (language == 10) {
    EXPECT_EQ(list.family(), JapaneseFontFamily());
    EXPECT_EQ(list.pointSize(), 9);
    EXPECT_EQ(header.family(), JapaneseFontFamily());
    EXPECT_EQ(header.pointSize(), 9);
  } else {
    EXPECT_NE(list.family(), JapaneseFontFamily());
    EXPECT_NE(header.family(), JapaneseFontFamily());
  }
}

// Generate > Generate Audio Harmonies on a song with a sung track: the dialog
// takes the Japanese face at 9 points under the Japanese interface and keeps
// the system's face under another language.
TEST_P(CatalogueTextsInLanguage, AudioHarmonyDialogTakesTheJapaneseFontUnderJapanese) {
  const auto language = static_cast<uint8_t>(GetParam());
  ChooseMarkedModule(language);
  ASSERT_TRUE(StartUp());
  const std::string wav = test::MakeTempDir("harmony_font") + "sung.wav";
  test::WriteFileBytes(wav, test::MakeWav(1, 44100, 16, test::NoiseBytes(44100 * 2, 1, 7, 8000)));
  Song.TrackVars->TrackType[1] = 2;
  ASSERT_TRUE(InsertWaveFileIntoTrack(0, kInsertWaveOverwrite, 1, wav, false, false, 0, false));
  Song.TrackVars->CurrentTrack = 1;
  QFont font;
  bool shown = false;
  answers.push_back([&](QDialog* d) {
    shown = qobject_cast<TAudioHarmonyDialog*>(d) != nullptr;
    font = d->font();
    test::SaveScreenshot(d, QStringLiteral("audio_harmony_dialog_language_%1").arg(language));
    d->reject();
  });
  auto* item = form->findChild<QAction*>(QStringLiteral("GenerateAudioHarmony1"));
  ASSERT_NE(item, nullptr);
  item->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  ASSERT_TRUE(shown);
  if (language == 10) {
    EXPECT_EQ(font.family(), JapaneseFontFamily());
    EXPECT_EQ(font.pointSize(), 9);
  } else {
    EXPECT_NE(font.family(), JapaneseFontFamily());
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, CatalogueTextsInLanguage, ::testing::Values(10, 7),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == 10 ? std::string("Japanese") : std::string("German");
                         });

class CatalogueTextsOfMenu : public CatalogueTextsEndToEnd, public ::testing::WithParamInterface<int> {};

// Every item of one menu of the bar and what it opens.
TEST_P(CatalogueTextsOfMenu, EveryWindowTheItemsOpen) {
  ChooseMarkedModule(7);
  ASSERT_TRUE(StartUp());
  ASSERT_NE(LanguageDLL, nullptr);
  WalkMenuOfTheBar(GetParam(), "on the empty song");
}
INSTANTIATE_TEST_SUITE_P(Menus, CatalogueTextsOfMenu, ::testing::Values(0, 1, 2, 3, 4, 6, 7, 8),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kMenus[info.param]); });

class CatalogueTextsOfMenuOnASong : public CatalogueTextsOfMenu {};

// The menus whose items an empty song leaves disabled (Undo, Redo, Delete,
// the file conversions, the tools), walked again over a real song after an
// edit, so that Undo and the commands on the song's content open their
// windows too.
TEST_P(CatalogueTextsOfMenuOnASong, EveryWindowTheItemsOpen) {
  const char* song = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
  ASSERT_TRUE(std::filesystem::exists(song)) << "openttd-openmsx is installed by scripts/setup";
  ChooseMarkedModule(7);
  ASSERT_TRUE(StartUp());
  AnswerFile(song);
  Run("MenuOpen");
  ASSERT_GT(Song.TrackVars->EventCount[3], 0);
  Song.TrackVars->CurrentTrack = 3;
  answers.push_back([](QDialog* d) {
    if (auto* quantize = qobject_cast<TQUANTIZE*>(d)) quantize->OK->click();
    else d->reject();
  });
  Run("MenuQuantize");
  ASSERT_TRUE(form->MenuUndo->isEnabled()) << "the quantize made no undo level";
  WalkMenuOfTheBar(GetParam(), "on a song after an edit");
}

INSTANTIATE_TEST_SUITE_P(Menus, CatalogueTextsOfMenuOnASong, ::testing::Values(0, 1, 6, 7),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kMenus[info.param]); });

}  // namespace catalogue_texts
}  // namespace vx
