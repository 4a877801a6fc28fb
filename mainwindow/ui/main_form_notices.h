#pragma once
// The song notices the main window and the windows it opens follow. The main
// window subscribes when it is made and unsubscribes when it goes; each part
// below takes the kinds of notice it shows. A window that follows notices of
// its own (the Tracks, Bars, guitar and karaoke windows) subscribes where it
// is made and unsubscribes when it is destroyed (FollowSongNotices).
#include "song/song_notice.h"

class QObject;

namespace vx {

// Subscribes the listener until the window is destroyed.
void FollowSongNotices(QObject* window, TSongListener listener);

// The main window's listener: every part below in turn.
void MainFormNoticed(const TSongNotice& n);

void TransportNoticed(const TSongNotice& n);       // main_form_transport.cpp: menus, buttons, displays, tempo
void MenuCommandsNoticed(const TSongNotice& n);    // main_form_menucmds.cpp: speed menu, loop button
void NotationNoticed(const TSongNotice& n);        // main_form_notedraw.cpp: the notation windows
void LeadSheetNoticed(const TSongNotice& n);       // main_form_print.cpp: the lead sheet windows
void StepRecordNoticed(const TSongNotice& n);      // main_form_guitar.cpp: step record, count-in box
void VideoNoticed(const TSongNotice& n);           // main_form_video.cpp: the synced video
void BigClockNoticed(const TSongNotice& n);        // main_form_performance.cpp
void ChordsNoticed(const TSongNotice& n);          // main_form_chords.cpp
void LevelMetersNoticed(const TSongNotice& n);     // main_form_audiorec.cpp
void TrackMetersNoticed(const TSongNotice& n);     // main_form_trackmeters.cpp
void KeyboardNoticed(const TSongNotice& n);        // main_form_piano.cpp
void ConductorNoticed(const TSongNotice& n);       // main_form_conductor.cpp
void JukeboxNoticed(const TSongNotice& n);         // main_form_jukebox.cpp
void EditWindowsNoticed(const TSongNotice& n);     // main_form_eventlist.cpp: windows that follow the position
void PianoRollsNoticed(const TSongNotice& n);      // program_install.cpp
void PluginWindowsNoticed(const TSongNotice& n);   // main_form_plugwin.cpp
void TranzportNoticed(const TSongNotice& n);       // tranzport.cpp: the control surface

}  // namespace vx
