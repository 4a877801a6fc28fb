#pragma once
// The add-on chooser: the add-ons of the add-on folder in a list. The Mixer's
// add-on button and the Transport menu's "Select" item open it; OK (or a
// double click) makes the chosen line the current add-on without running it.
#include <string>
#include <vector>

#include "core/ui/vx_form.h"
#include "mixer/addon_launcher.h"

class QListWidget;
class QPushButton;

namespace vx {

class TSELECTDLL : public TVXForm {
  Q_OBJECT
 public:
  explicit TSELECTDLL(QWidget* owner);
  QListWidget* ListBoxID101;
  QPushButton* OK;
  QPushButton* Cancel;
  QPushButton* Help;
  // The file of the line chosen with OK; empty when OK came without a line.
  std::string ChosenPath;
  std::string ChosenLine;
  void accept() override;

 private:
  std::vector<TAddOnChoice> choices_;
};

// Shows the chooser modally. On OK the pending add-on is dropped and, with a
// line chosen, that add-on becomes the current one (a library is loaded and
// checked, the settings written) and `chosen` names its line; true on OK.
bool RunSelectDllDialog(QWidget* owner, std::string& chosenLine);

}  // namespace vx
