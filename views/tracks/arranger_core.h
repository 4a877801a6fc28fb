#pragma once
// The Tracks window's arithmetic, without drawing: the rows and their y
// positions, the zoom table, the page of time shown and the mapping of ticks
// to pixels through audio sample frames (so MIDI and audio share one scale),
// the beats of the ruler, paging, scrolling and zoom steps.
#include <array>
#include <cstdint>
#include <vector>

#include "core/shared_records.h"

namespace vx {

constexpr int32_t kOVULeftMargin = 397;
constexpr int32_t kDefaultTrackRowHeight = 45;
constexpr int32_t kRulerHeight = 43;
constexpr int32_t kMaxStrips = 18;
constexpr int32_t kMaxScrollUnits = 32767;
constexpr int32_t kNodeBandMinRow = 90;

// Persistent row heights of tracks 1..48 (45 at start).
extern std::array<int32_t, 49> RowHeights;
// The window follows the play position (cleared while the user drags the bar).
extern bool FollowPlayback;
// The node band is shown in rows of 90 pixels or more.
constexpr bool NodeBandVisible = true;

// Sample frames per pixel of a zoom level (-14..32).
double SamplesPerPixelOfLevel(int level);
// Bytes of one mono sample of a track file.
int32_t TracksBytesPerSample();

// One beat of the ruler as DrawTimeLines places it.
struct TRulerBeat {
  int32_t Tick = 0;
  int32_t X = 0;
  int32_t Measure = 0;
  int32_t Beat = 0;
  bool Drawn = false;
};

// The start of the beat before (-1) or after (+1) the beat that holds time.
int32_t MoveNowToNextOrLastBeat(int32_t time, int direction);
// The tick at which a track's data ends: an audio track's last region end
// (by the region's bytes), a MIDI track's last event (plus a note's length).
int32_t TrackDataEndTick(int32_t track);

class TArrangerCore;

// The lane pixels of many ticks, equal to TArrangerCore::TickToX's: the tempo
// segments and the page's scale are read once under TempoLock, and a cursor
// follows the ticks, so a pass over a track's events in time order finds each
// tempo segment once instead of locking and chasing per tick. Valid while the
// page, the tempo map and the audio format stay as they were (one paint).
class TTickToXMap {
 public:
  explicit TTickToXMap(const TArrangerCore& c);
  int32_t X(int32_t tick);
  // The tick lies exactly half a pixel into a column: its X rounds to the
  // even side, which moves with the page's column parity.
  bool OnHalfPixel(int32_t tick);
  // A sum of what the pixels depend on apart from the page's start: the
  // tempo segments, the audio format and the zoom. Equal sums, equal pixels
  // (shifted by the pages' difference in columns).
  uint64_t ScaleKey() const { return key_; }

 private:
  // The unrounded pixel (from the lane's left edge) of a tick.
  double Column(int32_t tick);
  uint64_t key_ = 0;
  // Per tempo record: its segment and 1000 / ticks a second, as the
  // conversion of audio/base/audio_time.cpp computes them.
  std::vector<TTempoVarsRec> segments_;
  std::vector<long double> msPerTick_;
  std::vector<int32_t> times_;  // the records' Time, for the walk
  long double bytesPerMs_ = 0;
  int32_t align_ = 0;
  size_t at_ = 0;
  const TArrangerCore* core_;
  int32_t left_ = 0, bps_ = 1;
  double start_ = 0, spp_ = 1;
};

class TArrangerCore {
 public:
  TArrangerCore();

  // Window geometry (set by the window from its widgets).
  int32_t ClientWidth = 1200;
  int32_t ClientHeight = 700;
  int32_t VScrollWidth = 16;
  int32_t OvuScrollHeight = 16;
  int32_t TopMargin = 44;  // height of the tool panel: y of the first row
  int32_t OVULeftMargin = kOVULeftMargin;
  std::array<int32_t, 49> TrackRowHeight{};  // 1..48
  int32_t CurY = 0;                          // 0 or minus the pixels scrolled
  int32_t TopTrack = 1, BottomTrack = 1;

  // Zoom and page.
  int8_t ZoomOutLevel = 4;
  double SamplesPerPixel = 1024;
  double SamplesPerScreen = 1;
  double MSPerScreen = 1;
  int32_t ScreenFrom = 0, ScreenThru = 0, NextScreenThru = 0;
  int32_t Now = 0;
  int32_t MSPerSong = 0;
  int32_t ScreensPerSong = 1, CurrentScreenNum = 1;
  int32_t HPos = 0, HScrollPerScreen = 8;
  int32_t OvuScrollMax = 1;
  uint32_t ScreenStartSamples = 0, ScreenThruSamples = 0;

  // The meter cursor of the ruler.
  MeterVarsRec AMevars{};
  int32_t ATicksPerBeat = 1;
  uint8_t ANumerator = 4;

  // Beat lines of the last ruler (grown as needed).
  std::vector<int32_t> BeatXLocArray;
  int32_t TotalBeats = 0;

  // Geometry.
  int32_t AdjustX(int32_t x) const { return x - OVULeftMargin; }
  int32_t AdjustedClientWidth() const { return ClientWidth - VScrollWidth; }
  int32_t TrackNumToYPos(int32_t track) const;
  int32_t YPosToTrackNum(int32_t y) const;
  int32_t TrackNumToWindowYPos(int32_t track) const { return TrackNumToYPos(track) + CurY; }
  int32_t WindowYPosToTrackNum(int32_t y) const;
  int32_t WindowYPosToNearestTrackTop(int32_t y, bool allowExtraTrack) const;
  bool NodeViewVisible() const;
  // The bottom of the lanes (top of the overview scroll bar).
  int32_t LanesBottom() const { return ClientHeight - OvuScrollHeight; }

  // Layout and state.
  void CalcSamplesPerScreen();
  void CalcWindowSizes();
  void CalcThruValues();

  // Time mapping.
  int32_t ScreenOfTime(int32_t tick) const;
  int32_t HPosOfTime(int32_t tick) const;
  int32_t TimeOfScreen(int32_t screen) const;
  // The pixel of a tick (everything drawn at a tick), the time marker's x
  // and the x of a From/Thru edge.
  int32_t TickToX(int32_t tick) const;
  int32_t TimeMarkerX() const;
  int32_t FromThruX(int32_t tick) const;
  // A scroll position as the bars show it (at most 32,766).
  static int32_t ShownScrollPos(int32_t pos) { return pos < 32766 ? pos : 32766; }

  // Mouse positions and snapping. The tick under a lane x; the x of the
  // beat nearest to the tick under x (one less for a Thru edge); the x of the
  // pixel that starts a whole tick; the top of the row under y.
  int32_t XToTick(int32_t x) const;
  int32_t ClosestSnapPoint(int32_t x, bool thru);
  int32_t ClosestSampleSnapPoint(int32_t x, bool thru, bool okayToIncreaseThru) const;
  int32_t ClosestYSnapPoint(int32_t y, bool thru) const;
  // The start of the beat nearest to a tick: a beat is rounded up once the
  // tick lies more than half a quarter note into it.
  int32_t ClosestBeatTime(int32_t time);
  // The start of the bar of a tick, or of the next bar when the tick lies in
  // the last beat less than 15/120 of a quarter note before it.
  int32_t ClosestBarTime(int32_t time);
  // The row resize zone: within 4 pixels of the last pixel row of a row.
  bool MouseInResizeLocation(int32_t y) const;

  // Ruler.
  void AChaseMeter(int32_t tick);
  void ATickstoTime(int32_t tick, int32_t& measure, int32_t& beat, int32_t& ticks);
  // The beats of the page in drawing order (BeatXLocArray and TotalBeats too).
  std::vector<TRulerBeat> RulerBeats();

  // Scrolling and zooming. Each returns true when the page changed.
  bool ScrollToHPos(int32_t pos);
  bool ZoomStep(bool zoomIn, int32_t fromValue, int32_t thruValue);
  int32_t TopTrackOfPriorScreen() const;
  int32_t TopTrackOfNextScreen() const;
  bool SetTopTrack(int32_t candidate);

  // Following playback: 0 nothing, 1 the marker moves on the page, 2 the page changed.
  int FollowPlayTick(int32_t playTick, bool playing);
};

}  // namespace vx
