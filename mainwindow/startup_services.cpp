#include "mainwindow/startup_services.h"

#include <cstdlib>
#include <filesystem>

#include "engine/vxseq32.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/main_window_state.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "settings/config_file.h"
#include "settings/crash_marker.h"
#include "settings/dump_requests.h"
#include "settings/patch_names.h"
#include "settings/port_setup.h"
#include "settings/program_start.h"
#include "song/shared_globals.h"
#include "songfiles/seq_reader.h"
#include "transport/transport.h"

namespace vx {

void LoadStartupPatchNames() {
  CompileInstrumentList();
  LoadPatchNameFile();
  LoadPatchNameCache();
  ChooseStartupPatchList();
}

bool ReadIniSettingsAndOpenPorts() {
  const bool read = OpenStartupMidiPorts();
  // A first start (or a settings file without recent patches): list 1's
  // first entry is the one recent patch, so the recent list is never empty.
  SeedRecentPatches();
  // Every open MIDI input gets its sysex input buffers from the librarian.
  if (PortVars && MainWin.SysexWindowHandle != NullWindow)
    for (int p = 1; p <= PortVars->InPortCount; ++p) SendMessage(MainWin.SysexWindowHandle, WM_USER + 5, static_cast<WPARAM>(p), 0);
  return read;
}

bool LoadFileForStart(std::string& fileName) {
  LoadAFile(fileName, false, false, false);
  fileName = CurrentSongFile;
  return LastLoadSucceeded;
}

bool LoadSongFileFresh(std::string& fileName) {
  ClearSongForLoad();
  return LoadSEQFile(fileName, false, false);
}

// The default template the user saved (settings folder) comes before the
// one in the program folder.
std::string DefaultSongPath() {
  const std::string saved = SettingsFolderPath() + "$OPTIONS.SEQ";
  if (std::error_code ec; std::filesystem::is_regular_file(saved, ec)) return saved;
  return ProgramFolderPath() + "$OPTIONS.SEQ";
}

TMainFormServices MainFormServices;

}  // namespace vx
