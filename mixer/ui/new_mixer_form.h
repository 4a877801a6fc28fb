#pragma once
// The Mixer window: up to 24 track strips over the 48 tracks with a scroll
// bar and the view-range list, the all-track controls (reverb, chorus,
// volume, pan), the tune knob and the Default button. Created once at
// start-up; closing it only minimises it.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "core/ui/controls/bmp_controls.h"
#include "mixer/mixer_output.h"
#include "mixer/ui/bus_strip_frames.h"
#include "mixer/ui/mixer_strip_frame.h"
#include "platform/messages.h"

namespace vx {

class TNewMixerForm : public QWidget, public TMixerView {
 public:
  // The splitter's place as the width of the bus panels right of it.
  int BusPanelWidth() const { return busWidth_; }
  void PlaceSplitterForBusWidth(int busWidth);
  explicit TNewMixerForm(QWidget* parent = nullptr);
  ~TNewMixerForm() override;
  HWND Handle() const { return handle_; }

  // The change notice: sends the value, records a move while recording,
  // and refreshes the strip that shows the track.
  void NotifyNewMixerThatTrkInfoChanged(int track, int code);
  void UpdateATrackGUISingleValue(int track, int code) override;
  void UpdateATrackGUI(int track) override;
  void SetOkayToRestart(bool okay) override { OkayToRestart = okay; }
  void DrawOneTrackVUMeters(int track, float left, float right) override;
  void UpdateAllStrips();
  void SelectCurrentTrack(int track);
  void ResetGeneralMidi();
  // The record button shows down while a recording runs.
  void SetRecordButtonDown(bool down);
  // "Ins." and "Del.": ask, then insert or delete the mixer events.
  void SnapshotButtonClick();
  void DeleteButtonClick();
  // The plug-in group whose effects code 23 opens: an audio track's own,
  // else its soft synth's (port + 50 on ports 17..32, the default synth 82).
  static int EffectsGroupOfTrack(int track);
  // Shows the plug-in host window on a group; set by the main window.
  static inline void (*ShowPluginHostOnGroup)(int group) = nullptr;
  // Puts the plug-in host window at its saved place (kept height).
  static inline void (*PlacePluginHostWindow)() = nullptr;
  // The volume-and-trim dialog of an audio or soft-synth track: true on OK
  // with the volume written back and the trim applied to the plug-in host.
  static inline bool (*EditVolumeAndTrim)(int track, int32_t& volume, QWidget* owner) = nullptr;
  // WM_USER+3 to every audio edit window; the control surface's display.
  static inline void (*SendAudioWinMsg)() = nullptr;
  static inline void (*UpdateControlSurface)() = nullptr;
  void CalcWindowSizes();
  void SetLeftTrack(int left);

  int LeftTrack = 1, RightTrack = 1;
  int LeftAux = 1, RightAux = 1;
  int LeftMaster = 1, RightMaster = 1;
  bool OkayToRestart = true;
  int VisibleStrips() const { return RightTrack - LeftTrack + 1; }
  TMixerStripFrame* StripOfTrack(int track) const;
  TAuxFrame* StripOfAux(int aux) const;
  TMasterFrame* StripOfMaster(int port) const;
  // What the strips show, a line per track strip (name, patch, port, mute,
  // solo, volume, pan) and per output strip (its port and name).
  std::string DescribeShownState() const;

  // The splitter dragged to x (relative to the splitter): Algorithms of the
  // clamps, then the panels follow.
  void SplitPanelMoveTo(int x);
  void SplitPanelRelease();
  void SetBottomStatusBarText(const std::string& left, const std::string& right);
  void UpdateAnAuxGUI(int aux);
  void UpdateAMasterGUI(int port);
  void UpdateAllControllerValues();
  void AuxSendValueChanged(int aux, int value);
  void AuxReturnValueChanged(int aux, int value);
  void MasterVolumeValueChanged(int port, int value, bool leftHeld);
  void AuxOrMasterFXButtonClicked(int group);
  // The exact volume of a track strip (right button on its slider).
  void VolumeRightClick(int track);
  void SetLeftAux(int left);
  void SetLeftMaster(int left);
  // Restarts from WM_USER+8 (for tests: how many ran).
  int PlaybackRestarts = 0;

  std::array<TAuxFrame*, 8> AuxStrips{};
  std::array<TMasterFrame*, 16> MasterStrips{};
  QWidget* SplitPanel;
  QWidget* AuxStripPanel;
  QWidget* MasterStripPanel;
  QScrollBar* AuxHScrollBar;
  QScrollBar* MasterHScrollBar;
  QLabel* StatusLeft;
  QLabel* StatusRight;
  QMenu* AuxOutputPortMenu;

  std::array<TMixerStripFrame*, 24> Strips{};
  QScrollBar* TrackHScrollBar;
  QComboBox* RangeCombo;
  QPushButton* DefaultButton;
  QPushButton* RecordButton;
  QPushButton* DeleteButton;    // "Del."
  QPushButton* SnapshotButton;  // "Ins."
  QCheckBox* MonoCheckBox;
  QLabel* TuneStatic;
  TLkbmBmpBacker* AllStripLkbmBmpBacker;
  TLkbmBmpKnob* AllFX1LkbmBmpKnob;  // master reverb
  TLkbmBmpKnob* AllFX2LkbmBmpKnob;  // master chorus
  TLkbmBmpSlider* AllVolLkbmBmpSlider;
  TLkbmBmpKnob* AllPanLkbmBmpKnob;
  TLkbmBmpKnob* TuneLkbmBmpKnob;

 protected:
  void closeEvent(QCloseEvent*) override;
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LRESULT WindowMessage(uint32_t msg, WPARAM w, LPARAM l);
  void LayStrips();
  void RefreshTracksWindow(int track, int code);
  // The windows outside the mixer that show what the change touched.
  void TellOtherWindows(int track, int code);
  void LocaliseCaptionsAndHints(QPushButton* runDll, QPushButton* dll);
  void RebuildRangeList();
  void LayBusStrips();
  void PlacePanels(int trackWidth, int busWidth);
  void AuxOutputPortMenuPopup(int aux, QPoint global);
  void RenameOutputPort(int port);
  QWidget* trackPanel_;
  QWidget* masterPanel_;
  bool splitDragging_ = false;
  int busWidth_ = 8 * 36 + 5;
  int laidAux_ = -1, laidMaster_ = -1;
  int64_t lastRestartMs_ = -1000000;
  HWND handle_ = NullWindow;
  int laidOut_ = -1;
  bool shownOnce_ = false;
  bool hostPlaced_ = false;  // the plug-in host window was put at its saved place
};

// The range list's items for n visible strips: "1-24", "25-48", ...
std::vector<std::string> MixerRangeItems(int n);

// Where a splitter drag to S (its new left edge) places the panels in a
// client area cw wide: splitter left, all-track column left, aux/output
// panels' left and width, track panel width. The aux/output panels stay
// 77..581 wide, the track panel 105..1205.
struct TSplitPlace {
  int S = 0, A = 0, M = 0, W = 0, T = 0;
};
TSplitPlace SplitterPlace(int s, int clientWidth);
// Visible strips of a panel: (width - 5) div strip width, at most maxCount, at least 1.
int VisibleStripCount(int panelWidth, int stripWidth, int maxCount);

}  // namespace vx
