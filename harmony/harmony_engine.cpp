/*
 * Keeps the state of a harmony run and carries out the steps around its render. PrepareHarmonyRun
 * has to come first: it copies the arguments into HarmonyEngine, loads the saved settings, lays
 * the arguments over them, seeds the sliders and sets up the MIDI reader. FinishHarmonyRun then
 * renders from that shared state and, on success, stores the settings the render left there.
 * Settings travel as text through one section of the registry file, with a number format of their
 * own. Failures leave a single pending code for the caller to collect.
 */
#include "harmony/harmony_engine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "harmony/component_base.h"
#include "platform/profile.h"

namespace vx {

THarmonyEngineState HarmonyEngine;

namespace {

// Holds one code only: a newer error replaces an unread one, and reading resets it to 0.
int32_t g_pendingError = 0;

// One row per harmony number, one step per voice: positive is up, negative down, 0 unison and -9
// off. The -9 entries come last in every row, so the number of other entries is also the number of
// leading active voices.
const double kVoicings[26][4] = {
    {0, 0, 0, -1},    {1, 2, 3, 4},     {1, 2, 3, -9},   {-1, 1, 2, -9},  {-2, -1, 1, -9}, {-3, -2, -1, -9},
    {-4, -3, -2, -1}, {-1, 1, -9, -9},  {1, -9, -9, -9}, {-1, -9, -9, -9}, {-1, 1, 2, 3},  {-2, -1, 1, 2},
    {-3, -2, -1, 1},  {0, -9, -9, -9},  {0, 0, -9, -9},  {0, 0, 0, -9},   {0, 0, 0, 0},    {0, 1, 2, 3},
    {0, -1, 1, 2},    {0, -2, -1, 1},   {0, -3, -2, -1}, {0, 0, -1, 1},   {0, 0, -2, -1},  {0, 0, 1, 2},
    {0, 0, 0, 1},     {0, 0, 0, -1}};

std::string Key(const char* stem, int i, const char* tail) {
  return std::string(stem) + std::to_string(i) + tail;
}

// The "\x01" default marks a missing key, so def applies only then; a stored text without digits
// reads as 0.
double ReadFloat(const std::string& name, double def) {
  const std::string text = GetPrivateProfileString(kHarmonySettingsSection, name, "\x01", RegistryIniPath());
  return text == "\x01" ? def : ParseHarmonySettingFloat(text);
}

// Unlike ReadFloat, this also falls back to def when the stored text does not begin with an
// integer.
int32_t ReadInt(const std::string& name, int32_t def) {
  const std::string text = GetPrivateProfileString(kHarmonySettingsSection, name, "\x01", RegistryIniPath());
  if (text == "\x01") return def;
  int v = 0;
  return std::sscanf(text.c_str(), "%d", &v) == 1 ? v : def;
}

}  // namespace

int32_t GetHarmonyEngineError() {
  const int32_t code = g_pendingError;
  g_pendingError = 0;
  return code;
}

void SetHarmonyEngineError(int32_t code) { g_pendingError = code; }

double ParseHarmonySettingFloat(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // The digits and the first '.' that the engine takes, read as one number.
  std::string number;
  // A '.' alone must not count as a number, hence the separate digits flag. "0.4.7" gives 0.4, and
  // "-1" stops at the sign and gives 0.
  bool dot = false, digits = false;
  for (; i < text.size() && i < 100; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      number += c;
      digits = true;
    } else if (c == '.' && !dot) {
      number += c;
      dot = true;
    } else {
      break;
    }
  }
  double value = 0.0;
  if (digits) std::from_chars(number.data(), number.data() + number.size(), value);  // whatever the locale
  return value;
}

std::string FormatHarmonySettingFloat(double value) {
  const int32_t milli = static_cast<int32_t>(value * 1000.0);
  char buf[100];
  std::snprintf(buf, sizeof buf, "%d.%03d", milli / 1000, std::abs(milli % 1000));
  return buf;
}

// Missing keys take the struct's own defaults. Only the first four pans and genders are stored;
// ProcessFileToFile fills the entries of the choir copies.
THarmonyEngineSettings LoadHarmonySettings() {
  THarmonyEngineSettings s;
  const THarmonyEngineSettings def;
  s.DryGain = ReadFloat("DryGain", def.DryGain);
  s.DryPan = ReadFloat("DryPan", def.DryPan);
  for (int i = 0; i < 4; ++i) {
    s.VoiceGain[i] = ReadFloat(Key("Voice", i + 1, "Gain"), def.VoiceGain[i]);
    s.Pan[i] = ReadFloat(Key("Voice", i + 1, "Pan"), def.Pan[i]);
    s.Gender[i] = ReadFloat(Key("Voice", i + 1, "Gender"), def.Gender[i]);
    s.Preset[i] = ReadInt(Key("Voice", i + 1, "VibratoScoop"), def.Preset[i]);
  }
  s.Portamento = ReadFloat("PortamentoAmount", def.Portamento);
  s.Naturalization = ReadFloat("NaturalizationAmount", def.Naturalization);
  s.FlexTime = ReadFloat("FlexTimeAmount", def.FlexTime);
  s.ChoirMode = ReadInt("ChoirMode", def.ChoirMode);
  return s;
}

bool SaveHarmonySettings(const THarmonyEngineSettings& s) {
  std::vector<std::pair<std::string, std::string>> values;
  auto f = [&](const std::string& k, double v) { values.emplace_back(k, FormatHarmonySettingFloat(v)); };
  auto n = [&](const std::string& k, int32_t v) { values.emplace_back(k, std::to_string(v)); };
  f("DryGain", s.DryGain);
  for (int i = 0; i < 4; ++i) f(Key("Voice", i + 1, "Gain"), s.VoiceGain[i]);
  f("DryPan", s.DryPan);
  for (int i = 0; i < 4; ++i) f(Key("Voice", i + 1, "Pan"), s.Pan[i]);
  for (int i = 0; i < 4; ++i) f(Key("Voice", i + 1, "Gender"), s.Gender[i]);
  f("PortamentoAmount", s.Portamento);
  f("NaturalizationAmount", s.Naturalization);
  f("FlexTimeAmount", s.FlexTime);
  for (int i = 0; i < 4; ++i) n(Key("Voice", i + 1, "VibratoScoop"), s.Preset[i]);
  n("ChoirMode", s.ChoirMode);
  // One write of the whole section: the other values of the key stay.
  std::vector<std::string> lines = GetPrivateProfileSection(kHarmonySettingsSection, RegistryIniPath());
  // Known keys are replaced in place and new ones appended, so lines that belong to other keys
  // pass through unchanged.
  for (const auto& [key, value] : values) {
    bool replaced = false;
    for (std::string& line : lines) {
      // Without '=' the position is npos and the whole line is taken as the name.
      const size_t eq = line.find('=');
      std::string name = line.substr(0, eq);
      // The sizes have to match first, because std::equal reads as many characters from key as
      // name has.
      if (name.size() == key.size() &&
          std::equal(name.begin(), name.end(), key.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
        line = key + "=" + value;
        replaced = true;
        break;
      }
    }
    if (!replaced) lines.push_back(key + "=" + value);
  }
  return WritePrivateProfileSection(kHarmonySettingsSection, lines, RegistryIniPath());
}

void HarmonyVoicingOf(int32_t harmonyNumber, double voicing[4]) {
  const int32_t row = harmonyNumber >= 0 && harmonyNumber <= 25 ? harmonyNumber : 25;
  for (int i = 0; i < 4; ++i) voicing[i] = kVoicings[row][i];
}

// "out/take.wav" with 3 gives "out/take03.wav", while "my.dir/take" gives "my.dir/take03.wav", as
// its only '.' lies before the slash.
std::string HarmonyVoiceFileName(const std::string& templ, int32_t n) {
  char tail[16];
  std::snprintf(tail, sizeof tail, "%02d.wav", n);
  const size_t slash = templ.rfind('/');
  const size_t dot = templ.rfind('.');
  // Only a '.' in the file's own name counts; without one every copy would share a name.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return templ + tail;
  return templ.substr(0, dot) + tail;
}

void ReleaseHarmonyReader() {
  rpl_MidiFileInputFree(HarmonyEngine.Reader);
  // Run tests this pointer to decide whether it must build a reader, so it may not keep the freed
  // address.
  HarmonyEngine.Reader = nullptr;
}

// Lengths are checked before anything is copied, so a rejected path leaves the previous arguments
// in place.
bool PrepareHarmonyRun(const THarmonyEngineArgs& a) {
  THarmonyEngineState& e = HarmonyEngine;
  ReleaseHarmonyReader();
  // A longer path would be cut by the engine's buffers and name another file.
  if (a.InputPath.size() > kHarmonyMaxPath || a.MidiPath.size() > kHarmonyMaxPath ||
      a.HelpFile.size() > kHarmonyMaxPath) {
    SetHarmonyEngineError(kHarmonyInputError);
    return false;
  }
  // 16 is the highest copy number, four voices by four copies. A 255-byte template ending in
  // ".wav" passes the first test but fails this one, since its voice names take 257 bytes.
  if (a.OutputPath.size() > kHarmonyMaxPath ||
      (a.Separate && HarmonyVoiceFileName(a.OutputPath, 16).size() > kHarmonyMaxPath)) {
    SetHarmonyEngineError(kHarmonyOutputError);
    return false;
  }
  e.InputPath = a.InputPath;
  e.MidiPath = a.MidiPath;
  e.OutputPath = a.OutputPath;
  e.HelpFile = a.HelpFile;
  e.Stereo = a.Stereo;
  e.Separate = a.Separate;
  e.NumVoices = a.NumVoices;
  for (int i = 0; i < 4; ++i) e.VoiceTracks[i] = a.VoiceTracks[i];
  e.StartMs = a.StartMs;
  e.EndMs = a.EndMs;
  e.HelpContext = a.HelpContext;

  THarmonyEngineSettings& s = e.Settings;
  s = LoadHarmonySettings();
  for (int i = 0; i < 4; ++i) {
    // A negative level or pan means "not given" and keeps the saved value.
    if (a.Levels[i] >= 0.0f) s.VoiceGain[i] = std::min<double>(a.Levels[i], 1.0);
    if (a.Pans[i] >= 0.0f) s.Pan[i] = std::min<double>(a.Pans[i], 1.0);
    // Turns -50 and up into a formant ratio: -50 gives 1.333333, 0 gives 1 and 50 about 0.75. The
    // default of -100 keeps the saved ratio.
    if (a.Genders[i] >= -50.0f) s.Gender[i] = std::min(std::pow(1.333333, -a.Genders[i] / 50.0), 1.333333);
  }
  THarmonySliders& sl = e.Sliders;
  for (int i = 0; i < 4; ++i) {
    sl.Level[i] = s.VoiceGain[i];
    sl.Gender[i] = s.Gender[i];
    sl.Pan[i] = s.Pan[i];
  }
  // The setting runs to 100 and the slider to 1; the render multiplies by 100 again.
  sl.Portamento = s.Portamento / 100.0;
  // The octave is not among the saved settings, so each run starts at the middle, which means no
  // shift.
  sl.Octave = 0.5;
  sl.Timing = s.FlexTime;
  sl.Pitch = s.Naturalization;
  sl.DryLevel = a.DryLevel;

  e.Mode = a.HarmonyNumber >= 1 ? 1 : 3;
  HarmonyVoicingOf(a.HarmonyNumber, e.Voicing);
  // The voicing overrides the requested number of voices: harmony 7 is {-1, 1, -9, -9} and gives
  // 2.
  if (e.Mode == 1) e.NumVoices = static_cast<int32_t>(std::count_if(e.Voicing, e.Voicing + 4, [](double v) { return v != -9; }));
  e.NumVoices = std::clamp(e.NumVoices, 1, 4);

  e.Reader = rpl_MidiFileInputNew();
  if (!e.Reader) {
    SetHarmonyEngineError(kHarmonySetupError);
    return false;
  }
  int r = rpl_MidiFileInputSetFileName(e.Reader, e.MidiPath.c_str());
  // Track labels need the file name set above. Every label is assigned, even after a failure, so
  // none survives from an earlier run; harmony 7 gives "Down 1", "Up 1" and two empty ones.
  for (int i = 0; i < 4; ++i) {
    char label[40] = "";
    if (e.Mode == 3) {
      if (i < e.NumVoices && r == 0) rpl_MidiFileInputGetTrackLabel(e.Reader, e.VoiceTracks[i], sizeof label, label);
    } else if (e.Voicing[i] > 0) {
      std::snprintf(label, sizeof label, "Up %d", static_cast<int>(e.Voicing[i]));
    } else if (e.Voicing[i] == 0) {
      std::snprintf(label, sizeof label, "Unison");
    } else if (e.Voicing[i] != -9) {
      std::snprintf(label, sizeof label, "Down %d", static_cast<int>(-e.Voicing[i]));
    }
    e.Labels[i] = label;
  }
  // Each step runs only if the previous ones returned 0. A voicing asks for all four notes from
  // one source track; otherwise each voice has its own track.
  if (r == 0) r = rpl_MidiFileInputSetNumVoices(e.Reader, e.Mode == 1 ? 4 : e.NumVoices);
  if (r == 0) r = rpl_MidiFileInputSetSampleTime(e.Reader, 32.0 / 44100.0);
  if (r == 0) r = rpl_MidiFileInputSetSourceParams(e.Reader, 0, e.Mode == 1 ? 1 : e.NumVoices, e.VoiceTracks);
  if (r != 0) {
    ReleaseHarmonyReader();
    SetHarmonyEngineError(kHarmonySetupError);
    return false;
  }
  return true;
}

bool FinishHarmonyRun(float* peak, int32_t* clipped, THarmonyProgress* progress) {
  THarmonyRenderResult result;
  const bool ok = ProcessFileToFile(result, false, progress);
  // Filled in before the check, so the caller gets the figures reached so far even when the render
  // fails.
  if (peak) *peak = result.Peak;
  if (clipped) *clipped = result.Clipped;
  if (!ok) return false;
  SaveHarmonySettings(HarmonyEngine.Settings);
  return true;
}

}  // namespace vx
