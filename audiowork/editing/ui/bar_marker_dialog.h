#pragma once
// The bar-marker dialog: a location in ms, the beat of the bar it marks and
// the marker's type, with the bar and beat it falls on shown as it changes.
#include "core/ui/vx_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TBarMarker : public TVXForm {
  Q_OBJECT
 public:
  explicit TBarMarker(QWidget* owner);
  QLineEdit* EditID200;
  QComboBox* ComboBox3;  // beat
  QComboBox* ComboBox1;  // type
  QPushButton* Button1;
  QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6;
  void accept() override;
  // Reads the controls into the dialog state; false on an invalid location.
  bool ReadBarMarkerControls();
  void ShowBarMarkerState();
};

// Opens the dialog at ms (after offering to clear the markers within window
// ms of it when window is not 0); on OK stores the marker. True on OK.
bool ShowBarMarkerDialog(QWidget* owner, int32_t ms, int32_t window);

}  // namespace vx
