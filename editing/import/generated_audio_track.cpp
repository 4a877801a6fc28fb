/*
 * Renders generated accompaniment audio through a time stretcher that follows the song's tempo
 * map, writes it as mono WAV files and places them as regions on a track.
 * RenderGeneratedAudioTrack does the work on the stretcher that GenAudio.GeneratedStretcher points
 * to, which must be loaded with source audio beforehand. RenderGeneratedAudioPartFile builds such
 * a stretcher from an instructions file and calls it in batch mode; RenderGeneratedAudioTrackMME
 * wraps it in a change of audio driver. The range travels through the globals DialogFrom and
 * DialogThru, and a stereo track keeps its right channel in slot Track + 48.
 */
#include "editing/import/generated_audio_track.h"

#include "audio/base/audio_messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "accompaniment/generated_audio.h"
#include "accompaniment/generated_audio_hooks.h"
#include "accompaniment/generator_meter_map.h"
#include "audio/base/audio_time.h"
#include "audioengine/asio_buffers.h"
#include "audioengine/asio_driver.h"
#include "audio/dsp/resampler_simple.h"
#include "audio/dsp/sample_conversion.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/insert_wave.h"
#include "audiowork/editing/stereo_tracks.h"
#include "audiowork/editing/temp_wave_files.h"
#include "audiowork/editing/track_sample_reader.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/message_pump.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "core/ui_services.h"
#include "editing/range_helpers.h"
#include "editing/refresh_after_edit.h"
#include "editing/undo_history.h"
#include "platform/paths.h"
#include "plugins/plugin_host_install.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/song_audio_format.h"
#include "transport/position_displays.h"
#include "platform/static_init.h"
#include "platform/wave_limits.h"

namespace vx {

TGeneratedRenderHooks GeneratedRenderHooks;
VX_CONSTINIT TGeneratedAudioTrack GenAudio;

namespace {

constexpr uint8_t kMonoAudioType = 2;
constexpr uint8_t kStereoAudioType = 3;
constexpr int32_t kNoEnd = 16777214;
constexpr int32_t kBlockFrames = 4096;

// A dot counts only after the last slash, so /a.b/file is returned whole.
std::string PathNoExt(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
  return name.substr(0, dot);
}

void PutLE(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// One mono output file at the song's rate and bits; sizes fixed on Close.
class TOutWave {
 public:
  // Writes a 44-byte PCM header whose RIFF and data sizes are still those of an empty file; Close
  // fills them in once the length is known. The name is kept before the file is opened so that
  // Erase can remove it after a failed write.
  bool Open(const std::string& name, int32_t rate, int32_t bits) {
    if (rate < 1 || bits < 1 || !WaveFormatFits(uint32_t(rate), 1, uint32_t(bits))) return false;
    name_ = name;
    bytesPerSample_ = bits / 8;
    f_ = std::fopen(name.c_str(), "wb");
    if (!f_) return false;
    std::vector<uint8_t> h;
    for (char c : std::string("RIFF")) h.push_back(uint8_t(c));
    PutLE(h, 36, 4);
    for (char c : std::string("WAVEfmt ")) h.push_back(uint8_t(c));
    PutLE(h, 16, 4);
    PutLE(h, 1, 2);
    PutLE(h, 1, 2);
    PutLE(h, uint32_t(rate), 4);
    PutLE(h, uint32_t(rate) * uint32_t(bytesPerSample_), 4);
    PutLE(h, uint32_t(bytesPerSample_), 2);
    PutLE(h, uint32_t(bits), 2);
    for (char c : std::string("data")) h.push_back(uint8_t(c));
    PutLE(h, 0, 4);
    return std::fwrite(h.data(), 1, h.size(), f_) == h.size();
  }
  // 16-bit samples; 24-bit files get them with a zero low byte.
  bool Write(const int16_t* s, int32_t count) {
    if (!f_) return false;
    if (bytesPerSample_ == 2) {
      data_ += uint32_t(count) * 2;
      return std::fwrite(s, 2, size_t(count), f_) == size_t(count);
    }
    // Each sample is scaled up by 256: 0x1234 is stored as the bytes 00 34 12, low byte first.
    wide_.resize(size_t(count) * 3);
    for (int32_t i = 0; i < count; ++i) {
      const uint16_t v = uint16_t(s[i]);
      wide_[size_t(i) * 3] = 0;
      wide_[size_t(i) * 3 + 1] = uint8_t(v & 0xFF);
      wide_[size_t(i) * 3 + 2] = uint8_t(v >> 8);
    }
    data_ += uint32_t(count) * 3;
    return std::fwrite(wide_.data(), 1, wide_.size(), f_) == wide_.size();
  }
  // Offsets 4 and 40 are the RIFF and data size fields of the header that Open wrote. A false
  // return means the file may be unusable, though it is closed in either case.
  bool Close() {
    if (!f_) return false;
    bool ok = true;
    uint8_t b[4];
    const auto put = [&](long at, uint32_t v) {
      for (int i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
      ok = ok && std::fseek(f_, at, SEEK_SET) == 0 && std::fwrite(b, 1, 4, f_) == 4;
    };
    put(4, 36 + data_);
    put(40, data_);
    // fclose stands first in the expression so that it runs even when a size could not be written.
    ok = std::fclose(f_) == 0 && ok;
    f_ = nullptr;
    return ok;
  }
  // Works on a file in any state: one that was never opened has an empty name, and nothing is
  // removed.
  void Erase() {
    if (f_) std::fclose(f_);
    f_ = nullptr;
    if (!name_.empty()) std::remove(name_.c_str());
  }
  ~TOutWave() {
    if (f_) std::fclose(f_);
  }

 private:
  std::string name_;
  std::FILE* f_ = nullptr;
  int32_t bytesPerSample_ = 2;
  uint32_t data_ = 0;
  std::vector<uint8_t> wide_;
};

double TickMs(int32_t tick) { return TicksToMsFloat(std::max(0, tick)); }

int32_t SongPPQ() { return Song.TempoVars && Song.TempoVars->PPQ > 0 ? Song.TempoVars->PPQ : 480; }

// AdjustTrackForTypeChange hears only of real changes, and runs after the new type is in place.
void SetType(int32_t t, uint8_t type) {
  const uint8_t old = Song.TrackVars->TrackType[t];
  Song.TrackVars->TrackType[t] = type;
  if (old != type) AdjustTrackForTypeChange(t, old, type);
}

void TakeBackLevel(bool opened) {
  if (opened && AudioUndoHooks.TakeBackFailedLevel) AudioUndoHooks.TakeBackFailedLevel();
}

std::string Cut60(const std::string& s) { return s.size() > 60 ? s.substr(0, 60) : s; }

}  // namespace

// Takes the last meter that starts at or before the measure; the list has to be in measure order
// for the early break. A measure before the first entry uses that entry, and no meter at all
// counts as 4/4. With 480 PPQ, 6/8 gives 4.0 / 8 * 6 * 480 = 1440 ticks.
int32_t MeasureTicks(int32_t measure) {
  const MeterRec* m = MeterHead;
  const MeterRec* in = m;
  for (; m; m = m->next)
    if (m->Measure <= measure) in = m;
    else break;
  if (!in || in->Denominator == 0) return 4 * SongPPQ();
  return int32_t(std::nearbyint(4.0 / in->Denominator * in->Numerator * SongPPQ()));
}

// The two directions have different slopes: -127 comes to about -60 dB and 127 to about +6 dB.
double MeasureGainDb(int32_t value) {
  if (value == 0) return 0;
  if (value < 1) return value * 0.4724409;
  return value / 21.17;
}

// Rounds to the nearest even frame count: 1000.6 rounds to 1001, which lies above the exact value,
// and goes to 1000, while 1001.2 goes to 1002. Negative ticks count as 0.
int32_t TickToStretchSamples(int32_t tick, int32_t renderRate) {
  const double frames = TickMs(tick) * renderRate * 0.001;
  int32_t n = int32_t(std::nearbyint(frames));
  if (n & 1) n += frames >= n ? 1 : -1;
  return std::max(0, n);
}

// Lists the tempo changes after the first entry, at most 2000, by their sample position at the
// stretcher's own rate. The first tempo is missing here on purpose, since the caller sets it as
// the starting tempo. The array is passed by address, so it has to outlive the rendering.
int32_t FillStretchTempoArray(TBeatMapStretch& b, TTempoAry& ary) {
  int32_t n = 0;
  if (TempoHead)
    for (const TempoRec* t = TempoHead->next; t && n < 2000; t = t->next)
      ary[size_t(n++)] = TTempoMapElem{t->Tempo, TickToStretchSamples(t->Time, b.SampRate)};
  b.SetTempoAry(n > 0 ? &ary : nullptr, n);
  b.CalcLenOfMeasureAryInSampsAtSrcTempo();
  b.CalcLenOfMeasureAryInSampsAtDestTempo();
  return n;
}

// Maps the bars of the song to the source measures to be played and gives each its gain and
// length. With LeadInOffset 1 and LastMeasure 10, first is 1 and the loop fills entries 1 to 11,
// which matches the count last - first + 2.
void SetupJumpMeasures(TBeatMapStretch& b, const TGeneratedRenderInfo& info) {
  b.PlayUsingJumpMeasureAry = true;
  const int32_t first = 2 - info.LeadInOffset;
  const int32_t last = std::clamp(info.LastMeasure, 0, 1998);
  for (int32_t i = std::max(1, first - 1); i <= last + 1; ++i) {
    const int32_t code = info.MeasureVolumes ? info.MeasureVolumes[i] : 0;
    // Gains are stored from index 0, while the jump list below starts at 1, so song bar first has
    // gain slot 0 and jump entry 1. A bar before first is clamped into slot 0 and then overwritten
    // by first itself.
    b.MeasureGainMulAry[size_t(std::clamp(i - first + 1, 1, 2002) - 1)] = DBToGain(MeasureGainDb(code));
  }
  for (int32_t i = first, k = 1; i <= last + 1 && k <= 2000; ++i, ++k) {
    b.JumpMeasureAry[size_t(k)] = info.SourceMeasures ? info.SourceMeasures[i] : k;
    const int32_t t = MeasureTicks(i);
    // The lengths are 16-bit, hence the clamp; a bar without a usable meter length takes the
    // source's measure length.
    b.DestTicksPerMeasureAry[size_t(k)] = int16_t(std::clamp(t > 0 ? t : b.SrcTicksPerMeasure, 1, 32767));
  }
  b.SetJumpMeasureAryNumMeasures(last - first + 2);
}

// Works in a fixed order: channels and file names, undo level, stretcher format, tempo and range,
// block loop, then placement. FileName names the output only in FileOnlyMode; otherwise the audio
// goes to temporary files, and a name given merely silences the question and the closing message.
// Returns false when the user declines or a step fails.
bool RenderGeneratedAudioTrack(bool Quiet, const std::string& FileName, int32_t Track, bool WithUndo, bool UseRange,
                               bool Batch, const TGeneratedRenderInfo& info) {
  TBeatMapStretch* b = GenAudio.GeneratedStretcher;
  if (!b || b->SrcAudio.empty() || !Song.TrackVars || !Song.TimeVars || Track < 1 || Track > 48) return false;
  const bool interactive = !Batch;
  // Channels.
  bool stereo = b->SrcIsStereo;
  const bool empty = Song.TrackVars->EventCount[Track] == 0;
  const uint8_t type = Song.TrackVars->TrackType[Track];
  // Mono source audio for a used track that is not mono is rendered as stereo, so that both of its
  // slots receive a region.
  if (!stereo && !empty && type != kMonoAudioType) stereo = true;
  if (stereo && !empty && type != kStereoAudioType && !MakeTrackStereo(Track)) return false;
  // File names.
  std::string left, right;
  if (info.FileOnlyMode && !FileName.empty()) {
    left = FileName;
    right = PathNoExt(FileName) + "R.WAV";
  } else {
    left = NewTempWaveFileName();
    if (stereo) right = NewTempWaveFileName();
  }
  if (!Quiet && FileName.empty()) {
    const std::string q = PS(27028) + left + PS(27029);
    const bool yes = GeneratedRenderHooks.AskYesNo ? GeneratedRenderHooks.AskYesNo(PS(3359), q) : AskYesNoQuestion(q);
    if (!yes) return false;
  }
  const int32_t bits = SongFileBits == 24 ? 24 : 16;
  TOutWave outL, outR;
  if (!outL.Open(left, SongSampleRate, bits) || (stereo && !outR.Open(right, SongSampleRate, bits))) {
    outL.Erase();
    outR.Erase();
    ShowFlashMessage(5000, PS(27031));
    return false;
  }
  // The streaming driver would read the track while it is rebuilt: it stops
  // for the render and streams again when it ends, whatever way it ends.
  struct TDriverPause {
    // The member initializer runs before the constructor body, so it records the state from before
    // StopAsio.
    bool stopped = AsioDrv.AsioRunning.load();
    TDriverPause() {
      if (stopped) StopAsio();
    }
    ~TDriverPause() {
      // Started again only if the render stopped it, the driver still exists and nothing else has
      // started it meanwhile.
      if (stopped && AsioDrv.AsioDriver && !AsioDrv.AsioRunning.load()) StartAsioDriver();
    }
  } driverPause;
  bool levelOpened = false;
  // One level takes the whole render back (batch renders of a standalone
  // part ask for it as well).
  if (WithUndo) {
    UndoVars.GenericUndoText = PS(3359);
    if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
    if (!AddUndoLevel(254, false, Track)) {
      outL.Erase();
      outR.Erase();
      return false;
    }
    levelOpened = true;
  }
  // Render format.
  b->DestIsStereo = stereo;
  b->nDestChannels = stereo ? 2 : 1;
  b->DestSampFrameSizeBytes = 2 * b->nDestChannels;
  b->DrumSynth.AssignSrcWavePtrs(b->SrcAudio.data(), b->SrcAudioNumSamps, b->SrcIsStereo, stereo);
  const int32_t ppq = SongPPQ();
  // Source ticks are rescaled to the song's resolution: from 120 to 480 PPQ, k is 4 and a measure
  // of 480 ticks becomes 1920.
  if (ppq != b->PPQN) {
    const double k = double(ppq) / b->PPQN;
    b->SetSrcParms(b->SrcTempo, ppq, int32_t(std::nearbyint(b->SrcTickOffset * k)),
                   int32_t(std::nearbyint(b->SrcTicksPerMeasure * k)), 0);
  }
  const double firstTempo = TempoHead && TempoHead->Tempo > 0 ? TempoHead->Tempo : 120.0;
  TTempoAry tempoAry{};
  // The old tempo list is detached before the starting tempo is set; FillStretchTempoArray then
  // attaches the later changes.
  b->SetTempoAry(nullptr, 0);
  b->InitialTempoRatio = 1.0;
  b->SetDestTempo(firstTempo);
  b->SetInitialDestTempo(firstTempo);
  FillStretchTempoArray(*b, tempoAry);
  // Interactive renders follow the jump list, either set up here or kept from the caller; batch
  // renders play their source straight through.
  if (interactive) {
    if (!info.KeepJumpMeasures) SetupJumpMeasures(*b, info);
  } else {
    b->PlayUsingJumpMeasureAry = false;
  }
  b->CalcLenOfMeasureAryInSampsAtSrcTempo();
  b->CalcLenOfMeasureAryInSampsAtDestTempo();
  // Range.
  int32_t startTick = 0, endTick = kNoEnd + 1;
  int64_t rangeFrames = 0;  // at the song rate; 0: to the end of the material
  if (interactive) {
    // Without PartialGeneration the dialog globals are overwritten with the whole range and stay
    // so after the return. A negative LastBarEndTick leaves DialogThru as it was.
    if (!info.PartialGeneration) {
      DialogFrom = info.FirstBarTick;
      DialogThru = info.LastBarEndTick >= 0 ? info.LastBarEndTick : DialogThru;
    }
    startTick = std::max(0, DialogFrom);
    // DialogThru is inclusive, hence the + 1: ticks 0 to 1919 at 480 PPQ and 120 BPM last 2000 ms,
    // or 88,200 frames at 44,100 Hz.
    if (DialogFrom < DialogThru)
      rangeFrames = int64_t(std::nearbyint((TickMs(DialogThru + 1) - TickMs(startTick)) * 0.001 * SongSampleRate));
  } else {
    startTick = UseRange ? std::max(0, DialogFrom + info.BridgeStartTick) : 0;
    endTick = UseRange ? info.ThruValue : DialogThru;
    // An end above kNoEnd means no end; rangeFrames then stays 0 and the loop runs until the
    // material is used up.
    if (endTick <= kNoEnd && endTick > startTick)
      rangeFrames = int64_t(std::nearbyint((TickMs(endTick + 1) - TickMs(startTick)) * 0.001 * SongSampleRate));
  }
  if (startTick > 0) {
    // The destination tempo in force at the start.
    double t = firstTempo;
    for (const TempoRec* r = TempoHead; r && r->Time <= startTick; r = r->next) t = r->Tempo;
    b->SetDestTempo(t);
  }
  b->JumpToTick(startTick, 0, false);
  if (startTick > 0 && b->TempoAryPtr) {
    // Tempo changes before the start are behind the render.
    while (b->TempoAryIdx_ChaseForwardOnly < b->TempoAryCount &&
           (*b->TempoAryPtr)[size_t(b->TempoAryIdx_ChaseForwardOnly)].SampleFrame <= b->SampsPastMeasureOneAtDestTempo)
      ++b->TempoAryIdx_ChaseForwardOnly;
  }
  // The audio already on the track at the range's edges, blended over 441
  // frames into the new audio's head and tail.
  constexpr int32_t kEdge = 441;
  std::unique_ptr<TTrackSampReader> head, tail;
  // The range must be longer than both edges together, so that the head and tail blends never
  // touch the same frame.
  if (interactive && DialogFrom < DialogThru && rangeFrames > 2 * kEdge) {
    head = std::make_unique<TTrackSampReader>();
    const bool read = head->ReadSampsStartingFromTick(Track, DialogFrom, false, kEdge);
    // A short read is still used as the head when the range starts at tick 120 or later and some
    // samples came; otherwise there is no blend.
    if (!read && !(DialogFrom >= 120 && head->SampsReadLt > 0)) head.reset();
    tail = std::make_unique<TTrackSampReader>();
    tail->ReadSampsStartingFromTick(Track, DialogThru + 1, false, -kEdge);
    if (tail->SampsReadLt <= 0) tail.reset();
  }
  const auto edgeSample = [](const TTrackSampReader& r, int32_t i, int c) -> double {
    // Existing mono audio has no right buffer, so its left one serves both channels. Frames
    // outside the buffer count as silence.
    const float* buf = c == 1 && r.PFloatBufRt ? r.PFloatBufRt.get() : r.PFloatBufLt.get();
    return buf && i >= 0 && i < r.NumSampFrames ? buf[i] : 0.0;
  };
  // w is the share of the existing audio, whose floats are scaled by 32768 to 16 bits. With s
  // 1000, w 0.25 and existing 0.5 the result is 750 + 4096 = 4846. The clamp is needed because 1.0
  // would give 32768.
  const auto blend = [](int16_t& s, double w, double existing) {
    s = int16_t(std::clamp(std::nearbyint(s * (1 - w) + w * existing * 32768), -32768.0, 32767.0));
  };
  // Blocks and the rate converter.
  const int32_t ch = stereo ? 2 : 1;
  const int32_t frameBytes = 2 * ch;
  std::unique_ptr<TReSamplerSimple> resampler;
  if (b->SampRate != SongSampleRate)
    resampler = std::make_unique<TReSamplerSimple>(b->SampRate, SongSampleRate, 4, kBlockFrames, stereo);
  // The buffer holds four blocks because the rate converter works in place and needs more input
  // than output when the rate goes down: 4096 frames at 44,100 Hz take about 4458 at 48,000 Hz.
  std::vector<int16_t> block(size_t(kBlockFrames) * 4 * size_t(ch) + 64, 0), split(size_t(kBlockFrames) * 4 + 64);
  // At least 1, since the percentage below divides by it.
  const int64_t startRemaining = std::max<int64_t>(1, b->GetBYTESToEndOfMeasureAryAtDestTempo());
  int64_t position = 0;  // output frames written
  GenAudio.RenderInProgress = 1;
  GenAudio.RenderCancelled = 0;
  if (interactive) {
    std::string caption = PS(2603);
    if (info.Sections > 1)
      caption += " (Song section " + std::to_string(info.Section) + "of" + std::to_string(info.Sections) + ")";
    if (GeneratedRenderHooks.OpenProgress) GeneratedRenderHooks.OpenProgress(caption);
  }
  if (GeneratedRenderHooks.EnableMainWindow) GeneratedRenderHooks.EnableMainWindow(false);
  bool fileError = false;
  int32_t lastPercent = -1;
  for (;;) {
    int64_t outBytes = int64_t(kBlockFrames) * frameBytes;
    if (rangeFrames > 0) outBytes = std::min(outBytes, (rangeFrames - position) * frameBytes);
    if (outBytes < frameBytes) break;
    // outBytes is what the file should get at the song's rate, D what the stretcher must deliver
    // at its own rate. Without a range D is also limited to the material left, and it is cut to
    // whole frames so that the channels cannot swap.
    int64_t D = resampler ? resampler->GetShortInputBytesNeeded(int32_t(outBytes)) : outBytes;
    if (rangeFrames <= 0) D = std::min(D, b->GetBYTESToEndOfMeasureAryAtDestTempo());
    D -= D % frameBytes;
    if (D < 1) break;
    std::fill(block.begin(), block.end(), int16_t(0));
    int32_t got = b->GetStretchSamplesElastique(block.data(), int32_t(D), true);
    if (got <= 0) break;
    if (resampler) {
      // n goes in as the bytes read and is taken afterwards as the bytes produced.
      int32_t n = got;
      if (stereo) resampler->ProcInterleavedStereoBufShort_IO(block.data(), block.data(), n);
      else resampler->ProcMonoShort_IO(block.data(), block.data(), n);
      got = n;
    }
    int32_t frames = got / frameBytes;
    // The converter may return slightly more than was asked for, so the last block is trimmed to
    // the exact range length.
    if (rangeFrames > 0) frames = int32_t(std::min<int64_t>(frames, rangeFrames - position));
    for (int32_t i = 0; i < frames; ++i) {
      const int64_t at = position + i;
      // The old audio fades out from weight 1 at frame 0 to 1/441 at frame 440; the tail runs the
      // other way, from 0 up to 440/441 at the last frame.
      if (head && at < kEdge) {
        const double w = 1.0 - double(at) / kEdge;
        for (int c = 0; c < ch; ++c) blend(block[size_t(i) * size_t(ch) + size_t(c)], w, edgeSample(*head, int32_t(at), c));
      }
      if (tail && at >= rangeFrames - kEdge && at < rangeFrames) {
        const int32_t k = int32_t(at - (rangeFrames - kEdge));
        const double w = double(k) / kEdge;
        for (int c = 0; c < ch; ++c) blend(block[size_t(i) * size_t(ch) + size_t(c)], w, edgeSample(*tail, k, c));
      }
    }
    if (stereo) {
      for (int32_t i = 0; i < frames; ++i) {
        split[size_t(i)] = block[size_t(i) * 2];
        // The right channel uses the second half of split, from index 8192 on, so one allocation
        // serves both files.
        split[size_t(kBlockFrames) * 2 + size_t(i)] = block[size_t(i) * 2 + 1];
      }
      fileError = !outL.Write(split.data(), frames) || !outR.Write(split.data() + size_t(kBlockFrames) * 2, frames);
    } else {
      fileError = !outL.Write(block.data(), frames);
    }
    if (fileError) break;
    position += frames;
    if (rangeFrames > 0 && position >= rangeFrames) break;
    const int64_t remaining = b->GetBYTESToEndOfMeasureAryAtDestTempo();
    // Progress is measured in material consumed, not in frames written, so a partial range can end
    // below 100.
    const int32_t percent = int32_t(std::clamp<int64_t>((startRemaining - remaining) * 100 / startRemaining, 0, 100));
    if (Batch && EscapePressed()) GenAudio.RenderCancelled = 1;
    bool abort = false;
    // The display and the message pump run only when the percentage changes, which spares the loop
    // a pump for each block. StepProgress can therefore ask for an abort only at those moments.
    if (percent != lastPercent) {
      lastPercent = percent;
      if (interactive) {
        if (GeneratedRenderHooks.StepProgress) abort = GeneratedRenderHooks.StepProgress(percent);
      } else {
        // The render counts as the second half of its file's share: file 2 of 4 at 50 percent
        // gives (0.25 + 0.5 + 1) / 4, shown as 44%.
        const int32_t overall = int32_t(std::nearbyint(
            ((percent / 100.0) / 2 + 0.5 + (info.FileNumber - 1)) / std::max(1, info.FileCount) * 100));
        const std::string title = PS(3361) + "  " + std::to_string(overall) + "% " + PS(3362) + ", " + PS(3363) +
                                  " " + std::to_string(info.FileNumber) + "/" + std::to_string(info.FileCount) + " " +
                                  PS(3364) + " " + std::to_string(percent) + "%" + " " + PS(3362) + " " + "(" +
                                  std::to_string(info.PartNumber) + ":" + info.PartName + ")" + " " + PS(3365);
        ShowProgressInTitle(title.c_str());
      }
      ProcessAllMessages();
    }
    if (remaining <= 0 && rangeFrames <= 0) break;
    // Leaving here does not set fileError, so the audio rendered so far is still closed and
    // placed.
    if (abort || GenAudio.RenderCancelled) break;
  }
  // The window is enabled and the progress closed before the error checks, so the failure returns
  // below leave neither behind.
  if (GeneratedRenderHooks.EnableMainWindow) GeneratedRenderHooks.EnableMainWindow(true);
  if (interactive && GeneratedRenderHooks.CloseProgress) GeneratedRenderHooks.CloseProgress();
  GenAudio.RenderInProgress = 0;
  const bool closedL = outL.Close();
  const bool closedR = !stereo || outR.Close();
  // A render without a single frame counts as a failure too.
  if (fileError || !closedL || !closedR || position < 1) {
    // Nothing half-made stays behind: the files go and the level is taken back.
    std::remove(left.c_str());
    if (stereo) std::remove(right.c_str());
    TakeBackLevel(levelOpened);
    ShowFlashMessage(5000, PS(27032));
    return false;
  }
  if (!Quiet && FileName.empty())
    ShowFlashMessage(7000, PS(27033) + " " + left + PS(27034) + "\n\n" + PS(27035) + std::to_string(b->SrcTempo) +
                               "\n\n" + PS(27036) + std::to_string(SlowestSongTempo()) + "\n\n" + PS(27037) +
                               std::to_string(b->SrcTickOffset));
  if (info.FileOnlyMode) return true;
  // Place the audio.
  const int32_t keepTrack = Song.TrackVars->CurrentTrack;
  const int32_t keepTick = Song.TimeVars->CurrentTick;
  Song.TimeVars->CurrentTick = startTick;
  Song.TrackVars->CurrentTrack = Track;
  SetType(Track, stereo ? kStereoAudioType : kMonoAudioType);
  // An empty slot is handed to the level too, so that undo empties it again.
  if (levelOpened) {
    if (Song.TrackVars->EventCount[Track] == 0) SaveSlotListToUndo(Track);
    if (stereo && Song.TrackVars->EventCount[Track + 48] == 0) SaveSlotListToUndo(Track + 48);
  }
  bool placed = InsertWaveFileIntoTrack(startTick, kInsertWaveOverwrite, Track, left, true, false, 0, levelOpened);
  if (placed && stereo) {
    Song.TrackVars->TrackType[Track + 48] = kStereoAudioType;
    placed = InsertWaveFileIntoTrack(startTick, kInsertWaveOverwrite, Track + 48, right, true, false, 0, levelOpened);
  }
  if (!placed) {
    std::remove(left.c_str());
    if (stereo) std::remove(right.c_str());
    TakeBackLevel(levelOpened);
    Song.TimeVars->CurrentTick = keepTick;
    Song.TrackVars->CurrentTrack = keepTrack;
    ShowFlashMessage(5000, PS(27032));
    return false;
  }
  UpdateSongEnd();
  RecountAllTrackEvents();
  Song.TrackVars->TrackType[Track] = stereo ? kStereoAudioType : kMonoAudioType;
  Song.TrackVars->PlayState[Track] = 2;
  if (stereo) {
    Song.TrackVars->TrackType[Track + 48] = kStereoAudioType;
    Song.TrackVars->PlayState[Track + 48] = 2;
  }
  Song.TimeVars->CurrentTick = keepTick;
  if (interactive) {
    std::string name = PS(2604) + info.StyleName;
    // WithUndo sets the undo text to PS(3359) above, so the prefix is meant for renders inside an
    // undo step with another text, and only for songs of one section.
    if (UndoVars.GenericUndoText != PS(3359) && info.Sections <= 1) name = "HN " + name;
    TrackNames[Track] = Cut60(name);
  }
  Song.TrackVars->CurrentTrack = keepTrack;
  Song.TimeVars->AudioEndTick = GetAudioEndTick();
  Song.SongModified = true;
  ChaseAllTracks(Song.TimeVars->CurrentTick);
  SyncTrackInputChannels();
  RefreshAfterEdit();
  return true;
}

// Because the driver is stopped here first, the pause inside the render finds nothing running and
// leaves the restart to this function. The saved setting is written back on normal return and on
// an exception alike.
bool RenderGeneratedAudioTrackMME(const std::string& FileName, int32_t Track, bool WithUndo,
                                  const TGeneratedRenderInfo& info) {
  // The render runs with the wave-device driver setting: a running ASIO
  // driver is stopped first and started again afterwards when it stays on.
  const uint8_t driver = MainOptions.GetByte(MainOpt::AudioDriver);
  if (AsioDrv.AsioRunning.load()) StopAsio();
  if (driver == 1) MainOptions.SetByte(MainOpt::AudioDriver, 0);
  bool ok = false;
  try {
    ok = RenderGeneratedAudioTrack(false, FileName, Track, WithUndo, false, false, info);
  } catch (...) {
    MainOptions.SetByte(MainOpt::AudioDriver, driver);
    throw;
  }
  MainOptions.SetByte(MainOpt::AudioDriver, driver);
  if (driver == 1 && AsioAlwaysOn() && AsioDrv.AsioDriver && !AsioDrv.AsioRunning.load()) StartAsioDriver();
  return ok;
}

// Builds one generated part in steps: read the instructions, move them to song time, mix them into
// the stretcher's source, apply the bar gains, then render in batch mode. Without a section
// (SectionLastBar 0) the instructions keep their own times and no gains are applied.
bool RenderGeneratedAudioPartFile(const std::string& file, int32_t track, const TAudioPartWindow& window) {
  TWAVInstructions w;
  std::string error;
  if (!ReadWaveInstructionsFile(file, w, error)) {
    ShowAppMessage(error);
    return false;
  }
  auto b = std::make_unique<TBeatMapStretch>();
  b->UseElastiqueStretch = true;
  b->SlowestSongTempo = SlowestSongTempo();
  b->SongBeatsPerBar = MeterHead && MeterHead->Numerator == 3 ? 3 : 4;
  // The instructions begin with the generator's lead-in bars: they move back
  // over them and on to the section's start, and stop where the part ends.
  const TAudioRenderWindow range = AudioRenderWindow(window);
  const bool fitted = window.SectionLastBar > 0;
  if (fitted) {
    // Instruction times use 1200 units per quarter note, so at 480 PPQ a tick is 2.5 units.
    const double to1200 = 1200.0 / SongPPQ();
    // Two lead-in bars of four beats give -9600; a section starting at tick 7680 adds 19,200, so
    // everything moves by +9600.
    int32_t shift = -2 * std::clamp(window.StyleBeatsPerBar, 1, 16) * 1200 + int32_t(std::lround(range.StartTick * to1200));
    // With fewer than two lead-in bars less has to be skipped: one bar adds back the tick of bar
    // 2, none that of bar 3.
    if (range.LeadInBars < 2) shift += int32_t(std::lround(MeasureToTick(3 - range.LeadInBars) * to1200));
    // A song whose bars are not the generator's (another meter than the
    // style's, or eighths): the riffs go onto the song's bar starts.
    std::vector<int32_t> barStarts;
    if (MeterNeedsGeneratorMapping())
      for (int32_t bar = 1; bar <= std::clamp(range.LastBar + 3, 2, 2002); ++bar)
        barStarts.push_back(int32_t(std::lround(MeasureToTick(bar) * to1200)));
    FitRiffInstructionsToSong(w, shift, int32_t(std::lround((range.StartTick + range.EndTick) * to1200)), barStarts);
  }
  uint32_t result = 0;
  try {
    result = b->WAVInstructionsToWAVFile(w, -1, true);
  } catch (...) {
    ShowFlashMessage(5000, PS(3565));
    throw;
  }
  if (result != 0) {
    ShowFlashMessage(5000, PS(3565));
    return false;
  }
  // The generator's per-bar volumes of the part, from the section's first measure.
  if (fitted) {
    const std::vector<double> gains = BarGains(window.Part, range.GainCount, range.VBAOffset);
    // Bar n has gain slot n - 1: a later section starting at bar 17 puts its first gain into slot
    // 16. Gains past the end of the array are dropped.
    const int32_t first = window.Section == 1 ? 1 : std::max<int32_t>(1, window.SectionFirstBar);
    for (size_t i = 0; i < gains.size(); ++i)
      if (first + int32_t(i) <= int32_t(b->MeasureGainMulAry.size()))
        b->MeasureGainMulAry[size_t(first - 1) + i] = gains[i];
  }
  if (EscapePressed()) return false;
  // A borrowed pointer: b keeps ownership and dies with this function, so the pointer is cleared
  // after the render.
  GenAudio.GeneratedStretcher = b.get();
  const std::string name = ProgramFolderPath() + "DRUMS_RENDER_TEMP.WAV";
  const int32_t keepThru = DialogThru;
  const int32_t keepFrom = DialogFrom;
  // A later section or a region renders from its start on; the composite is
  // laid out in song time.
  const bool useRange = fitted && (window.PartialRegion || range.StartTick > 0);
  TGeneratedRenderInfo info;
  info.Section = window.Section;
  info.Sections = window.SectionCount;
  info.ThruValue = window.PartialRegion ? window.Thru : 16777215;
  info.FileNumber = std::max(1, window.FileNumber);
  // The count is never below the file number, which keeps the overall percentage in the title
  // within 100.
  info.FileCount = std::max(info.FileNumber, window.FileCount);
  info.PartNumber = window.VivoleadNumber;
  info.PartName = window.VivoleadName;
  // The render reads its range from these dialog globals, so they are lent to it here and the
  // user's values are restored afterwards.
  DialogFrom = useRange ? range.DialogFrom : 0;
  DialogThru = range.DialogThru;
  const bool ok = RenderGeneratedAudioTrack(true, name, track, window.OwnUndoLevel, useRange, true, info);
  DialogFrom = keepFrom;
  DialogThru = keepThru;
  GenAudio.GeneratedStretcher = nullptr;
  return ok;
}

}  // namespace vx
