#pragma once
// The choice dialog with buttons the caller names: a text over up to four
// buttons stacked one below the other. Runs through RunModal.
#include <string>
#include <vector>

class QWidget;

namespace vx {

// The number (1..) of the button pressed; 0 when the dialog was closed.
int CustomChoiceDialog(const std::string& text, const std::vector<std::string>& buttons, QWidget* owner = nullptr);

}  // namespace vx
