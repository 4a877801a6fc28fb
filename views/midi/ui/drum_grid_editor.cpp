/*
 * Implements the drum grid window, a pattern editor of drum rows by time steps, and its three
 * dialogs for random parameters, cell substitution and note assignment. Cell values live in the
 * shared DrumGridVars rather than in widgets, so painting, loading and clearing meet in that one
 * store, while DrumEdit holds the file name and the modified and open flags. Mouse and keys act on
 * Focus and then repaint. Playing runs BeginPatternPlay, then StartPlayback, then a timer that
 * notices the transport has stopped and calls EndPatternPlay; the window refuses to close until
 * then. Rows count from 0 and columns from 1, so array access uses column - 1.
 */
#include "views/midi/ui/drum_grid_editor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "core/error_box_hook.h"
#include "core/language_setting.h"
#include "core/message_pump.h"
#include "core/message_catalogue.h"
#include "views/midi/ui/drum_texts.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"
#include "core/ui/vx_form.h"
#include "core/typed_input.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui_services.h"
#include "core/dialog_globals.h"
#include "core/window_handles.h"
#include "core/ui/dialog_buttons.h"
#include "engine/vxseq32.h"
#include "settings/config_file.h"
#include "settings/ini_variables.h"
#include "transport/transport.h"
#include "views/midi/bar_window_core.h"
#include "views/midi/drum_grid.h"
#include "views/midi/ui/fill_track_dialog.h"

namespace vx {

// Set by the constructor and cleared by the destructor, so it is null whenever no editor exists.
TDrumWindow* TDrumWindow::Instance = nullptr;
// Optional callback, run at the end of the destructor; Instance is already null and the open flag
// already false by then, so the callback sees the editor as closed.
void (*TDrumWindow::Closed)() = nullptr;

namespace {

// Ordered from the top row down, so row 0 is drum 18 and row 17 is drum 1. The order must match
// both the cell array's rows and the consecutive catalogue numbers used by RowLabel.
const char* const kRowNames[kDrumRows] = {
    "18 Open Shaker", "17 Closed Shaker", "16 Clap",     "15 Tambourine", "14 Timbale", "13 High Conga",
    "12 Low Conga",   "11 High Tom",      "10 Mid Tom",  " 9 Low Tom",    " 8 Crash",   " 7 Ride",
    " 6 Low Cow Bell", " 5 Rim Shot",     " 4 Open High", " 3 High Hat",  " 2 Snare",   " 1 Bass Drum"};

// Catalogue numbers run with the rows: row 0 uses 1083 and row 17 uses 1100.
QString RowLabel(int row) { return DrumText(1083 + row, kRowNames[row]); }

// A negative value marks an empty cell and shows as blank, whereas 0 is a real value and shows as
// "  0". Padding to three characters lines up the digits in the fixed-pitch font.
QString CellText(int v) { return v < 0 ? QString() : QString::number(v).rightJustified(3, ' '); }

// The filter is a description and a pattern separated by a bar, cut to 80 characters; a long
// translation of the description could therefore push the pattern out.
std::string GridFilter() { return (DrumText(1111, "Drum Grid Files") + " (.DG)|*.DG").left(80).toStdString(); }

// The object name gives the control a stable identity whatever the caption's language. The parent
// owns the button.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  // Without this a clicked button would take the keyboard focus, and Space and the arrow keys
  // would go to it instead of the grid.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Counts as stopped while Song.Switches is still null. The flag is read atomically.
bool ClockRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }

constexpr uint8_t kJapaneseLanguage = 10;

// The cells' text: the fixed-pitch system font, or the Japanese face.
QFont CellFont() {
  if (LanguageCode == kJapaneseLanguage) return JapaneseInterfaceFont(9);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(12);
  return mono;
}

}  // namespace

TDrumWindow::TDrumWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  Instance = this;
  setObjectName("DrumWindow");
  // Closing destroys the window, so it has to be created with new, and pointers to it are dead
  // after a close.
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  QFont f = font();
  f.setBold(true);
  f.setPixelSize(13);
  // The Japanese interface: the Japanese face, regular, 9 points, for the
  // form, the row labels and the cells.
  if (LanguageCode == kJapaneseLanguage) f = JapaneseInterfaceFont(9);
  setFont(f);
  DrumEdit.DrumGridModified = false;
  CurrentlyPlaying = false;
  Focus = TDrumGridFocus();

  const QFontMetrics fm(f);
  // A cell is three digits wide plus 4 pixels of padding. With 7-pixel digits that is 3 * 7 + 4 =
  // 25. The wider of the average character and "0" is taken so that "127" fits.
  cellW_ = 3 * std::max(fm.averageCharWidth(), fm.horizontalAdvance('0')) + 4;
  cellH_ = fm.height() + 2;
  // One pixel more than the cell height, which leaves a gap between rows.
  pitch_ = fm.height() + 3;

  // Created without a caption because Layout sets it from the current resolution.
  ResButton = Button(this, "ResButton", "");
  PlayButton = Button(this, "PlayButton", DrumText(1104, "Play"));
  StopButton = Button(this, "StopButton", DrumText(1105, "Stop"));
  LoadButton = Button(this, "LoadButton", DrumText(1106, "Load..."));
  SaveButton = Button(this, "SaveButton", DrumText(1107, "Save..."));
  FillButton = Button(this, "FillButton", DrumText(1108, "Fill..."));
  ClearButton = Button(this, "ClearButton", DrumText(1109, "Clear"));
  RandomButton = Button(this, "RandomButton", DrumText(1123, "Random..."));
  SubstButton = Button(this, "SubstButton", DrumText(1190, "Subst..."));
  CloseButton = Button(this, "CloseButton", DrumText(1110, "Close"));
  NotesButton = Button(this, "NotesButton", DrumText(1705, "MIDI Notes..."));
  Label1 = new QLabel(DrumText(3252, "Load from List:"), this);
  Label1->setObjectName("Label1");
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setFocusPolicy(Qt::NoFocus);
  Button1 = Button(this, "Button1", DrumText(3253, "Cleanup"));
  Button2 = Button(this, "Button2", DrumText(3254, "Refresh"));
  // Hints 4384..4398 in control order. The catalogue's 4391..4398 are the
  // converter's codec texts (the numbers are shared), so those controls
  // show no hint rather than another window's words.
  int hint = 4384;
  // The list order fixes the hint numbers: ResButton gets 4384 and ClearButton 4390, then Label1
  // would be 4391 and is skipped. Inserting a control among the first seven shifts the hints of
  // those after it.
  for (QWidget* w : std::initializer_list<QWidget*>{ResButton, PlayButton, StopButton, LoadButton, SaveButton, FillButton,
                                                    ClearButton, Label1, ComboBox1, Button1, Button2, RandomButton,
                                                    SubstButton, CloseButton, NotesButton}) {
    if (hint <= 4390) w->setToolTip(QString::fromStdString(PSHint(hint)));
    ++hint;
  }

  connect(ResButton, &QPushButton::clicked, this, [this] { ToggleResolution(); });
  connect(PlayButton, &QPushButton::clicked, this, [this] { Play(); });
  connect(StopButton, &QPushButton::clicked, this, [this] { Stop(); });
  connect(LoadButton, &QPushButton::clicked, this, [this] { LoadClick(); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { SaveDrumGridAs(); });
  connect(FillButton, &QPushButton::clicked, this, [this] { FillClick(); });
  connect(ClearButton, &QPushButton::clicked, this, [this] { ClearClick(); });
  connect(RandomButton, &QPushButton::clicked, this, [this] {
    // The random parameters are not opened for editing while the clock runs.
    if (ClockRunning()) return;
    TRandomizeDrums d(this);
    RunModal(&d);
  });
  connect(SubstButton, &QPushButton::clicked, this, [this] { SubstituteClick(); });
  connect(NotesButton, &QPushButton::clicked, this, [this] {
    TDrumGridNotes d(this);
    RunModal(&d);
  });
  connect(CloseButton, &QPushButton::clicked, this, [this] { close(); });
  connect(Button1, &QPushButton::clicked, this, [this] {
    CleanupDrumPatternFiles();
    raise();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    LoadDrumPatternList(true);
    FillCombo();
  });
  // The activated signal comes only from a user's choice, so the setCurrentIndex calls in
  // FillCombo and AfterLoad do not load a file again.
  connect(ComboBox1, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    if (DrumGridVars.DrumPatternList.empty()) return;
    if (!AskToSave()) return;
    // FillCombo leaves out list entries that are not grid files, so a combo position is not a list
    // position. With a list of grid, other, grid, the second combo item has to become entry 3.
    // Entries count from 1, and the range check below guards the entry - 1 access.
    const int entry = DrumListGridEntry(index + 1);
    if (entry < 1 || entry > static_cast<int>(DrumGridVars.DrumPatternList.size())) return;
    const uint8_t old = DrumGridVars.GridResolution;
    DrumEdit.DrumGridFileName = DrumGridVars.DrumPatternList[entry - 1];
    ReadDrumGridFile(DrumEdit.DrumGridFileName);
    AfterLoad(old);
  });
  // Polls the transport ten times a second, since playback can end by itself or be stopped from
  // elsewhere. Only when both the clock and the song are stopped does it undo BeginPatternPlay and
  // let the window be closed or played again.
  playWatch_.setInterval(100);
  connect(&playWatch_, &QTimer::timeout, this, [this] {
    if (ClockRunning() || (Song.Switches && Song.Switches->SongPlaying.load())) return;
    playWatch_.stop();
    CurrentlyPlaying = false;
    EndPatternPlay();
    if (BarWindowHooks.SongChanged) BarWindowHooks.SongChanged();
  });

  // Needs all the buttons to exist and the cell metrics to be set, because it sizes the one and
  // computes the grid from the other.
  Layout();
  move(0, 0);
  FillCombo();
  SetDrumGridTitle();
}

// Runs on every close through WA_DeleteOnClose. Instance is cleared only if it still points here,
// so a newer window's pointer would survive.
TDrumWindow::~TDrumWindow() {
  if (Instance == this) Instance = nullptr;
  DrumEdit.DrumGridEditorOpen = false;
  if (Closed) Closed();
}

// Places the controls around the grid and fixes the window size. Widths come from the size hints
// with a minimum, so longer translated captions fit. It is run again after a load or a resolution
// change, because the resolution button's caption, and with it the width of the whole top row, may
// differ.
void TDrumWindow::Layout() {
  const int screenWidth = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().width() : 1024;
  int x = screenWidth > 640 ? 149 : 129;
  const int left = x;
  // Four groups of four columns, each followed by a gap of 0.4 cell. With a cell width of 25 a
  // group takes 4 * 26 + 10 = 114 pixels, so a grid starting at 149 ends at 149 + 456 = 605.
  for (int g = 0; g < 4; ++g) x += 4 * (cellW_ + 1) + static_cast<int>(std::lround(cellW_ * 0.4));
  GridRect = QRect(QPoint(120, 60), QPoint(x, 60 + kDrumRows * pitch_));
  (void)left;
  ResButton->setText(DrumGridVars.GridResolution == 3 ? DrumText(1102, "Resolution = 12") : DrumText(1103, "Resolution = 16"));
  int bx = 8;
  for (QPushButton* b : {ResButton, PlayButton, StopButton, LoadButton, SaveButton, FillButton, ClearButton}) {
    const int w = std::max(64, b->sizeHint().width());
    b->setGeometry(bx, 8, w, 25);
    bx += w + 4;
  }
  const int labelWidth = Label1->sizeHint().width() + 6;
  Label1->setGeometry(8, 36, labelWidth, 20);
  ComboBox1->setGeometry(8 + labelWidth, 35, 200, 22);
  Button1->setGeometry(ComboBox1->geometry().right() + 6, 35, std::max(70, Button1->sizeHint().width()), 22);
  Button2->setGeometry(Button1->geometry().right() + 4, 35, std::max(70, Button2->sizeHint().width()), 22);
  bx = 8;
  const int by = GridRect.bottom() + 13;
  for (QPushButton* b : {RandomButton, SubstButton, NotesButton, CloseButton}) {
    const int w = std::max(80, b->sizeHint().width());
    b->setGeometry(bx, by, w, 25);
    bx += w + 6;
  }
  // The width is the largest of the grid, the top button row and 470 pixels, so neither the grid
  // nor the buttons are cut off.
  setFixedSize(std::max({GridRect.right() + 5, ClearButton->geometry().right() + 10, 470}), GridRect.bottom() + 75);
}

// Gives the rectangle of a cell for both painting and mouse hits, which keeps the two in step. Its
// start x, group gap and top of 60 repeat the figures in Layout and must change together with
// them. With a cell width of 25 and a start of 149, column 6 is group 1, position 1: 149 + 114 +
// 26 = 289.
QRect TDrumWindow::CellRect(int row, int col) const {
  const int screenWidth = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().width() : 1024;
  int x = screenWidth > 640 ? 149 : 129;
  const int group = (col - 1) / 4, within = (col - 1) % 4;
  x += group * (4 * (cellW_ + 1) + static_cast<int>(std::lround(cellW_ * 0.4))) + within * (cellW_ + 1);
  return QRect(x, 60 + row * pitch_, cellW_, cellH_);
}

void TDrumWindow::FillCombo() {
  ComboBox1->clear();
  for (const std::string& p : DrumGridVars.DrumPatternList)
    if (IsDrumGridPath(p)) ComboBox1->addItem(QString::fromStdString(p.substr(p.find_last_of('/') + 1)));
  // List positions count from 1 and combo indexes from 0, so a result of 0 becomes -1, which
  // selects nothing. An unnamed grid also selects nothing.
  ComboBox1->setCurrentIndex(DrumEdit.DrumGridFileName.empty() ? -1 : DrumListIndexOf(DrumEdit.DrumGridFileName, true) - 1);
}

void TDrumWindow::SetDrumGridTitle() {
  const std::string name =
      DrumEdit.DrumGridFileName.empty() ? "Untitled" : DrumEdit.DrumGridFileName.substr(DrumEdit.DrumGridFileName.find_last_of('/') + 1);
  setWindowTitle(DrumText(1117, "Drum Grid Editor") + " - [" + QString::fromStdString(name) + "]");
}

// Paints a grey band for the top controls, a white one for the grid and grey below. Columns hidden
// by the resolution are left out but keep their space, since CellRect does not depend on the
// resolution. The focused cell is filled grey, and a red frame marks a cell whose substitution
// percentage is not 0.
void TDrumWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(QRect(0, 0, width(), 60), QColor(192, 192, 192));
  p.fillRect(QRect(0, 60, width(), GridRect.bottom() + 5 - 60), Qt::white);
  p.fillRect(QRect(0, GridRect.bottom() + 5, width(), height()), QColor(192, 192, 192));
  const QFont mono = CellFont();
  for (int r = 0; r < kDrumRows; ++r) {
    p.setFont(font());
    p.setPen(Qt::black);
    p.drawText(3, 60 + r * pitch_ + 2 + QFontMetrics(font()).ascent(), RowLabel(r));
    p.setFont(mono);
    for (int c = 1; c <= kDrumSteps; ++c) {
      if (DrumColumnHidden(c, DrumGridVars.GridResolution)) continue;
      const QRect rc = CellRect(r, c);
      const bool focused = r == Focus.Row && c == Focus.Col;
      p.fillRect(rc.adjusted(1, 1, -1, -1), focused ? QColor(192, 192, 192) : Qt::white);
      p.setPen(DrumGridVars.DrumGridSubstitutions[r][c - 1][0] != 0 ? Qt::red : Qt::black);
      p.drawRect(rc);
      p.setPen(Qt::black);
      p.drawText(rc.left() + 2, rc.top() + 1 + QFontMetrics(mono).ascent(), CellText(DrumGridVars.DrumGridCells[r][c - 1]));
    }
  }
}

// Tests each visible cell in turn. A click on a gap, a row label or a hidden column matches none
// and leaves the focus where it was.
void TDrumWindow::mousePressEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  for (int r = 0; r < kDrumRows; ++r)
    for (int c = 1; c <= kDrumSteps; ++c) {
      if (DrumColumnHidden(c, DrumGridVars.GridResolution)) continue;
      const QRect rc = CellRect(r, c);
      if (pt.x() >= rc.left() && pt.x() < rc.left() + rc.width() && pt.y() >= rc.top() &&
          pt.y() < rc.top() + rc.height()) {
        Focus.Focus(r, c, DrumGridVars.GridResolution);
        update();
        return;
      }
    }
}

// Tells the rest of the program about a tempo change. Song.TempoVars must not be null; the caller
// in keyPressEvent checks it.
void TDrumWindow::TempoShown() {
  NotifyTempoShown(Song.TempoVars->BPM);
  if (TempoWindowHandle != NullWindow) SendMessage(TempoWindowHandle, WM_USER + 1, 0, 0);
  // Positions shown as SMPTE times move with the tempo.
  if (ShowSMPTE && MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 2, 0);
}

void TDrumWindow::keyPressEvent(QKeyEvent* e) {
  const int res = DrumGridVars.GridResolution;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const bool keypad = e->modifiers() & Qt::KeypadModifier;
  const int key = e->key();
  // Tested before the keypad signs and the switch, so digits from the main row and from the keypad
  // both edit the cell.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    // Qt numbers the digit keys consecutively, so the difference is the digit itself: Key_7 -
    // Key_0 is 7.
    Focus.Digit(key - Qt::Key_0);
  } else if (keypad && key == Qt::Key_Plus) {
    Focus.Step(1);
  } else if (keypad && key == Qt::Key_Minus) {
    Focus.Step(-1);
  } else {
    switch (key) {
      case Qt::Key_Left: Focus.Left(res); break;
      case Qt::Key_Right: Focus.Right(res); break;
      case Qt::Key_Up: Focus.Up(); break;
      case Qt::Key_Down: Focus.Down(); break;
      case Qt::Key_Tab: Focus.Next(res); break;
      case Qt::Key_Backtab: Focus.Previous(res); break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (shift) Focus.Previous(res);
        else Focus.Next(res);
        break;
      case Qt::Key_Backspace: Focus.Backspace(); break;
      case Qt::Key_F5: SubstituteClick(); break;
      case Qt::Key_F1: ShowNoHelp(this); break;
      case Qt::Key_Space:
        if (ClockRunning()) Stop();
        else Play();
        break;
      // The bottom letter row, Z to slash, enters fixed values in rising order: Z gives -1, an
      // empty cell, and slash gives the top value 127.
      case Qt::Key_Z: Focus.Set(-1); break;
      case Qt::Key_X: Focus.Set(40); break;
      case Qt::Key_C: Focus.Set(50); break;
      case Qt::Key_V: Focus.Set(60); break;
      case Qt::Key_B: Focus.Set(70); break;
      case Qt::Key_N: Focus.Set(80); break;
      case Qt::Key_M: Focus.Set(90); break;
      case Qt::Key_Comma: Focus.Set(100); break;
      case Qt::Key_Period: Focus.Set(115); break;
      case Qt::Key_Slash: Focus.Set(127); break;
      case Qt::Key_BracketLeft:
      case Qt::Key_BracketRight:
        if (Song.TempoVars) {
          const double bpm = Song.TempoVars->BPM;
          // One BPM per key press, held within 5 to 500. At 5, the left bracket gives max(5, 4) =
          // 5, so nothing changes and the check below sends no notice.
          SetTempoFromKeys(e->key() == Qt::Key_BracketLeft ? std::max(5.0, bpm - 1) : std::min(500.0, bpm + 1));
          if (Song.TempoVars->BPM != bpm) TempoShown();
        }
        break;
      // Unused keys go to the base class, which lets them travel on; returning here also skips the
      // accept and the repaint.
      default: return QWidget::keyPressEvent(e);
    }
  }
  e->accept();
  update();
}

bool TDrumWindow::event(QEvent* e) {
  // Tab and Shift+Tab are keys of the grid, not focus moves.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // QWidget::event would spend these keys on moving the focus before keyPressEvent saw them, so
    // they are passed on directly and reported as handled. Qt delivers Shift+Tab as Key_Backtab.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  return QWidget::event(e);
}

// Does nothing while the clock runs or until the timer has wound up the previous pattern, so
// BeginPatternPlay is not entered twice without an EndPatternPlay between.
void TDrumWindow::Play() {
  if (ClockRunning() || CurrentlyPlaying) return;
  if (!BeginPatternPlay()) return;
  // Patches are cached for the pattern's start whatever the setting says.
  const uint8_t cachePatches = Ini.CachePatches;
  Ini.CachePatches = 1;
  StartPlayback();
  // Restored straight after the start, so the user's own setting is back in place for later
  // playback.
  Ini.CachePatches = cachePatches;
  CurrentlyPlaying = true;
  playWatch_.start();
}

// Only asks the transport to stop. CurrentlyPlaying stays true until playWatch_ next fires and
// cleans up, so for up to about 100 ms a close is still refused.
void TDrumWindow::Stop() {
  StopPlayback(false);
  setFocus();
}

// Asks only if the grid was modified. Saving goes through the file dialog even when the grid
// already has a name.
bool TDrumWindow::AskToSave() {
  if (DrumEdit.DrumGridModified && AskYesNoQuestion(DrumText(1112, "Grid has been changed.  Save it?").toStdString()))
    SaveDrumGridAs();
  raise();
  return true;
}

bool TDrumWindow::SaveDrumGridAs() {
  std::string chosen;
  const std::string name = SaveFileDialogEx(DrumEdit.DrumGridFileName, "DG", {"DG"}, GridFilter(),
                                            DrumText(1113, "Save Drum Grid File").toStdString(), this, true, chosen);
  // An empty name means no file was chosen; the file name, title and modified flag stay as they
  // were.
  if (name.empty()) return false;
  DrumEdit.DrumGridFileName = name;
  const bool ok = WriteDrumGridFile(name);
  // The flag is cleared only after a successful write, so a failed one leaves the grid marked as
  // changed and AskToSave will ask again.
  if (ok) DrumEdit.DrumGridModified = false;
  SetDrumGridTitle();
  return ok;
}

// Shared ending of both load paths, the combo and the file dialog. It expects DrumGridFileName and
// the grid to hold the new file already. Layout is needed since the file may bring another
// resolution.
void TDrumWindow::AfterLoad(uint8_t oldResolution) {
  (void)oldResolution;
  SetWaitCursor(false);
  SetDrumGridTitle();
  ComboBox1->setCurrentIndex(DrumListIndexOf(DrumEdit.DrumGridFileName, true) - 1);
  DrumEdit.DrumGridModified = false;
  Layout();
  update();
}

void TDrumWindow::LoadClick() {
  AskToSave();
  DrumEdit.DrumGridModified = false;
  std::string chosen;
  const std::string name =
      OpenFileDialogEx("DG", GridFilter(), DrumText(1114, "Load Drum Grid File").toStdString(), chosen, this);
  if (name.empty()) return;
  const uint8_t old = DrumGridVars.GridResolution;
  DrumEdit.DrumGridFileName = name;
  ReadDrumGridFile(name);
  AfterLoad(old);
}

void TDrumWindow::FillClick() {
  if (ClockRunning()) return;
  AskToSave();
  // Makes the open grid the current pattern before the fill dialog runs; an untitled grid leaves
  // the earlier choice alone.
  if (!DrumEdit.DrumGridFileName.empty()) CurrentDrumPattern = DrumEdit.DrumGridFileName;
  RunFillTrackDialog(this);
}

void TDrumWindow::ClearClick() {
  if (!AskYesNoQuestion(DrumText(1115, "Clear Current Grid?").toStdString())) return;
  DrumEdit.DrumGridModified = false;
  ClearDrumGrid();
  // The random parameters belong to the pattern, so they go back to zero with the cells.
  DrumGridVars.GridRandomParams = {};
  update();
}

void TDrumWindow::ToggleResolution() {
  DrumGridVars.GridResolution = DrumGridVars.GridResolution == 3 ? 4 : 3;
  // The focused column may not be shown in the new resolution. Moving one column left keeps the
  // highlight, and the next key press, on a visible cell.
  if (DrumColumnHidden(Focus.Col, DrumGridVars.GridResolution)) {
    --Focus.Col;
    Focus.StartedEditingCell = true;
  }
  Layout();
  update();
}

void TDrumWindow::SubstituteClick() {
  // The cell is passed by value, and the dialog is modal, so it keeps editing the cell that had
  // the focus when it opened. The repaint afterwards updates the red frame.
  TSubstituteDrumNote d(this, Focus.Row, Focus.Col);
  RunModal(&d);
  update();
}

void TDrumWindow::closeEvent(QCloseEvent* e) {
  // Closing would destroy playWatch_ and with it the call to EndPatternPlay, so a close during
  // play only beeps.
  if (CurrentlyPlaying) {
    QApplication::beep();
    e->ignore();
    return;
  }
  e->accept();
}

// Returns null if an editor is already open, otherwise the new window, which has no parent and
// deletes itself on closing.
TDrumWindow* OpenDrumGridEditor() {
  if (DrumEdit.DrumGridEditorOpen && TDrumWindow::Instance) return nullptr;
  // Has to come before the constructor, whose FillCombo reads the list.
  LoadDrumPatternList(false);
  auto* w = new TDrumWindow();
  w->SetDrumGridTitle();
  w->show();
  w->setFocus();
  DrumEdit.DrumGridEditorOpen = true;
  return w;
}

// ---- Dialogs --------------------------------------------------------------------

namespace {

// Adds one labelled number field at height y. Both widgets are children of the dialog and are
// freed with it.
QLineEdit* Edit(QDialog* d, const char* name, const QString& label, int y, int value) {
  auto* l = new QLabel(label, d);
  l->setGeometry(12, y + 2, 220, 20);
  auto* e = new QLineEdit(QString::number(value), d);
  e->setObjectName(QString::fromLatin1(name));
  e->setGeometry(236, y, 60, 22);
  return e;
}

}  // namespace

TRandomizeDrums::TRandomizeDrums(QWidget* owner) : QDialog(owner) {
  setObjectName("RANDOMIZEDRUMS");
  const int ppq = Song.TempoVars ? Song.TempoVars->PPQ : 120;
  setWindowTitle(DrumText(1124, "Random Parameters") + "     (" + QString::number(ppq) + " " + DrumText(729, "PPQ") + ")");
  MemoID101 = Edit(this, "MemoID101", DrumText(1119, "Min. start time offset (-120..0)"), 12,
                   DrumGridVars.GridRandomParams.MinStartTimeOffset);
  MemoID102 = Edit(this, "MemoID102", DrumText(1120, "Max. start time offset (0..120)"), 40,
                   DrumGridVars.GridRandomParams.MaxStartTimeOffset);
  MemoID103 = Edit(this, "MemoID103", DrumText(1121, "Velocity percentage (0..100)"), 68, DrumGridVars.GridRandomParams.VelPercentage);
  MemoID101->setToolTip(QString::fromStdString(PSHint(4823)));
  MemoID102->setToolTip(QString::fromStdString(PSHint(4824)));
  MemoID103->setToolTip(QString::fromStdString(PSHint(4825)));
  // The button row is placed at y = 100, below the last field at 68, and its return value becomes
  // the dialog's height.
  resize(320, AddOkCancelHelpRow(this, 100));
}

// Every way of ending the dialog comes through here. On OK a field that fails its check makes the
// method return without calling QDialog::done, so the dialog stays open.
void TRandomizeDrums::done(int r) {
  if (r == QDialog::Accepted) {
    int lo = DrumGridVars.GridRandomParams.MinStartTimeOffset, hi = DrumGridVars.GridRandomParams.MaxStartTimeOffset,
        v = DrumGridVars.GridRandomParams.VelPercentage;
    if (!ReadEditInRange(MemoID101, -120, 0, lo) || !ReadEditInRange(MemoID102, 0, 120, hi) ||
        !ReadEditInRange(MemoID103, 0, 100, v))
      return;
    // Stored only once all three fields have passed, so no partial set is ever kept. The checked
    // ranges, -120 to 120 and 0 to 100, fit the narrower types.
    DrumGridVars.GridRandomParams = {static_cast<int16_t>(lo), static_cast<int16_t>(hi), static_cast<uint8_t>(v)};
    DrumEdit.DrumGridModified = true;
  }
  QDialog::done(r);
}

TSubstituteDrumNote::TSubstituteDrumNote(QWidget* owner, int row, int col) : QDialog(owner), TheRow(row), TheCol(col) {
  setObjectName("SUBSTITUTEDRUMNOTE");
  setWindowTitle(DrumText(1194, "Substitute Drum Note"));
  // Three bytes per cell: percentage, drum and velocity. The drum is stored from 0 and shown from
  // 1, so a stored 17 appears as 18, and done() subtracts the 1 again.
  const uint8_t* s = DrumGridVars.DrumGridSubstitutions[row][col - 1];
  EditID101 = Edit(this, "EditID101", DrumText(1191, "Play percentage (0..100)"), 12, s[0]);
  EditID102 = Edit(this, "EditID102", DrumText(1192, "Substitute drum number (1..18)"), 40, s[1] + 1);
  EditID103 = Edit(this, "EditID103", DrumText(1193, "Substitute velocity (0..127)"), 68, s[2]);
  EditID101->setToolTip(QString::fromStdString(PSHint(4947)));
  EditID102->setToolTip(QString::fromStdString(PSHint(4948)));
  EditID103->setToolTip(QString::fromStdString(PSHint(4949)));
  resize(320, AddOkCancelHelpRow(this, 100));
}

void TSubstituteDrumNote::done(int r) {
  if (r == QDialog::Accepted) {
    uint8_t* s = DrumGridVars.DrumGridSubstitutions[TheRow][TheCol - 1];
    int p = s[0], drum = s[1] + 1, v = s[2];
    // All fields are read into locals first; if one fails, the cell keeps its three old bytes and
    // the dialog stays open.
    if (!ReadEditInRange(EditID101, 0, 100, p) || !ReadEditInRange(EditID102, 1, 18, drum) ||
        !ReadEditInRange(EditID103, 0, 127, v))
      return;
    s[0] = static_cast<uint8_t>(p);
    s[1] = static_cast<uint8_t>(drum - 1);
    s[2] = static_cast<uint8_t>(v);
    DrumEdit.DrumGridModified = true;
  }
  QDialog::done(r);
}

TDrumGridNotes::TDrumGridNotes(QWidget* owner) : QDialog(owner) {
  setObjectName("DrumGridNotes");
  setWindowTitle(DrumText(1703, "Drum Grid Note Assignment"));
  // StepNote and Defaults write straight into the live map, so this copy, taken before any change,
  // is what lets Cancel put it back.
  std::copy(ConfigVars.DefaultDrumMap.begin(), ConfigVars.DefaultDrumMap.end(), OldNoteNum);
  for (int r = 0; r < kDrumRows; ++r) {
    const int y = 8 + r * 24;
    auto* l = new QLabel(RowLabel(r), this);
    l->setObjectName(QStringLiteral("Label%1").arg(r + 1));
    l->setGeometry(12, y + 2, 130, 20);
    Edits[r] = new QLineEdit(this);
    Edits[r]->setObjectName(QStringLiteral("Edit%1").arg(r + 1));
    Edits[r]->setReadOnly(true);
    Edits[r]->setFocusPolicy(Qt::NoFocus);
    Edits[r]->setGeometry(146, y, 60, 22);
    Edits[r]->setText(QString::fromStdString(NoteNameWithOctave(ConfigVars.DefaultDrumMap[r])));
    auto* up = new QPushButton("+", this);
    up->setObjectName(QStringLiteral("SpinUp%1").arg(r + 1));
    up->setGeometry(210, y, 22, 22);
    auto* down = new QPushButton("-", this);
    down->setObjectName(QStringLiteral("SpinDown%1").arg(r + 1));
    down->setGeometry(234, y, 22, 22);
    // The row is captured by value, since the loop variable is gone by the time the button is
    // clicked.
    connect(up, &QPushButton::clicked, this, [this, r] { StepNote(r, 1); });
    connect(down, &QPushButton::clicked, this, [this, r] { StepNote(r, -1); });
  }
  auto* defaults = new QPushButton(LanguageCaption(1702, "&Reset to Defaults"), this);
  defaults->setObjectName("DefaultsButton");
  defaults->setGeometry(270, 8, 130, 25);
  connect(defaults, &QPushButton::clicked, this, [this] { Defaults(); });
  // The button row starts below the last note row: with 18 rows of 24 pixels, at 8 + 432 + 8 =
  // 448.
  resize(420, AddOkCancelHelpRow(this, 8 + kDrumRows * 24 + 8));
}

void TDrumGridNotes::StepNote(int row, int delta) {
  // Held within the MIDI note range, so "+" at 127 leaves 127 and just sounds it again.
  const int note = std::clamp(ConfigVars.DefaultDrumMap[row] + delta, 0, 127);
  ConfigVars.DefaultDrumMap[row] = static_cast<uint8_t>(note);
  Edits[row]->setText(QString::fromStdString(NoteNameWithOctave(static_cast<uint8_t>(note))));
  // Audition on port 1: the note off, then the note.
  SendMixerMessage(1, 0x99, static_cast<uint8_t>(note), 0, 2);
  BusyWait(120);
  SendMixerMessage(1, 0x99, static_cast<uint8_t>(note), 110, 2);
}

// Changes the live map and the shown names together. Cancel still undoes it through OldNoteNum.
void TDrumGridNotes::Defaults() {
  std::copy(std::begin(kDefaultDrumNotes), std::end(kDefaultDrumNotes), ConfigVars.DefaultDrumMap.begin());
  for (int r = 0; r < kDrumRows; ++r) Edits[r]->setText(QString::fromStdString(NoteNameWithOctave(ConfigVars.DefaultDrumMap[r])));
}

// Any result but Accepted, including Escape, restores the map saved in the constructor. An
// accepted change needs no copying because the map already holds it.
void TDrumGridNotes::done(int r) {
  if (r != QDialog::Accepted) std::copy(std::begin(OldNoteNum), std::end(OldNoteNum), ConfigVars.DefaultDrumMap.begin());
  else if (ClockRunning())
    OKMessageBox(DrumText(1704, "These settings won't take affect until the next time you use the drum grid").toStdString());
  QDialog::done(r);
}

}  // namespace vx
