#pragma once
// The melody score for the vocal synthesis: one melody track with its lyrics
// as a one-part MusicXML file at 120 per quarter note. A private copy of the
// track is cleaned into a single line of touching notes, cut at bar lines into
// "MelodyNoHarmony.trk" (12-byte records) and written from that file; the
// song and its undo history stay as they were. With Ctrl held the clean-up is
// made in the song instead, under an undo level of its own.
#include <cstdint>
#include <string>

namespace vx {

#pragma pack(push, 1)
struct MelodyTrkRec {
  int32_t Start;     // 120ths of a quarter note
  uint8_t Status;    // 0x90-0x9F
  uint8_t Note;
  uint8_t Velocity;
  uint8_t Padding;
  uint16_t Length;   // 120ths of a quarter note
  uint16_t Flags;    // bit 0 continues into the next bar, bit 1 continues from the previous bar
};
#pragma pack(pop)
static_assert(sizeof(MelodyTrkRec) == 12);

extern std::string DefaultSyllable;

struct TMelodyExportVars {
  // Options of the vocal-synthesis dialog: sing notes without lyrics on a syllable.
  uint8_t UseDefaultSyllable = 0;
  // The song tick where the last exported score begins (its first bar's start):
  // the sung audio is placed there.
  int32_t MelodyScoreStartTick = 0;
};
extern TMelodyExportVars MelodyExportVars;

// The temporary record file in the data folder.
std::string MelodyTrkFileName();

// False (nothing written, the song unchanged) when the track has no notes,
// is not a MIDI track, the undo level cannot be opened or a file cannot be written.
bool ExportMelodyMusicXML(const std::string& FileName, int Track, bool EraseTemp);

}  // namespace vx
