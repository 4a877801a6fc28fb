/*
 * Edits one bar's key change and repeat section directly in the song's bar change list. Redraw
 * loads the controls from the list, accept writes them back, and the reset buttons change the list
 * at once. For that reason reject has to restore it from OriginalData and, after a full reset,
 * from SavedBarChanges. RunBarSettingsDialog wraps the modal run and compares the list's bytes
 * before and after to decide whether the song was modified.
 */
#include "chords/ui/bar_settings_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cstring>

#include "chords/ui/sp_settings_dialog.h"
#include "core/dialog_globals.h"
#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/modal_run.h"
#include "editing/refresh_after_edit.h"
#include "song/shared_globals.h"

namespace vx {

TBarSettingsDialog* BarSettingsDialog = nullptr;

namespace {

constexpr int kHelpContext = 49355;
// The position is the key number plus 8: -7 is "Cb" at 1, 0 is "C" at 8 and 7 is "C#" at 15.
// Position 0 stands for no key change, stored as 128.
const char* const kKeys[16] = {"--", "Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F",
                               "C",  "G",  "D",  "A",  "E",  "B",  "F#", "C#"};

// The song's bar changes as bytes, to tell whether a showing changed them.
std::string ListBytes() {
  std::string out;
  for (int i = 0; i < BarChangeList.Count(); ++i) {
    int32_t bar = 0;
    BarChangeBarAt(i, bar);
    uint8_t rec[90];
    BarChangeToBytes(static_cast<TBarChangeObject*>(BarChangeList.Objects(i))->Data, rec);
    // The bar number goes in with the record, so the same record at another bar also counts as a
    // change.
    out.append(reinterpret_cast<const char*>(&bar), 4);
    out.append(reinterpret_cast<const char*>(rec), 90);
  }
  return out;
}

void SortIfAny() {
  if (BarChangeList.Count() > 0) BarChangeList.Sort();
}

}  // namespace

TBarSettingsDialog::TBarSettingsDialog(int32_t bar, QWidget* owner) : TVXForm(owner), TheBar(bar) {
  setObjectName(QStringLiteral("BarSettingsDialog"));
  setProperty("helpContext", kHelpContext);
  setWindowTitle(tr("Settings for Bar"));
  auto label = [this](const char* name, const QString& text, QRect g) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(g);
    return l;
  };
  auto edit = [this](const char* name, QRect g) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(g);
    return e;
  };
  auto button = [this](const char* name, const QString& text, QRect g) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(g);
    // Push buttons in a Qt dialog are auto-default, so Enter could otherwise trigger one of the
    // resets.
    b->setAutoDefault(false);
    return b;
  };
  Key = label("Key", LanguageCaption(3911, "&Key Change:"), QRect(12, 14, 90, 16));
  ComboBoxID105 = new QComboBox(this);
  ComboBoxID105->setObjectName(QStringLiteral("ComboBoxID105"));
  ComboBoxID105->setGeometry(108, 10, 70, 22);
  for (const char* k : kKeys) ComboBoxID105->addItem(QString::fromLatin1(k));
  Key->setBuddy(ComboBoxID105);
  Label1 = label("Label1", LanguageCaption(4135, "Repeat"), QRect(12, 46, 90, 16));
  Edit1 = edit("Edit1", QRect(108, 42, 50, 21));
  Label2 = label("Label2", LanguageCaption(4136, "Bars (including this bar)"), QRect(166, 46, 170, 16));
  Label3 = label("Label3", LanguageCaption(4137, "Number of Repeats:"), QRect(12, 76, 120, 16));
  Edit2 = edit("Edit2", QRect(140, 72, 50, 21));
  Button4 = button("Button4", LanguageCaption(5255, "Reset Bar"), QRect(12, 106, 90, 25));
  Button5 = button("Button5", LanguageCaption(5256, "Reset All Bars"), QRect(110, 106, 100, 25));
  Button6 = button("Button6", LanguageCaption(5662, "Selfparts"), QRect(250, 106, 80, 25));
  const int height = AddOkCancelHelpRow(this, 144, 12);
  setFixedSize(342, height);

  CatalogueHint(Button6, 5663);
  CatalogueHint(Button4, 5258);
  CatalogueHint(Button5, 5259, false);
  // The casts give the braced list a single element type, since labels, edits and combo box are
  // different classes.
  for (QWidget* w : {static_cast<QWidget*>(Key), static_cast<QWidget*>(ComboBoxID105)}) CatalogueHint(w, 4284);
  for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Label2),
                     static_cast<QWidget*>(Edit2), static_cast<QWidget*>(Label3)})
    CatalogueHint(w, 4291);

  // Stores a default record straight away; Cancel can still undo it because OriginalData was
  // copied when the dialog opened.
  connect(Button4, &QPushButton::clicked, this, [this] {
    TBarChangeRec def;
    InitBarChangeRec(def);
    SetBarChange(TheBar, def);
    Redraw();
  });
  connect(Button5, &QPushButton::clicked, this, [this] {
    // The list as it was before the first reset of this showing is what
    // Cancel puts back; a second reset keeps that copy.
    if (!SavedBarChanges) {
      SavedBarChanges = std::make_unique<TBCSortableList>();
      CopyBarChangeList(BarChangeList, *SavedBarChanges);
    }
    ClearBarChanges();
    Redraw();
  });
  connect(Button6, &QPushButton::clicked, this, [this] { RunSPSettingsDialog(nullptr, TheBar); });

  // BarNumberOffset affects only the number shown; TheBar itself stays the index for all list
  // calls.
  setWindowTitle(QString::fromStdString(PS(3459)) + QStringLiteral(" ") + QString::number(TheBar + BarNumberOffset));
  Redraw();
  OriginalData = GetBarChange(TheBar);
}

void TBarSettingsDialog::Redraw() {
  const TBarChangeRec& rec = GetBarChange(TheBar);
  const int32_t key = GetBarKeySigChange(TheBar);
  ComboBoxID105->setCurrentIndex(key == 128 ? 0 : key + 8);
  (void)rec;
  RepeatNumBars = rec.RepeatNumBars;
  NumRepeats = rec.NumberRepeats;
  Edit1->setText(QString::number(RepeatNumBars));
  // The record counts the repeats after the first playing, while the edit shows all playings: a
  // stored 1 appears as 2.
  Edit2->setText(QString::number(NumRepeats + 1));
}

// A number out of range returns early and leaves the dialog open, so the repeat fields are stored
// only when both are valid.
void TBarSettingsDialog::accept() {
  const int item = ComboBoxID105->currentIndex();
  SetBarKeySigChange(TheBar, item <= 0 ? 128 : item - 8);
  // Fetched after the key has been set, so that writing the whole record back below can't undo
  // that call.
  TBarChangeRec copy = GetBarChange(TheBar);
  int32_t error = 0;
  const int32_t bars = GetEditInt(Edit1, 0, 1000, error, copy.RepeatNumBars);
  if (error != 0) return;
  const int32_t plays = GetEditInt(Edit2, 2, 999, error, copy.NumberRepeats + 1);
  if (error != 0) return;
  copy.RepeatNumBars = bars;
  // Turns playings back into repeats: an entry of 3 is stored as 2, and the range 2..999 becomes
  // 1..998.
  copy.NumberRepeats = plays - 1;
  SetBarChange(TheBar, copy);
  SortIfAny();
  TVXForm::accept();
}

// The order matters. The saved list dates from the first "Reset All Bars" and may already hold a
// "Reset Bar" or other change to this bar, so the list goes back first and the bar's original
// record is then written over it.
void TBarSettingsDialog::reject() {
  if (SavedBarChanges) {
    CopyBarChangeList(*SavedBarChanges, BarChangeList);
    SavedBarChanges.reset();
  }
  SetBarChange(TheBar, OriginalData);
  SortIfAny();
  TVXForm::reject();
}

void RunBarSettingsDialog(int32_t bar) {
  // Only one showing can exist at a time; a second call returns at once and the open dialog keeps
  // its own bar.
  if (BarSettingsDialog) {
    BarSettingsDialog->raise();
    BarSettingsDialog->activateWindow();
    return;
  }
  const std::string before = ListBytes();
  // The last key change before the dialog: "Reset All Bars" and Cancel move
  // it without telling, so the search starts from the higher of both.
  const int32_t lastBefore = LastKeySigChangeBar;
  {
    // The dialog lives on the stack of this block, so the global pointer is cleared before the
    // block ends and never points to a destroyed dialog.
    TBarSettingsDialog dialog(bar, MainFormWidget());
    BarSettingsDialog = &dialog;
    RunModal(&dialog);
    BarSettingsDialog = nullptr;
  }
  // With 10 before, 4 now and bar 21, the search starts from 20.
  UpdateLastKeySigChangeBar(std::max({lastBefore, LastKeySigChangeBar, bar - 1}));
  // The flag is only ever raised here. A cancelled showing that restored the same bytes leaves it
  // as it was, so earlier unsaved changes still count.
  if (ListBytes() != before) Song.SongModified = true;
  RefreshAfterEdit();
}

}  // namespace vx
