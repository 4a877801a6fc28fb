#pragma once
// The client of the audio file converter: a WAV compressed to MP3 (Save As,
// batch conversion, track export) by writing the converter's request beside
// it, running the converter and reading its reply. The separate converter
// program is looked for only beside this program's executable; without it the
// job runs in process.
#include <cstdint>
#include <string>

namespace vx {

// Set by the batch conversion while it runs an audio batch and for its first
// song (the MP3 encoder then asks for its format once).
extern uint8_t AudioBatchIsHappening;
extern uint8_t AudioBatchIsFirstSong;

struct TConverterClientHooks {
  // Runs the in-process converter on the written request until it ends.
  void (*RunInProcessConverter)() = nullptr;
  // Enables or disables the application's windows around a run.
  void (*EnableApplication)(bool enable) = nullptr;
  // A message box with the text.
  void (*ShowMessage)(const std::string& text) = nullptr;
};
extern TConverterClientHooks ConverterClientHooks;

// The separate converter program: "rulmhnx" in SeparateConverterFolder, which
// is the executable's own folder unless set.
extern std::string SeparateConverterFolder;
std::string SeparateConverterPath();
// Asks a running copy of the separate converter at path (another process's
// window) to close: a new job must not share the request and reply files with it.
void CloseRunningConverter(const std::string& path);

// Compresses InputFile into the MP3 OutputFile (tool 6 during an audio batch,
// else 3); DeleteInput erases the WAV after success. The application's windows,
// the caller's Window among them, are disabled meanwhile.
bool CompressWaveToMP3(uintptr_t Window, const std::string& InputFile, const std::string& OutputFile,
                       bool DeleteInput);

// Writes the request (when WriteInput), runs the converter and reads its reply.
// Method: 1 MP3, 2 PENDING, 3 STEREORENDER, 4 WindowsASF, else no method line.
// An empty ExeName runs the separate program when present, else in process.
bool RunAudioConverter(bool WriteInput, int32_t Tool, int32_t Method, const std::string& InputFile,
                       const std::string& OutputFile, const std::string& InputFile2, const std::string& OutputFile2);

// Reads OUTPUT.TXT of the program folder: true when a line holds
// "SUCCESS=TRUE" in any letter case; an "OUTPUT=1=" line gives OutputName.
bool ReadConverterOutput(std::string& OutputName);
// The same on the reply's text (for the reader's own checks).
bool ParseConverterOutput(const std::string& text, std::string& OutputName);

}  // namespace vx
