/*
 * Builds the piano roll window and turns mouse, wheel and key input into calls on the editing core
 * it derives from. The panes hold no logic: they hand painting and mouse events to the window,
 * which tells them apart by kind. A press records a starting point, moves update the current point
 * beside it, painting previews the difference, and the release applies that difference to the
 * song. The view's left tick and top note are shared with the scroll bars, and syncing_ keeps the
 * program's own updates of those controls from being taken for the user's. Lit notes and gestures
 * hold plain event pointers, so they are dropped when the song's data changes.
 */
#include "views/midi/ui/piano_roll.h"

#include <QCloseEvent>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QToolTip>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <map>

#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "core/ui/vx_form.h"
#include "song/meter_map.h"
#include "song/play_position.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "core/ui/message_boxes.h"
#include "core/ui/dialog_buttons.h"
#include "core/window_handles.h"
#include "song/chord_codes.h"
#include "song/song_chords.h"
#include "editing/undo_history.h"
#include "settings/main_options.h"
#include "song/song_clipboard.h"
#include "platform/language_module.h"
#include "platform/messages.h"
#include "views/midi/ui/piano_roll_resources.h"

namespace vx {

// Hooks for the code that hosts the window. They may stay null, so each call below tests its
// pointer first.
void (*TPianoRoll::Closed)(HWND window) = nullptr;
void (*TPianoRoll::StopPlayback)() = nullptr;
void (*TPianoRoll::StartPlayback)() = nullptr;

namespace {
// Windows by handle, not owned: the constructor adds an entry and the destructor removes it.
// NoteNoticed relies on the map's rising key order to find the first window opened.
std::map<HWND, TPianoRoll*> g_open;
}  // namespace

// Uses find rather than the index operator, which would add a null entry for an unknown handle;
// NoteNoticed walks the map and dereferences each value. Returns null when no window has the
// handle.
TPianoRoll* TPianoRoll::FromHandle(HWND wnd) {
  auto it = g_open.find(wnd);
  return it == g_open.end() ? nullptr : it->second;
}

namespace {

// The track combo's item of a slot: its name, or "N - Untitled".
std::string TrackComboText(int track) {
  // Slots count from 1, as FillTrackCombo passes them. An unnamed slot 3 gives "3 - " followed by
  // catalogue text 2296.
  const std::string& name = TrackNames[track];
  return name.empty() ? std::to_string(track) + " - " + PS(2296) : name;
}

// The controllers an audio track's lane offers: volume, pan, aux sends 1 to 4.
const int32_t kAudioCtrlTypes[6] = {7, 10, 91, 93, 1, 11};

// The position in this table is the duration index used by SnapIndex, InsertDurIndex, NoteDurImage
// and the saved options. Reordering it would change what a stored index means, and kDurItemNames
// has to keep the same order.
const char* const kDurationNames[kDurationCount] = {
    "None", "Dotted Whole", "Whole", "Whole Triplet", "Dotted Half", "Half", "Half Triplet",
    "Dotted Quarter", "Quarter", "Quarter Triplet", "Dotted 8th", "8th", "8th Triplet", "Dotted 16th",
    "16th", "16th Triplet", "Dotted 32nd", "32nd", "32nd Triplet"};

const char* const kDurItemNames[kDurationCount] = {
    "DurNoneItem",          "DurWholeDotItem",       "DurWholeItem",           "DurWholeTripItem",
    "DurHalfDotItem",       "DurHalfItem",           "DurHalfTripItem",        "DurQuarterDotItem",
    "DurQuarterItem",       "DurQuarterTripItem",    "DurEighthDotItem",       "DurEighthItem",
    "DurEighthTripItem",    "DurSixteenthDotItem",   "DurSixteenthItem",       "DurSixteenthTripItem",
    "DurThirtySecondDotItem", "DurThirtySecondItem", "DurThirtySecondTripItem"};

// The duration menu shows its glyphs at their own size (30 x 25).
class TDurMenuStyle : public QProxyStyle {
 public:
  // A menu takes its icon size from the style's small icon metric, so this one answer enlarges the
  // glyphs. Every other metric goes to the base style.
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_SmallIconSize) return 30;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// The button takes no focus on a click, so key presses keep going to the window's own handler. The
// parent owns the button.
QToolButton* ZoomButton(QWidget* parent, const char* name, const QString& glyph) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(glyph);
  b->setFixedSize(18, 18);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

TPianoRollPane::TPianoRollPane(TPianoRoll* owner, TKind kind, QWidget* parent)
    : QWidget(parent), owner_(owner), kind_(kind) {
  // Without tracking, Qt reports moves only while a button is held; the hover cursors, the
  // readouts and the indicators need the moves made with none held.
  setMouseTracking(true);
  // The panes fill themselves; the marker and indicators are small shapes over their ruler.
  setAttribute(Qt::WA_OpaquePaintEvent, kind < Marker);
  // Indexed by kind, so the order has to follow the TKind enumeration.
  static const char* names[] = {"NotesPB",         "KeyBdPB",          "TimeLinePB",         "CtrlPB",
                                "CtrlTimeLinePB",  "ChordPB",          "SplitPanel",         "LocMarkerSpdBut",
                                "NotesIndicatorSpdBut", "CtrlIndicatorSpdBut", "PianoIndicatorSpdBut"};
  setObjectName(QString::fromLatin1(names[kind]));
}

void TPianoRollPane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  owner_->PaintPane(this, p);
}
// The pane passes itself along and the positions stay in its own coordinates. Qt keeps sending
// moves and the release to the widget that took the press, so during a drag the coordinates can be
// negative or beyond the pane's size; the handlers clamp where that matters.
void TPianoRollPane::mousePressEvent(QMouseEvent* e) { owner_->PaneMouseDown(this, e); }
void TPianoRollPane::mouseMoveEvent(QMouseEvent* e) { owner_->PaneMouseMove(this, e); }
void TPianoRollPane::mouseReleaseEvent(QMouseEvent* e) { owner_->PaneMouseUp(this, e); }
void TPianoRollPane::leaveEvent(QEvent*) { owner_->PaneLeave(this); }

TPianoRoll::TPianoRoll(int32_t track, QWidget* parent) : QWidget(parent) {
  setObjectName("PianoRoll");
  // An accepted close also deletes the window, and the destructor then takes it out of g_open.
  // Code that outlives the window should keep the handle and ask FromHandle, not keep the pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  setFocusPolicy(Qt::StrongFocus);
  TrackNumber = std::clamp(track, 1, kSongTrackCount);
  // A starting scale of 60 pixels per quarter note: with 480 ticks per quarter, 480 * 2 / 120
  // gives 8 ticks per pixel. ApplyPaneSizes replaces it through SetInitialZoom once the shown
  // window has a width.
  TicksPerPixel = PPQ() * 2.0 / 120;
  LeftSideTick = 0;
  VertPixelsPerNote = 7;
  VertTopNote = 84;

  // Column 0 is the left column, column 1 holds the panes that share the time axis, column 2 the
  // vertical scroll bar. The rows are: 0 tools, 1 chord strip, 2 ruler, 3 keyboard and notes, 4
  // splitter, 5 control ruler, 6 lane, 7 horizontal scroll row. The shared column 1 is what lets
  // one tick-to-pixel conversion serve all of its panes.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(1);
  auto* top = new QWidget(this);
  top->setObjectName("TopPanel");
  auto* row = new QHBoxLayout(top);
  row->setContentsMargins(2, 2, 2, 2);
  TrackCombo = new QComboBox(top);
  TrackCombo->setObjectName("TrackCombo");
  // Snap and insert duration: buttons showing the chosen note glyph, each
  // opening the duration menu.
  auto durButton = [top](const char* name) {
    auto* b = new QToolButton(top);
    b->setObjectName(QString::fromLatin1(name));
    b->setIconSize(QSize(30, 25));
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    return b;
  };
  SnapSpdButton = durButton("SnapSpdButton");
  InsertDurSpdButton = durButton("InsertDurSpdButton");
  BuildDurPopMenu();
  ChanCombo = new QComboBox(top);
  ChanCombo->setObjectName("ChanCombo");
  // Item 0 stands for all channels and item n for channel n, which is stored counting from 0.
  // ChannelChosen and SetTrack both rely on this offset of one.
  ChanCombo->addItem(QStringLiteral("All"));
  for (int c = 1; c <= 16; ++c) ChanCombo->addItem(QString::number(c));
  DispTypeCombo = new QComboBox(top);
  DispTypeCombo->setObjectName("DispTypeCombo");
  for (const char* n : {"Velocity", "Control", "Program", "ChnAfter", "Pitch Bend"})
    DispTypeCombo->addItem(QString::fromLatin1(n));
  CtrlTypeCombo = new QComboBox(top);
  CtrlTypeCombo->setObjectName("CtrlTypeCombo");
  // One item for each controller number, so the item's index can be stored in CtrlType as it is.
  for (int n = 0; n < 128; ++n) CtrlTypeCombo->addItem(QString::fromStdString(ControllerName(n)));
  AudioCtrlTypeCombo = new QComboBox(top);
  AudioCtrlTypeCombo->setObjectName("AudioCtrlTypeCombo");
  // The order has to match kAudioCtrlTypes: choosing item 1, the pan, stores controller 10.
  for (const char* n : {"Audio Volume", "Audio Pan", "Audio Aux1 Send", "Audio Aux2 Send", "Audio Aux3 Send",
                        "Audio Aux4 Send"})
    AudioCtrlTypeCombo->addItem(QString::fromLatin1(n));
  // Each choice of the tool row behind its label.
  auto label = [top, row](const char* name, const char* text, QWidget* buddy) {
    auto* l = new QLabel(QString::fromLatin1(text), top);
    l->setObjectName(QString::fromLatin1(name));
    l->setBuddy(buddy);
    row->addWidget(l);
    row->addWidget(buddy);
    return l;
  };
  TrackLabel = label("TrackLabel", "Track", TrackCombo);
  SnapLabel = label("SnapLabel", "Snap", SnapSpdButton);
  InsertDurLabel = label("InsertDurLabel", "Dur", InsertDurSpdButton);
  ChanLabel = label("ChanLabel", "Chan", ChanCombo);
  DispTypeLabel = label("DispTypeLabel", "View/Edit", DispTypeCombo);
  row->addWidget(CtrlTypeCombo);
  row->addWidget(AudioCtrlTypeCombo);
  row->addStretch(1);
  grid->addWidget(top, 0, 0, 1, 3);

  HelpButton = new QPushButton(QStringLiteral("Help"), top);
  HelpButton->setObjectName("HelpButton");
  HelpButton->setFocusPolicy(Qt::NoFocus);
  row->addWidget(HelpButton);
  setProperty("helpContext", kPianoRollHelpContext);
  connect(HelpButton, &QPushButton::clicked, this, [this] { ShowNoHelp(this); });

  // Left of the rulers: where the pointer is, as bar:beat:tick and pitch.
  auto* posPanel = new QWidget(this);
  posPanel->setObjectName("MousePosPanel");
  auto* posCol = new QVBoxLayout(posPanel);
  posCol->setContentsMargins(2, 0, 2, 0);
  posCol->setSpacing(0);
  TimeLabel = new QLabel(posPanel);
  TimeLabel->setObjectName("TimeLabel");
  PitchLabel = new QLabel(posPanel);
  PitchLabel->setObjectName("PitchLabel");
  for (QLabel* l : {TimeLabel, PitchLabel}) {
    QFont f = l->font();
    f.setPixelSize(11);
    l->setFont(f);
    posCol->addWidget(l);
  }
  ChordPB = new TPianoRollPane(this, TPianoRollPane::Chord, this);
  ChordPB->setFixedHeight(15);
  TimeLinePB = new TPianoRollPane(this, TPianoRollPane::TimeLine, this);
  TimeLinePB->setFixedHeight(16);
  // A child of the time ruler, so its position is in ruler pixels and it is drawn over the ruler.
  // It is 15 pixels wide, which is why it is placed 7 pixels left of its tick.
  LocMarkerSpdBut = new TPianoRollPane(this, TPianoRollPane::Marker, TimeLinePB);
  LocMarkerSpdBut->setFixedSize(15, 16);
  KeyBdPB = new TPianoRollPane(this, TPianoRollPane::Keyboard, this);
  KeyBdPB->setFixedWidth(74);  // the left column's width
  NotesIndicatorSpdBut = new TPianoRollPane(this, TPianoRollPane::NotesIndicator, TimeLinePB);
  NotesIndicatorSpdBut->setFixedSize(15, 7);
  // A child of the window, unlike the two ruler indicators, so PlaceIndicators has to add the
  // keyboard's own position.
  PianoIndicatorSpdBut = new TPianoRollPane(this, TPianoRollPane::PianoIndicator, this);
  PianoIndicatorSpdBut->setFixedSize(9, 16);
  NotesPB = new TPianoRollPane(this, TPianoRollPane::Notes, this);
  NotesPB->setMinimumSize(100, 60);
  VertScroll = new QScrollBar(Qt::Vertical, this);
  VertScroll->setObjectName("VertScroll");
  HorzScroll = new QScrollBar(Qt::Horizontal, this);
  HorzScroll->setObjectName("HorzScroll");
  grid->addWidget(posPanel, 1, 0, 2, 1);
  grid->addWidget(ChordPB, 1, 1);
  grid->addWidget(TimeLinePB, 2, 1);
  grid->addWidget(KeyBdPB, 3, 0);
  grid->addWidget(NotesPB, 3, 1);
  auto* vcol = new QVBoxLayout;
  vcol->setSpacing(1);
  vcol->addWidget(VertScroll, 1);
  SelZoomBut = ZoomButton(this, "SelZoomBut", "[]");
  VertZoomMinusBut = ZoomButton(this, "VertZoomMinusBut", "-");
  VertZoomPlusBut = ZoomButton(this, "VertZoomPlusBut", "+");
  vcol->addWidget(SelZoomBut);
  vcol->addWidget(VertZoomMinusBut);
  vcol->addWidget(VertZoomPlusBut);
  grid->addLayout(vcol, 3, 2);
  SplitPanel = new TPianoRollPane(this, TPianoRollPane::Splitter, this);
  SplitPanel->setFixedHeight(7);
  SplitPanel->setCursor(Qt::SplitVCursor);
  grid->addWidget(SplitPanel, 4, 0, 1, 3);
  auto* hrow = new QHBoxLayout;
  hrow->addWidget(HorzScroll, 1);
  HorzZoomMinusBut = ZoomButton(this, "HorzZoomMinusBut", "-");
  HorzZoomPlusBut = ZoomButton(this, "HorzZoomPlusBut", "+");
  hrow->addWidget(HorzZoomMinusBut);
  hrow->addWidget(HorzZoomPlusBut);
  CtrlTimeLinePB = new TPianoRollPane(this, TPianoRollPane::CtrlTimeLine, this);
  CtrlTimeLinePB->setFixedHeight(16);
  CtrlPB = new TPianoRollPane(this, TPianoRollPane::Lane, this);
  CtrlIndicatorSpdBut = new TPianoRollPane(this, TPianoRollPane::CtrlIndicator, CtrlTimeLinePB);
  CtrlIndicatorSpdBut->setFixedSize(15, 7);
  // They stay hidden until the pointer moves over a pane and PlaceIndicators shows them.
  for (TPianoRollPane* ind : {NotesIndicatorSpdBut, CtrlIndicatorSpdBut, PianoIndicatorSpdBut}) ind->hide();
  // The value labels sit in the left column beside the lane's quarter lines.
  auto* labelCol = new QWidget(this);
  labelCol->setObjectName("CtrlLabelPanel");
  // From top to bottom: label k belongs k quarters of the way down the lane, as
  // PlaceCtrlValueLabels computes it and SetCtrlValueLabels fills it.
  static const char* labelNames[5] = {"Ctrl127Label", "Ctrl96Label", "Ctrl64Label", "Ctrl32Label", "Ctrl0Label"};
  for (int k = 0; k < 5; ++k) {
    CtrlValueLabels[k] = new QLabel(labelCol);
    CtrlValueLabels[k]->setObjectName(QString::fromLatin1(labelNames[k]));
    CtrlValueLabels[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = CtrlValueLabels[k]->font();
    f.setPixelSize(10);
    CtrlValueLabels[k]->setFont(f);
  }
  grid->addWidget(CtrlTimeLinePB, 5, 1);
  // The column covers the control ruler's row as well as the lane's, so a label's position has to
  // add the distance from the column's top to the lane's.
  grid->addWidget(labelCol, 5, 0, 2, 1);
  grid->addWidget(CtrlPB, 6, 1);
  grid->addLayout(hrow, 7, 1, 1, 2);
  // The note area takes the spare height. The lane has a fixed height, so resizing the window
  // leaves it as the splitter set it.
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);
  // Has to come after the panes, the labels and the scroll bars are created: it runs
  // ApplyPaneSizes, which reads or places all of them.
  ApplyCtrlPanelHeight();

  // The snap and insert duration of the last piano roll the user set.
  SetSnapIndex(MainOptions.GetInt32(MainOpt::PianoRollSnapIndex));
  // The lower bound is 1 because index 0 is "None", which cannot be a length for an inserted note.
  // A stored 0 becomes 1, the dotted whole.
  InsertDurIndex = std::clamp(MainOptions.GetInt32(MainOpt::PianoRollInsertDurIndex), 1, kDurationCount - 1);
  EventInsertChannel = TrackChannel0();
  SnapSpdButton->setIcon(NoteDurImage(SnapIndex));
  InsertDurSpdButton->setIcon(NoteDurImage(InsertDurIndex));
  connect(SnapSpdButton, &QToolButton::clicked, this, [this] { PopUpDurMenu(1); });
  connect(InsertDurSpdButton, &QToolButton::clicked, this, [this] { PopUpDurMenu(2); });
  // The activated signal comes only from the user's choice, so setting this combo or the lane
  // combos from code does not call back into these handlers. The track combo below uses
  // currentIndexChanged and needs the syncing_ guard instead.
  connect(ChanCombo, &QComboBox::activated, this, [this](int i) { ChannelChosen(i); });
  connect(DispTypeCombo, &QComboBox::activated, this, [this](int i) {
    DispType = i;
    ApplyLaneChoices();
  });
  connect(CtrlTypeCombo, &QComboBox::activated, this, [this](int i) {
    CtrlType = i;
    ApplyLaneChoices();
  });
  connect(AudioCtrlTypeCombo, &QComboBox::activated, this, [this](int i) {
    CtrlType = kAudioCtrlTypes[std::clamp(i, 0, 5)];
    ApplyLaneChoices();
  });
  BuildContextMenu();
  connect(TrackCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
    // FillTrackCombo clears and refills the combo, which emits this signal as well, with -1 when
    // it is emptied. SetTrack calls FillTrackCombo itself, so without the guard it would be
    // entered again from inside.
    if (syncing_ || i < 0) return;
    // The track chosen here becomes the song's current track.
    SetTrack(i + 1);
    // Takes TrackNumber rather than i + 1, because SetTrack clamps the number to the song's
    // tracks.
    Song.TrackVars->CurrentTrack = TrackNumber;
    UpdateTheOtherWindows();
  });
  connect(HorzScroll, &QScrollBar::valueChanged, this, [this](int v) {
    if (syncing_) return;
    LeftSideTick = v;
    setFocus();  // the focus leaves the scroll bar
    SetUpNoteDispVars();
    // While stopped, scrolling carries the song position along to the left edge. While the clock
    // runs the position belongs to playback, and only the view moves.
    if (!ClockRunning() && Song.TimeVars) Song.TimeVars->CurrentTick = LeftSideTick;
    RepaintPanes();
  });
  connect(VertScroll, &QScrollBar::valueChanged, this, [this](int v) {
    if (syncing_) return;
    // The bar grows downwards while pitch falls, so its value counts down from note 127: value 43
    // puts note 84 at the top.
    VertTopNote = 127 - v;
    setFocus();
    SetUpNoteDispVars();
    RepaintPanes();
  });
  connect(HorzZoomMinusBut, &QToolButton::clicked, this, [this] {
    // The zoom call reports whether the scale changed; when it did not, the bars and panes are
    // left alone. The three handlers below work the same way.
    if (HorzZoomOut()) SyncScrollBars(), RepaintPanes();
  });
  connect(HorzZoomPlusBut, &QToolButton::clicked, this, [this] {
    if (HorzZoomIn()) SyncScrollBars(), RepaintPanes();
  });
  connect(VertZoomPlusBut, &QToolButton::clicked, this, [this] {
    if (VertZoomIn()) SyncScrollBars(), RepaintPanes();
  });
  connect(VertZoomMinusBut, &QToolButton::clicked, this, [this] {
    if (VertZoomOut()) SyncScrollBars(), RepaintPanes();
  });
  connect(SelZoomBut, &QToolButton::clicked, this, [this] {
    SelZoom();
    SyncScrollBars();
    RepaintPanes();
  });

  // Other code asks for a full redraw by sending WM_USER + 1 to this handle; other messages are
  // answered with 0. The handler captures this window, so the destructor has to unregister it.
  Handle = RegisterMessageTarget([this](uint32_t msg, WPARAM, LPARAM) -> LRESULT {
    if (msg == WM_USER + 1) RedrawScreen();
    return 0;
  });
  setProperty("vxHandle", static_cast<uint>(Handle));
  g_open[Handle] = this;
  // Each open piano roll subscribes and gets every notice; NoteNoticed decides which of them
  // reacts.
  Notices = TSongNoticeSubscription([this](const TSongNotice& n) { NoteNoticed(n); });
  setWindowTitle(DesignedText(2931, "Piano Roll"));
  FillTrackCombo();
  TranslateTexts();
  SetHints();
  // Moving over a panel's background clears the readouts and indicators;
  // the combos and scroll bars hand their keys to the window's handler.
  setMouseTracking(true);
  for (QWidget* w : {static_cast<QWidget*>(top), posPanel, labelCol}) {
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{TrackCombo, ChanCombo, DispTypeCombo, CtrlTypeCombo,
                                                    AudioCtrlTypeCombo, HorzScroll, VertScroll})
    w->installEventFilter(this);
  ApplyLaneChoices();
  SetUpNoteDispVars();
  // The combo boxes read lime on black.
  for (QComboBox* c : {TrackCombo, ChanCombo, DispTypeCombo, CtrlTypeCombo, AudioCtrlTypeCombo})
    c->setStyleSheet(QStringLiteral("QComboBox, QComboBox QAbstractItemView { color: lime; background-color: black; }"));
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  // At least 400 x 400 with the frame of its sub-window (about 8 x 34).
  setMinimumSize(392, 366);
  resize(836, 393);
}

bool TPianoRoll::event(QEvent* e) {
  // Activated, the window takes the focus from its controls so that its own
  // key handling sees the keys.
  if (e->type() == QEvent::WindowActivate && isVisible() && isEnabled()) setFocus();
  return QWidget::event(e);
}

TPianoRoll::~TPianoRoll() {
  // Ends a note still sounding from a press, which would otherwise have no release to stop it once
  // the window is gone.
  UpdateLiveNote(-1, -1, 0);
  // From here FromHandle no longer finds this window, and NoteNoticed in the other windows no
  // longer meets it.
  g_open.erase(Handle);
  UnregisterMessageTarget(Handle);
}

void TPianoRoll::showEvent(QShowEvent* e) {
  // Shown, the window lays out its panes and follows the play position.
  QWidget::showEvent(e);
  // Runs the layout at once, since ApplyPaneSizes reads the panes' real widths and heights and
  // would otherwise see the sizes from before.
  if (layout()) layout()->activate();
  ApplyPaneSizes();
  UpdateLocation();
}

void TPianoRoll::closeEvent(QCloseEvent* e) {
  // Called while the handle still leads to this window, because the entry in g_open lasts until
  // the destructor.
  if (Closed) Closed(Handle);
  QWidget::closeEvent(e);
  // Deletion follows later, so a closed window can stay in g_open for a moment. Ending the
  // subscription here makes NoteNoticed pass it over and let the next window on the track light
  // the note.
  if (e->isAccepted()) Notices.Reset();
}

// A played note lights in the first open piano roll on its track (handles
// rise, so the first by handle was opened first), when that one is shown.
void TPianoRoll::NoteNoticed(const TSongNotice& n) {
  // In this notice A is the track and B the velocity.
  if (n.Kind != kNoticePianoRollNote || n.A != TrackNumber) return;
  // Each window runs the same search, and only the one that finds itself first reacts. With
  // handles 5 and 9 both on track 3, both stop at 5: window 5 lights the note and window 9
  // returns. If window 5 is hidden, no window lights it.
  for (const auto& [wnd, roll] : g_open) {
    if (roll->TrackNumber != n.A || !roll->Notices.Active()) continue;
    if (roll == this && isVisible()) KVHighlightNote(n.Event, n.B);
    return;
  }
}

// Sets the channel shown and the channel new events get. Item 10 sets both to 9; item 0 sets the
// view to -1, meaning all channels, and new events then take the track's own channel.
void TPianoRoll::ChannelChosen(int item) {
  if (item > 0) {
    EventInsertChannel = EventViewChannel = item - 1;
  } else {
    EventViewChannel = -1;
    EventInsertChannel = TrackChannel0();
  }
  setFocus();
  NotesPB->update();
  CtrlPB->update();
}

void TPianoRoll::ApplyLaneChoices() {
  // Comes first because it may correct DispType and CtrlType, which the labels and the lane then
  // use.
  CheckLaneCombos();
  SetCtrlValueLabels();
  setFocus();
  CtrlPB->update();
}

void TPianoRoll::CheckLaneCombos() {
  // An audio track shows one of its six controllers only.
  const uint8_t type = Song.TrackVars->TrackType[TrackNumber];
  // Track types 2 and 3 count as audio here; every other type gets the full choice.
  const bool audio = type == 2 || type == 3;
  if (audio) {
    // View 1 is "Control". An audio track reached with pitch bend (4) and controller 64 ends up
    // with view 1 and controller 7.
    DispType = 1;
    if (std::find(std::begin(kAudioCtrlTypes), std::end(kAudioCtrlTypes), CtrlType) == std::end(kAudioCtrlTypes))
      CtrlType = 7;
  }
  DispType = std::clamp(DispType, 0, 4);
  DispTypeCombo->setCurrentIndex(DispType);
  CtrlTypeCombo->setCurrentIndex(std::clamp(CtrlType, 0, 127));
  // On a track that is not audio, CtrlType may be missing from the six; the audio combo then rests
  // on item 0, hidden, and CtrlType keeps its value.
  const auto* a = std::find(std::begin(kAudioCtrlTypes), std::end(kAudioCtrlTypes), CtrlType);
  AudioCtrlTypeCombo->setCurrentIndex(a == std::end(kAudioCtrlTypes) ? 0 : static_cast<int>(a - kAudioCtrlTypes));
  // At most one of the two controller combos is visible, and neither is unless the view is
  // "Control".
  CtrlTypeCombo->setVisible(DispType == 1 && !audio);
  AudioCtrlTypeCombo->setVisible(DispType == 1 && audio);
}

void TPianoRoll::DisplayVarsChanged() {
  // Called from creation on, before the last controls exist.
  if (!HorzScroll || !VertScroll || !AudioCtrlTypeCombo) return;
  SyncScrollBars();
  CheckLaneCombos();
}

void TPianoRoll::BuildContextMenu() {
  ContextPopMenu = new QMenu(this);
  ContextPopMenu->setObjectName("ContextPopMenu");
  // The object names matter: TranslateTexts finds the actions by them. Items created with an empty
  // caption get their text in PopUpContextMenu, since it depends on the channel and on where the
  // menu opens.
  auto item = [this](const char* name, const QString& caption, auto action) {
    QAction* a = ContextPopMenu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, action);
    return a;
  };
  // Takes the edit's result only so that the call can stand as its argument: the edit is finished
  // before the panes are repainted.
  auto edited = [this](bool) { RepaintPanes(); };
  item("UndoMItem", QStringLiteral("Undo"), [this] {
    // Followed by RedrawScreen, not RepaintPanes: undo changes events behind the window's back, so
    // the lit notes and gesture pointers have to go too.
    if (UndoVars.UndoHistory) UndoVars.UndoHistory->GetUndo();
    RedrawScreen();
  });
  ContextPopMenu->addSeparator();
  item("DeleteMItem", QStringLiteral("Delete Selected Events"), [=, this] { edited(DeleteKeyPressed(true)); });
  ContextPopMenu->addSeparator();
  selectAllEvtsItem_ = item("SelectAllEvtsMItem", QString(), [this] {
    SelectAllEvents();
    RepaintPanes();
    SetFromThru();
  });
  // From the note area the notes of the view, from the lane what the lane shows.
  selectAllSpecificItem_ = item("SelectAllSpecificMItem", QString(), [this] {
    if (menuFromLane_) SelectAllShownCtrls();
    else SelectAllNotes();
    RepaintPanes();
    SetFromThru();
  });
  ContextPopMenu->addSeparator();
  item("CutMItem", QStringLiteral("Cut"), [=, this] { edited(CutSelectedItems()); });
  item("CopyMItem", QStringLiteral("Copy"), [this] { CopySelectedItems(); });
  pasteReplaceItem_ = item("PasteReplaceMItem", QStringLiteral("Paste - Replace"), [=, this] { edited(PasteReplace()); });
  pasteMergeItem_ = item("PasteMergeMItem", QStringLiteral("Paste - Merge"), [=, this] { edited(PasteMerge()); });
  ContextPopMenu->addSeparator();
  rechanAllItem_ = item("RechanAllEvtsToTrkChanMItem", QString(), [=, this] { edited(RechannelEvents(-1)); });
  rechanTrackItem_ = item("RechanToTrkChanMItem", QString(), [=, this] { edited(RechannelEvents(TrackChannel0())); });
  rechanViewItem_ = item("RechanToViewChanMItem", QStringLiteral("Re-Channel Selected Events to the Current View Channel"),
                         [=, this] { edited(RechannelEvents(EventInsertChannel)); });
  ContextPopMenu->addSeparator();
  item("CancelMItem", QStringLiteral("Cancel Popup"), [] {});
}

void TPianoRoll::BuildDurPopMenu() {
  DurPopMenu = new QMenu(this);
  DurPopMenu->setObjectName("DurPopMenu");
  auto* style = new TDurMenuStyle;
  // setStyle does not take ownership, so the menu is made the style's parent and deletes it with
  // itself.
  style->setParent(DurPopMenu);
  DurPopMenu->setStyle(style);
  auto* group = new QActionGroup(DurPopMenu);
  // Ticking one item unticks the last. PopUpDurMenu depends on this, because the snap and insert
  // buttons share one menu with different current values.
  group->setExclusive(true);
  for (int i = 0; i < kDurationCount; ++i) {
    QAction* a = DurPopMenu->addAction(NoteDurImage(i), QString());
    a->setObjectName(QString::fromLatin1(kDurItemNames[i]));
    a->setToolTip(QString::fromLatin1(kDurationNames[i]));
    a->setCheckable(true);
    a->setData(i);
    group->addAction(a);
    DurItems[i] = a;
    connect(a, &QAction::triggered, this, [this, i] { DurPopMenuItemClick(i); });
  }
}

void TPianoRoll::PopUpDurMenu(int tag) {
  // The snap may be none; an insert duration may not.
  durMenuTag_ = tag;
  DurItems[0]->setVisible(tag == 1);
  DurItems[tag == 1 ? SnapIndex : InsertDurIndex]->setChecked(true);
  QToolButton* from = tag == 1 ? SnapSpdButton : InsertDurSpdButton;
  DurPopMenu->popup(from->mapToGlobal(QPoint(15, 15)));
}

void TPianoRoll::DurPopMenuItemClick(int index) {
  if (durMenuTag_ == 1) {
    // Read before SetSnapIndex, which can change it; the comparison below then tells whether the
    // grid has to be redrawn.
    const bool wasStraight = F4StyleIsStraight;
    SetSnapIndex(index);
    // Saves the index as SetSnapIndex left it, not the one clicked.
    MainOptions.SetInt32(MainOpt::PianoRollSnapIndex, SnapIndex);
    SnapSpdButton->setIcon(NoteDurImage(SnapIndex));
    // Eighth triplets divide every grid's beats in three: message 1025 repaints them.
    if (F4StyleIsStraight != wasStraight) SendMessage(Handle, WM_USER + 1, 0, 0);
  } else if (durMenuTag_ == 2 && index > 0) {
    // Item 0 is hidden for this button, and the test above also keeps "None" from becoming an
    // insert duration.
    InsertDurIndex = index;
    MainOptions.SetInt32(MainOpt::PianoRollInsertDurIndex, index);
    InsertDurSpdButton->setIcon(NoteDurImage(index));
  }
}

void TPianoRoll::PopUpContextMenu(bool fromLane, const QPoint& globalPos) {
  menuFromLane_ = fromLane;
  // A negative view channel means all channels, which selects the captions below. From the lane
  // with one channel in view, for example, they are 2872 and 2889.
  const bool all = EventViewChannel < 0;
  auto text = [](int id) { return QString::fromStdString(PS(id)); };
  selectAllEvtsItem_->setText(text(all ? 2870 : 2872));
  selectAllSpecificItem_->setText(text(fromLane ? (all ? 2888 : 2889) : (all ? 2871 : 2873)));
  pasteReplaceItem_->setEnabled(ClipboardEventCount != 0);
  pasteMergeItem_->setEnabled(ClipboardEventCount != 0);
  // With all channels in view there is no single view channel to move events to.
  rechanViewItem_->setEnabled(!all);
  // Completes a caption that ends before the channel number. Channels are stored from 0, so a
  // stored 9 adds " 10)".
  const QString chan = QStringLiteral(" %1)").arg(TrackChannel0() + 1);
  rechanAllItem_->setText(text(2868) + chan);
  rechanTrackItem_->setText(text(2869) + chan);
  ContextPopMenu->popup(globalPos);
}

// A song without switches counts as stopped. The mouse handlers ask this at the press and again
// later, because playback can start in the middle of a gesture.
bool TPianoRoll::ClockRunning() const { return Song.Switches && Song.Switches->ClockRunning.load(); }

void TPianoRoll::FillTrackCombo() {
  // Clearing, filling and selecting all emit currentIndexChanged; the flag makes its handler
  // ignore them, so a refill does not change the song's current track.
  syncing_ = true;
  TrackCombo->clear();
  for (int t = 1; t <= kSongTrackCount; ++t) TrackCombo->addItem(QString::fromStdString(TrackComboText(t)));
  TrackCombo->setCurrentIndex(TrackNumber - 1);
  syncing_ = false;
}

void TPianoRoll::TranslateTexts() {
  // Without a language module the texts given at creation stay.
  if (!LanguageDLL) return;
  TrackLabel->setText(DesignedText(2858, "Track"));
  SnapLabel->setText(DesignedText(2859, "Snap"));
  InsertDurLabel->setText(DesignedText(2860, "Dur"));
  ChanLabel->setText(DesignedText(2861, "Chan"));
  DispTypeLabel->setText(DesignedText(2862, "View/Edit"));
  HelpButton->setText(DesignedText(272, "Help"));
  // The names repeat those given in BuildContextMenu, and the two have to agree: an action that is
  // not found is skipped without notice. The caption it has now is passed along as the designed
  // text.
  const std::pair<const char*, int> items[] = {
      {"DeleteMItem", 2900}, {"SelectAllEvtsMItem", 2867}, {"SelectAllSpecificMItem", 2901},
      {"CutMItem", 118},     {"CopyMItem", 117},           {"PasteReplaceMItem", 2863},
      {"PasteMergeMItem", 2864}, {"RechanToViewChanMItem", 2865}, {"CancelMItem", 2866},
      {"UndoMItem", 1734}};
  for (const auto& [name, id] : items)
    if (QAction* a = ContextPopMenu->findChild<QAction*>(QString::fromLatin1(name)))
      a->setText(DesignedText(id, a->text().toUtf8().constData()));
  // The ids run on in item order: item 2, "Audio Aux1 Send", uses 2908. Adding or moving an item
  // shifts the texts of those after it; the view types below depend on order in the same way.
  for (int i = 0; i < AudioCtrlTypeCombo->count(); ++i)
    AudioCtrlTypeCombo->setItemText(i, DesignedText(2906 + i, AudioCtrlTypeCombo->itemText(i).toUtf8().constData()));
  for (int i = 0; i < DispTypeCombo->count(); ++i)
    DispTypeCombo->setItemText(i, DesignedText(2913 + i, DispTypeCombo->itemText(i).toUtf8().constData()));
  // The controller names are the module's own: the program's table uses
  // some of those ids for other texts.
  std::string text;
  // Looked up first, so a controller the module does not name keeps the text it was created with.
  for (int n = 0; n < CtrlTypeCombo->count(); ++n)
    if (LanguageDLL->Lookup(static_cast<uint16_t>(2952 + n), text)) CtrlTypeCombo->setItemText(n, QString::fromStdString(PS(2952 + n)));
  ChanCombo->setItemText(0, DesignedText(735, "All"));
}

void TPianoRoll::SetHints() {
  // Hints come from the catalogue in hint form, whether translated or not.
  const std::pair<QWidget*, int> hints[] = {
      {KeyBdPB, 4738},       {TrackCombo, 4739},    {TrackLabel, 4739},         {SnapSpdButton, 4740},
      {SnapLabel, 4740},     {InsertDurSpdButton, 4741}, {InsertDurLabel, 4741}, {ChanCombo, 4742},
      {ChanLabel, 4742},     {DispTypeCombo, 4743}, {DispTypeLabel, 4743},      {CtrlTypeCombo, 4744},
      {AudioCtrlTypeCombo, 4744}, {SelZoomBut, 4745}, {SplitPanel, 4746},         {ChordPB, 4747},
      {TimeLinePB, 4748},    {PitchLabel, 4749},    {TimeLabel, 4749},          {LocMarkerSpdBut, 2925},
      {CtrlTimeLinePB, 2928}, {VertZoomPlusBut, 2920}, {VertZoomMinusBut, 2921}, {HorzZoomPlusBut, 2926},
      {HorzZoomMinusBut, 2927}};
  for (const auto& [w, id] : hints) w->setToolTip(QString::fromStdString(PSHint(id)));
}

void TPianoRoll::SetTrack(int32_t track) {
  // Ends the sounding note before the track number changes, as it was started for the old track.
  UpdateLiveNote(-1, -1, 0);
  TrackNumber = std::clamp(track, 1, kSongTrackCount);
  // The lit notes are events of the old track.
  lit_.clear();
  EventInsertChannel = TrackChannel0();
  // A view of all channels stays so. A view of one channel moves to the new track's: going to a
  // track on channel 10 sets the view to 9 and the combo to item 10.
  if (EventViewChannel >= 0) {
    EventViewChannel = EventInsertChannel;
    ChanCombo->setCurrentIndex(EventViewChannel + 1);
  }
  FillTrackCombo();
  ApplyLaneChoices();
  AdjustVertNoteScrollForNewTrack();
  SyncScrollBars();
  RepaintPanes();
}

void TPianoRoll::ApplyPaneSizes() {
  // The time panes share one grid column, so the ruler's width serves for all of them.
  HorzTickPixelsPerScreen = TimeLinePB->width();
  VertNotePixelsPerScreen = NotesPB->height();
  CtrlBot = CtrlPB->height();
  // The middle of the lane is the base line for pitch bend, whose values go both ways; the other
  // views grow from CtrlBot.
  CtrlCenter = CtrlBot / 2;
  CtrlRight = CtrlPB->width();
  // The layouts made while the window is being created do not count: the
  // first one of the shown window fits sixteen quarter notes.
  if (firstLayout_ && isVisible() && TimeLinePB->width() > 0) {
    // Cleared before zooming so that it happens once: later resizes keep the scale the user has
    // chosen.
    firstLayout_ = false;
    SetInitialZoom(TimeLinePB->width());
  }
  AdjustVertNoteScrollForNewTrack();
  SyncScrollBars();
  PlaceCtrlValueLabels();
  PlaceLocMarker();
}

void TPianoRoll::SyncScrollBars() {
  // Without the flag these calls would reach the valueChanged handlers, which take the focus and,
  // while stopped, move the song position to the left edge.
  syncing_ = true;
  // The range is set before the value, because a scroll bar clamps its value to the range in
  // force. A position beyond the old maximum would otherwise be cut short.
  HorzScroll->setRange(0, std::max(0, HorzScrollMax));
  HorzScroll->setPageStep(HorzLargeChange);
  HorzScroll->setSingleStep(HorzSmallChange);
  HorzScroll->setValue(LeftSideTick);
  VertScroll->setRange(0, VertScrollMax);
  VertScroll->setValue(VertScrollPos);
  syncing_ = false;
}

void TPianoRoll::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Child geometry follows the layout; read the pane sizes once it has run.
  if (layout()) layout()->activate();
  ApplyPaneSizes();
}

void TPianoRoll::RepaintPanes() {
  NotesPB->update();
  KeyBdPB->update();
  TimeLinePB->update();
  CtrlPB->update();
  CtrlTimeLinePB->update();
  ChordPB->update();
  // The marker is a widget over the ruler rather than part of its painting, so it has to be moved
  // when the scale or the left edge changes.
  PlaceLocMarker();
}

void TPianoRoll::RedrawScreen() {
  // The song's data changed or another song replaced it: no node is kept,
  // and a gesture on the old data ends.
  lit_.clear();
  MouseCursNoteInfo.Event = nullptr;
  MouseCursCtrlInfo.Event = nullptr;
  // A release that arrives afterwards finds no gesture and so applies no edit to the new data.
  gesture_ = laneGesture_ = ctrlDrag_ = false;
  FillTrackCombo();
  ResetCaches();
  AdjustVertNoteScrollForNewTrack();
  SyncScrollBars();
  RepaintPanes();
}

void TPianoRoll::UpdateLocation() {
  // Off the view, the panes turn a page: the play position's bar at the left
  // edge. Otherwise only the marker moves.
  const int32_t t = Song.TimeVars && Song.Switches ? CurrentPlayTick() : 0;
  if (t < LeftSideTick || t > RightSideTick) {
    int32_t bar, tick, beat;
    TickToBarBeatTick(t, bar, tick, beat);
    // Beat and tick are 0, so the page starts on the bar line: a position in the middle of bar 9
    // puts the start of bar 9 at the left edge.
    SetLeftSideTick(BarBeatTickToTick(bar, 0, 0));
    SyncScrollBars();
    RepaintPanes();
    return;
  }
  PlaceLocMarker();
}

void TPianoRoll::KVHighlightNote(const EvRec* event, int32_t vel) {
  if (!event || !EvFitsViewChannel(*event)) return;
  // The high four bits are the kind of message and the low four the channel, so 0x95 gives 0x90, a
  // note-on.
  const uint8_t kind = event->EventType & 0xF0;
  if (kind != 0x90 && kind != 0x80) return;
  // A note-on with velocity 0 counts as a note-off, as MIDI has it. The set is updated before the
  // visibility test, so a note lit outside the view shows lit when it scrolls in.
  if (kind == 0x90 && vel > 0) lit_.insert(event);
  else lit_.erase(event);
  // Only the note's own rectangle is drawn again, when it is on screen.
  if (event->TimeStamp > RightSideTick || event->TimeStamp + event->Dur < LeftSideTick) return;
  const int32_t y = PitchToVertPos(event->ByteB);
  // A negative row means the pitch is outside the rows shown.
  if (y < 0) return;
  const int32_t x0 = TickToHorzPixel(event->TimeStamp), x1 = TickToHorzPixel(double(event->TimeStamp) + event->Dur);
  // One pixel wider on each side, so that the note's outline is redrawn with it.
  NotesPB->update(QRect(QPoint(x0, y), QPoint(x1, y + VertPixelsPerNote)).adjusted(-1, -1, 1, 1));
}

void TPianoRoll::ClearPianoRollNotes() {
  // Every pane but the keyboard is drawn again, the notes unlit.
  lit_.clear();
  ChordPB->update();
  NotesPB->update();
  CtrlPB->update();
  TimeLinePB->update();
  CtrlTimeLinePB->update();
}

void TPianoRoll::EditDone() {
  // An edit may free lit events; their addresses must not light new ones.
  lit_.clear();
  TPianoRollCore::EditDone();
}

void TPianoRoll::PaintPane(TPianoRollPane* pane, QPainter& p) {
  switch (pane->Kind()) {
    case TPianoRollPane::Notes: {
      PaintNotesPane(p, *this, pane->size(), lit_);
      // The gesture is drawn over the unchanged notes; the song itself is edited only on release.
      if (!gesture_) break;
      QPen pen(Qt::black);
      pen.setStyle(Qt::DotLine);
      p.setPen(pen);
      p.setBrush(Qt::NoBrush);
      const auto& g = MouseCursNoteInfo;
      // SelMode is 2 for a plain press, 4 with Shift and 8 with Ctrl; bit 1 is added for a
      // selection box started off the notes. Shift with a box is 5.
      if (g.SelMode & 1) {
        // Normalized because a box may be dragged up or to the left of its start.
        p.drawRect(QRect(QPoint(g.OrigCursX, g.OrigCursY), QPoint(g.CurCursX, g.CurCursY)).normalized());
        break;
      }
      // Outlines of the selected notes where the drag would put them.
      const int32_t pitchOff = g.CursRegion == 2 ? g.CurPitch - g.OrigPitch : 0;
      // Only the grabbed region's offset can differ from zero: region 1 moves the start, 2 the
      // pitch, 3 the length.
      const int32_t stampOff = g.CursRegion == 1 ? g.CurStamp - g.OrigStamp : 0;
      const int32_t durOff = g.CursRegion == 3 ? g.CurDur - g.OrigDur : 0;
      if (!pitchOff && !stampOff && !durOff) break;
      // A drag to the right can bring in notes from before the view, so the walk starts earlier by
      // that offset. With the left edge at 1920 and a drag of +480 it starts with events reaching
      // 1440.
      for (EvPntr e = FirstEventReaching(LeftSideTick - std::max(0, stampOff)); e; e = e->next) {
        if ((e->EventType & 0xF0) != 0x90 || !EvFitsViewChannel(*e) || !IsSelected(*e)) continue;
        const double s = e->TimeStamp + stampOff, end = s + e->Dur + durOff;
        if (end < LeftSideTick) continue;
        // Relies on the list being in time order: every later note starts beyond the right edge
        // too.
        if (s > RightSideTick) break;
        const int y = PitchToVertPos(e->ByteB + pitchOff);
        if (y < 0) continue;
        // At least two pixels wide, so that a very short note keeps a visible outline.
        const int x0 = TickToHorzPixel(s), x1 = std::max(TickToHorzPixel(end), x0 + 2);
        p.drawRect(QRect(QPoint(x0, y), QPoint(x1, y + VertPixelsPerNote)));
        // A second outline, shifted by one pixel, makes the dotted line thicker.
        p.drawRect(QRect(QPoint(x0 + 1, y + 1), QPoint(x1 + 1, y + VertPixelsPerNote + 1)));
      }
      break;
    }
    case TPianoRollPane::Keyboard:
      PaintKeyboard(p, *this, pane->size());
      // Unlike the rulers, the keyboard draws the band even before the pointer moves, because a
      // click alone selects one pitch there.
      if (rulerPane_ == pane) {
        // The pitch band being chosen, inverted across the keyboard.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // XOR with white inverts what is already painted, so the keys stay readable. The smaller
        // and larger ends are sorted, as the drag can go either way.
        p.fillRect(QRect(QPoint(0, std::min(rulerOrig_, rulerCur_)), QPoint(pane->width(), std::max(rulerOrig_, rulerCur_))),
                   Qt::white);
      }
      break;
    case TPianoRollPane::TimeLine:
    case TPianoRollPane::CtrlTimeLine:
      PaintTimeRuler(p, *this, pane->size(),
                     pane->Kind() == TPianoRollPane::TimeLine ? TGridPane::NoteRuler : TGridPane::CtrlRuler);
      // With both ends equal it is a click, not a span, and nothing is marked.
      if (rulerPane_ == pane && rulerCur_ != rulerOrig_) {
        // The time span being chosen, inverted below the ruler's top line.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.fillRect(QRect(QPoint(std::min(rulerOrig_, rulerCur_), 1), QPoint(std::max(rulerOrig_, rulerCur_), pane->height())),
                   Qt::white);
      }
      break;
    case TPianoRollPane::Chord: PaintChordStrip(p, *this, pane->size()); break;
    case TPianoRollPane::Splitter:
      p.fillRect(pane->rect(), splitterDrag_ ? QColor(Qt::green) : palette().color(QPalette::Button));
      break;
    case TPianoRollPane::Marker: {
      // A downward pointer whose tip marks the play position.
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::black);
      p.setBrush(QColor(0, 0, 200));
      const QPointF tri[3] = {{0.5, 1.5}, {14.5, 1.5}, {7.5, 15.0}};
      p.drawPolygon(tri, 3);
      break;
    }
    case TPianoRollPane::NotesIndicator:
    case TPianoRollPane::CtrlIndicator:
    case TPianoRollPane::PianoIndicator: {
      // A small red pointer: up at the time on a ruler, right at the keyboard's row.
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::black);
      p.setBrush(Qt::red);
      const bool piano = pane->Kind() == TPianoRollPane::PianoIndicator;
      const QPointF up[3] = {{0.5, 6.5}, {14.5, 6.5}, {7.5, 0.5}};
      const QPointF right[3] = {{0.5, 0.5}, {8.5, 8.0}, {0.5, 15.5}};
      p.drawPolygon(piano ? right : up, 3);
      break;
    }
    case TPianoRollPane::Lane:
      if (ctrlDrag_ && ctrlPreview_) {
        // Where the drag puts the selected bars.
        const auto& c = MouseCursCtrlInfo;
        TLaneDragPreview drag;
        // Region 2 changes the value and region 3 the time, so at most one of the two offsets
        // differs from zero.
        drag.ValXPose = c.CursRegion == 2 ? c.CurVal - c.OrigVal : 0;
        drag.StampOffset = c.CursRegion == 3 ? c.CurStamp - c.OrigStamp : 0;
        PaintCtrlLane(p, *this, pane->size(), &drag);
        break;
      }
      PaintCtrlLane(p, *this, pane->size());
      if (laneGesture_ && pencil_) {
        // The drawn columns: white above the pencil's y, black from it to the base.
        const int base = DispType == 4 ? CtrlCenter : CtrlBot;
        for (int c = 0; c < static_cast<int>(PencilYAry.size()); ++c) {
          const int y = PencilYAry[static_cast<size_t>(c)];
          // A negative entry is a column the pencil has not drawn; the lane's own bars stay
          // visible there.
          if (y < 0) continue;
          // Wipes the whole column first, so that a taller old bar does not show above the drawn
          // value.
          p.fillRect(c, 0, 1, CtrlBot + 1, Qt::white);
          p.fillRect(QRect(QPoint(c, std::min(y, base)), QPoint(c, std::max(y, base))), Qt::black);
        }
      } else if (laneGesture_) {
        QPen pen(Qt::black);
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.drawLine(lineFrom_, lineTo_);
        p.drawLine(lineFrom_ + QPoint(1, 1), lineTo_ + QPoint(1, 1));
      }
      break;
  }
}

void TPianoRoll::PaneMouseDown(TPianoRollPane* pane, QMouseEvent* e) {
  const auto kind = pane->Kind();
  // The indicators lie over other widgets and would catch the pointer, so one that is touched gets
  // out of the way.
  if (kind >= TPianoRollPane::NotesIndicator) {
    pane->hide();
    return;
  }
  if (kind == TPianoRollPane::Splitter) {
    if (e->button() != Qt::LeftButton) return;
    splitterDrag_ = true;
    // While dragged the bar runs from the keyboard column to short of the right edge, in lime.
    SplitPanel->setGeometry(KeyBdPB->x() + KeyBdPB->width() + 2, SplitPanel->y(),
                            width() - 19 - (KeyBdPB->x() + KeyBdPB->width() + 2), SplitPanel->height());
    SplitPanel->update();
    return;
  }
  if (kind == TPianoRollPane::Chord || kind == TPianoRollPane::Marker) {
    // The marker is a child of the ruler, so its own x is added to get ruler pixels: a press at 7
    // in a marker at 93 is pixel 100. The chord strip shares the ruler's column and needs no
    // change.
    const int x = kind == TPianoRollPane::Marker ? pane->x() + e->position().toPoint().x() : e->position().toPoint().x();
    if (e->button() == Qt::RightButton) {
      // The press moves the song position; the menu opens from the marker
      // at the play position, from the strip at the pointer.
      MarkerMouse(e, QEvent::MouseButtonPress, x, kind == TPianoRollPane::Chord);
      PopUpContextMenu(false, kind == TPianoRollPane::Marker ? LocMarkerSpdBut->mapToGlobal(QPoint(7, 15))
                                                             : e->globalPosition().toPoint());
      return;
    }
    if (e->button() == Qt::LeftButton) MarkerMouse(e, QEvent::MouseButtonPress, x, kind == TPianoRollPane::Chord);
    return;
  }
  if (e->button() == Qt::RightButton &&
      (kind == TPianoRollPane::Notes || kind == TPianoRollPane::Lane || kind == TPianoRollPane::TimeLine ||
       kind == TPianoRollPane::CtrlTimeLine)) {
    // The note area's ticks are snapped, the lane's are not.
    RightButtonPosition(e->position().toPoint().x(), kind == TPianoRollPane::Notes || kind == TPianoRollPane::TimeLine);
    PopUpContextMenu(kind == TPianoRollPane::Lane || kind == TPianoRollPane::CtrlTimeLine,
                     e->globalPosition().toPoint());
    return;
  }
  if (kind == TPianoRollPane::Keyboard || kind == TPianoRollPane::TimeLine || kind == TPianoRollPane::CtrlTimeLine) {
    RulerMouseDown(pane, e);
    return;
  }
  if (kind == TPianoRollPane::Lane) {
    // -32768 means that no value hint is showing. It lies below any value the lane labels give,
    // the lowest being -8192.
    if (LastCtrlHintVal != -32768) {
      QToolTip::hideText();
      LastCtrlHintVal = -32768;
    }
    if (e->button() != Qt::LeftButton || ClockRunning()) return;
    auto& c = MouseCursCtrlInfo;
    // Clears the last gesture, its event pointer included, before the hit test fills in the new
    // one.
    c = {};
    c.OrigCursX = c.CurCursX = e->position().toPoint().x();
    c.OrigCursY = c.CurCursY = e->position().toPoint().y();
    if (IsCursorOverCtrl(c)) {
      // On a bar: select it (Shift adds, Ctrl alone toggles) and drag its value or time.
      const auto mods = e->modifiers();
      // Shift is tested first, so both keys over a bar act as Shift.
      c.SelMode = (mods & Qt::ShiftModifier) ? 4 : (mods & Qt::ControlModifier) ? 8 : 2;
      if (c.SelMode == 2) SelectOnly(c.Event);
      else MarkSelected(c.Event, c.Idx, c.SelMode);
      // Both halves start equal. The release applies current minus original, so a click without a
      // move changes nothing.
      c.OrigStamp = c.CurStamp;
      c.OrigVal = c.CurVal = c.CtrlValue;
      ctrlDrag_ = true;
      RepaintPanes();
      return;
    }
    // Pressing on the lane's background deselects and starts the line tool,
    // with Shift+Ctrl the pencil.
    SelectOnly(nullptr);
    laneGesture_ = true;
    lineFrom_ = lineTo_ = e->position().toPoint();
    // Masks first and then compares, so both keys have to be held; other modifiers do not matter.
    pencil_ = (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) == (Qt::ShiftModifier | Qt::ControlModifier);
    if (pencil_) StartPencil(lineFrom_.x(), lineFrom_.y());
    RepaintPanes();
    return;
  }
  if (pane->Kind() != TPianoRollPane::Notes || e->button() != Qt::LeftButton || ClockRunning()) return;
  auto& g = MouseCursNoteInfo;
  g = {};
  const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
  g.OrigCursX = g.CurCursX = x;
  g.OrigCursY = g.CurCursY = y;
  const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  // Both keys together give 2. Over a note that is a plain press; off the notes the branch below
  // inserts a note instead.
  g.SelMode = mods == Qt::ShiftModifier ? 4 : mods == Qt::ControlModifier ? 8 : 2;
  gesture_ = true;
  if (IsCursorOverNote(g)) {
    g.OrigStamp = g.CurStamp;
    g.OrigPitch = g.CurPitch;
    g.OrigDur = g.CurDur;
    // In the all-channels view the note sounds on the track's channel (0
    // when it has none), else on its own.
    UpdateLiveNote(g.CurPitch, EventViewChannel == -1 ? Song.TrackVars->Channel[TrackNumber] - 1 : g.Chan, g.Vel);
    EvPntr hit = g.Event;
    if (hit) {
      // A plain press selects this note alone; Shift adds it, Ctrl toggles it.
      if (g.SelMode == 2) {
        SelectOnly(hit);
      } else {
        MarkSelected(hit, g.Idx, g.SelMode);
      }
    }
    // The start point is snapped like the points that follow it in PaneMouseMove.
    g.OrigCursX = g.CurCursX = AdjustXForSnap(x);
  } else if (mods == (Qt::ShiftModifier | Qt::ControlModifier)) {
    // An insertion is complete at the press, so the moves and release that follow must not be
    // taken for a drag.
    gesture_ = false;
    InsertNote(HorzPixelToTick(x, true), VertPosToPitch(y));
  } else {
    g.OrigCursX = g.CurCursX = AdjustXForSnap(x);
    // Marks a selection box and keeps the key mode in the other bits; NoteGestureDone takes the
    // bit off again.
    g.SelMode |= 1;
  }
  RepaintPanes();
}

void TPianoRoll::PaneMouseMove(TPianoRollPane* pane, QMouseEvent* e) {
  const auto kind = pane->Kind();
  if (kind >= TPianoRollPane::NotesIndicator) {
    pane->hide();
    return;
  }
  // Remembered so that FormKeyDown can change the cursor when Shift or Ctrl goes down while the
  // pointer rests.
  hoverPane_ = pane;
  hoverPt_ = e->position().toPoint();
  // The indicators mirror the pointer in the panes it is not over.
  switch (kind) {
    case TPianoRollPane::Notes: PlaceIndicators(hoverPt_.x(), hoverPt_.y(), true, true, true); break;
    case TPianoRollPane::TimeLine: PlaceIndicators(hoverPt_.x(), -1, false, true, false); break;
    case TPianoRollPane::CtrlTimeLine: PlaceIndicators(hoverPt_.x(), -1, true, false, false); break;
    case TPianoRollPane::Lane: PlaceIndicators(hoverPt_.x(), -1, true, true, false); break;
    case TPianoRollPane::Keyboard:
    case TPianoRollPane::Chord: PlaceIndicators(-1, -1, false, false, false); break;
    default: break;
  }
  if (kind == TPianoRollPane::Splitter) {
    if (!splitterDrag_) return;
    // The controller panel takes the room below the pointer.
    const int y = pane->mapTo(this, e->position().toPoint()).y();
    // The 3 is about half the bar's height of 7. In a window 393 high with the pointer at y 243
    // the panel becomes 393 - 246 = 147, of which the lane gets 110.
    MasterCtrlPanelHeight = std::clamp(height() - (y + 3), 97, 283);
    ApplyCtrlPanelHeight();
    return;
  }
  if (kind == TPianoRollPane::Chord || kind == TPianoRollPane::Marker) {
    const int x = kind == TPianoRollPane::Marker ? pane->x() + e->position().toPoint().x() : e->position().toPoint().x();
    MarkerMouse(e, QEvent::MouseMove, x, kind == TPianoRollPane::Chord);
    return;
  }
  if (kind == TPianoRollPane::Keyboard || kind == TPianoRollPane::TimeLine || kind == TPianoRollPane::CtrlTimeLine) {
    RulerMouseMove(pane, e);
    return;
  }
  if (kind == TPianoRollPane::Lane) {
    const QPoint pt = e->position().toPoint();
    if (!ctrlDrag_ && !laneGesture_) {
      LaneHover(pt, e->modifiers());
      return;
    }
    if (ctrlDrag_ && !ClockRunning()) {
      // Once the value or time changed, the lane shows the drag's preview.
      auto& c = MouseCursCtrlInfo;
      double f;
      if (c.CursRegion == 2) {
        const int32_t v = CtrlPBVertToVal(pt.y(), f);
        if (v == c.CurVal) return;
        c.CurVal = v;
      } else {
        const int32_t t = HorzPixelToTick(pt.x(), false);
        // A time before the song's start is ignored and the last good one stays. An unchanged time
        // saves a repaint.
        if (t < 0 || t == c.CurStamp) return;
        c.CurStamp = t;
      }
      ctrlPreview_ = true;
      CtrlPB->update();
      return;
    }
    if (!laneGesture_ || ClockRunning()) return;
    if (pencil_) {
      // Draws from the last point to this one, so a fast move that skips pixels leaves no gap. The
      // last point is moved on only afterwards.
      PencilTo(lineTo_.x(), lineTo_.y(), pt.x(), pt.y());
      lineTo_ = pt;
    } else {
      lineTo_ = QPoint(std::clamp(pt.x(), 0, CtrlRight), std::clamp(pt.y(), 0, CtrlBot));
    }
    CtrlPB->update();
    return;
  }
  if (pane->Kind() != TPianoRollPane::Notes) return;
  const QPoint pt = e->position().toPoint();
  PitchLabel->setText(QString::fromStdString(NoteName(VertPosToPitch(pt.y()))));
  TimeLabel->setText(QString::fromStdString(TickToBarBeatTickStr(std::max(0, HorzPixelToTick(pt.x(), true)))));
  if (!gesture_) {
    // Moving without a gesture ends a sounding note.
    UpdateLiveNote(-1, -1, 0);
    HoverCursor(pane, pt, e->modifiers());
    return;
  }
  if (ClockRunning()) return;
  auto& g = MouseCursNoteInfo;
  const int x = AdjustXForSnap(pt.x());
  if (g.SelMode & 1) {
    g.CurCursX = x;
    g.CurCursY = pt.y();
  } else if (g.CursRegion == 2) {
    const int32_t pitch = VertPosToPitch(pt.y());
    if (pitch != g.CurPitch) {
      // Sounds only when the pitch changes, so moving within a row does not strike the note again.
      // The channel stays the one chosen at the press.
      UpdateLiveNote(pitch, LiveNoteChan, 100);
      g.CurPitch = pitch;
    }
  } else if (g.CursRegion == 3) {
    // The length is measured from the note's own start, not from where it was grabbed: a start of
    // 960 with the pointer at 1440 gives 480.
    const int32_t d = HorzPixelToTick(pt.x(), true) - g.OrigStamp;
    // Lengths of zero or less are passed over, so pulling the end back past the start leaves the
    // last positive length.
    if (d > 0 && d != g.CurDur) g.CurDur = d;
  } else if (g.CursRegion == 1) {
    const int32_t t = HorzPixelToTick(pt.x(), true);
    if (t > 0 && t != g.CurStamp) g.CurStamp = t;
  }
  NotesPB->update();
}

void TPianoRoll::PaneMouseUp(TPianoRollPane* pane, QMouseEvent* e) {
  const auto kind = pane->Kind();
  if (kind == TPianoRollPane::Splitter) {
    if (!splitterDrag_) return;
    splitterDrag_ = false;
    // The drag placed the bar by hand with setGeometry; invalidating and running the layout puts
    // it back in its row at full width.
    if (layout()) layout()->invalidate(), layout()->activate();
    SplitPanel->update();
    ApplyPaneSizes();
    RepaintPanes();
    return;
  }
  if (kind == TPianoRollPane::Chord || kind == TPianoRollPane::Marker) {
    // Nothing to apply here: MarkerMouse has already set the song position on the press and on
    // every move.
    markerDrag_ = false;
    return;
  }
  if (kind == TPianoRollPane::Keyboard || kind == TPianoRollPane::TimeLine || kind == TPianoRollPane::CtrlTimeLine) {
    RulerMouseUp(pane, e);
    return;
  }
  if (kind == TPianoRollPane::Lane) {
    if (ctrlDrag_) {
      // Cleared before the edit, so that any painting from here on shows the real values and not
      // the preview.
      ctrlDrag_ = ctrlPreview_ = false;
      const auto& c = MouseCursCtrlInfo;
      // If playback started during the drag, the gesture ends without an edit.
      if (!ClockRunning()) {
        if (c.CursRegion == 2) ChangeSelectedCtrlValues(c.CurVal - c.OrigVal);
        else MoveSelectedCtrls(c.CurStamp - c.OrigStamp);
      }
    } else if (laneGesture_) {
      laneGesture_ = false;
      if (!ClockRunning()) {
        double f;
        // The line's ends become unsnapped ticks and lane values. The conversion also fills f,
        // which is not used here.
        if (pencil_)
          PencilRelease();
        else
          LineTool(HorzPixelToTick(lineFrom_.x(), false), HorzPixelToTick(lineTo_.x(), false),
                   CtrlPBVertToVal(lineFrom_.y(), f), CtrlPBVertToVal(lineTo_.y(), f));
      }
      pencil_ = false;
    } else {
      // Without a gesture only the cursor follows: the arrow off the bars.
      TcursCtrlInfo probe;
      probe.CurCursX = e->position().toPoint().x();
      probe.CurCursY = e->position().toPoint().y();
      if (IsCursorOverCtrl(probe)) HoverCursor(pane, e->position().toPoint(), e->modifiers());
      else pane->setCursor(Qt::ArrowCursor);
    }
    // Every release: the panes show the result and From/Thru follows the selection.
    SetFromThru();
    RepaintPanes();
    return;
  }
  if (pane->Kind() != TPianoRollPane::Notes) return;
  UpdateLiveNote(-1, -1, 0);
  if (!gesture_) {
    // Without a gesture only the cursor follows; the selection is reported below.
    HoverCursor(pane, e->position().toPoint(), e->modifiers());
  } else {
    gesture_ = false;
    if (!ClockRunning()) NoteGestureDone();
  }
  SetFromThru();
  RepaintPanes();
}

void TPianoRoll::NoteGestureDone() {
  auto& g = MouseCursNoteInfo;
  if (g.SelMode & 1) {
    // The pointer may have been released outside the pane, so the current point is brought back to
    // its edges before conversion.
    const int cy = std::clamp(g.CurCursY, 0, NotesPB->height());
    const int cx = std::clamp(g.CurCursX, 0, NotesPB->width());
    const int32_t p1 = VertPosToPitch(std::min(g.OrigCursY, cy)), p2 = VertPosToPitch(std::max(g.OrigCursY, cy));
    const int32_t t1 = HorzPixelToTick(std::min(g.OrigCursX, cx), true);
    const int32_t t2 = HorzPixelToTick(std::max(g.OrigCursX, cx), true);
    // Pitch falls as y grows, so the two pitches are sorted again after conversion. Taking off bit
    // 1 turns 5 back into 4, the mode for Shift.
    SelectNotes(t1, t2, std::min(p1, p2), std::max(p1, p2), g.SelMode & ~1);
  } else if (g.CursRegion == 2 && g.CurPitch != g.OrigPitch) {
    // The whole selection moves by the distance the grabbed note moved: from 60 to 64 is +4 for
    // each. A drag back to where it began calls no edit.
    TransposeSelected(g.CurPitch - g.OrigPitch);
  } else if (g.CursRegion == 3 && g.CurDur != g.OrigDur) {
    ChangeSelectedDurations(g.CurDur - g.OrigDur);
  } else if (g.CursRegion == 1 && g.CurStamp != g.OrigStamp) {
    MoveSelected(g.CurStamp - g.OrigStamp);
  }
}

void TPianoRoll::SetCtrlValueLabels() {
  static const char* const bend[5] = {"8191---", "4096---", "0---", "-4096---", "-8192---"};
  static const char* const pan[5] = {"63---", "32---", "0---", "-32---", "-64---"};
  static const char* const plain[5] = {"127---", "96---", "64---", "32---", "0---"};
  // Pan is shown around its centre, so 127, 64 and 0 read 63, 0 and -64. LaneHover uses the same
  // test and offset for its readouts, and the two have to agree.
  const char* const* texts = DispType == 4 ? bend : DispType == 1 && CtrlType == 10 ? pan : plain;
  for (int k = 0; k < 5; ++k) CtrlValueLabels[k]->setText(QString::fromLatin1(texts[k]));
}

void TPianoRoll::PlaceCtrlValueLabels() {
  // Each label centred on its quarter line of the lane (the top, the three
  // guide lines, the zero line at the bottom).
  QWidget* col = CtrlValueLabels[0]->parentWidget();
  // Both tops are taken in window coordinates, since the lane and the label column have different
  // parents or origins.
  const int laneTop = CtrlPB->mapTo(this, QPoint(0, 0)).y() - col->mapTo(this, QPoint(0, 0)).y();
  for (int k = 0; k < 5; ++k) {
    QLabel* l = CtrlValueLabels[k];
    const int h = l->sizeHint().height();
    // With a lane 110 high, label 1 is at 27.5, rounded to 28; a label 12 high then starts 6 above
    // that.
    const int y = laneTop + RoundEven(CtrlBot * k / 4.0) - h / 2;
    // The clamp keeps the lowest label, centred on the lane's bottom line, from being cut off by
    // the column's end.
    l->setGeometry(0, std::clamp(y, 0, std::max(0, col->height() - h)), col->width() - 2, h);
  }
}

void TPianoRoll::ApplyCtrlPanelHeight() {
  // The panel holds the control ruler (16 + 1), the lane and the scroll row (20).
  CtrlPB->setFixedHeight(std::max(20, MasterCtrlPanelHeight - 17 - 20));
  if (layout()) layout()->activate();
  ApplyPaneSizes();
  CtrlPB->update();
}

void TPianoRoll::PlaceLocMarker() {
  // During a drag MarkerMouse places the marker itself, and a repaint must not pull it elsewhere.
  if (markerDrag_ || !LocMarkerSpdBut) return;
  const int32_t t = Song.TimeVars && Song.Switches ? CurrentPlayTick() : 0;
  const int x = TickToHorzPixel(t);
  LocMarkerSpdBut->setVisible(x >= 0 && x <= HorzTickPixelsPerScreen);
  LocMarkerSpdBut->move(x - 7, 0);
}

// Serves presses and moves on the marker and the chord strip, with x already in ruler pixels. A
// press stops playback and sets the position; later moves count only while the left button drags
// and the clock is stopped.
void TPianoRoll::MarkerMouse(QMouseEvent* e, QEvent::Type type, int x, bool chordStrip) {
  bool second = false;
  if (type == QEvent::MouseButtonPress) {
    if (ClockRunning() && StopPlayback) StopPlayback();
    // A second left press within the double-click time plays from here; the
    // right button neither drags nor plays.
    if (e->button() == Qt::LeftButton) {
      const qint64 now = QDateTime::currentMSecsSinceEpoch();
      second = lastMarkerPress_ != 0 && now - lastMarkerPress_ <= QApplication::doubleClickInterval();
      // Reset after a double press, so a third quick press counts as a first one and does not
      // start playback again.
      lastMarkerPress_ = second ? 0 : now;
    }
    markerDrag_ = e->button() == Qt::LeftButton && !second;
  } else if (!markerDrag_ || !(e->buttons() & Qt::LeftButton) || ClockRunning()) {
    return;
  }
  x = AdjustXForSnap(std::clamp(x, 0, HorzTickPixelsPerScreen));
  const int32_t tick = std::max(0, HorzPixelToTick(x, true));
  if (Song.TimeVars) Song.TimeVars->CurrentTick = tick;
  if (chordStrip) {
    ChaseTempoToTick(tick);
    ChaseMeterToTick(tick);
  }
  // Sent after CurrentTick is set, so the main window finds the new position when it handles the
  // message.
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 4, 0, 0);
  TimeLabel->setText(QString::fromStdString(TickToBarBeatTickStr(tick)));
  LocMarkerSpdBut->setVisible(true);
  // Placed directly, because PlaceLocMarker does nothing while the marker is dragged.
  LocMarkerSpdBut->move(TickToHorzPixel(tick) - 7, 0);
  // Comes last, when the song position is already the one pressed.
  if (second && StartPlayback) StartPlayback();
}

void TPianoRoll::RulerMouseDown(TPianoRollPane* pane, QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || ClockRunning()) return;
  const auto mods = e->modifiers();
  rulerMode_ = (mods & Qt::ShiftModifier) ? 4 : (mods & Qt::ControlModifier) ? 8 : 2;
  const QPoint pt = e->position().toPoint();
  // The one coordinate kept depends on the pane: y on the keyboard, snapped x on the note ruler,
  // plain x on the control ruler. The move and release handlers have to read it the same way.
  if (pane->Kind() == TPianoRollPane::Keyboard) rulerOrig_ = pt.y();
  else if (pane->Kind() == TPianoRollPane::TimeLine) rulerOrig_ = AdjustXForSnap(pt.x());
  else rulerOrig_ = pt.x();
  rulerCur_ = rulerOrig_;
  // Marks this pane as the one being dragged; painting, moves and the release all check it.
  rulerPane_ = pane;
  pane->update();
}

void TPianoRoll::RulerMouseMove(TPianoRollPane* pane, QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  const auto kind = pane->Kind();
  HoverCursor(pane, pt, e->modifiers());
  if (kind == TPianoRollPane::Keyboard) {
    PitchLabel->setText(QString::fromStdString(NoteName(VertPosToPitch(std::max(0, pt.y())))));
  } else {
    const bool snap = kind == TPianoRollPane::TimeLine;
    TimeLabel->setText(QString::fromStdString(TickToBarBeatTickStr(std::max(0, HorzPixelToTick(pt.x(), snap)))));
  }
  // The cursor and readouts above follow the pointer in any case; from here on only the pane where
  // the drag began counts.
  if (rulerPane_ != pane || ClockRunning()) return;
  rulerCur_ = kind == TPianoRollPane::Keyboard ? pt.y() : kind == TPianoRollPane::TimeLine ? AdjustXForSnap(pt.x()) : pt.x();
  pane->update();
}

void TPianoRoll::RulerMouseUp(TPianoRollPane* pane, QMouseEvent*) {
  if (rulerPane_ != pane) return;
  // Cleared before anything else, so that the next repaint no longer shows the inverted band.
  rulerPane_ = nullptr;
  if (ClockRunning()) {
    pane->update();
    return;
  }
  const auto kind = pane->Kind();
  if (kind == TPianoRollPane::Keyboard) {
    const int y0 = rulerOrig_, y1 = std::clamp(rulerCur_, 0, std::max(0, pane->height() - 1));
    const int32_t p0 = VertPosToPitch(y0), p1 = VertPosToPitch(y1);
    // A click without a move gives the same pitch twice and so selects that one pitch.
    SelectPitchRange(std::min(p0, p1), std::max(p0, p1), rulerMode_);
  } else {
    const bool snap = kind == TPianoRollPane::TimeLine;
    const bool lane = kind == TPianoRollPane::CtrlTimeLine;
    const int x1 = std::clamp(rulerCur_, 0, pane->width());
    // Three outcomes: a real span selects the events in it, a plain click clears the selection,
    // and a click with Shift or Ctrl goes to ExtendSelectionToTick.
    if (x1 != rulerOrig_) {
      const int32_t t0 = HorzPixelToTick(std::min(rulerOrig_, x1), snap);
      const int32_t t1 = HorzPixelToTick(std::max(rulerOrig_, x1), snap);
      SelectTimeSpan(t0, t1, rulerMode_, lane);
    } else if (rulerMode_ == 2) {
      SelectOnly(nullptr);
    } else {
      ExtendSelectionToTick(HorzPixelToTick(rulerOrig_, snap), rulerMode_, lane);
    }
  }
  RepaintPanes();
  SetFromThru();
}

void TPianoRoll::LaneHover(const QPoint& pt, Qt::KeyboardModifiers mods) {
  double f;
  const bool pan = DispType == 1 && CtrlType == 10;
  const int32_t under = CtrlPBVertToVal(std::clamp(pt.y(), 0, CtrlBot), f);
  // The label shows the value at the pointer's height, while the hint further down shows the bar's
  // own value. For pan both are shifted by 64, so 96 reads 32.
  PitchLabel->setText(QString::number(pan ? under - 64 : under));
  TimeLabel->setText(QString::fromStdString(TickToBarBeatTickStr(std::max(0, HorzPixelToTick(pt.x(), false)))));
  TcursCtrlInfo probe;
  probe.CurCursX = pt.x();
  probe.CurCursY = pt.y();
  if (IsCursorOverCtrl(probe)) {
    HoverCursor(CtrlPB, pt, mods);
    const int32_t shown = pan ? probe.CtrlValue - 64 : probe.CtrlValue;
    // The hint is shown again only when the value changes, not on every move along the same bar.
    if (shown != LastCtrlHintVal) {
      LastCtrlHintVal = shown;
      CtrlPB->setToolTip(QString::number(shown));
      QToolTip::showText(CtrlPB->mapToGlobal(pt), CtrlPB->toolTip(), CtrlPB);
    }
    return;
  }
  HoverCursor(CtrlPB, pt, mods);
  if (LastCtrlHintVal != -32768) {
    // Forgets the last value, so returning to the same bar shows its hint again.
    LastCtrlHintVal = -32768;
    CtrlPB->setToolTip(QString());
    QToolTip::hideText();
  }
}

void TPianoRoll::HoverCursor(TPianoRollPane* pane, const QPoint& pt, Qt::KeyboardModifiers mods) {
  const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
  switch (pane->Kind()) {
    case TPianoRollPane::Notes: {
      // A local probe, because a key press can bring this call in the middle of a drag, and
      // MouseCursNoteInfo then holds the gesture waiting for its release.
      TcursNoteInfo probe;
      probe.CurCursX = pt.x();
      probe.CurCursY = pt.y();
      if (IsCursorOverNote(probe)) {
        // The grab regions: the start (left third), the pitch (middle), the length (right).
        if (probe.CursRegion == 2) pane->setCursor(Qt::SizeVerCursor);
        else if (probe.CursRegion == 3) pane->setCursor(PianoRollCursor(crPnoRightArrow));
        else pane->setCursor(Qt::SizeHorCursor);
        return;
      }
      // The key combinations match those PaneMouseDown acts on: both keys insert, Shift adds, Ctrl
      // toggles. A change in one place needs the same in the other.
      pane->setCursor(PianoRollCursor(shift && ctrl ? crPnoPencil
                                      : shift       ? crPnoCrosshairPlus
                                      : ctrl        ? crPnoCrosshairXor
                                                    : crPnoCrosshair));
      return;
    }
    case TPianoRollPane::Keyboard:
    case TPianoRollPane::TimeLine:
    case TPianoRollPane::CtrlTimeLine:
      pane->setCursor(PianoRollCursor(shift ? crPnoCrosshairPlus : ctrl ? crPnoCrosshairXor : crPnoCrosshair));
      return;
    case TPianoRollPane::Lane: {
      TcursCtrlInfo probe;
      probe.CurCursX = pt.x();
      probe.CurCursY = pt.y();
      if (IsCursorOverCtrl(probe))
        pane->setCursor(probe.CursRegion == 3 ? Qt::SizeHorCursor : Qt::SizeVerCursor);
      else
        pane->setCursor(PianoRollCursor(shift && ctrl ? crPnoPencil : crPnoLine));
      return;
    }
    default: return;
  }
}

void TPianoRoll::PlaceIndicators(int x, int y, bool notes, bool ctrl, bool piano) {
  // Callers pass -1 for a coordinate they do not have, which hides the indicators that depend on
  // it.
  const bool onRuler = x >= 0 && x <= HorzTickPixelsPerScreen;
  NotesIndicatorSpdBut->setVisible(notes && onRuler);
  CtrlIndicatorSpdBut->setVisible(ctrl && onRuler);
  if (onRuler) {
    NotesIndicatorSpdBut->move(x - 7, TimeLinePB->height() - NotesIndicatorSpdBut->height());
    CtrlIndicatorSpdBut->move(x - 7, CtrlTimeLinePB->height() - CtrlIndicatorSpdBut->height());
  }
  // The keyboard's indicator at the centre of the pointer's row.
  const int rowTop = piano && y >= 0 ? PitchToVertPos(VertPosToPitch(y)) : -1;
  const int centre = rowTop + VertPixelsPerNote / 2;
  const bool onKeys = rowTop >= 0 && centre <= KeyBdPB->height();
  PianoIndicatorSpdBut->setVisible(onKeys);
  if (onKeys) {
    // Against the keyboard's right edge. With rows 7 high and a row top of 70 the centre is 73,
    // and the indicator, 16 high, starts 8 above it at 65.
    PianoIndicatorSpdBut->move(KeyBdPB->x() + KeyBdPB->width() - PianoIndicatorSpdBut->width(),
                               KeyBdPB->y() + centre - 8);
    PianoIndicatorSpdBut->raise();
  }
}

void TPianoRoll::ClearPointerReadouts() {
  PitchLabel->clear();
  TimeLabel->clear();
  PlaceIndicators(-1, -1, false, false, false);
}

void TPianoRoll::PaneLeave(TPianoRollPane* pane) {
  // The test keeps a leave from one pane from clearing another that has been recorded since.
  if (hoverPane_ == pane) hoverPane_ = nullptr;
}

bool TPianoRoll::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseMove && watched->isWidgetType() &&
      (watched->objectName() == QLatin1String("TopPanel") || watched->objectName() == QLatin1String("MousePosPanel") ||
       watched->objectName() == QLatin1String("CtrlLabelPanel"))) {
    // The panels are recognised by the object names set in the constructor. Returning false lets
    // the panel still handle the move.
    ClearPointerReadouts();
    return false;
  }
  if (e->type() == QEvent::KeyPress) {
    // The combos and scroll bars keep their own keys but share the window's.
    auto* key = static_cast<QKeyEvent*>(e);
    const bool modifier = key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control || key->key() == Qt::Key_Alt;
    // The handler runs for every key. Delete and Ctrl+Z stop here, while Shift, Ctrl and Alt
    // update the cursor and still reach the control.
    return FormKeyDown(key) && !modifier;
  }
  return QWidget::eventFilter(watched, e);
}

void TPianoRoll::mouseMoveEvent(QMouseEvent* e) {
  // The window's own background between the panels.
  ClearPointerReadouts();
  QWidget::mouseMoveEvent(e);
}

void TPianoRoll::RightButtonPosition(int x, bool snap) {
  // Unlike MarkerMouse, a right press leaves a running clock alone instead of stopping playback.
  if (ClockRunning() || !Song.TimeVars) return;
  x = std::clamp(x, 0, HorzTickPixelsPerScreen);
  Song.TimeVars->CurrentTick = std::max(0, HorzPixelToTick(snap ? AdjustXForSnap(x) : x, snap));
  if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 4, 0, 0);
  PlaceLocMarker();
}

// Returns true when the key was used. It serves the window's own key presses and, through
// eventFilter, those of the combos and scroll bars.
bool TPianoRoll::FormKeyDown(QKeyEvent* e) {
  const int key = e->key();
  if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt) {
    qint64& until = key == Qt::Key_Shift ? ShiftKeydownTime : key == Qt::Key_Control ? CtrlKeydownTime : AltKeydownTime;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Filters auto-repeat: each press extends the time by 100 ms. A press at 1000 lasts until
    // 1100, so a repeat at 1033 only moves the limit to 1133 and does not set the cursor again.
    const bool repeat = now < until;
    until = now + 100;
    if (!repeat && hoverPane_) {
      // The key going down is added by hand, as the event's modifiers may not include it yet.
      const Qt::KeyboardModifiers held = e->modifiers() | (key == Qt::Key_Shift     ? Qt::ShiftModifier
                                                           : key == Qt::Key_Control ? Qt::ControlModifier
                                                                                    : Qt::AltModifier);
      HoverCursor(hoverPane_, hoverPt_, held);
    }
    return true;
  }
  if (key == Qt::Key_Delete) {
    DeleteKeyPressed(true);
    RepaintPanes();
    return true;
  }
  // An exact comparison: with Shift held as well the key is not taken for undo.
  if (key == Qt::Key_Z && e->modifiers() == Qt::ControlModifier) {
    if (UndoVars.UndoHistory) UndoVars.UndoHistory->GetUndo();
    RedrawScreen();
    return true;
  }
  return false;
}

void TPianoRoll::keyPressEvent(QKeyEvent* e) {
  if (!FormKeyDown(e)) QWidget::keyPressEvent(e);
}

void TPianoRoll::wheelEvent(QWheelEvent* e) {
  const bool overKeys = KeyBdPB->geometry().contains(e->position().toPoint());
  QScrollBar* bar = overKeys ? VertScroll : HorzScroll;
  const int step = bar->singleStep();
  // Turning the wheel down raises the value, towards later times or lower pitches. Setting it goes
  // through the valueChanged handlers, so the view is updated there and, for the horizontal bar
  // while stopped, the song position too.
  bar->setValue(bar->value() + (e->angleDelta().y() < 0 ? step : -step));
}

}  // namespace vx
