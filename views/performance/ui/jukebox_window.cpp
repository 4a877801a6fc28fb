/*
 * Lets the user edit a play list, choose where playback starts and drive it with start, stop, next
 * and previous. Songs, play order and progress live in the shared Jukebox object, which outlasts
 * the window; the widgets show that state and write changes back to it. Typed text, opened lists
 * and added folders go through ParsePlayListText, after which RefillList redraws the rows. Nothing
 * is played here: playback is requested by a message to the main window, and stopping goes through
 * the StopTransport hook. While the jukebox is active, list changes are bracketed by
 * RememberCurrentAndNextSong before and RebuildPlayOrder after.
 */
#include "views/performance/ui/jukebox_window.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>
#include <filesystem>

#include "core/file_paths.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "settings/ini_variables.h"
#include "settings/track_services.h"
#include "song/jukebox_list.h"
#include "song/shared_globals.h"
#include "songfiles/jukebox_file.h"
#include "views/performance/folder_listing.h"
#include "views/performance/jukebox.h"

namespace vx {

// Both hooks start as null and are tested before each call, so the window still works when nobody
// has set them.
void (*TJukeboxWindow::StopTransport)() = nullptr;
void (*TJukeboxWindow::StartingFirstSong)() = nullptr;

namespace {

// Set at the end of the constructor and cleared by the destructor, so code outside the class can
// refresh the open window without owning it.
TJukeboxWindow* g_current = nullptr;
// Start has asked about the open song's changes; loading the first song does not ask again.
bool g_changesAsked = false;

// The texts in Jukebox are UTF-8; toStdString gives UTF-8 back, so text survives the trip through
// the widgets.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

bool ClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }

// The callers here pass 1 for now; which is 0 for the next or chosen song, -1 for the previous one
// and 1 when Start resumes. SendMessage returns only after the handler has run, and
// StartButtonClick depends on that. Without a main window the request is dropped.
void RequestSong(WPARAM now, LPARAM which) {
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 8, now, which);
}

// The folder the list is read against: the dialogs' current folder.
std::string ListFolder() {
  std::string f = GetDialogStartFolder();
  if (f.empty()) f = CurrentFolderPath();
  return f;
}

void FlashMissing(const std::vector<std::string>& missing) {
  for (const std::string& m : missing) ShowFlashMessage(7000, PS(327) + " " + m);
}

}  // namespace

// No separator is inserted, so SettingsFolder has to end with one.
std::string JukeboxSessionFile() { return SettingsFolder + "$Session.JUK"; }

// Returns true at once while g_changesAsked is set, otherwise it depends on the answer to
// AskSaveChanges. A refusal resets the jukebox before returning false, so a caller need only give
// up loading the song.
bool JukeboxMayReplaceSong() {
  if (g_changesAsked || AskSaveChanges()) return true;
  // The open song was kept unsaved: nothing plays, and the next Start
  // begins the list afresh rather than playing the open song.
  Jukebox.Active = false;
  Jukebox.Started = false;
  Jukebox.PlayList.clear();
  ShowFlashMessage(7000, "The jukebox stopped: the open song has not been saved.");
  if (TJukeboxWindow* w = TJukeboxWindow::Current()) w->DisplayCurrentAndNextSong(false);
  return false;
}

TJukeboxWindow* TJukeboxWindow::Current() { return g_current; }

TJukeboxWindow::TJukeboxWindow(QWidget* owner) : TVXForm(owner) {
  setObjectName("JUKEBOXWIN");
  setProperty("helpContext", 49256);
  bool justInited = false;
  // The defaults are set once per run; later windows find StateReady set and show the state left
  // by the one before. justInited also limits loading the session file, further down, to that
  // first window.
  if (!Jukebox.StateReady) {
    justInited = true;
    Jukebox.StateReady = true;
    Jukebox.PlayListHasChanged = true;
    Jukebox.ListText = "*.*";
  }
  auto* grid = new QGridLayout(this);
  Label1 = new QLabel(DesignedText(185, "Play List String (Wild Cards allowed)"), this);
  MemoID101 = new QPlainTextEdit(this);
  MemoID101->setObjectName("MemoID101");
  SetTag(MemoID101, 101);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  RandomPlayback = new QCheckBox(DesignedText(186, "&Random Playback"), this);
  RandomPlayback->setObjectName("RandomPlayback");
  SetTag(RandomPlayback, 102);
  StopBetweenSongsCheckbox = new QCheckBox(DesignedText(1798, "&Stop Between Songs"), this);
  StopBetweenSongsCheckbox->setObjectName("StopBetweenSongsCheckbox");
  Delay = new QLabel(DesignedText(1064, "&Delay:"), this);
  EditID106 = new QLineEdit(this);
  EditID106->setObjectName("EditID106");
  SetTag(EditID106, 106);
  Delay->setBuddy(EditID106);
  // An id of 0 means the text is used as it stands, without a catalogue lookup. Auto-default is
  // switched off because QDialog would otherwise let Enter press one of these buttons.
  auto button = [this](const char* name, int id, const char* text) {
    auto* b = new QPushButton(id ? DesignedText(id, text) : QString::fromUtf8(text), this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
  };
  Open = button("Open", 187, "Ope&n...");
  Save = button("Save", 188, "Sa&ve");
  AddtoPlayList = button("AddtoPlayList", 189, "&Add to Play List...");
  OKButton = button("OKButton", 1110, "Close");
  PrevSongButton = button("PrevSongButton", 0, "<");
  NextSongButton = button("NextSongButton", 0, ">");
  StartButton = button("StartButton", 1799, "S&tart");
  StopButton = button("StopButton", 1800, "St&op");
  DeleteButton = button("DeleteButton", 2805, "Delete");
  Button1 = button("Button1", 5211, "Move Up");
  Button2 = button("Button2", 5212, "Move Down");
  Button3 = button("Button3", 5218, "Add Folder To Play List");
  Button4 = button("Button4", 5215, "Delete All");
  Button5 = button("Button5", 5219, "Make highlighted song Next Song");
  Button6 = button("Button6", 5217, "Re-start jukebox from currently highlighted song");
  grid->addWidget(Label1, 0, 0, 1, 4);
  grid->addWidget(MemoID101, 1, 0, 1, 4);
  grid->addWidget(ListBox1, 2, 0, 6, 3);
  // The six buttons fill rows 2 to 7, level with the list, which spans six rows from row 2.
  // Button6 then takes row 8, the options row 9 and the bottom buttons row 10, so adding a side
  // button means widening the list's span too.
  int row = 2;
  for (QPushButton* b : {DeleteButton, Button1, Button2, Button3, Button4, Button5})
    grid->addWidget(b, row++, 3);
  grid->addWidget(Button6, row++, 0, 1, 4);
  auto* options = new QHBoxLayout;
  options->addWidget(RandomPlayback);
  options->addWidget(StopBetweenSongsCheckbox);
  options->addWidget(Delay);
  options->addWidget(EditID106);
  grid->addLayout(options, row++, 0, 1, 4);
  auto* buttons = new QHBoxLayout;
  Cancel = button("Cancel", 0, "Cancel");
  Help = button("Help", 0, "Help");
  SetTag(Cancel, 2);
  SetTag(Help, 3);
  for (QPushButton* b : {StartButton, StopButton, PrevSongButton, NextSongButton, Open, Save, AddtoPlayList, OKButton,
                         Cancel, Help})
    buttons->addWidget(b);
  TranslateOKCancelHelp(this);
  // Hints: the list buttons take their message whole, the others the hint form.
  const std::pair<QWidget*, int> plainHints[] = {{Button6, 5220}, {Button3, 5221}, {Button5, 5222}, {Button4, 5216},
                                                  {Button1, 5213}, {Button2, 5214}, {DeleteButton, 5210}};
  for (const auto& [w, id] : plainHints) CatalogueHint(w, id, false);
  const std::pair<QWidget*, int> hints[] = {
      {Label1, 4522},       {MemoID101, 4523},     {RandomPlayback, 4524}, {Delay, 4525},
      {EditID106, 4525},    {Open, 4527},          {Save, 4526},           {AddtoPlayList, 4528},
      {StopBetweenSongsCheckbox, 4529}, {StartButton, 4530}, {StopButton, 4531}, {PrevSongButton, 4532},
      {NextSongButton, 4533}, {OKButton, 4534}};
  for (const auto& [w, id] : hints) CatalogueHint(w, id);
  grid->addLayout(buttons, row, 0, 1, 4);

  // The widgets are filled before the signals are connected, so showing the stored values does not
  // mark the play list as changed.
  EditID106->setText(QString::number(Ini.JukeDelay));
  StopBetweenSongsCheckbox->setChecked(Jukebox.StopBetweenSongs);
  RandomPlayback->setChecked(Jukebox.Random);
  MemoID101->setPlainText(Q(Jukebox.ListText));
  // With nothing parsed yet, the shown text counts as already read. StartButtonClick compares the
  // memo with ParsedText, so an untouched "*.*" does not cause a parse by itself.
  if (Jukebox.ParsedText.empty() && Jukebox.SongPaths.empty()) Jukebox.ParsedText = Jukebox.ListText;
  RefillList();
  RefreshTitle();
  // A running jukebox opens with the playing song's row selected.
  if (Jukebox.Active) SelectPlayingSong(Jukebox.SongAt(Jukebox.Current));

  connect(MemoID101, &QPlainTextEdit::textChanged, this, [this] {
    if (!initing_) Jukebox.PlayListHasChanged = true;
  });
  connect(RandomPlayback, &QCheckBox::toggled, this, [this] {
    if (!initing_) Jukebox.PlayListHasChanged = true;
  });
  connect(StopBetweenSongsCheckbox, &QCheckBox::toggled, this, [](bool on) { Jukebox.StopBetweenSongs = on; });
  // Every change of row is written straight to Jukebox.Selected, which the delete and move
  // commands work on; RefillList has to block this signal.
  connect(ListBox1, &QListWidget::currentRowChanged, this, [](int r) { Jukebox.Selected = r; });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { Restart(); });
  connect(StartButton, &QPushButton::clicked, this, [this] { StartButtonClick(); });
  connect(StopButton, &QPushButton::clicked, this, [this] { StopButtonClick(); });
  // Does nothing on an empty play order. The transport is stopped before the new song is
  // requested, and Active is set so that stepping also works from a stopped jukebox.
  auto step = [](LPARAM which) {
    if (Jukebox.PlayCount() == 0) return;
    if (StopTransport) StopTransport();
    Jukebox.Active = true;
    RequestSong(1, which);
  };
  connect(NextSongButton, &QPushButton::clicked, this, [step] { step(0); });
  connect(PrevSongButton, &QPushButton::clicked, this, [step] { step(-1); });
  connect(Open, &QPushButton::clicked, this, [this] { OpenList(); });
  connect(Save, &QPushButton::clicked, this, [this] { SaveList(); });
  connect(AddtoPlayList, &QPushButton::clicked, this, [this] { AddFiles(); });
  connect(Button3, &QPushButton::clicked, this, [this] { AddFolder(); });
  connect(DeleteButton, &QPushButton::clicked, this, [this] {
    Jukebox.DeleteSelected();
    RefillList();
  });
  connect(Button1, &QPushButton::clicked, this, [this] {
    Jukebox.MoveSelected(-1);
    RefillList();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    Jukebox.MoveSelected(1);
    RefillList();
  });
  connect(Button4, &QPushButton::clicked, this, [this] {
    if (!YesNoMessageBox(PS(5289))) return;
    Jukebox.DeleteAll();
    RefillList();
  });
  connect(Button5, &QPushButton::clicked, this, [this] { MakeNext(); });
  connect(Button6, &QPushButton::clicked, this, [this] { Restart(); });
  connect(OKButton, &QPushButton::clicked, this, [this] { accept(); });
  // Cancel only skips what done stores on acceptance. List edits, the selection and the
  // stop-between-songs choice were written to Jukebox as they were made and stay.
  connect(Cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(Help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });

  // The first opening of a run brings back the last session's list.
  if (justInited && std::filesystem::exists(JukeboxSessionFile())) {
    // LoadJukeboxList delivers its text through the global JukeboxListText, so that is emptied
    // first and copied to ListText afterwards.
    JukeboxListText.clear();
    LoadJukeboxList(JukeboxSessionFile());
    Jukebox.ListText = JukeboxListText;
    MemoID101->setPlainText(Q(Jukebox.ListText));
    MemoID101->selectAll();
    Jukebox.PlayListHasChanged = true;
    // The old songs and selection go before parsing, so that the loaded list replaces them instead
    // of being added to them.
    Jukebox.SongPaths.clear();
    Jukebox.Selected = -1;
    FlashMissing(Jukebox.ParsePlayListText(ListFolder()));
    RefillList();
  }
  g_current = this;
  // Until here the memo's change handler does nothing, which is why the session block above sets
  // PlayListHasChanged itself.
  initing_ = false;
}

TJukeboxWindow::~TJukeboxWindow() {
  // The test keeps a dying window from clearing the pointer if another window has registered
  // since.
  if (g_current == this) g_current = nullptr;
}

void TJukeboxWindow::RefreshTitle() {
  // Trailing slashes are cut for display, so "/music/" shows as "/music", while the root "/" is
  // kept because at least one character must remain.
  std::string folder = ListFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  setWindowTitle(Q(PS(328)) + "     (" + Q(folder) + ")");
}

void TJukeboxWindow::RefillList() {
  const std::vector<std::string> rows = Jukebox.RowTexts();
  // clear would otherwise report row -1 through currentRowChanged and wipe Jukebox.Selected before
  // the selection is restored below.
  const QSignalBlocker block(ListBox1);
  ListBox1->clear();
  for (const std::string& r : rows) ListBox1->addItem(Q(r));
  // Selected may be -1 or lie past the end of a shortened list; then no row is chosen here.
  if (Jukebox.Selected >= 0 && Jukebox.Selected < ListBox1->count()) ListBox1->setCurrentRow(Jukebox.Selected);
}

// Pass true to have Jukebox record its current and next songs before the redraw, or false to
// redraw only.
void TJukeboxWindow::DisplayCurrentAndNextSong(bool determine) {
  if (determine) Jukebox.RememberCurrentAndNextSong();
  RefillList();
}

void TJukeboxWindow::SelectPlayingSong(const std::string& path) {
  // EntryAt counts from 1 and the rows from 0, so entry 3 is row 2. The row is accepted only if it
  // is in range and holds exactly this path.
  int32_t row = Jukebox.EntryAt(Jukebox.Current) - 1;
  if (row < 0 || row >= static_cast<int32_t>(Jukebox.SongPaths.size()) || Jukebox.SongPaths[static_cast<size_t>(row)] != path) {
    row = -1;
    // The fallback compares file names without folders. The loop runs to the end, so with
    // duplicates the last match wins; with no match the old selection stays.
    for (size_t i = 0; i < Jukebox.SongPaths.size(); ++i)
      if (FileNameOfPath(Jukebox.SongPaths[i]) == FileNameOfPath(path)) row = static_cast<int32_t>(i);
  }
  if (row >= 0) Jukebox.Selected = row;
  DisplayCurrentAndNextSong(true);
}

// Does not empty SongPaths; a caller that wants the typed text to replace the list clears it
// first, as StartButtonClick does.
void TJukeboxWindow::ParseMemo() {
  Jukebox.ListText = MemoID101->toPlainText().toStdString();
  FlashMissing(Jukebox.ParsePlayListText(ListFolder()));
  Jukebox.PlayListHasChanged = true;
  RefillList();
}

// Accepts 0 to 15, which fits the byte. On an error it returns false and leaves delay untouched,
// and the callers then abandon their action.
bool TJukeboxWindow::ReadDelay(uint8_t& delay) {
  int32_t error = 0;
  const int32_t v = GetIntByTag(this, 106, 0, 15, error, Ini.JukeDelay);
  if (error != 0) return false;
  delay = static_cast<uint8_t>(v);
  return true;
}

// Ignored while the clock runs. Otherwise it stores the delay, rereads the list if the text
// differs, then either resumes the existing play order or builds a new one, and finally requests a
// song.
void TJukeboxWindow::StartButtonClick() {
  if (ClockRunning()) return;
  uint8_t delay = 0;
  if (!ReadDelay(delay)) return;
  Ini.JukeDelay = delay;
  // A play-list text typed since the list was last read replaces the list.
  if (const std::string typed = MemoID101->toPlainText().toStdString(); typed != Jukebox.ParsedText) {
    Jukebox.SongPaths.clear();
    Jukebox.Selected = -1;
    ParseMemo();
  }
  bool resume = false;
  if (Jukebox.PlayCount() >= 1) {
    // A new order is built only if the list changed after the jukebox had started. Any other
    // non-empty order is resumed, with Next set to -1 to drop a pending choice.
    if (Jukebox.PlayListHasChanged && Jukebox.Started) {
      Jukebox.PlayList.clear();
    } else {
      Jukebox.Next = -1;
      resume = true;
    }
  }
  if (!resume) {
    Jukebox.Random = RandomPlayback->isChecked();
    Jukebox.BuildPlayList();
  }
  if (Jukebox.PlayCount() > 0) {
    if (resume) {
      Jukebox.Active = true;
      Jukebox.Started = true;
      Jukebox.Unplayable = 0;
      RequestSong(1, 1);
    } else {
      Jukebox.Current = 0;
      if (!Jukebox.RestartSong.empty()) Jukebox.FindRestartPosition();
      // RestartPos counts from 1 and Current from 0, so position 3 gives Current 2; -1 means no
      // restart was asked for. It is reset below so that it applies to one start only.
      if (Jukebox.RestartPos != -1 && Jukebox.RestartPos <= Jukebox.PlayCount()) Jukebox.Current = Jukebox.RestartPos - 1;
      Jukebox.RestartPos = -1;
      // The open song is asked about once, before jukebox mode begins, so that
      // it still reaches the recent files (jukebox songs do not).
      if (JukeboxMayReplaceSong()) {
        if (StartingFirstSong) StartingFirstSong();
        Jukebox.Active = true;
        Jukebox.Started = true;
        Jukebox.Unplayable = 0;
        // The flag covers just this request, so that JukeboxMayReplaceSong does not ask a second
        // time while the first song loads. It works because the message is handled before
        // RequestSong returns; a posted message would find the flag already cleared.
        g_changesAsked = true;
        RequestSong(1, 0);
        g_changesAsked = false;
      }
    }
  }
  Jukebox.PlayListHasChanged = false;
}

void TJukeboxWindow::StopButtonClick() {
  if (StopTransport) StopTransport();
  DisplayCurrentAndNextSong(false);
}

// With the jukebox active, the highlighted song becomes the next in the running order. Otherwise
// it is kept in RestartSong for the next Start.
void TJukeboxWindow::MakeNext() {
  const int32_t row = ListBox1->currentRow();
  if (row < 0 || row >= static_cast<int32_t>(Jukebox.SongPaths.size())) return;
  const std::string path = Jukebox.SongPaths[static_cast<size_t>(row)];
  if (Jukebox.Active) {
    Jukebox.NextSong = path;
    Jukebox.FindNextSongPosition();
  } else {
    Jukebox.RestartSong = path;
    ShowFlashMessage(7000, FileNameOfPath(path) + " " + PS(5290));
    if (Jukebox.PlayCount() > 0) {
      Jukebox.FindRestartPosition();
      // RestartSong is assigned again after the position search so that the next Start still finds
      // it. PlayListHasChanged makes a started jukebox rebuild its order, since the resume path
      // never looks at RestartSong.
      Jukebox.RestartSong = path;
      Jukebox.PlayListHasChanged = true;
    }
  }
  DisplayCurrentAndNextSong(false);
}

void TJukeboxWindow::Restart() {
  // Stopping comes first because StartButtonClick, the fallback at the end, returns at once while
  // the clock runs.
  if (ClockRunning() && StopTransport) StopTransport();
  const int32_t row = ListBox1->currentRow();
  if (row >= 0 && row < static_cast<int32_t>(Jukebox.SongPaths.size())) {
    const std::string path = Jukebox.SongPaths[static_cast<size_t>(row)];
    if (Jukebox.Active) {
      Jukebox.NextSong = path;
      Jukebox.FindNextSongPosition();
    } else {
      Jukebox.RestartSong = path;
      Jukebox.PlayListHasChanged = true;
    }
  }
  DisplayCurrentAndNextSong(false);
  // An active jukebox with a valid next position can jump straight to the song; in all other
  // cases, including no highlighted row, the normal start decides.
  if (Jukebox.Active && Jukebox.Next >= 1) {
    RequestSong(1, 0);
    return;
  }
  StartButtonClick();
}

void TJukeboxWindow::OpenList() {
  std::string chosen;
  OpenFileDialogEx("JUK", PS(977) + " (.JUK)|*.JUK;*.juk", PS(978), chosen, this);
  if (chosen.empty()) return;
  // The playing and next songs are remembered before SongPaths is emptied, so that
  // RebuildPlayOrder can work from them once the new list is parsed.
  if (Jukebox.Active) Jukebox.RememberCurrentAndNextSong();
  JukeboxListText.clear();
  LoadJukeboxList(chosen);
  Jukebox.ListText = JukeboxListText;
  MemoID101->setPlainText(Q(Jukebox.ListText));
  MemoID101->selectAll();
  RefreshTitle();
  Jukebox.PlayListHasChanged = true;
  Jukebox.SongPaths.clear();
  Jukebox.Selected = -1;
  FlashMissing(Jukebox.ParsePlayListText(ListFolder()));
  if (Jukebox.Active) Jukebox.RebuildPlayOrder();
  RefillList();
}

void TJukeboxWindow::SaveList() {
  // What gets saved is the song list written out as text, not what is typed in the memo.
  Jukebox.ListText = Jukebox.ListAsText();
  std::string chosen;
  SaveFileDialogEx("", "JUK", {"JUK"}, PS(977) + " (.JUK)|*.JUK", PS(976), this, true, chosen);
  if (chosen.empty()) return;
  JukeboxListText = Jukebox.ListText;
  SaveJukeboxList(chosen);
  RefreshTitle();
}

void TJukeboxWindow::AddFiles() {
  std::string filter;
  BuildSongFileFilter(filter);
  std::string chosen;
  OpenFileDialogStd("SEQ", filter, PS(975), chosen, this);
  if (chosen.empty()) return;
  for (const std::string& path : OpenFileDialogStdFiles) {
    // Takes what follows the last dot, in upper case: "a.seq" gives "SEQ", and a path without a
    // dot gives an empty string.
    std::string ext = path.substr(path.rfind('.') == std::string::npos ? path.size() : path.rfind('.') + 1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Extensions beginning with KX are refused except KXM, KXS and KXX. The break also skips the
    // remaining files, while those added before it stay in the list.
    if (ext.rfind("KX", 0) == 0 && ext != "KXM" && ext != "KXS" && ext != "KXX") {
      ShowFlashMessage(7000, PS(5288));
      break;
    }
    if (Jukebox.Active) Jukebox.RememberCurrentAndNextSong();
    Jukebox.AddSong(path);
    Jukebox.PlayListHasChanged = true;
  }
  if (Jukebox.Active) Jukebox.RebuildPlayOrder();
  RefreshTitle();
  RefillList();
  // The play-list text is shown selected, ready to be typed over.
  MemoID101->selectAll();
  MemoID101->setFocus();
}

void TJukeboxWindow::AddFolder() {
  RefreshTitle();
  Jukebox.PlayListHasChanged = true;
  QFileDialog dialog(this, tr("Add Folder To Play List"), Q(ListFolder()));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  if (RunModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  std::string folder = dialog.selectedFiles().front().toStdString();
  if (folder.empty() || folder.back() != '/') folder += '/';
  if (Jukebox.Active) Jukebox.RememberCurrentAndNextSong();
  Jukebox.ListText = folder + "*.*";
  MemoID101->setPlainText(Q(Jukebox.ListText));
  // SongPaths is not cleared here, unlike in OpenList, so the folder's songs join the existing
  // list.
  FlashMissing(Jukebox.ParsePlayListText(ListFolder()));
  if (Jukebox.Active) Jukebox.RebuildPlayOrder();
  RefillList();
}

void TJukeboxWindow::keyPressEvent(QKeyEvent* e) {
  // T starts and O stops (the memo and the delay keep their typing).
  QWidget* focus = focusWidget();
  if (focus != MemoID101 && focus != EditID106) {
    if (e->key() == Qt::Key_T) {
      StartButtonClick();
      return;
    }
    if (e->key() == Qt::Key_O) {
      StopButtonClick();
      return;
    }
  }
  TVXForm::keyPressEvent(e);
}

void TJukeboxWindow::done(int result) {
  if (result == QDialog::Accepted) {
    Jukebox.ListText = MemoID101->toPlainText().left(100000).toStdString();
    uint8_t delay = 0;
    // Returning without calling the base class keeps the dialog open, so a wrong delay can be
    // corrected.
    if (!ReadDelay(delay)) return;
    Ini.JukeDelay = delay;
    // While the jukebox is active, Random keeps the value its play order was built with.
    if (!Jukebox.Active) Jukebox.Random = RandomPlayback->isChecked();
  }
  TVXForm::done(result);
}

void RunJukebox(QWidget* owner) {
  TJukeboxWindow window(owner);
  // WindowOpen is true only while the modal loop runs; it is set after the window is built and
  // cleared before it is destroyed.
  Jukebox.WindowOpen = true;
  RunModal(&window);
  Jukebox.WindowOpen = false;
}

}  // namespace vx
