/*
 * Shows the song's tracks as rows, with a strip of controls at the left and a lane of notes or
 * waveforms at the right. A fixed set of strips is shared out among the visible tracks, so a strip
 * is found through StripOfTrack. Changes to a track come in through
 * NotifyArrangerThatTrkInfoChanged, which passes them to the strip, the Mixer and other windows.
 * Scrolling and zooming first change the page values and then mark the lanes dirty; paintEvent
 * redraws the lanes' image if needed and lays the highlight, drag frame, live recording and time
 * marker over it.
 */
#include "views/tracks/ui/arranger_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QSignalBlocker>
#include <QToolButton>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

#include "audiowork/editing/audio_regions.h"
#include "core/dialog_globals.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/window_handles.h"
#include "mixer/mixer_output.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_host_install.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/event_payload.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/song_notice.h"
#include "song/track_settings.h"
#include "song/wave_event.h"
#include "transport/position_displays.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "views/tracks/track_colors.h"
#include "views/tracks/track_vu.h"
#include "views/tracks/ui/audio_categories.h"
#include "views/tracks/ui/aux_popup_menu.h"
#include "views/tracks/ui/color_dialogs.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "views/tracks/ui/node_band.h"
#include "platform/static_init.h"

namespace vx {

TArrangerServices ArrangerServices;
VX_CONSTINIT TArrangerState Arranger;
// Set by the constructor and cleared by the destructor, so callbacks that outlive the window can
// test it.
TArrangerWindow* TArrangerWindow::Instance = nullptr;

namespace {

// Place of the zoom level among the main options: read once at construction and written after each
// zoom step that took effect.
constexpr uint32_t kTracksZoomLevelOffset = 857;
// The same colour as the background fill in PaintLanesFrom. They have to agree, or the line
// between the halves of a tall row would stand out from the lanes.
const QColor kLanesBackground(112, 112, 120);
constexpr int kTopPanelHeight = 44;

// The service hooks may be unset; a null one is passed over.
void Call(void (*f)()) {
  if (f) f();
}

bool EngineRunning() { return Song.Switches && Song.Switches->ClockRunning.load(); }

}  // namespace

// Builds the controls first, then works out the page from the song's position, and sets
// Initialized last. Until then resizeEvent returns at once, as it uses the scroll bars, strips and
// page values made here.
TArrangerWindow::TArrangerWindow(QWidget* parent) : QWidget(parent) {
  Instance = this;
  setObjectName("ArrangerWindow");
  setWindowTitle(QString::fromStdString(PS(62) + " (Ctrl-1)"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  // A row and the ruler at least, and room for the strips beside some lane.
  setMinimumSize(kOVULeftMargin + 200, 86);
  // Eighteen rows at most under the tool panel.
  setMaximumHeight(851);
  setProperty("helpContext", 49360);
  RowHeights.fill(kDefaultTrackRowHeight);
  Arranger.RowResizeHover = Arranger.RowResizing = false;
  Arranger.RowDragTrack = 0;
  TrackRowHeight = RowHeights;
  TrackNumber = Song.TrackVars && Song.TrackVars->CurrentTrack >= 1 ? Song.TrackVars->CurrentTrack : 1;

  StatusTopPanel = new QWidget(this);
  StatusTopPanel->setObjectName("StatusTopPanel");
  StatusTopPanel->setGeometry(0, 0, 396, kTopPanelHeight);
  StatusTopPanel->setAutoFillBackground(true);
  auto button = [this](const char* name, const QString& text, int x, int w) {
    auto* b = new QToolButton(StatusTopPanel);
    b->setObjectName(name);
    b->setText(text);
    b->setGeometry(x, 10, w, 24);
    return b;
  };
  ZoomOutButton = button("ZoomOutButton", "-", 6, 24);
  ZoomOutButton->setToolTip(QString::fromStdString(PS(1470)));
  ZoomInButton = button("ZoomInButton", "+", 32, 24);
  ZoomInButton->setToolTip(QString::fromStdString(PS(1471)));
  TrLMDSpeedButton4 = button("TrLMDSpeedButton4", QString::fromStdString(PS(3953)), 62, 24);
  TrLMDSpeedButton4->setCheckable(true);
  connect(ZoomInButton, &QToolButton::clicked, this, [this] { ZoomInButtonClick(); });
  connect(ZoomOutButton, &QToolButton::clicked, this, [this] { ZoomOutButtonClick(); });
  connect(TrLMDSpeedButton4, &QToolButton::toggled, this, [](bool on) { Arranger.FromThruLocked = on; });
  TopMargin = kTopPanelHeight;
  BuildEditButtons();
  BuildDropStation();
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);

  TrackVScrollBar = new QScrollBar(Qt::Vertical, this);
  TrackVScrollBar->setObjectName("TrackVScrollBar");
  TrackVScrollBar->setRange(1, 48);
  // Without tracking, dragging the slider moves the rows at its release, not at each step on the
  // way.
  TrackVScrollBar->setTracking(false);
  connect(TrackVScrollBar, &QScrollBar::actionTriggered, this, [this](int a) { VScrollAction(a); });
  // syncing_ tells a value set by SyncScrollBars from one set by the user; without the test,
  // showing the position would scroll again.
  connect(TrackVScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    if (!syncing_) NewTopTrack(v);
  });
  OvuScrollBar = new QScrollBar(Qt::Horizontal, this);
  OvuScrollBar->setObjectName("OvuScrollBar");
  connect(OvuScrollBar, &QScrollBar::valueChanged, this, [this](int v) {
    if (!syncing_) HScrolled(v);
  });
  BottomStatusBar = new QLabel(this);
  BottomStatusBar->setObjectName("BottomStatusBar");
  BottomStatusBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  BottomStatusBar->setAutoFillBackground(true);
  VScrollWidth = TrackVScrollBar->sizeHint().width();
  OvuScrollHeight = OvuScrollBar->sizeHint().height();

  TrackNameEdit = new QLineEdit(this);
  TrackNameEdit->setObjectName("TrackNameEdit");
  TrackNameEdit->setMaxLength(60);
  TrackNameEdit->hide();
  connect(TrackNameEdit, &QLineEdit::returnPressed, this, [this] { ExitTrackNameEditing(); });
  // Return raises both signals. The second call finds TrackNameEditNum already at 0 and does
  // nothing.
  connect(TrackNameEdit, &QLineEdit::editingFinished, this, [this] { ExitTrackNameEditing(); });

  InstImageFrame = new TInstImagePopupMenuFrame(this);
  InstImagePopupMenuFrame1 = InstImageFrame->InstImagePopupMenu;
  BuildNodeMenu();
  // The callback goes through Instance, not through a captured pointer, and so does nothing once
  // the window is gone.
  AuxFrame = new TAuxPopupMenuFrame(this, [](int32_t track) {
    if (!Instance) return;
    Instance->UpdateATrackGUI(track);
    Instance->NotifyArrangerThatTrkInfoChanged(track, kTrkRedraw);
  });
  AuxFrame->Init();
  ZoomOutLevel = MainOptions.GetShortInt(kTracksZoomLevelOffset);
  InitTrackInfoSettings(DisplaySettings, true);
  InstImageFrame->Init();
  // A localised interface gives this window's copy of the track menu its
  // items' captions under the window's own message numbers.
  if (LanguageCode != 0 || TranslatorMode) {
    const std::pair<QAction*, int> captions[] = {
        {InstImageFrame->AutoConvertMidiTrackToWaveFile, 3163},
        {InstImageFrame->AutoConvertMIDITracktoAudioTrack, 3164},
        {InstImageFrame->MenuTimeStretch, 3165},
        {InstImageFrame->SelectWholeTrack1, 3166},
        {InstImageFrame->ChangeCurrentTimeAltLeftMouseClick1, 3167},
        {InstImagePopupMenuFrame1->findChild<QAction*>(QStringLiteral("FreezeTrack")), 5227},
        {InstImagePopupMenuFrame1->findChild<QAction*>(QStringLiteral("MenuShowVivosheetNotation")), 5299}};
    // findChild gives null for an action the menu does not have, hence the test.
    for (const auto& [item, id] : captions)
      if (item) item->setText(QString::fromStdString(PS(id)));
  }
  MenuTrackColors = InstImageFrame->MenuTrackColors;
  MenuTrackDefaultColors = InstImageFrame->MenuTrackDefaultColors;
  // Strips are numbered from 1 like the rows, so strip i stands for track TopTrack + i - 1. They
  // are children of the window, which deletes them.
  for (int i = 1; i <= kMaxStrips; ++i) {
    auto* s = new TTrkInfoCompositeFrame(this, this);
    s->setObjectName(QStringLiteral("TrkInfoCompositeFrame%1").arg(i));
    s->SetTrackNumber(i);
    s->setGeometry(0, 0, 396, 90);
    // Row resizing also works over the strips' lower edges.
    s->setMouseTracking(true);
    s->installEventFilter(this);
    TrkInfoCompositeFrameAry[i] = s;
  }
  BottomStatusBar->raise();
  // The handler captures this window, so the destructor must take the registration back.
  handle_ = RegisterMessageTarget([this](uint32_t m, WPARAM w, LPARAM l) { return WindowMessage(m, w, l); });
  resize(1100, 620);
  ClientWidth = width();
  ClientHeight = height();
  Now = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
  CalcWindowSizes();
  // The page opened is the one that holds the song's present time. CalcThruValues has to follow,
  // because the end of the page depends on its start.
  ScreenFrom = TimeOfScreen(ScreenOfTime(Now));
  CalcThruValues();
  HPos = HPosOfTime(Now);
  LayoutControls();
  AdjustTrackInfoSpacing(false);
  TrackNameEditNum = 0;
  // This also reduces the selection to that one track.
  if (Song.TrackVars) SelectCurrentTrack(Song.TrackVars->CurrentTrack >= 1 ? Song.TrackVars->CurrentTrack : 1);
  ArrangerView = this;
  Initialized = true;
}

TArrangerWindow::~TArrangerWindow() {
  // The shared pointers are cleared only while they still point to this window, so a newer one
  // that has taken over keeps them.
  if (ArrangerView == this) ArrangerView = nullptr;
  if (Instance == this) Instance = nullptr;
  UnregisterMessageTarget(handle_);
}

// A WM_USER + 10 with a track number refreshes that track's effects display, and with 0 it
// refreshes the visible strips entirely.
LRESULT TArrangerWindow::WindowMessage(uint32_t msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_USER + 1:
    case WM_USER + 2:
      UpdateScreen(lParam);
      break;
    case WM_USER + 8:
      RedrawSelected();
      break;
    case WM_USER + 105:
      DrawAllVUMetersMsg();
      break;
    case kDropStationRenderMessage:
      DropPostMessageTest();
      break;
    case WM_USER + 10:
      if (wParam >= 1 && wParam <= 48) UpdateATrackGUISingleValue(static_cast<int32_t>(wParam), kTrkEffects);
      else if (wParam == 0)
        for (int t = TopTrack; t <= BottomTrack; ++t) UpdateATrackGUI(t);
      break;
    default:
      break;
  }
  return 0;
}

void TArrangerWindow::closeEvent(QCloseEvent* e) {
  // The Tracks window lives as long as the program: closing minimises it.
  e->ignore();
  // While a selection plays, the request is dropped altogether and the window is not even
  // minimised.
  if (Arranger.PlayingSelection) return;
  // The window's track goes back to editing both sides of a stereo pair.
  if (TrackNumber >= 1 && TrackNumber <= kSongTrackCount) StereoEditChannel[TrackNumber] = 0;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->showMinimized();
  else showMinimized();
}

// The track is selected before anything opens, so that an editor starts on the row that was
// clicked. Type 1 opens editor 1, or 0 with Ctrl held; other types open editor 2.
void TArrangerWindow::mouseDoubleClickEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (at.y() < TopMargin || at.y() >= LanesBottom() || at.x() < OVULeftMargin || !Song.TrackVars) return;
  const int32_t t = WindowYPosToTrackNum(at.y());
  SelectNewTrack(t, true, false);
  // The node band of a tall row belongs to the node editing.
  const TRowRects rr = RowRectsOf(*this, t);
  if (rr.HasNodeBand && at.y() > rr.Content.bottom() + 1) {
    NodeDoubleClick(at.x(), at.y());
    return;
  }
  if (!ArrangerServices.OpenTrackEditor) return;
  if (Song.TrackVars->TrackType[t] == 1) ArrangerServices.OpenTrackEditor(e->modifiers() & Qt::ControlModifier ? 0 : 1);
  else ArrangerServices.OpenTrackEditor(2);
}

void TArrangerWindow::LayoutControls() {
  const int w = width(), h = height();
  VScrollWidth = TrackVScrollBar->sizeHint().width();
  OvuScrollHeight = OvuScrollBar->sizeHint().height();
  OvuScrollBar->setGeometry(OVULeftMargin, h - OvuScrollHeight, std::max(0, w - OVULeftMargin - VScrollWidth),
                            OvuScrollHeight);
  BottomStatusBar->setGeometry(0, h - OvuScrollHeight, OVULeftMargin, OvuScrollHeight);
  TrackVScrollBar->setGeometry(w - VScrollWidth, TopMargin + 1, VScrollWidth,
                               std::max(0, h - TopMargin - OvuScrollHeight - 1));
  BottomStatusBar->raise();
  OvuScrollBar->raise();
}

// An open name edit is closed first, because its place belongs to the old layout. The sizes come
// before the page end and the strips, which are worked out from them.
void TArrangerWindow::resizeEvent(QResizeEvent*) {
  if (!Initialized) return;
  ExitTrackNameEditing();
  ClientWidth = width();
  ClientHeight = height();
  LayoutControls();
  CalcWindowSizes();
  CalcThruValues();
  HPos = HPosOfTime(ScreenFrom + 1);
  AdjustTrackInfoSpacing(true);
  SyncScrollBars();
}

// The flag stays up for the whole method, since setRange can change the value as well as setValue,
// and either would come back as a scroll by the user.
void TArrangerWindow::SyncScrollBars() {
  syncing_ = true;
  OvuScrollBar->setRange(0, OvuScrollMax);
  OvuScrollBar->setSingleStep(1);
  OvuScrollBar->setPageStep(std::max(1, HScrollPerScreen));
  OvuScrollBar->setValue(ShownScrollPos(HPos));
  TrackVScrollBar->setValue(TopTrack);
  syncing_ = false;
}

void TArrangerWindow::HScrolled(int value) {
  const bool playing = EngineRunning();
  // Following is switched off for the scroll itself, so that playback does not pull the page back
  // in the middle of it.
  if (playing) FollowPlayback = false;
  if (ScrollToHPos(value)) {
    RowHighlightRect.fill(QRect());
    SyncScrollBars();
    RepaintLanes();
    // Draws at once instead of waiting for the next paint event, so the lanes keep up with the
    // scroll bar.
    repaint(LanesRect());
  }
  FollowPlayback = true;
}

// Qt raises this signal after it has moved the slider position but before it takes that position
// as the value. Setting the position here therefore replaces Qt's own step, and the value change
// that follows calls NewTopTrack. Actions other than the four steps keep Qt's result.
void TArrangerWindow::VScrollAction(int action) {
  ExitTrackNameEditing();
  int candidate = TopTrack;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: candidate = TopTrack + 1; break;
    case QAbstractSlider::SliderSingleStepSub: candidate = TopTrack - 1; break;
    case QAbstractSlider::SliderPageStepAdd: candidate = TopTrackOfNextScreen(); break;
    case QAbstractSlider::SliderPageStepSub: candidate = TopTrackOfPriorScreen(); break;
    default: return;
  }
  TrackVScrollBar->setSliderPosition(std::clamp(candidate, 1, 48));
}

// The wheel moves the rows a track per step and, turned sideways or with
// Shift held, the lanes along the song; a wheel over a strip's control that
// takes it (a slider) stays with that control.
void TArrangerWindow::wheelEvent(QWheelEvent* e) {
  QPoint delta = e->angleDelta();
  if (e->modifiers() & Qt::ShiftModifier) delta = QPoint(delta.y(), delta.x());
  // Fine wheels send less than a notch at a time, so the parts are added up. Three turns of 50
  // make 150: one step of 120 is taken and 30 waits for the next event.
  wheelRest_ += delta;
  constexpr int kStep = 120;
  // A notch over the strips moves the rows by a track; over the lanes it
  // zooms (towards the pointer's side: down zooms out, up zooms in).
  const bool overLanes = e->position().x() >= OVULeftMargin;
  while (wheelRest_.y() >= kStep || wheelRest_.y() <= -kStep) {
    const bool up = wheelRest_.y() > 0;
    wheelRest_.ry() += up ? -kStep : kStep;
    if (overLanes) {
      if (up) ZoomInButtonClick();
      else ZoomOutButtonClick();
    } else {
      TrackVScrollBar->triggerAction(up ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
    }
  }
  while (wheelRest_.x() >= kStep || wheelRest_.x() <= -kStep) {
    const bool left = wheelRest_.x() > 0;
    wheelRest_.rx() += left ? -kStep : kStep;
    // A sideways notch moves an eighth of a page, and at least one unit when the page step is
    // small.
    const int step = std::max(1, OvuScrollBar->pageStep() / 8);
    OvuScrollBar->setValue(OvuScrollBar->value() + (left ? -step : step));
  }
  e->accept();
}

// Strips whose tracks stay on the page are kept as they are, so scrolling by one row does not fill
// the whole column again.
void TArrangerWindow::NewTopTrack(int32_t track) {
  ExitTrackNameEditing();
  if (!SetTopTrack(track)) return;
  SyncScrollBars();
  AdjustTrackInfoSpacing(false, true);
  RowHighlightRect.fill(QRect());
  RepaintLanes();
}

// Shares the strips out among the rows from TopTrack down, places and fills them. With
// keepFilledStrips a strip follows its track to the new row and is not filled again; without it
// strip i simply takes row i. blastOVUToo also discards kept lane pictures, as needed when the row
// heights have changed.
void TArrangerWindow::AdjustTrackInfoSpacing(bool blastOVUToo, bool keepFilledStrips) {
  ExitTrackNameEditing();
  // RowHeights is the lasting copy, and a height written to TrackRowHeight alone ends here.
  TrackRowHeight = RowHeights;
  if (keepFilledStrips) {
    // A strip filled for a track of the new page takes that track's row; the
    // others take the rows left.
    std::array<TTrkInfoCompositeFrame*, kMaxStrips + 1> placed{};
    std::vector<TTrkInfoCompositeFrame*> spare;
    for (int i = 1; i <= kMaxStrips; ++i) {
      TTrkInfoCompositeFrame* s = TrkInfoCompositeFrameAry[i];
      // The row the strip's track has on the new page. When TopTrack goes from 1 to 3, a strip
      // filled for track 5 gets 5 - 3 + 1 = 3; one filled for track 2 gets 0 and becomes spare.
      const int row = s->FilledTrack - TopTrack + 1;
      if (s->FilledTrack >= 1 && row >= 1 && row <= kMaxStrips && !placed[row]) placed[row] = s;
      else spare.push_back(s);
    }
    size_t next = 0;
    // A strip is either placed or spare, so there are as many spare ones as rows left open and
    // next cannot run past the end.
    for (int i = 1; i <= kMaxStrips; ++i) TrkInfoCompositeFrameAry[i] = placed[i] ? placed[i] : spare[next++];
  }
  int y = TopMargin;
  for (int i = 1; i <= kMaxStrips; ++i) {
    TTrkInfoCompositeFrame* s = TrkInfoCompositeFrameAry[i];
    const int t = TopTrack + i - 1;
    // Rows beyond track 48 or below the lanes hide their strip together with the row's chooser.
    if (t > 48 || y >= LanesBottom()) {
      s->hide();
      if (QComboBox* box = ComboBoxArray[static_cast<size_t>(i)]) box->hide();
      continue;
    }
    // A strip grows no higher than 94 pixels; the rest of a taller row is left for the chooser
    // under it.
    s->setGeometry(0, y, 396, std::min(TrackRowHeight[t], 94));
    s->show();
    s->LastLeftLevel = s->LastRightLevel = -1.0f;
    // The row's node-type chooser sits below its strip when the row has room.
    if (QComboBox* box = ComboBoxArray[static_cast<size_t>(i)]) {
      if (TrackRowHeight[t] > box->height() + 93) {
        box->move(35, y + 93);
        box->show();
        box->raise();
      } else {
        box->hide();
      }
    }
    y += TrackRowHeight[t];
    s->SetTrackNumber(t);
  }
  CalcWindowSizes();
  const bool down = TopTrack >= LastTopTrackNum;
  // The strips are filled in the direction of the scroll: from the top when moving down the
  // tracks, from the bottom when moving up.
  for (int k = 0; k < kMaxStrips; ++k) {
    const int i = down ? k + 1 : kMaxStrips - k;
    const int t = TopTrack + i - 1;
    TTrkInfoCompositeFrame* s = TrkInfoCompositeFrameAry[i];
    if (t > 48 || s->isHidden()) continue;
    // A strip that stayed on the page kept up with its track's changes.
    if (keepFilledStrips && s->FilledTrack == t && s->FilledHeight == TrackRowHeight[t]) continue;
    UpdateATrackGUI(t);
  }
  // A strip out of reach of its track's changes is filled again when shown.
  for (int i = 1; i <= kMaxStrips; ++i) {
    TTrkInfoCompositeFrame* s = TrkInfoCompositeFrameAry[i];
    // StripOfTrack no longer leads to such a strip, so updates pass it by and what it shows may be
    // out of date. Zero makes the next use fill it anew.
    if (StripOfTrack(TopTrack + i - 1) != s) s->FilledTrack = 0;
  }
  LastTopTrackNum = TopTrack;
  BottomStatusBar->raise();
  OvuScrollBar->raise();
  if (blastOVUToo) BlastTheEntireOVUScreen();
}

// Gives null for a track off the page or with a hidden strip, which callers take as nothing to
// update. isVisibleTo asks about the strip within this window, so strips still count while the
// window itself is hidden.
TTrkInfoCompositeFrame* TArrangerWindow::StripOfTrack(int32_t track) const {
  if (track < TopTrack || track > BottomTrack || track - TopTrack + 1 > kMaxStrips) return nullptr;
  TTrkInfoCompositeFrame* s = TrkInfoCompositeFrameAry[track - TopTrack + 1];
  return s && s->isVisibleTo(const_cast<TArrangerWindow*>(this)) ? s : nullptr;
}

// Reads the values from the controls, not from the song, and so tells what the user sees. Tracks
// without a shown strip are left out.
std::string TArrangerWindow::DescribeShownState() const {
  std::string out;
  for (int t = TopTrack; t <= BottomTrack; ++t)
    if (const TTrkInfoCompositeFrame* s = StripOfTrack(t)) {
      out += "track " + std::to_string(t) + ": name '" + s->TrackNameLabel->text().toStdString() + "' volume " +
             std::to_string(s->VolumeBMPSliderFrame->Val()) + " pan " + std::to_string(s->PanBMPSliderFrame->Val());
      out += std::string(" mute ") + (s->MuteLKBMSpdBut->Down() ? "1" : "0") + " solo " + (s->SoloSpeedButton->Down() ? "1" : "0") + "\n";
    }
  return out;
}

// The Tracks window and the Mixer share one menu: the track travels in its tag property and
// MixerHost tells who opened it. Both are set before the menu appears.
void TArrangerWindow::PopupTrackMenu(int32_t track, QPoint global) {
  if (track < 1 || track > 48) return;
  InstImageFrame->MixerHost = false;
  InstImagePopupMenuFrame1->setProperty("tag", track);
  InstImagePopupMenuFrame1->popup(global);
}

void TArrangerWindow::PopupMixerTrackMenu(int32_t track, QPoint global) {
  if (track < 1 || track > 48) return;
  InstImageFrame->MixerHost = true;
  InstImagePopupMenuFrame1->setProperty("tag", track);
  InstImagePopupMenuFrame1->popup(global);
}

void TArrangerWindow::PopupAuxMenu(int32_t track, int32_t send, QPoint global) {
  if (track < 1 || track > 48 || send < 1 || send > 4) return;
  // Track and send are packed into one number: track 5 with send 3 gives 5 + 48 * 2 = 101.
  AuxFrame->AuxPopupMenu->setProperty("tag", track + 48 * (send - 1));
  AuxFrame->AuxPopupMenu->popup(global);
}

namespace {

// The solo button shows pressed while any track is soloed.
void UpdateTracksWindowButton(TArrangerWindow& w) {
  if (w.NewSoloButton && Song.TrackVars) w.NewSoloButton->setChecked(AnyTrackSoloed());
}

}  // namespace

// Fills the strip from the song in full and does nothing for a track without a shown strip. A name
// being edited is stored first, as the fill would otherwise write the old name to the label.
void TArrangerWindow::UpdateATrackGUI(int32_t track) {
  ExitTrackNameEditing();
  TTrkInfoCompositeFrame* s = StripOfTrack(track);
  if (!s || !Song.TrackVars) return;
  const int h = TrackRowHeight[track];
  s->SetTrackNumber(track);
  // In a low row the label is moved to y 1000, outside the strip, instead of being hidden; it
  // needs a height of 28, and the info line below it 38.
  s->PatchNameLabel->move(76, h >= 28 ? 15 : 1000);
  s->TrackInfoLabel->move(76, h >= 38 ? 26 : 1000);
  if (h >= 45) {
    s->InstrumentImage->setGeometry(22, 2, 50, 40);
  } else {
    // The picture shrinks with the row and stays centred in its 50 pixels: a height of 27 gives 30
    // by 24, placed at x = 22 + (50 - 30) / 2 = 32.
    const int iw = static_cast<int>(std::nearbyint(h / 45.0 * 50)), ih = static_cast<int>(std::nearbyint(h / 45.0 * 40));
    s->InstrumentImage->setGeometry(22 + (50 - iw) / 2, 2, iw, ih);
  }
  s->UpdateTrackType();
  s->UpdateTrackName();
  DisplaySettings.TrackName[track] = s->TrackNameLabel->text().toStdString();
  s->UpdateVol();
  s->UpdatePan();
  s->UpdateMute();
  s->UpdateSolo();
  UpdateTracksWindowButton(*this);
  s->UpdateFx();
  RepairAudioTrackPort(track);
  s->SetTrackInfoLine(TrackInfoLine(track));
  SetJustThePatchName(track);
  s->UpdateTrackIcon();
  for (int i = 0; i < 4; ++i) s->UpdateSend(i);
  if (Song.TrackVars->TrackType[track] == 1) {
    s->UpdateLoop();
    s->UpdateVel();
    s->UpdateXpos();
  }
  const int current = Song.TrackVars->CurrentTrack;
  // Two means current, one selected, zero neither; being current outranks being selected.
  s->SetTrackSelectedOrCurrent(track == current ? 2 : Song.TrackVars->Selected[track] ? 1 : 0);
  // Remembered so that RedrawSelected can take the highlight off this row when another track
  // becomes current.
  if (track == current) ShownCurrentTrack = track;
  s->BuildBigInfoHint();
  // AdjustTrackInfoSpacing compares these two with the new row to decide whether the strip can be
  // left alone.
  s->FilledTrack = track;
  s->FilledHeight = h;
}

// Type 1 shows its patch name, or nothing while the patch is negative; the other types show their
// audio category.
void TArrangerWindow::SetJustThePatchName(int32_t track) {
  TTrkInfoCompositeFrame* s = StripOfTrack(track);
  if (!s) return;
  std::string text;
  if (Song.TrackVars->TrackType[track] == 1) {
    if (Song.TrackVars->Patch[track] >= 0)
      GetPatchDisplayName(track, Song.TrackVars->Patch[track], Song.TrackVars->BankMSB[track], text, Song.TrackVars->BankLSB[track]);
  } else {
    text = AudioCategoryNumToName(DisplaySettings, track, TrackSettings[track].TrackAudioCategory);
  }
  s->SetTrackPatchName(text);
}

// Refreshes one control of the strip. The codes that break also rebuild the strip's hint, while
// mute, solo and effects return without it.
void TArrangerWindow::UpdateATrackGUISingleValue(int32_t track, int32_t code) {
  ExitTrackNameEditing();
  // Comes before the strip is looked up, because a track off the page can also change whether
  // anything is soloed.
  if (code == kTrkSolo) UpdateTracksWindowButton(*this);
  TTrkInfoCompositeFrame* s = StripOfTrack(track);
  if (!s) return;
  switch (code) {
    case kTrkRowSpacing: AdjustTrackInfoSpacing(true); return;
    case kTrkType: s->UpdateTrackType(); break;
    case kTrkName: s->UpdateTrackName(); break;
    case kTrkLoop: s->UpdateLoop(); break;
    case kTrkTranspose: s->UpdateXpos(); break;
    case kTrkVelocity: s->UpdateVel(); break;
    case kTrkReverb: case kTrkAux1: s->UpdateSend(0); break;
    case kTrkChorus: case kTrkAux2: s->UpdateSend(1); break;
    case kTrkModulation: case kTrkAux3: s->UpdateSend(2); break;
    case kTrkExpression: case kTrkAux4: s->UpdateSend(3); break;
    case kTrkVolume: s->UpdateVol(); break;
    case kTrkPan: s->UpdatePan(); break;
    case kTrkMute: s->UpdateMute(); return;
    case kTrkSolo: s->UpdateSolo(); return;
    case kTrkEffects: s->UpdateFx(); return;
    default: return;
  }
  s->BuildBigInfoHint();
}

void TArrangerWindow::ForwardToMixerRow(int32_t track) {
  if (MixOut.NewMixerView) MixOut.NewMixerView->UpdateATrackGUI(track);
}

void TArrangerWindow::ForwardToMixer(int32_t track, int32_t code) {
  if (MixOut.NewMixerView) MixOut.NewMixerView->UpdateATrackGUISingleValue(track, code);
}

void TArrangerWindow::SetStatusText(const std::string& text) { BottomStatusBar->setText(QString::fromStdString(text)); }

// Central place for a change already made to a track: the code says what changed, and from it
// follows which strips, windows and sound settings are brought up to date and whether the song
// counts as modified. Tracks outside 1..48 are ignored.
void TArrangerWindow::NotifyArrangerThatTrkInfoChanged(int32_t t, int32_t code) {
  if (t < 1 || t > 48 || !Song.TrackVars) return;
  auto sheet = [] { Call(ArrangerServices.RefreshTrackSheet); };
  auto bars = [] { Call(ArrangerServices.RefreshBarsWindow); };
  auto mainMsg = [](uint32_t msg, WPARAM w, bool post) {
    if (ArrangerServices.MainWindowMessage) ArrangerServices.MainWindowMessage(msg, w, post);
  };
  auto tranzport = [] { NotifySong(TSongChange::Position, kNoticeSurfaceDisplay); };
  switch (code) {
    case kTrkRowSpacing:
      AdjustTrackInfoSpacing(true);
      break;
    case kTrkType:
      // With real-time effects the track's plug-in group takes its channels.
      SyncTrackInputChannels();
      UpdateATrackGUI(t);
      ForwardToMixerRow(t);
      sheet();
      bars();
      break;
    case kTrkName: {
      // The name is taken from DisplaySettings, so the caller must have put the new one there, as
      // ExitTrackNameEditing does. At most 60 characters are stored.
      std::string name = DisplaySettings.TrackName[t];
      if (name.size() > 60) name.resize(60);
      TrackNames[t] = name;
      SetJustThePatchName(t);
      ForwardToMixer(t, kTrkName);
      sheet();
      bars();
      Song.SongModified = true;
      break;
    }
    case kTrkGeneral:
    case kTrkGeneral9:
      UpdateATrackGUI(t);
      ForwardToMixerRow(t);
      sheet();
      Song.SongModified = true;
      break;
    case kTrkGeneralNoMixer:
    case kTrkGeneral7:
    case kTrkGeneral8:
      UpdateATrackGUI(t);
      sheet();
      Song.SongModified = true;
      break;
    case kTrkPatch:
      SendTrackMixerChange(t, kMixPatch, Song);
      UpdateATrackGUI(t);
      ForwardToMixerRow(t);
      tranzport();
      sheet();
      break;
    case kTrkAudioCategory:
      UpdateATrackGUI(t);
      Song.SongModified = true;
      ApplyTrackCatFXWithDlg(this, t);
      break;
    case kTrkLoadCategoryFX:
      ApplyTrackCatFX(t, false);
      break;
    case kTrkNewAudioCategory:
      MakeNewAudioCategory(this);
      break;
    case kTrkSelection:
    case kTrkCurrentTrack:
      // Both codes refresh the same displays, but kTrkSelection leaves the current track as the
      // caller set it.
      if (code == kTrkCurrentTrack) {
        Song.TrackVars->CurrentTrack = t;
      }
      // The mixer shows the selection anew (while the plug-in host runs).
      if (DXPluginHostForm && MixerHandle != NullWindow) SendMessage(MixerHandle, WM_USER + 6, 0, 0);
      sheet();
      bars();
      mainMsg(WM_USER + 10, 1, false);
      if (code == kTrkCurrentTrack) {
        mainMsg(WM_USER + 7, 0, true);
        tranzport();
      }
      // The visible strips are all marked anew, because the track that lost its mark is not known
      // here.
      for (int r = TopTrack; r <= BottomTrack; ++r)
        if (TTrkInfoCompositeFrame* s = StripOfTrack(r))
          s->SetTrackSelectedOrCurrent(r == Song.TrackVars->CurrentTrack ? 2 : Song.TrackVars->Selected[r] ? 1 : 0);
      // The lanes do not show the selection (its highlight is drawn over
      // them): the kept row pictures stay.
      dirty_ = true;
      update();
      break;
    case kTrkLoop:
    case kTrkTranspose:
    case kTrkVelocity:
      UpdateATrackGUISingleValue(t, code);
      sheet();
      Song.SongModified = true;
      break;
    case kTrkReverb:
    case kTrkChorus:
    case kTrkModulation:
    case kTrkExpression:
      UpdateATrackGUISingleValue(t, code);
      SendTrackMixerChange(t, code, Song);
      ForwardToMixer(t, code);
      Song.SongModified = true;
      break;
    case kTrkAux1:
    case kTrkAux2:
    case kTrkAux3:
    case kTrkAux4:
      UpdateATrackGUISingleValue(t, code);
      ForwardToMixer(t, code);
      Song.SongModified = true;
      break;
    case kTrkVolume:
      UpdateATrackGUISingleValue(t, code);
      SendTrackMixerChange(t, kMixVolume, Song);
      SetStatusText(VolumeStatusText(t));
      ForwardToMixer(t, kMixVolume);
      if (NodeViewVisible()) BlastTheEntireOVUScreen();
      Song.SongModified = true;
      break;
    case kTrkPan:
      UpdateATrackGUISingleValue(t, code);
      SendTrackMixerChange(t, kMixPan, Song);
      SetStatusText(PanStatusText(t));
      ForwardToMixer(t, kMixPan);
      Song.SongModified = true;
      break;
    case kTrkMute:
    case kTrkSolo:
      UpdateATrackGUISingleValue(t, code);
      ForwardToMixer(t, code);
      sheet();
      Call(ArrangerServices.SendAudioWinMsg);
      // The wait begun here is ended from UpdateLocation, which calls EndAudioLatencyWaitIfDue
      // each time the position is shown.
      if (Song.TrackVars->TrackType[t] >= 2 && !CanFollowAudio()) StartAudioLatencyWait();
      RestartPlaybackForAudio(t);
      Song.SongModified = true;
      tranzport();
      break;
    case kTrkEffects: {
      UpdateATrackGUISingleValue(t, code);
      const bool midi = Song.TrackVars->TrackType[t] == 1;
      const int port = GetTrackOutputPort(t);
      // Audio tracks name their plug-in group by track number. Type 1 goes by output port: port 17
      // gives group 67, port 18 gives 68, and ports below 17 share group 82.
      if (ArrangerServices.ShowPluginGroup) ArrangerServices.ShowPluginGroup(t, midi ? (port >= 17 ? port + 50 : 82) : t);
      ForwardToMixer(t, code);
      break;
    }
    case kTrkOutputPort: {
      // A new port is passed on to the other tracks of the same kind, where types 2 and 3 count as
      // one kind.
      const bool midi = Song.TrackVars->TrackType[t] == 1;
      for (int o = 1; o <= 48; ++o) {
        if (o == t) continue;
        const bool sameKind = midi ? Song.TrackVars->TrackType[o] == 1 : Song.TrackVars->TrackType[o] >= 2;
        if (!sameKind) continue;
        Song.TrackVars->Port[o] = Song.TrackVars->Port[t];
        UpdateATrackGUI(o);
      }
      // Every strip of the Mixer shows the ports anew.
      if (MixerHandle != NullWindow) SendMessage(MixerHandle, WM_USER + 1, 0, 0);
      sheet();
      Song.SongModified = true;
      break;
    }
    case kTrkRedraw:
      BlastTheEntireOVUScreen();
      ForwardToMixerRow(t);
      sheet();
      bars();
      break;
    default:
      break;
  }
  // Done for every code, which gives mute, solo and effects the hint that
  // UpdateATrackGUISingleValue leaves out.
  if (TTrkInfoCompositeFrame* s = StripOfTrack(t)) s->BuildBigInfoHint();
}

void TArrangerWindow::UpdateAllControllerValues() {
  for (int t = TopTrack; t <= BottomTrack; ++t) {
    TTrkInfoCompositeFrame* s = StripOfTrack(t);
    if (!s) continue;
    s->UpdateVol();
    s->UpdatePan();
    for (int i = 0; i < 4; ++i) s->UpdateSend(i);
    if (Song.TrackVars->TrackType[t] == 1) {
      s->UpdateLoop();
      s->UpdateVel();
      s->UpdateXpos();
    }
    s->BuildBigInfoHint();
  }
}

void TArrangerWindow::UpdateAllMuteButtons() {
  for (int t = TopTrack; t <= BottomTrack; ++t)
    if (TTrkInfoCompositeFrame* s = StripOfTrack(t)) s->UpdateMute();
}

// Only strips whose button differs from the song are touched. The window's own solo button is set
// in any case, since a soloed track may be off the page.
void TArrangerWindow::UpdateAllSoloButtons() {
  for (int t = TopTrack; t <= BottomTrack; ++t)
    if (TTrkInfoCompositeFrame* s = StripOfTrack(t))
      if (s->SoloSpeedButton->Down() != Song.TrackVars->Solo[t]) UpdateATrackGUISingleValue(t, kTrkSolo);
  UpdateTracksWindowButton(*this);
}

void TArrangerWindow::SelectCurrentTrack(int32_t track) {
  if (!Song.TrackVars || track < 1 || track > 48) return;
  Song.TrackVars->CurrentTrack = track;
  NotifySong(TSongChange::Position, kNoticeSurfaceDisplay);
  for (int t = 1; t <= 48; ++t) Song.TrackVars->Selected[t] = t == track;
  NotifyArrangerThatTrkInfoChanged(track, kTrkCurrentTrack);
}

// Shift extends the selection from the current track without changing which one is current: with 2
// current, a Shift selection of 5 leaves exactly 2..5 selected. Without Shift the track becomes
// current, and other marks stay.
void TArrangerWindow::SelectNewTrack(int32_t track, bool makeSelected, bool shiftHeld) {
  if (!Song.TrackVars || track < 1 || track > 48) return;
  Song.TrackVars->Selected[track] = makeSelected;
  const int current = Song.TrackVars->CurrentTrack;
  if (makeSelected) {
    if (shiftHeld) {
      if (current > track) {
        for (int t = track + 1; t < current; ++t) Song.TrackVars->Selected[t] = true;
        for (int t = current; t <= 48; ++t) Song.TrackVars->Selected[t] = false;
      } else if (current < track) {
        for (int t = 1; t <= 48; ++t) Song.TrackVars->Selected[t] = t >= current && t <= track;
      }
    } else {
      Song.TrackVars->CurrentTrack = track;
    }
  } else {
    // Some track has to be current after a removal. If no mark is left, the track itself becomes
    // current; if it was current, the first one still selected takes over. With 3 and 7 selected
    // and 3 current, taking 3 away makes 7 current.
    bool any = false;
    for (int t = 1; t <= 48; ++t) any = any || Song.TrackVars->Selected[t];
    if (!any) {
      Song.TrackVars->CurrentTrack = track;
    } else if (current == track) {
      for (int t = 1; t <= 48; ++t)
        if (Song.TrackVars->Selected[t]) {
          Song.TrackVars->CurrentTrack = t;
          break;
        }
    }
  }
  NotifySong(TSongChange::Position, kNoticeSurfaceDisplay);
  NotifyArrangerThatTrkInfoChanged(track, kTrkSelection);
}

void TArrangerWindow::EnterTrackNameEditing(QPoint screenTopLeft, int32_t track) {
  // Stores the name of an edit still open before the field is used for another track.
  ExitTrackNameEditing();
  if (ArrangerServices.MainWindowMessage) ArrangerServices.MainWindowMessage(WM_USER + 110, 1, false);
  // Any number but 0 marks an edit in progress, and it names the track the text will go to.
  TrackNameEditNum = track;
  TrackNameEdit->setText(QString::fromStdString(DisplaySettings.TrackName[track]));
  TrackNameEdit->selectAll();
  TrackNameEdit->setGeometry(QRect(mapFromGlobal(screenTopLeft), QSize(180, 18)));
  TrackNameEdit->setEnabled(true);
  TrackNameEdit->show();
  TrackNameEdit->raise();
  TrackNameEdit->setFocus();
}

// Stores the text and closes the field. It can be called at any time, and many methods here do so
// before they change the rows, since with no edit open it returns at once.
void TArrangerWindow::ExitTrackNameEditing() {
  if (TrackNameEditNum == 0) return;
  const int t = TrackNameEditNum;
  // Cleared before anything else happens: hiding the field takes its focus and raises
  // editingFinished, and the notification below can lead back here as well. Either would otherwise
  // store the name a second time.
  TrackNameEditNum = 0;
  if (ArrangerServices.MainWindowMessage) ArrangerServices.MainWindowMessage(WM_USER + 110, 0, false);
  std::string name = TrackNameEdit->text().toStdString();
  if (name.size() > 60) name.resize(60);
  TrackNames[t] = name;
  TrackNameEdit->hide();
  TrackNameEdit->setEnabled(false);
  if (TTrkInfoCompositeFrame* s = StripOfTrack(t)) s->UpdateTrackName();
  // Must be set before the notification, which copies this name into TrackNames.
  DisplaySettings.TrackName[t] = TrackDisplayName(t);
  NotifyArrangerThatTrkInfoChanged(t, kTrkName);
  if (ArrangerServices.MainWindowMessage) ArrangerServices.MainWindowMessage(WM_USER + 10, 1, false);
}

void TArrangerWindow::UpdateScreen(LPARAM lParam) {
  if (lParam == 1) {
    UpdateAllControllerValues();
    return;
  }
  for (int t = 1; t <= 48 && Song.TrackVars; ++t) {
    // An audio track with a port above 16 goes back to port 1, and type 3 does the same for its
    // second slot 48 higher. Port 16 stays, 17 becomes 1.
    if (Song.TrackVars->TrackType[t] >= 2 && Song.TrackVars->Port[t] > 16) {
      Song.TrackVars->Port[t] = 1;
      if (Song.TrackVars->TrackType[t] == 3) Song.TrackVars->Port[t + 48] = 1;
    }
  }
  RowHighlightRect.fill(QRect());
  CalcWindowSizes();
  CalcThruValues();
  SyncScrollBars();
  BlastTheEntireOVUScreen();
  for (int t = TopTrack; t <= BottomTrack; ++t) UpdateATrackGUI(t);
}

void TArrangerWindow::RedrawSelected() {
  if (!Song.TrackVars) return;
  // The track that was current shows its own selection again.
  const int current = Song.TrackVars->CurrentTrack;
  if (ShownCurrentTrack >= 1 && ShownCurrentTrack != current) UpdateATrackGUI(ShownCurrentTrack);
  UpdateATrackGUI(current);
  if (current > BottomTrack) {
    // Scrolls by one track at a time until the current one is on the page, because rows differ in
    // height and the number that fits changes on the way. The guard ends the loop after 48 steps
    // if the page will not move.
    for (int guard = 0; current > BottomTrack && TopTrack < 48 && guard < 48; ++guard) NewTopTrack(TopTrack + 1);
  } else {
    for (int guard = 0; current < TopTrack && TopTrack > 1 && guard < 48; ++guard) NewTopTrack(TopTrack - 1);
  }
}

// A zoom step other than Z-Whole's own leaves the whole-song view.
void TArrangerWindow::ReleaseWholeButton() {
  if (!Arranger.TracksWholeSongShown) return;
  Arranger.TracksWholeSongShown = false;
  // Keeps setChecked from raising the button's signals, which would act as if the user had pressed
  // it.
  const QSignalBlocker block(WholeButton);
  WholeButton->setChecked(false);
  QFont f = WholeButton->font();
  f.setBold(false);
  WholeButton->setFont(f);
}

void TArrangerWindow::ZoomInButtonClick() {
  ReleaseWholeButton();
  // A step that ZoomStep turns down leaves the stored level and the lanes as they are.
  if (!ZoomStep(true, FromValue, ThruValue)) return;
  MainOptions.SetShortInt(kTracksZoomLevelOffset, ZoomOutLevel);
  SyncScrollBars();
  RepaintLanes();
}

void TArrangerWindow::ZoomOutButtonClick() {
  ReleaseWholeButton();
  if (!ZoomStep(false, FromValue, ThruValue)) return;
  MainOptions.SetShortInt(kTracksZoomLevelOffset, ZoomOutLevel);
  SyncScrollBars();
  RepaintLanes();
}

void TArrangerWindow::UpdateLocation() {
  if (!Song.TimeVars) return;
  EndAudioLatencyWaitIfDue();
  const int32_t play = Song.TimeVars->CurrentTick.load();
  // A result of 1 needs just the marker moved; 2 means the page has changed and the lanes are
  // drawn again.
  switch (FollowPlayTick(play, EngineRunning())) {
    case 1:
      UpdateTimeMarker(false);
      SyncScrollBars();
      break;
    case 2:
      SyncScrollBars();
      RowHighlightRect.fill(QRect());
      RepaintLanes();
      break;
    default:
      break;
  }
}

// Draws nothing itself: it asks for a repaint of the marker's old and new column, and paintEvent
// puts the line there.
void TArrangerWindow::UpdateTimeMarker(bool refresh) {
  const bool running = Song.Switches && Song.Switches->ClockRunning.load();
  if (!running) LastRecordedNow = -1;
  // A recording loop went back: the notes of the last pass go.
  if (running && Song.LoopRecording && LastRecordedNow != -1 && Now < LastRecordedNow) {
    ClearRecordedNotes();
    LastRecordedNow = -1;
    BlastTheEntireOVUScreen();
  }
  int32_t from = 0;
  // Comes before the early return below, since a recording must keep growing even while the marker
  // stays in the same pixel column.
  for (const TLiveRecordingRect& row : LiveRecordingRects(from)) update(row.Full);
  const bool shown = Now >= ScreenFrom && Now <= ScreenThru;
  const int x = shown ? TimeMarkerX() : -1;
  if (x == LastTimeXLoc && !refresh) return;
  if (LastTimeXLoc >= 0) update(QRect(LastTimeXLoc, kRulerHeight, 1, height()));
  if (x >= 0) update(QRect(x, kRulerHeight, 1, height()));
  LastTimeXLoc = x;
}

bool TArrangerWindow::RowPictureOutlivesEdits(int32_t t) const {
  // An audio row's picture is keyed by its regions and the overview entries
  // it shows; below 256 samples a pixel it shows the files' samples.
  return Song.TrackVars && (Song.TrackVars->TrackType[t] == 2 || Song.TrackVars->TrackType[t] == 3) &&
         std::nearbyint(SamplesPerPixel) >= 256;
}

// For edits to the song, which the keys of the row pictures may not show. After a scroll or zoom
// RepaintLanes is enough, because the kept pictures are checked against the page there.
void TArrangerWindow::BlastTheEntireOVUScreen() {
  for (int t = 1; t < static_cast<int>(rowPictures_.size()); ++t)
    if (!RowPictureOutlivesEdits(t)) rowPictures_[t].Valid = false;
  // The notes are taken again on their next use (into the same storage).
  for (TKeptNotes& k : keptNotes_) {
    // No track has -1 events, so the comparison in NotesOf is bound to fail and the notes are
    // collected again.
    k.Count = -1;
    k.Head = k.Tail = nullptr;
  }
  dirty_ = true;
  update();
}

void TArrangerWindow::RepaintLanes() {
  dirty_ = true;
  update(LanesRect());
}

// Starts at y 0, so the ruler above the rows is repainted together with the lanes.
QRect TArrangerWindow::LanesRect() const {
  return QRect(OVULeftMargin, 0, std::max(0, AdjustedClientWidth() - OVULeftMargin), std::max(0, LanesBottom()));
}

// One rectangle for each visible selected row, or none for an empty range or one off the page.
// Thru is inclusive, so the right edge lies at Thru + 1.
std::vector<QRect> TArrangerWindow::FromThruRects() const {
  std::vector<QRect> out;
  if (FromValue == ThruValue || ThruValue < ScreenFrom || FromValue > ScreenThru || !Song.TrackVars) return out;
  const int left = FromValue <= ScreenFrom ? OVULeftMargin : FromThruX(FromValue);
  const int right = ThruValue >= ScreenThru ? AdjustedClientWidth() : FromThruX(ThruValue + 1);
  for (int t = TopTrack; t <= BottomTrack; ++t) {
    if (!IsTrackSelected(t)) continue;
    const int top = TrackNumToWindowYPos(t);
    // Each row ends where the next begins. An overlap would be inverted twice by paintEvent and so
    // lose its highlight. Track 48 has no next row and runs to the lanes' bottom.
    const int bottom = std::min(t >= 48 ? LanesBottom() : TrackNumToWindowYPos(t + 1), LanesBottom());
    if (bottom > top && right > left) out.push_back(QRect(left, top, right - left, bottom - top));
  }
  return out;
}

void TArrangerWindow::PaintLanes(QImage& image) { PaintLanesFrom(image, true); }

void TArrangerWindow::PaintLanesUncached(QImage& image) { PaintLanesFrom(image, false); }

// Draws the time lines, then the rows, then what DrawOVULines adds on top; the order matters
// because kept row pictures are opaque and cover what lies below. Uncached drawing skips the kept
// pictures and notes and goes through DrawTrack for each row.
void TArrangerWindow::PaintLanesFrom(QImage& image, bool cached) {
  if (image.size() != size()) image = QImage(size(), QImage::Format_RGB32);
  const TLaneColourScope colours;
  // Once no recording runs, the notes and levels of the last take are gone.
  if (!Song.Switches || !Song.Switches->Recording.load()) {
    TrackVu.RecordedNoteCount = 0;
    TrackVu.RecordedLevelCount = 0;
  }
  QPainter p(&image);
  const QRect clip(OVULeftMargin, TopMargin, AdjustedClientWidth() - OVULeftMargin, LanesBottom() - TopMargin);
  // The background goes only where no kept row picture will be drawn (they
  // are opaque and cover their rows' lanes whole).
  QRegion bare(image.rect());
  if (cached && MSPerScreen > 1)
    for (int t = TopTrack; t <= BottomTrack; ++t)
      if (RowPictureKept(t))
        bare -= QRect(OVULeftMargin, TrackNumToWindowYPos(t) + 1, AdjustedClientWidth() - OVULeftMargin,
                      TrackRowHeight[t]) & clip;
  for (const QRect& r : bare) p.fillRect(r, QColor(112, 112, 120));
  PaintState.PaintingTracks = true;
  DrawTimeLines(p, *this);
  // Emptied before the rows are drawn, because they enter the audio regions of this page in it.
  PaintState.Clear();
  p.setClipRect(clip);
  if (MSPerScreen > 1) {
    TTickToXMap map(*this);
    for (int t = TopTrack; t <= BottomTrack; ++t) {
      if (cached && RowPictureKept(t)) DrawKeptRow(p, t, map, clip);
      else if (cached && Song.TrackVars && Song.TrackVars->TrackType[t] == 1)
        DrawTrack(p, *this, t, PaintState, NotesOf(t), OVULeftMargin, AdjustedClientWidth(), true);
      else DrawTrack(p, *this, t, PaintState);
    }
    DrawOVULines(p, PaintState);
  }
  PaintState.PaintingTracks = false;
}

// Count, head and tail show notes added or removed at the ends. A change inside the list that
// leaves all three alone is noticed only through BlastTheEntireOVUScreen, so edits have to call
// it.
const TTrackNotes& TArrangerWindow::NotesOf(int32_t t) {
  TKeptNotes& k = keptNotes_[t];
  const int32_t count = Song.TrackVars ? Song.TrackVars->EventCount[t] : 0;
  if (k.Count != count || k.Head != Song.TrackEventHeads[t] || k.Tail != Song.TrackEventTails[t]) {
    CollectTrackNotes(t, k.Notes);
    k.Count = count;
    k.Head = Song.TrackEventHeads[t];
    k.Tail = Song.TrackEventTails[t];
  }
  return k.Notes;
}

bool TArrangerWindow::RowPictureKept(int32_t t) const {
  if (!Song.TrackVars || TrackRowHeight[t] <= 0 || AdjustedClientWidth() <= OVULeftMargin) return false;
  const uint8_t type = Song.TrackVars->TrackType[t];
  return type >= 1 && type <= 3;
}

bool TArrangerWindow::RowPictureMoves(int32_t t) const {
  // A MIDI row's columns depend on their ticks alone; the click track's
  // marks keep to the page's ticks and a waveform's columns share out the
  // overview entries of the page's part of each region.
  return Song.TrackVars->TrackType[t] == 1 && ClickTrack != t;
}

namespace {

// The step of the FNV-1a hash with its 64-bit prime, taken over whole words instead of single
// bytes. The order of the values counts.
uint64_t Mix(uint64_t key, uint64_t v) { return (key ^ v) * 1099511628211ull; }

// Overview bytes summed eight at a time.
uint64_t BytesKey(uint64_t key, const uint8_t* bytes, int64_t n) {
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    // memcpy reads the word from an address that need not be aligned.
    std::memcpy(&v, bytes + i, sizeof v);
    key = Mix(key, v);
  }
  for (; i < n; ++i) key = Mix(key, bytes[i]);
  return key;
}

// The regions of an audio slot as the lane shows them: their places,
// lengths, overview blocks and files, and the overview entries of the
// columns on the page (a few columns either side).
uint64_t RegionsKey(uint64_t key, int slot, TTickToXMap& map, int left, int right, int32_t spp) {
  key = Mix(key, reinterpret_cast<uint64_t>(Song.TrackEventHeads[slot]));
  key = Mix(key, reinterpret_cast<uint64_t>(Song.TrackEventTails[slot]));
  // Bytes of sound behind one pixel column: 256 samples a pixel at 16 bits make 512. A region of
  // 1000 bytes then takes (1000 + 511) / 512 = 2 columns.
  const int64_t bytesPerPixel = static_cast<int64_t>(std::max(1, spp)) * std::max(1, SongFileBits / 8);
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e->next) {
    if (e->EventType == kAudioEventType) {
      key = Mix(key, reinterpret_cast<uint64_t>(e));
      key = Mix(key, static_cast<uint64_t>(static_cast<uint32_t>(e->TimeStamp)));
      if (const TWaveEvent* w = GetWaveEvent(e)) {
        const uint64_t parts[] = {reinterpret_cast<uint64_t>(w), static_cast<uint64_t>(w->WaveDataSize),
                                  reinterpret_cast<uint64_t>(w->OvuPtr), static_cast<uint64_t>(w->OvuSize),
                                  static_cast<uint64_t>(w->FileDataOffset), std::hash<std::string>{}(w->TempFileName)};
        for (uint64_t v : parts) key = Mix(key, v);
        const int64_t xs = map.X(e->TimeStamp), columns = (w->WaveDataSize + bytesPerPixel - 1) / bytesPerPixel;
        if (w->OvuPtr && w->OvuSize > 0 && xs + columns >= left - 4 && xs <= right + 4) {
          const int64_t perColumn = std::max<int64_t>(1, spp / 256);
          // The range of overview entries on the page, at 256 samples an entry, with a margin at
          // both ends. At 512 samples a pixel, a lane starting at 400 and a region at 300 give
          // (400 - 300 - 4) * 2 - 2 = 190 as the first. Clamping keeps both ends inside the
          // overview.
          const int64_t j0 = std::clamp<int64_t>((left - xs - 4) * spp / 256 - perColumn, 0, w->OvuSize);
          const int64_t j1 = std::clamp<int64_t>((right - xs + 4) * spp / 256 + perColumn, 0, w->OvuSize);
          if (j1 > j0) key = BytesKey(key, static_cast<const uint8_t*>(w->OvuPtr) + j0, j1 - j0);
        }
      }
    }
    if (e == Song.TrackEventTails[slot]) break;
  }
  return key;
}

}  // namespace

// Draws one row from its kept picture and does as little new drawing as it can: none if key and
// page agree, the uncovered columns if a MIDI row was scrolled, or the whole row otherwise. A row
// bound to its page is drawn without a picture while the page keeps moving.
void TArrangerWindow::DrawKeptRow(QPainter& p, int32_t t, TTickToXMap& map, const QRect& clip) {
  static const TTrackNotes kNoNotes;
  const uint8_t type = Song.TrackVars->TrackType[t];
  const bool midi = type == 1, moves = RowPictureMoves(t);
  // NotesOf must run before the key is made, as it brings up to date the count and list ends that
  // go into it.
  const TTrackNotes& notes = midi ? NotesOf(t) : kNoNotes;
  TRowPicture& row = rowPictures_[t];
  const int left = OVULeftMargin, right = AdjustedClientWidth(), w = right - left, h = TrackRowHeight[t];
  const int y = TrackNumToWindowYPos(t);
  // Everything the picture depends on but the page's start and the notes
  // (whose changes come with BlastTheEntireOVUScreen; the list's count and
  // ends are checked by NotesOf). A row whose columns do not move with the
  // page holds the page too.
  uint64_t key = map.ScaleKey();
  const uint64_t parts[] = {static_cast<uint64_t>(h), static_cast<uint64_t>(w), type, moves};
  for (uint64_t v : parts) key = Mix(key, v);
  if (midi) {
    const uint64_t midiParts[] = {MidiBackColor(t), MidiNoteColor(t), static_cast<uint64_t>(keptNotes_[t].Count),
                                  reinterpret_cast<uint64_t>(keptNotes_[t].Head),
                                  reinterpret_cast<uint64_t>(keptNotes_[t].Tail)};
    for (uint64_t v : midiParts) key = Mix(key, v);
  } else {
    key = Mix(Mix(key, AudioBackColor(t)), AudioWaveColor(t));
    const int32_t spp = static_cast<int32_t>(std::nearbyint(SamplesPerPixel));
    key = RegionsKey(key, t, map, left, right, spp);
    // Type 3 has its second channel in the slot 48 higher, so a change there must alter the key
    // too.
    if (type == 3) key = RegionsKey(key, t + 48, map, left, right, spp);
  }
  if (!moves) {
    uint64_t spp = 0;
    // The bits are taken as they are, so even a very small change of zoom gives another key.
    std::memcpy(&spp, &SamplesPerPixel, std::min(sizeof spp, sizeof SamplesPerPixel));
    const uint64_t pageParts[] = {static_cast<uint64_t>(static_cast<uint32_t>(ScreenFrom)),
                                  static_cast<uint64_t>(static_cast<uint32_t>(ScreenThru)), spp};
    for (uint64_t v : pageParts) key = Mix(key, v);
  }
  // The page start counted in pixel columns; its change since the last draw is the scroll
  // distance. At 512 samples a pixel a start of 102400 is column 200, and after a picture taken at
  // 190 dx is 10.
  const int64_t column = static_cast<int64_t>(ScreenStartSamples / SamplesPerPixel);
  const int64_t dx = column - row.FirstColumn;
  const TRowRects rr = RowRectsOf(*this, t);
  const bool tall = rr.HasNodeBand;
  // The picture holds the lane without the node band's envelope (drawn over
  // it below) and lists nothing of the regions (listed below).
  auto drawColumns = [&](int from, int to, bool listNotes) {
    QPainter rp(&row.Image);
    // DrawTrack works in window coordinates; the shift brings the lane's left edge and the line
    // below the row's top to the picture's corner.
    rp.translate(-left, -(y + 1));
    rp.setClipRect(QRect(from, y + 1, to - from, h));
    // A tall row leaves the line between its halves to the lanes' background.
    if (tall) rp.fillRect(QRect(from, y + 1, to - from, h), kLanesBackground);
    TNodeBandState* nodes = PaintState.Nodes;
    const size_t regions = PaintState.AudioRectArray.size();
    PaintState.Nodes = nullptr;
    DrawTrack(rp, *this, t, PaintState, notes, from, to, listNotes);
    PaintState.Nodes = nodes;
    PaintState.AudioRectArray.resize(regions);
  };
  if (!moves && dx != 0 && (row.Valid || row.Direct)) {
    // A page-bound row on a new page: drawn straight into the lanes while the
    // page keeps moving; its picture is taken when a page is shown again.
    if (tall) p.fillRect(QRect(left, y + 1, w, h), kLanesBackground);
    DrawTrack(p, *this, t, PaintState, notes, left, right, true);
    // With Direct set, the next draw on an unmoved page passes the test above and takes the
    // picture. FirstColumn is updated so that dx is measured from the page shown last.
    row.Valid = false;
    row.Direct = true;
    row.FirstColumn = column;
    return;
  }
  row.Direct = false;
  // A scroll by the lane's width or more leaves no column to reuse, so it counts like a changed
  // key.
  if (!row.Valid || row.Key != key || row.Image.size() != QSize(w, h) || dx <= -w || dx >= w || (dx != 0 && !moves)) {
    if (row.Image.size() != QSize(w, h)) row.Image = QImage(w, h, QImage::Format_RGB32);
    drawColumns(left, right, true);
  } else if (dx != 0) {
    // Move the columns still shown; draw the ones uncovered and the first
    // column, whose edge line belongs to the page.
    const int keep = w - static_cast<int>(std::abs(dx));
    // For 600 columns and dx 10, columns 10..599 move to 0..589, then 590..599 and column 0 are
    // drawn. For dx -10, columns 0..589 move to 10..599, then 0..10 are drawn.
    const int fromCol = dx > 0 ? static_cast<int>(dx) : 0, toCol = dx > 0 ? 0 : static_cast<int>(-dx);
    for (int line = 0; line < h; ++line) {
      auto* bits = reinterpret_cast<uint32_t*>(row.Image.scanLine(line));
      // Source and target overlap within the line, which memmove allows and memcpy does not.
      std::memmove(bits + toCol, bits + fromCol, static_cast<size_t>(keep) * sizeof(uint32_t));
    }
    if (dx > 0) {
      drawColumns(left + keep, right, false);
      drawColumns(left, left + 1, false);
    } else {
      drawColumns(left, left + toCol + 1, false);
    }
    // Pixels round halves to even, so an edge half a pixel into a column
    // sits on the side the page's column parity gives: after an odd move
    // the moved columns around such edges are drawn again.
    if ((dx & 1) != 0) {
      const int movedFrom = dx > 0 ? left + 1 : left + toCol + 1, movedTo = dx > 0 ? left + keep : right;
      for (int x : HalfPixelEdges(*this, map, notes, movedFrom, movedTo)) {
        // Redraws the edge's column and one on either side, kept within the moved part because the
        // rest has just been drawn.
        const int from = std::max(movedFrom, x - 1), to = std::min(movedTo, x + 2);
        if (from < to) drawColumns(from, to, false);
      }
    }
  }
  row.Key = key;
  row.FirstColumn = column;
  row.Valid = true;
  p.drawImage(left, y + 1, row.Image);
  // Region places found while drawing the picture were thrown away, and an unchanged picture finds
  // none, so they are listed here on every draw.
  if (!midi) ListAudioRegionRects(*this, t, clip, PaintState);
  // The row's top line holds only its grey marks at the lane's left edge and
  // at the end of its notes.
  if (midi && Song.TrackEventHeads[t]) {
    int endX = left;
    if (notes.MaxEnd >= 0)
      endX = std::max(left, std::min(right, map.X(static_cast<int32_t>(std::min<int64_t>(notes.MaxEnd, INT32_MAX)))));
    p.setPen(QColor(128, 128, 128));
    p.drawPoint(left, y);
    p.drawPoint(endX, y);
  }
  if (tall && PaintState.Nodes) PossiblyDrawNodeOvu(p, *this, t, rr.NodeBand, *PaintState.Nodes);
}

// The lanes come from the stored image, redrawn only when marked dirty or after a size change.
// What changes often, such as the marker and the live recording, goes over it on each paint and
// never enters the image.
void TArrangerWindow::paintEvent(QPaintEvent* e) {
  if (ArrangerServices.ProgramClosing && ArrangerServices.ProgramClosing()) return;
  if (dirty_ || lanes_.size() != size()) {
    PaintLanes(lanes_);
    dirty_ = false;
  }
  QPainter p(this);
  p.drawImage(e->rect(), lanes_, e->rect());
  // The From/Thru highlight inverts what lies below it.
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  int row = 1;
  // Emptied and filled again on each paint, so rows no longer highlighted leave no old rectangle
  // behind. Entries are counted from 1.
  RowHighlightRect.fill(QRect());
  for (const QRect& r : FromThruRects()) {
    p.fillRect(r, Qt::black);
    if (row <= kMaxStrips) RowHighlightRect[row++] = r;
  }
  // The frame of a range being dragged, over the row under the pointer.
  if (StartedDragging && MostRecentDragDropTrack >= TopTrack && MostRecentDragDropTrack <= BottomTrack) {
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(Qt::white);
    const int top = TrackNumToWindowYPos(MostRecentDragDropTrack);
    const int x1 = FromThruX(DraggingRectFrom), x2 = FromThruX(DraggingRectThru + 1);
    p.drawRect(QRect(QPoint(x1, top), QPoint(std::max(x1, x2), top + TrackRowHeight[MostRecentDragDropTrack] - 1)));
  }
  // A recording under way is drawn over the rows it fills.
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  PaintLiveRecording(p);
  // The time marker: a red line drawn in NOT-XOR mode from below the ruler.
  const bool shown = Now >= ScreenFrom && Now <= ScreenThru;
  // Keeps the column where the line now stands, so UpdateTimeMarker can have it repainted when the
  // marker moves on; -1 means that no line is shown.
  LastTimeXLoc = shown ? TimeMarkerX() : -1;
  if (LastTimeXLoc >= 0) {
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setPen(QColor(255, 0, 0));
    p.drawLine(LastTimeXLoc, kRulerHeight, LastTimeXLoc, LanesBottom() - 1);
  }
}

}  // namespace vx
