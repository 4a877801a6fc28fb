#pragma once
// The text pool: the texts of text and lyric events (kind 127), whose node
// keeps a 1-based pool index in its 16-bit Dur field. Each text owns a block
// of its own; every text event owns its entry (copies copy the text).
//
// Texts are UTF-8; lengths and the 128-character limit count characters.
// A tagged text begins with "[Text=" a "=" b "=" c "]" (the tag is matched
// without regard to case) and carries numbers for notation in front of an
// optional visible text. Main thread only.
#include <cstdint>
#include <string>

#include "core/shared_records.h"

namespace vx {

constexpr int32_t kTextPoolEntries = 100000;
// Indexes must fit into EvRec.Dur.
constexpr int32_t kMaxTextPoolIndex = 65535;
constexpr int32_t kMaxPoolTextLength = 128;
// What an event without a stored text reads.
constexpr const char* kNoPoolText = "MaxLyricsExceeded";
// Shown once when every index is taken by a live text (until one is freed).
constexpr const char* kTextPoolFullText =
    "The song already holds 65,535 texts and lyrics, the most it can keep. The new text was not added.";

struct TTextPoolEntry {
  int16_t Length;  // characters; -1 freed, 0 never used
  char* Text;      // Length + 1 characters' worth of bytes and a terminating zero; nil when none
};

// The pool's block (allocated by InitTextPool, never freed) and its counters.
extern TTextPoolEntry* TextPool;
extern uint16_t TextPoolCount;      // highest index handed out
extern uint16_t TextPoolLiveCount;  // entries holding a text

// Start-up: allocates the zero-filled block once; false when memory is exhausted.
bool InitTextPool();
// Frees every text and sets both counters to 0.
void ClearTextPool();

// Cuts the caller's text to 128 characters, adds it; the new index, or 0 when
// no memory was left or every index is taken by a live text.
uint16_t AddPoolText(std::string& text);
uint16_t AddTaggedPoolText(uint8_t a, uint8_t b, int32_t c, const std::string& text);
// The entry's text (not a copy); kNoPoolText for index 0; nil for a freed or
// unknown entry.
const char* GetPoolText(int32_t index);
// As GetPoolText, but "" for a tagged text.
const char* GetLyricPoolText(int32_t index);
// The visible part of a tagged text (pointing into the entry), else the text.
const char* GetDisplayPoolText(int32_t index);
void GetTextTag(int32_t index, std::string& out);
int32_t GetTextTagKind(int32_t index);
bool IsTaggedText(int32_t index);
int32_t GetTextTagValue(int32_t index);
void FreePoolText(int32_t index);
void FreeEventPoolText(const EvRec* e);
void CopyPoolText(const EvRec* source, EvPntr dest);
// A copy of e, unlinked, with a text entry of its own; nil when memory ran out.
EvPntr CopyEvent(const EvRec* e);
void ReplacePoolText(int32_t index, const std::string& text);

// Searches of a track's events around the current position (window in
// 120ths of a beat, 0 = 15): the untagged text nearest to it, or the first
// note-on within the window; nil when none lies within it.
EvPntr FindNearestLyricEvent(int track, int32_t window);
EvPntr FindNearestNoteEvent(int track, int32_t window);
// The same around tick, leaving the other tracks' cursors and the maps alone.
EvPntr FindNearestNoteEvent(int track, int32_t window, int32_t tick);
void ConvertLyricEndings(int track);

}  // namespace vx
