/*
 * Builds and runs two modal forms for notation settings: one for the notation window itself, and a
 * second one, opened from it, for inserted notes, chord timing and line thickness. Constructors
 * fill the controls from shared settings such as NotationSet, MainOptions and a few globals. OK
 * ends in an overridden done(), which checks the typed numbers and refuses to close on most bad
 * ones, then stores the values and calls the settings writer if one is hooked up. The window form
 * also works on its StaffWinObj2: it measures the current screen before filling its controls, and
 * on OK recalculates, repaints and may edit a marker in the track. Some choices, such as note
 * colors and text fonts, are stored the moment they are picked.
 */
#include "notation/engine/ui/staff_options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "core/window_handles.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/staff_object.h"
#include "notation/engine/print_settings.h"
#include "song/lead_sheet_options.h"
#include "notation/engine/ui/beat_resolution_dialog.h"
#include "notation/engine/ui/music_glyphs.h"
#include "notation/engine/ui/staff_drawing.h"
#include "notation/engine/ui/transpose_menu.h"
#include "settings/main_options.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_notice.h"
#include "song/tempo_map.h"

namespace vx {

// Set to 1 when Accept first shows the message about choosing beats instead of bars. It lives
// outside the dialog, so a later dialog does not show the message again while it stays set.
uint8_t BeatsPerScreenWarned = 0;

namespace {

// nearbyint follows the current rounding mode; in the default mode halves go to the even
// neighbour, so 2.5 gives 2 and 3.5 gives 4.
int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }
// Counts as stopped when the song has no Switches record, so callers need no null check of their
// own.
bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }

QString Q(const char* s) { return QString::fromUtf8(s); }

// A tag of 0 means the field gets no tag and is known by its object name alone. The range is not
// enforced while typing; it is checked by GetEditInt when the form is accepted.
QLineEdit* NumberField(QWidget* parent, const char* name, int tag, int32_t value) {
  auto* e = new QLineEdit(QString::number(value), parent);
  e->setObjectName(name);
  if (tag) SetTag(e, tag);
  e->setMaximumWidth(70);
  return e;
}

QCheckBox* Box(QWidget* parent, const char* name, const char* caption, int tag, bool on) {
  auto* c = new QCheckBox(Q(caption), parent);
  c->setObjectName(name);
  if (tag) SetTag(c, tag);
  c->setChecked(on);
  return c;
}

// Labels without a buddy show their caption without the accelerator mark.
void StripMarks(QWidget* form) {
  // Has to run after buddies are set and captions translated, because either step decides which
  // marks remain. A label with a buddy keeps its '&', since Qt turns that into a shortcut to the
  // buddy field.
  for (QLabel* l : form->findChildren<QLabel*>())
    if (!l->buddy()) l->setText(l->text().remove(QLatin1Char('&')));
}

// OK and Cancel go through QDialog::accept and reject, which both end in the virtual done(), so
// the checks in the forms' done() overrides run on OK. Tags are 1, 2 and 3 in the order of names.
// Help only shows a notice and leaves the form open.
void AddButtons(QDialog* d, QBoxLayout* layout) {
  auto* row = new QHBoxLayout;
  const char* names[3] = {"OK", "Cancel", "Help"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new QPushButton(Q(names[i]), d);
    b->setObjectName(names[i]);
    SetTag(b, i + 1);
    if (i == 0) {
      b->setDefault(true);
      QObject::connect(b, &QPushButton::clicked, d, &QDialog::accept);
    } else if (i == 1) {
      QObject::connect(b, &QPushButton::clicked, d, &QDialog::reject);
    } else {
      QObject::connect(b, &QPushButton::clicked, d, [d] { ShowNoHelp(d); });
    }
    row->addWidget(b);
  }
  row->addStretch(1);
  layout->addLayout(row);
  // Comes after the loop because the translation needs the three buttons to exist already.
  if (TranslateStandardButtons) TranslateOKCancelHelp(d);
}

// ------------------------------------------------------------ Other Notation Options

class TOtherStaffOpt : public TVXForm {
 public:
  // Fills the fields from the current settings. Widgets with a translatable caption are collected
  // in captioned along the way, and their texts are replaced in one pass near the end. The
  // stripping of marks comes last so that it also reaches the translated texts.
  explicit TOtherStaffOpt(QWidget* owner) : TVXForm(owner) {
    setObjectName("OtherStaffOpt");
    setWindowTitle(QString::fromStdString(PS(1449)));
    auto* v = new QVBoxLayout(this);
    auto* inserted = new QGroupBox(Q("Inserted Note Defaults"), this);
    // Captions the language module may replace, with their message numbers.
    std::vector<std::pair<QWidget*, int>> captioned{{inserted, 431}};
    // Creates a label and records its message number in the same step, so a new field added
    // through this helper is translated without further work.
    auto label = [&](const char* caption, QWidget* parent, int id) {
      auto* l = new QLabel(Q(caption), parent);
      captioned.emplace_back(l, id);
      return l;
    };
    auto* g1 = new QGridLayout(inserted);
    dur_ = NumberField(inserted, "EditID106", 106, NotationSet.DurPercentage);
    channel_ = NumberField(inserted, "EditID107", 107, NotationSet.NotationInsertChannel);
    velocity_ = NumberField(inserted, "EditID108", 108, NotationSet.NotationInsertVelocity);
    play_ = Box(inserted, "PlayInsertedNotesStat", "&Play Inserted Notes", 112, NotationSet.PlayInsertedNotes != 0);
    g1->addWidget(label("Du&ration % :", inserted, 432), 0, 0);
    g1->addWidget(dur_, 0, 1);
    g1->addWidget(label("&Channel:", inserted, 433), 1, 0);
    g1->addWidget(channel_, 1, 1);
    g1->addWidget(label("&Velocity:", inserted, 434), 2, 0);
    g1->addWidget(velocity_, 2, 1);
    g1->addWidget(play_, 3, 0, 1, 2);
    existing_ = Box(inserted, "ExistingChannelCheckBox", "&Use Existing Channel", 0, UseExistingChannel != 0);
    g1->addWidget(existing_, 4, 0, 1, 2);
    v->addWidget(inserted);
    auto* advanced = new QGroupBox(Q("Advanced Notation Settings"), this);
    captioned.insert(captioned.end(), {{play_, 442}, {existing_, 1493}, {advanced, 1444}});
    auto* g2 = new QGridLayout(advanced);
    noteSep_ = NumberField(advanced, "EditID113", 113, ChordNoteSeparationMS);
    totalSep_ = NumberField(advanced, "EditID114", 114, ChordTotalSeparationMS);
    glitchDur_ = NumberField(advanced, "EditID115", 115, NotationSet.GlitchDurationMS);
    glitchVel_ = NumberField(advanced, "EditID116", 116, NotationSet.GlitchVelocity);
    g2->addWidget(label("Chord &Note Separation in MS:", advanced, 1445), 0, 0);
    g2->addWidget(noteSep_, 0, 1);
    g2->addWidget(label("Chord &Total Separation in MS:", advanced, 1446), 1, 0);
    g2->addWidget(totalSep_, 1, 1);
    g2->addWidget(label("&Glitch Duration in MS:", advanced, 1447), 2, 0);
    g2->addWidget(glitchDur_, 2, 1);
    g2->addWidget(label("Glitch &Velocity:", advanced, 1448), 3, 0);
    g2->addWidget(glitchVel_, 3, 1);
    // What 50 ms is at the song's first tempo.
    const double tempo = SongStartTempo();
    // Falls back to 120 ticks per quarter note when the song has no tempo record or its PPQ is not
    // positive, so the conversion below never gets a zero or negative resolution.
    const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
    auto* note = new QLabel(QString::fromStdString(
                                PS(1453) + std::to_string(Round(tempo)) + PS(1454) + std::to_string(ppq) + PS(1455) +
                                std::to_string(MsToTicksAt(50, ppq, tempo)) + PS(1456)),
                            advanced);
    note->setObjectName("Label1");
    SetTag(note, -17);
    note->setWordWrap(true);
    g2->addWidget(note, 4, 0, 1, 2);
    v->addWidget(advanced);
    auto* lines = new QGroupBox(Q("Line Thickness Settings"), this);
    captioned.emplace_back(lines, 2418);
    auto* g3 = new QGridLayout(lines);
    const char* names[4] = {"BarLinePercentEdit", "StaveLinePercentEdit", "TiePercentEdit", "SlurPercentEdit"};
    const char* captions[4] = {"&Bar Line %", "&Stave Line %", "&Tie %", "S&lur %"};
    // The row number ties four lists together: names, captions, kPercentOffsets and the messages
    // from 2419 on. Row 2, for example, is the tie: TiePercentEdit, MainOpt::TiePercent and
    // message 2421. Reordering one list means reordering all of them.
    for (int i = 0; i < 4; ++i) {
      percent_[i] = NumberField(lines, names[i], 0, MainOptions.GetInt32(kPercentOffsets[i]));
      g3->addWidget(label(captions[i], lines, 2419 + i), i, 0);
      g3->addWidget(percent_[i], i, 1);
    }
    v->addWidget(lines);
    hint_ = Box(this, "HintCheckbox", "Show pop-up hint for note properties", 0, ShowNoteHint != 0);
    v->addWidget(hint_);
    captioned.emplace_back(hint_, 2423);
    // The casts pick the right setter for each kind of widget: setText for labels and buttons,
    // setTitle for group boxes. Without translation the English captions given at creation stay.
    if (TranslateStandardButtons)
      for (const auto& [w, id] : captioned) {
        const QString text = QString::fromStdString(PS(id));
        if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
        else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(text);
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
      }
    // Hints follow the order of the controls.
    QWidget* hinted[] = {dur_,       channel_,   velocity_,  play_,       existing_,   noteSep_,    totalSep_, glitchDur_,
                         glitchVel_, percent_[0], percent_[1], percent_[2], percent_[3], hint_,      note};
    // The position in hinted selects the message: dur_ gets 4879 and the note, at index 14, gets
    // 4893. A control inserted in the middle would shift the hints of those after it.
    for (int i = 0; i < static_cast<int>(std::size(hinted)); ++i)
      hinted[i]->setToolTip(QString::fromStdString(PSHint(4879 + i)));
    AddButtons(this, v);
    StripMarks(this);
  }

  // Returning without calling the base done() is what keeps the form open after a bad entry.
  // Cancel skips the whole block and goes straight to the base call, so none of the fields is
  // stored.
  void done(int result) override {
    if (result == QDialog::Accepted) {
      int32_t err = 0;
      struct F {
        QLineEdit* e;
        int32_t lo, hi;
      };
      // Each row holds a field with its lowest and highest accepted value, and the row number is
      // the index into v used further down. The upper limits stay within 255, so the casts to
      // uint8_t lose nothing.
      const F fields[7] = {{dur_, 0, 100},       {channel_, 1, 16},   {velocity_, 0, 127}, {noteSep_, 0, 255},
                           {totalSep_, 0, 255},  {glitchDur_, 0, 100}, {glitchVel_, 0, 127}};
      int32_t v[7];
      // All seven numbers are read into v before a setting is written, so a bad one among them
      // returns with the old settings untouched.
      for (int i = 0; i < 7; ++i) {
        v[i] = GetEditInt(fields[i].e, fields[i].lo, fields[i].hi, err, 0);
        if (err) return;
      }
      for (int i = 0; i < 4; ++i) {
        const int32_t p = GetEditInt(percent_[i], 1, 300, err, 100);
        if (err) return;
        MainOptions.SetInt32(kPercentOffsets[i], p);
      }
      NotationSet.DurPercentage = static_cast<uint8_t>(v[0]);
      NotationSet.NotationInsertChannel = static_cast<uint8_t>(v[1]);
      NotationSet.NotationInsertVelocity = static_cast<uint8_t>(v[2]);
      ChordNoteSeparationMS = v[3];
      ChordTotalSeparationMS = v[4];
      NotationSet.GlitchDurationMS = static_cast<uint8_t>(v[5]);
      NotationSet.GlitchVelocity = static_cast<uint8_t>(v[6]);
      NotationSet.PlayInsertedNotes = play_->isChecked() ? 1 : 0;
      UseExistingChannel = existing_->isChecked() ? 1 : 0;
      ShowNoteHint = hint_->isChecked() ? 1 : 0;
      // A notice, not a refusal: the velocity has been stored by now and the form still closes. A
      // value of 60 passes quietly, 61 brings up the message.
      if (NotationSet.GlitchVelocity > 60) OKMessageBox(PS(1457));
      // The hook is optional; without it the new values stay in memory and are not written from
      // here.
      if (StaffEditHooks.WriteSettings) StaffEditHooks.WriteSettings();
    }
    TVXForm::done(result);
  }

 private:
  // Same order as the names and captions arrays in the constructor, since the index into percent_
  // also selects the option field.
  static constexpr uint32_t kPercentOffsets[4] = {MainOpt::BarLinePercent, MainOpt::StaveLinePercent,
                                                   MainOpt::TiePercent, MainOpt::SlurPercent};
  QLineEdit *dur_, *channel_, *velocity_, *noteSep_, *totalSep_, *glitchDur_, *glitchVel_;
  QLineEdit* percent_[4];
  QCheckBox *play_, *existing_, *hint_;
};

// ------------------------------------------------------------ Notation Window Options

// One font row of the options: caption, controls, its fields in the options
// record, the combo's items (message ids) and the row of the user's font.
struct TFontRow {
  const char* Caption;
  const char* Combo;
  const char* Edit;
  // The three fields are read with different accessors: Kind as a byte, UserFont as a font record
  // and Percent as a 32-bit integer. A new row must name fields of those same types.
  uint32_t Kind, UserFont, Percent;
  // Message numbers of the combo's choices. Zeros are unused slots that are skipped when the combo
  // is filled, so they belong at the end; one in the middle would move later items away from
  // UserRow.
  int Items[4];
  // Combo index of the choice that opens the font dialog. It must point at the last message used
  // in Items, for example 1 for {486, 1489, 0, 0} and 3 when all four slots are filled.
  int UserRow;
  // Zero means there is no such message, and Caption is shown even when translation is on.
  int CaptionId = 0;  // the caption's message number, where it has one
};
// The position of a row also selects its hint, from 4929 to 4933, and its entry in fontPercents_.
// The next message, 4934, is the hint of the Other Options button, so a sixth row would need
// another way to find its hint.
const TFontRow kFontRows[] = {
    {"L&yrics Font:", "LyricFontCombo", "LyricFontEdit", MainOpt::LyricFontKind, MainOpt::LyricUserFont,
     MainOpt::LyricFontPercent, {486, 1489, 0, 0}, 1},
    {"&Chords Font:", "ChordFontCombo", "ChordFontEdit", MainOpt::ChordFontKind, MainOpt::ChordUserFont,
     MainOpt::ChordFontPercent, {486, 1490, 1491, 1489}, 3},
    {"T&itle Font:", "TitleFontCombo", "TitleFontEdit", MainOpt::TitleFontKind, MainOpt::TitleUserFont,
     MainOpt::TitleFontPercent, {486, 1490, 1492, 1489}, 3},
    {"Bar # Font:", "BarNumFontCombo", "BarNumFontEdit", MainOpt::BarNumFontKind, MainOpt::BarNumUserFont,
     MainOpt::BarNumFontPercent, {3921, 1489, 0, 0}, 1, 3920},
    {"Slash Font:", "SlashFontCombo", "SlashFontEdit", MainOpt::SlashFontKind, MainOpt::SlashUserFont,
     MainOpt::SlashFontPercent, {486, 1490, 1492, 1489}, 3},
};

// Edits the options of one notation window. The constructor takes a picture of the current screen
// and fills the controls; done() lets the form close on OK only if Accept() returns true.
class TStaffOptions : public TVXForm {
 public:
  TStaffOptions(QWidget* owner, StaffWinObj2* w) : TVXForm(owner), w_(w) {
    setObjectName("StaffOptions");
    setWindowTitle(QString::fromStdString(TranslateStandardButtons ? PS(443) : std::string("Notation Window Options")));
    // Must run before the controls are made: it computes BarsPerLineValue, which is the starting
    // text of the "From This Screen On" field.
    AnalyseBarsPerLine();
    auto* v = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    v->addLayout(grid);
    int row = 0;
    // A label shares its field's hint.
    std::vector<std::pair<QWidget*, QLabel*>> labels;
    // Puts the caption in column col and the field just right of it, in the row that row holds at
    // the moment of the call. Because row is captured by reference, each ++row below moves later
    // calls down a line. A second pair on the same line passes col 2 and lands in columns 2 and 3.
    auto add = [&](const char* caption, QWidget* field, int col = 0) {
      if (caption) {
        auto* label = new QLabel(Q(caption), this);
        labels.emplace_back(field, label);
        if (QString::fromUtf8(caption).contains(QLatin1Char('&'))) label->setBuddy(field);
        grid->addWidget(label, row, col);
      }
      grid->addWidget(field, row, col + 1);
    };
    // Bars per line and the marker of this screen.
    bars_ = new QComboBox(this);
    bars_->setObjectName("ComboBoxID101");
    SetTag(bars_, 101);
    for (int b = 1; b <= 4; ++b) bars_->addItem(QStringLiteral("%1 Beat%2").arg(b).arg(b > 1 ? "s" : ""));
    for (int b = 1; b <= 16; ++b) bars_->addItem(QStringLiteral("%1 ").arg(b) + QString::fromStdString(PS(1409)));
    // Indexes 0 to 3 are 1 to 4 beats, and 4 to 19 are 1 to 16 bars. A stored count of 2 bars
    // selects index 5. A stored 0 means the screen is measured in beats, so 3 quarter notes select
    // index 2, with counts outside 1 to 4 pulled into that range. Accept() reverses this mapping.
    bars_->setCurrentIndex(NotationSet.OptionsBarsPerLine != 0 ? NotationSet.OptionsBarsPerLine + 3 : std::min<int>(4, std::max<int>(NotationSet.QuarterNotesPerScreen, 1)) - 1);
    add("Bars Per Line", bars_);
    fromScreen_ = NumberField(this, "EditID129", 129, BarsPerLineValue);
    add("From This Screen On:", fromScreen_, 2);
    ++row;
    resolution_ = new QComboBox(this);
    resolution_->setObjectName("ComboBoxID102");
    SetTag(resolution_, 102);
    // With a quarter-note beat the first four choices are shown with the texts of messages 464 to
    // 467; in other meters, and above 4, the plain number is shown. The choice is the index plus
    // one either way.
    const bool quarter = Song.MeterVars && Song.MeterVars->Denominator == 4;
    for (int i = 1; i <= 16; ++i)
      resolution_->addItem(quarter && i <= 4 ? QString::fromStdString(PS(463 + i)) : QString::number(i));
    resolution_->setCurrentIndex(SongNotationResolution() - 1);
    add("&Resolution:", resolution_);
    transpose_ = NumberField(this, "EditID104", 104, NotationSet.NotationTranspose);
    add("&Transpose:", transpose_, 2);
    auto* transposeButton = new QPushButton(Q("Transpose..."), this);
    transposeButton->setObjectName("Button1");
    grid->addWidget(transposeButton, row, 4);
    connect(transposeButton, &QPushButton::clicked, this, [this, transposeButton] {
      // The menu works on the setting, not on this field. Copying the setting back afterwards
      // keeps the field in step, so that OK does not write an outdated number over the menu's
      // choice.
      ShowTransposeMenu(transposeButton->mapToGlobal(transposeButton->rect().center()), this);
      transpose_->setText(QString::number(NotationSet.NotationTranspose));
    });
    ++row;
    tab_ = new QComboBox(this);
    tab_->setObjectName("TabComboBox");
    // The loop includes kTablatureTypeCount itself, so there is one caption more than there are
    // types. Entry 0 stands for no tablature: Accept() switches the tablature setting off for it.
    for (int i = 0; i <= kTablatureTypeCount; ++i) tab_->addItem(QString::fromStdString(PS(TablatureCaptionIds[i])));
    tab_->setCurrentIndex(std::min<int>(TablatureType(), kTablatureTypeCount));
    add("Tablature:", tab_);
    autoTab_ = Box(this, "CheckBox1", "Auto Set MIDI Guitar tracks to tablature", 0, NotationVars.AutoTabGuitarTracks != 0);
    grid->addWidget(autoTab_, row, 2, 1, 3);
    ++row;
    tickOffset_ = NumberField(this, "EditID113", 113, TickOffset);
    add("T&ick Offset:", tickOffset_);
    // Shown as a note name with its octave rather than a number. Accept() finds the field again
    // through tag 115 and turns the text back into a note, so the tag here and the one there must
    // match.
    clefSplit_ = new QLineEdit(QString::fromStdString(NoteNameWithOctave(ClefSplit)), this);
    clefSplit_->setObjectName("EditID115");
    SetTag(clefSplit_, 115);
    add("C&lefs split at:", clefSplit_, 2);
    ++row;
    chordPos_ = NumberField(this, "EditID117", 117, NotationSet.ChordVerticalPosition);
    add("Chord Vertical Position:", chordPos_);
    lyricPos_ = NumberField(this, "EditID122", 122, NotationSet.LyricPosition);
    add("Lyric Position:", lyricPos_, 2);
    ++row;
    trigger_ = NumberField(this, "EditID126", 126, NotationSet.ScrollAheadTriggerAt);
    add("Scroll Ahead Trigger at %:", trigger_);
    amount_ = NumberField(this, "EditID127", 127, NotationSet.ScrollAheadAmount);
    add("Scroll Ahead Amount %:", amount_, 2);
    ++row;
    fontSize_ = NumberField(this, "FontSizePercentEdit", 0, MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent));
    add("Font Size%:", fontSize_);
    restate_ = new QComboBox(this);
    restate_->setObjectName("RestateChordsCombo");
    for (int id = 5944; id <= 5947; ++id) restate_->addItem(QString::fromStdString(PS(id)));
    restate_->setCurrentIndex(std::min<int>(NotationVars.RestateChordsMode, 3));
    add("Restate Chords", restate_, 2);
    ++row;
    colors_ = new QComboBox(this);
    colors_->setObjectName("ComboBoxID401");
    SetTag(colors_, 401);
    for (int id = 5779; id <= 5782; ++id) colors_->addItem(QString::fromStdString(PS(id)));
    colors_->setCurrentIndex(std::min<int>(NoteColorsMode, 3));
    // Connected after the starting index is set, so filling the combo does not write to the
    // option. From then on a choice is stored at once, and Cancel does not put the earlier one
    // back.
    connect(colors_, &QComboBox::currentIndexChanged, this, [](int i) { NoteColorsMode = static_cast<uint8_t>(i); });
    add("Note Colors", colors_);
    names_ = new QComboBox(this);
    names_->setObjectName("ComboBoxID403");
    SetTag(names_, 403);
    for (int id = 5779; id <= 5782; ++id) names_->addItem(QString::fromStdString(PS(id)));
    names_->addItem(QString::fromStdString(PS(5951)));
    // The limit is 4 here and not 3 as for the colors, because this list has a fifth entry,
    // message 5951.
    names_->setCurrentIndex(std::min<int>(NoteNamesMode, 4));
    connect(names_, &QComboBox::currentIndexChanged, this, [](int i) { NoteNamesMode = static_cast<uint8_t>(i); });
    add("Note Names", names_, 2);
    ++row;
    // The text fonts: a face choice (the user's own font at "Other...") and a size percent.
    auto* fonts = new QGroupBox(this);
    auto* fg = new QGridLayout(fonts);
    v->addWidget(fonts);
    int fontRow = 0;
    for (const TFontRow& f : kFontRows) {
      auto* label = new QLabel(TranslateStandardButtons && f.CaptionId ? QString::fromStdString(PS(f.CaptionId)) : Q(f.Caption), fonts);
      auto* combo = new QComboBox(fonts);
      combo->setObjectName(f.Combo);
      for (int id : f.Items)
        if (id) combo->addItem(QString::fromStdString(PS(id)));
      // Limits the stored byte to the items this combo has: a stored 3 in the two-item lyrics
      // combo selects index 1.
      combo->setCurrentIndex(std::min<int>(MainOptions.GetByte(f.Kind), combo->count() - 1));
      label->setBuddy(combo);
      connect(combo, &QComboBox::currentIndexChanged, this, [f](int i) {
        // Takes effect at once; the user row asks for the font.
        MainOptions.SetByte(f.Kind, static_cast<uint8_t>(std::max(i, 0)));
        // Qt sends this signal only when the index changes, so picking the row that is already
        // current does not open the font dialog again. If the dialog is cancelled, the stored user
        // font stays as it was while the combo remains on this row.
        if (i == f.UserRow) {
          TLogFontRec lf = MainOptions.GetLogFont(f.UserFont);
          if (ChooseFontDialog(lf, false)) MainOptions.SetLogFont(f.UserFont, lf);
        }
      });
      auto* percent = NumberField(fonts, f.Edit, 0, MainOptions.GetInt32(f.Percent));
      fg->addWidget(label, fontRow, 0);
      fg->addWidget(combo, fontRow, 1);
      fg->addWidget(percent, fontRow, 2);
      fg->addWidget(new QLabel(QStringLiteral("%"), fonts), fontRow, 3);
      const QString hint = QString::fromStdString(PSHint(4929 + fontRow));
      label->setToolTip(hint);
      combo->setToolTip(hint);
      percent->setToolTip(QString::fromStdString(PSHint(5977)));
      // Appended in the order of kFontRows; Accept() uses the same index for both lists to know
      // which option a percent belongs to.
      fontPercents_.push_back(percent);
      ++fontRow;
    }
    // Switches.
    auto* boxes = new QGridLayout;
    v->addLayout(boxes);
    auto* colourGroup = new QGroupBox(Q("Duration Line Color"), this);
    auto* cl = new QHBoxLayout(colourGroup);
    // Radio buttons with the same parent exclude each other, so checking one clears the other, and
    // Accept() needs to look at blue_ alone.
    green_ = new QRadioButton(Q("Green"), colourGroup);
    green_->setObjectName("Green");
    SetTag(green_, 110);
    blue_ = new QRadioButton(Q("Blue"), colourGroup);
    blue_->setObjectName("Blue");
    SetTag(blue_, 111);
    (NotationSet.DurLineColor ? blue_ : green_)->setChecked(true);
    cl->addWidget(green_);
    cl->addWidget(blue_);
    boxes->addWidget(colourGroup, 0, 0);
    auto* engraver = new QGroupBox(Q("Engraver Spacing"), this);
    auto* el = new QHBoxLayout(engraver);
    enabled_ = Box(engraver, "Enabled", "Enabled", 121, NotationSet.EngraverSpacing != 0);
    duringPlayback_ = Box(engraver, "EnabledDuringPlayback", "Enabled During Playback", 131, NotationSet.EngraverDuringPlayback != 0);
    duringPlayback_->setEnabled(NotationSet.EngraverSpacing != 0);
    // Greys out the dependent box but leaves its check mark alone, so Accept() stores the mark
    // even while the box is disabled.
    connect(enabled_, &QCheckBox::clicked, this, [this] { duringPlayback_->setEnabled(enabled_->isChecked()); });
    el->addWidget(enabled_);
    el->addWidget(duringPlayback_);
    boxes->addWidget(engraver, 0, 1);
    keySig_ = Box(this, "ShowKeySignature", "Show Key Signature", 119, NotationSet.ShowKeySig != 0);
    highlight_ = Box(this, "HighlightPlayedNotes", "&Highlight Played Notes", 116, NotationSet.HighlightPlayedNotes != 0);
    snap_ = Box(this, "Snaptogridlines", "S&nap to grid lines", 105, SnapTo != 0);
    minimize_ = Box(this, "MinimizeRestsStat", "&Minimize Rests", 114, NotationSet.MinimizeRests != 0);
    detect_ = Box(this, "Detectfineresolutionnotation", "Detect fine resolution notation", 128, NotationSet.AutoDetectMicroChords != 0);
    hands_ = Box(this, "HandSplitCheckBox", "Use Ch 8/9 for L/R Hand", 124, HandSplitting != 0);
    barLines_ = Box(this, "ShowBarBeatLines", "&Show Bar/Beat Lines", 103, NotationSet.ShowBarLines != 0);
    patchNames_ = Box(this, "PatchNameCheckBox", "Show Patch Names", 0, ShowPatchNames != 0);
    slash_ = Box(this, "SlashRestCheckbox", "Slash rests", 0, SlashRests != 0);
    // Stored on the click as well as in Accept(), so the choice counts before the dialog closes
    // and is not taken back by Cancel.
    connect(slash_, &QCheckBox::clicked, this, [this] { SlashRests = slash_->isChecked() ? 1 : 0; });
    scrollAhead_ = Box(this, "ScrollAheadEnabledCheckBox", "Scroll Ahead Enabled", 125, NotationSet.ScrollAheadEnabled != 0);
    durations_ = Box(this, "ShowNoteDurations", "Show Note &Durations", 109, NotationSet.ShowDurLines != 0);
    velocities_ = Box(this, "ShowVelocityLinesCheckBox", "Show Velocity Lines", 120, NotationSet.ShowVelLines != 0);
    jazz_ = Box(this, "JazzMusicFontCheckBox", "Use Jazz Music Font", 0, UseJazzMusicFont != 0);
    // Hints, in the order of the controls.
    QWidget* hinted[] = {bars_,     fromScreen_,  resolution_, transpose_,     transposeButton, tab_,       autoTab_,
                         green_,    blue_,        keySig_,     highlight_,     snap_,           tickOffset_, clefSplit_,
                         minimize_, enabled_,     duringPlayback_, detect_,    hands_,          chordPos_,  barLines_,
                         patchNames_, slash_,     scrollAhead_, trigger_,      amount_,         durations_, velocities_,
                         lyricPos_, fontSize_,    jazz_};
    // The 31 entries take messages 4898 to 4928, and the font rows go on from 4929. Adding a
    // control here would run into the hints of the font rows.
    for (int k = 0; k < static_cast<int>(std::size(hinted)); ++k)
      hinted[k]->setToolTip(QString::fromStdString(PSHint(4898 + k)));
    QWidget* lateHinted[] = {restate_, colors_, names_};
    for (int k = 0; k < 3; ++k) lateHinted[k]->setToolTip(QString::fromStdString(PSHint(5974 + k)));
    // Has to follow the hint loops above, as it copies what they set on the fields.
    for (const auto& [field, label] : labels) label->setToolTip(field->toolTip());
    // Without the jazz face the choice is kept but the staff keeps the standard face.
    if (!JazzFontAvailable())
      jazz_->setToolTip(Q("The jazz music face is not installed: the staff keeps the standard music face."));
    QCheckBox* all[] = {keySig_, highlight_, snap_, minimize_, detect_, hands_, barLines_,
                        patchNames_, slash_, scrollAhead_, durations_, velocities_, jazz_};
    int i = 0;
    // Three to a row, starting at grid row 1 because row 0 holds the two group boxes. The box at
    // index 4 goes to row 2, column 1, and the thirteenth stands alone in row 5.
    for (QCheckBox* c : all) {
      boxes->addWidget(c, 1 + i / 3, i % 3);
      ++i;
    }
    auto* other = new QPushButton(Q("Other Options..."), this);
    other->setObjectName("OtherOptions");
    SetTag(other, 132);
    other->setToolTip(QString::fromStdString(PSHint(4934)));
    // Runs on top of this form and stores its own settings on its own OK, so cancelling this form
    // afterwards does not undo them.
    connect(other, &QPushButton::clicked, this, [this] { RunOtherStaffOptionsDialog(this); });
    v->addWidget(other, 0, Qt::AlignLeft);
    AddButtons(this, v);
    if (TranslateStandardButtons) {
      // The captions the catalogue holds under their English text.
      const std::pair<const char*, int> catalogued[] = {{"&Resolution:", 425}, {"Tablature:", 2411}, {"Green", 1305}, {"Blue", 1315},
                                                          {"C&lefs split at:", 413}};
      // Widgets are found by their exact English text, including the '&'. Changing a caption above
      // without changing it in this table would leave that caption untranslated.
      for (const auto& [caption, id] : catalogued) {
        const QString english = Q(caption), text = QString::fromStdString(PS(id));
        for (QLabel* l : findChildren<QLabel*>())
          if (l->text() == english) l->setText(text);
        for (QRadioButton* b : findChildren<QRadioButton*>())
          if (b->text() == english) b->setText(text);
      }
    }
    StripMarks(this);
  }

  // When Accept() reports a bad entry the base done() is not called, and the form stays open for a
  // correction.
  void done(int result) override {
    if (result == QDialog::Accepted && !Accept()) return;
    TVXForm::done(result);
  }

 private:
  // Not owned. The window has to outlive the form, which holds because the form is run modally
  // from a local variable.
  StaffWinObj2* w_;
  // BarsPerLineValue is the count for this screen and later the one typed by the user.
  // PastBarsPerLineValue is what applies just before this screen, and OriginalBarsPerLinevalue is
  // the count found on opening. Comparing the three tells SetBarsPerLineOfScreen whether a marker
  // has to be added, removed or left alone.
  int32_t BarsPerLineValue = 0, PastBarsPerLineValue = 0, OriginalBarsPerLinevalue = 0;
  // Number of the bar at the start of the visible screen, and the tick at which that bar begins.
  // Markers are searched for and inserted at this tick.
  int32_t TheCurrentScreenMeasure = 1, TheCurrentScreenMeasureTime = 0;
  QComboBox *bars_, *resolution_, *tab_, *restate_, *colors_, *names_;
  QLineEdit *fromScreen_, *transpose_, *tickOffset_, *clefSplit_, *chordPos_, *lyricPos_, *trigger_, *amount_,
      *fontSize_;
  QCheckBox *autoTab_, *enabled_, *duringPlayback_, *keySig_, *highlight_, *snap_, *minimize_, *detect_, *hands_,
      *barLines_, *patchNames_, *slash_, *scrollAhead_, *durations_, *velocities_, *jazz_;
  QRadioButton *green_, *blue_;
  std::vector<QLineEdit*> fontPercents_;  // in the order of kFontRows

  // Finds the first bar of the screen, then the bars per line in force before it and at it. It
  // runs once, from the constructor, and the results are still used when OK is pressed.
  void AnalyseBarsPerLine() {
    w_->NChaseMeter(w_->FirstQNoteTime);
    const MeterRec* m = w_->NMeterPTR ? w_->NMeterPTR : MeterHead;
    // Ticks in one bar, with 4 beats assumed when there is no meter. Both limits of 1 keep the
    // division below from dividing by zero.
    const int32_t barLen = std::max(1, (m ? m->Numerator : 4) * std::max(w_->NTicksPerBeat, 1));
    // Whole bars since the meter change, added to the bar number of that change. With 480 ticks to
    // a bar, a meter at tick 0 in bar 1 and a screen starting at tick 1920, this is 1920 / 480 + 1
    // = bar 5.
    TheCurrentScreenMeasure = m ? (w_->FirstQNoteTime - m->Time) / barLen + m->Measure : 1;
    TheCurrentScreenMeasureTime = MeasureToTick(TheCurrentScreenMeasure);
    // The general option is the starting point; a marker found earlier in the track replaces it.
    // At tick 0 there is nothing earlier to search, so the option stands.
    PastBarsPerLineValue = NotationSet.OptionsBarsPerLine;
    EvPntr bpl = nullptr, res = nullptr;
    uint8_t div = w_->CurrentDivisionsPerBeat;
    if (TheCurrentScreenMeasureTime != 0)
      if (const int32_t b = w_->LookForBarsPerLineMarker(TheCurrentScreenMeasureTime - 1, true, bpl, res, div); b > 0)
        PastBarsPerLineValue = b;
    // Without a marker of its own this screen carries on with the earlier count; a positive result
    // from the second search takes its place.
    BarsPerLineValue = PastBarsPerLineValue;
    bpl = nullptr;
    if (const int32_t b = w_->LookForBarsPerLineMarker(TheCurrentScreenMeasureTime, false, bpl, res, div); b > 0)
      BarsPerLineValue = b;
    // CalcTicksPerScreen also changes the window's TicksPerScreen. Here just its return value is
    // wanted, so the old length is put back and opening the dialog does not alter the layout.
    const int32_t saved = w_->TicksPerScreen;
    if (BarsPerLineValue > 0) BarsPerLineValue = w_->CalcTicksPerScreen(TheCurrentScreenMeasure, BarsPerLineValue, false);
    w_->TicksPerScreen = saved;
    // A screen of beats is shown as one bar while the song plays.
    if (BarsPerLineValue == 0 && Playing()) w_->CalcTicksPerScreen(TheCurrentScreenMeasure, 1, false);
    // Taken after all adjustments, so a field the user leaves alone compares equal later and does
    // not touch the track.
    OriginalBarsPerLinevalue = BarsPerLineValue;
  }

  // Reads and checks the fields, stores the settings, then brings the window up to date. False
  // means an entry was refused and the form must stay open. Comparisons with old settings come
  // before the lines that overwrite them, so the order of the steps matters.
  bool Accept() {
    int32_t err = 0;
    // Undoes the index mapping of the constructor: index 5 gives 2 bars, index 2 gives 3 beats.
    // barsChoice stays 0 for beats, and beats keeps its stored value when bars are chosen.
    const int r = bars_->currentIndex();
    int32_t barsChoice = 0, beats = NotationSet.QuarterNotesPerScreen;
    if (r >= 4) {
      barsChoice = r - 3;
    } else {
      beats = r + 1;
      if (!BeatsPerScreenWarned) {
        BeatsPerScreenWarned = 1;
        ShowFlashMessage(9000, PS(1452));
      }
    }
    const int32_t res = resolution_->currentIndex() + 1;
    const int32_t transpose = GetEditInt(transpose_, -24, 24, err, NotationSet.NotationTranspose);
    if (err) return false;
    const int32_t tickOffset = GetEditInt(tickOffset_, -120, 120, err, TickOffset);
    if (err) return false;
    const int32_t chordPos = GetEditInt(chordPos_, 1, 10, err, NotationSet.ChordVerticalPosition);
    if (err) return false;
    std::string text;
    const int32_t split = GetNoteByTag(this, 115, err, ClefSplit, text);
    if (err) return false;
    const int32_t lyric = GetEditInt(lyricPos_, -64, 64, err, NotationSet.LyricPosition);
    if (err) return false;
    NotationSet.LyricPosition = static_cast<int8_t>(lyric);
    const int32_t trigger = GetEditInt(trigger_, 1, 99, err, NotationSet.ScrollAheadTriggerAt);
    if (err) return false;
    NotationSet.ScrollAheadTriggerAt = static_cast<uint8_t>(trigger);
    const int32_t amount = GetEditInt(amount_, 1, 99, err, NotationSet.ScrollAheadAmount);
    if (err) return false;
    NotationSet.ScrollAheadAmount = static_cast<uint8_t>(amount);
    // The amount may equal the trigger but not exceed it: 80 with a trigger of 80 passes, 85 is
    // refused and the cursor goes back to the amount field.
    if (amount > trigger) {
      ErrorMessageBox(PS(1414));
      amount_->setFocus();
      return false;
    }
    // 0 is accepted and means that the track's markers are left as they are, since
    // SetBarsPerLineOfScreen returns at once for it.
    const int32_t fromScreen = GetEditInt(fromScreen_, 0, 16, err, BarsPerLineValue);
    if (err) return false;
    BarsPerLineValue = fromScreen;
    // The font percents: an invalid one is reported and keeps its value; the dialog still closes.
    for (size_t i = 0; i < fontPercents_.size(); ++i) {
      // A separate error variable for each percent, so that a bad one does not count as an error
      // in the checks that follow.
      int32_t percentErr = 0;
      const int32_t old = MainOptions.GetInt32(kFontRows[i].Percent);
      const int32_t v = GetEditInt(fontPercents_[i], 10, 1000, percentErr, old);
      if (!percentErr) MainOptions.SetInt32(kFontRows[i].Percent, v);
    }
    // Read before the new size is stored; the comparison further down needs it to decide whether
    // the vertical layout must be recalculated.
    const int32_t oldZoom = MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent);
    const int32_t zoom = GetEditInt(fontSize_, 10, 1000, err, oldZoom);
    if (!err) MainOptions.SetSmallInt(MainOpt::NotationFontSizePercent, static_cast<int16_t>(zoom));
    NotationSet.ShowKeySig = keySig_->isChecked();
    NotationSet.HighlightPlayedNotes = highlight_->isChecked();
    SnapTo = snap_->isChecked();
    NotationSet.MinimizeRests = minimize_->isChecked();
    NotationSet.EngraverSpacing = enabled_->isChecked();
    NotationSet.EngraverDuringPlayback = duringPlayback_->isChecked();
    NotationSet.AutoDetectMicroChords = detect_->isChecked();
    HandSplitting = hands_->isChecked();
    NotationSet.ShowBarLines = barLines_->isChecked();
    NotationSet.ScrollAheadEnabled = scrollAhead_->isChecked();
    NotationSet.ShowDurLines = durations_->isChecked();
    NotationSet.ShowVelLines = velocities_->isChecked();
    // One combo feeds two settings: the index is the tuning type, and any index other than 0 also
    // turns the tablature on.
    MainOptions.SetByte(MainOpt::GuitarTuningType, static_cast<uint8_t>(tab_->currentIndex()));
    NotationSet.ShowTablatureSetting = tab_->currentIndex() != 0;
    UseJazzMusicFont = jazz_->isChecked();
    ShowPatchNames = patchNames_->isChecked();
    NotationVars.AutoTabGuitarTracks = autoTab_->isChecked();
    SlashRests = slash_->isChecked();
    // Kept so that the main window gets its message for a new line color only when the color
    // really changed.
    const uint8_t oldColour = NotationSet.DurLineColor;
    NotationSet.DurLineColor = blue_->isChecked() ? 1 : 0;
    NotationSet.QuarterNotesPerScreen = static_cast<uint8_t>(beats);
    const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
    // Runs for a bar count that differs from the stored one. The test must come before
    // OptionsBarsPerLine is overwritten further down, where a choice of beats stores 0.
    if (barsChoice != 0 && barsChoice != NotationSet.OptionsBarsPerLine) {
      NotationSet.OptionsBarsPerLine = static_cast<uint8_t>(barsChoice);
      w_->MostRecentBarsPerLineController = 0;
      w_->CalcTicksPerScreen(TheCurrentScreenMeasure, barsChoice, false);
      // Uses the TicksPerScreen that the call above has just set. A screen of 960 ticks at 120 per
      // quarter note gives 8; the limits keep the result at 1 or more and within a byte.
      w_->TheQNotesPerScreen = static_cast<uint8_t>(std::clamp(Round(static_cast<double>(w_->TicksPerScreen) / ppq), 1, 255));
      w_->ReComputeWindowSizeParameters();
    }
    // While playing the window takes the resolution at once; stopped, its
    // next paint does (TStaffWindow::AdjustNotationSettings).
    if (res != SongNotationResolution() && Playing()) w_->CurrentDivisionsPerBeat = static_cast<uint8_t>(res);
    NotationSet.OptionsBarsPerLine = static_cast<uint8_t>(barsChoice);
    PrintSet.NotationResolution = static_cast<uint8_t>(res);
    LeadSheetOptions.Choice = static_cast<uint8_t>(res);  // saved with the song
    NotationSet.NotationTranspose = static_cast<int8_t>(transpose);
    NotationSet.ChordVerticalPosition = static_cast<uint8_t>(chordPos);
    TickOffset = tickOffset;
    ClefSplit = static_cast<uint8_t>(split);
    if (NotationSet.DurLineColor != oldColour && MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 4, 0);
    // Placed after the general settings are stored; it may ask the user questions and edit the
    // track.
    SetBarsPerLineOfScreen(ppq);
    NotationVars.RestateChordsMode = static_cast<uint8_t>(restate_->currentIndex());
    // The fonts are rebuilt before the vertical positions and the repaint, so that both work with
    // the new size.
    w_->RebuildFonts();
    if (zoom != oldZoom) {
      w_->AdjustVPosAndRange();
      w_->RecalcFromThruY();
      // Every notation window takes the new size.
      NotifySong(TSongChange::TransportState, kNoticeStaffMsg, 8, 2, 0);
    }
    w_->RepaintNoteArea();
    if (MainWindowHandle != NullWindow)
      SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(w_->StaffHandle()));
    w_->RenewBarsPerLineCaption();
    // Last, so that the hook sees the values stored above.
    if (StaffEditHooks.WriteSettings) StaffEditHooks.WriteSettings();
    return true;
  }

  // The bars per line of this screen: a marker at its first bar, when it differs from what is in force.
  void SetBarsPerLineOfScreen(int32_t ppq) {
    const int t = w_->TrackNumber;
    if (BarsPerLineValue == 0 || !Song.TrackVars || Song.TrackVars->TrackType[t] != 1) return;
    const int32_t time = TheCurrentScreenMeasureTime;
    auto removeMarkers = [&](int32_t a, int32_t b) { w_->RemoveEvent(0xB0, 88, 88, a, b, 33, 48); };
    // At the very start of the song a marker that repeats the general option says nothing new, so
    // it is removed from the first quarter note.
    if (BarsPerLineValue == PastBarsPerLineValue && time == 0 &&
        w_->SearchForEvent(0xB0, 88, 88, 0, ppq - 1, 33, 48)) {
      if (!w_->RequestUndo()) return;
      removeMarkers(0, ppq - 1);
      w_->NotifySongChanged();
    }
    // The user left the count alone, so a marker that may already be there is kept.
    if (BarsPerLineValue == OriginalBarsPerLinevalue) return;
    if (!w_->RequestUndo()) return;
    // Clears old markers from the first quarter note of the screen, so that a new one does not end
    // up beside them.
    removeMarkers(time, time + ppq - 1);
    // Sets TicksPerScreen for the new count, which the search below uses as the end of the screen.
    w_->CalcTicksPerScreen(TheCurrentScreenMeasure, BarsPerLineValue, true);
    // Other markers inside the new screen would change the count again partway through. The
    // question is asked only if one is found, and they are removed only on Yes.
    if (w_->SearchForEvent(0xB0, 88, 88, time, time + w_->TicksPerScreen - 1, 33, 48) && YesNoMessageBox(PS(1259)))
      removeMarkers(time, time + w_->TicksPerScreen - 1);
    // A marker is written only when the count differs from what applies before this screen. If it
    // is the same, the earlier setting carries on and no marker is needed.
    if (BarsPerLineValue != PastBarsPerLineValue)
      w_->InsertController(time, 88, static_cast<uint8_t>(BarsPerLineValue + 32), false);
    else
      removeMarkers(time, time + ppq - 1);
    w_->NotifySongChanged();
  }
};

}  // namespace

// These options are defined outside the unnamed namespace, so other sources can use them too. The
// forms above read and assign them like ordinary bytes.
TMainOptionField<uint8_t, MainOpt::NoteColorsMode> NoteColorsMode;
TMainOptionField<uint8_t, MainOpt::NoteNamesMode> NoteNamesMode;
TMainOptionField<uint8_t, MainOpt::SlashRests> SlashRests;
TMainOptionField<uint8_t, MainOpt::ShowPatchNames> ShowPatchNames;
TMainOptionField<uint8_t, MainOpt::UseJazzMusicFont> UseJazzMusicFont;
TMainOptionField<uint8_t, MainOpt::UseExistingChannel> UseExistingChannel;
TMainOptionField<uint8_t, MainOpt::ShowNoteHint> ShowNoteHint;

// Blocks until the form is closed, and returns true only for OK. A null window gives false without
// showing anything. The cast yields null for a window that is not a QWidget, and the form then has
// no owner.
bool RunStaffOptionsDialog(StaffWinObj2* window) {
  if (!window) return false;
  TStaffOptions dialog(dynamic_cast<QWidget*>(window), window);
  return RunModal(&dialog) == QDialog::Accepted;
}

// True only when the form was closed with an accepted OK. The button in the window options ignores
// the result, since done() has stored the values by then.
bool RunOtherStaffOptionsDialog(QWidget* owner) {
  TOtherStaffOpt dialog(owner);
  return RunModal(&dialog) == QDialog::Accepted;
}

}  // namespace vx
