// Mixdown and export in the main window: the File menu's merge items, the
// track export, Test Wave File and Launch CD Burner, and the window services
// the mixdown uses (its save and open dialogs, the progress window).
#include <QAction>
#include <QMenu>
#include <memory>

#include "audio/engine/mixdown/media_handoff.h"
#include "audio/engine/mixdown/mixdown.h"
#include "audio/engine/mixdown/track_export.h"
#include "audio/processing/import/batch_convert.h"
#include "audio/processing/ui/mp4_routines.h"
#include "audio/processing/ui/wmf_routines.h"
#include "core/file_dialog_options.h"
#include "core/flash_messages.h"
#include "core/shared_globals.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/progress_forms.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_mixdown.h"
#include "mainwindow/ui/program_install.h"

namespace vx {

namespace {

std::vector<std::string> ExtensionsOf(const std::string& filter) {
  std::vector<std::string> out;
  for (const auto& [caption, pattern] : SplitDialogFilter(filter)) {
    const std::string first = pattern.substr(0, pattern.find(';'));
    const size_t dot = first.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : first.substr(dot + 1);
    out.push_back(ext.find_first_of("*?") == std::string::npos ? ext : std::string());
  }
  return out;
}

std::unique_ptr<TProgressForm>& MixdownProgress() {
  static std::unique_ptr<TProgressForm> form;
  return form;
}

bool Stopped() { return !(Switches && Switches->ClockRunning); }

void MergeToWave() {
  std::string out;
  MixdownSongToAudioFile(false, false, false, out, false, "", "");
}

void MergeCompressed(bool asWma) {
  std::string out;
  MixdownSongToAudioFile(true, false, asWma, out, false, "", "");
}

}  // namespace

void InstallMixdown() {
  MixdownHooks.AskSaveFileName = [](const std::string& proposed, const std::string& title, const std::string& filter,
                                    const std::string& defExt) {
    std::string chosen;
    return SaveFileDialogEx(proposed, defExt, ExtensionsOf(filter), filter, title, MainForm(), true, chosen);
  };
  MixdownHooks.AskOpenFileName = [](const std::string& title, const std::string& filter) {
    std::string chosen;
    return OpenFileDialogEx("WAV", filter, title, chosen, MainForm());
  };
  MixdownHooks.OpenProgress = [](const std::string& caption) {
    auto& form = MixdownProgress();
    if (!form) form = std::make_unique<TProgressForm>(MainForm());
    form->OpenProgress(caption);
  };
  MixdownHooks.UpdateProgress = [](int32_t percent) {
    auto& form = MixdownProgress();
    if (!form) return false;
    ProgressStepCount = percent - 1;
    form->UpdateProgress(true);
    return form->WantToAbort;
  };
  MixdownHooks.CloseProgress = [] {
    if (auto& form = MixdownProgress()) form->CloseProgress();
  };
  MixdownHooks.EnableMainWindow = [](bool enable) {
    if (TMainForm* f = MainForm()) f->setEnabled(enable);
  };
  MixdownHooks.OpenMidiDevicesDialog = [] {
    if (TMainForm* f = MainForm())
      if (QAction* a = f->findChild<QAction*>(QStringLiteral("MenuMIDIDevices"))) a->trigger();
  };
  MixdownHooks.EncodeWaveToWMA = [](const std::string& source, const std::string& dest) {
    return EncodeWaveToWMA(source, dest, 0, true, "", "", "", "");
  };
  MixdownHooks.ConvertWaveToMP4 = [](const std::string& source, const std::string& dest) {
    return ConvertToMP4WithQuickTime(source, dest, false);
  };
  BatchConvertHooks.MixdownSongToAudioFile = &MixdownSongToWaveQuietly;
}

void BuildMixdownMenus(TMainForm* form) {
  QMenu* audio = form->findChild<QMenu*>(QStringLiteral("AudioFilesMenu"));
  const auto item = [form](const char* name) { return form->findChild<QAction*>(QString::fromLatin1(name)); };
  QAction* mergeWave = item("MenuMergeWave");
  if (!audio || !mergeWave) return;
  // The compressed and WMA merges follow the stereo wave merge.
  const auto add = [&](const char* name, const QString& caption, QAction* before) {
    auto* a = new QAction(caption, form);
    a->setObjectName(QString::fromLatin1(name));
    audio->insertAction(before, a);
    return a;
  };
  QAction* next = nullptr;
  const QList<QAction*> actions = audio->actions();
  const qsizetype at = actions.indexOf(mergeWave);
  if (at >= 0 && at + 1 < actions.size()) next = actions[at + 1];
  QAction* compressed =
      add("MenuMergeAudioTrackstoCompressedFile", QObject::tr("Merge Audio and VSTi/DXi Tracks to &Compressed File..."), next);
  QAction* wma = add("MenuMergeAudioTracksToWMAFile", QObject::tr("Merge Audio and VSTi/DXi Tracks to &WMA File..."), next);

  QObject::connect(mergeWave, &QAction::triggered, form, [] {
    if (Stopped()) MergeToWave();
  });
  QObject::connect(compressed, &QAction::triggered, form, [] {
    if (Stopped()) MergeCompressed(false);
  });
  QObject::connect(wma, &QAction::triggered, form, [] {
    if (Stopped()) MergeCompressed(true);
  });
  if (QAction* exportTrack = item("MenuExporttoWaveFile"))
    QObject::connect(exportTrack, &QAction::triggered, form, [] {
      if (Stopped()) ExportAudioTrack("*", false, true, false);
    });
  if (QAction* test = item("MenuTestWaveFileorCompressedFile"))
    QObject::connect(test, &QAction::triggered, form, [] { PlayInMediaPlayer(""); });
  if (QAction* burner = item("MenuLaunchCDBurner"))
    QObject::connect(burner, &QAction::triggered, form, [] {
      if (Stopped()) LaunchCDBurnerCommand();
    });
  for (const char* name : {"MenuMergeWave", "MenuExporttoWaveFile", "MenuTestWaveFileorCompressedFile",
                           "MenuLaunchCDBurner"})
    if (QAction* a = item(name)) a->setEnabled(true);
}

}  // namespace vx
