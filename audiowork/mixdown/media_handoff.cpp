/*
 * Passes song audio on to programs outside this one. The burner command and the burner launch
 * share no variables: the mixdown writes the WAV's name to a text file in the program folder, and
 * the launch reads it back from there. So the command first deletes that file, then merges if the
 * user agrees, then launches. Playback is stopped before a file is opened or a merge begins.
 */
#include "audiowork/mixdown/media_handoff.h"

#include <cstdio>
#include <fstream>

#include "audiowork/editing/audio_undo.h"
#include "audiowork/mixdown/mixdown.h"
#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "song/shared_globals.h"
#include "core/ui_services.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "settings/master_tuning.h"
#include "transport/transport.h"
#include "song/song_audio_format.h"

namespace vx {

namespace {

constexpr const char* kBurnFileName = "BURN.TXT";

bool AnyMidiTrackHasData() {
  if (!Song.TrackVars) return false;
  for (int t = 1; t <= 48; ++t)
    if (Song.TrackVars->TrackType[t] == 1 && Song.TrackVars->EventCount[t] > 0) return true;
  return false;
}

}  // namespace

bool PlayInMediaPlayer(const std::string& FileName) {
  if (IsPlaying()) StopPlayback(false);
  std::string name = FileName;
  // Without an installed dialog hook the name stays empty and nothing is opened.
  if (name.empty() && MixdownHooks.AskOpenFileName)
    name = MixdownHooks.AskOpenFileName("", "*.WAV;*.MP3;*.WMA|*.WAV;*.MP3;*.WMA|");
  if (name.empty()) return false;
  if (!OpenDocument(name)) {
    ShowErrorBox(PS(1) + ": xdg-open " + name, "");
    return false;
  }
  return true;
}

void LaunchCDBurner() {
  std::string wav;
  std::ifstream f(ProgramFolderPath() + kBurnFileName, std::ios::binary);
  // A missing file leaves the name empty, and the message then names no WAV. The line ends in CR
  // LF; getline takes the LF and the loop below the CR.
  std::getline(f, wav);
  while (!wav.empty() && (wav.back() == '\r' || wav.back() == '\n')) wav.pop_back();
  std::string text = PS(1852) + "\nNo CD burning program is available on this system.";
  if (!wav.empty()) text += "\nThe song's audio for the CD is " + wav;
  ShowErrorBox(text, "");
}

void LaunchCDBurnerCommand() {
  if (IsPlaying()) StopPlayback(false);
  // A name left by an earlier merge would otherwise be reported when this merge is declined or
  // cancelled.
  std::remove((ProgramFolderPath() + kBurnFileName).c_str());
  // Nothing to merge: the burner starts at once.
  if (!AnyAudioTrackHasData() && !AnyMidiTrackHasData()) {
    LaunchCDBurner();
    return;
  }
  // At another sample rate no merge is offered; Yes goes straight to the launch.
  if (SongSampleRate != 44100) {
    if (AskYesNoQuestion(PS(3368) + " " + PS(3369))) LaunchCDBurner();
    return;
  }
  if (AskYesNoQuestion(PS(1854))) {
    if (AnyMidiTrackHasData() &&
        !AskYesNoQuestion(PS(1845) + "\n\n" + PS(1846) + "\n\n" + PS(1847))) {
      ShowFlashMessage(7000, "No help file is installed with this program.");
      return;
    }
    std::string out;
    // The empty file name makes the mixdown ask for one; the second argument makes it write the
    // text file.
    MixdownSongToAudioFile(false, true, false, out, false, "", "");
  }
  LaunchCDBurner();
}

bool PortIsSoftSynth(uint8_t Port) { return Port > 16 && IsSoftSynthPortLoaded && IsSoftSynthPortLoaded(Port); }

}  // namespace vx
