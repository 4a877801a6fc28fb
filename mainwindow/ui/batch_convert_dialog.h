#pragma once
// The Batch File Conversion dialog and the run it starts.
#include "core/ui/vx_form.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vx {

class TBatchConvertDialog : public TVXForm {
  Q_OBJECT
 public:
  explicit TBatchConvertDialog(QWidget* owner);
  QComboBox* ComboBox1;  // input type
  QComboBox* ComboBox2;  // output type
  QComboBox* ComboBox3;  // WMA quality
  QLineEdit* Edit1;      // input folder
  QLineEdit* Edit2;      // output folder
  QLineEdit* Edit3;      // suffix
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* OK;
  QPushButton* Cancel;
  QPushButton* Help;
  void ComboBox2Change();
  void Button1Click();
  void Button2Click();
  // The close check: false keeps the dialog open (with its message shown).
  bool FormCloseQuery(bool withOK);
  void done(int result) override;
};

// The command: the dialog, then the run over the chosen folder.
void RunBatchConvert();
// One file of the run written out as the output type (Ext ".SEQ" ...).
bool SaveBatchOutputFile(const std::string& OutName, const std::string& OutExt);
// A WAV encoded as WMA at the quality's bit rate; the real result.
bool ConvertWaveToWMA(const std::string& Source, const std::string& Dest, int32_t Quality);

}  // namespace vx
