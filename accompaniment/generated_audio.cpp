/*
 * Maps the files of a generation reply to parts and works out where a part's audio lies and how
 * loud each bar is. GeneratedAudioKey cuts a file name down to the key that
 * GeneratedAudioPartOfKey looks up. LoadBarVolumeTable fills the shared table that BarGains reads,
 * so it has to run first.
 */
#include "accompaniment/generated_audio.h"

#include <algorithm>

#include "accompaniment/generated_audio_hooks.h"
#include "song/meter_map.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace vx {

int16_t BarVolumeTable[kBarVolumeRows][kBarVolumeColumns];

std::string GeneratedAudioKey(const std::string& file) {
  const size_t slash = file.find_last_of("/\\");
  std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
  // Searched after the folder is gone, so a dot in a folder name does no harm; only the last
  // extension is cut.
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

int GeneratedAudioPartOfKey(const std::string& key) {
  static const char* kKeys[] = {"VivoHNBass_WI",    "VivoHNDrums_WI", "VivoHNPiano_WI",  "VivoHNGuitar_WI",
                                "VivoHNStrings_WI", "VivoHNMelody_WI", "VivoHNSoloist_WI"};
  std::string upper = key;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (upper == "VBA") return 0;
  for (int p = 0; p < 7; ++p)
    if (key == kKeys[p]) return p + 1;
  return -1;
}

bool LoadBarVolumeTable(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes(sizeof BarVolumeTable);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const size_t got = static_cast<size_t>(in.gcount());
  // An odd last byte is dropped so that no entry is half overwritten. Entries past a short read
  // keep their earlier values.
  std::memcpy(BarVolumeTable, bytes.data(), got - got % 2);
  return got == bytes.size();
}

int VolumeCodeToDB(int16_t v) {
  if (v == 0) return 0;
  // The two directions scale differently: -127 gives -60 dB, 127 gives 6 dB.
  const double db = v < 0 ? v * 0.4724409 : v / 21.17;
  return static_cast<int>(std::nearbyint(db));
}

std::string SelfpartTrackName(const std::string& name) {
  std::string out = name;
  const size_t at = out.find("\\Options.txt");
  // Must come before the backslashes are replaced, or the text would no longer match.
  // "Drums\Brush\Options.txt" becomes "Drums-Brush".
  if (at != std::string::npos) out.erase(at, 12);
  std::replace(out.begin(), out.end(), '\\', '-');
  return out;
}

double VolumeCodeGain(int16_t code) {
  const int db = VolumeCodeToDB(code);
  // Code -203 rounds to -96 dB and is silent; -202 gives -95 dB and still has a tiny gain.
  return db <= -96 ? 0.0 : std::pow(10.0, db / 20.0);
}

TAudioRenderWindow AudioRenderWindow(const TAudioPartWindow& w) {
  TAudioRenderWindow r;
  const bool lastSection = w.Section >= w.SectionCount;
  const bool partial = w.PartialRegion;
  int32_t d = w.SectionLastBar;
  // A partial region takes precedence over the song's ending, whose two extra bars are then not
  // added.
  if (partial && lastSection) d = w.PartialLastBar;
  else if (lastSection && w.SongHasEnding) d = w.SectionLastBar + 2;
  r.LastBar = d;
  r.BaseTick = MeasureToTick(w.SectionFirstBar);
  const int32_t base = r.BaseTick;
  if (lastSection && w.SongHasEnding && d >= w.SectionLastBar && w.ChorusEndBar <= w.SectionLastBar) {
    r.EndTick = MeasureToTick(d + 3) - base - 1;
    if (partial && MeasureToTick(d + 1) < w.Thru) r.EndTick = w.Thru - base - 1;
  } else {
    // The last tick before the next bar, counted from the section's start: bars 5..8 of 480 ticks
    // each give 4 x 480 - 1 = 1919.
    r.EndTick = MeasureToTick(d + 1) - base - 1;
    if (partial && MeasureToTick(d + 1) > w.Thru) r.EndTick = w.Thru - base;
  }
  // Section 1 carries the song's own lead-in bars; the part starts on the
  // song's first bar there, and on the section's first bar after it.
  r.LeadInBars = w.Section == 1 ? 2 - std::clamp(w.LeadInBarCount, 0, 2) : 2;
  const int32_t startBar = w.Section == 1 ? 0 : w.SectionFirstBar;
  r.StartTick = startBar == 0 ? 0 : MeasureToTick(startBar);
  r.VBAOffset = r.LeadInBars;
  r.DialogFrom = MeasureToTick(std::max(1, startBar));
  r.DialogThru = 16777215;
  if (partial) {
    // The latest of section start, region's first bar and From wins.
    r.DialogFrom = std::max(r.DialogFrom, MeasureToTick(w.PartialFirstBar));
    if (w.From > r.DialogFrom) r.DialogFrom = w.From;
  }
  r.GainCount = d - w.SectionFirstBar + 1;
  return r;
}

std::vector<double> BarGains(int part, int32_t count, int vbaOffset) {
  std::vector<double> gains;
  if (part < 1 || part > kBarVolumeRows) return gains;
  const int32_t last = std::min<int32_t>(2000, count + 1);
  for (int32_t i = 1; i <= last; ++i) {
    // With offset 2, measure 1 reads column 4. Measures past the table's end get gain 1.0, so they
    // play unchanged.
    const int32_t column = vbaOffset + i + 1;
    gains.push_back(column >= 0 && column < kBarVolumeColumns ? VolumeCodeGain(BarVolumeTable[part - 1][column]) : 1.0);
  }
  return gains;
}

}  // namespace vx
