/*
 * Makes harmony voices from one input signal and mixes them with a delayed copy of that signal,
 * one 32-sample block per call. Build joins the parts by handing them addresses of fields inside
 * the subsystem record, so a value written by one stage is read by the next without being passed
 * along, and the record must stay where it is while the parts live. The input and output pointers
 * have to be set before processing. Within a block the order is fixed: filter, halve the rate,
 * find the pitch, choose the target notes, run the voices, mix.
 */
#include "harmony/audio_subsystem.h"

#include <cmath>

#include "harmony/component_base.h"

namespace vx {

namespace {

const double kVoiceSeeds[HNHF_MAX_VOICES] = {0.722, 0.322, 0.876, 0.732, 0.592, 0.876, 0.212, 0.531,
                                             0.04,  0.119, 0.585, 0.421, 0.143, 0.431, 0.246, 0.434};

const double kLowB[3][3] = {{1, 2, 1}, {1, 2, 1}, {0.0073, 0.0146, 0.0073}};
const double kLowA[3][2] = {{-1.0753, 0.3742}, {-0.5909, 0.5918}, {-0.2121, 0.8583}};
// The two numerator terms cancel for a constant input, which removes any DC offset.
const double kDcB[3] = {0.995, -0.995, 0};
const double kDcA[2] = {-0.995, 0};

// Creates and wires every part; false when one failed (it has reported).
bool Build(HNHF_AudioSubsystem* s, double timingSpreadMs) {
  // An early return leaves a half-built record, which the caller releases.
  s->Mixer = rpl_StereoMixerNew();
  s->DcCut = rpl_BiquadNew();
  s->Detector = rpl_SPACE_detectorSetNew();
  s->Precise = rpl_PrecisePitchSetNew(HNHF_BLOCK);
  s->Logic = rpl_HarmonyLogicNew();
  for (auto*& b : s->LowBand) b = rpl_BiquadNew();
  for (int32_t j = 0; j < s->NumVoices; ++j) {
    s->Voices[j] = rpl_HarmonyVoiceNew();
    s->VoiceOutput[j] = rpl_AllocArray<double>(HNHF_BLOCK);
    if (!s->Voices[j] || !s->VoiceOutput[j]) return false;
  }
  if (!s->Mixer || !s->DcCut || !s->Detector || !s->Precise || !s->Logic || !s->LowBand[0] || !s->LowBand[1] ||
      !s->LowBand[2])
    return false;

  // Dry delay: the timing spread plus 768 samples (17.414966 ms), in whole blocks.
  const int32_t l0 = static_cast<int32_t>((timingSpreadMs + 17.414966) * 0.001 * HNHF_SAMPLE_RATE);
  // With no spread, l0 is 768, or 24 blocks, and the line gets 25 blocks, 800 samples. With 10 ms,
  // l0 is 1209, rounded down to 1184 and then extended to 1216. Whole blocks let the read and
  // write positions wrap exactly at the end, so no block is ever split.
  s->DelayLength = (l0 / HNHF_BLOCK) * HNHF_BLOCK + HNHF_BLOCK;
  s->DelayLine = rpl_AllocArray<double>(s->DelayLength);
  if (!s->DelayLine) return false;
  s->DelayWrite = 0;
  // Reading starts one block ahead of writing, at the oldest block in the ring. The delay is
  // therefore DelayLength less one block: 768 samples for a line of 800.
  s->DelayRead = HNHF_BLOCK;

  // Results are gathered with OR, so one failed setter anywhere makes Build return false at the
  // end.
  int r = 0;
  for (int i = 0; i < 3; ++i) {
    r |= rpl_BiquadSetCoefficients(s->LowBand[i], kLowB[i], kLowA[i]);
    r |= rpl_BiquadSetLength(s->LowBand[i], HNHF_BLOCK);
    // The first section takes the caller's buffer, which is connected later by
    // HNHF_AudioSubsystemSetAudioInputPointer. The other two filter Filtered in place.
    if (i > 0) r |= rpl_BiquadSetInputPointer(s->LowBand[i], s->Filtered);
    r |= rpl_BiquadSetOutputPointer(s->LowBand[i], s->Filtered);
  }
  r |= rpl_BiquadSetCoefficients(s->DcCut, kDcB, kDcA);
  // This filter runs after every second sample has been dropped, so its block is 16 samples.
  r |= rpl_BiquadSetLength(s->DcCut, HNHF_BLOCK / 2);
  r |= rpl_BiquadSetInputPointer(s->DcCut, s->Decimated);
  r |= rpl_BiquadSetOutputPointer(s->DcCut, s->DcCutBlock);

  r |= rpl_StereoMixerSetAudioInputPointer(s->Mixer, 0, s->DelayLine + s->DelayRead, HNHF_BLOCK);
  for (int32_t j = 0; j < s->NumVoices; ++j)
    r |= rpl_StereoMixerSetAudioInputPointer(s->Mixer, j + 1, s->VoiceOutput[j], HNHF_BLOCK);

  r |= rpl_SPACE_detectorSetInputPortPtr(s->Detector, s->DcCutBlock, HNHF_BLOCK / 2);
  r |= rpl_SPACE_detectorSetPitchOutput(s->Detector, &s->RawPeriod);
  r |= rpl_SPACE_detectorSetVoicingOutput(s->Detector, &s->Voicing);
  r |= rpl_SPACE_detectorSetPitchInterval(s->Detector, 128);

  r |= rpl_PrecisePitchSetRoughPeriodPointer(s->Precise, &s->RawPeriodMs);
  r |= rpl_PrecisePitchSetVoicingPointer(s->Precise, &s->Voicing);
  r |= rpl_PrecisePitchSetOutputPointer(s->Precise, &s->RefinedPeriodMs);
  r |= rpl_PrecisePitchSetAudioLength(s->Precise, HNHF_BLOCK);
  r |= rpl_PrecisePitchSetThresholds(s->Precise, 0.75, 0.75);
  r |= rpl_PrecisePitchSetFs(s->Precise, HNHF_SAMPLE_RATE);
  r |= rpl_PrecisePitchSetPitchToler(s->Precise, 1.059463);
  r |= rpl_PrecisePitchSetBufferOverlap(s->Precise, 1024);

  r |= rpl_HarmonyLogicSetInputNotePointer(s->Logic, &s->DetectedNote);
  r |= rpl_HarmonyLogicSetVoicedPointer(s->Logic, &s->Voiced);
  r |= rpl_HarmonyLogicSetMidiNotesPointer(s->Logic, s->ShiftedMidiNote);
  r |= rpl_HarmonyLogicSetMidiVelocitiesPointer(s->Logic, s->MidiVelocity);
  r |= rpl_HarmonyLogicSetOutputNotesPointer(s->Logic, s->TargetNote);
  r |= rpl_HarmonyLogicSetOutputModePointer(s->Logic, &s->OutputModeEcho);
  r |= rpl_HarmonyLogicSetVoiceOnPointer(s->Logic, s->VoiceActive);
  r |= rpl_HarmonyLogicSetSmoothness(s->Logic, 0.0);
  r |= rpl_HarmonyLogicSetTuningType(s->Logic, 0);
  r |= rpl_HarmonyLogicSetMinimumNotes(s->Logic, 1);
  r |= rpl_HarmonyLogicSetLimits(s->Logic, 24.0, -24.0, 24.0);
  r |= rpl_HarmonyLogicSetOutputMode(s->Logic, 1);

  s->Portamento = 10.0;
  for (double& f : s->Formant) f = 1.0;
  for (int32_t j = 0; j < s->NumVoices; ++j) {
    rpl_HarmonyVoice* v = s->Voices[j];
    // Doublings share the note, active flag and formant of their harmony voice but have their own
    // seed and output buffer. With 3 harmony voices and 1 doubling, voices 0 to 5 map to 0, 1, 2,
    // 0, 1, 2.
    const int32_t hv = j % s->NumHarmonyVoices;
    r |= rpl_HarmonyVoiceSetPitchPointer(v, &s->RefinedPeriodMs);
    r |= rpl_HarmonyVoiceSetVoicingPointer(v, &s->Voicing);
    r |= rpl_HarmonyVoiceSetTargetNotePointer(v, &s->TargetNote[hv]);
    r |= rpl_HarmonyVoiceSetActivePointer(v, &s->VoiceActive[hv]);
    r |= rpl_HarmonyVoiceSetFormantPointer(v, &s->Formant[hv]);
    r |= rpl_HarmonyVoiceSetHumanizePointer(v, &s->Humanize);
    r |= rpl_HarmonyVoiceSetDetunePointer(v, &s->DoublingDetune);
    r |= rpl_HarmonyVoiceSetTimingSpreadPointer(v, &s->TimingSpread);
    r |= rpl_HarmonyVoiceSetTranspositionPointer(v, &s->Transposition);
    r |= rpl_HarmonyVoiceSetPortamentoPointer(v, &s->Portamento);
    r |= rpl_HarmonyVoiceSetStylePointer(v, &s->Style);
    r |= rpl_HarmonyVoiceSetOutputPointer(v, s->VoiceOutput[j]);
    r |= rpl_HarmonyVoiceSetSeed(v, kVoiceSeeds[j]);
    r |= rpl_HarmonyVoiceSetSampleRate(v, HNHF_SAMPLE_RATE);
    r |= rpl_HarmonyVoiceSetPitchInterval(v, 8.0);
  }
  return r == 0;
}

}  // namespace

HNHF_AudioSubsystem* HNHF_AudioSubsystemSetNew(int32_t voices, int32_t doublings, double timingSpreadMs) {
  const char* op = "HNHF_AudioSubsystemSetNew";
  // These two limits give at most 4 x (3 + 1) = 16 voices, which keeps the voice arrays and
  // kVoiceSeeds within HNHF_MAX_VOICES.
  if (voices < 1 || voices > 4) {
    rpl_ReportError(op, "Invalid number of harmony voices requested.");
    return nullptr;
  }
  if (doublings < 0 || doublings > 3) {
    rpl_ReportError(op, "Invalid number of doubled voices requested.");
    return nullptr;
  }
  HNHF_AudioSubsystem* s = rpl_AllocRecord<HNHF_AudioSubsystem>();
  if (!s) {
    rpl_ReportError(op, "Error allocating memory for HNHF_AudioSubsystem component structure.");
    return nullptr;
  }
  s->NumHarmonyVoices = voices;
  s->NumDoublings = doublings;
  s->NumVoices = voices * (doublings + 1);
  s->InputLength = HNHF_BLOCK;
  // The same value that processing stores when it finds no usable pitch.
  s->DetectedNote = 127.0;
  if (!Build(s, timingSpreadMs < 0 ? 0.0 : timingSpreadMs) || HNHF_AudioSubsystemInitDefinedParameters(s)) {
    HNHF_AudioSubsystemFree(s);
    return nullptr;
  }
  return s;
}

void HNHF_AudioSubsystemFree(HNHF_AudioSubsystem* s) {
  if (!s) return;
  rpl_StereoMixerFree(s->Mixer);
  for (auto* b : s->LowBand) rpl_BiquadFree(b);
  rpl_BiquadFree(s->DcCut);
  rpl_SPACE_detectorFree(s->Detector);
  rpl_PrecisePitchFree(s->Precise);
  rpl_HarmonyLogicFree(s->Logic);
  // Goes through all 16 slots, not just NumVoices, so it relies on unused slots being null. That
  // also lets it clean up after a Build that stopped halfway.
  for (int32_t j = 0; j < HNHF_MAX_VOICES; ++j) {
    rpl_HarmonyVoiceFree(s->Voices[j]);
    rpl_FreeArray(s->VoiceOutput[j]);
  }
  rpl_FreeArray(s->DelayLine);
  delete s;
}

int HNHF_AudioSubsystemInitDefinedParameters(HNHF_AudioSubsystem* s) {
  if (!s) return rpl_ReportNullDefaults("HNHF_AudioSubsystemInitDefinedParameters");
  return 0;
}

// Keeps the pointer without copying, so the buffer must stay valid and be refilled before each
// block. Processing reads 32 samples from it whatever length says. A failure returns at once, with
// the earlier parts already pointing at the new buffer.
int HNHF_AudioSubsystemSetAudioInputPointer(HNHF_AudioSubsystem* s, const double* input, int32_t length) {
  if (!s) return 0;
  s->Input = input;
  s->InputLength = length;
  if (int r = rpl_BiquadSetInputPointer(s->LowBand[0], input)) return r;
  for (int32_t j = 0; j < s->NumVoices; ++j)
    if (int r = rpl_HarmonyVoiceSetAudioInputPointer(s->Voices[j], input, HNHF_BLOCK)) return r;
  return rpl_PrecisePitchSetInputPointer(s->Precise, input);
}

int HNHF_AudioSubsystemSetOutputPointers(HNHF_AudioSubsystem* s, double* const outputs[2]) {
  if (!s) return 0;
  s->Left = outputs[0];
  s->Right = outputs[1];
  return rpl_StereoMixerSetOutputPointers(s->Mixer, s->Left, s->Right);
}

int HNHF_AudioSubsystemSetHarmonyMode(HNHF_AudioSubsystem* s, int32_t mode, int32_t count, const double* voicings) {
  const char* op = "HNHF_AudioSubsystemSetHarmonyMode";
  if (mode < 0) return rpl_ReportError(op, "Harmony Mode must be >= 0");
  // All values given are checked before anything changes, though only the first four are used.
  // Missing ones become 0: two voicings 4 and 7 are passed on as 4, 7, 0, 0.
  for (int32_t i = 0; i < count; ++i)
    if (voicings[i] < -100.0 || voicings[i] > 100.0)
      return rpl_ReportError(op, "Voicings must be smallish positive or negative numbers");
  if (!s) return 0;
  s->HarmonyMode = mode;
  double four[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < count && i < 4; ++i) four[i] = voicings[i];
  if (int r = rpl_HarmonyLogicSetHarmonyMode(s->Logic, static_cast<int8_t>(mode))) return r;
  return rpl_HarmonyLogicSetVoicing(s->Logic, four);
}

int HNHF_AudioSubsystemProcess(HNHF_AudioSubsystem* s) {
  const char* op = "HNHF_AudioSubsystemProcess";
  if (!s->Input || !s->Left || !s->Right) return rpl_ReportError(op, "Input or output pointer not set.");
  for (int32_t i = 0; i < HNHF_BLOCK; ++i) s->DelayLine[s->DelayWrite + i] = s->Input[i];
  s->DelayWrite += HNHF_BLOCK;
  if (s->DelayWrite >= s->DelayLength) s->DelayWrite = 0;

  for (auto* b : s->LowBand)
    if (rpl_BiquadProcess(b)) return rpl_ReportError(op, "Error executing LowBandFilter");
  // Keeps the even samples, which halves the rate to 22050 Hz. The low-pass sections must run
  // first, or higher frequencies would fold down into the pitch range.
  for (int32_t i = 0; i < HNHF_BLOCK / 2; ++i) s->Decimated[i] = s->Filtered[2 * i];
  if (rpl_BiquadProcess(s->DcCut)) return rpl_ReportError(op, "Error executing DC Cut Filter");
  if (rpl_SPACE_detectorProcess(s->Detector)) return rpl_ReportError(op, "Error executing Pitch Detector");
  // Converts samples to milliseconds for the precise stage: 441 samples become 10 ms.
  s->RawPeriodMs = s->RawPeriod * 1000.0 / HNHF_SAMPLE_RATE;
  if (rpl_PrecisePitchProcess(s->Precise)) return rpl_ReportError(op, "Error executing Pitch Detector");
  s->Voiced = s->Voicing >= 2 ? 1 : 0;
  // Turns the period into a MIDI note. At 440 Hz the period is 2.2727 ms, the product is 1, its
  // logarithm 0 and the note 69; twice the period gives 57. The lower bound keeps a zero period
  // out of the logarithm.
  s->DetectedNote = s->RefinedPeriodMs >= 0.001 ? 69.0 - 12.0 * std::log2(0.44 * s->RefinedPeriodMs) : 127.0;
  // Has to run before the voices, which read TargetNote and VoiceActive through their pointers.
  rpl_HarmonyLogicProcess(s->Logic);
  for (int32_t j = 0; j < s->NumVoices; ++j)
    if (rpl_HarmonyVoiceProcess(s->Voices[j])) return rpl_ReportError(op, "Error executing Harmony Voice");

  // The dry input moves through the ring, so the mixer is pointed at the current block each time,
  // before DelayRead advances. The voice buffers stay put and need no such step.
  rpl_StereoMixerSetAudioInputPointer(s->Mixer, 0, s->DelayLine + s->DelayRead, HNHF_BLOCK);
  s->DelayRead += HNHF_BLOCK;
  if (s->DelayRead >= s->DelayLength) s->DelayRead = 0;
  if (rpl_StereoMixerProcess(s->Mixer)) return rpl_ReportError(op, "Error executing Output Mixer");
  ++s->BlockCount;
  return 0;
}

}  // namespace vx
