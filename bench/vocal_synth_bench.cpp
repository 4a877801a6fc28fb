// A 3-minute melody with lyrics sung by the vocal-synthesis program's logic:
// 300 quarter notes at 100 beats a minute over two octaves, eight syllables
// in turn, read from MusicXML and sung to a WAV file, as vocalsynth does for
// a request. A pseudo-random walk keeps most notes unlike each other.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "harmony/vocal_synth/vocal_synth.h"

namespace {

void BM_SingThreeMinuteMelody(benchmark::State& state) {
  using namespace vx::vocal;
  char tmpl[] = "/tmp/vocal_synth_bench_XXXXXX";
  if (!mkdtemp(tmpl)) {
    state.SkipWithError("temp folder");
    return;
  }
  const std::string dir = std::string(tmpl) + "/";
  const char* steps[] = {"C", "D", "E", "F", "G", "A", "B"};
  const char* words[] = {"twin", "kle", "lit", "tle", "star", "how", "won", "der"};
  std::string xml =
      "<?xml version=\"1.0\"?><score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">";
  unsigned walk = 12345;
  int degree = 7;
  for (int bar = 0; bar < 75; ++bar) {
    xml += "<measure number=\"" + std::to_string(bar + 1) + "\">";
    if (bar == 0) xml += "<attributes><divisions>120</divisions></attributes><sound tempo=\"100\"/>";
    for (int q = 0; q < 4; ++q) {
      const int i = bar * 4 + q;
      walk = walk * 1103515245u + 12345u;
      degree = std::clamp(degree + int((walk >> 16) % 5) - 2, 0, 14);
      xml += std::string("<note><pitch><step>") + steps[degree % 7] + "</step><octave>" +
             std::to_string(3 + degree / 7) + "</octave></pitch>"
             "<duration>120</duration><lyric><text>" + words[i % 8] + "</text></lyric></note>";
    }
    xml += "</measure>";
  }
  xml += "</part></score-partwise>";
  std::ofstream(dir + "sound.xml") << xml;
  std::ofstream(dir + "request.txt") << "XMLName=" << dir << "sound.xml\nDesiredOutputName=" << dir
                                     << "sound.wav\nLanguage=1\nVocalist=1\nGenderParam=0.55\n"
                                        "VibratoIntensity=1\nPitchShift=0\n";
  for (auto _ : state) {
    const TVocalReply reply = RunVocalRequest(dir + "request.txt", dir + "reply.txt");
    if (reply.Error != 0) state.SkipWithError(reply.ErrorString.c_str());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SingThreeMinuteMelody)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
