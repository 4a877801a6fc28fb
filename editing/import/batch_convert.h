#pragma once
// Batch file conversion: every file of one type in a folder becomes a file of
// another type. Each input is opened as the current song by the file loader
// and written out (songs by the song writers, audio through a mixdown and an
// encoder); the song that was open before comes back at the end.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

struct TBatchVars {
  // Set while a batch runs: loaders and importers take their automatic answers.
  uint8_t BatchConvertRunning = 0;
  // The dialog's choices while the program runs: input type 0..9 (1 = .SEQ),
  // output type 1..7 (5 = .MP3).
  uint8_t BatchInputType = 1;
  uint8_t BatchOutputType = 5;
  // The full names of the input files of one run.
  std::vector<std::string> BatchFileList{};
};
extern TBatchVars BatchVars;

struct TBatchConvertHooks {
  // Renders the song to a WAV file (the mixdown); false when it failed.
  bool (*MixdownSongToAudioFile)(const std::string& fileName) = nullptr;
};
extern TBatchConvertHooks BatchConvertHooks;

// Settings kept in the program's options.
std::string BatchInputFolder();
std::string BatchOutputFolder();
std::string BatchSuffix();
uint8_t BatchWmaQuality();
void SetBatchInputFolder(const std::string& folder);
void SetBatchOutputFolder(const std::string& folder);
void SetBatchSuffix(const std::string& suffix);
void SetBatchWmaQuality(uint8_t quality);

// The extension of input type 1..9 and output type 1..7 (".SEQ" ...).
std::string BatchInputExtension(int index);
std::string BatchOutputExtension();
bool AcceptBatchInputType(const std::string& Extension);
// Fills BatchFileList from the input folder; true when a file matches. An
// empty folder shows message 327.
bool BuildBatchFileList();
// Name itself when free, else Base + "_" + n + "." + Ext for the first free n.
std::string UniqueOutputFileName(const std::string& Name);
// The characters a suffix may not hold; the position of the first one found,
// or npos.
size_t ForbiddenSuffixCharacter(const std::string& suffix);
extern const char* const kForbiddenSuffixList;

// Why a file is skipped: 0 converted, 5463 same type, 5464 audio to .MID.
int BatchSkipMessage(const std::string& inputName, const std::string& outExt);

}  // namespace vx
