#pragma once
// SIGTERM and SIGINT (a logout, a kill, Ctrl+C in a terminal) end the
// program as its close box would, without waiting on any box: the handler
// only writes a byte into a pipe; the main loop reads it, keeps an edited
// song as the recovery song the next start offers, closes the open boxes
// and the main window, and ends the event loops.
namespace vx {

class TMainForm;

// Catches the signals from the first moment: one that comes before the
// window exists waits in the pipe until the window can act on it.
void CatchCloseSignals();
// The window that acts on them (the pipe is read from the event loop).
void InstallCloseSignals(TMainForm* form);
// The program is told to end: an edited song is written as the recovery
// song the next start offers, and the close then asks nothing about it and
// keeps its audio files.
void KeepWorkForNextStart();
// A close signal was taken up by the main loop.
bool CloseSignalReceived();
// The window was closed and the event loops told to end.
bool CloseSignalDone();

}  // namespace vx
