#include "songfiles/song_file_hooks.h"

#include "core/flash_messages.h"
#include "settings/settings_hooks.h"

namespace vx {

TSongFileHooks SongFileHooks;

bool SongFileAskYesNo(const std::string& text) { return SongFileHooks.AskYesNo && SongFileHooks.AskYesNo(text); }

void SongFileFlash(int ms, const std::string& text) {
  if (SongFileHooks.ShowFlashMessage)
    SongFileHooks.ShowFlashMessage(ms, text);
  else if (SettingsHooks.ShowFlashMessage)
    SettingsHooks.ShowFlashMessage(text, ms);
  else
    ShowFlashMessage(ms, text);
}

bool SongFileQuiet() { return SongFileHooks.IsJukeboxOrBatchBusy && SongFileHooks.IsJukeboxOrBatchBusy(); }

}  // namespace vx
