/*
 * Lays out, paints and plays a large on-screen keyboard for one chosen track. Size, position and
 * range live in MainOptions; InitBigPiano turns them into the Keys rectangles, which painting, hit
 * testing and note lighting then share. Incoming notes only change BigPianoNoteOn and request a
 * repaint, and paintEvent draws the keyboard from that array. A mouse press goes from a point to a
 * key, is sent out on the displayed track and is remembered until its release is sent. Range
 * options must be stored before the layout is computed, and a held mouse note must end before its
 * track or channel changes.
 */
#include "views/performance/ui/big_piano_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "core/message_catalogue.h"
#include "core/note_names.h"
#include "core/song_texts.h"
#include "core/bar_window_track.h"
#include "engine/vxseq32.h"
#include "settings/main_options.h"
#include "settings/song_settings.h"
#include "song/chord_codes.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "views/performance/ui/big_piano_options_dialog.h"
#include "views/performance/ui/live_window.h"

namespace vx {

TBigPianoWindow* TBigPianoWindow::Instance = nullptr;
// These four hooks start empty, and each use below tests its hook first, so the window also works
// when none has been set.
std::function<void(bool, bool, int)> TBigPianoWindow::GuitarStep;
std::function<void(int, int)> TBigPianoWindow::InsertStaffNote;
std::function<void(int)> TBigPianoWindow::MouseNotePlayed;
std::function<bool()> TBigPianoWindow::DebugMode;

namespace {

// The keys start kToolbarH below the window's top edge, and kMargin is left free on both the left
// and the right.
constexpr int kToolbarH = 50;
constexpr int kMargin = 40;
constexpr int kHelpContext = 50023;
int g_bigPianoTrack = 1;

// The lowest byte is red, so 0x0000FF gives pure red and 0xFF0000 pure blue.
QColor Bgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// TKeyRect excludes its right and bottom edges, while a QRect built from two points includes both,
// hence the -1. Left 40 and Right 60 cover pixels 40 to 59, a width of 20.
QRect ToQ(const TKeyRect& r) { return QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)); }

// Also false while the song has no TrackVars or the number is out of range, so callers need not
// check either first.
bool IsMidiTrack(int t) { return Song.TrackVars && t >= 1 && t <= kSongTrackCount && Song.TrackVars->TrackType[t] <= 1; }

// The current track when it is a MIDI track, else the first MIDI track, else the current track.
int DefaultTrack() {
  // The clamp keeps the result usable as a combo index plus one even when the song's current track
  // lies outside the list.
  const int current = Song.TrackVars ? std::clamp<int>(Song.TrackVars->CurrentTrack, 1, kSongTrackCount) : 1;
  if (IsMidiTrack(current)) return current;
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (IsMidiTrack(t)) return t;
  return current;
}

QString TrackItem(int t) {
  const std::string name = TrackNames[t].empty() ? PS(2296) : TrackNames[t];
  return QString::number(t) + " - " + QString::fromStdString(name);
}

// With NoFocus, clicking a button in the row does not move the keyboard focus to it.
QPushButton* RowButton(QWidget* parent, const char* name, const QString& text, int hint) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setFocusPolicy(Qt::NoFocus);
  CatalogueHint(b, hint, false);
  return b;
}

QLabel* RowStatic(QWidget* parent, const char* name, const QString& text, const QColor& colour) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  // Without the automatic fill the label would not paint the black Window colour set just below.
  l->setAutoFillBackground(true);
  QPalette p = l->palette();
  p.setColor(QPalette::Window, Qt::black);
  p.setColor(QPalette::WindowText, colour);
  l->setPalette(p);
  return l;
}

// The automatic range from the notes of the main window's current track.
void AutoRangeFromCurrentTrack() {
  if (!MainOptions.GetBool(BigPianoOpt::AutoSetRange) || !Song.TrackVars) return;
  const int t = Song.TrackVars->CurrentTrack;
  if (t < 1 || t > kTrackSlotCount) return;
  // The limits start reversed so that the first note sets both. Notes 48, 60 and 72 give low 48
  // and high 72; a track without notes passes 127 and 0 on.
  int low = 127, high = 0;
  // Masking with 0xF0 drops the channel, so note-ons of all 16 channels count. A note-on with
  // velocity 0 is a note-off in MIDI and is left out.
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e->next)
    if ((e->EventType & 0xF0) == 0x90 && e->ByteC > 0) {
      low = std::min<int>(low, e->ByteB);
      high = std::max<int>(high, e->ByteB);
    }
  int lowest = 0, octaves = 0;
  // When no range can be made, the previously stored automatic range stays as it was.
  if (!AutoRangeOfNotes(low, high, lowest, octaves)) return;
  MainOptions.SetByte(BigPianoOpt::AutoLowestNote, static_cast<uint8_t>(lowest));
  MainOptions.SetByte(BigPianoOpt::AutoOctaves, static_cast<uint8_t>(octaves));
}

int ScreenWidth() {
  QWidget* main = MainFormWidget();
  QScreen* s = main && main->screen() ? main->screen() : QGuiApplication::primaryScreen();
  // 1024 stands in when there is no screen to ask.
  return s ? s->geometry().width() : 1024;
}

}  // namespace

void SetBigPianoSizeDefaults() {
  int32_t w = 0, h = 0;
  BigPianoPresetSize(ScreenWidth(), 100, w, h);
  // Only the options change here; an open window keeps its size until something resizes it.
  MainOptions.SetInt32(BigPianoOpt::BigPianoWidth, w);
  MainOptions.SetInt32(BigPianoOpt::BigPianoHeightOpt, h);
}

int GetBigPianoTrack() {
  if (TBigPianoWindow::Instance) g_bigPianoTrack = TBigPianoWindow::Instance->DisplayedTrack();
  else g_bigPianoTrack = 1;
  return g_bigPianoTrack;
}

TBigPianoWindow::TBigPianoWindow(QWidget* owner) : TVXForm(owner) {
  setObjectName("BigPianoWindow");
  // Closing also deletes the window, and the destructor then clears Instance, which is how the
  // rest of the program learns that it is gone.
  setAttribute(Qt::WA_DeleteOnClose);
  // Move events must arrive with no button down, because NoteStatic names the key under the
  // pointer while hovering.
  setMouseTracking(true);
  setProperty("helpContext", kHelpContext);
  setMinimumHeight(106);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  Instance = this;
  handle_ = RegisterMessageTarget([this](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER + 2) RunSettings();
    return 0;
  });

  // A size wider than the desktop goes back to the defaults.
  const int32_t w = MainOptions.GetInt32(BigPianoOpt::BigPianoWidth);
  // The two margins take 80 pixels of the width, so 86 leaves 6 for the keys. The height limit of
  // 80 is the same floor that resizeEvent applies when it stores a height.
  if (w < 86 || w > ScreenWidth() || MainOptions.GetInt32(BigPianoOpt::BigPianoHeightOpt) < 80)
    SetBigPianoSizeDefaults();
  AutoRangeFromCurrentTrack();

  TrackNameCombo = new QComboBox(this);
  TrackNameCombo->setObjectName("TrackNameCombo");
  TrackNameCombo->setProperty("tag", 110);
  TrackNameCombo->setGeometry(445, 5, 490, 21);
  TrackNameCombo->setFocusPolicy(Qt::NoFocus);
  TrackNameCombo->setMaxVisibleItems(32);
  TrackNameCombo->setToolTip(QString::fromStdString(PS(1475)));
  QPalette cp = TrackNameCombo->palette();
  cp.setColor(QPalette::Base, Qt::black);
  cp.setColor(QPalette::Button, Qt::black);
  cp.setColor(QPalette::Text, Qt::green);
  cp.setColor(QPalette::ButtonText, Qt::green);
  TrackNameCombo->setPalette(cp);
  FillTrackCombo();
  TrackNameCombo->setCurrentIndex(DefaultTrack() - 1);
  // Set before the connection below, whose handler compares against it to ignore index changes
  // that leave the track the same.
  lastTrack_ = DisplayedTrack();
  connect(TrackNameCombo, &QComboBox::currentIndexChanged, this, [this](int) {
    if (DisplayedTrack() == lastTrack_) return;
    lastTrack_ = DisplayedTrack();
    if (Song.TrackVars) BarWindowTrack = Song.TrackVars->CurrentTrack;
    ClearBigPianoNotes(true);
    BigPianoCaption();
  });

  OptionsBtn = RowButton(this, "OptionsBtn", DesignedText(5830, "Settings"), 5804);
  BackwardBtn = RowButton(this, "BackwardBtn", "<", 5805);
  ForwardBtn = RowButton(this, "ForwardBtn", ">", 5806);
  BackwardGroupBtn = RowButton(this, "BackwardGroupBtn", "<-", 5807);
  ForwardGroupBtn = RowButton(this, "ForwardGroupBtn", "->", 5808);
  NoteStatic = RowStatic(this, "NoteStatic", " ", Qt::white);
  TrackStatic = RowStatic(this, "TrackStatic", DesignedText(5831, "Track:"), QColor(0xC0, 0xC0, 0xC0));
  // The click only posts a message; the target registered above receives it and calls RunSettings,
  // so the dialog is not opened from within the click handler.
  connect(OptionsBtn, &QPushButton::clicked, this, [this] { PostMessage(handle_, WM_USER + 2, 0, 0); });
  const auto step = [this](bool forward, bool group) {
    if (GuitarStep) GuitarStep(forward, group, DisplayedTrack());
  };
  connect(ForwardBtn, &QPushButton::clicked, this, [step] { step(true, false); });
  connect(BackwardBtn, &QPushButton::clicked, this, [step] { step(false, false); });
  connect(ForwardGroupBtn, &QPushButton::clicked, this, [step] { step(true, true); });
  connect(BackwardGroupBtn, &QPushButton::clicked, this, [step] { step(false, true); });

  move(MainOptions.GetInt32(BigPianoOpt::BigPianoLeft), MainOptions.GetInt32(BigPianoOpt::BigPianoTop));
  // The stored height is 20 less than the window's, and resizeEvent subtracts the same 20. A
  // stored 200 gives a window of 220, which is stored as 200 again; changing one without the other
  // would make the window drift in size.
  resize(MainOptions.GetInt32(BigPianoOpt::BigPianoWidth), MainOptions.GetInt32(BigPianoOpt::BigPianoHeightOpt) + 20);
  // Taken after the resize, so that a resize event reporting this same size does not rewrite the
  // options.
  oldHeight_ = height();
  ReconfigureBigPianoWindows();
  // Until this is set, resizeEvent and moveEvent return at once, so events during construction
  // cannot overwrite the stored size and position.
  setupComplete_ = true;
  BigPianoCaption();
}

TBigPianoWindow::~TBigPianoWindow() {
  // The note-off goes out first, while the window's track and channel are still there to address
  // it; otherwise a key held at closing would keep sounding.
  ShutOffBigPianoMouseNoteOn();
  if (Instance == this) Instance = nullptr;
  UnregisterMessageTarget(handle_);
}

void TBigPianoWindow::FillTrackCombo() {
  // clear and addItem change the current index; with signals blocked, the track-change handler
  // does not run for those passing values.
  const QSignalBlocker block(TrackNameCombo);
  const int keep = TrackNameCombo->currentIndex();
  TrackNameCombo->clear();
  for (int t = 1; t <= kSongTrackCount; ++t) TrackNameCombo->addItem(TrackItem(t));
  // On the first fill nothing was selected, so keep is -1 and the constructor chooses the track
  // afterwards.
  if (keep >= 0) TrackNameCombo->setCurrentIndex(keep);
}

int TBigPianoWindow::TonicPc() const { return RootPitchClasses[KeyTonicRoot(SongKeySig)]; }

void TBigPianoWindow::InitBigPiano() {
  int lowest = 36, octaves = 4;
  BigPianoRange(MainOptions, lowest, octaves);
  const int32_t width = MainOptions.GetInt32(BigPianoOpt::BigPianoWidth);
  // Of a window 220 high the keys get 120: 50 above for the controls and 50 below. The floor of 15
  // applies below a height of 115, for example at the minimum of 106.
  const int32_t keyHeight = std::max(height() - 100, 15);
  LayoutKeys(Keys, lowest, octaves, kMargin, kToolbarH, width - 2 * kMargin, keyHeight);
}

void TBigPianoWindow::ReconfigureBigPianoWindows() {
  // Must come before InitBigPiano, which reads the range from the options.
  AutoRangeFromCurrentTrack();
  InitBigPiano();
  OptionsBtn->setGeometry(5, 5, 110, 25);
  BackwardBtn->setGeometry(130, 5, 20, 25);
  ForwardBtn->setGeometry(155, 5, 20, 25);
  BackwardGroupBtn->setGeometry(200, 5, 25, 25);
  ForwardGroupBtn->setGeometry(230, 5, 25, 25);
  NoteStatic->setGeometry(335, 9, 48, 20);
  TrackStatic->setGeometry(395, 9, 48, 20);
  update();
}

void TBigPianoWindow::AssignBigPianoGuideNotes() {
  AutoRangeFromCurrentTrack();
  InitBigPiano();
  BigPianoCaption();
  update();
}

void TBigPianoWindow::BigPianoCaption() {
  const int t = DisplayedTrack();
  // An unnamed track gets the same catalogue text here as in the track list.
  const std::string name = TrackNames[t].empty() ? PS(2296) : TrackNames[t];
  const std::string caption = PS(5827) + "      " + PS(5828) + ": " + ChordRootNames[KeyTonicRoot(SongKeySig)] +
                              "    " + PS(5829) + ": " + std::to_string(t) + " - " + name;
  setWindowTitle(QString::fromStdString(caption));
}

void TBigPianoWindow::DrawABigPianoNote(int status, int channel, int note, int velocity) {
  // Only note-off and note-on statuses, 0x80 to 0x9F, pass. Beyond this test the status plays no
  // part: velocity alone decides between lit and dark.
  if (status < 0x80 || status >= 0xA0 || note < 0 || note > 127) return;
  if (MainOptions.GetBool(BigPianoOpt::BigPianoFoldNotes)) note = FoldIntoRange(note, Keys.Lowest, Keys.Highest);
  // With folding off, a note outside the displayed range has no rectangle and is dropped here; the
  // test follows the folding because that may have moved the note.
  if (note < 0 || note > 127 || Keys.Outer[static_cast<size_t>(note)].Empty()) return;
  BigPianoNoteOn[static_cast<size_t>(note)] = velocity > 0 ? (channel == 8 ? 2 : 1) : 0;
  // One pixel is added on each side so that the edges of the drawn circle are repainted too.
  update(ToQ(Keys.Outer[static_cast<size_t>(note)]).adjusted(-1, -1, 1, 1));
}

void TBigPianoWindow::ClearBigPianoNotes(bool totalRedraw) {
  // In both modes a key held with the mouse is released first, so it does not sound on after its
  // light is gone.
  ShutOffBigPianoMouseNoteOn();
  if (totalRedraw) {
    BigPianoNoteOn.fill(0);
    update();
    return;
  }
  // Velocity 0 darkens a key and repaints just its own area, unlike the total redraw.
  for (int n = 0; n < 128; ++n)
    if (BigPianoNoteOn[static_cast<size_t>(n)]) DrawABigPianoNote(0x90, 0, n, 0);
}

void TBigPianoWindow::paintEvent(QPaintEvent*) {
  // Shown while the program is minimised: the program comes back.
  QWidget* main = MainFormWidget();
  if (isVisible() && main && main != this && main->isMinimized()) {
    main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
    main->show();
  }
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  const int32_t width = MainOptions.GetInt32(BigPianoOpt::BigPianoWidth);
  const int32_t top = kToolbarH, bottom = kToolbarH + Keys.KeyHeight;
  // The order of painting matters: one white strip, the lines between white keys, the right end,
  // and then the black keys on top, since these overlap their white neighbours.
  p.fillRect(ToQ({kMargin, top, width - kMargin, bottom}), Qt::white);
  p.setPen(Qt::black);
  int lastWhite = -1;
  for (int n = Keys.Lowest; n <= Keys.Highest && n <= 127; ++n) {
    const TKeyRect& o = Keys.Outer[static_cast<size_t>(n)];
    if (o.Empty() || !IsWhiteKey(n)) continue;
    p.drawLine(o.Left, top, o.Left, bottom - 1);
    p.drawLine(o.Left - 2, bottom - 1, o.Left + 3, bottom - 1);
    lastWhite = n;
  }
  // Right of the last key the window is black.
  if (lastWhite >= 0) {
    const TKeyRect& o = Keys.Outer[static_cast<size_t>(lastWhite)];
    // Starting one pixel in keeps the dividing line at the key's left edge.
    p.fillRect(ToQ(o).adjusted(1, 0, 0, 0), Qt::white);
    // The maximum keeps this strip at least one pixel wide when the last key reaches or passes the
    // window's width.
    p.fillRect(ToQ({o.Right, top, std::max(width, o.Right + 1), bottom}), Qt::black);
  }
  for (int n = Keys.Lowest; n <= Keys.Highest && n <= 127; ++n)
    if (!IsWhiteKey(n)) p.fillRect(ToQ(Keys.Outer[static_cast<size_t>(n)]), Qt::black);
  if (Keys.Lowest <= 60 && 60 < Keys.Highest) {
    const TKeyRect& o = Keys.Outer[60];
    p.fillRect(ToQ({o.Left + Keys.WA(2), top, o.Left + (o.Right - o.Left) / 2, top + Keys.HA(4)}), Qt::gray);
  }

  const int tonicRoot = KeyTonicRoot(SongKeySig);
  const int tonicPc = RootPitchClasses[tonicRoot];
  const int colours = MainOptions.GetByte(BigPianoOpt::BigPianoNoteColors);
  const int names = MainOptions.GetByte(BigPianoOpt::BigPianoNoteNames);
  // The chord is looked up only when mode 3 is chosen for colours or names. Otherwise the tonic
  // stands in for it.
  int chordPc = tonicPc;
  if ((colours == 3 || names == 3) && Song.TimeVars) {
    // While the clock runs the position is EndTick, otherwise CurrentTick. Negative ticks count as
    // 0, and the beat is capped at 10000.
    const int32_t at = Song.Switches && Song.Switches->ClockRunning.load() ? Song.TimeVars->EndTick : Song.TimeVars->CurrentTick.load();
    chordPc = ChordRootPitchClassAtBeat(std::min(TickToBeatNumber(std::max(at, 0)), 10000), tonicPc);
  }
  const bool guides = MainOptions.GetBool(BigPianoOpt::ShowGuideNotes);
  const int guideFor = MainOptions.GetByte(BigPianoOpt::GuideNotesFor);
  const bool outOfScale = MainOptions.GetBool(BigPianoOpt::ShowOutOfScaleNotes);

  // The note-name font: the largest step at which "G#" fits the key.
  const int base = KeyNameFontBase(MainOptions.GetInt32(BigPianoOpt::BigPianoHeightOpt));
  const auto fontFor = [base](int areaWidth) {
    QFont f(QStringLiteral("Liberation Sans"));
    // Tries sizes from large to small and stops at the first that fits. A base of 40 gives 40, 32,
    // 28, 20, 12 and 9 pixels; if none fits, the last one is used.
    for (int percent : {100, 80, 70, 50, 30, 23}) {
      f.setPixelSize(std::max(base * percent / 100, 1));
      if (QFontMetrics(f).horizontalAdvance(QStringLiteral("G#")) <= areaWidth) break;
    }
    return f;
  };
  const auto writeName = [&](int n, const QRect& r, const QColor& colour) {
    const std::string text = BigPianoNoteName(names, n, tonicRoot, chordPc);
    if (text.empty()) return;
    p.setFont(fontFor(r.width()));
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, QString::fromStdString(text));
  };
  const auto guideMark = [&](int n, const QRect& r) {
    const int cat = GuideCategory(n, tonicPc);
    // Category 0 gets no mark. Category 1 is outlined in red, the others in grey.
    if (!guides || cat == 0) return;
    p.setPen(cat == 1 ? QColor(255, 0, 0) : QColor(0x80, 0x80, 0x80));
    p.setBrush(IsWhiteKey(n) ? Qt::white : Qt::black);
    p.drawEllipse(r);
    // For settings 1 and 2 only category 1 marks carry a name; for 3 every mark does, and for
    // other values none.
    if ((guideFor == 1 || guideFor == 2) ? cat == 1 : guideFor == 3)
      writeName(n, r, IsWhiteKey(n) ? Qt::black : Qt::white);
  };
  for (int n = Keys.Lowest; n <= Keys.Highest && n <= 127; ++n) {
    const TKeyRect& k = Keys.Lit[static_cast<size_t>(n)];
    if (k.Empty()) continue;
    const QRect r = ToQ(k);
    const uint8_t on = BigPianoNoteOn[static_cast<size_t>(n)];
    // Drawn before the lit circle, which fills the same rectangle and so covers the guide mark
    // while the note sounds.
    guideMark(n, r);
    if (!on) continue;
    QColor brush = on == 2 ? QColor(255, 0, 0) : QColor(0, 255, 0);
    if (on == 1 && outOfScale && OutOfScale(n, tonicPc)) brush = QColor(255, 255, 0);
    // A pitch-class colour, when the mode yields one, replaces the red, green or yellow chosen
    // above. Yellow applies only to state 1, so notes lit by channel 8 do not turn yellow.
    const int c = PitchClassColourIndex(colours, n, tonicPc, chordPc);
    if (c >= 0) brush = Bgr(PitchClassColours[static_cast<size_t>(c)]);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawEllipse(r);
    writeName(n, r, QColor(0, 0, 255));
  }
  if (!debugText_.isEmpty()) {
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    p.setFont(fixed);
    const QFontMetrics fm(fixed);
    const QRect box(50, 25, fm.horizontalAdvance(debugText_), fm.height());
    p.fillRect(box, Qt::white);
    p.setPen(Qt::black);
    p.drawText(box, Qt::AlignLeft | Qt::AlignTop, debugText_);
  }
}

void TBigPianoWindow::resizeEvent(QResizeEvent*) {
  // A minimised window's size must not reach the options, or it would come back at that size.
  if (!setupComplete_ || isMinimized()) return;
  if (height() != oldHeight_ || width() != MainOptions.GetInt32(BigPianoOpt::BigPianoWidth)) {
    MainOptions.SetInt32(BigPianoOpt::BigPianoHeightOpt, std::max(height() - 20, 80));
    MainOptions.SetInt32(BigPianoOpt::BigPianoWidth, width());
    ReconfigureBigPianoWindows();
  }
  oldHeight_ = height();
}

void TBigPianoWindow::moveEvent(QMoveEvent*) {
  // Positions set before the window is shown are not the user's and are not stored.
  if (!setupComplete_ || !isVisible()) return;
  MainOptions.SetInt32(BigPianoOpt::BigPianoLeft, x());
  MainOptions.SetInt32(BigPianoOpt::BigPianoTop, y());
}

void TBigPianoWindow::PointerAt(QPoint pt) {
  int n = KeyAtPoint(Keys, pt.x(), pt.y());
  // 0 from KeyAtPoint is treated as no key. CurrentNote is therefore never 0, which lets
  // BigPianoMouseNoteOn use 0 for nothing held.
  if (n == 0) n = -1;
  if (n != CurrentNote) {
    NoteStatic->setText(n < 0 ? QStringLiteral(" ")
                              : QString::fromStdString(NoteNameWithOctave(static_cast<uint8_t>(n)).substr(0, 5)));
  }
  CurrentNote = n;
}

void TBigPianoWindow::mouseMoveEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (DebugMode && DebugMode()) {
    debugText_ = QString::asprintf("(%i,%i)", pt.x(), pt.y());
    // Covers the area at (50,25) where paintEvent writes the coordinates, without redrawing the
    // whole keyboard.
    update(QRect(50, 25, 200, 30));
  }
  PointerAt(pt);
}

namespace {

bool ConductorTakesKeys() {
  // The instance is tested first because callers use it directly once this returns true.
  return TLiveWindow::Instance && SongSettings.GetByte(kConductorWindowCreated) && MainOptions.GetBool(LiveOpt::MidiControl);
}

}  // namespace

// A MIDI track plays through the engine's foreground send; any other through port 1.
void TBigPianoWindow::SendMouseNote(int note, int velocity) {
  // Releases use the note-on status too, with velocity 0, which MIDI defines as a note-off.
  const uint8_t status = static_cast<uint8_t>(0x90 + CurrentChannel);
  if (IsMidiTrack(mouseTrack_)) {
    EvRec ev{};
    ev.EventType = status;
    ev.ByteB = static_cast<uint8_t>(note);
    ev.ByteC = static_cast<uint8_t>(velocity);
    ForegroundSendMidiEvent(&ev, false, mouseTrack_, MainOptions.GetByte(MainOpt::AudioDriver) == 1 ? 2 : 1);
  } else {
    SendOutAndHighlightNote(1, status, note, velocity, 2, static_cast<uint8_t>(mouseTrack_));
  }
}

void TBigPianoWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Must run before mouseTrack_ and CurrentChannel are set below, because the pending note-off is
  // addressed with their old values.
  ShutOffBigPianoMouseNoteOn();
  PointerAt(e->position().toPoint());
  if (CurrentNote < 0 || !Song.TrackVars) return;
  // Kept for the release, so choosing another track while the key is down does not redirect the
  // note-off.
  mouseTrack_ = DisplayedTrack();
  const uint8_t c = Song.TrackVars->Channel[mouseTrack_];
  // Channels are stored as 1 to 16 and sent as 0 to 15, so 10 becomes 9; a value outside 1 to 16
  // falls back to 0.
  CurrentChannel = static_cast<uint8_t>(c >= 1 && c <= 16 ? c - 1 : 0);
  SendMouseNote(CurrentNote, 100);
  // Held separately from CurrentNote, which follows the pointer: after a drag, the release still
  // ends the key that was pressed.
  BigPianoMouseNoteOn = CurrentNote;
  if (MouseNotePlayed) MouseNotePlayed(CurrentNote);
  // With MIDI control on, the conductor window takes the key as well.
  if (ConductorTakesKeys()) TLiveWindow::Instance->MIDIKeyPressed(CurrentNote, 127);
  // Holding Ctrl sends this one note to the notation even when the option is off.
  if ((MainOptions.GetBool(BigPianoOpt::SendNotesToNotation) || (e->modifiers() & Qt::ControlModifier)) &&
      InsertStaffNote)
    InsertStaffNote(CurrentNote, CurrentChannel);
}

void TBigPianoWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) ShutOffBigPianoMouseNoteOn();
}

void TBigPianoWindow::ShutOffBigPianoMouseNoteOn() {
  if (BigPianoMouseNoteOn == 0) return;
  const int note = BigPianoMouseNoteOn;
  // Cleared before sending, so a further call, for instance from the release after a press has
  // already ended the note, finds nothing to do.
  BigPianoMouseNoteOn = 0;
  SendMouseNote(note, 0);
  if (ConductorTakesKeys()) TLiveWindow::Instance->MIDIKeyPressed(note, 0);
}

void TBigPianoWindow::RunSettings() {
  // Read before the dialog runs, since accepting it may store a new height.
  const int32_t oldHeight = MainOptions.GetInt32(BigPianoOpt::BigPianoHeightOpt);
  if (RunBigPianoOptionsDialog(this) == QDialog::Accepted) {
    AutoRangeFromCurrentTrack();
    if (MainOptions.GetInt32(BigPianoOpt::BigPianoHeightOpt) != oldHeight) ReconfigureBigPianoWindows();
  }
  update();
}

void TBigPianoWindow::reject() {
  TVXForm::reject();
  // Hiding alone would leave Instance set, and the next ToggleBigPianoWindow would then close the
  // hidden window instead of opening one.
  close();
}

void TBigPianoWindow::closeEvent(QCloseEvent* e) {
  MainOptions.SetInt32(BigPianoOpt::BigPianoLeft, x());
  MainOptions.SetInt32(BigPianoOpt::BigPianoTop, y());
  TVXForm::closeEvent(e);
}

void ToggleBigPianoWindow(QWidget* owner) {
  if (TBigPianoWindow* w = TBigPianoWindow::Instance) {
    w->close();
    return;
  }
  // The pointer need not be kept: the constructor sets Instance, and closing the window deletes
  // it.
  auto* w = new TBigPianoWindow(owner);
  w->show();
}

void BigPianoKeyboardNote(int track, int channel, int note, int velocity) {
  TBigPianoWindow* w = TBigPianoWindow::Instance;
  if (!w || track != GetBigPianoTrack()) return;
  // The fixed 0x80 merely satisfies the status test in DrawABigPianoNote; a velocity above 0 still
  // lights the key, and 0 darkens it.
  w->DrawABigPianoNote(0x80, channel, note, velocity);
}

void RefreshBigPianoWindow() {
  TBigPianoWindow* w = TBigPianoWindow::Instance;
  if (!w) return;
  // Notes go first, while the old layout is still in force. The list is then refilled with the
  // same index kept, and the range, keys and caption are rebuilt from the current song.
  w->ClearBigPianoNotes(true);
  w->FillTrackCombo();
  w->AssignBigPianoGuideNotes();
}

}  // namespace vx
