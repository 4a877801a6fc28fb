#pragma once
// Installs the audio editing services into the lower tables that reach them
// (the transport's take hooks, the song reader's realign). Run once by the
// program's start-up.
namespace vx {

void InstallAudioEditing();

// Erases the temporary region files ("#" + digits + ".WAV" or ".OVU") and the
// recovery song of the audio temp folder; nothing else there is touched.
void DeleteTempAudioFiles();

}  // namespace vx
