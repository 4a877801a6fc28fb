#pragma once
// "Harmony Progress": the small window with a bar that every harmony render
// shows, the real run and the settings dialog's preview alike; it cannot be
// closed while the render runs.
#include "harmony/harmony_engine.h"

class QWidget;
class QProgressBar;

namespace vx {

class THarmonyProgressWindow : public THarmonyProgress {
 public:
  explicit THarmonyProgressWindow(QWidget* owner) : owner_(owner) {}
  ~THarmonyProgressWindow() override { Close(); }
  bool Show() override;
  void SetPercent(int32_t percent) override;
  void Close() override;

 private:
  QWidget* owner_;
  QWidget* window_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

}  // namespace vx
