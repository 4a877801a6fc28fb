#pragma once
// The generator's bar layout beside the song's: the accompaniment program
// knows only bars of whole quarter notes and always plays two lead-in bars in
// its style's meter. The generator meter map describes that layout for the
// song; the re-laying operations move a track file's records from generator
// bars to song bars (generated parts) and back (the melody sent to it).
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// The style's beats per bar of the loaded accompaniment song; 0 while no
// accompaniment song is loaded.
extern int32_t StyleBeatsPerBar;
// A style file's beats per bar (the unpacked byte at 12,152 minus 1; 4 when
// unset); false when the file is not 131 to 99,999 bytes long or cannot be
// read.
bool ReadStyleFileBeats(const std::string& path, int& beats);

struct TGeneratorMeter {
  int32_t Measure = 1;
  uint8_t Numerator = 4;
  uint8_t Denominator = 4;
};

// The generator map: meter changes by measure (the first at measure 1).
class TGeneratorMeterMap {
 public:
  std::vector<TGeneratorMeter> Meters;
  // First tick of a measure at a resolution (0 for measure 0 and below).
  int32_t MeasureToTick(int32_t measure, int32_t ppq) const;
  int32_t TickToMeasure(int32_t tick, int32_t ppq) const;
  const TGeneratorMeter& MeterAt(int32_t measure) const;
  int32_t BarLength(int32_t measure, int32_t ppq) const;
  // Sets the meter from a measure on (a record of its own).
  void SetMeter(int32_t measure, uint8_t numerator, uint8_t denominator);
};

// Bar length of n/d at 120 ticks per quarter (ties to even).
int32_t GeneratorBarTicks(uint8_t numerator, uint8_t denominator);
bool MeterNeedsGeneratorMapping();
bool AnyMeterNotInQuarters();
// Built from the song's meter map: two lead-in bars in the style's meter,
// then the song's meters with every bar rounded up to whole quarter notes.
TGeneratorMeterMap BuildGeneratorMeterMap();

// Re-lay a track file in place; an unchanged file when the song needs no
// mapping or nothing would be kept. False (the file as it was) when the file
// cannot be read or rewritten; the message then names the file.
bool RemapTrkToSongBars(const std::string& fileName, int32_t barOffset);
// The melody goes the other way: its records count from the song's first bar
// and still do afterwards (the caller adds the generator's lead-in).
bool RemapTrkToGeneratorBars(const std::string& fileName, int32_t barOffset);

}  // namespace vx
