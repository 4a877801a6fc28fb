// Renders the shipped sampler instruments and their presets. For every
// instrument of the table: a sample of one held middle C rendered through
// FluidSynth from a General MIDI SoundFont into the sampler's instrument
// folder, and in the presets folder a plug-in group file that loads the
// sampler with that sample, its description and its sample list. Also writes
// the sampler's preferences file naming the instrument folder. Run by the
// build.
//   make_instrument_presets <generator folder> <SoundFont>
#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "plugins/tgg_settings.h"

namespace {

constexpr int kRate = 44100;
constexpr const char* kSamplerUri = "http://samplv1.sourceforge.net/lv2";

struct TInstrument {
  int Program;  // General MIDI program, 0-based; also the preset's patch number
  const char* Name;
  const char* Description;
};

// A handful of instruments, kept small: one sample each.
const TInstrument kInstruments[] = {
    {1, "Bright Piano", "A bright acoustic piano, one sample from middle C."},
    {24, "Nylon Guitar", "A nylon-string guitar, plucked; one sample from middle C."},
    {32, "Acoustic Bass", "An upright acoustic bass, plucked; one sample from middle C."},
    {48, "Strings", "A string section, bowed and sustained; one sample from middle C."},
    {73, "Flute", "A concert flute, breathy and sustained; one sample from middle C."},
};

void MakeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at)
    if (at == path.size() || path[at] == '/') mkdir(path.substr(0, at).c_str(), 0755);
}

// Written beside the target and renamed when whole.
bool WriteFile(const std::string& path, const void* data, size_t size) {
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !ok) return false;
  return std::rename(part.c_str(), path.c_str()) == 0;
}

bool WriteText(const std::string& path, const std::string& text) { return WriteFile(path, text.data(), text.size()); }

bool WriteMonoWave(const std::string& path, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b;
  auto put = [&b](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  auto tag = [&b](const char* t) { b.insert(b.end(), t, t + 4); };
  const uint32_t data = uint32_t(samples.size() * 2);
  tag("RIFF");
  put(36 + data, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(kRate, 4);
  put(kRate * 2, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(data, 4);
  for (int16_t s : samples) put(uint16_t(s), 2);
  return WriteFile(path, b.data(), b.size());
}

// Middle C held for 2.5 s and let ring 0.5 s, mixed to mono.
std::vector<int16_t> RenderNote(fluid_synth_t* synth, int font, int program) {
  fluid_synth_program_select(synth, 0, font, 0, program);
  fluid_synth_noteon(synth, 0, 60, 100);
  const int held = kRate * 5 / 2, total = kRate * 3;
  std::vector<float> left(static_cast<size_t>(total)), right(static_cast<size_t>(total));
  fluid_synth_write_float(synth, held, left.data(), 0, 1, right.data(), 0, 1);
  fluid_synth_noteoff(synth, 0, 60);
  fluid_synth_write_float(synth, total - held, left.data(), held, 1, right.data(), held, 1);
  fluid_synth_all_sounds_off(synth, 0);
  // Normalised to a peak of -1 dB: every instrument sounds as loud as the others.
  double peak = 0;
  for (int i = 0; i < total; ++i) peak = std::max(peak, std::fabs(0.5 * (left[size_t(i)] + right[size_t(i)])));
  const double gain = peak > 0 ? 0.89 / peak : 1.0;
  std::vector<int16_t> out(static_cast<size_t>(total));
  for (int i = 0; i < total; ++i) {
    double v = gain * 0.5 * (left[size_t(i)] + right[size_t(i)]);
    // The last 20 ms fade out, so the sample never ends in a click.
    if (i > total - kRate / 50) v *= double(total - i) / (kRate / 50);
    out[size_t(i)] = int16_t(std::lround(std::max(-1.0, std::min(1.0, v)) * 32767.0));
  }
  return out;
}

// The sampler's saved state: the sample file, root key 60, no loop.
std::string SamplerState(const std::string& sample) {
  return std::string(
             "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
             "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
             "<urn:vxw:plugin-state>\n"
             "  a pset:Preset ;\n"
             "  lv2:appliesTo <") +
         kSamplerUri +
         "> ;\n"
         "  state:state [\n"
         "    <http://samplv1.sourceforge.net/lv2#P101_SAMPLE_FILE> \"" +
         sample +
         "\"^^atom:Path\n"
         "  ] .\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_instrument_presets <generator folder> <SoundFont>\n");
    return 2;
  }
  std::string root = argv[1];
  if (root.empty() || root[0] != '/') {
    std::fprintf(stderr, "make_instrument_presets: the generator folder must be an absolute path: %s\n", argv[1]);
    return 2;
  }
  if (root.back() != '/') root += '/';
  const std::string sampler = root + "Orrery/", instruments = sampler + "Instruments/",
                    samples = instruments + "Harmonova/", presets = root + "DX Settings/";
  MakeFolders(samples);
  MakeFolders(sampler + "Preferences");
  MakeFolders(presets);

  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", kRate);
  fluid_settings_setnum(settings, "synth.gain", 0.6);
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_synth_t* synth = new_fluid_synth(settings);
  const int font = fluid_synth_sfload(synth, argv[2], 1);
  int failed = 0;
  if (font == FLUID_FAILED) {
    std::fprintf(stderr, "make_instrument_presets: cannot load the SoundFont %s\n", argv[2]);
    failed = 1;
  }
  for (const TInstrument& in : kInstruments) {
    if (failed) break;
    const std::string wav = std::string(in.Name) + ".wav";
    const std::string base = presets + "ORRERY " + std::to_string(in.Program) + " " + in.Name;
    vx::TGroupSettings group;
    group.PlugCLSIDStr[0] = kSamplerUri;
    group.PlugNameStr[0] = "samplv1";
    const std::string state = SamplerState(samples + wav);
    group.Preset[0].assign(state.begin(), state.end());
    const std::vector<uint8_t> record = vx::BuildGroupSettingsRecord(group);
    if (!WriteMonoWave(samples + wav, RenderNote(synth, font, in.Program)) ||
        !WriteFile(base + ".tgs", record.data(), record.size()) || !WriteText(base + ".txt", in.Description) ||
        !WriteText(base + " info.txt", wav + "\n")) {
      std::fprintf(stderr, "make_instrument_presets: cannot write the preset %s\n", base.c_str());
      failed = 1;
    }
  }
  if (!failed && !WriteText(sampler + "Preferences/VU2Pref.txt", "InstrumentPath=" + instruments + "\n")) failed = 1;
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  return failed;
}
