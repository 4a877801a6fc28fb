#pragma once
// The language dialog: the user-interface language for the next start.
#include <QComboBox>
#include <QPushButton>
#include <vector>

#include "core/ui/vx_form.h"
#include "views/performance/language_rows.h"

namespace vx {

class TLanguageDialog : public TVXForm {
 public:
  explicit TLanguageDialog(QWidget* owner = nullptr);
  QComboBox* ComboBoxID101;
  QPushButton *OK, *Cancel, *Help;
  std::vector<TLanguageRow> LanguageArray;
  void done(int result) override;
};

void RunLanguageDialog();

}  // namespace vx
