#pragma once
// The plug-in test program, "vxw_plugin_probe" beside the program: a
// plug-in's code first runs there, so a plug-in that crashes or hangs costs
// the program nothing.
//
//   vxw_plugin_probe lv2 [--bundle FOLDER]... URI...
//       'r' once the LV2 descriptions are loaded, then one byte per URI:
//       'o' the plug-in ran a block, 'f' it could not be run
//   vxw_plugin_probe vst PATH
//       's' an instrument, 'e' an effect, 'f' no VST plug-in
//
// The answers go to file descriptor 3; what a plug-in prints itself goes to
// standard output and standard error as the program's does.
namespace vx {

constexpr const char* kPluginProbeProgramName = "vxw_plugin_probe";
constexpr int kPluginProbeReplyFd = 3;

// The test program's work, for its main.
int PluginProbeMain(int argc, char** argv);

}  // namespace vx
