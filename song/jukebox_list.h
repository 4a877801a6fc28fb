#pragma once
// The jukebox's play list: song file paths separated by ";" (line breaks also
// separate), kept as one text of at most 100,000 bytes.
#include <string>

namespace vx {

constexpr size_t kJukeboxListLimit = 100000;
extern std::string JukeboxListText;

}  // namespace vx
