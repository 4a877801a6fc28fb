/*
 * Edits the per-bar flags and the four beat markers kept in the bar change records. GetSettings
 * writes the controls to the record of the current bar and DisplaySettings fills the controls from
 * it; nearly every handler calls the first, changes something, then calls the second.
 * SpSettingsDialogVars holds the current bar, so it must not change until the old bar has been
 * stored. Edits reach the records while the dialog is open, not just on OK. The range entries work
 * across bars: each lists the bars that carry one flag.
 */
#include "chords/ui/sp_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "chords/bar_lists.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/dialog_emulation.h"
#include "core/ui/modal_run.h"
#include "song/bar_changes.h"
#include "song/generation_settings.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TSpSettingsDialogVars SpSettingsDialogVars;
namespace {

constexpr int kHelpContext = 50020;
// The position in this table is the flag's bit number in KXSBooleans and its offset from catalogue
// id 36009, so reordering the entries would give stored flags another meaning.
const char* const kFlagCaptions[kSelfpartFlagCount] = {
    "Don't include this Bar in the Selfparts",
    "Ending starts on this bar (4 bar ending)",
    "Don't Start a new Riff on this bar",
    "Don't End a Riff at the start of this bar",
    "Only choose this bar if the key matches",
    "This bar is Simple",
    "Only Play this for a fill",
    "Only play this for a post fill (after a fill)",
    "Odd/Even must match",
    "Always play this bar if it matches",
    "Once is enough (don't repeat this)",
};
const char* const kTypeItems[3] = {"Riff can begin and end here", "Riff can begin here", "Riff can end here'"};

int32_t Offset() { return BarNumberOffset; }
// SPCurrentBar is in shown numbering, while the bar change records are looked up without the
// offset: with an offset of 2, shown bar 5 is record 3.
int32_t InternalBar() { return SpSettingsDialogVars.SPCurrentBar - Offset(); }
// The last bar of the chorus bounds the bar box as well as the lists in the range entries.
int32_t LastListBar() { return SongGenerationSettings.ChorusEndBar(); }

}  // namespace

TSPSettingsDialog::TSPSettingsDialog(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("SPSettingsDialog"));
  setProperty("helpContext", kHelpContext);
  setWindowTitle(LanguageCaption(36005, "Bar Settings for Selfparts Development"));
  CatalogueHint(this, 36105);
  Label1 = new QLabel(LanguageCaption(36007, "Bar #"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(12, 12, 40, 16);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  SetTag(ComboBox1, 2100);
  ComboBox1->setGeometry(56, 8, 70, 22);
  for (int32_t b = std::max<int32_t>(Offset(), 1); b <= LastListBar(); ++b) ComboBox1->addItem(QString::number(b));
  Label2 = new QLabel(LanguageCaption(36006, "Chorus #"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->setGeometry(150, 12, 56, 16);
  ComboBox2 = new QComboBox(this);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  SetTag(ComboBox2, 2101);
  ComboBox2->setGeometry(208, 8, 70, 22);
  CatalogueHint(Label2, 36106);
  CatalogueHint(Label1, 36107);
  CatalogueHint(ComboBox1, 36107);

  auto* l11 = new QLabel(LanguageCaption(36036, "Enter a Range of Bars"), this);
  l11->setObjectName(QStringLiteral("Label11"));
  l11->setGeometry(300, 28, 200, 16);
  auto* l12 = new QLabel(LanguageCaption(36037, "e.g.   1,3,10-15,22"), this);
  l12->setObjectName(QStringLiteral("Label12"));
  l12->setGeometry(300, 44, 200, 16);
  CatalogueHint(l11, 36136);
  CatalogueHint(l12, 36136);
  // Row n belongs to flag bit n throughout: check box tag 100 + n, range entry 700 + n, Update
  // button 800 + n.
  for (int n = 0; n < kSelfpartFlagCount; ++n) {
    const int y = 64 + n * 26;
    Flags[n] = new QCheckBox(LanguageCaption(36009 + n, kFlagCaptions[n]), this);
    Flags[n]->setObjectName(QStringLiteral("CheckBox%1").arg(n + 1));
    SetTag(Flags[n], 100 + n);
    Flags[n]->setGeometry(12, y, 280, 20);
    CatalogueHint(Flags[n], 36109 + n);
    Ranges[n] = new QLineEdit(this);
    Ranges[n]->setObjectName(QStringLiteral("Edit%1").arg(n + 1));
    SetTag(Ranges[n], 700 + n);
    Ranges[n]->setGeometry(300, y, 200, 21);
    // The filter lets Enter in a range entry apply the ranges instead of reaching the dialog's
    // default button.
    Ranges[n]->installEventFilter(this);
    CatalogueHint(Ranges[n], 36136);
    RangeUpdates[n] = new QPushButton(LanguageCaption(36020, "&Update"), this);
    RangeUpdates[n]->setObjectName(QStringLiteral("Button%1").arg(n + 1));
    SetTag(RangeUpdates[n], 800 + n);
    RangeUpdates[n]->setGeometry(506, y, 60, 22);
    RangeUpdates[n]->setAutoDefault(false);
    CatalogueHint(RangeUpdates[n], 36120);
    // The clicked signal comes from the user and not from setChecked, so DisplaySettings can set
    // the boxes without starting this handler again.
    connect(Flags[n], &QCheckBox::clicked, this, [this] {
      GetSettings();
      DisplaySettings();
    });
    // Whichever row's button is pressed, the edited ranges of all rows are applied.
    connect(RangeUpdates[n], &QPushButton::clicked, this, [this] { ApplyRanges(); });
  }

  // The group box follows the flag rows: with eleven of them it starts at 64 + 11 * 26 + 6 = 356.
  const int groupTop = 64 + kSelfpartFlagCount * 26 + 6;
  GroupBox1 = new QGroupBox(
      LanguageCaption(36021, "Bar/Beat Markers (only if riff doesn't start on the bar or beat)- These are set in the AudioEdit Window"),
      this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, groupTop, 562, 140);
  const int beatHints[4] = {36123, 36122, 36124, 36125};
  for (int i = 0; i < 4; ++i) {
    const int y = 22 + i * 28;
    auto* beat = new QLabel(LanguageCaption(36022 + i, QStringLiteral("Beat %1").arg(i + 1).toUtf8().constData()), GroupBox1);
    beat->setObjectName(QStringLiteral("Label%1").arg(3 + i));
    beat->setGeometry(10, y + 3, 50, 16);
    CatalogueHint(beat, beatHints[i]);
    Positions[i] = new QLineEdit(GroupBox1);
    Positions[i]->setObjectName(QStringLiteral("Edit%1").arg(12 + i));
    SetTag(Positions[i], 1710 + i);
    Positions[i]->setGeometry(64, y, 70, 21);
    CatalogueHint(Positions[i], beatHints[i], false);
    auto* ms = new QLabel(LanguageCaption(36026, "ms"), GroupBox1);
    if (i == 0) ms->setObjectName(QStringLiteral("Label7"));
    ms->setGeometry(138, y + 3, 20, 16);
    CatalogueHint(ms, 36126);
    Types[i] = new QComboBox(GroupBox1);
    Types[i]->setObjectName(QStringLiteral("ComboBox%1").arg(3 + i));
    SetTag(Types[i], 720 + i);
    Types[i]->setGeometry(162, y, 200, 22);
    for (int t = 0; t < 3; ++t) Types[i]->addItem(LanguageCaption(36294 + t, kTypeItems[t]));
    Deletes[i] = new QPushButton(LanguageCaption(36027, "Delete"), GroupBox1);
    Deletes[i]->setObjectName(QStringLiteral("Button%1").arg(12 + i));
    SetTag(Deletes[i], 730 + i);
    Deletes[i]->setGeometry(370, y, 70, 22);
    Deletes[i]->setAutoDefault(false);
    CatalogueHint(Deletes[i], 36127);
    MarkerUpdates[i] = new QPushButton(LanguageCaption(36020, "&Update"), GroupBox1);
    MarkerUpdates[i]->setObjectName(QStringLiteral("Button%1").arg(16 + i));
    SetTag(MarkerUpdates[i], 740 + i);
    MarkerUpdates[i]->setGeometry(446, y, 70, 22);
    MarkerUpdates[i]->setAutoDefault(false);
    CatalogueHint(MarkerUpdates[i], 36128);
    // As with the check boxes, activated is sent for a user's choice only, so the setCurrentIndex
    // in DisplaySettings does not come back here.
    connect(Types[i], &QComboBox::activated, this, [this] {
      GetSettings();
      DisplaySettings();
    });
    connect(MarkerUpdates[i], &QPushButton::clicked, this, [this] {
      GetSettings();
      DisplaySettings();
    });
    // Pending edits are stored first and the record is read after that, so clearing this beat
    // keeps the changes to the others. Storing the controls after the clearing would bring the old
    // offset back from the entry, which still shows it.
    connect(Deletes[i], &QPushButton::clicked, this, [this, i] {
      GetSettings();
      TBarChangeRec rec = GetBarChange(InternalBar());
      rec.BarOffset_BeatOffsetmsAmount[i] = 0;
      rec.BarOffset_OffsetType_PQ_P_Q[i] = 0;
      SetBarChange(InternalBar(), rec);
      DisplaySettings();
    });
  }
  const int height = AddOkCancelHelpRow(this, groupTop + 150, 12);
  setFixedSize(578, height);

  // The controls still belong to the previous bar here, so GetSettings must run before
  // SPCurrentBar changes; otherwise that bar's settings would be written to the newly chosen one.
  connect(ComboBox1, &QComboBox::activated, this, [this](int index) {
    GetSettings();
    bool ok = false;
    // The bar is read from the item's text because the index counts from 0 whatever number the
    // list starts with.
    const int32_t bar = ComboBox1->itemText(index).toInt(&ok);
    if (ok) SpSettingsDialogVars.SPCurrentBar = bar;
    DisplaySettings();
  });
  connect(ComboBox2, &QComboBox::activated, this, [this](int index) {
    GetSettings();
    SpSettingsDialogVars.SPChosenChorus = index + 1;
    DisplaySettings();
  });
  DisplaySettings();
}

// Refreshes every flag row and marker from the records and drops text that has not been stored, so
// handlers call GetSettings first.
void TSPSettingsDialog::DisplaySettings() {
  displaying_ = true;
  QString caption = QString::fromStdString(PS(36291)) + QString::number(SpSettingsDialogVars.SPCurrentBar);
  if (SpSettingsDialogVars.SPChosenChorus > 0) caption += QString::fromStdString(PS(36293)) + QString::number(SpSettingsDialogVars.SPChosenChorus);
  else caption += QString::fromStdString(PS(36292));
  setWindowTitle(caption);
  const TBarChangeRec& rec = GetBarChange(InternalBar());
  // Bit n drives box n: a value of 5 has bits 0 and 2 set and checks the first and third boxes.
  for (int n = 0; n < kSelfpartFlagCount; ++n) Flags[n]->setChecked((rec.KXSBooleans >> n) & 1);
  ComboBox1->setCurrentIndex(ComboBox1->findText(QString::number(SpSettingsDialogVars.SPCurrentBar)));
  for (int n = 0; n < kSelfpartFlagCount; ++n) {
    const std::string list = BarListOfBit(n, LastListBar());
    // The lists are rebuilt on every refresh, so warned_ limits the message about a long list to
    // once per dialog.
    if (list.size() > kBarListWarnChars && !warned_) {
      warned_ = true;
      PauseMessageTitled(this, PS(5666));
    }
    Ranges[n]->setText(QString::fromStdString(list));
    // From here on a set modified flag means that the user has typed in the row, which is what
    // ApplyRanges tests.
    Ranges[n]->setModified(false);
  }
  for (int i = 0; i < 4; ++i) {
    Positions[i]->setText(QString::number(rec.BarOffset_BeatOffsetmsAmount[i]));
    Deletes[i]->setEnabled(rec.BarOffset_BeatOffsetmsAmount[i] != 0);
    // A stored type above 2 is shown as the third item, since the box has only three.
    Types[i]->setCurrentIndex(std::min<int>(rec.BarOffset_OffsetType_PQ_P_Q[i], 2));
  }
  displaying_ = false;
}

void TSPSettingsDialog::GetSettings() {
  const int32_t bar = InternalBar();
  TBarChangeRec rec = GetBarChange(bar);
  // Clears just the bits this dialog owns and keeps the higher ones. With eleven flags the mask is
  // (1 << 11) - 1 = 2047, which covers bits 0 to 10.
  int32_t flags = rec.KXSBooleans & ~((1 << kSelfpartFlagCount) - 1);
  for (int n = 0; n < kSelfpartFlagCount; ++n)
    if (Flags[n]->isChecked()) flags |= 1 << n;
  rec.KXSBooleans = flags;
  SetBarChange(bar, rec);
  // Each beat is stored separately from a freshly read record, so every pass builds on what the
  // one before it wrote.
  for (int i = 0; i < 4; ++i) {
    rec = GetBarChange(bar);
    int32_t position = rec.BarOffset_BeatOffsetmsAmount[i];
    ValidateIntegerControl(this, 1710 + i, position, 0, 1000000);
    rec.BarOffset_BeatOffsetmsAmount[i] = position;
    // A combo box without a selection gives -1, which the cast would turn into 255; max makes it
    // 0.
    rec.BarOffset_OffsetType_PQ_P_Q[i] = static_cast<uint8_t>(std::max(0, Types[i]->currentIndex()));
    SetBarChange(bar, rec);
  }
}

// The current bar's check boxes are stored first and the typed lists applied after them. An
// emptied row is skipped, so clearing the text does not remove the flag from its bars. The closing
// refresh shows the lists as the records now give them.
void TSPSettingsDialog::ApplyRanges() {
  GetSettings();
  // A row shown cut to fit is applied back only when the user typed in it,
  // so the bars beyond the cut keep their flags.
  for (int n = 0; n < kSelfpartFlagCount; ++n)
    if (Ranges[n]->isModified() && !Ranges[n]->text().isEmpty())
      ApplyBarListToBit(Ranges[n]->text().toStdString(), n, LastListBar());
  DisplaySettings();
}

// Only Return and Enter in one of the range entries are taken. Returning true ends the key's
// handling there, and everything else goes on to the base class.
bool TSPSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        std::find(std::begin(Ranges), std::end(Ranges), watched) != std::end(Ranges)) {
      ApplyRanges();
      return true;
    }
  }
  return TVXForm::eventFilter(watched, event);
}

// Stores the check boxes and markers of the current bar. Range text is applied by Update or Enter,
// not by this step.
void TSPSettingsDialog::accept() {
  GetSettings();
  TVXForm::accept();
}

// Takes the bar without the offset and stores it in shown numbering, at least 1: bar 3 with an
// offset of 2 becomes 5. This must come before the dialog is built, because its constructor
// already displays that bar.
bool RunSPSettingsDialog(QWidget* owner, int32_t bar) {
  SpSettingsDialogVars.SPCurrentBar = std::max<int32_t>(bar + BarNumberOffset, 1);
  TSPSettingsDialog dialog(owner ? owner : MainFormWidget());
  return RunModal(&dialog) == QDialog::Accepted;
}

}  // namespace vx
