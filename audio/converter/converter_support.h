#pragma once
// The converter's own small file, text and message routines, and its
// RIFF/WAVE parser. Messages always come from the converter's catalogue.
#include <cstdint>
#include <string>

namespace vx::conv {

// Description of a wave file as the parser finds it. Callers zero it first
// (value-initialise), so a part the parser does not find stays 0.
struct TInfoWaveEvent {
  int32_t WaveDataSize = 0;
  int32_t FileSize = 0;
  int32_t FileOffset = 0;
  int32_t FileDataOffset = 0;
  int32_t WaveFormatOffset = 0;
  int32_t WaveFormatSize = 0;
  std::string TempFileName;
  uint32_t ReferenceCount = 0;
  uint8_t nChannels = 0;
  uint32_t SamplingRate = 0;
  uint8_t BitsPerSample = 0;
  uint16_t wFormatTag = 0;
  // The format chunk's 16-bit channel and bit counts, kept whole so that a
  // source of more than 255 channels is not taken for a small one.
  uint16_t FormatChannels = 0;
  uint16_t FormatBits = 0;
};

// Parses the WAV whose RIFF data begins at byteOffset of the file. Shows 989
// (not openable or empty), 990 (not RIFF/WAVE), 996 (no format chunk, true),
// 991 (format chunk cut short), 1514 (no data chunk, true), each followed by
// a blank and the file name, as the run's first error (so the file's fault is
// one box, not followed by the caller's own). A format no WAV can hold (rate,
// channels, width) is refused, false, naming the file. Sizes found in
// the file are never trusted past its end: a data chunk that claims more
// than the file holds is taken up to the end of the file.
bool ParseThisFileToWaveInfo(const std::string& fileName, TInfoWaveEvent& info, int64_t byteOffset);

// Text routines.
void After(char ch, const std::string& text, std::string& result);
void Before(char ch, const std::string& text, std::string& result);
// Removes a trailing '/' from a path of 2 or more characters (the root keeps it).
void PossiblyRemoveSlash(std::string& path);

// Files.
// Makes an existing file writable by its owner (the nearest Linux meaning of
// clearing the read-only, hidden and archive attributes).
void ClearFileAttributes(const std::string& fileName);
int64_t SizeOfFile(const std::string& fileName);
// Reads count bytes at byte position recNo into buffer (zeroed first when
// asked); the number read, 0 when the file does not open.
int32_t BlockReadFromClosedFileToArray(const std::string& fileName, void* buffer, int32_t count, bool zeroFirst,
                                       int64_t recNo);
// Writes count bytes at recNo, creating the file when missing; count when all
// were written, else 0.
int32_t BlockWriteFromArrayToClosedFile(const std::string& fileName, const void* buffer, int32_t count,
                                        int64_t recNo);
// The converter's program folder with a trailing '/': the program folder of
// the system, for the converter program and the in-process converter alike.
void ProgramBootUpPath(std::string& folder);
// A request's file name: relative names resolve against the program folder.
std::string ResolveInProgramFolder(const std::string& name);

// Boxes.
void ErrorMessageBox(const std::string& text);
void ErrorStringMessageBox(const std::string& text);
void InformationBox(const std::string& text);
void PauseMessageBox(const std::string& caption, const std::string& text);
void PauseMessage(const std::string& text);

// The first error of a run is shown; later ones are not.
extern bool NotYetDisplayedErrorStringBox;
enum class TFirstErrorBox { Error, ErrorString, Information };
void ShowFirstError(TFirstErrorBox box, const std::string& text);
// "Sorry, cannot convert the file" followed by the file's name.
std::string CannotConvertText(const std::string& fileName);
// After a source's name: it gave not one audio sample.
constexpr const char* kNoSamplesText = "no audio samples could be read from it; nothing was converted.";

constexpr int64_t MemAvail() { return 1000000000; }

}  // namespace vx::conv
