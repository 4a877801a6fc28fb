/*
 * Reads accompaniment song files into a TAccompSongRecord and carries that record into the
 * program's open song. A load parses the bytes, settles the style and its beats, transposes, and
 * unrolls the song form into a flat list of bars; the open song is cleared and filled only after
 * all of that has succeeded. The finished record stays in SongLoadBuffer, where the later steps
 * for patch changes and audio parts read it, so they do nothing until a song has been loaded.
 * Per-bar settings are looked up by chorus and source bar, then written at the expanded bar's
 * number, and much of the code depends on keeping these two numberings apart.
 */
#include "songfiles/accomp_song.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generated_audio_hooks.h"
#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_meter_map.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/kxm_layout.h"
#include "accompaniment/track_inserter.h"
#include "accompaniment/zero_run.h"
#include "audio/beatmap/wave_instructions.h"
#include "core/dialog_globals.h"
#include "core/file_paths.h"
#include "song/event_list.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "song/shared_globals.h"
#include "core/song_texts.h"
#include "song/tempo_map.h"
#include "song/text_pool.h"
#include "platform/paths.h"
#include "song/bar_changes.h"
#include "song/chord_codes.h"
#include "song/generation_settings.h"
#include "song/load_loss.h"
#include "song/mixer_table.h"
#include "song/song_chords.h"
#include "settings/main_options.h"
#include "settings/song_file_settings.h"
#include "songfiles/accomp_patch_table.h"
#include "songfiles/accomp_tables.h"
#include "songfiles/song_file_hooks.h"

namespace vx {

using namespace kxm;
namespace fs = std::filesystem;

// Outlives the load: ApplyAccompSongPatchChanges, ImportAccompSongAudioParts and the two
// AccompSongPart queries read it afterwards and test it for null. LoadAccompanimentSong replaces
// it only once the new file has been accepted, so a refused file leaves the previous record here.
std::unique_ptr<TAccompSongRecord> SongLoadBuffer;

namespace {
// The buffer's file was read as the song (not imported into one).
bool LoadedAsTheSong = false;
}  // namespace

// An index outside the options block reads as 0, which callers take as "not set". The word and
// long readers build on this, so one that straddles the end of the block gets zero high bytes.
uint8_t TAccompSongRecord::OptionByte(int i) const {
  return i >= 0 && i < static_cast<int>(Options.size()) ? Options[i] : 0;
}
// Low byte first: bytes 0x34, 0x12 give 0x1234.
int TAccompSongRecord::OptionWord(int i) const { return OptionByte(i) | OptionByte(i + 1) << 8; }
// The halves are joined as unsigned so that the high word can be shifted into the sign bit. The
// result can be negative, which is why the soloist count is tested for that before use.
int32_t TAccompSongRecord::OptionLong(int i) const {
  return static_cast<int32_t>(static_cast<uint32_t>(OptionWord(i)) | static_cast<uint32_t>(OptionWord(i + 2)) << 16);
}

// Keeps a record that is already there, with its contents; ClearSongLoadRecord is the call that
// empties one.
void AllocSongLoadRecord() {
  if (!SongLoadBuffer) SongLoadBuffer = std::make_unique<TAccompSongRecord>();
}
// Assigns an empty record over the old one instead of reallocating, so pointers to the record
// itself stay valid.
void ClearSongLoadRecord() {
  if (SongLoadBuffer) *SongLoadBuffer = TAccompSongRecord{};
}
// StyleBeatsPerBar was taken from this record when the song was loaded, so it is reset together
// with it.
void FreeSongLoadBuffer() {
  SongLoadBuffer.reset();
  StyleBeatsPerBar = 0;
}

namespace {

// Changes ASCII letters only, byte by byte. The result therefore has the same length as the input,
// and RebaseAudioPartPath uses positions found in the upper-case copy to cut the original string.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// C++ gives a negative remainder for a negative value, so 12 is added and the remainder taken
// again: -3 becomes 9.
int Mod12(int v) { return ((v % 12) + 12) % 12; }

// Bytes with every read checked against their end.
class TBytes {
 public:
  // Keeps the pointer without copying, so the buffer has to outlive this object.
  TBytes(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  size_t Size() const { return n_; }
  // Compares by subtraction because at + len could wrap round for a huge len and pass the test
  // wrongly.
  bool Has(size_t at, size_t len) const { return at <= n_ && len <= n_ - at; }
  // A read past the end gives 0 instead of failing. Fields that a short block lacks therefore come
  // out as 0, and the multi-byte readers inherit this.
  uint8_t U8(size_t at) const { return at < n_ ? p_[at] : 0; }
  int U16(size_t at) const { return U8(at) | U8(at + 1) << 8; }
  uint32_t U32(size_t at) const { return static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16; }
  // Gives a bare pointer with no range check of its own; callers first establish the length,
  // through Has or a comparison with the end.
  const uint8_t* At(size_t at) const { return p_ + at; }

 private:
  const uint8_t* p_;
  size_t n_;
};

// A length byte followed by the characters. The length is cut to max, so a stored length of 200 in
// a field of 60 reads 60 characters and does not run into the next field.
std::string ShortString(const TBytes& b, size_t at, size_t max) {
  const size_t len = std::min<size_t>(b.U8(at), max);
  std::string s;
  for (size_t i = 0; i < len; ++i) s += static_cast<char>(b.U8(at + 1 + i));
  return s;
}

// The whole table is checked before any record is decoded, because DecodeTrkRecord gets a raw
// pointer. On failure `out` keeps what it held.
bool ReadEventTable(const TBytes& file, size_t at, size_t count, std::vector<TTrkRecord>& out, std::string& error) {
  if (!file.Has(at, count * kTrkRecordSize)) {
    error = "its event table runs past the end of the file";
    return false;
  }
  out.clear();
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(DecodeTrkRecord(file.At(at + i * kTrkRecordSize)));
  return true;
}

// Works through the unpacked header in steps gated by the version character: a field the version
// does not have keeps the value the new record began with. The caller pads the block to its full
// size, so a field cut off at the end reads as 0.
void ReadHeaderFields(const TBytes& h, TAccompSongRecord& s) {
  const char v = s.Version;
  s.Title = ShortString(h, kTitleLength, kTitleMax);
  s.StyleNumber = h.U8(kStyleNumber);
  // The key is used as an index into kKeyRoot and kKeySignature, so it is forced into 1 to
  // kKeyCount here.
  s.Key = std::clamp<int>(h.U8(kKey), 1, kKeyCount);
  s.Tempo = h.U16(kTempo) > 0 ? h.U16(kTempo) : 120;
  for (int b = 1; b <= 255; ++b) {
    const uint8_t m = h.U8(kPartMarkers + b - 1);
    // Markers are 0, 1 or 2; any other byte counts as no marker.
    s.PartMarker[b] = m <= 2 ? m : 0;
    for (int k = 0; k < 4; ++k) {
      s.ChordType[b][k] = h.U8(kChordTypes + (b - 1) * 4 + k);
      const uint8_t value = h.U8(kChordRoots + (b - 1) * 4 + k);
      // One byte holds both root and bass as bass * 18 + root: 129 gives root 3 and bass 7.
      s.ChordRoot[b][k] = value % 18;
      s.ChordBass[b][k] = value / 18;
    }
  }
  s.SongFlag = h.U8(kSongFlag);
  // The three clamps build on one another. First is held to 254 so that a bar can follow it, and
  // Last cannot fall below First, so the chorus has at least one bar whatever the file says.
  s.ChorusFirst = std::clamp<int>(h.U8(kChorusFirst), 1, 254);
  s.ChorusLast = std::clamp<int>(h.U8(kChorusLast), s.ChorusFirst, 255);
  s.ChorusCount = std::clamp<int>(h.U8(kChorusCount), 1, 40);
  s.MiddleChorus = h.U8(kMiddleChorus) == 1;
  // Reads the count clamped just above, so the order matters. A tag needs a last chorus to jump
  // from, hence more than one chorus.
  s.TagEnding = h.U8(kTagEnding) == 1 && s.ChorusCount > 1;
  s.FinalChorusLast = h.U8(kFinalChorusLast);
  s.TagFirst = h.U8(kTagFirst);
  s.TagLast = h.U8(kTagLast);
  // Takes the version characters '1' to 'N'. '0' and 'O' skip the block of bar styles, beats,
  // tempos and texts, while the tests further down have no upper bound and so include 'O'.
  const bool later = v >= '1' && v <= 'N';
  if (later) {
    for (int b = 1; b <= 255; ++b) {
      // The bar styles, beats and tempos are addressed by the bar number itself, without the b - 1
      // used for markers and chords, because these tables have an entry for bar 0.
      s.BarStyle[b] = h.U8(kBarStyles + b);
      const uint8_t beats = h.U8(kBarBeats + b);
      // 0 means the bar keeps the beats of the bar before it, so an unusable count turns into no
      // change.
      s.BarBeats[b] = beats <= 4 ? beats : 0;
      const int tempo = h.U16(kBarTempos + 2 * b);
      // Tempos outside 30 to 500 are stored as 0, which later code reads as no tempo change at
      // this bar.
      s.BarTempo[b] = static_cast<uint16_t>(tempo >= 30 && tempo <= 500 ? tempo : 0);
    }
    for (int t = 0; t < kTextCount; ++t) {
      std::string text = ShortString(h, kTexts + t * kTextSize, kTextSize - 1);
      // Files before version 'D' have up to three leading spaces taken off each text; further
      // spaces stay.
      if (v < 'D')
        for (int i = 0; i < 3 && !text.empty() && text[0] == ' '; ++i) text.erase(0, 1);
      s.Texts[t] = t == 0 || t == 65 ? "" : text;
    }
  }
  // The name is read only when its marker byte is 'B' or 'C'. Otherwise StyleName stays empty and
  // LoadAccompanimentSong picks a built-in style.
  if (v >= 'B' && (h.U8(kStyleNameMarker) == 'B' || h.U8(kStyleNameMarker) == 'C'))
    s.StyleName = Upper(ShortString(h, kStyleNameLength, kStyleNameMax));
  if (v >= 'C') {
    for (int i = 0; i < 10; ++i) s.Patches[i] = h.U8(kPatches + i);
  }
  if (v >= 'D') {
    for (int b = 1; b <= 255; ++b)
      for (int k = 0; k < 4; ++k) {
        s.PushMark[b][k] = h.U8(kPushMarks + (b - 1) * 4 + k);
        s.BeatFlags[b][k] = h.U8(kBeatFlags + (b - 1) * 4 + k);
      }
    s.PushInMiddle = h.U8(kPushInMiddle) != 0;
    s.FlagsInMiddle = h.U8(kFlagsInMiddle) != 0;
    s.FlagsInLast = h.U8(kFlagsInLast) != 0;
    s.FlagsInFirst = h.U8(kFlagsInFirst) != 0;
    // The file stores the opposite sense: a byte of 1 switches the ending off and any other value
    // leaves it on.
    s.Ending = h.U8(kNoEnding) != 1;
    s.AudioOff = h.U8(kAudioOff) == 1;
    for (int i = 0; i < 2; ++i) {
      const uint8_t value = h.U8(kTwoValues + i);
      // From version 'E' on, 255 in these bytes stands for 0; in a 'D' file it is kept as 255.
      s.TwoValues[i] = v >= 'E' && value == 255 ? 0 : value;
    }
    // The options block sits at one of two places, chosen by the marker byte. The byte just before
    // it must be the check byte; if it is not, HasOptions stays false and TakeSongPartOutputs
    // leaves ports and play states alone.
    const int options = h.U8(kOptionsMarker) == 226 ? kOptionsAtMarked : kOptionsAt;
    if (h.U8(options - 1) == kOptionsCheckByte && h.Has(options, 1)) {
      // Limited both by the size of Options and by what is left of the header block, so the copy
      // stays inside both.
      const size_t n = std::min<size_t>(kOptionsSize, h.Size() - options);
      std::copy(h.At(options), h.At(options) + n, s.Options.begin());
      s.HasOptions = true;
    }
  }
}

// Walks the chunks between the tables and the trailer, each a fixed header with or without a body.
// No chunks, or an unknown tag, is not an error; the one failure is a body longer than the bytes
// that remain.
bool ReadChunks(const TBytes& file, size_t at, size_t end, TAccompSongRecord& s, std::string& error) {
  if (end <= at || end - at <= 13) return true;
  // The first chunk can begin 12 bytes further on. If no known tag stands there either, the song
  // simply has no chunks.
  if (file.U8(at) != kChunkData && file.U8(at) != kChunkNoBody) {
    at += 12;
    if (!file.Has(at, 1) || (file.U8(at) != kChunkData && file.U8(at) != kChunkNoBody)) return true;
  }
  std::string text;  // the lyric text being gathered
  while (at + kChunkHeaderSize <= end) {
    const uint8_t tag = file.U8(at), kind = file.U8(at + 1);
    const uint32_t length = file.U32(at + 2);
    const uint8_t index = file.U8(at + 6);
    if (tag == kChunkNoBody) {
      // Lyric records ride in the header bytes of body-less chunks: kind 0 a
      // record (starting a new text), kinds 2 and 3 twelve bytes of its text,
      // 3 ending it.
      const uint8_t* bytes = file.At(at + 2);
      if (kind == 0 && file.U8(at + 6) >= 112) {
        s.Events[kAccompLyricTable].push_back(DecodeTrkRecord(bytes));
        // Keeps LyricTexts the same length as the lyric table, so that one index serves both;
        // InsertLyricTable depends on this pairing. A record that never gets text keeps an empty
        // string.
        s.LyricTexts.resize(s.Events[kAccompLyricTable].size());
        text.clear();
      } else if (kind == 2 || kind == 3) {
        // A NUL ends this piece before its twelve bytes are used up. Pieces are joined until one
        // of kind 3 closes the text and gives it to the last record added.
        for (int i = 0; i < 12 && bytes[i] != 0; ++i) text += static_cast<char>(bytes[i]);
        if (kind == 3 && !s.LyricTexts.empty()) {
          s.LyricTexts.back() = text;
          text.clear();
        }
      }
      at += kChunkHeaderSize;
      continue;
    }
    // An unknown tag leaves no way to tell where the next chunk begins, so the walk stops and
    // keeps what it has read so far.
    if (tag != kChunkData) break;
    // The header's position is remembered because the wave instruction case reads further header
    // bytes after `at` has moved on to the body.
    const size_t header = at;
    at += kChunkHeaderSize;
    // The loop condition guarantees that `at` is not past `end`, so the subtraction cannot wrap.
    if (length > end - at) {
      error = "a chunk of " + std::to_string(length) + " bytes runs past the end of the file";
      return false;
    }
    const uint8_t* body = file.At(at);
    switch (kind) {
      case kChunkInstrumentOverrides:
        if (length == 2048) s.InstrumentOverrides.assign(body, body + length);
        break;
      case kChunkBarSettings:
        // The limit is 41 blocks of 65536 bytes: block 0 with the defaults and one for each of 40
        // choruses, as BarRecord addresses them.
        if (length <= 60000) s.BarSettings = ZeroRunUnpack(body, length, 41u * 65536u);
        break;
      case kChunkGeneratedPart:
        if (index < 5) {
          // Clearing first means that a later chunk for the same part replaces the earlier one.
          // Bytes after the last whole record are ignored.
          std::vector<TTrkRecord>& table = s.Events[index];
          table.clear();
          for (uint32_t i = 0; i + kTrkRecordSize <= length; i += kTrkRecordSize)
            table.push_back(DecodeTrkRecord(body + i));
        }
        break;
      case kChunkDrumSettings:
        if (index == 1 && length <= 1000000) s.DrumSettings = ZeroRunUnpack(body, length, kDrumSettingsSize);
        break;
      case kChunkAccompSettings:
        if (length <= 1792) {
          s.AccompSettings.assign(body, body + length);
          // The body holds up to seven entries of 256 bytes, each a length byte and text. A body
          // cut short still gives its first names: with 300 bytes, entry 1 begins at 256 and its
          // text is held to the 43 bytes after its length byte.
          for (uint32_t p = 0; p < 7 && p * 256 < length; ++p) {
            // This `at` is the entry's offset in the body and hides the file position of the same
            // name, which must stay unchanged for the step to the next chunk.
            const uint32_t at = p * 256, n = std::min<uint32_t>(body[at], std::min<uint32_t>(255, length - at - 1));
            s.LoopNames[p].assign(reinterpret_cast<const char*>(body + at + 1), n);
            // A text ends at its first NUL as well.
            s.LoopNames[p] = s.LoopNames[p].c_str();
          }
        }
        break;
      case kChunkMemo: {
        std::string memo;
        // Each byte is XORed with kMemoMask to give the text, and no more than 10000 bytes are
        // taken.
        for (uint32_t i = 0; i < std::min<uint32_t>(length, 10000); ++i)
          memo += static_cast<char>(body[i] ^ kMemoMask);
        s.Memo = memo;
        break;
      }
      case kChunkPresets:
        if (length == 44) {
          // Seven names of six characters (the last two bytes unused).
          for (int p = 0; p < 7; ++p) {
            std::string name;
            for (int i = 0; i < 6 && body[p * 6 + i] != 0; ++i) name += static_cast<char>(body[p * 6 + i]);
            s.PresetNames[p] = name;
          }
          const std::string second = Upper(s.PresetNames[1]);
          if (second.find("ORRERY") != std::string::npos && second.find("DRUM") == std::string::npos)
            s.PresetNames[2].clear();
        }
        break;
      case kChunkWaveInstructions:
        if (index <= 6 && length <= 1000000) {
          // Counts chunks, not parts, so it can exceed the size of AudioParts when a part occurs
          // twice. WarnOfMissingPartFolders repeats its message this many times.
          ++s.WaveInstructionChunks;
          TAccompSongRecord::TAudioPart part;
          // The file numbers parts from 0 and the program from 1, so index 6 becomes part 7.
          part.Part = index + 1;
          part.Instructions = ZeroRunUnpack(body, length, size_t(kWavInstructionsBytes));
          // Brings a shorter unpacked result up to the full record size with zeros, so each stored
          // part has the same fixed length.
          part.Instructions.resize(size_t(kWavInstructionsBytes), 0);
          part.Byte7 = file.U8(header + 7);
          // This word is the part's Vivopart number; TakeSongPartVivoparts and
          // AccompSongPartVivopart read it, with 0 meaning none.
          part.Word8 = static_cast<uint16_t>(file.U8(header + 8) | file.U8(header + 9) << 8);
          part.Byte10 = file.U8(header + 10);
          // One record a part: a later chunk of the same part replaces it.
          auto same = std::find_if(s.AudioParts.begin(), s.AudioParts.end(),
                                   [&part](const TAccompSongRecord::TAudioPart& a) { return a.Part == part.Part; });
          if (same != s.AudioParts.end()) *same = std::move(part);
          else s.AudioParts.push_back(std::move(part));
        }
        break;
      default:
        break;  // audio settings are not used here
    }
    at += length;
  }
  return true;
}

}  // namespace

// --- Song form --------------------------------------------------------------

void ExpandSongForm(TAccompSongRecord& s) {
  // Unrolls introduction, choruses, tag and ending into Bars in playing order, then fills chords,
  // beats and keys by walking that list. StyleBeats must be set before the call, since it decides
  // the song's meter: 3 gives three beats and anything else four.
  s.SongBeatsPerBar = s.StyleBeats == 3 ? 3 : 4;
  // Empty beats repeat the chord before them, so the very first beat must have one. A missing
  // chord becomes type 1 on the key's root; the + 1 turns the table's 0-based pitch class into a
  // chord root, where 0 means none.
  if (s.ChordRoot[1][0] == 0) {
    s.ChordRoot[1][0] = static_cast<uint8_t>(kKeyRoot[std::clamp(s.Key, 1, kKeyCount)] + 1);
    s.ChordType[1][0] = 1;
  }
  // Type 0 would make the beat count as empty, so a root stored without a type gets type 250.
  if (s.ChordType[1][0] == 0) s.ChordType[1][0] = 250;
  auto lastMarkerAtOrBefore = [&](int bar) {
    for (int b = bar; b >= 1; --b)
      if (s.PartMarker[b] != 0) return static_cast<int>(s.PartMarker[b]);
    return 1;
  };
  // The chorus start, and below it the bar after the chorus, need markers of their own so that the
  // bar counter restarts there. With a chorus from bar 5 and the last marker, a 2, at bar 3, bar 5
  // also gets 2. These added markers stay in the record and reach the song's part markers.
  if (s.PartMarker[s.ChorusFirst] == 0) s.PartMarker[s.ChorusFirst] = static_cast<uint8_t>(lastMarkerAtOrBefore(s.ChorusFirst));
  if (s.ChorusLast < 255 && s.PartMarker[s.ChorusLast + 1] == 0)
    s.PartMarker[s.ChorusLast + 1] = static_cast<uint8_t>(lastMarkerAtOrBefore(s.ChorusLast + 1));
  // Per source bar: part, counter, style and beats carried forward.
  std::array<int, 257> part{}, counter{}, style{}, beats{};
  // Part, style and beats are carried along the source bars, not the playing order, so a source
  // bar has the same values in each chorus that repeats it.
  int p = 1, c = 0, st = s.StyleNumber, bt = s.SongBeatsPerBar;
  for (int b = 1; b <= 255; ++b) {
    if (s.PartMarker[b] != 0) {
      p = s.PartMarker[b];
      c = 0;
    }
    // The counter is 1 at a marker and runs to 16, so the 17th bar of a long part counts as 1
    // again.
    if (++c > 16) c = 1;
    if (s.BarStyle[b] != 0) st = s.BarStyle[b];
    if (s.BarBeats[b] != 0) bt = s.BarBeats[b];
    part[b] = p;
    counter[b] = c;
    style[b] = st;
    beats[b] = bt;
  }
  s.Bars.clear();
  auto add = [&](int bar, int code, int chorus) {
    // Bars outside 1 to 255, or beyond the limit on expanded bars, are dropped without a message.
    // The tag numbers come unchecked from the file and rely on this test.
    if (static_cast<int>(s.Bars.size()) >= kAccompMaxExpandedBars || bar < 1 || bar > 255) return;
    TAccompExpandedBar e;
    e.SourceBar = bar;
    e.PartBarCode = code;
    e.Chorus = chorus;
    e.Style = style[bar];
    e.Beats = beats[bar];
    s.Bars.push_back(e);
  };
  // The code combines part, position and place in the form. An introduction bar 3 in part 1 gives
  // 3 + 20 - 20 = 3; here the position is the bar number modulo 16, so bar 16 counts as 0.
  for (int b = 1; b < s.ChorusFirst; ++b) add(b, (b % 16) + part[b] * 20 - 20, 0);
  // A chorus bar with counter 5 in part 2 gives 5 + 40 + 20 = 65. The same bar becomes 105 in a
  // middle chorus when MiddleChorus is set, and 165 in the last chorus.
  for (int b = s.ChorusFirst; b <= s.ChorusLast; ++b) add(b, counter[b] + part[b] * 20 + 20, 1);
  // Covers the choruses between the first and the last, so it adds nothing when there are two or
  // fewer.
  for (int n = 2; n <= s.ChorusCount - 1; ++n)
    for (int b = s.ChorusFirst; b <= s.ChorusLast; ++b)
      add(b, counter[b] + part[b] * 20 + 20 + (s.MiddleChorus ? 40 : 0), n);
  if (s.ChorusCount >= 2) {
    // With a tag, the last chorus stops at FinalChorusLast and playing goes on from TagFirst to
    // TagLast. Without one the last chorus is played whole.
    if (s.TagEnding) {
      for (int b = s.ChorusFirst; b <= std::min(s.FinalChorusLast, 255); ++b)
        add(b, counter[b] + part[b] * 20 + 20 + 100, s.ChorusCount);
      for (int b = s.TagFirst; b <= s.TagLast && b >= 1; ++b) add(b, counter[b] + part[b] * 20 - 116, kAccompChorusTag);
    } else {
      for (int b = s.ChorusFirst; b <= s.ChorusLast; ++b) add(b, counter[b] + part[b] * 20 + 20 + 100, s.ChorusCount);
    }
  }
  // Done before ExpandedBars is taken and before the ending is added, so the two dropped bars
  // count nowhere. Songs of one or two bars are left whole.
  if (!s.TagEnding && s.OptionByte(kOptDropLastTwo) != 0 && s.Bars.size() > 2) s.Bars.resize(s.Bars.size() - 2);
  s.ExpandedBars = static_cast<int>(s.Bars.size());
  // Chords per bar and beat, a beat without a chord repeating the last.
  uint8_t type = 0, root = 0, bass = 0, flags = 0;
  s.KeyChanges = false;
  for (TAccompExpandedBar& e : s.Bars) {
    for (int k = 0; k < 4; ++k) {
      const int b = e.SourceBar;
      if (s.ChordType[b][k] != 0) {
        type = s.ChordType[b][k];
        root = s.ChordRoot[b][k];
        bass = s.ChordBass[b][k];
        flags = s.BeatFlags[b][k];
        e.Flags[k] = flags;
      } else {
        // A repeated chord keeps the instrument bits but has its 0x40 bit replaced by 0x20: 0x43
        // becomes 0x23, which AccompBeatMark reads as a shot and not a hold. The carried `flags`
        // stay as they were.
        e.Flags[k] = flags ? static_cast<uint8_t>((flags & 0x9F) | 0x20) : 0;
      }
      // A repeated chord whose root is the no-chord value 250 takes type 15.
      e.Type[k] = s.ChordType[b][k] == 0 && root == 250 ? 15 : type;
      e.Root[k] = root;
      e.Bass[k] = bass;
      e.Push[k] = s.PushMark[b][k];
    }
  }
  // Adds two ending bars as copies of the last bar. If the bar after the chorus has a chord on its
  // first beat, that chord fills both; otherwise the last bar's chords play on.
  if (s.Ending && !s.Bars.empty()) {
    const int lastSource = s.Bars.back().SourceBar;
    const int from = s.ChorusLast < 255 && s.ChordType[s.ChorusLast + 1][0] != 0 ? s.ChorusLast + 1 : lastSource;
    for (int i = 1; i <= 2; ++i) {
      TAccompExpandedBar e = s.Bars.back();
      // After a last source bar of 32 the ending bars count as 33 and 34. The limit of 255 keeps
      // the number usable as an index into the per-bar tables.
      e.SourceBar = std::min(lastSource + i, 255);
      e.Chorus = kAccompChorusEnding;
      e.PartBarCode = 0;
      if (from != lastSource)
        for (int k = 0; k < 4; ++k)
          if (s.ChordType[from][0] != 0) {
            e.Type[k] = s.ChordType[from][0];
            e.Root[k] = s.ChordRoot[from][0];
            e.Bass[k] = s.ChordBass[from][0];
          }
      s.Bars.push_back(e);
    }
  }
  // Differs from ExpandedBars by the ending bars. Loops that write user settings stop at
  // ExpandedBars, while those that lay out meters go on to this count.
  s.ExpandedWithEnding = static_cast<int>(s.Bars.size());
  // Starts with two bars' worth of beats on top of the song: 34 bars of four beats give 8 + 136 =
  // 144.
  s.TotalBeats = 2 * s.SongBeatsPerBar;
  s.MeterChanges = false;
  int key = s.Key;
  for (TAccompExpandedBar& e : s.Bars) {
    s.TotalBeats += e.Beats;
    if (e.Beats != s.SongBeatsPerBar) s.MeterChanges = true;
    // Key changes are stored by source bar, while `key` runs in playing order. A change in the
    // chorus thus stays in force when the chorus begins again, until a source bar names another
    // key.
    const uint8_t change = s.OptionByte(kOptKeyChanges + e.SourceBar);
    if (change >= 1 && change <= kKeyCount) {
      key = change;
      s.KeyChanges = true;
    }
    e.Key = key;
    // The root is measured from the song's own key, not from the key in force at this bar.
    for (int k = 0; k < 4; ++k)
      e.RelativeRoot[k] = static_cast<uint8_t>(
          Mod12(RootPitchClasses[e.Root[k] % kChordRootCount] - kKeyRoot[std::clamp(s.Key, 1, kKeyCount)] + 24));
  }
}

void BuildChordSequence(TAccompSongRecord& s) {
  // One 16-bit value a beat: root + bass * 18 + type * 256, so root 1, bass 7 and type 1 give 1 +
  // 126 + 256 = 383. A bass of 12 or more is stored as 0, which keeps root and bass together below
  // 256 and out of the type.
  s.ChordSequence.clear();
  for (const TAccompExpandedBar& e : s.Bars)
    for (int k = 0; k < e.Beats && k < 4 && s.ChordSequence.size() < 8000; ++k)
      s.ChordSequence.push_back(static_cast<uint16_t>(e.Root[k] % 18 + e.Type[k] * 256 + (e.Bass[k] >= 12 ? 0 : e.Bass[k]) * 18));
}

int ChorusOfBar(const TAccompSongRecord& s, int k) {
  // Turns an expanded bar, counted from 1, into the chorus number of the per-bar settings. The
  // introduction shares chorus 1, and a tag takes the number after the last chorus: with three
  // choruses it reads chorus 4. The limit of 40 matches the number of chorus blocks.
  if (k < 1 || k > static_cast<int>(s.Bars.size())) return 1;
  const int c = s.Bars[k - 1].Chorus;
  if (c == 0) return 1;
  if (c == kAccompChorusTag) return std::min(40, s.ChorusCount + 1);
  return std::min(40, c);
}

namespace {

// Offsets in a bar's 256-byte settings record.
constexpr int kBarTempoAt = 2, kBarTempoPercentAt = 4, kBarPatchesAt = 7, kBarStyleAt = 27, kBarActionsAt = 127,
              kBarAmountsAt = 136, kBarVivopartsAt = 178, kBarOptionsAt = 192, kBarOffsetTypesAt = 212;

// Each block has 65536 bytes, 256 for each bar, so block 2, bar 5 begins at 131072 + 1280 =
// 132352. Returns null when the settings are absent or end before that record; the pointer refers
// into BarSettings and lasts as long as that vector is unchanged.
const uint8_t* BarRecord(const TAccompSongRecord& s, int block, int bar) {
  const size_t at = static_cast<size_t>(block) * 65536 + static_cast<size_t>(bar) * 256;
  return at + 256 <= s.BarSettings.size() ? s.BarSettings.data() + at : nullptr;
}

// Signed on purpose, since percentages and amounts can be negative: bytes 0xF6, 0xFF give -10.
int16_t Word16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// A value read by `read` from the chorus's record, else from the defaults
// block (chorus outside 1..40: the defaults block only).
template <class T, class F>
T BarLookup(const TAccompSongRecord& s, int chorus, int bar, bool noFallback, F read) {
  // An empty value means "not set", so a chorus cannot override a default with zero; its zero
  // falls through to the defaults block. noFallback returns the chorus's own value even when it is
  // empty.
  if (bar < 1 || bar > 255) return T{};
  if (chorus >= 1 && chorus <= 40) {
    const uint8_t* own = BarRecord(s, chorus, bar);
    const T v = own ? read(own) : T{};
    if (v != T{} || noFallback) return v;
  }
  const uint8_t* defaults = BarRecord(s, 0, bar);
  return defaults ? read(defaults) : T{};
}

}  // namespace

int BarTempo(const TAccompSongRecord& s, int chorus, int bar, bool noFallback) {
  const int v = BarLookup<int>(s, chorus, bar, noFallback, [](const uint8_t* r) { return int(Word16(r + kBarTempoAt)); });
  // One more step back than the other lookups: when neither the chorus nor the defaults block has
  // a tempo, the tempo from the file header applies.
  return v != 0 || noFallback || bar < 1 || bar > 255 ? v : s.BarTempo[bar];
}

// A signed difference from the song's tempo in percent, with 0 for none: -10 at a tempo of 120
// leads to 108 in TransferAccompanimentSong.
int BarTempoPercent(const TAccompSongRecord& s, int chorus, int bar, bool noFallback) {
  return BarLookup<int>(s, chorus, bar, noFallback, [](const uint8_t* r) { return int(Word16(r + kBarTempoPercentAt)); });
}

int BarPatch(const TAccompSongRecord& s, int chorus, int bar, int instrument, bool noFallback) {
  // The twenty patch bytes fill offsets 7 to 26 of the record, so a higher instrument number would
  // read the style name that follows.
  if (instrument < 0 || instrument >= 20) return 0;
  return BarLookup<int>(s, chorus, bar, noFallback, [instrument](const uint8_t* r) { return int(r[kBarPatchesAt + instrument]); });
}

std::string BarStyleName(const TAccompSongRecord& s, int chorus, int bar, bool noFallback) {
  std::string name = BarLookup<std::string>(s, chorus, bar, noFallback, [](const uint8_t* r) {
    // The length is cut to 99 so that the text ends at offset 126, just before the part actions at
    // 127.
    const size_t len = std::min<size_t>(r[kBarStyleAt], 99);
    return std::string(reinterpret_cast<const char*>(r + kBarStyleAt + 1), len);
  });
  if (!name.empty() || noFallback || bar < 1 || bar > 255 || s.BarStyle[bar] == 0) return name;
  // The header keeps a style number, not a name. It is clamped into the built-in list before it is
  // used as an index.
  return std::string(kBuiltInStyles[std::clamp<int>(s.BarStyle[bar], 0, kBuiltInStyleCount - 1)]) + ".STY";
}

int BarVivopartChange(const TAccompSongRecord& s, int chorus, int bar, int instrument, bool noFallback) {
  if (instrument < 0 || instrument >= 7) return 0;
  return BarLookup<int>(s, chorus, bar, noFallback,
                        [instrument](const uint8_t* r) { return int(Word16(r + kBarVivopartsAt + 2 * instrument)); });
}

int BarPartAction(const TAccompSongRecord& s, int chorus, int bar, int instrument, bool noFallback) {
  // Nine action bytes take offsets 127 to 135, and the signed amounts begin right after them at
  // 136; both functions use the same instrument order.
  if (instrument < 0 || instrument >= 9) return 0;
  return BarLookup<int>(s, chorus, bar, noFallback, [instrument](const uint8_t* r) { return int(r[kBarActionsAt + instrument]); });
}

int BarPartActionAmount(const TAccompSongRecord& s, int chorus, int bar, int instrument, bool noFallback) {
  if (instrument < 0 || instrument >= 9) return 0;
  return BarLookup<int>(s, chorus, bar, noFallback,
                        [instrument](const uint8_t* r) { return int(Word16(r + kBarAmountsAt + 2 * instrument)); });
}

int32_t BarOptionValue(const TAccompSongRecord& s, int chorus, int bar, int value, bool noFallback) {
  if (value < 0 || value >= 5) return 0;
  return BarLookup<int32_t>(s, chorus, bar, noFallback, [value](const uint8_t* r) {
    const uint8_t* p = r + kBarOptionsAt + 4 * value;
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
  });
}

int BarOffsetType(const TAccompSongRecord& s, int chorus, int bar, int beat, bool noFallback) {
  if (beat < 0 || beat >= 4) return 0;
  return BarLookup<int>(s, chorus, bar, noFallback, [beat](const uint8_t* r) { return int(r[kBarOffsetTypesAt + beat]); });
}

int PartMixerValue(const TAccompSongRecord& s, int kind, int part) {
  // The song keeps its mixer values in the accompaniment program's own
  // instrument order.
  static const int kInstrumentOfPart[7] = {1, 3, 2, 4, 6, 7, 5};
  // Returns -1 when there is nothing to apply, so callers can leave the track's present value. For
  // part 0 and kind 2 the byte read is 1 * 6 + 2 = 8 past kOptPartMixer.
  if (part < 0 || part > 6 || kind < 0 || kind > 5) return -1;
  const int v = s.OptionByte(kOptPartMixer + kInstrumentOfPart[part] * 6 + kind);
  // A stored 0 counts as not set, so the song cannot ask for a mixer value of zero here.
  return v >= 1 && v <= 127 ? v : -1;
}

void TrimMelodyTable(TAccompSongRecord& s) {
  // Must run before SortMelodyTable. Blank records at the end have time 0, and sorting first would
  // move them to the front, where this trimming from the back would not reach them.
  std::vector<TTrkRecord>& table = s.Events[kAccompMelodyTable];
  // Blanks the far-off records at the end and stops at the first one within range; the loop below
  // then removes the blank tail.
  for (auto r = table.rbegin(); r != table.rend() && r->Time > 1048574; ++r) *r = TTrkRecord{};
  const auto empty = [](const TTrkRecord& r) {
    return r.Time == 0 && r.Status == 0 && r.Data1 == 0 && r.Data2 == 0 && r.Part == 0 && r.Duration == 0 &&
           r.Reserved == 0;
  };
  while (!table.empty() && empty(table.back())) table.pop_back();
}

void SortMelodyTable(TAccompSongRecord& s) {
  std::vector<TTrkRecord>& table = s.Events[kAccompMelodyTable];
  // Stable, so events at the same time keep their order from the file.
  std::stable_sort(table.begin(), table.end(), [](const TTrkRecord& a, const TTrkRecord& b) { return a.Time < b.Time; });
}

void TransposeSongChords(TAccompSongRecord& s, int fromBar, int toBar, int key) {
  key = std::clamp(key, 1, kKeyCount);
  // The shorter way round is taken: a step of 7 semitones up becomes 5 down, so the interval stays
  // between -5 and 6.
  int interval = Mod12(kKeyRoot[key] - kKeyRoot[std::clamp(s.Key, 1, kKeyCount)]);
  if (interval > 6) interval -= 12;
  // The key's root selects a row of RootSpellings, and that row gives each moved chord the
  // spelling that goes with the new key.
  const uint8_t keyRoot = RootSpellings[0][kKeyRoot[key]];
  for (int b = std::max(1, fromBar); b <= std::min(255, toBar); ++b)
    for (int k = 0; k < 4; ++k) {
      // Beats without a chord stay empty; moving them would turn a repeated chord into a written
      // one.
      if (s.ChordType[b][k] == 0 || s.ChordRoot[b][k] == 0) continue;
      const int pc = Mod12(RootPitchClasses[s.ChordRoot[b][k]] + interval);
      s.ChordRoot[b][k] = RootSpellings[keyRoot][pc];
    }
  // Notes and the song's key change only when the whole song is transposed. For a range of bars
  // just the chords move and the key stays.
  if (fromBar <= 1 && toBar >= 255) {
    for (int t : {kAccompMelodyTable, kAccompSoloistTable})
      for (TTrkRecord& r : s.Events[t]) {
        // Only statuses 0x80 to 0x9F, the note events, are moved. Events on MIDI channel 10 (low
        // nibble 9) are left alone because their numbers choose drum sounds, not pitches.
        if (r.Status >= 0xA0 || r.Status < 0x80 || r.Data1 <= 4 || (r.Status & 0x0F) == 9) continue;
        // A note pushed out of the MIDI range comes back by octaves, keeping its pitch class: 125
        // + 5 = 130 becomes 118.
        int n = r.Data1 + interval;
        while (n > 127) n -= 12;
        while (n < 0) n += 12;
        r.Data1 = static_cast<uint8_t>(n);
      }
    s.Key = key;
  }
}

// --- Styles -----------------------------------------------------------------

std::string FindStyleFile(const std::string& songFile, const std::string& styleName) {
  // A name holding a colon or slash is taken as a full path and returned without looking for the
  // file. Any other name is searched for, and an empty result means it was not found.
  if (styleName.empty()) return "";
  if (styleName.find(':') != std::string::npos || styleName.find('/') != std::string::npos) return styleName;
  std::error_code ec;
  const std::string songFolder = songFile.empty() ? "" : fs::path(songFile).parent_path().string() + "/";
  const std::string generator = GeneratorFolderPath();
  // The song's own folder comes first, so a style kept beside the song wins over one of the same
  // name in the generator's folders. Names are appended directly, so the generator's path has to
  // end in a separator.
  for (const std::string& folder : {songFolder, generator, generator + "STYLES/"}) {
    if (folder.empty()) continue;
    // The exact name is tried first. The folder scan below then compares without regard to case,
    // for songs whose stored name differs from the file's in capitals.
    if (fs::is_regular_file(folder + styleName, ec)) return folder + styleName;
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (Upper(e.path().filename().string()) == Upper(styleName) && e.is_regular_file(ec)) return e.path().string();
  }
  return "";
}

bool ReadStyleBeats(const std::string& path, int& beats) {
  if (ReadStyleFileBeats(path, beats)) return true;
  // A style that is empty or of the wrong size is named, and the song keeps 4 beats.
  std::error_code ec;
  // Only a file that exists gets the message; a missing one returns false silently.
  if (fs::exists(path, ec)) ShowFlashMessage(10000, fs::path(path).filename().string() + ": " + PS(3758));
  return false;
}

// --- Reading ----------------------------------------------------------------

bool ParseAccompanimentSong(const std::vector<uint8_t>& bytes, const std::string& fileName, TAccompSongRecord& s,
                            std::string& error) {
  // Decodes the whole file into `s`. Version characters '0' to 'O' have a packed header followed
  // by melody, soloist and chunk data, and any other first byte is read by the old fixed layout.
  // After a failure `s` may be partly filled, so the caller should discard it.
  s = TAccompSongRecord{};
  s.Title = PS(3759);  // the record's own title until the file's is read
  s.FileName = fileName.substr(0, 255);
  if (bytes.empty()) {
    error = "the file is empty";
    return false;
  }
  const TBytes file(bytes.data(), bytes.size());
  s.Version = static_cast<char>(bytes[0]);
  // These versions end in a four-byte trailer whose first word is the packed header's length, and
  // so the position where the melody table begins. `end` leaves the trailer out of the data.
  const bool trailer = s.Version >= 'C' && s.Version <= 'O' && bytes.size() > 4;
  const bool newForm = s.Version >= '0' && s.Version <= 'O';
  size_t end = trailer ? bytes.size() - 4 : bytes.size();
  if (newForm) {
    int headerLength = trailer ? file.U16(bytes.size() - 4) : static_cast<int>(bytes.size());
    // A length of 0 is replaced by the size of the whole file, and one over 9999 by 9990. What
    // comes out is still compared with the end of the data.
    if (headerLength < 1) headerLength = static_cast<int>(bytes.size());
    if (headerLength > 9999) headerLength = 9990;
    if (static_cast<size_t>(headerLength) > end) {
      error = "its header is longer than the file";
      return false;
    }
    const uint8_t endByte = s.Version >= 'F' ? 0xC1 : 0xC0;
    bool marked = false;
    std::vector<uint8_t> block = ZeroRunUnpack(bytes.data(), std::min<size_t>(headerLength, kHeaderPackedLimit),
                                               kHeaderUnpackLimit, endByte, &marked);
    if (!block.empty() && block.back() == 0xA0) block.pop_back();
    // Files with a trailer end their header with the end marker: without it
    // the header was cut short.
    if (block.size() < static_cast<size_t>(kTagLast + 1) || (trailer && !marked)) {
      error = "its header is cut short";
      return false;
    }
    // The unpacked block can be shorter than the full header. Padding it with zeros makes each
    // missing field read as "not set".
    block.resize(kHeaderBlockSize, 0);
    ReadHeaderFields(TBytes(block.data(), block.size()), s);
    const size_t melodies = s.Version >= 'C' ? static_cast<size_t>(TBytes(block.data(), block.size()).U16(kMelodyCount)) : 0;
    size_t at = static_cast<size_t>(headerLength);
    // The count is capped at one record more than can fit, so a false count does not ask for a
    // huge table.
    if (!ReadEventTable(file, at, std::min<size_t>(melodies, (end - at) / kTrkRecordSize + 1), s.Events[kAccompMelodyTable],
                        error))
      return false;
    // Advances by the count as stored, not the capped one, so a count that was too large puts `at`
    // past the end and is refused at the soloist check.
    at += melodies * kTrkRecordSize;
    // Records far beyond the song's end are dropped, and the melody goes to
    // its track in time order.
    TrimMelodyTable(s);
    SortMelodyTable(s);
    const int32_t soloists = s.OptionLong(kOptSoloistCount);
    // The negative test comes first because the cast to size_t would turn such a count into an
    // enormous one. The last comparison keeps the table clear of the trailer as well as inside the
    // file.
    if (soloists < 0 || !file.Has(at, static_cast<size_t>(soloists) * kTrkRecordSize) || at > end ||
        static_cast<size_t>(soloists) * kTrkRecordSize > end - at) {
      error = "its soloist table runs past the end of the file";
      return false;
    }
    if (!ReadEventTable(file, at, static_cast<size_t>(soloists), s.Events[kAccompSoloistTable], error)) return false;
    at += static_cast<size_t>(soloists) * kTrkRecordSize;
    if (!ReadChunks(file, at, end, s, error)) return false;
  } else {
    // One check covers the whole fixed layout, so the field reads below need no tests of their
    // own.
    if (bytes.size() < static_cast<size_t>(kOldHeaderSize)) {
      error = "its header is cut short";
      return false;
    }
    s.Title = ShortString(file, kOldTitleLength, kTitleMax);
    s.StyleNumber = file.U8(kOldStyleNumber);
    s.Key = std::clamp<int>(file.U8(kOldKey), 1, kKeyCount);
    s.Tempo = file.U16(kOldTempo) > 0 ? file.U16(kOldTempo) : 120;
    for (int b = 1; b <= kOldBarCount; ++b) {
      const uint8_t m = file.U8(kOldPartMarkers + b - 1);
      s.PartMarker[b] = m <= 2 ? m : 0;
      for (int k = 0; k < 4; ++k) {
        s.ChordType[b][k] = file.U8(kOldChordTypes + (b - 1) * 4 + k);
        const uint8_t value = file.U8(kOldChordRoots + (b - 1) * 4 + k);
        s.ChordRoot[b][k] = value % 18;
        s.ChordBass[b][k] = value / 18;
      }
    }
    s.SongFlag = file.U8(kOldSongFlag);
    s.ChorusFirst = std::clamp<int>(file.U8(kOldChorusFirst), 1, 254);
    s.ChorusLast = std::clamp<int>(file.U8(kOldChorusLast), s.ChorusFirst, 255);
    // The file keeps the number of choruses less 2, so a stored 1 means three.
    s.ChorusCount = std::clamp<int>(file.U8(kOldChorusCountLess2) + 2, 1, 40);
    s.MiddleChorus = file.U8(kOldMiddleChorus) == 1;
    s.TagEnding = file.U8(kOldTagEnding) == 1 && s.ChorusCount > 1;
    s.FinalChorusLast = file.U8(kOldFinalChorusLast);
    s.TagFirst = file.U8(kOldTagFirst);
    s.TagLast = file.U8(kOldTagLast);
  }
  // Gives the first bar a part even when the file names none, so the song opens with a part
  // marker.
  if (s.PartMarker[1] == 0) s.PartMarker[1] = 1;
  return true;
}

namespace {

// Sets the song's meter from a measure on.
void SetSongMeter(int32_t measure, uint8_t numerator) {
  // Changes the meter at a measure, or adds a record for it, in the linked list from MeterHead to
  // MeterTail. Measure 1 always changes the head itself, which must already exist.
  if (!MeterHead) return;
  if (measure <= 1) {
    MeterHead->Numerator = numerator;
    MeterHead->Denominator = 4;
  } else {
    // Stops at the last record that begins at or before the measure; this is the meter in force
    // there.
    MeterRec* at = MeterHead;
    while (at != MeterTail && at->next && at->next->Measure <= measure) at = at->next;
    if (at->Measure == measure) {
      at->Numerator = numerator;
      at->Denominator = 4;
    } else if (at->Numerator != numerator || at->Denominator != 4) {
      // Reached only when the meter really differs, so the list gets no records that repeat the
      // one before. The new record is linked both ways, and MeterTail moves if it became the last.
      MeterRec* r = AllocMeterRec();
      if (!r) return;
      r->Measure = static_cast<uint16_t>(measure);
      r->Numerator = numerator;
      r->Denominator = 4;
      r->last = at;
      r->next = at == MeterTail ? nullptr : at->next;
      if (r->next) r->next->last = r;
      at->next = r;
      if (at == MeterTail) MeterTail = r;
    }
  }
  const int32_t ppq = Song.TempoVars ? Song.TempoVars->PPQ : 120;
  // Times depend on the lengths of all earlier bars, so they are worked out again from the head:
  // eight bars of three beats at 120 ticks a beat put the next record 2880 ticks later.
  for (MeterRec* r = MeterHead; r != MeterTail && r->next; r = r->next) {
    MeterRec* n = r->next;
    n->Time = r->Time + (n->Measure - r->Measure) * r->Numerator * MeterTicksPerBeat(*r);
  }
  (void)ppq;
  // The cursor may point at a record that no longer applies to its position, so it goes back to
  // the start.
  MeterCursor = MeterHead;
  ChaseMeterToTick(0);
}

void NameSlot(int slot, const std::string& name, uint8_t channel, int8_t patch, uint8_t type) {
  TrackNames[slot] = name;
  Song.TrackVars->Channel[slot] = channel;
  Song.TrackVars->Patch[slot] = patch;
  Song.TrackVars->TrackType[slot] = type;
  // 2 is the playing state; TakeSongPartOutputs later sets 1 for parts the song keeps switched
  // off.
  Song.TrackVars->PlayState[slot] = 2;
  Song.MixerTable.ExpressionOrAux4Send[slot] = 127;
}

// The events of a table into a slot; false when an event had to be dropped.
void InsertTable(int slot, const std::vector<TTrkRecord>& table, int32_t ppq, bool& badTime, bool& badStatus) {
  // Copies the table's events with their times rescaled from 120 ticks a quarter note to the
  // song's resolution: at 480, time 240 becomes 960. The two flags are set but never cleared here,
  // so one pair gathers the result of several tables.
  TTrackInserter ins(slot);
  for (const TTrkRecord& r : table) {
    if (r.Time < 0 || r.Time >= 31456800) {
      badTime = true;
      continue;
    }
    if (r.Status < 0x80 || r.Status > 0xEF) {
      badStatus = true;
      continue;
    }
    const int64_t tick = std::llround(static_cast<double>(r.Time) * ppq / 120.0);
    // Tested again after scaling, since a time that was in range may now exceed 24 bits: 5,000,000
    // at a resolution of 480 becomes 20,000,000 and is dropped.
    if (tick > 16777215) {
      badTime = true;
      continue;
    }
    // Held to 65535 because the duration is passed on as a 16-bit value and a longer one would
    // wrap to a short note.
    const int32_t dur = std::clamp<int32_t>(static_cast<int32_t>(std::llround(r.Duration * ppq / 120.0)), 0, 65535);
    ins.Insert(r.Status, r.Data1, r.Data2, static_cast<int32_t>(tick), static_cast<uint16_t>(dur));
  }
}

// The lyric table into slot 6 beside the melody: its texts become lyric
// events, its other records (statuses 121-239) events of their own. Lyrics
// make slot 6 the song's lyrics track.
void InsertLyricTable(const TAccompSongRecord& s, int32_t ppq, bool& badTime, bool& badStatus) {
  const std::vector<TTrkRecord>& table = s.Events[kAccompLyricTable];
  bool any = false;
  int32_t texts = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const TTrkRecord& r = table[i];
    const int64_t tick = std::llround(static_cast<double>(r.Time) * ppq / 120.0);
    if (r.Time < 0 || tick > 16777215) {
      badTime = true;
      continue;
    }
    if (r.Status < 121 || r.Status > 239) {
      badStatus = true;
      continue;
    }
    std::string text;
    if (r.Status == kTextEventType) {
      // Looked up by the record's own index, which is why the loop counts through the table and
      // skips records with `continue` instead of removing them.
      text = i < s.LyricTexts.size() ? s.LyricTexts[i] : std::string();
      if (text.empty()) continue;
    }
    EvPntr e = InsertEvent(6, r.Status, r.Data1, r.Data2, static_cast<int32_t>(tick), r.Duration, false);
    if (!e) continue;
    if (r.Status == kTextEventType) {
      // For a text event the duration field carries AddPoolText's result, the reference to its
      // text, in place of a length.
      e->Dur = AddPoolText(text);
      ++texts;
    }
    any = true;
  }
  if (any) Song.TrackVars->PlayState[6] = 2;
  if (texts > 0) {
    SongFileVars.SongFileSettings.MostTextEventsTrack = 6;
    SongFileVars.SongFileSettings.MostTextEventsCount = texts;
  }
}

// Audio accompaniment parts play from the drums and Vivoparts folders: a
// missing one is named once for each part the song carries.
void WarnOfMissingPartFolders(int chunks) {
  if (chunks <= 0) return;
  // Stops at the first folder that is missing, so if both are absent only the drums folder is
  // named.
  for (TGeneratorOption option : {TGeneratorOption::DrumsFolder, TGeneratorOption::VivopartsFolder}) {
    const std::string folder = GenOptText(option);
    std::error_code ec;
    if (!folder.empty() && fs::is_directory(folder, ec)) continue;
    for (int i = 0; i < chunks; ++i) ShowImportantFlashMessage(15000, PS(5295) + " " + folder + ". " + PS(5296));
    return;
  }
}

}  // namespace

uint8_t AccompBeatMark(uint8_t flags) {
  // The hold bit is tested first, so 0x60 is a hold. Any other bit below 0x80 gives 1, and 0x80
  // alone gives 0.
  if (flags & 0x40) return 3;  // hold
  if (flags & 0x20) return 2;  // shot
  return (flags & 0x7F) != 0 ? 1 : 0;
}

bool AccompBeatExcepts(uint8_t flags, int instrument) {
  // The low five bits name the instruments the mark is for, and the rest are its exceptions: 0x21
  // marks instrument 0 and excepts 1 to 4. With no bit set the mark applies to all and nobody is
  // excepted.
  const uint8_t named = flags & 0x1F;
  return AccompBeatMark(flags) != 0 && named != 0 && instrument >= 0 && instrument < 5 && !(named & (1u << instrument));
}

namespace {

// What could not be taken is added to `lost` (for the song's load mark).
void TransferAccompanimentSong(TAccompSongRecord& s, bool ownStyle, const std::string& extension,
                               std::vector<std::string>& lost) {
  // Fills the open song from the expanded record. Order matters: meters are laid down before
  // chords and bar changes, because ticks and beat numbers are computed through the meter map, and
  // the general track setup comes before the song's own mixer values that override it.
  static const uint8_t kChannels[7] = {2, 10, 3, 7, 6, 4, 8};
  static const int8_t kPatches[7] = {32, 0, 0, 24, 48, 11, 26};
  const int32_t ppq = Song.TempoVars ? Song.TempoVars->PPQ : 120;
  // Reset first because InsertLyricTable writes these only when it finds text; otherwise the
  // previous song's lyrics track would remain.
  SongFileVars.SongFileSettings.MostTextEventsTrack = 0;
  SongFileVars.SongFileSettings.MostTextEventsCount = 0;
  for (int p = 0; p < 7; ++p) {
    const TExtendedPatch own = ExtendedPatch(s.Patches[p]);
    // Programs are stored from 1 and used from 0, so patch value 33 becomes program 32. Without a
    // program the track takes the default above, while SongPartPatches records 255 for "none
    // chosen".
    const int8_t patch = own.Program >= 1 ? static_cast<int8_t>(own.Program - 1) : kPatches[p];
    AccTracks.SongPartPatches[p + 1] = own.Program >= 1 ? static_cast<uint8_t>(own.Program - 1) : 255;
    NameSlot(p + 1, AccompPartTrackName(p + 1), kChannels[p], patch, 1);
    SetTrackAccompPart(p + 1, static_cast<uint8_t>(p + 1));
    // An extended patch selects its bank; the song's own mixer values win.
    if (own.BankMSB != 0) {
      Song.TrackVars->BankMSB[p + 1] = own.BankMSB;
      Song.TrackVars->BankLSB[p + 1] = own.BankLSB;
    }
    const int t = p + 1;
    // The part's generator feel values ride in its generated-track record
    // (the drums have none).
    if (p != 1) {
      constexpr int kGenFeelAt = 277, kGenFeelSize = 56;
      for (int i = 0; i < kGenFeelSize; ++i)
        Song.MixerTable.GeneratedTrackInfo[p][kGenFeelAt + i] = s.OptionByte(kOptPartSettings + p * kGenFeelSize + i);
    }
    // The part's own volume (the drums keep theirs); the per-instrument
    // mixer values below win where the song has them.
    if (const int word = s.OptionWord(kOptPartVolumes + p * 2); p != 1 && word > 0)
      Song.MixerTable.Volume[t] = static_cast<uint8_t>(std::min(word, 127));
    // These follow the extended patch's banks and the part volume on purpose: the later assignment
    // wins, and -1 leaves the earlier value in place.
    if (const int v = PartMixerValue(s, 0, p); v >= 0) Song.MixerTable.Volume[t] = static_cast<uint8_t>(v);
    if (const int v = PartMixerValue(s, 1, p); v >= 0) Song.MixerTable.Pan[t] = static_cast<uint8_t>(v);
    if (const int v = PartMixerValue(s, 2, p); v >= 0) Song.MixerTable.ReverbOrAux1Send[t] = static_cast<uint8_t>(v);
    if (const int v = PartMixerValue(s, 3, p); v >= 0) Song.MixerTable.ChorusOrAux2Send[t] = static_cast<uint8_t>(v);
    if (const int v = PartMixerValue(s, 4, p); v >= 0) Song.TrackVars->BankMSB[t] = static_cast<uint8_t>(v);
    if (const int v = PartMixerValue(s, 5, p); v >= 0) Song.TrackVars->BankLSB[t] = static_cast<uint8_t>(v);
  }
  // Replaces the names set in the loop. TrackNamedForAccompPart looks for these same catalogue
  // texts for parts 6 and 7, so both places must change together.
  TrackNames[6] = PS(3466);
  TrackNames[7] = PS(3467);
  TrackNames[8] = "HN Audio";
  Song.TrackVars->TrackType[8] = 3;
  Song.TrackVars->PlayState[8] = 2;
  SetTrackAccompPart(8, 8);
  // The song's text, when it has one, goes with the song's settings.
  {
    std::string text;
    for (int i = kOptSongText; i < kOptSongText + kOptSongTextMax && s.OptionByte(i) != 0; ++i)
      text += static_cast<char>(s.OptionByte(i));
    if (!text.empty()) {
      SongFileVars.SongFileSettings.AccompSongText = text;
      SongFileVars.SongFileSettings.AccompSongTextSet = true;
    }
  }
  if (TempoHead) {
    // The first tempo record is changed in place, so the map's millisecond times have to be
    // recalculated before anything uses them.
    TempoHead->Tempo = s.Tempo;
    RecalcTempoMapMs();
    LoadTempoVars();
  }
  SongTitle = s.Title;
  SongKeySig = kKeySignature[std::clamp(s.Key, 1, kKeyCount)];
  SetSongMeter(1, static_cast<uint8_t>(s.SongBeatsPerBar));
  // An existing style choice is kept unless the file's type carries its own style.
  if (SongStyle.empty() || ownStyle) SongStyle = s.StyleName;
  (void)extension;
  const int32_t leadIn = LeadInBarCount(BarNumberOffset);
  SongGenerationSettings.SetSwitch(SongGen::SongHasEnding, s.Ending);
  SongGenerationSettings.SetChorusBeginBar(std::max(leadIn + 1, s.ChorusFirst));
  // Counts expanded bars without the ending: a lead-in of 2 and 32 bars give 34.
  SongGenerationSettings.SetChorusEndBar(leadIn + s.ExpandedBars);
  // Bar by bar: meters first (chord slots count beats through them).
  int lastBeats = s.SongBeatsPerBar;
  // A separate pass, because the chord loop below asks the map for beat numbers and would get
  // wrong ones if later meters were still missing. A meter is set only where the beats change.
  for (int k = 1; k <= s.ExpandedWithEnding; ++k) {
    const TAccompExpandedBar& e = s.Bars[k - 1];
    if (e.Beats != lastBeats && e.Beats >= 1) SetSongMeter(k, static_cast<uint8_t>(e.Beats));
    lastBeats = e.Beats;
  }
  const bool middle = s.ChorusCount > 2 && s.MiddleChorus;
  for (int k = 1; k <= s.ExpandedWithEnding; ++k) {
    const TAccompExpandedBar& e = s.Bars[k - 1];
    const int b = e.SourceBar;
    const int32_t barTick = MeasureToTick(k);
    // Bar 1 is left out because the first tempo record already holds the song's tempo, and ending
    // bars because their source bar lies outside the music they repeat.
    if (s.BarTempo[b] != 0 && k > 1 && e.Chorus != kAccompChorusEnding) InsertTempo(barTick, false, s.BarTempo[b]);
    if (s.BarStyle[b] != 0 && e.Chorus != kAccompChorusEnding)
      SetBarStyleChange(k, std::string(kBuiltInStyles[std::clamp<int>(s.BarStyle[b], 0, kBuiltInStyleCount - 1)]) + ".STY");
    if (k <= kPartMarkerCount && s.PartMarker[b] != 0 && e.Chorus != kAccompChorusEnding) {
      uint8_t marker = s.PartMarker[b];
      // With MiddleChorus set, the choruses between the first and the last play part 2 where the
      // source says part 1.
      if (middle && marker == 1 && e.Chorus > 1 && e.Chorus < s.ChorusCount) marker = 2;
      PartMarkers[k - 1] = marker;
    }
    const int32_t firstBeat = TickToBeatNumber(barTick);
    // Push marks and rest, shot and hold flags play in the choruses the
    // song enables them for.
    const bool middleChorus = e.Chorus > 1 && e.Chorus < s.ChorusCount;
    const bool pushes = !middleChorus || s.PushInMiddle;
    const bool flags = e.Chorus == 0 || (e.Chorus == 1 && s.FlagsInFirst) || (middleChorus && s.FlagsInMiddle) ||
                       ((e.Chorus == s.ChorusCount || e.Chorus == kAccompChorusTag) && s.FlagsInLast);
    for (int beat = 0; beat < 4 && beat < std::max(1, e.Beats); ++beat) {
      // Reads the source bar and not the expanded chords, so a beat that only repeats a chord
      // stays empty in the song. Ending bars get no chords of their own.
      if (s.ChordType[b][beat] == 0 || e.Chorus == kAccompChorusEnding) continue;
      const int32_t slot = firstBeat + beat;
      if (slot < 0 || slot > kLastChordSlotIndex) continue;
      uint8_t type = s.ChordType[b][beat];
      // A type without a name in the chord table becomes type 1.
      if (type > 1 && ChordTypeNames[type][0] == 0) type = 1;
      SongChords[slot] = EncodeChord(type, s.ChordRoot[b][beat], s.ChordBass[b][beat] % 12);
      ChordMarks[slot][cmPush] = pushes ? s.PushMark[b][beat] : 0;
      const uint8_t f = flags ? s.BeatFlags[b][beat] : 0;
      ChordMarks[slot][cmRest] = AccompBeatMark(f);
      for (int i = 0; i < kChordExceptionBytes; ++i) ChordExceptions[slot][i] = AccompBeatExcepts(f, i) ? 1 : 0;
    }
  }
  // Called after the loop, once all chord slots and part markers are in place.
  UpdateLastChordSlot();
  UpdateLastPartMarkerBar(kPartMarkerCount - 1);
  bool badTime = false, badStatus = false;
  // Tables 0 to 4 go to slots 1 to 5, the melody to 6 and the soloist to 7. The flags are shared
  // by all of them, so each message appears once however many events were dropped.
  for (int p = 0; p < 5; ++p) InsertTable(p + 1, s.Events[p], ppq, badTime, badStatus);
  InsertTable(6, s.Events[kAccompMelodyTable], ppq, badTime, badStatus);
  InsertLyricTable(s, ppq, badTime, badStatus);
  InsertTable(7, s.Events[kAccompSoloistTable], ppq, badTime, badStatus);
  if (badTime) ShowFlashMessage(7000, PS(4093));
  if (badStatus) ShowFlashMessage(7000, PS(5992));
  if (badTime) lost.push_back("MIDI events whose time is out of range");
  if (badStatus) lost.push_back("MIDI events whose type is out of range");
  // Key changes where the key differs from the bar before.
  if (s.KeyChanges) {
    int previous = s.Key;
    for (int k = 1; k <= s.ExpandedBars; ++k) {
      const int key = s.Bars[k - 1].Key;
      if (key != previous) {
        // The bar's record is read, changed and written back, so settings already there survive.
        // The per-bar loop further down does the same and keeps this key signature.
        TBarChangeRec rec = GetBarChange(k);
        rec.KeySigChange = kKeySignature[key];
        SetBarChange(k, rec);
      }
      previous = key;
    }
  }
  // The per-bar settings, chorus by chorus: tempo and style changes, the
  // bar's option flags and beat offsets, Vivopart changes and part actions.
  if (!s.BarSettings.empty()) {
    for (int k = 1; k <= s.ExpandedBars; ++k) {
      // Settings are read by chorus and source bar but written at expanded bar k, so one source
      // bar can act differently in each chorus.
      const int chorus = ChorusOfBar(s, k), b = s.Bars[k - 1].SourceBar;
      const int tempo = BarTempo(s, chorus, b), percent = BarTempoPercent(s, chorus, b);
      // The header's own tempo of the bar was set above.
      if (tempo >= 30 && tempo <= 500) {
        // Bar 1 gets a tempo event only when its setting differs from the header's tempo for that
        // bar.
        if (k > 1 || tempo != s.BarTempo[b]) InsertTempo(MeasureToTick(k), false, tempo);
      } else if (percent > -100 && percent != 0) {
        // The percentage counts only when no absolute tempo applies. It works from the song's
        // tempo, not the previous bar's, so changes do not add up: -10 at 120 gives 108 each time.
        InsertTempo(MeasureToTick(k), false, std::nearbyint(s.Tempo * (100.0 + percent) / 100.0));
      }
      const std::string style = BarStyleName(s, chorus, b);
      if (!style.empty()) SetBarStyleChange(k, style);
      TBarChangeRec rec = GetBarChange(k);
      bool changed = false;
      int32_t options[5];
      int types[4];
      bool anyOption = false;
      // Fills the array as well as testing it. The |= does not stop at the first hit, as || would,
      // and the values are all needed below.
      for (int i = 0; i < 5; ++i) anyOption |= (options[i] = BarOptionValue(s, chorus, b, i)) != 0;
      for (int i = 0; i < 4; ++i) anyOption |= (types[i] = BarOffsetType(s, chorus, b, i)) != 0;
      if (anyOption) {
        // Value 0 holds the flags, of which the low 11 bits are kept; values 1 to 4 are the
        // offsets of the four beats.
        rec.KXSBooleans = options[0] & 0x7FF;
        for (int i = 0; i < 4; ++i) {
          rec.BarOffset_BeatOffsetmsAmount[i] = std::clamp<int32_t>(options[i + 1], 0, 1000000);
          rec.BarOffset_OffsetType_PQ_P_Q[i] = static_cast<uint8_t>(types[i] <= 2 ? types[i] : 0);
        }
        changed = true;
      }
      for (int i = 0; i < 7; ++i)
        if (const int vivopart = BarVivopartChange(s, chorus, b, i); vivopart > 0) {
          rec.VPChanges_BDPGSMS[i] = static_cast<int16_t>(vivopart);
          changed = true;
        }
      bool anyAction = false;
      for (int i = 0; i < 9; ++i) anyAction |= BarPartAction(s, chorus, b, i) != 0;
      if (anyAction) {
        // Once one part has an action, all nine entries are rewritten. Actions above 5 become 0,
        // and amounts are held to -127 to 127.
        for (int i = 0; i < 9; ++i) {
          const int action = BarPartAction(s, chorus, b, i);
          rec.TW_NothingMuteNormalChangeFadeLouder_BDPGSMSTAll[i] = static_cast<uint8_t>(action <= 5 ? action : 0);
          rec.TW_NothingMuteNormalChangeFadeLouderAMOUNT_BDPGSMSTAll[i] =
              static_cast<int16_t>(std::clamp(BarPartActionAmount(s, chorus, b, i), -127, 127));
        }
        changed = true;
      }
      // Bars without settings of their own are not written back.
      if (changed) SetBarChange(k, rec);
    }
  }
  if (Song.TimeVars) ChaseAllTracks(0);
  UpdateSongEnd();
}

}  // namespace

namespace {

// The song's own per-part Vivopart choice replaces the previous song's: the
// number stored with each part's audio. A part that plays its Vivopart and
// carries a generated MIDI part too carries that Vivopart's Vivosheet (the
// melody and soloist tracks are the user's own and never count).
void TakeSongPartVivoparts(const TAccompSongRecord& s) {
  // Cleared for all parts before the song's values are taken, so a part without audio keeps
  // nothing from the song before.
  for (int p = 1; p <= 7; ++p) {
    PartVivopartNumbers[p] = 0;
    AccTracks.PartVivopartNames[p].clear();
    AccTracks.PartVivosheetFlags[p] = 0;
  }
  for (const TAccompSongRecord::TAudioPart& a : s.AudioParts) {
    if (a.Part < 1 || a.Part > 7 || a.Word8 == 0) continue;
    PartVivopartNumbers[a.Part] = a.Word8;
    AccTracks.PartVivosheetFlags[a.Part] = a.Part <= 5 && !s.Events[size_t(a.Part - 1)].empty() ? 1 : 0;
  }
}

// Each part's output port and whether it plays, as the song keeps them; the
// audio part plays unless the song switched it off. A song without options
// keeps the tracks as they were set up.
void TakeSongPartOutputs(const TAccompSongRecord& s) {
  if (!Song.TrackVars) return;
  // The audio switch comes from the header and not the options block, so it is applied before the
  // test for options.
  Song.TrackVars->PlayState[8] = s.AudioOff ? 1 : 2;
  if (!s.HasOptions) return;
  // Songs our generator wrote before it filled the part switches hold seven
  // zeros there: such a song keeps every part playing rather than opening mute.
  bool anyPartOn = false;
  for (int part = 1; part <= 7; ++part) anyPartOn = anyPartOn || s.OptionByte(kOptPartOn + part) != 0;
  for (int part = 1; part <= 7; ++part) {
    // A port outside 1 to 32 leaves the track's port unchanged.
    if (const uint8_t port = s.OptionByte(kOptPartPort + part); port >= 1 && port <= 32)
      Song.TrackVars->Port[part] = port;
    if (anyPartOn) Song.TrackVars->PlayState[part] = s.OptionByte(kOptPartOn + part) != 0 ? 2 : 1;
  }
}

}  // namespace

// Returns true when the file has become, or been imported into, the open song. Whatever can refuse
// the file comes before clearSong, so a refusal leaves the user's song untouched. A null clearSong
// means importing, which also keeps losses from being noted against the file.
bool LoadAccompanimentSong(const std::string& fileName, bool readStyle, int transposeKey, void (*clearSong)()) {
  std::error_code ec;
  if (!fs::is_regular_file(fileName, ec)) return false;
  std::ifstream in(fileName, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  auto refuse = [&](const std::string& why) {
    ShowFlashMessage(10000, PS(3432) + ": " + fs::path(fileName).filename().string() + " (" + why + ")");
    return false;
  };
  if (!in.is_open() || bytes.empty()) return refuse(in.is_open() ? "the file is empty" : "the file cannot be read");
  // An old-form file carries nothing into the song: a first byte outside the
  // new form's versions is taken as a file of another kind.
  if (bytes[0] < '0' || bytes[0] > 'O') return refuse("not a song file of this kind");
  auto song = std::make_unique<TAccompSongRecord>();
  std::string error;
  if (!ParseAccompanimentSong(bytes, fileName, *song, error)) return refuse(error);
  const std::string ext = Upper(fs::path(fileName).extension().string());
  // Only these three extensions may use the style name stored in the file; for others it is
  // replaced by a built-in style.
  const bool ownStyle = ext == ".KXM" || ext == ".KXS" || ext == ".KXX";
  if (!ownStyle || song->StyleName.empty()) {
    // The last character of a three-letter extension can name a built-in style. If it does not,
    // the header's style number is used, limited to 24.
    const int entry = ext.size() == 4 ? BuiltInStyleOfExtensionChar(ext[3]) : -1;
    const int number = entry >= 0 ? entry : std::min(song->StyleNumber, 24);
    if (song->StyleName.empty() || !ownStyle)
      song->StyleName = std::string(kBuiltInStyles[std::clamp(number, 0, kBuiltInStyleCount - 1)]) + ".STY";
  }
  song->StylePath = FindStyleFile(fileName, song->StyleName);
  // Has to come before ExpandSongForm, which takes the beats in a bar from StyleBeats. If the
  // style is not read, the record's initial value stands.
  if (readStyle && !song->StylePath.empty()) ReadStyleBeats(song->StylePath, song->StyleBeats);
  // Also before the expansion, because the expanded bars copy their chords from the tables changed
  // here.
  if (transposeKey != 0) TransposeSongChords(*song, 1, 255, transposeKey);
  ExpandSongForm(*song);
  BuildChordSequence(*song);
  if (song->ExpandedWithEnding < 1) return refuse("the song has no bars");
  if (clearSong) clearSong();
  // Stored after clearing, so whatever clearSong does to the buffer cannot touch the new record.
  SongLoadBuffer = std::move(song);
  StyleBeatsPerBar = SongLoadBuffer->StyleBeats;
  TAccompSongRecord& s = *SongLoadBuffer;
  std::vector<std::string> lost;
  if (s.Version >= '0' && s.Version <= 'O') TransferAccompanimentSong(s, ownStyle, ext, lost);
  // Read as the song (not imported into one): a save over the file must not
  // drop silently what the song could not take.
  LoadedAsTheSong = clearSong != nullptr;
  if (LoadedAsTheSong)
    for (const std::string& what : lost) NoteLoadLoss(fileName, what);
  // Follows the transfer because it adjusts the tracks that the transfer has just set up.
  TakeSongPartVivoparts(s);
  if (s.Version >= '0' && s.Version <= 'O') TakeSongPartOutputs(s);
  WarnOfMissingPartFolders(s.WaveInstructionChunks);
  // The memo: the song options' text and the memo chunk, joined.
  std::string memo;
  // Ends at the first NUL or at the field's size. If the memo chunk has text too, a blank line
  // separates the two.
  for (int i = kOptMemo; i < kOptMemo + kOptMemoMax && s.OptionByte(i) != 0; ++i)
    memo += static_cast<char>(s.OptionByte(i));
  if (!memo.empty() && !s.Memo.empty()) memo += "\r\n\r\n";
  memo += s.Memo;
  // The comment window shows it, opening when the user's option asks for
  // songs with comments.
  if (!memo.empty() && SongFileHooks.SetComments)
    SongFileHooks.SetComments(memo, MainOptions.GetBool(MainOpt::OpenCommentsWindow));
  return true;
}

void ApplyAccompSongPatchChanges() {
  // Writes the per-bar patch settings as MIDI events at the start of their bars. It works from the
  // buffered record, so it needs a song loaded earlier, and returns quietly without one.
  if (!SongLoadBuffer || SongLoadBuffer->BarSettings.empty() || !Song.TrackVars) return;
  const TAccompSongRecord& s = *SongLoadBuffer;
  // The bar record's patch bytes are kept in the accompaniment program's
  // own instrument order.
  static const int kInstrumentOfPart[7] = {0, 2, 1, 3, 5, 6, 4};
  for (int k = 1; k <= s.ExpandedBars && k <= static_cast<int>(s.Bars.size()); ++k) {
    const int chorus = ChorusOfBar(s, k), bar = s.Bars[k - 1].SourceBar;
    if (bar < 1 || bar > 255) continue;
    for (int part = 1; part <= 7; ++part) {
      // The track is found by name instead of by slot number; a part with no track of that name is
      // passed over.
      const int track = TrackNamedForAccompPart(part);
      if (track < 1) continue;
      const int value = BarPatch(s, chorus, bar, kInstrumentOfPart[part - 1]);
      const TExtendedPatch patch = ExtendedPatch(value);
      if (patch.Program < 1) continue;
      // Tracks number channels from 1 to 16, while a MIDI status byte holds 0 to 15 in its low
      // four bits.
      const uint8_t channel = static_cast<uint8_t>(std::clamp<int>(Song.TrackVars->Channel[track], 1, 16) - 1);
      const int32_t tick = MeasureToTick(k);
      // Each lands before the events already at the tick, so the bank
      // selects (MSB, then LSB) precede the program change.
      InsertEvent(track, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(patch.Program - 1), 0, tick, 0, true);
      // Only extended values carry a bank; for 1 to 128 the banks are 0 and no bank events are
      // written.
      if (value > 128) {
        InsertEvent(track, static_cast<uint8_t>(0xB0 | channel), 32, patch.BankLSB, tick, 0, true);
        InsertEvent(track, static_cast<uint8_t>(0xB0 | channel), 0, patch.BankMSB, tick, 0, true);
      }
    }
  }
}

int TrackNamedForAccompPart(int part) {
  // Returns the first track bearing the part's name, or 0 when none does or the part is out of
  // range, so callers test for a value below 1.
  if (part < 1 || part > 8) return 0;
  const std::string name = part == 6 ? PS(3466) : part == 7 ? PS(3467) : AccompPartTrackName(part);
  for (int t = 1; t <= kSongTrackCount; ++t)
    if (TrackNames[t] == name) return t;
  return 0;
}

std::string RebaseAudioPartPath(const std::string& stored, const std::string& songFile, const std::string& drumsFolder,
                                const std::string& vivopartsFolder, std::string& why) {
  // Finds a stored audio path again under this machine's folders. A path ending in
  // /Drums/Rock/a.wav is tried as Rock/a.wav under the drums folder, then as Drums/Rock/a.wav
  // beside the song. An empty result means the path was refused, with the reason in `why`; a file
  // that is merely missing still gives a path.
  std::string path = stored;
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::string upper = Upper(path);
  const std::string songFolder = fs::absolute(fs::path(songFile)).parent_path().string() + "/";
  auto join = [](const std::string& folder, const std::string& rel) {
    return folder.empty() || folder.back() == '/' ? folder + rel : folder + "/" + rel;
  };
  struct TCandidate {
    std::string Path, Base;
  };
  std::vector<TCandidate> candidates;
  const std::pair<const char*, const std::string*> kinds[] = {{"DRUMS/", &drumsFolder}, {"VIVOPARTS/", &vivopartsFolder}};
  for (const auto& [marker, folder] : kinds) {
    const std::string m = marker;
    // The folder name counts at the very start of the path or after a slash, so a folder such as
    // MYDRUMS does not match.
    size_t at = upper.rfind(m, 0) == 0 ? 0 : upper.find("/" + m);  // where the folder's name begins
    if (at == std::string::npos) continue;
    if (upper[at] == '/') ++at;
    // Cut from the original path so that its capitals are kept; the position found in the
    // upper-case copy fits because both have the same length.
    const std::string rel = path.substr(at + m.size());
    if (!folder->empty()) candidates.push_back({join(*folder, rel), *folder});
    candidates.push_back({songFolder + path.substr(at), songFolder});
    break;
  }
  if (candidates.empty()) {
    // Without a known folder name, an absolute path keeps just its file name, while a relative one
    // keeps its folders under the song's own.
    const bool absolute = path.rfind("/", 0) == 0 || (path.size() >= 2 && path[1] == ':');
    candidates.push_back({songFolder + (absolute ? fs::path(path).filename().string() : path), songFolder});
  }
  // All candidates are checked before any file is looked for, so one that leads out of its base
  // folder refuses the path even if another exists.
  for (const TCandidate& c : candidates)
    if (!PathIsInsideFolder(c.Path, c.Base)) {
      why = stored + " leads out of " + c.Base;
      return "";
    }
  std::error_code ec;
  for (const TCandidate& c : candidates)
    if (fs::is_regular_file(c.Path, ec)) return c.Path;
  // Nothing was found on disk, so the preferred place is returned and the caller can go on with
  // it.
  return candidates.front().Path;
}

namespace {

// Every riff file of the record found again on this machine; false with why
// when the record is damaged or a file lies outside the folders.
bool RebaseWaveInstructions(TWAVInstructions& w, const std::string& songFile, const std::string& drums,
                            const std::string& vivoparts, std::string& why) {
  // Comes first because the loop runs up to the record's own RiffHead count.
  why = CheckWaveInstructions(w);
  if (!why.empty()) return false;
  for (int32_t i = 0; i < w.RiffHead(); ++i) {
    TRiffInstruction r = w.Riff(i);
    if (r.FileName.empty()) continue;
    const std::string path = RebaseAudioPartPath(r.FileName, songFile, drums, vivoparts, why);
    if (path.empty()) return false;
    if (path.size() > 255) {
      why = path + " is longer than 255 characters";
      return false;
    }
    r.FileName = path;
    // Each entry is a copy, so it must be written back. A later failure leaves the earlier ones
    // changed, which does no harm because the caller passes its own copy and drops it.
    w.SetRiff(i, r);
  }
  return true;
}

}  // namespace

int AccompSongPartVivopart(int part) {
  if (!SongLoadBuffer) return 0;
  // Returns the part's stored Vivopart number, or 0 when nothing is loaded or the part has no
  // audio.
  for (const TAccompSongRecord::TAudioPart& a : SongLoadBuffer->AudioParts)
    if (a.Part == part) return a.Word8;
  return 0;
}

std::string AccompSongPartLoopName(int part) {
  if (!SongLoadBuffer || part < 1 || part > 7) return std::string();
  return SongLoadBuffer->LoopNames[size_t(part - 1)];
}

int ImportAccompSongAudioParts(const std::string& songFile, bool (*insertBlank)(int track)) {
  // Renders each stored audio part onto a track and returns how many succeeded. A part that fails
  // is skipped and the others go on; without a record, audio parts or a renderer the result is 0.
  if (!SongLoadBuffer || SongLoadBuffer->AudioParts.empty() || !GeneratedAudioHooks.RenderGeneratedAudioPart) return 0;
  const std::string drums = GenOptText(TGeneratorOption::DrumsFolder);
  const std::string vivoparts = GenOptText(TGeneratorOption::VivopartsFolder);
  std::error_code ec;
  // A missing folder was named when the song was read.
  if (drums.empty() || vivoparts.empty() || !fs::is_directory(drums, ec) || !fs::is_directory(vivoparts, ec)) return 0;
  const std::string songName = fs::path(songFile).filename().string();
  int imported = 0;
  for (const TAccompSongRecord::TAudioPart& a : SongLoadBuffer->AudioParts) {
    const int p = a.Part;
    TWAVInstructions w;
    // Works on a copy, so the paths in the buffered record stay as the file stored them.
    w.Bytes = a.Instructions;
    std::string why;
    if (!RebaseWaveInstructions(w, songFile, drums, vivoparts, why)) {
      ShowFlashMessage(10000, songName + ": " + AccompVivopartName(p) + " " + why + "; the part is left out");
      if (LoadedAsTheSong) NoteLoadLoss(songFile, "the audio part " + AccompVivopartName(p));
      continue;
    }
    // The renderer takes its instructions from a file, so each part gets a temporary one, removed
    // once it has been rendered or no track could be found.
    const std::string file = ProgramFolderPath() + "SongPart" + std::to_string(p) + "_WI.BIN";
    if (!WriteWaveInstructionsFile(file, w)) {
      ShowFlashMessage(10000, songName + ": " + file + " cannot be written; the part is left out");
      if (LoadedAsTheSong) NoteLoadLoss(songFile, "the audio part " + AccompVivopartName(p));
      continue;
    }
    TVivopartNaming naming;
    naming.SongLoopName = AccompSongPartLoopName(p);
    // Uses the number taken over by TakeSongPartVivoparts, so the load must come first; 0 leaves
    // just the loop name for naming the track.
    if (PartVivopartNumbers[p] != 0) {
      naming.VivoleadNumber = PartVivopartNumbers[p];
      naming.VivoleadName = GetSoloistNameA(GeneratorFolderPath(), PartVivopartNumbers[p], false);
      AccTracks.PartVivopartNames[p] = naming.VivoleadName;
    }
    const int target = PlaceVivopartTrack(p, naming, insertBlank);
    if (target < 1) {
      ShowFlashMessage(7000, PS(5153));
      if (LoadedAsTheSong) NoteLoadLoss(songFile, "the audio part " + AccompVivopartName(p));
      fs::remove(file, ec);
      continue;
    }
    // The whole song in one pass, from its first bar after the lead-in to the
    // chorus end (and the ending bars).
    const int32_t leadIn = LeadInBarCount(BarNumberOffset);
    TAudioPartWindow window;
    window.Part = p;
    window.SectionFirstBar = leadIn + 1;
    window.ChorusEndBar = SongGenerationSettings.ChorusEndBar();
    // Keeps the section at least one bar long when the chorus end lies before the first bar after
    // the lead-in.
    window.SectionLastBar = std::max(window.SectionFirstBar, window.ChorusEndBar);
    window.LeadInBarCount = leadIn;
    window.SongHasEnding = SongGenerationSettings.Switch(SongGen::SongHasEnding);
    window.StyleBeatsPerBar = StyleBeatsPerBar;
    window.OwnUndoLevel = false;
    if (GeneratedAudioHooks.RenderGeneratedAudioPart(file, target, window)) {
      ++imported;
      // Drums without a Vivopart number get a catalogue name for their track, once the rendering
      // has succeeded.
      if (p == 2 && PartVivopartNumbers[2] == 0) {
        const int drumsTrack = GetAudioTrackOfAccompPart(2);
        if (drumsTrack > 0) SetTrackName(drumsTrack, PS(2604));
      }
    }
    fs::remove(file, ec);
  }
  return imported;
}

}  // namespace vx
