// Wave-instruction records and their render into a composite source.
#include "audio/beatmap/wave_instructions.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "audio/beatmap/beatmap_stretch.h"
#include "audio/dsp/sample_conversion.h"

namespace vx {

namespace {

// Fields sit at odd offsets such as 257, so they are copied out bytewise instead of read through a
// cast pointer. There is no bounds check: the buffer must hold the full record.
template <typename T>
T Get(const std::vector<uint8_t>& b, size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof(T));
  return v;
}
template <typename T>
void Put(std::vector<uint8_t>& b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof(T));
}
size_t RiffAt(int32_t i) { return size_t(kRiffInstructionsOffset) + size_t(i) * kRiffInstructionBytes; }

// A length byte followed by the characters, without a terminator; the length alone marks the end.
std::string GetShortString(const std::vector<uint8_t>& b, size_t at) {
  const size_t n = b[at];
  return std::string(reinterpret_cast<const char*>(b.data() + at + 1), n);
}
// Longer text is cut at 255 characters, the most the length byte can express. Bytes behind a
// shorter new text keep their old content.
void PutShortString(std::vector<uint8_t>& b, size_t at, const std::string& s) {
  const size_t n = std::min<size_t>(s.size(), 255);
  b[at] = uint8_t(n);
  std::memcpy(b.data() + at + 1, s.data(), n);
}

bool FileExists(const std::string& name) {
  struct stat st {};
  return stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// This is 38,400,000 ticks at 1200 a beat, small enough that a start plus a length stays within 32
// bits.
constexpr int32_t kMaxTick1200 = 2000 * 4800 * 4;  // 2,000 measures of up to 16 beats

}  // namespace

std::string TWAVInstructions::DestinationWAVFileName() const { return GetShortString(Bytes, 0); }
int32_t TWAVInstructions::RiffHead() const { return Get<int32_t>(Bytes, 256); }
void TWAVInstructions::SetRiffHead(int32_t v) { Put(Bytes, 256, v); }
int32_t TWAVInstructions::DestinationWAVFileTempo() const { return Get<int32_t>(Bytes, 265); }
void TWAVInstructions::SetDestinationWAVFileTempo(int32_t v) { Put(Bytes, 265, v); }

// An index outside the table gives a default record. The offsets are the record's layout and must
// agree with SetRiff and SetRiffTempos.
TRiffInstruction TWAVInstructions::Riff(int32_t i) const {
  TRiffInstruction r;
  if (i < 0 || i >= kMaxRiffInstructions) return r;
  const size_t a = RiffAt(i);
  r.FileName = GetShortString(Bytes, a);
  r.SrcTempo = Get<double>(Bytes, a + 257);
  r.BeatsPerMeasure = Bytes[a + 273];
  r.StartTick = Get<int32_t>(Bytes, a + 274);
  r.TickOffset = Get<int32_t>(Bytes, a + 278);
  r.EndTick = Get<int32_t>(Bytes, a + 282);
  r.DestTick = Get<int32_t>(Bytes, a + 294);
  r.EndKind = Get<int32_t>(Bytes, a + 307);
  r.GainDb = Get<int16_t>(Bytes, a + 317);
  r.Mix = Bytes[a + 321] != 0;
  r.WholeFile = Bytes[a + 326] != 0;
  r.Loop = Bytes[a + 327] != 0;
  r.WholeTempo = Get<double>(Bytes, a + 328);
  r.WholeLengthBeats = Get<double>(Bytes, a + 336);
  r.Transpose = Get<int16_t>(Bytes, a + 344);
  r.TempoFromLength = Bytes[a + 346] != 0;
  r.TransposeApplies = Bytes[a + 347] != 0;
  r.TransposePartialToo = Bytes[a + 349] != 0;
  return r;
}

// Bytes between the named fields are left alone, so reading a riff, changing it and writing it
// back preserves what the struct doesn't carry.
void TWAVInstructions::SetRiff(int32_t i, const TRiffInstruction& r) {
  if (i < 0 || i >= kMaxRiffInstructions) return;
  const size_t a = RiffAt(i);
  PutShortString(Bytes, a, r.FileName);
  Put(Bytes, a + 257, r.SrcTempo);
  Bytes[a + 273] = r.BeatsPerMeasure;
  Put(Bytes, a + 274, r.StartTick);
  Put(Bytes, a + 278, r.TickOffset);
  Put(Bytes, a + 282, r.EndTick);
  Put(Bytes, a + 294, r.DestTick);
  Put(Bytes, a + 307, r.EndKind);
  Put(Bytes, a + 317, r.GainDb);
  Bytes[a + 321] = r.Mix;
  Bytes[a + 326] = r.WholeFile;
  Bytes[a + 327] = r.Loop;
  Put(Bytes, a + 328, r.WholeTempo);
  Put(Bytes, a + 336, r.WholeLengthBeats);
  Put(Bytes, a + 344, r.Transpose);
  Bytes[a + 346] = r.TempoFromLength;
  Bytes[a + 347] = r.TransposeApplies;
  Bytes[a + 349] = r.TransposePartialToo;
}

// Lets the render store derived tempos without writing back its other local changes to the riff.
void TWAVInstructions::SetRiffTempos(int32_t i, double srcTempo, double wholeTempo, double wholeLengthBeats) {
  if (i < 0 || i >= kMaxRiffInstructions) return;
  const size_t a = RiffAt(i);
  Put(Bytes, a + 257, srcTempo);
  Put(Bytes, a + 328, wholeTempo);
  Put(Bytes, a + 336, wholeLengthBeats);
}

// Returns an empty string when the record is acceptable, else the reason. The size test comes
// first because the getters read at fixed offsets without checking.
std::string CheckWaveInstructions(const TWAVInstructions& w) {
  if (w.Bytes.size() != size_t(kWavInstructionsBytes)) return "the record has the wrong size";
  const int32_t n = w.RiffHead();
  if (n < 0 || n > kMaxRiffInstructions) return "riff count " + std::to_string(n) + " is out of range";
  // Zero and negative tempos pass, as PrepareWaveInstructionVarsForRender replaces them with the
  // song's tempo.
  if (w.DestinationWAVFileTempo() > 20000) return "the tempo is out of range";
  for (int32_t i = 0; i < n; ++i) {
    const TRiffInstruction r = w.Riff(i);
    const std::string at = "riff " + std::to_string(i + 1) + ": ";
    // A riff without a name is an unused slot, so its other fields don't matter.
    if (r.FileName.empty()) continue;
    if (r.StartTick < 0 || r.EndTick < 0) return at + "negative ticks";
    // A negative DestTick is accepted; the render moves such a riff to tick 0.
    if (r.DestTick > kMaxTick1200 || r.EndTick > kMaxTick1200 || r.StartTick > kMaxTick1200)
      return at + "ticks beyond 2,000 measures";
    if (std::abs(r.TickOffset) > kMaxTick1200) return at + "tick offset out of range";
    // A source tempo of zero or below is accepted and filled in by the render, but NaN and
    // infinity would spread through the frame counts.
    if (!std::isfinite(r.SrcTempo) || r.SrcTempo > 20000) return at + "tempo out of range";
    if (!std::isfinite(r.WholeTempo) || r.WholeTempo > 20000 || r.WholeTempo < 0) return at + "tempo out of range";
    if (!std::isfinite(r.WholeLengthBeats) || r.WholeLengthBeats < 0 || r.WholeLengthBeats > 2000 * 16)
      return at + "length out of range";
    if (std::abs(int32_t(r.Transpose)) > 48) return at + "transposition out of range";
  }
  return {};
}

// Bytes after the record are ignored. On failure w has already been overwritten, with zeros or
// with the refused record, so the caller must not go on using it.
bool ReadWaveInstructionsFile(const std::string& fileName, TWAVInstructions& w, std::string& error) {
  std::ifstream f(fileName, std::ios::binary);
  w.Bytes.assign(size_t(kWavInstructionsBytes), 0);
  if (!f || !f.read(reinterpret_cast<char*>(w.Bytes.data()), kWavInstructionsBytes)) {
    error = "Error reading " + fileName;
    return false;
  }
  const std::string why = CheckWaveInstructions(w);
  if (!why.empty()) {
    error = "Error reading " + fileName + ": " + why;
    return false;
  }
  return true;
}

// Writes a sibling file and renames it over the target, so a failed write leaves the old file
// intact.
bool WriteWaveInstructionsFile(const std::string& fileName, const TWAVInstructions& w) {
  const std::string tmp = fileName + ".part";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(w.Bytes.data()), std::streamsize(w.Bytes.size()));
    // Buffered data may fail only when it reaches the file, so the flush has to precede the state
    // check.
    f.flush();
    if (!f) {
      f.close();
      std::remove(tmp.c_str());
      return false;
    }
  }
  // The inner scope has closed the stream by now, so the complete content is in place under the
  // temporary name before it replaces the target.
  if (std::rename(tmp.c_str(), fileName.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// ---- render ----

void TBeatMapStretch::InitWaveInstructionVars() {
  // With this at 0, RenderWaveInstructions returns at once, until a new preparation succeeds.
  WI.InProcess = 0;
  FreeTheWaveData();
  WI.fErr = 0;
  WI.fBadFileName.clear();
  WI.RiffIdx = 0;
  WI.LastTickOffset = 0;
}

// Sizes the composite from the riff list, allocates it as silence and makes it this object's
// source. The result is a set of error bits: 8 for a refused record, 16 for lack of memory.
// InProcess stays 0 on both.
uint32_t TBeatMapStretch::PrepareWaveInstructionVarsForRender(const TWAVInstructions& WavInstruct) {
  InitWaveInstructionVars();
  if (CheckWaveInstructions(WavInstruct).size()) {
    WI.fErr |= 8;
    return WI.fErr;
  }
  // The render works on a copy, since it writes derived tempos back and may spread over several
  // calls.
  WI.Copy = WavInstruct;
  WI.HaveCopy = true;
  TWAVInstructions& w = WI.Copy;
  InWAVFileName = "Composite";
  InWAVFileSuccessfullyParsed = true;
  WI.nChannels = w.DestinationIsStereo() ? 2 : 1;
  WI.SampRate = 44100;
  WI.SampSizeBytes = 2;
  WI.SampFrameSizeBytes = 2 * WI.nChannels;
  WI.StretchType = w.StretchingMethodOverride() ? w.StretchingMethodOverride() : w.VivopartsType();
  // A tempo of at least 1 is needed before the divisions below.
  if (w.DestinationWAVFileTempo() < 1)
    w.SetDestinationWAVFileTempo(std::max(1, int32_t(std::nearbyint(SlowestSongTempo))));
  WI.DestTempo = w.DestinationWAVFileTempo();
  // At tempo 120 this is 2646000 / 144000 = 18.375 frames per tick, which makes 10 ms 24 ticks and
  // an eighth note 11025 frames.
  WI.DestSampsPerTick = 44100.0 * 60 / (WI.DestTempo * 1200);
  WI.Dest10MsOfTicks = int32_t(std::nearbyint(441 / WI.DestSampsPerTick));
  WI.DestNumSampsInAnEighthNote = int32_t(std::nearbyint(WI.DestSampsPerTick * 600));
  const auto secTicks = [&](double s) { return int32_t(std::nearbyint(s * 44100 / WI.DestSampsPerTick)); };
  // Negative offsets start the fade-in ahead of the riff's own tick. At tempo 120, 20 ms are 48
  // ticks and 40 ms are 96.
  if (WI.StretchType == 1 || WI.StretchType == 3) WI.DefaultFadeInTickOffset = -secTicks(0.02);
  else if (WI.StretchType == 2) WI.DefaultFadeInTickOffset = -secTicks(0.04);
  else WI.DefaultFadeInTickOffset = -WI.Dest10MsOfTicks;
  WI.DefaultFadeOutTickOffset = -WI.Dest10MsOfTicks;
  WI.NumInstructs = w.RiffHead();
  int64_t furthest = 0;
  for (int32_t i = 0; i < WI.NumInstructs; ++i) {
    const TRiffInstruction r = w.Riff(i);
    if (r.FileName.empty()) continue;
    // EndTick is a position in the source for a partial riff but a length for a whole file. With
    // start 4800, end 9600 and destination 19200, the partial riff ends at 24000 and the whole
    // file at 28800.
    if (!r.WholeFile) {
      if (r.StartTick >= 0 && r.StartTick < r.EndTick && r.DestTick >= 0)
        furthest = std::max<int64_t>(furthest, int64_t(r.DestTick) + (r.EndTick - r.StartTick));
    } else if (r.StartTick >= 0 && r.DestTick >= 0) {
      furthest = std::max<int64_t>(furthest, int64_t(r.DestTick) + r.EndTick);
    }
  }
  // Two hours, 317,520,000 frames, is the ceiling; the render cuts or skips riffs beyond it.
  const double maxFrames = 44100.0 * 60 * 120;
  WI.DestWavSizeSamps = int32_t(std::min(maxFrames, furthest * WI.DestSampsPerTick));
  WI.DestWavSizeTicks = int32_t(WI.DestWavSizeSamps / WI.DestSampsPerTick);
  WI.DestWavSizeBytes = int64_t(WI.DestWavSizeSamps) * WI.SampFrameSizeBytes;
  try {
    SrcAudio.assign(size_t(WI.DestWavSizeSamps) * size_t(WI.nChannels), 0);
  } catch (const std::bad_alloc&) {
    WI.fErr |= 16;
    WI.DestWavSizeSamps = WI.DestWavSizeTicks = 0;
    WI.DestWavSizeBytes = 0;
    return WI.fErr;
  }
  // The composite is the source from now on.
  nSrcChannels = WI.nChannels;
  SrcIsStereo = nSrcChannels == 2;
  SrcSampFrameSizeBytes = WI.SampFrameSizeBytes;
  SampRate = 44100;
  // The offsets of a plain WAV header: 12 bytes of RIFF header and 8 of chunk header lead to 20,
  // then 18 of format and 8 of data chunk header lead to 46.
  ThePWaveFormatSize = 18;
  WaveFormatOffset = 20;
  InWAVFileDataOffset = 46;
  DestIsStereo = true;
  nDestChannels = 2;
  DestSampFrameSizeBytes = 4;
  CalcSmoothCoffs();
  SrcAudioNumSamps = WI.DestWavSizeSamps;
  InWAVFileDataSize = int32_t(std::min<int64_t>(WI.DestWavSizeBytes, INT32_MAX));
  SetSrcParms(WI.DestTempo, 120, 0, (SongBeatsPerBar == 3 ? 3 : 4) * 120, WI.StretchType);
  PlayUsingJumpMeasureAry = false;
  // Identity map: each measure leads to itself.
  for (size_t i = 0; i < JumpMeasureAry.size(); ++i) JumpMeasureAry[i] = int32_t(i);
  // The drum synth gets a raw pointer into SrcAudio, so this has to be repeated whenever that
  // vector is reallocated.
  DrumSynth.AssignSrcWavePtrs(SrcAudio.data(), SrcAudioNumSamps, SrcIsStereo, DestIsStereo);
  LastTargetMeasureIdxChased = LastCalcMeasureChased = 1;
  LastSampsPastMeasureOneAtSrcTempoChased = LastCalcMeasureSampChased = 0;
  CalcLenOfMeasureAryInSampsAtSrcTempo();
  // Set last, so a render can start only on a complete setup.
  WI.InProcess = 1;
  return WI.fErr;
}

// Feeds the source through the pitcher block by block and returns the frames written, which can be
// fewer than asked for.
int32_t TBeatMapStretch::StretchPitchFloatBuf(float* SrcBuf, float* DstBuf, double NewTempoRatio,
                                              int32_t PitchShiftCents, int32_t NumInSampsToProcess,
                                              int32_t NumOutSampsNeeded) {
  const int ch = DestIsStereo ? 2 : 1;
  // Nothing to change, so the samples are copied exactly, up to the shorter of the two lengths.
  if (NewTempoRatio == 1.0 && PitchShiftCents == 0) {
    const int32_t n = std::min(NumInSampsToProcess, NumOutSampsNeeded);
    std::memcpy(DstBuf, SrcBuf, size_t(n) * size_t(ch) * 4);
    return n;
  }
  if (!EL_Pitcher) return NumInSampsToProcess;
  EL_TempoRatio = NewTempoRatio;
  // The pitcher takes output length over input length, the inverse of the tempo ratio: twice the
  // tempo gives 0.5.
  EL_InvTempoRatio = 1.0 / NewTempoRatio;
  EL_Pitcher->SetStretchAndPitch(EL_InvTempoRatio, PitchShiftCents);
  // Clears what the pitcher still holds from the previous riff, which would otherwise sound at the
  // start of this one.
  EL_Pitcher->Reset();
  EL_PitcherCents = PitchShiftCents;
  int32_t produced = 0, used = 0;
  std::vector<float> in;
  for (int guard = 0; produced < NumOutSampsNeeded && guard < 1 << 20; ++guard) {
    const int32_t want = std::min(512, NumOutSampsNeeded - produced);
    const int32_t need = std::max(1, EL_Pitcher->GetInputFramesNeeded(want));
    // Once the source runs out, zeros are fed in its place so that the tail still inside the
    // pitcher comes out.
    in.assign(size_t(need) * size_t(ch), 0.0f);
    const int32_t avail = std::max(0, std::min(need, NumInSampsToProcess - used));
    if (avail > 0) std::memcpy(in.data(), SrcBuf + size_t(used) * size_t(ch), size_t(avail) * size_t(ch) * 4);
    used += avail;
    // Carries the input size in and the output size back. The last block isn't trimmed to what is
    // left, so the destination needs spare room; the render allots 1024 extra frames.
    int32_t bytes = need * 4 * ch;
    if (ch == 2) EL_Pitcher->ProcInterleavedStereo_IO(in.data(), DstBuf + size_t(produced) * 2, bytes);
    else EL_Pitcher->ProcMono_IO(in.data(), DstBuf + produced, bytes);
    const int32_t got = bytes / (4 * ch);
    if (got < 1) break;
    produced += got;
  }
  return produced;
}

// Lays a float block over 16-bit audio with a ramp at either end. When mixing, the old audio stays
// at full level and only the new is faded; when overwriting, the old audio fades the opposite way
// and is replaced in between. A negative fade length means no ramp.
void TBeatMapStretch::MixFloatBufIntoBigShortBuf(const float* SrcBuf, int16_t* DstBuf, int32_t NumSampFrames,
                                                 int32_t StartFadeNumTicks, int32_t EndFadeNumTicks,
                                                 bool MixNotOverwrite, bool FadeNumSampsRatherThanNumTicks) {
  if (NumSampFrames < 1) return;
  const int ch = DestIsStereo ? 2 : 1;
  const int32_t half = NumSampFrames / 2;
  const auto frames = [&](int32_t len) -> int32_t {
    if (len < 0) return 0;
    int32_t n = FadeNumSampsRatherThanNumTicks
                    ? len
                    : int32_t(std::nearbyint(len * WI.DestSampsPerTick));
    // The minimum is applied before the cap, so half the block wins and the two ramps can't
    // overlap: a fade of 800 in a block of 1000 becomes 500.
    n = std::max(n, MaxXFadeNumSamps);
    return std::min(n, half);
  };
  const int32_t nIn = StartFadeNumTicks < 0 ? 0 : frames(StartFadeNumTicks);
  const int32_t nOut = EndFadeNumTicks < 0 ? 0 : frames(EndFadeNumTicks);
  const auto put = [&](int32_t f, double wNew, double wOld) {
    for (int c = 0; c < ch; ++c) {
      const size_t o = size_t(f) * size_t(ch) + size_t(c);
      const double nv = SrcBuf[o] * 32768.0;
      const double ov = DstBuf[o];
      const double v = MixNotOverwrite ? ov + nv * wNew : ov * wOld + nv * wNew;
      DstBuf[o] = SampleToShort(false, v);
    }
  };
  int32_t f = 0;
  if (nIn > 0) {
    const double step = 1.0 / nIn;
    double old = 1 - step;
    for (; f < nIn; ++f) {
      double w = 1 - old;
      // Snaps to full level near the end of the ramp: over four frames the new audio gets 0.25,
      // 0.5, 1, 1.
      if (old < 2 * step) old = 0, w = 1;
      put(f, w, old);
      old -= step;
      if (old < 0) old = 0;
    }
  }
  const int32_t outStart = NumSampFrames - nOut;
  for (; f < outStart; ++f) put(f, 1.0, 0.0);
  if (nOut > 0) {
    const double step = 1.0 / nOut;
    double w = 1 - step;
    for (; f < NumSampFrames; ++f) {
      put(f, w, 1 - w);
      w -= step;
      // The mirror of the fade-in: four frames get 0.75, 0.5, 0, 0.
      if (w < 2 * step) w = 0;
    }
  }
}

// Renders riffs in list order from RiffIdx and can stop and resume. A negative tick asks for the
// whole composite. Each riff is cut to the composite, opened in a helper object, stretched and
// pitched as floats, then laid into SrcAudio.
uint32_t TBeatMapStretch::RenderWaveInstructions(int32_t RenderUpToThisTick1200) {
  if (WI.InProcess == 0) return WI.fErr;
  // Errors of an earlier call are dropped, except bit 4, which blocks the render.
  WI.fErr &= 4;
  if (WI.fErr) return WI.fErr;
  if (!WI.HaveCopy) {
    WI.fErr |= 8;
    WI.InProcess = 0;
    return WI.fErr;
  }
  TWAVInstructions& w = WI.Copy;
  // One helper opens the riffs in turn, so this object's own source remains the composite.
  auto bms = std::make_unique<TBeatMapStretch>();
  bms->SlowestSongTempo = SlowestSongTempo;
  bms->EL_Pitcher = std::make_unique<TElastiqueStretchPitch>(0, 44100, 1.0, 0, DestIsStereo && WI.nChannels == 2, 512);
  bms->UseElastiquePitch = bms->EL_Pitcher != nullptr;
  const bool compositeStereo = WI.nChannels == 2;
  const int ch = WI.nChannels;
  // Riffs render into the composite through this object's own fade rules.
  const bool keepDestStereo = DestIsStereo;
  // The stretcher and the mixer take their channel count from this flag, so it must match the
  // composite until it is restored after the loop.
  DestIsStereo = compositeStereo;
  bool stopped = false;
  for (; WI.RiffIdx < WI.NumInstructs; ++WI.RiffIdx) {
    const int32_t i = WI.RiffIdx;
    TRiffInstruction r = w.Riff(i);
    if (r.FileName.empty()) continue;
    // Decibels to amplitude: -6 gives about 0.5, 0 gives exactly 1 and skips the scaling later.
    const double gain = std::pow(10.0, 0.05 * r.GainDb);
    int32_t dest = std::max(0, r.DestTick);
    if (dest >= WI.DestWavSizeTicks) continue;
    const int32_t start = r.StartTick;
    const int32_t end = r.WholeFile ? start + r.EndTick : r.EndTick;
    if (!(0 <= start && start < end)) continue;
    int32_t length = r.WholeFile ? r.EndTick : end - start;
    int32_t spanEnd;
    // A riff running past the composite is shortened; one that begins beyond it was skipped above.
    if (int64_t(dest) + length > WI.DestWavSizeTicks) {
      length = WI.DestWavSizeTicks - dest;
      if (length <= 0) continue;
      spanEnd = WI.DestWavSizeTicks;
    } else {
      spanEnd = dest + length;
    }
    // 9600 ticks are two bars of four beats. The break bypasses the index increment, so the next
    // call takes up this same riff.
    if (RenderUpToThisTick1200 >= 0 && dest > RenderUpToThisTick1200 + 9600) {
      stopped = true;
      break;
    }
    // Transposition.
    int32_t cents = 0;
    std::string file = r.FileName;
    if (r.WholeFile || r.TransposePartialToo) {
      cents = r.TransposeApplies ? r.Transpose * 100 : 0;
    } else if (!(!bms->UseElastiquePitch && FileExists(file))) {
      // Other partial riffs carry their transposition in the file name: "bass+3.wav" opens
      // "bass.wav" with 300 cents, "bass-2.wav" opens it with -200.
      const size_t slash = file.find_last_of('/');
      const size_t dot = file.find_last_of('.');
      // The dot has to follow the last slash, or a dot in a directory name would pass for the
      // extension.
      const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
      const std::string stem = hasExt ? file.substr(0, dot) : file;
      const std::string ext = hasExt ? file.substr(dot) : "";
      if (stem.size() >= 2) {
        const char sign = stem[stem.size() - 2], digit = stem[stem.size() - 1];
        if ((sign == '+' || sign == '-') && digit >= '1' && digit <= '7') {
          cents = (digit - '0') * 100 * (sign == '-' ? -1 : 1);
          file = stem.substr(0, stem.size() - 2) + ext;
        }
      }
    }
    // Tempo.
    double srcTempo = r.SrcTempo;
    // The negated test catches zero and negative values alike. The substitute is stored in the
    // copy as well.
    if (!(srcTempo > 0)) {
      srcTempo = SlowestSongTempo;
      r.SrcTempo = srcTempo;
      w.SetRiffTempos(i, r.SrcTempo, r.WholeTempo, r.WholeLengthBeats);
    }
    bool lengthFlag = r.TempoFromLength;
    // Deriving the tempo needs a known tempo or a known length; with neither, the riff is treated
    // as unflagged.
    if (r.WholeFile && lengthFlag && !(r.WholeTempo > 0) && !(r.WholeLengthBeats > 0)) lengthFlag = false;
    double riffTempo = srcTempo;
    // An unflagged whole file is opened with the destination's tempo as its own.
    if (r.WholeFile) riffTempo = (!lengthFlag || !(r.WholeTempo > 0)) ? WI.DestTempo : r.WholeTempo;
    // Three beats give 3600 ticks; a missing count stands for four beats, 4800.
    const int32_t tpm = r.BeatsPerMeasure ? r.BeatsPerMeasure * 1200 : 4800;
    // Open the riff.
    bool ok;
    if (r.WholeFile) {
      bms->AllowBT0Generation = true;
      ok = bms->ReadAndParseInWAVFile(file, 0, riffTempo, 1200, r.TickOffset, tpm, 255, compositeStereo);
      bms->AllowBT0Generation = false;
      if (ok) {
        // The file is already in memory; marking it open lets PartialLoadingFloat serve both kinds
        // of riff.
        bms->PartialLoadingIsOpen = true;
        bms->PartialLoadingUsesFullWave = true;
        bms->SetDestTempo(WI.DestTempo);
      }
    } else {
      ok = bms->PartialLoadingOpen(file, srcTempo, WI.DestTempo, 1200, r.TickOffset, tpm, WI.StretchType,
                                   compositeStereo);
    }
    if (!ok) {
      // A file that can't be opened doesn't end the render. With several, the last name is the one
      // kept.
      WI.fErr |= 64;
      WI.fBadFileName = file;
      continue;
    }
    // Source frames consumed per output frame: a destination of 120 over a source of 100 gives
    // 1.2.
    bms->EL_TempoRatio = WI.DestTempo / bms->SrcTempo;
    bms->EL_InvTempoRatio = 1.0 / bms->EL_TempoRatio;
    int32_t segFrames = bms->SrcAudioNumSamps;
    int32_t loopFrames = 0;
    bool loopXFade = false;
    if (r.WholeFile && lengthFlag) {
      // Tempo from length: 176400 frames over 8 beats are 18.375 frames per tick, which gives
      // tempo 120.
      if (!(r.WholeTempo > 0) && r.WholeLengthBeats > 0) {
        const double perTick = bms->SrcAudioNumSamps / (r.WholeLengthBeats * 1200);
        const double t = 44100.0 * 60 / (perTick * 1200);
        bms->SetSrcParms(t, 1200, r.TickOffset, tpm, 255);
        bms->SetDestTempo(WI.DestTempo);
        bms->EL_TempoRatio = WI.DestTempo / t;
        bms->EL_InvTempoRatio = 1.0 / bms->EL_TempoRatio;
        r.WholeTempo = r.SrcTempo = t;
      }
      // The reverse case: the length in beats follows from the frame count and the frames per
      // beat.
      if (!(r.WholeLengthBeats > 0)) r.WholeLengthBeats = bms->SrcAudioNumSamps / (bms->SrcTickDurSamps * 1200);
      w.SetRiffTempos(i, r.SrcTempo, r.WholeTempo, r.WholeLengthBeats);
    }
    if (r.WholeFile && r.Loop) {
      const double measures = r.WholeLengthBeats * 1200 / tpm;
      int32_t whole = int32_t(measures);
      // Loops repeat whole measures: 3.7 counts as 4, 3.5 as 3, and anything shorter still as 1.
      if (measures - whole > 0.6) ++whole;
      whole = std::max(1, whole);
      loopFrames = int32_t(std::nearbyint(double(whole) * tpm * bms->SrcTickDurSamps));
      // Passes are crossfaded only when the tempo wasn't tied to the file's length.
      loopXFade = !lengthFlag;
    } else if (r.WholeFile && lengthFlag) {
      segFrames = int32_t(r.WholeLengthBeats * 1200 * bms->SrcTickDurSamps);
    }
    bms->PlayUsingJumpMeasureAry = false;
    // A pickup that reaches before the riff's start counts as none.
    int32_t offset = r.TickOffset;
    if (start + offset < 0) offset = 0;
    const double ratio = bms->EL_TempoRatio;
    if (!r.WholeFile) {
      // s counts source ticks, d and e count destination ticks, and p is the pre-roll, zero or
      // negative.
      int32_t s = start, d = dest, e = spanEnd;
      int32_t p = 0;
      // The longest of the previous riff's pickup, this one's and the default fade wins: -200
      // beats -48. It is used only if the destination has room for the default fade.
      if (d >= -WI.DefaultFadeInTickOffset) p = std::min({WI.LastTickOffset, offset, WI.DefaultFadeInTickOffset});
      // The pre-roll cannot reach before the riff file's first frame: the
      // riff would land early by the part cut off.
      p = std::max(p, -s);
      // Source and destination move together, so the riff's own start still falls on its tick.
      s += p;
      d += p;
      const bool last = i == WI.NumInstructs - 1;
      int32_t fOut;
      // The last riff ends 300 ticks early, a quarter beat, and end kind 2 ends 150 early. The
      // others keep their end and take the default fade.
      if (WI.StretchType != 0) {
        if (last) fOut = -300, e -= 300;
        else if (r.EndKind == 2) fOut = -150, e -= 150;
        else fOut = WI.DefaultFadeOutTickOffset;
      } else {
        // The fade-out is at least as long as the pre-roll. Unless the riff is last or of end kind
        // 2, it also runs on by that length: with -24 and -48, 48 ticks more.
        fOut = std::min(WI.DefaultFadeOutTickOffset, p);
        if (last) fOut = -300, e -= 300;
        else if (r.EndKind != 2) e += std::abs(fOut);
      }
      d = std::max(0, d);
      e = std::min(e, WI.DestWavSizeTicks);
      e = std::max(e, d);
      s = std::max(0, s);
      // Kept in WI, not in a local, so a resumed render gives the next riff the same pre-roll.
      WI.LastTickOffset = offset;
      const int32_t first = int32_t(d * WI.DestSampsPerTick);
      WI.DestRenderEndSamp = std::min(int32_t(e * WI.DestSampsPerTick), WI.DestWavSizeSamps);
      const int32_t outFrames = WI.DestRenderEndSamp - first;
      if (outFrames < 1) continue;
      // At ratio 1.2, 1000 output frames need 1200 source frames.
      const int32_t inFrames = std::max(1, int32_t(std::nearbyint(outFrames * ratio)));
      WI.PreStretch.assign(size_t(inFrames + 4) * size_t(ch), 0.0f);
      WI.PostStretch.assign(size_t(outFrames + 1024) * size_t(ch), 0.0f);
      const int32_t got = bms->PartialLoadingFloat(WI.PreStretch.data(), s, inFrames);
      if (got > 0) {
        // Both channels get the same gain, so interleaved stereo is scaled as one long mono run.
        if (gain != 1.0) ScaleMonoFloatBuf(WI.PreStretch.data(), WI.PreStretch.data(), got * 4 * ch, gain);
        DestIsStereo = compositeStereo;
        StretchPitchFloatBufWith(*bms, WI.PreStretch.data(), WI.PostStretch.data(), ratio, cents, got, outFrames);
        MixFloatBufIntoBigShortBuf(WI.PostStretch.data(), SrcAudio.data() + size_t(first) * size_t(ch), outFrames,
                                   p == 0 ? -1 : std::abs(p), std::abs(fOut), r.Mix, false);
      }
    } else {
      const int32_t first = int32_t(dest * WI.DestSampsPerTick);
      const int32_t endFrame = std::min(int32_t(spanEnd * WI.DestSampsPerTick), WI.DestWavSizeSamps);
      // The crossfade window is an eighth of the file.
      const int32_t window = bms->SrcAudioNumSamps / 8;
      const int32_t srcPass = r.Loop ? loopFrames : segFrames;
      // At least one frame, or the loop below would never advance.
      const int32_t passLen = std::max(1, int32_t(std::nearbyint(srcPass * bms->EL_InvTempoRatio)));
      int32_t at = first;
      int32_t covered = 0;
      while (at < endFrame) {
        int32_t passStart = at, fadeIn = -1;
        // The pass starts early by the window and is longer by as much, so its end stays put: with
        // passes of 1000 and a window of 200, the second covers 800 to 2000. Requiring more than a
        // window behind it keeps it from starting before the riff.
        if (r.Loop && loopXFade && covered > window) passStart = at - window, fadeIn = window;
        const int32_t outFrames = std::min(passLen + (at - passStart), endFrame - passStart);
        if (outFrames < 1) break;
        const int32_t inFrames = std::min(bms->SrcAudioNumSamps,
                                          std::max(1, int32_t(std::nearbyint(outFrames * ratio))));
        WI.PreStretch.assign(size_t(inFrames + 4) * size_t(ch), 0.0f);
        WI.PostStretch.assign(size_t(outFrames + 1024) * size_t(ch), 0.0f);
        const int32_t got = bms->PartialLoadingFloat(WI.PreStretch.data(), start, inFrames);
        if (got > 0) {
          if (gain != 1.0) ScaleMonoFloatBuf(WI.PreStretch.data(), WI.PreStretch.data(), got * 4 * ch, gain);
          StretchPitchFloatBufWith(*bms, WI.PreStretch.data(), WI.PostStretch.data(), ratio, cents, got, outFrames);
          // Whole files are added to what is there, whatever the riff's Mix flag says, and their
          // fades are counted in frames, not ticks.
          MixFloatBufIntoBigShortBuf(WI.PostStretch.data(), SrcAudio.data() + size_t(passStart) * size_t(ch),
                                     outFrames, fadeIn, MaxXFadeNumSamps, true, true);
        }
        if (!r.Loop) break;
        covered += passLen;
        at += passLen;
      }
    }
  }
  DestIsStereo = keepDestStereo;
  // An early stop keeps the copy, the index and InProcess, which the next call needs to go on.
  if (!stopped) {
    WI.InProcess = 0;
    WI.HaveCopy = false;
    WI.PreStretch.clear();
    WI.PostStretch.clear();
  }
  WI.LastRenderTick1200 = RenderUpToThisTick1200 < 0 ? INT32_MAX : RenderUpToThisTick1200;
  return WI.fErr;
}

// The helper's stretcher reads its own channel flag, so it is set here first. If fewer frames come
// out than asked for, the rest of the zeroed buffer stays silent.
void TBeatMapStretch::StretchPitchFloatBufWith(TBeatMapStretch& riff, float* src, float* dst, double ratio,
                                               int32_t cents, int32_t in, int32_t out) {
  riff.DestIsStereo = DestIsStereo;
  const int32_t n = riff.StretchPitchFloatBuf(src, dst, ratio, cents, in, out);
  (void)n;
}

// The first call prepares and renders; later calls continue the stored copy and don't look at
// WavInstruct.
uint32_t TBeatMapStretch::WAVInstructionsToWAVFile(const TWAVInstructions& WavInstruct, int32_t RenderUpToThisTick1200,
                                                   bool FirstCall) {
  if (FirstCall) {
    PrepareWaveInstructionVarsForRender(WavInstruct);
    WI.fBadFileName.clear();
  }
  if (WI.fErr == 0 || WI.fErr == 64) {
    WI.fErr &= ~64u;
    RenderWaveInstructions(RenderUpToThisTick1200);
  }
  // An unopened riff isn't reported in the result; its name remains in fBadFileName.
  WI.fErr &= ~64u;
  // A first call that stopped early is marked 2; a finished render has already set 0.
  if (FirstCall && WI.InProcess != 0) WI.InProcess = RenderUpToThisTick1200 >= 0 ? 2 : 0;
  // The composite plays as this object's source from position 0.
  if (!SrcAudio.empty()) {
    DrumSynth.AssignSrcWavePtrs(SrcAudio.data(), SrcAudioNumSamps, SrcIsStereo, DestIsStereo);
    CalcLenOfMeasureAryInSampsAtSrcTempo();
    CalcLenOfMeasureAryInSampsAtDestTempo();
  }
  return WI.fErr;
}

namespace {

// The start of the bar holding tick and the start of the next one; bars past
// the list repeat the last bar's length.
void BarAround(const std::vector<int32_t>& starts, int64_t tick, int64_t& start, int64_t& next) {
  // Finds the first bar after the tick, so a tick right on a bar start belongs to that bar. The
  // list must be sorted and not empty.
  auto it = std::upper_bound(starts.begin(), starts.end(), tick);
  if (it == starts.begin()) {
    start = starts.front();
    next = starts.size() > 1 ? starts[1] : start + 4800;
    return;
  }
  const size_t i = size_t(it - starts.begin()) - 1;
  if (i + 1 < starts.size()) {
    start = starts[i];
    next = starts[i + 1];
    return;
  }
  // With starts 0, 4800 and 9600, tick 15000 lies in a repeated bar from 14400 to 19200.
  const int64_t last = starts.size() > 1 ? int64_t(starts[i]) - starts[i - 1] : 4800;
  const int64_t len = std::max<int64_t>(1, last);
  start = starts[i] + (tick - starts[i]) / len * len;
  next = start + len;
}

// Moves the riffs onto the song's bar starts (see the header).
void SnapRiffsToBars(TWAVInstructions& w, int32_t n, int32_t shift, const std::vector<int32_t>& barStarts) {
  // Up to 149 ticks past a bar start the riff is pulled back to it; from 150 on, it moves to the
  // next bar and later riffs move by the same amount. At 5000 in bars of 4800 it goes to 9600 and
  // adds 4600.
  constexpr int64_t kKeepBar = 150;
  int64_t add = 0;
  int32_t previous = -1;
  int64_t previousDest = 0;
  for (int32_t i = 0; i < n; ++i) {
    TRiffInstruction r = w.Riff(i);
    if (r.FileName.empty()) continue;
    const int64_t dest = int64_t(r.DestTick) + shift + add;
    int64_t start = 0, next = 0;
    BarAround(barStarts, dest, start, next);
    int64_t snapped = start;
    if (dest - start >= kKeepBar) {
      snapped = next;
      add += next - dest;
    }
    // The shift is taken out again because FitRiffInstructionsToSong adds it afterwards.
    r.DestTick = int32_t(std::clamp<int64_t>(snapped - shift, INT32_MIN, INT32_MAX));
    w.SetRiff(i, r);
    if (previous >= 0) {
      TRiffInstruction p = w.Riff(previous);
      const int64_t room = snapped - previousDest;
      const int64_t length = p.WholeFile ? p.EndTick : int64_t(p.EndTick) - p.StartTick;
      // The riff before must end where this one starts: a length of 4800 with room for 3600 loses
      // 1200. Without room its length becomes 0, and the fitting step drops it.
      if (length > room) {
        p.EndTick = int32_t(p.EndTick - (length - std::max<int64_t>(0, room)));
        w.SetRiff(previous, p);
      }
    }
    previous = i;
    previousDest = snapped;
  }
}

}  // namespace

// Shifts the riffs into song time, trims them to ticks 0 through endTick and reports how many
// remain and the span they cover.
TRiffFit FitRiffInstructionsToSong(TWAVInstructions& w, int32_t shift, int32_t endTick,
                                   const std::vector<int32_t>& barStarts) {
  TRiffFit fit;
  const int32_t n = std::clamp(w.RiffHead(), 0, kMaxRiffInstructions);
  const int64_t limit = int64_t(endTick) + 1;
  // Snapping goes first, since it changes positions and lengths that the trimming relies on.
  if (!barStarts.empty()) SnapRiffsToBars(w, n, shift, barStarts);
  for (int32_t i = 0; i < n; ++i) {
    TRiffInstruction r = w.Riff(i);
    if (r.FileName.empty()) continue;
    int64_t length = r.WholeFile ? r.EndTick : int64_t(r.EndTick) - r.StartTick;
    int64_t dest = int64_t(r.DestTick) + shift;
    bool off = length <= 0;
    // What lies before the song is cut from the riff's front: at -1200 with length 4800, the start
    // moves on by 1200 and 3600 ticks remain at tick 0.
    if (!off && dest < 0) {
      const int64_t over = -dest;
      off = over >= length;
      r.StartTick = int32_t(r.StartTick + over);
      // For a whole file EndTick is the length, so it shrinks too; for a partial riff it is a
      // position and stays.
      if (r.WholeFile) r.EndTick = int32_t(r.EndTick - over);
      length -= over;
      dest = 0;
    }
    if (!off && dest >= limit) off = true;
    if (!off && dest + length > limit) {
      const int64_t cut = dest + length - limit;
      r.EndTick = int32_t(r.EndTick - cut);
      length -= cut;
    }
    if (off) {
      // An empty name disables the slot in place, so the riff count and the other indexes stay
      // valid.
      r.FileName.clear();
      w.SetRiff(i, r);
      continue;
    }
    r.DestTick = int32_t(dest);
    w.SetRiff(i, r);
    if (fit.Kept == 0 || dest < fit.Earliest) fit.Earliest = int32_t(dest);
    // Latest is the last tick covered, not the one after it.
    fit.Latest = std::max<int32_t>(fit.Latest, int32_t(dest + length - 1));
    ++fit.Kept;
  }
  return fit;
}

}  // namespace vx
