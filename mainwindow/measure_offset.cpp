/*
 * Holds the bar-number offset to its range and writes it to the song options, the configuration
 * copy and the live global.
 */
#include "mainwindow/measure_offset.h"

#include <algorithm>
#include <cstdlib>

#include "core/dialog_globals.h"
#include "settings/config_file.h"
#include "settings/main_options.h"
#include "song/generation_settings.h"

namespace vx {

void SetMeasureOffset(int16_t offset) {
  offset = std::clamp<int16_t>(offset, -99, 99);
  MainOptions.SetSmallInt(MainOpt::BarNumberOffset, offset);
  if (offset < 0) {
    // Offset -4 gives 5: a chorus beginning at bar 3 moves to 5, one at 9 stays.
    const int32_t first = std::abs(offset) + 1;
    SongGenerationSettings.SetChorusBeginBar(std::max(first, SongGenerationSettings.ChorusBeginBar()));
    SongGenerationSettings.SetChorusEndBar(std::max(first, SongGenerationSettings.ChorusEndBar()));
  }
  ConfigVars.MeasureOffsetCopy = offset;
  BarNumberOffset = offset;
}

}  // namespace vx
