#pragma once
// Save and Save As: the song is written into a new file beside the target
// under a name no other file has, the previous version of the target is kept
// in a backup folder "VXBackup" of the user's own, and only then does the new
// file take the target's name and mode (an atomic rename over the old file,
// so the target is never missing). A save whose backup or rename fails is a
// failed save: the old file stays, the song stays modified and the user is
// told.
#include <cstdint>
#include <string>
#include <vector>

#include "settings/program_start.h"  // CurrentSongFile

namespace vx {

// The song's full path; empty for an untitled song.

struct TSaveSongHooks {
  // The save dialog: default extension, filter ("caption|pattern|" pairs),
  // title and proposed name; the chosen path (empty when cancelled) and the
  // 1-based index of the filter that was selected.
  std::string (*SaveFileDialog)(const std::string& defaultExt, const std::string& filter, const std::string& title,
                                const std::string& proposed, int& filterIndex) = nullptr;
  // Moves a file into the desktop's trash; false when it cannot.
  bool (*MoveToTrash)(const std::string& path) = nullptr;
  // The karaoke remap dialog; true when confirmed.
  bool (*RunRemapKarDialog)() = nullptr;
  // Writers of other subsystems (accompaniment song files, audio, MusicXML)
  // by the Save As type number; false on failure.
  bool (*SaveOtherType)(int type, const std::string& target) = nullptr;
  void (*UpdateTitleAndPunchState)() = nullptr;
  // Audio regions around a native save: the disk check before it; before the
  // new file replaces the target, regions kept outside the song (undo levels,
  // clipboard) whose audio lies in the target get files of their own (false:
  // the save stops); after it, the song's regions live in the saved file.
  bool (*EnoughDiskSpaceForSave)(const std::string& target) = nullptr;
  bool (*KeepRegionsOutsideFile)(const std::string& target) = nullptr;
  void (*RebindAudioEventsToSavedSong)(const std::string& target) = nullptr;
};
extern TSaveSongHooks SaveSongHooks;

// Renames a file; 0 or the errno of the failure. The real rename unless a
// test stands in for a failing file system.
extern int (*SaveSongRename)(const std::string& from, const std::string& to);

// Save types of the Save As filter, in its order.
enum : int {
  kSaveTypeSeq = 1,
  kSaveTypeMid = 2,
  kSaveTypeMid0 = 3,
  kSaveTypeAccomp = 4,
  kSaveTypeDrumPattern = 5,
  kSaveTypeKaraoke = 6,
  kSaveTypeWav = 7,
  kSaveTypeWma = 8,
  kSaveTypeMp3 = 9,
  kSaveTypeMp4 = 10,
  kSaveTypeM4a = 11,
  kSaveTypeXml = 12,
};

// Save asks before it overwrites a file that another program (or another
// copy of this one) changed since the song was opened from it or saved to it.
bool SaveSong();
bool SaveSongAs(bool SaveScrap, bool Regular, bool AsTemplate);

// Remembers how the song's file looks on disk now (after it was opened or
// saved), for Save to notice a later change by someone else.
void NoteSongFileOnDisk(const std::string& path);
// The remembered file is `path` and it changed on disk since.
bool SongFileChangedOnDisk(const std::string& path);

// Keeps the target's previous version as a backup (when backups are on) and
// renames the finished temporary file over the target, giving it the
// target's mode; erases the temporary file and returns false (after telling
// the user) when that fails.
bool FinishTempSave(const std::string& temp, const std::string& target);

// Backups.
struct TBackupRec {
  std::string FileName;  // without folder
  int64_t Time = 0;      // modification time
};
// The backup folder of a file, with its final '/': "VXBackup" in the program
// folder for a file on the program folder's file system; on another, beside
// the file when its folder (and a "VXBackup" there) is the user's own and no
// other user may write it, else the program folder's. A backup keeps the
// file's mode.
std::string BackupFolderFor(const std::string& path);
// Removes the hidden partial files that killed saves left in the program's
// backup folder and beside the recovery song (none still being written).
void RemoveStaleSaveLeftovers();
// Base name (the name without extension up to its last "_") and number
// (between the last "_" and the extension; 0 without "_").
std::string BackupBaseName(const std::string& fileName);
int32_t BackupNumberOf(const std::string& fileName);
// The song's own backups ("<song>_<n>.BKS", the base compared exactly), or
// every backup of the folder.
std::vector<TBackupRec> FindSongBackups(const std::string& folder, const std::string& songName);
std::vector<TBackupRec> FindAllBackups(const std::string& folder);
int32_t HighestBackupNumber(const std::vector<TBackupRec>& table, const std::string& songName);
// Deletes the oldest entry when the table holds at least max entries.
void PruneBackups(const std::string& folder, const std::vector<TBackupRec>& table, int32_t max);

}  // namespace vx
