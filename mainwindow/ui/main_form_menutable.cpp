// The main menu as one table: the menus in their order (File, Edit, Track,
// Action, Block, Options, Window, Help), the hidden Shortcuts menu last, the
// key of every item from the key table, the enabling of the items while the
// song plays, and the Paste state that follows the clipboards.
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <set>
#include <unordered_map>

#include "audiowork/editing/ui/audio_edit_items.h"
#include "audiowork/editing/ui/audio_edit_window.h"
#include "chords/chord_clipboard.h"
#include "core/message_catalogue.h"
#include "editing/tempo_clipboard.h"
#include "editing/undo_history.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/menu_rules.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/tool_bars.h"
#include "song/marker_edit.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "songfiles/ui/smf_clipboard.h"

namespace vx {

namespace {

// The items of the hidden Shortcuts menu that carry keys of their own.
struct THiddenItem {
  const char* Name;
  const char* Caption;
};
constexpr THiddenItem kHiddenItems[] = {
    {"UndoShortcut", "Undo"},
    {"CutShortcut", "Cut"},
    {"CopyShortcut", "Copy"},
    {"PasteShortcut", "Paste"},
    {"PlayFromStartShortcut", "Play From Start"},
    {"RecordFromStartShortcut", "Rec From Start"},
    {"RecordWaveAndMIDIShortcut", "Rec wave and MIDI"},
    {"RecordWaveFileShortcut", "Rec wave"},
    {"StopShortcut", "Stop"},
    {"MenuKeyPadPeriod", "KeyPadPeriod"},
    {"MenuGroupAdvance", "MenuGroupAdvance"},
    {"MenuGroupBackup", "MenuGroupBackup"},
    {"MenuAdvance", "MenuAdvance"},
    {"MenuBackup", "Menubackup"},
    {"MenuEqual", "Menu Equal"},
    {"MenuMinus", "Menu Minus"},
    {"MenuMute", "Menumute"},
    {"MenuUnmute", "MenuUnmute"},
    {"MenuTempoDownBy5", "MenuTempoDownBy5"},
    {"MenuTempoUpBy51", "MenuTempoUpBy5"},
    {"MenuCtrlS", "Menu CtrlS"},
    {"MenuCtrlO1", "Menu CtrlO"},
    {"MenuCtrlF6", "MenuCtrlF9"},
    {"MenuCtrlG", "MenuCtrlG"},
    {"MenuCtrlN", "MenuCtrlN"},
    {"MenuCtrlSpace", "MenuCtrlSpace"},
};

bool TablePlaying() { return Song.Switches && Song.Switches->ClockRunning; }

bool ClipboardOffersSMF() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
  return mime && (mime->hasFormat(SMFClipboardMimeType()) || mime->hasFormat(QString::fromLatin1(kSMFDesktopMimeType)));
}

TMenuEnableState CurrentMenuState() {
  TMenuEnableState s;
  s.Playing = TablePlaying();
  s.UndoAvailable = UndoAvailable;
  s.RedoAvailable = RedoAvailable;
  s.EventClipboardHasEvents = ClipboardEventCount > 0;
  s.ChordClipboardHasData = ChordClip.ChordClipboardCount > 0;
  s.MarkerClipboardHasData = MarkerClipboard && MarkerCopyCounts[0] > 0;
  s.TempoClipboardHasData = TempoClip.TempoClipboardCount > 0;
  s.SystemClipboardHasSMF = ClipboardOffersSMF();
  return s;
}

QKeySequence KeyOf(const std::string& text) {
  return QKeySequence::fromString(QString::fromStdString(text), QKeySequence::PortableText);
}

void CollectActions(const QMenu* menu, std::vector<QAction*>& out) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    out.push_back(a);
    if (a->menu()) CollectActions(a->menu(), out);
  }
}

// The window's actions (its children's among them) by name, found in one
// walk of its children: the items a state change sets are many, the children
// thousands.
class TActionsByName {
 public:
  explicit TActionsByName(const TMainForm* form) {
    for (QAction* a : form->findChildren<QAction*>()) byName_.emplace(a->objectName().toStdString(), a);
  }
  // Only items whose command exists are ever enabled.
  void SetEnabled(const std::string& name, bool enabled) const {
    const auto [from, to] = byName_.equal_range(name);
    for (auto it = from; it != to; ++it) it->second->setEnabled(enabled && it->second->property("vxRunnable").toBool());
  }

 private:
  std::unordered_multimap<std::string, QAction*> byName_;
};

}  // namespace

QAction* TMainForm::MenuItem(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }

std::vector<QAction*> TMainForm::ActionsInMenuOrder() const {
  std::vector<QAction*> out;
  for (QAction* top : menuBar()->actions())
    if (top->menu()) CollectActions(top->menu(), out);
  if (ShortcutsMenu) CollectActions(ShortcutsMenu, out);
  return out;
}

void TMainForm::BuildMenuTable() {
  for (const THiddenItem& h : kHiddenItems) {
    if (MenuItem(h.Name)) continue;
    QAction* a = ShortcutsMenu->addAction(QString::fromLatin1(h.Caption));
    a->setObjectName(QString::fromLatin1(h.Name));
    a->setEnabled(false);
  }
  // The hidden items work by their keys alone.
  for (QAction* a : ShortcutsMenu->actions())
    if (!actions().contains(a)) addAction(a);
  BuildMenuCommands();

  // The chords commands live in the Edit menu.
  if (ChordsMenu && menuBar()->actions().contains(ChordsMenu->menuAction())) {
    menuBar()->removeAction(ChordsMenu->menuAction());
    EditMenu->addSeparator();
    EditMenu->addMenu(ChordsMenu);
  }
  // The menu bar in its order; menus of other command groups follow Block.
  QMenu* order[] = {FileMenu, EditMenu, TrackMenu, TransportMenu, BlockMenu};
  QMenu* tail[] = {OptionsMenu, WindowMenu, HelpMenu};
  std::vector<QAction*> others;
  for (QAction* a : menuBar()->actions()) {
    bool known = false;
    for (QMenu* m : order) known = known || (m && m->menuAction() == a);
    for (QMenu* m : tail) known = known || (m && m->menuAction() == a);
    if (!known) others.push_back(a);
  }
  for (QAction* a : menuBar()->actions()) menuBar()->removeAction(a);
  for (QMenu* m : order)
    if (m) menuBar()->addMenu(m);
  for (QAction* a : others) menuBar()->addAction(a);
  for (QMenu* m : tail)
    if (m) menuBar()->addMenu(m);

  // What is enabled now has its command; the rest waits for its operation.
  for (QAction* a : findChildren<QAction*>()) a->setProperty("vxRunnable", a->isEnabled());
  for (QAction* a : {MenuUndo, MenuRedo, MenuPaste, MenuOneTrackPaste})
    if (a) a->setProperty("vxRunnable", true);
  // Hidden until the list fills, the recent files read as disabled now.
  for (QAction* a : RecentItems)
    if (a) a->setProperty("vxRunnable", true);
  ApplyMenuKeys(true);

  if (QClipboard* clipboard = QGuiApplication::clipboard())
    connect(clipboard, &QClipboard::dataChanged, this,
            [this] { EnablePaste(ClipboardEventCount > 0 || ClipboardOffersSMF()); });
  MenuEnable(false);
}

void TMainForm::ApplyMenuKeys(bool acceleratorsOn) {
  const std::vector<QAction*> order = ActionsInMenuOrder();
  std::vector<std::string> names;
  for (QAction* a : order) names.push_back(a->objectName().toStdString());
  const std::map<std::string, std::string> keys = AssignMenuKeys(names, acceleratorsOn);
  std::set<std::string> given;
  std::set<QKeySequence> used;
  for (QAction* a : order) {
    const std::string name = a->objectName().toStdString();
    auto it = keys.find(name);
    if (it == keys.end()) continue;
    // A second item of the same name gets no key: Qt would fire neither.
    const bool first = given.insert(name).second;
    const QKeySequence key = first ? KeyOf(it->second) : QKeySequence();
    a->setShortcut(key);
    if (!key.isEmpty()) used.insert(key);
  }
  // An item outside the table gives up a key the table hands out.
  std::vector<QAction*> mine = order;
  for (QAction* a : actions()) mine.push_back(a);
  for (QAction* a : mine)
    if (!keys.count(a->objectName().toStdString()) && used.count(a->shortcut())) a->setShortcut(QKeySequence());
}

QWidget* TMainForm::TextEditTarget() const {
  QWidget* w = textEditTarget_.data();
  return w && w->isVisible() ? w : nullptr;
}

bool TMainForm::TextEditCommand(int which) {
  QWidget* w = TextEditTarget();
  if (auto* line = qobject_cast<QLineEdit*>(w)) {
    if (which == 0) line->undo();
    if (which == 1) line->cut();
    if (which == 2) line->copy();
    if (which == 3) line->paste();
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
    if (which == 0) memo->undo();
    if (which == 1) memo->cut();
    if (which == 2) memo->copy();
    if (which == 3) memo->paste();
  } else {
    return false;
  }
  return true;
}

void TMainForm::SwitchAccelerators(WPARAM editControl) {
  shortcutsRemoved_ = editControl != 0;
  ApplyMenuKeys(editControl == 0);
  // The comments window's memo and the song-title box edit text: the Edit
  // menu then edits their text. Only these two known boxes are compared.
  textEditTarget_ = nullptr;
  QWidget* memo = StandingWindow(TStandingWindow::Comments)
                      ? StandingWindow(TStandingWindow::Comments)->findChild<QPlainTextEdit*>("Memo1")
                      : nullptr;
  for (QWidget* box : {static_cast<QWidget*>(ToolBars ? ToolBars->LMDEdit1 : nullptr), memo})
    if (box && editControl == static_cast<WPARAM>(reinterpret_cast<uintptr_t>(box))) textEditTarget_ = box;
  if (textEditTarget_) {
    MenuPaste->setText(QString::fromStdString(PSNoControls(281)));
    MenuCut->setText(QString::fromStdString(PSNoControls(282)));
    MenuCopy->setText(QString::fromStdString(PSNoControls(283)));
    MenuUndo->setText(QString::fromStdString(PSNoControls(284)));
    for (QAction* a : {MenuPaste, MenuCut, MenuCopy, MenuUndo}) a->setEnabled(true);
    MenuRedo->setEnabled(false);
    const TActionsByName items(this);
    for (int i = 0; i < kSongOnlyEditItemCount; ++i) items.SetEnabled(kSongOnlyEditItems[i], false);
    return;
  }
  // Song-editing captions and states; typing in an edit box never runs them.
  MenuPaste->setText(QString::fromStdString(PSNoControls(285)));
  MenuOneTrackPaste->setText(QString::fromStdString(PSNoControls(286)));
  MenuCut->setText(QString::fromStdString(PSNoControls(292)));
  MenuCopy->setText(QString::fromStdString(PSNoControls(293)));
  const TMenuEnableState s = CurrentMenuState();
  const TActionsByName items(this);
  items.SetEnabled("MenuPaste", PasteAvailable(s));
  items.SetEnabled("MenuOneTrackPaste", PasteAvailable(s));
  for (int i = 0; i < kSongOnlyEditItemCount; ++i)
    if (std::string(kSongOnlyEditItems[i]) != "MenuOneTrackPaste") items.SetEnabled(kSongOnlyEditItems[i], !s.Playing);
  items.SetEnabled("MenuCut", !s.Playing);
  items.SetEnabled("MenuCopy", !s.Playing);
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->UpdateUndoMenus();
}

void TMainForm::MenuEnable(bool playing) {
  TMenuEnableState s = CurrentMenuState();
  s.Playing = playing;
  const TActionsByName items(this);
  for (const TMenuItemState& st : MenuEnableStates(s)) items.SetEnabled(st.Name, st.Enabled);
  if (TextEditTarget()) {
    for (QAction* a : {MenuPaste, MenuCut, MenuCopy, MenuUndo}) a->setEnabled(true);
    return;
  }
  // The open audio edit windows' Cut, Paste, One-track Paste and Delete.
  const TEditWindowList& open = EditWindows.List(TEditWindowKind::AudioEdit);
  if (!open.Present) return;
  for (HWND w : open.Windows)
    if (TAudioEditWindow* edit = TAudioEditWindow::FromHandle(w)) EnableAudioEditItems(*edit, !playing);
}

void TMainForm::EnablePaste(bool enabled) {
  const TActionsByName items(this);
  for (const TMenuItemState& st : EnablePasteStates(enabled, CurrentMenuState())) items.SetEnabled(st.Name, st.Enabled);
  if (TextEditTarget()) MenuPaste->setEnabled(true);  // text pastes whatever the song clipboard holds
}

}  // namespace vx
