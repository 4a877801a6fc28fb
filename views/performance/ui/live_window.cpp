/*
 * Turns buttons, QWERTY keys and MIDI notes into TLiveCommand values that all pass through Run.
 * Run calls a hook or sets a switch for simple commands and hands section, chorus, loop, back and
 * ahead commands to RunPlanned. That stores the edited bars where needed, takes the timing mode,
 * collects the song state in a TLiveContext and asks PlanLiveAction for a plan, which Execute
 * carries out through ConductorLoop, AssignConductorVars and the transport hooks. Hooks may be
 * unset and are tested before use. Settings live in MainOptions, sections and choruses with the
 * song.
 */
#include "views/performance/ui/live_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/shifted_digit_key.h"
#include "core/ui/modal_run.h"
#include "core/window_handles.h"
#include "engine/vxseq32.h"
#include "platform/messages.h"
#include "settings/main_options.h"
#include "settings/settings_hooks.h"
#include "settings/song_settings.h"
#include "song/conductor_loop.h"
#include "song/song_chords.h"

namespace vx {

TLiveWindow* TLiveWindow::Instance = nullptr;
TLiveWindowHooks TLiveWindow::Hooks;

namespace {

// The catalogue's text, or the program's own English where it has none.
std::string Msg(int id, const char* english) {
  return MessageIdHeld(static_cast<uint16_t>(id)) ? PS(id) : english;
}

// The order is the timing mode number, 0 to 5. The lists use it as their index and the radio
// buttons stand one higher, because radio 0 means Default.
const char* const kModeNames[] = {"NOW (and go to start)", "NOW (same relative time)", "Next Bar",
                                  "Next Part Marker",      "Next Chorus",              "Next Section"};

// Bars are stored without this offset and shown with it: with an offset of 4, stored bar 1 appears
// as 5. What is typed has the offset taken off again.
int32_t Offset() { return MainOptions.GetSmallInt(MainOpt::BarNumberOffset); }

// The remote-control partner program follows the timing modes: WM_USER+11
// the section list, +12 the back/ahead list, +13 the radio mode (Default 0,
// then the six modes 1..6).
void PostModeToPartner(uint32_t msg, int value) {
  // The handle is asked for at each post, so a partner that starts or ends later is noticed.
  const HWND partner = SettingsHooks.RemotePartnerWindow ? SettingsHooks.RemotePartnerWindow() : NullWindow;
  if (partner != NullWindow) PostMessage(partner, msg, static_cast<WPARAM>(value), 0);
}

bool Playing() { return Song.Switches && Song.Switches->SongPlaying.load(); }
int32_t NowTick() { return Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0; }
// The song lasts until the later of its MIDI and audio ends; the 0 keeps a negative end out.
int32_t SongEnd() { return Song.TimeVars ? std::max({Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick, 0}) : 0; }

// Gives the key code that LiveKeyCommand expects. Letters and digits become their ASCII codes, and
// grave and tilde count as one key because Shift changes the code Qt reports. What is not listed
// is tried as a shifted digit.
int LiveKeyOf(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  switch (qtKey) {
    case Qt::Key_F4: return kLiveKeyF4;
    case Qt::Key_Escape: return kLiveKeyEscape;
    case Qt::Key_F8: return kLiveKeyF8;
    case Qt::Key_F12: return kLiveKeyF12;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return kLiveKeyGrave;
    default: return ShiftedDigitOfKey(qtKey);
  }
}

}  // namespace

QPushButton* TLiveWindow::AddButton(QWidget* parent, const char* name, const QString& caption, TLiveCommand command) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  // Without focus, a clicked button leaves the keyboard where it was, so the next key press still
  // reaches the window as a command.
  b->setFocusPolicy(Qt::NoFocus);
  // Enter in a bar or name edit presses no button.
  b->setAutoDefault(false);
  connect(b, &QPushButton::clicked, this, [this, command] { Run(command); });
  return b;
}

TLiveWindow::TLiveWindow(QWidget* owner) : TVXForm(owner) {
  Instance = this;
  Notices = TSongNoticeSubscription([this](const TSongNotice& n) {
    if (n.Kind != kNoticeInputNote) return;
    // The high half of the status byte is the kind and the low half the channel: 0x93 gives 0x90,
    // a note on channel 4. Other kinds are passed on with velocity 0, as a release.
    const bool on = (n.A & 0xF0) == 0x90;
    MIDIKeyPressed(static_cast<uint8_t>(n.B), on ? static_cast<uint8_t>(n.C) : 0);
  });
  setObjectName("TLiveWindow");
  setModal(false);
  setWindowTitle(DesignedText(
      25438, "Conductor Window (Control during playback, using QWERTY keys, MIDI notes or buttons in this dialog)"));
  using A = TLiveAction;
  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  top->addLayout(row);

  // Sections: a button, a bar and a name each.
  auto* sections = new QGroupBox(tr("Go to Section"), this);
  sections->setObjectName("SectionGroup");
  auto* sg = new QGridLayout(sections);
  sg->addWidget(new QLabel(DesignedText(4179, "Bar #"), sections), 0, 1);
  sg->addWidget(new QLabel(DesignedText(4180, "Section Name"), sections), 0, 2);
  // The names follow the rows, not their own numbers, so the second row's button is Button6.
  // SetControlHints and other name lookups depend on the object names set in this constructor.
  static const char* const kSectionButtons[] = {"Button1",  "Button6",  "Button7",  "Button9",  "Button8",
                                                "Button10", "Button11", "Button12", "Button13", "Button14"};
  for (int i = 0; i < kConductorSections; ++i) {
    // The tenth row is labelled 0 like its digit key, (9 + 1) % 10, but its command still carries
    // section 10.
    sg->addWidget(AddButton(sections, kSectionButtons[i], QString::number((i + 1) % 10), {A::Section, i + 1}), i + 1, 0);
    BarEdits[i] = new QLineEdit(sections);
    BarEdits[i]->setObjectName(QString("Edit%1").arg(i + 1));
    BarEdits[i]->setMaximumWidth(60);
    NameEdits[i] = new QLineEdit(sections);
    NameEdits[i]->setObjectName(QString("Edit%1").arg(i + 11));
    NameEdits[i]->setMaxLength(60);
    sg->addWidget(BarEdits[i], i + 1, 1);
    sg->addWidget(NameEdits[i], i + 1, 2);
    // textEdited reports typing but not setText, so filling the boxes in DisplaySettings does not
    // mark the song as modified.
    for (QLineEdit* e : {BarEdits[i], NameEdits[i]})
      connect(e, &QLineEdit::textEdited, this, [] { Song.SongModified = true; });
  }
  // The sections and, below them, the MIDI keyboard group; the actions and
  // modes beside them: the window fits a 1280 x 800 screen.
  auto* left = new QVBoxLayout;
  row->addLayout(left);
  left->addWidget(sections);

  auto* actions = new QVBoxLayout;
  row->addLayout(actions);
  struct TButtonRow {
    const char* name;
    const char* caption;
    A action;
  };
  const auto group = [&](const char* name, const QString& title, std::initializer_list<TButtonRow> rows) {
    auto* box = new QGroupBox(title, this);
    box->setObjectName(name);
    auto* g = new QGridLayout(box);
    int n = 0;
    for (const TButtonRow& r : rows) {
      // Three buttons go in a row: the fifth, n = 4, lands in row 1, column 1.
      g->addWidget(AddButton(box, r.name, tr(r.caption), {r.action, 0}), n / 3, n % 3);
      ++n;
    }
    actions->addWidget(box);
  };
  group("LoopGroup", tr("Loop"), {{"LoopBar", "Bar (z)", A::LoopBar},
                     {"LoopPart", "Part (c)", A::LoopPart},
                     {"LoopChorus", "Chorus (a)", A::LoopChorus},
                     {"LoopSection", "Section (s)", A::LoopSection},
                     {"LoopScreen", "Screen (d)", A::LoopScreen},
                     {"Loop4Bars", "4 Bars (x)", A::Loop4Bars},
                     {"LoopPrev", "Prev (v)", A::LoopPrevious},
                     {"LoopBars", "# bars... (f)", A::LoopBars},
                     {"LoopOff", "OFF (b)", A::LoopOff}});
  group("BackGroup", tr("Go Back  (^= Ctrl key)"), {{"BackBar", "Bar (^z)", A::BackBar},
                                       {"BackChorus", "Chorus (^a)", A::BackChorus},
                                       {"BackSection", "Section (^s)", A::BackSection},
                                       {"BackScreen", "Screen (^d)", A::BackScreen},
                                       {"BackPart", "Part (^c)", A::BackPart},
                                       {"Back4Bars", "4 Bars (^x)", A::Back4Bars},
                                       {"BackBars", "# bars... (^f)", A::BackBars}});
  group("AheadGroup", tr("Go Ahead  (use SHIFT key)"), {{"AheadBar", "Bar (Z)", A::AheadBar},
                                          {"AheadChorus", "Chorus (A)", A::AheadChorus},
                                          {"AheadSection", "Section (S)", A::AheadSection},
                                          {"AheadScreen", "Screen (D)", A::AheadScreen},
                                          {"AheadPart", "Part (C)", A::AheadPart},
                                          {"Ahead4Bars", "4 Bars (X)", A::Ahead4Bars},
                                          {"AheadBars", "# bars... (F)", A::AheadBars}});

  auto* modes = new QGroupBox(tr("Mode (when to do the action for section or go back/ahead)"), this);
  modes->setObjectName("ModeGroup");
  auto* mg = new QGridLayout(modes);
  static const char* const kRadioCaptions[] = {"Default (Q)",          "NOW (and go to start) (W)", "NOW (go to same rel. pos. (E)",
                                               "Next BAR (R)",         "Next PART MARKER (T)",      "Next CHORUS (Y)",
                                               "Next SECTION (U)"};
  for (int i = 0; i < 7; ++i) {
    Radios[i] = new QRadioButton(tr(kRadioCaptions[i]), modes);
    Radios[i]->setObjectName(QString("Radio%1").arg(i));
    Radios[i]->setFocusPolicy(Qt::NoFocus);
    mg->addWidget(Radios[i], i / 2, i % 2);
  }
  // Checked before the toggled signals are connected, so nothing is posted yet; the partner gets
  // the starting modes at the end of the constructor.
  Radios[0]->setChecked(true);
  ComboBox1 = new QComboBox(modes);
  ComboBox2 = new QComboBox(modes);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox2->setObjectName("ComboBox2");
  for (int i = 0; i < 6; ++i)
    for (QComboBox* c : {ComboBox1, ComboBox2}) c->addItem(QString::fromStdString(Msg(25237 + i, kModeNames[i])));
  auto* sectionModeLabel = new QLabel(tr("Default Mode for section change"), modes);
  sectionModeLabel->setObjectName("SectionModeLabel");
  mg->addWidget(sectionModeLabel, 4, 0);
  mg->addWidget(ComboBox1, 4, 1);
  auto* backAheadModeLabel = new QLabel(tr("Default Mode for going back or ahead"), modes);
  backAheadModeLabel->setObjectName("BackAheadModeLabel");
  mg->addWidget(backAheadModeLabel, 5, 0);
  mg->addWidget(ComboBox2, 5, 1);
  actions->addWidget(modes);

  auto* midi = new QGroupBox(tr("MIDI keyboard control"), this);
  midi->setObjectName("MidiGroup");
  auto* midiGrid = new QGridLayout(midi);
  CheckBox3 = new QCheckBox(tr("Enable control by MIDI keyboard"), midi);
  CheckBox3->setObjectName("CheckBox3");
  CheckBox4 = new QCheckBox(tr("OK to change setting above by  A/Bb/B in octave"), midi);
  CheckBox4->setObjectName("CheckBox4");
  ComboBox3 = new QComboBox(midi);
  ComboBox3->setObjectName("ComboBox3");
  // The index is the octave shift plus 4, so -4 is index 0 and 5 is index 9. Loading and saving
  // both count on this.
  for (int i = -4; i <= 5; ++i) ComboBox3->addItem(QString::number(i));
  ComboBox4 = new QComboBox(midi);
  ComboBox4->setObjectName("ComboBox4");
  for (int i = 1; i <= 11; ++i) ComboBox4->addItem(QString::number(i));
  midiGrid->addWidget(CheckBox3, 0, 0, 1, 2);
  midiGrid->addWidget(CheckBox4, 1, 0);
  midiGrid->addWidget(ComboBox4, 1, 1);
  auto* octaveLabel = new QLabel(tr("Adjust Octave"), midi);
  octaveLabel->setObjectName("AdjustOctaveLabel");
  midiGrid->addWidget(octaveLabel, 2, 0);
  midiGrid->addWidget(ComboBox3, 2, 1);
  auto* midiNotes = new QPushButton(tr("Show MIDI notes..."), midi);
  midiNotes->setObjectName("ShowMidiNotesButton");
  midiNotes->setProperty("helpContext", 49410);
  midiGrid->addWidget(midiNotes, 3, 0, 1, 2);
  left->addWidget(midi);
  left->addStretch(1);

  auto* bottom = new QGridLayout;
  top->addLayout(bottom);
  static const char* const kChorusCaptions[] = {"First Chorus Begins at bar:", "Middle Chorus Begins at bar:",
                                                "Last Chorus Begins at bar:"};
  static const int kChorusCaptionIds[] = {4181, 4182, 4183};
  for (int i = 0; i < kConductorChoruses; ++i) {
    bottom->addWidget(AddButton(this, i == 0 ? "Button45" : i == 1 ? "Button46" : "Button47",
                                DesignedText(kChorusCaptionIds[i], kChorusCaptions[i]), {A::Chorus, i + 1}),
                      i, 0);
    ChorusEdits[i] = new QLineEdit(this);
    ChorusEdits[i]->setObjectName(QString("Edit%1").arg(i + 21));
    ChorusEdits[i]->setMaximumWidth(60);
    connect(ChorusEdits[i], &QLineEdit::textEdited, this, [] { Song.SongModified = true; });
    bottom->addWidget(ChorusEdits[i], i, 1);
  }
  CheckBox1 = new QCheckBox(tr("Enable Control by QWERTY keys"), this);
  CheckBox1->setObjectName("CheckBox1");
  bottom->addWidget(CheckBox1, 0, 2);
  auto* defaults = new QPushButton(tr("Defaults"), this);
  defaults->setObjectName("DefaultsButton");
  bottom->addWidget(defaults, 1, 2);
  bottom->addWidget(AddButton(this, "PlayButton", tr("Play (F4)"), {A::Play, 0}), 0, 3);
  bottom->addWidget(AddButton(this, "StopButton", tr("Stop (Esc)"), {A::Stop, 0}), 1, 3);
  auto* close = new QPushButton(tr("Close (^ ~)"), this);
  close->setObjectName("CloseButton");
  bottom->addWidget(close, 2, 3);
  auto* help = new QPushButton(tr("Help"), this);
  help->setObjectName("HelpButton");
  help->setProperty("helpContext", 49409);
  bottom->addWidget(help, 2, 2);
  // The window's help topics: no help file comes with the program.
  for (QPushButton* b : {help, midiNotes})
    connect(b, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
  // These are made without AddButton, so they need the same focus and Enter settings here.
  for (QPushButton* b : {defaults, close, help, midiNotes}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
  }

  SetControlHints();
  // Typing into a bar or name box must not reach the main window's single-key shortcuts.
  for (int i = 0; i < kConductorSections; ++i) {
    BarEdits[i]->installEventFilter(this);
    NameEdits[i]->installEventFilter(this);
  }
  for (int i = 0; i < kConductorChoruses; ++i) ChorusEdits[i]->installEventFilter(this);

  // The stored settings.
  OriginalEcho = Song.Switches && Song.Switches->ThruOn.load();
  // The controls are loaded before their signals are connected, so loading writes nothing back.
  // Clamping keeps a stored value outside the list from leaving it without a selection.
  CheckBox1->setChecked(MainOptions.GetBool(LiveOpt::QwertyControl));
  CheckBox3->setChecked(MainOptions.GetBool(LiveOpt::MidiControl));
  CheckBox4->setChecked(MainOptions.GetBool(LiveOpt::MidiToggleNotes));
  ComboBox1->setCurrentIndex(std::clamp<int>(MainOptions.GetByte(LiveOpt::SectionChangeMode), 0, 5));
  ComboBox2->setCurrentIndex(std::clamp<int>(MainOptions.GetByte(LiveOpt::BackAheadMode), 0, 5));
  ComboBox3->setCurrentIndex(std::clamp(MainOptions.GetShortInt(LiveOpt::MidiOctaveShift) + 4, 0, 9));
  ComboBox4->setCurrentIndex(std::clamp(MainOptions.GetByte(LiveOpt::MidiToggleOctave) - 1, 0, 10));
  // The toggled handlers are not connected yet, so the effects of the two stored switches are
  // applied by hand.
  if (CheckBox1->isChecked() && Hooks.QwertyShortcuts) Hooks.QwertyShortcuts(true);
  // Under MIDI control the keys serve as commands, so thru is turned off. OriginalEcho had to be
  // read before this.
  if (CheckBox3->isChecked() && Song.Switches) Song.Switches->ThruOn.store(false);
  DisplaySettings();

  connect(CheckBox1, &QCheckBox::toggled, this, [](bool on) {
    MainOptions.SetBool(LiveOpt::QwertyControl, on);
    if (Hooks.QwertyShortcuts) Hooks.QwertyShortcuts(on);
  });
  connect(CheckBox3, &QCheckBox::toggled, this, [this](bool on) { SetMidiControl(on); });
  connect(CheckBox4, &QCheckBox::toggled, this, [](bool on) { MainOptions.SetBool(LiveOpt::MidiToggleNotes, on); });
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
  for (int i = 0; i < 7; ++i)
    connect(Radios[i], &QRadioButton::toggled, this, [i](bool on) {
      // Changing the choice toggles two buttons; the one going off posts nothing.
      if (on) PostModeToPartner(kPartnerRadioMode, i);
    });
  connect(ComboBox3, &QComboBox::currentIndexChanged, this,
          [](int i) { MainOptions.SetShortInt(LiveOpt::MidiOctaveShift, static_cast<int8_t>(i - 4)); });
  connect(ComboBox4, &QComboBox::currentIndexChanged, this,
          [](int i) { MainOptions.SetByte(LiveOpt::MidiToggleOctave, static_cast<uint8_t>(i + 1)); });
  connect(defaults, &QPushButton::clicked, this, [this] {
    {
      // With the signals blocked, the explicit calls below run each handler exactly once, even if
      // a list already stood at 0 and would have sent no signal.
      const QSignalBlocker b1(ComboBox1), b2(ComboBox2);
      ComboBox1->setCurrentIndex(0);
      ComboBox2->setCurrentIndex(0);
    }
    Radios[0]->setChecked(true);
    ComboBox1Change();
    ComboBox2Change();
  });
  connect(close, &QPushButton::clicked, this, [this] { this->close(); });

  // Brings the partner up to date with the state the window opens in.
  PostModeToPartner(kPartnerSectionMode, ComboBox1->currentIndex());
  PostModeToPartner(kPartnerBackAheadMode, ComboBox2->currentIndex());
  PostModeToPartner(kPartnerRadioMode, RadioMode());
}

void TLiveWindow::SetControlHints() {
  static const std::pair<const char*, int> kHints[] = {
      {"SectionGroup", 25639},  {"LoopGroup", 25643},    {"LoopBar", 25644},         {"LoopPart", 25645},
      {"LoopChorus", 25646},    {"LoopSection", 25647},  {"LoopScreen", 25648},      {"Loop4Bars", 25649},
      {"LoopPrev", 25650},      {"LoopBars", 25651},     {"LoopOff", 25652},         {"CloseButton", 25654},
      {"ModeGroup", 25655},     {"SectionModeLabel", 25656}, {"BackAheadModeLabel", 25657},
      {"Radio1", 25658},       {"Radio3", 25659},          {"Radio4", 25660},
      {"Radio5", 25661},        {"Radio6", 25662},       {"Radio0", 25663},          {"Radio2", 25664},
      {"BackGroup", 25665},     {"BackBar", 25666},      {"BackChorus", 25667},      {"BackSection", 25668},
      {"BackScreen", 25669},    {"BackPart", 25670},     {"Back4Bars", 25671},       {"BackBars", 25672},
      {"AheadGroup", 25673},    {"AheadBar", 25674},     {"AheadChorus", 25675},     {"AheadSection", 25676},
      {"AheadScreen", 25677},   {"AheadPart", 25678},    {"Ahead4Bars", 25679},      {"AheadBars", 25680},
      {"StopButton", 25681},    {"CheckBox1", 25682},    {"DefaultsButton", 25683},  {"MidiGroup", 25684},
      {"AdjustOctaveLabel", 25685}, {"CheckBox3", 25686},      {"CheckBox4", 25687},
      {"ShowMidiNotesButton", 25688}, {"ComboBox4", 25689}, {"PlayButton", 25765},   {"Button45", 25690},
      {"Button46", 25690},      {"Button47", 25690},     {"Edit21", 25690},          {"Edit22", 25690},
      {"Edit23", 25690}};
  // Controls are found by object name and a missing one is skipped, so a renamed control loses its
  // hint without any error.
  for (const auto& [name, id] : kHints)
    if (QWidget* w = findChild<QWidget*>(QString::fromLatin1(name))) CatalogueHint(w, id);
  if (!LanguageDLL) return;
  // Translated, each tagged control takes the caption numbered 200 below its
  // hint (Play its own); the octave list and the chorus row keep theirs.
  for (const auto& [name, id] : kHints) {
    if (id == 25689 || id == 25690) continue;
    // For example hint 25644 takes caption 25444, while Play's hint 25765 takes 25763.
    const int caption = id == 25765 ? 25763 : id - 200;
    QWidget* w = findChild<QWidget*>(QString::fromLatin1(name));
    // A cast of a null pointer gives null, so a control that was not found falls through the three
    // branches. The present text is the fallback, and its temporary bytes live until the call
    // returns.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(DesignedText(caption, b->text().toUtf8().constData()));
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(DesignedText(caption, l->text().toUtf8().constData()));
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(DesignedText(caption, g->title().toUtf8().constData()));
  }
  if (auto* help = findChild<QPushButton*>(QStringLiteral("HelpButton"))) help->setText(QString::fromStdString(PS(272)));
}

void TLiveWindow::ComboBox1Change() {
  // An empty selection is -1, which would become 255 as a byte; it is stored as mode 0 instead.
  const int i = std::max(ComboBox1->currentIndex(), 0);
  MainOptions.SetByte(LiveOpt::SectionChangeMode, static_cast<uint8_t>(i));
  PostModeToPartner(kPartnerSectionMode, i);
}

void TLiveWindow::ComboBox2Change() {
  const int i = std::max(ComboBox2->currentIndex(), 0);
  MainOptions.SetByte(LiveOpt::BackAheadMode, static_cast<uint8_t>(i));
  PostModeToPartner(kPartnerBackAheadMode, i);
}

int TLiveWindow::RadioMode() const {
  for (int i = 0; i < 7; ++i)
    if (Radios[i]->isChecked()) return i;
  return 0;
}

TLiveWindow::~TLiveWindow() {
  // Leaves the pointer alone if another window has taken over Instance.
  if (Instance == this) Instance = nullptr;
}

void TLiveWindow::showEvent(QShowEvent* e) {
  TVXForm::showEvent(e);
  MainOptions.SetBool(LiveOpt::ConductorShown, true);
  // Focus on the window itself, not on the first edit, lets keys work as commands straight away.
  setFocus();
}

void TLiveWindow::StoreSettings() {
  // The results are not used: a bar that cannot be read does not keep the window open.
  ValidateSections();
  ValidateChoruses();
  MainOptions.SetByte(LiveOpt::SectionChangeMode, static_cast<uint8_t>(std::max(ComboBox1->currentIndex(), 0)));
  MainOptions.SetByte(LiveOpt::BackAheadMode, static_cast<uint8_t>(std::max(ComboBox2->currentIndex(), 0)));
  MainOptions.SetBool(LiveOpt::QwertyControl, CheckBox1->isChecked());
  // Gives thru back the state it had before the window was created.
  if (Song.Switches) Song.Switches->ThruOn.store(OriginalEcho);
}

void TLiveWindow::closeEvent(QCloseEvent* e) {
  StoreSettings();
  MainOptions.SetBool(LiveOpt::ConductorShown, false);
  if (Hooks.Closing) Hooks.Closing(this);
  e->accept();
  hide();
}

// Goes through closeEvent so that the settings are stored and the Closing hook runs; the plain
// dialog reject would just hide the window.
void TLiveWindow::reject() { close(); }

void TLiveWindow::TellMainWindowKeys(bool typing) {
  if (MainWindowHandle == NullWindow) return;
  // A window handle as parameter tells the main window who takes the keys, 0 that they are given
  // back.
  SendMessage(MainWindowHandle, WM_USER + 110, typing ? static_cast<WPARAM>(reinterpret_cast<uintptr_t>(this)) : 0, 0);
  // Given back, the keys that QWERTY control takes stay with the conductor.
  if (!typing && CheckBox1->isChecked() && Hooks.QwertyShortcuts) Hooks.QwertyShortcuts(true);
}

bool TLiveWindow::eventFilter(QObject* watched, QEvent* e) {
  // Entering a box (also by the click that activates the window) takes the
  // keys; leaving it gives them back and runs the QWERTY switch again.
  if (e->type() == QEvent::FocusIn) TellMainWindowKeys(true);
  else if (e->type() == QEvent::FocusOut) TellMainWindowKeys(false);
  return TVXForm::eventFilter(watched, e);
}

void TLiveWindow::changeEvent(QEvent* e) {
  TVXForm::changeEvent(e);
  // Covers the whole window losing activation, whichever control had the focus. The base class has
  // already handled the change.
  if (e->type() == QEvent::ActivationChange && !isActiveWindow()) TellMainWindowKeys(false);
}

void TLiveWindow::DisplaySettings() {
  const auto s = LoadConductorSections();
  const auto c = LoadConductorChoruses();
  for (int i = 0; i < kConductorSections; ++i) {
    // sectionBars_ and chorusBars_ are the copies that Context hands to the planner, so they are
    // refreshed together with the boxes.
    sectionBars_[i] = s[i].Bar;
    // A bar of 0 or less means not set and shows an empty box.
    BarEdits[i]->setText(s[i].Bar > 0 ? QString::number(s[i].Bar + Offset()) : QString());
    NameEdits[i]->setText(QString::fromStdString(s[i].Name));
  }
  for (int i = 0; i < kConductorChoruses; ++i) {
    chorusBars_[i] = c[i];
    ChorusEdits[i]->setText(c[i] > 0 ? QString::number(c[i] + Offset()) : QString());
  }
}

// Starts from the stored sections and replaces them row by row. If row 3 cannot be read, rows 1
// and 2 take their new bars, row 3 and those after it keep the stored ones, and no names are
// taken. The result is stored either way, and false tells the caller not to go on.
bool TLiveWindow::ValidateSections() {
  auto s = LoadConductorSections();
  bool ok = true;
  for (int i = 0; i < kConductorSections; ++i) {
    const QString text = BarEdits[i]->text().trimmed();
    if (text.isEmpty()) {
      // Emptying the bar clears the section's place, but its name is still kept.
      s[i].Bar = 0;
      continue;
    }
    int32_t error = 0;
    // The limit is on the shown number, so the stored bar is at most 65535. With an offset of 2, a
    // typed 10 is stored as 8.
    const int32_t v = GetEditInt(BarEdits[i], 1, 65535 + Offset(), error, 0);
    if (error != 0) {
      ok = false;
      break;
    }
    s[i].Bar = v - Offset();
  }
  if (ok)
    for (int i = 0; i < kConductorSections; ++i) s[i].Name = NameEdits[i]->text().left(60).toStdString();
  StoreConductorSections(s);
  // The planner reads these copies and not the edits, so they must match what was just stored.
  for (int i = 0; i < kConductorSections; ++i) sectionBars_[i] = s[i].Bar;
  return ok;
}

// Works like ValidateSections, without names: an unreadable bar stops the loop, and that chorus
// and the later ones keep their stored bars.
bool TLiveWindow::ValidateChoruses() {
  auto c = LoadConductorChoruses();
  bool ok = true;
  for (int i = 0; i < kConductorChoruses; ++i) {
    const QString text = ChorusEdits[i]->text().trimmed();
    if (text.isEmpty()) {
      c[i] = 0;
      continue;
    }
    int32_t error = 0;
    const int32_t v = GetEditInt(ChorusEdits[i], 1, 65535 + Offset(), error, 0);
    if (error != 0) {
      ok = false;
      break;
    }
    c[i] = v - Offset();
  }
  StoreConductorChoruses(c);
  chorusBars_ = c;
  return ok;
}

// A radio button other than Default overrides the list: radio 3 gives mode 2, Next Bar. Otherwise
// the section or the back/ahead list decides. The radio buttons are left as they are.
int TLiveWindow::ChangeModeNoRadioChange(bool section) const {
  for (int i = 1; i < 7; ++i)
    if (Radios[i]->isChecked()) return i - 1;
  return std::clamp((section ? ComboBox1 : ComboBox2)->currentIndex(), 0, 5);
}

// A radio choice counts for one action. The mode has to be read before Default is checked, which
// clears it.
int TLiveWindow::ChangeMode(bool section) {
  const int mode = ChangeModeNoRadioChange(section);
  Radios[0]->setChecked(true);
  return mode;
}

// Collects what the planner needs at this moment. The section and chorus pointers refer to this
// window's own arrays, so the context must not outlive the window, and edited bars must be
// validated first to be seen.
TLiveContext TLiveWindow::Context(int mode) {
  TLiveContext c;
  c.Song.Sections = sectionBars_.data();
  c.Song.Choruses = chorusBars_.data();
  c.Song.PartMarkers = PartMarkers;
  c.Song.PartMarkerCount = kPartMarkerCount;
  c.Song.LastPartMarkerBar = LastPartMarkerBar;
  c.Song.EndTick = SongEnd();
  c.Tick = NowTick();
  c.Playing = Playing();
  c.Mode = mode;
  c.LatencyMs = Hooks.LatencyMs ? Hooks.LatencyMs() : 0;
  c.MsAt = [](int32_t tick) { return static_cast<int64_t>(std::llround(MsAtTick(tick))); };
  c.PreviousLoopStart = ConductorLoop.PreviousLoopStart.load();
  c.PreviousLoopEnd = ConductorLoop.PreviousLoopEnd.load();
  // The hook fills in the screen's start and lengths through its arguments; without it they keep
  // their defaults.
  if (Hooks.NotationScreen) c.NotationOpen = Hooks.NotationScreen(c.ScreenStart, c.ScreenTicks, c.PriorScreenTicks);
  return c;
}

// The count changes on OK alone. Callers pass a field of ConductorLoop, so the last answer is
// offered the next time. A count of 0 is offered as 1, one of 300 as 250.
bool TLiveWindow::AskCount(int32_t& count, const char* caption, int message) {
  QInputDialog dlg(this);
  dlg.setObjectName("ConductorBarCount");
  dlg.setInputMode(QInputDialog::IntInput);
  dlg.setLabelText(QString::fromStdString(Msg(message, caption)));
  dlg.setIntRange(1, 250);
  dlg.setIntValue(std::clamp(count, 1, 250));
  if (RunModal(&dlg) != QDialog::Accepted) return false;
  count = dlg.intValue();
  return true;
}

void TLiveWindow::Execute(const TLivePlan& p) {
  // Shown even when the plan does not act, so a refused command can still tell the user why.
  if (p.Message) ShowFlashMessage(p.MessageMs, PS(p.Message));
  if (!p.Act) return;
  TConductorLoop& loop = ConductorLoop;
  // The bounds -1 mean no loop. A plan that neither restarts nor assigns leaves it at that, so
  // clearing must come before the branches below.
  if (p.ClearFirst) {
    loop.Repeat = false;
    loop.LoopEnd = -1;
    loop.LoopStart = -1;
    AssignConductorVars(-1, -1, -1, false, false);
  }
  if (p.Delayed && !loop.LatencyWarningShown) {
    // The flag lives in the shared loop state, so further delayed plans give no second warning
    // while it is set.
    loop.LatencyWarningShown = true;
    ShowFlashMessage(12000, PS(4188));
  }
  if (p.Restart) {
    loop.LoopStart = p.LoopStart;
    // The order matters: a playing song is stopped, then the position is set, then play begins
    // from there. The return means that a plan with Restart ignores its Assign part.
    if (Playing() && Hooks.Stop) Hooks.Stop();
    if (Hooks.SetPosition) Hooks.SetPosition(p.Position);
    if (Hooks.Play) Hooks.Play();
    return;
  }
  if (!p.Assign) return;
  // Read once, so the loop, the remembered loop and AssignConductorVars receive the same start.
  const int32_t start = p.KeepLoopStart ? loop.LoopStart.load() : p.LoopStart;
  loop.LoopStart = start;
  loop.LoopEnd = p.LoopEnd;
  loop.Repeat = p.Repeat;
  loop.UsePrevious = p.UseNext;
  // This pair comes back through Context, which is how a later plan knows the previous loop.
  if (p.SetsPrevious) {
    loop.PreviousLoopStart = start;
    loop.PreviousLoopEnd = p.LoopEnd;
  }
  AssignConductorVars(start, p.LoopEnd, p.NextEnd, p.Repeat, p.UseNext);
}

void TLiveWindow::RunPlanned(TLiveAction action, int arg, bool section) {
  using A = TLiveAction;
  // Actions by section or chorus read (and sort) the entries first.
  if (action == A::Section || action == A::LoopSection || action == A::BackSection || action == A::AheadSection) {
    // Stopping here, before the radio buttons are touched, keeps the chosen timing mode for
    // another try.
    if (!ValidateSections()) return;
    // A section button names its row, so sorting first could send button 3 to a different section.
    // The other actions look for neighbouring sections and get them in order.
    if (action != A::Section) {
      StoreConductorSections(SortSections(LoadConductorSections()));
      // Refills the boxes and sectionBars_ from the sorted list, which Context reads below.
      DisplaySettings();
    }
  }
  if (action == A::Chorus || action == A::LoopChorus || action == A::BackChorus || action == A::AheadChorus)
    if (!ValidateChoruses()) return;
  // Reads the mode without using it up, so cancelling a count question leaves the radio choice in
  // place.
  const int mode = ChangeModeNoRadioChange(section);
  // Taken before any count question, so the plan starts from the song position at the command and
  // not from when the question was answered.
  TLiveContext c = Context(mode);
  TConductorLoop& loop = ConductorLoop;
  if (action == A::LoopBars && !AskCount(loop.BarsLoopCount, "# of Bars to Loop", 4195)) return;
  if (action == A::BackBars && !AskCount(loop.BarsBackCount, "# of Bars to go back", 4196)) return;
  if (action == A::AheadBars && !AskCount(loop.BarsAheadCount, "# of Bars to go forward", 4197)) return;
  // Actions without a question get the ahead count here, as the last case of the choice.
  c.Count = action == A::LoopBars ? loop.BarsLoopCount : action == A::BackBars ? loop.BarsBackCount : loop.BarsAheadCount;
  // The comparison relies on the order of the enum: whatever stands between BackBar and AheadBars
  // counts as timed. Loop actions are outside it and do not use up the radio choice.
  const bool timed = action == A::Section || action == A::Chorus || (action >= A::BackBar && action <= A::AheadBars);
  if (timed) ChangeMode(section);
  Execute(PlanLiveAction(action, arg, c));
}

void TLiveWindow::SetMidiControl(bool on) {
  MainOptions.SetBool(LiveOpt::MidiControl, on);
  // Turning control off restores the thru state from before the window, not simply on.
  if (Song.Switches) Song.Switches->ThruOn.store(on ? false : OriginalEcho);
  // The check box and the commands both come here. The test and the blocked signals keep setting
  // the box from calling this method a second time.
  if (CheckBox3->isChecked() != on) {
    const QSignalBlocker block(CheckBox3);
    CheckBox3->setChecked(on);
  }
}

// Takes a command from any source. The last argument of RunPlanned selects the default mode list:
// true for the section list, false for the back/ahead list.
void TLiveWindow::Run(const TLiveCommand& command) {
  using A = TLiveAction;
  const int arg = command.Arg;
  switch (command.Action) {
    case A::None: return;
    case A::Section:
    case A::Chorus: RunPlanned(command.Action, arg, true); return;
    // 0 is Default and 1 to 6 are the timing modes; other numbers are pulled into that range.
    case A::RadioMode: Radios[std::clamp(arg, 0, 6)]->setChecked(true); return;
    case A::Play: if (Hooks.Play) Hooks.Play(); return;
    case A::Stop: if (Hooks.Stop) Hooks.Stop(); return;
    case A::Panic: if (Hooks.Panic) Hooks.Panic(); return;
    case A::StopRewindPlay:
      if (Hooks.Stop) Hooks.Stop();
      if (Hooks.Rewind) Hooks.Rewind();
      if (Hooks.Play) Hooks.Play();
      return;
    case A::PreviousSong:
    case A::NextSong: if (Hooks.JukeboxSong) Hooks.JukeboxSong(command.Action == A::NextSong); return;
    case A::NotationWindow: if (Hooks.NotationWindow) Hooks.NotationWindow(); return;
    case A::LeadSheetWindow: if (Hooks.LeadSheetWindow) Hooks.LeadSheetWindow(); return;
    case A::ToggleWindow:
      // The stored flag decides, not the window's visibility; showEvent and closeEvent keep it up
      // to date. Closing also stores the settings.
      if (MainOptions.GetBool(LiveOpt::ConductorShown)) close();
      else show();
      return;
    case A::PlayAtSpeed: if (Hooks.PlayAtSpeed) Hooks.PlayAtSpeed(arg); return;
    case A::TempoStep:
      // The tempo is rounded before the step: 120.4 with a step of 1 becomes 121. The limits turn
      // 498 with a step of 5 into 500.
      if (Song.TempoVars && Hooks.SetTempo) Hooks.SetTempo(std::clamp(std::round(Song.TempoVars->BPM) + arg, 30.0, 500.0));
      return;
    case A::TapTempo: if (Hooks.TapTempo) Hooks.TapTempo(arg != 0); return;
    case A::MasterVolumeStep: if (Hooks.MasterVolumeStep) Hooks.MasterVolumeStep(arg); return;
    case A::ToggleAllMutes: if (Hooks.ToggleAllMutes) Hooks.ToggleAllMutes(); return;
    case A::ToggleAccompPart: if (Hooks.ToggleAccompPart) Hooks.ToggleAccompPart(arg); return;
    case A::ToggleThru: if (Song.Switches) Song.Switches->ThruOn.store(!Song.Switches->ThruOn.load()); return;
    case A::ChorusEndRestart: if (Hooks.ChorusEndRestart) Hooks.ChorusEndRestart(); return;
    case A::LastChorusLoop:
    case A::MiddleChorusLoop: {
      const int n = command.Action == A::LastChorusLoop ? 3 : 2;
      // Jumps to the chorus first, then loops. This call also reads the edited bars into
      // chorusBars_, so the bar must be fetched after it.
      RunPlanned(A::Chorus, n, true);
      const int32_t bar = chorusBars_[n - 1];
      // Bar 0 means the chorus is not set, and one beyond the last bar cannot be looped; then just
      // the jump is attempted.
      if (bar > 0 && bar <= TickToMeasure(SongEnd())) RunPlanned(A::LoopChorus, 0, false);
      return;
    }
    case A::MiddleToEndLoop: {
      RunPlanned(A::Chorus, 3, true);
      // Both chorus bars have to lie within the song, as the loop is built from them directly.
      const int32_t middle = chorusBars_[1], last = chorusBars_[2], L = TickToMeasure(SongEnd());
      if (middle > 0 && last > 0 && middle <= L && last <= L) {
        // This plan is made here without PlanLiveAction: it repeats from the start of the middle
        // chorus to the song's end and is remembered as the previous loop. The other fields keep
        // their defaults.
        TLivePlan p;
        p.Act = p.Assign = p.Repeat = p.SetsPrevious = true;
        p.LoopStart = BarStart(middle);
        p.LoopEnd = SongEnd();
        Execute(p);
      }
      return;
    }
    case A::MidiControlOff: SetMidiControl(false); return;
    case A::MidiControlOnLatch:
      // The latch decides what MidiControlByLatch does next: set, it turns control off; released,
      // it turns control on.
      ConductorLoop.MidiToggleLatch = true;
      SetMidiControl(true);
      return;
    case A::MidiControlByLatch: SetMidiControl(!ConductorLoop.MidiToggleLatch); return;
    case A::ReleaseLatch: ConductorLoop.MidiToggleLatch = false; return;
    // The loop, back and ahead commands arrive here, as would a new action without a case of its
    // own.
    default: RunPlanned(command.Action, arg, false); return;
  }
}

void TLiveWindow::FormKeyDown(int qtKey, Qt::KeyboardModifiers mods) {
  // Typing in an edit of the active window is text, not a command. Both tests are needed: an edit
  // focused elsewhere does not block keys that are passed on to this window.
  if (qobject_cast<QLineEdit*>(QApplication::focusWidget()) && isActiveWindow()) return;
  TLiveKeyState s;
  s.Ctrl = mods & Qt::ControlModifier;
  s.Shift = mods & Qt::ShiftModifier;
  s.Alt = mods & Qt::AltModifier;
  s.Qwerty = CheckBox1->isChecked();
  s.Playing = Playing();
  Run(LiveKeyCommand(LiveKeyOf(qtKey), s));
}

// Receives presses and releases, the latter with velocity 0, and lets LiveMidiCommand decide. The
// options are read anew for each note, so changed settings apply at once.
void TLiveWindow::MIDIKeyPressed(int key, int vel) {
  TLiveMidiState s;
  s.MidiControl = MainOptions.GetBool(LiveOpt::MidiControl);
  s.ToggleNotes = MainOptions.GetBool(LiveOpt::MidiToggleNotes);
  // The same range as the list offers, 1 to 11, in case the stored byte lies outside it.
  s.ToggleOctave = std::clamp<int>(MainOptions.GetByte(LiveOpt::MidiToggleOctave), 1, 11);
  s.OctaveShift = MainOptions.GetShortInt(LiveOpt::MidiOctaveShift);
  const TLiveCommand c = LiveMidiCommand(key, vel, s);
  Run(c);
  // Mute and part changes alter what the track windows show, so they are redrawn. The test relies
  // on the enum order from ToggleAllMutes to ToggleAccompPart.
  if (c.Action >= TLiveAction::ToggleAllMutes && c.Action <= TLiveAction::ToggleAccompPart && Hooks.RedrawTrackWindows)
    Hooks.RedrawTrackWindows();
}

void TLiveWindow::keyPressEvent(QKeyEvent* e) {
  // Keys that an edit leaves unhandled go to the base class and are not run as commands.
  if (qobject_cast<QLineEdit*>(focusWidget())) {
    if (e->key() == Qt::Key_Escape) return;  // Escape in an edit does nothing
    TVXForm::keyPressEvent(e);
    return;
  }
  // While playing, Escape goes on to FormKeyDown as a command key. From here on the base class is
  // not called, so the dialog's own Escape handling cannot close the window.
  if (e->key() == Qt::Key_Escape && !Playing()) return;  // not a close while stopped
  FormKeyDown(e->key(), e->modifiers());
}

}  // namespace vx
