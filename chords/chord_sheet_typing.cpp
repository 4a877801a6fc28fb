/*
 * Turns key presses on the chord sheet into entry text and applies the finished text to the song.
 * TypeChordSheetKey grows the text one key at a time; WriteChordEntry then splits it into two
 * beats, parses the chords and stores them in the chord arrays, while RunChordRepeatCommand reads
 * text starting with K as a bar copy. WriteBoxedSectionText keeps section texts as tagged pool
 * strings attached to track events. The chord writers share LastChordSlot, which has to follow the
 * stored chords.
 */
#include "chords/chord_sheet_typing.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "chords/chord_clipboard.h"
#include "chords/chord_sheet_layout.h"
#include "chords/copy_chords.h"
#include "core/dialog_globals.h"
#include "song/event_list.h"
#include "song/text_pool.h"
#include "song/meter_map.h"
#include "core/note_names.h"
#include "editing/engine_suspension.h"
#include "editing/range_helpers.h"
#include "settings/track_services.h"
#include "song/chord_codes.h"
#include "song/generation_settings.h"
#include "song/song_chords.h"

namespace vx {

namespace {

bool Between(int32_t c, char lo, char hi) { return c >= lo && c <= hi; }

// Characters that extend an entry but cannot start one; A to G and K are missing here because
// Starting claims them.
bool AppendOnly(int32_t ch) {
  return ch == '+' || ch == '-' || ch == '/' || Between(ch, '0', '9') || Between(ch, 'H', 'J') ||
         Between(ch, 'L', 'Z') || Between(ch, 'h', 'j') || Between(ch, 'l', 'z') || ch == SheetKey::Period;
}

bool Starting(int32_t ch) {
  return ch == ',' || Between(ch, 'A', 'G') || ch == 'K' || ch == '\\' || Between(ch, 'a', 'g') || ch == 'k' ||
         ch == '|';
}

char ShiftedDigit(int32_t ch) {
  switch (ch) {
    case '3': return '#';
    case '6': return '^';
    case '1': return '!';
    case '2': return '@';
    case '5': return '%';
    case '7': return '&';
    case '8': return '*';
    case '9': return '(';
    case '0': return ')';
    default: return static_cast<char>(ch);
  }
}

void Append(std::string& text, char c) {
  if (text.size() < kMaxChordEntryChars) text.push_back(c);
}

// Reads one part's pushes, rest marks and instrument letters.
TChordEntryPart ReadPart(std::string s) {
  // For "^C7..b" the result is Push 1, Rest 2, the b flag and the chord C7.
  TChordEntryPart p;
  size_t push = 0;
  while (push < s.size() && s[push] == '^') ++push;
  p.Push = static_cast<uint8_t>(std::min<size_t>(push, 255));
  s.erase(0, push);
  const size_t dot = s.find('.');
  if (dot != std::string::npos) {
    const std::string tail = s.substr(dot);
    p.Rest = static_cast<uint8_t>(std::min<ptrdiff_t>(std::count(tail.begin(), tail.end(), '.'), 3));
    // Letters between two dots are dropped, since only those after the last one are read. The null
    // test below matters because strchr would match the terminator.
    for (char c : tail.substr(tail.rfind('.') + 1)) {
      const char* at = std::strchr(kChordExceptionLetters, c);
      if (c != 0 && at) p.Flags[at - kChordExceptionLetters] = 1;
    }
    s.erase(dot);
  }
  p.Chord = s;
  return p;
}

void StoreSlot(int32_t slot, uint16_t code, const TChordEntryPart& part, int32_t transpose) {
  // Typed chords are as displayed, so the transposition is taken off; whole octaves leave a chord
  // as it is.
  if (code != 0 && transpose % 12 != 0) code = TransposeChord(code, -transpose, SongKeySig);
  SongChords[slot] = code;
  ChordMarks[slot][cmPush] = part.Push;
  ChordMarks[slot][cmRest] = part.Rest;
  std::memcpy(ChordExceptions[slot], part.Flags, kChordExceptionBytes);
  // This can raise LastChordSlot but not lower it, which is why WriteChordEntry recounts after
  // storing an empty beat.
  if (code != 0) LastChordSlot = std::max(LastChordSlot, slot);
}

}  // namespace

bool TypeChordSheetKey(int32_t key, bool shift, bool& typing, std::string& text, bool& startedBoxed) {
  startedBoxed = false;
  int32_t ch = key;
  // Key codes for letters are capitals. The letter that starts an entry stays one, so C, then B
  // without Shift, reads Cb.
  if (typing && Between(key, 'A', 'Z') && !shift) ch = key + 32;
  if (key == SheetKey::Backslash) ch = shift ? '|' : '\\';
  if (typing && key == SheetKey::Slash) ch = '/';
  if (typing && key == SheetKey::PadMinus) ch = '-';
  if (typing && (key == SheetKey::PadPlus || key == SheetKey::Plus)) ch = '+';
  if (key == SheetKey::Comma) ch = ',';
  // Other key codes from 96 to 123 (the keypad's digits and operators, F1 to
  // F12) act as the characters with those codes: while typing they append
  // "`", "a".."j", "l", "n".."z" and "{"; keypad 1 to 7 and keypad plus start
  // a chord A to G or a repeat command.

  bool changed = false;
  // A 6 cannot start an entry, but its shifted form, the push mark, can: typing is switched on
  // here and the key then goes through the append branch as ^.
  if (key == '6' && shift && !typing) {
    typing = true;
    text.clear();
    changed = true;
  }
  if (AppendOnly(ch)) {
    if (!typing) return changed;
    if (ch == SheetKey::Period) ch = '.';
    else if (shift) ch = ShiftedDigit(ch);
    Append(text, static_cast<char>(ch));
  } else if (Starting(ch)) {
    if (!typing) {
      typing = true;
      text.clear();
      startedBoxed = ch == '|' || ch == '\\';
    }
    Append(text, static_cast<char>(ch));
  } else if (ch >= 32 && ch <= 126 && typing) {
    Append(text, static_cast<char>(ch));
  } else {
    return changed;
  }
  // The space gives the first beat a part of its own; SplitChordEntry returns two empty parts when
  // the comma comes first.
  if (!text.empty() && text[0] == ',') text = (" " + text).substr(0, kMaxChordEntryChars);
  return true;
}

void SplitChordEntry(const std::string& text, TChordEntryPart& first, TChordEntryPart& second) {
  const size_t comma = text.find(',');
  first = ReadPart(text.substr(0, comma));
  second = ReadPart(comma == std::string::npos || comma == 0 ? std::string() : text.substr(comma + 1));
}

bool WriteChordEntry(const std::string& text, int32_t cursorTime, int32_t visualTranspose) {
  TChordEntryPart p1, p2;
  SplitChordEntry(text, p1, p2);
  std::string chord = p2.Chord.empty() ? p1.Chord : p1.Chord + "," + p2.Chord;
  chord = chord.substr(0, kMaxChordEntryChars);
  if (!chord.empty() && chord[0] >= 'a' && chord[0] <= 'z') chord[0] = static_cast<char>(chord[0] - 32);
  uint16_t code1 = 0, code2 = 0;
  // Parsing and the slot test come before the first store, so a rejected entry leaves the arrays
  // as they were.
  if (!ParseChordText(chord, code1, code2)) return false;
  const int32_t slot = TickToBeatNumber(cursorTime);
  if (slot < 0 || slot > kLastChordSlotIndex) return false;
  StoreSlot(slot, code1, p1, visualTranspose);
  // In an odd meter the group on the bar's last beat owns no second beat:
  // the next slot is the next bar's first beat, written only when asked.
  const int32_t bar = SheetBarOfTick(cursorTime);
  // In 3/4 this holds for the group that starts on beat 3.
  const bool lastBeatOfOddBar =
      SheetBeatsOfBar(bar) % 2 == 1 && BeatInBarOfTick(cursorTime) == SheetBeatsOfBar(bar);
  if (slot + 1 <= kLastChordSlotIndex && !(lastBeatOfOddBar && code2 == 0)) StoreSlot(slot + 1, code2, p2, visualTranspose);
  if (code1 == 0 || code2 == 0) UpdateLastChordSlot();
  return true;
}

TRepeatResult RunChordRepeatCommand(const std::string& text, int32_t cursorTime, int32_t& barsCopied) {
  barsCopied = 0;
  if (text.empty() || (text[0] != 'K' && text[0] != 'k')) return TRepeatResult::NotRepeat;
  const size_t comma = text.find(',');
  const std::string count = text.substr(1, comma == std::string::npos ? std::string::npos : comma - 1);
  int32_t n = 0;
  const auto r = std::from_chars(count.data(), count.data() + count.size(), n);
  // Unless the whole count reads as a number of at least 1, 8 is used; K4x and a count too large
  // for the integer end up there too.
  if (count.empty() || r.ec != std::errc() || r.ptr != count.data() + count.size() || n < 1) n = 8;
  n = std::min(n, 9998);
  const int32_t cursorBar = SheetBarOfTick(cursorTime);
  // Without a source the bars just before the cursor are copied: K4 at bar 9 takes bars 5 to 8.
  int32_t source = std::max(cursorBar - n, 1);
  if (comma != std::string::npos) {
    const std::string from = text.substr(comma + 1);
    int32_t s = 0;
    const auto rs = std::from_chars(from.data(), from.data() + from.size(), s);
    // A source that does not read as a whole number, or is 0, leaves the default. The upper limit
    // keeps source + n at 9999 or below.
    if (!from.empty() && rs.ec == std::errc() && rs.ptr == from.data() + from.size() && s != 0)
      source = std::min(std::max(s + LeadInBarCount(BarNumberOffset), 1), 9999 - n);
  }
  if (!OpenCopyChordsUndoLevel()) return TRepeatResult::Refused;
  {
    TEngineOffLists engineOff;
    // The clipboard sits between source and target, so the two ranges may overlap.
    CopyChordsToClipboard(SheetFirstTickOfBar(source), SheetFirstTickOfBar(source + n) - 1);
    PasteChordsFromClipboard(cursorTime, 1, 0);
    CopyPartMarkersToClipboard(SheetFirstTickOfBar(source), SheetFirstTickOfBar(source + n - 1));
    PastePartMarkersFromClipboard(cursorTime, 1);
  }
  UpdateLastChordSlot();
  UpdateLastPartMarkerBar(kPartMarkerCount - 1);
  barsCopied = n;
  return TRepeatResult::Ran;
}

namespace {

constexpr uint8_t kBoxedTextTag = 2;
constexpr int32_t kBoxedTextValue = -34;

// For these events Dur holds a text pool index instead of a length.
bool IsBoxedText(const EvRec* e, int32_t tick) {
  return e->EventType == 127 && e->TimeStamp == tick && IsTaggedText(e->Dur) && GetTextTagKind(e->Dur) == kBoxedTextTag;
}

}  // namespace

bool DeleteBoxedTextsAt(int track, int32_t tick) {
  if (track < 1 || track > kSongTrackCount) return false;
  bool deleted = false;
  TEngineOffLists engineOff;
  EvPntr e = Song.TrackEventHeads[track];
  while (e) {
    // Fetched first, because UnlinkEvent frees e; the walk ends at the track's tail, whatever the
    // tail's next holds.
    EvPntr next = e == Song.TrackEventTails[track] ? nullptr : e->next;
    if (IsBoxedText(e, tick)) {
      FreePoolText(e->Dur);
      UnlinkEvent(track, e);  // frees the node
      deleted = true;
    }
    e = next;
  }
  if (deleted) RecountAllTrackEvents();
  return deleted;
}

TBoxedTextResult WriteBoxedSectionText(const std::string& text, int32_t tick, int track) {
  const uint8_t type = GetTrackType(track);
  // A track number out of range gets the same answer as an audio track.
  if (track < 1 || track > kSongTrackCount || type == 2 || type == 3) return TBoxedTextResult::AudioTrack;
  if (text.empty()) return DeleteBoxedTextsAt(track, tick) ? TBoxedTextResult::Deleted : TBoxedTextResult::NothingToDelete;
  DeleteBoxedTextsAt(track, tick);
  const uint16_t index = AddTaggedPoolText(kBoxedTextTag, static_cast<uint8_t>(track), kBoxedTextValue, text);
  if (index == 0) return TBoxedTextResult::NothingToDelete;
  {
    TEngineOffLists engineOff;
    if (EvPntr e = InsertEvent(track, 127, 0, 0, tick, 0, false)) e->Dur = index;
    RecountAllTrackEvents();
    UpdateHighestMidiTrack();
    RecountMidiTracks();
  }
  return TBoxedTextResult::Inserted;
}

}  // namespace vx
