#pragma once
// The converter program: one conversion job from INPUT.TXT in the program
// folder, the reply in OUTPUT.TXT beside it, then the end.
namespace vx {

// Creates the application and the converter's forms, installs every service
// the converter calls, runs the event loop until the host form has closed
// and returns the exit code: 0 after every run (results travel in OUTPUT.TXT).
// Without a display it runs offscreen: no box waits for an answer, every
// message goes to standard error and the reply, and a request that cannot be
// read still gets a failed reply.
int RunConverterProgram(int argc, char** argv);

}  // namespace vx
