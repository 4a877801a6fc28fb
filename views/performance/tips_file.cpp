/*
 * Keeps a binary file of fixed-size tip records in step with an editable text file and hands out
 * one tip at a time. RebuildTipsIfNewer compares the write times and swaps in freshly made
 * records; GetNextTip then picks an index and reads that record. The chosen index lives in
 * TipsFileVars, so the turn runs on across calls whatever path they pass. A rebuild should come
 * before reading, as GetNextTip does not check the text file.
 */
#include "views/performance/tips_file.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/file_io.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TTipsFileVars TipsFileVars;
namespace {

namespace fs = std::filesystem;

// A missing file is older than any other.
fs::file_time_type WriteTime(const std::string& path) {
  std::error_code ec;
  const auto t = fs::last_write_time(path, ec);
  // Two missing files compare equal, so neither is newer.
  return ec ? fs::file_time_type::min() : t;
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

std::string TipsBinaryName(uint8_t languageCode, const std::string& folder) {
  if (languageCode == 0) return "VXW.TPB";
  const std::string base = std::string("VXW") + static_cast<char>(64 + languageCode);
  // The text file is what is looked for, since the binary one can be built from it.
  return IsFile(folder + base + ".TIP") ? base + ".TPB" : "VXW.TPB";
}

std::string TipsTextName(const std::string& binaryName) {
  std::string base = binaryName.substr(0, binaryName.rfind('.'));
  if (base.size() > 8) base.resize(8);
  return base + ".TIP";
}

std::string TipRecordsOfText(const std::string& text) {
  std::string out;
  for (std::string line : SplitFileLines(text)) {
    size_t start = 0;
    while (start < line.size() && static_cast<unsigned char>(line[start]) <= 32) ++start;
    line.erase(0, start);
    if (line.empty()) continue;
    // The length has to fit in the record's first byte, hence 255 at most.
    if (line.size() > kTipRecordSize - 1) line.resize(kTipRecordSize - 1);
    std::string record(kTipRecordSize, '\0');
    record[0] = static_cast<char>(line.size());
    std::memcpy(record.data() + 1, line.data(), line.size());
    out += record;
  }
  return out;
}

bool TipsTextIsNewer(const std::string& folder, const std::string& binaryName) {
  return WriteTime(folder + binaryName) < WriteTime(folder + TipsTextName(binaryName));
}

TTipsRebuild RebuildTipsIfNewer(const std::string& folder, const std::string& binaryName, std::string& error) {
  error.clear();
  const std::string textPath = folder + TipsTextName(binaryName), binPath = folder + binaryName;
  if (!TipsTextIsNewer(folder, binaryName)) return TTipsRebuild::UpToDate;
  std::string text;
  const TFileRead read = ReadWholeFile(textPath, text, 64u << 20);
  if (!read.Ok()) {
    error = textPath + ": " + (read.TooLarge ? std::string("the file is too large") : std::strerror(read.Error));
    return TTipsRebuild::Failed;
  }
  // The new records go to the scratch file first; the old binary file is
  // replaced only once they are all written.
  const std::string scratch = folder + kTipsScratchFile, backup = folder + kTipsBackupFile;
  std::error_code ec;
  if (IsFile(scratch)) fs::remove(scratch, ec);
  if (!WriteFileReplacing(scratch, TipRecordsOfText(text), 0644)) {
    error = scratch + ": " + std::strerror(errno);
    if (IsFile(scratch)) fs::remove(scratch, ec);
    return TTipsRebuild::Failed;
  }
  fs::remove(backup, ec);
  if (IsFile(binPath)) fs::rename(binPath, backup, ec);
  // A backup that could not be made does not stop the rebuild; the next rename alone decides.
  ec.clear();
  fs::rename(scratch, binPath, ec);
  if (ec) {
    error = binPath + ": " + ec.message();
    std::error_code ignore;
    // If the old file was already moved aside, it goes back to its place.
    if (!IsFile(binPath) && IsFile(backup)) fs::rename(backup, binPath, ignore);
    fs::remove(scratch, ignore);
    return TTipsRebuild::Failed;
  }
  return TTipsRebuild::Rebuilt;
}

int32_t TipRecordCount(const std::string& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return 0;
  // A partial record at the end is not counted: 600 bytes hold 2 records.
  return static_cast<int32_t>(std::min<uintmax_t>(size / kTipRecordSize, INT32_MAX));
}

bool ReadTipRecord(const std::string& path, int32_t index, std::string& text) {
  text.clear();
  if (index < 1 || index > TipRecordCount(path)) return false;
  std::string head;
  // Reads from the start of the file through the wanted record: index 3 needs 768 bytes and begins
  // at offset 512.
  if (!ReadFileHead(path, static_cast<size_t>(index) * kTipRecordSize, head).Ok() ||
      head.size() < static_cast<size_t>(index) * kTipRecordSize)
    return false;
  const char* record = head.data() + static_cast<size_t>(index - 1) * kTipRecordSize;
  // Unsigned, so a length of 200 does not turn negative; at 255 at most the copy stays inside the
  // record.
  const size_t n = static_cast<unsigned char>(record[0]);
  text.assign(record + 1, n);
  return true;
}

std::string GetNextTip(const std::string& path, const std::function<int32_t(int32_t)>& random) {
  const int32_t count = TipRecordCount(path);
  if (count <= 0) return {};
  if (!TipsFileVars.TipIndexChosen) {
    int32_t r = 0;
    if (random) {
      // The callback gets count - 1 and should answer from 0 up to below it: with 10 tips it gets
      // 9, and answers 0 to 8 give records 1 to 9.
      r = random(count - 1);
    } else if (count > 1) {
      static std::mt19937 gen(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
      r = std::uniform_int_distribution<int32_t>(0, count - 2)(gen);
    }
    TipsFileVars.CurrentTipIndex = r + 1;
    TipsFileVars.TipIndexChosen = true;
  } else {
    // The test with >= also restarts at 1 when the file has shrunk since the last call.
    TipsFileVars.CurrentTipIndex = TipsFileVars.CurrentTipIndex >= count ? 1 : TipsFileVars.CurrentTipIndex + 1;
  }
  std::string text;
  ReadTipRecord(path, TipsFileVars.CurrentTipIndex, text);
  return text;
}

}  // namespace vx
