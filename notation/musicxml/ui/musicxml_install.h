#pragma once
// Start-up of MusicXML: the load dialog and the Save As writer for ".XML"
// (the export's own calls are filled by the program's install routine).
#include <string>

namespace vx {

void InstallMusicXml();
// Save As in other types: MusicXML takes ".XML" and hands every other type
// to the writer given.
bool SaveOtherTypeWithXml(int type, const std::string& target);
void PassNonXmlSaveTypesTo(bool (*next)(int type, const std::string& target));

}  // namespace vx
