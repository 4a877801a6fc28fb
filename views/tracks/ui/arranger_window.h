#pragma once
// TArrangerWindow, the "Tracks" window: every track of the song on one time
// line, a strip of controls beside a lane of notes or waveforms per track,
// the ruler on top, scrolling through tracks and time, zoom, the time marker
// that follows playback and the From/Thru highlight. The lanes are painted
// into a backing image; the marker and the highlight are drawn over it with
// XOR and NOT composition.
#include <QImage>
#include <QWidget>
#include <array>

#include "platform/messages.h"
#include "song/track_notice.h"
#include "views/tracks/arranger_core.h"
#include "views/tracks/track_display.h"
#include "views/tracks/ui/track_overview_paint.h"
#include "views/tracks/ui/track_strip.h"

class QAction;
class QLabel;
class QMenu;
class QLineEdit;
class QScrollBar;
class QToolButton;

namespace vx {

// What the window reaches above its own layer (installed by the program's
// start-up; every slot may be empty).
struct TArrangerServices {
  // WM_USER+1 to the track sheet and to the Bars window.
  void (*RefreshTrackSheet)() = nullptr;
  void (*RefreshBarsWindow)() = nullptr;
  // A message to the main window (post: PostMessage, else SendMessage).
  void (*MainWindowMessage)(uint32_t msg, WPARAM wParam, bool post) = nullptr;
  // WM_USER+3 to every audio edit window.
  void (*SendAudioWinMsg)() = nullptr;
  // Opens the plug-in group of a track (change code 23).
  void (*ShowPluginGroup)(int32_t track, int32_t group) = nullptr;
  // Opens an editor on the current track: 0 piano roll, 1 notation, 2 audio edit.
  void (*OpenTrackEditor)(int kind) = nullptr;
};
extern TArrangerServices ArrangerServices;

// The From/Thru range cannot be changed with the mouse while set.
extern bool FromThruLocked;

class TArrangerWindow : public QWidget, public TArrangerCore, public TArrangerView, public TTrackStripOwner {
  Q_OBJECT
 public:
  explicit TArrangerWindow(QWidget* parent = nullptr);
  ~TArrangerWindow() override;
  HWND Handle() const { return handle_; }
  static TArrangerWindow* Instance;

  QWidget* StatusTopPanel = nullptr;
  QToolButton* ZoomInButton = nullptr;
  QToolButton* ZoomOutButton = nullptr;
  QToolButton* TrLMDSpeedButton4 = nullptr;  // the From/Thru lock
  QScrollBar* TrackVScrollBar = nullptr;
  QScrollBar* OvuScrollBar = nullptr;
  QLabel* BottomStatusBar = nullptr;
  QLineEdit* TrackNameEdit = nullptr;
  // The track-type menu of the strips' icons (its tag: the track).
  QMenu* InstImagePopupMenuFrame1 = nullptr;
  QAction* MenuTrackColors = nullptr;
  QAction* MenuTrackDefaultColors = nullptr;
  std::array<TTrkInfoCompositeFrame*, kMaxStrips + 1> TrkInfoCompositeFrameAry{};

  TTrackDisplaySettings DisplaySettings;
  TOverviewPaintState PaintState;
  std::array<QRect, kMaxStrips + 1> RowHighlightRect{};
  int32_t LastTimeXLoc = -1;
  int32_t TrackNameEditNum = 0;
  int32_t LastTopTrackNum = 1;
  int32_t TrackNumber = 1;
  bool Initialized = false;
  int32_t PendingThumbPosition = -10000000;

  // The Tracks window seen from the rest of the program.
  void NotifyArrangerThatTrkInfoChanged(int32_t track, int32_t code) override;
  void UpdateATrackGUI(int32_t track) override;
  void UpdateATrackGUISingleValue(int32_t track, int32_t code) override;
  void UpdateLocation() override;

  // Strips.
  void SelectCurrentTrack(int32_t track) override;
  void SelectNewTrack(int32_t track, bool makeSelected, bool shiftHeld) override;
  void EnterTrackNameEditing(QPoint screenTopLeft, int32_t track) override;
  void ExitTrackNameEditing() override;
  void UpdateAllMuteButtons() override;
  void UpdateAllControllerValues() override;
  int32_t RowHeightOf(int32_t track) const override { return TrackRowHeight[track]; }
  float VULevel(int32_t track, bool right, int index) const override;
  void PopupTrackMenu(int32_t track, QPoint global) override;
  void UpdateAllSoloButtons();
  void SetJustThePatchName(int32_t track);
  TTrkInfoCompositeFrame* StripOfTrack(int32_t track) const;
  void AdjustTrackInfoSpacing(bool blastOVUToo);

  // Messages and commands.
  void UpdateScreen(LPARAM lParam);
  void RedrawSelected();
  void ZoomInButtonClick();
  void ZoomOutButtonClick();
  void NewTopTrack(int32_t track);
  // The lanes are painted again into the backing image.
  void BlastTheEntireOVUScreen();
  void UpdateTimeMarker(bool refresh);
  // Paints the ruler and every visible row into an image of the client size.
  void PaintLanes(QImage& image);
  const QImage& LanesImage() const { return lanes_; }
  // From/Thru rectangles of the visible selected rows (window pixels).
  std::vector<QRect> FromThruRects() const;
  void SyncScrollBars();
  void SetStatusText(const std::string& text);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void closeEvent(QCloseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;

 private:
  LRESULT WindowMessage(uint32_t msg, WPARAM wParam, LPARAM lParam);
  void LayoutControls();
  void HScrolled(int value);
  void VScrollAction(int action);
  void ForwardToMixerRow(int32_t track);
  void ForwardToMixer(int32_t track, int32_t code);
  HWND handle_ = NullWindow;
  QImage lanes_;
  bool dirty_ = true;
  bool syncing_ = false;
};

}  // namespace vx
