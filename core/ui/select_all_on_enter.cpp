#include "core/ui/select_all_on_enter.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimer>

namespace vx {

namespace {

class TSelectAllOnEnter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn)
      if (auto* e = qobject_cast<QLineEdit*>(watched)) QTimer::singleShot(0, e, [e] {
          // Selected from the end back to the start, so a text wider than the
          // field still shows its beginning.
          const int n = int(e->text().size());
          e->setSelection(n, -n);
        });
    return false;
  }
};

}  // namespace

void SelectAllOnEnter(QWidget* field) { field->installEventFilter(new TSelectAllOnEnter(field)); }

}  // namespace vx
