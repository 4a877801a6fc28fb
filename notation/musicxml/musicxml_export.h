#pragma once
// MusicXML export: the tracks chosen in the save dialog as one partwise
// score. The notation of each track (note values, ties, beams, tuplets,
// rests) comes from the capture buffers that RenderTrackForMusicXml fills;
// the writer merges them with the song's chords, key and meter and tempo.
// The file is written to a temporary name beside the target and renamed over
// it only when complete, so a failed write keeps the old file.
#include <cstdint>
#include <string>

#include "core/shared_records.h"
#include "notation/engine/musicxml_capture.h"  // XmlSaveSymbols

namespace vx {

struct TMusicxmlExportVars {
  // Tracks 1..48 chosen in the save dialog (element 0 unused).
  uint8_t XmlSaveSelected[49]{};
  uint8_t XmlSaveNotes = 1, XmlSaveChords = 1, XmlSaveLyrics = 1, XmlLyricsAsText = 0, XmlSaveTextEvents = 1, XmlTabAsTwoParts = 0;
};
extern TMusicxmlExportVars MusicxmlExportVars;

// Per-track notation settings kept in the main options.
bool TrackTrebleClefIncluded(int track);
bool TrackBassClefIncluded(int track);
uint8_t TrackTabTypeSetting(int track);
void SetTrackClefs(int track, bool treble, bool bass);
void SetTrackTabType(int track, uint8_t type);

struct TMusicXmlExportHooks {
  // Draws a track with the capture on (fills the capture buffers of the
  // track); ShowsTabClef answers whether the drawing showed a tablature clef.
  void (*RenderTrackForMusicXml)(int Track, bool& ShowsTabClef) = nullptr;
  // The save dialog; true on OK.
  bool (*RunSaveXmlDialog)() = nullptr;
};
extern TMusicXmlExportHooks MusicXmlExportHooks;

// Writes the file; false (the target untouched) on a write error.
bool ExportMusicXML(const std::string& FileName);
// The whole export of Save and Save As: the dialog, then the file.
bool SaveSongAsMusicXml(const std::string& target);

// The text of a lyric as written (blanks, dashes and trailing punctuation removed).
std::string CleanXmlLyric(const std::string& text);
// XML text with &, <, >, " and ' escaped.
std::string XmlEscaped(const std::string& text);
// Syllabic kind of a lyric after the lyric written last (empty when none).
std::string XmlSyllabic(const std::string& last, const std::string& text);
// The nearest untagged lyric of a track within 20 ticks of a time; nil when none.
const EvRec* NearestXmlLyric(int track, int32_t time);
// Letter and alteration of a note in a key (black keys on the key's side).
void SpellXmlNote(int32_t note, int32_t key, char& letter, int32_t& alter);
// The meter in force at a measure and the key of a bar.
void MeterAtMeasure(int32_t measure, int32_t& numerator, int32_t& denominator);
int32_t KeyAtBar(int32_t bar);
// The <key> and <time> elements of an <attributes> block, each when asked for,
// appended to out as lines ending in CR LF.
void AppendXmlKeyAndTime(std::string& out, bool key, int32_t fifths, bool time, int32_t numerator,
                         int32_t denominator);

}  // namespace vx
