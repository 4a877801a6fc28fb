#pragma once
// TTrkInfoCompositeFrame: the strip left of a track's lane. It shows the
// track's number, icon, name, patch or category, output line, volume and pan
// sliders, level meters, mute, solo and plug-in buttons, and in tall rows the
// send, velocity, transpose and loop values. Every change the user makes is
// written into the track and mixer tables and announced with a change code.
#include <QLabel>
#include <QWidget>
#include <functional>
#include <string>

#include "core/ui/controls/bmp_controls.h"
#include "core/ui/controls/slider_frames.h"

class QPushButton;

namespace vx {

// What a strip asks of the window that owns it.
class TTrackStripOwner {
 public:
  virtual ~TTrackStripOwner() = default;
  virtual void NotifyArrangerThatTrkInfoChanged(int32_t track, int32_t code) = 0;
  virtual void SelectCurrentTrack(int32_t track) = 0;
  virtual void SelectNewTrack(int32_t track, bool makeSelected, bool shiftHeld) = 0;
  virtual void EnterTrackNameEditing(QPoint screenTopLeft, int32_t track) = 0;
  virtual void ExitTrackNameEditing() = 0;
  virtual void UpdateAllMuteButtons() = 0;
  virtual void UpdateAllControllerValues() = 0;
  virtual int32_t RowHeightOf(int32_t track) const = 0;
  // The track-type menu of the icon, at a screen point.
  virtual void PopupTrackMenu(int32_t track, QPoint global) = 0;
  // The aux-send menu of a send label (send 1..4) of an audio track.
  virtual void PopupAuxMenu(int32_t track, int32_t send, QPoint global) {}
  // The number label was dragged: the track leaves the program as a file.
  virtual void PossiblyInitDragDrop(int32_t track, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {}
  // The number label's row drag: a left press starts it, moves with the
  // button held follow it (label coordinates), the release ends it.
  virtual void TrackNumberLabelPress(int32_t track, QWidget* label, QPoint at) {}
  virtual void TrackNumberLabelMouseMove(int32_t track, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {}
  virtual void TrackNumberLabelMouseUp(QPoint global, Qt::KeyboardModifiers mods) {}
};

// A label that reports presses, double clicks, moves with the left button
// held and releases.
class TStripLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void(QMouseEvent*)> OnPress;
  std::function<void(QMouseEvent*)> OnDoubleClick;
  std::function<void(QMouseEvent*)> OnMove;
  std::function<void(QMouseEvent*)> OnRelease;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
};

// The pictures a strip is made of: the skin's file when it exists, else the
// program's own picture of that name.
QImage StripPicture(const std::string& skinFile, const std::string& resourceName);
// The program's own pictures (backgrounds, glyphs, generic icons), drawn in code.
QImage StripResourceImage(const std::string& name);
// The icon file of a track (empty when none of the candidate files exists).
std::string TrackIconFile(int track);

class TTrkInfoCompositeFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TTrkInfoCompositeFrame(TTrackStripOwner* owner, QWidget* parent = nullptr);

  TStripLabel* TrackNumberLabel = nullptr;
  TStripLabel* InstrumentImage = nullptr;
  TStripLabel* TrackNameLabel = nullptr;
  TStripLabel* PatchNameLabel = nullptr;
  TStripLabel* TrackInfoLabel = nullptr;
  TBMPSliderFrame* VolumeBMPSliderFrame = nullptr;
  TBMPSliderFrame* PanBMPSliderFrame = nullptr;
  TLKBMSpeedButton* MuteLKBMSpdBut = nullptr;
  TLKBMSpeedButton* SoloSpeedButton = nullptr;
  TLKBMSpeedButton* FXButton = nullptr;
  QWidget* VULTPaintBox = nullptr;
  QWidget* VURTPaintBox = nullptr;
  TStripLabel* FXLabel[4] = {};
  TLkbmTextSlider* FXLkbmTextSlider[4] = {};
  TStripLabel* VelLabel = nullptr;
  TStripLabel* XposLabel = nullptr;
  TStripLabel* LoopLabel = nullptr;
  TLkbmTextSlider* VelLkbmTextSlider = nullptr;
  TLkbmTextSlider* XPOSLkbmTextSlider = nullptr;
  TLkbmTextSlider* LoopLkbmTextSlider = nullptr;
  QPushButton* EditFXButton = nullptr;
  QPushButton* ApplyCatFXButton = nullptr;

  int32_t TrackNumber = 1;
  // The track and row height the strip was last filled for as a whole (0:
  // none since it was last out of reach of the track's changes).
  int32_t FilledTrack = 0;
  int FilledHeight = -1;
  std::string SkinName = "Default";
  int SelectedOrCurrent() const { return selState_; }

  // The hints of the strip's controls, in the loaded language.
  void UpdateTheStrings();
  void SetTrackNumber(int32_t track);
  void SetTrackSelectedOrCurrent(int state);
  void UpdateTrackType();
  void UpdateTrackIcon();
  void SetTrackPatchName(const std::string& patchName);
  void UpdateTrackName();
  void SetTrackInfoLine(const std::string& line);
  void BuildBigInfoHint();
  void UpdateVol();
  void UpdatePan();
  void UpdateLoop();
  void UpdateVel();
  void UpdateXpos();
  void UpdateSend(int i);
  void UpdateMute();
  void UpdateSolo();
  void UpdateFx();
  // Shows ring entry vuIndx of the track's meters (allowRedraw: the last
  // drawn levels again).
  void DrawTheVuMeters(int vuIndx, bool allowRedraw);
  // The next draw paints both meters (the levels were reset).
  void ResetVuMeters();
  // The level a meter shows now (0..1).
  float ShownVULevel(bool right) const;
  float LastLeftLevel = -1.0f, LastRightLevel = -1.0f;

  // The strip is shown from a picture of itself and its controls, taken
  // again after a change it shows: the setters above, a control's own events
  // (a press, a drag, the pointer crossing it), a resize, a palette, font or
  // style change. Each paint then draws one picture instead of every control;
  // only the meters paint themselves over it.
  void InvalidatePicture();
  bool PictureValid() const { return pictureValid_; }
  // Takes the picture when it is stale (outside any paint; a change posts
  // it). Until then the strip and its controls draw themselves.
  void TakePictureIfStale();
  // Off: every strip draws itself and its controls on each paint (what the
  // pictures must equal); the pictures are kept and checked as before.
  static bool PicturesKept;
  // While held (the program's start-up, whose window layout and song read
  // change every strip again and again) no picture is taken and the strips
  // draw themselves; the release takes each stale picture once.
  static void HoldPictures(bool hold);

  // Value changes as the controls report them.
  void VolValueChangedByUser(int value);
  void PanValueChangedByUser(int value);
  // Exact values typed after a right click on the sliders.
  void VolumeRightClick();
  void PanRightClick();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void DrawBackground(QPainter& p);
  bool ShowsPicture() const;
  void PostRetake();
  // Sets a label's text, the picture taken again when it differs.
  void SetLabelText(QLabel* label, const QString& text);
  void SelectionClick(QMouseEvent* e, bool keysExchanged);
  void SendChanged(int i);
  void ThumbReleased();
  TTrackStripOwner* owner_;
  int selState_ = 0;
  QImage top_[3], bottom_;
  QImage picture_, icon_;
  bool pictureValid_ = false, takingPicture_ = false, retakePosted_ = false, retakeHeld_ = false;
};

}  // namespace vx
