#pragma once
// The Tempo Map window: one line per tempo change; insert, delete, change,
// fill a range with a ramp, clear. Closing it minimizes it.
#include "editing/ui/map_list_window.h"

namespace vx {

class TTempoWindow : public TMapListWindow {
  Q_OBJECT
 public:
  explicit TTempoWindow(QWidget* parent = nullptr);

  QPushButton* PB1;  // &Ins
  QPushButton* PB2;  // &Del
  QPushButton* PB3;  // &Change
  QPushButton* PB4;  // &Fill
  QPushButton* PB5;  // Clear

  void FillTempoListBox();
  void ChaseCurrentTempoTime(bool chaseTime);
  void DeleteCurrentTempo();
  void TempoAddEditScreen(bool newEvent);
  void FillEditScreen();
  void ClearTempoMap();

 protected:
  void Refill() override { FillTempoListBox(); }
  void ChaseLineTime() override { ChaseCurrentTempoTime(true); }
  void Command(int command) override;
  bool ExtraKey(int key) override;
  LRESULT Message(uint32_t msg, WPARAM wParam, LPARAM lParam) override;
  // WM_USER+2: the tempo at bpmAddress (a double) goes in at tick.
  void MessageToInsertTempo(WPARAM bpmAddress, LPARAM tick);
};

}  // namespace vx
