#pragma once
// The harmony engine's settings dialog "Brevaldi Harmony": seventeen sliders
// over a skinned background, a preset list per voice, the choir mode, preview
// and OK. Its slider values are the live settings the render reads.
#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace vx {

// Slider ids (the controls' tags).
enum : int {
  kHarmonyLevelSlider = 10,    // 10..13
  kHarmonyGenderSlider = 14,   // 14..17
  kHarmonyPanSlider = 18,      // 18..21
  kHarmonyPortamentoSlider = 22,
  kHarmonyOctaveSlider = 23,
  kHarmonyTimingSlider = 24,
  kHarmonyPitchSlider = 25,
  kHarmonyDrySlider = 26,
  kHarmonyOkButton = 30,
  kHarmonyPreviewButton = 31,
  kHarmonyVoiceLabel = 40,     // 40..43
  kHarmonyPresetList = 50,     // 50..53
  kHarmonyChoirList = 54,
};

// Slider formulas: value from position and position from value.
double HarmonyLevelValue(int position);
int HarmonyLevelPosition(double value);
double HarmonyGenderValue(int position);
int HarmonyGenderPosition(double value);
double HarmonyLinearValue(int position);
int HarmonyLinearPosition(double value);
// The OCTAVE slider's value at the end of tracking: 0, 0.5 or 1.
double HarmonyOctaveSnap(int position);

// One line of a UI text file with the code page in force for it.
struct THarmonyTextLine {
  std::string Bytes;
  uint16_t CodePage = 0;  // 0: the system's ANSI page
};
// Reads a UI text file from the program folder, else the current folder:
// a CR ends a line's text, an LF the line, the end of the file the list (a
// last line without LF is not used); "#<number>" lines set the code page of
// the lines after them and are not items. False when no file was found.
bool ReadHarmonyTextFile(const std::string& name, size_t maxBytes, bool keepCodePageLines,
                         std::vector<THarmonyTextLine>& lines);
// The line's text as UTF-16 (at most 160 characters).
std::u16string HarmonyTextLineWide(const THarmonyTextLine& line);

class THarmonyBackground;

class THarmonyEngineDialog : public QDialog {
  Q_OBJECT
 public:
  explicit THarmonyEngineDialog(QWidget* parent = nullptr);
  // False when the skin could not be loaded (its message was shown).
  bool Ready() const { return ready_; }
  QSlider* Slider(int id) const;
  QComboBox* List(int id) const;
  QPushButton* OkButton() const { return ok_; }
  QPushButton* PreviewButton() const { return preview_; }
  // The preview's processing and playback; false after "Error previewing file".
  bool RunPreview();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QSlider* MakeSlider(int id, int x, int y, int length, bool vertical);
  double ValueOf(int id, int position) const;
  int PositionOf(int id) const;
  double* Cell(int id) const;
  void EndTracking(int id);
  void StoreSelections();
  void OkClick();

  bool ready_ = false;
  THarmonyBackground* background_ = nullptr;
  QSlider* sliders_[17] = {};
  QComboBox* lists_[5] = {};
  QLabel* labels_[4] = {};
  QPushButton* ok_ = nullptr;
  QPushButton* preview_ = nullptr;
};

// Shows the dialog modally over the parent; 1 for OK, 0 for cancel or a
// failed start.
int RunHarmonyEngineDialog(QWidget* parent);

}  // namespace vx
