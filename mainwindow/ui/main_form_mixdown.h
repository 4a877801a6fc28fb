#pragma once
// The File menu's merge, export, Test Wave File and CD burner items.
#include <string>

namespace vx {

class TMainForm;
// Connects the items (adding the compressed and WMA merges after the stereo
// wave merge); called once while the main window builds its menus.
void BuildMixdownMenus(TMainForm* form);
// Encodes a WAV into the compressed file named (WMA, MP3, MP4 or M4A by its
// extension) as Save As does; the WAV is kept. True when the target was made.
bool EncodeWaveFile(const std::string& wave, const std::string& target);
// Save As in an audio type (WAV to M4A), the last of the other types' writers:
// any other type is refused with the save's message.
bool SaveOtherTypeAsAudio(int type, const std::string& target);

}  // namespace vx
