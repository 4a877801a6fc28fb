#pragma once
// Writing the song's MIDI tracks (slots 1-48), or the song clipboard, as a
// Standard MIDI File of format 1 or 0, optionally with the karaoke lyric
// conventions of ".KAR" files, together with the program's own records
// (chord symbols, part markers, wave bank file, track channel, text tags).
// The clipboard's "Standard MIDI File" data are built by the same code.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// The writer follows two settings of the Files preferences: UseForcedChannel
// (ask whether to write events on the tracks' forced channels) and
// SaveForcedChannelMeta (each track carries its forced channel).
struct TSmfWriterVars {
  // Set by the track overview's drag-out: clipboard slots with only a name are
  // not written.
  bool SkipNameOnlyTracks = false;
};
extern TSmfWriterVars SmfWriterVars;

// The harmony engine's temporary MIDI file's name (no question, every slot
// with events only).
constexpr const char* kHarmonyTempMidiName = "TempHarmony5174.MID";

// Leaves FileIOError: 0 written, 1 the user declined erasing the audio
// tracks, else the I/O code of the failure (the user was told; the file of
// that name is then as it was). The file is written beside its target and
// renamed over it, keeping the mode of the file it replaces.
void WriteMIDIFile(const std::string& FileName, bool FromScrap, bool Format0, bool Karaoke);
// The same into a new file beside FileName under a name no other file has,
// left there for the caller to put in place: its path, or "" when nothing was
// written (FileIOError as above).
std::string WriteMIDIFileBeside(const std::string& FileName, bool FromScrap, bool Format0, bool Karaoke);
// Tells the user of the I/O error in FileIOError (unless quiet).
void ReportMidiWriteError();

struct TSmfBuildOptions {
  bool FromScrap = false;
  bool Format0 = false;
  bool Karaoke = false;
  bool Clipboard = false;    // the clipboard variant of the data
  bool HarmonyFile = false;  // the harmony engine's temporary file
};
// The file's bytes; false when memory ran out.
bool BuildSMF(const TSmfBuildOptions& options, std::vector<uint8_t>& out);

}  // namespace vx
