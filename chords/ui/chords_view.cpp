/*
 * Draws the chord sheet as a grid of bars, and turns keys, mouse actions and song-position notices
 * into changes to the shared chords, part markers and song range. Layout maps bars to cells and
 * rectangles; paintEvent renews stale geometry, then PaintSheet walks the rows through DrawCell to
 * DrawBeatChord. Keys reach FormKeyDown, which gathers text in TheChordString until
 * ValidateTheChords writes it at CurrentlyHighlightedTime. TheNow decides which screen the layout
 * shows, so code that moves the position must set it before laying out. UpdateScreen and the
 * options button only set geometryDirty_; the next paint or position update does the measuring.
 */
#include "chords/ui/chords_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "chords/chord_clipboard.h"
#include "chords/chord_sheet_typing.h"
#include "chords/copy_chords.h"
#include "chords/ui/bar_choice_dialog.h"
#include "chords/ui/chords_options_dialog.h"
#include "core/ui/shifted_digit_key.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "core/tension_map.h"
#include "core/ui/vx_form.h"
#include "core/window_handles.h"
#include "editing/engine_suspension.h"
#include "engine/vxseq32.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/ui/transpose_menu.h"
#include "platform/beep.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"
#include "transport/position_displays.h"
#include "views/midi/bar_window_core.h"

namespace vx {

// Callbacks supplied from outside the sheet. Every use here tests the hook first, so one that is
// not set is skipped.
TChordsViewHooks ChordsViewHooks;
// Indexed by the numeric value of TChordSheetCommand. Entries start out null, and RunCommand
// passes over a null one.
TChordSheetAction ChordSheetActions[kChordSheetCommandCount] = {};
// The view constructed last. The destructor clears it only when it still points to the view being
// destroyed, so a newer view keeps its place.
TChordsView* TChordsView::Instance = nullptr;

namespace {

const QColor kBackground(228, 220, 192);
const QColor kPurple(128, 0, 128);
const QColor kSilver(192, 192, 192);
// The toolbar height that resizeEvent and showEvent reckon with; painting asks ToolbarPixels
// instead, which gives 0 for a hidden toolbar.
constexpr int kToolbarPixels = 29;

// Null handles are dropped here, so callers can pass the shared window handles without checking
// that those windows exist.
void Post(HWND wnd, uint32_t msg, WPARAM w = 0) {
  if (wnd != NullWindow) PostMessage(wnd, msg, w, 0);
}

// QRect's two-point constructor counts both corners as inside, so Right and Bottom are the last
// pixels of the rectangle: Left 10 and Right 19 give a width of 10.
QRect ToQRect(const TSheetRect& r) { return QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom)); }

bool FamilyInstalled(const QString& family) { return QFontDatabase::families().contains(family, Qt::CaseInsensitive); }

// The face that stands for a face the sheet names.
QString ScreenFace(const std::string& face) {
  // These names are replaced even when such a font is installed, while Comic Sans MS below is
  // replaced only when it is missing.
  if (face == "Arial" || face == "KV Text") return QStringLiteral("Liberation Sans");
  if (face == "Times New Roman") return QStringLiteral("Liberation Serif");
  if (face == "Comic Sans MS" && !FamilyInstalled(QStringLiteral("Comic Sans MS")))
    return QStringLiteral("Liberation Serif");
  // An unnamed face gets the sans face; any other name goes to Qt unchanged, and Qt picks a near
  // match when it has no such family.
  if (face.empty()) return QStringLiteral("Liberation Sans");
  return QString::fromStdString(face);
}

QFont MakeFont(const QString& family, int pixels, bool bold) {
  QFont f(family);
  // Qt refuses a pixel size of zero or less, which very small windows could otherwise ask for.
  f.setPixelSize(std::max(1, pixels));
  f.setBold(bold);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

// The chord font as its stored description has it: weight, italic,
// underline and strike-out, at the given pixel height.
QFont MakeChordFont(const QString& family, int pixels, const TLogFontRec& lf) {
  // A weight of 0 means "not specified" in a Windows font description and counts as bold here: 0
  // and 700 come out bold, 400 does not.
  QFont f = MakeFont(family, pixels, lf.lfWeight >= 600 || lf.lfWeight == 0);
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStrikeOut(lf.lfStrikeOut != 0);
  return f;
}

// The two chord fonts whose pushes and dots are drawn in a text face beside
// the chord: their chords are set larger and in normal weight.
bool IsSpecialChordFace(const std::string& face) {
  // A search inside the name, so a face with extra words before or after the font's name matches
  // too.
  return face.find("Brassora Chords") != std::string::npos || face.find("Vivonotes Chords") != std::string::npos;
}

// The sheet's key code of a key press (the sheet reads Windows key numbers);
// 0 for keys the sheet has no use for.
int32_t SheetKeyOf(const QKeyEvent* e) {
  // Only the key is translated here. Shift travels separately to SheetWantsKey and FormKeyDown, so
  // both characters on a key can share one code.
  const int k = e->key();
  if (e->modifiers() & Qt::KeypadModifier) {
    // Keypad digits have codes of their own, 96 to 105, apart from the digits of the main row:
    // keypad 7 becomes 103.
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return 96 + (k - Qt::Key_0);
    switch (k) {
      case Qt::Key_Asterisk: return 106;
      case Qt::Key_Plus: return SheetKey::PadPlus;
      case Qt::Key_Minus: return SheetKey::PadMinus;
      case Qt::Key_Period:
      case Qt::Key_Comma: return 110;
      case Qt::Key_Slash: return 111;
      case Qt::Key_Enter: return SheetKey::Enter;
      // Other keypad keys, such as the arrows with Num Lock off, go on to the general table below
      // and act like their main-keyboard twins.
      default: break;
    }
  }
  // Qt numbers letters and digits by their upper-case ASCII codes, as Windows does, so they need
  // no conversion.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return k;
  // F1 to F12 become 112 to 123, so F5 is 116. SheetWantsKey relies on this range.
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return 112 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return SheetKey::Enter;
    case Qt::Key_Backspace: return SheetKey::Back;
    case Qt::Key_PageUp: return SheetKey::PageUp;
    case Qt::Key_PageDown: return SheetKey::PageDown;
    case Qt::Key_Home: return SheetKey::Home;
    case Qt::Key_Left: return SheetKey::Left;
    case Qt::Key_Up: return SheetKey::Up;
    case Qt::Key_Right: return SheetKey::Right;
    case Qt::Key_Down: return SheetKey::Down;
    case Qt::Key_Delete: return SheetKey::Delete;
    case Qt::Key_Space: return ' ';
    // Qt reports the shifted character as a key of its own, so each pair is brought back to the
    // one physical key.
    case Qt::Key_Comma:
    case Qt::Key_Less: return SheetKey::Comma;
    case Qt::Key_Period:
    case Qt::Key_Greater: return SheetKey::Period;
    case Qt::Key_Slash:
    case Qt::Key_Question: return SheetKey::Slash;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return SheetKey::Backslash;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return SheetKey::Plus;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 189;
    // Qt reports a shifted digit as its symbol, while the sheet looks for the digit together with
    // shift, as SheetWantsKey does for '6'.
    default: return ShiftedDigitOfKey(k);
  }
}

// Keys the sheet takes before the main window's single-key commands: all
// typing keys while typing, else the keys that start typing or move the cursor.
bool SheetWantsKey(int32_t key, bool shift, bool typing) {
  if (key == 0) return false;
  // 112 to 123 are the function keys. They stay with the main window during typing, except F5;
  // every other known key belongs to the entry.
  if (typing) return !(key >= 112 && key <= 123) || key == SheetKey::F5;
  // Keypad 1..7 and keypad plus start a chord A..G or a repeat as their codes' letters do.
  if ((key >= 'A' && key <= 'G') || key == 'K' || key == SheetKey::M || key == SheetKey::Comma ||
      key == SheetKey::Backslash || (key == '6' && shift) || (key >= 97 && key <= 103) || key == SheetKey::PadPlus)
    return true;
  switch (key) {
    case SheetKey::Enter:
    case SheetKey::Delete:
    case SheetKey::PageUp:
    case SheetKey::PageDown:
    case SheetKey::F5:
    case SheetKey::Home:
    // "=" belongs to the sheet while it has the keys, not to the tap tempo.
    case SheetKey::Plus: return true;
    // With shift held, the arrows are left to the main window as long as no entry is open.
    case SheetKey::Left:
    case SheetKey::Right:
    case SheetKey::Up:
    case SheetKey::Down: return !shift;
    default: return false;
  }
}

// Builds the text in drawing order: pushes, chord name, rest dots, exception letters. A push of 2
// and a rest of 1 give "^^", the name, then ".". The code is a parameter because callers may have
// transposed it, while the marks are read by slot; the slot must already be within the table.
std::string ChordDisplayText(int32_t slot, uint16_t code) {
  std::string text;
  const uint8_t push = ChordMarks[slot][cmPush];
  if (push == 1) text = "^";
  else if (push >= 2) text = "^^";
  text += ChordToText(code);
  const uint8_t rest = ChordMarks[slot][cmRest];
  // Only 1 to 3 add dots; a larger value adds none.
  if (rest >= 1 && rest <= 3) text += std::string(rest, '.');
  for (int i = 0; i < kChordExceptionBytes; ++i)
    if (ChordExceptions[slot][i]) text += kChordExceptionLetters[i];
  return text;
}

}  // namespace

// The words for what DrawCell shows of a bar, kept for DescribeShownState. Bar 5 with marker 1,
// section letter 2 and no number offset starts "5a [B]:", followed by one item per beat, "-" where
// the beat has no chord.
std::string ChordSheetBarText(int32_t bar) {
  // Bars count from 1 and PartMarkers from 0; a bar outside the table has no marker.
  const uint8_t marker = bar >= 1 && bar <= kPartMarkerCount ? PartMarkers[bar - 1] : 0;
  std::string text = std::to_string(bar + BarNumberOffset);
  if (marker == 1) text += 'a';
  else if (marker == 2) text += 'b';
  const uint8_t letter = GetBarSectionLetter(bar);
  if (letter >= 1 && letter <= 26) text += std::string(" [") + char('A' + letter - 1) + "]";
  text += ":";
  const int32_t firstSlot = TickToBeatNumber(SheetFirstTickOfBar(bar));
  for (int32_t k = 1; k <= SheetBeatsOfBar(bar); ++k) {
    // Bars near the end of a long song can reach past the chord table, so the slot is held within
    // it.
    const int32_t s = std::min(std::max(firstSlot + k - 1, 0), kLastChordSlotIndex);
    uint16_t code = SongChords[s];
    // Whole octaves leave a chord's name as it is, so a transposition of 12 or -12 skips the
    // conversion. Only the shown code changes; SongChords keeps its own.
    if (code != 0 && NotationSet.NotationTranspose % 12 != 0) code = TransposeChord(code, NotationSet.NotationTranspose, SongKeySig);
    text += " " + (code == 0 ? std::string("-") : ChordDisplayText(s, code));
  }
  return text;
}

// --- Track selection ---------------------------------------------------------

bool AllSongTracksSelected() {
  // Without track data the answer is no, which makes SelectionFromSongRange show no selection.
  if (!Song.TrackVars) return false;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (!Song.TrackVars->Selected[t]) return false;
  return true;
}

// Marks tracks 1 to kSongTrackCount and tells the other windows. ApplySelectionToSong sets
// FromValue and ThruValue before calling it, so the displays refreshed here find the new range in
// place.
void SelectAllSongTracks() {
  if (!Song.TrackVars) return;
  for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = true;
  CalcFromThruBars();
  for (HWND w : {BarsWindowHandle, TracksWindowHandle, TrackSheetHandle}) Post(w, WM_USER + 1);
  Post(MainWindowHandle, WM_USER + 10, 1);
  RefreshFromThruDisplays();
}

// --- Creation ----------------------------------------------------------------

TChordsView::TChordsView(QWidget* parent) : QWidget(parent) {
  Instance = this;
  Notices = TSongNoticeSubscription([this](const TSongNotice& n) {
    if (n.Kind == kNoticeChordLocation) UpdateLocation();
  });
  setObjectName(QStringLiteral("ChordsView"));
  setProperty("helpContext", 49355);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAutoFillBackground(false);
  // Qt no longer clears the background before a paint, so PaintSheet has to fill its whole area
  // itself, and does so before drawing any cell.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The toolbar must come before the menu: the menu's Options item is connected to ChordOptButton,
  // which BuildToolbar creates.
  BuildToolbar();
  BuildPopupMenu();
  ScrollBar1 = new QScrollBar(Qt::Vertical, this);
  ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
  ScrollBar1->setFocusPolicy(Qt::NoFocus);
  // Scroll values count rows from 0 while Layout counts them from 1, hence the "+ 1" wherever a
  // value becomes a row.
  ScrollBar1->setRange(0, kChordSheetRowsPerScreen - 1);
  ScrollBar1->setSingleStep(1);
  // Scrolling changes only the vertical offset, so it is set directly and the fonts are not
  // measured again. The offset is minus the position of the top row.
  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int v) {
    TSheetGeometry g = Layout.Geometry();
    g.YOffset = -Layout.FNScreenYPosOfRow(v + 1);
    Layout.SetGeometry(g);
    update();
  });

  // The chord font description starts from the default until first use.
  TLogFontRec f = MainOptions.GetLogFont(MainOpt::ChordsLogFont);
  // Height and width both zero mean that no font has been stored yet. The default made here is
  // saved at once, so later starts skip this block.
  if (f.lfHeight == 0 && f.lfWidth == 0) {
    const int32_t scale = MainOptions.GetInt32(MainOpt::ChordsFontScale);
    const QWidget* main = MainFormWidget();
    // Without a main window the reference height of 600 is used, which leaves the size unscaled.
    const int mainHeight = main ? main->height() : 600;
    f = TLogFontRec{};
    // A negative height in a Windows font description asks for character height without the
    // internal leading. At a scale of 100 in a main window 900 high, -26 * 900 / 600 gives -39.
    f.lfHeight = static_cast<int32_t>(std::lround(std::lround(-26.0 * scale / 100.0) * mainHeight / 600.0));
    f.lfWeight = 700;
    f.lfClipPrecision = 4;
    f.lfQuality = 1;
    const std::string face = FamilyInstalled(QStringLiteral("Comic Sans MS")) ? "Comic Sans MS" : PS(1300);
    // The copy adds no ending zero; it relies on the record having been reset above and on the
    // name being shorter than the field.
    std::copy(face.begin(), face.end(), f.lfFaceName);
    MainOptions.SetLogFont(MainOpt::ChordsLogFont, f);
    MainOptions.SetByte(MainOpt::ChordsFontChoice, 0);
  }

  // Lets the other windows reach the sheet by handle. Only WM_USER + 1 has an effect, a full
  // refresh; other messages just return 0.
  handle_ = RegisterMessageTarget([this](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER + 1) {
      UpdateScreen();
      UpdateTransposeCaption();
    }
    return 0;
  });
  setProperty("vxHandle", static_cast<uint>(handle_));
  CopyChordsOpts.ChordsWindowHandle = handle_;
  // The start position is set before anything is laid out, because ApplyGeometry derives the
  // screen from it. A song without time data starts at 0.
  TheNow = Song.TimeVars ? std::max(0, Song.TimeVars->CurrentTick.load()) : 0;
  Layout.Configure(ChordSheetSettingsFromOptions());
  UpdateTransposeCaption();
}

TChordsView::~TChordsView() {
  // The registered handler holds a pointer to this view, so it has to be gone before the view is.
  UnregisterMessageTarget(handle_);
  // Cleared only while it is still this view's handle; another view may have registered its own
  // since.
  if (CopyChordsOpts.ChordsWindowHandle == handle_) CopyChordsOpts.ChordsWindowHandle = NullWindow;
  if (Instance == this) Instance = nullptr;
}

void TChordsView::BuildToolbar() {
  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(3);
  const auto button = [this, row](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, Panel1);
    b->setObjectName(QString::fromLatin1(name));
    // Toolbar buttons never take the keyboard focus, so a click on one does not cut the sheet off
    // from typing.
    b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(b);
    return b;
  };
  const auto tool = [this, row](const char* name, const QString& caption) {
    auto* b = new QToolButton(Panel1);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(b);
    return b;
  };
  ChordOptButton = button("ChordOptButton", DesignedText(2003, "Opt..."));
  ChordEditPanel = new QLabel(Panel1);
  ChordEditPanel->setObjectName(QStringLiteral("ChordEditPanel"));
  ChordEditPanel->setFixedSize(123, 21);
  ChordEditPanel->setAutoFillBackground(true);
  QPalette pal = ChordEditPanel->palette();
  pal.setColor(QPalette::Window, Qt::white);
  ChordEditPanel->setPalette(pal);
  row->addWidget(ChordEditPanel);
  Button3 = button("Button3", DesignedText(5275, "Bar..."));
  Button3->setToolTip(QString::fromStdString(PSHint(5276)));
  Button2 = button("Button2", DesignedText(4005, "Reinterpret Chords"));
  SpeedButton1 = tool("SpeedButton1", tr("Chordscope"));
  SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
  SpeedButton1->setToolTip(QString::fromStdString(PSHint(3173)));
  LoopButton = tool("LoopButton", tr("Loop"));
  LoopButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  SpeedButton2 = tool("SpeedButton2", DesignedText(5993, "Visual Transpose"));
  CatalogueHint(SpeedButton2, 5994);
  Button1 = button("Button1", DesignedText(4004, "Custom MIDI Chord Wizard..."));
  // Hidden on the toolbar; the popup menu offers the same command.
  Button1->setVisible(false);
  // Hints a language module may give the toolbar's other buttons.
  CatalogueHint(ChordOptButton, 2014);
  CatalogueHint(Button2, 2015);
  CatalogueHint(LoopButton, 6068);
  CatalogueHint(Button1, 2017);
  CatalogueHint(ChordEditPanel, 2018);
  row->addStretch(1);

  // The dialog can change the rows, the bars per line and the font, so the layout is configured
  // again and the measuring left to the next paint. The focus is then taken back from the closed
  // dialog.
  connect(ChordOptButton, &QPushButton::clicked, this, [this] {
    RunChordsWinOptions(this);
    geometryDirty_ = true;
    Layout.Configure(ChordSheetSettingsFromOptions());
    update();
    setFocus();
  });
  connect(Button3, &QPushButton::clicked, this, [this] { RunCommand(TChordSheetCommand::BarSettings); });
  connect(Button2, &QPushButton::clicked, this, [this] { RunCommand(TChordSheetCommand::ReinterpretChords); });
  connect(Button1, &QPushButton::clicked, this, [this] { RunCommand(TChordSheetCommand::CustomMidiChordWizard); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { RunCommand(TChordSheetCommand::Chordscope); });
  connect(LoopButton, &QToolButton::clicked, this, [] {
    // With no events in the song there is nothing to loop, and the button does nothing.
    if (TotalEventCount > 0 && ChordsViewHooks.PlayLoop) ChordsViewHooks.PlayLoop();
  });
  connect(SpeedButton2, &QToolButton::clicked, this, [this] {
    // The caption colour and the shown chords both depend on NotationTranspose, so both are
    // refreshed once the menu call returns.
    ShowTransposeMenu(SpeedButton2->mapToGlobal(SpeedButton2->rect().center()), this);
    UpdateTransposeCaption();
    update();
  });
}

void TChordsView::BuildPopupMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  QAction* options = PopupMenu1->addAction(DesignedText(4006, "&Options..."));
  options->setObjectName(QStringLiteral("MenuOptions"));
  // Goes through the toolbar button, so the refresh after the dialog is written only once.
  connect(options, &QAction::triggered, ChordOptButton, &QPushButton::click);
  QAction* wizard = PopupMenu1->addAction(DesignedText(2004, "&MIDI Chord Wizard"));
  wizard->setObjectName(QStringLiteral("MenuMidiChordWizard"));
  connect(wizard, &QAction::triggered, this, [this] { RunCommand(TChordSheetCommand::ReinterpretChords); });
  QAction* custom = PopupMenu1->addAction(DesignedText(2005, "&Custom MIDI Chord Wizard..."));
  custom->setObjectName(QStringLiteral("MenuCustomMIDIChordWizard"));
  connect(custom, &QAction::triggered, this, [this] { RunCommand(TChordSheetCommand::CustomMidiChordWizard); });
  QMenu* letters = PopupMenu1->addMenu(DesignedText(5940, "Bar-Based Section Letters"));
  letters->setObjectName(QStringLiteral("SectionLetters1"));
  // Tags 1 to 26 stand for A to Z, and 27 becomes letter 0, which removes the section letter. The
  // caption numbers follow: A is 2460, Z is 2485.
  for (int tag = 1; tag <= 27; ++tag) {
    const int letter = tag == 27 ? 0 : tag;
    QAction* a = letters->addAction(letter ? DesignedText(2459 + letter, std::string(1, char('A' + letter - 1)).c_str())
                                           : DesignedText(2486, "Remove"));
    // Object names are the letter followed by 2, as in "A2", except letter 14, which becomes
    // "N12".
    a->setObjectName(letter ? QStringLiteral("%1%2").arg(QChar('A' + letter - 1)).arg(letter == 14 ? 12 : 2)
                            : QStringLiteral("Remove2"));
    a->setData(letter);
    // The letter is fixed when the menu is built, but PopupBar is read when the item is chosen. It
    // was set by the right click that opened the menu.
    connect(a, &QAction::triggered, this, [this, letter] { SetSectionLetter(PopupBar, static_cast<uint8_t>(letter)); });
  }
}

// Runs the registered action, if there is one, and gives the focus back to the sheet in either
// case, since an action may have opened a window.
void TChordsView::RunCommand(TChordSheetCommand which) {
  if (TChordSheetAction action = ChordSheetActions[static_cast<int>(which)]) action(*this);
  setFocus();
}

void TChordsView::SetSectionLetter(int32_t bar, uint8_t letter) {
  // A right click beside the bars leaves PopupBar at -1, so choosing a letter then changes
  // nothing.
  if (bar < 1) return;
  SetBarSectionLetter(bar, letter);
  Song.SongModified = true;
  update();
}

void TChordsView::UpdateTransposeCaption() {
  if (!SpeedButton2) return;
  QPalette pal = SpeedButton2->palette();
  // Red shows that the chords on the sheet differ from the stored ones. Whole octaves count as no
  // transposition: -12, 0 and 12 are black, 5 is red.
  pal.setColor(QPalette::ButtonText, NotationSet.NotationTranspose % 12 != 0 ? Qt::red : Qt::black);
  SpeedButton2->setPalette(pal);
}

// A song without switches counts as stopped.
bool TChordsView::Playing() const { return Song.Switches && Song.Switches->ClockRunning.load(); }

// Uses specialFont_ and chordFace_, so ApplyGeometry has to set both before its first call. The
// size passed in is the nominal one; the special faces are enlarged here and nowhere else, so 20
// becomes 24 for them.
QFont TChordsView::ChordFontAt(int pixels) const {
  const TLogFontRec lf = MainOptions.GetLogFont(MainOpt::ChordsLogFont);
  if (!specialFont_) return MakeChordFont(chordFace_, pixels, lf);
  QFont f = MakeChordFont(chordFace_, static_cast<int>(std::lround(pixels * 1.2)), lf);
  f.setBold(false);
  return f;
}

// The text face that the two special chord fonts use for pushes and dots.
QFont TChordsView::PunctuationFontAt(int pixels) const {
  // The same 1.2 enlargement as for the special chord face, so pushes and dots keep their
  // proportion to the chord.
  return MakeChordFont(ScreenFace("KV Text"), static_cast<int>(std::lround(pixels * 1.2)),
                       MainOptions.GetLogFont(MainOpt::ChordsLogFont));
}

// --- Layout and fonts --------------------------------------------------------

// The toolbar counts unless it was hidden itself: while the window is still
// hidden (made minimised), the layout already leaves the toolbar its room.
int TChordsView::ToolbarPixels() const { return Panel1 && !Panel1->isHidden() ? Panel1->height() : 0; }

void TChordsView::CalcScreenSettings() { ApplyGeometry(width(), height(), ToolbarPixels()); }

// Derives fonts, row height and column widths from a surface size, which may be the window or a
// foreign surface from PaintToDC. The order matters: the chord font settles the number font, and
// the number font's width is taken from the room left for the chords.
void TChordsView::ApplyGeometry(int width, int height, int toolbar) {
  const TChordSheetSettings s = ChordSheetSettingsFromOptions();
  Layout.Configure(s);
  clientWidth_ = width;
  toolbarHeight_ = toolbar;
  clientHeight_ = std::max(1, height - toolbar);
  // LinesPerScreen must be at least 1. With 600 pixels below the toolbar and 4 lines, (600 - 2) /
  // 4 gives 149, of which 2 become the gap between rows further down.
  int32_t lineHeight = std::max(4, (clientHeight_ - 2) / s.LinesPerScreen);

  TLogFontRec lf = MainOptions.GetLogFont(MainOpt::ChordsLogFont);
  const uint8_t choice = MainOptions.GetByte(MainOpt::ChordsFontChoice);
  const std::string face = ChordFontFaceName(choice);
  const bool bold = lf.lfWeight >= 600 || lf.lfWeight == 0;
  specialFont_ = IsSpecialChordFace(face);
  chordFace_ = ScreenFace(face);
  int pixels = lineHeight - 2;
  chordFont_ = ChordFontAt(pixels);
  int h = QFontMetrics(chordFont_).height();
  // For the special faces the 1.2 enlargement is taken out again and only 0.8 of the rest counted,
  // so a measured 60 counts as 40 and they may be set larger in the row.
  if (specialFont_) h = static_cast<int>(std::lround(h / 1.2 * 0.8));
  // Shrinks in proportion when the font is taller than the row: with a line height of 102 the size
  // starts at 100; a measured height of 125 brings it to 100 / 125 * 100 = 80.
  if (h > lineHeight - 2) {
    pixels = static_cast<int>(std::lround(static_cast<double>(lineHeight - 2) / h * pixels));
    chordFont_ = ChordFontAt(pixels);
  }
  // About half the chord size, halved in whole numbers first: 41 gives 20, or 24 with a special
  // face.
  numbersFont_ = MakeFont(QStringLiteral("Liberation Sans"),
                          std::max(1, static_cast<int>(pixels / 2 * (specialFont_ ? 1.2 : 1.0))), bold);
  // The digit 8 serves as the measure of width. A number digit may take at most 1/60 of the
  // surface and a chord digit 1/50, which keeps a tall, narrow window from getting letters too
  // wide for its columns.
  const int eightN = QFontMetrics(numbersFont_).horizontalAdvance('8');
  if (width / 60.0 < eightN)
    numbersFont_.setPixelSize(std::max(1, static_cast<int>(numbersFont_.pixelSize() * (width / 60.0) / eightN)));
  const int eightC = QFontMetrics(chordFont_).horizontalAdvance('8');
  if (width / 50.0 < eightC) {
    pixels = std::max(1, static_cast<int>(pixels * (width / 50.0) / eightC));
    chordFont_ = ChordFontAt(pixels);
  }
  // The nominal size before any enlargement. DrawBeatChord scales from it when a chord does not
  // fit its beat.
  chordPixels_ = pixels;
  punctuationFont_ = PunctuationFontAt(pixels);
  FontMetricsHeight = QFontMetrics(chordFont_).height();
  // Takes the gap out of the row height; it must match the SpaceBetweenLines of 2 set below, or
  // the rows no longer share out the height.
  lineHeight -= 2;
  letterFont_ = MakeFont(QStringLiteral("Liberation Sans"), std::max(6, pixels * 3 / 4), true);
  countFont_ = MakeFont(QStringLiteral("Liberation Sans"), std::max(6, lineHeight / 4), true);
  // Only a sheet of one single line is centred in its tall row; with more lines the offset stays
  // 0.
  YCenterOffset = s.LinesPerScreen == 1 ? std::max((lineHeight - FontMetricsHeight) / 2, 0) : 0;

  TSheetGeometry g = Layout.Geometry();
  g.LineHeight = lineHeight;
  g.SpaceBetweenLines = 2;
  g.ToolBarHeight = toolbar;
  // Stored once here with the row heights, so that Layout has them when it is asked for the scroll
  // offset below, and again at the end with the widths and the offset.
  Layout.SetGeometry(g);
  const int32_t screen = Layout.ScreenOfBar(SheetBarOfTick(TheNow));
  Layout.SetScreen(screen);
  const QFontMetrics nm(numbersFont_);
  // The highest bar number on the screen with a marker letter sets the width of all number boxes,
  // so this needs the screen chosen just above.
  const int32_t lastBar = Layout.StartMeasureOfScreen(screen) + Layout.CellCount() - 1;
  g.NumberWidth = nm.horizontalAdvance(QString::number(lastBar + BarNumberOffset) + "a") + 1;
  numberTextHeight_ = nm.height();
  const int scrollWidth = ScrollBar1 && !PaintingOutside() ? ScrollBar1->sizeHint().width() : 0;
  // What is left after the number boxes, shared among the bars: a width of 820 with 4 bars, boxes
  // of 30 and a scroll bar of 16 gives (820 - 4 - 120 - 16) / 4 = 170. Never below 8.
  g.CellWidth = std::max(8, (width - 4 - s.BarsPerLine * g.NumberWidth - scrollWidth) / s.BarsPerLine);
  // A foreign surface starts at the first row of the screen, whatever the window's scroll
  // position.
  g.YOffset = PaintingOutside() ? 0 : -Layout.FNScreenYPosOfRow((ScrollBar1 ? ScrollBar1->value() : 0) + 1);
  Layout.SetGeometry(g);
  if (ScrollBar1 && !PaintingOutside()) ScrollBar1->setPageStep(std::max(1, LinesPerPage()));
  geometryDirty_ = false;
}

// How many rows a page key moves: 0 asks for the page below the top row, any other value for the
// page above it.
int32_t TChordsView::LinesPerPage(int which) const {
  const TChordSheetSettings& s = Layout.Settings();
  // Without section breaks a page is the set number of lines; with them rows carry extra space, so
  // the rows that fit have to be counted from their positions.
  if (!s.NewLinePerSection) return s.LinesPerScreen;
  const int32_t y = -Layout.Geometry().YOffset;
  const int32_t top = Layout.RowOfYPos(y);
  // At least 1, so that paging moves on even when a single row fills the window.
  if (which == 0) return std::max(1, Layout.RowOfYPos(y + clientHeight_ - 1) - top);
  // The page above: the rows between one client height above the top and the top.
  return std::max(1, top - Layout.RowOfYPos(std::max(y - (clientHeight_ - 2), 0)));
}

// --- Painting ----------------------------------------------------------------

QRect TChordsView::CellRect(int32_t cell) const {
  // Number box and chord area together, one pixel larger to the right and below to take in frames
  // drawn on the edge.
  QRect r = ToQRect(Layout.NumberRect(cell)).united(ToQRect(Layout.ChordRect(cell)));
  return r.adjusted(0, 0, 1, 1);
}

void TChordsView::RepaintCell(int32_t cell) {
  // Out-of-range cells are ignored, so callers can pass the -1 that means "no cell". The margin of
  // 3 pixels covers the thick typing cursor, which reaches past the cell.
  if (cell >= 1 && cell <= Layout.CellCount()) update(CellRect(cell).adjusted(-3, -3, 3, 3));
}

// The song's range is the master and the cells are worked out from it, provided that all tracks
// are selected. Cells count from the first bar of the screen: if that is bar 33 with 32 cells, a
// range from bar 35 to bar 80 gives cells 3 to 32.
void TChordsView::SelectionFromSongRange() {
  if (!AllSongTracksSelected()) {
    Selection.Clear();
    return;
  }
  const int32_t first = Layout.StartMeasureOfScreen(Layout.CurrentScreen());
  const int32_t count = Layout.CellCount();
  const int32_t from = SheetBarOfTick(FromValue) - first + 1;
  const int32_t thru = SheetBarOfTick(ThruValue) - first + 1;
  // A range that begins after this screen gets the "no selection" start, and one that ends before
  // it gets end cell 0, so no cell falls between the two.
  Selection.FromCell = from < 1 ? 1 : (from > count ? kNoSelectionFromCell : from);
  Selection.ThruCell = thru < 1 ? 0 : std::min(thru, count);
}

void TChordsView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  // Measuring waits until a paint needs it. Comparing the sizes also catches a toolbar shown or
  // hidden without a resize.
  if (geometryDirty_ || clientWidth_ != width() || clientHeight_ + toolbarHeight_ != height() ||
      toolbarHeight_ != ToolbarPixels())
    CalcScreenSettings();
  TPaintTarget t;
  t.Width = width();
  t.Height = height();
  t.ToolBar = toolbarHeight_;
  PaintSheet(p, e->rect(), t);
}

void TChordsView::PaintToDC(QPainter& p, const QSize& size, int titlePixels) {
  // Must be set before ApplyGeometry, which then leaves out the scroll bar and its offset.
  paintingOutside_ = true;
  const int32_t keptValue = ScrollBar1->value();
  ApplyGeometry(size.width(), size.height(), titlePixels);
  // PaintSheet fills only the part below the title, so the title strip gets its background here.
  p.fillRect(QRect(0, 0, 10000, 10000), kBackground);
  TPaintTarget t;
  t.Width = size.width();
  t.Height = size.height();
  t.ToolBar = titlePixels;
  t.Outside = true;
  PaintSheet(p, QRect(0, 0, size.width(), size.height()), t);
  paintingOutside_ = false;
  ScrollBar1->setValue(keptValue);
  // Layout and fonts are now measured for the foreign surface, so the window must measure afresh
  // before its next use.
  geometryDirty_ = true;
  update();
}

void TChordsView::PaintSheet(QPainter& p, const QRect& clip, const TPaintTarget& t) {
  // While this is set, ScrollCellIntoView and UpdateLocation return at once, so the layout cannot
  // be moved under the rows being drawn.
  painting_ = true;
  if (!Playing() && !t.Outside) ScrollingAhead = false;
  const int32_t screen = Layout.ScreenOfBar(SheetBarOfTick(TheNow));
  // The position may have moved to another screen since the last measuring. The number width and
  // offset depend on the screen, so the window is measured again; a foreign surface was measured
  // for this screen just before.
  if (screen != Layout.CurrentScreen()) {
    Layout.SetScreen(screen);
    if (!t.Outside) ApplyGeometry(width(), height(), toolbarHeight_);
  }
  const QRect area = clip.intersected(QRect(0, t.ToolBar, t.Width, t.Height - t.ToolBar));
  p.save();
  p.setClipRect(area);
  p.fillRect(area, kBackground);
  // During a drag the mouse owns the selection, and taking it from the song's range would undo the
  // step not yet applied.
  if (!(mouseIsDown_ && movingMouse_)) SelectionFromSongRange();

  int32_t firstRow = 1, lastRow = 1;
  Layout.VisibleRows(area.top(), area.bottom(), firstRow, lastRow);
  const int32_t base = Layout.FnAbsRowOfScreen(Layout.CurrentScreen());
  const int32_t firstBar = Layout.StartMeasureOfScreen(Layout.CurrentScreen());
  if (!t.Outside) {
    // The bars in view, whatever part of the window this paint covers.
    int32_t topRow = 1, bottomRow = 1;
    Layout.VisibleRows(t.ToolBar, t.Height - 1, topRow, bottomRow);
    shownFirstBar_ = Layout.CalcMeasureOfRow(base + topRow - 1);
    shownLastBar_ = Layout.CalcMeasureOfRow(base + bottomRow - 1) + Layout.FnMeasuresPerRow(base + bottomRow - 1) - 1;
    // The last row may have more places than the screen has cells, so the range ends at the last
    // cell.
    shownLastBar_ = std::min(shownLastBar_, firstBar + Layout.CellCount() - 1);
    // Only the main grid is recorded; the flag goes down before the page-turn preview draws bars
    // of the next screen.
    recordingCells_ = true;
  }
  for (int32_t row = firstRow; row <= lastRow; ++row) {
    const int32_t absRow = base + row - 1;
    const int32_t rowBar = Layout.CalcMeasureOfRow(absRow);
    const int32_t n = Layout.FnMeasuresPerRow(absRow);
    for (int32_t i = 0; i < n; ++i) {
      // Cells count from 1 at the first bar of the screen: with first bar 33, the third bar of a
      // row starting at 37 is cell 7.
      const int32_t cell = rowBar + i - firstBar + 1;
      DrawCell(p, cell, cell >= Selection.FromCell && cell <= Selection.ThruCell);
    }
    // A section ends the row: the rest of it and the space below go silver.
    if (Layout.FNRowHasExtraSpace(absRow)) {
      const TSheetRect last = Layout.ChordRect(rowBar + n - 1 - firstBar + 1);
      const int space = Layout.Settings().SectionSpace;
      // With a section space, one more pixel below closes the gap to the silver strip drawn next.
      p.fillRect(QRect(QPoint(last.Right + 1, last.Top), QPoint(t.Width, last.Bottom + (space > 0 ? 1 : 0))), kSilver);
      if (space > 0) p.fillRect(QRect(0, last.Bottom + 1, t.Width, space), kSilver);
    }
  }
  recordingCells_ = false;
  DrawTypingCursor(p);
  if (CurrentlyHighlightedPlaybackCell >= 1 && CurrentlyHighlightedPlaybackCell <= Layout.CellCount() && !t.Outside) {
    // Difference with white inverts what is already there, so the playing bar stays readable; it
    // has to come after the cells are drawn.
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    p.fillRect(CellRect(CurrentlyHighlightedPlaybackCell), Qt::white);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  p.restore();

  // The page turn to come: the next screen's start in the upper-left quarter.
  if (ScrollingAhead && !t.Outside) {
    const int w = t.Width / 2, h = (t.Height - t.ToolBar) / 2;
    // The preview borrows Layout for the next screen. Geometry and screen are both put back below,
    // and nothing in between may return early, or clicks would land on the wrong bars.
    const TSheetGeometry kept = Layout.Geometry();
    const int32_t keptScreen = Layout.CurrentScreen();
    TSheetGeometry g = kept;
    g.YOffset = 0;
    Layout.SetGeometry(g);
    Layout.SetScreen(keptScreen + 1);
    const QRect quarter(0, t.ToolBar, w, h);
    p.save();
    p.setClipRect(quarter);
    p.fillRect(quarter, kBackground);
    int32_t r0 = 1, r1 = 1;
    Layout.VisibleRows(quarter.top(), quarter.bottom(), r0, r1);
    for (int32_t row = r0; row <= r1; ++row) {
      // Rows, bars and cells all count from the next screen here, but the cell sizes are still
      // those of the current one.
      const int32_t absRow = Layout.FnAbsRowOfScreen(keptScreen + 1) + row - 1;
      const int32_t start = Layout.CalcMeasureOfRow(absRow) - Layout.StartMeasureOfScreen(keptScreen + 1) + 1;
      for (int32_t i = 0; i < Layout.FnMeasuresPerRow(absRow); ++i) DrawCell(p, start + i, false);
    }
    p.restore();
    QPen dotted(Qt::black, 1, Qt::DotLine);
    p.setPen(dotted);
    p.drawLine(0, t.ToolBar + h + 10, w, t.ToolBar + h + 10);
    p.drawLine(w, t.ToolBar + h + 10, w, t.ToolBar + 10);
    Layout.SetScreen(keptScreen);
    Layout.SetGeometry(kept);
  }
  painting_ = false;
  if (!t.Outside) painted_ = true;
}

// Lists the bars in view as they were last drawn. A paint may cover only part of the window, so
// the texts can come from several paints; a bar in view that was never painted is reported as
// such.
std::string TChordsView::DescribeShownState() const {
  std::string out;
  for (int32_t bar = std::max(shownFirstBar_, 1); bar <= shownLastBar_; ++bar) {
    const auto drawn = drawnBars_.find(bar);
    out += (drawn == drawnBars_.end() ? std::to_string(bar + BarNumberOffset) + ": (not drawn)" : drawn->second) + "\n";
  }
  return out;
}

void TChordsView::DrawCell(QPainter& p, int32_t cell, bool selected) {
  const int32_t bar = Layout.BarOfCell(cell);
  if (bar < 1) return;
  const QRect nr = ToQRect(Layout.NumberRect(cell));
  const QRect cr = ToQRect(Layout.ChordRect(cell));
  // Leaves out cells outside the clip, so a repaint of one cell does not redraw the row.
  if (p.hasClipping() && !p.clipBoundingRect().toAlignedRect().intersects(nr.united(cr).adjusted(0, 0, 1, 1))) return;
  if (recordingCells_) drawnBars_[bar] = ChordSheetBarText(bar);

  // The number box: bar number, part marker, section letter, red frame.
  const uint8_t marker = bar <= kPartMarkerCount ? PartMarkers[bar - 1] : 0;
  QString number = QString::number(bar + BarNumberOffset);
  if (marker == 1) number += 'a';
  else if (marker == 2) number += 'b';
  if (marker == 1 || marker == 2) p.fillRect(nr.adjusted(0, 0, 1, 1), marker == 1 ? QColor(0, 0, 255) : QColor(0, 128, 0));
  p.setPen(marker ? QColor(Qt::white) : kPurple);
  p.setFont(numbersFont_);
  const QFontMetrics nm(numbersFont_);
  // Centres a one-digit number as if it were shorter by half a digit on each side: when "10a" is 8
  // pixels wider than "9a", it moves 4 to the right.
  const int x = bar >= 10 ? nr.left() + 1
                          : nr.left() + static_cast<int>(std::lround((nm.horizontalAdvance("10a") -
                                                                      nm.horizontalAdvance("9a")) / 2.0));
  const uint8_t letter = GetBarSectionLetter(bar);
  if (letter >= 1 && letter <= 26) {
    // A boxed letter at the top of the box, the number at its bottom.
    const QFontMetrics lm(letterFont_);
    const QString l(QChar('A' + letter - 1));
    const int lw = lm.horizontalAdvance(l) + 4, lh = lm.ascent() + 2;
    const QRect box(nr.center().x() - lw / 2, nr.top() + 2, lw, lh);
    p.setFont(letterFont_);
    p.setPen(Qt::black);
    p.fillRect(box, Qt::white);
    p.drawRect(box);
    p.drawText(box, Qt::AlignCenter, l);
    p.setFont(numbersFont_);
    p.setPen(marker ? QColor(Qt::white) : kPurple);
    p.drawText(x, nr.bottom() - nm.descent(), number);
  } else {
    // Text is placed by its baseline, so ascent minus descent has to enter the sum for the number
    // to look centred.
    p.drawText(x, nr.top() + (nr.height() + nm.ascent() - nm.descent()) / 2, number);
  }
  // The red frame marks bars that carry settings of their own.
  if (!IsDefaultBarChange(GetBarChange(bar))) {
    p.setPen(QPen(Qt::red, 1));
    p.drawRect(nr.adjusted(0, 0, -1, 0));
  }

  // The chords, one per beat; beats are as wide as an even count of them.
  if (selected) p.fillRect(cr, Qt::black);
  const int32_t beats = SheetBeatsOfBar(bar);
  const int32_t beatWidth = BeatWidthOfBar(cr.width(), bar);
  // Beats are numbered through the whole song, so the bar's first slot plus k - 1 finds the chord
  // of beat k.
  const int32_t firstSlot = TickToBeatNumber(SheetFirstTickOfBar(bar));
  for (int32_t k = 1; k <= beats; ++k) {
    const QRect r(QPoint(cr.left() + (k - 1) * beatWidth, cr.top()), QPoint(cr.left() + k * beatWidth, cr.bottom()));
    DrawBeatChord(p, firstSlot + k - 1, k, beats, r, selected, k == beats, bar);
  }
}

// Draws the repeat signs first, then the chord in the room they leave; r shrinks along the way, so
// the order of the steps matters.
void TChordsView::DrawBeatChord(QPainter& p, int32_t slot, int32_t beat, int32_t beats, QRect r, bool selected,
                                bool lastBeat, int32_t bar) {
  const QColor ink = selected ? Qt::white : Qt::black;
  const int32_t s = std::min(std::max(slot, 0), kLastChordSlotIndex);
  uint16_t code = SongChords[s];
  if (code != 0 && NotationSet.NotationTranspose % 12 != 0) code = TransposeChord(code, NotationSet.NotationTranspose, SongKeySig);

  // Repeat signs: thick-thin lines with dots at a section's start, mirrored
  // at its end with the play count above.
  const int signWidth = std::max(6, r.height() / 3);
  const int dot = std::max(2, r.height() / 10);
  const int midY = r.top() + r.height() / 2;
  if (beat == 1 && GetBarChange(bar).RepeatNumBars > 0) {
    const int x = r.left() + 1;
    p.fillRect(QRect(x, r.top() + 2, 3, r.height() - 4), ink);
    p.fillRect(QRect(x + 5, r.top() + 2, 1, r.height() - 4), ink);
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(x + 8 + dot / 2, midY - r.height() / 6), dot / 2 + 1, dot / 2 + 1);
    p.drawEllipse(QPoint(x + 8 + dot / 2, midY + r.height() / 6), dot / 2 + 1, dot / 2 + 1);
    p.setBrush(Qt::NoBrush);
    r.setLeft(r.left() + signWidth);
  }
  // A bar of one beat gets no end sign, because its only beat may already hold the start sign.
  if (lastBeat && beats > 1 && IsRepeatEndBar(bar)) {
    const int x = r.right() - 1;
    p.fillRect(QRect(x - 2, r.top() + 2, 3, r.height() - 4), ink);
    p.fillRect(QRect(x - 5, r.top() + 2, 1, r.height() - 4), ink);
    p.setBrush(ink);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(x - 8 - dot / 2, midY - r.height() / 6), dot / 2 + 1, dot / 2 + 1);
    p.drawEllipse(QPoint(x - 8 - dot / 2, midY + r.height() / 6), dot / 2 + 1, dot / 2 + 1);
    p.setBrush(Qt::NoBrush);
    r.setRight(r.right() - signWidth);
    // The count in the data is of repeats, so the first pass is added: 1 repeat reads "2X".
    const QString count = QStringLiteral(" %1X").arg(RepeatCountAtEndBar(bar) + 1);
    p.setFont(countFont_);
    p.setPen(ink);
    const QFontMetrics cm(countFont_);
    p.drawText(r.right() - cm.horizontalAdvance(count), r.top() + cm.ascent(), count);
  }
  // Tested only now, because repeat signs belong on a beat without a chord too.
  if (code == 0) return;

  const int left = r.left() + 2;
  const int room = ChordTextRoom(s, beat, r.left(), r.right());
  const QString text = QString::fromStdString(ChordDisplayText(s, code));
  // With a special chord font the pushes in front and the part from the
  // first dot on are set in the punctuation face.
  QString prefix, chord = text, suffix;
  if (specialFont_) {
    // Splits "^^" + name + ".." into three parts. What follows the first dot, exception letters
    // included, goes into the suffix.
    int n = 0;
    while (n < chord.size() && chord[n] == '^') ++n;
    prefix = chord.left(n);
    chord = chord.mid(n);
    const int dot = chord.indexOf('.');
    if (dot >= 0) {
      suffix = chord.mid(dot);
      chord = chord.left(dot);
    }
  }
  QFont font = chordFont_, punctuation = punctuationFont_;
  const QFontMetrics before(font);
  const auto widthIn = [&](const QFont& f, const QFont& pf) {
    return QFontMetrics(pf).horizontalAdvance(prefix) + QFontMetrics(f).horizontalAdvance(chord) +
           QFontMetrics(pf).horizontalAdvance(suffix);
  };
  // Asks for a fifth more than the text's own width as a margin: a text of 100 counts as too wide
  // below 120.
  const double needed = 1.2 * widthIn(font, punctuation);
  int y = r.top() + r.height() / 2 - before.height() / 2 + YCenterOffset;
  if (room < needed) {
    // Too wide: a smaller font, centred again.
    const int pixels = std::max(1, static_cast<int>(room / std::max(needed, 1.0) * chordPixels_ * 1.1));
    font = ChordFontAt(pixels);
    punctuation = font;
    punctuation.setFamily(ScreenFace("KV Text"));
    const QFontMetrics after(font);
    y += static_cast<int>(std::lround((before.height() - after.height()) / 2.0));
  }
  p.setPen(ink);
  const QFontMetrics fm(font);
  if (!specialFont_) {
    p.setFont(font);
    p.drawText(left, y + fm.ascent(), text);
    return;
  }
  const QFontMetrics pm(punctuation);
  // The difference between the two baselines. The suffix takes all of it and stands on the chord's
  // baseline, the pushes only 0.6 of it and so stand higher: with ascents of 40 and 30 the
  // baselines lie at 40 and 36.
  const int lift = fm.ascent() - pm.ascent();
  int x = left;
  p.setFont(punctuation);
  p.drawText(x, y + static_cast<int>(std::lround(0.6 * lift)) + pm.ascent(), prefix);
  x += pm.horizontalAdvance(prefix);
  p.setFont(font);
  p.drawText(x, y + fm.ascent(), chord);
  x += fm.horizontalAdvance(chord);
  p.setFont(punctuation);
  p.drawText(x, y + lift + pm.ascent(), suffix);
}

void TChordsView::DrawTypingCursor(QPainter& p) {
  const int32_t cell = CurrentlyHighlightedCell;
  // Group 0 means that no typing cursor is placed. The frame is also left out while a drag is
  // under way.
  if (cell < 1 || cell > Layout.CellCount() || RecentHighlightBeatGroup == 0 || (mouseIsDown_ && movingMouse_)) return;
  const QRect cr = ToQRect(Layout.ChordRect(cell));
  const int32_t groups = std::max(1, BeatGroupsOfBar(Layout.BarOfCell(cell)));
  const int gw = static_cast<int>(std::lround(static_cast<double>(cr.width()) / groups));
  // One frame per beat group: in a chord area 200 wide with 2 groups, the second begins at 100,
  // less 2 pixels.
  int x0 = cr.left() + (RecentHighlightBeatGroup - 1) * gw;
  if (RecentHighlightBeatGroup >= 2) x0 -= 2;
  p.setPen(QPen(Qt::black, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(x0 + 1, cr.top() + 1, gw - 1, cr.height() - 2));
}

// --- Following the song position ----------------------------------------------

bool TChordsView::CellIsVisible(int32_t cell) const {
  // With no scroll bar in view there is nothing to scroll, so the cell counts as visible.
  if (!ScrollBar1 || !ScrollBar1->isVisible()) return true;
  const TSheetRect r = Layout.ChordRect(cell);
  const int space = Layout.Geometry().SpaceBetweenLines;
  return r.Bottom + space <= height() && r.Top - space >= toolbarHeight_;
}

void TChordsView::ScrollRowToTop(int32_t row) {
  ScrollBar1->setValue(std::clamp(row - 1, 0, ScrollBar1->maximum()));
  // The offset is set here as well, because the scroll bar reports a change only when its value
  // differs, and the row positions may have changed under the same value.
  TSheetGeometry g = Layout.Geometry();
  g.YOffset = -Layout.FNScreenYPosOfRow(ScrollBar1->value() + 1);
  Layout.SetGeometry(g);
  update();
}

void TChordsView::ScrollCellIntoView(int32_t cell) {
  // Scrolling during a paint would shift the layout under the rows still to be drawn.
  if (painting_ || isMinimized() || cell < 1) return;
  if (CellIsVisible(cell)) return;
  const int32_t row = Layout.FnScreenRowOfcell(cell);
  const TSheetRect r = Layout.ChordRect(cell);
  // Below the window: the row becomes the last visible one; above: the first.
  if (r.Top < toolbarHeight_) ScrollRowToTop(row);
  else ScrollRowToTop(std::max(1, row - Layout.Settings().LinesPerScreen + 1));
}

// TheNow must already lie on this screen: CalcScreenSettings works the screen out again from
// TheNow and would go back otherwise. The scroll bar is set before it, since the offset is read
// from there.
void TChordsView::ShowScreen(int32_t screen, int32_t scrollRow) {
  Layout.SetScreen(screen);
  geometryDirty_ = true;
  ScrollBar1->setValue(std::clamp(scrollRow, 0, ScrollBar1->maximum()));
  CalcScreenSettings();
  update();
}

// Moves one of two marks: group 0 is the bar being played, 1 and up the typing cursor in that beat
// group. The old cell is repainted before the new one is stored, or its mark would stay on the
// screen.
void TChordsView::HighlightCell(int32_t cell, int32_t group) {
  if (cell < 1 || cell > Layout.BarsPerScreen()) return;
  if (Playing() && !painting_) {
    // The song runs into the last visible row: that row becomes the top one.
    const int32_t row = Layout.FnScreenRowOfcell(cell);
    const int32_t top = ScrollBar1->value() + 1;
    // With 4 lines and row 5 on top, reaching row 8 puts row 8 on top, so the rows to come are
    // readable in advance. A jump back above the top row scrolls as well.
    if (row >= top + Layout.Settings().LinesPerScreen - 1 || row < top) ScrollRowToTop(row);
  } else if (!CellIsVisible(cell) && !isMinimized()) {
    ScrollCellIntoView(cell);
  }
  const int32_t bar = Layout.BarOfCell(cell);
  if (group == 0) {
    RepaintCell(CurrentlyHighlightedPlaybackCell);
    CurrentlyHighlightedPlaybackCell = cell;
  } else {
    RepaintCell(CurrentlyHighlightedCell);
    CurrentlyHighlightedCell = cell;
    RecentHighlightBeatGroup = static_cast<uint8_t>(group);
    // The tick where ValidateTheChords will write what is typed, so it always moves together with
    // the cursor cell.
    CurrentlyHighlightedTime = BeatGroupStartTick(bar, group);
  }
  RepaintCell(cell);
}

void TChordsView::UpdateLocation() {
  // Moving the scroll bar and the marks below could lead back here, so a second call during the
  // first is turned away.
  if (updating_ || painting_ || !Song.TimeVars) return;
  updating_ = true;
  if (geometryDirty_) CalcScreenSettings();
  const bool playing = Playing();
  TheNow = playing ? CurrentPlayTick() : std::max(0, Song.TimeVars->CurrentTick.load());
  const int32_t bar = SheetBarOfTick(TheNow);
  const int32_t screen = Layout.ScreenOfBar(bar);
  const int32_t lastBarOfScreen = Layout.StartMeasureOfScreen(screen + 1) - 1;
  const int32_t group = playing ? 0 : BeatGroupOfTick(TheNow);
  // The preview stays as long as the last bar of the screen plays; any other bar ends it, even on
  // the same screen.
  if (screen != Layout.CurrentScreen() || (ScrollingAhead && bar != lastBarOfScreen)) {
    ScrollingAhead = false;
    ShowScreen(screen, 0);
    if (playing) CurrentlyHighlightedPlaybackCell = -1;
    HighlightCell(Layout.CellOfBar(bar), group);
  } else {
    const int32_t cell = Layout.CellOfBar(bar);
    const bool moved = playing ? cell != CurrentlyHighlightedPlaybackCell
                               : cell != CurrentlyHighlightedCell || group != RecentHighlightBeatGroup;
    // Position notices come often, so nothing is redrawn until the cell, the beat group or the
    // play state changes.
    if ((moved || playing != lastPlaying_) && !ScrollingAhead) {
      RepaintCell(CurrentlyHighlightedPlaybackCell);
      CurrentlyHighlightedPlaybackCell = -1;
      if (!playing) RepaintCell(CurrentlyHighlightedCell);
      HighlightCell(cell, group);
      // The preview begins with the screen's last bar, and only if the next screen starts no later
      // than the end of the sheet.
      if (MainOptions.GetBool(MainOpt::ChordsScrollAhead) && playing && bar == lastBarOfScreen &&
          Layout.StartMeasureOfScreen(screen + 1) <= SheetBarOfTick(ChordSheetEndTick())) {
        ScrollingAhead = true;
        // Covers the preview quarter and the dotted lines, which lie 10 pixels below it.
        update(0, toolbarHeight_, width() / 2 + 1, clientHeight_ / 2 + 12);
      }
    }
  }
  lastPlaying_ = playing;
  updating_ = false;
}

void TChordsView::UpdateScreen() {
  geometryDirty_ = true;
  Layout.Configure(ChordSheetSettingsFromOptions());
  update();
  // The focus is taken only when the sheet's window is the active one, so a refresh sent by
  // another window does not pull the keys away from it.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    if (sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub) setFocus();
  }
}

// --- Keys --------------------------------------------------------------------

void TChordsView::SetPanel() { ChordEditPanel->setText(QString::fromStdString(TheChordString)); }

void TChordsView::EndTyping() {
  TheChordString.clear();
  SetPanel();
  CurrentlyEnteringChords = false;
  // Takes back the message with 1 that FormKeyDown posts when a boxed text is begun.
  Post(MainWindowHandle, WM_USER + 110, 0);
}

// Carries out the finished entry at the cursor. The first part, up to a comma, decides: K is a
// repeat command, a backslash or bar a section text, and everything else, an empty text included,
// is a chord entry.
void TChordsView::ValidateTheChords() {
  // Reset first, because the Enter key reads it afterwards to tell whether the cursor has already
  // been moved.
  RepeatBarsRan = false;
  if (CurrentlyHighlightedCell == -1 || CurrentlyHighlightedTime == -1) return;
  // Without a comma, find gives npos and substr returns the whole text.
  const std::string part1 = TheChordString.substr(0, TheChordString.find(','));
  if (!part1.empty() && (part1[0] == 'K' || part1[0] == 'k')) {
    int32_t bars = 0;
    const TRepeatResult r = RunChordRepeatCommand(TheChordString, CurrentlyHighlightedTime, bars);
    if (r == TRepeatResult::Refused) {
      unsetCursor();
      return;  // typing goes on with the text kept
    }
    EndTyping();
    // The cursor goes on by the number of bars that the command reported, to the first beat there.
    const int32_t target = SheetBarOfTick(CurrentlyHighlightedTime) + bars;
    CurrentlyHighlightedTime = SheetFirstTickOfBar(target);
    RecentHighlightBeatGroup = 1;
    MoveCursorTo(CurrentlyHighlightedTime, false);
    update();
    Song.SongModified = true;
    Post(MainWindowHandle, WM_USER + 10, 1);
    RepeatBarsRan = true;
    return;
  }
  if (!part1.empty() && (part1[0] == '\\' || part1[0] == '|')) {
    // Section texts go into the current track as boxed text events.
    const int track = Song.TrackVars ? Song.TrackVars->CurrentTrack : 0;
    // The leading sign is cut off. The text goes to the song's current tick, not to the cursor's
    // own time.
    const TBoxedTextResult result = WriteBoxedSectionText(part1.substr(1), Song.TimeVars->CurrentTick.load(), track);
    const bool inserted = result == TBoxedTextResult::Inserted;
    switch (result) {
      case TBoxedTextResult::Inserted:
        ShowFlashMessage(7000, PS(4026) + " " + std::to_string(track));
        [[fallthrough]];
      case TBoxedTextResult::Deleted:
        Song.SongModified = true;
        Post(MainWindowHandle, WM_USER + 10, 1);
        EndTyping();
        if (inserted) ReturnToSheet();
        else setFocus();
        return;
      case TBoxedTextResult::AudioTrack:
        // Three separate beeps, a short pause after each so they are heard apart.
        for (int i = 0; i < 3; ++i) {
          MessageBeep(0xFFFF);
          BusyWait(100);
        }
        ShowFlashMessage(7000, PS(4025));
        EndTyping();
        ReturnToSheet();
        return;
      // The text is cut back to its first comma: "\,F" becomes ",F", and a lone "\" becomes empty.
      // It then falls through to the chord entry below.
      case TBoxedTextResult::NothingToDelete:
        // Nothing to delete: an ordinary entry with an empty first beat.
        TheChordString = TheChordString.substr(TheChordString.find(',') == std::string::npos
                                                   ? TheChordString.size()
                                                   : TheChordString.find(','));
        break;
    }
  }
  if (WriteChordEntry(TheChordString, CurrentlyHighlightedTime, NotationSet.NotationTranspose)) {
    RepaintCell(CurrentlyHighlightedCell);
    // The neighbour is redrawn as well; after the last cell of the screen RepaintCell ignores it.
    RepaintCell(CurrentlyHighlightedCell + 1);
    Song.SongModified = true;
    Post(MainWindowHandle, WM_USER + 10, 1);
  }
  EndTyping();
}

// After a section text the main window comes to the top and the sheet is
// shown restored with the focus, so typing goes on where the musician was.
void TChordsView::ReturnToSheet() {
  if (QWidget* main = MainFormWidget()) main->raise();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showNormal();
  else showNormal();
  setFocus();
}

// Puts the typing cursor and, when stopped, the song itself at a tick. While the song plays, its
// own position is left alone. With notifyMain the main window is told too; Enter and the repeat
// command move without that.
void TChordsView::MoveCursorTo(int32_t tick, bool notifyMain) {
  TheNow = std::clamp(tick, 0, kMaxSheetTick);
  if (!Playing() && Song.TimeVars) Song.TimeVars->CurrentTick.store(TheNow);
  const int32_t bar = SheetBarOfTick(TheNow);
  const int32_t screen = Layout.ScreenOfBar(bar);
  // TheNow was set above, as ShowScreen needs.
  if (screen != Layout.CurrentScreen()) ShowScreen(screen, 0);
  RepaintCell(CurrentlyHighlightedCell);
  HighlightCell(Layout.CellOfBar(bar), BeatGroupOfTick(TheNow));
  ScrollCellIntoView(Layout.CellOfBar(bar));
  if (notifyMain) Post(MainWindowHandle, WM_USER + 4);
}

// Pages first within the current screen by scrolling, and goes to the neighbouring screen only
// when the scroll bar is at its end.
void TChordsView::Paging(bool down) {
  const int32_t pos = ScrollBar1->value();
  const int32_t next = down ? std::min(ScrollBar1->maximum(), pos + LinesPerPage())
                            : std::max(pos - LinesPerPage(-1), ScrollBar1->minimum());
  if (next != pos) {
    if (CurrentlyHighlightedCell >= 1) {
      // The cursor moves by as many bars as the top row does: from the row of bar 1 to the row of
      // bar 17 is 16, so cell 3 becomes 19.
      const int32_t moved = Layout.CalcMeasureOfScreenRow(next + 1) - Layout.CalcMeasureOfScreenRow(pos + 1);
      const int32_t cell = std::clamp(CurrentlyHighlightedCell + moved, 1, Layout.CellCount());
      TheNow = SheetFirstTickOfBar(Layout.BarOfCell(cell));
      if (Song.TimeVars) Song.TimeVars->CurrentTick.store(TheNow);
      // Forgetting the old cell makes UpdateLocation see a change and place the cursor anew.
      CurrentlyHighlightedCell = -1;
    }
    ScrollRowToTop(next + 1);
    Post(MainWindowHandle, WM_USER + 4);
    UpdateLocation();
    return;
  }
  const int32_t screen = Layout.CurrentScreen();
  if (down && Layout.StartMeasureOfScreen(screen + 1) <= SheetBarOfTick(ChordSheetEndTick())) {
    TheNow = SheetFirstTickOfBar(Layout.StartMeasureOfScreen(screen + 1));
  } else if (!down && screen > 1) {
    // Goes back one window of bars from the start of this screen: from bar 65 with 4 bars on 4
    // lines, to 49. That screen is then shown scrolled to its end, as if paging within it.
    TheNow = SheetFirstTickOfBar(Layout.StartMeasureOfScreen(screen) -
                                 Layout.Settings().BarsPerLine * Layout.Settings().LinesPerScreen);
  } else {
    return;
  }
  CurrentlyHighlightedCell = -1;
  if (Song.TimeVars) Song.TimeVars->CurrentTick.store(TheNow);
  ShowScreen(Layout.ScreenOfBar(SheetBarOfTick(TheNow)), down ? 0 : ScrollBar1->maximum());
  Post(MainWindowHandle, WM_USER + 4);
  UpdateLocation();
}

// Commands come first, then the editing and cursor keys, and what is left is offered to the entry
// as text. M and F5 are commands only while no entry is open.
void TChordsView::FormKeyDown(int32_t key, bool shift, bool ctrl, bool alt) {
  (void)ctrl;
  if (alt || key == 0) return;
  const bool running = Playing();
  if (key == SheetKey::M && !CurrentlyEnteringChords) {
    PossiblyTogglePartMarker(true);
    return;
  }
  if (key == SheetKey::F5 && !CurrentlyEnteringChords) {
    RunCommand(TChordSheetCommand::BarSettings);
    return;
  }
  switch (key) {
    case SheetKey::Enter: {
      const bool typed = CurrentlyEnteringChords;
      if (typed) {
        // The entry is written before the cursor moves, because it goes to the cursor's present
        // time.
        ValidateTheChords();
        // A repeat moved the cursor itself. A refused one keeps the typed
        // text while the cursor moves on.
        if (RepeatBarsRan) return;
      }
      if (CurrentlyHighlightedCell >= 1 && CurrentlyHighlightedTime >= 0)
        MoveCursorTo(CursorMoveTarget(TSheetMove::Enter, CurrentlyHighlightedTime, 0), false);
      return;
    }
    case SheetKey::Home:
      if (!running && ChordsViewHooks.Rewind) ChordsViewHooks.Rewind();
      return;
    case SheetKey::Back:
      // Taking away the last character leaves the entry open with an empty text.
      if (CurrentlyEnteringChords && !TheChordString.empty()) {
        TheChordString.pop_back();
        SetPanel();
      }
      return;
    case SheetKey::PageDown:
    case SheetKey::PageUp:
      if (!running) Paging(key == SheetKey::PageDown);
      return;
    case SheetKey::Delete:
      // Without an open entry, an empty one is carried out at the cursor; with one, only its text
      // is emptied and typing goes on.
      if (!CurrentlyEnteringChords) {
        TheChordString.clear();
        ValidateTheChords();
      } else {
        TheChordString.clear();
        SetPanel();
      }
      return;
    case SheetKey::Up:
    case SheetKey::Down:
    case SheetKey::Left:
    case SheetKey::Right: {
      // Leaving with an arrow finishes the entry at the old place first.
      if (CurrentlyEnteringChords) ValidateTheChords();
      if (CurrentlyHighlightedCell < 1 || CurrentlyHighlightedTime < 0) return;
      const TSheetMove move = key == SheetKey::Up     ? TSheetMove::Up
                              : key == SheetKey::Down ? TSheetMove::Down
                              : key == SheetKey::Left ? TSheetMove::Left
                                                      : TSheetMove::Right;
      const int32_t target = CursorMoveTarget(move, CurrentlyHighlightedTime, Layout.Settings().BarsPerLine);
      // A negative target means there is nowhere to go in that direction.
      if (target >= 0) MoveCursorTo(target, true);
      return;
    }
    default: break;
  }
  bool boxed = false;
  if (TypeChordSheetKey(key, shift, CurrentlyEnteringChords, TheChordString, boxed)) {
    if (boxed) Post(MainWindowHandle, WM_USER + 110, 1);
    SetPanel();
  }
}

bool TChordsView::event(QEvent* e) {
  // Qt asks this before it tries its shortcuts. Accepting makes the key arrive as an ordinary key
  // press, so the main window's single-key commands do not take it.
  if (e->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(e);
    const bool shift = k->modifiers() & Qt::ShiftModifier;
    if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        SheetWantsKey(SheetKeyOf(k), shift, CurrentlyEnteringChords)) {
      e->accept();
      return true;
    }
  }
  return QWidget::event(e);
}

void TChordsView::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers m = e->modifiers();
  // Ctrl combinations go on to the parent widgets, which is why FormKeyDown is given false for
  // ctrl.
  if (m & Qt::ControlModifier) {
    QWidget::keyPressEvent(e);
    return;
  }
  FormKeyDown(SheetKeyOf(e), m & Qt::ShiftModifier, false, m & Qt::AltModifier);
  e->accept();
}

// --- Mouse -------------------------------------------------------------------

int32_t TChordsView::BarAtPoint(QPoint at) const {
  int32_t cell = Layout.CellAtNumberBox(at.x(), at.y());
  if (!cell) cell = Layout.CellAtChordArea(at.x(), at.y());
  return cell ? Layout.BarOfCell(cell) : -1;
}

QPoint TChordsView::ChordAreaPoint(int32_t bar, double fraction) const {
  const TSheetRect r = Layout.ChordRect(Layout.CellOfBar(bar));
  // A fraction of 0 is the left edge and 1 the last pixel, at half the height of the row.
  return QPoint(r.Left + static_cast<int>(fraction * (r.Width() - 1)), r.Top + r.Height() / 2);
}

QPoint TChordsView::NumberBoxPoint(int32_t bar) const {
  const TSheetRect r = Layout.NumberRect(Layout.CellOfBar(bar));
  return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

void TChordsView::ApplySelectionToSong() {
  if (!Selection.Any()) return;
  FromValue = SheetFirstTickOfBar(Layout.BarOfCell(Selection.FromCell));
  // The range ends on the last tick of the last bar: if the bar after it starts at 1920, ThruValue
  // is 1919.
  ThruValue = SheetFirstTickOfBar(Layout.BarOfCell(Selection.ThruCell) + 1) - 1;
  SelectAllSongTracks();
}

void TChordsView::SelectionChanged() {
  CalcFromThruBars();
  for (HWND w : {BarsWindowHandle, TracksWindowHandle, TrackSheetHandle}) Post(w, WM_USER + 1);
  Post(MainWindowHandle, WM_USER + 10, 1);
  update();
}

void TChordsView::MoveCursorByClick(QPoint at) {
  const int32_t cell = Layout.CellAtChordArea(at.x(), at.y());
  if (!cell) return;
  // An open entry is written at the old cursor before the click moves it.
  if (CurrentlyEnteringChords) ValidateTheChords();
  const TSheetRect r = Layout.ChordRect(cell);
  const double f = std::clamp(static_cast<double>(at.x() - r.Left) / (r.Right - r.Left + 1), 0.0, 1.0);
  const int32_t bar = Layout.BarOfCell(cell);
  const int32_t length = SheetFirstTickOfBar(bar + 1) - SheetFirstTickOfBar(bar);
  const int32_t pair = 2 * SheetTicksPerBeat(bar);
  // The cursor steps in pairs of beats. In a bar of 4 beats of 120 ticks, a click at 0.6 gives 288
  // / 240 = 1, the second pair; a click at the very right would give 2 and is held at the last
  // pair.
  const int32_t group = std::min(static_cast<int32_t>(std::lround(length * f)) / pair, BeatGroupsOfBar(bar) - 1);
  MoveCursorTo(SheetFirstTickOfBar(bar) + group * pair, true);
}

void TChordsView::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  mouseIsDown_ = true;
  // A bar choice that is waiting takes the click as its answer, and the sheet itself does not
  // react.
  if (BarChoiceWaiting()) {
    const int32_t bar = BarAtPoint(at);
    FillBarChoice(bar < 1 ? -1 + BarNumberOffset : bar + BarNumberOffset);
    return;
  }
  // Ctrl+Shift: the tensions of the chord type at the first beat of the bar.
  if ((e->modifiers() & Qt::ControlModifier) && (e->modifiers() & Qt::ShiftModifier)) {
    const int32_t bar = BarAtPoint(at);
    if (bar >= 1 && AllocTensionMap()) {
      InitDLLTensionMap(TensionMap);
      const int32_t slot = TickToBeatNumber(MeasureToTick(bar));
      if (slot >= 0 && slot <= kLastChordSlotIndex)
        ShowFlashMessage(6000, TensionDiagnosticText(ChordType(SongChords[slot])));
    }
  }
  if (movingMouse_) return;
  const int32_t boxCell = Layout.CellAtNumberBox(at.x(), at.y());
  // Remembers the bar whose number was pressed. The move and release handlers use it to tell the
  // dragging of bars from a selection in the chord area, which leaves it at -1.
  MouseDownMeasurePartMarker = boxCell ? Layout.BarOfCell(boxCell) : -1;
  if (boxCell) setCursor(Qt::DragCopyCursor);
  // During playback a click moves no cursor and changes no selection.
  if (Playing()) return;
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  const int32_t c = Layout.CellAtChordArea(at.x(), at.y());
  // Shift without a selection stretches one from the typing cursor to the clicked cell and leaves
  // the cursor where it is.
  if (!Selection.Any() && !boxCell && CurrentlyHighlightedCell >= 1 && shift) {
    if (c && c != CurrentlyHighlightedCell) {
      ShiftSelectFromCursor(Selection, CurrentlyHighlightedCell, c);
      ApplySelectionToSong();
      SelectionChanged();
    }
    return;
  }
  MoveCursorByClick(at);
  original_ = at;
  if (Selection.Any() && !boxCell) {
    if (shift) {
      ShiftMoveNearerEnd(Selection, c);
      ApplySelectionToSong();
    } else {
      Selection.Clear();
      // The tracks must be deselected too, since the next paint takes the selection from the
      // song's range and would bring it back.
      DeselectAllTracks();
    }
    SelectionChanged();
  }
}

void TChordsView::mouseMoveEvent(QMouseEvent* e) {
  UpdateTransposeCaption();
  if (!mouseIsDown_ || !(e->buttons() & Qt::LeftButton)) return;
  const QPoint at = e->position().toPoint();
  // Fewer than 3 pixels in both directions still count as a click, so a shaky hand does not start
  // a drag.
  if (!movingMouse_ && std::abs(at.x() - original_.x()) < 3 && std::abs(at.y() - original_.y()) < 3) return;
  if (MouseDownMeasurePartMarker >= 1) {
    movingMouse_ = true;  // the drop decides
    return;
  }
  if (!movingMouse_) {
    const int32_t start = Layout.CellAtChordArea(at.x(), at.y());
    // Each drag starts a new selection at the cell under the mouse, the number box serving when
    // the point is not in a chord area.
    StartDragSelection(Selection, start ? start : Layout.CellAtNumberBox(at.x(), at.y()));
    movingMouse_ = true;
    update();
  }
  int32_t c = Layout.CellAtChordArea(at.x(), at.y());
  if (!c) c = Layout.CellAtNumberBox(at.x(), at.y());
  if (!c) return;
  DragSelectStep(Selection, c);
  // The song's range follows at every step, so it already fits when the drag ends and painting
  // reads it again.
  if (Selection.Any()) ApplySelectionToSong();
  update();
}

void TChordsView::mouseReleaseEvent(QMouseEvent* e) {
  mouseIsDown_ = false;
  const QPoint at = e->position().toPoint();
  if (e->button() == Qt::RightButton) {
    // Kept for the section letter items, which act on this bar when chosen.
    PopupBar = BarAtPoint(at);
    PopupMenu1->popup(mapToGlobal(at));
    return;
  }
  if (!movingMouse_) {
    // A press and release without a drag changes the part marker, if the point is in a number box.
    PossiblyTogglePartMarker(false, at);
  } else if (MouseDownMeasurePartMarker < 1) {
    update();
  } else {
    unsetCursor();
    // Ctrl counts as it is at the drop, so it can be pressed during the drag.
    DropNumberBox(at, e->modifiers() & Qt::ControlModifier);
  }
  unsetCursor();
  movingMouse_ = false;
  original_ = QPoint(-100, -100);
}

void TChordsView::DropNumberBox(QPoint at, bool ctrl) {
  const int32_t grabbed = MouseDownMeasurePartMarker;
  MouseDownMeasurePartMarker = -1;
  const int32_t target = BarAtPoint(at);
  if (target < 1 || grabbed < 1) return;
  // Without a selection, the bars from the grabbed one up to the end found for it are copied:
  // grabbed 5 and end 9 give bars 5 to 8. A selection takes precedence, whichever number was
  // grabbed.
  int32_t first = grabbed, last = FnEndMeasureToCopyForDrag(grabbed) - 1;
  if (Selection.Any()) {
    first = Layout.BarOfCell(Selection.FromCell);
    last = Layout.BarOfCell(Selection.ThruCell);
  }
  if (last < first) return;
  // The undo level has to exist before the chords change, and the drop is given up if it cannot be
  // opened. With Ctrl the song's own Paste does the work instead.
  if (!ctrl && !OpenCopyChordsUndoLevel()) return;
  const int32_t from = SheetFirstTickOfBar(first), thru = SheetFirstTickOfBar(last + 1) - 1;
  {
    // Lives only inside this block, so it has ended before the song's own Paste is called.
    TEngineOffLists engineOff;
    CopyChordsToClipboard(from, thru);
    CopyPartMarkersToClipboard(from, thru);
    if (!ctrl) {
      PasteChordsFromClipboard(SheetFirstTickOfBar(target), 1, kPasteInsert);
      PastePartMarkersFromClipboard(SheetFirstTickOfBar(target), 1);
    }
  }
  // With Ctrl the song's own Paste (and its dialog) does the work.
  if (ctrl && ChordsViewHooks.PasteBarsAt)
    ChordsViewHooks.PasteBarsAt(from, thru, SheetFirstTickOfBar(target), Selection.Any());
  FreeChordClipboard();
  // The insertion can move the last chord and the last marker, so both end marks are worked out
  // again.
  UpdateLastChordSlot();
  UpdateLastPartMarkerBar(kPartMarkerCount - 1);
  Song.SongModified = true;
  Layout.Configure(ChordSheetSettingsFromOptions());
  update();
  Post(MainWindowHandle, WM_USER + 10, 1);
}

bool TChordsView::PossiblyTogglePartMarker(bool useCurrentBar, QPoint at) {
  const int32_t cursorBar = CurrentlyHighlightedCell >= 1 ? Layout.BarOfCell(CurrentlyHighlightedCell)
                                                          : SheetBarOfTick(TheNow);
  const int32_t cell = useCurrentBar ? Layout.CellOfBar(cursorBar) : Layout.CellAtNumberBox(at.x(), at.y());
  if (!cell) return false;
  const int32_t bar = Layout.BarOfCell(cell);
  if (bar < 1 || bar > kPartMarkerCount) return false;
  uint8_t& m = PartMarkers[bar - 1];
  // Goes round none, a, b and back to none.
  m = static_cast<uint8_t>((m + 1) % 3);
  // Removing a marker may shorten the used range, so its end is looked for again from the higher
  // of the two places; setting one can only extend it.
  if (m == 0) UpdateLastPartMarkerBar(std::max(LastPartMarkerBar, bar - 1));
  else if (LastPartMarkerBar < bar - 1) LastPartMarkerBar = bar - 1;
  Layout.Configure(ChordSheetSettingsFromOptions());
  // With a new line per section, a marker can shift every row after it, so the whole sheet is
  // redrawn; otherwise its own cell is enough.
  if (Layout.Settings().NewLinePerSection) update();
  else RepaintCell(cell);
  if (Layout.CurrentScreen() == 1) {
    TheNow = SheetFirstTickOfBar(bar);
    if (!Playing() && Song.TimeVars) Song.TimeVars->CurrentTick.store(TheNow);
  }
  Post(BarsWindowHandle, WM_USER + 1);
  Post(TracksWindowHandle, WM_USER + 1);
  Post(MainWindowHandle, WM_USER + 10, 1);
  // A marker set by the "M" key on a bar out of view brings the bar into view.
  if (Layout.CurrentScreen() == 1 && !CellIsVisible(cell)) ScrollCellIntoView(cell);
  Song.SongModified = true;
  return true;
}

void TChordsView::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  // Nothing happens in a song without chords or during recording.
  if (LastChordSlot < 0 || (Song.Switches && Song.Switches->Recording.load())) return;
  const int32_t cell = Layout.CellAtChordArea(at.x(), at.y());
  if (!cell) return;
  int32_t tick = SheetFirstTickOfBar(Layout.BarOfCell(cell));
  // A bar after the end of both the MIDI and the audio has nothing to play, so playback starts at
  // the beginning.
  if (Song.TimeVars && tick > std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick)) tick = 0;
  TheNow = tick;
  if (ChordsViewHooks.PlayFrom) ChordsViewHooks.PlayFrom(tick);
}

void TChordsView::wheelEvent(QWheelEvent* e) {
  const int step = e->angleDelta().y() < 0 ? 1 : -1;
  // One row per wheel event, however large the turn; the scroll bar's own handler then shifts the
  // sheet.
  ScrollBar1->setValue(std::clamp(ScrollBar1->value() + step, ScrollBar1->minimum(), ScrollBar1->maximum()));
  e->accept();
}

void TChordsView::resizeEvent(QResizeEvent*) {
  Panel1->setGeometry(0, 0, width(), kToolbarPixels);
  const int sw = ScrollBar1->sizeHint().width();
  ScrollBar1->setGeometry(width() - sw, kToolbarPixels, sw, std::max(0, height() - kToolbarPixels));
  // Resizing sends many events in a row, so only the mark is set and the next paint measures once.
  geometryDirty_ = true;
  update();
}

// The first showing of the run fits the height to whole rows: the window
// gives up what the visible rows cannot share out evenly.
void TChordsView::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (shownOnce_) return;
  // Once the frame has settled on its restored size.
  QTimer::singleShot(0, this, [this] {
    QWidget* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!frame) frame = this;
    // Tested again, because several showings can each queue this step before the first one runs.
    if (shownOnce_ || !isVisible() || frame->isMinimized()) return;
    shownOnce_ = true;
    const int32_t lines = std::max<int32_t>(1, ChordSheetSettingsFromOptions().LinesPerScreen);
    // With a height of 640 and 4 lines, 640 - 29 - 2 = 609 leaves 1 over, so the window becomes 1
    // pixel lower.
    const int rest = (height() - kToolbarPixels - 2) % lines;
    if (rest <= 0) return;
    frame->resize(frame->width(), frame->height() - rest);
    geometryDirty_ = true;
  });
}

void TChordsView::closeEvent(QCloseEvent* e) {
  // Closing only minimises the sheet: the view, its message handle and Instance live on.
  e->ignore();
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMinimized();
  else showMinimized();
}

void TChordsView::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange) UpdateTransposeCaption();
  QWidget::changeEvent(e);
}

int32_t TChordsView::GetLoopFrom() const {
  // Without a selection, -1 for both ends tells LoopFromTick that there is no range. With one, the
  // ends are reckoned as in ApplySelectionToSong.
  if (!Selection.Any()) return LoopFromTick(-1, -1);
  return LoopFromTick(SheetFirstTickOfBar(Layout.BarOfCell(Selection.FromCell)),
                      SheetFirstTickOfBar(Layout.BarOfCell(Selection.ThruCell) + 1) - 1);
}

int32_t TChordsView::GetLoopThru() const {
  if (!Selection.Any()) return LoopThruTick(-1, -1);
  return LoopThruTick(SheetFirstTickOfBar(Layout.BarOfCell(Selection.FromCell)),
                      SheetFirstTickOfBar(Layout.BarOfCell(Selection.ThruCell) + 1) - 1);
}

}  // namespace vx
