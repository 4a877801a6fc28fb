#pragma once
// The tips of the day: an editable text file (one tip a line) and the binary
// file of 256-byte records the dialog reads (a length byte and up to 255
// characters), rebuilt from the text file whenever that is newer; and the
// choice of the next tip (a random one of all but the last first, then in
// turn).
#include <cstdint>
#include <functional>
#include <string>

namespace vx {

constexpr size_t kTipRecordSize = 256;
constexpr const char* kTipsScratchFile = "TIP$TMP.BIN";
constexpr const char* kTipsBackupFile = "TIPSBIN.BAK";

// The binary file's name: "VXW.TPB", or "VXW" + the language letter + ".TPB"
// when a language other than English is chosen and its text file
// "VXW" + letter + ".TIP" is in the folder.
std::string TipsBinaryName(uint8_t languageCode, const std::string& folder);
// The text file of a binary file: its base name (at most 8 characters) + ".TIP".
std::string TipsTextName(const std::string& binaryName);

enum class TTipsRebuild { UpToDate, Rebuilt, Failed };
// Rebuilds folder + binaryName from its text file when the text file is newer
// (a missing file counts as oldest). On a read or write error the old binary
// file stays as it was, the scratch file is removed and error holds the
// reason.
// Whether the text file is newer than the binary file (a missing file counts as oldest).
bool TipsTextIsNewer(const std::string& folder, const std::string& binaryName);
TTipsRebuild RebuildTipsIfNewer(const std::string& folder, const std::string& binaryName, std::string& error);
// The records of a text: leading blanks and control characters removed,
// empty lines left out, each line cut to 255 characters.
std::string TipRecordsOfText(const std::string& text);

// Number of records in a binary file (0 when it cannot be read).
int32_t TipRecordCount(const std::string& path);
// Record index (from 1) of the file; false when it cannot be read.
bool ReadTipRecord(const std::string& path, int32_t index, std::string& text);

struct TTipsFileVars {
  // The record shown last; false until the first tip of the run is chosen.
  int32_t CurrentTipIndex = 0;
  bool TipIndexChosen = false;
};
extern TTipsFileVars TipsFileVars;

// The next tip of the file (empty when it cannot be read or holds none):
// the first of a run random(count - 1) + 1, then the next, after the last the first.
std::string GetNextTip(const std::string& path, const std::function<int32_t(int32_t)>& random = {});

}  // namespace vx
