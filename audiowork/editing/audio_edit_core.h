#pragma once
// The audio edit window's view arithmetic, without a window: the zoom and
// height levels, the mapping between ticks, milliseconds, mono sample frames
// and pixels, the screen and scroll-bar geometry, the zoom commands, paging
// after the play position, the window's own meter chase and the snapping of
// ticks to beats and bars. The window (audiowork/editing/ui/) derives from it.
// Every tempo conversion here takes TempoLock for itself. Main thread only.
#include <cstdint>

#include "core/shared_records.h"
#include "settings/main_option_field.h"
#include "settings/main_options.h"

namespace vx {

struct TAudioEditVars {
  // Shared by all audio edit windows: Z-Whole is down, and the level it left.
  bool WholeSongShown = false;
  int32_t ZoomLevelBeforeWhole = -9999;  // -9999: none
};
extern TAudioEditVars AudioEditVars;

// The last levels, kept in the options between windows and runs.
extern TMainOptionField<int8_t, MainOpt::AudioEditZoomLevel> AudioEditZoomLevel;
extern TMainOptionField<int8_t, MainOpt::AudioEditHeightLevel> AudioEditHeightLevel;

constexpr int kAudioEditPanel1Height = 27;  // the tool bar
constexpr int kAudioEditPanel2Width = 25;   // the level strip
constexpr int kAudioEditRulerHeight = 20;
constexpr int kMinZoomOutLevel = -14, kMaxZoomOutLevel = 32;
constexpr int kMinZoomHeightLevel = -4, kMaxZoomHeightLevel = 6;
constexpr int32_t kMaxScrollPos = 32766;

// Sample frames per pixel of a horizontal zoom level (clamped to -14..32).
double AudioEditSamplesPerPixel(int level);
// Half height of one lane in pixels for a height level (before the stereo halving).
int32_t RectHeightOfLevel(int level);

// The tick at which the slot's last audio region ends; 0 for a slot that is
// not audio, has no regions, or whose end is not after the song start.
int32_t GetTrackAudioEndTick(int slot);

// Conversions through the tempo map, each under TempoLock.
int64_t AudioEditSampleOfTick(int32_t tick);  // mono frames from the song start
int32_t AudioEditTickOfSample(int64_t sample);
int32_t AudioEditMsOfTick(int32_t tick);

class TAudioEditCore {
 public:
  int32_t TrackNumber = 1;
  int8_t ZoomOutLevel = 0;
  int8_t ZoomHeightLevel = 0;
  double SamplesPerPixel = 128;
  double SamplesPerScreen = 1;
  double MSPerScreen = 1;
  int32_t MSPerSong = 0;
  int32_t ScreensPerSong = 1;
  int32_t HScrollPerScreen = 8;
  int32_t HPos = 0;
  int32_t ScrollMax = 1;  // the scroll bar's range is 0..ScrollMax
  int32_t ScreenFrom = 0, ScreenThru = 0, NextScreenThru = 0;
  int32_t ScreenStartSamples = 0, ScreenThruSamples = 0;
  int32_t Now = 0;
  bool SnapTo = false;
  // The window's own meter cursor and the meter in force at the last chase.
  MeterRec* AMeterPtr = nullptr;
  MeterVarsRec AMevars{};
  int32_t ATicksPerBeat = 480;
  uint8_t ANumerator = 4;

  virtual ~TAudioEditCore() = default;

  // The form's client size (the waveform area is right of the level strip).
  int32_t ClientWidth = 600, ClientHeight = 400;
  int32_t WaveWidth() const { return ClientWidth > kAudioEditPanel2Width ? ClientWidth - kAudioEditPanel2Width : 0; }

  void CalcSamplesPerScreen();
  void CalcWindowSizes();
  void CalcThruValues();
  int32_t ScreenOfTime(int32_t tick) const;
  int32_t TimeOfScreen(int32_t screen) const;
  int32_t HPosOfTime(int32_t tick) const;
  int32_t AdjustX(int32_t x) const { return x - kAudioEditPanel2Width; }
  // The tick under a form x (the level strip counts as offset 0).
  int32_t TickOfX(int32_t x) const;
  // The x of a tick (rounded), and the range-edge x (truncated, one sample on).
  int32_t XOfTick(int32_t tick) const;
  int32_t EdgeXOfTick(int32_t tick) const;
  // The time marker's x for Now.
  int32_t MarkerX() const { return EdgeXOfTick(Now); }
  // The left edge from a scroll position.
  void ScrollTo(int32_t pos);
  // The horizontal scroll message: a signed step in scroll units (page moves
  // at least one screen); false while the clock runs or when nothing moved.
  bool ScrollBy(int32_t units, bool page);

  // Zoom commands; fromWholeButton: the caller is the Z-Whole button.
  void ZoomIn(bool fromWholeButton = false);
  void ZoomOut(bool fromWholeButton = false);
  // Z-Whole toggled to down (true) or up.
  void WholeButtonToggled(bool down);
  void SelZoom();
  bool ZoomInHeight();
  bool ZoomOutHeight();
  // Released Z-Whole: the button's state the window must show.
  virtual void ReleaseWholeButton() {}

  // Follows the play position c; true when the view moved (a repaint is due).
  bool FollowPlayPosition(int32_t c, bool clockRunning);

  void AChaseMeter(int32_t tick);
  void ATickstoTime(int32_t tick, uint16_t& measure, uint8_t& beat, int32_t& ticks);
  int32_t ClosestBeatTime(int32_t tick);
  int32_t ClosestBarTime(int32_t tick);
  int32_t ClosestSnapPoint(int32_t x, bool thru);
  int32_t ClosestSampleSnapPoint(int32_t x, bool thru, bool adjust);

 private:
  void ZoomStep(bool in, bool fromWholeButton);
  void RunZoomWith(int32_t oldSpan, double ratio, bool in);
};

// The root note's pitch class of a key signature -7..7 (Cb .. C#): 7 x k mod
// 12, floored (Cb gives 11).
int KeyToRootPitchClass(int32_t key);

}  // namespace vx
