// Loading beat-map sources (whole or piecewise), their ".bt1" sidecars,
// writing the held audio back and normalising WAV files.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "audio/beatmap/beatmap_stretch.h"
#include "audio/dsp/sample_conversion.h"
#include "platform/wave_limits.h"
#include "core/message_catalogue.h"

namespace vx {

void (*BeatMapFlashMessage)(const std::string& text, int32_t ms) = nullptr;
bool (*BeatMapDecodeCompressed)(const std::string& wavName, int32_t startFrame, int32_t frames,
                                TBeatMapDecoded& out) = nullptr;

namespace {

template <typename T>
void Put(std::vector<uint8_t>& b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof(T));
}
template <typename T>
T Get(const uint8_t* b, size_t at) {
  T v;
  std::memcpy(&v, b + at, sizeof(T));
  return v;
}

std::string PathNoExt(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

int64_t FileSize(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0) return -1;
  return int64_t(st.st_size);
}

void Flash(const std::string& text) {
  if (BeatMapFlashMessage) BeatMapFlashMessage(text, 5000);
}

void ShortFileMessage(const std::string& name) { Flash(PS(3582) + " " + name + " " + PS(3583)); }

// A RIFF WAV's format and data chunk (the data size as the header claims it).
struct TRiffScan {
  int32_t channels = 0, rate = 0, bits = 0, formatTag = 0;
  int64_t fmtOffset = 0, fmtSize = 0, dataOffset = 0, dataSize = 0;
};

bool ScanRiff(std::ifstream& f, int64_t fileOffset, TRiffScan& s) {
  char hdr[12];
  f.seekg(fileOffset);
  if (!f.read(hdr, 12) || std::memcmp(hdr, "RIFF", 4) != 0 || std::memcmp(hdr + 8, "WAVE", 4) != 0) return false;
  int64_t pos = fileOffset + 12;
  bool haveFmt = false;
  for (int guard = 0; guard < 4096; ++guard) {
    char ch[8];
    f.seekg(pos);
    if (!f.read(ch, 8)) return false;
    uint32_t size;
    std::memcpy(&size, ch + 4, 4);
    if (std::memcmp(ch, "fmt ", 4) == 0) {
      if (size < 16) return false;
      uint8_t fmt[16];
      if (!f.read(reinterpret_cast<char*>(fmt), 16)) return false;
      // A rate, channel count or width no WAV holds is no source.
      if (!WaveFormatFits(Get<uint32_t>(fmt, 4), Get<uint16_t>(fmt, 2), Get<uint16_t>(fmt, 14))) return false;
      s.formatTag = Get<uint16_t>(fmt, 0);
      s.channels = Get<uint16_t>(fmt, 2);
      s.rate = int32_t(Get<uint32_t>(fmt, 4));
      s.bits = Get<uint16_t>(fmt, 14);
      s.fmtOffset = pos + 8;
      s.fmtSize = std::max<int64_t>(size, 18);
      haveFmt = true;
    } else if (std::memcmp(ch, "data", 4) == 0) {
      if (!haveFmt) return false;
      s.dataOffset = pos + 8;
      s.dataSize = size;
      return true;
    }
    pos += 8 + int64_t(size) + (size & 1);
  }
  return false;
}

}  // namespace

std::vector<uint8_t> EncodeBeatTempoRec(const TBeatTempoRec& r) {
  std::vector<uint8_t> b(size_t(kSidecarBytes), 0);
  Put(b, 0, r.Version);
  Put(b, 4, r.NumAudioBeats);
  Put(b, 8, r.NumBars);
  Put(b, 12, r.BTR_Flags);
  Put(b, 16, r.WAVSampRate);
  Put(b, 20, r.WAVDataSizeSampFrames);
  Put(b, 24, r.WAVDataOffset);
  b[26] = r.WAVBitsPerSamp;
  b[27] = r.WAVNumChans;
  b[28] = r.AnalyzedStretchType;
  Put(b, 32, r.BaseSrcTempo);
  return b;
}

TBeatTempoRec DecodeBeatTempoRec(const uint8_t* b) {
  TBeatTempoRec r;
  r.Version = Get<int32_t>(b, 0);
  r.NumAudioBeats = Get<int32_t>(b, 4);
  r.NumBars = Get<int32_t>(b, 8);
  r.BTR_Flags = Get<uint32_t>(b, 12);
  r.WAVSampRate = Get<uint32_t>(b, 16);
  r.WAVDataSizeSampFrames = Get<uint32_t>(b, 20);
  r.WAVDataOffset = Get<uint16_t>(b, 24);
  r.WAVBitsPerSamp = b[26];
  r.WAVNumChans = b[27];
  r.AnalyzedStretchType = b[28];
  r.BaseSrcTempo = Get<double>(b, 32);
  return r;
}

std::string SidecarName(const std::string& wavName, const char* ext) { return PathNoExt(wavName) + ext; }

bool TBeatMapStretch::IsWaveParseNecessary(uint32_t) {
  std::string side = SidecarName(InWAVFileName, ".bt1");
  if (FileSize(side) < 0) side = SidecarName(InWAVFileName, ".bt0");
  if (FileSize(side) < 0) return true;
  const std::string wav = PathNoExt(InWAVFileName) + ".wav";
  // Older than the audio it describes (the WAV, or the compressed file it
  // comes from when only that is kept): made again.
  double sideAge = 0, audioAge = 0;
  if (AllowBT0Generation && FileDateOf(side, sideAge) && GetAudioFileAge(InWAVFileName, audioAge) &&
      sideAge < audioAge)
    return true;
  std::ifstream f(side, std::ios::binary);
  uint8_t buf[kSidecarBytes];
  if (!f || !f.read(reinterpret_cast<char*>(buf), kSidecarBytes)) return true;
  const TBeatTempoRec r = DecodeBeatTempoRec(buf);
  if (r.Version != 2 || r.WAVSampRate < 1 || r.WAVSampRate > 96000 || r.WAVDataSizeSampFrames == 0 ||
      r.WAVDataOffset == 0 || r.WAVBitsPerSamp != 16 || (r.WAVNumChans != 1 && r.WAVNumChans != 2))
    return true;
  // A sidecar that disagrees with the WAV it describes is stale.
  const int64_t wavSize = FileSize(wav);
  if (wavSize >= 0) {
    const int64_t claimed = int64_t(r.WAVDataOffset) + int64_t(r.WAVDataSizeSampFrames) * 2 * r.WAVNumChans;
    if (claimed > wavSize + int64_t(r.WAVSampRate) * 2 / 4 * r.WAVNumChans || claimed + 4096 < wavSize) return true;
    std::ifstream w(wav, std::ios::binary);
    TRiffScan s;
    if (w && ScanRiff(w, 0, s) && (s.rate != int32_t(r.WAVSampRate) || s.channels != r.WAVNumChans ||
                                   s.dataOffset != r.WAVDataOffset))
      return true;
  }
  ShortBTR = r;
  return false;
}

void TBeatMapStretch::CalcBeatAryAndSaveBT0() {
  if (InWAVFileName.empty() || InWAVFileName == "Composite") return;
  const std::string side = SidecarName(InWAVFileName, ".bt1");
  chmod(side.c_str(), 0644);
  std::remove(side.c_str());
  TBeatTempoRec r;
  r.Version = 2;
  r.NumAudioBeats = 1;
  r.WAVSampRate = uint32_t(SampRate);
  r.WAVDataSizeSampFrames = uint32_t(SrcAudioNumSamps);
  r.WAVDataOffset = uint16_t(InWAVFileDataOffset & 0xFFFF);
  r.WAVBitsPerSamp = uint8_t(SampSizeBytes * 8);
  r.WAVNumChans = uint8_t(nSrcChannels);
  r.AnalyzedStretchType = 255;
  const auto bytes = EncodeBeatTempoRec(r);
  std::ofstream f(side, std::ios::binary | std::ios::trunc);
  if (f) f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void TBeatMapStretch::FreeTheWaveData() {
  InWAVFileName.clear();
  InWAVFileSuccessfullyParsed = false;
  InWAVFileSize = InWAVFileDataOffset = InWAVFileDataSize = InWAVFileOffset = 0;
  nSrcChannels = 1;
  SrcIsStereo = false;
  SrcSampFrameSizeBytes = 2;
  SampRate = 44100;
  XFade_OutIdx[0] = 0;
  XFade_Mul[0] = 0;
  XFade_Inc[0] = 1.0 / 441;
  NumXFades = 0;
  StretchIdx = 0;
  SampsPastMeasureOneAtSrcTempo = SampsPastMeasureOneAtDestTempo = 0;
  SampsSrcTempoAtLastTempoChange = SampsDestTempoAtLastTempoChange = 0;
  LenOfMeasureAryInSampsAtSrcTempo = 0;
  CurMeasureAryPlayIdx = 0;
  NextMeasureAryPlayIdx = 1;
  NextMeasureJumpPosLo = NextMeasureJumpPosHi = NextVolumeAdjustPos = 0;
  JumpMeasureAryNumMeasures = 0;
  CurSrcMeasure = 1;
  MeasureZeroMute = false;
  NumNoteOns = NoteOnAryIdx = LastNoteOnChaseTick = 0;
  ClearScheduleRests();
  LastTargetMeasureIdxChased = LastCalcMeasureChased = 1;
  LastSampsPastMeasureOneAtSrcTempoChased = LastCalcMeasureSampChased = 0;
  PartialLoadingIsOpen = PartialLoadingUsesFullWave = false;
  DrumSynth.InitToDefaults();
  MeasureGainMul = 1.0;
  MeasureGainMulAry.fill(1.0);
  SrcAudio.clear();
  SrcAudio.shrink_to_fit();
  SrcAudioNumSamps = 0;
  StretcherXFadeIdx = 441;
  StretcherXFadeMul = 0;
}

void TBeatMapStretch::FinishLoad(double tempo, int32_t ppqn, int32_t tickOffset, int32_t ticksPerMeasure,
                                 uint32_t stretchType, bool destIsStereo) {
  SrcIsStereo = nSrcChannels == 2;
  SrcSampFrameSizeBytes = 2 * nSrcChannels;
  DestIsStereo = destIsStereo;
  nDestChannels = destIsStereo ? 2 : 1;
  DestSampFrameSizeBytes = 2 * nDestChannels;
  SrcAudioNumSamps = int32_t(SrcAudio.size() / size_t(nSrcChannels));
  InWAVFileDataSize = SrcAudioNumSamps * SrcSampFrameSizeBytes;
  InWAVFileSuccessfullyParsed = true;
  CalcSmoothCoffs();
  SetSrcParms(tempo, ppqn, tickOffset, ticksPerMeasure, stretchType);
  DrumSynth.AssignSrcWavePtrs(SrcAudio.data(), SrcAudioNumSamps, SrcIsStereo, DestIsStereo);
  LastTargetMeasureIdxChased = LastCalcMeasureChased = 1;
  LastSampsPastMeasureOneAtSrcTempoChased = LastCalcMeasureSampChased = 0;
  CalcLenOfMeasureAryInSampsAtSrcTempo();
  CalcLenOfMeasureAryInSampsAtDestTempo();
}

void TBeatMapStretch::TakeSourceAudio(std::vector<int16_t> samples, int32_t channels, int32_t sampRate,
                                      bool destIsStereo) {
  const double tempo = SrcTempo;
  const int32_t ppqn = PPQN, off = SrcTickOffset, tpm = SrcTicksPerMeasure;
  SrcAudio = std::move(samples);
  nSrcChannels = channels == 2 ? 2 : 1;
  SampRate = sampRate > 0 ? sampRate : 44100;
  FinishLoad(tempo, ppqn, off, tpm, 0, destIsStereo);
}

bool TBeatMapStretch::LoadWhole(const std::string& name, int32_t offset, double tempo, int32_t ppqn,
                                int32_t tickOffset, int32_t ticksPerMeasure, uint32_t stretchType, bool destIsStereo,
                                bool useSidecar) {
  FreeTheWaveData();
  InWAVFileName = name;
  const std::string wav = useSidecar ? PathNoExt(name) + ".wav" : name;
  const bool parse = !useSidecar || IsWaveParseNecessary(stretchType);
  InWAVFileName = name;
  try {
    if (useSidecar && BeatMapDecodeCompressed && WavNeedsRefresh(wav)) {
      TBeatMapDecoded d;
      if (!BeatMapDecodeCompressed(wav, 0, 0, d) || d.Channels < 1 || d.Channels > 2 || d.SampleRate < 1) {
        FreeTheWaveData();
        return false;
      }
      SrcAudio = std::move(d.Samples);
      nSrcChannels = d.Channels;
      SampRate = d.SampleRate;
      InWAVFileOffset = 0;
      WaveFormatOffset = 20;
      ThePWaveFormatSize = 18;
      InWAVFileDataOffset = 38;
      FinishLoad(tempo, ppqn, tickOffset, ticksPerMeasure, stretchType, destIsStereo);
      if (parse) CalcBeatAryAndSaveBT0();
      return true;
    }
    std::ifstream f(wav, std::ios::binary);
    if (!f) {
      FreeTheWaveData();
      return false;
    }
    // A sidecar-described source takes the size of the audio file found by
    // its extensions (the ".wav" opened here comes first).
    const int64_t fileSize = parse ? FileSize(wav) : int64_t(GetAudioFileSize(wav));
    InWAVFileSize = int32_t(std::min<int64_t>(fileSize, INT32_MAX));
    int64_t dataOffset, want;
    if (parse) {
      TRiffScan s;
      if (!ScanRiff(f, offset, s) || s.formatTag != 1 || s.bits != 16 || s.channels < 1 || s.channels > 2 ||
          s.rate < 1) {
        FreeTheWaveData();
        return false;
      }
      InWAVFileOffset = offset;
      WaveFormatOffset = int32_t(s.fmtOffset);
      ThePWaveFormatSize = int32_t(s.fmtSize);
      nSrcChannels = s.channels;
      SampRate = s.rate;
      dataOffset = s.dataOffset;
      want = s.dataSize;
    } else {
      nSrcChannels = ShortBTR.WAVNumChans;
      SampRate = int32_t(ShortBTR.WAVSampRate);
      dataOffset = ShortBTR.WAVDataOffset;
      want = int64_t(ShortBTR.WAVDataSizeSampFrames) * 2 * nSrcChannels;
      if (fileSize < 19) {
        FreeTheWaveData();
        return false;
      }
      const int64_t q = int64_t(2) * SampRate / 4;
      const int64_t there = fileSize - dataOffset;
      if (there < want) {
        if (want - there > q) {
          FreeTheWaveData();
          return false;
        }
        want = there;
      }
      WaveFormatOffset = 20;
      ThePWaveFormatSize = 18;
    }
    InWAVFileDataOffset = int32_t(dataOffset);
    const int64_t there = std::max<int64_t>(0, fileSize - dataOffset);
    const int64_t frameBytes = 2 * nSrcChannels;
    // A sidecar whose data begins past the file's end leaves nothing to take.
    int64_t take = std::max<int64_t>(0, std::min(want, there));
    take -= take % frameBytes;
    if (take > int64_t(INT32_MAX)) take = INT32_MAX - (INT32_MAX % frameBytes);
    SrcAudio.assign(size_t(take / 2), 0);
    f.seekg(dataOffset);
    f.read(reinterpret_cast<char*>(SrcAudio.data()), std::streamsize(take));
    const int64_t got = f.gcount() - f.gcount() % frameBytes;
    if (got < take) SrcAudio.resize(size_t(got / 2));
    if (got < want - (want % frameBytes)) ShortFileMessage(wav);
    FinishLoad(tempo, ppqn, tickOffset, ticksPerMeasure, stretchType, destIsStereo);
    if (parse && useSidecar) CalcBeatAryAndSaveBT0();
    return !SrcAudio.empty();
  } catch (const std::bad_alloc&) {
    FreeTheWaveData();
    return false;
  }
}

bool TBeatMapStretch::ReadAndParseInWAVFile(const std::string& TheFileName, int32_t TheFileOffset,
                                            double NewSrcTempo, int32_t NewPPQN, int32_t NewSrcTickOffset,
                                            int32_t NewSrcTicksPerMeasure, uint32_t NewStretchType,
                                            bool NewDestIsStereo) {
  return LoadWhole(TheFileName, TheFileOffset, NewSrcTempo, NewPPQN, NewSrcTickOffset, NewSrcTicksPerMeasure,
                   NewStretchType, NewDestIsStereo, true);
}

bool TBeatMapStretch::ReadAndParseInWAVFileRaw(const std::string& TheFileName, int32_t TheFileOffset,
                                               double NewSrcTempo, int32_t NewPPQN, int32_t NewSrcTickOffset,
                                               int32_t NewSrcTicksPerMeasure, uint32_t NewStretchType,
                                               bool NewDestIsStereo) {
  return LoadWhole(PathNoExt(TheFileName) + ".wav", TheFileOffset, NewSrcTempo, NewPPQN, NewSrcTickOffset,
                   NewSrcTicksPerMeasure, NewStretchType, NewDestIsStereo, false);
}

bool TBeatMapStretch::PartialLoadingOpen(const std::string& TheFileName, double NewSrcTempo, double NewDestTempo,
                                         int32_t NewPPQN, int32_t NewSrcTickOffset, int32_t NewSrcTicksPerMeasure,
                                         uint32_t NewStretchType, bool NewDestIsStereo) {
  if (PartialLoadingIsOpen && TheFileName == InWAVFileName) {
    PartialLoadingUsesFullWave = !SrcAudio.empty();
    // A later riff of the same file may sit on another grid.
    SetSrcParms(NewSrcTempo, NewPPQN, NewSrcTickOffset, NewSrcTicksPerMeasure, NewStretchType);
    SetDestTempo(NewDestTempo);
    return true;
  }
  PartialLoadingClose();
  InWAVFileName = TheFileName;
  if (IsWaveParseNecessary(NewStretchType)) {
    InWAVFileName.clear();
    return false;
  }
  nSrcChannels = ShortBTR.WAVNumChans;
  SampRate = int32_t(ShortBTR.WAVSampRate);
  InWAVFileDataOffset = ShortBTR.WAVDataOffset;
  SrcIsStereo = nSrcChannels == 2;
  SrcSampFrameSizeBytes = 2 * nSrcChannels;
  DestIsStereo = NewDestIsStereo;
  nDestChannels = DestIsStereo ? 2 : 1;
  DestSampFrameSizeBytes = 2 * nDestChannels;
  SrcAudioNumSamps = int32_t(ShortBTR.WAVDataSizeSampFrames);
  InWAVFileDataSize = SrcAudioNumSamps * SrcSampFrameSizeBytes;
  InWAVFileSuccessfullyParsed = true;
  WaveFormatOffset = 20;
  ThePWaveFormatSize = 18;
  CalcSmoothCoffs();
  SetSrcParms(NewSrcTempo, NewPPQN, NewSrcTickOffset, NewSrcTicksPerMeasure, NewStretchType);
  DrumSynth.AssignSrcWavePtrs(nullptr, SrcAudioNumSamps, SrcIsStereo, DestIsStereo);
  PartialLoadingUsesFullWave = false;
  PartialLoadingIsOpen = true;
  SetDestTempo(NewDestTempo);
  LastTargetMeasureIdxChased = LastCalcMeasureChased = 1;
  LastSampsPastMeasureOneAtSrcTempoChased = LastCalcMeasureSampChased = 0;
  CalcLenOfMeasureAryInSampsAtSrcTempo();
  return true;
}

int32_t TBeatMapStretch::PartialLoadingFloat(float* OutFloatBuf, int32_t StartTick, int32_t RequestedSampFrames) {
  if (RequestedSampFrames < 1 || !PartialLoadingIsOpen || !OutFloatBuf) return 0;
  JumpToTick(StartTick, 0, false);
  std::vector<int16_t> seg;
  int32_t frames = 0;
  if (PartialLoadingUsesFullWave && !SrcAudio.empty()) {
    frames = std::min(RequestedSampFrames, SrcAudioNumSamps);
    seg.assign(SrcAudio.begin(), SrcAudio.begin() + int64_t(frames) * nSrcChannels);
  } else {
    const int32_t idx = XFade_OutIdx[0];
    if (idx < 0 || RequestedSampFrames > SrcAudioNumSamps || idx > SrcAudioNumSamps ||
        int64_t(idx) + RequestedSampFrames > int64_t(SrcAudioNumSamps) + 1000) {
      PartialLoadingClose();
      return 0;
    }
    const int32_t end = std::min(idx + RequestedSampFrames, SrcAudioNumSamps);
    const std::string wav = PathNoExt(InWAVFileName) + ".wav";
    if (BeatMapDecodeCompressed && WavNeedsRefresh(wav)) {
      TBeatMapDecoded d;
      if (!BeatMapDecodeCompressed(wav, idx, end - idx, d) || d.Channels != nSrcChannels) {
        PartialLoadingClose();
        return 0;
      }
      seg = std::move(d.Samples);
    } else {
      std::ifstream f(wav, std::ios::binary);
      seg.assign(size_t(end - idx) * size_t(nSrcChannels), 0);
      if (f) {
        f.seekg(int64_t(InWAVFileDataOffset) + int64_t(idx) * SrcSampFrameSizeBytes);
        f.read(reinterpret_cast<char*>(seg.data()), std::streamsize(seg.size() * 2));
      }
      const int64_t got = f ? int64_t(seg.size() * 2) : f.gcount();
      seg.resize(size_t(got / SrcSampFrameSizeBytes) * size_t(nSrcChannels));
    }
    if (seg.empty()) {
      PartialLoadingClose();
      return 0;
    }
    frames = int32_t(seg.size() / size_t(nSrcChannels));
  }
  frames = std::min(frames, RequestedSampFrames);
  for (int32_t i = 0; i < frames; ++i) {
    const float l = float(seg[size_t(i) * size_t(nSrcChannels)] * ShortToFloatMul);
    const float r = SrcIsStereo ? float(seg[size_t(i) * 2 + 1] * ShortToFloatMul) : l;
    if (DestIsStereo) {
      OutFloatBuf[2 * i] = l;
      OutFloatBuf[2 * i + 1] = r;
    } else {
      OutFloatBuf[i] = SrcIsStereo ? (l + r) * 0.5f : l;
    }
  }
  SampsPastMeasureOneAtSrcTempo += frames;
  return frames;
}

bool TBeatMapStretch::SaveRawWAVFile(const std::string& TheFileName, bool AlsoSaveTheBT0) {
  if (SrcAudio.empty()) return false;
  if (SampRate < 1 || !WaveFormatFits(uint32_t(SampRate), uint32_t(nSrcChannels), 16) ||
      !WaveDataSizeProblem(uint64_t(SrcAudio.size()) * 2).empty())
    return false;
  const std::string out = PathNoExt(TheFileName) + ".wav";
  const uint32_t dataSize = uint32_t(SrcAudio.size() * 2);
  std::vector<uint8_t> h(44, 0);
  std::memcpy(h.data(), "RIFF", 4);
  Put(h, 4, uint32_t(dataSize + 18 + 20));
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  Put(h, 16, uint32_t(18));
  h.resize(46 + 8);
  Put(h, 20, uint16_t(1));
  Put(h, 22, uint16_t(nSrcChannels));
  Put(h, 24, uint32_t(SampRate));
  Put(h, 28, uint32_t(SampRate) * uint32_t(SrcSampFrameSizeBytes));
  Put(h, 32, uint16_t(SrcSampFrameSizeBytes));
  Put(h, 34, uint16_t(16));
  Put(h, 36, uint16_t(0));
  std::memcpy(h.data() + 38, "data", 4);
  Put(h, 42, dataSize);
  h.resize(46);
  // Written beside the target and renamed over it only when complete.
  const std::string tmp = out + ".part";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(reinterpret_cast<const char*>(h.data()), 46);
    f.write(reinterpret_cast<const char*>(SrcAudio.data()), std::streamsize(dataSize));
    f.flush();
    if (!f) {
      f.close();
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  if (AlsoSaveTheBT0) {
    const std::string keep = InWAVFileName;
    const int32_t keepOff = InWAVFileDataOffset;
    InWAVFileName = out;
    InWAVFileDataOffset = 46;
    CalcBeatAryAndSaveBT0();
    // The tempo goes into the sidecar written for a held source.
    std::fstream f(SidecarName(out, ".bt1"), std::ios::binary | std::ios::in | std::ios::out);
    if (f) {
      f.seekp(32);
      f.write(reinterpret_cast<const char*>(&SrcTempo), 8);
    }
    InWAVFileName = keep;
    InWAVFileDataOffset = keepOff;
  }
  return true;
}

void TBeatMapStretch::ScanForMaxAudioLevel(double& MaxAudioLevel, double& NormalizeGainMul, bool OnlyScanAudioData) {
  double g = 1.0;
  if (!OnlyScanAudioData) {
    const int32_t n = PlayUsingJumpMeasureAry ? JumpMeasureAryNumMeasures : SrcAudioNumMeasures;
    double mx = 0;
    for (int32_t m = 1; m <= std::min(n, 2002); ++m) mx = std::max(mx, MeasureGainMulAry[size_t(m - 1)]);
    const double v = *PMIDIVolume / 90.0;
    g = mx * v * v * MasterGainMul;
  }
  MaxAudioLevel = 1;
  NormalizeGainMul = 1;
  if (SrcAudio.size() * 2 < 88204) return;
  int32_t p = 0;
  for (int16_t s : SrcAudio) p = std::max(p, std::abs(int32_t(s)));
  MaxAudioLevel = g * p / 32768.0;
  NormalizeGainMul = MaxAudioLevel > 0 ? std::max(1.0, 0.9440609 / MaxAudioLevel) : 1.0;
}

void NormalizeAWavFile(const std::string& TheFileName) {
  TBeatMapStretch b;
  if (!b.ReadAndParseInWAVFileRaw(TheFileName, 0, 120, 120, 0, 480, 0, true)) return;
  double level = 1, gain = 1;
  b.ScanForMaxAudioLevel(level, gain, true);
  if (gain > 1) {
    ScaleMonoShortBuf(b.SrcAudio.data(), b.SrcAudio.data(), int32_t(b.SrcAudio.size() * 2), gain);
    b.SaveRawWAVFile(TheFileName, false);
  }
  b.FreeTheWaveData();
}

}  // namespace vx
