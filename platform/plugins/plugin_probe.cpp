#include "platform/plugins/plugin_probe.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/plugins/lv2_host.h"
#include "platform/plugins/vst_host.h"

namespace vx {

namespace {

bool Answer(char c) { return ::write(kPluginProbeReplyFd, &c, 1) == 1; }

// Ends without the plug-ins' exit code (static destructors, handlers), which
// may wait for threads of theirs: the answers are all given.
[[noreturn]] void End(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

char ProbeVst(const char* path) {
  try {
    TVstHost host;
    TVstPlugIn p(&host);
    p.DLLFileName = path;
    p.Open();
    const char r = p.IsSynth() ? 's' : 'e';
    p.UnLoad();
    return r;
  } catch (...) {
    return 'f';
  }
}

}  // namespace

int PluginProbeMain(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "vst" && argc == 3) End(Answer(ProbeVst(argv[2])) ? 0 : 3);
  if (mode == "lv2") {
    int i = 2;
    // Bundle folders the program loaded beside the search path.
    for (; i + 1 < argc && std::strcmp(argv[i], "--bundle") == 0; i += 2) Lv2LoadBundleFolder(argv[i + 1]);
    Lv2WorldAvailable();
    if (!Answer('r')) End(3);
    for (; i < argc; ++i) {
      std::string why;
      if (!Answer(ProbeLv2Plugin(argv[i], why) ? 'o' : 'f')) End(3);
    }
    End(0);
  }
  std::fprintf(stderr, "usage: %s lv2 [--bundle FOLDER]... URI... | vst PATH\n", kPluginProbeProgramName);
  return 2;
}

}  // namespace vx
