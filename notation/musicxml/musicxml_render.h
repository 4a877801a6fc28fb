#pragma once
// The plain drawing of a track for the MusicXML capture: the track's notes
// on a grid of thirty-second notes, cut at bar lines into tied note values,
// the gaps filled with rests, one voice per staff (two staves split at
// middle C when both clefs are included), and its slurs, wedges, texts and
// rehearsal letters as marks. A drawing without a window (the program
// itself installs the lead sheet's drawing).
namespace vx {

void RenderTrackForMusicXmlPlain(int Track, bool& ShowsTabClef);
// The marks of a track's slurs, wedges, texts, lyrics kept as text and
// rehearsal letters (every drawing of the capture adds them this way).
void CaptureXmlMarksOfTrack(int Track);

}  // namespace vx
