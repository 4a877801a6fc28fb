#pragma once
// Audio to MIDI: the highlighted audio of the current mono audio track goes
// to the pitch-to-MIDI program through a request in the program folder; the
// notes of its result files land on a new MIDI track.
#include <cstdint>
#include <string>

namespace vx {

// The folder of the request and reply (with '/'), and the program.
std::string PitchToMidiFolder();
std::string PitchToMidiProgram();

void RunPitchToMidiTool(int32_t fromTick, int32_t thruTick);
void ImportPitchToMidiResults(int32_t sourceTrack);
// The track for the notes: the slot after the highest used one when that is
// below 48, else the first empty slot 1..48; 0 when none. It becomes a
// playing MIDI track.
int32_t NewTrackForPitchToMidi();
// The result file of a request line's file: its extension's three letters become "PQM".
std::string PitchToMidiResultFile(const std::string& fileName);
// One result file (fileName: the group's output wave name) onto track from
// startTick; lengths above 65,535 ticks are clamped, records that are not
// channel messages are skipped.
void ImportPitchToMidiFile(const std::string& fileName, int32_t track, int32_t startTick);
void DeletePitchToMidiFiles();

}  // namespace vx
