// Every option a musician sets in an options or settings dialog lasts: a
// first session of the program (its own start-up, offscreen, on a fresh home
// folder) opens each dialog from its menu item, changes every check box,
// radio button, spin box, combo box and text field away from what it showed,
// confirms with OK, saves the song and ends through File > Exit; a second
// session, a new process on the same home, opens the song and each dialog
// again and finds every value as it was left. Each session runs in a child
// process of its own, so nothing carries over but the files.
//
// The dialogs come from a table; a walk of every item of the main menu finds
// each dialog the menus open, and one that looks like options, settings,
// preferences or setup must be in the table. Dialogs the walk cannot reach
// by one item (a button of another dialog, a cell of a window, a command
// enabled once something is copied) are opened as a musician opens them,
// and the table says why; the menus' check items that are options are
// chosen the same way.
#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/file_dialog_options.h"
#include "core/ui/controls_by_tag.h"
#include "mainwindow/ui/child_window_registry.h"
#include "views/midi/ui/track_sheet.h"
#include "tests/audio/wav_test_helpers.h"
#include "tests/mainwindow/smf_bytes.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/child_test_run.h"
#include "tests/support/test_home.h"

namespace vx {
// Named, not anonymous: the tests are built in batches of files.
namespace options_last {

class OptionsLastSession;

struct TOptionsDialog {
  const char* Family;  // the parent test that checks it
  const char* Item;    // object name of the main menu item that opens it
  const char* Dialog;  // class name of the dialog
  // What a musician does first for OK to be taken (a file chosen); the
  // dialog and a WAV file the session made.
  void (*Prepare)(QDialog* dialog, const std::string& wav) = nullptr;
  // A dialog reached from another one: the dialogs on the way, answered in
  // turn (a button pressed) before the options dialog shows.
  std::vector<void (*)(QDialog*)> Via = {};
  // A dialog a window or the clipboard opens: what the musician does to
  // open it, in place of choosing Item.
  void (*Open)(OptionsLastSession& session) = nullptr;
  // The button that confirms the options without running the command the
  // dialog leads to (OK when none).
  const char* Confirm = nullptr;
  // Why the dialog is opened this way: the walk of the main menu, which
  // chooses each item once and closes what it opens, does not reach it.
  const char* Why = nullptr;
};

// The next file dialog an options dialog opens is answered with this file.
std::string& NestedFile() {
  static std::string file;
  return file;
}

void ChooseWavFile(QDialog* d, const std::string& wav) {
  NestedFile() = wav;
  if (auto* b = d->findChild<QPushButton*>("Button1")) b->click();
  NestedFile().clear();
}

// Clicks a button of a dialog on the way (the dialog it opens is answered
// meanwhile); a dialog still open after it is closed with Cancel.
void ClickThenClose(QDialog* d, const char* button) {
  QPointer<QDialog> guard(d);
  if (auto* b = d->findChild<QPushButton*>(button)) b->click();
  if (guard && guard->isVisible()) guard->reject();
}

// The print options send the print to the preview.
void PrintToPreview(QDialog* d) {
  if (auto* b = d->findChild<QPushButton*>("OKPrintPreview")) b->click();
  else d->reject();
}
// The preview's Options button; then the preview is closed.
void PreviewOptionsButton(QDialog* d) { ClickThenClose(d, "OptBtn"); }
// The Preferences' Notation page: its "Lead Sheet Options..." button.
void LeadSheetOptionsButton(QDialog* d) { ClickThenClose(d, "NotationButton3"); }
// The print options' or lead sheet options' "Margins..." button.
void MarginsButton(QDialog* d) { ClickThenClose(d, "Margins"); }

// The preview's resolution shows for the picture types other than BMP:
// the first session starts from JPEG so that every control can change.
void PreviewShowsResolution(QDialog* d, const std::string&) {
  auto* type = d->findChild<QComboBox*>("FileTypeCombo");
  if (type && type->currentIndex() < 2) {
    type->setCurrentIndex(2);
    emit type->activated(2);
  }
}

void SetFieldText(QWidget* w, const QString& t);

// The lead sheet's notation size is a byte where 33 is 100 %: the first
// session types a size the byte holds exactly (the large preset's).
void LeadSheetSizeTheByteHolds(QDialog* d, const std::string&) {
  auto* size = d->findChild<QLineEdit*>("FontSizeEdit");
  if (size && size->text() == "100") SetFieldText(size, "124.24");
}

void OpenPaste(OptionsLastSession& session);
void OpenPatchChooser(OptionsLastSession& session);

// Every options and settings dialog the main menu opens.
const std::vector<TOptionsDialog>& OptionsDialogs() {
  static const std::vector<TOptionsDialog> table = {
      {"Preferences", "MenuTabbedPreferences", "vx::TTabbedPreferencesDlg"},
      {"Midi", "MenuMIDIDevices", "vx::TDRIVERS"},
      {"Midi", "MenuMIDIOut", "vx::TMidiOutDialog"},
      {"Midi", "MenuMIDIThru", "vx::TMidiThruDialog"},
      {"Midi", "MenuMasterTuning", "vx::TFINETUNEDIALOG"},
      {"Midi", "MenuMetronome", "vx::TMETRONOME"},
      {"Midi", "MenuPatchNames", "vx::TPATCHNAMES"},
      {"Midi", "MenuPunchIn", "vx::TPUNCHIN"},
      {"Midi", "MenuEndlessLoop", "QDialog"},
      {"Midi", "MenuRecordFilter", "QDialog"},
      {"Midi", "MenuSMPTE", "vx::TSMPTE"},
      {"Windows", "MenuBigLyricsWindowPref", "vx::TLyricOptionsDialog"},
      {"Windows", "MenuPianoSettings", "vx::TVXForm"},
      {"Windows", "OptionsforDAWPluginMode1", "vx::TDragDropDialog2"},
      {"Generation", "PathsforHNandVivoparts1", "vx::TSelectFoldersDialog"},
      {"Song", "SongSettings1", "vx::THNCustomDialog"},
      {"Song", "MenuFromValue", "vx::TFromThruDialog"},
      {"Tools", "ACIDizeWAVfile1", "vx::TAcidizeWavDlg", ChooseWavFile},
      {"Tools", "MIDIGuitarCleanupBtn", "vx::TMIDIGuitUtilsDlg"},
      // File > Print opens a notation window on the first track and its
      // print options; Close keeps them without printing.
      {"Print", "MenuPrint", "vx::TPrintOptions", nullptr, {}, nullptr, "Close",
       "File > Print prints the current track; the walk's earlier File > Open Audio w/Chords starts a new, "
       "empty song"},
      {"Print", "MenuPrint", "vx::TPrintPreviewOpt", PreviewShowsResolution, {PrintToPreview, PreviewOptionsButton}, nullptr,
       nullptr, "a button of the print preview, which the print options' Preview button opens"},
      {"Print", "MenuPrint", "vx::TPRINTMARGINS", nullptr, {MarginsButton}, nullptr, nullptr,
       "a button of the print options"},
      // Its settings shared with the print options have a session of their own.
      {"LeadSheet", "MenuTabbedPreferences", "vx::TLeadSheetOptionsForm", LeadSheetSizeTheByteHolds, {LeadSheetOptionsButton}, nullptr, nullptr,
       "a button of the Preferences' Notation page (and of the lead sheet window)"},
      {"LeadSheet", "MenuTabbedPreferences", "vx::TLSMARGINS", nullptr, {LeadSheetOptionsButton, MarginsButton}, nullptr,
       nullptr, "a button of the lead sheet options"},
      {"Edit", "MenuPaste", "vx::TPASTE", nullptr, {}, OpenPaste, nullptr,
       "Edit > Paste is enabled only once a range is copied: Edit > Copy comes first"},
      {"Edit", "", "vx::TTextPatch", nullptr, {}, OpenPatchChooser, nullptr,
       "the program cell of a track in the track sheet window opens it (as the Tracks window's and the Mixer's patch "
       "buttons do); no menu item does"},
  };
  return table;
}

// Controls whose value is not kept from one run to the next, each with the
// words that say so. A control is named by its dialog's class and the start
// of its name (class/object name; the range fields have no object name).
struct TSessionOnly {
  const char* Dialog;
  const char* Control;
  const char* Words;
};
const std::vector<TSessionOnly>& SessionOnly() {
  static const std::vector<TSessionOnly> list = {
      {"vx::TFromThruDialog", "QLineEdit/#", "sets the song-wide From/Thru range"},
      {"vx::TMIDIGuitUtilsDlg", "QLineEdit/#", "From/Thru fields"},
      {"vx::TPUNCHIN", "QLineEdit/#", "edits a copy of the punch range (in `DialogFrom`/`DialogThru`); OK stores it into `TimeVars`"},
      {"QDialog", "QCheckBox/Enabled#", "Endless loop (globals and `MainOptions`): `EndlessLoopOn` (boolean)"},
      {"QDialog", "QLineEdit/MemoID102#", "`EndlessLoopFromBar` and `EndlessLoopThruBar` (16-bit bar numbers"},
      {"QDialog", "QLineEdit/MemoID103#", "`EndlessLoopFromBar` and `EndlessLoopThruBar` (16-bit bar numbers"},
      {"QDialog", "QCheckBox/Channel", "Record filter (bytes of `Switches`, read by the engine while recording)"},
      {"QDialog", "QCheckBox/Note#", "Record filter (bytes of `Switches`, read by the engine while recording)"},
      {"QDialog", "QCheckBox/KeyAft#", "Record filter (bytes of `Switches`, read by the engine while recording)"},
      {"QDialog", "QCheckBox/Control#", "Record filter (bytes of `Switches`, read by the engine while recording)"},
      {"QDialog", "QCheckBox/pProg#", "Record filter (bytes of `Switches`, read by the engine while recording)"},
      {"QDialog", "QCheckBox/ChannelAft#", "Record filter (bytes of `Switches`, read by the engine while recording)"},
      {"QDialog", "QCheckBox/Wheel#", "Record filter (bytes of `Switches`, read by the engine while recording)"},
      {"vx::TFINETUNEDIALOG", "QComboBox/ComboBox1#", "`aPort` (byte, 1..32, the port the test note is played"},
      {"vx::TDragDropDialog2", "QCheckBox/CheckBox3#", "\"Always on Top\" ... whose state the dialog neither loads nor stores"},
      {"vx::TAcidizeWavDlg", "QLineEdit/Edit1#", "lets the user enter that information for one .WAV file"},
      {"vx::TAcidizeWavDlg", "QLineEdit/EditID103#", "lets the user enter that information for one .WAV file"},
      {"vx::TAcidizeWavDlg", "QComboBox/ComboBoxID105#", "lets the user enter that information for one .WAV file"},
      {"vx::TAcidizeWavDlg", "QComboBox/ComboBox1#", "lets the user enter that information for one .WAV file"},
      {"vx::TAcidizeWavDlg", "QCheckBox/CheckBox2#", "lets the user enter that information for one .WAV file"},
      {"vx::TAcidizeWavDlg", "QCheckBox/CheckBox3#", "it can also move the file into the loops folder"},
      {"vx::TSelectFoldersDialog", "QCheckBox/CheckBox1#", "clears an options byte, then the generator-folders check"},
      {"vx::TSelectFoldersDialog", "QLineEdit/Edit1#",
       "runs `RunGeneratorFolders` with deriving on when `GeneratorFoldersValid` fails"},
      {"vx::TPrintOptions", "QCheckBox/BarNumbers#", "none (neither loaded nor read)"},
      {"vx::TPrintPreviewOpt", "QLineEdit/WidthEdit#", "`PreviewPageWidth`, `PreviewPageHeight`: pixels, 600 and 800 at program start"},
      {"vx::TPrintPreviewOpt", "QLineEdit/HeightEdit#", "`PreviewPageWidth`, `PreviewPageHeight`: pixels, 600 and 800 at program start"},
      {"vx::TPASTE", "QLineEdit/#", "Paste time := the current tick; `DialogFrom` := it"},
      {"vx::TPASTE", "QLineEdit/TrNumMemo#", "the one-track form shows `TrNumMemo` with the current track"},
      {"vx::TPASTE", "QLineEdit/MemoID200#", "Remembered options (globals; ...; they keep their values until the program ends)"},
      {"vx::TPASTE", "QRadioButton/", "Remembered options (globals; ...; they keep their values until the program ends)"},
      {"vx::TPASTE", "QCheckBox/Events#", "Remembered options (globals; ...; they keep their values until the program ends)"},
      {"vx::TPASTE", "QCheckBox/TempoChanges#", "Remembered options (globals; ...; they keep their values until the program ends)"},
      {"vx::TPASTE", "QCheckBox/MarkersCheckbox#", "Remembered options (globals; ...; they keep their values until the program ends)"},
      {"vx::TPASTE", "QCheckBox/ChordSymbolsCheckbox#", "Remembered options (globals; ...; they keep their values until the program ends)"},
      {"vx::TPASTE", "QCheckBox/NodeCheckBox#", "Remembered options (globals; ...; they keep their values until the program ends)"},
      {"vx::TTextPatch", "QCheckBox/AlwaysShowBank0Names#",
       "`AlwaysShowBank0Names`: Boolean, initially true (lists kept for the life of the process)"},
  };
  return list;
}

// Controls that choose which settings the dialog shows, or offer presets
// of others; the sessions leave them as they are.
const std::vector<TSessionOnly>& Choosers() {
  static const std::vector<TSessionOnly> list = {
      {"vx::TLeadSheetOptionsForm", "QComboBox/TrackNumCombo#",
       "`TheTrackNum` (integer, 1..48: the track whose per-track settings the dialog shows)"},
      {"vx::TLeadSheetOptionsForm", "QComboBox/SizeCombo#", "presets of notation size and staves"},
  };
  return list;
}

bool Chooser(const std::string& dialog, const std::string& key) {
  for (const TSessionOnly& s : Choosers())
    if (dialog == s.Dialog && key.rfind(s.Control, 0) == 0) return true;
  return false;
}

bool SessionOnlyControl(const std::string& dialog, const std::string& key) {
  for (const TSessionOnly& s : SessionOnly())
    if (dialog == s.Dialog && key.rfind(s.Control, 0) == 0) return true;
  return false;
}

// A control the musician can reach: enabled, and not hidden except as a page
// of a tab or page stack.
bool Reachable(QWidget* w, QDialog* d) {
  if (!w->isEnabled()) return false;
  // Out of sight: moved past the dialog's edge.
  if (!QRect(w->mapTo(d, QPoint(0, 0)), w->size()).intersects(d->rect())) return false;
  for (QWidget* p = w; p && p != d; p = p->parentWidget())
    if (p->isHidden() && !qobject_cast<QStackedWidget*>(p->parentWidget())) return false;
  return true;
}

// The edit inside a spin box or combo box is the box's own.
bool OwnEdit(QWidget* w) {
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p)) return true;
  return false;
}

std::string ValueOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked() ? "checked" : "unchecked";
  if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return s->text().toStdString();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText().toStdString();
  return {};
}

// The controls of a dialog by stable names: class, object name and the
// count of earlier controls with the same two.
std::vector<std::pair<std::string, QWidget*>> Controls(QDialog* d) {
  std::vector<std::pair<std::string, QWidget*>> out;
  std::map<std::string, int> seen;
  for (QWidget* w : d->findChildren<QWidget*>()) {
    const bool button = qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w);
    const bool text = (qobject_cast<QLineEdit*>(w) && !qobject_cast<QLineEdit*>(w)->isReadOnly() && !OwnEdit(w)) ||
                      (qobject_cast<QPlainTextEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w)->isReadOnly());
    if (!button && !text && !qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QComboBox*>(w)) continue;
    std::string key = std::string(w->metaObject()->className()) + "/" + w->objectName().toStdString();
    key += "#" + std::to_string(seen[key]++);
    out.push_back({key, w});
  }
  return out;
}

QString FieldText(QWidget* w) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* m = qobject_cast<QPlainTextEdit*>(w)) return m->toPlainText();
  return {};
}

void SetFieldText(QWidget* w, const QString& t) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(t);
    emit e->textEdited(t);
    emit e->editingFinished();
  } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
    m->setPlainText(t);
  }
}

// A value other than the one shown, entered as a musician would.
void ChangeValue(QWidget* w, const std::string& folder) {
  if (auto* r = qobject_cast<QRadioButton*>(w)) {
    if (!r->isChecked()) r->click();
    return;
  }
  if (auto* b = qobject_cast<QCheckBox*>(w)) {
    b->click();
    return;
  }
  if (auto* s = qobject_cast<QSpinBox*>(w)) {
    s->setValue(s->value() < s->maximum() ? s->value() + 1 : s->value() - 1);
    emit s->editingFinished();
    return;
  }
  if (auto* s = qobject_cast<QDoubleSpinBox*>(w)) {
    const double step = s->singleStep() > 0 ? s->singleStep() : 1;
    s->setValue(s->value() + step <= s->maximum() ? s->value() + step : s->value() - step);
    emit s->editingFinished();
    return;
  }
  if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->count() > 1) {
      const int i = (c->currentIndex() + 1) % c->count();
      c->setCurrentIndex(i);
      emit c->activated(i);
      emit c->textActivated(c->itemText(i));
    }
    return;
  }
  auto next = [&folder](const QString& t) {
    bool number = false;
    const long long n = t.trimmed().toLongLong(&number);
    if (number) return QString::number(n > 0 ? n - 1 : n + 1);
    if (t.contains('/')) return QString::fromStdString(folder);
    return t + "x";
  };
  SetFieldText(w, next(FieldText(w)));
}

// The caption of the last message box an options dialog showed.
std::string& LastBox() {
  static std::string caption;
  return caption;
}

// Messages of the number fields, collected instead of popping up.
std::vector<std::string>& Alerts() {
  static std::vector<std::string> alerts;
  return alerts;
}

// Presses the dialog's OK button, or the button named.
void PressOk(QDialog* d, const char* confirm = nullptr) {
  if (confirm) {
    if (auto* b = d->findChild<QPushButton*>(confirm); b && b->isVisible() && b->isEnabled()) b->click();
    return;
  }
  for (QPushButton* b : d->findChildren<QPushButton*>()) {
    const QString t = b->text().remove('&');
    if (b->isVisible() && b->isEnabled() && (b->objectName() == "OK" || b->objectName() == "OKBtn" || t == "OK")) {
      b->click();
      return;
    }
  }
  d->accept();
}

// Eight notes on the first track, for the commands that work on it.
std::string FirstTrackSong() {
  std::vector<uint8_t> notes;
  for (uint8_t i = 0; i < 8; ++i) notes.insert(notes.end(), {0x00, 0x90, static_cast<uint8_t>(60 + i), 100, 0x83, 0x60,
                                                             0x80, static_cast<uint8_t>(60 + i), 0});
  return test::FormatZeroMidiFile(notes);
}

// One session of the program, run in a child process by the tests below:
// OPTIONS_LAST_STEP "set" or "check", OPTIONS_LAST_FAMILY the dialogs',
// OPTIONS_LAST_RECORD the file of values the first session left.
class OptionsLastSession : public test::ProgramTest {
 protected:
  // The fixture starts every test on the folders of a first run; a second
  // session keeps what the first one left.
  void SetUp() override {
    const char* step = std::getenv("OPTIONS_LAST_STEP");
    const bool second = step && std::string(step) == "check";
    const std::vector<std::string> folders = {ProgramFolderPath(), SettingsFolderPath(), DataFolderPath()};
    const std::string stash = test::TestHome() + "stash/";
    std::error_code ec;
    std::filesystem::create_directories(stash, ec);
    if (second)
      for (size_t i = 0; i < folders.size(); ++i)
        std::filesystem::copy(folders[i], stash + std::to_string(i),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
    ProgramTest::SetUp();
    if (second)
      for (size_t i = 0; i < folders.size(); ++i)
        std::filesystem::copy(stash + std::to_string(i), folders[i],
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, ec);
  }
  void TearDown() override {
    SetShowAlertHandler(nullptr);
    ProgramTest::TearDown();
  }

 public:
  void Trigger(const std::string& item) {
    QAction* a = form->findChild<QAction*>(QString::fromStdString(item));
    ASSERT_NE(a, nullptr) << item;
    ASSERT_TRUE(a->isEnabled()) << item;
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
  }
  void Answer(TAnswer answer) { answers.push_front(std::move(answer)); }
  static void PumpSome() {
    for (int i = 0; i < 5; ++i) Pump();
  }
  TMainForm& Form() { return *form; }
};

// Edit > Copy of the first track's range, then Edit > Paste.
void OpenPaste(OptionsLastSession& session) {
  session.Answer([](QDialog* d) { PressOk(d); });
  session.Trigger("MenuCopy");
  session.Trigger("MenuPaste");
}

// The track sheet window (Window menu), then Return on the first track's
// program cell.
void OpenPatchChooser(OptionsLastSession& session) {
  QAction* launcher = session.Form().WindowLaunchers[static_cast<int>(TStandingWindow::TrackSheet)];
  ASSERT_NE(launcher, nullptr);
  session.Trigger(launcher->objectName().toStdString());
  auto* sheet = dynamic_cast<TTrackWindow*>(session.Form().StandingWindow(TStandingWindow::TrackSheet));
  ASSERT_NE(sheet, nullptr);
  sheet->DrawGrid1->setCurrentCell(0, 8);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(sheet->DrawGrid1, &enter);
  session.PumpSome();
}

// Check items of the menus that are options themselves: each is chosen in
// the first session and shows the other state in the second.
struct TOptionItem {
  const char* Family;
  const char* Menu;  // object name of the menu that ticks it when it opens
  const char* Item;
};
const std::vector<TOptionItem>& OptionItems() {
  static const std::vector<TOptionItem> items = {
      // The Generate menu, which the walk does not choose from.
      {"Generation", "GenerateMenu", "MenuAlsoGenerateVivosheet1"},
  };
  return items;
}

TEST_F(OptionsLastSession, DISABLED_Session) {
  const std::string step = std::getenv("OPTIONS_LAST_STEP");
  const std::string family = std::getenv("OPTIONS_LAST_FAMILY");
  const std::string recordPath = std::getenv("OPTIONS_LAST_RECORD");
  const std::string home = test::TestHome();
  const std::string song = home + "options.SEQ";
  const std::string folder = test::MakeTempDir("options_folder");
  const std::string wav = home + "loop.wav";
  if (step == "set") {
    test::WriteFileBytes(wav, test::MakeWav(2, 44100, 16, test::NoiseBytes(44100, 2, 7, 3000)));
    test::WriteFileBytes(home + "start.mid", FirstTrackSong());
  }
  // With the custom open/save dialog chosen, the file-dialog helper program
  // takes the file dialogs: its typed answer is the song, for whichever
  // dialog it shows first.
  const std::string helperInput = home + "helper_input.txt";
  test::WriteFileBytes(helperInput, song + "\n");
  setenv("VXW_FILEDLG_INPUT", helperInput.c_str(), 1);
  SetModalTimeout(20000);
  // A dialog or question that an options dialog opens on a change is
  // answered as a musician who wants the change: Yes, or OK.
  static TModalHook previous;
  static bool inOptions = false;
  inOptions = false;
  previous = SetModalHook([](QDialog* d) {
    std::fprintf(stderr, "DIALOG %s '%s' %s\n", d->metaObject()->className(), d->windowTitle().toStdString().c_str(), test::BoxText(d).toStdString().c_str());
    if (!inOptions) {
      previous(d);
      return;
    }
    if (qobject_cast<QMessageBox*>(d) || qobject_cast<TMsgBoxDlg*>(d)) LastBox() = d->windowTitle().toStdString();
    QPointer<QDialog> guard(d);
    QTimer::singleShot(0, d, [guard] {
      if (!guard) return;
      if (qobject_cast<QMessageBox*>(guard) || qobject_cast<TMsgBoxDlg*>(guard)) {
        Press(guard, QMessageBox::Yes);
      } else if (auto* fd = qobject_cast<QFileDialog*>(guard); fd && !NestedFile().empty()) {
        fd->selectFile(QString::fromStdString(NestedFile()));
        static_cast<QDialog*>(fd)->accept();
      } else {
        PressOk(guard);
      }
    });
  });
  ASSERT_TRUE(StartUp());
  SetShowAlertHandler([](const std::string& text, int32_t) { Alerts().push_back(text); });
  if (!UseHelperFileDialog) AnswerFile(step == "set" ? home + "start.mid" : song);
  Trigger("MenuOpen");

  std::map<std::string, std::string> kept;  // dialog and control -> value
  if (step == "check") {
    std::ifstream in(recordPath);
    std::string line;
    while (std::getline(in, line))
      if (const size_t tab = line.find('\t'); tab != std::string::npos) kept[line.substr(0, tab)] = line.substr(tab + 1);
  }
  std::ofstream record;
  if (step == "set") record.open(recordPath);
  int lost = 0;
  for (const TOptionsDialog& entry : OptionsDialogs()) {
    if (family != entry.Family) continue;
    const std::string dialogName = entry.Dialog;
    bool opened = false;
    const size_t before = answers.size();
    answers.push_front([&, dialogName](QDialog* d) {
      opened = true;
      inOptions = true;
      EXPECT_EQ(d->metaObject()->className(), dialogName) << entry.Item;
      const std::string prefix = std::string(entry.Item) + " " + dialogName + " ";
      if (entry.Prepare) entry.Prepare(d, wav);
      for (int i = 0; i < 2; ++i) Pump();
      if (step == "set") {
        // Each control once, in order.
        std::set<const void*> changedGroup;
        std::vector<std::pair<QWidget*, QString>> numbers;  // text fields and what they showed
        std::vector<QCheckBox*> switches;  // check boxes changed
        for (auto& [key, w] : Controls(d)) {
          if (!Reachable(w, d) || Chooser(dialogName, key)) continue;
          if (auto* r = qobject_cast<QRadioButton*>(w)) {
            // One other button of each group.
            const void* group = r->group() ? static_cast<const void*>(r->group()) : r->parentWidget();
            if (r->isChecked() || changedGroup.count(group)) continue;
            changedGroup.insert(group);
          }
          if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) numbers.push_back({w, FieldText(w)});
          if (qobject_cast<QCheckBox*>(w)) switches.push_back(qobject_cast<QCheckBox*>(w));
          ChangeValue(w, folder);
          for (int i = 0; i < 2; ++i) Pump();
        }
        // A number field whose range the change left is entered again from
        // the other side, then left as it was; another text field the
        // dialog refuses is left as it was.
        std::map<QWidget*, int> tries;
        const size_t attempts = 2 * numbers.size() + switches.size();
        for (size_t attempt = 0; attempt <= attempts; ++attempt) {
          Alerts().clear();
          LastBox().clear();
          PressOk(d, entry.Confirm);
          for (int i = 0; i < 5; ++i) Pump();
          if (!d->isVisible()) break;
          QWidget* bad = d->focusWidget();
          auto it = std::find_if(numbers.begin(), numbers.end(), [&](auto& n) { return n.first == bad && tries[bad] < 2; });
          // An error that blames no entry refuses a combination of
          // switches: the first one changed goes back.
          const bool combination = it == numbers.end() && !LastBox().empty() && LastBox() != "Data Entry Error";
          if (it == numbers.end() && !combination)
            it = std::find_if(numbers.begin(), numbers.end(), [&](auto& n) { return tries[n.first] < 2; });
          if (it == numbers.end()) {
            if (switches.empty()) break;
            switches.front()->click();
            switches.erase(switches.begin());
            continue;
          }
          const int t = ++tries[it->first];
          bool number = false;
          const long long n = it->second.trimmed().toLongLong(&number);
          SetFieldText(it->first, t == 1 && number ? QString::number(n + 1) : it->second);
          if (t == 1 && !number) tries[it->first] = 2;
        }
        if (d->isVisible()) {
          std::string shown;
          for (auto& [key, w] : Controls(d))
            if (Reachable(w, d)) shown += "\n  " + key + " = " + ValueOf(w);
          ADD_FAILURE() << prefix << "stays open after OK: " << (Alerts().empty() ? "" : Alerts().back()) << shown;
          d->reject();
        } else {
          for (auto& [key, w] : Controls(d))
            if (Reachable(w, d)) record << prefix << key << '\t' << ValueOf(w) << '\n';
        }
      } else {
        for (auto& [key, w] : Controls(d)) {
          const auto it = kept.find(prefix + key);
          if (it == kept.end()) continue;
          if (ValueOf(w) == it->second) continue;
          if (SessionOnlyControl(dialogName, key) || Chooser(dialogName, key)) continue;
          ++lost;
          std::printf("LOST %s%s: set to \"%s\", shows \"%s\"\n", prefix.c_str(), key.c_str(), it->second.c_str(),
                      ValueOf(w).c_str());
        }
        d->reject();
      }
      inOptions = false;
    });
    for (auto it = entry.Via.rbegin(); it != entry.Via.rend(); ++it) answers.push_front(*it);
    if (entry.Open)
      entry.Open(*this);
    else
      Trigger(entry.Item);
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_TRUE(opened) << entry.Item << " opened no " << dialogName;
    // Answers nothing asked for are dropped.
    while (answers.size() > before) answers.pop_front();
  }
  for (const TOptionItem& o : OptionItems()) {
    if (family != o.Family) continue;
    auto* menu = form->findChild<QMenu*>(o.Menu);
    auto* item = form->findChild<QAction*>(o.Item);
    ASSERT_TRUE(menu && item) << o.Item;
    emit menu->aboutToShow();
    const std::string key = std::string(o.Item) + " QAction";
    if (step == "set") {
      const bool was = item->isChecked();
      item->trigger();
      emit menu->aboutToShow();
      EXPECT_NE(item->isChecked(), was) << o.Item;
      record << key << '\t' << (item->isChecked() ? "checked" : "unchecked") << '\n';
    } else if (kept.count(key) && kept[key] != (item->isChecked() ? "checked" : "unchecked")) {
      ++lost;
      std::printf("LOST %s: set to \"%s\"\n", key.c_str(), kept[key].c_str());
    }
  }
  if (step == "set") {
    if (!UseHelperFileDialog) AnswerFile(song);
    Trigger("MenuSaveAs");
    EXPECT_TRUE(std::filesystem::exists(song));
  }
  std::printf("OPTIONS LOST %d\n", lost);
  std::fflush(stdout);
  Trigger("MenuExit");
  EXPECT_EQ(lost, 0);
}

// Items the walk does not trigger: each would end the walk's session or
// hold it longer than a walk waits. The Generate menu's items all hand the
// song to the accompaniment program or its choosers; none opens a dialog of
// options.
const std::set<std::string>& NotWalked() {
  static const std::set<std::string> items = {
      "MenuExit",                // ends the program
      "MenuNew",                 // replaces the song the other items work on
      "MenuPlay", "MenuRecord",  // the transport would run under every later item
  };
  return items;
}

void CollectItems(QMenu* menu, std::vector<QAction*>& out, bool generate = false) {
  emit menu->aboutToShow();
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    if (a->menu()) CollectItems(a->menu(), out, generate);
    else if (!generate) out.push_back(a);
  }
}

class OptionsLastWalk : public test::ProgramTest {};

// Every item of the main menu and its submenus is chosen once; a dialog it
// opens whose class, name or caption speaks of options, settings,
// preferences or setup is one of the table's.
TEST_F(OptionsLastWalk, EveryOptionsDialogTheMenusOpenIsInTheTable) {
  const std::string dir = test::MakeTempDir("walk");
  test::WriteFileBytes(dir + "song.mid", FirstTrackSong());
  ASSERT_TRUE(StartUp());
  AnswerFile(dir + "song.mid");
  form->MenuOpen->trigger();
  for (int i = 0; i < 5; ++i) Pump();
  struct TOpened {
    std::string Class, Name, Caption;
  };
  std::vector<TOpened> opened;
  SetModalHook([&opened](QDialog* d) {
    opened.push_back({d->metaObject()->className(), d->objectName().toStdString(), d->windowTitle().toStdString()});
    QPointer<QDialog> guard(d);
    QTimer::singleShot(0, d, [guard] {
      if (guard) Press(guard, QMessageBox::No);
    });
  });
  SetModalTimeout(3000);
  std::vector<QAction*> items;
  for (QAction* top : form->menuBar()->actions())
    if (top->menu()) CollectItems(top->menu(), items, top->menu() == form->GenerateMenu);
  ASSERT_GT(items.size(), 100u);
  const QRegularExpression looksLikeOptions("option|setting|preference|setup|config",
                                            QRegularExpression::CaseInsensitiveOption);
  std::map<std::string, std::vector<TOpened>> byItem;
  int walked = 0;
  for (QAction* a : items) {
    const std::string item = a->objectName().toStdString();
    if (NotWalked().count(item) || !a->isEnabled()) continue;
    ++walked;
    opened.clear();
    std::set<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) before.insert(w);
    a->trigger();
    for (int i = 0; i < 5; ++i) Pump();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !before.count(w)) {
        opened.push_back({w->metaObject()->className(), w->objectName().toStdString(), w->windowTitle().toStdString()});
        w->close();
      }
    byItem[item] = opened;
  }
  EXPECT_GT(walked, 100);
  // The table's items open the dialogs it names.
  std::set<std::string> known;  // class and object name of each table dialog
  std::set<std::string> knownClasses;  // those the sessions open another way
  for (const TOptionsDialog& entry : OptionsDialogs()) {
    // The sessions open these another way (the entry says why).
    if (entry.Why) {
      knownClasses.insert(entry.Dialog);
      continue;
    }
    const auto it = byItem.find(entry.Item);
    ASSERT_NE(it, byItem.end()) << entry.Item << " is not an enabled item of the main menu";
    bool found = false;
    for (const TOpened& o : it->second)
      if (o.Class == entry.Dialog) {
        known.insert(o.Class + " " + o.Name);
        found = true;
      }
    EXPECT_TRUE(found) << entry.Item << " opens no " << entry.Dialog;
  }
  for (const auto& [item, list] : byItem)
    for (const TOpened& o : list) {
      const QString words = QString::fromStdString(o.Class + " " + o.Name + " " + o.Caption);
      // File dialogs and message boxes choose files and answer questions.
      if (o.Class == "QFileDialog" || o.Class == "QMessageBox" || !looksLikeOptions.match(words).hasMatch()) continue;
      EXPECT_TRUE(known.count(o.Class + " " + o.Name) || knownClasses.count(o.Class))
          << item << " opens \"" << o.Caption << "\" (" << o.Class << " " << o.Name << "), which is not in the table";
    }
  for (const std::string& u : unexpected) ADD_FAILURE() << "unexpected box: " << u;
  unexpected.clear();
}

// Runs both sessions of a family on one home; the second session's report.
void CheckFamily(const std::string& family) {
  const std::string home = test::MakeTempDir("options_last_" + family);
  const std::vector<std::string> env = {"VXW_TEST_GIVEN_HOME=" + home, "OPTIONS_LAST_FAMILY=" + family,
                                        "OPTIONS_LAST_RECORD=" + home + "record.txt"};
  auto run = [&](const std::string& step) {
    std::vector<std::string> e = env;
    e.push_back("OPTIONS_LAST_STEP=" + step);
    return test::RunTestInChild("OptionsLastSession.DISABLED_Session", e);
  };
  const test::TChildTestRun set = run("set");
  EXPECT_EQ(set.Status, 0) << set.Output;
  const test::TChildTestRun check = run("check");
  EXPECT_EQ(check.Status, 0) << check.Output;
  EXPECT_GT(test::CountOf(test::ReadFileBytes(home + "record.txt"), "\n"), 0);
}

TEST(OptionsLastEndToEnd, PreferencesKeepEveryValueAcrossARestart) { CheckFamily("Preferences"); }
TEST(OptionsLastEndToEnd, MidiSettingsKeepEveryValueAcrossARestart) { CheckFamily("Midi"); }
TEST(OptionsLastEndToEnd, WindowOptionsKeepEveryValueAcrossARestart) { CheckFamily("Windows"); }
TEST(OptionsLastEndToEnd, GenerationSettingsKeepEveryValueAcrossARestart) { CheckFamily("Generation"); }
TEST(OptionsLastEndToEnd, SongSettingsKeepEveryValueAcrossARestart) { CheckFamily("Song"); }
TEST(OptionsLastEndToEnd, ToolSettingsKeepEveryValueAcrossARestart) { CheckFamily("Tools"); }
TEST(OptionsLastEndToEnd, PrintAndPreviewOptionsKeepEveryValueAcrossARestart) { CheckFamily("Print"); }
TEST(OptionsLastEndToEnd, LeadSheetOptionsKeepEveryValueAcrossARestart) { CheckFamily("LeadSheet"); }
TEST(OptionsLastEndToEnd, PasteAndPatchChooserKeepEveryValueAcrossARestart) { CheckFamily("Edit"); }

}  // namespace options_last
}  // namespace vx
