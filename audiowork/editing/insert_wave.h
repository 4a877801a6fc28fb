#pragma once
// Places one mono WAV file in the song's format on one track slot as a new
// audio region starting at a tick: the end point of audio import, recording
// takes and consolidation. The region gets a temporary wave file of its own
// and an overview; the part of the track it covers is overwritten (mode 1)
// or pushed later (mode 2); the slot's previous list goes to the open undo
// level. Fails whole: on any failure the song and its files are as before.
#include <cstdint>
#include <string>

namespace vx {

constexpr int32_t kInsertWaveOverwrite = 1;
constexpr int32_t kInsertWaveInsert = 2;

// The first tick of the bar holding tick when tick is that bar's first tick,
// else the first tick of the next bar.
int32_t CeilTickToBar(int32_t tick);

// True when a region was inserted; DialogThru then holds its last tick.
// useFileInPlace: the file itself becomes the region's file (renamed first to
// a fresh temporary name with renameFile; under the JACK-style driver a file
// at another rate than the song's is converted to it first, and kept as it
// is when that fails) and is consumed either way;
// otherwise its audio is copied and the file is left alone. overwriteThru
// (mode 1, not 0): the last tick the region replaces. saveUndo: the slot's
// old list goes to the level the caller opened; without it the caller has
// handed the list to the level already.
bool InsertWaveFileIntoTrack(int32_t tick, int32_t mode, int32_t track, const std::string& fileName,
                             bool useFileInPlace, bool renameFile, int32_t overwriteThru, bool saveUndo);

// Converts a file at another sample rate into dest at the song's format
// through the import converter; false when it failed. Put in by the
// program's start-up (the converter sits above this library).
extern bool (*ConvertWaveFileToSongRate)(const std::string& source, const std::string& dest);

// A recording take placed in overwrite mode with its file in place (renamed
// first with renameFile) and undo saved; under the wave devices the
// recording offset of the options is cut off the take's start.
bool InsertRecordedTakeIntoTrack(int32_t tick, int32_t track, const std::string& fileName, bool renameFile);

}  // namespace vx
