#pragma once
// Export of the current audio track's From..Thru range to a file: WAV, or
// through a WAV in the temporary folder to MP3, WMA, MP4 or M4A. A stereo
// track's two slots are rendered apart and joined into one interleaved WAV,
// or kept as "_L" and "_R" files. Each file is written under a temporary
// name and put in place whole.
#include <cstdint>
#include <string>

namespace vx {

// The extension the last export used (upper case, with its dot): the export
// dialog proposes it. It is kept in the options, so it outlasts the run;
// ".WAV" when none is kept.
std::string RememberedExportExtension();
void RememberExportExtension(const std::string& ext);
// The last file an export wrote.
extern std::string LastExportedAudioFile;

// Writes the current track's range as WAV; FileName "" asks. RenderFlag keeps
// the silence from From to the first region. True when written.
bool SaveAudioTrackAsWave(const std::string& FileName, bool RenderFlag, bool Interleave, bool MonoOnly);
// Writes it as WAV, MP3, WMA, MP4 or M4A by the name's extension; "*"
// proposes DefaultExportName in the dialog, "" asks. ForceAcidize opens the
// loop information dialog on the written WAV, and its save dialog offers WAV
// alone. PadEnd keeps the silence from the last region to Thru. True when
// the command ran.
bool ExportAudioTrack(const std::string& FileName, bool RenderFlag, bool Interleave, bool ForceAcidize,
                      bool PadEnd = false);

// An empty stereo WAV at the song's rate and width; false (with its message)
// when it cannot be written.
bool CreateEmptyWave(const std::string& FileName);
// Left and Right (mono WAVs) interleaved into the stereo Output, both inputs
// erased; an ended input gives silence. Nothing is written when both are empty.
bool JoinMonoWavesToStereo(const std::string& Left, const std::string& Right, const std::string& Output);

// Name without extension + "_" + i + extension for the first i = 0, 1, ...
// that does not exist.
std::string NumberedExportName(const std::string& Name);
// The export folder + the current track's name (":" made "_", then made safe
// as a file name, so it stays inside the folder) + RememberedExportExtension(), numbered.
std::string DefaultExportName();
// The folder exports start in (with a trailing '/'): the file dialogs'
// remembered save folder when they remember folders and one is stored, else
// the current folder.
std::string DefaultExportFolder();

}  // namespace vx
