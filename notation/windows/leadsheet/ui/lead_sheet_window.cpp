/*
 * Shows a lead sheet one page at a time and keeps it in step with the song position and the notes
 * being played. RedrawScreen walks the pages without drawing to find where each begins and marks
 * the picture dirty; the canvas's next paint then has RenderPage draw the page at the zero-based
 * HPos. Messages sent to the window's handle light and unlight single notes on that picture, with
 * an unlit copy kept to restore from. Changed print settings must be stored in the song before
 * RedrawScreen, which loads them back from there. Separate routines render a track off screen for
 * page export and for MusicXML capture.
 */
#include "notation/windows/leadsheet/ui/lead_sheet_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "core/ui/vx_form.h"
#include "core/language_text.h"
#include "core/language_setting.h"
#include "song/meter_map.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"
#include "core/ui/message_boxes.h"
#include "editing/ui/entry_dialogs.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "settings/main_options.h"
#include "core/window_handles.h"
#include "notation/engine/musicxml_capture.h"
#include "notation/engine/notation_settings.h"
#include "notation/engine/print_settings.h"
#include "notation/engine/staff_object.h"
#include "notation/musicxml/musicxml_render.h"
#include "notation/windows/leadsheet/ui/lead_sheet_dialogs.h"
#include "notation/windows/ui/notation_print.h"
#include "notation/windows/ui/print_preview.h"
#include "notation/windows/ui/staff_window.h"
#include "platform/file_io.h"
#include "platform/handles.h"
#include "platform/ipc.h"
#include "song/track_settings.h"
#include "song/lead_sheet_options.h"

namespace vx {

// Callbacks for printing and for opening the notation window. Both are tested before each call, so
// a callback left unset makes its button do nothing of its own.
TLeadSheetHooks LeadSheetHooks;
// Called at the very end of the destructor, when FromHandle no longer finds the window, so a
// callback may use the handle only as a key.
void (*TLeadSheetWindow::Destroyed)(HWND window) = nullptr;

namespace {

// Live windows by message handle. The constructor adds an entry and the destructor removes it, so
// a window that is merely hidden by closing is still found here.
std::map<HWND, TLeadSheetWindow*> g_sheets;
// The lead sheet is laid out at the screen's nominal resolution.
constexpr double kScreenDpi = 96;

QString Caption(int id) { return QString::fromStdString(PS(id)); }

bool Playing() { return Song.Switches && Song.Switches->ClockRunning.load(); }
// The engine plays the song: its clock runs and its timer may play (the
// program clears EngineActive while it rewrites what the timer reads).
bool EnginePlaying() { return Playing() && Song.Switches->EngineActive.load(); }

}  // namespace

TLeadSheetWindow* TLeadSheetWindow::FromHandle(HWND wnd) {
  auto it = g_sheets.find(wnd);
  return it == g_sheets.end() ? nullptr : it->second;
}

// Builds the window in an order that matters: the tracks are chosen first, then the handle is
// registered, then the controls are made, and only then is RedrawScreen called, because it writes
// to the memo button, the scroll bar and the canvas.
TLeadSheetWindow::TLeadSheetWindow(int32_t track, QWidget* owner, bool singleTrack) : QWidget(owner, Qt::Window) {
  setObjectName("LeadSheetWindow");
  TrackNumber = std::clamp(track, 1, kSongTrackCount);
  AllowMultipleTracks = !singleTrack;
  if (AllowMultipleTracks && Song.TrackVars) {
    // The selected tracks (the current one counts), the first seven in track order.
    for (int32_t t = 1; t <= kSongTrackCount && NumTracksSelected < 7; ++t) {
      if (!Song.TrackVars->Selected[t] && t != Song.TrackVars->CurrentTrack) continue;
      // Slots count from 1 and slot 0 stays unused. With tracks 2 and 5 selected and track 3
      // current, slots 1 to 3 hold 2, 3 and 5.
      TrackArray[++NumTracksSelected] = t;
    }
  }
  // One row per track, indexed by the track number itself, hence the extra row 0. Each entry holds
  // the event now sounding at that pitch, or null.
  SustainedNoteArray.resize(kSongTrackCount + 1);
  for (auto& pitches : SustainedNoteArray) pitches.fill(nullptr);
  // The handler captures this, so the destructor must unregister the handle before the object is
  // gone. A close message ends in closeEvent and therefore hides the window.
  Handle = RegisterMessageTarget([this](uint32_t msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == WM_USER + 1 || msg == WM_USER + 10) RedrawScreen();
    if (msg == WM_USER + 0) UnHighlightNotes();
    // A note the engine played or ended; the event comes as its handle.
    if (msg == WM_USER + 3) HighlightNote(wParam, static_cast<EvPntr>(HandleTarget(static_cast<THandle>(lParam))));
    if (msg == WM_CLOSE) close();
    if (msg == WM_USER + 9) {
      show();
      raise();
      activateWindow();
    }
    return 0;
  });
  setProperty("vxHandle", static_cast<uint>(Handle));
  g_sheets[Handle] = this;
  // Lead sheet notices are turned into window messages, so both routes share the handler above: a
  // notice with A equal to 3 arrives as WM_USER + 3. Only the handle is captured, not the window
  // pointer.
  Notices = TSongNoticeSubscription([wnd = Handle](const TSongNotice& n) {
    if (n.Kind == kNoticeLeadSheetMsg) SendMessage(wnd, WM_USER + static_cast<uint8_t>(n.A), static_cast<uint16_t>(n.B), n.C);
  });
  // With several tracks the lowest selected one stands in as TrackNumber, which later calls such
  // as printing and opening the notation window pass on.
  if (FnNumTracksSelected() >= 2) TrackNumber = TrackArray[1];
  UpdateCaption();

  // Under the Japanese interface the window and its tool strip take the
  // Japanese face at 9 points.
  if (ActiveLanguageCode == 10 || LanguageCode == 10) setFont(JapaneseInterfaceFont(9));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(26);
  auto* bar = new QHBoxLayout(Panel1);
  bar->setContentsMargins(5, 2, 5, 2);
  bar->setSpacing(4);
  // Makes a push button, appends it to the strip and returns it. A hint id of 0 leaves the tooltip
  // out. The buttons refuse focus so that a click does not take the keyboard away from the page.
  auto button = [&](const char* name, const QString& text, int hintId) {
    auto* b = new QPushButton(text, Panel1);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    if (hintId) b->setToolTip(QString::fromStdString(PSHint(hintId)));
    bar->addWidget(b);
    return b;
  };
  OptButton = button("OptButton", Caption(457), 1467);
  StaffButton = new QToolButton(Panel1);
  StaffButton->setObjectName("StaffButton");
  StaffButton->setText(QStringLiteral("N"));
  StaffButton->setFocusPolicy(Qt::NoFocus);
  StaffButton->setToolTip(QString::fromStdString(PSHint(1488)));
  bar->addWidget(StaffButton);
  PrintButton = button("PrintButton", Caption(459), 1487);
  LoopButton = new QToolButton(Panel1);
  LoopButton->setObjectName("LoopButton");
  LoopButton->setProperty("tag", 113);
  LoopButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  LoopButton->setFocusPolicy(Qt::NoFocus);
  LoopButton->setToolTip(QString::fromStdString(PSHint(1477)));
  bar->addWidget(LoopButton);
  bar->addSpacing(11);
  MemoButton = button("MemoButton", Caption(3947), 5085);
  bar->addSpacing(6);
  BarsPerLineButton = button("BarsPerLineButton", QString(), 5964);
  bar->addSpacing(6);
  BigNotesButton = button("BigNotesButton", QStringLiteral("Big"), 5965);
  bar->addStretch(1);
  BarsPerLinePopup = new QMenu(this);
  BarsPerLinePopup->setObjectName("BarsPerLinePopup");
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 12, 16}) {
    QAction* a = BarsPerLinePopup->addAction(QString::number(n));
    a->setObjectName(QStringLiteral("N%1Click").arg(n));
    connect(a, &QAction::triggered, this, [this, n] { SetBarsPerLine(n); });
  }
  QAction* custom = BarsPerLinePopup->addAction(Caption(5953));
  custom->setObjectName("Custom1");
  connect(custom, &QAction::triggered, this, [this] {
    // The prompt edits a copy, so a cancelled entry leaves the print settings as they were.
    uint8_t v = PrintSet.PrintBarsPerLine;
    if (InputByteValue(v, 1, 16, 2, 0, PS(5954), this)) SetBarsPerLine(v);
  });
  outer->addWidget(Panel1);
  Canvas = new TLeadSheetCanvas(this);
  outer->addWidget(Canvas, 1);
  HorzScrollBar = new QScrollBar(Qt::Horizontal, this);
  HorzScrollBar->setObjectName("HorzScrollBar");
  outer->addWidget(HorzScrollBar);
  connect(OptButton, &QPushButton::clicked, this, [this] { OptButtonClick(OptButton); });
  connect(MemoButton, &QPushButton::clicked, this, [this] { OptButtonClick(MemoButton); });
  connect(StaffButton, &QToolButton::clicked, this, [this] { StaffButtonClick(); });
  connect(PrintButton, &QPushButton::clicked, this, [this] {
    if (LeadSheetHooks.Print) LeadSheetHooks.Print(TrackNumber, SystemTracks());
  });
  connect(BarsPerLineButton, &QPushButton::clicked, this, [this] { BarsPerLinePopup->popup(QCursor::pos()); });
  connect(LoopButton, &QToolButton::clicked, this, [this] { LoopButtonClick(); });
  connect(BigNotesButton, &QPushButton::clicked, this, [this] { BigNotesButtonClick(); });
  connect(HorzScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    // SyncScrollBar moves the bar from code. Without this test that move would count as a page
    // turn by the user and could shift the song position.
    if (syncing_) return;
    // During playback the page follows the song, so a move by the user is undone by setting the
    // bar back to HPos.
    if (Playing()) {
      SyncScrollBar();
      return;
    }
    HorizontalScroll(v);
  });
  // The canvas takes the focus but handles no keys, so Qt passes key presses up to this window,
  // where keyPressEvent turns the pages.
  Canvas->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(Canvas);
  resize(800, 900);
  RedrawScreen();
  // The page that holds the play position.
  const int32_t now = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
  // This needs the page list that RedrawScreen has just filled. PageOfMeasure counts pages from 1
  // while HPos counts from 0, hence the subtraction.
  HPos = PageOfMeasure(TickToMeasure(now)) - 1;
  SyncScrollBar();
}

// Returns the tracks of a combined system, or an empty list when fewer than two are selected, in
// which case the sheet shows TrackNumber alone.
std::vector<int32_t> TLeadSheetWindow::SystemTracks() const {
  if (FnNumTracksSelected() < 2) return {};
  return std::vector<int32_t>(TrackArray + 1, TrackArray + 1 + NumTracksSelected);
}

bool TLeadSheetWindow::IsTrackSelected(int32_t track) const {
  if (FnNumTracksSelected() < 2) return track == TrackNumber;
  for (int32_t i = 1; i <= NumTracksSelected && i <= 7; ++i)
    if (TrackArray[i] == track) return true;
  return false;
}

void TLeadSheetWindow::UpdateCaption() {
  if (FnNumTracksSelected() < 2) {
    setWindowTitle(Caption(1725) + " " + QString::number(TrackNumber));
    return;
  }
  QStringList numbers;
  for (int32_t i = 1; i <= NumTracksSelected && i <= 7; ++i) numbers << QString::number(TrackArray[i]);
  setWindowTitle(Caption(1725) + " (" + numbers.join(',') + ")");
}

// The geometry is saved while the widget still exists. The handle is then taken out of the map and
// unregistered before the callback runs, so no message can reach a half-destroyed window.
TLeadSheetWindow::~TLeadSheetWindow() {
  SaveWindowRect();
  g_sheets.erase(Handle);
  UnregisterMessageTarget(Handle);
  if (Destroyed) Destroyed(Handle);
}

void TLeadSheetWindow::closeEvent(QCloseEvent* e) {
  // Closing hides: the window stays in the main window's list with its settings.
  SaveWindowRect();
  e->ignore();
  hide();
}

void TLeadSheetWindow::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  if (isVisible() && rectRestored_) SaveWindowRect(true);
}

// Fits a saved rectangle to the present screen and main window. The minimum size of 300 by 220 is
// applied last and so wins over the upper limits. For example, with a 1920 by 1080 desktop, a 1600
// by 900 main window and 40 for menu and caption, a rectangle at (-50, 0) of 2500 by 1200 becomes
// (1, 40) with 1600 by 885.
QRect LeadSheetWinClampWindowBounds(QRect r, const QRect& desktop, const QSize& mainForm, int menuAndCaption) {
  const int w = r.width(), h = r.height();
  int left = std::max(r.left(), 1);
  int top = std::max(r.top(), menuAndCaption);
  left = std::min(left, desktop.width() - 20);
  top = std::min(top, mainForm.height() - 20);
  int width = w > desktop.width() ? mainForm.width() : w;
  width = std::max(width, 300);
  int height = std::min(h, mainForm.height() - 15);
  height = std::max(height, 220);
  return QRect(left, top, width, height);
}

// Applies the saved rectangle, or covers the main window's size when none with a positive width
// and height is stored. Setting rectRestored_ is what allows later saves; it is set after
// setGeometry so that the resize this causes does not write back a rectangle.
void TLeadSheetWindow::PossiblyRestoreSavedPosition() {
  QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  const QSize mainSize = main ? main->frameGeometry().size() : QSize(1024, 768);
  const QRect saved(MainOptions.GetInt32(MainOpt::LeadSheetWindowLeft), MainOptions.GetInt32(MainOpt::LeadSheetWindowTop),
                    MainOptions.GetInt32(MainOpt::LeadSheetWindowWidth), MainOptions.GetInt32(MainOpt::LeadSheetWindowHeight));
  if (saved.width() <= 0 || saved.height() <= 0) {
    setGeometry(0, 0, mainSize.width(), mainSize.height());
    rectRestored_ = true;
    SaveWindowRect();
    return;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect desktop = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  const int menuAndCaption = style()->pixelMetric(QStyle::PM_TitleBarHeight) + style()->pixelMetric(QStyle::PM_MenuBarVMargin) * 2 +
                             fontMetrics().height();
  setGeometry(LeadSheetWinClampWindowBounds(saved, desktop, mainSize, menuAndCaption));
  rectRestored_ = true;
}

void TLeadSheetWindow::SaveWindowRect(bool sizeOnly) {
  // Until the saved position has been applied, the geometry is just the constructor's default
  // size, and storing it would overwrite the user's own.
  if (!rectRestored_) return;
  const QRect g = geometry();
  MainOptions.SetInt32(MainOpt::LeadSheetWindowWidth, g.width());
  MainOptions.SetInt32(MainOpt::LeadSheetWindowHeight, g.height());
  // A resize stores the size alone; the position is written when the window is closed or
  // destroyed, or when a first position is set up.
  if (sizeOnly) return;
  MainOptions.SetInt32(MainOpt::LeadSheetWindowLeft, g.left());
  MainOptions.SetInt32(MainOpt::LeadSheetWindowTop, g.top());
}

void TLeadSheetWindow::SetBPLCaption() {
  BarsPerLineButton->setText(Caption(55) + QStringLiteral(" [%1]").arg(PrintSet.PrintBarsPerLine));
}

void TLeadSheetWindow::SetBarsPerLine(int32_t bars) {
  PrintSet.PrintBarsPerLine = static_cast<uint8_t>(std::clamp(bars, 1, 16));
  // The new value goes into the song before the redraw, because RedrawScreen reloads the print
  // settings from the song and would otherwise bring the old number back.
  StorePrintSettingsInSong();
  SetBPLCaption();
  PossiblyRemoveBPLMarkers(TrackNumber);
  RedrawScreen();
}

// Loops the shown page, from its first tick to the tick before the next page begins. On the last
// notation page the loop runs to the end of SongEndMeasure. HPos may stand on a page that holds
// only memo text, so it is clamped to the last page with music.
void TLeadSheetWindow::LoopButtonClick() {
  if (!StaffWindowHooks.PlayScreenInLoop || FirstMeasureOfPage.empty()) return;
  const size_t page = static_cast<size_t>(std::clamp<int32_t>(HPos, 0, static_cast<int32_t>(FirstMeasureOfPage.size()) - 1));
  const int32_t from = MeasureToTick(FirstMeasureOfPage[page]);
  const int32_t thru = page + 1 < FirstMeasureOfPage.size() ? MeasureToTick(FirstMeasureOfPage[page + 1]) - 1
                                                             : MeasureToTick(SongEndMeasure + 1) - 1;
  StaffWindowHooks.PlayScreenInLoop(from, std::max(from, thru));
}

// Switches between the normal layout and an enlarged one. Turning it on saves staves, font size
// and bars per line in the main options; turning it off puts them back, where a saved font or bar
// count of 0 leaves the present value alone.
void TLeadSheetWindow::BigNotesButtonClick() {
  const uint8_t savedStaves = MainOptions.GetByte(MainOpt::LeadSheetBigNotesStaves);
  if (MainOptions.GetBool(MainOpt::LeadSheetBigNotesOn) && savedStaves > 0) {
    MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, savedStaves);
    if (const uint8_t font = MainOptions.GetByte(MainOpt::LeadSheetBigNotesFont)) NotationSet.LeadSheetFontSize = font;
    if (const uint8_t bars = MainOptions.GetByte(MainOpt::LeadSheetBigNotesBars)) PrintSet.PrintBarsPerLine = bars;
    MainOptions.SetBool(MainOpt::LeadSheetBigNotesOn, false);
  } else {
    QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
    const int mainHeight = main ? main->frameGeometry().height() : 768;
    const uint8_t staves = MainOptions.GetByte(MainOpt::LeadSheetStavesPerPage);
    MainOptions.SetByte(MainOpt::LeadSheetBigNotesStaves, staves);
    MainOptions.SetByte(MainOpt::LeadSheetBigNotesFont, NotationSet.LeadSheetFontSize);
    MainOptions.SetByte(MainOpt::LeadSheetBigNotesBars, PrintSet.PrintBarsPerLine);
    MainOptions.SetBool(MainOpt::LeadSheetBigNotesOn, true);
    // Widening redraws the pages, which reads the song's print settings: the
    // values to restore are taken first.
    WidenToMonitor(this);
    LoadPrintSettingsFromSong();
    const uint8_t fewer = mainHeight > 600 ? 3 : 2;
    // Never more staves than before, except that 2 is the least. With 5 staves and a main window
    // 768 high the result is 3; with 1 stave it is 2.
    MainOptions.SetByte(MainOpt::LeadSheetStavesPerPage, std::max<uint8_t>(2, std::min(staves, fewer)));
    NotationSet.LeadSheetFontSize = std::max<uint8_t>(40, NotationSet.LeadSheetFontSize);
    PrintSet.PrintBarsPerLine = 2;
    if (NoteNamesMode == 0) NoteNamesMode = 1;
  }
  StorePrintSettingsInSong();
  SetBPLCaption();
  RedrawScreen();
  SaveBigNotesSettings();
}

bool TLeadSheetWindow::MemoFrameShown() const { return !GetLeadSheetMemoForSave().empty(); }

void TLeadSheetWindow::UpdateMemoFrame() {
  MemoButton->setStyleSheet(MemoFrameShown() ? QStringLiteral("QPushButton { border: 2px solid rgb(255,0,0); }")
                                             : QString());
  MemoButton->setProperty("vxMemoFrame", MemoFrameShown());
  BarsPerLineButton->setText(Caption(55) + QStringLiteral(" [%1]").arg(PrintSet.PrintBarsPerLine));
}

std::string TLeadSheetWindow::DescribeShownState() const {
  std::string out = "track " + std::to_string(TrackNumber) + ": last bar " + std::to_string(SongEndMeasure) + ", pages " +
                    std::to_string(PagesPerSong) + ", first bars";
  for (int32_t bar : FirstMeasureOfPage) out += " " + std::to_string(bar);
  return out + "\n";
}

// Call this after anything that changes the layout: settings, tracks, song or canvas size. It
// recomputes the page list and the page count and clamps HPos to them, but leaves the drawing to
// the next paint.
void TLeadSheetWindow::RedrawScreen() {
  // Walks every page without drawing: the first measure of each page, and
  // the pages that hold only memo text.
  FirstMeasureOfPage.clear();
  LoadPrintSettingsFromSong();
  const QSize s = Canvas ? Canvas->size().expandedTo(QSize(200, 200)) : QSize(800, 900);
  auto walk = std::make_unique<TNotationPagePrinter>(TrackNumber, StaffWin.ShowNotationMode != 0, LeadSheetPageSettings());
  if (FnNumTracksSelected() >= 2) walk->SetTracks(SystemTracks());
  walk->PrintSetup(nullptr, s.width(), s.height(), kScreenDpi);
  int32_t page = 0;
  ActualNotationPages = 0;
  while (!walk->Finished() && page < 3001) {
    ++page;
    // Lines grows as pages are laid out. A page that adds no line carries no music, so it counts
    // toward PagesPerSong but gets no entry in FirstMeasureOfPage.
    const size_t before = walk->Lines.size();
    walk->PrintPage(nullptr, page);
    if (walk->Lines.size() > before) {
      FirstMeasureOfPage.push_back(walk->Lines[before].FirstMeasure);
      ActualNotationPages = page;
    }
  }
  SongEndMeasure = std::max<int32_t>(walk->PrintEndMeasure, 1);
  PagesPerSong = std::max(page, 1);
  ActualNotationPages = std::max(ActualNotationPages, 1);
  // Later code reads the first entry even for a song without notation, so the list is kept from
  // being empty.
  if (FirstMeasureOfPage.empty()) FirstMeasureOfPage.push_back(1);
  HPos = std::clamp(HPos, 0, PagesPerSong - 1);
  // The song may have changed: the page's notes are found again at the next paint.
  PageNotes.clear();
  UpdateMemoFrame();
  SyncScrollBar();
  dirty_ = true;
  if (Canvas) Canvas->update();
}

void TLeadSheetWindow::SyncScrollBar() {
  syncing_ = true;
  HorzScrollBar->setRange(0, std::max(PagesPerSong - 1, 0));
  HorzScrollBar->setPageStep(1);
  HorzScrollBar->setValue(HPos);
  syncing_ = false;
}

// Returns the one-based page holding a measure: the last page that starts at or before it. With
// pages starting at measures 1, 17 and 33, measure 20 is on page 2. A measure before the first
// entry gives page 1.
int32_t TLeadSheetWindow::PageOfMeasure(int32_t measure) const {
  int32_t page = 1;
  for (size_t i = 0; i < FirstMeasureOfPage.size(); ++i)
    if (FirstMeasureOfPage[i] <= measure) page = static_cast<int32_t>(i) + 1;
  return page;
}

void TLeadSheetWindow::HorizontalScroll(int32_t x) {
  ScrollAheadOccurred = false;
  HPos = std::clamp(x, 0, PagesPerSong - 1);
  SyncScrollBar();
  // Turning to a page that does not hold the play position moves the song there.
  if (!Playing() && HPos < static_cast<int32_t>(FirstMeasureOfPage.size()) && Song.TimeVars) {
    const int32_t start = MeasureToTick(FirstMeasureOfPage[HPos]);
    const int32_t end = HPos + 1 < static_cast<int32_t>(FirstMeasureOfPage.size())
                            ? MeasureToTick(FirstMeasureOfPage[HPos + 1])
                            : INT32_MAX;
    const int32_t now = Song.TimeVars->CurrentTick.load();
    if (now < start || now >= end) {
      // The tempo and meter are brought to the new position along with the tick, and then the main
      // window is told, with this window's handle as the sender. A position already inside the
      // page is left where it is.
      Song.TimeVars->CurrentTick = start;
      ChaseTempoToTick(start);
      ChaseMeterToTick(start);
      if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 4, 0, static_cast<LPARAM>(Handle));
    }
  }
  dirty_ = true;
  Canvas->update();
}

// Turns to the page of the current position, taking the engine's tick while the clock runs. A
// position past the last measure leaves the page as it is, and on the right page the only thing
// left to consider is the look-ahead.
void TLeadSheetWindow::UpdateLocation() {
  const int32_t now = Playing() ? CurrentPlayTick() : (Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0);
  const int32_t measure = TickToMeasure(now);
  if (measure > SongEndMeasure) return;
  const int32_t page = PageOfMeasure(measure) - 1;
  if (isMinimized()) return;
  if (page == HPos) {
    PossiblyScrollAhead(now);
    return;
  }
  HPos = page;
  SyncScrollBar();
  dirty_ = true;
  Canvas->update();
}

// The tick from which the next page may be previewed, or -1 on the last page. With 120 ticks to
// the quarter the lead is 120 ticks, or 300 with one bar a line. If the next page starts at
// measure 17, the preview may begin that far into measure 16.
int32_t TLeadSheetWindow::ScrollAheadTime() const {
  if (HPos + 1 >= PagesPerSong) return -1;
  const int32_t lastMeasure = HPos + 1 < static_cast<int32_t>(FirstMeasureOfPage.size())
                                  ? FirstMeasureOfPage[HPos + 1] - 1
                                  : SongEndMeasure;
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 120;
  // A quarter note into the page's last measure; 2.5 with one bar a line.
  const int32_t lead = PrintSet.PrintBarsPerLine >= 2 ? ppq : static_cast<int32_t>(std::lround(2.5 * ppq));
  return MeasureToTick(std::max(lastMeasure, 1)) + lead;
}

// Paints the left half of the next page over the current one while the right half is still
// playing, so the reader can look ahead. ScrollAheadOccurred limits this to once per page until
// RenderPage or HorizontalScroll clears it.
void TLeadSheetWindow::PossiblyScrollAhead(int32_t now) {
  if (!NotationSet.ScrollAheadEnabled || !EnginePlaying() || ScrollAheadOccurred) return;
  const int32_t from = ScrollAheadTime();
  if (from < 0 || now < from) return;
  // A pending redraw has to come first, since RenderPage would replace the picture and wipe out
  // the preview.
  if (dirty_) RenderPage();
  ScrollAheadHPos = HPos + 1;
  const QImage next = RenderPageImage(ScrollAheadHPos);
  ScrollAheadRect = QRect(0, 0, static_cast<int>(std::lround(page_.width() * 0.5)), page_.height());
  QPainter p(&page_);
  p.drawImage(ScrollAheadRect.topLeft(), next, ScrollAheadRect);
  p.setPen(QPen(QColor(192, 192, 192), 1, Qt::DotLine));
  p.drawLine(ScrollAheadRect.right(), 0, ScrollAheadRect.right(), ScrollAheadRect.bottom());
  p.end();
  ScrollAheadOccurred = true;
  Canvas->update();
}

bool TLeadSheetWindow::FormKeyDown(int key) {
  // Keys are not consumed during playback, when the song decides the page; the caller then hands
  // them to Qt.
  if (Playing()) return false;
  if (key == Qt::Key_PageUp || key == Qt::Key_Up) {
    HorizontalScroll(std::max(HPos - 1, 0));
    return true;
  }
  if (key == Qt::Key_PageDown || key == Qt::Key_Down) {
    HorizontalScroll(std::min(HPos + 1, PagesPerSong - 1));
    return true;
  }
  return false;
}

void TLeadSheetWindow::keyPressEvent(QKeyEvent* e) {
  if (!FormKeyDown(e->key())) QWidget::keyPressEvent(e);
}

void TLeadSheetWindow::OptButtonClick(QObject* sender) {
  if (sender == OptButton) {
    if (RunLeadSheetOptions(this)) RedrawScreen();
  } else if (sender == MemoButton) {
    RunLeadSheetMemoDialog(this);
    RedrawScreen();
  }
}

void TLeadSheetWindow::StaffButtonClick() {
  if (LeadSheetHooks.OpenNotationWindow) LeadSheetHooks.OpenNotationWindow(TrackNumber);
  close();
}

// Saves a track's pages as images through the preview form and, when bar rectangles were
// collected, writes them to a text file of the same base name. The text file is written only after
// the images were saved, and its failure makes the whole export fail.
bool TLeadSheetWindow::ExportPagesAndBarRects(const std::string& name, uint8_t flag, int32_t track, int32_t width,
                                              int32_t height) {
  if (Playing()) {
    OKMessageBox(PS(468));
    return false;
  }
  if (track < 1 || track > kSongTrackCount || !Song.TrackEventHeads[track]) {
    OKMessageBox(PS(469));
    return false;
  }
  LoadPrintSettingsFromSong();
  std::vector<std::string> rects;
  // Pages of an 11.5-inch height, as the preview lays them out.
  const double dpi = std::max<int32_t>(1, static_cast<int32_t>(std::lround(height / 11.5)));
  TPvPrinter pages;
  for (QImage& page : RenderTrackPages(track, width, height, dpi, true, &rects))
    if (!pages.NewPage(std::move(page))) break;
  PrintPrev.OffscreenExportMode = true;
  PrintPrev.ExportBaseName = name;
  PrintPrev.OffscreenExportFormat = flag;
  bool ok = false;
  if (pages.GetPageCount() > 0) {
    TPPreviewFrm saver(&pages, nullptr, this);
    ok = saver.SaveRange(1, pages.GetPageCount());
  }
  PrintPrev.OffscreenExportMode = false;
  if (ok && !rects.empty()) {
    std::string text;
    for (const std::string& line : rects) text += line + "\r\n";
    if (!WriteFileReplacing(name + ".TXT", text)) {
      ok = false;
      ErrorMessageBox("The file " + name + ".TXT cannot be written.");
    }
  }
  PrintPrev.OffscreenExportSaved = ok;
  return ok;
}

// Fills the XML capture by drawing the track onto a page image that is then thrown away; the
// captured data is the result. The capture is cleared before the track is checked, so nothing from
// an earlier track remains when this one is empty.
void TLeadSheetWindow::RenderTrackForMusicXml(int32_t track, bool& showsTabClef) {
  showsTabClef = TrackTablatureType(track) != 0;
  ClearXmlCapture();
  // The track's own written transposition stands until a drawn note says otherwise.
  if (track >= 1 && track <= kSongTrackCount) XmlCaptureVars.XmlCapture[track].Transpose = TrackWrittenTranspose[track];
  // An empty track is left out silently: the capture stays empty.
  if (track < 1 || track > kSongTrackCount || !Song.TrackEventHeads[track]) return;
  LoadPrintSettingsFromSong();
  // The bar range and the export mode are shared with ordinary printing, so they are saved here,
  // widened for the whole song and put back at the end. An early return added between the two
  // would leave them changed.
  const int32_t savedFrom = NotationVars.PrintFromBar, savedThru = PrintSet.PrintThruBar;
  NotationVars.PrintFromBar = 1;
  PrintSet.PrintThruBar = 30000;
  const bool savedMode = XmlCaptureVars.NotationExportMode;
  XmlCaptureVars.NotationExportMode = true;
  TPageSettings settings = PrintPageSettings();
  settings.ExportRender = true;
  constexpr int32_t kWidth = 1650, kHeight = 1275;
  TNotationPagePrinter printer(track, true, settings);
  QImage page(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&page);
  printer.PrintSetup(&p, kWidth, kHeight, std::lround(kHeight / 11.5));
  for (int32_t n = 1; n <= kMaxPreviewPages && !printer.Finished(); ++n) {
    page.fill(Qt::white);
    printer.PrintPage(&p, n);
  }
  p.end();
  CaptureXmlMarksOfTrack(track);
  XmlCaptureVars.NotationExportMode = savedMode;
  NotationVars.PrintFromBar = savedFrom;
  PrintSet.PrintThruBar = savedThru;
}

void TLeadSheetWindow::RenderPage() {
  PageNotes.clear();
  page_ = RenderPageImage(HPos, &pagePrinter_, &PageNotes);
  // The copy must be taken before any note is lit, since it is what unlighting restores. QImage
  // shares its pixels until one side is painted on, so the assignment itself is cheap.
  cleanPage_ = page_;
  ScrollAheadOccurred = false;
  dirty_ = false;
  LightSustainedNotes();
}

QImage TLeadSheetWindow::RenderPageImage(int32_t hpos) const { return RenderPageImage(hpos, nullptr, nullptr); }

// Draws one page into a new image. The printer is handed to keep when the caller wants to redraw
// single notes later, and notes receives the page's notes; the look-ahead passes null for both so
// the current page's data stays untouched.
QImage TLeadSheetWindow::RenderPageImage(int32_t hpos, std::unique_ptr<TNotationPagePrinter>* keep,
                                         std::vector<TPageNote>* notes) const {
  const QSize s = Canvas->size().expandedTo(QSize(200, 200));
  QImage image(s, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  auto printer = std::make_unique<TNotationPagePrinter>(TrackNumber, StaffWin.ShowNotationMode != 0, LeadSheetPageSettings());
  if (FnNumTracksSelected() >= 2) printer->SetTracks(SystemTracks());
  printer->PrintSetup(&p, s.width(), s.height(), kScreenDpi);
  // Each page continues where the one before it ended, so the earlier pages are laid out without a
  // painter first. Notes are collected only afterwards, which keeps those of earlier pages out of
  // the list.
  for (int32_t page = 1; page <= hpos && !printer->Finished(); ++page) printer->PrintPage(nullptr, page);
  printer->PageNotes = notes;
  printer->PrintPage(&p, hpos + 1);
  printer->PageNotes = nullptr;
  p.end();
  if (keep) *keep = std::move(printer);
  return image;
}

// Lights the notes still held after a page has been drawn afresh. A note matches by its event, not
// just its pitch, so another note of the same pitch on the page stays plain.
void TLeadSheetWindow::LightSustainedNotes() {
  if (!pagePrinter_ || page_.isNull()) return;
  QPainter p(&page_);
  for (const TPageNote& n : PageNotes) {
    if (n.Track < 1 || n.Track > kSongTrackCount || !n.Note.SeqPtr) continue;
    if (SustainedNoteArray[n.Track][n.Note.NoteNumber & 0x7F] == n.Note.SeqPtr) pagePrinter_->RedrawPageNote(&p, n, 1);
  }
}

// Lights or restores one note as the engine starts or ends it. The low byte of wParam is the track
// and the next byte is 1 for an ending, so 0x0105 ends a note on track 5 and 0x0005 starts one.
void TLeadSheetWindow::HighlightNote(WPARAM wParam, EvPntr e) {
  const int32_t track = static_cast<int32_t>(wParam & 0xFF);
  if (!e || track < 1 || track > kSongTrackCount || !IsTrackSelected(track)) return;
  // The page may have to turn first.
  if (Playing() && HPos + 1 < static_cast<int32_t>(FirstMeasureOfPage.size()) &&
      CurrentPlayTick() >= MeasureToTick(FirstMeasureOfPage[HPos + 1]))
    UpdateLocation();
  const bool off = ((wParam >> 8) & 0xFF) == 1;
  const uint8_t pitch = e->ByteB & 0x7F;
  EvPntr& held = SustainedNoteArray[track][pitch];
  // The entry is cleared only if it still holds this event. When a newer note of the same pitch
  // has already started, the late ending of the old one must not put it out.
  if (off && held == e) held = nullptr;
  const TPageNote* found = nullptr;
  for (const TPageNote& n : PageNotes)
    if (n.Note.SeqPtr == e && n.Track == track) {
      found = &n;
      break;
    }
  if (!found || !pagePrinter_ || dirty_) {
    if (found && !off) held = e;  // lit by the next paint
    return;
  }
  // Left of a look-ahead's divider the next page is shown: nothing of this page to light.
  const QRect rect = pagePrinter_->PageNoteRect(*found);
  if (ScrollAheadOccurred && pagePrinter_->LeftMarginPixels + found->Note.XPosition - pagePrinter_->HalfofNoteWidth <=
                                 ScrollAheadRect.right())
    return;
  if (!off) held = e;
  if (isMinimized()) return;
  QPainter p(&page_);
  if (off) {
    // The plain page comes back under the note; other lit notes there are drawn again.
    p.drawImage(rect.topLeft(), cleanPage_, rect);
    for (const TPageNote& n : PageNotes)
      if (&n != found && n.Track >= 1 && n.Track <= kSongTrackCount && n.Note.SeqPtr &&
          SustainedNoteArray[n.Track][n.Note.NoteNumber & 0x7F] == n.Note.SeqPtr &&
          pagePrinter_->PageNoteRect(n).intersects(rect))
        pagePrinter_->RedrawPageNote(&p, n, 1);
  } else {
    pagePrinter_->RedrawPageNote(&p, *found, 1);
  }
  p.end();
  Canvas->update(rect);
}

// Forgets the held notes first, so that a later RenderPage does not light them again, and then
// restores the plain picture. A dirty page needs no restoring because the next paint rebuilds it.
void TLeadSheetWindow::UnHighlightNotes() {
  for (auto& pitches : SustainedNoteArray) pitches.fill(nullptr);
  if (!dirty_ && !cleanPage_.isNull()) {
    // Right of a look-ahead's divider the page still playing is shown.
    const QRect keep = ScrollAheadOccurred ? QRect(ScrollAheadRect.right() + 1, 0, page_.width(), page_.height()) : page_.rect();
    QPainter p(&page_);
    p.drawImage(keep.topLeft(), cleanPage_, keep);
  }
  Canvas->update();
}

TLeadSheetCanvas::TLeadSheetCanvas(TLeadSheetWindow* owner) : QWidget(owner), owner_(owner) {
  setObjectName("LeadSheetCanvas");
  // The page image covers the whole canvas, so Qt need not clear the background first, which
  // avoids flicker.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 200);
}

void TLeadSheetCanvas::paintEvent(QPaintEvent*) {
  // Drawing is put off until here, so several redraw requests in a row cost one rendering. The
  // size test uses the same 200 by 200 minimum as RenderPageImage; with a different one the sizes
  // might never agree and each paint would render again.
  if (owner_->dirty_ || owner_->page_.size() != size().expandedTo(QSize(200, 200))) owner_->RenderPage();
  QPainter p(this);
  p.drawImage(0, 0, owner_->page_);
}

void TLeadSheetCanvas::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The number of measures that fit a page depends on the canvas size, so the page list is rebuilt
  // and not just the picture.
  owner_->RedrawScreen();
}

}  // namespace vx
