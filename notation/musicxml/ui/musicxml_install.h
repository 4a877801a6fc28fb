#pragma once
// Start-up of MusicXML: the load and save dialogs, the drawing the export
// captures, and the Save As writer for ".XML".
namespace vx {

void InstallMusicXml();

}  // namespace vx
