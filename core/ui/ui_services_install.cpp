/*
 * Gathers the Qt parts of the UI services in a local table and assigns it to UiServices only when
 * every part is filled in.
 */
#include "core/ui/ui_services_install.h"

#include <QApplication>
#include <QThread>

#include "core/ui/alerter_form.h"
#include "core/ui/message_boxes.h"
#include "core/ui/program_wait.h"
#include "core/ui/qt_core_services.h"
#include "core/ui_services.h"
#include "platform/beep.h"

namespace vx {

void InstallUiServices() {
  TUiServices services;
  FillQtCoreServices(services);
  FillBoxServices(services);
  FillAlerterServices(services);
  FillProgramWaitServices(services);
  UiServices = services;
  // The system beep sounds through the window system, on its own thread.
  SetMessageBeepHook([](uint32_t) {
    // Without an application the beep is dropped. Calls from other threads are queued to the
    // application's thread.
    if (!qApp) return;
    if (QThread::currentThread() == qApp->thread()) QApplication::beep();
    else QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); }, Qt::QueuedConnection);
  });
}

}  // namespace vx
