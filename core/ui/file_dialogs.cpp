/*
 * Runs the open and save file dialogs and keeps the current, last-used and recent folders in step
 * with the user's choice. The callers fill a TDialogRequest, RunFileDialog drives QFileDialog with
 * it, and a TDialogAnswer brings back the paths and the chosen filter entry. While
 * HelperDialogsInUse() holds, OpenFileDialogEx and SaveFileDialogEx go through RunHelperFileDialog
 * instead, which can pass the dialog to a helper. When the user cancels, the open and save
 * functions return an empty string and leave fileName empty.
 */
#include "core/ui/file_dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QPointer>

#include "core/favorite_folders.h"
#include "core/file_dialog_options.h"
#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/folders.h"
#include "core/message_catalogue.h"
#include "core/text_helpers.h"
#include "core/file_helper_exchange.h"
#include "core/ui/file_helper_bridge.h"
#include "core/ui/message_boxes.h"
#include "core/ui/modal_run.h"

namespace vx {

// OpenDialog empties this at its start and fills it only when several files may be chosen, so
// after a cancelled run it holds nothing.
std::vector<std::string> OpenFileDialogStdFiles;

namespace {

QString QFileText(const std::string& s) { return QString::fromStdString(s); }

// One dialog run and its answer.
struct TDialogRequest {
  QWidget* owner = nullptr;
  std::string title;
  std::string filter;
  std::string startFolder;
  std::string proposedName;
  std::string defaultSuffix;
  int filterIndex = 0;  // from 1; 0 leaves the first entry
  bool save = false;
  // Has no effect together with `multiple`, whose file mode already asks for existing files.
  bool mustExist = false;
  bool multiple = false;
};

struct TDialogAnswer {
  bool chosen = false;
  std::vector<std::string> files;
  // Counts from 1 like the request's; 0 when the dialog had no filters.
  int filterIndex = 0;
};

// "Description (mask mask)": the masks the toolkit's dialog filters by.
QStringList NameFilters(const std::string& filter) {
  // A description "Songs" with the pattern "*.mid; *.kar" becomes "Songs (*.mid *.kar)". The order
  // of the entries is kept, because filter indexes count on it.
  QStringList out;
  for (const auto& [desc, pattern] : SplitDialogFilter(filter)) {
    QStringList masks;
    for (const QString& m : QFileText(pattern).split(';', Qt::SkipEmptyParts)) {
      const QString t = m.trimmed();
      // "*.*" means every file, as it does on the system the filters come from.
      masks << (t == QStringLiteral("*.*") ? QStringLiteral("*") : t);
    }
    // An entry without a mask shows every file.
    if (masks.isEmpty()) masks << QStringLiteral("*");
    out << QFileText(desc) + QStringLiteral(" (") + masks.join(' ') + QStringLiteral(")");
  }
  return out;
}

TDialogAnswer RunFileDialog(const TDialogRequest& r) {
  TDialogAnswer a;
  QFileDialog dlg(r.owner, QFileText(r.title), QFileText(r.startFolder));
  // The column widths set below need the toolkit's own dialog: a native one has no "treeView"
  // child to find.
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  // SaveFileDialogEx asks about overwriting itself, once the extension is settled; asking here
  // could test a different name, or ask twice.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (r.multiple)
    dlg.setFileMode(QFileDialog::ExistingFiles);
  else
    dlg.setFileMode(r.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  const QStringList filters = NameFilters(r.filter);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    if (r.filterIndex >= 1 && r.filterIndex <= filters.size()) dlg.selectNameFilter(filters[r.filterIndex - 1]);
  }
  if (!r.defaultSuffix.empty()) dlg.setDefaultSuffix(QFileText(r.defaultSuffix));
  if (!r.proposedName.empty()) dlg.selectFile(QFileText(r.proposedName));
  // Wide enough for the name, size, type and date columns, within the screen.
  QSize size = dlg.sizeHint().expandedTo(QSize(900, 540));
  if (const QScreen* screen = r.owner ? r.owner->screen() : QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableGeometry().size());
  dlg.resize(size);
  // The detail view's columns share that width: the name the most, the date in full.
  if (auto* details = dlg.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    // At 900 wide the name column gets 450 - 80 = 370 and the other three 370 together. The floor
    // of 80 below keeps the name column readable in a narrow window.
    const int widths[] = {size.width() / 2 - 80, 90, 110, 170};
    for (int i = 0; i < 4; ++i) details->header()->resizeSection(i, std::max(widths[i], 80));
  }
  if (RunModal(&dlg) != QDialog::Accepted) return a;
  for (const QString& f : dlg.selectedFiles()) a.files.push_back(f.toStdString());
  // An empty first path counts as a cancel, so callers can use files.front() without a test once
  // this is set.
  a.chosen = !a.files.empty() && !a.files.front().empty();
  // indexOf gives -1 for an entry that is not in the list, which the + 1 turns into 0, the value
  // for no known entry.
  a.filterIndex = filters.isEmpty() ? 0 : static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
  return a;
}

std::string CurrentFolder() {
  std::string f;
  GetCurrentFolder(f);
  return WithSlash(f);
}

// A folder that has gone away leaves the current folder as it was.
void ChangeFolder(const std::string& folder) { SetCurrentFolder(folder); }

// An empty result means there is nothing to go back to: the option is off, no folder is stored, or
// it no longer exists. Callers then start in the current folder.
std::string RememberedFolder(const std::string& folder) {
  return RememberFoldersOption() && !folder.empty() && FolderExists(folder) ? folder : std::string();
}

void NoteRecentFolder(const std::string& folder) {
  LoadFavoriteFolders();
  AddRecentFolder(folder);
  SaveFavoriteFolders();
}

// Ignores case, so "dg" counts as well. A match makes OpenDialog start in MidiDrums and leave the
// current, remembered and recent folders alone.
bool IsDrumExtension(const std::string& defExt) {
  const std::string up = UpperCaseAscii(defExt);
  return up == "DP" || up == "DG";
}

std::string OpenDialog(const std::string& defExt, const std::string& filter, const std::string& title,
                       std::string& fileName, QWidget* owner, bool multiple, const std::string& fixedFolder = {}) {
  fileName.clear();
  OpenFileDialogStdFiles.clear();
  // A folder of the caller's, like the drum folder, is a place of its own:
  // the current and the remembered folders stay as they are.
  const bool ownFolder = !fixedFolder.empty() || IsDrumExtension(defExt);
  TDialogRequest r;
  r.owner = owner;
  r.title = title;
  r.filter = filter;
  r.defaultSuffix = defExt;
  r.multiple = multiple;
  // The fallback. In falling order of precedence the start is the caller's folder, the drum
  // folder, the remembered open folder, then this one.
  r.startFolder = CurrentFolder();
  if (!fixedFolder.empty()) {
    r.startFolder = WithSlash(fixedFolder);
  } else if (ownFolder) {
    // Must come before ProgramFolder is read on the next line.
    EnsureFoldersInitialised();
    r.startFolder = ProgramFolder + "MidiDrums/";
  } else {
    const std::string last = RememberedFolder(LastOpenFolderOption());
    if (!last.empty()) {
      // The current folder moves before the dialog opens, and stays there if the user cancels.
      ChangeFolder(last);
      r.startFolder = last;
    }
  }
  TDialogAnswer a = RunFileDialog(r);
  if (!a.chosen) return {};
  fileName = a.files.front();
  if (multiple) OpenFileDialogStdFiles = a.files;
  if (!ownFolder) {
    const std::string folder = FolderOfPath(fileName);
    ChangeFolder(folder);
    SetLastOpenFolderOption(folder);
    NoteRecentFolder(folder);
  }
  return fileName;
}

}  // namespace

std::string OpenFileDialogEx(const std::string& defExt, const std::string& filter, const std::string& title,
                             std::string& fileName, QWidget* owner) {
  if (HelperDialogsInUse()) {
    fileName.clear();
    // A copy, because RunHelperFileDialog changes its extension argument in place; the drum test
    // below needs the caller's own.
    std::string ext = defExt;
    if (!RunHelperFileDialog(owner, ext, "", false, false, title, fileName, filter, {})) return {};
    if (!IsDrumExtension(defExt)) ChangeFolder(FolderOfPath(fileName));
    return fileName;
  }
  return OpenDialog(defExt, filter, title, fileName, owner, false);
}

std::string OpenFileDialogInFolder(const std::string& folder, const std::string& defExt, const std::string& filter,
                                  const std::string& title, std::string& fileName, QWidget* owner) {
  return OpenDialog(defExt, filter, title, fileName, owner, false, folder);
}

std::string OpenFileDialogStd(const std::string& defExt, const std::string& filter, const std::string& title,
                              std::string& fileName, QWidget* owner) {
  return OpenDialog(defExt, filter, title, fileName, owner, true);
}

std::string SaveFileDialogEx(const std::string& proposed, const std::string& defExt,
                             const std::vector<std::string>& extensions, const std::string& filter,
                             const std::string& title, QWidget* owner, bool overwritePrompt, std::string& fileName) {
  // Cleared first so that each early return below leaves it empty.
  fileName.clear();
  const std::string firstExt = extensions.empty() ? std::string() : extensions.front();
  if (HelperDialogsInUse()) {
    // The proposal is copied as well: the helper run empties its name argument on a cancel.
    std::string chosen = proposed, ext = defExt;
    if (!RunHelperFileDialog(owner, ext, firstExt, false, true, title, chosen, filter, extensions)) return {};
    ChangeFolder(FolderOfPath(chosen));
    // The helper's answer overwrites nothing the user has not agreed to.
    if (overwritePrompt && FileExistsFF(chosen) && !YesNoMessageBox(chosen + "\n\n" + PS(303))) return {};
    fileName = chosen;
    return chosen;
  }
  std::string folder, name, ext;
  SplitPath(proposed, folder, name, ext);
  TDialogRequest r;
  r.owner = owner;
  r.title = title;
  r.filter = filter;
  r.save = true;
  // Without a proposed name the field shows a mask, "*.mid" for the default extension "mid".
  r.proposedName = !name.empty() ? name + ext : "*." + defExt;
  const std::string last = RememberedFolder(LastSaveFolderOption());
  r.startFolder = last.empty() ? CurrentFolder() : last;
  // A proposal with a folder (the song's own) opens there.
  if (!folder.empty() && FolderExists(folder)) r.startFolder = WithSlash(folder);
  // The default extension is applied below, after the chosen filter entry's.
  const std::string defaultSuffix =
      !firstExt.empty() && UpperCaseAscii(firstExt) != UpperCaseAscii(defExt) ? std::string() : defExt;
  // Shared by all saves, so the dialog opens on the type used last. It is updated only at the very
  // end: a cancel or a refused overwrite keeps the earlier type.
  r.filterIndex = SaveFilterIndex;
  TDialogAnswer a = RunFileDialog(r);
  if (!a.chosen) return {};

  const std::string chosenFolder = FolderOfPath(a.files.front());
  // The folder is remembered before the overwrite question, so answering no still brings the next
  // save back to it.
  ChangeFolder(chosenFolder);
  SetLastSaveFolderOption(chosenFolder);
  NoteRecentFolder(chosenFolder);

  SplitPath(a.files.front(), folder, name, ext);
  // A name typed without an extension takes the chosen type's, whichever
  // entry of the list it is; an extension typed is the user's choice and stays.
  const int i = a.filterIndex;
  if (ext.empty() && i >= 1 && static_cast<size_t>(i) <= extensions.size() && !extensions[i - 1].empty())
    ext = "." + extensions[i - 1];
  // With the extensions mid and kar and the default "MID", a typed "song" becomes "song.kar" under
  // entry 2 and "song.MID" under an entry 3 that has no extension listed. If the first listed
  // extension differs from the default, apart from case, there is no suffix to add and the name
  // stays bare.
  if (ext.empty() && !defaultSuffix.empty()) ext = "." + defaultSuffix;
  const std::string result = ExpandFileName(WithSlash(folder) + name + ext);

  if (overwritePrompt && FileExistsFF(result) && !YesNoMessageBox(result + "\n\n" + PS(303))) return {};
  SaveFilterIndex = i;
  fileName = result;
  return result;
}

// Shared by open and save. `defExt` comes back in upper case and cut to 12 characters; `fileName`
// goes in as the proposal and comes out as the choice, or empty after a cancel. `mode3` overrides
// `save` in the request, asks for an existing file, and neither uses nor updates the remembered
// folders.
bool RunHelperFileDialog(QWidget* owner, std::string& defExt, const std::string& firstExt, bool mode3, bool save,
                         const std::string& title, std::string& fileName, const std::string& filter,
                         const std::vector<std::string>& extensions) {
  (void)firstExt;
  // A QPointer turns null if the widget is destroyed while the dialog runs, so the test before
  // setFocus at the end never meets a dangling pointer.
  QPointer<QWidget> focus = QApplication::focusWidget();
  const std::string savedFolder = CurrentFolder();

  defExt = UpperCaseAscii(defExt).substr(0, 12);
  // A '?' is a wildcard and cannot serve as the extension of a file to be written, so the save
  // goes on as TXT after a message.
  if (save && defExt.find('?') != std::string::npos) {
    OKMessageBox(PS(3763));
    defExt = "TXT";
  }
  // Style-file dialogs always use the toolkit's dialog, and so does every
  // dialog while the helper is not in use.
  const bool styleFile = defExt.find("STY") != std::string::npos || defExt.find("QF2") != std::string::npos ||
                         defExt.find("RIF") != std::string::npos;

  TDialogRequest r;
  r.owner = owner;
  r.title = title;
  r.filter = filter;
  r.proposedName = fileName;
  // Only the first three characters serve as the suffix: "MID;KAR" gives "MID". The style test
  // above looks through all 12.
  r.defaultSuffix = defExt.substr(0, 3);
  r.save = save && !mode3;
  r.mustExist = !r.save;
  r.startFolder = savedFolder;
  if (!mode3) {
    const std::string last = RememberedFolder(save ? LastSaveFolderOption() : LastOpenFolderOption());
    if (!last.empty()) {
      ChangeFolder(last);
      r.startFolder = last;
    }
  }
  TDialogAnswer a;
  if (!styleFile && HelperDialogsInUse()) {
    THelperDialogRun run;
    run.Mode = mode3 ? kFileHelperMode3 : save ? kFileHelperSave : kFileHelperOpen;
    run.ProposedName = fileName;
    run.DefaultExt = r.defaultSuffix;
    run.Filter = filter;
    run.Title = title;
    run.Extensions = extensions;
    std::string chosen;
    a.chosen = RunDialogThroughHelper(owner, run, chosen);
    if (a.chosen) a.files.push_back(chosen);
  } else {
    a = RunFileDialog(r);
  }
  if (a.chosen) {
    fileName = a.files.front();
    if (!mode3) {
      if (save)
        SetLastSaveFolderOption(FolderOfPath(fileName));
      else
        SetLastOpenFolderOption(FolderOfPath(fileName));
    }
  } else {
    // Undoes the move to the remembered folder made above. After a choice the folder is left for
    // the caller to set from the chosen path.
    ChangeFolder(savedFolder);
    fileName.clear();
  }
  if (focus) focus->setFocus(Qt::OtherFocusReason);
  return a.chosen;
}

// An empty answer while the helper is available means that no folder is proposed, not that reading
// the current one failed.
std::string GetDialogStartFolder() { return FileHelperAvailable ? std::string() : CurrentFolder(); }

}  // namespace vx
