#include "mainwindow/ui/audio_tools_menus.h"

#include <unistd.h>

#include <QAction>
#include <QCursor>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <cctype>

#include "audiowork/editing/audio_range_tools.h"
#include "audiowork/editing/ui/audio_edit_hooks.h"
#include "audiowork/editing/ui/audio_edit_window.h"
#include "core/dialog_globals.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/folders.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "editing/audio_tools/audio_tool_run.h"
#include "editing/audio_tools/pitch_to_midi_run.h"
#include "editing/audio_tools/tool_catalogue.h"
#include "editing/audio_tools/ui/selfpart_save.h"
#include "editing/audio_tools/wav_set_define.h"
#include "editing/undo_history.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/ui/main_form.h"
#include "platform/paths.h"
#include "plugins/plugin_choice.h"
#include "plugins/ui/dx_plugin_host_form.h"

namespace vx {

namespace {

bool CatalogueLoaded = false;

QString MenuText(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void EnsureToolCatalogueLoaded() {
  if (CatalogueLoaded) return;
  CatalogueLoaded = true;
  EnsureFoldersInitialised();
  // The shipped catalogue names its program "GAIN"; the program folder gets
  // the link "GAIN^" to the tool program built beside vxw.
  InstallSupportFile(ResourceFolderPath() + "P^VXFX.INI", ProgramFolder + "P^VXFX.INI", false, false);
  const std::string link = ProgramFolder + "GAIN^";
  const std::string target = ExecutableFolderPath() + "vxfx";
  if (::access(link.c_str(), F_OK) != 0 && ::access(target.c_str(), X_OK) == 0)
    (void)::symlink(target.c_str(), link.c_str());
  LoadToolCatalogue(ProgramFolder, LanguageCode);
}

namespace {

// An effects item runs its tool on From..Thru. One captioned "Fade In" or
// "Fade Out" first tells which radio button of the gain program gives the
// fade, when there is audio for it to work on.
void AudioEffectsClick(const std::string& caption, int32_t index) {
  int notice = 0;
  if (caption == PS(4020)) notice = 4022;
  else if (caption == PS(4021)) notice = 4023;
  if (notice != 0 && AudioBytesInRangeOfSelectedTracks() > 0) ShowFlashMessage(10000, PS(notice));
  RunAudioEffectsTool(FromValue, ThruValue, index);
}

}  // namespace

void FillAudioEffectsMenu(QMenu* menu) {
  EnsureToolCatalogueLoaded();
  menu->clear();
  for (size_t i = 0; i < ToolCatalogueVars.ToolCatalogue.size(); ++i) {
    const TToolEntry& t = ToolCatalogueVars.ToolCatalogue[i];
    QAction* a = menu->addAction(MenuText(t.Name));
    a->setObjectName(QStringLiteral("AudioTool%1").arg(i + 1));
    if (!t.Memo.empty()) a->setStatusTip(MenuText(t.Memo));
    const int32_t index = int32_t(i + 1);
    const std::string caption = t.Name;
    QObject::connect(a, &QAction::triggered, menu, [index, caption] { AudioEffectsClick(caption, index); });
  }
  menu->setEnabled(!ToolCatalogueVars.ToolCatalogue.empty());
}

namespace {

// The catalogue entry (numbered from 1) of the gain program's tool with
// the number; 0 when the catalogue has none.
int32_t GainProgramTool(int32_t toolNumber) {
  for (size_t i = 0; i < ToolCatalogueVars.ToolCatalogue.size(); ++i) {
    const TToolEntry& t = ToolCatalogueVars.ToolCatalogue[i];
    std::string exe = t.ExePath;
    for (char& c : exe) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (exe.find("GAIN") != std::string::npos && t.ToolNumber == toolNumber) return int32_t(i + 1);
  }
  return 0;
}

}  // namespace

// The tracks window's list: the catalogue, then "Fade In" and "Fade Out" of
// the gain program after a separator.
void FillAudioEffectsPopup(QMenu* menu) {
  FillAudioEffectsMenu(menu);
  const int32_t fadeIn = GainProgramTool(2), fadeOut = GainProgramTool(3);
  if (fadeIn == 0 && fadeOut == 0) return;
  menu->addSeparator();
  const struct {
    int32_t Index;
    int Caption;
    const char* Name;
  } fades[] = {{fadeIn, 4020, "AudioEffectsFadeIn"}, {fadeOut, 4021, "AudioEffectsFadeOut"}};
  for (const auto& f : fades) {
    if (f.Index == 0) continue;
    const std::string caption = PS(f.Caption);
    QAction* a = menu->addAction(MenuText(caption));
    a->setObjectName(QString::fromLatin1(f.Name));
    const int32_t index = f.Index;
    QObject::connect(a, &QAction::triggered, menu, [index, caption] { AudioEffectsClick(caption, index); });
  }
}

void WireAudioFileTools(QMenu* audioFiles) {
  if (QAction* a = audioFiles->findChild<QAction*>("MenuPitchToMIDIConvert")) {
    a->setEnabled(true);
    QObject::connect(a, &QAction::triggered, audioFiles, [] { RunPitchToMidiTool(FromValue, ThruValue); });
  }
}

void WireSelfpartSave(QAction* item) {
  if (!item) return;
  item->setText(QObject::tr("Save as Selfpart.. (highlighted section or whole track)"));
  item->setVisible(true);
  item->setEnabled(true);
  QObject::connect(item, &QAction::triggered, item, [] { SaveTrackAsSelfpart(MainForm()); });
}

void BuildAudioEffectsMenu(QMenu* parent, QWidget* owner) {
  QMenu* fx = new QMenu(MenuText(PS(1630)), owner);
  fx->setObjectName("AudioEffectsMenu");
  QAction* item = parent->addMenu(fx);
  item->setObjectName("MenuAudioEffects");
  FillAudioEffectsMenu(fx);
  // Triggered by name (the Tracks window's "Audio Effects..."): its own
  // list, with the two fades, opens at the mouse.
  QMenu* popup = new QMenu(owner);
  popup->setObjectName("AudioEffectsPopup");
  FillAudioEffectsPopup(popup);
  QObject::connect(item, &QAction::triggered, popup, [popup] { popup->popup(QCursor::pos()); });
}

void InstallAudioTools() {
  // Each start installs the catalogue's file and link and reads it on first
  // use, whatever an earlier start in this process read.
  CatalogueLoaded = false;
  AudioToolHooks.EnableMainWindow = [](bool enable) {
    TMainForm* f = MainForm();
    if (!f) return;
    f->setEnabled(enable);
    if (enable) f->activateWindow();
  };
  AudioToolHooks.ActiveAudioEditChannel = [] {
    TMainForm* f = MainForm();
    QMdiSubWindow* sub = f && f->ClientArea ? f->ClientArea->activeSubWindow() : nullptr;
    auto* edit = sub ? qobject_cast<TAudioEditWindow*>(sub->widget()) : nullptr;
    return edit ? edit->FNChannelSelected() : -1;
  };
  AudioToolHooks.RefreshSynthPortNames = [] {
    if (!TDXPluginHostForm::Instance) return;
    for (int g = 67; g <= 82; ++g) RefreshSynthPortName(g);
  };
}

void ApplyWavSetDefinition(const std::string& name) {
  EnsureToolCatalogueLoaded();  // the language letter
  ImportWavWithDefine(name);
}

}  // namespace vx
