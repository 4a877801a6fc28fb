#pragma once
// Mixdown of the song to one wave file: the block mix of song playback run
// off-line as fast as it goes, port 1's output written to a stereo (or mono)
// WAV, optionally handed to the converter for MP3 or WMA, named for the CD
// burner or offered to the media player afterwards.
//
// Runs on the main thread; the wave devices are not used. The output is
// written under a temporary name beside the target and put in place when the
// render ends, so a failed write keeps any earlier file of that name.
#include <cstdint>
#include <string>

namespace vx {

struct TMixdownState {
  uint8_t MixdownInProgress = 0;
  int32_t MixdownProgressPercent = 0;
  // Set by ConvertMixdownFile when the converter reported the MP3 codec and the
  // MP3 file exists.
  uint8_t ConversionMadeMP3 = 0;
};
extern TMixdownState MixdownVars;

// The window side of the mixdown, installed by the program's start-up.
struct TMixdownHooks {
  // The save dialog proposing a name ("" for none); "" when none was chosen.
  std::string (*AskSaveFileName)(const std::string& proposed, const std::string& title, const std::string& filter,
                                 const std::string& defExt) = nullptr;
  // The open dialog; "" when none was chosen.
  std::string (*AskOpenFileName)(const std::string& title, const std::string& filter) = nullptr;
  // The progress window with its abort button; Update lets window messages
  // run and answers true when the user asked to abort.
  void (*OpenProgress)(const std::string& caption) = nullptr;
  bool (*UpdateProgress)(int32_t percent) = nullptr;
  void (*CloseProgress)() = nullptr;
  void (*EnableMainWindow)(bool enable) = nullptr;
  // The MIDI devices dialog (assigning MIDI tracks to a soft synth).
  void (*OpenMidiDevicesDialog)() = nullptr;
  // The encoders of the track export: a WAV to WMA, and to MP4 or M4A
  // (the source is kept); true when the target was made.
  bool (*EncodeWaveToWMA)(const std::string& source, const std::string& dest) = nullptr;
  bool (*ConvertWaveToMP4)(const std::string& source, const std::string& dest) = nullptr;
  // Soft synths: whether events are still pending in a synth after the
  // block mix (the synths' own output joins in the block mix). Filled by the
  // plug-in host.
  bool (*SoftSynthEventsPending)() = nullptr;
  // After a WAV file is written: the loop-information (acidize) dialog opens on
  // it when forced or when the user's pop-up option is on.
  void (*OpenAcidizeDialog)(const std::string& file, bool forced) = nullptr;
};
extern TMixdownHooks MixdownHooks;

// Renders the song (or From..Thru with RangeOnly) to FileName ("" or "~"
// asks with the save dialog; Caption "~" shows no progress window, Escape then
// ends the render). Compress: rendered to "TEMP1.WAV" in the temporary folder
// and converted to MP3 (WMA with AsWMA). ForBurner: the file's name goes into
// "BURN.TXT" in the program folder. OutName receives the file produced.
// True when the file was written whole (an aborted render counts: it keeps
// what was rendered so far) and any conversion succeeded.
// A song that reaches no audio gives a file of one block of silence.
bool MixdownSongToAudioFile(bool Compress, bool ForBurner, bool AsWMA, std::string& OutName, bool RangeOnly,
                            const std::string& Caption, const std::string& FileName);

// Hands Input to the in-process converter (tool 5 for WMA, else tool 3) to
// make Output; true when the converter's reply says it succeeded. Input is
// deleted only after a success.
bool ConvertMixdownFile(const std::string& Input, const std::string& Output, bool AsWMA, bool MP3Method);

// The whole-song render to a WAV without questions or windows (batch
// conversion); true when the file was written.
bool MixdownSongToWaveQuietly(const std::string& fileName);

}  // namespace vx
