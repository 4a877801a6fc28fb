// vxw_plugin_probe: runs plug-ins' code once each for the program's plug-in
// scan, so that a crash or hang there costs the program nothing.
#include "platform/plugins/plugin_probe.h"

int main(int argc, char** argv) { return vx::PluginProbeMain(argc, argv); }
