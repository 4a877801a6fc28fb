// The Tools palette of the main window: Window > Show Tools Panel (kept
// hidden and disabled as designed) and the start-up step that opens it again
// when the options say it was open.
#include <QAction>
#include <QMenu>

#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/tools_form.h"
#include "settings/main_options.h"
#include "settings/window_positions.h"

namespace vx {

void TMainForm::BuildToolsWindowCommands() {
  QAction* show = WindowMenu->addAction(tr("Show Too&ls Panel"));
  show->setObjectName("MenuShowTools");
  show->setVisible(false);
  show->setEnabled(false);
  connect(show, &QAction::triggered, this, [this] { ShowToolsWindow(); });
}

void TMainForm::ShowToolsWindow() {
  if (ToolsWindow && MainOptions.GetByte(MainOpt::ToolsWindowSwitch) != 0) {
    ToolsWindow->raise();
    ToolsWindow->activateWindow();
    return;
  }
  auto* tools = new TToolsForm(this);
  ToolsWindow = tools;
  const WindowPlacementRec& p = WinPos.WindowPlacements[TToolsForm::kPlacement];
  if (p.Width >= 80 && p.Height > 20) tools->setGeometry(p.Left, p.Top, p.Width, p.Height);
  tools->show();
}

void TMainForm::ReopenToolsWindow() {
  if (MainOptions.GetByte(MainOpt::ToolsWindowSwitch) == 0 || ToolsWindow) return;
  MainOptions.SetByte(MainOpt::ToolsWindowSwitch, 0);
  ShowToolsWindow();
}

}  // namespace vx
