// Lays out the accompaniment program's folder at build time: each style text
// compiled into its ".STY" file under STYLES/, the soloist table DEFAULT.SOL,
// the harmony table DEFAULT.HAR and VPExtra.bin.
//
//   make_hnw2_files <HN folder> <style texts folder>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "accompaniment/generator/style.h"
#include "accompaniment/trk_file.h"
#include "audio/beatmap/beatmap_stretch.h"

#ifdef VX_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace fs = std::filesystem;
using namespace vx;

namespace {

struct TSoloist {
  const char* Description;
  const char* Display;
  const char* File;
};

constexpr TSoloist kSoloists[] = {
    {"Tenor Sax^^ Jazz", "Tenor Sax Jazz", "TENORJZ.SOL"},
    {"Alto Sax^^ Pop", "Alto Sax Pop", "ALTOPOP.SOL"},
    {"Jazz%%Guitar^^ Swing", "Jazz Guitar Swing", "JAZZGTR.SOL"},
    {"Piano^^ Ballad", "Piano Ballad", "PIANOBAL.SOL"},
    {"Flute^^ Bossa", "Flute Bossa", "FLUTEBOS.SOL"},
    {"Trumpet^^ Swing", "Trumpet Swing", "TRUMPSW.SOL"},
};

constexpr const char* kHarmonies[] = {"", "Duet", "Close Trio", "Open Trio", "Strings Pad", "Brass Section"};

void Put(std::vector<uint8_t>& b, size_t at, const std::string& text, size_t max) {
  for (size_t i = 0; i < text.size() && i + 1 < max; ++i) b[at + i] = static_cast<uint8_t>(text[i]);
}

bool Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
  if (!WriteFileAtomically(path.string(), bytes)) {
    std::fprintf(stderr, "%s: cannot be written\n", path.string().c_str());
    return false;
  }
  return true;
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A 16-bit stereo 44.1 kHz WAV file.
std::vector<uint8_t> WavBytes(const std::vector<int16_t>& frames) {
  const uint32_t data = static_cast<uint32_t>(frames.size() * 2);
  std::vector<uint8_t> b(44 + data);
  auto u32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto u16 = [&](size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
  std::memcpy(&b[0], "RIFF", 4);
  u32(4, 36 + data);
  std::memcpy(&b[8], "WAVEfmt ", 8);
  u32(16, 16);
  u16(20, 1);
  u16(22, 2);
  u32(24, 44100);
  u32(28, 44100 * 4);
  u16(32, 4);
  u16(34, 16);
  std::memcpy(&b[36], "data", 4);
  u32(40, data);
  std::memcpy(&b[44], frames.data(), data);
  return b;
}

// One bar of a chord struck short on every beat at 120 BPM (2 s, stereo): the
// phrase a Vivopart plays, recorded on C. Rendered with FluidSynth from the
// General MIDI sound font when both are there, else from plucked sines.
std::vector<int16_t> RenderPhrase(int program, const std::vector<int>& notes, int channel = 0) {
  constexpr int kRate = 44100, kBeat = kRate / 2, kFrames = 4 * kBeat, kHeld = kRate * 12 / 100;
  std::vector<int16_t> out(static_cast<size_t>(kFrames) * 2, 0);
#ifdef VX_HAVE_FLUIDSYNTH
  // One synthesizer for every phrase: the sound font loads once.
  static fluid_synth_t* synth = [] {
    const char* kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    std::error_code ec;
    if (!fs::is_regular_file(kFont, ec)) return static_cast<fluid_synth_t*>(nullptr);
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kRate);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* s = new_fluid_synth(settings);
    if (s && fluid_synth_sfload(s, kFont, 1) == FLUID_FAILED) s = nullptr;
    return s;  // kept for the run of this helper
  }();
  if (synth) {
    fluid_synth_system_reset(synth);
    fluid_synth_program_change(synth, channel, program - 1);
    int16_t* at = out.data();
    for (int beat = 0; beat < 4; ++beat) {
      for (int n : notes) fluid_synth_noteon(synth, channel, n, 110);
      fluid_synth_write_s16(synth, kHeld, at, 0, 2, at, 1, 2);
      at += kHeld * 2;
      for (int n : notes) fluid_synth_noteoff(synth, channel, n);
      fluid_synth_write_s16(synth, kBeat - kHeld, at, 0, 2, at, 1, 2);
      // The strum is damped: its ring fades out over 30 ms after the hold,
      // so that each beat starts from quiet.
      constexpr int kFade = kRate * 3 / 100;
      for (int f = 0; f < kBeat - kHeld; ++f) {
        const double g = f < kFade ? 1.0 - double(f) / kFade : 0.0;
        at[f * 2] = static_cast<int16_t>(at[f * 2] * g);
        at[f * 2 + 1] = static_cast<int16_t>(at[f * 2 + 1] * g);
      }
      fluid_synth_all_sounds_off(synth, channel);
      at += (kBeat - kHeld) * 2;
    }
    return out;
  }
#else
  (void)program;
#endif
  for (int beat = 0; beat < 4; ++beat)
    for (int i = 0; i < kHeld; ++i) {
      double v = 0;
      for (int n : notes) v += std::sin(2 * M_PI * 440.0 * std::pow(2.0, (n - 69) / 12.0) * i / kRate);
      const auto s = static_cast<int16_t>(20000.0 / notes.size() * v * std::exp(-6.0 * i / kRate));
      out[static_cast<size_t>(beat * kBeat + i) * 2] = out[static_cast<size_t>(beat * kBeat + i) * 2 + 1] = s;
    }
  return out;
}

// The libraries beside the program: audio drum styles ("Drums/"), Vivoparts
// with their loops ("Vivoparts/"), Selfparts, the style list of the style
// chooser ("HNW_Sty.LSW"), the band-style list of the style pop-up
// ("Vivosets.txt") and the style-patch table ("StylePatches.bin").
bool WriteLibraries(const fs::path& folder) {
  struct TDrumStyle {
    const char* Name;
    int Tempo;
    const char* Memo;
  };
  const TDrumStyle drums[] = {
      {"Rock Straight", 120, "Straight eighths on a closed hi-hat, backbeat snare."},
      {"Funk Shuffle", 100, "Shuffled sixteenths with ghost notes."},
      {"Jazz Brushes", 140, "Brushes on the snare, feathered kick."},
      {"Bossa Nova", 132, "Cross-stick clave, soft kick on one and three."},
      {"Ballad Brushes", 72, "Slow brush sweeps, rim on four."},
  };
  std::error_code ec;
  for (const TDrumStyle& d : drums) {
    fs::create_directories(folder / "Drums" / d.Name, ec);
    if (!Write(folder / "Drums" / d.Name / "Style.txt",
               Text("Tempo=" + std::to_string(d.Tempo) + "\nMemo=" + d.Memo + "\n")))
      return false;
  }
  // Each Vivopart: its phrases on a C major and a C minor chord, recorded at
  // 120 BPM, with the General MIDI program that plays them.
  struct TVivopart {
    const char* Name;
    int Program;
  };
  for (const TVivopart& v : {TVivopart{"361 Acoustic Strum", 26}, TVivopart{"362 Nylon Picking", 25},
                             TVivopart{"363 Funk Guitar", 28}, TVivopart{"364 String Section", 49}}) {
    const fs::path dir = folder / "Vivoparts" / v.Name;
    fs::create_directories(dir, ec);
    if (!Write(dir / "Style.txt", Text(std::string("Memo=") + (v.Name + 4) + "\nTempo=120\nBeats=4\n"))) return false;
    if (!Write(dir / "Phrase_Maj.wav", WavBytes(RenderPhrase(v.Program, {48, 52, 55, 60, 64}))) ||
        !Write(dir / "Phrase_Min.wav", WavBytes(RenderPhrase(v.Program, {48, 51, 55, 60, 63}))))
      return false;
    // Riffs are read piecewise from their phrases: each keeps its format
    // sidecar (".bt1") beside it.
    for (const char* phrase : {"Phrase_Maj.wav", "Phrase_Min.wav"}) {
      TBeatMapStretch library;
      if (!library.ReadAndParseInWAVFile((dir / phrase).string(), 0, 120, 120, 0, 480, 0, true)) {
        std::fprintf(stderr, "%s: cannot be parsed\n", (dir / phrase).string().c_str());
        return false;
      }
    }
  }
  // Loops and Selfparts: a bar recorded at 120 BPM, looped over the song.
  struct TLoop {
    const char* Name;
    int Program, Channel;
    std::vector<int> Notes;
  };
  for (const TLoop& l : {TLoop{"Shaker Loop", 1, 9, {82}}, TLoop{"Conga Loop", 1, 9, {63, 64}}}) {
    const fs::path dir = folder / "Vivoparts" / "loops" / l.Name;
    fs::create_directories(dir, ec);
    if (!Write(dir / "Style.txt", Text("Tempo=120\nBeats=4\n")) ||
        !Write(dir / "Loop.wav", WavBytes(RenderPhrase(l.Program, l.Notes, l.Channel))))
      return false;
  }
  for (const TLoop& sp : {TLoop{"Jazz", 1, 0, {48, 52, 57, 62}}, TLoop{"Latin", 25, 0, {45, 52, 57, 60, 64}}}) {
    const fs::path dir = folder / "Selfparts" / sp.Name;
    fs::create_directories(dir, ec);
    if (!Write(dir / "Options.txt", Text("Tempo=120\nBeats=4\n")) ||
        !Write(dir / "Part.wav", WavBytes(RenderPhrase(sp.Program, sp.Notes, sp.Channel))))
      return false;
  }
  // The style list: a line per style file.
  std::string list;
  std::vector<std::string> styles;
  for (const auto& e : fs::directory_iterator(folder / "STYLES", ec)) styles.push_back(e.path().filename().string());
  std::sort(styles.begin(), styles.end());
  for (const std::string& s : styles) list += s + "\n";
  // The band-style list: groups of styles ($$ opens, $$END closes).
  const std::string vivosets =
      "Styles by band\n"
      "$$Pop and Rock\n"
      "BRISKSTD$Brisk Pop\n"
      "BALLAD16$16th Ballad\n"
      "$$END\n"
      "$$Jazz\n"
      "SWING$Medium Swing\n"
      "SHUFFLE$Blues Shuffle\n"
      "BOSSA$Bossa Nova\n"
      "$$END\n"
      "----------------------------------------\n"
      "$$Country and Waltz\n"
      "TWOBEAT$Country Two-Beat\n"
      "WALTZ$Waltz\n"
      "BALLAD68$6/8 Ballad\n"
      "$$END\n";
  // The style-patch table: 207-byte records, the style file name at 0
  // (length byte), the audio drum style at 13, six part numbers at 143.
  const std::pair<const char*, const char*> patches[] = {
      {"BRISKSTD.STY", "Rock Straight"}, {"BALLAD16.STY", "Ballad Brushes"}, {"SWING.STY", "Jazz Brushes"},
      {"SHUFFLE.STY", "Funk Shuffle"},   {"BOSSA.STY", "Bossa Nova"},        {"TWOBEAT.STY", ""},
      {"WALTZ.STY", ""},                 {"BALLAD68.STY", ""},
  };
  std::vector<uint8_t> table(std::size(patches) * 207, 0);
  for (size_t i = 0; i < std::size(patches); ++i) {
    const size_t at = i * 207;
    const std::string name = patches[i].first, drum = patches[i].second;
    table[at] = static_cast<uint8_t>(name.size());
    Put(table, at + 1, name, 13);
    table[at + 13] = static_cast<uint8_t>(drum.size());
    Put(table, at + 14, drum, 129);
  }
  return Write(folder / "HNW_Sty.LSW", Text(list)) && Write(folder / "Vivosets.txt", Text(vivosets)) &&
         Write(folder / "STYLES" / "StylePatches.bin", table);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_hnw2_files <HN folder> <style texts folder>\n");
    return 2;
  }
  const fs::path folder = argv[1], texts = argv[2];
  std::error_code ec;
  fs::create_directories(folder / "STYLES", ec);
  int styles = 0;
  for (const auto& e : fs::directory_iterator(texts, ec)) {
    if (e.path().extension() != ".txt") continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    gen::TStyle style;
    std::string error;
    if (!gen::ParseStyleText(text, style, error)) {
      std::fprintf(stderr, "%s: %s\n", e.path().string().c_str(), error.c_str());
      return 1;
    }
    if (!Write(folder / "STYLES" / (style.Name + ".STY"), gen::CompileStyle(text))) return 1;
    ++styles;
  }
  if (styles == 0) {
    std::fprintf(stderr, "%s: no style texts\n", texts.string().c_str());
    return 1;
  }
  std::vector<uint8_t> sol(3000 * 248, 0);
  for (size_t i = 0; i < std::size(kSoloists); ++i) {
    const size_t at = (i + 1) * 248;
    Put(sol, at, kSoloists[i].Description, 100);
    Put(sol, at + 100, kSoloists[i].Display, 30);
    Put(sol, at + 130, kSoloists[i].File, 14);
  }
  std::vector<uint8_t> har(256 * 251, 0);
  for (size_t i = 1; i < std::size(kHarmonies); ++i) Put(har, i * 251, kHarmonies[i], 31);
  std::vector<uint8_t> extra = {'V', 'P', 'X', '1', 0, 0, 0, 0};
  if (!Write(folder / "DEFAULT.SOL", sol) || !Write(folder / "DEFAULT.HAR", har) || !Write(folder / "VPExtra.bin", extra))
    return 1;
  return WriteLibraries(folder) ? 0 : 1;
}
