// ProcessFileToFile: the input WAV through the top component, 32 samples at a
// time, into one mono or stereo WAV file or one mono file per voice copy.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "harmony/audio_subsystem.h"
#include "harmony/component_base.h"
#include "harmony/harmony_engine.h"
#include "harmony/wav_access.h"

namespace vx {

namespace {

// The MIDI reader is given a sample time of 32.0 / kRate per call, so this block length has to
// stay at 32 or notes and audio drift apart.
constexpr int32_t kFrame = HNHF_BLOCK;
constexpr double kRate = 44100.0;

// Values the voices and the mixer point at for the whole render.
struct TRenderValues {
  double Gain[4] = {};
  double Portamento = 0.0, Naturalization = 0.0, FlexTime = 0.0;
  double DryGain = 0.0, DryPan = 0.0;
  double Detune = 4.0;
  double MonoPan = 0.0;
};
// Voices and mixer are handed addresses inside this object, so it has to outlive every render's
// subsystem; Run resets it before handing them out.
TRenderValues g_values;

// n values evenly over width w around m, kept inside [lo, hi].
void Spread(int32_t n, double m, double w, double lo, double hi, double* out, int32_t stride) {
  // A single value is the centre itself, which also avoids dividing by n - 1 = 0 below.
  if (n == 1) {
    out[0] = m;
    return;
  }
  const double s = m - w / 2;
  double shift = 0.0;
  // The whole window is moved rather than clipped, so the spacing survives at the edges. With n =
  // 3, m = 0.05, w = 0.15 and lo = 0, s is -0.025, shift is 0.025 and the values are 0, 0.075 and
  // 0.15.
  if (s < lo)
    shift = lo - s;
  else if (m + w / 2 > hi)
    shift = hi - (m + w / 2);
  for (int32_t k = 0; k < n; ++k) out[k * stride] = s + shift + k * w / (n - 1);
}

// Everything a render holds; released once, on every path.
class TRender {
 public:
  ~TRender() { Release(); }

  explicit TRender(THarmonyProgress* progress) : progress_(progress) {}
  bool Run(THarmonyRenderResult& result, bool preview);
  // Closes everything once; false when an output could not be completed.
  bool Release();

 private:
  bool Fail(int32_t code) {
    SetHarmonyEngineError(code);
    return false;
  }
  THarmonyWavStream input_;
  bool inputOpen_ = false;
  // Slot 0 belongs to the input, hence the offset of one.
  std::vector<THarmonyWavStream> outputs_;  // output n in slot n + 1
  HNHF_AudioSubsystem* top_ = nullptr;
  THarmonyProgress* progress_ = nullptr;
  bool shown_ = false;
  int32_t written_ = 0;
  bool released_ = false;
};

// The reader goes before top_, because Run pointed its outputs at arrays inside top_. The flag
// makes a second call return true without doing anything, so only the first call reports whether
// the outputs were completed.
bool TRender::Release() {
  if (released_) return true;
  released_ = true;
  if (shown_) progress_->Close();
  ReleaseHarmonyReader();
  HNHF_AudioSubsystemFree(top_);
  top_ = nullptr;
  if (inputOpen_) CloseWav(0);
  bool ok = true;
  // &= does not short-circuit, so the remaining files are still finished after one has failed.
  for (size_t n = 0; n < outputs_.size(); ++n) ok &= FinishWav(static_cast<int32_t>(n) + 1, outputs_[n], written_);
  return ok;
}

bool TRender::Run(THarmonyRenderResult& result, bool preview) {
  THarmonyEngineState& e = HarmonyEngine;
  THarmonySliders& sl = e.Sliders;
  THarmonyEngineSettings& st = e.Settings;
  result = THarmonyRenderResult{};
  const int32_t voices = std::clamp(e.NumVoices, 1, 4);
  const double flex = std::clamp(sl.Timing, 0.0, 1.0);
  // Blocks of output to discard: a fixed 24 plus half of a 300 ms timing range. With flex = 0.1
  // that is 15 ms, or 661.5 samples, giving 20 blocks and 44 in all.
  const int32_t latency = 24 + static_cast<int32_t>(flex * 300 * 0.5 * 0.001 * kRate / kFrame);
  const int32_t choir = std::clamp(st.ChoirMode, 0, 3);
  // At most 4 x 4 = 16 copies, which is the size of the Pan and Gender arrays in the settings.
  const int32_t copies = (choir + 1) * voices;

  if (!OpenWavForReading(0, e.InputPath, false, input_)) {
    ReleaseHarmonyReader();
    return Fail(kHarmonyInputError);
  }
  inputOpen_ = true;
  if (input_.SampleRate != 44100) {
    rpl_ReportError("ProcessFileToFile", "Audio input must be 44.1 KHz");
    return Fail(kHarmonySetupError);
  }
  if (input_.BytesPerSample != 2) {
    rpl_ReportError("ProcessFileToFile", "Audio input must be 16-bit");
    return Fail(kHarmonySetupError);
  }

  const int32_t fileCount = e.Separate ? copies : 1;
  for (int32_t n = 1; n <= fileCount; ++n) {
    THarmonyWavStream out;
    const std::string name = e.Separate ? HarmonyVoiceFileName(e.OutputPath, n) : e.OutputPath;
    if (name.size() > kHarmonyMaxPath || !CreateWav(n, name, input_, out)) return Fail(kHarmonyOutputError);
    out.Channels = !e.Separate && e.Stereo ? 2 : 1;
    // Stored before the header is written, so that Release also finishes a file whose header
    // failed.
    outputs_.push_back(out);
    if (!WriteWavHeader(n, outputs_.back())) return Fail(kHarmonyOutputError);
  }

  const int32_t startFrame = static_cast<int32_t>(e.StartMs * 0.001 * kRate);
  SeekWavFrame(0, startFrame, input_);
  int64_t total = (static_cast<int64_t>(input_.FileSize) - input_.DataOffset) / input_.Channels / input_.BytesPerSample;
  // EndMs counts from the start of the file, and 0 means up to its end. Start 1000 and end 3000
  // give 132300 - 44100 = 88200 frames; a start beyond the end gives 0.
  if (e.EndMs > 0) total = std::min<int64_t>(total, static_cast<int64_t>(e.EndMs * 0.001 * kRate));
  total = std::max<int64_t>(0, total - startFrame);

  top_ = HNHF_AudioSubsystemSetNew(voices, choir, flex * 150.0);
  if (!top_) return Fail(kHarmonySetupError);

  // PrepareHarmonyRun leaves a reader for the first render, but Release frees it afterwards, so a
  // later render builds its own with the same setup.
  if (!e.Reader) {
    e.Reader = rpl_MidiFileInputNew();
    if (!e.Reader) return Fail(kHarmonyInputError);
    int r = rpl_MidiFileInputSetFileName(e.Reader, e.MidiPath.c_str());
    if (r == 0) r = rpl_MidiFileInputSetNumVoices(e.Reader, e.Mode == 1 ? 4 : voices);
    if (r == 0) r = rpl_MidiFileInputSetSampleTime(e.Reader, 32.0 / kRate);
    if (r == 0) r = rpl_MidiFileInputSetSourceParams(e.Reader, 0, e.Mode == 1 ? 1 : voices, e.VoiceTracks);
    if (r) return Fail(kHarmonySetupError);
  }

  // The subsystem is pointed at these locals, so it may only be processed while Run is active.
  double inputFrame[kFrame] = {};
  double left[kFrame] = {}, right[kFrame] = {};
  double* const outs[2] = {left, right};
  int r = HNHF_AudioSubsystemSetAudioInputPointer(top_, inputFrame, kFrame);
  r |= HNHF_AudioSubsystemSetOutputPointers(top_, outs);
  r |= rpl_MidiFileInputSetOutputPointers(e.Reader, top_->MidiNote, top_->MidiVelocity, top_->MidiChannel);

  TRenderValues& v = g_values;
  v = TRenderValues{};
  v.FlexTime = flex;
  v.DryGain = std::clamp(sl.DryLevel, 0.0, 1.0);
  // Mono output sets the dry signal and the voices to pan 0; its peak and clipping are then
  // counted on the left buffer alone.
  v.DryPan = e.Stereo ? 0.5 : 0.0;
  st.DryGain = v.DryGain;
  st.DryPan = v.DryPan;
  r |= rpl_StereoMixerSetGainInputPointer(top_->Mixer, 0, &v.DryGain);
  r |= rpl_StereoMixerSetPanInputPointer(top_->Mixer, 0, &v.DryPan);
  r |= HNHF_AudioSubsystemSetHarmonyMode(top_, e.Mode, 4, e.Voicing);
  if (r) return Fail(kHarmonySetupError);

  // Each choir step takes 2 dB off every copy to offset the added voices: choir 3 gives -6 dB, a
  // factor of about 0.5.
  const double attenuation = std::pow(10.0, -2.0 * choir * 0.05);
  v.Portamento = sl.Portamento * 100.0;
  v.Naturalization = std::clamp(sl.Pitch, 0.0, 0.99);
  st.Portamento = v.Portamento;
  st.Naturalization = v.Naturalization;
  st.FlexTime = flex;
  for (int32_t hv = 0; hv < voices; ++hv) {
    // Copy k of voice hv sits at hv + k * voices. With two voices and choir 1, voice 1 owns
    // entries 1 and 3, and a pan of 0.5 becomes 0.425 and 0.575.
    Spread(choir + 1, std::clamp(sl.Pan[hv], 0.0, 1.0), 0.15, 0.0, 1.0, st.Pan + hv, voices);
    Spread(choir + 1, std::clamp(sl.Gender[hv], 0.75, 1.333333), 0.1, 0.75, 1.333, st.Gender + hv, voices);
    v.Gain[hv] = std::clamp(sl.Level[hv], 0.0, 1.0) * attenuation;
    st.VoiceGain[hv] = v.Gain[hv];
    for (int32_t k = 0; k <= choir; ++k) {
      const int32_t i = hv + k * voices;
      rpl_HarmonyVoice* voice = top_->Voices[i];
      // Mixer input 0 carries the dry signal, so copy i uses input i + 1.
      int m = rpl_StereoMixerSetGainInputPointer(top_->Mixer, i + 1, &v.Gain[hv]);
      m |= rpl_StereoMixerSetPanInputPointer(top_->Mixer, i + 1, e.Stereo ? &st.Pan[i] : &v.MonoPan);
      if (m) return Fail(kHarmonySetupError);
      rpl_HarmonyVoiceSetFormantPointer(voice, &st.Gender[i]);
      rpl_HarmonyVoiceSetPortamentoPointer(voice, &v.Portamento);
      rpl_HarmonyVoiceSetTimingSpreadPointer(voice, &v.FlexTime);
      rpl_HarmonyVoiceSetTimingDecoupleType(voice, static_cast<int8_t>(k));
      // The first copy keeps its pitch; only the added ones are detuned.
      if (k > 0) rpl_HarmonyVoiceSetDetunePointer(voice, &v.Detune);
      rpl_HarmonyVoiceSetHumanizePointer(voice, &v.Naturalization);
      rpl_HarmonyVoiceSetStylePointer(voice, &st.Preset[hv]);
    }
  }
  // Splits the slider into thirds: 0 gives -1, 0.5 gives 0 and 1 gives 2, which the clamp in the
  // block loop brings down to 1.
  top_->OctaveSelector = static_cast<int32_t>(sl.Octave * 3.0) - 1;

  if (progress_) {
    if (!progress_->Show()) return Fail(kHarmonyMemoryError);
    shown_ = true;
  }

  // Runs the reader up to the start point so that its notes match the audio there; 1000 ms takes
  // 1378 blocks.
  const int32_t preroll = static_cast<int32_t>(e.StartMs * 0.001 * kRate / kFrame);
  for (int32_t i = 0; i < preroll; ++i)
    if (rpl_MidiFileInputProcess(e.Reader)) return Fail(kHarmonyProcessError);

  float ch[4][kFrame] = {};
  float* const chans[4] = {ch[0], ch[1], ch[2], ch[3]};
  uint8_t scratch[kFrame * 4 * 4];
  double envelope = 0.0;
  int32_t loudFrames = 0;
  bool signalSeen = false;
  double peak = 0.0;
  int32_t clipped = 0;
  auto count = [&](double x) {
    const double a = std::fabs(x);
    if (a > peak) peak = a;
    if (a >= 1.0) ++clipped;
  };
  float mono[kFrame], stereoL[kFrame], stereoR[kFrame];
  for (int32_t j = 0; written_ < total; ++j) {
    // A short last block is dropped, and the silence loop below makes up its frames.
    if (ReadWavFrames(0, kFrame, input_, chans, scratch) < kFrame) break;
    double p = 0.0;
    for (int32_t n = 0; n < kFrame; ++n) {
      inputFrame[n] = ch[0][n];
      p = std::max(p, std::fabs(inputFrame[n]));
    }
    // The held peak decays by a tenth per block, and eleven blocks in a row above 0.05 count as
    // signal. A lone peak of 0.5 stays above for 22 blocks and passes; one of 0.1 lasts 7 and does
    // not.
    const double env = std::max(envelope, p);
    envelope = 0.9 * env;
    if (env > 0.05) {
      if (++loudFrames > 10) signalSeen = true;
    } else {
      loudFrames = 0;
    }
    if (rpl_MidiFileInputProcess(e.Reader)) return Fail(kHarmonyProcessError);
    const int32_t octave = std::clamp(top_->OctaveSelector, -1, 1);
    for (int q = 0; q < 4; ++q) top_->ShiftedMidiNote[q] = std::max(0.0, top_->MidiNote[q] + 12.0 * octave);
    // Placed after the reader's step, so skipped quiet blocks still advance the MIDI along with
    // the audio.
    if (preview && !signalSeen) continue;
    if (HNHF_AudioSubsystemProcess(top_)) return Fail(kHarmonyProcessError);
    // Early output is only the chain's delay; dropping it lines the result up with the input.
    if (j < latency) continue;
    const int32_t frames = static_cast<int32_t>(std::min<int64_t>(kFrame, total - written_));
    if (e.Separate) {
      for (int32_t i = 0; i < copies; ++i) {
        // These files take the voice outputs instead of the mix, so the gain is applied here; i %
        // voices recovers the voice from the copy index.
        const double gain = v.Gain[i % voices];
        for (int32_t n = 0; n < frames; ++n) {
          mono[n] = static_cast<float>(top_->VoiceOutput[i][n] * gain);
          count(mono[n]);
        }
        const float* const c[4] = {mono, nullptr, nullptr, nullptr};
        if (WriteWavFrames(i + 1, frames, outputs_[i], c) != frames) return Fail(kHarmonyWriteError);
      }
    } else {
      for (int32_t n = 0; n < frames; ++n) {
        stereoL[n] = static_cast<float>(left[n]);
        stereoR[n] = static_cast<float>(right[n]);
        count(stereoL[n]);
        if (e.Stereo) count(stereoR[n]);
      }
      const float* const c[4] = {stereoL, stereoR, nullptr, nullptr};
      if (WriteWavFrames(1, frames, outputs_[0], c) != frames) return Fail(kHarmonyWriteError);
    }
    written_ += frames;
    // Updated per block so that the caller still gets figures when a later block fails.
    result.Peak = static_cast<float>(peak);
    result.Clipped = clipped;
    result.FramesWritten = written_;
    if (j % 16 == 0 && shown_ && total > 0)
      progress_->SetPercent(static_cast<int32_t>(static_cast<int64_t>(written_) * 100 / total));
  }

  // The output is as long as the range: the frames lost to the latency come back as silence.
  if (!(preview && written_ == 0)) {
    // A preview that wrote nothing skips this and stays empty.
    const float silence[kFrame] = {};
    const float* const c[4] = {silence, silence, nullptr, nullptr};
    while (written_ < total) {
      const int32_t frames = static_cast<int32_t>(std::min<int64_t>(kFrame, total - written_));
      for (size_t n = 0; n < outputs_.size(); ++n)
        if (WriteWavFrames(static_cast<int32_t>(n) + 1, frames, outputs_[n], c) != frames) return Fail(kHarmonyWriteError);
      // Silence has to be counted too, since Release passes written_ to FinishWav as the length.
      written_ += frames;
    }
  }
  result.Peak = static_cast<float>(peak);
  result.Clipped = clipped;
  result.FramesWritten = written_;
  return true;
}

}  // namespace

bool ProcessFileToFile(THarmonyRenderResult& result, bool preview, THarmonyProgress* progress) {
  TRender render(progress);
  const bool ok = render.Run(result, preview);
  // Released explicitly because the destructor would lose the outcome. A failure here sets the
  // write error only when Run succeeded, so an earlier error code is kept.
  if (!render.Release() && ok) {
    SetHarmonyEngineError(kHarmonyWriteError);
    return false;
  }
  return ok;
}

}  // namespace vx
