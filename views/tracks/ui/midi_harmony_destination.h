#pragma once
// "Generate MIDI Harmony": where a generated MIDI harmony goes, asked before
// each generation: over the melody track, onto one new track, or onto several.
#include <QDialog>
#include <cstdint>

class QRadioButton;

namespace vx {

// 1 overwrite the melody track, 2 one new track, 3 several new tracks.
// Kept while the program runs; not saved.
extern uint8_t HarmonyDestination;

class TGenerateMIDIHarmonyDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TGenerateMIDIHarmonyDialog(QWidget* parent = nullptr);
  QRadioButton* RadioButtons[3] = {};

 protected:
  // The checked choice is stored on every close, OK or Cancel.
  void done(int result) override;
};

// Shows the dialog modally (no owner); true when it closed with OK.
bool RunMidiHarmonyDestinationDialog();

}  // namespace vx
