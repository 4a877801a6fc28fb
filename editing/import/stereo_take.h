#pragma once
// A stereo recording take split into two mono files of the song's format by
// the converter (tool 1), for the two sides of a stereo track or a pair of
// mono tracks.
#include <string>

namespace vx {

// Writes source's left channel to left and its right channel to right; false
// (neither file left behind) when the converter fails or the take is not
// two-channel.
bool SplitStereoTake(const std::string& source, const std::string& left, const std::string& right);

}  // namespace vx
