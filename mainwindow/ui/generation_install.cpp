/*
 * Connects song and track generation to the main window, the options record and the pickers by
 * filling global hooks at start-up. Nothing is generated during installation: the hooks are mostly
 * lambdas that look up the song, the options and the windows when they are called, so they see the
 * state of that moment. One group supplies preferences and the foreground window, another the
 * choosers, another the favourites lists, and the last the Generate menu, whose track commands act
 * on whatever CurrentTrack returns then.
 */
#include "mainwindow/ui/generation_install.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <string>

#include "accompaniment/generate_menu_hooks.h"
#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_pickers.h"
#include "accompaniment/ui/song_settings_dialog.h"
#include "editing/drums/drum_runs.h"
#include "editing/generation/accomp_generation.h"
#include "editing/generation/track_generation.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_generation.h"
#include "mainwindow/ui/main_form_harmony.h"
#include "mainwindow/ui/motivset_commands.h"
#include "mainwindow/ui/preferences_install.h"
#include "mainwindow/ui/tool_bars.h"
#include "mixer/mixer_output.h"
#include "settings/generation_favourites.h"
#include "settings/main_options.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "songfiles/accomp_tables.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

// The window that had the foreground when the running generation began.
QPointer<QWidget> GenerationForeground;

// The generation commands' favourites lists are the ones the Generate menus
// show, kept in the options record.
TFavouriteList StoredList(TFavoriteList list) {
  // Translates between two enums that name the same lists differently, such as kFavSoloists and
  // MidiSoloists. A new list needs a case here, or it would share the Vivoparts list through the
  // return below.
  switch (list) {
    case kFavVivoparts: return TFavouriteList::Vivoparts;
    case kFavVivobeats: return TFavouriteList::Vivobeats;
    case kFavSelfparts: return TFavouriteList::Selfparts;
    case kFavLoops: return TFavouriteList::Loops;
    case kFavSoloists: return TFavouriteList::MidiSoloists;
    case kFavMegalanes: return TFavouriteList::Megalanes;
    case kFavHarmonies: return TFavouriteList::MidiHarmonies;
  }
  return TFavouriteList::Vivoparts;
}

// Storing a whole list: pushed from the last entry to the first, so that
// each ends in its place.
template <typename T, typename Push>
void StoreList(const std::vector<T>& entries, Push push) {
  // For the entries 5, 8, 2 the pushes are 2, 8, 5, and the 5 pushed last ends up first.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) push(*it);
}

// Evaluated when a command runs, so it follows the user's selection. Without track variables it
// falls back to 0.
int CurrentTrack() { return Song.TrackVars ? Song.TrackVars->CurrentTrack : 0; }

// After a song generation the song panel and the title show the new song,
// and the main window has the focus.
void RefreshMainWindow() {
  if (TMainForm* f = MainForm()) {
    if (f->ToolBars) f->ToolBars->ShowSongTitle();
    f->UpdateTitleAndPunchState();
    // The window is activated before the focus is set, because keyboard focus takes effect in the
    // active window.
    f->activateWindow();
    f->setFocus();
  }
}

}  // namespace

void InstallGeneration() {
  // The generation's preferences, read from the options record as each
  // generation starts. Styles changing patches keep their default (on).
  ReadGenerationPrefs = [] {
    // A new record for each call, so fields not assigned below keep the defaults of
    // TGenerationPrefs.
    TGenerationPrefs p;
    p.AllowVivoparts = MainOptions.GetBool(kAllowVivopartsOption);
    p.AllowTempoSubstitution = MainOptions.GetBool(MainOpt::AutoVivopartTempo);
    p.AlsoGenerateVivosheets = AlsoGenerateVivosheetChecked();
    p.StereoPanGeneratedTracks = MainOptions.GetBool(MainOpt::StereoPanGeneratedTracks);
    p.SimpleArrangementAllSongs = MainOptions.GetBool(MainOpt::SimpleArrangementAllSongs);
    p.SimpleDrumsAllSongs = MainOptions.GetBool(MainOpt::SimpleDrumsAllSongs);
    p.VivopartsFolder = MainOptions.GetShortString(MainOpt::VivopartsFolder, 255);
    p.DrumsFolder = MainOptions.GetShortString(MainOpt::DrumsFolder, 255);
    return p;
  };
  // Without a Tracks window the result is false and both outputs stay untouched. An empty or
  // reversed span, say 480 to 480, also gives false, but after the outputs were written, so they
  // count only when the result is true.
  TracksVisibleRange = [](int32_t& first, int32_t& last) {
    const TArrangerWindow* w = TArrangerWindow::Instance;
    if (!w) return false;
    first = w->ScreenFrom;
    last = w->ScreenThru;
    return last > first;
  };
  // The QPointer becomes null by itself if the window is destroyed while the generation runs, so
  // the restore below cannot meet a dangling pointer.
  RememberForegroundWindow = [] { GenerationForeground = QApplication::activeWindow(); };
  RestoreForegroundWindow = [] {
    QWidget* w = GenerationForeground;
    // Cleared before anything else, so one remembered window is restored once and a repeated call
    // does nothing. A window that was hidden in the meantime is not brought back.
    GenerationForeground = nullptr;
    if (!w || !w->isVisible()) return;
    w->raise();
    w->activateWindow();
    w->setFocus();
  };
  // Goes through the global hook at the time of the call instead of copying it, so a replacement
  // installed later is honoured and an emptied one is skipped.
  GeneratorBridgeHooks.RestoreForeground = [] {
    if (RestoreForegroundWindow) RestoreForegroundWindow();
  };
  ReapplyAudioFormat = &ApplyAudioFormatChange;
  // Needs Song.TrackVars to be set and the track to be a valid index for the port, channel and
  // volume tables.
  SendGeneratedTrackVolume = [](int track) {
    SendTrackVolumeCC(Song.TrackVars->Port[track], Song.TrackVars->Channel[track], Song.MixerTable.Volume[track]);
  };
  GenerationChoosers.SoloistName = [](int number) { return GetSoloistNameA(GeneratorFolderPath(), number, false); };
  GenerationChoosers.GetMidiSoloistNumber = [] { return static_cast<int>(GetMidiSoloistNumber()); };
  GenerationChoosers.GetMidiMegalanesNumber = [] { return static_cast<int>(GetMidiMegalanesNumber()); };
  GenerationChoosers.GetMidiHarmonyNumber = [] { return static_cast<int>(GetMidiHarmonyNumber()); };
  GenerationChoosers.GetSelfpartOrLoopName = [](bool selfpart) { return GetSelfpartOrLoopName(selfpart); };
  GenerationChoosers.ShowSongSettings = [] { RunSongSettingsDialog(); };
  // The hook passes the mode as an integer, but only zero or non-zero matters: 0 becomes false,
  // while 1 and 2 both become true.
  GenerationChoosers.RunAudioTrackPicker = [](int part, int track, int mode) {
    return static_cast<int>(RunAudioTrackPicker(part, track, mode != 0));
  };

  FavoriteStore.ReadNumbers = [](TFavoriteList list) {
    std::vector<int32_t> v;
    // Favourites are numbered from 1, so entry i lands at v[i - 1]. The result has
    // kFavouriteEntries items, whatever they hold.
    for (int i = 1; i <= kFavouriteEntries; ++i) v.push_back(FavouriteNumber(StoredList(list), i));
    return v;
  };
  // Written back through StoreList, so a list obtained from ReadNumbers keeps its order and is not
  // reversed by the pushes.
  FavoriteStore.WriteNumbers = [](TFavoriteList list, const std::vector<int32_t>& entries) {
    StoreList(entries, [list](int32_t n) { PushFavouriteNumber(StoredList(list), n); });
  };
  // The text counterpart of ReadNumbers. StoredList maps every list for both pairs of hooks, so
  // the caller has to choose the pair that suits the list.
  FavoriteStore.ReadNames = [](TFavoriteList list) {
    std::vector<std::string> v;
    for (int i = 1; i <= kFavouriteEntries; ++i) v.push_back(FavouriteText(StoredList(list), i));
    return v;
  };
  FavoriteStore.WriteNames = [](TFavoriteList list, const std::vector<std::string>& entries) {
    StoreList(entries, [list](const std::string& s) { PushFavouriteText(StoredList(list), s); });
  };

  // The Generate menu and the Generate button's drop-down work on the
  // current track, as the Tracks window's Generate submenu does on its own.
  TGenerateMenuHooks& h = GenerateMenuHooks;
  RefreshMainWindowAfterGeneration = &RefreshMainWindow;
  // One command serves both menu entries: true asks for the entire song, false for the region.
  h.GenerateEntireSong = [] { GenerateSongCommand(true); };
  h.GenerateRegion = [] { GenerateSongCommand(false); };
  h.RegenerateAll = [] { RegenerateAllTracks(); };
  h.RegenerateTrack = [] { RegenerateTrack(CurrentTrack()); };
  h.SelectAndGenerateVivopart = [] { SelectAndGenerateVivopart(CurrentTrack()); };
  // Vivobeats on the current track, as the Tracks window's Generate submenu
  // makes them: the style chooser, then the favourites.
  h.SelectAndGenerateVivobeats = [] { SelectAndGenerateVivobeats(CurrentTrack()); };
  h.VivobeatsFavourite = [](int tag) { GenerateFavouriteVivobeats(CurrentTrack(), tag); };
  // The enum's numeric value is handed on as the part number, so reordering TGenerateMidiPart
  // would change which part a menu entry generates.
  h.GenerateMidiTrack = [](TGenerateMidiPart part) {
    GenerateMidiTrackPart(CurrentTrack(), static_cast<int>(part), "", false);
  };
  h.GenerateMidiSolo = [] { GenerateMidiPartOnTrack(CurrentTrack(), 1, "", false, false); };
  h.GenerateMidiHarmony = [] { GenerateMidiHarmonyFromMenu(CurrentTrack()); };
  // The same call as the MIDI solo, also with part 1. Only the last flag tells a megalane from an
  // ordinary solo.
  h.GenerateMidiMegalane = [] { GenerateMidiPartOnTrack(CurrentTrack(), 1, "", false, true); };
  h.ChooseVivolead = [] { ChooseVivoleadForTrack(CurrentTrack()); };
  h.AlsoGenerateVivosheet = [] { ToggleAlsoGenerateVivosheet(); };
  h.FreezeTrack = [] { ToggleFreezeTrack(CurrentTrack()); };
  h.MidiSoloFavourite = [](int tag) { GenerateFavoriteSoloist(CurrentTrack(), tag); };
  h.MidiHarmonyFavourite = [](int tag) { GenerateFavoriteHarmony(CurrentTrack(), tag); };
  h.MegalaneFavourite = [](int tag) { GenerateFavoriteMegalane(CurrentTrack(), tag); };
  h.VivopartFavourite = [](int tag) { GenerateFavoriteVivopart(CurrentTrack(), tag); };
  // Selfparts and loops share their functions, here and for the favourites below: true selects
  // selfparts, false loops.
  h.SelectAndGenerateSelfpart = [] { SelectAndGenerateSelfpartOrLoop(CurrentTrack(), true); };
  h.SelectAndGenerateLoop = [] { SelectAndGenerateSelfpartOrLoop(CurrentTrack(), false); };
  h.SelfpartFavourite = [](int tag) { GenerateFavoriteSelfpartOrLoop(CurrentTrack(), true, tag); };
  h.LoopFavourite = [](int tag) { GenerateFavoriteSelfpartOrLoop(CurrentTrack(), false, tag); };
  h.ChooseMotivset = [] { ChooseMotivsetOnTrack(CurrentTrack()); };
  h.RecentSoloistMotivset = [] { RecentMotivsetOnTrack(CurrentTrack()); };
  h.GenerateAudioHarmony = [] {
    // The main form is looked up at each click, and without one the command does nothing.
    if (TMainForm* form = MainForm()) MenuGenerateAudioHarmoniesClick(form);
  };
  InstallMotivsetCommands();
}

}  // namespace vx
