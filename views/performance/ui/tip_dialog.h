#pragma once
// "Tip of the Day": one tip at a time from the tips file, the next on
// request, and the "Show Tips at Startup" setting.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "core/ui/vx_form.h"

namespace vx {

// The binary tips file's name in the settings folder (set at start-up).
extern std::string TipsFileName;
constexpr int32_t TipsHelpContext = 49272;

class TTipDialog : public TVXForm {
 public:
  TTipDialog(const std::string& firstTip, QWidget* owner = nullptr);
  QLabel* LabelID101;
  QPushButton *OK, *NextTip, *Help;
  QCheckBox* ShowTipsatStartCheckBox;
};

// The start-up's part: the shipped tips copied into the settings folder when
// absent, the file name chosen for the language, and the binary file rebuilt
// when its text file is newer (an error is shown once).
void PrepareTipsAtStartup();
// Shows the dialog; true when OK changed "Show Tips at Startup" (the caller
// then saves the settings). Without any tip no dialog is shown.
bool ShowTipOfTheDay();

}  // namespace vx
