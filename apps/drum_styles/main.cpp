// Renders the shipped audio drum styles: for every style of the table, the
// style audio NAME_TEMPO_STYLE.wav (one silent bar, then the table's bars, then
// a silent bar) through FluidSynth with a General MIDI drum kit, and its
// description NAME_TEMPO_STYLE.TXT beside it. Run by the build.
// With the accompaniment program's style texts it also writes each style's
// demos into "Data/Vivobeats Demos Audio/" beside the Drums folder: the solo
// demo (a count-in, grooves and fills of both parts, the ending) and the band
// demo (the same drums with bass, piano, guitar and strings that the
// accompaniment program plays over a few chords), both as WMA.
//   make_drum_styles <Drums folder> <SoundFont> [<style texts folder>]
#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editing/drums/styles/drum_demos.h"
#include "accompaniment/generator/music.h"
#include "accompaniment/generator/request.h"
#include "accompaniment/generator/style.h"
#include "apps/drum_styles/style_table.h"
#include "platform/media/media_encoder.h"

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
  fluid_synth_t* Synth() const { return synth_; }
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

bool WriteStyle(TKit& kit, const drumstyles::TStyle& s, const std::string& drums,
                std::vector<std::vector<int16_t>>& rendered) {
  const std::string folder = drums + "/" + s.Folder;
  MakeFolders(folder);
  const std::string base = s.Name + "_" + std::to_string(s.Tempo) + "_STYLE";
  kit.SelectKit(s.KitProgram);
  const drumstyles::TBar silent;
  std::vector<int16_t> audio = kit.RenderBar(silent, s.Tempo, s.BeatsPerBar);
  rendered.clear();
  for (const drumstyles::TBar& bar : s.Bars) {
    rendered.push_back(kit.RenderBar(bar, s.Tempo, s.BeatsPerBar));
    const std::vector<int16_t>& b = rendered.back();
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

// ---- the demos ----

// The band of the demos: General MIDI sounds playing the accompaniment
// program's parts.
class TBand {
 public:
  // The kit's synthesizer plays the band on the other channels.
  explicit TBand(fluid_synth_t* synth) : synth_(synth) {}
  // The parts' notes and program changes (120 ticks per quarter note) at the
  // tempo, mixed into out (interleaved stereo).
  void Render(const std::vector<vx::TTrkRecord>& records, int tempo, std::vector<int16_t>& out) {
    struct TEvent {
      int64_t Frame;
      int Kind;  // 0 note off, 1 program, 2 note on
      uint8_t Channel, Data1, Data2;
    };
    const double framesPerTick = 60.0 / tempo / 120.0 * kRate;
    std::vector<TEvent> events;
    for (const vx::TTrkRecord& r : records) {
      const uint8_t channel = r.Status & 0x0F;
      const int64_t at = std::llround(r.Time * framesPerTick);
      if ((r.Status & 0xF0) == 0xC0) events.push_back({at, 1, channel, r.Data1, 0});
      if ((r.Status & 0xF0) == 0x90 && r.Data2 > 0 && r.Duration > 0) {
        events.push_back({at, 2, channel, r.Data1, r.Data2});
        events.push_back({std::llround((r.Time + r.Duration) * framesPerTick), 0, channel, r.Data1, 0});
      }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const TEvent& a, const TEvent& b) { return a.Frame != b.Frame ? a.Frame < b.Frame : a.Kind < b.Kind; });
    const int64_t length = int64_t(out.size() / 2);
    std::vector<int16_t> block;
    int64_t at = 0;
    auto renderTo = [&](int64_t until) {
      until = std::min(until, length);
      while (at < until) {
        const int n = int(std::min<int64_t>(until - at, 4096));
        block.assign(size_t(n) * 2, 0);
        fluid_synth_write_s16(synth_, n, block.data(), 0, 2, block.data(), 1, 2);
        // The band at half the drums' level.
        for (size_t i = 0; i < block.size(); ++i) {
          int16_t& o = out[size_t(at) * 2 + i];
          o = int16_t(std::clamp(int(o) + int(block[i]) / 2, -32768, 32767));
        }
        at += n;
      }
    };
    for (const TEvent& e : events) {
      renderTo(e.Frame);
      if (e.Kind == 0) fluid_synth_noteoff(synth_, e.Channel, e.Data1);
      else if (e.Kind == 1) fluid_synth_program_change(synth_, e.Channel, e.Data1);
      else fluid_synth_noteon(synth_, e.Channel, e.Data1, e.Data2);
    }
    renderTo(length);
    fluid_synth_system_reset(synth_);
  }

 private:
  fluid_synth_t* synth_;
};

bool WriteWma(const std::string& path, const std::vector<int16_t>& frames) {
  vx::media::TMediaEncoder encoder;
  vx::media::TEncodeSettings settings;
  settings.Encoder = "wmav2";
  settings.Container = "asf";
  settings.BitRate = 128000;
  vx::media::TPcmFormat format;
  format.SampleRate = kRate;
  format.Channels = 2;
  const std::string part = path + ".part";
  if (encoder.Open(part, settings, format) != 0) return false;
  bool ok = encoder.Write(frames.data(), int32_t(frames.size() / 2)) == 0;
  ok = encoder.Finish() == 0 && ok;
  if (!ok) {
    std::remove(part.c_str());
    return false;
  }
  return std::rename(part.c_str(), path.c_str()) == 0;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The solo demo: the demo bars of the style audio in order. The band demo:
// the same drums with the parts the accompaniment program generates for the
// demo's bars (its two lead-in bars under the count-in, twelve song bars of
// an A part, a B part from bar 6 and A again from bar 11, its two ending
// bars under the drums' ending).
bool WriteDemos(TBand& band, const drumstyles::TStyle& s, const std::vector<std::vector<int16_t>>& bars,
                const std::string& demoFolder, const std::string& styleTexts, std::string& why) {
  std::vector<int16_t> solo;
  for (int b : s.DemoBars) solo.insert(solo.end(), bars[size_t(b)].begin(), bars[size_t(b)].end());
  vx::gen::TStyle style;
  if (!vx::gen::ParseStyleText(ReadText(styleTexts + "/" + s.BandStyle + ".txt"), style, why)) return false;
  if (style.Beats != s.BeatsPerBar) {
    why = "the band style " + s.BandStyle + " has another meter";
    return false;
  }
  constexpr int kSongBars = 12;
  vx::gen::TRequest q;
  q.Mode = "Song";
  q.Tempo = s.Tempo;
  q.ChorusEnd = kSongBars;
  q.Ending = true;
  for (int bar = 1; bar <= kSongBars; ++bar) {
    const bool partB = bar >= 6 && bar <= 10;
    const std::vector<std::string>& chords = partB ? s.ChordsB : s.ChordsA;
    uint16_t code = 0;
    if (!vx::gen::ParseRequestChord(chords[size_t(bar - 1) % chords.size()], code)) {
      why = "the chord " + chords[size_t(bar - 1) % chords.size()] + " is not understood";
      return false;
    }
    q.Chords.push_back({bar, 1, code});
  }
  q.PartMarkers = {{1, 1}, {6, 2}, {11, 1}};
  const vx::gen::TSongPlan plan = vx::gen::MakePlan(q, style);
  vx::gen::TGenerated parts;
  vx::gen::GenerateAccompaniment(q, style, plan, parts);
  std::vector<vx::TTrkRecord> records;
  for (int p = 0; p < vx::gen::kPartCount; ++p)
    if (p != vx::gen::kDrums) records.insert(records.end(), parts.Parts[p].begin(), parts.Parts[p].end());
  std::vector<int16_t> mixed = solo;
  band.Render(records, s.Tempo, mixed);
  const std::string name = vx::DrumDemoName(s.Name);
  if (!WriteWma(demoFolder + name + "_solo.wma", solo) || !WriteWma(demoFolder + name + "_band.wma", mixed)) {
    why = "the demos of " + s.Name + " cannot be written in " + demoFolder;
    return false;
  }
  return true;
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
  // The demos go to the generator folder's data folder (the Drums folder's parent).
  const std::string styleTexts = argc > 3 ? argv[3] : "";
  std::string demoFolder = drums;
  while (demoFolder.size() > 1 && demoFolder.back() == '/') demoFolder.pop_back();
  demoFolder = demoFolder.substr(0, demoFolder.find_last_of('/') + 1) + "Data/Vivobeats Demos Audio/";
  TBand band(kit.Synth());
  if (!styleTexts.empty()) MakeFolders(demoFolder.substr(0, demoFolder.size() - 1));
  std::vector<std::string> demosWritten;
  for (const drumstyles::TStyle& s : drumstyles::AllStyles()) {
    std::vector<std::vector<int16_t>> bars;
    if (!WriteStyle(kit, s, drums, bars)) {
      std::fprintf(stderr, "make_drum_styles: cannot write the style %s in %s\n", s.Name.c_str(), drums.c_str());
      return 1;
    }
    // One pair of demos a style name (a style recorded at two tempos has one).
    if (styleTexts.empty() || std::find(demosWritten.begin(), demosWritten.end(), s.Name) != demosWritten.end())
      continue;
    std::string why;
    if (!WriteDemos(band, s, bars, demoFolder, styleTexts, why)) {
      std::fprintf(stderr, "make_drum_styles: %s\n", why.c_str());
      return 1;
    }
    demosWritten.push_back(s.Name);
  }
  const std::vector<drumstyles::TStyle> styles = drumstyles::AllStyles();
  for (const drumstyles::TStyleAlias& a : drumstyles::StyleAliases())
    for (const drumstyles::TStyle& s : styles)
      if (s.Name == a.Of && !WriteAlias(s, a.Name, drums)) {
        std::fprintf(stderr, "make_drum_styles: cannot write the style %s in %s\n", a.Name.c_str(), drums.c_str());
        return 1;
      }
  // A style under another name has that style's demos.
  if (!styleTexts.empty())
    for (const drumstyles::TStyleAlias& a : drumstyles::StyleAliases())
      for (const char* kind : {"_solo.wma", "_band.wma"}) {
        std::error_code ec;
        std::filesystem::copy_file(demoFolder + vx::DrumDemoName(a.Of) + kind, demoFolder + vx::DrumDemoName(a.Name) + kind,
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) {
          std::fprintf(stderr, "make_drum_styles: cannot write the demos of %s in %s\n", a.Name.c_str(), demoFolder.c_str());
          return 1;
        }
      }
  return 0;
}
