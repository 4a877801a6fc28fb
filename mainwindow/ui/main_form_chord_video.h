#pragma once
// The chord sheet as a video, from the main window: the render's state (held
// by the program, so the dialog may close while `vidmo` works), the receiver
// window `vidmo` reports to, and the File menu item.
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

#include "chords/vidmo/vidmo_exchange.h"
#include "platform/messages.h"

namespace vx {

class TMainForm;

struct TChordVideoRender {
  int32_t State = -1;          // -1 idle, 0..100 rendering
  std::string OutputName;      // the file the user chose
  std::string ReportedName;    // the file `vidmo` wrote
  std::string LastError;       // the last failure's text
  int32_t Finished = 0;        // renders ended (success or failure)
  bool HaveCodecs = false;
  std::vector<vidmo::TVidmoCodec> Codecs;
  HWND Receiver = NullWindow;
};
extern TChordVideoRender ChordVideo;

std::string ChordVideoExchangeFolder();  // <program folder>/Data/Vidmo/
std::string ChordVideoImagesFolder();    // its VIDMOImages/
std::string ChordVideoProgram();         // vidmo beside vxw

// The sheet's picture at a bar's start, w x h, with the title band when a
// title is given (the song position moves to the bar).
QImage ChordSheetVideoPicture(int32_t bar, int32_t w, int32_t h, const std::string& title);

void InstallChordVideo();
void BuildChordVideoMenu(TMainForm& form);

}  // namespace vx
