#include "mainwindow/ui/main_form_musicxml.h"

#include "mainwindow/load_a_file.h"
#include "songfiles/musicxml/musicxml_import.h"
#include "songfiles/musicxml/ui/musicxml_install.h"

namespace vx {

void InstallMusicXmlFileTypes() {
  InstallMusicXml();
  LoadFileHooks.ImportMusicXml = &ImportMusicXML;
}

}  // namespace vx
