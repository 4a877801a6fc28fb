#pragma once
// The main window's jukebox: Transport > Jukebox..., the jukebox's next and
// previous song commands, the advance to the next song (WM_USER+8) with its
// pause between songs, the session's play list kept at program end, and the
// small notices WM_USER+7 (current track), +100 (key signature), +107 (undo
// level) and +108 (file-dialog helper finished).
#include <cstdint>

#include "platform/messages.h"

class QTimer;

namespace vx {

class TMainForm;

void BuildJukeboxMenus(TMainForm* form);
void InstallJukebox();
// The jukebox plays its list.
bool JukeboxActive();
// The jukebox stops playing its list (a recording starts); the list stays.
void EndJukeboxMode();
// A song opened by hand replaces the jukebox's: its mode ends and its play
// list goes, so neither the song's end nor ">" goes on with it.
void ForgetJukeboxList();
// The session's play list, kept at program end.
void SaveJukeboxSession();
// The messages above: true when the message was one of them.
bool JukeboxAndNoticeMessage(TMainForm* form, uint32_t msg, WPARAM wParam, LPARAM lParam);
// WM_USER+8: wParam 1 starts at once, 0 honours the pause; lParam 0 next,
// -1 previous, 1 the current song again without loading.
void PlayNextJukeSong(TMainForm* form, WPARAM wParam, LPARAM lParam);
// The pause before the next song starts (nil when none is armed).
QTimer* JukeboxPauseTimer();

}  // namespace vx
