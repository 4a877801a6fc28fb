// The Options and Help commands that reach devices and outside programs
// (GM/GS/XG resets, the drum/patch map, the sound device panels, the help
// items), the clipboard watch, and the messages other programs send.
#include <QAction>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <thread>
#include <tuple>

#include "chords/chord_clipboard.h"
#include "core/file_paths.h"
#include "core/file_system.h"
#include "core/flash_messages.h"
#include "core/language_setting.h"
#include "core/message_catalogue.h"
#include "core/program_version.h"
#include "song/shared_globals.h"
#include "core/ui/message_boxes.h"
#include "core/ui_services.h"
#include "editing/song_clipboard_release.h"
#include "editing/tempo_clipboard.h"
#include "engine/vxseq32.h"
#include "mainwindow/program_launch.h"
#include "mainwindow/toolbar_options.h"
#include "mainwindow/ui/about_box.h"
#include "mainwindow/ui/addon_interface.h"
#include "mainwindow/ui/audio_tools_menus.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_editcmds.h"
#include "platform/devices/midi.h"
#include "platform/mmtime.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "settings/ini_settings.h"
#include "settings/ini_variables.h"
#include "transport/position_displays.h"
#include "transport/transport.h"
#include "song/marker_edit.h"
#include "song/song_clipboard.h"
#include "songfiles/small_files.h"
#include "songfiles/ui/smf_clipboard.h"

namespace vx {

namespace {

// SendResetMessage copies these arrays byte for byte and takes their length by sizeof, so each
// must be a complete system exclusive message, from its 0xF0 start to its 0xF7 end.
constexpr uint8_t kGMReset[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
constexpr uint8_t kGSReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
constexpr uint8_t kXGReset[] = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
// A port that never reports its buffer done must not hold the program.
constexpr int kSysexDoneWaitMs = 2000;
// The object name is a key, not decoration: BuildMixdownMenus finds items such as "MenuMergeWave"
// by it, so a renamed item would stay unconnected there. The menu owns the action; the pointer is
// returned for connecting.
QAction* OutsideCommand(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(QString::fromLatin1(name));
  return a;
}

// True only when events, chords, markers and tempos all have nothing copied. ClipboardChanged asks
// this before it turns Paste off.
bool OwnClipboardsEmpty() {
  return ClipboardEventCount <= 0 && ChordClip.ChordClipboardCount <= 0 && MarkerCopyCounts[0] <= 0 &&
         TempoClip.TempoClipboardCount <= 0;
}

// The desktop's sound settings on one of its tabs: 3 output devices, 4 input
// devices, 5 the sound cards and their profiles.
void OpenSoundPanel(int tab) {
  const std::string mixer = FindProgramOnPath({"pavucontrol"});
  if (mixer.empty()) {
    OKMessageBox("No sound device panel is installed: install the package \"pavucontrol\".");
    return;
  }
  // The tab goes to the mixer as one argument, so tab 5 becomes "--tab=5". A failed start is
  // reported with the path that was tried.
  if (!SpawnProgram(mixer, {"--tab=" + std::to_string(tab)})) ErrorMessageBox(PS(1) + ": " + mixer);
}

void OpenSoundDevices(bool recording) { OpenSoundPanel(recording ? 4 : 3); }

// An empty path means that ReadManualNames found no entry for the document, which is told apart
// from a named file that is absent or will not open. The file test comes first, so nothing is
// launched for an absent file; a launch result of 2 counts as failure.
void ShowManual(const std::string& path) {
  if (path.empty()) {
    OKMessageBox("No user guide is installed with this program.");
    return;
  }
  if (!FileExistsFF(path) || FindOrLaunchProgram(path) == 2) ErrorMessageBox(PS(1) + ": " + path);
}

// The desktop's screen saver stays off while the song plays.
class TScreenSaverInhibit {
 public:
  // Acts only when the playing state changes, so it may be called repeatedly with the same state
  // at no cost. The new state is recorded before the bus is tried; without a session bus the call
  // ends there and playback goes on unaffected.
  void Follow(bool playing) {
    if (playing == wanted_) return;
    wanted_ = playing;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                         bus);
    if (!saver.isValid()) return;
    if (playing) {
      // The request is asynchronous, so starting playback does not wait for the desktop's answer.
      // The cookie in the reply is what UnInhibit later needs to lift the block.
      auto* watcher = new QDBusPendingCallWatcher(saver.asyncCall("Inhibit", "vxw", "Playing a song"));
      QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [this](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<uint32_t> reply = *w;
        if (!reply.isError()) cookie_ = reply.value();
        w->deleteLater();
        // Playback may stop before the reply comes. Release then found cookie 0 and sent nothing,
        // so the cookie that arrives late, say 7, is given back here at once; otherwise the screen
        // saver would stay off.
        if (!wanted_) Release();
      });
    } else {
      Release();
    }
  }

 private:
  void Release() {
    // Cookie 0 stands for no block held. It is set back to 0 after the release, so a second call
    // sends nothing.
    if (cookie_ == 0) return;
    QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
                         QDBusConnection::sessionBus());
    if (saver.isValid()) saver.asyncCall("UnInhibit", cookie_);
    cookie_ = 0;
  }
  bool wanted_ = false;
  uint32_t cookie_ = 0;
};

TScreenSaverInhibit& ScreenSaver() {
  // Made on first use and kept until the program ends, so the object is still there when a pending
  // D-Bus reply calls back into it.
  static TScreenSaverInhibit inhibit;
  return inhibit;
}

}  // namespace

TManualNames ManualNames;

void ReadManualNames() {
  // Both names are emptied first, so a missing list or a missing entry leaves an empty path, which
  // ShowManual reports as no guide installed, rather than a name from an earlier read.
  ManualNames = TManualNames{};
  const std::string folder = ProgramFolderPath();
  std::string file = folder + "manualname.txt";
  // A language of its own may name its own documents.
  if (LanguageCode != 0) {
    // The language code picks a letter counted from A: code 1 gives 64 + 1 = 65, so
    // "manualnameA.txt". Without such a file the common "manualname.txt" is read.
    const std::string own = folder + "manualname" + static_cast<char>(64 + LanguageCode) + ".txt";
    if (FileExistsFF(own)) file = own;
  }
  QFile f(QString::fromStdString(file));
  if (!f.open(QIODevice::ReadOnly)) return;
  while (!f.atEnd()) {
    std::string line = f.readLine().toStdString();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Only the key is matched in upper case; the file name is cut from the untouched line, since
    // case matters in paths. "Manual=guide.pdf" loses its 7 key characters and gives the program
    // folder plus "guide.pdf". The key must begin the line, so "UPGRADEMANUAL=" is not mistaken
    // for "MANUAL=".
    const QString upper = QString::fromStdString(line).toUpper();
    if (upper.startsWith("MANUAL=")) ManualNames.UserGuide = folder + line.substr(7);
    else if (upper.startsWith("UPGRADEMANUAL=")) ManualNames.UpgradeManual = folder + line.substr(14);
  }
}

// Without the song's switches the song counts as stopped, which also lifts a block already held.
void FollowPlaybackForScreenSaver() { ScreenSaver().Follow(Song.Switches && Song.Switches->ClockRunning); }

// The Options, File and Help menus and the Exit item must exist before this runs. It must itself
// run before BuildMixdownMenus, which looks up the Audio Files menu and its merge item by name and
// returns without connecting anything when either is absent.
void TMainForm::BuildOutsideCommands() {
  QMenu* midi = OptionsMenu;
  midi->addSeparator();
  MenuDrumPatchMap = OutsideCommand(midi, "MenuDrumPatchMap", QString::fromStdString(PS(1059)));
  connect(MenuDrumPatchMap, &QAction::triggered, this, [this] { MenuDrumPatchMapClick(); });
  QAction* clearMap = OutsideCommand(midi, "MenuClearDrumPatchMap", tr("Clear Drum/Patch Map"));
  connect(clearMap, &QAction::triggered, this, [this] { MenuClearDrumPatchMapClick(); });
  QAction* gm = OutsideCommand(midi, "MenuSendGMModeOnMessage", tr("Send G&M Mode On Message"));
  connect(gm, &QAction::triggered, this, [this] { SendResetMessage(kGMReset, sizeof(kGMReset)); });
  QAction* gs = OutsideCommand(midi, "MenuSendGSModeOnMessage", tr("Send G&S Mode On Message"));
  connect(gs, &QAction::triggered, this, [this] { SendResetMessage(kGSReset, sizeof(kGSReset)); });
  QAction* xg = OutsideCommand(midi, "MenuSendXGModeOnMessage", tr("Send &XG Mode On Message"));
  connect(xg, &QAction::triggered, this, [this] { SendResetMessage(kXGReset, sizeof(kXGReset)); });
  QAction* cache = OutsideCommand(midi, "MenuCachePatchesNow", tr("&Cache Patches Now"));
  connect(cache, &QAction::triggered, this, [this] { MenuCachePatchesNowClick(); });
  midi->addSeparator();
  // Below MIDI Devices: the desktop's panel of the sound cards and their drivers.
  if (QAction* devices = findChild<QAction*>("MenuMIDIDevices")) {
    // The panel goes in front of whatever follows MIDI Devices. When that item is last, or is not
    // directly in this menu, the null position makes insertAction append the panel at the end.
    const QList<QAction*> items = midi->actions();
    const qsizetype at = items.indexOf(devices);
    auto* panel = new QAction(tr("Run Contro&l Panel - Drivers..."), this);
    panel->setObjectName("MenuRunControlPanel");
    midi->insertAction(at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr, panel);
    connect(panel, &QAction::triggered, this, [] { OpenSoundPanel(5); });
  }
  QAction* playback = OutsideCommand(midi, "PlaybackDevices2", tr("Playback Devices..."));
  connect(playback, &QAction::triggered, this, [] { OpenSoundDevices(false); });
  QAction* recording = OutsideCommand(midi, "RecordingDevices2", tr("Recording Devices..."));
  connect(recording, &QAction::triggered, this, [] { OpenSoundDevices(true); });

  // Audio file commands whose work other parts of the program bring.
  QMenu* audio = new QMenu(tr("Audio &Files"), this);
  audio->setObjectName("AudioFilesMenu");
  FileMenu->insertMenu(MenuExit, audio);
  // These items start disabled, so none can be chosen before it has a handler. BuildMixdownMenus
  // later enables the export, merge, test and CD burner items; WireAudioFileTools gets the menu
  // once all six are in it.
  for (const auto& [name, caption] :
       {std::pair{"MenuExporttoWaveFile", "&Export Highlighted Section (or entire track) to wav/wma/mp4/m4a/mp3..."},
        std::pair{"MenuMergeWave", "Merge Audio and VSTi/LV2 Tracks to S&tereo Wave File..."},
        std::pair{"MenuPitchToMIDIConvert", "Pitch to MIDI Con&vert (current audio track)..."},
        std::pair{"MenuTestWaveFileorCompressedFile", "Test Wave File or Compressed File..."},
        std::pair{"MenuLaunchCDBurner", "&Launch CD Burner..."},
        std::pair{"MenuMultiWaveFilePlayer", "&MultiTracks Wave File Player..."}})
    OutsideCommand(audio, name, tr(caption))->setEnabled(false);
  WireAudioFileTools(audio);

  HelpMenu->addSeparator();
  QAction* guide = OutsideCommand(HelpMenu, "UserGuide1", tr("User Guide..."));
  connect(guide, &QAction::triggered, this, [] { ShowManual(ManualNames.UserGuide); });
  // The program's user manual is the user guide: the first document of the list.
  if (TarnwellUserManual1) {
    TarnwellUserManual1->setEnabled(true);
    connect(TarnwellUserManual1, &QAction::triggered, this, [] { ShowManual(ManualNames.UserGuide); });
  }
  QAction* upgrade = OutsideCommand(HelpMenu, "UpgradeManual1", tr("Upgrade Manual..."));
  connect(upgrade, &QAction::triggered, this, [] { ShowManual(ManualNames.UpgradeManual); });
  // The guide to what this version brings: the upgrade manual, named with the major version.
  std::string major;
  MajorVersionText(major);
  QAction* features = OutsideCommand(HelpMenu, "N2014NewFeaturesGuide1", QString::fromStdString(major + " " + PS(5568)));
  connect(features, &QAction::triggered, this, [] { ShowManual(ManualNames.UpgradeManual); });
  // The maker's support, forum, patch-update and contact pages.
  for (const auto& [name, caption, address] :
       {std::tuple{"Supportpage1", "Support page", &TToolBarOptionsRec::SupportAddress},
        std::tuple{"UserForum1", "User Forum", &TToolBarOptionsRec::ForumAddress},
        std::tuple{"Updatepatches1", "Update patches", &TToolBarOptionsRec::PatchUpdatesAddress},
        std::tuple{"ContactKorvane1", "Contact Korvane", &TToolBarOptionsRec::ContactAddress}}) {
    QAction* page = OutsideCommand(HelpMenu, name, tr(caption));
    // The captured address is a pointer to a member, not a text, so ToolBarOptions is read at the
    // click and a page address changed after the menus were built is the one opened.
    connect(page, &QAction::triggered, this, [address] { OpenMakersPage(ToolBarOptions.*address); });
  }
  QAction* flashLog = OutsideCommand(HelpMenu, "Showlogtextfileofflashmessages1", tr("Show log text file of flash messages..."));
  connect(flashLog, &QAction::triggered, this, [] {
    // The log is written out before it is opened, so the viewer gets the messages up to this
    // click. If there is still no file afterwards, the command ends without a message.
    SaveFlashMessageLog();
    const std::string path = SettingsFolderPath() + kFlashMessageLogName;
    if (!FileExistsFF(path)) return;
    // The alert and the title say which file opens while the viewer starts.
    const std::string note = PS(5477) + " " + path;
    ShowFlashMessage(10000, note);
    ShowProgressInTitle(note.c_str());
    FindOrLaunchProgram(path);
    // The null text ends the title notice set before the launch.
    ShowProgressInTitle(nullptr);
  });
  for (const auto& [name, caption] : {std::pair{"MenuUsinghelp", "&Using help"}, std::pair{"MenuContents", "&Contents"}}) {
    QAction* help = OutsideCommand(HelpMenu, name, tr(caption));
    connect(help, &QAction::triggered, this, [] { OKMessageBox("No help file is installed with this program."); });
  }
  // Needs the drum map item made above. The name alone is not enough: clearing the map leaves
  // DrumMapFileName as it was and only drops the loaded flag.
  if (!DrumMapFileName.empty() && Ini.DrumMapFileLoaded) SetDrumMapMenuText();

  // The clipboard tells of every change; only others' MIDI concerns us.
  if (QClipboard* cb = QGuiApplication::clipboard())
    connect(cb, &QClipboard::dataChanged, this, [this] { ClipboardChanged(); });
}

// --- Resets and the drum map ------------------------------------------------------

void TMainForm::SendResetMessage(const uint8_t* bytes, int size) {
  // Ports count from 1 to OutPortCount. Without port data the count is 0 and the command does
  // nothing.
  const int ports = PortVars ? PortVars->OutPortCount : 0;
  for (int port = 1; port <= ports; ++port) {
    MIDIHDR* hdr = AllocateOutBuffer(static_cast<uint8_t>(port), size);
    if (!hdr) continue;  // a port without an output buffer is skipped
    std::memcpy(hdr->lpData, bytes, static_cast<size_t>(size));
    if (SendSysexBuffer(static_cast<uint8_t>(port), hdr)) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSysexDoneWaitMs);
      // The buffer must stay in place while the port is still sending it, so the loop waits for
      // the done flag before the buffer is deleted below. Posted messages are dispatched meanwhile
      // to keep the program responding. The limit is per port: three ports that never report done
      // take about 6 seconds together.
      while (!(hdr->dwFlags.load() & MHDR_DONE) && std::chrono::steady_clock::now() < deadline) {
        DispatchPostedMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    DeleteOutBuffer(&hdr);
  }
}

void TMainForm::MenuCachePatchesNowClick() {
  SetWaitCursor(true);
  // While the song plays the track pointers are left alone; the patches are cached either way.
  if (!(Song.Switches && Song.Switches->ClockRunning.load())) AssignAllTrackPointers();
  CacheThePatches(true);
  SetWaitCursor(false);
}

void TMainForm::SetDrumMapMenuText() {
  MenuDrumPatchMap->setText(QString::fromStdString(PS(1053) + FileNameNoExt(DrumMapFileName) + ".DK" + PS(1054)));
}

void TMainForm::MenuDrumPatchMapClick() {
  // A load that fails or leaves no map in force ends here, with the menu text and the saved
  // settings unchanged.
  if (!LoadDrumKitFile() || !Ini.DrumMapFileLoaded) return;
  SetDrumMapMenuText();
  WriteIniSettings();
  OKMessageBox(PS(1055));
}

void TMainForm::MenuClearDrumPatchMapClick() {
  // The flag, the note map and the menu text change together, and the settings are written after
  // them so that they record the cleared state.
  Ini.DrumMapFileLoaded = false;
  std::memset(SmallFilesVars.DrumKitNoteMap, 0, sizeof(SmallFilesVars.DrumKitNoteMap));
  MenuDrumPatchMap->setText(QString::fromStdString(PS(1059)));
  WriteIniSettings();
  ShowFlashMessage(7000, PS(1056));
}

// --- Clipboard ------------------------------------------------------------------

void TMainForm::ClipboardChanged() {
  // What closing renders onto the clipboard is the program's own.
  if (closed_ || !isVisible()) return;
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return;
  const QMimeData* mime = cb->mimeData();
  const bool midi = mime && (mime->hasFormat(SMFClipboardMimeType()) || mime->hasFormat(kSMFDesktopMimeType));
  // Our own copies carry the program's private format, naming this process,
  // beside the MIDI; another running copy's are outside MIDI.
  const bool own = cb->ownsClipboard() || CopiedByThisProgram(mime);
  // Outside MIDI replaces everything the program had copied: the four clipboards that
  // OwnClipboardsEmpty counts are emptied, so Paste cannot pick up older song data in its place.
  if (midi && !own) {
    // Another program put MIDI there: Paste takes that, not our own clipboards.
    ClearSongClipboard();
    FreeTempoUndoCopy();
    ClearClipboardMarkers();
    FreeChordClipboard();
    EnablePaste(true);  // while playing the Paste items stay disabled
  } else if (OwnClipboardsEmpty()) {
    // Reached when the clipboard holds no outside MIDI. Paste goes off only if nothing of our own
    // is left: with 5 copied events, copying text in another program leaves Paste as it was.
    EnablePaste(false);
  }
}

// --- Messages of other programs -------------------------------------------------

bool TMainForm::OutsideMessage(uint32_t msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // The add-on interface sees each message first, and its result stands when it takes one. For the
  // rest the result is 0, and the return value tells the caller whether the message was used up
  // here.
  if (AddOnMessage(msg, wParam, lParam, result)) return true;
  result = 0;
  switch (msg) {
    case WM_USER + 400:  // the accompaniment program: 245 = request finished
      // Other values are used up without effect. The download helper's message below sets the same
      // flag, so whoever waits on it need not know which of the two finished.
      if (lParam == 245) GenerationDoneFlag = true;
      return true;
    case WM_USER + 401: {  // its progress
      const std::string text =
          PS(3411) + "  - " + std::to_string(static_cast<uint32_t>(wParam)) + "% " + PS(3362);
      ShowProgressInTitle(text.c_str());
      setWindowTitle(QString::fromStdString(text));
      // The title is also passed on for a window published in the top-level list, so that both
      // show the same progress.
      if (IsPublishedTopLevelWindow(handle_)) SetTopLevelWindowTitle(handle_, text);
      SetWaitCursor(true);
      return true;
    }
    case WM_USER + 402:  // another copy of this program
      return true;
    case WM_USER + 271:  // the download helper is done
      GenerationDoneFlag = true;
      return true;
    case WM_USER + 273:  // download progress: wParam bytes of lParam
      // The total is the divisor below, so a total of 0 is passed over, as is progress that
      // arrives with no progress window open.
      if (lParam != 0 && ProgramLaunchVars.GenerationProgress) {
        // The download fills the last 45 points of the bar, from 55 to 100. Half of the bytes give
        // 22.5, which nearbyint in its default mode rounds to the even 22, so the bar shows 77;
        // all of them give 100.
        const double share = static_cast<double>(static_cast<uint32_t>(wParam)) / static_cast<double>(lParam) * 45.0;
        ProgramLaunchVars.GenerationProgress->SetProgress(55 + static_cast<int>(std::nearbyint(share)));
        ProgramLaunchVars.GenerationProgress->SetCaption(PS(5636) + "(" + std::to_string(static_cast<uint32_t>(wParam)) + " " + PS(5637) +
                                       " " + std::to_string(static_cast<int32_t>(lParam)) + " " + PS(5638) + ")");
      }
      return true;
    case WM_USER + 274:  // the server's state
      if (!ProgramLaunchVars.GenerationProgress) return true;
      if (lParam == 0) {
        ProgramLaunchVars.GenerationProgress->SetProgress(0);
        ProgramLaunchVars.GenerationProgress->SetCaption("Connecting to server...");
      } else if (lParam == 2 && ProgramLaunchVars.GenerationStartTime == 0) {
        // Taken only while the start time is 0, so repeated messages of state 2 neither restart
        // the clock nor move the bar back to 10.
        ProgramLaunchVars.GenerationProgress->SetProgress(10);
        ProgramLaunchVars.GenerationProgress->SetCaption("Generating...");
        // A start time of 0 means not started, and the millisecond timer can itself read 0 when it
        // wraps, so the stored time is at least 1.
        ProgramLaunchVars.GenerationStartTime = std::max<uint32_t>(1, timeGetTime());
      } else if (lParam == 4) {
        // Back to 0, so that state 2 of the next request starts its timing afresh. The bar's 55 is
        // where the download share of message 273 begins.
        ProgramLaunchVars.GenerationStartTime = 0;
        ProgramLaunchVars.GenerationProgress->SetProgress(55);
        ProgramLaunchVars.GenerationProgress->SetCaption("Generation complete.  Downloading...");
      }
      return true;
    default:
      return false;
  }
}

}  // namespace vx
