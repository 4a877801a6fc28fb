/*
 * Walks a track's lyric events from the start to its last event and joins their words, with chords
 * in brackets where asked for, below a title. The text grows in a local string and reaches the
 * caller after at least one lyric was found.
 */
#include "views/performance/lyrics_text.h"

#include "song/shared_globals.h"
#include "song/song_chords.h"
#include "views/performance/lyrics_layout.h"

namespace vx {

bool BuildLyricsText(int slot, const std::string& title, bool withChords, std::string& out) {
  if (slot < 1 || slot > kTrackSlotCount || !Song.TrackEventHeads[slot]) return false;
  std::string text = title + "\r\n\r\n";
  TLyricWalker walker;
  walker.Slot = slot;
  walker.ChaseTime(0);
  const bool chords = withChords && LastChordSlot != -1;
  const EvPntr tail = walker.Tail();
  int count = 0;
  int32_t previous = -1;
  while (walker.BeforeEnd) {
    const EvPntr lyric = walker.FindNextLyric();
    if (!lyric) break;
    ++count;
    // The last search ran to 4 ticks past its lyric, so this one starts at 5: after a lyric at 480
    // it starts at 485, and no chord is listed twice.
    const int32_t from = previous < 0 ? 0 : previous + 5;
    previous = lyric->TimeStamp;
    std::string words = StripLyricText(LyricTextOf(lyric));
    bool joined = false;
    // A trailing hyphen marks a syllable of a longer word: it is dropped and the next one follows
    // without a space.
    if (!words.empty() && words.back() == '-') {
      words.pop_back();
      joined = true;
    }
    if (!words.empty()) {
      if (IsLyricBreakMark(words.back())) {
        const bool paragraph = words.size() >= 3 && IsLyricBreakMark(words[words.size() - 2]);
        words.back() = '\r';
        words += '\n';
        if (paragraph) words += "\r\n";
      } else if (!joined) {
        words += ' ';
      }
      std::string chordText;
      if (chords) {
        int32_t start = from;
        for (;;) {
          std::string name;
          const int32_t at = FindChordBetween(start, lyric->TimeStamp + 4, name);
          if (at == -1) {
            if (!chordText.empty()) chordText += ' ';
            break;
          }
          if (!chordText.empty()) chordText += ' ';
          chordText += "[" + name + "]";
          start = at + 1;
          if (at == lyric->TimeStamp + 4) break;
        }
      }
      text += chordText + words;
    }
    if (lyric == tail) break;
  }
  if (count == 0) return false;
  out += text;
  return true;
}

}  // namespace vx
