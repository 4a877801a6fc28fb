#pragma once
// The transport's position panels: the Now position in bars and in SMPTE
// time, From and Thru, tempo, meter, key and the measure offset, and the
// time slider. They show PositionDisplays; the main window places them and
// calls Refresh (or lets the song notices do it).
#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace vx {

class TPositionPanels : public QWidget {
  Q_OBJECT
 public:
  explicit TPositionPanels(QWidget* parent = nullptr);
  // Copies PositionDisplays into the controls.
  void Refresh();

  QLabel* NowPanel() const { return now_; }
  QLabel* SMPTEPanel() const { return smpte_; }
  QLabel* FromPanel() const { return from_; }
  QLabel* ThruPanel() const { return thru_; }
  QLabel* TempoButton() const { return tempo_; }
  QLabel* MeterButton() const { return meter_; }
  QLabel* KeyButton() const { return key_; }
  QLabel* MeasureOffsetButton() const { return offset_; }
  QSlider* TimeSlider() const { return slider_; }
  // The spin button beside the tempo: up and down.
  QToolButton* TempoUpButton() const { return tempoUp_; }
  QToolButton* TempoDownButton() const { return tempoDown_; }
  // The tempo with its spin button, the meter, the key and the measure
  // offset go to the song panel: the window places them there; this row
  // keeps the positions and the slider.
  void GiveSongControlsTo(QWidget* songPanel);

 signals:
  // A click on the tempo spin button: +1 up, -1 down.
  void TempoSpin(int direction);

 private:
  QLabel* now_;
  QLabel* smpte_;
  QLabel* from_;
  QLabel* thru_;
  QLabel* tempo_;
  QLabel* meter_;
  QLabel* key_;
  QLabel* offset_;
  QSlider* slider_;
  QToolButton* tempoUp_;
  QToolButton* tempoDown_;
  QWidget* tempoBox_;
  QWidget* spin_;
};

// Makes every change of the displays refresh these panels (one set at a
// time): they follow the song notices until they are destroyed.
void ConnectPositionPanels(TPositionPanels* panels);
// The user holds the connected panels' time slider.
bool PositionSliderDragging();

}  // namespace vx
