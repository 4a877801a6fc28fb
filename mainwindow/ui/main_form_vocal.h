#pragma once
// The end of a vocal-synthesis request (WM_USER+263): the waiting window
// closed, the reply read, the sung WAV placed on the track the user chooses.
namespace vx {

void FinishVocalSynth();

}  // namespace vx
