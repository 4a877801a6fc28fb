/*
 * Lets the user edit the colours of the whole scheme or of one track, through a shared dialog with
 * a list, three number fields, a swatch and a colour picker. The base class moves values between
 * the fields and the selected row, and the derived classes decide where a row's colour is stored,
 * what the reset button does and how to go back. Edits take effect at once, so each derived class
 * saves the old colours on construction and Restore puts them back unless the dialog is accepted.
 * The tracks are repainted after the dialog closes.
 */
#include "views/tracks/ui/color_dialogs.h"

#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <filesystem>

#include "core/message_catalogue.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "core/ui_services.h"
#include "song/shared_globals.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

// Red sits in the lowest byte, then green, then blue: 0xFF8000 is red 0, green 128, blue 255.
// ToColorRef is the inverse and drops any alpha.
QColor FromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
uint32_t ToColorRef(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

std::array<uint32_t, 16> StartCustomColours() {
  std::array<uint32_t, 16> a{};
  // Gives a ramp of blues from black at index 0 to 0xF00000 (blue 240) at index 15.
  for (int i = 0; i < 16; ++i) a[i] = static_cast<uint32_t>(16 * i) << 16;
  return a;
}

void RepaintTracks() {
  if (TArrangerWindow::Instance) PostMessage(TArrangerWindow::Instance->Handle(), WM_USER + 1, 0, 0);
}

// The preset folder exists afterwards; false after the error box when it cannot be made.
bool MakeColorPresetFolder() {
  std::error_code ec;
  // A folder that exists already is no error, so ec is set only when the folder could not be
  // provided.
  std::filesystem::create_directories(ColorPresetFolder(), ec);
  if (ec) {
    if (UiServices.ErrorBox) UiServices.ErrorBox(PS(5240), "");
    return false;
  }
  return true;
}

}  // namespace

void TResizePanel2::SetColour(uint32_t colorRef) {
  colour_ = colorRef;
  update();
}

void TResizePanel2::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FromColorRef(colour_));
  p.setPen(Qt::black);
  // A one pixel pen draws the right and bottom edges just outside the rectangle, so it is shrunk
  // by one to keep the frame visible.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Button1 is created here without a connection; each derived constructor attaches its own reset.
// The list also stays empty until a derived constructor adds its rows and selects one.
TColorDialogBase::TColorDialogBase(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromStdString(PS(5236)));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QString::fromStdString(PS(5232)), this), 0, 0);
  ListBoxID200 = new QListWidget(this);
  ListBoxID200->setObjectName("ListBoxID200");
  grid->addWidget(ListBoxID200, 1, 0, 6, 1);
  auto edit = [this](const char* name, int tag) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    // ReadTypedValues finds the fields by these tags, 201 for red, 202 for green and 203 for blue,
    // so the numbers must match there.
    SetTag(e, tag);
    e->setMaximumWidth(60);
    connect(e, &QLineEdit::editingFinished, this, [this] {
      if (ReadTypedValues()) ShowSelected();
    });
    return e;
  };
  grid->addWidget(new QLabel(QString::fromStdString(PS(1312)), this), 1, 1);
  EditID201 = edit("EditID201", 201);
  grid->addWidget(EditID201, 1, 2);
  grid->addWidget(new QLabel(QString::fromStdString(PS(1305)), this), 2, 1);
  EditID202 = edit("EditID202", 202);
  grid->addWidget(EditID202, 2, 2);
  grid->addWidget(new QLabel(QString::fromStdString(PS(1315)), this), 3, 1);
  EditID203 = edit("EditID203", 203);
  grid->addWidget(EditID203, 3, 2);
  ResizePanel21 = new TResizePanel2(this);
  ResizePanel21->setMinimumSize(60, 30);
  grid->addWidget(ResizePanel21, 4, 1, 1, 2);
  Choose = new QPushButton(QString::fromStdString(PS(5233)), this);
  Choose->setObjectName("Choose");
  grid->addWidget(Choose, 5, 1, 1, 2);
  Button1 = new QPushButton(QString::fromStdString(PS(2020)), this);
  Button1->setObjectName("Button1");
  grid->addWidget(Button1, 6, 1, 1, 2);
  const TOkCancelHelpButtons buttons = MakeOkCancelHelpButtons(this, {"OK", "Cancel", "Help"}, QStringLiteral("Help"));
  OK = buttons.OK;
  Cancel = buttons.Cancel;
  Help = buttons.Help;
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* b : {OK, Cancel, Help}) row->addWidget(b);
  grid->addLayout(row, 7, 0, 1, 3);
  TranslateOKCancelHelp(this);
  connect(Choose, &QPushButton::clicked, this, [this] { ChooseColour(); });
  connect(ListBoxID200, &QListWidget::currentRowChanged, this, [this](int) { ShowSelected(); });
  connect(ListBoxID200, &QListWidget::itemDoubleClicked, this, [this] { ChooseColour(); });
}

// All three fields have to be within 0 to 255 before anything is stored, so a bad value never
// leaves a half-changed colour. Red 255, green 128, blue 0 gives 255 + 32768 = 33023. Without a
// selected row valid input still returns true.
bool TColorDialogBase::ReadTypedValues() {
  int32_t error = 0;
  const int32_t r = GetIntByTag(this, 201, 0, 255, error, 0);
  if (error) return false;
  const int32_t g = GetIntByTag(this, 202, 0, 255, error, 0);
  if (error) return false;
  const int32_t b = GetIntByTag(this, 203, 0, 255, error, 0);
  if (error) return false;
  const int item = ListBoxID200->currentRow();
  if (item >= 0) StoreItemColour(item, static_cast<uint32_t>(r + g * 256 + b * 65536));
  return true;
}

void TColorDialogBase::ShowSelected() {
  const int item = ListBoxID200->currentRow();
  if (item < 0) return;
  const uint32_t c = ItemColour(item);
  EditID201->setText(QString::number(c & 255));
  EditID202->setText(QString::number((c >> 8) & 255));
  EditID203->setText(QString::number((c >> 16) & 255));
  ResizePanel21->SetColour(c);
}

void TColorDialogBase::ChooseColour() {
  // Stores pending typed values first, so that the picker opens on them. Invalid ones are not
  // stored, and ShowSelected overwrites them at the end.
  ReadTypedValues();
  const int item = ListBoxID200->currentRow();
  if (item < 0) return;
  auto& custom = CustomColours();
  // Qt keeps one set of custom colours for the whole program. Loading ours before the picker and
  // reading them back afterwards, even after a cancel, gives each kind of dialog its own set.
  for (int i = 0; i < 16; ++i) QColorDialog::setCustomColor(i, FromColorRef(custom[i]));
  QColorDialog dlg(FromColorRef(ItemColour(item)), this);
  if (RunModal(&dlg) == QDialog::Accepted) StoreItemColour(item, ToColorRef(dlg.selectedColor()));
  for (int i = 0; i < 16; ++i) custom[i] = ToColorRef(QColorDialog::customColor(i));
  ShowSelected();
}

void TColorDialogBase::done(int r) {
  // Invalid typed values keep the dialog open, whichever button closes it.
  if (!ReadTypedValues()) return;
  // Has to come after the check above, which itself stores the typed values. The other way round,
  // a cancelled dialog would write them over the restored colours.
  if (r != QDialog::Accepted) Restore();
  QDialog::done(r);
}

TColorSelDlg::TColorSelDlg(QWidget* parent) : TColorDialogBase(parent) {
  setObjectName("ColorSelDlg");
  setProperty("helpContext", 50010);
  SchemeColorsAtOpen = SchemeSlots();
  Import = new QPushButton(QString::fromStdString(PS(4101)), this);
  Import->setObjectName("Import");
  pExport = new QPushButton(QString::fromStdString(PS(5237)), this);
  pExport->setObjectName("pExport");
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  // The cast relies on the base constructor having installed a grid layout. Its button row is row
  // 7, so row 8 is free.
  auto* grid = static_cast<QGridLayout*>(layout());
  grid->addWidget(ComboBox1, 8, 0);
  grid->addWidget(Import, 8, 1);
  grid->addWidget(pExport, 8, 2);
  connect(Import, &QPushButton::clicked, this, [this] { ImportClick(); });
  connect(pExport, &QPushButton::clicked, this, [this] { pExportClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] {
    ResetSchemeDefaults();
    ShowSelected();
  });
  // Entry 0 is a heading and loads nothing. The other entries skip empty slots, so k is counted
  // over the filled ones: with presets in slots 2, 5 and 9, entry 2 loads slot 5. The signal comes
  // from a user's choice, not from the setCurrentIndex call in possiblyfillthecombo.
  connect(ComboBox1, &QComboBox::activated, this, [this](int k) {
    if (k < 1) return;
    int seen = 0;
    for (int n = 1; n <= 999; ++n)
      if (!PresetArray[n].empty() && ++seen == k) {
        ReadColorFile(ColorPresetFolder() + "/" + PresetArray[n]);
        break;
      }
    ShowSelected();
  });
  possiblyfillthecombo();
  for (int e = 0; e < kColorElementCount; ++e) {
    auto* item = new QListWidgetItem(QString::fromStdString(PS(ColorElementInfo(e).Message)), ListBoxID200);
    if (ColorElementInfo(e).Greyed) item->setForeground(QColor(192, 192, 192));
  }
  ListBoxID200->setCurrentRow(10);
  ShowSelected();
}

std::array<uint32_t, 16>& TColorSelDlg::CustomColours() {
  // Being static, the colours outlive the dialog and are there again at the next opening in the
  // same run.
  static std::array<uint32_t, 16> c = StartCustomColours();
  return c;
}

void TColorSelDlg::Restore() { SetSchemeSlots(SchemeColorsAtOpen); }

void TColorSelDlg::possiblyfillthecombo() {
  ComboBox1->clear();
  ComboBox1->addItem(QString::fromStdString(PS(5308)));
  std::vector<std::string> files;
  std::error_code ec;
  // The error code form keeps a missing or unreadable folder from throwing; the box then shows
  // just its heading.
  for (std::filesystem::directory_iterator it(ColorPresetFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    // The name needs at least one character between "Preset" and ".COL": "Preset.COL" has 10 and
    // is left out, "Preset1.COL" has 11 and is taken. Case matters.
    if (n.size() > 10 && n.rfind("Preset", 0) == 0 && n.substr(n.size() - 4) == ".COL") files.push_back(n);
  }
  PresetArray = BuildPresetArray(files);
  for (int n = 1; n <= 999; ++n)
    if (!PresetArray[n].empty()) ComboBox1->addItem(QString::fromStdString(PresetDisplayName(PresetArray[n])));
  ComboBox1->setCurrentIndex(0);
}

void TColorSelDlg::ImportClick() {
  if (!MakeColorPresetFolder()) return;
  std::string chosen;
  // The dialog opens in the preset folder; the current folder stays as it was.
  const std::string file =
      OpenFileDialogInFolder(ColorPresetFolder(), "COL", PS(5238) + " (.COL)|*.COL", PS(5239), chosen, this);
  if (!file.empty()) ReadColorFile(file);
  ShowSelected();
}

void TColorSelDlg::pExportClick() {
  if (!MakeColorPresetFolder()) return;
  std::string chosen;
  const std::string file = SaveFileDialogEx(ColorPresetFolder() + "/", "COL", {"COL"}, PS(5238) + " (.COL)|*.COL",
                                            PS(5241), this, true, chosen);
  if (!file.empty()) WriteColorFile(file);
  // Scans the folder again so that a newly written preset can appear in the box.
  possiblyfillthecombo();
}

TSingleTrackColorSelDlg::TSingleTrackColorSelDlg(int32_t track, QWidget* parent) : TColorDialogBase(parent) {
  setObjectName("SingleTrackColorSelDlg");
  setProperty("helpContext", 50011);
  TheTrack = track;
  // The own colours as they stand, "follow the scheme" (-1) included, so
  // that Cancel leaves the track exactly as it was.
  ForeAtOpen = TrackForeColor(track);
  BackAtOpen = TrackBackColor(track);
  ListBoxID200->addItem(QString::fromStdString(PS(5234)));
  ListBoxID200->addItem(QString::fromStdString(PS(5235)));
  // Resets both colours of the track, not just the selected row.
  connect(Button1, &QPushButton::clicked, this, [this] {
    SetTrackForeColor(TheTrack, kNoTrackColour);
    SetTrackBackColor(TheTrack, kNoTrackColour);
    ShowSelected();
  });
  // The song counts as modified only when the dialog is accepted, since any other way out restores
  // the colours.
  connect(this, &QDialog::accepted, this, [] { Song.SongModified = true; });
  ListBoxID200->setCurrentRow(1);
  ShowSelected();
}

// A colour equal to the scheme's is stored as "no own colour". This matters because closing the
// dialog stores the shown values again: without it, pressing OK on an untouched track would pin
// the present scheme colour to it. Row 1 is the background, row 0 the foreground.
void TSingleTrackColorSelDlg::StoreItemColour(int item, uint32_t colour) {
  const bool background = item == 1;
  const int32_t own = colour == TrackSchemeColor(TheTrack, background) ? kNoTrackColour : static_cast<int32_t>(colour);
  if (background) SetTrackBackColor(TheTrack, own);
  else SetTrackForeColor(TheTrack, own);
}

std::array<uint32_t, 16>& TSingleTrackColorSelDlg::CustomColours() {
  static std::array<uint32_t, 16> c = StartCustomColours();
  return c;
}

void TSingleTrackColorSelDlg::Restore() {
  SetTrackForeColor(TheTrack, ForeAtOpen);
  SetTrackBackColor(TheTrack, BackAtOpen);
}

void ShowColorSchemeDialog(int32_t track) {
  TColorSelDlg dlg;
  dlg.TheTrack = track;
  RunModal(&dlg);
  RepaintTracks();
}

void ShowSingleTrackColorDialog(int32_t track) {
  // Track numbers outside 1 to 48 are ignored before the constructor reads the track's colours.
  if (track < 1 || track > 48) return;
  TSingleTrackColorSelDlg dlg(track);
  RunModal(&dlg);
  RepaintTracks();
}

}  // namespace vx
