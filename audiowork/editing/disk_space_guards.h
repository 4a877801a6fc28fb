#pragma once
// Disk-space guards: before an audio edit writes new files, its estimate of
// the bytes it will write is compared with the free space of the folder that
// receives them (statvfs; the current directory is never changed). When
// erasing audio undo data would make room the user is asked; otherwise the
// edit is refused with a message naming both figures. Figures are 64-bit.
#include <cstdint>
#include <string>

namespace vx {

// Free bytes of the folder's file system (-1 when the query fails); tests may
// replace it with a stand-in figure.
using TFreeDiskSpaceSource = int64_t (*)(const std::string& folder);
void SetFreeDiskSpaceSource(TFreeDiskSpaceSource source);
int64_t FreeDiskSpaceOf(const std::string& folder);

// needed + needed / 512 + 1 + 200,000.
int64_t AddDiskSpaceMargin(int64_t needed);

// The common course: true when free space (of folder) covers needed, or the
// user let undo data be erased and that made room. ending names the command.
bool CheckDiskSpace(int64_t needed, const std::string& folder, const std::string& ending, bool askAlways);
void WarnLowDiskForUndo(const std::string& folder);

// Inserting or deleting time, which rewrites all audio: false only when the
// user let undo data be erased (the command is then repeated); when short
// otherwise the figures are shown and the edit goes on.
bool EnoughDiskSpaceForTimeEdit();
bool EnoughDiskSpaceForInsert(int32_t tick, int32_t mode, bool useFileInPlace, const std::string& fileName,
                              int32_t track);
bool EnoughDiskSpaceForSave(const std::string& fileName);
bool EnoughDiskSpaceForTrackUndo(int32_t track);
bool EnoughDiskSpaceForAllTracksUndo(bool allTracks);
bool EnoughDiskSpaceForEdit(int64_t extraBytes);
// Cut: the selected tracks' audio and two headers; Copy: the selected audio
// slots' audio from FromValue through ThruValue.
bool EnoughDiskSpaceForAudioCut();
bool EnoughDiskSpaceForAudioCopy();
// The paste guard for a paste at atTick: what the target slots keep around
// the pasted span, the tracks a gap moves, the pasted copies and their
// headers; empty target slots take the clipboard's audio kind first
// (clipKinds: the clipboard's kind per slot 0..96). Stores the estimate in
// LastPasteRequirement.
extern int64_t LastPasteRequirement;
bool EnoughDiskSpaceForAudioPaste(int32_t pasteMode, int32_t repeats, bool oneTrack, int32_t atTick,
                                  const uint8_t* clipKinds);

}  // namespace vx
