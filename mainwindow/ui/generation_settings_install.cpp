/*
 * Connects the generator's pickers, folder dialogs and options to the transport, the windows, the
 * options record and the song. Place maps an option to its position in the options record, and the
 * four option hooks use it to read and write texts and single-byte numbers. Two options belong to
 * the song instead, so the text hooks handle them before consulting Place. Installation sets the
 * song's generation defaults, takes over the saved generator folder and then fills the hook
 * tables.
 */
#include "mainwindow/ui/generation_settings_install.h"

#include <string>

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "accompaniment/generator_bridge.h"
#include "accompaniment/generator_folders.h"
#include "accompaniment/generator_options.h"
#include "accompaniment/generator_pickers.h"
#include "accompaniment/ui/select_folders_dialog.h"
#include "core/message_catalogue.h"
#include "core/ui/custom_choice_dialog.h"
#include "transport/position_displays.h"
#include "transport/transport.h"
#include "core/song_texts.h"
#include "song/generation_settings.h"
#include "settings/main_options.h"
#include "settings/song_file_settings.h"

namespace vx {

namespace {

// Width tells a text from a byte, and for a byte an Offset of 0 means no place in the record. {0,
// 0} therefore matches neither kind.
struct TOptionPlace {
  uint32_t Offset;
  uint32_t Width;  // characters of a text; 0 for a byte
};

// VPPickerFilter, for example, gives width 80 and is a text, while VPPickerColumn gives width 0
// and is a byte. An option added with the wrong width would be refused by the hooks of its real
// kind.
TOptionPlace Place(TGeneratorOption o) {
  using O = TGeneratorOption;
  switch (o) {
    case O::VivopartsFolder: return {MainOpt::VivopartsFolder, 255};
    case O::DrumsFolder: return {MainOpt::DrumsFolder, 255};
    case O::GeneratorFolder: return {MainOpt::GeneratorFolder, 255};
    case O::OwnProgramFolder: return {MainOpt::OwnProgramFolder, 255};
    case O::SongStyleFile: return {0, 0};  // the song's own style text
    case O::MidiLongStyleName: return {MainOpt::MidiLongStyleName, 255};
    case O::VivobeatsStyle: return {MainOpt::VivobeatsStyle, 255};
    case O::ModechooserFilter: return {MainOpt::ModechooserFilter, 255};
    case O::Modechooser2Filter: return {MainOpt::Modechooser2Filter, 255};
    case O::VPPickerFilter: return {MainOpt::VPPickerFilter, 80};
    case O::VBPickerFilter: return {MainOpt::VBPickerFilter, 80};
    case O::LastVivobeatsStyleName: return {MainOpt::LastVivobeatsStyleName, 255};
    case O::SpecificVivobeatsStyle: return {0, 0};  // the song's own drum style
    case O::AllowVivobeats: return {MainOpt::AllowVivobeats, 0};
    case O::SimpleArrangementAllSongs: return {MainOpt::SimpleArrangementAllSongs, 0};
    case O::StraightFeel: return {MainOpt::StraightFeel, 0};
    case O::VPPickerShowNA: return {MainOpt::VPPickerShowNA, 0};
    case O::VPPickerColumn: return {MainOpt::VPPickerColumn, 0};
    case O::VPPickerAscending: return {MainOpt::VPPickerAscending, 0};
    case O::VBPickerColumn: return {MainOpt::VBPickerColumn, 0};
    case O::VBPickerAscending: return {MainOpt::VBPickerAscending, 0};
    case O::VBPickerShowNonFavs: return {MainOpt::VBPickerShowNonFavs, 0};
    case O::VBPickerShowNA: return {MainOpt::VBPickerShowNA, 0};
    case O::VBPickerShowBadTempo: return {MainOpt::VBPickerShowBadTempo, 0};
    case O::VBPickerShowBadFeel: return {MainOpt::VBPickerShowBadFeel, 0};
    case O::NoFoldersDialog: return {MainOpt::NoFoldersDialog, 0};
    case O::NoFolderReviewQuestion: return {MainOpt::NoFolderReviewQuestion, 0};
    case O::SimpleDrumsAllSongs: return {MainOpt::SimpleDrumsAllSongs, 0};
    case O::AutoVivopartTempo: return {MainOpt::AutoVivopartTempo, 0};
    case O::Count: break;
  }
  return {0, 0};
}

}  // namespace

// The window in front when the style chooser was asked for.
static QPointer<QWidget> PickerForeground;

// A saved generator folder replaces GenBridge.HNFolder only when it is not empty, otherwise the
// folder stays as it is. The hooks assigned afterwards do their work when called.
void InstallGenerationSettings() {
  SetSongGenerationDefaults();
  // The generator folder kept from the last run.
  if (const std::string kept = ReadStyleLocationIni(); !kept.empty()) GenBridge.HNFolder = kept;
  PickerHooks.StopPlayback = [] {
    if (IsPlaying()) StopPlayback(true);
  };
  GeneratorFolderHooks.ShowFoldersDialog = &ShowSelectFoldersDialog;
  GeneratorFolderHooks.AskReviewFolders = [](const std::string& question) {
    return CustomChoiceDialog(question, PS(3548), PS(3547), PS(6190), "", false, 1);
  };
  PickerHooks.MeterChanged = [] { UpdatePositionDisplays(0, false); };
  // Kept apart from the window that a running generation remembers, so a chooser opened in between
  // does not overwrite that one.
  PickerHooks.RememberForeground = [] { PickerForeground = QApplication::activeWindow(); };
  PickerHooks.RestoreForeground = [] {
    QWidget* w = PickerForeground;
    // Forgotten before use, so a second restore without a new request does nothing. A window
    // closed or hidden meanwhile is left alone.
    PickerForeground = nullptr;
    if (!w || !w->isVisible()) return;
    w->raise();
    w->activateWindow();
    w->setFocus();
  };
  GeneratorOptionHooks.GetText = [](TGeneratorOption o) -> std::string {
    // The song's own texts must be answered before Place is asked, because their {0, 0} would
    // yield an empty text.
    if (o == TGeneratorOption::SongStyleFile) return SongStyle;
    if (o == TGeneratorOption::SpecificVivobeatsStyle) return SongFileVars.SongFileSettings.AudioDrumStyleName;
    const TOptionPlace p = Place(o);
    // Asking for a byte option as text gives an empty string.
    return p.Width ? MainOptions.GetShortString(p.Offset, p.Width) : std::string();
  };
  GeneratorOptionHooks.SetText = [](TGeneratorOption o, const std::string& v) {
    if (o == TGeneratorOption::SongStyleFile) {
      // Anything beyond kSongStyleLength is cut off; the drum style below is cut at 255 in the
      // same way.
      SongStyle = v.substr(0, kSongStyleLength);
      return;
    }
    if (o == TGeneratorOption::SpecificVivobeatsStyle) {
      SongFileVars.SongFileSettings.AudioDrumStyleName = v.substr(0, 255);
      return;
    }
    const TOptionPlace p = Place(o);
    // A text meant for a byte option is dropped without notice.
    if (p.Width) MainOptions.SetShortString(p.Offset, p.Width, v);
  };
  GeneratorOptionHooks.GetNumber = [](TGeneratorOption o) -> int32_t {
    const TOptionPlace p = Place(o);
    // Both tests are needed: width 0 alone would also accept the two song options, and their
    // offset 0 would read the start of the record.
    return p.Width == 0 && p.Offset ? MainOptions.GetByte(p.Offset) : 0;
  };
  GeneratorOptionHooks.SetNumber = [](TGeneratorOption o, int32_t v) {
    const TOptionPlace p = Place(o);
    // Only the low eight bits are kept, so values should lie between 0 and 255: 300 would be
    // stored as 44.
    if (p.Width == 0 && p.Offset) MainOptions.SetByte(p.Offset, static_cast<uint8_t>(v));
  };
}

}  // namespace vx
