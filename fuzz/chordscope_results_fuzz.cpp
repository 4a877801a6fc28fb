// The chord detection program's results read into a four-bar song: a valid
// project file of sixteen bars, then patched by the input anywhere in its
// 777,228 bytes (and, on request, cut short), with and without the song's own
// bar grid and with the user keeping the song's bars. The import either
// refuses the file or leaves a song whose maps are in order.
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_files.h"
#include "fuzz_song.h"

#include "chords/chordscope/chordscope_files.h"
#include "chords/chordscope_exchange.h"
#include "settings/main_options.h"
#include "song/song_audio_format.h"
#include "song/song_chords.h"

using namespace vx;
namespace cs = vx::chordscope;

namespace {

std::vector<uint8_t> BaseRecord() {
  cs::TRecord p(cs::kProjectSize);
  p.SetInt(cs::kKindAt, 2);
  p.SetInt(cs::kResultsMarkAt, -1);
  p.SetInt(cs::kNumeratorAt, 4);
  p.SetInt(cs::kDenominatorAt, 4);
  p.SetInt(cs::kKeyRootAt, 4);
  p.SetInt(cs::kBarCountAt, 16);
  double start = 0;
  for (int32_t b = 1; b <= 16; ++b) {
    const size_t at = cs::TRecord::BarAt(b);
    const int num = b == 5 ? 3 : 4;
    const double ms = num * 500.0;
    p.SetInt(at + cs::kBarNumeratorAt, num);
    p.SetInt(at + cs::kBarDenominatorAt, 4);
    p.SetInt(at + cs::kEighthCountAt, num * 2);
    p.SetReal(at + cs::kBarLengthAt, ms);
    p.SetReal(at + cs::kBarTempoAt, 120);
    p.SetInt(at + cs::kBarMarkAt, -1);
    for (int e = 0; e < num * 2; ++e) p.SetReal(at + cs::kEighthStartsAt + 8 * e, start + e * ms / (num * 2));
    p.SetCell(b, 0, cs::TChordCell{static_cast<uint8_t>(b % 17 + 1), cs::kTypeMinor, 0, 0, 0});
    start += ms;
  }
  return p.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> base = [] {
    vx_fuzz::FuzzHome();
    SetMainOptionsDefaults(MainOptions);
    ChordscopeHooks.RunTinyBarDialog = [](double a, double b) { return int(a + b) % 5; };
    return BaseRecord();
  }();
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  vx_fuzz::FreshSong(120);
  ClearSongChordArrays();
  Song.TimeVars->EndTick = MeasureToTick(5) - 1;
  Song.TimeVars->AudioEndTick = 0;
  SongSampleRate = 44100;
  MainOptions.SetByte(MainOpt::TinyBarChoice, static_cast<uint8_t>(flags >> 4));
  std::error_code ec;
  std::filesystem::create_directories(ChordscopeFolder(), ec);
  std::string why;
  if (flags & 1) WriteChordscopeProject(vx_fuzz::FuzzHome() + "song.wav", true, why);
  std::vector<uint8_t> record = base;
  vx_fuzz::ApplyPatches(record, data + 1, size - 1);
  if (flags & 4) record.resize(record.size() / (2 + (flags >> 3) % 7));
  if (!vx_fuzz::WriteFuzzFile(ChordscopeProjectFile(), record.data(), record.size())) return 0;
  ImportChordscopeResults(flags & 1, flags & 2, why);
  ResetTempoMap();
  ResetMeterMap();
  return 0;
}
