/*
 * Shows the choices for loading and saving MusicXML and writes them to shared settings: XmlImport
 * for loading, MusicxmlExportVars and XmlCaptureVars for saving. Each Run function clears the
 * flags of the parts or tracks, runs its dialog and tells whether it was accepted. On closing,
 * done() stores the check boxes even after Cancel, but the flags of the selected lines only after
 * OK. A part's destination and capo and a track's clefs and tablature are written while the dialog
 * is open, so Cancel does not take them back. List rows count from 0, parts and tracks from 1.
 */
#include "notation/musicxml/ui/musicxml_dialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui/alerter_form.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "editing/ui/entry_dialogs.h"
#include "notation/engine/staff_object.h"
#include "notation/musicxml/musicxml_export.h"
#include "notation/musicxml/musicxml_import.h"
#include "song/shared_globals.h"

namespace vx {

namespace {

QString Msg(int id) { return QString::fromStdString(PS(id)); }
// A control's hint, wrapped as hints are.
QString XmlHint(int id) { return QString::fromStdString(PSHint(id)); }

// The width is fixed at 330, so a box in a narrower group needs its geometry set again afterwards.
QCheckBox* Check(QWidget* parent, const char* name, const QString& text, int x, int y, bool on) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(QString::fromLatin1(name));
  c->setGeometry(x, y, 330, 20);
  c->setChecked(on);
  return c;
}

QListWidget* List(QWidget* parent, int x, int y, int w, int h) {
  auto* l = new QListWidget(parent);
  l->setObjectName(QStringLiteral("ListBox1"));
  l->setGeometry(x, y, w, h);
  // In this mode a click toggles its own line and leaves the others as they are, so several can be
  // picked without a modifier key.
  l->setSelectionMode(QAbstractItemView::MultiSelection);
  return l;
}

}  // namespace

TLoadXMLDialog::TLoadXMLDialog(int partCount, QWidget* owner) : TVXForm(owner), NumTracks(partCount) {
  setObjectName(QStringLiteral("LoadXMLDialog"));
  setProperty("helpContext", 50029);
  setWindowTitle(LanguageCaption(6009, "Load XML File"));
  auto* label =
      new QLabel(LanguageCaption(6010, "Select Tracks to  load:     (right click on a track to change settings)"), this);
  label->setObjectName(QStringLiteral("Label1"));
  label->setGeometry(12, 8, 500, 16);
  ListBox1 = List(this, 12, 28, 560, 200);
  // Mouse presses go to the list's viewport and not to the list itself, so the filter has to sit
  // there.
  ListBox1->viewport()->installEventFilter(this);
  ListBox1->setToolTip(XmlHint(6138));
  // The boxes start from the stored settings, which done() writes back, so the last choices show
  // up again.
  CheckBox1 = Check(this, "CheckBox1", LanguageCaption(6011, "Load notes "), 12, 236, XmlImport.XmlLoadNotes);
  CheckBox2 = Check(this, "CheckBox2", LanguageCaption(6012, "Load Chords"), 12, 258, XmlImport.XmlLoadChords);
  CheckBox3 = Check(this, "CheckBox3", LanguageCaption(6013, "Load text events"), 12, 280, XmlImport.XmlLoadTextEvents);
  CheckBox4 = Check(this, "CheckBox4", LanguageCaption(6014, "Load notation symbols"), 12, 302, XmlImport.XmlLoadSymbols);
  CheckBox5 = Check(this, "CheckBox5", LanguageCaption(6015, "Load lyrics"), 12, 324, XmlImport.XmlLoadLyrics);
  CheckBox1->setToolTip(XmlHint(6139));
  CheckBox2->setToolTip(XmlHint(6140));
  CheckBox3->setToolTip(XmlHint(6141));
  CheckBox4->setToolTip(XmlHint(6142));
  CheckBox5->setToolTip(XmlHint(6143));
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  DestinationTrack1 = PopupMenu1->addAction(LanguageCaption(6016, "Destination Track..."));
  DestinationTrack1->setObjectName(QStringLiteral("DestinationTrack1"));
  GuitarCapo1 = PopupMenu1->addAction(LanguageCaption(6017, "Guitar Capo..."));
  GuitarCapo1->setObjectName(QStringLiteral("GuitarCapo1"));
  connect(DestinationTrack1, &QAction::triggered, this, [this] { ChooseDestination(); });
  connect(GuitarCapo1, &QAction::triggered, this, [this] { ChooseCapo(); });
  const int h = AddOkCancelHelpRow(this, 356);
  setFixedSize(584, h);
  FillList();
  // With the first line preselected, pressing OK at once marks part 1 for loading.
  if (ListBox1->count() > 0) ListBox1->item(0)->setSelected(true);
}

// Appends the lines on the first call and rewrites them in place later, which keeps the user's
// selection. Part 3 is row 2: it is added while the list has two lines and only gets a new text
// once it has three.
void TLoadXMLDialog::FillList() {
  for (int k = 1; k <= NumTracks && k <= kMaxXmlParts; ++k) {
    std::string line = PS(6021) + "  " + std::to_string(k) + ": " + XmlImport.XmlPartName[k] + "----------> " + PS(6022) + " " +
                       std::to_string(XmlImport.XmlPartDestTrack[k]);
    if (XmlImport.XmlPartCapo[k] != 0)
      line += std::string(13, ' ') + "(" + PS(6023) + " " + std::to_string(XmlImport.XmlPartCapo[k]) + ")";
    const QString text = QString::fromStdString(line);
    if (k - 1 < ListBox1->count())
      ListBox1->item(k - 1)->setText(text);
    else
      ListBox1->addItem(text);
  }
}

// A right press chooses the part for the popup and goes no further, so it does not toggle the
// line's selection. Below the last line the row is -1: no popup opens, but the press is swallowed
// too.
bool TLoadXMLDialog::eventFilter(QObject* o, QEvent* e) {
  if (o == ListBox1->viewport() && e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::RightButton) {
      const int row = ListBox1->indexAt(me->position().toPoint()).row();
      if (row >= 0) {
        // Set before the popup opens, since popup() returns at once and the commands read
        // CurrentPart when they are triggered later.
        CurrentPart = row;
        PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(me->position().toPoint()));
      }
      return true;
    }
  }
  return TVXForm::eventFilter(o, e);
}

void TLoadXMLDialog::ChooseDestination() {
  const int k = CurrentPart + 1;
  if (k < 1 || k > NumTracks) return;
  const int t = RunSelectTrackDialog(XmlImport.XmlPartDestTrack[k], this, 50029, false, PS(6018));
  // A result outside 1 to kSongTrackCount counts as no choice and changes nothing.
  if (t <= 0 || t > kSongTrackCount) return;
  // Only a track of type 1 or one without events is taken; for others a message appears and the
  // old destination stays.
  if (Song.TrackVars->TrackType[t] == 1 || Song.TrackVars->EventCount[t] == 0) {
    XmlImport.XmlPartDestTrack[k] = static_cast<uint8_t>(t);
    // Giving a part a destination also selects its line, so that OK will load it.
    ListBox1->item(CurrentPart)->setSelected(true);
    FillList();
  } else {
    OKStringMessageBox(PS(6019) + " " + std::to_string(t) + PS(6020));
  }
}

void TLoadXMLDialog::ChooseCapo() {
  const int k = CurrentPart + 1;
  if (k < 1 || k > NumTracks) return;
  // The entry works on a copy, and the stored capo changes only when the entry returns true. A
  // value of 0 removes the capo remark from the line, as FillList writes it only for other values.
  int32_t capo = XmlImport.XmlPartCapo[k];
  if (InputIntegerValue(capo, 0, 14, 2, 50029, PS(6024), this)) XmlImport.XmlPartCapo[k] = capo;
  FillList();
}

// QDialog's accept and reject both end here, so the boxes are stored either way. After Cancel the
// part flags keep the zeros that RunLoadXmlDialog gave them.
void TLoadXMLDialog::done(int r) {
  XmlImport.XmlLoadNotes = CheckBox1->isChecked();
  XmlImport.XmlLoadChords = CheckBox2->isChecked();
  XmlImport.XmlLoadTextEvents = CheckBox3->isChecked();
  XmlImport.XmlLoadSymbols = CheckBox4->isChecked();
  XmlImport.XmlLoadLyrics = CheckBox5->isChecked();
  if (r == QDialog::Accepted)
    for (int k = 1; k <= NumTracks && k <= kMaxXmlParts; ++k)
      XmlImport.XmlPartLoad[k] = ListBox1->item(k - 1)->isSelected() ? 1 : 0;
  TVXForm::done(r);
}

bool RunLoadXmlDialog(int PartCount) {
  // Clears the whole array, so parts that get no line in the list stay unmarked as well.
  for (uint8_t& l : XmlImport.XmlPartLoad) l = 0;
  TLoadXMLDialog d(PartCount);
  return RunModal(&d) == QDialog::Accepted;
}

TSaveXMLDialog::TSaveXMLDialog(QWidget* owner) : TVXForm(owner) {
  setObjectName(QStringLiteral("SaveXMLDialog"));
  setProperty("helpContext", 50030);
  setWindowTitle(LanguageCaption(6025, "Save XML File"));
  auto* label = new QLabel(LanguageCaption(6026, "Select Tracks to  Save:   "), this);
  label->setObjectName(QStringLiteral("Label1"));
  label->setGeometry(12, 8, 300, 16);
  ListBox1 = List(this, 12, 28, 560, 220);
  ListBox1->viewport()->installEventFilter(this);
  CheckBox1 = Check(this, "CheckBox1", LanguageCaption(6027, "Save Notes"), 12, 256, MusicxmlExportVars.XmlSaveNotes);
  CheckBox2 = Check(this, "CheckBox2", LanguageCaption(6028, "Save Chords"), 12, 278, MusicxmlExportVars.XmlSaveChords);
  CheckBox3 = Check(this, "CheckBox3", LanguageCaption(6029, "Save text events"), 12, 300, MusicxmlExportVars.XmlSaveTextEvents);
  CheckBox4 = Check(this, "CheckBox4", LanguageCaption(6030, "Save notation symbols"), 12, 322, XmlCaptureVars.XmlSaveSymbols);
  CheckBox6 = Check(this, "CheckBox6", LanguageCaption(6031, "Save tab as 2 seperate parts (tracks)"), 12, 344, MusicxmlExportVars.XmlTabAsTwoParts);
  auto* lyrics = new QGroupBox(this);
  lyrics->setGeometry(8, 366, 360, 56);
  // Positions count from the group box's corner: 4, 6 inside a box at 8, 366 is 12, 372 on the
  // form, in line with the boxes above.
  CheckBox5 = Check(lyrics, "CheckBox5", LanguageCaption(6032, "Save lyrics"), 4, 6, MusicxmlExportVars.XmlSaveLyrics);
  CheckBox7 = Check(lyrics, "CheckBox7", LanguageCaption(6033, "When saving lyrics, always save them as text events"), 4, 30,
                    MusicxmlExportVars.XmlLyricsAsText);
  CheckBox1->setToolTip(XmlHint(6147));
  CheckBox2->setToolTip(XmlHint(6148));
  CheckBox3->setToolTip(XmlHint(6149));
  CheckBox4->setToolTip(XmlHint(6150));
  CheckBox5->setToolTip(XmlHint(6151));
  CheckBox7->setToolTip(XmlHint(6152));
  CheckBox6->setToolTip(XmlHint(6153));
  auto* group = new QGroupBox(LanguageCaption(6034, "Track-Specific settings"), this);
  group->setObjectName(QStringLiteral("TrackSettings"));
  group->setGeometry(380, 256, 192, 130);
  IncludeTrebleClefStat = Check(group, "IncludeTrebleClefStat", LanguageCaption(6035, "Include &Treble Clef"), 8, 22, false);
  IncludeTrebleClefStat->setProperty("tag", 101);
  IncludeBassClefStat = Check(group, "IncludeBassClefStat", LanguageCaption(6036, "Include &Bass Clef"), 8, 44, false);
  IncludeBassClefStat->setProperty("tag", 102);
  // Narrowed from Check's width of 330 to fit the group, which is 192 wide.
  for (QCheckBox* c : {IncludeTrebleClefStat, IncludeBassClefStat}) c->setGeometry(8, c->y(), 176, 20);
  IncludeTrebleClefStat->setToolTip(XmlHint(6144));
  IncludeBassClefStat->setToolTip(XmlHint(6145));
  auto* tabLabel = new QLabel(LanguageCaption(6037, "Tablature:"), group);
  tabLabel->setToolTip(XmlHint(6146));
  tabLabel->setGeometry(8, 70, 170, 16);
  TabComboBox = new QComboBox(group);
  TabComboBox->setObjectName(QStringLiteral("TabComboBox"));
  TabComboBox->setGeometry(8, 90, 176, 24);
  TabComboBox->setToolTip(XmlHint(6146));
  // The items are added in the order of the types from 0 up, so the combo's index is the tablature
  // type and can be stored as it is.
  for (int type = 0; type <= kTablatureTypeCount; ++type) TabComboBox->addItem(Msg(TablatureCaptionIds[type]));
  ShowTrackSettings();
  // The handlers do nothing until showEvent has raised Initialized. The clef boxes listen to
  // clicked, which setChecked does not emit, whereas the combo's currentIndexChanged also fires
  // when code sets the index.
  connect(IncludeTrebleClefStat, &QCheckBox::clicked, this, [this] {
    if (Initialized) StoreTrackSettings(), FillList();
  });
  connect(IncludeBassClefStat, &QCheckBox::clicked, this, [this] {
    if (Initialized) StoreTrackSettings(), FillList();
  });
  connect(TabComboBox, &QComboBox::currentIndexChanged, this, [this] {
    if (Initialized) StoreTrackSettings(), FillList();
  });
  const int h = AddOkCancelHelpRow(this, 430);
  setFixedSize(584, h);
}

// Makes one line per song track, appended at first and rewritten in place afterwards, so the
// selection survives. A track of type 1 names its tablature, or its included clefs when the
// tablature type is 0.
void TSaveXMLDialog::FillList() {
  for (int t = 1; t <= kSongTrackCount; ++t) {
    std::string line = TrackNames[t];
    const uint8_t type = Song.TrackVars->TrackType[t];
    if (type == 1) {
      line += " " + PS(6038);
      const uint8_t tab = TrackTabTypeSetting(t);
      if (tab != 0) {
        // A stored type above kTablatureTypeCount shows the last caption instead of reading past
        // the table.
        line += " " + PS(6039) + " " + PS(TablatureCaptionIds[std::min<int>(tab, kTablatureTypeCount)]);
      } else {
        if (TrackTrebleClefIncluded(t)) line += " " + PS(6040);
        if (TrackBassClefIncluded(t)) line += " " + PS(6041);
      }
    } else if (type == 2 || type == 3) {
      line += " " + PS(6042);
    }
    if (t <= kMaxXmlParts && XmlImport.XmlPartCapo[t] != 0)
      line += std::string(13, ' ') + "(" + PS(6043) + " " + std::to_string(XmlImport.XmlPartCapo[t]) + ")";
    const QString text = QString::fromStdString(line);
    if (t - 1 < ListBox1->count())
      ListBox1->item(t - 1)->setText(text);
    else
      ListBox1->addItem(text);
  }
}

void TSaveXMLDialog::showEvent(QShowEvent* e) {
  TVXForm::showEvent(e);
  // Only the first showing fills the list and selects the first line. Initialized goes up last,
  // and from then on the controls write to the settings.
  if (Initialized) return;
  FillList();
  if (ListBox1->count() > 0 && ListBox1->selectedItems().isEmpty()) ListBox1->item(0)->setSelected(true);
  Initialized = true;
}

void TSaveXMLDialog::ShowTrackSettings() {
  // Setting the combo's index fires its handler, which would store the settings while they are
  // still being shown and refill the list. The former value is put back, not true, because the
  // constructor calls this before the dialog is ready.
  const bool was = Initialized;
  Initialized = false;
  IncludeTrebleClefStat->setChecked(TrackTrebleClefIncluded(TheTrackNum));
  IncludeBassClefStat->setChecked(TrackBassClefIncluded(TheTrackNum));
  TabComboBox->setCurrentIndex(std::min<int>(TrackTabTypeSetting(TheTrackNum), kTablatureTypeCount));
  Initialized = was;
}

void TSaveXMLDialog::StoreTrackSettings() {
  // Writes to the track in TheTrackNum, so it must run before that number changes.
  SetTrackClefs(TheTrackNum, IncludeTrebleClefStat->isChecked(), IncludeBassClefStat->isChecked());
  // The index is -1 when the combo has no current item; it is then stored as 0, no tablature.
  SetTrackTabType(TheTrackNum, static_cast<uint8_t>(std::max(0, TabComboBox->currentIndex())));
}

namespace {
// Tablature needs both clefs; at least one clef is always included.
void ApplyClefRules(int t) {
  // Comes first because including both clefs satisfies the rule below as well. A track with
  // tablature and only the treble clef gets both; one without tablature and without clefs gets the
  // treble clef.
  if (TrackTabTypeSetting(t) != 0 && !(TrackTrebleClefIncluded(t) && TrackBassClefIncluded(t))) {
    OKStringMessageBox(PS(2424) + " " + std::to_string(t) + " " + PS(2425));
    SetTrackClefs(t, true, true);
  }
  if (!TrackTrebleClefIncluded(t) && !TrackBassClefIncluded(t)) {
    ErrorStringMessageBox(PS(472) + " " + PS(2426) + " " + std::to_string(t));
    SetTrackClefs(t, true, false);
  }
}
}  // namespace

// A press of any mouse button on the list moves the settings group to the pressed track. The event
// then goes on to the list, which handles the selection as usual.
bool TSaveXMLDialog::eventFilter(QObject* o, QEvent* e) {
  if (o == ListBox1->viewport() && e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    // The controls still show the old track here, so they are stored and its clefs checked before
    // TheTrackNum moves on; in another order they would overwrite the new track's settings. Below
    // the last line the track stays, and the group shows its settings as the rules left them.
    StoreTrackSettings();
    ApplyClefRules(TheTrackNum);
    const int row = ListBox1->indexAt(me->position().toPoint()).row();
    if (row >= 0) TheTrackNum = row + 1;
    ShowTrackSettings();
    FillList();
  }
  return TVXForm::eventFilter(o, e);
}

void TSaveXMLDialog::done(int r) {
  // A flash message still shown (the refusal below, for one) goes with the dialog.
  HideAlertIfDue();
  // OK without a selected line is refused: returning before TVXForm::done keeps the dialog open,
  // and nothing has been stored yet.
  if (r == QDialog::Accepted && ListBox1->selectedItems().isEmpty()) {
    ShowFlashMessage(10000, PS(6044));
    return;
  }
  StoreTrackSettings();
  // The track shown last has not been through the clef rules since its latest change, as otherwise
  // only a press in the list applies them.
  ApplyClefRules(TheTrackNum);
  MusicxmlExportVars.XmlSaveNotes = CheckBox1->isChecked();
  MusicxmlExportVars.XmlSaveChords = CheckBox2->isChecked();
  MusicxmlExportVars.XmlSaveTextEvents = CheckBox3->isChecked();
  XmlCaptureVars.XmlSaveSymbols = CheckBox4->isChecked();
  MusicxmlExportVars.XmlSaveLyrics = CheckBox5->isChecked();
  MusicxmlExportVars.XmlTabAsTwoParts = CheckBox6->isChecked();
  MusicxmlExportVars.XmlLyricsAsText = CheckBox7->isChecked();
  if (r == QDialog::Accepted)
    for (int t = 1; t <= kSongTrackCount; ++t) MusicxmlExportVars.XmlSaveSelected[t] = ListBox1->item(t - 1)->isSelected() ? 1 : 0;
  TVXForm::done(r);
}

bool RunSaveXmlDialog() {
  // Cleared first, so that Cancel leaves no track marked from an earlier run.
  for (uint8_t& s : MusicxmlExportVars.XmlSaveSelected) s = 0;
  TSaveXMLDialog d;
  return RunModal(&d) == QDialog::Accepted;
}

}  // namespace vx
