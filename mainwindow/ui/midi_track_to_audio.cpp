/*
 * Renders one track's notes to a wave in the temporary folder, then imports that wave as type 3
 * audio. The refusals and the render come before the undo level, so a cancelled dialog or a failed
 * render adds none. The current track and tick in Song tell the import where to put the audio, so
 * they are set before it and put back once the Mixer and Tracks windows have been refreshed.
 */
#include "mainwindow/ui/midi_track_to_audio.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/error_box_hook.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui/vx_form.h"
#include "editing/channel_transforms.h"
#include "editing/import/audio_import.h"
#include "editing/refresh_after_edit.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/undo_history.h"
#include "mainwindow/main_window_state.h"
#include "platform/messages.h"
#include "plugins/plugin_host_install.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/shared_globals.h"
#include "transport/transport.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

namespace {

constexpr int32_t kDestinationHelp = 49369;
// Events a rendered track may hold: 1,000,000,000 / 12, rounded.
constexpr int32_t kMostEventsToRender = 83333333;

}  // namespace

// Once past the first check, each return leaves the current track at source, even when the audio
// went to another track.
bool AutoConvertMidiTrackToAudioTrack(int32_t source) {
  if (!Song.TrackVars || !Song.TimeVars || source < 1 || source > kSongTrackCount) return false;
  Song.TrackVars->CurrentTrack = source;
  if (Song.TrackVars->TrackType[source] != 1) {
    ShowErrorBox(PS(2732), "");
    return false;
  }
  if (Song.TrackVars->EventCount[source] <= 0) {
    ShowErrorBox(PS(2733), "");
    return false;
  }
  if (!AnySoftSynthLoaded()) {
    ShowErrorBox(PS(2734), "");
    return false;
  }
  // The destination: the next empty track after the generated ones, or the
  // source itself when it lies after them; the user confirms it.
  const int32_t lastAccomp = LastAccompTrack();
  // With lastAccomp 7, source 10 is offered itself, while source 3 gets what NextEmptyTrack(7)
  // finds.
  int dest = lastAccomp < source ? source : NextEmptyTrack(std::max<int32_t>(1, lastAccomp));
  uint8_t chosen = static_cast<uint8_t>(std::clamp(dest, 0, kSongTrackCount));
  if (!InputByteValue(chosen, lastAccomp + 1, kSongTrackCount, 2, kDestinationHelp, PS(341), MainFormWidget()) ||
      chosen == 0)
    return false;
  dest = chosen;
  // The user may have entered another track than the one proposed, so it is tested here; the
  // source is exempt because its events are what gets rendered.
  if (dest != source && Song.TrackVars->EventCount[dest] > 0) {
    ShowErrorBox(PS(5281), "");
    return false;
  }
  if (Song.TrackVars->EventCount[source] > kMostEventsToRender) {
    ShowErrorBox(PS(6), "");
    return false;
  }

  const std::string temp = TempFolder + "Temp123a.Wav";
  std::error_code ec;
  // A leftover file would pass the exists test below and be imported as this render.
  std::filesystem::remove(temp, ec);
  Song.TrackVars->PlayState[source] = 2;
  if (!RenderMidiTrackToWave(temp, false) || !std::filesystem::exists(temp, ec)) {
    std::filesystem::remove(temp, ec);
    Song.TrackVars->CurrentTrack = source;
    return false;
  }

  Song.TrackVars->CurrentTrack = dest;
  if (UndoVars.UndoHistory) UndoVars.UndoHistory->PossiblyClearMaxedOutUndo();
  UndoVars.GenericUndoText = PS(5282);
  AddUndoLevel(kUndoGeneric, true, 0);
  // The MIDI events may go only after AddUndoLevel, or undo would have nothing to bring back.
  if (dest == source) FreeTrackEvents(dest);
  const uint8_t oldType = Song.TrackVars->TrackType[dest];
  Song.TrackVars->TrackType[dest] = 3;
  if (oldType != 3) AdjustTrackForTypeChange(dest, oldType, 3);

  const int32_t keptTick = Song.TimeVars->CurrentTick;
  Song.TimeVars->CurrentTick = 0;
  TrackNames[dest] = TrackNames[source];
  // A counter rather than a flag, so a suppression already in force outlasts this import.
  ++SuppressImportFormatQuestion;
  ImportAudioFile(temp, false, true, 0, false);
  --SuppressImportFormatQuestion;
  Song.TrackVars->PlayState[dest] = 2;
  // Written again in case the import named the track itself.
  TrackNames[dest] = TrackNames[source];

  if (MixerHandle != NullWindow) SendMessage(MixerHandle, WM_USER + 1, 0, 0);
  if (MainWindowHandle != NullWindow) {
    PostMessage(MainWindowHandle, WM_USER + 101, 0, 0);
    PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  }
  if (TracksWindowHandle != NullWindow) SendMessage(TracksWindowHandle, WM_USER + 1, 0, 0);
  Song.TimeVars->CurrentTick = keptTick;
  std::filesystem::remove(temp, ec);
  Song.TrackVars->CurrentTrack = source;
  Song.SongModified = true;
  RefreshAfterEdit();
  return true;
}

}  // namespace vx
