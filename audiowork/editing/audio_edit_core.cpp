/*
 * Keeps the horizontal view of an audio edit window as plain numbers and converts between ticks,
 * milliseconds, sample frames and pixels through the tempo map. The zoom level gives the frames
 * per pixel, from which the screen length and scroll range follow; the right edge is then derived
 * from ScreenFrom. A command that moves the left edge ends with CalcThruValues, because the pixel
 * conversions count from ScreenStartSamples. The meter functions share one cursor, which
 * ATickstoTime leaves at the play position, so callers chase again before they use it.
 */
#include "audiowork/editing/audio_edit_core.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/base/audio_time.h"
#include "audiowork/editing/audio_regions.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/play_position.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TAudioEditVars AudioEditVars;
TMainOptionField<int8_t, MainOpt::AudioEditZoomLevel> AudioEditZoomLevel;
TMainOptionField<int8_t, MainOpt::AudioEditHeightLevel> AudioEditHeightLevel;

namespace {

// Falls back to 2 while SampleAlignBytes is 0, so the divisions by it stay valid.
int32_t BytesPerSample() { return SampleAlignBytes ? SampleAlignBytes : 2; }

int32_t SongEndTick() {
  if (!Song.TimeVars) return 0;
  return std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick);
}

int32_t RoundI(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

// Levels from 1 up are multiples of 256 (level 3 gives 768); 0 and below index the table by the
// negated level, so 0 gives 128 and -14 gives 1.
double AudioEditSamplesPerPixel(int level) {
  level = std::clamp(level, kMinZoomOutLevel, kMaxZoomOutLevel);
  if (level >= 1) return 256.0 * level;
  static constexpr double kFine[] = {128, 96, 64, 48, 32, 24, 16, 12, 8, 6, 5, 4, 3, 2, 1};
  return kFine[-level];
}

// A higher level means a lower lane: -4 picks 509, 0 picks 168 and 6 picks 27.
int32_t RectHeightOfLevel(int level) {
  static constexpr int32_t kHeights[] = {509, 386, 292, 221, 168, 127, 95, 64, 48, 36, 27};
  return kHeights[std::clamp(level, kMinZoomHeightLevel, kMaxZoomHeightLevel) - kMinZoomHeightLevel];
}

int32_t GetTrackAudioEndTick(int slot) {
  if (slot < 1 || slot > kTrackSlotCount || !Song.TrackVars) return 0;
  const uint8_t type = Song.TrackVars->TrackType[slot];
  if ((type != 2 && type != 3) || !Song.TrackEventHeads[slot]) return 0;
  EvPntr lastRegion = nullptr;
  // Stops at the slot's tail rather than relying on a null next pointer; the last region in list
  // order decides the end.
  for (EvPntr e = Song.TrackEventHeads[slot]; e; e = e == Song.TrackEventTails[slot] ? nullptr : e->next)
    if (e->EventType == kAudioEventType) lastRegion = e;
  if (!lastRegion) return 0;
  // RegionEndTickByBytes chases the tempo segment without locking, so the lock must be held around
  // it.
  std::lock_guard<std::mutex> lock(TempoLock);
  const int64_t end = RegionEndTickByBytes(lastRegion);
  return end <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
}

int64_t AudioEditSampleOfTick(int32_t tick) {
  std::lock_guard<std::mutex> lock(TempoLock);
  // The segment conversion below works from the segment chased here, so both calls must stay under
  // one lock.
  ChaseTempoSegment(tick);
  return SegmentTicksToFileBytes64(tick) / BytesPerSample();
}

int32_t AudioEditTickOfSample(int64_t sample) {
  std::lock_guard<std::mutex> lock(TempoLock);
  const int64_t t = FileBytesToTicks64(false, std::max<int64_t>(0, sample) * BytesPerSample());
  return static_cast<int32_t>(std::clamp<int64_t>(t, 0, INT32_MAX));
}

int32_t AudioEditMsOfTick(int32_t tick) {
  std::lock_guard<std::mutex> lock(TempoLock);
  return static_cast<int32_t>(TicksToMs(tick));
}

namespace {
// Takes TempoLock itself, and the mutex is not recursive: never call this with the lock already
// held.
int32_t TickOfMs(double ms) {
  std::lock_guard<std::mutex> lock(TempoLock);
  return MsToTicks(RoundI(ms), false);
}
}  // namespace

void TAudioEditCore::CalcSamplesPerScreen() {
  SamplesPerPixel = AudioEditSamplesPerPixel(ZoomOutLevel);
  // At least one frame, so that a minimised window never divides by zero.
  SamplesPerScreen = std::max(1.0, WaveWidth() * SamplesPerPixel);
}

void TAudioEditCore::CalcWindowSizes() {
  CalcSamplesPerScreen();
  MSPerSong = AudioEditMsOfTick(SongEndTick());
  MSPerScreen = std::max(1.0, SamplesPerScreen / (std::max(1, SongSampleRate) / 1000.0));
  ScreensPerSong = static_cast<int32_t>(MSPerSong / MSPerScreen);
  // The remainder test uses the rounded screen length. A 600 pixel client at level 0 and 44,100 Hz
  // shows 575 x 128 = 73,600 frames, about 1,669 ms; a song of 10,000 ms gives 5 full screens and
  // a remainder, so 6.
  const int32_t perScreen = std::max(1, RoundI(MSPerScreen));
  if (MSPerSong % perScreen != 0) ++ScreensPerSong;
  HScrollPerScreen = 8;
  // Keeps the scroll range within 16 bits: up to 4,095 screens keep 8 units each, while 4,096
  // screens get 32767 / 4096 = 7.
  if (static_cast<int64_t>(ScreensPerSong) * 8 > 32767)
    HScrollPerScreen = std::max(1, static_cast<int32_t>(32767 / std::max(1, ScreensPerSong)));
  ScrollMax = std::max<int32_t>(1, static_cast<int32_t>(std::min<int64_t>(
                                       32767, static_cast<int64_t>(ScreensPerSong) * HScrollPerScreen)));
}

void TAudioEditCore::CalcThruValues() {
  const int64_t s = AudioEditSampleOfTick(ScreenFrom);
  // Cuts a frame position down to a whole pixel step, so that the waveform columns keep the same
  // frames from one view to the next: at 128 frames per pixel, 1000 becomes 896.
  auto snap = [this](double v) { return static_cast<int32_t>(std::trunc(std::trunc(v / SamplesPerPixel) * SamplesPerPixel)); };
  ScreenStartSamples = snap(static_cast<double>(s));
  ScreenThruSamples = snap(std::trunc(SamplesPerScreen) + ScreenStartSamples);
  ScreenThru = AudioEditTickOfSample(ScreenThruSamples);
  // One more screen length past the right edge; FollowPlayPosition uses this limit to tell a step
  // onto the next screen from a jump.
  const int64_t bytes = static_cast<int64_t>(ScreenThruSamples) * BytesPerSample() +
                        std::llround(BytesPerSample() * SamplesPerScreen);
  NextScreenThru = AudioEditTickOfSample(bytes / BytesPerSample());
}

int32_t TAudioEditCore::ScreenOfTime(int32_t tick) const {
  // Screens count from 1. Taking 1 ms off keeps a time on the boundary in the earlier screen: with
  // screens of 1,000 ms, 1000 gives screen 1 and 1001 gives screen 2.
  return static_cast<int32_t>(std::trunc((AudioEditMsOfTick(tick) - 1) / MSPerScreen)) + 1;
}

int32_t TAudioEditCore::TimeOfScreen(int32_t screen) const {
  std::lock_guard<std::mutex> lock(TempoLock);
  return RoundI(MsToTicksFloat(false, (screen - 1) * MSPerScreen));
}

int32_t TAudioEditCore::HPosOfTime(int32_t tick) const {
  // One scroll unit lasts MSPerScreen / HScrollPerScreen, so both must be current for the zoom
  // level before this is called.
  return std::max(0, static_cast<int32_t>(std::trunc((AudioEditMsOfTick(tick) - 1) / (MSPerScreen / HScrollPerScreen))));
}

int32_t TAudioEditCore::TickOfX(int32_t x) const {
  const int32_t offset = std::max(0, AdjustX(x));
  return AudioEditTickOfSample(std::llround(offset * SamplesPerPixel + ScreenStartSamples));
}

int32_t TAudioEditCore::XOfTick(int32_t tick) const {
  const double px = (static_cast<double>(AudioEditSampleOfTick(tick)) - ScreenStartSamples) / SamplesPerPixel;
  // The clamp comes before the cast, since a far-off tick at a fine zoom could otherwise exceed
  // the int32_t range.
  return static_cast<int32_t>(std::clamp<double>(std::round(px), -1e8, 1e8)) + kAudioEditPanel2Width;
}

int32_t TAudioEditCore::EdgeXOfTick(int32_t tick) const {
  // One frame is added before truncation, so at 128 frames per pixel the frame at offset 127
  // already falls on pixel 1, while 126 stays on pixel 0.
  const double px = (static_cast<double>(AudioEditSampleOfTick(tick)) - ScreenStartSamples + 1) / SamplesPerPixel;
  return static_cast<int32_t>(std::clamp<double>(std::trunc(px), -1e8, 1e8)) + kAudioEditPanel2Width;
}

void TAudioEditCore::ScrollTo(int32_t pos) {
  HPos = std::max(0, pos);
  ScreenFrom = TickOfMs(HPos * (MSPerScreen / HScrollPerScreen));
  CalcThruValues();
}

bool TAudioEditCore::ScrollBy(int32_t units, bool page) {
  if (Song.Switches && Song.Switches->ClockRunning) return false;
  int32_t p = HPos + units * (page ? HScrollPerScreen : 1);
  p = std::max(0, p);
  if (p == HPos) return false;
  ScrollTo(p);
  return true;
}

// span is the old screen length in ticks and ratio the new length over the old. A selection wholly
// in view is centred, otherwise a visible Now, otherwise the old middle stays put.
void TAudioEditCore::RunZoomWith(int32_t span, double ratio, bool in) {
  const int32_t from = FromValue, thru = ThruValue;
  if (from != thru && from >= ScreenFrom && thru <= ScreenThru) {
    // From 1000 to 1959 the middle is 1480; a span of 1920 with ratio 0.5 puts the left edge at
    // 1480 - 480 = 1000.
    ScreenFrom = from + (thru - from + 1) / 2 - RoundI(span * ratio / 2);
  } else if (in) {
    if (Now >= ScreenFrom && Now <= ScreenThru) ScreenFrom = Now - RoundI(span / 2.0);
    ScreenFrom = ScreenFrom + RoundI(span / 2.0) - RoundI(span * ratio / 2);
  } else if (Now >= ScreenFrom && Now <= ScreenThru) {
    ScreenFrom = Now - RoundI(span * ratio / 2);
  } else {
    ScreenFrom = ScreenFrom - RoundI((span * ratio - span) / 2);
  }
  ScreenFrom = std::max(0, ScreenFrom);
  // Must run before HPosOfTime, which divides by the screen length and units per screen refreshed
  // here.
  CalcWindowSizes();
  HPos = std::min(kMaxScrollPos, HPosOfTime(ScreenFrom + 1));
  CalcThruValues();
}

void TAudioEditCore::ZoomStep(bool in, bool fromWholeButton) {
  // A zoom from elsewhere ends the whole-song state and lets the window release its button; the
  // button's own calls must not undo the state just set.
  if (AudioEditVars.WholeSongShown && !fromWholeButton) {
    AudioEditVars.WholeSongShown = false;
    ReleaseWholeButton();
  }
  if (in ? ZoomOutLevel <= kMinZoomOutLevel : ZoomOutLevel >= kMaxZoomOutLevel) return;
  ZoomOutLevel = static_cast<int8_t>(ZoomOutLevel + (in ? -1 : 1));
  AudioEditZoomLevel = ZoomOutLevel;
  // The old length has to be read before CalcSamplesPerScreen overwrites it; ScreenThru still
  // holds the old edge as well.
  const double old = SamplesPerScreen;
  CalcSamplesPerScreen();
  RunZoomWith(ScreenThru - ScreenFrom + 1, SamplesPerScreen / old, in);
}

void TAudioEditCore::ZoomIn(bool fromWholeButton) { ZoomStep(true, fromWholeButton); }
void TAudioEditCore::ZoomOut(bool fromWholeButton) { ZoomStep(false, fromWholeButton); }

void TAudioEditCore::WholeButtonToggled(bool down) {
  AudioEditVars.WholeSongShown = down;
  if (!down) {
    if (AudioEditVars.ZoomLevelBeforeWhole != -9999) {
      // Starts one level finer because ZoomOut adds the level back: a saved level 10 is set to 9
      // and ends at 10, with the view and scroll position recalculated on the way.
      ZoomOutLevel = static_cast<int8_t>(AudioEditVars.ZoomLevelBeforeWhole - 1);
      ZoomOut(true);
      return;
    }
  } else {
    AudioEditVars.ZoomLevelBeforeWhole = ZoomOutLevel;
  }
  const int32_t end = SongEndTick();
  // Looks for the finest level, from 1 up, whose screen spans at least the song's ticks; the finer
  // levels below 1 are not tried.
  for (int level = 1; level <= kMaxZoomOutLevel; ++level) {
    ZoomOutLevel = static_cast<int8_t>(level);
    AudioEditZoomLevel = ZoomOutLevel;
    CalcSamplesPerScreen();
    CalcThruValues();
    if (ScreenThru - ScreenFrom + 1 >= end) {
      ScreenFrom = 0;
      CalcThruValues();
      HPos = 0;
      // SamplesPerScreen already belongs to this level, so the ZoomOut that restores it runs with
      // a ratio of 1 and only places the view.
      ZoomOutLevel = static_cast<int8_t>(level - 1);
      ZoomOut(true);
      return;
    }
  }
  // No level holds the whole song: show the coarsest level from its start.
  ScreenFrom = 0;
  CalcWindowSizes();
  HPos = 0;
  CalcThruValues();
}

void TAudioEditCore::SelZoom() {
  const int32_t from = FromValue, thru = ThruValue;
  if (from == thru) return;
  // Goes from the finest level to coarser ones and stops at the first that holds the range; the
  // coarsest is taken even when the range is longer.
  for (int level = kMinZoomOutLevel; level <= kMaxZoomOutLevel; ++level) {
    ZoomOutLevel = static_cast<int8_t>(level);
    AudioEditZoomLevel = ZoomOutLevel;
    CalcSamplesPerScreen();
    CalcThruValues();
    if (ScreenThru - ScreenFrom + 1 >= thru - from || level == kMaxZoomOutLevel) {
      ScreenFrom = from;
      CalcThruValues();
      HPos = 0;
      if (level == kMinZoomOutLevel) {
        // Zoom out from one level finer than the finest is not possible:
        // show the range from its start at this level.
        CalcWindowSizes();
        HPos = std::min(kMaxScrollPos, HPosOfTime(ScreenFrom + 1));
        CalcThruValues();
        return;
      }
      ZoomOutLevel = static_cast<int8_t>(level - 1);
      ZoomOut(true);
      return;
    }
  }
}

bool TAudioEditCore::ZoomInHeight() {
  if (ZoomHeightLevel <= kMinZoomHeightLevel) return false;
  AudioEditHeightLevel = --ZoomHeightLevel;
  return true;
}

bool TAudioEditCore::ZoomOutHeight() {
  if (ZoomHeightLevel >= kMaxZoomHeightLevel) return false;
  AudioEditHeightLevel = ++ZoomHeightLevel;
  return true;
}

// Inside the view only Now and the scroll position change. Running just past the right edge pages
// on by one screen; other positions go to the fixed screen grid, so 2,500 ms with 1,000 ms screens
// shows screen 3, starting at 2,000 ms.
bool TAudioEditCore::FollowPlayPosition(int32_t c, bool clockRunning) {
  if (c >= ScreenFrom && c <= ScreenThru) {
    Now = c;
    HPos = HPosOfTime(Now);
    return false;
  }
  Now = c;
  if (clockRunning && c > ScreenThru && c < NextScreenThru) {
    ScreenFrom = ScreenThru + 1;
    HPos += HScrollPerScreen;
  } else {
    const int32_t screen = ScreenOfTime(Now);
    ScreenFrom = TimeOfScreen(screen);
    HPos = (screen - 1) * HScrollPerScreen;
  }
  HPos = std::clamp(HPos, 0, kMaxScrollPos);
  CalcThruValues();
  return true;
}

// Searches from the head each time, so the tick may lie before the last one. Without a meter list
// the previous values stay, and a numerator or denominator of 0 is read as 4.
void TAudioEditCore::AChaseMeter(int32_t tick) {
  AMeterPtr = MeterHead;
  if (!AMeterPtr) return;
  while (AMeterPtr != MeterTail && AMeterPtr->next && tick >= AMeterPtr->next->Time) AMeterPtr = AMeterPtr->next;
  AMevars.Numerator = AMeterPtr->Numerator ? AMeterPtr->Numerator : 4;
  AMevars.Denominator = AMeterPtr->Denominator ? AMeterPtr->Denominator : 4;
  AMevars.TicksperBeat = MeterTicksPerBeat(*AMeterPtr);
  AMevars.MeasureOffset = AMeterPtr->Measure;
  AMevars.MeterOffset = AMeterPtr->Time;
  ATicksPerBeat = AMevars.TicksperBeat;
  ANumerator = AMevars.Numerator;
}

// With four beats of 480 ticks from tick 0 in measure 1, tick 2500 is one bar plus 580: measure 2,
// beat 2, 100 ticks.
void TAudioEditCore::ATickstoTime(int32_t tick, uint16_t& measure, uint8_t& beat, int32_t& ticks) {
  AChaseMeter(tick);
  const int32_t rel = tick - AMevars.MeterOffset;
  const int32_t perBar = std::max(1, AMevars.Numerator * AMevars.TicksperBeat);
  const int32_t bars = rel / perBar;
  measure = static_cast<uint16_t>(bars + AMevars.MeasureOffset);
  const int32_t inBar = rel - bars * perBar;
  beat = static_cast<uint8_t>(inBar / std::max(1, AMevars.TicksperBeat) + 1);
  ticks = inBar - (beat - 1) * AMevars.TicksperBeat;
  // Puts the cursor back to the play position, so AMevars, ANumerator and ATicksPerBeat no longer
  // describe the tick that was passed in.
  AChaseMeter(CurrentPlayTick());
}

int32_t TAudioEditCore::ClosestBeatTime(int32_t tick) {
  tick = std::max(0, tick);
  uint16_t m;
  uint8_t b;
  int32_t r;
  ATickstoTime(tick, m, b, r);
  const int32_t beat = tick - r;
  // Needed because ATickstoTime left the meter of the play position, and ATicksPerBeat must be the
  // one in force at this beat.
  AChaseMeter(beat);
  const int32_t ppq = Song.TempoVars ? Song.TempoVars->PPQ : 120;
  // At a PPQ of 480, 240 ticks past the beat stay on it and 241 go to the next.
  return ppq - r < r ? beat + ATicksPerBeat : beat;
}

int32_t TAudioEditCore::ClosestBarTime(int32_t tick) {
  tick = std::max(0, tick);
  uint16_t m;
  uint8_t b;
  int32_t r;
  ATickstoTime(tick, m, b, r);
  AChaseMeter(tick);
  const int32_t ppq = Song.TempoVars ? Song.TempoVars->PPQ : 120;
  const int32_t next = MeasureToTick(m + 1);
  // Moves on to the next bar only from the last beat and with less than an eighth of PPQ left: at
  // 480 that is under 60 ticks. Other positions go back to the start of their bar.
  if (b == ANumerator && next - tick < ppq * 15 / 120) return next;
  return MeasureToTick(m);
}

int32_t TAudioEditCore::ClosestSnapPoint(int32_t x, bool thru) {
  const int32_t b = ClosestBeatTime(TickOfX(x));
  // A range end sits one pixel before the beat, so the beat's own pixel stays outside the range.
  return XOfTick(b) - (thru ? 1 : 0);
}

int32_t TAudioEditCore::ClosestSampleSnapPoint(int32_t x, bool thru, bool adjust) {
  int32_t t = std::max(0, TickOfX(x));
  // An adjusted range end is taken from the start of the following tick and then moved back one
  // pixel.
  if (thru && adjust) ++t;
  int32_t px = static_cast<int32_t>(
      std::lround((static_cast<double>(AudioEditSampleOfTick(t)) - ScreenStartSamples) / SamplesPerPixel));
  if (thru && adjust) --px;
  return px + kAudioEditPanel2Width;
}

// The second modulo lifts negative remainders: key -1 gives -7, then 5.
int KeyToRootPitchClass(int32_t key) { return ((7 * key) % 12 + 12) % 12; }

}  // namespace vx
