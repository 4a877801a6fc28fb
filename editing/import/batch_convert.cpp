/*
 * Keeps the folder, suffix and quality settings of a batch run and decides which files it reads,
 * how outputs are named and which inputs are skipped. BuildBatchFileList turns the input folder
 * into BatchVars.BatchFileList, with AcceptBatchInputType filtering on the type chosen in
 * BatchVars. The settings live in MainOptions, so what a setter stores is what the next getter
 * call reads. UniqueOutputFileName and BatchSkipMessage work from the names they are given and use
 * none of that state.
 */
#include "editing/import/batch_convert.h"

#include <algorithm>
#include <filesystem>

#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TBatchVars BatchVars;
TBatchConvertHooks BatchConvertHooks;
const char* const kForbiddenSuffixList = " *,\",?,.,/,\\,>,<,|";

namespace {

constexpr uint32_t kBatchSuffixChars = 60;
constexpr uint32_t kBatchInputFolder = 7310;
constexpr uint32_t kBatchOutputFolder = 7566;

const char* const kInputExtensions[] = {"", ".SEQ", ".MID", ".WAV", ".WMA", ".MP3", ".MP4", ".M4A", ".DP", ".KAR"};
const char* const kOutputExtensions[] = {"", ".SEQ", ".MID", ".WAV", ".WMA", ".MP3", ".MP4", ".M4A"};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string BatchInputFolder() { return MainOptions.GetShortString(kBatchInputFolder, 255); }
std::string BatchOutputFolder() { return MainOptions.GetShortString(kBatchOutputFolder, 255); }
std::string BatchSuffix() { return MainOptions.GetShortString(MainOpt::RenderSuffix, kBatchSuffixChars); }
// A stored byte outside 1 to 17 is pulled to the nearer end on reading: 0 gives 1 and 40 gives 17.
uint8_t BatchWmaQuality() { return std::clamp<uint8_t>(MainOptions.GetByte(MainOpt::WmaFormat), 1, 17); }
void SetBatchInputFolder(const std::string& folder) { MainOptions.SetShortString(kBatchInputFolder, 255, folder); }
void SetBatchOutputFolder(const std::string& folder) { MainOptions.SetShortString(kBatchOutputFolder, 255, folder); }
void SetBatchSuffix(const std::string& suffix) {
  MainOptions.SetShortString(MainOpt::RenderSuffix, kBatchSuffixChars, suffix.substr(0, kBatchSuffixChars));
}
void SetBatchWmaQuality(uint8_t quality) { MainOptions.SetByte(MainOpt::WmaFormat, quality); }

std::string BatchInputExtension(int index) { return index >= 1 && index <= 9 ? kInputExtensions[index] : ""; }

std::string BatchOutputExtension() {
  return BatchVars.BatchOutputType >= 1 && BatchVars.BatchOutputType <= 7 ? kOutputExtensions[BatchVars.BatchOutputType] : "";
}

bool AcceptBatchInputType(const std::string& Extension) {
  const std::string ext = Upper(Extension);
  // Type 0 takes all nine extensions, types 1 to 9 just their own. Upper makes the match ignore
  // ASCII case, so song.Mid passes for type 2.
  if (BatchVars.BatchInputType == 0) {
    for (const char* e : {".SEQ", ".MID", ".DP", ".KAR", ".WAV", ".WMA", ".MP3", ".MP4", ".M4A"})
      if (ext == e) return true;
    return false;
  }
  return ext == BatchInputExtension(BatchVars.BatchInputType);
}

bool BuildBatchFileList() {
  BatchVars.BatchFileList.clear();
  const std::string in = WithSlash(BatchInputFolder().empty() ? ProgramFolderPath() : BatchInputFolder());
  const std::string out = WithSlash(BatchOutputFolder().empty() ? ProgramFolderPath() : BatchOutputFolder());
  // The folders are stored back with their closing slash; the plain join of in + name below
  // depends on it.
  SetBatchInputFolder(in);
  SetBatchOutputFolder(out);
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened gives an empty iteration through ec instead of an exception, so
  // it ends in message 327 as well.
  for (const auto& entry : std::filesystem::directory_iterator(in, ec))
    if (entry.is_regular_file(ec)) names.push_back(entry.path().filename().string());
  if (names.empty()) {
    ShowFlashMessage(7000, PS(327) + " ");
    return false;
  }
  // Directory order is unspecified; sorting makes runs over the same files repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    if (AcceptBatchInputType(std::filesystem::path(name).extension().string())) BatchVars.BatchFileList.push_back(in + name);
  return !BatchVars.BatchFileList.empty();
}

std::string UniqueOutputFileName(const std::string& Name) {
  std::error_code ec;
  if (!std::filesystem::exists(Name, ec)) return Name;
  const std::filesystem::path p(Name);
  const std::string base = (p.parent_path() / p.stem()).string();
  std::string ext = p.extension().string();
  // The extension keeps its dot and at most three more characters: a taken song.midi leads to
  // song_0.mid, then song_1.mid.
  if (ext.size() > 4) ext = ext.substr(0, 4);
  for (int n = 0; n <= 1000000; ++n) {
    const std::string candidate = base + "_" + std::to_string(n) + ext;
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
  return Name;
}

size_t ForbiddenSuffixCharacter(const std::string& suffix) { return suffix.find_first_of("*\"?./\\><|"); }

int BatchSkipMessage(const std::string& inputName, const std::string& outExt) {
  const std::string ext = Upper(std::filesystem::path(inputName).extension().string());
  // The same-type test comes first, so .MID to .MID gives 5463 and only audio inputs reach the
  // 5464 test.
  if (ext == Upper(outExt)) return 5463;
  if (Upper(outExt) == ".MID")
    for (const char* e : {".WAV", ".WMA", ".MP3", ".MP4", ".M4A"})
      if (ext == e) return 5464;
  return 0;
}

}  // namespace vx
