#pragma once
// The wait window shown while the program waits for an outside program to
// end: it says which program runs and offers Cancel, which ends that program
// and leaves the song as it was. Modeless, so the main window may be
// disabled meanwhile; the wait loop polls it.
namespace vx {

struct TUiServices;
// Fills the program-wait slots of the UI services. Part of InstallUiServices.
void FillProgramWaitServices(TUiServices& services);

}  // namespace vx
