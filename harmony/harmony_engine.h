#pragma once
// The harmony engine's run state between its entry, its settings dialog and
// the file processing: the arguments of the run, the saved settings, the
// dialog's slider values, the pending error code and the MIDI reader. One run
// at a time, on the main thread.
//
// Floating-point exceptions stay masked (the default here): nothing in the
// engine enables traps, so a stray division or overflow gives an IEEE value
// and the render goes on.
#include <cstdint>
#include <string>

#include "harmony/midi_file_input.h"

namespace vx {

// Error codes of GetHarmonyEngineError.
enum : int32_t {
  kHarmonyNoError = 0,
  kHarmonyInputError = 1,
  kHarmonyOutputError = 2,
  kHarmonyMemoryError = 3,
  kHarmonyWriteError = 4,
  kHarmonySetupError = 5,
  kHarmonyProcessError = 6,
  kHarmonyCancelled = 7,
};

// The engine's path buffers hold 255 bytes and a terminator.
constexpr size_t kHarmonyMaxPath = 255;

// The settings kept between runs ("HN_Harmony" in the registry file).
struct THarmonyEngineSettings {
  double DryGain = 1.0;
  double DryPan = 0.5;
  double VoiceGain[4] = {1.0, 1.0, 1.0, 1.0};
  double Pan[16] = {0.0, 0.3, 0.6, 1.0};  // per voice copy: voice + copy x voices
  double Gender[16] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  double Portamento = 60.0;      // 0..100
  double Naturalization = 0.4;   // 0..0.99
  double FlexTime = 0.1;         // 0..1
  int32_t Preset[4] = {0, 0, 0, 0};
  int32_t ChoirMode = 0;         // 0 off, 1 small, 2 medium, 3 large
};

// The values of the dialog's seventeen sliders, which the processing reads.
struct THarmonySliders {
  double DryLevel = 1.0;
  double Level[4] = {1.0, 1.0, 1.0, 1.0};
  double Gender[4] = {1.0, 1.0, 1.0, 1.0};  // formant ratios 0.75..1.333333
  double Pan[4] = {0.5, 0.5, 0.5, 0.5};
  double Timing = 0.1;
  double Pitch = 0.4;
  double Portamento = 0.6;
  double Octave = 0.5;  // 0 an octave down, 0.5 none, 1 an octave up
};

// The arguments of one run, as the entry receives them.
struct THarmonyEngineArgs {
  std::string InputPath, MidiPath, OutputPath;
  bool Separate = false;
  float StartMs = 0.0f, EndMs = 0.0f;
  int32_t NumVoices = 1;
  int32_t VoiceTracks[4] = {0, 0, 0, 0};
  int32_t HarmonyNumber = 0;
  bool Stereo = false;
  float DryLevel = 0.0f;
  float Levels[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  float Pans[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  float Genders[4] = {-100.0f, -100.0f, -100.0f, -100.0f};
  std::string HelpFile;
  int32_t HelpContext = 0;
};

struct THarmonyEngineState {
  std::string InputPath, MidiPath, OutputPath, HelpFile;
  bool Stereo = false, Separate = false;
  int32_t NumVoices = 1;
  int32_t VoiceTracks[4] = {0, 0, 0, 0};
  double StartMs = 0.0, EndMs = 0.0;
  int32_t HelpContext = 0;
  int32_t Mode = 3;  // 1 chordal voicing, 3 each voice follows its MIDI track
  double Voicing[4] = {0, 0, 0, -1};
  std::string Labels[4];
  THarmonyEngineSettings Settings;
  THarmonySliders Sliders;
  rpl_MidiFileInput* Reader = nullptr;
};

extern THarmonyEngineState HarmonyEngine;

// Returns the pending error code and clears it.
int32_t GetHarmonyEngineError();
void SetHarmonyEngineError(int32_t code);

// The registry file's section of the engine's settings.
constexpr const char* kHarmonySettingsSection = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Brevaldi\\HN_Harmony";
// The engine's own number reader: blanks, then digits and at most one '.';
// anything else (a sign, a second '.') ends the number; no digits give 0.
double ParseHarmonySettingFloat(const std::string& text);
// "%d.%03d" of the value times 1,000 truncated.
std::string FormatHarmonySettingFloat(double value);
THarmonyEngineSettings LoadHarmonySettings();
bool SaveHarmonySettings(const THarmonyEngineSettings& s);

// The voicing of a harmony number (1..25; others take 25's); -9 = voice off.
void HarmonyVoicingOf(int32_t harmonyNumber, double voicing[4]);

// Steps of the entry before the dialog: keeps the arguments, loads the
// settings, applies the levels, pans and genders, seeds the sliders, sets the
// mode, voicing and labels and sets up the MIDI reader. False with the error
// code set (1 or 2 for a path too long for the engine, 5 for the reader).
bool PrepareHarmonyRun(const THarmonyEngineArgs& args);
// Releases the MIDI reader when it exists.
void ReleaseHarmonyReader();

// The name of voice copy n (1-based) of a separate-files template: the part
// from the template's last '.' is replaced by "NN.wav"; a name without '.'
// gets "NN.wav" appended.
std::string HarmonyVoiceFileName(const std::string& templ, int32_t n);

// The progress window of a render, given by the window side.
class THarmonyProgress {
 public:
  virtual ~THarmonyProgress() = default;
  virtual bool Show() = 0;  // false when the window cannot be made
  virtual void SetPercent(int32_t percent) = 0;
  virtual void Close() = 0;
};

struct THarmonyRenderResult {
  float Peak = 0.0f;
  int32_t Clipped = 0;
  int32_t FramesWritten = 0;
};

// Renders the input's range through the DSP chain into the output file(s)
// with the current slider values; false with the error code set.
bool ProcessFileToFile(THarmonyRenderResult& result, bool preview, THarmonyProgress* progress = nullptr);

// The whole run after the dialog's OK: renders, then saves the settings on
// success; fills the peak and the clipped count.
bool FinishHarmonyRun(float* peak, int32_t* clipped, THarmonyProgress* progress = nullptr);

}  // namespace vx
