/*
 * Gives each text its own memory block and a 1-based index, which text events keep in Dur, and
 * reads, replaces and frees texts by that index. Indexes are handed out in rising order; a freed
 * entry, marked by Length -1, is taken again once the numbers run out, and numbering starts anew
 * when no text is live. Tags are parsed from the stored text at each query. The track searches at
 * the end use these queries to tell lyrics from tagged texts, and the conversion of lyric endings
 * rewrites entries in place, so events keep their indexes.
 */
#include "song/text_pool.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/error_box_hook.h"
#include "song/event_list.h"
#include "core/message_catalogue.h"
#include "core/memory.h"
#include "song/shared_globals.h"
#include "core/text_helpers.h"

namespace vx {

TTextPoolEntry* TextPool = nullptr;
uint16_t TextPoolCount = 0;
uint16_t TextPoolLiveCount = 0;

namespace {

bool FullReported = false;
// One past the highest entry written since the last clear: clearing stops
// there instead of walking all the entries.
int32_t UsedEntries = 0;

// Byte length of the first `chars` characters of a UTF-8 text.
size_t BytesOfChars(const std::string& s, int32_t chars) {
  size_t i = 0;
  int32_t n = 0;
  while (i < s.size() && n < chars) {
    // Steps over a lead byte, then over its continuation bytes (10xxxxxx), so a cut never splits a
    // character: in "aéb" two characters take 3 bytes.
    ++i;
    while (i < s.size() && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80) ++i;
    ++n;
  }
  return i;
}

int32_t CharCount(const std::string& s) {
  int32_t n = 0;
  for (unsigned char ch : s)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}

TTextPoolEntry* Entry(int32_t index) {
  if (!TextPool || index < 1 || index > TextPoolCount) return nullptr;
  return &TextPool[index - 1];
}

bool StoreText(TTextPoolEntry& e, const std::string& text) {
  // The extra byte is the terminating zero. The copy below does not write it, so the block has to
  // arrive zero-filled.
  char* block = static_cast<char*>(MemAlloc(text.size() + 1));
  if (!block) return false;
  std::memcpy(block, text.data(), text.size());
  e.Text = block;
  const int32_t n = CharCount(text);
  // Length is a signed 16-bit field in which -1 means freed; the cap keeps a very long replacement
  // text from turning negative.
  e.Length = static_cast<int16_t>(n > 32767 ? 32767 : n);
  return true;
}

bool HasTagPrefix(const char* t) {
  static const char kTag[] = "[TEXT=";
  for (int i = 0; i < 6; ++i) {
    if (!t[i]) return false;
    char c = t[i];
    // Folds ASCII letters to capitals, so the "[Text=" that AddTaggedPoolText writes matches kTag.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != kTag[i]) return false;
  }
  return true;
}

// Takes one field (up to the next "=" or "]") off the front of rest; its
// decimal value, 0 when empty or not a number. False when no delimiter is left.
bool TakeField(const char*& rest, int32_t& value) {
  const char* d = rest;
  while (*d && *d != '=' && *d != ']') ++d;
  std::string field(rest, d);
  char* end = nullptr;
  const long v = field.empty() ? 0 : std::strtol(field.c_str(), &end, 10);
  // The number must fill the whole field: "12" gives 12, "12x" gives 0.
  value = (field.empty() || !end || *end) ? 0 : static_cast<int32_t>(v);
  if (!*d) {
    rest = d;
    return false;
  }
  rest = d + 1;
  return true;
}

struct TTag {
  int32_t a = 0, b = 0, c = 0;
  const char* rest = nullptr;  // after the fields taken
};

// Call only after HasTagPrefix, because the first six characters are skipped unread.
// "[Text=1=2=30]la" gives a = 1, b = 2, c = 30 and leaves rest at "la".
TTag ReadTag(const char* text) {
  TTag t;
  t.rest = text + 6;
  TakeField(t.rest, t.a);
  TakeField(t.rest, t.b);
  TakeField(t.rest, t.c);
  return t;
}

}  // namespace

bool InitTextPool() {
  if (!TextPool) {
    TextPool = static_cast<TTextPoolEntry*>(MemAlloc(sizeof(TTextPoolEntry) * kTextPoolEntries));
    if (!TextPool) return false;
  }
  return true;
}

void ClearTextPool() {
  // Goes by UsedEntries, since TextPoolCount falls back to 0 when the last live text is freed
  // while older entries still carry their freed mark.
  if (TextPool)
    for (int32_t i = 0; i < UsedEntries; ++i) {
      if (TextPool[i].Text) MemFree(TextPool[i].Text);
      TextPool[i] = TTextPoolEntry{0, nullptr};
    }
  UsedEntries = 0;
  TextPoolCount = 0;
  TextPoolLiveCount = 0;
  FullReported = false;
}

uint16_t AddPoolText(std::string& text) {
  if (!InitTextPool()) return 0;
  text.resize(BytesOfChars(text, kMaxPoolTextLength));
  int32_t index;
  // Freed entries are not reused while fresh indexes remain: with a count of 5 and entry 3 freed,
  // the next text gets 6.
  if (TextPoolCount < kMaxTextPoolIndex) {
    index = TextPoolCount + 1;
    TextPoolCount = static_cast<uint16_t>(index);
  } else {
    // Every index has been handed out: take a freed entry again. With none,
    // the new text is refused rather than written over a live one.
    index = 0;
    for (int32_t i = 1; i <= kMaxTextPoolIndex; ++i)
      if (TextPool[i - 1].Length == -1) {
        index = i;
        break;
      }
    if (index == 0) {
      if (!FullReported) {
        FullReported = true;
        ShowErrorBox(kTextPoolFullText, PS(28));
      }
      return 0;
    }
  }
  ++TextPoolLiveCount;
  if (index > UsedEntries) UsedEntries = index;
  TTextPoolEntry& e = TextPool[index - 1];
  e.Length = 0;
  e.Text = nullptr;
  if (!StoreText(e, text)) return 0;
  return static_cast<uint16_t>(index);
}

uint16_t AddTaggedPoolText(uint8_t a, uint8_t b, int32_t c, const std::string& text) {
  // The tag counts towards the 128 characters: "[Text=1=2=30]" uses 13 and leaves 115 for the
  // visible text.
  std::string s = "[Text=" + std::to_string(a) + "=" + std::to_string(b) + "=" + std::to_string(c) + "]" + text;
  return AddPoolText(s);
}

const char* GetPoolText(int32_t index) {
  // AddPoolText returns 0 for a refused text, so an event that got no entry reads as this
  // placeholder.
  if (index == 0) return kNoPoolText;
  TTextPoolEntry* e = Entry(index);
  return e ? e->Text : nullptr;
}

const char* GetLyricPoolText(int32_t index) {
  const char* t = GetPoolText(index);
  if (!t) return nullptr;
  if (std::strlen(t) > 6 && HasTagPrefix(t)) return "";
  return t;
}

int32_t GetTextTagKind(int32_t index) {
  const char* t = GetPoolText(index);
  if (!t) return 0;
  if (!HasTagPrefix(t)) return -1;
  return ReadTag(t).a;
}

// An index without a text has kind 0 and so counts as tagged, which keeps the lyric search from
// choosing it.
bool IsTaggedText(int32_t index) { return GetTextTagKind(index) != -1; }

int32_t GetTextTagValue(int32_t index) {
  const char* t = GetPoolText(index);
  if (!t) return 0;
  if (!HasTagPrefix(t)) return -32000;
  const TTag tag = ReadTag(t);
  // -32000 means no value: the text is untagged or its kind is 3 or higher.
  return tag.a < 3 ? tag.c : -32000;
}

void GetTextTag(int32_t index, std::string& out) {
  out.clear();
  const char* t = GetPoolText(index);
  if (!t || !HasTagPrefix(t)) return;
  const char* close = std::strchr(t, ']');
  out.assign(t, close ? close + 1 : t + std::strlen(t));
}

const char* GetDisplayPoolText(int32_t index) {
  const char* t = GetPoolText(index);
  if (!t) return "";
  if (!HasTagPrefix(t)) return t;
  TTag tag = ReadTag(t);
  if (tag.a >= 3) return "";
  // A tag with extra fields: drop fields up to the tag's closing bracket.
  const char* close = std::strchr(t, ']');
  int32_t ignored;
  // For "[Text=1=2=30=4]la" rest stands at "4]la" after ReadTag; one more field moves it past the
  // bracket to "la". With three fields it is already past the bracket and the loop does nothing.
  while (close && tag.rest <= close && TakeField(tag.rest, ignored)) {
  }
  for (const char* p = tag.rest; *p; ++p)
    if (static_cast<unsigned char>(*p) > 32) return tag.rest;
  return "";
}

void FreePoolText(int32_t index) {
  TTextPoolEntry* e = Entry(index);
  // A second release of the same index ends here, so the live count drops once per text.
  if (!e || e->Length == -1) return;
  MemFree(e->Text);
  e->Text = nullptr;
  e->Length = -1;
  if (TextPoolLiveCount > 0) --TextPoolLiveCount;
  // With no live text left, numbering restarts at 1 and later additions overwrite the freed
  // entries.
  if (TextPoolLiveCount == 0) TextPoolCount = 0;
  FullReported = false;
}

// Only for text events: in other events Dur is a duration, not a pool index.
void FreeEventPoolText(const EvRec* e) {
  if (e) FreePoolText(e->Dur);
}

void CopyPoolText(const EvRec* source, EvPntr dest) {
  if (source->Dur == 0) {
    dest->Dur = 0;
    return;
  }
  const char* t = GetPoolText(source->Dur);
  std::string s = t ? t : "";
  dest->Dur = AddPoolText(s);
}

EvPntr CopyEvent(const EvRec* e) {
  EvPntr c = nullptr;
  AllocEvRec(c, kEvRecSize);
  if (!c) return nullptr;
  std::memcpy(static_cast<void*>(c), e, sizeof(EvRec));
  c->next = nullptr;
  // The memcpy also copied the pool index. Without an entry of its own, the copy would lose its
  // text as soon as the original was freed.
  if (e->EventType == kTextEventType) CopyPoolText(e, c);
  return c;
}

void ReplacePoolText(int32_t index, const std::string& text) {
  TTextPoolEntry* e = Entry(index);
  if (!e) return;
  if (e->Length == -1) return;
  // Pointers that GetPoolText returned for this index end here. Unlike AddPoolText, the new text
  // is not cut to 128 characters.
  MemFree(e->Text);
  e->Text = nullptr;
  e->Length = 0;
  StoreText(*e, text);
}

namespace {

// Walks the track from its cursor's event while the ticks stay within the
// window around at; an event outside the window is never the answer.
EvPntr SearchNear(int track, EvPntr e, int32_t at, int32_t span, bool lyric) {
  const EvPntr last = Song.TrackEventTails[track];
  EvPntr kept = nullptr;
  int64_t best = 0;
  for (bool first = true; e; first = false) {
    if (!first && e->TimeStamp > static_cast<int64_t>(at) + span) break;
    const int64_t d = std::llabs(static_cast<int64_t>(e->TimeStamp) - at);
    if (d <= span) {
      if (lyric) {
        // The strict comparison keeps the earlier of two equally near lyrics: around tick 480,
        // those at 450 and 510 are both 30 away and 450 stays.
        if (e->EventType == kTextEventType && !IsTaggedText(e->Dur) && (!kept || d < best)) {
          kept = e;
          best = d;
          if (d == 0) break;
        }
      } else if ((e->EventType & 0xF0) == 0x90) {
        kept = e;
        break;
      }
    }
    if (e == last) break;
    e = e->next;
  }
  return kept;
}

bool HasEvents(int track) {
  return track >= 1 && track <= kTrackSlotCount && Song.TrackVars->EventCount[track] != 0 && Song.TrackEventHeads[track];
}

int32_t WindowTicks(int32_t window) {
  // At 480 ticks per beat the default window of 15 is 480 / 120 * 15 = 60 ticks on either side.
  return static_cast<int32_t>(RoundHalfEven(Song.TempoVars->PPQ / 120.0 * (window == 0 ? 15 : window)));
}

EvPntr FindNearest(int track, int32_t window, bool lyric) {
  if (!HasEvents(track)) return nullptr;
  const int32_t span = WindowTicks(window);
  const int32_t current = Song.TimeVars->CurrentTick.load();
  // ChaseAllTracks moves the track cursors; this track's own is put back after the search.
  const EvPntr saved = Song.TrackEventCursors[track];
  ChaseAllTracks(current - span > 0 ? current - span : 0);
  const EvPntr kept = SearchNear(track, Song.TrackEventCursors[track], current, span, lyric);
  Song.TrackEventCursors[track] = saved;
  return kept;
}

bool EndsWithAny(const char* t, const char* set) {
  const size_t n = std::strlen(t);
  return n > 0 && std::strchr(set, t[n - 1]) != nullptr;
}

}  // namespace

EvPntr FindNearestLyricEvent(int track, int32_t window) { return FindNearest(track, window, true); }

EvPntr FindNearestNoteEvent(int track, int32_t window) { return FindNearest(track, window, false); }

EvPntr FindNearestNoteEvent(int track, int32_t window, int32_t tick) {
  if (!HasEvents(track)) return nullptr;
  const int32_t span = WindowTicks(window);
  const int64_t from = std::max<int64_t>(static_cast<int64_t>(tick) - span, 0);
  EvPntr e = Song.TrackEventHeads[track];
  while (e != Song.TrackEventTails[track] && e->TimeStamp < from) e = e->next;
  return SearchNear(track, e, tick, span, false);
}

void ConvertLyricEndings(int track) {
  if (track < 1 || track > kTrackSlotCount || Song.TrackVars->EventCount[track] == 0 || !Song.TrackEventHeads[track]) return;
  int32_t h = 0, s = 0;
  const EvPntr last = Song.TrackEventTails[track];
  for (EvPntr e = Song.TrackEventHeads[track];; e = e->next) {
    if (e->EventType == kTextEventType && e->Dur != 0) {
      const char* t = GetPoolText(e->Dur);
      if (t) {
        if (EndsWithAny(t, "-/\\")) ++h;
        if (EndsWithAny(t, "\n\r ")) ++s;
      }
    }
    if (e == last) break;
  }
  // Converts only when blank or line-end endings lead the hyphen and slash endings by two or more:
  // 3 against 4 leaves the track alone, 3 against 5 converts it.
  if (s < h + 2) return;
  for (EvPntr e = Song.TrackEventHeads[track];; e = e->next) {
    if (e->EventType == kTextEventType && e->Dur != 0) {
      const char* t = GetPoolText(e->Dur);
      if (t && *t) {
        std::string text = t;
        const char final = text.back();
        // Moves the mark from the word's end to the syllable that continues: "hel", "lo ",
        // "world\r" become "hel-", "lo", "world/".
        if (final == '\r')
          text.back() = '/';
        else if (final == '\n')
          text.back() = '\\';
        else if (final == ' ')
          text.pop_back();
        else if (final != '-' && final != '/' && final != '\\')
          text += '-';
        if (text != t) ReplacePoolText(e->Dur, text);
      }
    }
    if (e == last) break;
  }
}

}  // namespace vx
