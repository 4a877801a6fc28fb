#pragma once
// The converter program without windows: with no display (or the offscreen
// platform asked for) no one can answer a box, so a request runs here without
// loading the window system at all; boxes go to standard error and into the
// reply. Only a request whose tool may ask in a dialog (tools 3 and 6: the
// format chooser, the WMA dialogs) still runs with the forms, which are
// loaded then.
namespace vx {

// True when the converter would run offscreen (RunConverterProgram's rule):
// the offscreen platform is asked for, or there is no display and the
// platform asked for is none, X11 or Wayland. False with a -platform option.
bool ConverterRunsWithoutDisplay(int argc, char** argv);

// Runs one request from INPUT.TXT without windows and returns the exit code
// (0; results travel in OUTPUT.TXT), or kConverterNeedsForms, having changed
// nothing, when the request's tool may show a dialog.
constexpr int kConverterNeedsForms = -1;
int RunConverterWithoutForms();

// Loads the converter's forms (librulmhnxforms.so beside the program) and
// runs RunConverterProgram there; 1 with a message on standard error when
// they cannot be loaded.
int RunConverterWithForms(int argc, char** argv);

}  // namespace vx
