#pragma once
// The Edit menu's song-wide range commands: Copy (with its dialog, or the
// quick copy without), Cut, Paste, 1-Track Paste and Slide. Each does nothing
// while the transport runs; Cut, Paste and Slide open one undo level.
namespace vx {

void CopySongRange(bool showDialog);
// The Cut dialog; OK cuts the range.
void RunCutCommand();
void PasteSongRange(bool oneTrack);
void SlideRange();

}  // namespace vx
