#pragma once
// MusicXML import: a partwise file (or a timewise one through the stylesheet
// "Data/Timepart.xsl") is read into per-part working lists first; the song
// changes only after the load dialog returned OK, so a malformed file or
// Cancel leaves the song that was open, title and composer included.
// Positions inside the reader count 120 per quarter note.
#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vx {

constexpr int kMaxXmlParts = 48;
constexpr size_t kMaxXmlNoteItems = 20000;
constexpr size_t kMaxXmlHarmonyItems = 10000;
constexpr size_t kMaxXmlSmallItems = 1000;  // symbols, tempos, time and key signatures
constexpr int32_t kMaxXmlPosition = 16777215;

struct XmlPartInfoRec {
  uint8_t Channel = 0;
  uint8_t Program = 0;
  uint8_t Volume = 100;
  int32_t Pan = 64;
};

struct TMusicXmlImport {
  // Per-part tables 1..48 shared with the load dialog (element 0 unused).
  std::string XmlPartName[kMaxXmlParts + 1]{};
  uint8_t XmlPartDestTrack[kMaxXmlParts + 1]{};
  uint8_t XmlPartLoad[kMaxXmlParts + 1]{};
  int32_t XmlPartCapo[kMaxXmlParts + 1]{};
  int32_t XmlPartTuningOffset[kMaxXmlParts + 1]{};
  XmlPartInfoRec XmlPartInfo[kMaxXmlParts + 1]{};
  // Options of the load dialog (1 at start, kept while the program runs).
  uint8_t XmlLoadNotes = 1, XmlLoadChords = 1, XmlLoadTextEvents = 1, XmlLoadSymbols = 1, XmlLoadLyrics = 1;
  // Short bars before the score's first full bar in the last import: 1 when it
  // began with a pickup, else 0.
  int32_t PickupBarCount = 0;
  // The last import matched a part's staff tuning to the guitar fretboard.
  bool TuningMatched = false;
};
extern TMusicXmlImport XmlImport;

struct XmlNoteItem {
  int32_t Start = 0;
  int32_t Length = 0;
  uint8_t Pitch = 0;
  uint8_t Channel = 0;
  uint8_t Velocity = 90;
  std::string Text;
  uint8_t Tie = 0;  // 0 none, 1 start, 2 stop, 3 stop and start
  uint8_t IsDirection = 0;
  uint8_t IsRehearsal = 0;
  uint8_t Visible = 1;
  int8_t Placement = 0;
};
struct XmlHarmonyItem {
  int32_t Start = 0;
  std::string Root, Kind, KindText, Bass;
  std::string DegreeType[6], DegreeValue[6];
  uint8_t DegreeCount = 0;
  int8_t Shift = 0;  // semitones from the written to the sounding chord
};
struct XmlSymbolItem {
  uint8_t Kind = 0;  // 1 slur, 2 crescendo, 3 diminuendo, 4 staccato, 5 staccatissimo, 6 accent, 7 tenuto, 8 strong accent
  uint8_t Staff = 0;
  int32_t StartTick = 0;  // 120ths of a quarter note (song ticks when applied)
  int32_t EndTick = 0;    // 0 = still open
};
struct XmlTempoItem {
  int32_t Start = 0;
  double BPM = 120;
};
struct XmlTimeItem {
  int32_t Start = 0;
  uint8_t Beats = 4;
  uint8_t BeatType = 4;
};
struct XmlKeyItem {
  int32_t Start = 0;
  int8_t Fifths = 0;
};

// A matched guitar tuning of a part (applied with the part).
struct TXmlTuningMatch {
  bool Found = false;
  uint8_t Type = 0;  // 1-17 a tablature table entry, 18 the user's tuning
  uint8_t Notes[6] = {};
};

struct TXmlPartLists {
  std::vector<XmlNoteItem> Notes;
  std::vector<XmlHarmonyItem> Harmonies;
  std::vector<XmlSymbolItem> Symbols;
  std::vector<XmlTempoItem> Tempos;
  std::vector<XmlTimeItem> Times;
  std::vector<XmlKeyItem> Keys;
  bool HandSplitting = false;
  TXmlTuningMatch Tuning;
  // Semitones the part is written above its sounding pitch (from its
  // "transpose" element at its first note); its notes, keys and chords are
  // kept at sounding pitch.
  int8_t WrittenTranspose = 0;
  // Length of a short first measure (a pickup), 0 when it is a full bar.
  int32_t PickupLength = 0;
};

// Everything the reader found; the song is not touched while reading.
struct TXmlImportData {
  std::string Title, Composer, Copyright;
  bool HasTitle = false, HasComposer = false, HasCopyright = false;
  std::vector<TXmlPartLists> Parts;  // Parts[k - 1] is part k
  // Items past a limit or out of range that were left out (reported once).
  int32_t DroppedItems = 0;
  int32_t DroppedParts = 0;
  // The end of the score's last measure.
  int32_t ScoreEnd = 0;
};

// Resets the part tables and chooses the destination tracks.
void ResetXmlPartTables(bool Import);
// Reads a parsed document; false with Error when it holds no part.
bool ReadMusicXmlDocument(xmlDoc* doc, TXmlImportData& data, std::string& Error);
// Reads a file (a timewise file through the stylesheet) as a stream, holding
// one measure at a time, so memory stays far below the file's size (a
// compressed score is unpacked into memory once). The lists are the ones
// ReadMusicXmlDocument gives for the same file. False, with a message naming
// the file and line and no parts kept, when it cannot be read.
bool ReadMusicXmlFile(const std::string& FileName, TXmlImportData& data, std::string& Error);
// The timewise-to-partwise transform; writes "Temp_PartWise.xml" in the
// per-user temp folder and returns its path, empty with Error on failure.
std::string ConvertTimewiseToPartwise(const std::string& FileName, std::string& Error);
// Changes the song: every part with XmlPartLoad set goes to its destination track.
void ApplyMusicXmlImport(const TXmlImportData& data);
// The song form of a score opened as a song: a pickup becomes the lead-in bar
// (bar-number offset -1, so the score's bar 1 keeps its number) and the
// chorus runs from the first full bar to the score's last bar.
void SetSongFormOfScore(const TXmlImportData& data);

// The suffix of a MusicXML chord kind ("minor-seventh" -> "m7").
std::string MusicXmlKindToChordSuffix(const std::string& kind);

struct TMusicXmlImportHooks {
  // The load dialog with the part count; true on OK.
  bool (*RunLoadXmlDialog)(int PartCount) = nullptr;
  // Error and notice boxes of the import.
  void (*ShowImportError)(const std::string& text) = nullptr;
};
extern TMusicXmlImportHooks MusicXmlImportHooks;

// The whole import of the file loader: read, dialog, then (after ClearSong,
// when given) the song changes. True when the song was changed.
bool ImportMusicXML(const std::string& FileName, bool Import, void (*ClearSong)());

}  // namespace vx
