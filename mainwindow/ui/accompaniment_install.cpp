#include "mainwindow/ui/accompaniment_install.h"

#include <filesystem>
#include <string>

#include "accompaniment/drums/drum_style_record.h"
#include "accompaniment/generator_bridge.h"
#include "core/file_paths.h"
#include "core/flash_messages.h"
#include "editing/generation/accomp_generation.h"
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
// tracks are chosen first; then the accompaniment program writes the song
// file from a song-file generation request (one per section, the later ones
// named with their section number).
bool SaveOtherTypeWithAccompaniment(int type, const std::string& target) {
  if (type != kSaveTypeAccomp) return g_otherWriters ? g_otherWriters(type, target) : false;
  if (!RunMelodySoloistSetup()) return false;
  TGenerationOptions& o = GenerationOptions;
  const TGenerationOptions saved = o;
  const size_t dot = target.rfind('.');
  const size_t slash = target.find_last_of('/');
  o.DestinationSongFileBase = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? target.substr(0, dot) : target;
  o.KXMMelodyTrack = MelodyTrackChoice;
  o.KXMSoloistTrack = SoloistTrackChoice;
  o.PartialSongFile = false;
  RunAccompGeneration(-1, -1, 0, 5);
  const bool made = LastGenerationReport.Completed && !LastGenerationReport.FileSavedText.empty();
  o = saved;
  if (made && LastGenerationReport.FileSavedText != target) {
    // The accompaniment program writes the song beside the target it was
    // given: a file it names anywhere else is never moved.
    const std::string& reported = LastGenerationReport.FileSavedText;
    if (!PathIsInsideFolder(reported, FolderOfPath(target).empty() ? "./" : FolderOfPath(target)) ||
        FileNameOnly(reported).rfind(FileNameNoExt(target), 0) != 0) {
      ShowFlashMessage(7000, reported + ": not the song file asked for; " + target + " is not written");
      return false;
    }
    std::error_code ec;
    std::filesystem::rename(LastGenerationReport.FileSavedText, target, ec);
    if (ec) {
      ShowFlashMessage(7000, target + " could not be written: " + ec.message());
      return false;
    }
  }
  return made;
}

}  // namespace

void InstallAccompaniment() {
  LoadFileHooks.LoadAccompanimentSong = [](const std::string& name, void (*clearSong)()) {
    if (!LoadAccompanimentSong(name, true, 0, clearSong)) return false;
    // The audio drum style the song carries serves its drum runs.
    TakeCarriedDrumStyle(SongLoadBuffer ? SongLoadBuffer->DrumSettings : std::vector<uint8_t>(), name);
    return true;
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
