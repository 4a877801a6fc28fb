#pragma once
// Chords detected from audio: File > Audio Files > "Chordscope - Open Audio
// file" and "Chordscope - Use Existing Song", File > Open Special > "Open
// Audio w/Chords", the tool button, and the chord sheet's button. The song's
// audio is rendered, the detection program (chordscope_vx beside the program)
// runs on it through the exchange folder, and its bars, tempos, chords and
// key come back into the song.
#include <cstdint>
#include <string>

namespace vx {

class TMainForm;

// MainOptions: the folder of the last audio file opened for chord detection
// (string[255]), in an otherwise unused stretch of the record.
constexpr uint32_t kOptLastChordscopeFolder = 17566;

// The menu items and the tool button's command (BuildMenus).
void BuildChordscopeMenus(TMainForm* form);
// Fills the launcher's start, the chord sheet's button and the first-bar dialog.
void InstallChordscope();
// openFile: a new song from an audio file the user picks; else the song.
void RunChordscope(bool openFile);
// File > Open Special > Open Audio w/Chords: RunChordscope on a new audio file.
void MenuOpenAudioWithChordsClick();
// The detection program: the program folder + "chordscope_vx".
std::string ChordscopeProgram();

struct TMainFormChordscopeVars {
  // Session state of the command.
  bool ChordscopeResultsPresent = false;
  bool ChordscopeKeepBars = false;
  bool ChordscopeRunning = false;
};
extern TMainFormChordscopeVars MainFormChordscopeVars;

}  // namespace vx
