#pragma once
// Installs the audio importer into the running program: its hooks in the
// file loader, the converter it runs in process, its dialogs and questions.
namespace vx {

void InstallAudioImport();

// Set by a drop for the import it starts: Ctrl was held at the drop.
extern bool DropWithCtrl;

}  // namespace vx
