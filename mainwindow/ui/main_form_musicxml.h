#pragma once
// MusicXML through the File menu's existing items: Open and Import (and a
// dropped file) read ".XML" scores, Save and Save As write them.
namespace vx {

void InstallMusicXmlFileTypes();
// The MusicXML writer's save dialog and the drawing it captures.
void InstallMusicXmlExportHooks();

}  // namespace vx
