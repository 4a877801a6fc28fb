// chordscope_vx: the chord detection program. Started with the exchange
// folder as its argument, it reads the project file there, finds the bars,
// tempo, chords and key of the audio it names, writes them back and exits;
// 0 on success, a code and a line on standard error otherwise.
#include <cstdio>
#include <string>

#include "chords/chordscope/chordscope_run.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: chordscope_vx <exchange folder>\n");
    return 1;
  }
  std::string folder = argv[1];
  if (!folder.empty() && folder.back() != '/') folder += '/';
  std::string error;
  const int code = vx::chordscope::RunChordDetection(folder, error);
  if (code != 0) std::fprintf(stderr, "chordscope_vx: %s\n", error.c_str());
  return code;
}
