#pragma once
// Installs the audio importer into the running program: the converter it
// runs in process, its dialogs and questions.
#include <cstdint>
#include <string>

namespace vx {

void InstallAudioImport();
// A batch conversion of song files is under way.
bool BatchConversionRunning();

// Whether an audio file can be read at all: a WAV whose header reads, or a
// media file with decodable audio; the reason is shown when not.
bool AudioFileReadable(const std::string& name);
// The audio of a video file written as a 16-bit WAV, block by block with
// the wait cursor and the windows kept live: 0 written, 1 no audio or a
// failure, 2 stopped by Escape. The WAV is removed unless written whole.
int32_t ExtractVideoAudio(const std::string& video, const std::string& wav);

// Set by a drop for the import it starts: Ctrl was held at the drop.
extern bool DropWithCtrl;

}  // namespace vx
