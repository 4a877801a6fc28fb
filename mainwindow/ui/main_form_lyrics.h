#pragma once
// The main window's lyrics commands: Window > Editing Windows > Big Lyrics
// Window (Shift+F2), Track > Copy Lyrics to Clipboard, and the hooks that let
// lyrics windows follow the position, the font settings and close.
class QAction;
class QWidget;

namespace vx {

class TMainForm;
class TLyricsWindow;

void BuildLyricsMenus(TMainForm* form);
// Track > Copy Lyrics to Clipboard: the lyrics of the current track's window.
void ConnectCopyLyrics(TMainForm* form, QAction* copy);
void InstallLyricsWindows();
// Options > Preferences shows the lyric window options on its Big Lyrics page;
// OK keeps them, Cancel takes them back.
QWidget* MakeLyricOptionsFrame(QWidget* page);
void CloseLyricOptionsFrame(QWidget* frame, bool ok);
// Opens a new lyrics window on the current track; nil when ten are open.
TLyricsWindow* OpenLyricsWindow(TMainForm* form);
// After a song is loaded: when the options ask for it and the song names a
// lyrics track, that track's lyrics window is opened (or brought up).
void OpenLyricsWindowForSong();

}  // namespace vx
