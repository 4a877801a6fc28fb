#include "mainwindow/ui/main_form_plugins.h"

#include <string>

#include "core/message_catalogue.h"
#include "core/ui/message_boxes.h"
#include "plugins/plugin_host.h"
#include "plugins/transform_graph.h"
#include "transport/transport.h"

namespace vx {

namespace {
bool g_pluginFaultReported = false;

std::string TextOr(int id, const char* fallback) {
  const std::string s = PS(id);
  return s.empty() || s == " " ? fallback : s;
}
}  // namespace

void ReportPluginFault() {
  if (g_pluginFaultReported || !DXPluginHostForm || !TransformGraphVars.PluginFaultFlag.load(std::memory_order_acquire)) return;
  g_pluginFaultReported = true;
  // The transport stops as Stop does: a take in progress is offered for keeping.
  StopPlayback(true);
  ErrorStringMessageBox(TextOr(2568, "Plugin Error:") + " " + PluginFaultName() +
                        TextOr(2569, "(recommend quitting and restarting Tessarelium)"));
}

}  // namespace vx
