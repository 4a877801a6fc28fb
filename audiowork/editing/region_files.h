#pragma once
// Low-level file work shared by the audio edits: copying part of a wave image
// into a new region file with its overview, fixing and shifting WAV headers,
// writing a buffer as a WAV file, and the copy progress. Region files are mono
// WAV images in the song's format; every edit writes new files and never
// rewrites the audio of an existing one. Main thread only.
#include <cstdint>
#include <string>

namespace vx {

void AddFileCopyProgress(int64_t bytes);

// The progress window of a long edit: a bar, and a Cancel button when the
// edit can be called off; the main window is disabled while it shows. The
// program's start-up puts the window in; without it progress goes nowhere.
struct TFileCopyProgressHooks {
  void (*Open)(const std::string& caption, bool canCancel) = nullptr;
  // Shows the percentage and lets window messages run; true once Cancel was pressed.
  bool (*Step)(int32_t percent) = nullptr;
  void (*Close)() = nullptr;
};
extern TFileCopyProgressHooks FileCopyProgressHooks;
// Cancel was pressed in the progress window now showing: the copies stop at
// the next block and fail (without the disk-full message). A mark left by an
// edit that has ended stops no later copy.
bool FileCopyCalledOff();

// The progress window of one edit, from construction to destruction: sets
// the total, clears the done count and the cancel mark; show clear only
// sets the figures (progress then goes nowhere).
class TFileCopyProgressWindow {
 public:
  TFileCopyProgressWindow(const std::string& caption, int64_t total, bool show, bool canCancel);
  ~TFileCopyProgressWindow();
  TFileCopyProgressWindow(const TFileCopyProgressWindow&) = delete;
  TFileCopyProgressWindow& operator=(const TFileCopyProgressWindow&) = delete;

 private:
  bool shown_ = false;
};

struct TRegionFiles {
  // Copy progress: the operation that shows progress sets the total and clears
  // the done count; the percentage goes to the main window's title.
  int64_t FileCopyProgressTotal = 0;
  int64_t FileCopyProgressDone = 0;
  bool FileCopyProgressInTitle = false;
  std::string FileCopyProgressCaption{};
  // Cancel was pressed during the last edit with a progress window; it stays
  // set after the window closes for the edit's message.
  bool FileCopyProgressCancelled = false;

  // The overview built by the last file copy; the region that takes it owns it.
  int32_t LastOvuCount = 0;
  uint8_t* LastOvuBlock = nullptr;
  // A region file copy wrote fewer bytes than asked.
  bool CopyCameOutShort = false;
  // Message 1550 was shown during the current operation.
  bool DiskFullWarned = false;
};
extern TRegionFiles RegionFileVars;

// Whole mono samples of the song's format.
int32_t AlignDownToSample(int64_t bytes);

// Dest := headerLen header bytes read at headerPos of source, then
// totalBytes - headerLen data bytes read from dataPos (0: straight after the
// header). Writes Dest's ".OVU" and leaves the overview in LastOvuCount and
// LastOvuBlock. False when a file does not open, or when fewer bytes than
// asked were written (CopyCameOutShort set, message 1550 once per operation).
bool CopyWaveRangeToNewFile(const std::string& source, const std::string& dest, int64_t totalBytes,
                            int64_t dataPos, int64_t headerLen, int64_t headerPos);
// Erases a wave file and its ".OVU" overview (either may be missing).
void EraseWithOverview(const std::string& fileName);
// Writes dataSize behind the file's first "data" tag and the RIFF size.
bool FixWaveHeaderSizes(const std::string& fileName, int64_t dataSize);
// Repairs a WAV whose data size is wrong: a stated size followed by another
// chunk is kept, otherwise (zero, short of the file's end, or past it) the
// whole frames up to the file's end are stated; the RIFF size follows. A
// right header is left untouched, and so is a file that may not be written.
// False, after saying so, when the file cannot be read or is no WAV file.
bool RepairWaveDataSize(const std::string& fileName);
// Makes the data start newDataOffset - oldDataOffset bytes later without
// moving audio: the "fmt " chunk grows over the skipped bytes.
bool ShiftWaveDataStart(const std::string& fileName, int32_t oldDataOffset, int32_t newDataOffset,
                        int32_t newDataSize);
// A mono song-format WAV of count bytes of buffer; false when it could not be
// written whole (the file is then erased).
bool WriteBufferAsWaveFile(const std::string& fileName, const void* buffer, int64_t count);
// A mono song-format WAV of count zero bytes; false when not written whole.
bool WriteSilenceWaveFile(const std::string& fileName, int64_t count);
// The 46-byte header of such a file.
void MakeMonoWaveHeader(uint8_t header[46], int64_t dataBytes);
constexpr int32_t kMonoWaveHeaderBytes = 46;

}  // namespace vx
