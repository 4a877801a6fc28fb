/*
 * Connects MusicXML to the program: it fills the import's hooks for the load dialog and error
 * messages, and sends a save either to the MusicXML writer or to the writer kept in OtherWriters.
 */
#include "notation/musicxml/ui/musicxml_install.h"

#include "core/ui/message_boxes.h"
#include "notation/musicxml/musicxml_export.h"
#include "notation/musicxml/musicxml_import.h"
#include "notation/musicxml/ui/musicxml_dialogs.h"
#include "songfiles/save_song.h"

namespace vx {

namespace {

bool (*OtherWriters)(int type, const std::string& target) = nullptr;

}  // namespace

bool SaveOtherTypeWithXml(int type, const std::string& target) {
  if (type == kSaveTypeXml) return SaveSongAsMusicXml(target);
  // Until a writer has been passed in, other types simply return false.
  return OtherWriters && OtherWriters(type, target);
}

void PassNonXmlSaveTypesTo(bool (*next)(int type, const std::string& target)) { OtherWriters = next; }

void InstallMusicXml() {
  MusicXmlImportHooks.RunLoadXmlDialog = &RunLoadXmlDialog;
  MusicXmlImportHooks.ShowImportError = [](const std::string& text) { ErrorStringMessageBox(text); };
}

}  // namespace vx
