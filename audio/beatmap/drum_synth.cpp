/*
 * Plays slices of one shared 16-bit source as drum hits and mixes them into a caller's buffer. A
 * note definition fixes a slice and its loudness, a note-on copies both into a free or stolen
 * voice, and the three sample getters run one mixing loop with a different writer each. The source
 * has to be assigned before the notes, because slice bounds are checked against its length. Voices
 * keep their wait and position between calls, so consecutive buffers join up.
 */
#include "audio/beatmap/drum_synth.h"

#include <cmath>
#include <cstring>

#include "audio/dsp/sample_conversion.h"

namespace vx {

void TDrumSynth::InitToDefaults() {
  for (auto& n : NoteDef) n = TNoteDef{};
  for (auto& o : Osc) o = TOsc{};
  TempoRatio = 1.0;
}

void TDrumSynth::AssignSrcWavePtrs(const int16_t* NewPSrcAudio, int32_t NewSrcAudioNumSamps, bool NewSrcIsStereo,
                                   bool NewDestIsStereo) {
  PSrcAudio = NewPSrcAudio;
  SrcAudioNumSamps = NewSrcAudioNumSamps;
  SrcIsStereo = NewSrcIsStereo;
  nSrcChannels = SrcIsStereo ? 2 : 1;
  SrcSampFrameSizeBytes = 2 * nSrcChannels;
  DestIsStereo = NewDestIsStereo;
  nDestChannels = DestIsStereo ? 2 : 1;
  DestSampFrameSizeBytes = 2 * nDestChannels;
}

bool TDrumSynth::AssignNoteDef(int32_t MIDINoteNum, int32_t NewSrcNoteOnSamp, int32_t NewSrcNoteOffSamp,
                               int32_t NewSrcNoteOnTick, int32_t NewSrcNoteDurTicks, int32_t NewVol) {
  // A rejected definition leaves the note as it was. A negative on-sample passes the checks below.
  if (MIDINoteNum < 0 || MIDINoteNum > 127 || !ObjsExist) return false;
  if (NewSrcNoteOnSamp >= SrcAudioNumSamps || NewSrcNoteOffSamp >= SrcAudioNumSamps) return false;
  TNoteDef& n = NoteDef[size_t(MIDINoteNum)];
  n.SrcNoteOnSamp = NewSrcNoteOnSamp;
  n.SrcNoteOffSamp = NewSrcNoteOffSamp;
  n.SrcNoteOnTick = NewSrcNoteOnTick;
  n.SrcNoteDurTicks = NewSrcNoteDurTicks;
  n.Vol = NewVol;
  // Squared volume curve around 90: 90 gives 1.0, 45 gives 0.25.
  n.VolMul = (NewVol / 90.0) * (NewVol / 90.0);
  return true;
}

void TDrumSynth::MIDINoteOn(int32_t NoteNum, int32_t Velocity, int32_t SampsInTheFuture) {
  if (NoteNum < 0 || NoteNum > 127 || !ObjsExist) return;
  const TNoteDef& n = NoteDef[size_t(NoteNum)];
  if (n.SrcNoteOnSamp < 0) return;
  int v = -1;
  for (int i = 0; i < kNumVoices && v < 0; ++i)
    if (!Osc[size_t(i)].IsAssigned) v = i;
  if (v < 0) {  // the voice that has played most
    // Starting from 0 passes over voices that still wait, since they have played 0 samples.
    int32_t most = 0;
    for (int i = 0; i < kNumVoices; ++i) {
      const int32_t played = Osc[size_t(i)].NoteSampIdx - Osc[size_t(i)].SrcNoteOnSamp;
      if (played > most) most = played, v = i;
    }
  }
  if (v < 0) {  // every voice still waits: the one due soonest
    // Waits are negative, so the largest is the nearest to sounding: -100 wins over -5000.
    double best = -1e300;
    for (int i = 0; i < kNumVoices; ++i) {
      const double w = std::nearbyint(Osc[size_t(i)].NoteOnWaitAtSrcTempo);
      if (w < -1e9) continue;
      if (w > best) best = w, v = i;
    }
    if (v < 0) v = 0;
  }
  TOsc& o = Osc[size_t(v)];
  o.IsAssigned = true;
  o.SrcNoteOnSamp = n.SrcNoteOnSamp;
  o.NoteSampIdx = n.SrcNoteOnSamp;
  o.NoteOffSampIdxThresh = n.SrcNoteOffSamp;
  // A time in the past counts as now, so the voice sounds from the first frame mixed next.
  o.NoteOnWaitAtSrcTempo = -double(SampsInTheFuture > 0 ? SampsInTheFuture : 0);
  o.Vel = Velocity;
  // Velocity is squared too: 64 gives about 0.25 before the note's own volume is applied.
  o.AmpMul = (Velocity / 127.0) * (Velocity / 127.0) * n.VolMul;
}

// Voices are cut at once, without a release, and waiting notes are dropped with them.
void TDrumSynth::AllNotesOff() {
  for (auto& o : Osc) o.IsAssigned = false;
}

template <typename Sink>
void TDrumSynth::MixVoices(int32_t frames, double MasterVolMul, Sink sink) {
  if (!ObjsExist || !PSrcAudio) return;
  for (auto& o : Osc) {
    if (!o.IsAssigned) continue;
    const double a = MasterVolMul * o.AmpMul;
    for (int32_t f = 0; f < frames; ++f) {
      // The wait shrinks by the tempo ratio per output frame: 100 samples at ratio 2.0 last 50
      // frames.
      if (o.NoteOnWaitAtSrcTempo < 0) {
        o.NoteOnWaitAtSrcTempo += TempoRatio;
        continue;
      }
      // The off-sample is exclusive. The source length is tested again because the source may have
      // been replaced since the note-on.
      if (o.NoteSampIdx >= o.NoteOffSampIdxThresh || o.NoteSampIdx >= SrcAudioNumSamps || o.NoteSampIdx < 0) {
        o.IsAssigned = false;
        break;
      }
      const int64_t at = int64_t(o.NoteSampIdx) * nSrcChannels;
      const double s = a * PSrcAudio[at];
      const double r = SrcIsStereo ? a * PSrcAudio[at + 1] : s;
      if (DestIsStereo) {
        sink(f, LeftPanMulNow * s, RightPanMulNow * r);
      } else {
        // A stereo source folds to mono as the plain average, without pan; a mono source takes the
        // left pan.
        sink(f, SrcIsStereo ? (s + r) * 0.5 : LeftPanMulNow * s, 0.0);
      }
      ++o.NoteSampIdx;
    }
  }
}

bool TDrumSynth::GetSynthSamples(int16_t* OutBuf, int32_t RequestedBytes, bool ClearBuffer, double MasterVolMul,
                                 double LeftPanMul, double RightPanMul) {
  const int32_t frames = RequestedBytes / DestSampFrameSizeBytes;
  if (!OutBuf || frames < 1) return false;
  if (ClearBuffer) std::memset(OutBuf, 0, size_t(frames) * size_t(nDestChannels) * 2);
  LeftPanMulNow = LeftPanMul;
  RightPanMulNow = RightPanMul;
  const int ch = nDestChannels;
  MixVoices(frames, MasterVolMul, [&](int32_t f, double l, double r) {
    // The buffer is the accumulator, so conversion to 16 bits happens once per voice, not once for
    // the sum.
    OutBuf[f * ch] = SampleToShort(false, OutBuf[f * ch] + l);
    if (ch == 2) OutBuf[f * ch + 1] = SampleToShort(false, OutBuf[f * ch + 1] + r);
  });
  return false;
}

bool TDrumSynth::GetSynthSamplesFloat(float* OutBuf, int32_t RequestedBytes, bool ClearBuffer, double MasterVolMul,
                                      double LeftPanMul, double RightPanMul) {
  // The byte count is in floats here: a stereo frame takes 8 bytes, so 4096 bytes are 512 frames.
  const int32_t frames = RequestedBytes / (2 * DestSampFrameSizeBytes);
  if (!OutBuf || frames < 1) return false;
  if (ClearBuffer) std::memset(OutBuf, 0, size_t(frames) * size_t(nDestChannels) * 4);
  LeftPanMulNow = LeftPanMul;
  RightPanMulNow = RightPanMul;
  const int ch = nDestChannels;
  MixVoices(frames, MasterVolMul, [&](int32_t f, double l, double r) {
    OutBuf[f * ch] += float(l * ShortToFloatMul);
    if (ch == 2) OutBuf[f * ch + 1] += float(r * ShortToFloatMul);
  });
  return false;
}

bool TDrumSynth::GetSynthSamplesSplitFloat(float* OutBufLt, float* OutBufRt, int32_t RequestedBytes,
                                           bool ClearBuffer, double MasterVolMul, double LeftPanMul,
                                           double RightPanMul) {
  // The byte count covers one channel: 2048 bytes are 512 frames.
  const int32_t frames = RequestedBytes / 4;
  if (!OutBufLt || frames < 1) return false;
  if (ClearBuffer) {
    std::memset(OutBufLt, 0, size_t(frames) * 4);
    if (OutBufRt) std::memset(OutBufRt, 0, size_t(frames) * 4);
  }
  LeftPanMulNow = LeftPanMul;
  RightPanMulNow = RightPanMul;
  // Without a right buffer the right side is dropped, not folded into the left.
  const bool stereo = DestIsStereo && OutBufRt;
  MixVoices(frames, MasterVolMul, [&](int32_t f, double l, double r) {
    OutBufLt[f] += float(l * ShortToFloatMul);
    if (stereo) OutBufRt[f] += float(r * ShortToFloatMul);
  });
  return false;
}

}  // namespace vx
