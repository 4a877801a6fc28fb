/*
 * Detects the chords of a song or an audio file with an external program and brings them into the
 * song. RunChordscope does the whole job in order: it prepares the song, mixes it down to a
 * temporary WAV, writes a project for the detector, waits for it and imports the results.
 * ChordscopeResultsPresent and ChordscopeKeepBars carry over between runs, so a repeat on the same
 * song reuses the earlier answer about bar lines. The menus, the tool button and the
 * StartChordscope hook lead to that one function, some by way of a dialog.
 */
#include "mainwindow/ui/main_form_chordscope.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <filesystem>

#include "audio/base/audio_time.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/mixdown/mixdown.h"
#include "chords/chordscope_exchange.h"
#include "chords/ui/chords_view.h"
#include "chords/ui/chordscope_dialog.h"
#include "chords/ui/tiny_bar_dialog.h"
#include "core/dialog_globals.h"
#include "core/file_dialog_options.h"
#include "core/file_paths.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/run_process.h"
#include "core/song_texts.h"
#include "core/ui/file_dialogs.h"
#include "core/ui/message_boxes.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/refresh_after_edit.h"
#include "editing/undo_history.h"
#include "mainwindow/child_windows.h"
#include "mainwindow/load_a_file.h"
#include "mainwindow/main_window_state.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/preferences_install.h"
#include "platform/paths.h"
#include "settings/main_options.h"
#include "settings/track_services.h"
#include "song/event_list.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/song_audio_format.h"
#include "transport/position_displays.h"
#include "platform/static_init.h"

namespace vx {

VX_CONSTINIT TMainFormChordscopeVars MainFormChordscopeVars;
namespace {

constexpr uint8_t kChordscopeUndoCommand = 254;
// A rendered file of 200,000 bytes or fewer is treated as a failed render.
constexpr int32_t kMinRenderBytes = 200001;

// The name is fixed, so RunChordscope deletes the old file before each render.
std::string RenderedFile() { return SettingsFolderPath() + "TEMP_CSP_VX.WAV"; }

bool SongHasEvents() { return TotalEventCount > 0; }

// The main window is disabled while the command runs and enabled again on
// every way out.
class TDisabledForm {
 public:
  explicit TDisabledForm(TMainForm* form) : form_(form) {
    if (form_) form_->setEnabled(false);
  }
  ~TDisabledForm() {
    if (form_) form_->setEnabled(true);
  }

 private:
  TMainForm* form_;
};

// Returns an empty name when the user cancels, and then leaves the remembered folder as it was.
std::string AskAudioFile(TMainForm* form) {
  const std::string filter = "*.WAV;*.MP3;*.WMA;*.WMV;*.CDA|*.WAV;*.MP3;*.WMA;*.WMV;*.CDA|" + PS(986) +
                             " (.WAV)|*.WAV|" + PS(1676) + " (.MP3)|*.MP3|" + PS(2575) + " (.WMA)|*.WMA|" +
                             PS(2576) + " (.WMV)|*.WMV|" + PS(2577) + " (.CDA)|*.CDA|";
  // The dialog starts in the folder of the last file opened for detection,
  // when it still exists; the program's remembered folders stay as they are.
  std::error_code ec;
  const std::string last = MainOptions.GetShortString(kOptLastChordscopeFolder, 255);
  std::string start = LastOpenFolderOption();
  // Falls back step by step: the folder of the last detection, if it exists, wins over the general
  // open folder, which wins over the current folder.
  if (start.empty() || !std::filesystem::is_directory(start, ec)) start = CurrentFolderPath();
  if (!last.empty() && std::filesystem::is_directory(last, ec)) start = last;
  std::string name;
  const std::string chosen = OpenFileDialogInFolder(start, "WAV", filter, PS(3235), name, form);
  if (!chosen.empty())
    MainOptions.SetShortString(kOptLastChordscopeFolder, 255, std::filesystem::path(chosen).parent_path().string());
  return chosen;
}

}  // namespace

std::string ChordscopeProgram() { return ExecutableFolderPath() + "chordscope_vx"; }

// With openFile a new song is made from a chosen audio file; otherwise the present song is
// analysed and must have events. Both ways meet at the 16-bit question and share the render, the
// detector and the import.
void RunChordscope(bool openFile) {
  TMainForm* form = MainForm();
  if (!form || !Song.TimeVars || !Song.Switches) return;
  if (Song.Switches->ClockRunning.load()) form->StopButtonClick();
  if (openFile) {
    if (!AskSaveChanges()) return;
    // Saving was settled by the question above, so the flag is cleared before the song is
    // replaced.
    Song.SongModified = false;
    ChangeCurrentTrack(1);
    form->MenuNewClick();
  } else if (!SongHasEvents()) {
    ShowFlashMessage(7000, PS(2574));
    return;
  }
  UndoVars.GenericUndoText = PS(3421);
  // Only an existing song needs an undo. The audio tracks are saved only if the undo level was
  // added, and if either step fails the command ends before the detection starts.
  if (!openFile && (!AddUndoLevel(kChordscopeUndoCommand, true, 0) || !SaveAudioTracksUndo(true, false, false))) {
    SetWaitCursor(false);
    return;
  }
  TDisabledForm disabled(form);
  std::error_code ec;
  // The project and song grid of another song must not be picked up. They stay only when the
  // present song already has results from an earlier run.
  if (openFile || !MainFormChordscopeVars.ChordscopeResultsPresent) {
    std::filesystem::remove(ChordscopeProjectFile(), ec);
    std::filesystem::remove(ChordscopeSongGridFile(), ec);
  }
  if (openFile) {
    MainFormChordscopeVars.ChordscopeKeepBars = false;
    const std::string file = AskAudioFile(form);
    if (file.empty()) return;
    // The song is named after the file without its extension, cut to 60 bytes.
    SongTitle = std::filesystem::path(file).stem().string().substr(0, 60);
    // Reset only once a file has been chosen; from here the earlier results no longer belong to
    // this song.
    MainFormChordscopeVars.ChordscopeResultsPresent = false;
    Song.TrackVars->CurrentTrack = 1;
    if (Song.TrackVars->TrackType[1] != 3) {
      // The old type is kept because AdjustTrackForTypeChange needs both the old and the new one.
      const uint8_t old = Song.TrackVars->TrackType[1];
      Song.TrackVars->TrackType[1] = 3;
      AdjustTrackForTypeChange(1, old, 3);
    }
    // The detector reads 16-bit audio: the file comes in at 44,100 Hz, 16 bits.
    SetSongAudioFormat(44100, 16);
    ApplyAudioFormatChange();
    SetWaitCursor(true);
    if (LoadFileHooks.ImportAudioFile) LoadFileHooks.ImportAudioFile(file, false, true, 0, false);
    SetWaitCursor(false);
    if (!SongHasEvents()) return;  // the import said why
  }
  // The chord detector may read only 16-bit audio; a 24-bit song is rendered
  // only when the musician wants to try anyway.
  if (SongFileBits == 24 && !YesNoMessageBoxEx(PS(3422) + "\r\r" + PS(3423), MB_DEFBUTTON2)) return;
  // Every playing MIDI track goes into the render.
  const bool routed = Song.Switches->RouteToSoftSynth.load();
  // Looks for tracks of type 1 that have events, are in play state 2 and use a port below 17. When
  // everything already goes to the soft synth, the loop does not run and nothing counts as left
  // out.
  bool leftOut = false;
  for (int t = 1; t <= kSongTrackCount && !routed; ++t)
    leftOut |= Song.TrackVars->TrackType[t] == 1 && Song.TrackVars->EventCount[t] > 0 && Song.TrackVars->PlayState[t] == 2 &&
               Song.TrackVars->Port[t] < 17;
  if (leftOut && PluginHostHooks.AnySoftSynthLoaded && PluginHostHooks.AnySoftSynthLoaded()) {
    ShowFlashMessage(10000, PS(3424));
    // A temporary switch, made only if a soft synth is loaded; the value saved in routed is put
    // back right after the mixdown.
    Song.Switches->RouteToSoftSynth.store(true);
  }
  const std::string rendered = RenderedFile();
  // The mixdown's own result is not used. With the old file gone first, the check on existence and
  // size below speaks for this render alone.
  std::filesystem::remove(rendered, ec);
  // The render's own progress window and its "play it?" question are not
  // wanted here: the notice says what happens.
  ShowFlashMessage(7000, PS(3425));
  SetWaitCursor(true);
  std::string out;
  MixdownSongToAudioFile(false, false, false, out, false, "~", rendered);
  SetWaitCursor(false);
  Song.Switches->RouteToSoftSynth.store(routed);
  if (!std::filesystem::exists(rendered, ec) || std::filesystem::file_size(rendered, ec) < kMinRenderBytes) {
    ShowFlashMessage(7000, PS(3426));
    return;
  }
  // Keep the song's bar lines?
  bool keep = false;
  // A song with a bar tempo map keeps its bar lines without a question. Otherwise the answer of an
  // earlier run is reused, and only a first run asks; with no way to ask, the answer is no. An
  // opened file never keeps them.
  if (!openFile) {
    if (SongHasBarTempoMap()) keep = true;
    else if (MainFormChordscopeVars.ChordscopeResultsPresent) keep = MainFormChordscopeVars.ChordscopeKeepBars;
    else keep = UiServices.AskYesNo && UiServices.AskYesNo(PS(3427) + " " + std::string(kProgramCaptionName) + " " + PS(3428));
    MainFormChordscopeVars.ChordscopeKeepBars = keep;
  }
  ShowProgressInTitle(PS(2578).c_str());
  MainFormChordscopeVars.ChordscopeRunning = true;
  std::string error;
  // Stays -1 when the project cannot be written. The error text then tells that case, already
  // reported, from a failure of the run itself.
  int result = -1;
  if (WriteChordscopeProject(rendered, keep, error)) {
    result = RunAndWait(ChordscopeProgram(), {ChordscopeFolder()});
  } else {
    ErrorMessageBox(error);
  }
  MainFormChordscopeVars.ChordscopeRunning = false;
  ShowProgressInTitle("");
  if (result == kRunCancelled) {
    ShowFlashMessage(7000, ChordscopeProgram() + ": cancelled; the song is unchanged");
    return;
  }
  // Here the project was written and the run itself gave -1, which is shown in a box; other
  // failure codes get a passing notice below.
  if (result == -1 && error.empty()) {
    OKMessageBox(PS(2579) + " " + ChordscopeProgram() + PS(2580) + " " + std::to_string(result));
    return;
  }
  if (result != 0) {
    if (error.empty())
      ShowFlashMessage(10000, PS(2579) + " " + ChordscopeProgram() + PS(2580) + " " + std::to_string(result));
    // With an error text the message box has already been shown, so the command just ends.
    return;
  }
  std::string why;
  if (ImportChordscopeResults(keep, keep, why) != TChordscopeImport::Imported) {
    ErrorMessageBox(why);
    return;
  }
  // Set only after a successful import. It makes the next run on this song keep the project files
  // and reuse the bar line answer.
  MainFormChordscopeVars.ChordscopeResultsPresent = true;
  if (openFile) {
    // The chorus ends two bars before the bar where the audio ends: 40 gives 38, while 2 gives 0
    // and is raised to 1.
    SongGenerationSettings.SetChorusEndBar(std::max(1, TickToMeasure(Song.TimeVars->AudioEndTick) - 2));
    // Numbers the bars so that the lead-in comes before bar 1: with two lead-in bars the offset is
    // -2, and stored bar 3 is shown as 1.
    BarNumberOffset = static_cast<int16_t>(-ChordscopeLeadInBars);
  }
  Song.SongModified = true;
  RefreshAfterEdit();
  form->UpdateTitleAndPunchState();
  if (QWidget* sheet = form->StandingWindow(TStandingWindow::Chords)) {
    form->ActivateMdiChild(sheet);
    // Posted rather than sent, so the sheet handles it after this command has returned to the
    // event loop.
    if (CopyChordsOpts.ChordsWindowHandle != NullWindow) PostMessage(CopyChordsOpts.ChordsWindowHandle, WM_USER + 1, 0, 0);
  }
}

void MenuOpenAudioWithChordsClick() { RunChordscope(true); }

void BuildChordscopeMenus(TMainForm* form) {
  QMenu* audio = form->findChild<QMenu*>(QStringLiteral("AudioFilesMenu"));
  // Without the audio menu none of the items below are made, nor is the tool button.
  if (!audio) return;
  audio->addSeparator();
  QAction* open = audio->addAction(QObject::tr("Chordscope - Open Audio file (WAV/WMA/MP3/CDA)..."));
  open->setObjectName(QStringLiteral("MenuChordscopeOpenWaveFile"));
  QObject::connect(open, &QAction::triggered, form, [] { RunChordscope(true); });
  QAction* song = audio->addAction(QObject::tr("Chordscope -  Use Existing Song..."));
  song->setObjectName(QStringLiteral("MenuChordscopeUseExistingSong"));
  QObject::connect(song, &QAction::triggered, form, [] { RunChordscope(false); });
  // File > Open Special: a new song from an audio file, its chords detected.
  if (QMenu* special = form->findChild<QMenu*>(QStringLiteral("OpenSpecialMenu"))) {
    const QList<QAction*> items = special->actions();
    QAction* after = nullptr;
    // Finds the item after the clipboard one. QList::value gives null past the end, and
    // insertAction then appends, as it does when the clipboard item is missing.
    for (int i = 0; i < items.size(); ++i)
      if (items[i]->objectName() == QLatin1String("MenuOpenFromClipBoard")) after = items.value(i + 1);
    auto* withChords = new QAction(QObject::tr("Open Audio w/C&hords (WAV/WMA/MP3/CDA)..."), special);
    withChords->setObjectName(QStringLiteral("MenuOpenAudioWithChords"));
    special->insertAction(after, withChords);
    QObject::connect(withChords, &QAction::triggered, form, &MenuOpenAudioWithChordsClick);
  }
  // The tool button: on a song with events the launcher asks which; on an
  // empty song it opens an audio file.
  auto* button = new QAction(QObject::tr("Chordscope"), form);
  button->setObjectName(QStringLiteral("ChordscopeToolButton"));
  QObject::connect(button, &QAction::triggered, form, [] {
    if (SongHasEvents()) RunChordscopeDialog();
    else RunChordscope(true);
  });
}

// Fills the hooks by which the dialogs and the chord sheet reach this code. The sheet's command
// opens the Chordscope dialog rather than starting a detection directly.
void InstallChordscope() {
  StartChordscope = [](bool openAudioFile) { RunChordscope(openAudioFile); };
  ChordscopeHooks.RunTinyBarDialog = RunTinyBarDialog;
  ChordSheetActions[static_cast<int>(TChordSheetCommand::Chordscope)] = [](TChordsView&) { RunChordscopeDialog(); };
}

}  // namespace vx
