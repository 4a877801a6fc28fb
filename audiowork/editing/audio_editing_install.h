#pragma once
namespace vx {

// Erases the temporary region files ("#" + digits + ".WAV" or ".OVU") and the
// recovery song of the audio temp folder; nothing else there is touched.
void DeleteTempAudioFiles();

}  // namespace vx
