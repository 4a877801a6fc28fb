#include "mainwindow/ui/accompaniment_install.h"

#include <string>

#include "accompaniment/generator_bridge.h"
#include "core/flash_messages.h"
#include "mainwindow/close_steps.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form.h"
#include "songfiles/accomp_song.h"
#include "songfiles/save_song.h"
#include "songfiles/ui/melody_soloist_dialog.h"

namespace vx {

namespace {

bool (*g_otherWriters)(int, const std::string&) = nullptr;

// Save As in the accompaniment program's song format: the melody and soloist
// tracks are chosen first; the song file itself is made by the accompaniment
// program through the generation request, which is not wired yet.
bool SaveOtherTypeWithAccompaniment(int type, const std::string& target) {
  if (type != kSaveTypeAccomp) return g_otherWriters ? g_otherWriters(type, target) : false;
  if (!RunMelodySoloistSetup()) return false;
  ShowFlashMessage(7000, "Saving accompaniment song files arrives in a later version: " + target + " was not made.");
  return false;
}

}  // namespace

void InstallAccompaniment() {
  LoadFileHooks.LoadAccompanimentSong = [](const std::string& name, void (*clearSong)()) {
    return LoadAccompanimentSong(name, true, 0, clearSong);
  };
  CloseSteps.GenerationPending = &GenerationPending;
  CloseSteps.CloseGeneratorWindow = &CloseGeneratorWindow;
  GeneratorBridgeHooks.EnableMainWindow = [](bool enable) {
    TMainForm* f = MainForm();
    if (!f) return;
    f->setEnabled(enable);
    if (enable) f->activateWindow();
  };
  GeneratorBridgeHooks.MainWindowClosing = [] { return ClosingDown; };
  if (SaveSongHooks.SaveOtherType != &SaveOtherTypeWithAccompaniment) {
    g_otherWriters = SaveSongHooks.SaveOtherType;
    SaveSongHooks.SaveOtherType = &SaveOtherTypeWithAccompaniment;
  }
}

}  // namespace vx
