#pragma once
// The application-wide message hook: sees every event of the main thread
// before it is delivered. It takes K and L while recording (notes 60 and 64
// into the live record list); everything else passes after a few
// comparisons, so it costs next to nothing on the events it leaves alone.
#include <QObject>

namespace vx {

class TMessageHook : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs the hook on the application (the main window's creation does).
TMessageHook* InstallMessageHook(QObject* owner);

}  // namespace vx
