// The effect tool program: processes the audio listed in "INPUT.TXT" of its
// own folder (the folder of the name it was started by, which may be a link)
// and answers in "OUTPUT.TXT" there.
#include <unistd.h>

#include <string>

#include "audio/processing/fx_tools/fx_effects.h"

int main(int argc, char** argv) {
  std::string self = argc > 0 && argv[0] ? argv[0] : "";
  if (self.find('/') == std::string::npos) {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    self = n > 0 ? std::string(buf, size_t(n)) : "./vxfx";
  }
  return vx::fx::RunFxTool(self.substr(0, self.rfind('/') + 1));
}
