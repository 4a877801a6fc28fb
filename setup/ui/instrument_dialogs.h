#pragma once
// Converting a ".PAT" or ".INS" patch list into a patch-name file, with the
// synth chooser for instrument definition files.
#include <string>
#include <vector>

#include "core/ui/vx_form.h"

class QListWidget;
class QPushButton;

namespace vx {

class TChooseSynthForm : public TVXForm {
  Q_OBJECT
 public:
  TChooseSynthForm(QWidget* owner, const std::vector<std::string>& names);
  QListWidget* ListBox1;
  QPushButton* OKButton;
  QPushButton* CancelButton;
  QPushButton* HelpButton;
};

// The chosen instrument name; empty on Cancel.
std::string RunChooseSynthDialog(const std::vector<std::string>& names, QWidget* owner);

// The whole import, started by the menu command. On success fileName is the
// written file and count its number of patches; otherwise fileName is empty.
void ConvertPatchList(int& count, std::string& fileName);

}  // namespace vx
