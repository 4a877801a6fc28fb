/*
 * Passes the meter set-up on to InstallTrackMeters and runs a main window command by searching the
 * form's whole object tree for its name.
 */
#include "mainwindow/ui/main_form_trackmenus.h"

#include <QAction>

#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_trackmeters.h"
#include "transport/recorded_takes.h"
#include "transport/transport.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

void InstallTrackMenusAndNodes() {
  InstallTrackMeters();
}

bool TriggerMainMenuItem(const std::string& name) {
  TMainForm* f = MainForm();
  if (!f) return false;
  for (QAction* a : f->findChildren<QAction*>(QString::fromStdString(name))) {
    // The Tracks window's own menus are not the main window's.
    bool inTracks = false;
    for (QObject* o = a->parent(); o && !inTracks; o = o->parent()) inTracks = o == TArrangerWindow::Instance;
    if (inTracks) continue;
    a->trigger();
    // True means that a matching action was found, not that its command did anything; later
    // matches are not tried.
    return true;
  }
  return false;
}

}  // namespace vx
