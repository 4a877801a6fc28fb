/*
 * Adds the plugin mode settings item to the Options menu and does small chores on the drag and
 * drop folder, old drum name files and the drop station. Nothing is kept between calls: the
 * functions work from the options, the file dates and the arranger window as they are at that
 * moment, and those that need an arranger window do nothing without one.
 */
#include "mainwindow/ui/main_form_dragdrop.h"

#include <QAction>
#include <QMenu>
#include <filesystem>

#include "mainwindow/ui/main_form.h"
#include "platform/file_date.h"
#include "platform/paths.h"
#include "settings/drag_drop_folder.h"
#include "settings/main_options.h"
#include "views/performance/ui/drag_drop_dialog.h"
#include "views/tracks/ui/arranger_window.h"

namespace vx {

void BuildDragDropMenus(TMainForm* form) {
  // The caption of message 4159 replaces it when a language is chosen.
  auto* item = new QAction(QObject::tr("Options for DAW Plugin Mode..."), form);
  item->setObjectName("OptionsforDAWPluginMode1");
  QList<QAction*> actions = form->OptionsMenu->actions();
  // Inserting before the entry at + 1 puts the item right after its neighbour. When that neighbour
  // is missing (-1) or last, the item is appended.
  const qsizetype at = actions.indexOf(form->MenuStartDAWPluginMode);
  if (at >= 0 && at + 1 < actions.size()) form->OptionsMenu->insertAction(actions[at + 1], item);
  else form->OptionsMenu->addAction(item);
  QObject::connect(item, &QAction::triggered, form, [form] {
    RunDragDropSettingsDialog(form);
    // The drop station shows while dragging out is allowed.
    if (TArrangerWindow::Instance)
      TArrangerWindow::Instance->ShowOrHideDropStation(MainOptions.GetBool(MainOpt::AllowDragDrop));
  });
}

void RecycleDragDropFolderAtStart() {
  if (MainOptions.GetBool(MainOpt::RecycleDragDropFolderAtStart)) RecycleFolderContents(GetDragDropFolder());
}

void EraseOutdatedDrumFolderNames() {
  for (const char* name : {"DrumFolderNames.Txt", "DrumFolderNames.bak"}) {
    const std::string path = DataFolderPath() + name;
    std::error_code ec;
    // The error code overloads keep a missing or locked file from throwing and stopping start-up.
    if (std::filesystem::is_regular_file(path, ec) && !FileIsNewerThan(path, 2008, 6, 21, 20, 30, 0))
      std::filesystem::remove(path, ec);
  }
}

void ClearTheDropStation() {
  if (TArrangerWindow::Instance) TArrangerWindow::Instance->ClearDropStation();
}

}  // namespace vx
