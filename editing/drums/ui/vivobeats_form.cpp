/*
 * Collects what a drum run needs and leaves it where it can be read afterwards: folders and style
 * in the generator options, tick boxes in MainOptions, the bar range in DrumRunVars, and the track
 * through ShowVivobeatsDialog. The form loads these values when it is built; its buttons store a
 * new folder or style at once, so Cancel does not undo them. OK passes through done() to
 * CloseQueryOK, which stores and checks the rest and can keep the dialog open. The style chooser
 * works on lists in VivobeatsFormVars and answers with an index into them, so they must be filled
 * before it opens and kept until that index is read.
 */
#include "editing/drums/ui/vivobeats_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <algorithm>
#include <cctype>

#include "accompaniment/list_chooser.h"
#include "audiowork/editing/audio_edit_core.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "editing/drums/drum_runs.h"
#include "editing/drums/styles/drum_style.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_options.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "settings/main_options.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TVivobeatsFormVars VivobeatsFormVars;
namespace {

// A track whose name holds the audio drums' name (the language's, any case).
bool NamedForAudioDrums(int track) {
  return UpperCaseChars(TrackNames[track]).find(UpperCaseChars(PS(3098))) != std::string::npos;
}

using O = TGeneratorOption;
constexpr uint8_t kMonoAudio = 2, kStereoAudio = 3;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Slashes at the end go first, so "/a/b/" gives "b" and not an empty text.
std::string LastPart(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t at = path.find_last_of('/');
  return at == std::string::npos ? path : path.substr(at + 1);
}

bool IsAudio(int t) { return Song.TrackVars->TrackType[t] == kMonoAudio || Song.TrackVars->TrackType[t] == kStereoAudio; }
// An audio track with events is not counted here; CloseQueryOK refuses a MIDI track outright but
// only asks about an audio one.
bool MidiWithEvents(int t) { return Song.TrackVars->EventCount[t] > 0 && !IsAudio(t); }
// Looks at all 96 tracks, though the dialog offers only 1 to 47 for the output.
bool SongHasEvents() {
  for (int t = 1; t <= 96; ++t)
    if (Song.TrackVars->EventCount[t] > 0) return true;
  return false;
}

void ErrorBox(const std::string& text) { OKStringMessageBox(text); }

// The chord sheet's window, when it is open.
QWidget* ChordSheetWindow() {
  // The window is known by "Chord" in the class name of the widget inside. The frame around it is
  // returned, since that is what gets moved and restored.
  for (QWidget* w : QApplication::allWidgets()) {
    auto* sub = qobject_cast<QMdiSubWindow*>(w);
    if (sub && sub->isVisible() && sub->widget() &&
        QString(sub->widget()->metaObject()->className()).contains("Chord"))
      return sub;
  }
  return nullptr;
}

// Returns an empty text when the user cancels, which SelectDrumsFolder takes as no choice.
std::string DefaultFolderChooser(const std::string& start) {
  QFileDialog d(QApplication::activeWindow(), QString(), Q(start));
  d.setFileMode(QFileDialog::Directory);
  d.setOption(QFileDialog::ShowDirsOnly, true);
  if (RunModal(&d) != QDialog::Accepted || d.selectedFiles().isEmpty()) return "";
  return d.selectedFiles().front().toStdString();
}

}  // namespace

// The folder chooser; tests answer it.
std::string (*ChooseDrumsFolder)(const std::string& start) = &DefaultFolderChooser;

// Sets the drums folder and its parent together: choosing "/data/HN/Drums" stores
// "/data/HN/Drums/" and "/data/HN/". Cancelling leaves both as they were and returns false.
bool SelectDrumsFolder(bool showIntro) {
  if (showIntro)
    OKStringMessageBox(PS(2630) + "\n" + PS(2631));
  const std::string chosen = ChooseDrumsFolder(GenOptText(O::DrumsFolder));
  if (chosen.empty()) return false;
  std::string folder = AddSlash(chosen);
  std::string trimmed = folder;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('/');
  // A folder directly under the root, such as "/Drums", has no parent folder of its own to serve
  // as generator folder. It is refused, and both options are emptied, so the earlier folders are
  // gone as well.
  if (slash == std::string::npos || slash == 0) {
    ErrorBox(PS(2632));
    SetGenOptText(O::DrumsFolder, "");
    SetGenOptText(O::GeneratorFolder, "");
    return false;
  }
  SetGenOptText(O::DrumsFolder, folder);
  SetGenOptText(O::GeneratorFolder, trimmed.substr(0, slash + 1));
  // A folder that fails this test is still stored and the result is still true. Callers that need
  // a proper drums folder therefore test it again themselves.
  if (!IsDrumsFolderPath(folder))
    ErrorBox(folder + " " + PS(2633));
  return true;
}

// Fills two parallel lists, names to show and the entries behind them, where the same index means
// the same style. Returns false, with both lists empty, when no style folders are known.
bool BuildDrumStyleChoices() {
  VivobeatsFormVars.DrumStyleDisplayList.clear();
  VivobeatsFormVars.DrumStylePathList.clear();
  if (DrumStyleVars.DrumStyleFolders.empty()) {
    OKStringMessageBox(PS(3707));
    return false;
  }
  std::vector<bool> added(DrumStyleVars.DrumStyleFolders.size(), false);
  auto add = [](const std::string& path) {
    std::string name;
    // Control characters are left out of the shown name only; the path keeps them. The unsigned
    // cast matters because bytes of accented letters would otherwise be negative where char is
    // signed, and would be dropped.
    for (char c : LastPart(path))
      if (static_cast<unsigned char>(c) >= 32) name += c;
    VivobeatsFormVars.DrumStyleDisplayList.push_back(name);
    VivobeatsFormVars.DrumStylePathList.push_back(path);
  };
  const size_t n = std::min<size_t>(DrumStyleVars.DrumStyleFolders.size(), 10000);
  for (size_t i = 0; i < n; ++i) {
    const std::string& e = DrumStyleVars.DrumStyleFolders[i];
    // An entry ending in '^' is a family heading: it pulls up the later entries that begin with it
    // and is not added itself at this point. From "Rock^", "Jazz", "Rock^A" the list becomes
    // "Rock^A", "Jazz"; the added flags keep "Rock^A" from coming a second time when the outer
    // loop reaches it.
    if (!e.empty() && e.back() == '^') {
      const std::string family = UpperCaseChars(e);
      for (size_t j = i + 1; j < n; ++j) {
        const std::string u = UpperCaseChars(DrumStyleVars.DrumStyleFolders[j]);
        if (u.size() > family.size() && u.rfind(family, 0) == 0 && !added[j]) {
          add(DrumStyleVars.DrumStyleFolders[j]);
          added[j] = true;
        }
      }
    } else if (!added[i]) {
      add(e);
      added[i] = true;
    }
  }
  return true;
}

// ---- the dialog ----

TVivobeatsForm::TVivobeatsForm(QWidget* owner) : TVXForm(owner) {
  setObjectName("VivobeatsForm");
  setWindowTitle(Q(PS(3098)));
  setProperty("helpContext", 49388);
  setFixedSize(560, 420);
  auto hint = [](QWidget* w, int id) { w->setToolTip(QString::fromStdString(PSHint(id))); };
  auto label = [this](const char* name, const QString& text, int x, int y, int w) {
    auto* l = new QLabel(text, this);
    l->setObjectName(name);
    l->setGeometry(x, y, w, 20);
    return l;
  };
  hint(label("Label1", DesignedText(3099, "Vivobeats Folder Path  (eg. ~/HN/Drums)"), 10, 8, 420), 4374);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(10, 28, 420, 24);
  Edit1->setReadOnly(true);
  Button2 = new QPushButton(DesignedText(3103, "Select..."), this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(440, 28, 110, 24);
  hint(Button2, 4375);
  hint(label("Label2", DesignedText(3100, "Vivobeats Style"), 10, 58, 420), 4378);
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName("Edit2");
  Edit2->setGeometry(10, 78, 420, 24);
  Edit2->setReadOnly(true);
  Button3 = new QPushButton(DesignedText(3103, "Select..."), this);
  Button3->setObjectName("Button3");
  Button3->setGeometry(440, 78, 110, 24);
  hint(Button3, 4379);
  hint(label("Label10", DesignedText(3101, "Audio Output Track:"), 10, 112, 150), 4380);
  OutputTrackCombo = new QComboBox(this);
  OutputTrackCombo->setObjectName("OutputTrackCombo");
  OutputTrackCombo->setGeometry(160, 110, 270, 24);
  hint(OutputTrackCombo, 4380);
  LeadInCheckBox = new QCheckBox(DesignedText(3104, "First 2 bars in song are Lead In"), this);
  LeadInCheckBox->setObjectName("LeadInCheckBox");
  LeadInCheckBox->setGeometry(10, 142, 300, 22);
  hint(LeadInCheckBox, 4372);
  EndingCheckbox = new QCheckBox(DesignedText(3105, "Generate ending for last 2 bars"), this);
  EndingCheckbox->setObjectName("EndingCheckbox");
  EndingCheckbox->setGeometry(10, 166, 300, 22);
  hint(EndingCheckbox, 4373);
  CheckBox1 = new QCheckBox(DesignedText(3106, "Song has straight feel"), this);
  CheckBox1->setObjectName("CheckBox1");
  CheckBox1->setGeometry(10, 190, 300, 22);
  hint(CheckBox1, 4376);
  auto* group = new QGroupBox(DesignedText(3107, "Generate Drums for"), this);
  group->setObjectName("GroupBox1");
  group->setGeometry(320, 142, 230, 120);
  hint(group, 4381);
  WholeSongRadio = new QRadioButton(DesignedText(3111, "&Whole Song"), group);
  WholeSongRadio->setObjectName("WholeSongRadio");
  WholeSongRadio->setGeometry(10, 22, 200, 22);
  RangeOfBarsRadio = new QRadioButton(DesignedText(3110, "&Range of Bars"), group);
  RangeOfBarsRadio->setObjectName("RangeOfBarsRadio");
  RangeOfBarsRadio->setGeometry(10, 44, 200, 22);
  hint(WholeSongRadio, 4381);
  hint(RangeOfBarsRadio, 4381);
  auto* from = new QLabel(DesignedText(3108, "&From Bar:"), group);
  from->setObjectName("FromLabel");
  from->setGeometry(10, 70, 80, 20);
  MemoID205 = new QLineEdit(group);
  MemoID205->setObjectName("MemoID205");
  MemoID205->setGeometry(90, 68, 60, 22);
  // The buddy makes the & in the label work: its Alt key moves the focus to this box.
  from->setBuddy(MemoID205);
  hint(from, 4382);
  hint(MemoID205, 4382);
  auto* thru = new QLabel(DesignedText(3109, "&Thru Bar:"), group);
  thru->setObjectName("ThruLabel");
  thru->setGeometry(10, 94, 80, 20);
  MemoID211 = new QLineEdit(group);
  MemoID211->setObjectName("MemoID211");
  MemoID211->setGeometry(90, 92, 60, 22);
  thru->setBuddy(MemoID211);
  hint(thru, 4382);
  hint(MemoID211, 4382);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(10, 270, 540, 50);
  Memo1->setReadOnly(true);
  Memo1->setPlainText(DesignedText(
      3112, "NOTE: Vivobeats are generated with A or B substyle according to existing part markers in the Chords Window"));
  DeveloperModeCheckbox = new QCheckBox(DesignedText(3113, "De&veloper Mode"), this);
  DeveloperModeCheckbox->setObjectName("DeveloperModeCheckbox");
  DeveloperModeCheckbox->setGeometry(10, 330, 200, 22);
  hint(DeveloperModeCheckbox, 4377);
  Button4 = new QPushButton(DesignedText(3115, "Install"), this);
  Button4->setObjectName("Button4");
  Button4->setGeometry(10, 380, 90, 28);
  hint(Button4, 3114);
  Button1 = new QPushButton(DesignedText(3102, "OK - Generate Vivobeats Audio!"), this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(180, 380, 240, 28);
  Button1->setDefault(true);
  hint(Button1, 4383);
  CancelButton = new QPushButton(DesignedText(418, "Close"), this);
  CancelButton->setObjectName("CancelButton");
  CancelButton->setGeometry(430, 380, 60, 28);
  HelpButton = new QPushButton(DesignedText(272, "Help"), this);
  HelpButton->setObjectName("HelpButton");
  HelpButton->setGeometry(495, 380, 55, 28);
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });

  // accept and reject both end in done(), which runs the checks for OK and puts the chord window
  // back.
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
  // Entering a bar number selects it, so that typing replaces it.
  MemoID205->installEventFilter(this);
  MemoID211->installEventFilter(this);
  connect(WholeSongRadio, &QRadioButton::toggled, this, [this] { RangeEnabled(); });
  connect(RangeOfBarsRadio, &QRadioButton::toggled, this, [this] { RangeEnabled(); });

  // FormCreate.
  if (GenOptText(O::DrumsFolder).empty()) FillDefaultGeneratorFolders();
  // The generator folder is the drums folder's parent; both are set together.
  if (GenOptText(O::GeneratorFolder).empty() && !GenOptText(O::DrumsFolder).empty()) {
    // "/data/HN/Drums/" loses its last slash and is then cut after "HN/". A path without any slash
    // gives an empty text, and CloseQueryOK then asks for the folder.
    std::string parent = GenOptText(O::DrumsFolder);
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    SetGenOptText(O::GeneratorFolder, parent.substr(0, parent.find_last_of('/') + 1));
  }
  DeveloperModeCheckbox->setChecked(MainOptions.GetBool(MainOpt::DrumDeveloperMode));
  LeadInCheckBox->setChecked(MainOptions.GetBool(MainOpt::DrumLeadInBars));
  EndingCheckbox->setChecked(MainOptions.GetBool(MainOpt::DrumEnding));
  CheckBox1->setChecked(MainOptions.GetBool(MainOpt::StraightFeel));
  Edit1->setText(Q(GenOptText(O::DrumsFolder)));
  Edit2->setText(Q(GenOptText(O::VivobeatsStyle)));
  int selected = -1;
  // Row 0 stands for track 1, so a row is always the track number less one; OutputTrack adds it
  // back.
  for (int t = 1; t <= 47; ++t) {
    std::string item = std::to_string(t);
    if (MidiWithEvents(t)) item += " " + PS(2196);
    else item += TrackNames[t].empty() ? PS(2639) : ": " + TrackNames[t];
    OutputTrackCombo->addItem(Q(item));
  }
  // The first rule that fits picks the output track: the current track if it is empty, a track
  // named for the audio drums that holds no MIDI, the first empty track from the current one on,
  // and at last track 1. With notes on current track 5, no track so named and track 6 empty, track
  // 6 is chosen, which is row 5.
  const int current = Song.TrackVars->CurrentTrack;
  if (current >= 1 && current <= 47 && Song.TrackVars->EventCount[current] == 0) selected = current;
  for (int t = 1; t <= 47 && selected < 0; ++t)
    if (NamedForAudioDrums(t) && !MidiWithEvents(t)) selected = t;
  for (int t = std::max(1, current); t <= 47 && selected < 0; ++t)
    if (Song.TrackVars->EventCount[t] == 0) selected = t;
  OutputTrackCombo->setCurrentIndex(std::max(0, selected - 1));
  // The range is kept in bars counted from 1 and shown with BarNumberOffset added: with an offset
  // of 2, bar 1 reads 3. CloseQueryOK takes the offset off again.
  DrumRunVars.DrumRangeFrom = TickToMeasure(FromValue);
  DrumRunVars.DrumRangeThru = std::min<int32_t>(2000, TickToMeasure(ThruValue));
  // In a song without events a range reaching bar 1000 or beyond is cut to end at bar 100.
  if (!SongHasEvents() && DrumRunVars.DrumRangeThru >= 1000) DrumRunVars.DrumRangeThru = 100;
  MemoID205->setText(QString::number(DrumRunVars.DrumRangeFrom + BarNumberOffset));
  MemoID211->setText(QString::number(DrumRunVars.DrumRangeThru + BarNumberOffset));
  // The stored wish for the whole song counts only if the song has events and more than one bar;
  // otherwise the range is preset.
  const bool whole = DrumRunVars.DrumWholeSong && SongHasEvents() && SongLastMeasure() > 1;
  WholeSongRadio->setChecked(whole);
  RangeOfBarsRadio->setChecked(!whole);
  // Called outright because toggled is emitted only when a button changes, so the state of the bar
  // boxes does not depend on it.
  RangeEnabled();
  RebuildDrumStyleList();
}

bool TVivobeatsForm::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::FocusIn && (watched == MemoID205 || watched == MemoID211)) {
    // After the click that brought the focus has placed the cursor.
    auto* memo = static_cast<QLineEdit*>(watched);
    // The box is also the timer's context object, so the call is dropped if the box is destroyed
    // first.
    QTimer::singleShot(0, memo, [memo] { memo->selectAll(); });
  }
  return TVXForm::eventFilter(watched, e);
}

int TVivobeatsForm::OutputTrack() const { return OutputTrackCombo->currentIndex() + 1; }

void TVivobeatsForm::RangeEnabled() {
  MemoID205->setEnabled(RangeOfBarsRadio->isChecked());
  MemoID211->setEnabled(RangeOfBarsRadio->isChecked());
}

void TVivobeatsForm::showEvent(QShowEvent* e) {
  TVXForm::showEvent(e);
  chords_ = ChordSheetWindow();
  if (!chords_) return;
  // The minimized state must be read before showNormal changes it, and the position after, when
  // the window stands at its normal place.
  chordsWereMinimized_ = chords_->isMinimized();
  if (chordsWereMinimized_) chords_->showNormal();
  oldChordsPos_ = chords_->pos();
  // Under this dialog, so that the part markers stay in sight.
  QWidget* parent = chords_->parentWidget();
  // A child window is moved in its parent's coordinates, so the dialog's corner on the screen is
  // converted first.
  QPoint below = parent ? parent->mapFromGlobal(frameGeometry().bottomLeft()) : frameGeometry().bottomLeft();
  // The window moves left if need be, never right for the dialog's sake: with the dialog's edge at
  // 300, a window at 500 goes to 300 and one at 100 stays. Neither coordinate goes below 0, so its
  // top left corner stays within reach.
  chords_->move(std::max(0, std::min(below.x(), chords_->x())), std::max(0, below.y()));
  chords_->raise();
}

// A window that was minimized stays open where showEvent put it; any other returns to its old
// position. Clearing the pointer makes a second call do nothing.
void TVivobeatsForm::PutChordsBack() {
  if (chords_ && !chordsWereMinimized_) chords_->move(oldChordsPos_);
  chords_ = nullptr;
}

void TVivobeatsForm::Button2Click() {
  SelectDrumsFolder(false);
  Edit1->setText(Q(GenOptText(O::DrumsFolder)));
  RebuildDrumStyleList();
  // A style belongs to its folder, so it has to be picked anew; if it is still empty at OK,
  // CloseQueryOK opens the chooser.
  SetGenOptText(O::VivobeatsStyle, "");
  Edit2->clear();
}

void TVivobeatsForm::Button3Click() {
  if (!IsDrumsFolderPath(GenOptText(O::DrumsFolder))) {
    ErrorBox(GenOptText(O::DrumsFolder) + " " + PS(2633));
    return;
  }
  if (DrumStyleVars.DrumStyleFolders.empty()) RebuildDrumStyleList();
  if (!BuildDrumStyleChoices()) return;
  // Finds the stored style so that the chooser opens on it. It stays -1 if the name is not in the
  // list, and with equal names the last one wins.
  VivobeatsFormVars.DrumStyleChosenIndex = -1;
  for (size_t i = 0; i < VivobeatsFormVars.DrumStyleDisplayList.size(); ++i)
    if (VivobeatsFormVars.DrumStyleDisplayList[i] == GenOptText(O::VivobeatsStyle)) VivobeatsFormVars.DrumStyleChosenIndex = int32_t(i);
  if (RunDrumStyleChooser(this) && VivobeatsFormVars.DrumStyleChosenIndex >= 0 &&
      VivobeatsFormVars.DrumStyleChosenIndex < int32_t(VivobeatsFormVars.DrumStyleDisplayList.size())) {
    // The index is still valid because the lists do not change while the chooser is open. The name
    // is stored, not the path.
    const std::string chosen = LastPart(VivobeatsFormVars.DrumStyleDisplayList[size_t(VivobeatsFormVars.DrumStyleChosenIndex)]);
    Edit2->setText(Q(chosen));
    SetGenOptText(O::VivobeatsStyle, chosen);
  }
  // The lists live only as long as the chooser needs them; the next click builds them again.
  VivobeatsFormVars.DrumStyleDisplayList.clear();
  VivobeatsFormVars.DrumStylePathList.clear();
}

void TVivobeatsForm::Button4Click() {
  if (!IsDrumsFolderPath(GenOptText(O::DrumsFolder))) {
    // The user gets one chance to choose a proper folder; if it still fails the test, nothing is
    // installed.
    Button2Click();
    if (!IsDrumsFolderPath(GenOptText(O::DrumsFolder))) {
      ErrorBox(PS(2635));
      return;
    }
  }
  if (AudioDrumHooks.InstallStyleAudio) AudioDrumHooks.InstallStyleAudio();
}

// Decides whether OK may close the dialog; false keeps it open. The tick boxes are stored before
// any check, so they are kept even when a later check refuses.
bool TVivobeatsForm::CloseQueryOK() {
  MainOptions.SetBool(MainOpt::DrumDeveloperMode, DeveloperModeCheckbox->isChecked());
  MainOptions.SetBool(MainOpt::DrumLeadInBars, LeadInCheckBox->isChecked());
  MainOptions.SetBool(MainOpt::DrumEnding, EndingCheckbox->isChecked());
  MainOptions.SetBool(MainOpt::StraightFeel, CheckBox1->isChecked());
  if (GenOptText(O::GeneratorFolder).empty() || GenOptText(O::DrumsFolder).empty()) {
    if (!SelectDrumsFolder(true)) {
      ErrorBox(PS(2636));
      return false;
    }
    Edit1->setText(Q(GenOptText(O::DrumsFolder)));
    // The folders just chosen outlive this run.
    WriteConfigFile();
  }
  if (GenOptText(O::VivobeatsStyle).empty()) {
    OKStringMessageBox(PS(2637));
    Button3Click();
    // The chooser may have been cancelled, so the option itself is tested again.
    if (GenOptText(O::VivobeatsStyle).empty()) return false;
  }
  DrumRunVars.DrumWholeSong = WholeSongRadio->isChecked();
  if (DrumRunVars.DrumWholeSong && !SongHasEvents() &&
      !YesNoMessageBox(PS(2638)))
    return false;
  auto number = [](QLineEdit* e, int32_t& out) {
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    // The limits are in shown numbers: with an offset of 0 they are 1 to 65535, with -1 they are 0
    // to 65534. Text that is no number is refused by the same test.
    if (!ok || v < BarNumberOffset + 1 || v > BarNumberOffset + 65535) {
      ErrorBox("\"" + e->text().toStdString() + "\" is not a valid number (" + std::to_string(BarNumberOffset + 1) +
               " to " + std::to_string(BarNumberOffset + 65535) + ")");
      e->setFocus();
      return false;
    }
    out = v - BarNumberOffset;
    return true;
  };
  int32_t from = 0, thru = 0;
  // The second box is not read once the first has failed, so the user sees one message and the
  // focus stays on the box it is about. Both are read even when the whole song is chosen.
  if (!number(MemoID205, from) || !number(MemoID211, thru)) return false;
  DrumRunVars.DrumRangeFrom = from;
  DrumRunVars.DrumRangeThru = thru;
  if (thru < from) {
    ErrorBox(PS(3708));
    return false;
  }
  // Both end bars count: 1 to 2000 is just allowed, 1 to 2001 is not.
  if (thru - from + 1 > 2000) {
    ErrorBox(PS(3709));
    return false;
  }
  const int track = OutputTrack();
  if (MidiWithEvents(track)) {
    ErrorBox(PS(3710));
    return false;
  }
  // A track named for the audio drums is taken to hold an earlier result and is accepted without
  // the question that other audio tracks get.
  const bool earlier = NamedForAudioDrums(track);
  if (Song.TrackVars->EventCount[track] > 0 && !earlier &&
      !OKCancelStringMessageBox(PS(3711)))
    return false;
  // Matters when only a range is made on a track whose audio goes on past the tick of its last
  // bar. Answering no does not stop the run; it turns the ending off in the stored setting, which
  // overrides the tick box saved above.
  if (!DrumRunVars.DrumWholeSong && MainOptions.GetBool(MainOpt::DrumEnding) && Song.TrackVars->EventCount[track] > 0 &&
      GetTrackAudioEndTick(track) > MeasureToTick(thru) &&
      !YesNoMessageBox(PS(3712)))
    MainOptions.SetBool(MainOpt::DrumEnding, false);
  return true;
}

void TVivobeatsForm::done(int r) {
  // Returning without the base call is what keeps the dialog open after a refused OK. The chord
  // window is put back only once the dialog really closes.
  if (r == QDialog::Accepted && !CloseQueryOK()) return;
  PutChordsBack();
  TVXForm::done(r);
}

// ---- the style chooser ----

namespace {
// The filter text outlives the chooser, so the next one opens with the same filter.
std::string g_chooserFilter;

}  // namespace

TDrumStyleChooser::TDrumStyleChooser(QWidget* owner) : TVXForm(owner) {
  setObjectName("DrumStyleChooser");
  setProperty("helpContext", 49388);
  setWindowTitle("Choose from the List");
  setFixedSize(420, 460);
  auto* label = new QLabel("Filter String", this);
  label->setObjectName("Label1");
  label->setGeometry(10, 10, 100, 20);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(110, 8, 300, 24);
  Edit1->setToolTip(Q(PSHint(6167)));
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setGeometry(10, 40, 400, 300);
  ListBox1->setToolTip(Q(PSHint(6168)));
  OK = new QPushButton("&OK", this);
  OK->setObjectName("OK");
  OK->setGeometry(220, 420, 90, 28);
  OK->setDefault(true);
  Cancel = new QPushButton("&Cancel", this);
  Cancel->setObjectName("Cancel");
  Cancel->setGeometry(320, 420, 90, 28);
  // Set before the signal is connected, so the list is filled once here and not a second time by
  // textChanged.
  Edit1->setText(Q(g_chooserFilter));
  ReFillList();
  connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& t) {
    g_chooserFilter = t.toStdString();
    ReFillList();
  });
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
    // Row changes made by filling the list are not the user's and must not replace the chosen
    // style.
    if (!setupComplete_) return;
    if (row < 0) row = ListBox1->count() - 1;
    if (row >= 0 && row < int(rowToIndex_.size())) VivobeatsFormVars.DrumStyleChosenIndex = rowToIndex_[size_t(row)];
  });
  connect(OK, &QPushButton::clicked, this, [this] {
    g_chooserFilter = Edit1->text().toStdString();
    const int row = ListBox1->currentRow();
    VivobeatsFormVars.DrumStyleChosenIndex = row >= 0 && row < int(rowToIndex_.size()) ? rowToIndex_[size_t(row)] : 0;
    accept();
  });
  connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  SetUpAudition();
  setupComplete_ = true;
}

// Shows the styles whose names hold all the filter words, plus the chosen style even if it does
// not match, so that filtering never loses the choice. Without words every style matches.
void TDrumStyleChooser::ReFillList() {
  // The old value is put back at the end instead of true, because the constructor calls this
  // before its setup is complete.
  const bool wasSetUp = setupComplete_;
  setupComplete_ = false;
  ListBox1->clear();
  rowToIndex_.clear();
  const std::vector<std::string> words = ParseFilterWords(Edit1->text().toStdString());
  int chosenRow = -1;
  for (size_t i = 0; i < VivobeatsFormVars.DrumStyleDisplayList.size() && rowToIndex_.size() < 10001; ++i) {
    // The name is in upper case here, so a filter word is found only if it comes in upper case
    // too.
    const std::string u = UpperCaseDBCS(VivobeatsFormVars.DrumStyleDisplayList[i]);
    const bool chosen = int32_t(i) == VivobeatsFormVars.DrumStyleChosenIndex;
    const bool match = std::all_of(words.begin(), words.end(), [&](const std::string& w) { return u.find(w) != std::string::npos; });
    if (!chosen && !match) continue;
    if (chosen) chosenRow = int(rowToIndex_.size());
    // Ties a row to its place in the full list: if styles 1 and 4 pass, the rows are {1, 4}, and
    // picking row 1 means style 4.
    rowToIndex_.push_back(int(i));
    ListBox1->addItem(Q(VivobeatsFormVars.DrumStyleDisplayList[i]));
  }
  if (chosenRow >= 0) ListBox1->setCurrentRow(chosenRow);
  setupComplete_ = wasSetUp;
}

void TDrumStyleChooser::keyPressEvent(QKeyEvent* e) {
  // Enter in the filter box does not close the dialog.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && Edit1->hasFocus()) {
    // Accepting the key here keeps it from the base class, where Enter would press the default
    // button.
    e->accept();
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    OK->click();
    return;
  }
  TVXForm::keyPressEvent(e);
}

// The choice is left in DrumStyleChosenIndex. Moving through the rows changes it even if the
// chooser is then cancelled, so it may be used only when this returns true.
bool RunDrumStyleChooser(QWidget* owner) {
  TDrumStyleChooser chooser(owner);
  return RunModal(&chooser) == QDialog::Accepted;
}

bool ShowVivobeatsDialog(int& track) {
  TVivobeatsForm form(QApplication::activeWindow());
  if (RunModal(&form) != QDialog::Accepted) return false;
  // Read while the form still exists; after a cancel the caller's track keeps its value.
  track = form.OutputTrack();
  return true;
}

}  // namespace vx
