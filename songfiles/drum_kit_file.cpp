/*
 * Loads the note map and patch map of a drum kit file into SmallFilesVars. The first byte must lie
 * in the accepted range; then the tables are read from fixed offsets into local arrays. The shared
 * maps are written after the reads have succeeded, so a refused or unreadable file leaves the
 * previous kit in place.
 */
#include <cstring>

#include "core/error_box_hook.h"
#include "core/message_catalogue.h"
#include "core/song_file_io.h"
#include "core/untyped_file.h"
#include "settings/settings_hooks.h"
#include "songfiles/small_files.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TSmallFilesVars SmallFilesVars;
bool ReadDrumKitFile(const std::string& FileName) {
  TUntypedFile f;
  AssignFile(f, FileName);
  ResetFileReadOnly(f, 1);
  FileIOError = uint8_t(IOResult());
  if (FileIOError != 0) return false;
  uint8_t kind = 0;
  BlockRead(f, &kind, 1);
  int code = IOResult();
  // A refused kind returns false with FileIOError still 0, since the read itself worked.
  if (code == 0 && (kind < 67 || kind > 79)) {
    ShowErrorBox(PS(1269), FileName);
    CloseFile(f);
    IOResult();
    return false;
  }
  uint8_t notes[128] = {}, patches[128] = {};
  if (code == 0) {
    SeekFile(f, 163);
    BlockRead(f, notes, 128);
    code = IOResult();
  }
  const bool withPatches = notes[0] >= 67 && notes[0] <= 79;
  if (code == 0 && withPatches) {
    SeekFile(f, 421);
    BlockRead(f, patches, 128);
    code = IOResult();
  }
  CloseFile(f);
  // Fetching the result also clears it, so the close cannot disturb a later check; code still
  // holds the result of the reads.
  IOResult();
  FileIOError = uint8_t(code);
  if (code != 0) {
    DosError(code);
    return false;
  }
  std::memcpy(SmallFilesVars.DrumKitNoteMap, notes, 128);
  if (withPatches)
    std::memcpy(SmallFilesVars.DrumKitPatchMap, patches, 128);
  else
    for (int i = 0; i < 128; ++i) SmallFilesVars.DrumKitPatchMap[i] = uint8_t(i);
  return true;
}

}  // namespace vx
