#pragma once
// "Choose Template": the song templates in the Templates folder under the
// program folder, one of which starts a new song.
#include <string>
#include <vector>

#include "core/ui/vx_form.h"

class QListWidget;

namespace vx {

class TTemplateDlg : public TVXForm {
  Q_OBJECT
 public:
  explicit TTemplateDlg(QWidget* owner = nullptr);

  QListWidget* ListBox1;
  // The chosen file name without folder; set when the dialog closes with OK.
  std::string TemplateSelected;
  // False when no template exists (the dialog then closes itself after its message).
  bool HasTemplates() const { return hasTemplates_; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool AddTemplatesToList();
  bool hasTemplates_ = false;
  bool warned_ = false;
};

// The folder the templates live in (with its trailing "/").
std::string TemplateFolder();
// The "*.SEQ" names of the Templates folder, in the order the file system gives them.
std::vector<std::string> ListTemplateFiles();
// Empty while the clock runs (no dialog), on Cancel and when no template
// exists; otherwise the chosen file name.
std::string ChooseTemplate(QWidget* owner);

}  // namespace vx
