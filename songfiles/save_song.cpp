/*
 * Saves the song under its current name or one chosen in a dialog, replacing the old file once the
 * new one is complete. SaveSong and SaveSongAs pick a writer by type; the native and MIDI writers
 * produce a temporary file beside the target, and FinishTempSave backs up the old file, renames
 * the new one over it, prunes the backups and stamps the result. SaveSong later compares that
 * stamp to notice changes made elsewhere. FileIOError carries the failure code between these
 * steps, and CurrentSongFile names the target during a save.
 */
#include "songfiles/save_song.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "core/error_box_hook.h"
#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/input_state.h"
#include "core/message_catalogue.h"
#include "song/load_loss.h"
#include "song/shared_globals.h"
#include "core/song_file_io.h"
#include "core/text_helpers.h"
#include "core/untyped_file.h"
#include "core/window_handles.h"
#include "song/song_notice.h"
#include "platform/file_io.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "songfiles/seq_writer.h"
#include "songfiles/smf_writer.h"
#include "core/flash_messages.h"
#include "core/ui_services.h"
#include "songfiles/song_file_hooks.h"
#include "songfiles/song_file_names.h"

namespace vx {

TSaveSongHooks SaveSongHooks;

namespace {

int RealRename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

// Renames go through this pointer, so the step can be replaced; a replacement must return 0 or an
// errno value, which FinishTempSave turns into an I/O code.
int (*SaveSongRename)(const std::string& from, const std::string& to) = &RealRename;

namespace {

// Identifies one state of a file on disk. An empty Path means that no file is recorded.
struct TFileStamp {
  std::string Path;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = -1;
  struct timespec Modified {};
};
TFileStamp SongFileStamp;

// Fills s only after stat succeeded, so a failure leaves it untouched.
bool StampOf(const std::string& path, TFileStamp& s) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  s.Path = path;
  s.Device = st.st_dev;
  s.Inode = st.st_ino;
  s.Size = st.st_size;
  s.Modified = st.st_mtim;
  return true;
}

}  // namespace

// Call after the file was opened or saved. A file that cannot be examined clears the stamp, and
// SongFileChangedOnDisk then reports no change.
void NoteSongFileOnDisk(const std::string& path) {
  if (!StampOf(path, SongFileStamp)) SongFileStamp = TFileStamp{};
}

// Answers for the stamped path alone; with any other path there is nothing to compare, and the
// result is false.
bool SongFileChangedOnDisk(const std::string& path) {
  if (path.empty() || SongFileStamp.Path != path) return false;
  TFileStamp now;
  // Gone, or no file any more: nothing of anyone's is overwritten (the save
  // itself reports what stands in the way).
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !StampOf(path, now)) return false;
  // The device and inode catch a file replaced by renaming another over it, even when size and
  // time agree; the nanoseconds catch a rewrite within the same second.
  return now.Device != SongFileStamp.Device || now.Inode != SongFileStamp.Inode || now.Size != SongFileStamp.Size ||
         now.Modified.tv_sec != SongFileStamp.Modified.tv_sec || now.Modified.tv_nsec != SongFileStamp.Modified.tv_nsec;
}

namespace {

// Quiet runs show nothing, so callers must pass on the failure through their result as well.
void Tell(const std::string& text) {
  if (SongFileQuiet()) return;
  ShowErrorBox(text, "");
}

int RenameFile(const std::string& from, const std::string& to) { return SaveSongRename(from, to); }

// The folder part is dropped first, so a dot in a folder name is not taken for an extension:
// "a.b/song" gives an empty string and "a.b/song.mid" gives ".MID".
std::string UpperExt(const std::string& path) {
  const std::string name = FileNameOnly(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : UpperCaseAscii(name.substr(dot));
}

// "<song>_<n>.BKS": the name of a backup (and, hidden, of its partial copy).
bool IsBackupName(const std::string& name) { return UpperExt(name) == ".BKS"; }

// False also when either path cannot be examined, which sends BackupFolderFor on to its checks of
// the song's own folder.
bool SameDevice(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

// A folder of this user that no other user may write, also when reached
// through a link (what counts is the folder the backups go into).
bool IsOwnFolder(const std::string& folder) {
  std::string f = folder.empty() ? std::string(".") : folder;
  if (f.size() > 1 && f.back() == '/') f.pop_back();
  struct stat st {};
  // Mask 022 covers the write bits of group and others: mode 0755 passes, while 0775 is refused.
  return ::stat(f.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

// A copy of the file with its mode and modification time, written beside the
// destination under a name no other file has and then renamed to it; 0 or
// an errno.
int CopyKeepDate(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    const int e = errno;
    ::close(in);
    return e;
  }
  std::string part;
  const int out = CreateFileBeside(to, part);
  if (out < 0) {
    const int e = errno;
    ::close(in);
    return e;
  }
  int err = 0;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than asked for, so the rest of the block is sent until all n are
    // out.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, buf + done, size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        err = errno;
        break;
      }
      done += w;
    }
    if (err) break;
  }
  if (!err && ::fchmod(out, st.st_mode & 07777) != 0) err = errno;
  if (!err) {
    // The times are set after the last write, which would otherwise change them again. The result
    // is ignored: a copy with the wrong date is still a usable backup.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
  }
  // The data is flushed before the rename, so that the backup's name does not appear before its
  // contents are on disk.
  if (!err && ::fsync(out) != 0) err = errno;
  ::close(in);
  // Closing can report a write error too; the first error found is the one returned.
  if (::close(out) != 0 && !err) err = errno;
  if (!err && std::rename(part.c_str(), to.c_str()) != 0) err = errno;
  if (err) ::unlink(part.c_str());
  return err;
}

// Lists regular files named "<stem>_<digits>.BKS", for one song or, with a null songName, for any.
// The folder must end in "/", because names are appended to it directly. A folder that cannot be
// opened gives an empty list.
std::vector<TBackupRec> ListBackups(const std::string& folder, const std::string* songName) {
  std::vector<TBackupRec> table;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return table;
  while (dirent* ent = ::readdir(d)) {
    const std::string name = ent->d_name;
    if (UpperExt(name) != ".BKS") continue;
    const std::string stem = name.substr(0, name.size() - 4);
    const size_t us = stem.rfind('_');
    // "Song.BKS" has no underscore and "Song_.BKS" no number, so neither is treated as a backup.
    if (us == std::string::npos || us + 1 == stem.size()) continue;
    if (!std::all_of(stem.begin() + long(us) + 1, stem.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (songName && BackupBaseName(name) != *songName) continue;
    struct stat st {};
    if (::stat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    table.push_back({name, int64_t(st.st_mtime)});
    // Stops at 1000 entries, in whatever order the folder returns them.
    if (table.size() >= 1000) break;
  }
  ::closedir(d);
  return table;
}

// Done also covers a target with nothing to keep. FinishTempSave gives up the save on Failed
// alone; with NoFolder it goes on without a backup.
enum class TBackupResult { Done, NoFolder, Failed };

// Carries what MakeBackup found out to the pruning after the save. Table is the listing from
// before the new copy was made, and an empty Path means that no copy exists.
struct TBackupPlan {
  std::string Folder;
  std::string Path;  // the new backup
  std::vector<TBackupRec> Table;
  int32_t Max = 0;
};

// Copies the target into the backup folder as "<song>_<n>.BKS"; the old
// backups are pruned only after the save succeeded (PruneAfterSave).
TBackupResult MakeBackup(const std::string& target, TBackupPlan& plan) {
  if (FileSizeOf(target) <= 0) return TBackupResult::Done;  // missing or empty: nothing to keep
  plan.Folder = BackupFolderFor(target);
  const std::string song = FileNameNoExt(FileNameOnly(target));
  int32_t n = 1;
  if (FolderExists(plan.Folder)) {
    plan.Table = FindSongBackups(plan.Folder, song);
    plan.Max = MainOptions.GetInt32(MainOpt::BackupsPerSong);
    // A song without backups of its own is measured against the folder's total, so its first
    // backup can push out the oldest one of another song.
    if (plan.Table.empty()) {
      plan.Table = FindAllBackups(plan.Folder);
      plan.Max = MainOptions.GetInt32(MainOpt::BackupsPerDrive);
    }
    // Numbering looks at this song's backups even when Table lists the whole folder. With Song_3
    // and Song_7 present the next is 8; gaps are not filled.
    n = HighestBackupNumber(FindSongBackups(plan.Folder, song), song) + 1;
  } else if (::mkdir(plan.Folder.c_str(), 0700) != 0 && errno != EEXIST) {
    Tell(PS(2613));
    return TBackupResult::NoFolder;
  }
  // Never a folder another user owns or may write: the backups would be
  // theirs to read, replace or remove.
  if (!IsOwnFolder(plan.Folder)) {
    Tell(PS(2613));
    plan.Table.clear();
    return TBackupResult::NoFolder;
  }
  // Clears partial copies left by interrupted runs before a new one is started.
  RemoveStalePartialFiles(plan.Folder, &IsBackupName);
  plan.Path = plan.Folder + song + "_" + std::to_string(n) + ".BKS";
  if (CopyKeepDate(target, plan.Path) != 0) {
    Tell(PS(5350) + " " + target + " " + PS(5339) + " " + plan.Path);
    plan.Path.clear();
    return TBackupResult::Failed;
  }
  return TBackupResult::Done;
}

}  // namespace

// Clears partial files in the program's own backup folder and the audio temporary folder; backup
// folders beside songs are handled by MakeBackup when it uses them.
void RemoveStaleSaveLeftovers() {
  RemoveStalePartialFiles(ProgramFolderPath() + "VXBackup/", &IsBackupName);
  RemoveStalePartialFiles(AudioTempFolderPath(), [](const std::string& name) { return IsRecoveryFileName(name); });
}

std::string BackupFolderFor(const std::string& path) {
  const std::string program = ProgramFolderPath();
  std::string folder = FolderOfPath(path);
  if (folder.empty()) folder = "./";
  if (SameDevice(folder, program)) return program + "VXBackup/";
  // On another file system: beside the song when its folder and any backup
  // folder there are the user's own, else the program's own backup folder.
  const std::string beside = WithSlash(folder) + "VXBackup/";
  if (IsOwnFolder(folder) && (!FileExistsFF(beside) || IsOwnFolder(beside))) return beside;
  return program + "VXBackup/";
}

// Cuts at the last underscore, so "My_Song_12.BKS" belongs to "My_Song"; a name without one is
// returned whole, less its extension.
std::string BackupBaseName(const std::string& fileName) {
  const std::string stem = FileNameNoExt(FileNameOnly(fileName));
  const size_t us = stem.rfind('_');
  return us == std::string::npos ? stem : stem.substr(0, us);
}

// Returns 0 for a name without an underscore or with anything but digits after it.
int32_t BackupNumberOf(const std::string& fileName) {
  const std::string stem = FileNameNoExt(FileNameOnly(fileName));
  const size_t us = stem.rfind('_');
  if (us == std::string::npos) return 0;
  int64_t n = 0;
  for (size_t i = us + 1; i < stem.size(); ++i) {
    if (stem[i] < '0' || stem[i] > '9') return 0;
    // "Song_12" goes from 0 to 1 and then to 1 * 10 + 2 = 12. Long digit runs stop at INT32_MAX,
    // and the 64-bit n leaves room for the product before it is capped.
    n = std::min<int64_t>(n * 10 + (stem[i] - '0'), INT32_MAX);
  }
  return int32_t(n);
}

std::vector<TBackupRec> FindSongBackups(const std::string& folder, const std::string& songName) {
  return ListBackups(folder, &songName);
}

std::vector<TBackupRec> FindAllBackups(const std::string& folder) { return ListBackups(folder, nullptr); }

// Gives 0 when the song has no backup in the table, so that numbering starts at 1.
int32_t HighestBackupNumber(const std::vector<TBackupRec>& table, const std::string& songName) {
  int32_t n = 0;
  for (const TBackupRec& r : table)
    if (BackupBaseName(r.FileName) == songName) n = std::max(n, BackupNumberOf(r.FileName));
  return n;
}

// Removes at most one file per call. The table predates the new backup: with max 5 and 5 old
// entries the oldest goes and 5 files remain, while with 4 old entries nothing is removed.
void PruneBackups(const std::string& folder, const std::vector<TBackupRec>& table, int32_t max) {
  if (table.empty() || int32_t(table.size()) < max) return;
  const auto oldest = std::min_element(table.begin(), table.end(), [](const TBackupRec& a, const TBackupRec& b) {
    // Backups keep the modification time of the song they copy, so the order is by the age of the
    // song's version, and two may share a time; the lower number then counts as older.
    return a.Time != b.Time ? a.Time < b.Time : BackupNumberOf(a.FileName) < BackupNumberOf(b.FileName);
  });
  const std::string path = folder + oldest->FileName;
  // Without a trash hook, or when it reports failure, the file is erased for good.
  if (MainOptions.GetBool(MainOpt::BackupsToRecycleBin) && SaveSongHooks.MoveToTrash && SaveSongHooks.MoveToTrash(path))
    return;
  if (!EraseFileForce(path)) Tell(PS(5351) + " " + path);
}

// Puts a finished temporary file in place of target. The backup comes first, while the target
// still holds the old version, and the pruning last, so a failed save costs no old backup. On
// failure temp is erased and FileIOError is set.
bool FinishTempSave(const std::string& temp, const std::string& target) {
  TBackupPlan plan;
  // Failing to copy the old version ends the save, as replacing the target would lose that
  // version.
  if (MainOptions.GetBool(MainOpt::MakeBackups) && MakeBackup(target, plan) == TBackupResult::Failed) {
    EraseFile(temp);
    FileIOError = FileIOPastEnd;
    return false;
  }
  // The new file keeps the mode (and group) of the one it replaces.
  const int err = PrepareFileToReplace(temp, target) ? RenameFile(temp, FileWrittenThrough(target)) : errno;
  if (err != 0) {
    Tell(PS(5350) + " " + temp + " " + PS(5339) + " " + target);
    // The target still holds its previous version: the copy just made is
    // not a backup of anything that was replaced.
    if (!plan.Path.empty()) EraseFile(plan.Path);
    EraseFile(temp);
    FileIOError = uint8_t(IOCodeFromErrno(err, true));
    // The code is narrowed to eight bits and callers take 0 as success, so a failed rename must
    // not leave 0 behind.
    if (FileIOError == 0) FileIOError = FileIOPastEnd;
    return false;
  }
  if (!plan.Path.empty()) PruneBackups(plan.Folder, plan.Table, plan.Max);
  CurrentSongFile = target;
  // Stamped after the rename, so the next save does not mistake this one for a change made
  // elsewhere.
  NoteSongFileOnDisk(target);
  return true;
}

namespace {

// The native path of Save and Save As.
bool SaveNative(const std::string& target, bool scrap) {
  FileIOError = 0;
  // A missing hook counts as enough space. A refusal still needs a code in FileIOError, because
  // callers check it together with the result.
  if (SaveSongHooks.EnoughDiskSpaceForSave && !SaveSongHooks.EnoughDiskSpaceForSave(target)) {
    FileIOError = FileIOPastEnd;
    return false;
  }
  // Written into a new file of its own beside the target (never over a file
  // of the user's that happens to have the temporary name).
  const std::string temp = SaveSEQFileBeside(target, scrap);
  bool ok = false;
  if (!temp.empty() && FileIOError == 0) {
    // Runs before the rename, so a refusal leaves the old song file as it was and just the
    // temporary file is dropped.
    if (SaveSongHooks.KeepRegionsOutsideFile && !SaveSongHooks.KeepRegionsOutsideFile(target)) {
      EraseFile(temp);
      FileIOError = FileIOPastEnd;
      CurrentSongFile = target;
      return false;
    }
    ok = FinishTempSave(temp, target);
    // A scrap is saved without becoming the current song, so the song's audio events are not bound
    // to its file.
    if (ok && !scrap && SaveSongHooks.RebindAudioEventsToSavedSong) SaveSongHooks.RebindAudioEventsToSavedSong(target);
  } else {
    // The writer has told the user of a failed write; only a save the user
    // stopped in its progress window is reported as cancelled.
    const bool cancelled = SongFileHooks.SaveCancelled && SongFileHooks.SaveCancelled();
    if (FileIOError == 0) FileIOError = FileIOPastEnd;
    if (FileIOError == FileIOPastEnd) Tell(cancelled ? PS(2612) : PS(41) + " " + target);
  }
  // Set after a failure as well; SaveSongAs puts the former name back in that case.
  CurrentSongFile = target;
  return ok;
}

// The writer's FileIOError is left as it is on failure, and the target has not been touched at
// that point.
bool SaveMidi(const std::string& target, bool format0, bool karaoke, bool scrap) {
  const std::string temp = WriteMIDIFileBeside(target, scrap, format0, karaoke);
  if (temp.empty() || FileIOError != 0) return false;
  return FinishTempSave(temp, target);
}

void RedrawAfterKaraoke() {
  // The karaoke save rearranged lyrics and tracks: the Tracks, chords and lyrics windows redraw.
  NotifySong(TSongChange::Tracks, kNoticeSongViewsChanged);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
}

bool PathHasAccompMarks(const std::string& upper) {
  return upper.find(".KXM") != std::string::npos || upper.find(".KXS") != std::string::npos ||
         upper.find(".KXX") != std::string::npos;
}

// Expects the extension in upper case with its dot, as UpperExt returns it. An unknown or empty
// one gives 0, which callers replace with a default.
int TypeOfExt(const std::string& ext) {
  if (ext == ".SEQ") return kSaveTypeSeq;
  if (ext == ".MID") return kSaveTypeMid;
  if (ext.rfind(".KX", 0) == 0) return kSaveTypeAccomp;
  if (ext == ".DP") return kSaveTypeDrumPattern;
  if (ext == ".KAR") return kSaveTypeKaraoke;
  if (ext == ".WAV") return kSaveTypeWav;
  if (ext == ".WMA") return kSaveTypeWma;
  if (ext == ".MP3") return kSaveTypeMp3;
  if (ext == ".MP4") return kSaveTypeMp4;
  if (ext == ".M4A") return kSaveTypeM4a;
  if (ext == ".XML") return kSaveTypeXml;
  return 0;
}

// The array is indexed by type number, so its order must match the kSaveType constants; a number
// outside 1 to 12 falls back to ".SEQ".
const char* ExtOfType(int type) {
  static const char* const exts[] = {".SEQ", ".SEQ", ".MID", ".MID", ".KXM", ".DP", ".KAR",
                                     ".WAV", ".WMA", ".MP3", ".MP4", ".M4A", ".XML"};
  return exts[type >= 1 && type <= 12 ? type : 1];
}

// Answers of the three-way question.
constexpr int kAnswerYes = 6, kAnswerNo = 7, kAnswerCancel = 2;

// The question before a save over the file whose load left something out:
// Yes (the default) saves under another name, No overwrites, Cancel does not
// save. Quiet runs keep the file.
int AskAboutLossySource(const std::string& target) {
  if (SongFileQuiet()) return kAnswerCancel;
  return AskYesNoCancelQuestion(target + " was opened without " + SongLoadLoss.What +
                                ".\r\n\r\nSaving over it would write the file without them.\r\n\r\n"
                                "Yes: save under another name (the file stays as it is).\r\n"
                                "No: overwrite the file.\r\nCancel: do not save.");
}

}  // namespace

// Saves under the current name, and turns to Save As when there is no name, the file is read-only,
// or the type is not one to save over directly. The questions come before the wait cursor and
// before anything is written, so declining leaves the file and FileIOError unchanged.
bool SaveSong() {
  const std::string target = CurrentSongFile;
  const std::string upper = UpperCaseAscii(target);
  if (target.empty()) return SaveSongAs(false, true, false);
  if (FileExistsFF(target) && IsFileReadOnly(target)) {
    Tell(target + " " + PS(5352));
    return SaveSongAs(false, true, false);
  }
  if (PathHasAccompMarks(upper) || upper.find(".WAV") != std::string::npos) return SaveSongAs(false, true, false);
  if (SaveWouldLoseLoadedData(target)) {
    const int answer = AskAboutLossySource(target);
    if (answer == kAnswerYes) return SaveSongAs(false, true, false);
    if (answer != kAnswerNo) return false;
  }
  if (SongFileChangedOnDisk(target) &&
      !AskYesNoQuestion(target + " has been changed on disk since it was opened or saved here. Overwrite it?"))
    return false;
  const uint32_t cursor = ChangeCursor(IDC_WAIT);
  const std::string ext = UpperExt(target);
  bool ok = false;
  if (ext == ".SEQ") {
    ok = SaveNative(target, false);
  } else if (ext == ".MID" || ext == ".DP") {
    ok = SaveMidi(target, false, false, false);
  } else if (ext == ".KAR") {
    ok = SaveMidi(target, false, true, false);
    RedrawAfterKaraoke();
  } else if (ext == ".XML" && SaveSongHooks.SaveOtherType) {
    ok = SaveSongHooks.SaveOtherType(kSaveTypeXml, target);
  } else {
    FileIOError = FileIOPastEnd;
    if (!SongFileQuiet()) ShowErrorBox(PS(1926) + " [" + ext + "] \r\n\r\n" + PS(41), PS(28));
  }
  ChangeCursor(cursor == IDC_WAIT ? IDC_ARROW : cursor);
  // A writer may report success and still leave an I/O code, so both must agree before the song
  // counts as unmodified.
  ok = ok && FileIOError == 0;
  if (ok) Song.SongModified = false;
  // The file now holds the song as it is.
  if (ok) ClearLoadLoss();
  return ok;
}

// Builds the list of types, asks for a name, settles the type from name and filter, and saves.
// Song state changes hands only after success: a scrap or failed save restores the old file name
// and leaves SongModified alone.
bool SaveSongAs(bool SaveScrap, bool Regular, bool AsTemplate) {
  std::string filter = PS(966) + " (.SEQ)|*.SEQ|";
  // Must stay in step with filter: entry i here belongs to filter pair i + 1, and the dialog's
  // filterIndex is turned back into a type through it.
  std::vector<int> types = {kSaveTypeSeq};
  if (!AsTemplate) {
    filter += PS(967) + " (.MID)|*.MID|" + PS(968) + " (.MID)|*.MID|";
    types.insert(types.end(), {kSaveTypeMid, kSaveTypeMid0});
  }
  if (!SaveScrap && !AsTemplate) {
    filter += PS(3234) + "|*.KXM;*.KXS|" + PS(969) + " (.DP)|*.DP|" + PS(1281) + " (.KAR)|*.KAR|";
    types.insert(types.end(), {kSaveTypeAccomp, kSaveTypeDrumPattern, kSaveTypeKaraoke});
  }
  filter += PS(986) + " (.WAV)|*.WAV|" + PS(2575) + " (.WMA)|*.WMA|" + PS(1676) + " (.MP3)|*.MP3|" + PS(5354) +
            " (.MP4)|*.MP4|" + PS(5355) + " (.M4A)|*.M4A|" + PS(6070) + " (.XML)|*.XML|";
  types.insert(types.end(), {kSaveTypeWav, kSaveTypeWma, kSaveTypeMp3, kSaveTypeMp4, kSaveTypeM4a, kSaveTypeXml});

  const std::string oldFile = CurrentSongFile;
  std::string proposed;
  if (SaveScrap)
    proposed = "*.SEQ";
  else if (!oldFile.empty())
    proposed = PathNoExt(oldFile) + (Regular ? "" : ".KAR");
  else
    proposed = Regular ? "*.SEQ" : "*.KAR";
  const std::string title = SaveScrap ? PS(302) : AsTemplate ? PS(2614) : std::string();
  // An unnamed song or an unknown extension proposes the native type.
  int preType = TypeOfExt(UpperExt(oldFile));
  if (preType == 0) preType = kSaveTypeSeq;
  // Counts from 1. For "song.mid" with the full list, kSaveTypeMid is types[1] and the index
  // becomes 2; a type missing from the list leaves 1.
  int filterIndex = 1;
  for (size_t i = 0; i < types.size(); ++i)
    if (types[i] == preType) filterIndex = int(i) + 1;

  std::string folderForDialog;
  if (AsTemplate) {
    folderForDialog = ProgramFolderPath() + "Templates/";
    if (!FolderExists(folderForDialog) && ::mkdir(folderForDialog.c_str(), 0755) != 0) {
      Tell(PS(2615));
      return false;
    }
    // Checked before the dialog opens, so the user does not choose a name for a folder that cannot
    // be written.
    if (::access(folderForDialog.c_str(), W_OK | X_OK) != 0) {
      Tell(PS(2616));
      return false;
    }
    if (proposed.find('/') == std::string::npos) proposed = folderForDialog + proposed;
  }
  if (!SaveSongHooks.SaveFileDialog) return false;
  // The + 1 skips the dot, so the dialog gets "SEQ" rather than ".SEQ". It reports the chosen
  // filter through filterIndex, and an empty result means that no name was chosen.
  std::string target =
      SaveSongHooks.SaveFileDialog(ExtOfType(preType) + 1, filter, title, proposed, filterIndex);
  if (target.empty()) return false;
  // Templates are read from their one folder, whichever folder the dialog showed.
  if (AsTemplate) target = folderForDialog + FileNameOnly(target);

  // An index outside the list falls back to type 1 rather than reading beyond the vector.
  const int selected = filterIndex >= 1 && size_t(filterIndex) <= types.size() ? types[size_t(filterIndex) - 1] : 1;
  const std::string ext = UpperExt(target);
  int type = TypeOfExt(ext);
  // Both MIDI formats share one extension, so the chosen filter decides between them.
  if (type == kSaveTypeMid && selected == kSaveTypeMid0) type = kSaveTypeMid0;
  const bool appended = ext.empty();
  // A typed extension that is known overrides the filter. An unknown one, as in "tune.v2", stays
  // in the name and the filter sets the type; "tune" with the second filter chosen becomes
  // "tune.MID".
  if (type == 0) type = selected;
  if (appended) target += ExtOfType(type);
  if (FileExistsFF(target)) {
    if (IsFileReadOnly(target)) {
      Tell(target + " " + PS(5353));
      return false;
    }
    // The extension was added after the dialog closed, so the dialog never saw the final name and
    // the overwrite question has to be asked here.
    if (appended && !AskYesNoQuestion(PS(303))) return false;
  }
  if (!SaveScrap && SaveWouldLoseLoadedData(target)) {
    const int answer = AskAboutLossySource(target);
    // Starts over with a new dialog; CurrentSongFile has not been changed yet, so the proposal is
    // the same.
    if (answer == kAnswerYes) return SaveSongAs(SaveScrap, Regular, AsTemplate);
    if (answer != kAnswerNo) return false;
  }

  // Set before writing and put back below for a scrap or a failed save, so the song is not left
  // tied to a file that does not hold it.
  CurrentSongFile = target;
  const uint32_t cursor = ChangeCursor(IDC_WAIT);
  bool ok = false;
  FileIOError = 0;
  switch (type) {
    case kSaveTypeSeq:
      ok = SaveNative(target, SaveScrap);
      break;
    case kSaveTypeMid:
    case kSaveTypeDrumPattern:
      ok = SaveMidi(target, false, false, SaveScrap);
      break;
    case kSaveTypeMid0:
      ok = SaveMidi(target, true, false, SaveScrap);
      break;
    case kSaveTypeKaraoke:
      // The remap dialog is skipped for a song from a drum pattern file and when Regular is not
      // set. Where it is needed, a missing hook counts as a refusal, and the old name returns
      // because nothing was written.
      if (Regular && UpperExt(oldFile) != ".DP" &&
          !(SaveSongHooks.RunRemapKarDialog && SaveSongHooks.RunRemapKarDialog())) {
        CurrentSongFile = oldFile;
        ChangeCursor(cursor == IDC_WAIT ? IDC_ARROW : cursor);
        return false;
      }
      ok = SaveMidi(target, false, true, SaveScrap);
      RedrawAfterKaraoke();
      break;
    default:
      if (SaveSongHooks.SaveOtherType) {
        ok = SaveSongHooks.SaveOtherType(type, target);
      } else {
        FileIOError = FileIOPastEnd;
        if (!SongFileQuiet()) ShowErrorBox(PS(1926) + " [" + UpperExt(target) + "] \r\n\r\n" + PS(41), PS(28));
      }
      break;
  }
  ok = ok && FileIOError == 0;
  if (SaveScrap || !ok) {
    CurrentSongFile = oldFile;
  } else {
    if (SaveSongHooks.UpdateTitleAndPunchState) SaveSongHooks.UpdateTitleAndPunchState();
    Song.SongModified = false;
    // Saved under another name (or over the source after the question): no
    // save can now drop silently what the load left out.
    ClearLoadLoss();
  }
  ChangeCursor(cursor == IDC_WAIT ? IDC_ARROW : cursor);
  return ok;
}

}  // namespace vx
