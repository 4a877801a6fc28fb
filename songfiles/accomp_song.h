#pragma once
// Song files of the accompaniment program (".KXM", ".KXX", ".KXS" and the
// older forms whose last extension character names a built-in style): the
// record that holds one such song in the accompaniment program's own model
// (chords per bar and beat, form, per-bar settings, options, event tables),
// its song-form expansion, lookups, transposition and style look-up, and the
// reader that opens the file as a song of this program.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accompaniment/trk_file.h"

namespace vx {

constexpr int kAccompMaxExpandedBars = 1995;
constexpr int kAccompEventTables = 9;  // 0-4 generated parts, 5 melody, 6 soloist, 8 lyrics
constexpr int kAccompMelodyTable = 5;
constexpr int kAccompSoloistTable = 6;
constexpr int kAccompLyricTable = 8;
constexpr int kAccompChorusTag = 98;
constexpr int kAccompChorusEnding = 99;

struct TAccompExpandedBar {
  int SourceBar = 0;
  int PartBarCode = 0;
  int Chorus = 0;
  int Style = 0;
  int Beats = 4;
  int Key = 1;
  std::array<uint8_t, 4> Type{}, Root{}, Bass{}, RelativeRoot{}, Push{}, Flags{};
};

struct TAccompSongRecord {
  // The source song.
  char Version = 0;
  std::string Title;
  int StyleNumber = 0;
  int Key = 1;
  int Tempo = 120;
  // Per bar 1..255 (index 0 unused) and beat 0..3.
  std::array<std::array<uint8_t, 4>, 256> ChordType{}, ChordRoot{}, ChordBass{}, PushMark{}, BeatFlags{};
  std::array<uint8_t, 256> PartMarker{};
  std::array<uint8_t, 257> BarStyle{}, BarBeats{};
  std::array<uint16_t, 257> BarTempo{};
  std::array<std::string, 66> Texts;
  std::string StyleName;  // upper case, at most 12 characters
  std::string StylePath;
  int ChorusFirst = 1, ChorusLast = 32, ChorusCount = 3;
  bool MiddleChorus = true, TagEnding = false;
  int FinalChorusLast = 32, TagFirst = 37, TagLast = 40;
  bool Ending = true;
  uint8_t SongFlag = 0;
  bool PushInMiddle = false, FlagsInMiddle = false, FlagsInLast = false, FlagsInFirst = false, AudioOff = false;
  uint8_t TwoValues[2] = {0, 0};
  uint8_t Patches[10] = {};
  std::vector<uint8_t> Options = std::vector<uint8_t>(10000, 0);
  bool HasOptions = false;  // the file carried its options block
  std::vector<uint8_t> BarSettings;  // 41 chorus blocks x 256 bars x 256 bytes when the file has them
  std::vector<uint8_t> InstrumentOverrides, AccompSettings;
  // The loop (or Selfpart) each part 1..7 plays, from the accompaniment
  // settings block: seven 256-byte short strings (a length byte, then the
  // text); empty for a part without one.
  std::array<std::string, 7> LoopNames;
  std::string FileName;
  int StyleBeats = 4;  // from the style file (3 for a triple style)
  // The song expanded bar by bar (index 0 = expanded bar 1).
  std::vector<TAccompExpandedBar> Bars;
  int ExpandedBars = 0;        // without the ending
  int ExpandedWithEnding = 0;
  int TotalBeats = 0;
  int SongBeatsPerBar = 4;
  bool MeterChanges = false, KeyChanges = false;
  std::vector<uint16_t> ChordSequence;
  // Event tables at 120 ticks per quarter.
  std::array<std::vector<TTrkRecord>, kAccompEventTables> Events;
  // The lyric table's texts, one per record of Events[kAccompLyricTable]
  // (empty for a record without text).
  std::vector<std::string> LyricTexts;
  std::string Memo;
  std::array<std::string, 7> PresetNames;
  // The audio drum style record the song carries (chunk 214, unpacked);
  // empty when it carries none.
  std::vector<uint8_t> DrumSettings;
  // How many wave-instruction chunks (audio accompaniment parts) it carries.
  int WaveInstructionChunks = 0;
  // The audio accompaniment parts (chunk 215): the part (1..7), its unpacked
  // wave-instruction record and the three header values stored with it.
  struct TAudioPart {
    int Part = 0;
    std::vector<uint8_t> Instructions;
    uint8_t Byte7 = 0, Byte10 = 0;
    uint16_t Word8 = 0;
  };
  std::vector<TAudioPart> AudioParts;

  uint8_t OptionByte(int i) const;
  int OptionWord(int i) const;
  int32_t OptionLong(int i) const;
};

// The record of the last accompaniment song read (nil before the first).
extern std::unique_ptr<TAccompSongRecord> SongLoadBuffer;
void AllocSongLoadRecord();
void ClearSongLoadRecord();
void FreeSongLoadBuffer();

// Song form, chords and lookups.
void ExpandSongForm(TAccompSongRecord& song);
void BuildChordSequence(TAccompSongRecord& song);
// Chorus number of expanded bar k (from 1): 1 before the first chorus, the
// stored chorus (98 the tag), at most 40.
int ChorusOfBar(const TAccompSongRecord& song, int k);
// The per-bar settings of chorus c (1..40; another value reads the defaults
// block) and source bar b (1..255): the chorus's own value, else (unless
// noFallback) the defaults block's. Instruments of the patches are the bar
// record's own order; those of the actions and Vivopart changes run bass,
// drums, piano, guitar, strings, melody, soloist, the eighth part, all.
// The tempo falls back to the header's tempo of the bar; the style name to
// the built-in style of the bar's style number.
int BarTempo(const TAccompSongRecord& song, int chorus, int bar, bool noFallback = false);
int BarTempoPercent(const TAccompSongRecord& song, int chorus, int bar, bool noFallback = false);
int BarPatch(const TAccompSongRecord& song, int chorus, int bar, int instrument, bool noFallback = false);
// The melody table's trailing records beyond tick 1,048,574 (120 ticks a
// quarter) are cleared and the empty records at its end dropped; the sort
// moves each record that lies before its predecessor back to its place in
// time order.
void TrimMelodyTable(TAccompSongRecord& song);
void SortMelodyTable(TAccompSongRecord& song);
std::string BarStyleName(const TAccompSongRecord& song, int chorus, int bar, bool noFallback = false);
int BarVivopartChange(const TAccompSongRecord& song, int chorus, int bar, int instrument, bool noFallback = false);
int BarPartAction(const TAccompSongRecord& song, int chorus, int bar, int instrument, bool noFallback = false);
int BarPartActionAmount(const TAccompSongRecord& song, int chorus, int bar, int instrument, bool noFallback = false);
// The bar's option flags (value 0) and beat offsets of beats 1-4 (values
// 1-4), and the offset types of beats 1-4 (0..3).
int32_t BarOptionValue(const TAccompSongRecord& song, int chorus, int bar, int value, bool noFallback = false);
int BarOffsetType(const TAccompSongRecord& song, int chorus, int bar, int beat, bool noFallback = false);

// Mixer values the song keeps for its parts: kind 0 volume, 1 pan, 2 reverb,
// 3 chorus, 4 bank MSB, 5 bank LSB of part 0..6 (bass, drums, piano,
// guitar, strings, melody, soloist); -1 for another part or kind, and when
// the song carries no such value (a byte of 0 or above 127).
int PartMixerValue(const TAccompSongRecord& song, int kind, int part);

// A beat's rest, shot and hold flags (0x40 hold, 0x20 shot, any other of
// the low seven bits a rest) as the song's chord mark: 0 none, 1 rest, 2
// shot, 3 hold. Bits 0-4 name the instruments (bass, drums, piano, guitar,
// strings) the mark is for; an instrument they leave out is excepted from
// it. Flags that name none hold for every instrument.
uint8_t AccompBeatMark(uint8_t flags);
bool AccompBeatExcepts(uint8_t flags, int instrument);

// Chords of bars from..to to the key (index); the whole song (1..255) also
// moves the melody and soloist notes (channel 10 and notes 0-4 stay).
void TransposeSongChords(TAccompSongRecord& song, int fromBar, int toBar, int key);

// The style file's path: the name itself when it holds ":" or "/", else the
// first that exists of the song file's folder, the generator folder and its
// "STYLES/" folder; "" when none.
std::string FindStyleFile(const std::string& songFile, const std::string& styleName);
// The style's beats per bar (the byte at 12,152 minus 1; 4 when unset), false
// when the file is not 131 to 99,999 bytes long or cannot be read.
bool ReadStyleBeats(const std::string& path, int& beats);

// Parses a song file's bytes into a record (its form expanded): false with
// the reason when the file is malformed. Nothing outside the record changes.
bool ParseAccompanimentSong(const std::vector<uint8_t>& bytes, const std::string& fileName, TAccompSongRecord& song,
                            std::string& error);

// Opens the file as the song: false when it is missing, empty or malformed
// (message 3432 with the file's name; the song is left as it was). Only a
// readable file calls clearSong (when given) and then fills the song:
// tracks "HN Bass" ... "HN Soloist" with their channels, patches and events,
// tempo, meter, title, key, chords, part markers, the chorus bars of the
// generation settings, tempo and key changes and the memo. A song with lyrics
// names the melody track its lyrics track (SongFileSettings). A song with
// audio accompaniment parts whose drums or Vivoparts folder is missing says
// so in an important alert.
bool LoadAccompanimentSong(const std::string& fileName, bool readStyle, int transposeKey, void (*clearSong)());

// The loaded song's per-bar patch changes of parts 1..7 (a chorus's own
// value, else the defaults block's) as events at the bars' first ticks on
// the parts' tracks: a program change for a General MIDI patch (1-128); for
// an extended one (129-255) its program change, bank select LSB and MSB.
void ApplyAccompSongPatchChanges();

// The track named for accompaniment part 1..7 ("HN Bass" ...); 0 when none.
int TrackNamedForAccompPart(int part);

// Where a riff file the song's writer recorded lies on this machine: the
// path after its "DRUMS\" or "VIVOPARTS\" folder in the user's folder of that
// kind, else beside the song file; a path naming neither is looked for
// beside the song by its name. The first that exists, else the first
// candidate. "" with why set when the path leads out of those folders.
std::string RebaseAudioPartPath(const std::string& stored, const std::string& songFile, const std::string& drumsFolder,
                                const std::string& vivopartsFolder, std::string& why);

// Renders the loaded song's audio accompaniment parts onto their Vivopart
// tracks (after the song's MIDI parts) through the start-up's render slot.
// A part whose record is damaged or names a file outside the user's and the
// song's folders is left out with a message naming the song file. Returns
// the number of parts imported. insertBlank as for PlaceVivopartTrack.
int ImportAccompSongAudioParts(const std::string& songFile, bool (*insertBlank)(int track));
// The Vivopart number the last accompaniment song read gives part 1..7: the
// 16-bit value stored with the part's audio (wave-instruction chunk); 0 when
// the song carries no audio for the part.
int AccompSongPartVivopart(int part);
// The loop name the last accompaniment song read gives part 1..7; empty
// when none.
std::string AccompSongPartLoopName(int part);

}  // namespace vx
