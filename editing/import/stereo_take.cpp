/*
 * Turns a two-channel recording into two mono files through the import converter. The source
 * header is checked first, then the converter runs, its second file is moved to the caller's name,
 * and both results are read back before success is reported.
 */
#include "editing/import/stereo_take.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "audio/base/wave_file.h"
#include "audio/converter/conversion_engine.h"
#include "editing/import/audio_import.h"
#include "song/event_payload.h"

namespace vx {

namespace {

void EraseWithOverview(const std::string& name) {
  std::remove(name.c_str());
  std::remove(OverviewFileName(name).c_str());
}

bool IsMonoWave(const std::string& name) {
  WaveFileInfoRec info{};
  return ReadWaveFileInfo(name, info) && info.Channels == 1 && info.DataSize > 0;
}

}  // namespace

bool SplitStereoTake(const std::string& source, const std::string& left, const std::string& right) {
  WaveFileInfoRec info{};
  if (!ReadWaveFileInfo(source, info) || info.Channels != 2) return false;
  // The converter writes the left channel under left's name and derives the
  // right channel's name from it.
  const std::vector<std::string> written = conv::SplitChannelNames(left, 2, false);
  const std::vector<std::string> overviews = conv::SplitChannelNames(left, 2, true);
  const bool converted = RunImportConverter(source, left, true);
  std::error_code ec;
  // The converter picks the second name itself, so a move is needed only where that name differs
  // from right. The outcome is judged below by reading right back, not by ec.
  if (converted && written.size() == 2 && written[1] != right) {
    std::filesystem::rename(written[1], right, ec);
    if (!ec) std::filesystem::rename(overviews[1], OverviewFileName(right), ec);
    ec.clear();
  }
  // One bad half fails the pair. The converter's own second name is erased too, in case the move
  // did not happen.
  if (!converted || !IsMonoWave(left) || !IsMonoWave(right)) {
    EraseWithOverview(left);
    EraseWithOverview(right);
    if (written.size() == 2) EraseWithOverview(written[1]);
    return false;
  }
  NoteOwnTempFile(left);
  NoteOwnTempFile(right);
  return true;
}

}  // namespace vx
