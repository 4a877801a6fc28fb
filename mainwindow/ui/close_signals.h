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
// Before the window exists (while this copy waits for a running one, or
// shows why it ends): a signal closes the open boxes and is remembered, so
// that the program ends instead of going on.
void WatchCloseSignalsBeforeWindow();
// The window that acts on them (the pipe is read from the event loop); it
// takes over from the watch before it.
void InstallCloseSignals(TMainForm* form);
// The program is told to end: an edited song is written as the recovery
// song the next start offers, and the close then asks nothing about it and
// keeps its audio files.
void KeepWorkForNextStart();
// A close signal came and waits in the pipe (before the window acts on it).
bool CloseSignalPending();
// A close signal was taken up by the main loop.
bool CloseSignalReceived();
// The window was closed and the event loops told to end.
bool CloseSignalDone();

}  // namespace vx
