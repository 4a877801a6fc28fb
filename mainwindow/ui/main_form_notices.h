#pragma once
// The song notices the main window and the windows it opens follow. The main
// window subscribes when it is made and unsubscribes when it goes; each part
// below takes the kinds of notice it shows. A window that follows notices of
// its own (the Tracks, Bars, guitar and karaoke windows) subscribes where it
// is made and unsubscribes when it is destroyed (FollowSongNotices); the edit,
// notation, chord, clock, conductor and step record windows hold their own
// subscription.
#include "song/song_notice.h"

class QObject;

namespace vx {

// Subscribes the listener until the window is destroyed.
void FollowSongNotices(QObject* window, TSongListener listener);

// The main window's listener: every part below in turn.
void MainFormNoticed(const TSongNotice& n);

void TransportNoticed(const TSongNotice& n);       // main_form_transport.cpp: menus, buttons, displays, tempo
void MenuCommandsNoticed(const TSongNotice& n);    // main_form_menucmds.cpp: speed menu, loop button
void CountInBoxNoticed(const TSongNotice& n);      // main_form_guitar.cpp: the count-in box
void ChorusBarsNoticed(const TSongNotice& n);      // main_form_chords.cpp: the chorus bar buttons
void LevelMetersNoticed(const TSongNotice& n);     // main_form_audiorec.cpp
void TrackMetersNoticed(const TSongNotice& n);     // main_form_trackmeters.cpp
void KeyboardNoticed(const TSongNotice& n);        // main_form_piano.cpp
void JukeboxNoticed(const TSongNotice& n);         // main_form_jukebox.cpp
void EditWindowsNoticed(const TSongNotice& n);     // main_form_eventlist.cpp: windows that follow the position
void PluginWindowsNoticed(const TSongNotice& n);   // main_form_plugwin.cpp
void TranzportNoticed(const TSongNotice& n);       // tranzport.cpp: the control surface

}  // namespace vx
