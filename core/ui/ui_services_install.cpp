#include "core/ui/ui_services_install.h"

#include "core/ui/alerter_form.h"
#include "core/ui/message_boxes.h"
#include "core/ui/program_wait.h"
#include "core/ui/qt_core_services.h"
#include "core/ui_services.h"

namespace vx {

void InstallUiServices() {
  TUiServices services;
  FillQtCoreServices(services);
  FillBoxServices(services);
  FillAlerterServices(services);
  FillProgramWaitServices(services);
  UiServices = services;
}

}  // namespace vx
