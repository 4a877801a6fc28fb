#pragma once
// The video window's settings: the song time at which the video starts, the
// offset, whether and how video and song are kept in step, how often the
// drift is checked and how much drift is left alone.
#include <string>

#include "song/ui/range_forms.h"

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace vx {

// The per-song offsets of the video (int32 each) in SongSettings.
constexpr uint32_t kSongVideoOffsetMs = 7812;
constexpr uint32_t kSongVideoStartTick = 7816;

class TVideoOffset : public TMyForm2 {
  Q_OBJECT
 public:
  explicit TVideoOffset(QWidget* owner);

  QSpinBox* SpinEdit1 = nullptr;  // offset in ms
  QSpinBox* SpinEdit2 = nullptr;  // least seconds between drift checks
  QSpinBox* SpinEdit3 = nullptr;  // drift tolerance in ms
  QComboBox* ComboBox1 = nullptr; // sync method
  QCheckBox* CheckBox2 = nullptr; // sync on
  QPushButton* StartOfSongButton = nullptr;
  QPushButton* StartOfBarButton = nullptr;
  QPushButton* HelpButton = nullptr;

 protected:
  void done(int result) override;
};

// Runs the dialog; true when it closed with OK (the start tick is then stored).
bool RunVideoSettingsDialog(QWidget* owner, const std::string& caption, int helpContext);

}  // namespace vx
