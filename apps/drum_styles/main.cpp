// Renders the shipped audio drum styles: for every style of the table, the
// style audio NAME_TEMPO_STYLE.wav (one silent bar, then the table's bars, then
// a silent bar) through FluidSynth with a General MIDI drum kit, and its
// description NAME_TEMPO_STYLE.TXT beside it. Run by the build.
//   make_drum_styles <Drums folder> <SoundFont>
#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "apps/drum_styles/style_table.h"

namespace {

constexpr int kRate = 44100;

void MakeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at)
    if (at == path.size() || path[at] == '/') mkdir(path.substr(0, at).c_str(), 0755);
}

bool WriteWave(const std::string& path, const std::vector<int16_t>& frames) {
  std::FILE* f = std::fopen((path + ".part").c_str(), "wb");
  if (!f) return false;
  const uint32_t data = uint32_t(frames.size() * 2);
  auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(2);
  u32(kRate);
  u32(kRate * 4);
  u16(4);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(data);
  const bool ok = std::fwrite(frames.data(), 2, frames.size(), f) == frames.size();
  if (std::fclose(f) != 0 || !ok) return false;
  return std::rename((path + ".part").c_str(), path.c_str()) == 0;
}

class TKit {
 public:
  TKit(const std::string& soundFont) {
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
    fluid_settings_setnum(settings_, "synth.gain", 0.7);
    fluid_settings_setint(settings_, "synth.reverb.active", 0);
    fluid_settings_setint(settings_, "synth.chorus.active", 0);
    synth_ = new_fluid_synth(settings_);
    font_ = fluid_synth_sfload(synth_, soundFont.c_str(), 1);
  }
  ~TKit() {
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
  }
  bool Loaded() const { return font_ != FLUID_FAILED; }
  void SelectKit(int program) {
    if (fluid_synth_program_select(synth_, 9, font_, 128, program) != FLUID_OK)
      fluid_synth_program_select(synth_, 9, font_, 128, 0);
  }
  // One bar rendered from silence; it ends in silence (what rings on is cut
  // with a short fade), so that any bar may follow any other.
  std::vector<int16_t> RenderBar(const drumstyles::TBar& bar, int tempo, int beats) {
    const double framesPerTick = 60.0 / tempo / 120.0 * kRate;
    const int length = int(std::lround(beats * 120 * framesPerTick));
    std::vector<int16_t> out(size_t(length) * 2, 0);
    std::vector<drumstyles::THit> hits = bar.Hits;
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.Tick < b.Tick; });
    int at = 0;
    for (size_t i = 0; i <= hits.size(); ++i) {
      const int until = i < hits.size() ? std::min(length, int(std::lround(hits[i].Tick * framesPerTick))) : length;
      if (until > at) fluid_synth_write_s16(synth_, until - at, out.data(), at * 2, 2, out.data(), at * 2 + 1, 2);
      at = std::max(at, until);
      if (i < hits.size()) fluid_synth_noteon(synth_, 9, hits[i].Note, hits[i].Velocity);
    }
    fluid_synth_all_sounds_off(synth_, 9);
    std::vector<int16_t> flush(2048);
    fluid_synth_write_s16(synth_, 1024, flush.data(), 0, 2, flush.data(), 1, 2);
    const int end = bar.ChokeTick >= 0 ? int(std::lround(bar.ChokeTick * framesPerTick)) : length;
    const int fade = kRate / 200;  // 5 ms
    for (int f = std::max(0, end - fade); f < length; ++f) {
      const double g = f >= end ? 0.0 : double(end - f) / fade;
      out[size_t(f) * 2] = int16_t(out[size_t(f) * 2] * g);
      out[size_t(f) * 2 + 1] = int16_t(out[size_t(f) * 2 + 1] * g);
    }
    return out;
  }

 private:
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  int font_ = FLUID_FAILED;
};

bool WriteStyle(TKit& kit, const drumstyles::TStyle& s, const std::string& drums) {
  const std::string folder = drums + "/" + s.Folder;
  MakeFolders(folder);
  const std::string base = s.Name + "_" + std::to_string(s.Tempo) + "_STYLE";
  kit.SelectKit(s.KitProgram);
  const drumstyles::TBar silent;
  std::vector<int16_t> audio = kit.RenderBar(silent, s.Tempo, s.BeatsPerBar);
  for (const drumstyles::TBar& bar : s.Bars) {
    const std::vector<int16_t> b = kit.RenderBar(bar, s.Tempo, s.BeatsPerBar);
    audio.insert(audio.end(), b.begin(), b.end());
  }
  const std::vector<int16_t> tail = kit.RenderBar(silent, s.Tempo, s.BeatsPerBar);
  audio.insert(audio.end(), tail.begin(), tail.end());
  if (!WriteWave(folder + "/" + base + ".wav", audio)) return false;
  std::ofstream txt(folder + "/" + base + ".TXT.part");
  txt << "; " << s.Name << " at " << s.Tempo << " BPM, " << s.BeatsPerBar << " beats to the bar\n";
  txt << "WAVENAME=" << base << ".wav\n";
  for (const std::string& line : s.Description) txt << line << "\n";
  txt.close();
  if (!txt) return false;
  return std::rename((folder + "/" + base + ".TXT.part").c_str(), (folder + "/" + base + ".TXT").c_str()) == 0;
}

// A style playing another style's audio: the other style's description
// under its own name, with WAVENAME naming the other style's audio.
bool WriteAlias(const drumstyles::TStyle& of, const std::string& name, const std::string& drums) {
  const std::string folder = drums + "/" + name;
  MakeFolders(folder);
  const std::string tempo = std::to_string(of.Tempo);
  const std::string base = name + "_" + tempo + "_STYLE";
  std::ofstream txt(folder + "/" + base + ".TXT.part");
  txt << "; " << name << ": the audio of " << of.Name << " at " << tempo << " BPM\n";
  txt << "WAVENAME=" << of.Name << "_" << tempo << "_STYLE.wav\n";
  for (const std::string& line : of.Description) txt << line << "\n";
  txt.close();
  if (!txt) return false;
  return std::rename((folder + "/" + base + ".TXT.part").c_str(), (folder + "/" + base + ".TXT").c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_drum_styles <Drums folder> <SoundFont>\n");
    return 2;
  }
  fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
  fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
  fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  TKit kit(argv[2]);
  if (!kit.Loaded()) {
    std::fprintf(stderr, "make_drum_styles: cannot load the SoundFont %s\n", argv[2]);
    return 1;
  }
  const std::string drums = argv[1];
  MakeFolders(drums);
  for (const drumstyles::TStyle& s : drumstyles::AllStyles())
    if (!WriteStyle(kit, s, drums)) {
      std::fprintf(stderr, "make_drum_styles: cannot write the style %s in %s\n", s.Name.c_str(), drums.c_str());
      return 1;
    }
  const std::vector<drumstyles::TStyle> styles = drumstyles::AllStyles();
  for (const drumstyles::TStyleAlias& a : drumstyles::StyleAliases())
    for (const drumstyles::TStyle& s : styles)
      if (s.Name == a.Of && !WriteAlias(s, a.Name, drums)) {
        std::fprintf(stderr, "make_drum_styles: cannot write the style %s in %s\n", a.Name.c_str(), drums.c_str());
        return 1;
      }
  return 0;
}
