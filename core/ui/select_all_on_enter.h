#pragma once
// Entry fields whose whole text is selected each time they take the focus.
class QWidget;

namespace vx {

// From now on, entering the field (a QLineEdit; other widgets are left as
// they are) selects its whole text.
void SelectAllOnEnter(QWidget* field);

}  // namespace vx
