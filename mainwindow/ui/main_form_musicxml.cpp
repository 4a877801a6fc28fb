#include "mainwindow/ui/main_form_musicxml.h"

#include "mainwindow/load_a_file.h"
#include "mainwindow/ui/main_form_print.h"
#include "notation/musicxml/musicxml_export.h"
#include "notation/musicxml/musicxml_import.h"
#include "notation/musicxml/ui/musicxml_dialogs.h"
#include "notation/musicxml/ui/musicxml_install.h"

namespace vx {

void InstallMusicXmlFileTypes() {
  InstallMusicXml();
}

void InstallMusicXmlExportHooks() {
  MusicXmlExportHooks.RunSaveXmlDialog = &RunSaveXmlDialog;
  // The writer takes its notation from the lead sheet's printed drawing.
  MusicXmlExportHooks.RenderTrackForMusicXml = &RenderTrackForMusicXmlInLeadSheet;
}

}  // namespace vx
