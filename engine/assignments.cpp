// The exports that hand the program's records, lists and loop settings to
// the engine. Each stores what it is given; the timer callbacks read it on
// their next tick (copies are swapped in with the engine suspended).
#include <algorithm>
#include <cstring>

#include "engine/engine_state.h"

using namespace vx;
using namespace vx::engine;

extern "C" {

VXSEQ_EXPORT void AssignTrackVars(TTrackVarsRec* Rec) { Tracks = Rec; }
VXSEQ_EXPORT void AssignPortVars(TPortVarsRec* Rec) { Ports = Rec; }
VXSEQ_EXPORT void AssignTimeVars(TTimeVarsRec* Rec) { Time = Rec; }
VXSEQ_EXPORT void AssignTempoVars(TTempoVarsRec* Rec) { Tempo = Rec; }
VXSEQ_EXPORT void AssignSwitches(TSwitchesRec* Rec) { EngineVars.Sw = Rec; }
VXSEQ_EXPORT void AssignSMPTERec(TSMPTERec* Rec) { Smpte = Rec; }
VXSEQ_EXPORT void AssignMeterVars(MeterVarsRec* Rec) { Meter = Rec; }
VXSEQ_EXPORT void AssignMetroRec(TMetroRec* Rec) { Metro = Rec; }
VXSEQ_EXPORT void AssignMetroRec2(TMetroRec2* Rec) { Metro2 = Rec; }

// Reset runs before the pointer is stored, so a newly given ring is in its start state when Notify
// first writes to it. With null, Notify writes nothing and returns false.
VXSEQ_EXPORT void AssignCircBuf(TCircBufRec* Buf) {
  if (Buf) Buf->Reset();
  Ring = Buf;
}

VXSEQ_EXPORT void AssignTrackPointer(EvRec* Cursor, EvRec* First, EvRec* Last, int32_t Track) {
  // Tracks count from 1 and TrackPlay has one entry more than there are tracks, so entry 0 stays
  // unused; a number out of range is ignored.
  if (Track < 1 || Track > kSongTrackCount) return;
  TSuspend s;
  // All three change within one suspension, so a tick cannot walk from a cursor in one list
  // towards the end of another. A null First marks the track as having no events.
  EngineVars.TrackPlay[Track].Cursor = Cursor;
  EngineVars.TrackPlay[Track].First = First;
  EngineVars.TrackPlay[Track].Last = Last;
}

VXSEQ_EXPORT void AssignTempo(TempoRec* Cursor, TempoRec* Head, TempoRec* Tail) {
  TSuspend s;
  // A null cursor means no further change lies ahead, and LoadTempoFromCursor then takes the tail.
  // The rates derived from the tempo are not recomputed here; that happens at the next chase.
  TempoCursor = Cursor;
  TempoHead = Head;
  TempoTail = Tail;
}

VXSEQ_EXPORT void AssignMeter(MeterRec* Cursor, MeterRec* Head, MeterRec* Tail) {
  TSuspend s;
  MeterCursor = Cursor;
  MeterHead = Head;
  MeterTail = Tail;
}

VXSEQ_EXPORT void AssignGainNodeArray(const GainNodeElement* const* Arrays, const int32_t* Counts, bool Disable,
                                      uint8_t StartController) {
  // The copies are built before the suspension and declared ahead of it, so both the allocation
  // here and the freeing of the swapped-out lists happen while the engine is free to tick.
  std::vector<GainNodeElement> copies[kSongTrackCount + 1];
  for (int t = 1; t <= kSongTrackCount; ++t) {
    // The caller's arrays count from 0, so track 1 reads index 0. A null array or a count of zero
    // or less leaves the copy empty, which clears that track's nodes.
    const int32_t n = Counts ? std::max(0, Counts[t - 1]) : 0;
    if (Arrays && Arrays[t - 1] && n > 0) copies[t].assign(Arrays[t - 1], Arrays[t - 1] + n);
  }
  TSuspend s;
  for (int t = 1; t <= kSongTrackCount; ++t) EngineVars.GainNodes[t].swap(copies[t]);
  EngineVars.GainNodesOff = Disable;
  EngineVars.GainStartController = StartController;
}

VXSEQ_EXPORT void AssignBarChanges(const TEngineBarChange* List, int32_t Count) {
  std::vector<TEngineBarChange> copy;
  if (List && Count > 0) copy.assign(List, List + Count);
  TSuspend s;
  BarChanges.swap(copy);
}

VXSEQ_EXPORT void ReportInputNotes(bool On) { EngineVars.InputNotesReported.store(On); }

VXSEQ_EXPORT void AssignConductorVars(int32_t LoopStart_, int32_t LoopEnd_, int32_t NextLoopEnd, bool Repeat,
                                      bool UseNext) {
  TSuspend s;
  EngineVars.ConductorStart = LoopStart_;
  EngineVars.ConductorEnd = LoopEnd_;
  EngineVars.ConductorNextEnd = NextLoopEnd;
  EngineVars.ConductorRepeat = Repeat;
  EngineVars.ConductorUseNext = UseNext;
}

VXSEQ_EXPORT void SetLoopPoints(bool On, int32_t StartTick_, int32_t EndTick_) {
  TSuspend s;
  EngineVars.LoopOn = On;
  LoopStart = StartTick_;
  LoopEnd = EndTick_;
}


VXSEQ_EXPORT void EnableOrDisableDLLBuffer(bool On, TCaptureRing* Buffer) {
  TSuspend s;
  if (On && Buffer) {
    // Both indices are set equal before the buffer is published and capture is switched on, so no
    // reader or writer meets positions left from an earlier use.
    Buffer->WriteIndex.store(1);
    Buffer->ReadIndex.store(1);
    EngineVars.CaptureSysexPos = 0;
    EngineVars.CaptureBuffer.store(Buffer);
  }
  EngineVars.CaptureOn.store(On);
  // The area may be released after this call: nothing may write into it any more.
  if (!On) EngineVars.CaptureBuffer.store(nullptr);
}

}  // extern "C"
