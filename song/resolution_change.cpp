/*
 * Multiplies the song's tick values by newPPQ / oldPPQ, so the music keeps its musical position at
 * another resolution. ChangeResolution tests the song end first, then scales events, song-wide
 * ticks and maps, and stores the new PPQ before the tempo map's millisecond times are derived from
 * it. Event and map times are rounded half to even and capped at kMaxTick.
 */
#include "song/resolution_change.h"

#include <algorithm>

#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "song/marker_list.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "song/song_clipboard.h"
#include "song/tempo_map.h"

namespace vx {

namespace {

// Capping before the rounding keeps a huge product out of the conversion to 32 bits.
int32_t ScaledTime(double t) { return static_cast<int32_t>(RoundHalfEven(std::min(t, double(kMaxTick)))); }

}  // namespace

void ScaleTick(int32_t& tick, double factor) {
  const int64_t v = RoundHalfEven(tick * factor);
  tick = static_cast<int32_t>(std::min<int64_t>(v, kMaxTick));
}

void RescaleEventChain(EvPntr first, EvPntr last, double factor) {
  if (!first) return;
  for (EvPntr e = first;; e = e->next) {
    e->TimeStamp = ScaledTime(e->TimeStamp * factor);
    if ((e->EventType & 0xF0) == 0x90) {
      double d = std::min(e->Dur * factor, 65535.0);
      // From 480 to 120 PPQ a length of 2 becomes 0.5, which rounds to 0, so it is raised to 1. A
      // length that was 0 stays 0.
      if (RoundHalfEven(d) == 0 && e->Dur != 0) d = 1;
      e->Dur = static_cast<uint16_t>(RoundHalfEven(d));
    }
    if (e == last || !e->next) break;
  }
}

void ScaleTempoTimes(int32_t oldPPQ, int32_t newPPQ) {
  if (!TempoHead || oldPPQ == 0) return;
  for (TempoRec* r = TempoHead;; r = r->next) {
    // The product is formed in double because Time x newPPQ can exceed 32 bits.
    r->Time = ScaledTime(static_cast<double>(r->Time) * newPPQ / oldPPQ);
    if (r == TempoTail || !r->next) break;
  }
  TempoMapChanged();
}

void ScaleMeterTimes(int32_t oldPPQ, int32_t newPPQ) {
  if (!MeterHead || oldPPQ == 0) return;
  for (MeterRec* r = MeterHead;; r = r->next) {
    r->Time = ScaledTime(static_cast<double>(r->Time) * newPPQ / oldPPQ);
    if (r == MeterTail || !r->next) break;
  }
}

void ScaleMarkerTimes(int32_t oldPPQ, int32_t newPPQ) {
  ScaleMarkerListTimes(oldPPQ, newPPQ);
}

void RecalcTempoMapMsRounded() {
  if (!TempoHead) return;
  TempoRec* saved = TempoCursor;
  TempoCursor = TempoHead;
  if (TempoHead == TempoTail) return;
  const int32_t ppq = Song.TempoVars->PPQ;
  // Ticks per second are rounded to a whole number before use. At 120 BPM and 120 PPQ this is 240,
  // so a change 480 ticks after the head starts 2000 ms after it.
  uint16_t tps = static_cast<uint16_t>(RoundHalfEven(TempoHead->Tempo / 60.0 * ppq));
  for (TempoRec* p = TempoHead; p != TempoTail && p->next; p = p->next) {
    TempoRec* r = p->next;
    // A tempo so slow that it rounds to no ticks per second keeps its time.
    r->Ms = tps ? 1000.0 / tps * (r->Time - p->Time) + p->Ms : p->Ms;
    tps = static_cast<uint16_t>(RoundHalfEven(r->Tempo / 60.0 * ppq));
  }
  TempoCursor = saved;
  TempoMapChanged();
}

bool ChangeResolution(int32_t oldPPQ, int32_t newPPQ, bool clipboardOnly, int32_t firstTrack) {
  if (oldPPQ <= 0 || newPPQ <= 0) return false;
  const double factor = static_cast<double>(newPPQ) / oldPPQ;
  // Tested before anything is written, so a refused change leaves the song as it was.
  if (!clipboardOnly && RoundHalfEven(Song.TimeVars->EndTick * factor) > kMaxTick) {
    ShowOKBox(PS(36));
    return false;
  }
  if (!clipboardOnly) {
    // A firstTrack outside the slot range, 0 included, means all slots; a valid one leaves the
    // slots before it unscaled.
    const int from = firstTrack >= 1 && firstTrack <= kTrackSlotCount ? firstTrack : 1;
    for (int s = from; s <= kTrackSlotCount; ++s)
      if (Song.TrackVars->EventCount[s] > 0 && Song.TrackEventHeads[s])
        RescaleEventChain(Song.TrackEventHeads[s], Song.TrackEventTails[s], factor);
  }
  if (firstTrack == 0) ScaleSongClipboardEvents(factor);
  if (!clipboardOnly) {
    Song.TimeVars->EndTick = static_cast<int32_t>(RoundHalfEven(Song.TimeVars->EndTick * factor));
    ScaleTick(FromValue, factor);
    int32_t current = Song.TimeVars->CurrentTick.load();
    ScaleTick(current, factor);
    Song.TimeVars->CurrentTick.store(current);
    ScaleTick(ThruValue, factor);
    int32_t punchIn = Song.TimeVars->PunchIn, punchOut = Song.TimeVars->PunchOut;
    ScaleTick(punchIn, factor);
    ScaleTick(punchOut, factor);
    Song.TimeVars->PunchIn = punchIn;
    Song.TimeVars->PunchOut = punchOut;
    ScaleTempoTimes(oldPPQ, newPPQ);
    ScaleMeterTimes(oldPPQ, newPPQ);
    ScaleMarkerTimes(oldPPQ, newPPQ);
    Song.TempoVars->PPQ = newPPQ;
    // Needs both the scaled record times and the new PPQ, so it comes after both.
    RecalcTempoMapMsRounded();
    const int den = Song.MeterVars->Denominator ? Song.MeterVars->Denominator : 4;
    // A denominator of 8 at 480 PPQ gives 4 / 8 x 480 = 240 ticks.
    Song.MeterVars->TicksperBeat = static_cast<int32_t>(TruncInt64(4.0 / den * Song.TempoVars->PPQ));
  }
  ScaleSongClipboardRange(factor);
  return true;
}

}  // namespace vx
