#include "notation/windows/ui/staff_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QMenu>
#include <QFontMetrics>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>

#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "core/ui/message_boxes.h"
#include "core/ui/vx_form.h"
#include "core/language_setting.h"
#include "platform/handles.h"
#include "core/window_handles.h"
#include "editing/ui/entry_dialogs.h"
#include "notation/engine/pitch_spelling.h"
#include "notation/windows/ui/text_event_dialogs.h"
#include "notation/engine/notation_settings.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/config_file.h"
#include "settings/ini_settings.h"
#include "notation/engine/print_settings.h"
#include "notation/engine/ui/staff_options_dialog.h"
#include "song/bar_changes.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TStaffWindowState StaffWin;
TStaffWindowHooks StaffWindowHooks;

void (*TStaffWindow::Closed)(HWND window) = nullptr;

namespace {

std::map<HWND, TStaffWindow*> g_open;

int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

QString Caption(int id) { return QString::fromStdString(PS(id)); }
// A caption without its accelerator mark.
QString Plain(int id) { return Caption(id).remove(QLatin1Char('&')); }

}  // namespace

int64_t StaffWindowClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TStaffWindow* TStaffWindow::FromHandle(HWND wnd) {
  auto it = g_open.find(wnd);
  return it == g_open.end() ? nullptr : it->second;
}

TStaffWindow* TStaffWindow::Create(int32_t track, QWidget* parent) {
  if (!SharedMusicFont(nullptr)) {
    // No system folder is touched: the music font is the one the drawing loads privately.
    ErrorMessageBox(PS(1431) + ": " + TMusicFont::DefaultFontFile() + " (" + TMusicFont::kFontPackage + ")");
    return nullptr;
  }
  return new TStaffWindow(track, parent);
}

TStaffWindow::TStaffWindow(int32_t track, QWidget* parent) : QWidget(parent) {
  TrackNumber = std::clamp(track, 1, kSongTrackCount);
  // The Japanese interface takes its own face at 9 points.
  if (LanguageCode == 10) setFont(JapaneseInterfaceFont(9));
  Handle = RegisterMessageTarget(
      [this](uint32_t msg, WPARAM wParam, LPARAM lParam) -> LRESULT { return WindowMessage(msg, wParam, lParam); });
  setProperty("vxHandle", static_cast<uint>(Handle));
  g_open[Handle] = this;
  HeaderColour = QColor(192, 192, 192);
  CreateInitRoutine();
  Notices = TSongNoticeSubscription([wnd = Handle](const TSongNotice& n) {
    if (n.Kind == kNoticeStaffMsg) SendMessage(wnd, WM_USER + static_cast<uint8_t>(n.A), static_cast<uint16_t>(n.B), n.C);
  });
}

LRESULT TStaffWindow::WindowMessage(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_USER + 0:
      UnHighlightNotes();
      return 0;
    case WM_USER + 1:
    case WM_USER + 10:
      // The song's data changed, or another song replaced it: nothing drawn
      // from the old data is kept; the track list, the fill and the picture anew.
      ForgetSongEvents();
      ClickedNotes.clear();
      NoteToDrag = NoteToDragDurVel = 0;
      MostRecentDraggedNote = -1;
      SetupTrackNameCombo();
      RedrawScreen();
      return 0;
    case WM_USER + 3:
      // A note the engine played or ended; the event comes as its handle.
      HighlightNote(wParam, static_cast<EvPntr>(HandleTarget(static_cast<THandle>(lParam))));
      return 0;
    case WM_USER + 5:
      InsertAStaffNote(static_cast<uint8_t>(wParam & 0xFF), static_cast<uint8_t>(lParam & 0xFF));
      return 0;
    case WM_USER + 6:
      if (Canvas && Canvas->hasFocus()) ActivationTime = StaffWindowClockMs();
      return 0;
    case WM_USER + 7:
      ChordCheckBox->setChecked(StaffWin.ChordEntryMode);
      StaffWin.ChordEntryActive = false;
      return 0;
    case WM_USER + 8:
      ZoomInOrOut(static_cast<int>(wParam));
      return 0;
    case WM_USER + 104:
      // The main window's Print command.
      if (StaffWindowHooks.Print) StaffWindowHooks.Print(this, true);
      return 0;
    default:
      return 0;
  }
}

void TStaffWindow::RebuildFonts() {
  sized_ = false;
  dirty_ = true;
}

void TStaffWindow::RepaintNoteArea() { RedrawScreen(); }

void TStaffWindow::PaintNote(int32_t index, uint8_t color) {
  if (!Canvas) return;
  if (dirty_ || !ScrollAheadOccurred || buffer_.isNull()) {
    // The next paint draws the notes again and lights the sustained ones.
    dirty_ = true;
    Canvas->update();
    return;
  }
  // A look-ahead is showing: a fresh paint would take it away, so the note
  // alone is drawn again on the page, below the header strip.
  QPainter p(&buffer_);
  p.setClipRect(QRect(ScrollAheadSeamX + 1, HeaderH, WClient, HClient - HeaderH));
  p.translate(0, -VPos);
  RedrawNoteHead(&p, index, color);
  p.end();
  Canvas->update();
}

void TStaffWindow::PaintRegion() {
  if (Canvas) Canvas->update();
}

TStaffWindow::~TStaffWindow() {
  StaffShuttingDown = true;
  g_open.erase(Handle);
  UnregisterMessageTarget(Handle);
}

void TStaffWindow::CreateInitRoutine() {
  TheQNotesPerScreen = NotationSet.QuarterNotesPerScreen;
  CurrentDivisionsPerBeat = SongNotationResolution();
  BuildToolbar();
  BuildPopupMenus();
  AutoScrollTimer = new QTimer(this);
  AutoScrollTimer->setSingleShot(true);
  connect(AutoScrollTimer, &QTimer::timeout, this, [this] { AutoScrollTick(); });
  NoteHintTimer = new QTimer(this);
  NoteHintTimer->setSingleShot(true);
  connect(NoteHintTimer, &QTimer::timeout, this, [this] { PossiblyDisplayNoteHintWindow(); });
  NoteHintHideTimer = new QTimer(this);
  NoteHintHideTimer->setSingleShot(true);
  connect(NoteHintHideTimer, &QTimer::timeout, this, [this] { HideNoteHint(); });
  NotationSet.ScrollAheadAmount = std::min(NotationSet.ScrollAheadAmount, NotationSet.ScrollAheadTriggerAt);
  setWindowTitle(Caption(460) + QString::number(TrackNumber));
  Now = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
  UpdateStaffTrackPointers();
  OldTime = 16777215;
  VPos = 0;
  PreviousMeasure = -2;
  NumberOfNotes = NumberOfLyrics = 0;
  // Quarter notes of the whole song, in whole bars of the first meter.
  const int32_t ppq = PPQ();
  const int32_t num = MeterHead && MeterHead->Numerator > 0 ? MeterHead->Numerator : 4;
  const int32_t endTick = Song.TimeVars ? Song.TimeVars->EndTick : 0;
  QNotesPerWindow = std::max<uint8_t>(NotationSet.QuarterNotesPerScreen, 1);
  HRange = std::min<int32_t>(32766, std::max<int32_t>(endTick / ppq / num * num, QNotesPerWindow));
  HPos = Now / (ppq * QNotesPerWindow) * QNotesPerWindow;
  CurrentDurType = 5;
  ChordCheckBox->setChecked(StaffWin.ChordEntryMode);
  CleanCheckBox->setChecked(NotationSet.CleanMode != 0);
  SetupTrackNameCombo();
  SetBPLCaption();
  DrawRectAroundNWButtons();
  ActivationTime = StaffWindowClockMs();
  // The staff measures, worked out now for the opening height: the header,
  // both staves and two steps below the bass staff, less the eleven steps a
  // new window is scrolled down by, with the toolbar and the scroll bar.
  {
    QImage probe(8, 8, QImage::Format_RGB32);
    QPainter p(&probe);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The music font was checked before the window was made.
    InitStaffVarsForScreen(&p, screen ? screen->geometry().width() : 1024);
  }
  const int staves = StaffTop[1] + StaffHeight - Round(NoteDistance * 11) + Round(NoteDistance * 13);
  const int chrome = layout() ? layout()->itemAt(0)->sizeHint().height() : 0;
  // The window spans the main window's client width (the main window sets it).
  setProperty("SpansClientWidth", true);
  // The main window gives a child the size asked for as its frame's size:
  // the caption and the frame are asked for too.
  const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
  resize(900, chrome + staves + HorzScrollBar->sizeHint().height() + caption + 2 * frame);
  Initialized = true;
}

void TStaffWindow::BuildToolbar() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setObjectName("StaffToolbar");
  auto* rows = new QVBoxLayout(bar);
  rows->setContentsMargins(2, 1, 2, 1);
  rows->setSpacing(1);
  auto* row1 = new QHBoxLayout;
  auto* row2 = new QHBoxLayout;
  row1->setSpacing(2);
  row2->setSpacing(2);
  rows->addLayout(row1);
  rows->addLayout(row2);
  auto hint = [](QWidget* w, int id) { w->setToolTip(QString::fromStdString(PSHint(id))); };
  auto button = [&](QHBoxLayout* row, const char* name, const QString& text, int hintId) {
    auto* b = new QPushButton(text, bar);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::NoFocus);
    hint(b, hintId);
    connect(b, &QPushButton::clicked, this, [this, b] { PrintClick(b); });
    row->addWidget(b);
    return b;
  };
  auto speed = [&](QHBoxLayout* row, const char* name, const QString& text, int hintId) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setFocusPolicy(Qt::NoFocus);
    hint(b, hintId);
    connect(b, &QToolButton::clicked, this, [this, b] { PrintClick(b); });
    row->addWidget(b);
    return b;
  };
  auto check = [&](QHBoxLayout* row, const char* name, const QString& text, int hintId) {
    auto* c = new QCheckBox(text, bar);
    c->setObjectName(name);
    c->setFocusPolicy(Qt::NoFocus);
    hint(c, hintId);
    connect(c, &QCheckBox::clicked, this, [this, c] { PrintClick(c); });
    row->addWidget(c);
    return c;
  };
  OptButton = button(row1, "OptButton", Caption(457), 1467);
  PrintButton = button(row1, "PrintButton", Caption(459), 1487);
  NButton = speed(row1, "NButton", QStringLiteral("N"), 2413);
  EButton = speed(row1, "EButton", QStringLiteral("E"), 2414);
  SButton = speed(row1, "SButton", QStringLiteral("S"), 2415);
  ChordCheckBox = check(row1, "ChordCheckBox", Caption(493), 1472);
  NoteStatic = new QLabel(bar);
  NoteStatic->setObjectName("NoteStatic");
  NoteStatic->setAlignment(Qt::AlignCenter);
  NoteStatic->setFrameShape(QFrame::Box);
  NoteStatic->setMinimumWidth(44);
  hint(NoteStatic, 1468);
  row1->addWidget(NoteStatic);
  CleanCheckBox = check(row1, "CleanCheckBox", Caption(1432), 1469);
  LButton = button(row1, "LButton", Caption(499), 1473);
  TrackNameCombo = new QComboBox(bar);
  TrackNameCombo->setObjectName("TrackNameCombo");
  TrackNameCombo->setFocusPolicy(Qt::NoFocus);
  TrackNameCombo->setMinimumWidth(220);
  hint(TrackNameCombo, 1475);
  connect(TrackNameCombo, &QComboBox::activated, this, [this](int i) { TrackNameComboChange(i); });
  row1->addWidget(TrackNameCombo, 1);
  DurButton = button(row2, "DurButton", Caption(1422), 1476);
  RestCheckBox = check(row2, "RestCheckBox", Caption(1430), 1480);
  StaffButton = speed(row2, "StaffButton", QStringLiteral("LS"), 1481);
  LoopButton = speed(row2, "LoopButton", QStringLiteral("Loop"), 1477);
  ZoomOutButton = button(row2, "ZoomOutButton", QStringLiteral("-"), 1470);
  ZoomInButton = button(row2, "ZoomInButton", QStringLiteral("+"), 1471);
  TextButton = button(row2, "TextButton", Caption(1400), 1478);
  ScrubModeButton = speed(row2, "ScrubModeButton", QStringLiteral("Scrub"), 1479);
  ScrubModeButton->setCheckable(true);
  VocalSynthButton = button(row2, "VocalSynthButton", Caption(5596), 5597);
  VocalSynthButton->setMinimumWidth(90);
  BarsPerLineButton = button(row2, "BarsPerLineButton", QString(), 5964);
  BigNotesButton = button(row2, "BigNotesButton", QStringLiteral("Big"), 5965);
  row2->addStretch(1);
  // A large system font gives the text buttons a bold 15-pixel face; the
  // Japanese interface its own face at 12 pixels.
  const QFont system = QApplication::font();
  const int systemPixels = system.pixelSize() > 0 ? system.pixelSize() : QFontMetrics(system).height();
  if (LanguageCode == 10 || systemPixels >= 16) {
    QFont large;
    if (LanguageCode == 10) {
      large = JapaneseInterfaceFont(9);
      large.setPixelSize(12);
    } else {
      large = QFont(Caption(486));
      large.setPixelSize(15);
      large.setBold(true);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{OptButton, PrintButton, CleanCheckBox, DurButton, RestCheckBox}) w->setFont(large);
  }
  outer->addWidget(bar);

  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  Canvas = new TStaffCanvas(this);
  middle->addWidget(Canvas, 1);
  VertScrollBar = new QScrollBar(Qt::Vertical, this);
  VertScrollBar->setObjectName("VertScrollBar");
  middle->addWidget(VertScrollBar);
  outer->addLayout(middle, 1);
  HorzScrollBar = new QScrollBar(Qt::Horizontal, this);
  HorzScrollBar->setObjectName("HorzScrollBar");
  outer->addWidget(HorzScrollBar);
  connect(HorzScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    if (syncing_ || hScrollBusy_) return;
    if (Song.Switches && Song.Switches->ClockRunning.load()) return;
    HorizontalScroll(v);
  });
  // Page-left goes back by the line before the current measure, as Page Up does.
  connect(HorzScrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
    if (action != QAbstractSlider::SliderPageStepSub) return;
    const double ppq = std::max(PPQ(), 1);
    HorzScrollBar->setSliderPosition(std::max(0, HPos - Round(TicksOfPriorScreen(CalcCurrentMeasure()) / ppq)));
  });
  // The staves move when the thumb is let go, not while it is dragged.
  VertScrollBar->setTracking(false);
  connect(VertScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    if (!syncing_) VerticalScroll(v);
  });

  // The duration menu: Whole .. 16th, Auto, 32nd .. 128th; the current one checked.
  DurMenu = new QMenu(this);
  DurMenu->setObjectName("DurMenu");
  for (int d = 0; d <= 8; ++d) {
    QAction* a = DurMenu->addAction(Caption(kDurationCaptionIds[d]));
    a->setObjectName(QStringLiteral("Dur%1").arg(5000 + d));
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, d] {
      ChooseDuration(static_cast<uint8_t>(d));
      RestCheckBox->setChecked(false);
    });
  }
  BarsPerLinePopup = new QMenu(this);
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 12, 16}) {
    QAction* a = BarsPerLinePopup->addAction(QString::number(n));
    a->setObjectName(QStringLiteral("N%1Click").arg(n));
    connect(a, &QAction::triggered, this, [this, n] { SetBarsPerLine(n); });
  }
  QAction* custom = BarsPerLinePopup->addAction(Caption(5953));
  custom->setObjectName("Custom1");
  connect(custom, &QAction::triggered, this, [this] {
    uint8_t v = NotationSet.OptionsBarsPerLine;
    if (InputByteValue(v, 1, 16, 2, 0, PS(5954), this)) SetBarsPerLine(v);
  });
  // Keys reach the window before the control that has the focus.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  Canvas->setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(Canvas);
}

void TStaffWindow::closeEvent(QCloseEvent* e) {
  // Not while its pages go to the printer.
  if (Printing && PrintVal == 1) {
    e->ignore();
    return;
  }
  if (Closed) Closed(Handle);
  QWidget::closeEvent(e);
  if (!e->isAccepted()) return;
  Notices.Reset();
  // Closed for the lead sheet it launched: that window comes to the top.
  if (LaunchedLeadSheet != NullWindow) PostMessage(LaunchedLeadSheet, WM_USER + 9, 0, 0);
}

void TStaffWindow::ActivationChanged(bool active) {
  if (active) {
    // The click that activates the window is not taken as an edit.
    ActivationTime = StaffWindowClockMs();
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 110, CurrentlyEnteringLyrics ? 1 : 0, 0);
    if (CurrentlyEnteringLyrics && LyricEdit) LyricEdit->setFocus();
  } else {
    // A half-typed chord is dropped; the shortcuts come back while lyrics wait.
    StaffWin.ChordEntryActive = false;
    StaffWin.ChordEntryText.clear();
    if (CurrentlyEnteringLyrics && MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 110, 0, 0);
  }
}

void TStaffWindow::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange) ActivationChanged(isActiveWindow());
  QWidget::changeEvent(e);
}

bool TStaffWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) ActivationChanged(true);
  else if (e->type() == QEvent::WindowDeactivate) ActivationChanged(false);
  return QWidget::event(e);
}

// ---------------------------------------------------------------- modes

uint8_t TStaffWindow::FnNotationMode() const {
  if (StaffWin.ShowNotationMode == 0) return 3;
  return NotationVars.EditableNotationMode ? 2 : 1;
}

void TStaffWindow::SetToNotationMode(uint8_t mode) {
  StaffWin.ShowNotationMode = mode == 3 ? 0 : 1;
  NotationVars.EditableNotationMode = mode == 2;
  sized_ = false;
  DrawRectAroundNWButtons();
  RedrawScreen();
}

void TStaffWindow::DrawRectAroundNWButtons() {
  // The active mode's button is framed red, the others silver.
  const uint8_t mode = FnNotationMode();
  QToolButton* buttons[3] = {NButton, EButton, SButton};
  for (int i = 0; i < 3; ++i) {
    const bool active = mode == i + 1;
    buttons[i]->setStyleSheet(active ? QStringLiteral("QToolButton { border: 2px solid rgb(255,0,0); }")
                                     : QStringLiteral("QToolButton { border: 2px solid rgb(192,192,192); }"));
    buttons[i]->setProperty("vxActiveMode", active);
  }
  const bool looping = StaffWin.LoopScreenActive;
  LoopButton->setStyleSheet(looping ? QStringLiteral("QToolButton { border: 2px solid rgb(255,0,0); }")
                                    : QStringLiteral("QToolButton { border: 2px solid rgb(192,192,192); }"));
}

// ---------------------------------------------------------------- toolbar

void TStaffWindow::ChooseDuration(uint8_t d) {
  if (d > 8) return;
  CurrentDurType = d;
  DurButton->setText(Caption(1417 + d));
}

void TStaffWindow::ShowDurMenu(const QPoint& globalPos) {
  const QList<QAction*> items = DurMenu->actions();
  for (int d = 0; d < items.size(); ++d) items[d]->setChecked(d == CurrentDurType);
  DurMenu->popup(globalPos);
}

void TStaffWindow::SetBPLCaption() {
  BarsPerLineButton->setText(Caption(55) + QStringLiteral(" [%1]").arg(NotationSet.OptionsBarsPerLine));
}

void TStaffWindow::SetBarsPerLine(int32_t bars) {
  NotationSet.OptionsBarsPerLine = static_cast<uint8_t>(std::clamp(bars, 1, 16));
  SetBPLCaption();
  PossiblyRemoveBPLMarker();
  sized_ = false;
  RedrawScreen();
}

void WidenToMonitor(QWidget* window) {
  if (!window) return;
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (int i = 0; i < screens.size(); ++i) {
    const QRect span = screens[i]->geometry();
    const int left = window->geometry().left();
    if (left < span.left() || left > span.right() || window->width() >= span.width()) continue;
    QRect g = window->geometry();
    if (i == screens.size() - 1) g.moveLeft(span.left());
    g.setWidth(span.width());
    window->setGeometry(g);
  }
}

void SaveBigNotesSettings() {
  WriteIniSettings();
  WriteConfigFile();
}

void TStaffWindow::BigNotesButtonClick() {
  const int16_t size = MainOptions.GetSmallInt(MainOpt::NotationFontSizePercent);
  const int32_t savedSize = MainOptions.GetInt32(MainOpt::NotationBigNotesSize);
  if (MainOptions.GetBool(MainOpt::NotationBigNotesOn) && savedSize > 0) {
    MainOptions.SetSmallInt(MainOpt::NotationFontSizePercent, static_cast<int16_t>(savedSize));
    const uint8_t bars = MainOptions.GetByte(MainOpt::NotationBigNotesBars);
    if (bars >= 1 && bars <= 16) NotationSet.OptionsBarsPerLine = PrintSet.PrintBarsPerLine = bars;
    MainOptions.SetBool(MainOpt::NotationBigNotesOn, false);
    RebuildFonts();
  } else {
    // The main window takes its monitor's width and this window the main
    // window's whole client width.
    if (QWidget* main = window(); main && main != this) WidenToMonitor(main);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && sub->mdiArea()) {
      sub->setGeometry(0, sub->y(), sub->mdiArea()->viewport()->width(), sub->height());
    } else if (isWindow()) {
      WidenToMonitor(this);
    }
    if (NoteNamesMode == 0) NoteNamesMode = 1;
    if (size < 120) {
      MainOptions.SetInt32(MainOpt::NotationBigNotesSize, size > 0 ? size : 100);
      MainOptions.SetBool(MainOpt::NotationBigNotesOn, true);
      MainOptions.SetSmallInt(MainOpt::NotationFontSizePercent, 120);
      MainOptions.SetByte(MainOpt::NotationBigNotesBars, NotationSet.OptionsBarsPerLine);
      NotationSet.OptionsBarsPerLine = 2;
      RebuildFonts();
    }
  }
  SetBPLCaption();
  RedrawScreen();
  SaveBigNotesSettings();
}

bool PossiblyRemoveBPLMarkers(int32_t t) {
  if (t < 1 || t > kSongTrackCount || !Song.TrackEventHeads[t]) return false;
  bool found = false;
  for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
    if (IsControllerEvent(e, kBarsPerLineController) && BarsPerLineOfValue(e->ByteC) > 0) found = true;
  if (!found || !YesNoMessageBox(PS(5943))) return false;
  for (EvPntr e = Song.TrackEventHeads[t]; e;) {
    EvPntr next = e == Song.TrackEventTails[t] ? nullptr : e->next;
    if (IsControllerEvent(e, kBarsPerLineController) && BarsPerLineOfValue(e->ByteC) > 0) {
      UnlinkEvent(t, e);
    }
    e = next;
  }
  Song.SongModified = true;
  return true;
}

void TStaffWindow::PossiblyRemoveBPLMarker() {
  if (PossiblyRemoveBPLMarkers(TrackNumber)) UpdateStaffTrackPointers();
}

void TStaffWindow::PrintClick(QObject* sender) {
  // A button whose hot key is a chord letter being typed does not fire.
  if (StaffWin.ChordEntryActive && (sender == PrintButton || sender == OptButton || sender == NButton || sender == EButton ||
                           sender == SButton) &&
      !HeldKeys.empty())
    return;
  if (sender == LineBreakBtn || sender == ParagraphBreakBtn) {
    ToggleLyricBreak(sender == LineBreakBtn ? '/' : '\\');
    return;
  }
  if (sender == EnterBtn) {
    if (LyricEdit) {
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
      QApplication::sendEvent(LyricEdit, &enter);
    }
  } else if (sender == CloseBtn) {
    if (CurrentlyEnteringLyrics) LaunchLyrics();
  } else if (sender == PrintButton) {
    if (StaffWindowHooks.Print) StaffWindowHooks.Print(this, true);
  } else if (sender == VocalSynthButton) {
    PopupMenu2->popup(QCursor::pos());
  } else if (sender == OptButton) {
    if (StaffWindowHooks.Options) StaffWindowHooks.Options(this);
  } else if (sender == DurButton) {
    ShowDurMenu(DurButton->mapToGlobal(QPoint(DurButton->width(), 0)));
  } else if (sender == LoopButton) {
    if (StaffWindowHooks.PlayScreenInLoop) StaffWindowHooks.PlayScreenInLoop(FirstQNoteTime, FirstQNoteTime + TicksPerScreen - 1);
    DrawRectAroundNWButtons();
  } else if (sender == ScrubModeButton) {
    ScrubMode = !ScrubMode;
    ScrubModeButton->setChecked(ScrubMode);
    // A fresh scrub starts with no note counted as sounding.
    if (ScrubMode) std::fill(std::begin(ScrubbedNoteOnArray), std::end(ScrubbedNoteOnArray), nullptr);
  } else if (sender == NButton || sender == EButton) {
    NotationVars.EditableNotationMode = sender == EButton;
    StaffWin.ChosenGuitarString = -1;
    StaffWin.ShowNotationMode = 1;
    sized_ = false;
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, 0);
    DrawRectAroundNWButtons();
    RedrawScreen();
  } else if (sender == SButton) {
    NotationVars.EditableNotationMode = true;
    StaffWin.ChosenGuitarString = -1;
    StaffWin.ShowNotationMode = 0;
    sized_ = false;
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, 0);
    DrawRectAroundNWButtons();
    RedrawScreen();
  } else if (sender == CleanCheckBox) {
    if (!Initialized) return;
    NotationSet.CleanMode = CleanCheckBox->isChecked() ? 1 : 0;
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 1, 0);
    RedrawScreen();
  } else if (sender == ZoomInButton || sender == ZoomOutButton) {
    // The notation fonts grow or shrink by a tenth; the other windows re-apply it.
    ZoomInOrOut(sender == ZoomInButton ? 1 : 0);
    for (auto& [h, w] : g_open)
      if (w != this) SendMessage(h, WM_USER + 8, 2, 0);
  } else if (sender == TextButton) {
    RunTextListDialog(TrackNumber, false, 0, this);
    RedrawScreen();
  } else if (sender == LButton) {
    // The L typed into a chord is no click on the button.
    if (!(StaffWin.ChordEntryMode && HeldKeys.count(Qt::Key_L))) LaunchLyrics();
  } else if (sender == ChordCheckBox) {
    StaffWin.ChordEntryMode = ChordCheckBox->isChecked();
    if (MainWindowHandle != NullWindow) SendMessage(MainWindowHandle, WM_USER + 10, 7, 0);
  } else if (sender == StaffButton) {
    if (StaffWindowHooks.OpenLeadSheet) {
      // The lead sheet opens on this window's track; the current track is then put back.
      const int32_t keptTrack = Song.TrackVars ? Song.TrackVars->CurrentTrack : TrackNumber;
      if (Song.TrackVars) Song.TrackVars->CurrentTrack = TrackNumber;
      LaunchedLeadSheet = StaffWindowHooks.OpenLeadSheet();
      if (Song.TrackVars) Song.TrackVars->CurrentTrack = keptTrack;
      close();
    }
  } else if (sender == BarsPerLineButton) {
    BarsPerLinePopup->popup(QCursor::pos());
  } else if (sender == BigNotesButton) {
    BigNotesButtonClick();
  }
  if (CurrentlyEnteringLyrics && LyricEdit) LyricEdit->setFocus();
  else if (Canvas) Canvas->setFocus();
}

// ---------------------------------------------------------------- track

std::string TStaffWindow::DescribeShownState() const {
  std::string out = "track " + std::to_string(TrackNumber) + ": '" + TrackNameCombo->currentText().toStdString() + "'\n";
  out += "ticks " + std::to_string(shownFrom_) + "-" + std::to_string(shownTo_) + ": " + std::to_string(shownNotes_.size()) + " notes";
  for (const auto& [tick, pitch] : shownNotes_) out += " " + std::to_string(tick) + ":" + std::to_string(pitch);
  return out + "\n";
}

void TStaffWindow::SetupTrackNameCombo() {
  TrackNameCombo->clear();
  for (int t = 1; t <= kSongTrackCount; ++t) {
    const std::string& name = TrackNames[t];
    TrackNameCombo->addItem(QStringLiteral("%1 - %2").arg(t).arg(
        QString::fromStdString(name.empty() ? PS(2296) : name)));
  }
  TrackNameCombo->setCurrentIndex(TrackNumber - 1);
  QPalette lime = TrackNameCombo->palette();
  lime.setColor(QPalette::Base, QColor(0, 255, 0));
  lime.setColor(QPalette::Button, QColor(0, 255, 0));
  TrackNameCombo->setPalette(lime);
}

void TStaffWindow::TrackNameComboChange(int index) {
  const int32_t track = index + 1;
  if (track == TrackNumber || track < 1 || track > kSongTrackCount) return;
  TrackNumber = track;
  if (Song.TrackVars) Song.TrackVars->CurrentTrack = track;
  // The windows that show the current track follow.
  for (HWND w : {BarsWindowHandle, TracksWindowHandle, TrackSheetHandle})
    if (w != NullWindow) SendMessage(w, WM_USER + 8, 0, 0);
  if (MainWindowHandle != NullWindow) PostMessage(MainWindowHandle, WM_USER + 7, 0, 0);
  if (MixerHandle != NullWindow) SendMessage(MixerHandle, WM_USER + 6, 0, 0);
  setWindowTitle(Caption(460) + QString::number(TrackNumber));
  UpdateStaffTrackPointers();
  SendMessage(Handle, WM_USER + 1, 0, 0);
}

void TStaffWindow::UpdateCurrentNote(int32_t note) {
  QString text;
  if (note >= 0 && note <= 127)
    text = QString::fromStdString(SpelledNoteName(TransposeVisualToActual(note), 0, nullptr, CurrentKeySig())).trimmed();
  if (NoteStatic->text() != text) NoteStatic->setText(text);
}

// ---------------------------------------------------------------- drawing

void TStaffWindow::AdjustNotationSettings() {
  if (Song.Switches && Song.Switches->ClockRunning.load()) return;
  TheQNotesPerScreen = NotationSet.QuarterNotesPerScreen;
  CurrentDivisionsPerBeat = SongNotationResolution();
  AdjustToMeasureBoundary(std::max(HPos, 0) * PPQ());
}

bool TStaffWindow::FrameMinimised() const {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) return sub->isMinimized();
  return isMinimized();
}

void TStaffWindow::RenderBackBuffer() {
  if (StaffShuttingDown || !Canvas) return;
  // A minimised window draws when it is shown again.
  if (FrameMinimised()) {
    dirty_ = true;
    return;
  }
  const QSize s = Canvas->size().expandedTo(QSize(64, 64));
  if (buffer_.size() != s) {
    buffer_ = QImage(s, QImage::Format_RGB32);
    sized_ = false;
  }
  WClient = s.width();
  HClient = s.height();
  buffer_.fill(Qt::white);
  // A full paint covers the part drawn ahead of the page; the next position
  // update draws it again when it is still due.
  ScrollAheadOccurred = false;
  QPainter p(&buffer_);
  ShowsEngravedNotation = StaffWin.ShowNotationMode != 0;
  // Another key signature gives the line's opening (clef, key, meter) another width.
  if (CurrentKeySigBasedOnKeySign() != laidOutKey_) sized_ = false;
  if (!sized_) {
    InitStaffVarsForScreen(&p, s.width());
    sized_ = true;
    laidOutKey_ = CurrentKeySigBasedOnKeySign();
  }
  UpdateStaffTrackPointers();
  const bool playing = Song.Switches && Song.Switches->ClockRunning.load();
  Now = playing ? CurrentPlayTick() : (Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0);
  AdjustNotationSettings();
  VRange = std::max(0, StaffTop[1] + StaffHeight + Round(NoteDistance * 14) - HClient);
  // A new window opens scrolled down by eleven staff steps, the room above
  // the treble staff mostly out of sight.
  if (initialScroll_) {
    initialScroll_ = false;
    VPos = Round(NoteDistance * 11);
  }
  VPos = std::clamp(VPos, 0, VRange);
  p.save();
  p.translate(0, -VPos);
  if (ShowsEngravedNotation) DrawStaves(&p);
  else DrawStaffRoll(&p);
  // The notes this paint drew that start on the screen, for DescribeShownState.
  shownFrom_ = FirstQNoteTime;
  shownTo_ = FirstQNoteTime + TicksPerScreen;
  shownGrid_ = std::max(PPQ() / std::max<int32_t>(CurrentDivisionsPerBeat, 1), 1);
  shownNotes_.clear();
  for (int32_t i = 1; i <= NumberOfNotes && i <= kNoteArraySize; ++i) {
    const EvRec* e = NoteArray[i].SeqPtr;
    if (!e) continue;
    // A note's place on the screen is its start rounded to the notation grid.
    const int32_t placed = (e->TimeStamp + shownGrid_ / 2) / shownGrid_ * shownGrid_;
    if (placed >= shownFrom_ && placed < shownTo_) shownNotes_.insert({e->TimeStamp, e->ByteB & 0x7F});
  }
  // Notes still sounding are lit again on the fresh screen.
  HighlightFromPaint = true;
  for (int32_t i = 1; i <= NumberOfNotes && i <= kNoteArraySize; ++i) {
    NoteRec& n = NoteArray[i];
    const bool lit = n.SeqPtr && NotationSet.HighlightPlayedNotes && TrackNumber >= 1 && TrackNumber <= kTrackSlotCount &&
                     SustainedNoteArray[TrackNumber][n.SeqPtr->ByteB & 0x7F] == n.SeqPtr;
    n.Status = lit ? 1 : 0;
    if (lit) RedrawNoteHead(&p, i, 1);
  }
  HighlightFromPaint = false;
  // No chord carries over from the paint to a later single-note redraw.
  CurrentChordSymbol = 0;
  p.restore();
  // Header strip over the top: the marker runs in it.
  p.fillRect(QRect(0, 0, WClient, HeaderH), HeaderColour);
  p.setPen(Qt::black);
  p.drawRect(QRect(0, 0, WClient - 1, HeaderH - 1));
  p.drawLine(1, HeaderH - Round(HeaderH / 3.5) - 1, WClient, HeaderH - Round(HeaderH / 3.5) - 1);
  LineXOffset = 0;
  DrawCurrentTimeIndicator(&p);
  PreviousMeasure = LastDrawnBar;
  SyncScrollBars();
  dirty_ = false;
}

void TStaffWindow::SyncScrollBars() {
  syncing_ = true;
  HorzScrollBar->setRange(0, std::max<int32_t>(HRange, 0));
  HorzScrollBar->setPageStep(std::max<int>(TheQNotesPerScreen, 1));
  HorzScrollBar->setValue(std::min(32766, HPos));
  VertScrollBar->setRange(0, VRange);
  VertScrollBar->setPageStep(std::max(1, HClient - HeaderH));
  VertScrollBar->setValue(VPos);
  syncing_ = false;
}

void TStaffWindow::RedrawScreen() {
  dirty_ = true;
  if (Canvas) Canvas->update();
}

void TStaffWindow::UpdateLocation() {
  const bool minimised = FrameMinimised();
  if (!minimised && (!sized_ || dirty_)) RenderBackBuffer();
  const bool playing = Song.Switches && Song.Switches->ClockRunning.load();
  if (FollowPosition(CurrentPlayTick(), playing)) {
    RenderBackBuffer();
  } else if (!minimised) {
    // Between page flips only the marker moves.
    {
      QPainter p(&buffer_);
      DrawCurrentTimeIndicator(&p);
    }
    if (ScrollAheadDue(playing)) ScrollAhead();
  }
  if (Canvas) Canvas->update();
}

void TStaffWindow::ScrollAhead() {
  const QImage current = buffer_;
  const int32_t first = FirstQNoteTime;
  const int32_t kept = NumberOfNotes;
  std::vector<NoteRec> notes(NoteArray + 1, NoteArray + 1 + std::max(kept, 0));
  // The next page, drawn whole, then its left part over the current page.
  // The page is followed for at least one bar, so the next page starts at
  // least a bar on.
  NChaseMeter(first);
  const int32_t bar = NMeterPTR ? NMeterPTR->Numerator * NTicksPerBeat : 0;
  AdjustToMeasureBoundary(first + std::max(TicksPerScreen, bar));
  RenderBackBuffer();
  const QImage next = buffer_;
  buffer_ = current;
  ScrollAheadSeamX = ScrollAheadSeam(WClient);
  {
    QPainter p(&buffer_);
    const QRect part(0, HeaderH, ScrollAheadSeamX, HClient - HeaderH);
    p.drawImage(part, next, part);
    p.setPen(QPen(QColor(192, 192, 192), 1, Qt::DotLine));
    p.drawLine(ScrollAheadSeamX, HeaderH, ScrollAheadSeamX, HClient);
  }
  // The window still shows and follows the current page, and so does its scroll bar.
  AdjustToMeasureBoundary(first);
  SyncScrollBars();
  NumberOfNotes = kept;
  std::copy(notes.begin(), notes.end(), NoteArray + 1);
  LineXOffset = 0;
  {
    QPainter p(&buffer_);
    DrawCurrentTimeIndicator(&p);
  }
  ScrollAheadOccurred = true;
}

// ---------------------------------------------------------------- canvas

TStaffCanvas::TStaffCanvas(TStaffWindow* owner) : QWidget(owner), owner_(owner) {
  setObjectName("StaffCanvas");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
  setMinimumHeight(120);
}

void TStaffCanvas::paintEvent(QPaintEvent*) {
  if (owner_->dirty_ || owner_->buffer_.size() != size().expandedTo(QSize(64, 64))) {
    owner_->RenderBackBuffer();
    // The full paint covered the part drawn ahead of the page: while it is
    // still due it is drawn again at once rather than at the next position.
    const bool playing = Song.Switches && Song.Switches->ClockRunning.load();
    if (!owner_->dirty_ && owner_->ScrollAheadDue(playing)) owner_->ScrollAhead();
  }
  QPainter p(this);
  p.drawImage(0, 0, owner_->buffer_);
  // The From/Thru region is shown inverted below the header, left of nothing before the first peg.
  const QRect region = owner_->RegionOnScreen();
  if (!region.isEmpty()) {
    p.setClipRect(QRect(0, owner_->HeaderH, width(), height() - owner_->HeaderH));
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(region, Qt::white);
  }
}

void TStaffCanvas::resizeEvent(QResizeEvent* e) {
  owner_->sized_ = false;
  owner_->dirty_ = true;
  owner_->WMSize(e->size().width(), e->size().height(), owner_->isMinimized());
  // The window (its frame inside the main window's area, when it has one) is
  // not made narrower than the notes area it shows over 2.7.
  QWidget* frame = owner_;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(owner_->parentWidget())) frame = sub;
  frame->setMinimumWidth(Round(owner_->NoteWindowWidth / 2.7));
  QWidget::resizeEvent(e);
}

void TStaffCanvas::mousePressEvent(QMouseEvent* e) {
  setFocus();
  const QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton) owner_->LButtonDown(p.x(), p.y(), e->modifiers());
  else if (e->button() == Qt::RightButton) owner_->RButtonDown(p.x(), p.y());
}

void TStaffCanvas::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  if (e->button() == Qt::LeftButton) owner_->LButtonUp(p.x(), p.y(), e->modifiers());
  else if (e->button() == Qt::RightButton) owner_->RButtonUp(p.x(), p.y(), e->globalPosition().toPoint());
}

void TStaffCanvas::mouseMoveEvent(QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  owner_->MouseMove(p.x(), p.y(), e->modifiers());
}

void TStaffCanvas::wheelEvent(QWheelEvent* e) {
  const bool alt = e->modifiers() & Qt::AltModifier;
  const int dy = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
  if (dy < 0) owner_->StepPosition(1, alt);
  else if (dy > 0) owner_->StepPosition(-1, alt);
  e->accept();
}

}  // namespace vx
