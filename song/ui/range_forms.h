#pragma once
// The bases of the range dialogs (TMyForm: From and Thru), of the one-time
// dialogs (TMyForm2: From) and of the event dialogs (TEventEditForm: a time
// and a duration with stepping). Each builds its rows of fields in a panel
// that the descendant places; fields are found by tag:
//   204 From label, 205/207/209 measure:beat:tick or hours:minutes:seconds,
//   206 From frames (SMPTE only); 210 Thru label, 211/213/215, 216 Thru frames;
//   107/108 duration beats and ticks.
// The colons between the fields are labels named Label1..Label4.
#include <cstdint>

#include "core/ui/vx_form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vx {

// A one-line right-aligned time field.
QLineEdit* MakeTimeField(QWidget* parent, int tag, int x, int y, int width);

class TMyForm : public TVXForm {
  Q_OBJECT
 public:
  explicit TMyForm(QWidget* owner = nullptr);

  uint16_t FrMeasure = 0, ThMeasure = 0;
  uint8_t FrBeat = 0, ThBeat = 0;
  int32_t FrTicks = 0, ThTicks = 0;
  uint8_t FrHours = 0, FrMinutes = 0, FrSeconds = 0, FrFrames = 0;
  uint8_t ThHours = 0, ThMinutes = 0, ThSeconds = 0, ThFrames = 0;
  QLineEdit* MemoID206 = nullptr;
  QLineEdit* MemoID216 = nullptr;
  QLabel* SMPTELabel = nullptr;
  QLabel* SMpteLabel2 = nullptr;
  int32_t TheOffset = 0;

  // The panel that holds both rows and the four range buttons.
  QWidget* RangePanel() const { return panel_; }
  QPushButton* StartOfSongButton = nullptr;  // "<<"
  QPushButton* StartOfBarButton = nullptr;   // "<"
  QPushButton* EndOfBarButton = nullptr;     // ">"
  QPushButton* EndOfSongButton = nullptr;    // ">>"

  void SetTheFromThruText();
  void SetTheSMPTEText();
  void AdjustFieldsForSMPTE();
  // Reads both rows into DialogFrom and DialogThru; on a bad field shows its
  // message, focuses it and returns false with the range unchanged.
  bool ValidateFromThru();
  void StartOfSong();
  void StartOfBar();
  void EndOfSong();
  void EndOfBar();
  // The hints of the four range buttons and the six time fields; with a
  // non-zero labelHint the From and Thru labels get that hint too.
  void SetRangeHints(int labelHint = 0);

 private:
  void Refresh();
  bool smpte_ = false;
  QWidget* panel_ = nullptr;
};

class TMyForm2 : public TVXForm {
  Q_OBJECT
 public:
  TMyForm2(QWidget* owner, bool showSMPTE);

  uint16_t FrMeasure = 0;
  uint8_t FrBeat = 0;
  int32_t FrTicks = 0;
  uint8_t FrHours = 0, FrMinutes = 0, FrSeconds = 0, FrFrames = 0;
  QLineEdit* MemoID206 = nullptr;
  QLabel* SMPTELabel = nullptr;
  int32_t TheOffset = 0;
  bool ShowSMPTE = false;

  QWidget* FromPanel() const { return panel_; }

  void SetTheFromText();
  void SetTheSMPTEText();
  void AdjustFieldsForSMPTE();
  bool ValidateFrom();
  void StartOfSong();
  void StartOfBar();

 protected:
  void Refresh();
  QWidget* panel_ = nullptr;
};

class TEventEditForm : public TMyForm2 {
  Q_OBJECT
 public:
  TEventEditForm(QWidget* owner, bool showSMPTE);

  QWidget* DurationPanel() const { return durPanel_; }
  QToolButton* TimeUpButton = nullptr;
  QToolButton* TimeDownButton = nullptr;
  QToolButton* DurUpButton = nullptr;
  QToolButton* DurDownButton = nullptr;

  void RedrawTimeControl(int32_t value, bool isDuration);
  // Reads the time (or duration) fields; any bad field gives 0, no message.
  void ValidateTimeControl(int32_t& value, bool isDuration);
  void IncOrDecTime(int direction);
  void IncOrDecDur(int direction);

 private:
  QWidget* durPanel_ = nullptr;
  int32_t shownTime_ = 0;
};

}  // namespace vx
