#pragma once
// Reading a native song file into the song, after the song's highest used
// track (append), or into the song clipboard.
//
// The file is read into a fresh image of everything it can change (event
// lists, tempo and meter maps, markers, texts, track table, mixer, chords,
// bar changes, settings) and that image replaces the song's data only when
// the reading ends without a fault that the reader cannot step over: a file
// that cannot be opened, a wrong header, or a scan for the next chunk that
// Escape stopped leaves the song exactly as it was. A damaged chunk is
// reported (naming the file) and stepped over (the scan for the next chunk
// tag); a file that ends early or cannot be read to its end, and a reading
// stopped because memory or track slots ran out, keep what was read, as the
// user is told.
#include <string>

#include "song/song.h"

namespace vx {

// FileName is emptied when nothing was loaded. True when the file's contents
// reached the song (or the clipboard).
bool LoadSEQFile(std::string& FileName, bool IntoScrap, bool AppendTracks, TSong& song = Song);
// True when the file opens and its header is one this reader takes;
// otherwise its message is shown and FileName emptied. Nothing else changes.
bool SEQFileReadable(std::string& FileName, TSong& song = Song);

}  // namespace vx
