#pragma once
// Installation of compressed style audio: every WMA or MP3 recording below the
// drums folder is decoded into a WAV of the same name beside it, unless that
// WAV is already as new as its source; the free space is checked before each
// file (not on network file systems) and each new WAV takes its source's date.
#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// Below this much free space the user is asked before a file is decoded;
// halved each time the user goes on.
extern int64_t DiskSpaceThreshold;

struct TStyleAudioInstallHooks {
  // Decodes Source to the WAV Dest; false on failure with the decoder's text
  // and code (-1000/-1001 the source cannot be read, -1002..-1004 the WAV
  // cannot be written).
  bool (*Decode)(const std::string& source, const std::string& dest, std::string& error, int32_t& code) = nullptr;
  bool (*AskYesNo)(const std::string& caption, const std::string& text) = nullptr;
  void (*Message)(const std::string& text) = nullptr;
  void (*Flash)(int32_t ms, const std::string& text) = nullptr;
  void (*OpenProgress)(const std::string& text, int32_t max) = nullptr;
  // Advances the bar; true when the user pressed Cancel.
  bool (*StepProgress)(int32_t amount) = nullptr;
  void (*CloseProgress)() = nullptr;
  // The free bytes of the file system holding a folder (-1 unknown), and
  // whether it is a network file system; empty slots ask the system.
  int64_t (*FreeSpace)(const std::string& folder) = nullptr;
  bool (*IsNetworkFolder)(const std::string& folder) = nullptr;
};
extern TStyleAudioInstallHooks StyleAudioInstallHooks;

// The packed local date and time of a file's last write (DOS date in the
// upper 16 bits); -1 when the time cannot be read, 0 when the file cannot be
// opened.
int32_t FileAgeOf(const std::string& path);
// Gives dest the last-write time of source (to the nanosecond).
void CopyFileAge(const std::string& source, const std::string& dest);
int64_t FolderFreeSpace(const std::string& folder);
bool IsNetworkFolder(const std::string& folder);

// The compressed recordings below a folder, as paths relative to it (WMA
// first, then MP3, each sorted); the list grows as needed.
std::vector<std::string> FindStyleAudioSources(const std::string& folder, bool doWMA, bool doMP3);
// The batch; false when the folder held no source or the user stopped it.
bool DecompressStyleAudioFolder(const std::string& folder, bool doWMA, bool doMP3, int32_t& wanted, int32_t& done,
                                bool onlyNewer, bool force);
// One file; true when the batch goes on.
bool DecompressStyleAudioFile(const std::string& source, const std::string& dest, int32_t amount, int32_t max);
// The install button: the batch over the drums folder and its summary.
bool InstallStyleAudio();

}  // namespace vx
