#pragma once
// "Plugin settings (drag n drop to Sequencer/DAW)": whether tracks may be
// dragged out of the program, whether MIDI tracks leave as rendered audio,
// the audio file type, and the folder receiving the files (shown in the file
// browser or emptied into the trash from here).
#include <string>

#include "core/ui/vx_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vx {

class TDragDropDialog2 : public TVXForm {
  Q_OBJECT
 public:
  explicit TDragDropDialog2(QWidget* owner = nullptr);

  QCheckBox* CheckBox1 = nullptr;  // "Allow Drag n Drop"
  QCheckBox* CheckBox2 = nullptr;  // MIDI tracks as audio (the inverse of the option)
  QComboBox* DragAudioCombo = nullptr;
  QCheckBox* CheckBox6 = nullptr;  // empty the folder at start-up
  QCheckBox* AlwaysOnTopCheck = nullptr;
  QLineEdit* Edit4 = nullptr;      // the folder
  QPushButton* BitBtn1 = nullptr;  // browse
  QPushButton* Button15 = nullptr;  // "Update"
  QPushButton* Button3 = nullptr;   // "Show Files"
  QPushButton* Button2 = nullptr;   // "Recycle Now"

  void BrowseClick();
  void UpdateClick();
  void ShowFilesClick();
  void RecycleNowClick();

 protected:
  // Whichever button closes the dialog, the check boxes and the type are
  // stored; the folder only when it exists, else the dialog stays open.
  void done(int result) override;
};

// Creates, shows modally and frees the dialog.
void RunDragDropSettingsDialog(QWidget* owner);
// Moves one file or folder to the trash; when the trash refuses it, the file
// stays and an error box names it. True when it reached the trash.
bool RecycleFile(const std::string& name);
// Every entry of the folder to the trash; how many were handed over.
int RecycleFolderContents(const std::string& folder);
// Drops a final slash of a path longer than one character (the root keeps it).
std::string RemoveTrailingBackslash(const std::string& path);

}  // namespace vx
