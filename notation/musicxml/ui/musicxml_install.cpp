#include "notation/musicxml/ui/musicxml_install.h"

#include "core/ui/message_boxes.h"
#include "notation/musicxml/musicxml_export.h"
#include "notation/musicxml/musicxml_import.h"
#include "notation/musicxml/ui/musicxml_dialogs.h"
#include "songfiles/save_song.h"

namespace vx {

namespace {

// The writer of other save types installed before: MusicXML takes ".XML"
// and hands every other type on.
bool (*OtherWriters)(int type, const std::string& target) = nullptr;

bool SaveOtherTypeWithXml(int type, const std::string& target) {
  if (type == kSaveTypeXml) return SaveSongAsMusicXml(target);
  return OtherWriters && OtherWriters(type, target);
}

}  // namespace

void InstallMusicXml() {
  MusicXmlImportHooks.RunLoadXmlDialog = &RunLoadXmlDialog;
  MusicXmlImportHooks.ShowImportError = [](const std::string& text) { ErrorStringMessageBox(text); };
  if (SaveSongHooks.SaveOtherType != &SaveOtherTypeWithXml) {
    OtherWriters = SaveSongHooks.SaveOtherType;
    SaveSongHooks.SaveOtherType = &SaveOtherTypeWithXml;
  }
}

}  // namespace vx
