/*
 * Draws a guitar fretboard that lights notes, bends and guide positions, and lets the user step
 * through a track, insert hand positions and move notes between strings. TGuitarWindow is the
 * board: it keeps per-string, per-fret state that its paint code reads, and is driven by numbered
 * messages through HandleMessage. TGuitarView surrounds it with buttons and does the track work,
 * bracketing steps with BeginStep and EndStep. TGUITARSETTINGS edits the options both use. The
 * current hand position, GuitarPosition, is shared by board and view, and a change of it goes
 * together with clearing the shown notes.
 */
#include "views/performance/ui/guitar_view.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <unordered_set>

#include "song/event_list.h"
#include "song/meter_map.h"
#include "core/flash_messages.h"
#include "core/message_pump.h"
#include "core/message_catalogue.h"
#include "core/window_handles.h"
#include "notation/engine/notation_settings.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/ui/controls_by_tag.h"
#include "core/ui/controls/value_edit_dialog.h"
#include "core/ui/dialog_buttons.h"
#include "core/ui/message_boxes.h"
#include "core/ui/select_all_on_enter.h"
#include "core/ui/vx_form.h"
#include "core/ui/modal_run.h"
#include "editing/undo_history.h"
#include "engine/vxseq32.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "song/chord_codes.h"
#include "views/performance/guitar_stepping.h"

namespace vx {

TGuitarView* TGuitarView::Instance = nullptr;
// These hooks and the members of Notation may be empty. Calling an empty std::function throws, so
// each use tests it first.
std::function<void()> TGuitarView::PositionChanged;
std::function<void(int)> TGuitarView::TrackEdited;
std::function<void(int, int)> TGuitarView::InsertStaffNote;
TGuitarView::TNotationLink TGuitarView::Notation;

namespace {

constexpr uint32_t kGuitarYPixels = 6400;
constexpr uint32_t kGuitarXPixels = 6404;
constexpr int kBoardLeft = 15, kBoardTop = 10, kPositionRow = 16;

int CurrentTrack() { return Song.TrackVars ? Song.TrackVars->CurrentTrack : 0; }
bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }

// The song's stored board size with a lower limit: a stored 0 gives 80 high and 550 wide.
// resizeEvent applies the same limits before storing.
int YPixels() { return std::max(80, SongSettings.GetInt32(kGuitarYPixels)); }
int XPixels() { return std::max(550, SongSettings.GetInt32(kGuitarXPixels)); }

}  // namespace

// ---------------------------------------------------------------------------
// The fretboard.

TGuitarWindow::TGuitarWindow(TGuitarView* view) : QWidget(view), view_(view) {
  setObjectName(QStringLiteral("GuitarWindow"));
  // -1 means that no starting fret of a bend is known for the string; the readers test for it
  // before indexing.
  originalFret_.fill(-1);
  setMouseTracking(true);
  // The position row's font: 12 pixels high, narrow and thin, when the
  // window's own font is wider than that.
  boldFont_ = font();
  if (QFontMetrics(boldFont_).maxWidth() > 5) {
    boldFont_.setPixelSize(12);
    boldFont_.setStretch(QFont::Condensed);
    boldFont_.setWeight(QFont::Thin);
  }
  GuitarPosition = -1;
  handle_ = RegisterMessageTarget([this](uint32_t m, WPARAM w, LPARAM l) { return HandleMessage(m, w, l); });
  // The layout comes before the guides, because the guide marks are computed from board_. It also
  // calls the view's PlaceButtons, which relies on its null test here: the view's GuitarWindow
  // pointer is assigned only after this constructor returns.
  ReconfigureGuitarWindows();
  AssignGuitarGuideNotes(true);
}

// The registered handler captures this, so it has to be withdrawn before the object goes.
TGuitarWindow::~TGuitarWindow() { UnregisterMessageTarget(handle_); }

// Rebuilds all that depends on the board type, size or key: the geometry, the open-string names,
// the widget's own rectangle and the button row under it. Call it after any of those settings
// change. Notes on strings that still exist are kept, but the guides are not recomputed;
// AssignGuitarGuideNotes does that.
void TGuitarWindow::ReconfigureGuitarWindows() {
  board_ = CurrentFretboard();
  geo_ = LayOutFretboard(board_, XPixels(), YPixels());
  keyRoot_ = KeyTonicRoot(SongKeySig);
  for (int s = 1; s <= 6; ++s) {
    openText_[Idx(s)] = s <= board_.Strings ? QString::fromStdString(GuitarNoteLetter(board_.NamedOpen(s), SongKeySig)).trimmed()
                                            : QString();
  }
  setGeometry(kBoardLeft, kBoardTop, geo_.Width + 10, geo_.Height + kPositionRow + 2);
  // Notes of strings the board no longer has are forgotten.
  for (int s = board_.Strings + 1; s <= 6; ++s) {
    // All six rows exist whatever the board. ShownCount adds up every row, so a note left on
    // string 5 of a four-string board would still be counted although it is not painted.
    noteOn_[Idx(s)].fill(0);
    bent_[Idx(s)].fill(0);
  }
  if (view_) view_->PlaceButtons();
  update();
}

int TGuitarWindow::ShownCount() const {
  int n = 0;
  for (const auto& row : noteOn_)
    for (uint8_t v : row) n += v;
  return n;
}

// Maps a MIDI channel to the slot used in the bend arrays. Channels from 11 up belong to single
// strings, so 13 gives string 3; every other channel gives 0, the slot for notes not tied to a
// string. On a four-string board channel 15 gives 0 too, as only 11 to 14 count.
int TGuitarWindow::BendIndex(int channel) const {
  return channel >= 11 && channel <= 10 + board_.Strings ? channel - 10 : 0;
}

// Lights a note when velocity is above 0 and puts it out at 0. PlaceGuitarNote chooses the cells
// from the board, the hand position and the channel, and may give none. Each string also remembers
// its last two frets with their times, which DrawMostRecentNoteInBlue needs to find where a bend
// began. A missing event counts as time 0.
void TGuitarWindow::DrawAGuitarNote(int channel, int note, const EvRec* event, int velocity) {
  if (note < 0 || note > 127) return;
  const std::vector<TFretCell> cells = PlaceGuitarNote(board_, CurrentPlacement(GuitarPosition), channel, note);
  for (const TFretCell& c : cells) {
    if (c.String < 1 || c.String > 6 || c.Fret < 0 || c.Fret >= kFretCells) continue;
    if (velocity > 0) {
      noteOn_[Idx(c.String)][Idx(c.Fret)] = 1;
      // The former recent note moves to candidate before it is overwritten. After fret 5 and then
      // fret 7 on one string, candidate is 5 and recent is 7; the other order would make both 7.
      candidateFret_[Idx(c.String)] = recentFret_[Idx(c.String)];
      candidateStamp_[Idx(c.String)] = recentStamp_[Idx(c.String)];
      recentFret_[Idx(c.String)] = c.Fret;
      recentStamp_[Idx(c.String)] = event ? event->TimeStamp : 0;
    } else {
      noteOn_[Idx(c.String)][Idx(c.Fret)] = 0;
      // A bent note that stops leaves its bend's starting fret plain.
      if (bent_[Idx(c.String)][Idx(c.Fret)]) {
        const int start = originalFret_[Idx(c.String)];
        if (start >= 0 && start < kFretCells) bent_[Idx(c.String)][Idx(start)] = 0;
      }
      bent_[Idx(c.String)][Idx(c.Fret)] = 0;
    }
  }
  const int idx = BendIndex(channel);
  // A note that stops ends its string's bend (all free notes' bend for a free note).
  if (velocity == 0) {
    RedrawGuitarNotesInRegularColors(idx ? channel : 0);
  } else if (pitchBend_[Idx(idx)] != 0) {
    // A bend already in force is applied again, so a note that starts during it is coloured and
    // gets its bar at once.
    RespondToMIDIPitchBend(idx ? channel : 0, pitchBend_[Idx(idx)]);
  }
  if (!cells.empty()) update();
}

// Empties notes, bend colours, bend values and bars together. The last two frets per string are
// left alone, so the bend history survives a clear.
void TGuitarWindow::ClearGuitarNotes() {
  RedrawGuitarNotesInRegularColors(0);
  for (auto& row : noteOn_) row.fill(0);
  for (auto& row : bent_) row.fill(0);
  pitchBend_.fill(0);
  bars_.fill({0, 0});
  update();
}

void TGuitarWindow::ChangeCurrentPosition(int oldPos, int newPos) {
  (void)oldPos;
  // Cleared first because lit cells were placed for the old hand position and may not be where the
  // new one would put them.
  ClearGuitarNotes();
  GuitarPosition = newPos;
  update();
}

// Stores the bend and colours the sounding notes it affects: one string for a string channel, all
// strings of the board for any other. A bend above 0 marks cells 1, painted blue, and other values
// mark 4, painted cyan. Strings without a lit note lose their bar.
void TGuitarWindow::RespondToMIDIPitchBend(int channel, int bend) {
  const int idx = BendIndex(channel);
  pitchBend_[Idx(idx)] = std::clamp(bend, -8192, 8191);
  const int first = idx ? idx : 1;
  const int last = idx ? idx : board_.Strings;
  for (int s = first; s <= last; ++s) {
    bars_[Idx(s)] = {0, 0};
    for (int f = 0; f < kFretCells; ++f) {
      if (!noteOn_[Idx(s)][Idx(f)]) continue;
      bent_[Idx(s)][Idx(f)] = bend > 0 ? 1 : 4;
      const auto span = BendBarSpan(geo_, f, bend);
      auto& bar = bars_[Idx(s)];
      // Equal ends mean an empty bar, which the first span simply replaces. Later spans widen it:
      // 100 to 140 joined with 180 to 220 gives one bar from 100 to 220.
      bar = bar.first == bar.second ? span : std::make_pair(std::min(bar.first, span.first), std::max(bar.second, span.second));
    }
  }
  update();
}

// Ends a bend without putting notes out. Channel 11 and up resets one string; a channel without a
// string resets the colours and bars of all six rows, but only the bend value in slot 0.
void TGuitarWindow::RedrawGuitarNotesInRegularColors(int channel) {
  const int idx = BendIndex(channel);
  pitchBend_[Idx(idx)] = 0;
  const int first = idx ? idx : 1;
  const int last = idx ? idx : 6;
  for (int s = first; s <= last; ++s) {
    bent_[Idx(s)].fill(0);
    bars_[Idx(s)] = {0, 0};
  }
  update();
}

// Picks the octave shift that suits the track's notes at the hand position, when the option is on.
// It can also move the hand between the two guide positions. It needs board_, keyRoot_ and
// GuitarPosition to be current, so AssignGuitarGuideNotes calls it last.
void TGuitarWindow::ChooseOctaveForTrack() {
  if (!MainOptions.GetBool(GuitarOpt::AutoOctave) || !Song.TrackVars) return;
  const int track = Song.TrackVars->CurrentTrack;
  if (track < 1 || track > kSongTrackCount) return;
  std::vector<int> notes;
  int events = 0;
  // Only note-ons with a velocity are collected, and the walk stops after 5000 events so a long
  // track does not hold up the window.
  for (EvPntr e = Song.TrackEventHeads[track]; e && events < 5000; e = e->next, ++events)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0 && e->ByteB < 128) notes.push_back(e->ByteB);
  // A track with no event or a single one gives nothing to judge by, so the shift goes back to 0.
  if (events <= 1) {
    Ini.GuitarOctave = 0;
    return;
  }
  const bool finger = MainOptions.GetBool(GuitarOpt::IndexFinger);
  const auto scoresAt = [&](int position) {
    const auto [low, high] = PositionRange(board_, position, finger);
    return OctaveScores(notes, low, high);
  };
  const bool aeolian = MainOptions.GetBool(GuitarOpt::AeolianGuides);
  const bool phrygian = MainOptions.GetBool(GuitarOpt::PhrygianGuides);
  if (aeolian && phrygian && MainOptions.GetBool(GuitarOpt::AutoSwitchPosition) &&
      MainOptions.GetByte(GuitarOpt::AutoPosition) != 0 && keyRoot_ >= 1 && keyRoot_ < kChordRootCount) {
    // Both guide positions: the hand goes to the one that holds more of the
    // notes unshifted; the octave follows it (the Aeolian one on a tie).
    const int pc = RootPitchClasses[static_cast<size_t>(keyRoot_)];
    const int aPos = AeolianPosition(pc), pPos = PhrygianPosition(pc);
    const std::array<int, 11> a = scoresAt(aPos), ph = scoresAt(pPos);
    // The hand moves only if it already stands on the losing guide position; a position chosen
    // elsewhere is left alone. With 40 notes in reach at the Aeolian position and 52 at the
    // Phrygian one, a hand on the Aeolian position moves and the octave is chosen from the
    // Phrygian scores.
    if (ph[5] > a[5] && GuitarPosition == aPos) ChangeCurrentPosition(aPos, pPos);
    else if (a[5] > ph[5] && GuitarPosition == pPos) ChangeCurrentPosition(pPos, aPos);
    Ini.GuitarOctave = static_cast<int8_t>(ChooseGuitarOctave(ph[5] > a[5] ? ph : a, Ini.GuitarOctave));
    return;
  }
  Ini.GuitarOctave = static_cast<int8_t>(ChooseGuitarOctave(scoresAt(GuitarPosition), Ini.GuitarOctave));
}

// Recomputes the key root and the guide marks, then optionally the hand position, then the octave.
// The order matters: the automatic position depends on the root, and the octave is scored at the
// position that results. Call it after the key, the board or the guide options change.
void TGuitarWindow::AssignGuitarGuideNotes(bool allowPositionChange) {
  TGuideOptions o;
  o.Aeolian = MainOptions.GetBool(GuitarOpt::AeolianGuides);
  o.Phrygian = MainOptions.GetBool(GuitarOpt::PhrygianGuides);
  o.IndexFinger = MainOptions.GetBool(GuitarOpt::IndexFinger);
  keyRoot_ = KeyTonicRoot(SongKeySig);
  guides_ = GuideNoteMarks(board_, keyRoot_, o);
  if (allowPositionChange) {
    const int pos = AutoGuidePosition(MainOptions.GetByte(GuitarOpt::AutoPosition), keyRoot_, GuitarPosition);
    // An unchanged position is skipped because ChangeCurrentPosition would wipe the notes now
    // shown.
    if (pos != GuitarPosition && pos >= -1 && pos < kFretCells) ChangeCurrentPosition(GuitarPosition, pos);
  }
  ChooseOctaveForTrack();
  update();
}

// Marks the latest note of a string as the result of a bend, and shows the fret it was bent from.
// Only string channels have an effect. It relies on the fret history kept by DrawAGuitarNote, so
// the bent note has to be drawn first.
void TGuitarWindow::DrawMostRecentNoteInBlue(int channel) {
  const int s = BendIndex(channel);
  if (s == 0) return;
  const int recent = recentFret_[Idx(s)];
  noteOn_[Idx(s)][Idx(recent)] = 1;
  bent_[Idx(s)][Idx(recent)] = 1;
  // The bend starts at the fret sounded before, unless that one was itself a bend.
  const int candidate = candidateFret_[Idx(s)];
  // In a chain of bends the second one finds its candidate already marked as bent, so the original
  // fret of the first bend is kept.
  if (candidate >= 0 && candidate < kFretCells && !bent_[Idx(s)][Idx(candidate)]) originalFret_[Idx(s)] = candidate;
  originalStamp_[Idx(s)] = candidateStamp_[Idx(s)];
  const int start = originalFret_[Idx(s)];
  // Shown too when it sounded at most a bar before (the bar before the bend's).
  const int32_t stamp = recentStamp_[Idx(s)];
  // For a note in measure 5 this takes measure 4, and in measure 1 it stays at 1. With bars of
  // 1920 ticks, a start at tick 6100 is 1800 ticks before a bend at 7900 and is still shown.
  const int32_t bar = std::max<int32_t>(1, static_cast<int32_t>(TickToMeasure(std::max(stamp, 0))) - 1);
  const int32_t barLength = MeasureToTick(bar + 1) - MeasureToTick(bar);
  // Only an upward bend of one to three frets lights its start: from 5 to 7 does, from 3 to 7 does
  // not.
  if (start >= 0 && start < recent && recent - start <= 3 && stamp - originalStamp_[Idx(s)] <= barLength)
    noteOn_[Idx(s)][Idx(start)] = 1;
  update();
}

// The board's command interface, used by other windows through the registered handle and by the
// view directly. Numbers not listed are ignored and return 0. Only the two group steps return a
// meaningful value, 1 when a group was found.
LRESULT TGuitarWindow::HandleMessage(uint32_t msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_USER + 0: ClearGuitarNotes(); return 0;
    case WM_USER + 1: {
      const int v = static_cast<int>(l);
      // Positions arrive in the form InsertPosition writes: 0 to 24 for a fret and 127 for -1. So
      // 7 sets fret 7, 127 sets -1, and 40 is ignored.
      if ((v >= 25 && v <= 126) || v < 0 || v > 127) return 0;
      const int pos = v == 127 ? -1 : v;
      if (pos == GuitarPosition) return 0;
      ChangeCurrentPosition(GuitarPosition, pos);
      return 0;
    }
    case WM_USER + 2:
      if (RunGuitarSettingsDialog(this)) {
        // A w of 1 lays out the board again before the guides, so the marks are computed for the
        // newly chosen fretboard.
        HandleMessage(WM_USER + 6, 1, 0);
        HandleMessage(WM_USER + 3, 0, 0);
      }
      return 0;
    case WM_USER + 3:
    case WM_USER + 4: ReconfigureGuitarWindows(); return 0;
    case WM_USER + 5: DrawMostRecentNoteInBlue(static_cast<int>(w)); return 0;
    case WM_USER + 6: {
      // The automatic position stays on a guide position that is shown.
      const uint8_t autoPos = MainOptions.GetByte(GuitarOpt::AutoPosition);
      MainOptions.SetByte(GuitarOpt::AutoPosition,
                          static_cast<uint8_t>(ValidAutoPosition(autoPos, MainOptions.GetBool(GuitarOpt::AeolianGuides),
                                                                 MainOptions.GetBool(GuitarOpt::PhrygianGuides))));
      // Has to precede the guide call, which reads the board_ set here.
      if (w == 1) ReconfigureGuitarWindows();
      AssignGuitarGuideNotes(true);
      return 0;
    }
    case WM_USER + 7: RespondToMIDIPitchBend(static_cast<int>(w), static_cast<int>(l)); return 0;
    case WM_USER + 8: RedrawGuitarNotesInRegularColors(static_cast<int>(w)); return 0;
    case WM_USER + 801: if (view_) view_->Advance(); return 0;
    case WM_USER + 802: if (view_) view_->Backup(); return 0;
    case WM_USER + 803: return view_ && view_->AdvanceGroup(static_cast<int>(w), 0) ? 1 : 0;
    case WM_USER + 804: return view_ && view_->BackupGroup(static_cast<int>(w), 0, l == 1) ? 1 : 0;
    default: return 0;
  }
}

// Paints one sounding note as a coloured disc with its name. A bend colour wins over the yellow of
// a note outside the scale, and green is left for plain scale notes. The name turns white on blue,
// where the usual blue text would vanish. Cells without an area are skipped.
void TGuitarWindow::PaintCell(QPainter& p, int s, int f) const {
  const TRectI& r = geo_.NoteRect[Idx(s)][Idx(f)];
  if (r.Width() <= 0 || r.Height() <= 0) return;
  const int note = board_.Open[Idx(s)] + f;
  QColor fill(0, 255, 0);
  if (bent_[Idx(s)][Idx(f)] == 1) fill = QColor(0, 0, 255);
  else if (bent_[Idx(s)][Idx(f)] == 4) fill = QColor(0, 255, 255);
  else if (IsNonScaleNote(note, keyRoot_)) fill = QColor(255, 255, 0);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  const QRect rect(r.Left, r.Top, r.Width(), r.Height());
  p.drawEllipse(rect);
  p.setPen(fill == QColor(0, 0, 255) ? Qt::white : QColor(0, 0, 255));
  p.setFont(NameFont(s, f));
  p.drawText(rect, Qt::AlignCenter, QString::fromStdString(NoteNameInNote(note, keyRoot_)));
}

// Finds the largest text size that fits a cell. The base is 12 pixels up to a board height of 80
// and grows by one for each further 80, counted from the full height: 160 gives 14. The smaller
// trials are then 11, 9 and 7, and the last is used even if it is still too wide.
QFont TGuitarWindow::NameFont(int s, int f) const {
  // Inside a shown guide position every name takes the size that fits the
  // position's last fret, so the names in the box share one size.
  int fret = f;
  if (GuitarPosition >= 0 && AnyGuideMark(guides_)) {
    const int first = GuitarPosition - (MainOptions.GetBool(GuitarOpt::IndexFinger) ? 1 : 0);
    // With the hand at fret 5 and the index finger option on, the box runs from fret 4 to fret 9,
    // so all names in it are sized for fret 9.
    const int last = std::min(kFretCells - 1, GuitarPosition + 4);
    if (f >= first && f <= last) fret = last;
  }
  const int width = geo_.NoteRect[Idx(s)][Idx(fret)].Width();
  const int y = YPixels();
  const int base = y <= 80 ? 12 : y / 80 + 12;
  QFont font(QStringLiteral("Arial"));
  font.setWeight(QFont::Medium);
  // "G#" is the widest name: the 80, 70 and 50 % sizes stand in when it does not fit.
  for (int percent : {100, 80, 70, 50}) {
    font.setPixelSize(std::max(1, base * percent / 100));
    if (QFontMetrics(font).horizontalAdvance(QStringLiteral("G#")) <= width) break;
  }
  return font;
}

// Paints the ring of a guide note that is not sounding. The root is red whatever its mark;
// otherwise mark 1 is magenta and other marks are grey. Open strings are filled black because they
// lie off the coloured board.
void TGuitarWindow::PaintGuide(QPainter& p, int s, int f, const QColor& background) const {
  const TRectI& r = geo_.NoteRect[Idx(s)][Idx(f)];
  const int mark = guides_[Idx(s)][Idx(f)];
  if (r.Width() <= 0 || r.Height() <= 0 || mark == 0) return;
  const int note = board_.Open[Idx(s)] + f;
  // A key root outside the table falls back to pitch class 0, so the table is never read out of
  // bounds.
  const int root = keyRoot_ >= 0 && keyRoot_ < kChordRootCount ? RootPitchClasses[static_cast<size_t>(keyRoot_)] : 0;
  // The second addition keeps the remainder positive: note 2 with root 4 gives -2, then 10, while
  // note 52 gives 0 and is a root.
  const bool isRoot = (((note - root) % 12) + 12) % 12 == 0;
  const QRect rect(r.Left, r.Top, r.Width(), r.Height());
  p.setBrush(f == 0 ? QColor(0, 0, 0) : background);
  p.setPen(QPen(isRoot ? QColor(255, 0, 0) : mark == 1 ? QColor(255, 0, 255) : QColor(128, 128, 128), 2));
  p.drawEllipse(rect.adjusted(1, 1, -1, -1));
  if (MainOptions.GetBool(GuitarOpt::GuideStringLine)) {
    p.setPen(Qt::white);
    // The disc has covered the string, so this piece of it is drawn again on top, and the name
    // goes over the line.
    p.drawLine(r.Left, geo_.StringY[Idx(s)], r.Right, geo_.StringY[Idx(s)]);
  }
  if (GuideNameShown(MainOptions.GetByte(GuitarOpt::NoteNames), mark, isRoot)) {
    p.setPen(Qt::white);
    p.setFont(NameFont(s, f));
    p.drawText(rect, Qt::AlignCenter, QString::fromStdString(NoteNameInNote(note, keyRoot_)));
  }
}

// Paints from back to front: board, inlays, capo, strings, frets, notes and guides, bend bars,
// then the position row. Later layers cover earlier ones, so the order is part of the result. It
// only reads state; the methods that change that state call update.
void TGuitarWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const QColor background = Color == 1 ? QColor(0, 0, 0) : QColor(128, 64, 0);
  p.fillRect(QRect(geo_.FretX[0], geo_.Top, geo_.FretX[24] - geo_.FretX[0], geo_.Height), background);
  // A banjo's short fifth string starts at fret 5: the board below it up to
  // fret 5 stays black, with a grey border above it.
  const int banjoEdge = board_.Banjo ? geo_.StringY[5] - 5 : 0;
  if (board_.Banjo) p.fillRect(QRect(QPoint(geo_.FretX[0], banjoEdge + 1), QPoint(geo_.FretX[4], geo_.Bottom)), Qt::black);
  // Inlays would hide the guide notes' colours: they go while a guide position shows.
  if (Ini.UseInlays && !AnyGuideMark(guides_))
    for (const TRectI& r : geo_.Inlays)
      if (r.Width() > 0) p.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), QColor(128, 128, 128));
  if (board_.Capo > 0 && geo_.Capo.Width() > 0)
    p.fillRect(QRect(geo_.Capo.Left, geo_.Capo.Top, geo_.Capo.Width(), geo_.Capo.Height()), QColor(192, 192, 192));
  p.setPen(Qt::white);
  for (int s = 1; s <= board_.Strings; ++s) {
    const int y = geo_.StringY[Idx(s)];
    // The short banjo string is drawn only from where the board reaches down to it.
    const int from = board_.Banjo && s == 5 ? geo_.FretX[4] : 20;
    p.drawLine(from, y, geo_.FretX[24], y);
    p.drawText(QRect(0, y - 6, 18, 12), Qt::AlignCenter, openText_[Idx(s)]);
  }
  for (int f = 0; f < kFretCells; ++f) p.drawLine(geo_.FretX[Idx(f)], geo_.Top, geo_.FretX[Idx(f)], geo_.Bottom);
  p.setPen(QColor(128, 128, 128));
  p.drawLine(20, geo_.Top, geo_.FretX[24], geo_.Top);
  p.drawLine(20, geo_.Bottom, geo_.FretX[24], geo_.Bottom);
  if (board_.Banjo) p.drawLine(20, banjoEdge, geo_.FretX[4], banjoEdge);
  for (int s = 1; s <= board_.Strings; ++s)
    for (int f = 0; f < kFretCells; ++f) {
      // A sounding note replaces the guide mark in its cell instead of being drawn over it.
      if (noteOn_[Idx(s)][Idx(f)]) PaintCell(p, s, f);
      else if (guides_[Idx(s)][Idx(f)]) PaintGuide(p, s, f, background);
    }
  for (int s = 1; s <= board_.Strings; ++s) {
    const auto [a, b] = bars_[Idx(s)];
    if (a == b) continue;
    // Slot 0 holds a bend for all strings, so a downward bend there colours every bar cyan, just
    // as the string's own value does for its bar.
    p.setPen(pitchBend_[Idx(s)] < 0 || pitchBend_[0] < 0 ? QColor(0, 255, 255) : QColor(0, 0, 255));
    p.drawLine(a, geo_.StringY[Idx(s)], b, geo_.StringY[Idx(s)]);
  }
  p.setFont(boldFont_);
  for (int pos = -1; pos < kFretCells; ++pos) {
    // Positions start at -1 and array indexes at 0, hence the shift by one; mousePressEvent uses
    // the same mapping.
    const TRectI& r = geo_.PositionCells[Idx(pos + 1)];
    const QRect rect(r.Left, r.Top, r.Width(), r.Height());
    const bool current = pos == GuitarPosition;
    p.fillRect(rect, current ? Qt::white : Qt::black);
    p.setPen(current ? Qt::black : Qt::white);
    p.drawText(rect, Qt::AlignCenter, QString::fromStdString(PositionCellText(pos, PS(735))));
  }
}

// Tells the view which cell is under the mouse. Off the cells it reports string 0, which empties
// the note panel and sets CurrentNote to 0, so that a later click inserts nothing.
void TGuitarWindow::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  for (int s = 1; s <= board_.Strings; ++s)
    for (int f = 0; f < kFretCells; ++f)
      if (geo_.NoteRegion[Idx(s)][Idx(f)].Contains(at.x(), at.y())) {
        if (view_) view_->UpdateCurrentNote(s, f);
        return;
      }
  if (view_) view_->UpdateCurrentNote(0, 0);
}

// A left click on the position row moves the hand. Elsewhere, with the song stopped, it inserts
// the note under the mouse, provided the option is on or Ctrl is held. The pitch and channel come
// from the last mouse move, through UpdateCurrentNote.
void TGuitarWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint at = e->position().toPoint();
  for (int pos = -1; pos < kFretCells; ++pos) {
    if (!geo_.PositionCells[Idx(pos + 1)].Contains(at.x(), at.y()) || pos == GuitarPosition) continue;
    // A copy, because ClearGuitarNotes empties noteOn_ and the lit notes are needed again below.
    const auto kept = noteOn_;
    ClearGuitarNotes();
    GuitarPosition = pos;
    // Shown tablature follows the hand position: the windows are told as after an edit.
    if (NotationSet.ShowTablatureSetting && MainWindowHandle != NullWindow)
      SendMessage(MainWindowHandle, WM_USER + 10, 1, static_cast<LPARAM>(handle_));
    // The kept notes are redrawn as notes without a string, on channel 0, so that they are placed
    // anew for the new hand position. During playback the board is left empty and fills from the
    // notes that follow.
    if (!Playing())
      for (int s = 1; s <= board_.Strings; ++s)
        for (int f = 0; f < kFretCells; ++f)
          if (kept[Idx(s)][Idx(f)]) DrawAGuitarNote(0, board_.Open[Idx(s)] + f, nullptr, 127);
    update();
    return;
  }
  if (!Playing() && (Ini.SendNotesToStaffRoll || (e->modifiers() & Qt::ControlModifier)) && view_ &&
      view_->CurrentNote != 0 && TGuitarView::InsertStaffNote)
    TGuitarView::InsertStaffNote(view_->CurrentNote, view_->CurrentChannel);
}

// ---------------------------------------------------------------------------
// The view.

TGuitarView::TGuitarView(QWidget* parent) : QWidget(parent) {
  Instance = this;
  setObjectName(QStringLiteral("GuitarView"));
  setWindowTitle(QObject::tr("Guitar"));
  setProperty("helpContext", 49246);
  // Moving over the view outside the fretboard empties the note panel.
  setMouseTracking(true);
  const auto button = [this](const char* name, const QString& text, int hint) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    CatalogueHint(b, hint);
    // Without this a click would take the keyboard focus away from where the user was working.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  OptionsButton = button("OptionsButton", DesignedText(733, "Settings..."), 4481);
  BackwardBtn = button("BackwardBtn", QStringLiteral("<"), 4482);
  ForwardBtn = button("ForwardBtn", QStringLiteral(">"), 4483);
  BackwardGroupBtn = button("BackwardGroupBtn", QStringLiteral("<-"), 4484);
  ForwardGroupBtn = button("ForwardGroupBtn", QStringLiteral("->"), 4485);
  InsertPosBtn = button("InsertPosBtn", DesignedText(734, "Insert Position"), 4486);
  NotePanel = new QLabel(this);
  NotePanel->setObjectName(QStringLiteral("NotePanel"));
  NotePanel->setAutoFillBackground(true);
  NotePanel->setStyleSheet(QStringLiteral("background: black; color: white;"));
  NotePanel->setAlignment(Qt::AlignCenter);
  CatalogueHint(NotePanel, 4487);
  NtMinusBtn = button("NtMinusBtn", DesignedText(5347, "Nt-"), 5345);
  NtPlusBtn = button("NtPlusBtn", DesignedText(5348, "Nt+"), 5346);
  // The automatic position stays on a guide position that is shown.
  MainOptions.SetByte(GuitarOpt::AutoPosition,
                      static_cast<uint8_t>(ValidAutoPosition(MainOptions.GetByte(GuitarOpt::AutoPosition),
                                                             MainOptions.GetBool(GuitarOpt::AeolianGuides),
                                                             MainOptions.GetBool(GuitarOpt::PhrygianGuides))));
  // Created after the stored automatic position has been corrected, because its constructor
  // already assigns guides and reads that option.
  GuitarWindow = new TGuitarWindow(this);
  QObject::connect(OptionsButton, &QPushButton::clicked, this,
                   [this] { GuitarWindow->HandleMessage(WM_USER + 2, 0, 0); });
  QObject::connect(BackwardBtn, &QPushButton::clicked, this, [this] { Backup(); });
  QObject::connect(ForwardBtn, &QPushButton::clicked, this, [this] { Advance(); });
  QObject::connect(BackwardGroupBtn, &QPushButton::clicked, this, [this] { BackupGroup(CurrentTrack(), 0, false); });
  QObject::connect(ForwardGroupBtn, &QPushButton::clicked, this, [this] { AdvanceGroup(CurrentTrack(), 0); });
  QObject::connect(InsertPosBtn, &QPushButton::clicked, this, [this] { InsertPosition(); });
  QObject::connect(NtMinusBtn, &QPushButton::clicked, this, [this] { GuitarInsertNote(CurrentTrack(), false); });
  QObject::connect(NtPlusBtn, &QPushButton::clicked, this, [this] { GuitarInsertNote(CurrentTrack(), true); });
  PlaceButtons();
  setGeometry(0, 0, 630, 225);
  // resizeEvent does nothing while this is 0, nor when the height equals it, so setting the
  // starting size does not overwrite the board size stored with the song.
  oldClientHeight_ = height();
}

TGuitarView::~TGuitarView() {
  if (Instance == this) Instance = nullptr;
}

// Lines the buttons up just below the board, whose height varies with the settings. It can be
// called before the board exists, and then returns.
void TGuitarView::PlaceButtons() {
  if (!GuitarWindow || !OptionsButton) return;
  const int y = GuitarWindow->y() + GuitarWindow->height() + 5;
  int x = kBoardLeft;
  const auto place = [&](QWidget* w, int width) {
    w->setGeometry(x, y, width, 24);
    x += width + 4;
  };
  place(OptionsButton, 80);
  place(BackwardBtn, 28);
  place(ForwardBtn, 28);
  place(BackwardGroupBtn, 32);
  place(ForwardGroupBtn, 32);
  place(InsertPosBtn, 100);
  place(NotePanel, 60);
  place(NtMinusBtn, 36);
  place(NtPlusBtn, 36);
}

void TGuitarView::closeEvent(QCloseEvent* e) {
  // The view lives as long as the main window: closing minimises it.
  e->ignore();
  setWindowState(windowState() | Qt::WindowMinimized);
  if (parentWidget()) parentWidget()->setWindowState(parentWidget()->windowState() | Qt::WindowMinimized);
}

void TGuitarView::mouseMoveEvent(QMouseEvent* e) {
  QWidget::mouseMoveEvent(e);
  UpdateCurrentNote(0, 0);
}

// Turns a new window size into a new board size, taking off the position row, the buttons and the
// margins. With the board at y 10, a view of 700 by 300 gives a board height of 300 - 10 - 16 - 24
// - 10 = 240 and a width of 619. Changes of three pixels or less in both directions are ignored,
// so small shifts do not alter the song's settings.
void TGuitarView::resizeEvent(QResizeEvent*) {
  if (oldClientHeight_ == 0 || height() == oldClientHeight_ || !GuitarWindow) return;
  const int h = std::max(80, height() - GuitarWindow->y() - kPositionRow - 24 - 10);
  const int w = std::max(550, width() - 81);
  if (std::abs(h - YPixels()) <= 3 && std::abs(w - XPixels()) <= 3) return;
  SongSettings.SetInt32(kGuitarYPixels, h);
  SongSettings.SetInt32(kGuitarXPixels, w);
  GuitarWindow->ReconfigureGuitarWindows();
}

// Records the pitch and channel of a cell and shows the note's name. String 3 at fret 2 gives its
// open note plus 2 on channel 13, the numbering BendIndex reads back. CurrentNote 0 stands for no
// note.
void TGuitarView::UpdateCurrentNote(int string, int fret) {
  QString text;
  if (string >= 1 && string <= 6 && GuitarWindow) {
    CurrentNote = GuitarWindow->Board().Open[static_cast<size_t>(string)] + fret;
    CurrentChannel = 10 + string;
    text = QString::fromStdString(NoteNameWithOctave(static_cast<uint8_t>(std::clamp(CurrentNote, 0, 127)))).left(7);
  } else {
    CurrentNote = 0;
    text.clear();
  }
  // The mouse reports many moves within one cell, so the label is touched only when the text
  // differs.
  if (NotePanel->text() != text) NotePanel->setText(text);
}

// Entry check for every step: no stepping during playback, on a track number out of range or on an
// empty track. On success the sounding notes are ended and the output buffer has drained, so the
// step starts from silence. When it returns false the caller must not call EndStep.
bool TGuitarView::BeginStep(int track) const {
  if (Playing() || track < 1 || track > kSongTrackCount || !Song.TrackEventHeads[track]) return false;
  SendNoteOffs(true);
  WaitForBufferToEmpty();
  return true;
}

void TGuitarView::EndStep(int track) {
  // Held across the callback, which can move the track's cursor to another event at the same tick.
  // Without putting it back, the next step could repeat or skip events of a chord.
  EvPntr cursor = Song.TrackEventCursors[track];
  if (Song.TimeVars && cursor) Song.TimeVars->CurrentTick.store(cursor->TimeStamp);
  // The position displays chase every track to the tick; the step cursor
  // stays on the stepped event, which may follow others at that tick.
  if (PositionChanged) PositionChanged();
  Song.TrackEventCursors[track] = cursor;
}

namespace {

// Called by the stepping routines for the events they reach. In StepToStaff mode notes go to the
// notation window and make no sound; otherwise channel messages, status 0x80 to 0xEF, are sent
// out. A null event is ignored.
void SoundStep(EvPntr e, int track) {
  if (GuitarStepState.StepToStaff) {
    // Only notes are lit: the notation window keeps its red notes by pitch.
    if (e && IsPlayableNote(e) && TGuitarView::Notation.HandToStaff) TGuitarView::Notation.HandToStaff(track, e);
    return;
  }
  if (e && e->EventType >= 0x80 && e->EventType < 0xF0) ForegroundSendMidiEvent(e, true, track, 2);
}

}  // namespace

// Steps one event forward on the current track. If the stepping routine reports a bend, its
// channel is posted to the board and handled from the queue, not inside this step; 0 means there
// was none.
void TGuitarView::Advance() {
  const int track = CurrentTrack();
  if (!BeginStep(track)) return;
  int bendChannel = 0;
  GuitarAdvance(track, &SoundStep, bendChannel);
  if (bendChannel) PostMessage(GuitarWindow->Handle(), WM_USER + 5, static_cast<WPARAM>(bendChannel), 0);
  EndStep(track);
}

void TGuitarView::Backup() {
  const int track = CurrentTrack();
  if (!BeginStep(track)) return;
  GuitarBackup(track, &SoundStep);
  EndStep(track);
}

bool TGuitarView::AdvanceGroup(int track, int distance) {
  if (!BeginStep(track)) return false;
  const bool found = NewAdvanceGroup(track, GroupThresholds(distance), &SoundStep);
  EndStep(track);
  return found;
}

// Steps back to the previous group. With silent set, EndStep is left out: the cursor moves, but
// the current tick and the position displays stay. GuitarInsertNote uses this to go back before
// stepping forward again.
bool TGuitarView::BackupGroup(int track, int distance, bool silent) {
  if (!BeginStep(track)) return false;
  const bool found = NewBackupGroup(track, GroupThresholds(distance), silent, &SoundStep);
  if (!silent) EndStep(track);
  return found;
}

// Writes the hand position into the track at the current tick as control change 84 on channel 1,
// with 127 standing for -1. Refused during playback.
void TGuitarView::InsertPosition() {
  const int track = CurrentTrack();
  if (Playing() || track < 1 || track > kSongTrackCount || !Song.TimeVars) return;
  const bool wasEmpty = Song.TrackEventHeads[track] == nullptr;
  const uint8_t value = GuitarPosition < 0 ? 127 : static_cast<uint8_t>(GuitarPosition);
  // Channel 1 carries hand positions. The engine waits while the list changes.
  EvPntr added = nullptr;
  {
    TEngineSuspension suspended(*Song.Switches);
    added = InsertEvent(track, 0xB0, 84, value, Song.TimeVars->CurrentTick.load(), 0, false);
  }
  if (!added) return;
  // The first event on an empty track may extend the range of used tracks; the value is only ever
  // raised here.
  if (wasEmpty && Song.TrackVars && track > Song.TrackVars->LastUsedTrack) Song.TrackVars->LastUsedTrack = static_cast<uint8_t>(track);
  if (TrackEdited) TrackEdited(track);
}

namespace {

// The first notation window's red notes that are still events of the track
// (an edit elsewhere may have freed one since it was lit).
std::vector<EvPntr> HighlightedNotesOf(int track) {
  std::vector<EvPntr> lit;
  if (!TGuitarView::Notation.Highlighted) return lit;
  const std::vector<EvPntr> shown = TGuitarView::Notation.Highlighted(track);
  if (shown.empty()) return lit;
  // Membership is tested by address, so a pointer to a freed event is never followed. The result
  // is limited to 128 notes.
  std::unordered_set<const EvRec*> inTrack;
  // The walk ends at the tail event without following its next pointer.
  for (EvPntr e = Song.TrackEventHeads[track]; e; e = e == Song.TrackEventTails[track] ? nullptr : e->next) inTrack.insert(e);
  for (EvPntr e : shown)
    if (inTrack.count(e) && lit.size() < 128) lit.push_back(e);
  return lit;
}

}  // namespace

// Moves the highlighted note to a neighbouring string by writing it again on that string's channel
// and removing the old event. It first makes sure the notation window is open, since the
// highlighted notes there are its input. Nothing in the track changes until a target string is
// found and the undo level has been stored; afterwards the new note is stepped to, so it lights up
// again.
void TGuitarView::GuitarInsertNote(int track, bool ahead) {
  if (track < 1 || track > kSongTrackCount || !Song.TrackVars || !Song.TimeVars) return;
  if (!Notation.IsOpen || !Notation.IsOpen()) {
    const uint8_t type = Song.TrackVars->TrackType[track];
    if ((type == 2 || type == 3) && Song.TrackEventHeads[track]) {
      ShowFlashMessage(10000, PS(5344));
      return;
    }
    if (!Notation.Open || !Notation.Open()) return;
  }
  // Stopped first because BeginStep refuses to step during playback.
  if (Playing() && Notation.StopPlaying) Notation.StopPlaying();
  std::vector<EvPntr> lit = HighlightedNotesOf(track);
  if (lit.empty()) {
    // Nothing lit: one chord step forward lights the next chord in the notation.
    ChaseAllTracks(std::max(0, Song.TimeVars->CurrentTick.load() - 1));
    // For this one step SoundStep passes the notes to the notation window. The flag is shared, so
    // it is reset at once, or later steps would stay silent.
    GuitarStepState.StepToStaff = true;
    AdvanceGroup(track, 0);
    GuitarStepState.StepToStaff = false;
    // Lets pending messages run, so the notation window can take up the new highlights before they
    // are read.
    WaitDispatchingMessages(100);
    lit = HighlightedNotesOf(track);
  }
  EvPntr chosen = nullptr;
  // Takes the highest pitch, and of equal pitches the last one: 60, 64 and 67 give 67.
  for (EvPntr e : lit)
    if (IsPlayableNote(e) && (!chosen || e->ByteB >= chosen->ByteB)) chosen = e;
  if (!chosen) {
    ErrorStringMessageBox(PS(5341));
    return;
  }
  // The low four bits of the status count channels from 0, so status 0x9C is passed as channel 13,
  // which stands for string 3.
  const TStringChoice to = ChooseNoteString(CurrentFretboard(), GuitarPosition, (chosen->EventType & 0x0F) + 1,
                                            chosen->ByteB, lit.size() == 1, ahead);
  if (to.String == 0) {
    ErrorStringMessageBox(PS(to.Message));
    return;
  }
  SendNoteOffs(true);
  WaitForBufferToEmpty();
  UndoVars.GenericUndoText = "Nt";
  // Stored before the first change to the track; if that fails, the track is left as it was.
  if (!AddUndoLevel(kUndoGeneric, false, track)) return;
  // A copy of the event itself, because chosen is among the notes unlinked below while its values
  // are still needed afterwards.
  const EvRec note = *chosen;
  // For string 3 this gives 0x90 + 12 = 0x9C, a note-on on channel 13.
  const auto status = static_cast<uint8_t>(0x90 + 10 + to.String - 1);
  EvPntr added = nullptr;
  {
    // The engine never follows a node that is being replaced.
    TEngineSuspension suspended(*Song.Switches);
    added = InsertEvent(track, status, note.ByteB, note.ByteC, note.TimeStamp, note.Dur, false);
    // The old notes go only once the new one is in the track, so a failed insertion loses nothing.
    if (added)
      for (EvPntr e : lit) UnlinkEvent(track, e);
  }
  if (!added) return;
  ChaseAllTracks(note.TimeStamp);
  Song.TimeVars->CurrentTick.store(note.TimeStamp);
  Song.SongModified = true;
  // The windows forget the removed notes before the new one is lit.
  if (TrackEdited) TrackEdited(track);
  GuitarWindow->ClearGuitarNotes();
  // Going back one group silently and then forward again passes over the new note, which sounds it
  // and shows it at its new place.
  BackupGroup(track, 0, true);
  WaitDispatchingMessages(5);
  AdvanceGroup(track, 0);
}

// ---------------------------------------------------------------------------
// The settings dialog.

namespace {
// A guitar settings control's hint, wrapped as hints are.
QString GuitarHint(int id) { return QString::fromStdString(PSHint(id)); }
}  // namespace

// Builds the dialog and fills each control from the stored options. The controls are only read
// back in Accept, so Cancel drops what was typed or ticked. Captions and hints come from the
// message catalogue by number.
TGUITARSETTINGS::TGUITARSETTINGS(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TGUITARSETTINGS"));
  setProperty("helpContext", 49246);
  setWindowTitle(QString::fromStdString(PS(1690)));
  auto* grid = new QGridLayout(this);
  const auto check = [this](const char* name, const QString& text, bool on) {
    auto* c = new QCheckBox(text, this);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    return c;
  };
  const auto edit = [this](const char* name, const QString& text) {
    auto* e = new QLineEdit(text, this);
    e->setObjectName(QString::fromLatin1(name));
    // Entering a box selects its whole text, so typing replaces it.
    SelectAllOnEnter(e);
    return e;
  };
  auto* display = new QGroupBox(LanguageCaption(171, "Note Display Options"), this);
  display->setObjectName(QStringLiteral("NoteDisplayOptions"));
  display->setToolTip(GuitarHint(4488));
  auto* dg = new QGridLayout(display);
  CurrentTrackCheck = check("CurrentTrackCheck", LanguageCaption(172, "&Current Track"), Ini.DisplayCurrentTrack != 0);
  MIDIThru = check("MIDIThru", LanguageCaption(173, "MIDI &Thru"), Ini.DisplayThru != 0);
  MultiChannelMode = check("MultiChannelMode", LanguageCaption(174, "&Multi-Channel Mode"), vx::MultiChannelMode != 0);
  MemoID105 = edit("MemoID105", QString::number(Ini.BaseChannel));
  dg->addWidget(CurrentTrackCheck, 0, 0);
  dg->addWidget(MIDIThru, 1, 0);
  dg->addWidget(MultiChannelMode, 2, 0);
  auto* baseLabel = new QLabel(LanguageCaption(175, "&Base Channel:"), this);
  baseLabel->setObjectName(QStringLiteral("BaseChannelStat"));
  baseLabel->setBuddy(MemoID105);
  for (QWidget* w : {static_cast<QWidget*>(CurrentTrackCheck), static_cast<QWidget*>(MIDIThru)}) w->setToolTip(GuitarHint(4488));
  MultiChannelMode->setToolTip(GuitarHint(4489));
  for (QWidget* w : {static_cast<QWidget*>(baseLabel), static_cast<QWidget*>(MemoID105)}) w->setToolTip(GuitarHint(4490));
  dg->addWidget(baseLabel, 3, 0);
  dg->addWidget(MemoID105, 3, 1);
  grid->addWidget(display, 0, 0);
  auto* colour = new QGroupBox(LanguageCaption(176, "Fretboard Color"), this);
  colour->setObjectName(QStringLiteral("FretboardColor"));
  auto* cg = new QGridLayout(colour);
  Brown = new QRadioButton(LanguageCaption(177, "Brow&n"), colour);
  Brown->setObjectName(QStringLiteral("Brown"));
  Black = new QRadioButton(LanguageCaption(178, "Blac&k"), colour);
  Black->setObjectName(QStringLiteral("Black"));
  (Color == 1 ? Black : Brown)->setChecked(true);
  for (QWidget* w : {static_cast<QWidget*>(colour), static_cast<QWidget*>(Brown), static_cast<QWidget*>(Black)})
    w->setToolTip(GuitarHint(4491));
  cg->addWidget(Brown, 0, 0);
  cg->addWidget(Black, 1, 0);
  grid->addWidget(colour, 0, 1);
  UseInlaysCheck = check("UseInlaysCheck", LanguageCaption(179, "Use &Inlays"), Ini.UseInlays != 0);
  SendNotestoNotationWindow =
      check("SendNotestoNotationWindow", LanguageCaption(180, "&Send Notes to Notation Window"), Ini.SendNotesToStaffRoll != 0);
  MemoID101 = edit("MemoID101", QString::number(Ini.GuitarOctave));
  UseInlaysCheck->setToolTip(GuitarHint(4492));
  SendNotestoNotationWindow->setToolTip(GuitarHint(4506));
  auto* octaveLabel = new QLabel(LanguageCaption(181, "&Octave:"), this);
  octaveLabel->setObjectName(QStringLiteral("Octave"));
  octaveLabel->setBuddy(MemoID101);
  for (QWidget* w : {static_cast<QWidget*>(octaveLabel), static_cast<QWidget*>(MemoID101)}) w->setToolTip(GuitarHint(4493));
  grid->addWidget(UseInlaysCheck, 1, 0);
  grid->addWidget(SendNotestoNotationWindow, 2, 0);
  grid->addWidget(octaveLabel, 3, 0);
  grid->addWidget(MemoID101, 3, 1);
  auto* tuning = new QGroupBox(LanguageCaption(182, "String Tuning"), this);
  tuning->setObjectName(QStringLiteral("StringTuning"));
  tuning->setToolTip(GuitarHint(4497));
  auto* tg = new QGridLayout(tuning);
  for (int s = 0; s < 6; ++s) {
    // The boxes count strings from 0 and GuitarTuning from 1, hence the shift. The object names
    // run from MemoID106 to MemoID111.
    Tuning[static_cast<size_t>(s)] = edit(("MemoID" + std::to_string(106 + s)).c_str(),
                                          QString::fromStdString(NoteNameWithOctave(GuitarTuning[static_cast<size_t>(s + 1)])).trimmed());
    auto* stringLabel = new QLabel(QString::number(s + 1) + QLatin1Char(':'), tuning);
    stringLabel->setToolTip(GuitarHint(4497));
    Tuning[static_cast<size_t>(s)]->setToolTip(GuitarHint(4498));
    tg->addWidget(stringLabel, s, 0);
    tg->addWidget(Tuning[static_cast<size_t>(s)], s, 1);
  }
  grid->addWidget(tuning, 0, 2, 4, 1);
  AeolianCheckBox = check("AeolianCheckBox", LanguageCaption(2163, "Show Notes at &Aeolian Position"),
                          MainOptions.GetBool(GuitarOpt::AeolianGuides));
  PhrygianCheckbox = check("PhrygianCheckbox", LanguageCaption(2164, "Show Notes at &Phrygian Position"),
                           MainOptions.GetBool(GuitarOpt::PhrygianGuides));
  NoteNamesCombo = new QComboBox(this);
  NoteNamesCombo->setObjectName(QStringLiteral("NoteNamesCombo"));
  for (int id : {1818, 1819, 1820, 1821}) NoteNamesCombo->addItem(QString::fromStdString(PS(id)));
  // Limits a stored value to the last entry, so an option beyond the list still selects something.
  NoteNamesCombo->setCurrentIndex(std::min<int>(3, MainOptions.GetByte(GuitarOpt::NoteNames)));
  AutoSetPositionCombo = new QComboBox(this);
  AutoSetPositionCombo->setObjectName(QStringLiteral("AutoSetPositionCombo"));
  for (int id : {1818, 1822, 1823}) AutoSetPositionCombo->addItem(QString::fromStdString(PS(id)));
  AutoSetPositionCombo->setCurrentIndex(std::min<int>(2, MainOptions.GetByte(GuitarOpt::AutoPosition)));
  AutoSetOctaveCheckbox =
      check("AutoSetOctaveCheckbox", LanguageCaption(2167, "Auto-Set Octa&ve"), MainOptions.GetBool(GuitarOpt::AutoOctave));
  UseIndexFingerCheckBox = check("UseIndexFingerCheckBox", LanguageCaption(2168, "Use &Index Finger Position"),
                                 MainOptions.GetBool(GuitarOpt::IndexFinger));
  ShowOutOfRangeNotesCheckBox = check("ShowOutOfRangeNotesCheckBox", LanguageCaption(2169, "Sho&w Out-of-Range Notes"),
                                      MainOptions.GetBool(GuitarOpt::ShowOutOfRange));
  AeolianCheckBox->setToolTip(GuitarHint(4499));
  PhrygianCheckbox->setToolTip(GuitarHint(4500));
  NoteNamesCombo->setToolTip(GuitarHint(4501));
  AutoSetPositionCombo->setToolTip(GuitarHint(4502));
  AutoSetOctaveCheckbox->setToolTip(GuitarHint(4503));
  UseIndexFingerCheckBox->setToolTip(GuitarHint(4504));
  ShowOutOfRangeNotesCheckBox->setToolTip(GuitarHint(4505));
  auto* noteNamesLabel = new QLabel(LanguageCaption(2165, "Note Names:"), this);
  noteNamesLabel->setObjectName(QStringLiteral("NoteNamesLabel"));
  noteNamesLabel->setToolTip(GuitarHint(4501));
  auto* autoPositionLabel = new QLabel(LanguageCaption(2166, "Auto Set Position:"), this);
  autoPositionLabel->setObjectName(QStringLiteral("AutoSetPositionLabel"));
  autoPositionLabel->setToolTip(GuitarHint(4502));
  grid->addWidget(AeolianCheckBox, 4, 0);
  grid->addWidget(PhrygianCheckbox, 5, 0);
  grid->addWidget(noteNamesLabel, 6, 0);
  grid->addWidget(NoteNamesCombo, 6, 1);
  grid->addWidget(autoPositionLabel, 7, 0);
  grid->addWidget(AutoSetPositionCombo, 7, 1);
  grid->addWidget(AutoSetOctaveCheckbox, 8, 0);
  grid->addWidget(UseIndexFingerCheckBox, 9, 0);
  grid->addWidget(ShowOutOfRangeNotesCheckBox, 10, 0);
  FretboardCombo = new QComboBox(this);
  FretboardCombo->setObjectName(QStringLiteral("FretboardCombo"));
  for (const TFretboardEntry& f : Fretboards) FretboardCombo->addItem(QString::fromStdString(PS(f.MessageId)));
  FretboardCombo->setCurrentIndex(FretboardIndex(MainOptions.GetByte(MainOpt::GuitarTuningType)));
  CustomLabel = new QLabel(LanguageCaption(4078, "Custom # of Strings"), this);
  CustomEdit = edit("CustomEdit", QString::number(FretboardStrings(kCustomFretboard, MainOptions.GetByte(GuitarOpt::CustomStrings))));
  Button1 = new QPushButton(LanguageCaption(3956, "Copy to Custom"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  auto* fretboardLabel = new QLabel(LanguageCaption(3955, "Fretboard:"), this);
  fretboardLabel->setObjectName(QStringLiteral("Label7"));
  for (QWidget* w : {static_cast<QWidget*>(fretboardLabel), static_cast<QWidget*>(FretboardCombo)})
    w->setToolTip(GuitarHint(4494));
  for (QWidget* w : {static_cast<QWidget*>(CustomLabel), static_cast<QWidget*>(CustomEdit)}) w->setToolTip(GuitarHint(4495));
  Button1->setToolTip(GuitarHint(4496));
  grid->addWidget(fretboardLabel, 4, 1);
  grid->addWidget(FretboardCombo, 4, 2);
  grid->addWidget(CustomLabel, 5, 1);
  grid->addWidget(CustomEdit, 5, 2);
  grid->addWidget(Button1, 6, 2);
  OK = new QPushButton(QObject::tr("OK"), this);
  OK->setObjectName(QStringLiteral("OK"));
  OK->setDefault(true);
  Cancel = new QPushButton(QObject::tr("Cancel"), this);
  Cancel->setObjectName(QStringLiteral("Cancel"));
  Help = new QPushButton(QObject::tr("Help"), this);
  Help->setObjectName(QStringLiteral("Help"));
  SetTag(OK, 1);
  SetTag(Cancel, 2);
  SetTag(Help, 3);
  grid->addWidget(OK, 11, 0);
  grid->addWidget(Cancel, 11, 1);
  grid->addWidget(Help, 11, 2);
  TranslateOKCancelHelp(this);
  const bool custom = FretboardCombo->currentIndex() == kCustomFretboard;
  CustomLabel->setVisible(custom);
  CustomEdit->setVisible(custom);
  oldInlays_ = Ini.UseInlays != 0;
  // Connected after the combo box has been filled and set. An earlier connection would run
  // FretboardComboChange during construction and replace the tuning just shown.
  QObject::connect(FretboardCombo, &QComboBox::currentIndexChanged, this, [this] { FretboardComboChange(); });
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { CopyToCustom(); });
  QObject::connect(OK, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(Help, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });
}

// Shows the tuning of the chosen board, the stored one for the custom board and the table's for
// the others. Only the boxes change here; Accept stores the choice. The string count can be edited
// for the custom board alone.
void TGUITARSETTINGS::FretboardComboChange() {
  const int index = FretboardIndex(FretboardCombo->currentIndex());
  const bool custom = index == kCustomFretboard;
  CustomLabel->setVisible(custom);
  CustomEdit->setVisible(custom);
  for (int s = 0; s < 6; ++s) {
    const int note = custom ? MainOptions.GetByte(MainOpt::GuitarOpenStrings + static_cast<uint32_t>(s))
                            : Fretboards[static_cast<size_t>(index)].Tuning[static_cast<size_t>(s)];
    Tuning[static_cast<size_t>(s)]->setText(
        QString::fromStdString(NoteNameWithOctave(static_cast<uint8_t>(std::min(note, 127)))).trimmed());
  }
}

// Stores the notes in the boxes as the custom tuning, which FretboardComboChange and Accept read
// for the custom board. This happens at once and does not wait for OK. The banjo board asks for
// confirmation first.
void TGUITARSETTINGS::CopyToCustom() {
  if (FretboardCombo->currentIndex() == kBanjoFretboard && !YesNoMessageBox(PS(3721))) return;
  for (int s = 0; s < 6; ++s) {
    const int n = NoteNameToNumber(Tuning[static_cast<size_t>(s)]->text().toStdString());
    if (n < 0) break;
    GuitarTuning[static_cast<size_t>(s + 1)] = static_cast<uint8_t>(n);
    MainOptions.SetByte(MainOpt::GuitarOpenStrings + static_cast<uint32_t>(s), static_cast<uint8_t>(n));
  }
  ShowMessageBox(this, PS(3722), "", 0);
}

// Checks the input and stores all settings; false keeps the dialog open through done. The octave
// has to be -3 to 3 and the base channel 1 to 11.
bool TGUITARSETTINGS::Accept() {
  // A bad number: the range message of the dialogs' number check, and the field focused.
  const auto readInt = [this](QLineEdit* e, int lo, int hi, int& out) { return ReadValueEdit(this, e, lo, hi, out); };
  int octave = 0, base = 11;
  if (!readInt(MemoID101, -3, 3, octave)) return false;
  Ini.GuitarOctave = static_cast<int8_t>(octave);
  if (!readInt(MemoID105, 1, 11, base)) return false;
  Ini.BaseChannel = static_cast<uint8_t>(base);
  for (int s = 0; s < 6; ++s) {
    const int n = NoteNameToNumber(Tuning[static_cast<size_t>(s)]->text().toStdString());
    // An empty box is allowed and is read as note 0; only text that is not a note name is refused.
    if (n < 0 && !Tuning[static_cast<size_t>(s)]->text().trimmed().isEmpty()) {
      ShowMessageBox(this, PS(35), PS(30), MB_OK);
      Tuning[static_cast<size_t>(s)]->setFocus();
      Tuning[static_cast<size_t>(s)]->selectAll();
      return false;
    }
    GuitarTuning[static_cast<size_t>(s + 1)] = static_cast<uint8_t>(std::max(n, 0));
  }
  Ini.DisplayCurrentTrack = CurrentTrackCheck->isChecked();
  Ini.DisplayThru = MIDIThru->isChecked();
  Ini.UseInlays = UseInlaysCheck->isChecked();
  vx::MultiChannelMode = MultiChannelMode->isChecked();
  Ini.SendNotesToStaffRoll = SendNotestoNotationWindow->isChecked();
  // The dialog's owner is the board when it was opened by message. Its notes were placed under the
  // old options, so they are cleared before these change.
  if (auto* board = dynamic_cast<TGuitarWindow*>(parentWidget())) board->ClearGuitarNotes();
  MainOptions.SetBool(GuitarOpt::AeolianGuides, AeolianCheckBox->isChecked());
  MainOptions.SetBool(GuitarOpt::PhrygianGuides, PhrygianCheckbox->isChecked());
  MainOptions.SetByte(GuitarOpt::NoteNames, static_cast<uint8_t>(NoteNamesCombo->currentIndex()));
  MainOptions.SetByte(GuitarOpt::AutoPosition, static_cast<uint8_t>(AutoSetPositionCombo->currentIndex()));
  MainOptions.SetBool(GuitarOpt::AutoOctave, AutoSetOctaveCheckbox->isChecked());
  MainOptions.SetBool(GuitarOpt::IndexFinger, UseIndexFingerCheckBox->isChecked());
  MainOptions.SetBool(GuitarOpt::ShowOutOfRange, ShowOutOfRangeNotesCheckBox->isChecked());
  Color = Black->isChecked() ? 1 : 0;
  const int index = FretboardIndex(FretboardCombo->currentIndex());
  MainOptions.SetByte(MainOpt::GuitarTuningType, static_cast<uint8_t>(index));
  // The tuning now comes from the chosen board, not from the boxes: the table for a preset, the
  // stored strings for the custom one. Notes typed into the boxes therefore reach the custom board
  // only through CopyToCustom.
  for (int s = 0; s < 6; ++s)
    GuitarTuning[static_cast<size_t>(s + 1)] =
        index == kCustomFretboard ? MainOptions.GetByte(MainOpt::GuitarOpenStrings + static_cast<uint32_t>(s))
                                  : Fretboards[static_cast<size_t>(index)].Tuning[static_cast<size_t>(s)];
  if (CustomEdit->isVisible() || index == kCustomFretboard) {
    int strings = 6;
    if (!readInt(CustomEdit, 4, 6, strings)) return false;
    MainOptions.SetByte(GuitarOpt::CustomStrings, static_cast<uint8_t>(strings));
  }
  WriteIniSettings();
  WriteConfigFile();
  return true;
}

// OK, Cancel and closing the window all end here, but only OK runs Accept. Returning without
// calling the base class keeps the dialog on screen.
void TGUITARSETTINGS::done(int r) {
  if (r == QDialog::Accepted && !Accept()) return;
  QDialog::done(r);
}

// True only when the settings were accepted and stored, which is the sign for the board to rebuild
// its layout and guides.
bool RunGuitarSettingsDialog(QWidget* owner) {
  TGUITARSETTINGS dlg(owner);
  return RunModal(&dlg) == QDialog::Accepted;
}

}  // namespace vx
