/*
 * Finds compressed recordings below a folder and has each one decoded into a WAV beside it, in two
 * passes: the first compares dates and settles which files to do, the second decodes them one by
 * one. Decoding, questions, progress and messages all go through StyleAudioInstallHooks, so this
 * code opens no window itself. Dates link one run to the next: a new WAV takes its source's write
 * time, so a later run that wants only newer sources finds the two equal and skips it. The
 * disk-space threshold and the progress flag are shared state that outlives a single call.
 */
#include "editing/drums/styles/style_audio_install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_options.h"
#include "core/file_system.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"

namespace fs = std::filesystem;

namespace vx {

// This is 512 MiB. A yes to the question makes it 256 MiB, the next yes 128 MiB, and nothing here
// raises it again, so the lowered limit also holds for later batches.
int64_t DiskSpaceThreshold = 536870912;
TStyleAudioInstallHooks StyleAudioInstallHooks;

namespace {

// Without a hook the answer is no, so low space or a failed decode stops the batch instead of
// letting it run on unasked.
bool Ask(const std::string& caption, const std::string& text) {
  return StyleAudioInstallHooks.AskYesNo ? StyleAudioInstallHooks.AskYesNo(caption, text) : false;
}

void CloseProgress() {
  if (StyleAudioInstallHooks.CloseProgress) StyleAudioInstallHooks.CloseProgress();
}

// True while a progress window opened from here has not been closed from here; it lets one window
// serve many files.
bool g_progressOpen = false;

// A dot counts only after the last slash: "/a.b/take" becomes "/a.b/take.wav", while "/a/take.mp3"
// becomes "/a/take.wav".
std::string WithExtension(const std::string& path, const std::string& ext) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

}  // namespace

int32_t FileAgeOf(const std::string& path) {
  // The file is really opened, not just looked up by name, so one that exists but may not be read
  // gives 0, which the batch treats as blocked.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  const bool ok = fstat(fd, &st) == 0;
  ::close(fd);
  return ok ? PackFileDate(int64_t(st.st_mtim.tv_sec)) : -1;
}

void CopyFileAge(const std::string& source, const std::string& dest) {
  struct stat st {};
  if (stat(source.c_str(), &st) != 0) return;
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, dest.c_str(), times, 0);
}

int64_t FolderFreeSpace(const std::string& folder) {
  if (StyleAudioInstallHooks.FreeSpace) return StyleAudioInstallHooks.FreeSpace(folder);
  struct statvfs v {};
  if (statvfs(folder.c_str(), &v) != 0) return -1;
  return int64_t(v.f_bavail) * int64_t(v.f_frsize);
}

bool IsNetworkFolder(const std::string& folder) {
  if (StyleAudioInstallHooks.IsNetworkFolder) return StyleAudioInstallHooks.IsNetworkFolder(folder);
  struct statfs f {};
  if (statfs(folder.c_str(), &f) != 0) return false;
  // The cast keeps magic numbers with the top bit set, such as CIFS, comparable where f_type is a
  // signed type.
  switch (static_cast<uint32_t>(f.f_type)) {
    case 0x6969u:      // NFS
    case 0x517Bu:      // SMB
    case 0xFF534D42u:  // CIFS
    case 0xFE534D42u:  // SMB2
    case 0x65735546u:  // FUSE (sshfs)
      return true;
    default:
      return false;
  }
}

std::vector<std::string> FindStyleAudioSources(const std::string& folder, bool doWMA, bool doMP3) {
  std::vector<std::string> out;
  const std::string root = AddSlash(folder);
  for (const char* ext : {".WMA", ".MP3"}) {
    if ((std::string(ext) == ".WMA" && !doWMA) || (std::string(ext) == ".MP3" && !doMP3)) continue;
    std::vector<std::string> found;
    std::error_code ec;
    // The error_code forms keep the walk from throwing: an error in stepping on ends it, and what
    // was found so far is still returned.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      const std::string name = it->path().filename().string();
      // The name must be longer than the extension, so a file called just ".mp3" is passed over,
      // while "Take.Mp3" is found.
      if (name.size() > 4 && UpperCaseChars(name.substr(name.size() - 4)) == ext)
        found.push_back(fs::relative(it->path(), root, ec).string());
    }
    std::sort(found.begin(), found.end());
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

bool DecompressStyleAudioFile(const std::string& source, const std::string& dest, int32_t amount, int32_t max) {
  const std::string folder = fs::path(dest).parent_path().string();
  if (!IsNetworkFolder(folder)) {
    const int64_t free = FolderFreeSpace(folder);
    // An unknown amount (-1) passes without a question. With 400 MiB free the first file asks;
    // after a yes the limit is 256 MiB, so the next file goes through silently.
    if (free >= 0 && free < DiskSpaceThreshold) {
      const std::string q = PS(2650) + " " + std::to_string(free / 1048576) + " " + PS(2651) + " " + folder + ".\n" +
                            PS(2652);
      if (!Ask(PS(2653), q)) {
        CloseProgress();
        g_progressOpen = false;
        return false;
      }
      DiskSpaceThreshold /= 2;
    }
  }
  if (!g_progressOpen && StyleAudioInstallHooks.OpenProgress) {
    StyleAudioInstallHooks.OpenProgress(PS(2641) + " " + std::to_string(max) + " " + PS(2642), max);
    g_progressOpen = true;
  }
  std::string error;
  int32_t code = 0;
  const bool ok = StyleAudioInstallHooks.Decode && StyleAudioInstallHooks.Decode(source, dest, error, code);
  if (ok) {
    CopyFileAge(source, dest);
    const bool abort = StyleAudioInstallHooks.StepProgress && StyleAudioInstallHooks.StepProgress(amount);
    // Cancel is noticed only after a file is finished, so its WAV stays. The last file of the
    // batch closes the window too.
    if (abort || amount == max) {
      CloseProgress();
      g_progressOpen = false;
    }
    return !abort;
  }
  auto theFile = [](const std::string& path) { return PS(2654) + " \"" + path + "\" "; };
  std::string text = theFile(source) + PS(2655) + "\n\n" + error + "\n\n";
  // A file that cannot be opened is most often held by another program.
  if (code == -1000 || code == -1001) text += theFile(source) + PS(2656) + "\n\n";
  else if (code >= -1004 && code <= -1002) text += theFile(dest) + PS(2656) + "\n\n";
  text += PS(3377);
  // A yes skips the failed file: the result tells whether the batch goes on, not whether this file
  // was decoded.
  if (Ask(PS(3378), text)) return true;
  CloseProgress();
  g_progressOpen = false;
  return false;
}

bool DecompressStyleAudioFolder(const std::string& folder, bool doWMA, bool doMP3, int32_t& wanted, int32_t& done,
                                bool onlyNewer, bool force) {
  wanted = done = 0;
  const std::string root = AddSlash(folder);
  const std::vector<std::string> names = FindStyleAudioSources(root, doWMA, doMP3);
  if (names.empty()) return false;
  std::vector<bool> flags(names.size(), false);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string path = root + names[i];
    const std::string dest = WithExtension(path, ".wav");
    const int32_t d = FileAgeOf(path);
    std::error_code ec;
    const bool destExists = fs::exists(dest, ec);
    const int32_t e = destExists ? FileAgeOf(dest) : 0;
    // A missing WAV has age 0, so a source with a positive date counts as newer.
    const bool newer = d > e;
    const bool blocked = destExists ? (d == 0 || e == 0) : d == 0;
    bool flag = force || !onlyNewer || newer;
    // Blocked files are dropped before they are counted, and the batch carries on without them.
    // The message names the source if that could not be opened, otherwise the WAV.
    if (flag && blocked) {
      flag = false;
      if (StyleAudioInstallHooks.Flash)
        StyleAudioInstallHooks.Flash(10000, PS(3370) + " " +
                                                (d != 0 ? dest : path));
    }
    flags[i] = flag;
    if (flag) ++wanted;
  }
  // A second loop is needed because the progress window takes the final count as its maximum when
  // the first file starts.
  for (size_t i = 0; i < names.size(); ++i) {
    if (!flags[i]) continue;
    ++done;
    const std::string path = root + names[i];
    if (!DecompressStyleAudioFile(path, WithExtension(path, ".wav"), done, wanted)) return false;
  }
  return true;
}

bool InstallStyleAudio() {
  int32_t wanted = 0, done = 0;
  const bool complete = DecompressStyleAudioFolder(GenOptText(TGeneratorOption::DrumsFolder), true, true, wanted,
                                                   done, true, false);
  std::string text;
  // Covers both a folder without sources and one whose WAVs are all up to date; the false returned
  // for the former is then not looked at.
  if (wanted == 0) {
    text = PS(2605);
  } else {
    text = std::to_string(done) + " / " + std::to_string(wanted) + " " + PS(2606);
    if (!complete) text += " " + PS(2607);
  }
  if (StyleAudioInstallHooks.Message) StyleAudioInstallHooks.Message(text);
  return true;
}

}  // namespace vx
