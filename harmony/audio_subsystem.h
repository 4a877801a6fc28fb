#pragma once
// The harmony engine's top component: the input filters, the pitch analysis,
// the harmony logic, up to sixteen voices and the output mixer, wired
// together and run on 32-sample blocks at 44.1 kHz. The file processing feeds
// it block by block and reads the mixed stereo pair (or each voice's buffer).
#include <cstdint>

#include "harmony/biquad_fft.h"
#include "harmony/harmony_logic.h"
#include "harmony/harmony_voice.h"
#include "harmony/pitch_detector.h"
#include "harmony/precise_pitch.h"
#include "harmony/utility_components.h"

namespace vx {

constexpr int32_t HNHF_BLOCK = 32;
constexpr int32_t HNHF_MAX_VOICES = 16;
constexpr double HNHF_SAMPLE_RATE = 44100.0;

struct HNHF_AudioSubsystem {
  int32_t NumHarmonyVoices;  // V, 1..4
  int32_t NumDoublings;      // D, 0..3
  int32_t NumVoices;         // V x (D + 1)
  // audio ports
  const double* Input;
  int32_t InputLength;
  double* Left;
  double* Right;
  // owned parts
  rpl_StereoMixer* Mixer;
  rpl_Biquad* LowBand[3];
  rpl_Biquad* DcCut;
  rpl_SPACE_detector* Detector;
  rpl_PrecisePitch* Precise;
  rpl_HarmonyLogic* Logic;
  rpl_HarmonyVoice* Voices[HNHF_MAX_VOICES];
  // buffers
  double* DelayLine;
  int32_t DelayLength;
  int32_t DelayWrite, DelayRead;
  double Filtered[HNHF_BLOCK];
  double Decimated[HNHF_BLOCK / 2];
  double DcCutBlock[HNHF_BLOCK / 2];
  double* VoiceOutput[HNHF_MAX_VOICES];
  // pitch values
  double RawPeriod;  // samples at 44.1 kHz
  int32_t Voicing;
  double RawPeriodMs;
  double RefinedPeriodMs;
  double DetectedNote;
  int32_t Voiced;
  // values shared with the harmony logic and the front end
  double MidiNote[4];
  int32_t MidiVelocity[4];
  int32_t MidiChannel[4];
  double ShiftedMidiNote[4];
  double TargetNote[4];
  int32_t VoiceActive[4];
  int32_t OutputModeEcho;
  int32_t HarmonyMode;
  int32_t OctaveSelector;
  // values the voices point at until the front end re-points them
  double Formant[HNHF_MAX_VOICES];
  double TimingSpread;
  double DoublingDetune;
  double Humanize;
  double Portamento;
  double Transposition;
  int32_t Style;
  int64_t BlockCount;
};

// V harmony voices (1..4), D doublings (0..3), the timing spread in ms that
// sets the dry signal's delay; nullptr after reporting.
HNHF_AudioSubsystem* HNHF_AudioSubsystemSetNew(int32_t voices, int32_t doublings, double timingSpreadMs);
void HNHF_AudioSubsystemFree(HNHF_AudioSubsystem* s);
int HNHF_AudioSubsystemInitDefinedParameters(HNHF_AudioSubsystem* s);
int HNHF_AudioSubsystemSetAudioInputPointer(HNHF_AudioSubsystem* s, const double* input, int32_t length);
// outputs[0] left, outputs[1] right, 32 samples each.
int HNHF_AudioSubsystemSetOutputPointers(HNHF_AudioSubsystem* s, double* const outputs[2]);
int HNHF_AudioSubsystemSetHarmonyMode(HNHF_AudioSubsystem* s, int32_t mode, int32_t count, const double* voicings);
int HNHF_AudioSubsystemProcess(HNHF_AudioSubsystem* s);

}  // namespace vx
