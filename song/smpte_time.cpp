/*
 * Converts between ticks and SMPTE time through the tempo map. A tick's distance from the start of
 * its tempo segment, the segment's start time and the song offset are added up in 30-frames,
 * scaled to the frame rate and split into hours, minutes, seconds and frames. The way back finds
 * the segment by time instead of by tick. Converting a tick other than the play position borrows
 * the engine's shared tempo segment, so the engine is made inactive and the segment is chased back
 * before it resumes.
 */
#include "song/smpte_time.h"

#include "core/time_rounding.h"
#include "song/shared_globals.h"
#include "song/tempo_map.h"

namespace vx {

bool SavedEngineActive = false;

namespace {

constexpr uint8_t kDropFrameCode = 2;

TTempoChaseHint g_framesHint;

// The tempo segment a tick is measured in.
struct TSegment {
  int32_t Tick;
  long double MsInFrames;  // segment start in 30-frames
  long double TicksPerSecond;
};

void SplitFrames(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames, long double count,
                 bool exact) {
  const long double rounded = RoundHalfEven(count);
  // Rounding the whole count first lets a carry reach the seconds: 29.6 at 30 frames per second
  // becomes 30, which is 1 second and 0 frames.
  if (!exact) count = rounded;
  const int64_t fps = FramesPerSecondOfCode(SMPTERec->Format);
  const int64_t perHour = fps * 3600;
  const int64_t perMinute = fps * 60;
  const int64_t h = TruncInt64(count / perHour);
  const int64_t m = TruncInt64((count - h * perHour) / perMinute);
  const int64_t s = TruncInt64((count - h * perHour - m * perMinute) / fps);
  const int64_t r = RoundHalfEven(rounded) % fps;
  // A negative count can leave a negative remainder, which does not fit the byte. It is reported
  // if a hook is installed, and the fields are filled in either case.
  if (r > 255 || r < 0) {
    if (InvalidSMPTEFramesHook) InvalidSMPTEFramesHook(kInvalidSMPTEFramesText, static_cast<double>(count));
  }
  hours = static_cast<uint8_t>(h);
  minutes = static_cast<uint8_t>(m);
  seconds = static_cast<uint8_t>(s);
  frames = static_cast<uint8_t>(r);
}

// Frame count (in the format's frames) of a tick in a segment; the offset is
// read as 30-frame non-drop time whatever the format.
long double FrameCount(int32_t tick, const TSegment& seg, bool exact) {
  const TSMPTERec& sr = *SMPTERec;
  const long double offset30 =
      SMPTEToFrames(30, 3, sr.OffsetHours, sr.OffsetMinutes, sr.OffsetSeconds, sr.OffsetFrames);
  // Ticks over ticks per second are seconds, and 30 times that are 30-frames: 120 ticks at 240 per
  // second give 15. At a FrameRate of 25 these become 12.5, rounded to 12 unless exact. A segment
  // without speed counts as its start time.
  long double x = seg.TicksPerSecond > 0
                      ? (static_cast<long double>(tick) - seg.Tick) * (30.0L / seg.TicksPerSecond)
                      : 0.0L;
  if (!exact) x = RoundHalfEven(x);
  long double count = sr.FrameRate / 30.0L * (x + seg.MsInFrames + offset30);
  if (!exact) count = RoundHalfEven(count);
  return count;
}

void SplitWithDropFrame(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames, long double count,
                        bool exact) {
  const auto split = exact ? &FramesToSMPTEExact : &FramesToSMPTE;
  split(hours, minutes, seconds, frames, static_cast<double>(count));
  if (SMPTERec->Format != kDropFrameCode) return;
  // Puts back the frame numbers that drop-frame time skips, using the minute and hour of the first
  // split. Frame 1800 first splits to minute 1, frame 0; adding 2 gives 1802, which reads as
  // minute 1, frame 2.
  const long double count2 = count + 2 * minutes - 2 * (minutes / 10) + 108 * hours;
  const uint8_t before = minutes;
  split(hours, minutes, seconds, frames, static_cast<double>(count2));
  // The added numbers can carry the time into the next minute, whose own two skipped numbers are
  // not yet counted. Frame 3598 splits to 1:59 frame 28, becomes 3600 and so 2:00 frame 0, and is
  // moved on to frame 2. Tenth minutes skip nothing.
  if (minutes != before && minutes % 10 != 0) frames = static_cast<uint8_t>(frames + 2);
}

TSegment EngineSegment() {
  const TTempoVarsRec& tv = *Song.TempoVars;
  return {tv.SegmentTick, static_cast<long double>(TempoMsInFrames()), tv.TicksPerSecond};
}

void TickToSMPTEImpl(int32_t tick, bool atPlayPosition, bool exact, uint8_t& hours, uint8_t& minutes,
                     uint8_t& seconds, uint8_t& frames) {
  // At the play position the engine's segment is used as it stands. Another tick needs a chase,
  // and the engine must not run on the segment this leaves behind.
  if (!atPlayPosition) {
    SuspendEngine();
    ChaseTempoToTick(tick);
  }
  const long double count = FrameCount(tick, EngineSegment(), exact);
  if (!atPlayPosition) {
    // Has to come before ResumeEngine, so that the engine finds the segment of its own position
    // again.
    ChaseTempoToTick(Song.TimeVars->CurrentTick);
    ResumeEngine();
  }
  SplitWithDropFrame(hours, minutes, seconds, frames, count, exact);
}

}  // namespace

uint8_t FramesPerSecondOfCode(uint8_t code) {
  switch (code) {
    case 0: return 24;
    case 1: return 25;
    default: return 30;
  }
}

double SMPTEToFrames(uint8_t fps, uint8_t code, uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames) {
  int64_t total = static_cast<int64_t>(hours) * 3600 * fps + static_cast<int64_t>(minutes) * 60 * fps +
                  static_cast<int64_t>(seconds) * fps + frames;
  if (code == kDropFrameCode) {
    // A frame number that drop-frame time skips counts as frame 2 of its second.
    if (minutes % 10 != 0 && seconds == 0 && frames < 2) total += 2 - frames;
    // An hour skips 108 numbers: two in each of its 60 minutes, less two in each of the 6 minutes
    // divisible by ten. Minute 1, frame 2 gives 1802 - 2 = 1800, the reverse of
    // SplitWithDropFrame.
    total -= 2 * minutes - 2 * (minutes / 10) + 108 * hours;
  }
  return static_cast<double>(total);
}

void FramesToSMPTE(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames, double count) {
  SplitFrames(hours, minutes, seconds, frames, count, false);
}

void FramesToSMPTEExact(uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames, double count) {
  SplitFrames(hours, minutes, seconds, frames, count, true);
}

// One millisecond is 0.03 of a 30-frame, so 2000 ms are 60 frames.
double TempoMsInFrames() { return static_cast<double>(static_cast<long double>(Song.TempoVars->SegmentMs) * 0.03L); }

void ChaseTempoToFrames(double count30) {
  TempoRec* r = FindTempoAtMs(static_cast<long double>(count30) * 1000.0L / 30.0L, g_framesHint);
  if (!r) return;
  TempoCursor = r;
  // Speed, start tick and start time must come from the same record, because the conversions
  // combine them. When no record is found, all three and the cursor stay as they were.
  Song.TempoVars->TicksPerSecond = static_cast<double>(static_cast<long double>(r->Tempo) / 60.0L * Song.TempoVars->PPQ);
  Song.TempoVars->SegmentTick = r->Time;
  Song.TempoVars->SegmentMs = r->Ms;
}

// There is one saved flag, so these pairs must not nest: a second suspension would save false and
// the engine would stay inactive after both resumes.
void SuspendEngine() { SavedEngineActive = Song.Switches->EngineActive.exchange(false); }

void ResumeEngine() { Song.Switches->EngineActive = SavedEngineActive; }

void TickToSMPTE(int32_t tick, uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames) {
  TickToSMPTEImpl(tick, false, false, hours, minutes, seconds, frames);
}

void TickToSMPTE(std::atomic<int32_t>& tick, uint8_t& hours, uint8_t& minutes, uint8_t& seconds,
                 uint8_t& frames) {
  // The address decides, not the value: CurrentTick itself takes the path without a chase, while a
  // copy of it is converted like any other tick.
  TickToSMPTEImpl(tick.load(), &tick == &Song.TimeVars->CurrentTick, false, hours, minutes, seconds, frames);
}

void TickToSMPTEExact(int32_t tick, uint8_t& hours, uint8_t& minutes, uint8_t& seconds, uint8_t& frames) {
  TickToSMPTEImpl(tick, false, true, hours, minutes, seconds, frames);
}

void TickToSMPTEExact(std::atomic<int32_t>& tick, uint8_t& hours, uint8_t& minutes, uint8_t& seconds,
                      uint8_t& frames) {
  TickToSMPTEImpl(tick.load(), &tick == &Song.TimeVars->CurrentTick, true, hours, minutes, seconds, frames);
}

void TempoRecToSMPTE(const TempoRec& rec, int32_t tick, uint8_t& hours, uint8_t& minutes, uint8_t& seconds,
                     uint8_t& frames) {
  // The segment is built from the given record, so the shared one is not moved and the engine need
  // not be suspended.
  const TSegment seg{rec.Time, static_cast<long double>(rec.Ms) * 0.03L,
                     static_cast<long double>(rec.Tempo) / 60.0L * Song.TempoVars->PPQ};
  SplitWithDropFrame(hours, minutes, seconds, frames, FrameCount(tick, seg, false), false);
}

int32_t SMPTEToTick(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames) {
  TSMPTERec& sr = *SMPTERec;
  const uint8_t fps = FramesPerSecondOfCode(sr.Format);
  sr.MTCFrameRate = fps;
  long double count = SMPTEToFrames(fps, sr.Format, hours, minutes, seconds, frames) -
                      static_cast<long double>(sr.OffsetInFrames);
  // A time before the song offset counts as the offset itself.
  if (count < 0) count = 0;
  const long double f30 = 30.0L / fps * count;
  ChaseTempoToFrames(static_cast<double>(f30));
  const TTempoVarsRec& tv = *Song.TempoVars;
  // The time since the segment start, in seconds, times its speed: 60 frames into a segment of 240
  // ticks per second give 480 ticks, added to the segment's start tick.
  return PinToInt32(RoundHalfEven((f30 - TempoMsInFrames()) / 30.0L * tv.TicksPerSecond) + tv.SegmentTick);
}

}  // namespace vx
