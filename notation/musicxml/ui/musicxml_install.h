#pragma once
// Start-up of MusicXML: the load dialog and the Save As writer for ".XML"
// (the export's own calls are filled by the program's install routine).
namespace vx {

void InstallMusicXml();

}  // namespace vx
