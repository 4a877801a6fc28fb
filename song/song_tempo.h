#pragma once
// Song-wide readings of the tempo map shared by the generators and renderers.

namespace vx {

// The slowest tempo of the song's tempo map (120 without one).
double SlowestSongTempo();

}  // namespace vx
