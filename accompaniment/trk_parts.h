#pragma once
// The melody sent inside a generation request ("M=" lines of track-file
// records in the generator's bar layout), and the split of a multi-part
// track file (harmony voices told apart by their Part byte) into one import
// per part.
#include <cstdint>
#include <string>
#include <vector>

#include "accompaniment/trk_file.h"

namespace vx {

// "M=" + number, Time, Status, Data1, Data2, Part, Duration, Reserved.
std::string FormatMelodyLine(int number, const TTrkRecord& record);

// Appends the track's events (a MIDI track with events; nothing otherwise) as
// melody lines numbered partNumber - 1, from startBar (0: the whole song) to
// endBar (0: no end). The working file "DATA/MelodyNoHarmony.trk" of the
// program folder carries them through the re-laying; deleteAfter erases it.
// False, with a message naming the file, when it cannot be written or read.
bool ExportMelodyTrk(std::vector<std::string>& request, int track, int partNumber, int32_t startBar,
                     bool deleteAfter, int32_t endBar);

// The distinct Part values of a file in order of first appearance (any
// number of them); their count.
int CountTrkParts(const std::string& fileName);
// The smallest counted part above previous; 99,999 when none.
int NextTrkPart(int previous);
// The parts CountTrkParts collected.
const std::vector<int>& TrkPartTable();

}  // namespace vx
