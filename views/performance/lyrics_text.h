#pragma once
// The lyrics of a track as plain text for the clipboard: the title line, an
// empty line, then the words with their line and paragraph breaks and, when
// chord symbols are shown, each chord in brackets before the word it precedes.
// Lines end in CR LF.
#include <string>

namespace vx {

// Appends the text to out. title is written as given (the caller upper-cases
// it). False, with nothing appended, when the track has no events or no lyric.
bool BuildLyricsText(int slot, const std::string& title, bool withChords, std::string& out);

}  // namespace vx
