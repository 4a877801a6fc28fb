#pragma once
// The performance windows reached from the main window: the big piano and
// the big clock (Window menu and tool buttons), and what they hook into.
#include <string>

namespace vx {

class TMainForm;

// The fan-out, position-display and stop hooks of the big piano and clock.
void InstallPerformanceWindows();
// Their menu items, enabled and connected.
void BuildPerformanceMenus(TMainForm& form);
// Options > Language and File's favourite-folder commands.
void BuildLanguageAndFolderMenus(TMainForm& form);
// Opens the big clock, or brings it up when it is open.
void ShowBigClockWindow();
// Start-up: the tips file made ready and, when the settings ask for it and
// the command line neither plays nor opens, the tip of the day.
void RunStartupTips();

// The conductor window: its hooks, its Transport menu item and key
// forwarding, the show/close toggle, and its creation at start-up.
void InstallConductorWindow();
void BuildConductorMenu(TMainForm& form);
void ToggleConductorWindow();
void CreateConductorAtStartup();
// A loaded song's sections and chorus bars into the open conductor window.
void RefreshConductorAfterLoad();

// The karaoke window: its hooks (position displays, loader) and its Window
// menu item.
void InstallKaraokeWindow();
void BuildKaraokeMenu(TMainForm& form);
// A loaded audio file's karaoke graphics beside it shown, or the shown ones closed.
void ShowKaraokeOf(const std::string& audioFile);
void CloseKaraokeFile();

// The video window: its transport and loader hooks, its buttons' answers,
// Window > Show Video Window, and the main timer's start and drift check.
void InstallVideoWindow();
// A song's video: a file named by it, the one beside it, or none.
void OpenVideoOfSong(const std::string& file);
void OpenVideoBesideSong(const std::string& songFile);
void CloseVideoWindowFile();
void BuildVideoMenu(TMainForm& form);
void VideoTimerDuties();
// After a save: the open video copied beside the song under its name, when
// no such file is there.
void CopyVideoBesideSong(const std::string& songFile);

}  // namespace vx
