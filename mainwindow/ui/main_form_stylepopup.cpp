// The song panel's style button: a pop-up of the band-style list, grouped by
// band type, offering only the styles that are present. Choosing an entry
// makes it the song's style; the last entry tells how to extend the list.
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <filesystem>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/generator_pickers.h"
#include "accompaniment/style_list.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/ui/dialog_emulation.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/tool_bars.h"
#include "settings/program_start.h"
#include "transport/position_displays.h"

namespace vx {

namespace {

// An empty result means that no song file is open. BuildStylePopup passes it on unchanged to
// StyleAvailable and StyleFileFound.
std::string SongFolder() {
  if (CurrentSongFile.empty()) return {};
  return std::filesystem::path(CurrentSongFile).parent_path().string();
}

// Pads with spaces but never cuts: with a width of 16 a 10-character name gains six spaces, while
// a 20-character name comes back as it is.
std::string Padded(std::string s, size_t width) {
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

// A choice waits for the accompaniment program in an event loop of its own;
// it runs once the menu's handler has returned, never inside it.
void RunLater(TMainForm* form, int id) {
  // The form is the timer's context, so a form destroyed first takes the pending choice with it.
  // The id is captured by value because the menu and its actions may already be deleted when this
  // runs.
  QTimer::singleShot(0, form, [form, id] { form->StyleMenuCommand(id); });
}

}  // namespace

// Reads the style list again and builds a fresh menu on each call, or returns null when the list
// cannot be loaded. The menu is a child of the form, and ShowStylePopup arranges its earlier
// deletion.
QMenu* TMainForm::BuildStylePopup() {
  FillDefaultGeneratorFolders();
  if (!LoadStyleList(LanguageCode, false)) return nullptr;
  auto* root = new QMenu(this);
  root->setObjectName("StylePopup");
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int width = screen ? screen->geometry().width() : 1920;
  const int height = screen ? screen->geometry().height() : 1080;
  const int dpi = screen ? static_cast<int>(screen->logicalDotsPerInch()) : 96;
  int counter = 0;
  QMenu* open = nullptr;
  auto add = [&](QMenu* in, QAction* a) {
    in->addAction(a);
    // Qt lays a long menu out in columns itself; the break is kept for it.
    if (in == root) a->setProperty("vxColumnBreak", StartsNewColumn(counter, height, dpi));
  };
  const std::string songFolder = SongFolder();
  for (size_t i = 0; i < StyleListVars.StyleList.size(); ++i) {
    std::string& line = StyleListVars.StyleList[i];
    // On screens narrower than 1500 pixels a line of dashes is cut to 60 characters. The line is a
    // reference into StyleList, so the cut changes the list itself but leaves the indexes alone.
    if (width < 1500 && line.rfind("----", 0) == 0 && line.size() > 60) line.resize(60);
    // The id counts lines of StyleList, not entries of the menu. Styles left out below still use
    // up their number, so StyleMenuCommand finds the line by subtracting the base.
    const int id = kStyleCommandBase + static_cast<int>(i);
    const TStyleLine l = ParseStyleLine(line);
    switch (l.Kind) {
      case TStyleLineKind::OpenGroup:
        // The group belongs to the root from the start, but it appears in the menu only when its
        // CloseGroup line is reached.
        open = new QMenu(QString::fromStdString(l.Text), root);
        break;
      case TStyleLineKind::CloseGroup:
        if (open) {
          open->menuAction()->setObjectName("StyleGroup" + QString::number(i));
          add(root, open->menuAction());
          open = nullptr;
        }
        break;
      case TStyleLineKind::Style: {
        // Only the answer 1 makes an entry that can be chosen. For other answers the style is left
        // out, or in debug mode listed greyed with the reason.
        const int available = StyleAvailable(l.StyleFile, songFolder);
        QAction* a = nullptr;
        if (available == 1) {
          a = new QAction(QString::fromStdString(Padded(l.StyleFile, 16) + l.Text + " "), root);
        } else if (DebugMode) {
          const bool file = StyleFileFound(l.StyleFile, songFolder);
          a = new QAction(QString::fromStdString("N/A " + l.StyleFile +
                                                 (file ? " Vivoparts not found (Debug)" : " not found (Debug)")),
                          root);
          a->setEnabled(false);
        }
        if (!a) break;
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { RunLater(this, id); });
        add(open ? open : root, a);
        break;
      }
      case TStyleLineKind::Caption: {
        // A caption shows the whole line, as shortened above, instead of the parsed text. It is
        // disabled, so it can never be triggered.
        auto* a = new QAction(QString::fromStdString(line), root);
        a->setEnabled(false);
        add(open ? open : root, a);
        break;
      }
    }
  }
  // StyleMenuCommand refuses every id until this value is set, that is until a menu has been built
  // from the loaded list.
  StyleListVars.StylePopupToken = 19;
  add(root, root->addSeparator());
  auto* customize = new QAction(QString::fromStdString(PS(5485)), root);
  customize->setData(kStyleCustomizeCommand);
  customize->setObjectName("StyleCustomize");
  connect(customize, &QAction::triggered, this, [this] { RunLater(this, kStyleCustomizeCommand); });
  add(root, customize);
  return root;
}

void TMainForm::ChooseStyleFile() {
  // Without the generator folder there is nothing to choose from. The folders dialog is run in
  // place of the file dialog, and the user has to choose the style again afterwards.
  if (!FileExistsFF(GeneratorFolderPath())) {
    ShowFlashMessage(10000, PS(3342));
    SetGenOptNumber(TGeneratorOption::NoFoldersDialog, 0);
    RunGeneratorFolders(true);
    return;
  }
  std::string chosen;
  OpenFileDialogInFolder(GeneratorFolderPath(), "STY", PS(3740) + "|*.STY|", "", chosen, this);
  if (!chosen.empty()) {
    // The song keeps the bare file name without its folder, cut to kSongStyleLength bytes. An
    // empty choice leaves the style as it was.
    SongStyle = std::filesystem::path(chosen).filename().string().substr(0, kSongStyleLength);
    SetGenOptText(TGeneratorOption::MidiLongStyleName, GetMidiLongStyleName());
    // ShowSongTitle also fills the style box from SongStyle, except while the title edit has the
    // focus.
    if (ToolBars) ToolBars->ShowSongTitle();
    UpdateTitleAndPunchState();
  }
  activateWindow();
}

void TMainForm::ShowStylePopup(const QPoint& at) {
  QMenu* m = BuildStylePopup();
  if (!m) return;
  // Deleted once the event that hides it has returned: a direct call leaves
  // the delete to the loop the menu's own handler runs in.
  connect(m, &QMenu::aboutToHide, m, &QObject::deleteLater);
  // popup() returns at once, so the menu must outlive this method. The choice arrives later by way
  // of RunLater.
  m->popup(at);
}

void TMainForm::StyleMenuCommand(int id) {
  // Ids from kStyleCommandBase up to 7899 stand for lines of the list. Of those from 7900 to 9999
  // only kStyleCustomizeCommand does anything.
  if (StyleListVars.StylePopupToken != 19 || id < kStyleCommandBase || id > 9999) return;
  if (id < 7900) {
    const size_t i = static_cast<size_t>(id - kStyleCommandBase);
    // The command runs after the menu's handler, and the list may have been loaded again by then,
    // so both the index and the kind of line are checked once more.
    if (i >= StyleListVars.StyleList.size()) return;
    const TStyleLine l = ParseStyleLine(StyleListVars.StyleList[i]);
    if (l.Kind != TStyleLineKind::Style) return;
    SetGenOptText(TGeneratorOption::SongStyleFile, l.StyleFile);
    SetGenOptText(TGeneratorOption::MidiLongStyleName, GetMidiLongStyleName());
    UpdateTitleAndPunchState();
    if (GenOptNumber(TGeneratorOption::AutoVivopartTempo) == 0) ShowFlashMessageWithAction(10000, PS(5333), 1);
    return;
  }
  if (id != kStyleCustomizeCommand) return;
  const std::string top = VivosetsUserTopFile(), bottom = VivosetsUserBottomFile(),
                    main = StyleListMainFile(LanguageCode);
  PauseMessageTitled(this, PS(5478) + " " + top + " " + PS(5479) + " " + main + ". " + PS(5480) + " " + bottom);
  PauseMessageTitled(this, PS(5481) + " " + main + " " + PS(5482));
  bool opened = false;
  for (const std::string& f : {top, bottom}) {
    // The two files are asked about one by one. A missing file or a "no" skips just that file.
    if (!FileExistsFF(f) || !YesNoMessageBox(PS(5483) + " " + f)) continue;
    const std::string running = PS(5477) + " " + f;
    ShowFlashMessage(10000, running);
    ShowProgressInTitle(running.c_str());
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(f)));
    ShowProgressInTitle(nullptr);  // the title again
    opened = true;
  }
  if (opened) OKStringMessageBox(PS(5484));
  // The list is loaded again after the questions are answered, even when no file was opened.
  LoadStyleList(LanguageCode, true);
}

}  // namespace vx
