/*
 * Converts between song ticks, samples, pixels, track rows and scroll units for a zoomable track
 * view. ScreenFrom, the zoom level and the row heights are the inputs; CalcWindowSizes derives the
 * page figures and CalcThruValues the sample bounds that TickToX and XToTick measure from, so both
 * depend on being rerun after a scroll or zoom. Tempo conversions first chase a segment and then
 * read it, which must happen under one hold of TempoLock. TTickToXMap copies the tempo records to
 * convert many ticks without that lock. Meter functions share AMevars, which holds the meter
 * chased last.
 */
#include "views/tracks/arranger_core.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "audio/base/audio_time.h"
#include "audiowork/editing/audio_regions.h"
#include "core/time_rounding.h"
#include "song/event_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "song/tempo_map.h"

namespace vx {

std::array<int32_t, 49> RowHeights = [] {
  std::array<int32_t, 49> a{};
  a.fill(kDefaultTrackRowHeight);
  return a;
}();
bool FollowPlayback = true;

namespace {

// Rounding to nearest with halves to even.
int64_t RoundEven(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

int32_t EndOfSongTick() {
  if (!Song.TimeVars) return 0;
  return std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick);
}

// RoundHalfEven (core/time_rounding.h) without the library's floorl call:
// within the 64-bit range a truncation and one comparison give the floor.
inline int64_t RoundHalfEvenInline(long double x) {
  // The negated test also sends NaN to the library version; casting NaN or an out-of-range value
  // to int64_t would be undefined.
  if (!(x > -kTwoTo63 && x < kTwoTo63)) return RoundHalfEven(x);
  int64_t i = static_cast<int64_t>(x);
  // The cast cuts toward zero, so negative fractions step down to the floor. For -2.5 that gives
  // -3 with a rest of 0.5; -3 is odd, so the result becomes -2.
  if (static_cast<long double>(i) > x) --i;
  const long double diff = x - static_cast<long double>(i);
  if ((diff > 0.5L || (diff == 0.5L && (i & 1) != 0)) && i != std::numeric_limits<int64_t>::max()) ++i;
  return i;
}

}  // namespace

// Higher levels show more of the song: level 2 gives 512 samples per pixel, 0 gives 128 and -3
// gives 48. Levels below -14 stay at 1.
double SamplesPerPixelOfLevel(int level) {
  static constexpr int kLow[] = {128, 96, 64, 48, 32, 24, 16, 12, 8, 6, 5, 4, 3, 2, 1};  // 0 .. -14
  if (level >= 1) return level * 256.0;
  return kLow[std::min(14, -level)];
}

// At least 1, because the conversions divide by it.
int32_t TracksBytesPerSample() { return std::max(1, SongFileBits / 8); }

TArrangerCore::TArrangerCore() {
  TrackRowHeight.fill(kDefaultTrackRowHeight);
  BeatXLocArray.reserve(5000);
}

// Track 49 is allowed and gives the y just below the last row; higher numbers give the same.
int32_t TArrangerCore::TrackNumToYPos(int32_t track) const {
  int32_t y = TopMargin;
  for (int t = 1; t < std::min(track, 49); ++t) y += TrackRowHeight[t];
  return y;
}

// A y on the boundary belongs to the lower row. Anything above the first row counts as track 1 and
// anything below the last as track 48.
int32_t TArrangerCore::YPosToTrackNum(int32_t y) const {
  const int32_t rel = y - TopMargin;
  int32_t sum = 0;
  for (int t = 1; t <= 48; ++t) {
    sum += TrackRowHeight[t];
    if (rel < sum) return t;
  }
  return 48;
}

int32_t TArrangerCore::WindowYPosToTrackNum(int32_t y) const { return YPosToTrackNum(y + std::abs(CurY)); }

int32_t TArrangerCore::WindowYPosToNearestTrackTop(int32_t y, bool allowExtraTrack) const {
  const int32_t rel = y - TopMargin + std::abs(CurY);
  int32_t top = 0;
  for (int t = 1; t <= 48; ++t) {
    const int32_t bottom = top + TrackRowHeight[t];
    // The exact middle of a row goes to the next top: in a 20-pixel row, offset 9 stays and 10
    // moves on. Track 49 stands for the place below the last row.
    if (rel < bottom) return rel - top < bottom - rel ? t : std::min(t + 1, allowExtraTrack ? 49 : 48);
    top = bottom;
  }
  return allowExtraTrack ? 49 : 48;
}

bool TArrangerCore::NodeViewVisible() const {
  if (!NodeBandVisible) return false;
  // Looks at 18 rows at most from the first visible one, the same reach that CalcWindowSizes gives
  // BottomTrack.
  const int32_t first = std::max(1, WindowYPosToTrackNum(TopMargin));
  for (int t = first; t <= std::min(48, first + 17); ++t)
    if (TrackRowHeight[t] >= kNodeBandMinRow) return true;
  return false;
}

void TArrangerCore::CalcSamplesPerScreen() {
  ZoomOutLevel = static_cast<int8_t>(std::clamp<int>(ZoomOutLevel, -14, 32));
  SamplesPerPixel = SamplesPerPixelOfLevel(ZoomOutLevel);
  // Kept at 1 or more because ZoomStep divides by the previous value.
  SamplesPerScreen = std::max(1.0, (AdjustedClientWidth() - OVULeftMargin + 1) * SamplesPerPixel);
}

void TArrangerCore::CalcWindowSizes() {
  TopTrack = std::max(1, WindowYPosToTrackNum(TopMargin));
  BottomTrack = std::min({48, TopTrack + 17, WindowYPosToTrackNum(ClientHeight - OvuScrollHeight)});
  CalcSamplesPerScreen();
  double msFrom = 0;
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    const int32_t e = EndOfSongTick();
    // The Segment functions work on the segment chased last, so the song's end is converted before
    // ScreenFrom is chased; swapping these steps would measure one of them with the other's tempo.
    ChaseTempoSegment(e);
    MSPerSong = static_cast<int32_t>(RoundEven(SegmentTicksToMsFloat(e)));
    ChaseTempoSegment(ScreenFrom);
    const double rate = SongSampleRate > 0 ? SongSampleRate : 44100;
    MSPerScreen = std::max(1.0, SamplesPerScreen / (rate * 0.001));
    msFrom = SegmentTicksToMsFloat(ScreenFrom);
  }
  CurrentScreenNum = static_cast<int32_t>(msFrom / MSPerScreen) + 1;
  ScreensPerSong = std::max(1, static_cast<int32_t>(MSPerSong / MSPerScreen));
  const int64_t page = std::max<int64_t>(1, RoundEven(MSPerScreen));
  // A partly filled last page counts as a screen: 10000 ms at 3000 ms per screen gives 3, and the
  // rest of 1000 makes it 4.
  if (MSPerSong % page != 0) ++ScreensPerSong;
  HScrollPerScreen = 8;
  // Eight scroll units per screen are reduced for long songs so that the whole range fits within
  // kMaxScrollUnits.
  if (static_cast<int64_t>(ScreensPerSong) * 8 > kMaxScrollUnits)
    HScrollPerScreen = std::max(1, kMaxScrollUnits / ScreensPerSong);
  OvuScrollMax = static_cast<int32_t>(
      std::clamp<int64_t>(static_cast<int64_t>(ScreensPerSong) * HScrollPerScreen, 1, kMaxScrollUnits));
}

void TArrangerCore::CalcThruValues() {
  const int32_t bps = TracksBytesPerSample();
  std::lock_guard<std::mutex> lock(TempoLock);
  ChaseTempoSegment(ScreenFrom);
  const int64_t s = SegmentTicksToFileBytes(ScreenFrom) / bps;
  // The start is cut down to a whole pixel column counted from the song's beginning: at 128
  // samples per pixel, sample 1000 becomes 896. The columns thus fall on the same samples wherever
  // the view is scrolled.
  ScreenStartSamples = static_cast<uint32_t>(static_cast<int64_t>(s / SamplesPerPixel) * SamplesPerPixel);
  const int64_t thru = ScreenStartSamples + static_cast<int64_t>(SamplesPerScreen);
  ScreenThruSamples = static_cast<uint32_t>(static_cast<int64_t>(thru / SamplesPerPixel) * SamplesPerPixel);
  ScreenThru = static_cast<int32_t>(FileBytesToTicks64(false, static_cast<int64_t>(bps) * ScreenThruSamples));
  // The end of the following page, by which FollowPlayTick tells a plain page turn from a jump.
  NextScreenThru = static_cast<int32_t>(FileBytesToTicks64(
      false, static_cast<int64_t>(bps) * ScreenThruSamples + RoundEven(bps * SamplesPerScreen)));
}

int32_t TArrangerCore::ScreenOfTime(int32_t tick) const {
  std::lock_guard<std::mutex> lock(TempoLock);
  ChaseTempoSegment(tick);
  const double ms = static_cast<double>(SegmentTicksToMs(tick));
  // Taking off 1 ms leaves a time exactly on a page's end on that page: at 3000 ms per screen,
  // 3000 is on screen 1 and 3001 on screen 2.
  return static_cast<int32_t>(std::trunc((ms - 1) / MSPerScreen)) + 1;
}

int32_t TArrangerCore::HPosOfTime(int32_t tick) const {
  std::lock_guard<std::mutex> lock(TempoLock);
  ChaseTempoSegment(tick);
  const double ms = static_cast<double>(SegmentTicksToMs(tick));
  // The same 1 ms is taken off here, and the maximum keeps tick 0 from going below scroll position
  // 0.
  return std::max(0, static_cast<int32_t>(std::trunc((ms - 1) * HScrollPerScreen / MSPerScreen)));
}

int32_t TArrangerCore::TimeOfScreen(int32_t screen) const {
  std::lock_guard<std::mutex> lock(TempoLock);
  return static_cast<int32_t>(RoundEven(MsToTicksFloat(false, (screen - 1) * MSPerScreen)));
}

// The result is not clipped to the window: a tick before the screen's start gives an x left of the
// margin.
int32_t TArrangerCore::TickToX(int32_t tick) const {
  const int32_t bps = TracksBytesPerSample();
  int64_t bytes;
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    ChaseTempoSegment(tick);
    bytes = SegmentTicksToFileBytes64(tick);
  }
  return OVULeftMargin +
         static_cast<int32_t>(RoundEven((static_cast<double>(bytes) / bps - ScreenStartSamples) / SamplesPerPixel));
}

// Takes a snapshot of the tempo records, zoom and scroll start, so a map must be built anew when
// one of them changes. The core must outlive the map, since X() calls it when there are no tempo
// records.
TTickToXMap::TTickToXMap(const TArrangerCore& c)
    : core_(&c),
      left_(c.OVULeftMargin),
      bps_(TracksBytesPerSample()),
      start_(c.ScreenStartSamples),
      spp_(c.SamplesPerPixel) {
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    if (TempoHead && TempoTail && Song.TempoVars) {
      for (const TempoRec* r = TempoHead;; r = r->next) {
        segments_.push_back(TempoSegmentOfRecord(*r));
        times_.push_back(r->Time);
        if (r == TempoTail || !r->next) break;
      }
    }
  }
  // FNV-1a over the values the conversion reads.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
  };
  for (const TTempoVarsRec& sgm : segments_)
    msPerTick_.push_back(sgm.TicksPerSecond > 0 ? 1000.0L / sgm.TicksPerSecond : 0.0L);
  bytesPerMs_ = MonoFileBytesPerSecond / 1000.0L;
  align_ = SampleAlignBytes;
  for (const TTempoVarsRec& sgm : segments_) {
    mix(&sgm.SegmentTick, sizeof sgm.SegmentTick);
    mix(&sgm.SegmentMs, sizeof sgm.SegmentMs);
    mix(&sgm.TicksPerSecond, sizeof sgm.TicksPerSecond);
  }
  const int32_t format[] = {bps_, MonoFileBytesPerSecond, SampleAlignBytes, left_, static_cast<int32_t>(segments_.size())};
  mix(format, sizeof format);
  // The scroll start is not mixed in, so the key stays the same when only ScreenStartSamples
  // differs.
  mix(&spp_, sizeof spp_);
  key_ = h;
}

int32_t TTickToXMap::X(int32_t tick) {
  // Without a map TickToX has nothing to chase either; let it answer.
  if (segments_.empty()) return core_->TickToX(tick);
  return left_ + static_cast<int32_t>(RoundEven(Column(tick)));
}

bool TTickToXMap::OnHalfPixel(int32_t tick) {
  if (segments_.empty()) return false;
  const double q = Column(tick);
  return q - std::floor(q) == 0.5;
}

// Needs at least one segment, which both callers check first. at_ remembers the record found last,
// so rising ticks are cheap, and two threads must not use one map at the same time.
double TTickToXMap::Column(int32_t tick) {
  // The walk of FindTempoAtTick (the last record at or before the tick, else
  // the first), on from the last answer; a jump back or far ahead searches.
  const size_t n = times_.size();
  if (times_[at_] > tick || (at_ + 8 < n && times_[at_ + 8] <= tick)) {
    const size_t after = static_cast<size_t>(std::upper_bound(times_.begin(), times_.end(), tick) - times_.begin());
    // A tick before the first record uses the first one.
    at_ = after > 0 ? after - 1 : 0;
  }
  while (at_ + 1 < n && times_[at_ + 1] <= tick) ++at_;
  // TicksToFileBytes64In step by step, with its roundings inline.
  const TTempoVarsRec& sgm = segments_[at_];
  const long double span = (static_cast<long double>(tick) - sgm.SegmentTick) * msPerTick_[at_];
  const int64_t ms = RoundHalfEvenInline(RoundHalfEvenInline(span) + static_cast<long double>(sgm.SegmentMs));
  int64_t bytes = RoundHalfEvenInline(ms * bytesPerMs_);
  // Bytes are cut down to a whole sample: with an alignment of 4, byte 1003 becomes 1000.
  if (align_ > 0) bytes = (bytes / align_) * align_;
  return (static_cast<double>(bytes) / bps_ - start_) / spp_;
}

int32_t TArrangerCore::TimeMarkerX() const {
  const int32_t bps = TracksBytesPerSample();
  int64_t bytes;
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    ChaseTempoSegment(Now);
    bytes = SegmentTicksToFileBytes64(Now);
  }
  const double s = static_cast<double>(RoundEven(static_cast<double>(bytes) / bps)) - ScreenStartSamples + 1;
  // One sample is added and the column is truncated, where TickToX rounds. At 128 samples per
  // pixel, 200 samples past the start give column 1 here but 2 there.
  return OVULeftMargin + static_cast<int32_t>(std::trunc(s / SamplesPerPixel));
}

int32_t TArrangerCore::FromThruX(int32_t tick) const {
  const int32_t bps = TracksBytesPerSample();
  int64_t bytes;
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    ChaseTempoSegment(tick);
    bytes = SegmentTicksToFileBytes(tick);
  }
  // The integer division drops a part of a sample before the pixel is rounded, while TickToX keeps
  // the fraction.
  const double s = static_cast<double>(bytes / bps) - ScreenStartSamples;
  return OVULeftMargin + static_cast<int32_t>(RoundEven(s / SamplesPerPixel));
}

// An x left of the margin can give a tick below 0 near the song's start; the snap functions clamp
// it themselves.
int32_t TArrangerCore::XToTick(int32_t x) const {
  const int64_t s = RoundEven((x - OVULeftMargin) * SamplesPerPixel + ScreenStartSamples);
  std::lock_guard<std::mutex> lock(TempoLock);
  return static_cast<int32_t>(FileBytesToTicks64(false, s * TracksBytesPerSample()));
}

int32_t TArrangerCore::ClosestSnapPoint(int32_t x, bool thru) {
  const int32_t t = ClosestBeatTime(std::max(0, XToTick(x)));
  // As a range's end the point moves one pixel left, just before the beat it snapped to.
  return TickToX(t) - (thru ? 1 : 0);
}

int32_t TArrangerCore::ClosestSampleSnapPoint(int32_t x, bool thru, bool okayToIncreaseThru) const {
  const bool both = thru && okayToIncreaseThru;
  // For an end that may grow, one tick is added before the conversion and one pixel taken off
  // after it; without okayToIncreaseThru neither is done.
  const int32_t t = std::max(0, XToTick(x)) + (both ? 1 : 0);
  const int32_t bps = TracksBytesPerSample();
  int64_t bytes;
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    ChaseTempoSegment(t);
    bytes = SegmentTicksToFileBytes(t);
  }
  const double s = static_cast<double>(bytes / bps) - ScreenStartSamples;
  return OVULeftMargin + static_cast<int32_t>(RoundEven(s / SamplesPerPixel)) - (both ? 1 : 0);
}

int32_t TArrangerCore::ClosestYSnapPoint(int32_t y, bool thru) const {
  int32_t top = TrackNumToWindowYPos(1);
  for (int t = 1; t <= 48; ++t) {
    const int32_t rowTop = TrackNumToWindowYPos(t);
    // The first match wins, so a y exactly on a boundary belongs to the upper row. Above the first
    // row no row matches and track 1's top stays.
    if (rowTop <= y && (t == 48 || y <= TrackNumToWindowYPos(t + 1))) {
      top = rowTop;
      break;
    }
  }
  return top - (thru ? 1 : 0);
}

int32_t TArrangerCore::ClosestBeatTime(int32_t time) {
  int32_t t = std::max(0, time);
  int32_t measure, beat, into;
  ATickstoTime(t, measure, beat, into);
  t -= into;
  // ATickstoTime leaves the meter of the song's current tick behind, so the meter at t must be
  // chased before ATicksPerBeat is used.
  AChaseMeter(t);
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 480;
  if (ppq - into < into) t += ATicksPerBeat;
  return t;
}

int32_t TArrangerCore::ClosestBarTime(int32_t time) {
  int32_t measure, beat, into;
  ATickstoTime(time, measure, beat, into);
  AChaseMeter(time);
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 480;
  // The next bar is taken only in the bar's last beat with less than an eighth of a quarter note
  // left: at 480 ticks per quarter, 59 ticks before the bar go forward and 60 go back.
  if (beat == AMevars.Numerator && ppq / 120.0 * 15 > MeasureToTick(measure + 1) - time)
    return MeasureToTick(measure + 1);
  return MeasureToTick(measure);
}

bool TArrangerCore::MouseInResizeLocation(int32_t y) const {
  // Looking 8 pixels higher keeps a mouse slightly below the dividing line on the row above it,
  // whose last pixel is the one compared.
  const int32_t t = WindowYPosToTrackNum(y - 8);
  return std::abs(y - (TrackNumToWindowYPos(t + 1) - 1)) <= 4;
}

int32_t MoveNowToNextOrLastBeat(int32_t time, int direction) {
  return BeatNumberToTick(std::max(TickToBeatNumber(time) + direction, 0));
}

int32_t TrackDataEndTick(int32_t track) {
  if (!Song.TrackVars || track < 1 || track > kTrackSlotCount) return 0;
  const EvPntr last = Song.TrackEventTails[track];
  if (Song.TrackVars->EventCount[track] <= 0 || !last) return 0;
  // Slots above 48 take the type of the track 48 below them: slot 50 uses track 2's.
  const uint8_t type = Song.TrackVars->TrackType[track > 48 ? track - 48 : track];
  if (type == 2 || type == 3) {
    // Regions of a track do not overlap, so the last one in the list ends last.
    EvPntr region = nullptr;
    for (EvPntr e = Song.TrackEventHeads[track]; e; e = e->next) {
      // The list's tail may be another kind of event, so the whole list is walked and the last
      // audio event kept.
      if (e->EventType == kAudioEventType) region = e;
      if (e == last) break;
    }
    if (!region) return 0;
    std::lock_guard<std::mutex> lock(TempoLock);
    return static_cast<int32_t>(std::clamp<int64_t>(RegionEndTickByBytes(region), 0, INT32_MAX));
  }
  // A note lasts beyond its time stamp, so its duration is added; other events end where they
  // stand.
  const bool note = (last->EventType & 0xF0) == 0x90;
  return last->TimeStamp + (note ? last->Dur : 0);
}

// Finds the last meter record at or before the tick; a tick before the first record uses the
// first, and an empty list means 4/4.
void TArrangerCore::AChaseMeter(int32_t tick) {
  const MeterRec* m = MeterHead;
  while (m && m->next && tick >= m->next->Time) m = m->next;
  const int32_t ppq = Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 480;
  if (!m) {
    AMevars = MeterVarsRec{4, 4, 1, 0, ppq};
  } else {
    AMevars.Numerator = std::max<uint8_t>(1, m->Numerator);
    AMevars.Denominator = std::max<uint8_t>(1, m->Denominator);
    AMevars.MeasureOffset = m->Measure;
    AMevars.MeterOffset = m->Time;
    // Ticks per beat follow the denominator: at 480 ticks per quarter, 6/8 has beats of 240. The
    // minimum of 1 here and above keeps ATickstoTime from dividing by zero.
    AMevars.TicksperBeat = std::max(1, static_cast<int32_t>(4.0 / AMevars.Denominator * ppq));
  }
  ATicksPerBeat = AMevars.TicksperBeat;
  ANumerator = AMevars.Numerator;
}

void TArrangerCore::ATickstoTime(int32_t tick, int32_t& measure, int32_t& beat, int32_t& ticks) {
  AChaseMeter(tick);
  const int32_t d = tick - AMevars.MeterOffset;
  const int32_t bar = AMevars.Numerator * AMevars.TicksperBeat;
  // In 4/4 at 480 ticks, with offset 0 and first measure 1, tick 2500 is one bar of 1920 and 580
  // more: measure 2, beat 2, 100 ticks.
  measure = d / bar + AMevars.MeasureOffset;
  beat = (d - (measure - AMevars.MeasureOffset) * bar) / AMevars.TicksperBeat + 1;
  ticks = d - (measure - AMevars.MeasureOffset) * bar - (beat - 1) * AMevars.TicksperBeat;
  // Puts the shared meter back to the song's current tick; callers that need the meter at their
  // own tick chase it again.
  AChaseMeter(Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0);
}

std::vector<TRulerBeat> TArrangerCore::RulerBeats() {
  std::vector<TRulerBeat> beats;
  int32_t measure, beat, ticks;
  ATickstoTime(ScreenFrom, measure, beat, ticks);
  AChaseMeter(ScreenFrom);
  BeatXLocArray.clear();
  TotalBeats = 0;
  int32_t tick = ScreenFrom - ticks;
  int32_t lastX = OVULeftMargin;
  // A beat exactly on the left edge is drawn; otherwise the beat began off screen and the loop
  // starts with the next one.
  if (ticks == 0) {
    ++TotalBeats;
    beats.push_back({tick, lastX, measure, beat, true});
    BeatXLocArray.push_back(lastX);
  }
  for (;;) {
    ++TotalBeats;
    if (++beat > ANumerator) {
      beat = 1;
      ++measure;
    }
    tick += ATicksPerBeat;
    // Chased after the step, so a meter change at this beat sets the length of the next one.
    AChaseMeter(tick);
    if (tick > ScreenThru + ATicksPerBeat) {
      // The last x is repeated as a closing entry, so BeatXLocArray has TotalBeats entries, one
      // more than the returned list.
      BeatXLocArray.push_back(lastX);
      break;
    }
    lastX = TickToX(tick);
    beats.push_back({tick, lastX, measure, beat, true});
    BeatXLocArray.push_back(lastX);
  }
  return beats;
}

bool TArrangerCore::ScrollToHPos(int32_t pos) {
  pos = std::max(0, pos);
  if (pos == HPos) return false;
  HPos = pos;
  {
    std::lock_guard<std::mutex> lock(TempoLock);
    // Converts scroll units to time: at 8 units and 4000 ms per screen, position 10 starts the
    // view at 5000 ms.
    ScreenFrom = MsToTicks(static_cast<int32_t>(RoundEven(HPos * MSPerScreen / HScrollPerScreen)), false);
  }
  CalcThruValues();
  return true;
}

bool TArrangerCore::ZoomStep(bool zoomIn, int32_t fromValue, int32_t thruValue) {
  if (zoomIn ? ZoomOutLevel <= -14 : ZoomOutLevel >= 32) return false;
  ZoomOutLevel = static_cast<int8_t>(ZoomOutLevel + (zoomIn ? -1 : 1));
  // Read before CalcSamplesPerScreen overwrites it; the ratio scales the visible tick width.
  const double oldSamples = SamplesPerScreen;
  CalcSamplesPerScreen();
  const double w = ScreenThru - ScreenFrom + 1.0;
  const double r = SamplesPerScreen / oldSamples;
  int64_t from;
  // The zoom centres on the range if it is not empty and wholly visible, else on Now if visible,
  // else on the middle of the screen.
  if (fromValue != thruValue && fromValue >= ScreenFrom && thruValue <= ScreenThru) {
    const int64_t c = fromValue + (static_cast<int64_t>(thruValue) - fromValue + 2) / 2;
    from = c - RoundEven(w * r / 2);
  } else if (Now >= ScreenFrom && Now <= ScreenThru) {
    from = Now - RoundEven(w * r / 2);
  } else if (zoomIn) {
    from = ScreenFrom + RoundEven(w / 2) - RoundEven(w * r / 2);
  } else {
    from = ScreenFrom - RoundEven((w * r - w) / 2);
  }
  ScreenFrom = static_cast<int32_t>(std::clamp<int64_t>(from, 0, INT32_MAX));
  // The order matters: HPosOfTime needs the new MSPerScreen and HScrollPerScreen, and the test
  // below needs the ScreenThru from CalcThruValues.
  CalcWindowSizes();
  HPos = HPosOfTime(ScreenFrom + 1);
  CalcThruValues();
  // When the range's end reaches the new right edge, the view starts at fromValue instead, so all
  // derived values are worked out a second time.
  if (static_cast<int64_t>(thruValue) + 1 >= ScreenThru) ScreenFrom = fromValue;
  CalcWindowSizes();
  HPos = HPosOfTime(ScreenFrom + 1);
  CalcThruValues();
  return true;
}

// Adds rows upward until the next would overfill the page. It moves up at least one track, even
// when that row is taller than the window.
int32_t TArrangerCore::TopTrackOfPriorScreen() const {
  if (TopTrack <= 1) return 1;
  const int32_t h = ClientHeight - TopMargin - OvuScrollHeight;
  int32_t sum = 0, top = TopTrack - 1;
  for (int t = TopTrack - 1; t >= 1; --t) {
    sum += TrackRowHeight[t];
    if (sum > h) break;
    top = t;
  }
  return std::min(top, TopTrack - 1);
}

int32_t TArrangerCore::TopTrackOfNextScreen() const {
  if (TopTrack >= 48) return 48;
  const int32_t h = ClientHeight - TopMargin - OvuScrollHeight;
  int32_t sum = 0;
  for (int t = TopTrack; t <= 48; ++t) {
    sum += TrackRowHeight[t];
    // The first row that does not fit whole becomes the next top; a row taller than the window
    // still moves on by one.
    if (sum > h) return t == TopTrack ? TopTrack + 1 : t;
  }
  return 48;
}

bool TArrangerCore::SetTopTrack(int32_t candidate) {
  candidate = std::clamp(candidate, 1, 48);
  if (candidate == TopTrack) return false;
  const int32_t vpos = TrackNumToYPos(candidate) - TopMargin;
  TopTrack = candidate;
  // CurY is the scrolled height as a negative number, which the window functions take back with
  // abs().
  CurY = -vpos;
  BottomTrack = std::min(YPosToTrackNum(ClientHeight + vpos + OvuScrollHeight), TopTrack + 17);
  return true;
}

// Returns 0 when following is off and Now is untouched, 1 when only Now moved, and 2 when the
// screen moved as well.
int TArrangerCore::FollowPlayTick(int32_t playTick, bool playing) {
  if (!FollowPlayback) return 0;
  if (playTick >= ScreenFrom && playTick <= ScreenThru) {
    Now = playTick;
    return 1;
  }
  Now = playTick;
  // Playback running into the next page continues right after the old edge, even if the view was
  // not on a page boundary; other jumps go to the page grid of ScreenOfTime.
  if (playing && Now > ScreenThru && Now < NextScreenThru) {
    ScreenFrom = ScreenThru + 1;
    HPos += HScrollPerScreen;
  } else {
    const int32_t screen = ScreenOfTime(Now);
    ScreenFrom = TimeOfScreen(screen);
    HPos = (screen - 1) * HScrollPerScreen;
  }
  CalcThruValues();
  return 2;
}

}  // namespace vx
