/*
 * Finds, checks and keeps the folders of the generator and its two libraries. At start-up the
 * stored folders are first compared with the folder-locations file; if something is still missing,
 * RunGeneratorFolders derives values, shows the dialog and writes the generator folder. The
 * library folders live in the options record, the generator folder in GenBridge.HNFolder, which
 * GeneratorFolderPath reads. The generator folder is therefore settled before the library
 * defaults, which are built from it.
 */
#include "accompaniment/generator_folders.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <vector>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_options.h"
#include "core/file_system.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "core/ui_services.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace vx {

TGeneratorFolderHooks GeneratorFolderHooks;

namespace {

using O = TGeneratorOption;

bool Exists(const std::string& folder) { return !folder.empty() && FolderExists(AddSlash(folder)); }

// Replaces a library folder that is empty, or missing and not on removable
// media, by the first candidate that exists (or empties it).
void DefaultFolder(O option, const std::vector<std::string>& candidates) {
  // The order of the candidates is their priority. A folder that exists is never replaced, nor is
  // an absent one under a removable root, since its medium may come back.
  const std::string now = GenOptText(option);
  if (Exists(now) || (!now.empty() && OnRemovableMedia(now))) return;
  for (const std::string& c : candidates)
    if (Exists(c)) {
      SetGenOptText(option, AddSlash(c));
      return;
    }
  SetGenOptText(option, "");
}

}  // namespace

std::string AddSlash(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

bool OnRemovableMedia(const std::string& path) {
  // A match at position 0 only: "/mnt/lib/" counts, "/home/mnt/lib/" does not, nor does "/mnt"
  // without its slash.
  for (const char* root : {"/media/", "/mnt/", "/run/media/"})
    if (path.rfind(root, 0) == 0) return true;
  return false;
}

bool EndsWithText(const std::string& text, const std::string& suffix) {
  // Only the first occurrence is looked at: for "a.sty.sty" and ".sty" it is at 1, and 1 + 4 is
  // not 9, so the answer is false.
  const size_t at = UpperCaseChars(text).find(UpperCaseChars(suffix));
  return at != std::string::npos && at + suffix.size() == text.size();
}

bool IsDrumsFolderPath(const std::string& folder) {
  const std::string u = UpperCaseChars(folder);
  // Two keys cover both spellings. "/x/drums/" has 9 characters and a match at 2: the first key
  // gives 2 + 6 = 8 and fails, the second gives 2 + 7 = 9 and fits.
  for (const std::string key : {"/DRUMS", "/DRUMS/"}) {
    const size_t at = u.find(key);
    if (at != std::string::npos && at + key.size() == u.size()) return true;
  }
  return false;
}

bool GeneratorFolderValid(const std::string& folder) {
  if (folder.empty()) return false;
  const std::string f = AddSlash(folder);
  return FileExistsFF(f + "hnw2") && FileExistsFF(f + "DEFAULT.SOL") && FileExistsFF(f + "VPExtra.bin") &&
         (FileExistsFF(f + "BRISKSTD.STY") || FileExistsFF(f + "STYLES/BRISKSTD.STY"));
}

bool GeneratorFoldersValid() { return GeneratorFolderValid(GeneratorFolderPath()); }

void FillDefaultGeneratorFolders() {
  // Read once, so HNFolder must already have its final value when this is called. The folder built
  // beside the program comes last, as the fallback.
  const std::string hn = GeneratorFolderPath(), own = ProgramFolderPath(), parent = ParentFolder(own),
                    built = ExecutableFolderPath() + "HN/";
  DefaultFolder(O::VivopartsFolder, {hn + "Vivoparts/", own + "Vivoparts/", parent + "HN/Vivoparts/", built + "Vivoparts/"});
  DefaultFolder(O::DrumsFolder, {hn + "Drums/", own + "Drums/", parent + "HN/Drums/", built + "Drums/"});
  const std::string drums = GenOptText(O::DrumsFolder);
  // Filled from the parent of the drums folder only while empty, so a folder set earlier stays.
  if (!drums.empty() && GenOptText(O::GeneratorFolder).empty()) SetGenOptText(O::GeneratorFolder, ParentFolder(drums));
}

namespace {

// The folders the accompaniment program's own tree gives when this program
// runs from inside it (the edition that marks its program folder with
// "DATA/SablewingVersion.txt").
bool DeriveFromOwnTree() {
  const std::string own = ProgramFolderPath();
  if (!FolderExists(own + "DATA/") || !FileExistsFF(own + "DATA/SablewingVersion.txt")) return false;
  // From here on the result is true even if no folder is taken: it tells that the program runs
  // inside the tree, and RunGeneratorFolders then skips the folder-locations file.
  const std::string p = ParentFolder(own);
  if (p.empty()) return true;
  auto take = [](std::string& now, const std::string& candidate) {
    // Unlike DefaultFolder, this replaces a folder that is set and exists, so that the tree's own
    // folders win. Only a value under a removable root is kept, or any value whose candidate does
    // not exist.
    if (!OnRemovableMedia(now) && FolderExists(candidate)) now = candidate;
  };
  take(GenBridge.HNFolder, p + "HN/");
  for (auto [option, sub] : {std::pair{O::DrumsFolder, "HN/Drums/"}, std::pair{O::VivopartsFolder, "HN/Vivoparts/"},
                             std::pair{O::OwnProgramFolder, "VX/"}}) {
    std::string v = GenOptText(option);
    take(v, p + sub);
    SetGenOptText(option, v);
  }
  return true;
}

bool FolderMissing(const std::string& folder) { return folder.empty() || !FolderExists(AddSlash(folder)); }

// The folder-locations file's values by key, in the order of its lines.
std::vector<std::pair<std::string, std::string>> ReadFolderLocations() {
  // A missing file gives an empty list. Repeated keys are all kept, and the callers apply them in
  // turn.
  std::vector<std::pair<std::string, std::string>> found;
  std::ifstream in(FolderLocationsFile(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string upper = UpperCaseChars(line);
    for (const char* key : {"HNLOCATION=", "DRUMSLOCATION=", "VIVOPARTSLOCATION="}) {
      // "HNLOCATION=" is also the end of no other key: each key is matched anywhere in the line.
      if (upper.find(key) == std::string::npos) continue;
      const size_t eq = line.find('=');
      // The value keeps its letter case, as only the copy used for matching is upper-cased.
      // "HNLocation=/opt/HN" gives the key "HNLOCATION=" and the value "/opt/HN/"; a line with
      // nothing after '=' is dropped.
      const std::string value = eq == std::string::npos ? "" : line.substr(eq + 1);
      if (!value.empty()) found.emplace_back(key, AddSlash(value));
    }
  }
  return found;
}

}  // namespace

std::string SharedDataFolder() { return AddSlash(ParentFolder(ProgramFolderPath())); }

std::string UserSelfpartsFolder() { return ProgramFolderPath() + "Selfparts/"; }

std::string FolderLocationsFile() { return SharedDataFolder() + "Ticket/Harmonova Folder Locations.txt"; }

void FindFoldersFromInstalledLocations() {
  for (const auto& [key, value] : ReadFolderLocations()) {
    if (key == "HNLOCATION=") {
      // Validity is tested anew for each line, so once a line has given a valid folder later ones
      // no longer change it, while an invalid one can still be replaced.
      if (!GeneratorFoldersValid() && !OnRemovableMedia(GenBridge.HNFolder)) GenBridge.HNFolder = value;
      continue;
    }
    const O option = key == "DRUMSLOCATION=" ? O::DrumsFolder : O::VivopartsFolder;
    const std::string now = GenOptText(option);
    // The value is taken without a test that it exists; RunGeneratorFolders calls
    // FillDefaultGeneratorFolders next, which replaces a library folder that is missing.
    if (FolderMissing(now) && !OnRemovableMedia(now)) SetGenOptText(option, value);
  }
}

void CompareGeneratorFolderTicket() {
  if (!FileExistsFF(FolderLocationsFile())) return;
  int asked = 0;  // the review answer of this run: 0 not asked, 1 yes, 2 no
  auto reviewConfirmed = [&asked] {
    // The first answer serves all later lines of this run, so three differing folders raise this
    // question once.
    if (asked) return asked == 1;
    constexpr int kShift = 0x10, kControl = 0x11;
    const bool held =
        UiServices.KeyIsDown && (UiServices.KeyIsDown(kControl) || UiServices.KeyIsDown(kShift));
    // Holding Ctrl or Shift brings the question back after "do not ask again"; without a KeyIsDown
    // hook no key counts as held.
    if (GenOptNumber(O::NoFolderReviewQuestion) != 0 && !held) return false;
    // Without a dialog hook the answer is 2, so no stored folder that exists is replaced unasked.
    const int choice = GeneratorFolderHooks.AskReviewFolders ? GeneratorFolderHooks.AskReviewFolders(PS(5632)) : 2;
    if (choice == 3) SetGenOptNumber(O::NoFolderReviewQuestion, 1);
    asked = choice == 1 ? 1 : 2;
    return asked == 1;
  };
  auto offer = [&](const std::string& now, const std::string& value, int setTo, int recently) {
    const std::string breaks = "\n\r\n\r\n\r";
    // The review answer is tested first, so after a No the single folder questions never appear.
    // Only the answer 6 accepts the folder.
    return reviewConfirmed() && AskYesNoCancelQuestion(PS(setTo) + " " + now + PS(recently) + " " + value + " " +
                                                        breaks + PS(5712) + " " + value + " " + "?") == 6;
  };
  for (const auto& [key, value] : ReadFolderLocations()) {
    // A folder that does not exist, or the one already set, is no news.
    if (!FolderExists(value)) continue;
    if (key == "HNLOCATION=") {
      // Values from the file end in '/', so the stored folder gets one too; "/opt/HN" and
      // "/opt/HN/" are then the same.
      if (AddSlash(GenBridge.HNFolder) == value) continue;
      if (FolderMissing(GenBridge.HNFolder) || offer(GenBridge.HNFolder, value, 5710, 5711)) {
        GenBridge.HNFolder = value;
        WriteStyleLocationIni();
      }
      continue;
    }
    const bool drums = key == "DRUMSLOCATION=";
    const O option = drums ? O::DrumsFolder : O::VivopartsFolder;
    const std::string now = GenOptText(option);
    if (AddSlash(now) == value) continue;
    if (FolderMissing(now) || offer(now, value, drums ? 5713 : 5715, drums ? 5714 : 5716)) {
      SetGenOptText(option, value);
      // The generator folder option follows a newly taken drums folder even when it was already
      // set.
      if (drums) SetGenOptText(O::GeneratorFolder, ParentFolder(value));
      WriteStyleLocationIni();
    }
  }
}

void CheckGeneratorFoldersAtStartUp(bool firstStart) {
  // Comes first because it can fill in missing folders, and the dialog may then not be needed.
  CompareGeneratorFolderTicket();
  // A first start (no configuration file yet) always shows the dialog, with
  // the folders it derives filled in, so that the musician sees where the
  // accompaniment program and its libraries are taken from.
  if (firstStart || !GeneratorFoldersValid() || FolderMissing(GenOptText(O::DrumsFolder)) ||
      FolderMissing(GenOptText(O::VivopartsFolder)))
    RunGeneratorFolders(true);
  // Last resort when the dialog was skipped or left these empty. The paths are not tested here, so
  // they may name folders that do not exist.
  if (GenOptText(O::GeneratorFolder).empty()) SetGenOptText(O::GeneratorFolder, GeneratorFolderPath());
  if (GenOptText(O::DrumsFolder).empty()) SetGenOptText(O::DrumsFolder, GeneratorFolderPath() + "Drums/");
}

void RunGeneratorFolders(bool derive) {
  // This option stops the derivation and the write as well as the dialog.
  if (GenOptNumber(O::NoFoldersDialog) != 0) return;
  if (derive) {
    // The order matters: both sources may set HNFolder, and the defaults after them are built from
    // it.
    if (!DeriveFromOwnTree()) FindFoldersFromInstalledLocations();
    FillDefaultGeneratorFolders();
  }
  if (GeneratorFolderHooks.ShowFoldersDialog) GeneratorFolderHooks.ShowFoldersDialog();
  // With an empty folder the file stays as it is, and the folder beside the program remains in
  // use.
  if (!GenBridge.HNFolder.empty()) WriteStyleLocationIni();
}

std::string ReadStyleLocationIni() {
  std::ifstream in(ProgramFolderPath() + "DATA/StyleLocation.Ini", std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // 14 is the length of "STYLELOCATION=", matched in any letter case at the start of the first
  // line. Any other first line gives an empty text, the same as no file.
  if (line.size() < 14 || UpperCaseChars(line.substr(0, 14)) != "STYLELOCATION=") return {};
  return AddSlash(line.substr(14));
}

bool WriteStyleLocationIni() {
  const std::string folder = ProgramFolderPath() + "DATA/";
  std::error_code ec;
  // The error is not tested here: without the folder the file below cannot be opened, and that
  // returns false.
  fs::create_directories(folder, ec);
  // Written beside the target and then renamed over it, so a reader finds either the old file or
  // the new one, never half a line.
  const std::string path = folder + "StyleLocation.Ini", temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << "StyleLocation=" << GenBridge.HNFolder << "\r\n";
    if (!out) return false;
  }
  // Also resets `ec`, so the result speaks for the rename alone.
  fs::rename(temp, path, ec);
  return !ec;
}

}  // namespace vx
