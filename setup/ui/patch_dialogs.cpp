/*
 * Lets the user pick a program and bank for a track by name, from the recent choices or as a plain
 * number, and sets the default patch list and numbering base. ShowPatchChooser puts the caller's
 * values into the song's track data, and TTextPatch works directly on that data, rebuilding its
 * two lists and their parallel arrays from PatchNameVars. TRecentPatDialog writes through
 * references to its caller's variables instead, and the numeric dialogs hand back one value.
 * Inside the code a program is 0 to 127 and 255 means none; patch numbers shown to the user have
 * the numbering base added.
 */
#include "setup/ui/patch_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "audioengine/soft_synth_schedule.h"
#include "core/dialog_globals.h"
#include "core/language_text.h"
#include "core/message_catalogue.h"
#include "core/typed_input.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/modal_run.h"
#include "engine/vxseq32.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/patch_names.h"
#include "settings/track_services.h"
#include "setup/ui/entry_dialog_hooks.h"
#include "setup/ui/setup_dialog_parts.h"
#include "song/shared_globals.h"
#include "transport/transport.h"

namespace vx {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// Gives nullptr when the control with that tag is not a push button.
QPushButton* ButtonByTag(QWidget* w, int tag) { return qobject_cast<QPushButton*>(FindComponentByTag(w, tag)); }

// List numbers count from 1. Index 0, which stands for no list, and numbers past the loaded count
// give nullptr, so callers must test the result.
const TPatchList* ListAt(int index) {
  return index >= 1 && index <= PatchNameVars.PatchListCount ? &PatchNameVars.PatchLists[static_cast<size_t>(index)] : nullptr;
}

// The names of the loaded lists, a name repeated by consecutive lists once.
std::vector<std::string> ListNames() {
  std::vector<std::string> out;
  // Only neighbours are compared: the names A, A, B, A give A, B, A. Rows made from this result
  // therefore do not match list numbers, and the dialogs go back from row to list by name.
  for (int i = 1; i <= PatchNameVars.PatchListCount; ++i)
    if (out.empty() || out.back() != PatchNameVars.PatchLists[static_cast<size_t>(i)].Name) out.push_back(PatchNameVars.PatchLists[static_cast<size_t>(i)].Name);
  return out;
}

// A track on a soft-synth port hears its patch through the plug-in host, any
// other through the engine (bank select first).
void PreviewPatch(int track, int program) {
  if (GetTrackOutputPort(track) > 16)
    SendTrackPatchToSoftSynth(track, program);
  else
    SendPatch(track, program);
}

void SendTrackPatch(int track) {
  // A negative stored program means none, so there is nothing to send.
  if (!Song.TrackVars || track < 1 || track > kSongTrackCount || Song.TrackVars->Patch[track] < 0) return;
  // The track pointers are assigned before the patch goes out, and only while the clock is
  // stopped.
  if (!(Song.Switches && Song.Switches->ClockRunning.load())) AssignAllTrackPointers();
  PreviewPatch(track, Song.TrackVars->Patch[track]);
}

// Surrounding blanks are ignored. value is overwritten even when the text is rejected, so callers
// may use it only after a true result.
bool ParseInRange(const QString& text, int32_t minimum, int32_t maximum, int32_t& value) {
  int32_t err = 0;
  value = ParseIntInRangeEx(text.trimmed().toStdString(), minimum, maximum, err, 0);
  return err == 0;
}

}  // namespace

// ------------------------------------------------------------------ TTextPatch

TTextPatch::TTextPatch(QWidget* owner, int track, bool showNone)
    : TVXForm(owner), TrackNumber(track), ShowNone(showNone) {
  setObjectName("TextPatch");
  setWindowTitle(Q(TranslateDialogTexts ? PS(859) : std::string("Select Patch")));
  setProperty("helpContext", 49278);
  // Kept for reject, and so taken before a control can change the track. Patch() and the bank
  // accessors index Song.TrackVars with TrackNumber, which the initialiser list has already set;
  // the track data must exist by now.
  OldPatch = Patch();
  OldBank = Bank();
  OldBankLSB = BankLSB();
  auto* listLabel = new QLabel(Q(PS(1693)), this);
  listLabel->setGeometry(8, 8, 90, 20);
  ComboBoxID105 = new QComboBox(this);
  ComboBoxID105->setObjectName("ComboBoxID105");
  ComboBoxID105->setGeometry(100, 6, 300, 24);
  auto* patchLabel = new QLabel(Q(PS(1066)), this);
  patchLabel->setGeometry(8, 36, 100, 18);
  ListBoxID101 = new QListWidget(this);
  ListBoxID101->setObjectName("ListBoxID101");
  ListBoxID101->setGeometry(8, 56, 250, 260);
  auto* varLabel = new QLabel(Q(PS(1131)), this);
  varLabel->setGeometry(266, 36, 100, 18);
  ListBoxID109 = new QListWidget(this);
  ListBoxID109->setObjectName("ListBoxID109");
  ListBoxID109->setGeometry(266, 56, 230, 260);
  // The lists are in a fixed-pitch font, except under language 18, whose
  // texts that font cannot show.
  if (ActiveLanguageCode != 18) {
    ListBoxID101->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ListBoxID109->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  }
  MemoID102 = new QLineEdit(this);
  MemoID102->setObjectName("MemoID102");
  MemoID102->setGeometry(8, 324, 60, 22);
  SendButton = new QPushButton("&Send", this);
  SendButton->setObjectName("SendButton");
  SendButton->setGeometry(74, 322, 60, 26);
  // Without this, Enter could press Send when it has the focus, where the user expects the
  // dialog's default button.
  SendButton->setAutoDefault(false);
  Disabled = new QCheckBox("&Disabled", this);
  Disabled->setObjectName("Disabled");
  Disabled->setGeometry(142, 324, 100, 22);
  AlwaysShowBank0NamesBox = new QCheckBox("Always Show &Bank 0 Names", this);
  AlwaysShowBank0NamesBox->setObjectName("AlwaysShowBank0Names");
  AlwaysShowBank0NamesBox->setGeometry(8, 352, 240, 22);
  ShowNumbersCheckBox = new QCheckBox("Show &Numbers", this);
  ShowNumbersCheckBox->setObjectName("ShowNumbersCheckBox");
  ShowNumbersCheckBox->setGeometry(266, 352, 200, 22);
  RecentButton = new QPushButton("&Recently Selected Patches...", this);
  RecentButton->setObjectName("RecentButton");
  RecentButton->setGeometry(266, 322, 230, 26);
  RecentButton->setAutoDefault(false);
  const std::pair<QWidget*, int> hints[] = {{ComboBoxID105, 4719}, {ListBoxID101, 4720}, {ListBoxID109, 4721},
                                            {MemoID102, 4722},     {SendButton, 4723},   {Disabled, 4724},
                                            {ShowNumbersCheckBox, 4725}, {AlwaysShowBank0NamesBox, 4726}};
  for (const auto& [control, id] : hints) control->setToolTip(Q(PSHint(id)));
  SetupButtons(this, 8, 384);
  // The buttons are found by the tags 1, 2 and 3, so this has to come after SetupButtons has
  // created them.
  OKButton = ButtonByTag(this, 1);
  CancelButton = ButtonByTag(this, 2);
  HelpButton = ButtonByTag(this, 3);
  resize(504, 420);

  filling_ = true;
  for (const std::string& n : ListNames()) ComboBoxID105->addItem(Q(n));
  if (const TPatchList* l = ListAt(GetTrackPatchList(track))) ComboBoxID105->setCurrentText(Q(l->Name));
  PatchesDisabled = Patch() == 255;
  Disabled->setChecked(PatchesDisabled);
  AlwaysShowBank0NamesBox->setChecked(PatchNameVars.AlwaysShowBank0Names);
  ShowNumbersCheckBox->setChecked(MainOptions.GetBool(MainOpt::ShowPatchNumbers));
  filling_ = false;
  // With no patch the field shows the lowest valid number, so it can still be read. With base 1,
  // program 40 shows as 41 and none shows as 1.
  MemoID102->setText(QString::number(std::max(Base() + (Patch() == 255 ? 0 : Patch()), Base())));
  // FillPatchList must run first: it sets TheCurrentPatchList, which FillVariations reads.
  FillPatchList();
  FillVariations();

  // itemClicked comes from the mouse and not from setCurrentRow, so refilling and reselecting do
  // not run this handler again. The row is an index into ListBoxArray, where the none item holds
  // 255; that value disables the patch and leaves the number field alone.
  connect(ListBoxID101, &QListWidget::itemClicked, this, [this] {
    const int row = ListBoxID101->currentRow();
    if (row < 0 || row >= static_cast<int>(ListBoxArray.size())) return;
    SetPatch(ListBoxArray[static_cast<size_t>(row)]);
    PatchesDisabled = Patch() == 255;
    Disabled->setChecked(PatchesDisabled);
    SendThePatch();
    if (Patch() != 255) ShowNumber();
    FillVariations();
  });
  // accept takes the program from the number field, not from the row. The click that begins a
  // double click has already updated that field.
  connect(ListBoxID101, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
  // Row 0 stores 255 for both banks, which means no bank.
  connect(ListBoxID109, &QListWidget::itemClicked, this, [this] {
    const int row = ListBoxID109->currentRow();
    if (row < 0 || row >= static_cast<int>(ListBoxArray2.size())) return;
    Bank() = ListBoxArray2[static_cast<size_t>(row)];
    BankLSB() = ListBoxArray2LSB[static_cast<size_t>(row)];
    SendThePatch();
    // In this mode the patch list does not depend on the track's banks and needs no refill.
    // Instead the loop looks for the list of the same name whose first entry has the chosen banks,
    // and notes it as the one accept will record; if several fit, the last wins.
    if (PatchNameVars.AlwaysShowBank0Names) {
      const TPatchList* cur = ListAt(TheCurrentPatchList);
      for (int i = 1; cur && i <= PatchNameVars.PatchListCount; ++i) {
        const TPatchList& l = PatchNameVars.PatchLists[static_cast<size_t>(i)];
        if (l.Name == cur->Name && l.Base <= l.Last && l.Base < l.Entries.size() &&
            l.Entries[l.Base].BankMSB == Bank() && l.Entries[l.Base].BankLSB == BankLSB())
          TheRecentPatchList = i;
      }
    } else {
      // Here the patch list shows one bank at a time, so a new bank needs a refill.
      FillPatchList();
    }
  });
  connect(ComboBoxID105, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    if (filling_) return;
    const int index = FindPatchListByName(name.toStdString());
    if (index == 0) return;
    // The new list is stored before the number and both lists are rebuilt, so that they are worked
    // out from the new choice.
    PatchNameVars.TrackPatchList[static_cast<size_t>(TrackNumber)] = static_cast<uint8_t>(index);
    MemoID102->setText(QString::number(std::max(Base() + (Patch() == 255 ? 0 : Patch()), Base())));
    FillPatchList();
    FillVariations();
  });
  // A number outside the range is ignored and changes nothing. A valid one also clears the
  // disabled state, since the track now has a program.
  connect(SendButton, &QPushButton::clicked, this, [this] {
    int program = 0;
    if (!ReadNumber(program)) return;
    SetPatch(static_cast<uint8_t>(program));
    SendThePatch();
    PatchesDisabled = false;
    Disabled->setChecked(false);
    SelectPatchItem();
  });
  // clicked is not emitted by setChecked, so the other handlers can set this box without coming
  // back here. Clearing the box takes the program from the number field again; if that cannot be
  // read, the track stays without a patch.
  connect(Disabled, &QCheckBox::clicked, this, [this](bool on) {
    PatchesDisabled = on;
    if (on) {
      SetPatch(255);
      SelectPatchItem();
    } else {
      int program = 0;
      if (ReadNumber(program)) SetPatch(static_cast<uint8_t>(program));
      SelectPatchItem();
    }
  });
  connect(AlwaysShowBank0NamesBox, &QCheckBox::clicked, this, [this](bool on) {
    PatchNameVars.AlwaysShowBank0Names = on;
    FillPatchList();
    FillVariations();
  });
  connect(ShowNumbersCheckBox, &QCheckBox::clicked, this, [this](bool on) {
    MainOptions.SetBool(MainOpt::ShowPatchNumbers, on);
    FillPatchList();
    FillVariations();
  });
  connect(RecentButton, &QPushButton::clicked, this, [this] {
    // With no recent patches the dialog would have nothing to offer.
    if (PatchNameVars.RecentPatchCount == 0) return;
    // The dialog works on these copies, so the track's own values change only after OK.
    uint8_t list = static_cast<uint8_t>(TheRecentPatchList), p = Patch(), b = Bank(), l = BankLSB();
    TRecentPatDialog d(this, list, p, b, l);
    if (RunModal(&d) != QDialog::Accepted) return;
    SetPatch(p);
    Bank() = b;
    BankLSB() = l;
    TheRecentPatchList = list;
    if (p != 255) PatchesDisabled = false;
    Disabled->setChecked(PatchesDisabled);
    ShowNumber();
    FillPatchList();
    FillVariations();
  });
}

// The track stores none as a negative number and the dialog uses 255. SetPatch does the reverse
// and turns anything above 127 into -1, so 255 is stored as -1 and read back as 255.
uint8_t TTextPatch::Patch() const {
  const int8_t p = Song.TrackVars->Patch[TrackNumber];
  return p < 0 ? 255 : static_cast<uint8_t>(p);
}
void TTextPatch::SetPatch(uint8_t p) { Song.TrackVars->Patch[TrackNumber] = p > 127 ? -1 : static_cast<int8_t>(p); }
// Returns a reference into the song's track data, so assigning to it changes the track at once.
uint8_t& TTextPatch::Bank() { return Song.TrackVars->BankMSB[TrackNumber]; }
uint8_t& TTextPatch::BankLSB() { return Song.TrackVars->BankLSB[TrackNumber]; }
int TTextPatch::Base() const { return GetPatchNumberBase(TrackNumber); }

// Tied to ShowNone: without the none item, choices here change the track data but are not sent.
void TTextPatch::SendThePatch() {
  if (ShowNone) SendTrackPatch(TrackNumber);
}

void TTextPatch::ShowNumber() { MemoID102->setText(QString::number(Base() + Patch())); }

// Undoes the numbering base: with base 1 the field takes 1 to 128, and 128 gives program 127.
// program is left alone on failure.
bool TTextPatch::ReadNumber(int& program) {
  int32_t n = 0;
  if (!ParseInRange(MemoID102->text(), Base(), Base() + 127, n)) return false;
  program = n - Base();
  return true;
}

// Finds the row by program. Row -1 clears the selection when the program is not listed; if it is
// listed more than once, the last row is chosen.
void TTextPatch::SelectPatchItem() {
  int sel = -1;
  for (size_t i = 0; i < ListBoxArray.size(); ++i)
    if (ListBoxArray[i] == Patch()) sel = static_cast<int>(i);
  ListBoxID101->setCurrentRow(sel);
}

void TTextPatch::FillPatchList() {
  // Both list numbers start again from the track's own list on every refill.
  TheCurrentPatchList = TheRecentPatchList = GetTrackPatchList(TrackNumber);
  ListBoxID101->clear();
  ListBoxArray.clear();
  // Items and ListBoxArray must grow in step, because a click turns the row straight into an array
  // index.
  if (ShowNone) {
    ListBoxID101->addItem(Q(PS(325)));
    ListBoxArray.push_back(255);
  }
  const TPatchList* list = ListAt(TheCurrentPatchList);
  const int base = Base();
  // 255 in both banks means the track has no bank chosen; the names of bank 0 are shown then.
  const bool noBank = Bank() == 255 && BankLSB() == 255;
  // The end is checked against Last and against the table size, so a range reaching past the
  // entries stops early. Without a list the loop does not run.
  for (int p = list ? list->Base : 1; list && p <= list->Last && p < static_cast<int>(list->Entries.size()); ++p) {
    const TPatchEntry& e = list->Entries[static_cast<size_t>(p)];
    const std::string number = std::to_string(e.Program + base);
    // An entry whose name is just its own shown number carries no real name and is left out. With
    // base 1, program 40 is skipped if it is called "41".
    if (e.Name == number) continue;
    if (PatchNameVars.AlwaysShowBank0Names || noBank) {
      if (e.BankMSB != 0 || e.BankLSB != 0) continue;
    } else if (e.BankMSB != Bank() || e.BankLSB != BankLSB()) {
      continue;
    }
    ListBoxID101->addItem(Q(MainOptions.GetBool(MainOpt::ShowPatchNumbers) ? number + ": " + e.Name : e.Name));
    ListBoxArray.push_back(e.Program);
  }
  SelectPatchItem();
}

// Lists every named entry with the current program, whatever its bank. Row 0 is the choice without
// a bank, so both bank arrays start with 255 to keep rows and indexes equal.
void TTextPatch::FillVariations() {
  ListBoxID109->clear();
  ListBoxArray2 = {255};
  ListBoxArray2LSB = {255};
  ListBoxID109->addItem(Q(PS(1130)));
  const TPatchList* list = ListAt(TheCurrentPatchList);
  const int base = Base();
  if (Patch() != 255 && list) {
    for (int p = list->Base; p <= list->Last && p < static_cast<int>(list->Entries.size()); ++p) {
      const TPatchEntry& e = list->Entries[static_cast<size_t>(p)];
      if (e.Program != Patch() || e.Name == std::to_string(e.Program + base)) continue;
      // The number in front is the bank's high byte, not the program, which is the same for all
      // these rows.
      ListBoxID109->addItem(Q(MainOptions.GetBool(MainOpt::ShowPatchNumbers) ? std::to_string(e.BankMSB) + ": " + e.Name : e.Name));
      ListBoxArray2.push_back(e.BankMSB);
      ListBoxArray2LSB.push_back(e.BankLSB);
    }
  }
  // A track without a bank also matches bank 0, but not the other way round. A track with 255 and
  // 255 therefore selects an entry of bank 0, 0 if there is one, and row 0 otherwise.
  auto matches = [](uint8_t track, uint8_t item) { return track == item || (track == 255 && item == 0); };
  int sel = 0;
  for (size_t i = 1; i < ListBoxArray2.size(); ++i)
    if (matches(Bank(), ListBoxArray2[i]) && matches(BankLSB(), ListBoxArray2LSB[i])) sel = static_cast<int>(i);
  ListBoxID109->setCurrentRow(sel);
}

// The number field decides the program, so a number typed without pressing Send still counts. A
// number that cannot be read keeps the dialog open.
void TTextPatch::accept() {
  int program = 0;
  if (!ReadNumber(program)) return;
  SetPatch(PatchesDisabled ? 255 : static_cast<uint8_t>(program));
  if (Patch() != 255) {
    // The lookup is given only the track, so the program must be stored in it first. A negative
    // result means no entry was found, and nothing is added to the recent patches.
    const int entry = FindPatchListEntry(TrackNumber);
    if (entry >= 0) AddRecentPatch(static_cast<uint8_t>(TheRecentPatchList), entry);
  }
  TVXForm::accept();
}

// Puts the old values back before sending, so the sound follows the restored patch. If the old
// patch was none, SendTrackPatch sends nothing.
void TTextPatch::reject() {
  SetPatch(OldPatch);
  Bank() = OldBank;
  BankLSB() = OldBankLSB;
  SendThePatch();
  TVXForm::reject();
}

// ------------------------------------------------------------ TRecentPatDialog

TRecentPatDialog::TRecentPatDialog(QWidget* owner, uint8_t& list, uint8_t& patch, uint8_t& bank, uint8_t& bankLSB)
    : TVXForm(owner), list_(list), patch_(patch), bank_(bank), bankLSB_(bankLSB),
      oldList_(list), oldPatch_(patch), oldBank_(bank), oldBankLSB_(bankLSB) {
  setObjectName("RecentPatDialog");
  setWindowTitle(Q(TranslateDialogTexts ? PS(859) : std::string("Select Patch")));
  setProperty("helpContext", 49278);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setToolTip(Q(PSHint(4844)));
  ListBox1->setGeometry(8, 8, 300, 240);
  // Under the Japanese interface the list keeps the form's Japanese face.
  if (ActiveLanguageCode != 10) ListBox1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Recent patches count from 1, so row 0 shows slot 1. A slot whose list or entry does not exist
  // still gets a "?" row; leaving it out would shift the rows after it.
  for (int i = 1; i <= PatchNameVars.RecentPatchCount; ++i) {
    const TRecentPatch& r = PatchNameVars.RecentPatches[static_cast<size_t>(i)];
    const TPatchList* l = ListAt(r.List);
    const bool ok = l && r.Entry >= 0 && r.Entry < static_cast<int>(l->Entries.size());
    ListBox1->addItem(Q(ok ? l->Entries[static_cast<size_t>(r.Entry)].Name : std::string("?")));
  }
  // The first row is preselected, so OK without a click takes that one.
  if (PatchNameVars.RecentPatchCount > 0) ListBox1->setCurrentRow(0);
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { Take(ListBox1->currentRow()); });
  SetupButtons(this, 8, 256);
  OKButton = ButtonByTag(this, 1);
  CancelButton = ButtonByTag(this, 2);
  HelpButton = ButtonByTag(this, 3);
  resize(316, 292);
}

// Copies the chosen entry into the caller's variables and plays it on the song's current track. A
// "?" row changes nothing.
void TRecentPatDialog::Take(int row) {
  if (row < 0 || row >= PatchNameVars.RecentPatchCount) return;
  const TRecentPatch& r = PatchNameVars.RecentPatches[static_cast<size_t>(row + 1)];
  const TPatchList* l = ListAt(r.List);
  if (!l || r.Entry < 0 || r.Entry >= static_cast<int>(l->Entries.size())) return;
  const TPatchEntry& e = l->Entries[static_cast<size_t>(r.Entry)];
  list_ = r.List;
  patch_ = e.Program;
  bank_ = e.BankMSB;
  bankLSB_ = e.BankLSB;
  if (Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 && Song.TrackVars->CurrentTrack <= kSongTrackCount)
    PreviewPatch(Song.TrackVars->CurrentTrack, e.Program);
}

void TRecentPatDialog::accept() {
  const int row = ListBox1->currentRow();
  if (row >= 0 && row < PatchNameVars.RecentPatchCount) {
    // Repeated here because a row that was preselected or reached with the keyboard has not been
    // through the click handler.
    Take(row);
    // Copied and not referenced, because AddRecentPatch is given these values while it works on
    // the same table.
    const TRecentPatch r = PatchNameVars.RecentPatches[static_cast<size_t>(row + 1)];
    AddRecentPatch(r.List, r.Entry);
  }
  TVXForm::accept();
}

void TRecentPatDialog::reject() {
  list_ = oldList_;
  patch_ = oldPatch_;
  bank_ = oldBank_;
  bankLSB_ = oldBankLSB_;
  // An old patch of 255 means none, so there is no program to send again.
  if (Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 && Song.TrackVars->CurrentTrack <= kSongTrackCount && oldPatch_ <= 127)
    PreviewPatch(Song.TrackVars->CurrentTrack, oldPatch_);
  TVXForm::reject();
}

// --------------------------------------------------------------- TNUMERICPATCH

TNUMERICPATCH::TNUMERICPATCH(QWidget* owner, const std::string& caption, int32_t helpContext) : TVXForm(owner) {
  setObjectName("NUMERICPATCH");
  setWindowTitle(Q(caption));
  setProperty("helpContext", helpContext);
  MemoID217 = SetupEdit(this, "MemoID217", 217, 8, 10, 80);
  DisabledCheckBox = SetupCheck(this, "DisabledCheckBox", "&Disabled", 100, 10, 120);
  SetupButtons(this, 8, 44);
  OKButton = ButtonByTag(this, 1);
  CancelButton = ButtonByTag(this, 2);
  HelpButton = ButtonByTag(this, 3);
  resize(272, 80);
}

// Disabled is reported as one below Minimum, a value the number field cannot give. On a bad number
// the text is selected for retyping and the dialog stays open.
void TNUMERICPATCH::accept() {
  if (DisabledCheckBox->isChecked()) {
    Value = Minimum - 1;
  } else {
    int32_t v = 0;
    if (!ParseInRange(MemoID217->text(), Minimum, Maximum, v)) {
      MemoID217->setFocus();
      MemoID217->selectAll();
      return;
    }
    Value = v;
  }
  TVXForm::accept();
}

namespace {

// A value below minimum means disabled both on the way in and on the way out; the field then shows
// the minimum. On Cancel value keeps what it had.
bool RunNumeric(int32_t& value, int32_t minimum, int32_t maximum, QWidget* owner, const std::string& caption,
                int32_t helpContext) {
  TNUMERICPATCH d(owner, caption, helpContext);
  d.Minimum = minimum;
  d.Maximum = maximum;
  d.MemoID217->setText(QString::number(value < minimum ? minimum : value));
  d.DisabledCheckBox->setChecked(value < minimum);
  if (RunModal(&d) != QDialog::Accepted) return false;
  value = d.Value;
  return true;
}

}  // namespace

bool AskNumericPatch(uint8_t& patch, int32_t minimum, int32_t maximum, QWidget* owner, const std::string& caption,
                     int32_t helpContext) {
  // Value and both limits move together by the numbering base. With base 1, patch 40 is edited as
  // 41 within 1 to 128. Patch 255 becomes -1 + 1 = 0, which is below 1 and so disabled, and an
  // answer of 0 turns back into -1 and then 255.
  const int shift = Ini.PatchNumberBase == 1 ? 1 : 0;
  int32_t v = (patch == 255 ? minimum - 1 : patch) + shift;
  if (!RunNumeric(v, minimum + shift, maximum + shift, owner, caption, helpContext)) return false;
  v -= shift;
  patch = v < minimum ? 255 : static_cast<uint8_t>(v);
  return true;
}

bool AskNumericValue(uint8_t& value, int32_t minimum, int32_t maximum, QWidget* owner, const std::string& caption,
                     int32_t helpContext) {
  // A minimum of -1 becomes 0, so disabled travels as -1 here; with a minimum of 1 it travels as
  // 0. Either way it comes back as 255.
  const int32_t low = minimum == -1 ? 0 : minimum;
  int32_t v = value == 255 ? low - 1 : value;
  if (!RunNumeric(v, low, maximum, owner, caption, helpContext)) return false;
  value = v < low ? 255 : static_cast<uint8_t>(v);
  return true;
}

// ----------------------------------------------------------------- TPATCHNAMES

TPATCHNAMES::TPATCHNAMES(QWidget* owner) : TVXForm(owner) {
  setObjectName("PATCHNAMES");
  setWindowTitle(Q(TranslateDialogTexts ? PS(238) : std::string("Patch Names")));
  setProperty("helpContext", 49243);
  ListBoxID101 = new QListWidget(this);
  ListBoxID101->setObjectName("ListBoxID101");
  ListBoxID101->setGeometry(8, 8, 260, 200);
  ListBoxID101->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  ListBoxID101->addItem(Q(PS(324)));
  for (const std::string& n : ListNames()) ListBoxID101->addItem(Q(n));
  // The default list is matched by name, since row numbers and list numbers can differ. Row 0, for
  // no default list, stays selected if there is no match.
  const TPatchList* def = ListAt(Ini.DefaultPatchList);
  ListBoxID101->setCurrentRow(0);
  if (def)
    for (int i = 1; i < ListBoxID101->count(); ++i)
      if (ListBoxID101->item(i)->text().toStdString() == def->Name) ListBoxID101->setCurrentRow(i);
  RadioButton1 = new QRadioButton("0-127", this);
  RadioButton1->setObjectName("RadioButton1");
  RadioButton1->setGeometry(280, 16, 80, 22);
  RadioButton2 = new QRadioButton("1-128", this);
  RadioButton2->setObjectName("RadioButton2");
  RadioButton2->setGeometry(280, 42, 80, 22);
  (Ini.PatchNumberBase == 0 ? RadioButton1 : RadioButton2)->setChecked(true);
  SetupButtons(this, 8, 216);
  OKButton = ButtonByTag(this, 1);
  CancelButton = ButtonByTag(this, 2);
  HelpButton = ButtonByTag(this, 3);
  resize(372, 252);
}

void TPATCHNAMES::accept() {
  // currentRow is -1 when nothing is selected; that counts as row 0, no default list.
  const int row = std::max(0, ListBoxID101->currentRow());
  const int newList = row == 0 ? 0 : FindPatchListByName(ListBoxID101->item(row)->text().toStdString());
  const uint8_t newBase = RadioButton1->isChecked() ? 0 : 1;
  const int oldList = Ini.DefaultPatchList;
  // Has to be read before Ini changes, to be compared with the result afterwards.
  const int oldEffectiveBase = GetPatchNumberBase(0);
  Ini.DefaultPatchList = newList;
  Ini.PatchNumberBase = newBase;
  // A new default list drops the choice each track had made, by setting its list number to 0.
  if (newList != oldList)
    for (int t = 1; t <= kSongTrackCount; ++t) PatchNameVars.TrackPatchList[static_cast<size_t>(t)] = 0;
  // The hook runs only if the list or the base in effect really changed, and only if one is
  // installed. A new radio choice alone may leave the effective base the same.
  if ((newList != oldList || GetPatchNumberBase(0) != oldEffectiveBase) && EntryDialogHooks.PatchNamesChanged)
    EntryDialogHooks.PatchNamesChanged();
  TVXForm::accept();
}

bool ShowPatchChooser(uint8_t& patch, uint8_t& bank, uint8_t& bankLSB, int track, int32_t, bool showNone,
                      QWidget* owner) {
  if (!Song.TrackVars || track < 1 || track > kSongTrackCount) return false;
  // The track must hold the caller's values before the dialog is built, because its constructor
  // reads them from there and keeps them for Cancel.
  Song.TrackVars->Patch[track] = patch > 127 ? -1 : static_cast<int8_t>(patch);
  Song.TrackVars->BankMSB[track] = bank;
  Song.TrackVars->BankLSB[track] = bankLSB;
  TTextPatch d(owner, track, showNone);
  const bool ok = RunModal(&d) == QDialog::Accepted;
  // Copied back after Cancel too; reject has by then restored the values the dialog started with.
  patch = d.Patch();
  bank = d.Bank();
  bankLSB = d.BankLSB();
  return ok;
}

void ShowPatchNamesDialog() {
  TPATCHNAMES d(MainFormWidget());
  if (RunModal(&d) == QDialog::Accepted) WriteIniSettings();
}

}  // namespace vx
