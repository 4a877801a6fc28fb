#pragma once
// Temporary wave files of audio regions: "#<n>.WAV" with its overview
// "#<n>.OVU" in the audio temp folder, numbered by the song-wide counter
// TempWaveCounter (songfiles/song_file_names.h). Main thread only.
#include <cstdint>
#include <string>

namespace vx {

// The next name; the counter is raised first, so the first name is "#0.WAV".
// The file is recorded as one of the program's own, so that freeing its
// region may erase it.
void NewTempWaveFileName(std::string& name);
std::string NewTempWaveFileName();
// The name for number n; the counter is left alone.
void TempWaveFileNameOf(int32_t n, std::string& name);
std::string TempWaveFileNameOf(int32_t n);
// Gives the number last handed out back (its caller wrote nothing into it).
void GiveBackTempWaveFileName();

}  // namespace vx
