#pragma once
// The main window's side of the plug-in host.
namespace vx {

// Run by the main timer: the first plug-in since program start whose output
// turned invalid stops playback and is named once in an error box.
void ReportPluginFault();

}  // namespace vx
