/*
 * Builds the right-click menu of a track and brings its captions, check marks and visible entries
 * up to date whenever it is about to open. The constructor makes an empty menu, and Init must fill
 * it before it first opens, because the refresh goes through pointers that Init sets. Opening the
 * menu fixes PopupTrackingNumber, and the click handlers then change that track in the shared song
 * data and report the kind of change through Notice. Track numbers run from 1 to 48, and the
 * second channel of a stereo track sits 48 places higher. Submenus for synths and user categories
 * are rebuilt from outside lists, while the click track submenu and the volume command edit event
 * lists behind an undo level.
 */
#include "views/tracks/ui/inst_image_popup_menu.h"

#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "audio/base/audio_module.h"
#include "audioengine/asio_driver.h"
#include "audiowork/editing/audio_undo.h"
#include "audiowork/editing/ui/audio_edit_window.h"
#include "core/dialog_globals.h"
#include "core/error_box_hook.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/song_texts.h"
#include "core/text_helpers.h"
#include "core/ui/message_boxes.h"
#include "core/ui_services.h"
#include "core/window_handles.h"
#include "editing/click_track.h"
#include "editing/range_helpers.h"
#include "editing/ui/align_dialog.h"
#include "editing/ui/entry_dialogs.h"
#include "editing/undo_history.h"
#include "platform/messages.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_host_install.h"
#include "settings/patch_names.h"
#include "settings/ini_variables.h"
#include "settings/main_options.h"
#include "settings/program_start.h"
#include "settings/time_texts.h"
#include "settings/track_services.h"
#include "setup/ui/patch_dialogs.h"
#include "song/event_list.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "song/track_notice.h"
#include "song/track_settings.h"
#include "transport/transport.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/audio_categories.h"
#include "views/tracks/ui/click_track_commands.h"
#include "views/tracks/ui/color_dialogs.h"
#include "views/tracks/ui/instrument_preset_choice.h"
#include "views/tracks/ui/menu_texts.h"

namespace vx {

namespace {

// The favourite programs (1-based General MIDI numbers, 0 none) of tracks 1-7.
constexpr uint8_t kFavoritePrograms[7][10] = {
    {33, 34, 35, 36, 37, 38, 39, 40, 59, 68},   {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 5, 8, 12, 18, 19, 25, 27, 30, 61},      {25, 26, 27, 28, 29, 30, 31, 32, 106, 8},
    {49, 50, 51, 52, 53, 54, 55, 56, 89, 111},  {1, 5, 25, 27, 49, 63, 60, 67, 74, 91},
    {1, 5, 12, 27, 57, 58, 60, 67, 72, 74}};

}  // namespace

// Written by the AutoRealign item and copied back to its check mark each time the menu opens, so a
// change made elsewhere also shows.
bool AutoRealignToClickTrack = false;

namespace {

// Factory categories by group: catalogue entries of Pick/Pluck, Wind,
// Keyboard, Vocal, Percussion, Harmonizer, Assorted.
struct TCategoryGroup {
  // The catalogue entry and the designed caption go to CaptionText together when the group's
  // submenu is created.
  int MessageId;
  const char* Caption;
  // Both ends are inclusive and index AudioIconNames from 1. Entry 0 stays out of the groups
  // because tag 0 stands for generic audio in AudioCategoryItemsClick.
  int First, Last;
};
// The position in this table is the index into CategoryGroups, so the loops that count to 7 must
// change with it. Together the ranges cover entries 1 to 49 once each; Assorted comes last
// although its entries 33 and 34 lie before Harmonizer's.
constexpr TCategoryGroup kCategoryGroups[] = {{3970, "Pick/Pluck", 1, 6},  {3971, "Wind", 7, 12},
                                              {3972, "Keyboard", 13, 15},  {3973, "Vocal", 16, 25},
                                              {3974, "Percussion", 26, 32}, {3975, "Harmonizer", 35, 49},
                                              {3976, "Assorted", 33, 34}};


// fromStdString reads the bytes as UTF-8, so texts handed to it must be in that encoding.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Gives the port's name without leading and trailing spaces, or its number in parentheses when the
// name is blank or the port lies outside 1 to 32. A name stored as "  Piano " shows as "Piano";
// port 40 shows as "(40)".
std::string PortCaption(int port) {
  std::string name = port >= 1 && port <= 32 ? Ini.OutputPortNames[static_cast<size_t>(port)] : std::string();
  const auto b = name.find_first_not_of(' ');
  if (b == std::string::npos) return "(" + std::to_string(port) + ")";
  return name.substr(b, name.find_last_not_of(' ') - b + 1);
}

// The port must be at least 1, because the name lookup subtracts one from it. The callers here
// keep it within 1 to 16.
std::string AudioPortCaption(int port) {
  // A port past the open outputs is a sub-group when ports serve as sub-groups.
  if (MainOptions.GetBool(MainOpt::OutputPortsAsSubgroups) && port > AudioMod.AudioOutputPortCount.load())
    return PS(2582) + "(" + std::to_string(port) + ")";
  // Ports count from 1 and these names from 0, so port 1 reads entry 0. PortCaption differs: its
  // MIDI names are indexed by the port number itself.
  const std::string& name = AsioDrv.AudioOutputPortNames[static_cast<size_t>(port - 1)];
  return name.empty() ? "(" + std::to_string(port) + ")" : name;
}

// An edit command's caption: a catalogue text ends at the control character
// that introduces its shortcut.
std::string EditCaption(int id, const char* designed) {
  // Without a control character find_first_of yields npos, and substr then keeps the whole text. A
  // text such as "Cut", a tab and "Ctrl+X" is reduced to "Cut".
  const std::string text = CaptionText(id, designed);
  return text.substr(0, text.find_first_of("\b\t\a"));
}

// The category's caption: " (+FX)" when its effect preset file exists.
std::string CategoryCaption(const TTrackDisplaySettings& s, int entry) {
  // Factory presets are found by the category's lookup number and user presets by its name. A
  // factory entry with lookup number 12 is looked for as Factory_TGG/12.tgs. The folder text is
  // joined without a separator, so it has to end in one.
  const std::string& name = s.AudioIconNames[static_cast<size_t>(entry)];
  const std::string preset =
      entry <= s.NumFactoryAudioCategories
          ? CategoryPresetFolder() + "Factory_TGG/" + std::to_string(s.AudioIconLookupNumbers[static_cast<size_t>(entry)]) + ".tgs"
          : CategoryPresetFolder() + name + ".tgs";
  // With an error_code the check does not throw on a file system error; it yields false and the
  // plain name is shown.
  std::error_code ec;
  return std::filesystem::is_regular_file(preset, ec) ? name + " (+FX)" : name;
}

// Returns false when no handler is installed, so a command chosen then has no effect. The menu
// items here ignore the result.
bool RunMainMenuItem(const std::string& name) {
  return ArrangerServices.TriggerMainMenuItem && ArrangerServices.TriggerMainMenuItem(name);
}

}  // namespace

// The owner window is the parent of both this object and the menu, so both are destroyed with it.
// No items exist yet; Init adds them.
TInstImagePopupMenuFrame::TInstImagePopupMenuFrame(TArrangerWindow* owner) : QObject(owner), owner_(owner) {
  setObjectName("TInstImagePopupMenuFrame");
  InstImagePopupMenu = new QMenu(owner);
  InstImagePopupMenu->setObjectName("InstImagePopupMenuFrame1");
  // aboutToShow is emitted before the menu appears, so the refresh has finished by the time the
  // user sees it, whichever way the menu was opened.
  connect(InstImagePopupMenu, &QMenu::aboutToShow, this, [this] { InstImagePopupMenuPopup(); });
}

// Tells the arranger which aspect of the right-clicked track changed. The handlers write the new
// value first and call this afterwards, so that receivers read the current state.
void TInstImagePopupMenuFrame::Notice(int32_t code) { NotifyArrangerThatTrkInfoChanged(PopupTrackingNumber, code); }

// Meant to run once, since another call would append a second set of entries. The owner's
// DisplaySettings must already hold the factory category names, because those captions are set
// here and the refresh on opening leaves them as they are.
void TInstImagePopupMenuFrame::Init() {
  QMenu* m = InstImagePopupMenu;
  // A submenu has two objects, the menu and the action that stands for it in the parent. Each gets
  // its own name, the action's with "Action" appended, so either can be looked up alone.
  auto sub = [](QMenu* parent, const char* name, const std::string& text) {
    QMenu* s = parent->addMenu(Q(text));
    s->setObjectName(name);
    s->menuAction()->setObjectName(QString(name) + "Action");
    return s;
  };
  auto item = [](QMenu* parent, const char* name, const std::string& text) {
    QAction* a = parent->addAction(Q(text));
    a->setObjectName(name);
    return a;
  };
  // Type.
  TrackTypeItem = sub(m, "TrackTypeItem", "=");
  // A QActionGroup is exclusive by default, so checking one type clears the others.
  auto* typeGroup = new QActionGroup(this);
  const char* typeNames[] = {"TrackTypeMidiItem", "TrackTypeAudioMonoItem", "TrackTypeAudioStereoItem"};
  for (int i = 0; i < 3; ++i) {
    // Messages 2256 to 2258 belong to track types 1 to 3; the submenu title reads the same texts
    // as 2255 plus the type.
    TrackTypeItems[static_cast<size_t>(i)] = item(TrackTypeItem, typeNames[i], PS(2256 + i));
    TrackTypeItems[static_cast<size_t>(i)]->setCheckable(true);
    typeGroup->addAction(TrackTypeItems[static_cast<size_t>(i)]);
    // triggered fires when the user picks an item, not on setChecked. The refresh can therefore
    // set check marks freely without running the click handlers.
    connect(TrackTypeItems[static_cast<size_t>(i)], &QAction::triggered, this, [this, i] { TrackTypeItemsClick(i); });
  }
  // MIDI port and soft synths.
  MIDIPortItem = sub(m, "MIDIPortItem", CaptionText(2259, "MIDI Port"));
  // Item i stands for port i + 1, and the handler receives the index from 0. The captions set here
  // are replaced on each opening for a MIDI track, as port names may have changed.
  for (int i = 0; i < 32; ++i) {
    QAction* a = item(MIDIPortItem, "", PortCaption(i + 1));
    a->setObjectName(QString("PortItem%1").arg(i + 1));
    a->setCheckable(true);
    PortItems[static_cast<size_t>(i)] = a;
    connect(a, &QAction::triggered, this, [this, i] { MIDIPortItemsClick(i); });
  }
  MIDIPortItem->addSeparator();
  // This submenu and the next one stay empty until FillSynthMenus fills them for the track being
  // shown.
  LoadNewSynth1 = sub(MIDIPortItem, "LoadNewSynth1", CaptionText(3188, "Load DXi/Vsti Synth into unused Slot"));
  LoadSynthIntoSpecificSlot1 =
      sub(MIDIPortItem, "LoadSynthIntoSpecificSlot1", CaptionText(3189, "Load DXi/VSTi Synth into specific Slot"));
  SetAllMIDIPortsItem = item(m, "SetAllMIDIPortsItem", "  " + CaptionText(2260, "Set All MIDI Tracks to This Port"));
  // No port is written here. The item only reports kTrkOutputPort for the right-clicked track,
  // whose port is the one to be spread.
  connect(SetAllMIDIPortsItem, &QAction::triggered, this, [this] { Notice(kTrkOutputPort); });
  ChooseDxiVSTiSoftSynth1 =
      sub(m, "ChooseDxiVSTiSoftSynth1", CaptionText(3185, "Specific VSTi /DXi Synth for MIDI Track"));
  OpenDXI = item(m, "OpenDXI", CaptionText(3186, "Open VSTi/LV2 Synth Panel Configuration..."));
  connect(OpenDXI, &QAction::triggered, this, [this] { Notice(kTrkEffects); });
  // Channel.
  MIDIChanItem = sub(m, "MIDIChanItem", CaptionText(2261, "MIDI Channel"));
  // There are 17 items, 0 to 16. The index is the stored channel value itself, with no offset as
  // there is for ports.
  for (int i = 0; i <= 16; ++i) {
    QAction* a = item(MIDIChanItem, "", std::to_string(i));
    a->setObjectName(QString("ChannelItem%1").arg(i));
    a->setCheckable(true);
    ChannelItems[static_cast<size_t>(i)] = a;
    connect(a, &QAction::triggered, this, [this, i] { MIDIChanItemsClick(i); });
  }
  PatchSelectDialogItem = item(m, "PatchSelectDialogItem", CaptionText(2262, "Patch Select Dialog..."));
  connect(PatchSelectDialogItem, &QAction::triggered, this, [this] { PatchSelectDialogItemClick(); });
  // Program: "---" and 16 groups of 8.
  MidiPrgItem = sub(m, "MidiPrgItem", CaptionText(2263, "MIDI Program"));
  NoProgramItem = item(MidiPrgItem, "NoProgramItem", "---");
  NoProgramItem->setCheckable(true);
  connect(NoProgramItem, &QAction::triggered, this, [this] { MIDIPrgItemsClick(0); });
  for (int g = 0; g < 16; ++g) {
    QMenu* group = MidiPrgItem->addMenu(QString("%1 - %2").arg(g * 8).arg(g * 8 + 7));
    group->setObjectName(QString("ProgramGroup%1").arg(g));
    // Making the group entry checkable lets the refresh mark the group that holds the current
    // program, so it can be found without opening all 16.
    group->menuAction()->setCheckable(true);
    ProgramGroups[static_cast<size_t>(g)] = group;
    for (int i = 0; i < 8; ++i) {
      // Tags are the program number plus one, leaving 0 free for "---". Item 2 of group 3 gets tag
      // 3 * 8 + 2 + 1 = 27, which is program 26 and sits in ProgramItems[26].
      const int tag = g * 8 + i + 1;
      QAction* a = group->addAction(QString::number(tag - 1));
      a->setObjectName(QString("ProgramItem%1").arg(tag));
      a->setCheckable(true);
      a->setProperty("tag", tag);
      ProgramItems[static_cast<size_t>(tag - 1)] = a;
      connect(a, &QAction::triggered, this, [this, tag] { MIDIPrgItemsClick(tag); });
    }
  }
  // Favourite programs of the accompaniment tracks, named by the track's patch names.
  FavoritePatchesItem = sub(m, "FavoritePatchesItem", "Favorite Patches");
  for (int tag = 1; tag <= 10; ++tag) {
    QAction* a = item(FavoritePatchesItem, "", std::to_string(tag));
    a->setObjectName(QString("FP%1").arg(tag));
    FavoritePatchItems[static_cast<size_t>(tag - 1)] = a;
    connect(a, &QAction::triggered, this, [this, tag] { FP1Click(tag); });
  }
  MSBItem = sub(m, "MSBItem", CaptionText(2264, "MIDI MSB"));
  LSBItem = sub(m, "LSBItem", CaptionText(2265, "MIDI LSB"));
  // One loop fills both bank menus. Item 0 means no bank and item k means bank k - 1, so item 128
  // is bank 127.
  for (int k = 0; k <= 128; ++k) {
    const QString caption = k == 0 ? "---" : QString::number(k - 1);
    QAction* a = MSBItem->addAction(caption);
    a->setObjectName(QString("MSBItem%1").arg(k));
    a->setCheckable(true);
    MSBItems[static_cast<size_t>(k)] = a;
    connect(a, &QAction::triggered, this, [this, k] { MSBItemsClick(k); });
    QAction* b = LSBItem->addAction(caption);
    b->setObjectName(QString("LSBItem%1").arg(k));
    b->setCheckable(true);
    LSBItems[static_cast<size_t>(k)] = b;
    connect(b, &QAction::triggered, this, [this, k] { LSBItemsClick(k); });
  }
  // This caption is a placeholder that the refresh replaces with the text of
  // OrreryPatchItemCaption when the track is a MIDI track.
  MenuSelectOrreryPatch = item(m, "MenuSelectOrreryPatch", "Select Orrery MIDI Synth patch...[]");
  connect(MenuSelectOrreryPatch, &QAction::triggered, this,
          [this] { SelectOrreryPatchForTrack(PopupTrackingNumber); });
  // Audio port and category.
  AudioPortItem = sub(m, "AudioPortItem", CaptionText(2266, "Audio Port"));
  for (int i = 0; i < 16; ++i) {
    QAction* a = item(AudioPortItem, "", AudioPortCaption(i + 1));
    a->setObjectName(QString("AudioPortItem%1").arg(i + 1));
    a->setCheckable(true);
    AudioPortItems[static_cast<size_t>(i)] = a;
    connect(a, &QAction::triggered, this, [this, i] { AudioPortItemsClick(i); });
  }
  SetAllAudioPortsItem = item(m, "SetAllAudioPortsItem", CaptionText(2267, "  Set All Tracks to This Port"));
  connect(SetAllAudioPortsItem, &QAction::triggered, this, [this] { Notice(kTrkOutputPort); });
  OpenDX = item(m, "OpenDX", CaptionText(3187, "Open VST/DX Plugins Configuration..."));
  connect(OpenDX, &QAction::triggered, this, [this] { Notice(kTrkEffects); });
  AudioCategoryItem = sub(m, "AudioCategoryItem", CaptionText(2268, "Audio Category"));
  GenericAudioItem = item(AudioCategoryItem, "GenericAudioItem", CaptionText(3969, "Generic Audio"));
  GenericAudioItem->setCheckable(true);
  connect(GenericAudioItem, &QAction::triggered, this, [this] { AudioCategoryItemsClick(0); });
  for (int g = 0; g < 7; ++g) {
    CategoryGroups[static_cast<size_t>(g)] = AudioCategoryItem->addMenu(Q(CaptionText(kCategoryGroups[g].MessageId, kCategoryGroups[g].Caption)));
    CategoryGroups[static_cast<size_t>(g)]->setObjectName(QString("CategoryGroup%1").arg(g));
  }
  // Index 7 follows the seven factory groups. It is the one group that ReInitAudioCategoryItems
  // empties and refills.
  CategoryGroups[7] = AudioCategoryItem->addMenu(Q(CaptionText(3977, "User")));
  CategoryGroups[7]->setObjectName("CategoryGroupUser");
  MakeaNewAudioCategoryItem = item(m, "MakeaNewAudioCategoryItem", CaptionText(2269, "Make a New Audio Category..."));
  connect(MakeaNewAudioCategoryItem, &QAction::triggered, this, [this] { Notice(kTrkNewAudioCategory); });
  // Must come after all eight groups exist, since the entries are added straight into them.
  ReInitAudioCategoryItems(true);
  // Generation and conversions.
  m->addSeparator();
  Generate1 = sub(m, "Generate1", CaptionText(3320, "Generate"));
  BuildGenerateMenu();
  AutoConvertMidiTrackToWaveFile =
      item(m, "AutoConvertMidiTrackToWaveFile", CaptionText(3331, "Auto &Convert Individual MIDI Track to WAV File"));
  AutoConvertMIDITracktoAudioTrack =
      item(m, "AutoConvertMIDITracktoAudioTrack", CaptionText(3332, "Auto Con&vert Individual MIDI Track to Audio Track"));
  connect(AutoConvertMidiTrackToWaveFile, &QAction::triggered, this, [this] {
    if (!Song.TrackVars) return;
    // RenderMidiTrackToWave is given no track number, so the right-clicked track is made the
    // current one before the call.
    Song.TrackVars->CurrentTrack = PopupTrackingNumber;
    if (!AnySoftSynthLoaded()) {
      ShowErrorBox(PS(2734), "");
      return;
    }
    RenderMidiTrackToWave("~", false);
  });
  connect(AutoConvertMIDITracktoAudioTrack, &QAction::triggered, this, [this] {
    // The service is installed from outside; while it is absent the item does nothing.
    if (ArrangerServices.AutoConvertMidiTrackToAudioTrack)
      ArrangerServices.AutoConvertMidiTrackToAudioTrack(PopupTrackingNumber);
  });
  MenuTimeStretch =
      item(m, "MenuTimeStretch", CaptionText(3333, "&Time Stretch and Pitch Shift Selected Audio Tracks..."));
  connect(MenuTimeStretch, &QAction::triggered, this, [this] {
    RunMainMenuItem("MenuTimeStretch");
  });
  // Location commands.
  m->addSeparator();
  SelectWholeTrack1 = item(m, "SelectWholeTrack1", CaptionText(3334, "Select W&hole Track       (Ctrl-A)"));
  KillselectedregionESC1 = item(m, "KillselectedregionESC1", CaptionText(3335, "Kill selected region     (ESC)"));
  ChangeCurrentTimeAltLeftMouseClick1 = item(m, "ChangeCurrentTimeAltLeftMouseClick1",
                                             CaptionText(3336, "Change Current Time        (Alt+LeftMouseClick)"));
  HighlightCurrentAudioEvent1 =
      item(m, "HighlightCurrentAudioEvent1", CaptionText(5223, "Highlight Current Audio Event"));
  CopyMoveCurrentEvent =
      item(m, "CopyMoveCurrentEvent", CaptionText(5224, "Copy/Move Current Event (selection)         (Ctrl- Drag)"));
  connect(SelectWholeTrack1, &QAction::triggered, this, [this] {
    // The command called next takes no track, so the right-clicked one is made current first.
    Song.TrackVars->CurrentTrack = PopupTrackingNumber;
    owner_->SelectWholeTrack1Click();
  });
  connect(KillselectedregionESC1, &QAction::triggered, this, [this] { owner_->KillselectedregionESC1Click(); });
  connect(ChangeCurrentTimeAltLeftMouseClick1, &QAction::triggered, this, [this] { owner_->UpdateTheTime(false); });
  connect(HighlightCurrentAudioEvent1, &QAction::triggered, this, [this] {
    owner_->UpdateTheTime(false);
    owner_->BlastTheEntireOVUScreen();
    owner_->PossiblyHighlightCurrentAudioEvent();
  });
  connect(CopyMoveCurrentEvent, &QAction::triggered, this, [this] {
    // Without a range the region under the right-click is taken.
    if (FromValue == ThruValue) owner_->PossiblyHighlightCurrentAudioEvent();
    DeselectAllTracks();
    // The state of a drag in progress is filled in by hand, and FormMouseUp is then called without
    // a button at position 0, 0 to finish it. Source and target start out as the same current
    // track, and the range set above is what gets dragged.
    owner_->OriginalDragDropTrack = owner_->MostRecentDragDropTrack = Song.TrackVars->CurrentTrack;
    owner_->DraggingRectFrom = FromValue;
    owner_->DraggingRectThru = ThruValue;
    owner_->StartedDragging = true;
    owner_->FormMouseUp(Qt::NoButton, Qt::NoModifier, 0, 0, true);
  });
  // Colours, audio files and the edit commands.
  MenuTrackColors = item(m, "MenuTrackColors", PS(5225));
  MenuTrackDefaultColors = item(m, "MenuTrackDefaultColors", PS(5226));
  connect(MenuTrackColors, &QAction::triggered, this, [this] { ShowSingleTrackColorDialog(PopupTrackingNumber); });
  connect(MenuTrackDefaultColors, &QAction::triggered, this, [this] { ShowColorSchemeDialog(PopupTrackingNumber); });
  MenuSaveAudioToWav = item(m, "MenuSaveAudioToWav",
                            CaptionText(5330, "Save Audio Track (or selection)  as wav/wma/mp4/m4a/mp3...."));
  connect(MenuSaveAudioToWav, &QAction::triggered, this, [this] {
    // Without a range the whole song is exported, with 100 ticks to spare.
    if (FromValue == ThruValue) {
      FromValue = 0;
      // The later of the two end ticks counts. With EndTick 48000 and AudioEndTick 50000 the range
      // becomes 0 to 50100; without TimeVars it is 0 to 100.
      ThruValue = (Song.TimeVars ? std::max(Song.TimeVars->EndTick, Song.TimeVars->AudioEndTick) : 0) + 100;
    }
    // The export command receives neither track nor range. Both must be in the shared state, and
    // AfterRangeChange must have run, before it starts.
    owner_->SetCurrentTrack(PopupTrackingNumber);
    DeselectAllTracks();
    owner_->AfterRangeChange();
    RunMainMenuItem("MenuExporttoWaveFile");
  });
  MenuImportWaveFile = item(m, "MenuImportWaveFile", CaptionText(1627, "Import Wave File..."));
  connect(MenuImportWaveFile, &QAction::triggered, this, [this] {
    owner_->SetCurrentTrack(PopupTrackingNumber);
    DeselectAllTracks();
    RunMainMenuItem("InsertWaveFile");
  });
  m->addSeparator();
  // Items that run a main-window command carry "Tracks" before its name, so
  // that a search of the main window by name never finds them.
  MenuCut = item(m, "TracksMenuCut", EditCaption(885, "Cu&t..."));
  MenuCopy = item(m, "TracksMenuCopy", EditCaption(886, "&Copy..."));
  MenuPaste = item(m, "TracksMenuPaste", EditCaption(887, "&Paste..."));
  MenuOneTrackPaste = item(m, "TracksMenuOneTrackPaste", EditCaption(888, "&1-Track Paste..."));
  // The shortcuts are shown, and act while the menu is open.
  for (auto [a, keys] : {std::pair{MenuCut, "Ctrl+X"}, std::pair{MenuCopy, "Ctrl+C"}, std::pair{MenuPaste, "Ctrl+V"}}) {
    a->setShortcut(QKeySequence(keys));
    // With the widget context the keys belong to the menu alone. A wider context could make Ctrl+X
    // ambiguous with another action in the same window that uses the same keys.
    a->setShortcutContext(Qt::WidgetShortcut);
  }
  // mid(6) drops the leading "Tracks", so the item TracksMenuCut runs the command MenuCut.
  // Renaming one of these items therefore changes which command it runs.
  for (QAction* a : {MenuCut, MenuCopy, MenuPaste, MenuOneTrackPaste})
    connect(a, &QAction::triggered, this, [a] { RunMainMenuItem(a->objectName().mid(6).toStdString()); });
  MenuDelete = item(m, "TracksMenuDelete", CaptionText(4143, "&Delete (DEL)"));
  connect(MenuDelete, &QAction::triggered, this, [this] { owner_->DeleteSelectedRange(); });
  InsertVolumeChange = item(m, "InsertVolumeChange", CaptionText(4047, "Insert Volume Change..."));
  connect(InsertVolumeChange, &QAction::triggered, this, [this] { InsertVolumeChangeClick(); });
  MenuAudioEffects = item(m, "MenuAudioEffects", CaptionText(1630, "Audio Effects..."));
  connect(MenuAudioEffects, &QAction::triggered, this, [this] {
    RunMainMenuItem("MenuAudioEffects");
  });
  // The order of calls is the order of entries, so the click track submenu lands between the audio
  // effects and the track commands.
  BuildClickTrackMenu();
  // The main window's track commands.
  TrackMenuItem = sub(m, "TrackMenuItem", CaptionText(904, "&Track"));
  static constexpr struct {
    const char* name;
    int id;
    const char* caption;
  } kTrackCommands[] = {
      {"MenuDuplicate", 905, "&Duplicate..."},
      {"MenuErase", 906, "&Erase..."},
      {"MenuEraseDataOnly", 907, "Erase Data &Only..."},
      {"MenuMerge", 908, "&Merge..."},
      {"MenuConvertGuitarTracks", 1025, "Convert &Guitar Tracks..."},
      {"MenuHandSplit", 1128, "&Split Piano Track into LH/RH..."},
      {"MenuAlignToClickTrack", 1256, "&Align Music to Click Track..."},
      {"MenuConsolidateAudioRegion", 1668, "&Consolidate Audio Region...."},
      {"MenuInsertBlankTrack", 1743, "&Insert Blank Track..."},
      {"MenuRemoveTrack", 1744, "&Remove Tracks..."},
      {"MenuSwapTracks", 1745, "S&wap Tracks..."},
      {"MenuSaveTracktoFile", 1784, "Save Track to &File..."},
      {"MenuGenerateAudioHarmonies", 4129, "Apply Audio (Vocal) Harmony..."},
      {"MenuCombineTwoMonoAudioTrackstoStereo", 3128, "Merge 2 Mono Audio Tracks to Stereo..."},
      {"MenuSplitStereoTrackToMono", 3129, "Split a Stereo Track Into 2 Mono Tracks..."},
      {"MenuConvertHNTracks", 3279, "Ma&ke all HN tracks regular tracks"},
      {"MenuAddHNTracks", 3280, "Make first 8 tracks HN tracks"},
  };
  for (const auto& [name, id, caption] : kTrackCommands) {
    QAction* a = TrackMenuItem->addAction(Q(CaptionText(id, caption)));
    a->setObjectName(QString("Tracks") + name);
    // A structured binding cannot be captured directly by a C++17 lambda, so the handler keeps
    // this copy. It holds the plain command name, without the prefix given to the object name.
    const std::string n = name;
    connect(a, &QAction::triggered, this, [n] { RunMainMenuItem(n); });
  }
}

// Called from Init. Most items share the edit helper below, which fixes the order of steps for a
// change to the click track; the others open dialogs, switch options or call a function that takes
// the owner window.
void TInstImagePopupMenuFrame::BuildClickTrackMenu() {
  ClickTrack1 = InstImagePopupMenu->addMenu(Q(PS(5995)));
  ClickTrack1->setObjectName("ClickTrack1");
  auto item = [this](const char* name, int id, const char* text) {
    QAction* a = ClickTrack1->addAction(Q(CaptionText(id, text)));
    a->setObjectName(name);
    return a;
  };
  QAction* align = item("Alignmusictoclicktrack1", 5996, "Align (or Realign) music to click track...");
  Chooseclicktrack1 = item("Chooseclicktrack1", 5997, "Select click track...");
  QAction* move = item("Movelocationofnearestmarker1", 5998, "Move nearest click track event to location you clicked on");
  QAction* beat = item("Insertnewbeatclicktrackevent1", 5999, "Insert new beat click track event");
  QAction* bar = item("Insertnewbarclicktrackevent1", 6000, "Insert new bar click track event");
  QAction* del = item("Deletenearestclicktrackevent1", 6001, "Delete nearest click track event");
  QAction* makeNth = item("MakeNthclicktrackbar1", 6002, "Make the current location the Nth click track bar...");
  QAction* inferred = item("ChangeInferredBarToDefiniteBar", 6003, "Change inferred bar location to a definite bar location");
  QAction* convert =
      item("ConvertSoftBarsToHardBars", 6004, "Convert inferred to definite bars within selected area (or whole track)");
  QAction* removeAll = item("RemoveAll1", 6005, "Remove all (bar and beat click track events)");
  QAction* removeInferred = item("RemoveAllInferred", 6006, "Remove all inferred bar click events");
  AutoRealign = item("AutoRealign", 6007, "Auto-realign to clicktrack after every edit");
  AutoRealign->setCheckable(true);
  Showclicktrackbarandbeatlines1 = item("Showclicktrackbarandbeatlines1", 6008, "Show click track bar and beat lines");
  Showclicktrackbarandbeatlines1->setCheckable(true);
  connect(align, &QAction::triggered, this, [] { RunAlignToClickTrackDialog(); });
  connect(Chooseclicktrack1, &QAction::triggered, this, [this] {
    // The dialog starts from the present click track and its result replaces it. The check and the
    // repaint come afterwards because they concern the new choice.
    ClickTrack = RunSelectTrackDialog(ClickTrack, owner_, 0, true, PS(5997));
    CheckClickTrackUsable();
    owner_->BlastTheEntireOVUScreen();
  });
  // The bool that triggered passes on is the check state after the click, so it can be stored as
  // it is.
  connect(AutoRealign, &QAction::triggered, this, [](bool on) { AutoRealignToClickTrack = on; });
  connect(Showclicktrackbarandbeatlines1, &QAction::triggered, this, [this](bool on) {
    ShowClickTrackLines = on;
    owner_->BlastTheEntireOVUScreen();
    if (ArrangerServices.MainWindowMessage) ArrangerServices.MainWindowMessage(WM_USER + 10, 1, false);
  });
  // Read again whenever this submenu opens, because the switch is a shared variable that can
  // change without this item being clicked.
  connect(ClickTrack1, &QMenu::aboutToShow, this, [this] { Showclicktrackbarandbeatlines1->setChecked(ShowClickTrackLines); });
  connect(makeNth, &QAction::triggered, this, [this] { MakeNthClickTrackBar(owner_); });
  connect(convert, &QAction::triggered, this, [this] { ConvertSoftBarsToHardBars(owner_); });
  connect(removeAll, &QAction::triggered, this, [this] { RemoveAllClickEvents(owner_); });
  // The click edits at the right-clicked spot, each with its undo level;
  // flashMs: how long a missing click track is announced (0: not at all).
  auto edit = [this](QAction* a, bool atClick, bool realign, int flashMs, void (*op)(int32_t)) {
    connect(a, &QAction::triggered, this, [this, atClick, realign, flashMs, op] {
      // The usable click track is checked before anything else, so giving up here leaves playback,
      // the song position and the events as they were.
      if (!PrepareClickTrack(owner_, flashMs)) return;
      // Playback is stopped before the event list is changed.
      if (Song.Switches && Song.Switches->ClockRunning.load()) StopPlayback(true);
      // The edits made at the clicked spot also move the song position there. The two commands for
      // inferred bars pass false and leave it alone.
      if (atClick && Song.TimeVars) Song.TimeVars->CurrentTick.store(Arranger.RightClickTick);
      // The undo level has to hold the state before the edit, so it comes ahead of op, and a
      // failure means the events are not touched.
      if (!AddClickTrackUndoLevel()) return;
      op(Arranger.RightClickTick);
      Song.SongModified = true;
      owner_->BlastTheEntireOVUScreen();
      // Realigning comes last because it has to work from the click events as edited.
      if (realign) AutoRealignIfOn();
    });
  };
  edit(move, true, true, 0, [](int32_t tick) {
    if (!MoveNearestClickEvent(tick)) ShowFlashMessage(7000, PS(6055));
  });
  edit(beat, true, true, 7000, [](int32_t tick) { InsertBeatClickEvent(tick); });
  edit(bar, true, true, 7000, [](int32_t tick) { InsertBarClickEvent(tick); });
  edit(del, true, true, 5000, [](int32_t tick) { DeleteNearestClickEvent(tick); });
  edit(inferred, false, false, 7000, [](int32_t tick) {
    EvPntr best = nullptr;
    // The walk ends at the track's tail pointer as well as at a null next, so nothing linked
    // beyond the tail is looked at.
    for (EvPntr e = Song.TrackEventHeads[ClickTrack]; e; e = e == Song.TrackEventTails[ClickTrack] ? nullptr : e->next)
      if (IsInferredBarClick(e) && (!best || std::abs(e->TimeStamp - tick) < std::abs(best->TimeStamp - tick))) best = e;
    // The comparison above is strict, so of two equally near bars the first in the list wins: for
    // tick 1000, bars at 900 and 1100 give the one at 900. Lowering the note by 3 turns 67 into
    // 64, for example.
    if (best) best->ByteB = static_cast<uint8_t>(best->ByteB - 3);  // pitch class 7 becomes 4
  });
  edit(removeInferred, false, true, 7000, [](int32_t) { DeleteInferredBarClicks(0, 0xFFFFFF, ClickTrack); });
}

// Pass true once, from Init, to add the factory entries; a further call with true would add them
// again. With false only the user group is rebuilt, which suits a change in the user categories.
void TInstImagePopupMenuFrame::ReInitAudioCategoryItems(bool initFactoryItems) {
  const TTrackDisplaySettings& s = owner_->DisplaySettings;
  auto add = [this, &s](QMenu* group, int entry) {
    QAction* a = group->addAction(Q(CategoryCaption(s, entry)));
    a->setObjectName(QString("CategoryItem%1").arg(entry));
    a->setCheckable(true);
    a->setProperty("tag", entry);
    // The list spans all groups, so the refresh can set the check marks in one loop and compare
    // tags.
    CategoryItems.push_back(a);
    connect(a, &QAction::triggered, this, [this, entry] { AudioCategoryItemsClick(entry); });
  };
  if (initFactoryItems)
    for (int g = 0; g < 7; ++g)
      for (int e = kCategoryGroups[g].First; e <= kCategoryGroups[g].Last; ++e) add(CategoryGroups[static_cast<size_t>(g)], e);
  for (QAction* a : CategoryGroups[7]->actions()) {
    // The pointers must leave CategoryItems before the actions are destroyed, since the refresh
    // walks that list and would otherwise use deleted objects.
    CategoryItems.erase(std::remove(CategoryItems.begin(), CategoryItems.end(), a), CategoryItems.end());
    a->deleteLater();
  }
  CategoryGroups[7]->clear();
  // User categories follow directly after the factory ones. With 49 factory and 3 user categories
  // they are entries 50 to 52.
  for (int e = s.NumFactoryAudioCategories + 1; e <= s.NumFactoryAudioCategories + s.NumUserAudioCategories; ++e)
    add(CategoryGroups[7], e);
}

// Runs on each opening. It settles the track, resets the visibility of all entries, then narrows
// it by track type and fills in the captions and check marks of the side that applies. Later steps
// rely on this order.
void TInstImagePopupMenuFrame::InstImagePopupMenuPopup() {
  const QVariant tag = InstImagePopupMenu->property("tag");
  // The opener puts the track number into the menu's "tag" property. Without one the previous
  // number stays, and values outside 1 to 48 are pulled to the nearest end so that the array
  // accesses below stay in range.
  if (tag.isValid()) PopupTrackingNumber = std::clamp(tag.toInt(), 1, 48);
  const int t = PopupTrackingNumber;
  if (!Song.TrackVars) return;
  // Type 1 is MIDI, 2 mono audio and 3 stereo audio. Any other value is handled as audio below but
  // gets no type name and no checked type.
  const uint8_t type = Song.TrackVars->TrackType[t];
  const bool midi = type == 1;
  // False while the menu serves as a bare program chooser, which hides nearly everything else.
  const bool typeShown = !programOnly_;
  TrackTypeItem->setTitle(Q(PS(2255) + (type >= 1 && type <= 3 ? ": " + PS(2255 + type) : std::string())));
  for (int i = 0; i < 3; ++i) TrackTypeItems[static_cast<size_t>(i)]->setChecked(type == i + 1);
  // Sets every top-level entry, separators included, to one state. The selective calls below must
  // follow it, or it would undo them.
  for (QAction* a : InstImagePopupMenu->actions()) a->setVisible(typeShown);
  AdjustGenerateMenu(typeShown);
  // A submenu is shown or hidden through the action that represents it in the parent menu, while a
  // plain item is switched directly. The helper lets the lists below mix both kinds.
  auto show = [&](QObject* o, bool on) {
    if (auto* menu = qobject_cast<QMenu*>(o)) menu->menuAction()->setVisible(on);
    else if (auto* a = qobject_cast<QAction*>(o)) a->setVisible(on);
  };
  for (QObject* o : std::initializer_list<QObject*>{MIDIPortItem, SetAllMIDIPortsItem, MIDIChanItem, PatchSelectDialogItem,
                                                    ChooseDxiVSTiSoftSynth1, OpenDXI, MSBItem, LSBItem, MenuSelectOrreryPatch})
    show(o, midi && typeShown);
  for (QObject* o : std::initializer_list<QObject*>{OpenDX, AudioPortItem, SetAllAudioPortsItem, AudioCategoryItem,
                                                    MakeaNewAudioCategoryItem})
    show(o, !midi && typeShown);
  // Depends on the track type alone and not on typeShown, so the program submenu remains in the
  // chooser mode.
  show(MidiPrgItem, midi);
  // The favourites table has seven rows, so higher tracks do not get this submenu. Tracks 1 to 7
  // keep it in the chooser mode too.
  show(FavoritePatchesItem, midi && t <= 7);
  AutoConvertMidiTrackToWaveFile->setEnabled(midi);
  AutoConvertMIDITracktoAudioTrack->setEnabled(midi);
  // Under a language module the Mixer names these items by its own entries.
  const struct {
    QAction* Item;
    int TracksId, MixerId;
    const char* Designed;
  } kHostCaptions[] = {
      {AutoConvertMidiTrackToWaveFile, 3331, 3163, "Auto &Convert Individual MIDI Track to WAV File"},
      {AutoConvertMIDITracktoAudioTrack, 3332, 3164, "Auto Con&vert Individual MIDI Track to Audio Track"},
      {MenuTimeStretch, 3333, 3165, "&Time Stretch and Pitch Shift Selected Audio Tracks..."},
      {SelectWholeTrack1, 3334, 3166, "Select W&hole Track       (Ctrl-A)"},
      {ChangeCurrentTimeAltLeftMouseClick1, 3336, 3167, "Change Current Time        (Alt+LeftMouseClick)"}};
  for (const auto& c : kHostCaptions)
    c.Item->setText(Q(MixerHost && LanguageDLL ? PS(c.MixerId) : CaptionText(c.TracksId, c.Designed)));
  if (midi) {
    const int port = Song.TrackVars->Port[t];
    FillSynthMenus(PortCaption(std::clamp(port, 1, 32)));
    for (int i = 0; i < 32; ++i) {
      QAction* a = PortItems[static_cast<size_t>(i)];
      a->setText(Q(PortCaption(i + 1)));
      a->setChecked(port == i + 1);
      // A port whose caption equals message 2657 is left out of the list. The test reads the
      // caption back, so the text must be set first.
      a->setVisible(a->text() != Q(PS(2657)));
    }
    const std::string portText = PortCaption(std::clamp(port, 1, 32));
    MIDIPortItem->setTitle(Q(PS(2270) + " " + std::to_string(port) + " : " + portText));
    SetAllMIDIPortsItem->setText(Q(PS(2271) + " " + portText));
    MenuSelectOrreryPatch->setText(Q(OrreryPatchItemCaption(t)));
    const int ch = Song.TrackVars->Channel[t];
    for (int i = 0; i <= 16; ++i) ChannelItems[static_cast<size_t>(i)]->setChecked(ch == i);
    MIDIChanItem->setTitle(Q(PS(2272) + " " + std::to_string(ch)));
    // Group captions: family names for the GM, GS and XG lists, else number ranges.
    const int base = GetPatchNumberBase(t);
    const int program = Song.TrackVars->Patch[t];
    // Upper case makes the comparison with the three list names independent of how the list is
    // spelled.
    const std::string list = UpperCaseChars(PatchListName(GetTrackPatchList(t)));
    const bool families = list == "GENERAL MIDI" || list == "ROLAND GS" || list == "YAMAHA XG";
    for (int g = 0; g < 16; ++g) {
      ProgramGroups[static_cast<size_t>(g)]->setTitle(
          families ? Q(PS(2660 + g)) : QString("%1 - %2").arg(g * 8 + base).arg(g * 8 + 7 + base));
      // Program 26 checks group 3, which spans 24 to 31. A program of -1 falls in no group, so
      // none is checked.
      ProgramGroups[static_cast<size_t>(g)]->menuAction()->setChecked(program >= g * 8 && program < g * 8 + 8);
    }
    NoProgramItem->setChecked(program < 0);
    for (int tagValue = 1; tagValue <= 128; ++tagValue) {
      QAction* a = ProgramItems[static_cast<size_t>(tagValue - 1)];
      a->setChecked(tagValue == program + 1);
      std::string text;
      // The names in the list are fetched for bank 0. An empty result falls back to the shifted
      // number, so tag 27 shows "26" with base 0 and "27" with base 1.
      GetPatchDisplayName(t, tagValue - 1, 0, text, 0);
      // A language module names the General MIDI programs in its own words.
      if (LanguageDLL && list == "GENERAL MIDI") text = PS(3766 + tagValue - 1);
      a->setText(Q(text.empty() ? std::to_string(tagValue - 1 + base) : text));
    }
    // The favourites of an accompaniment track, each named as the track names it.
    for (int tag = 1; tag <= 10 && t <= 7; ++tag) {
      // The table holds programs from 1, with 0 for none. For track 1 the ninth favourite is 59,
      // which is program 58; a 0 keeps the "---" set as the starting text. The loop's limit on t
      // keeps the row index valid.
      const int favorite = kFavoritePrograms[t - 1][tag - 1];
      std::string text = "---";
      if (favorite > 0) GetPatchDisplayName(t, favorite - 1, 0, text, 0);
      FavoritePatchItems[static_cast<size_t>(tag - 1)]->setText(Q(text.empty() ? std::to_string(favorite - 1 + base) : text));
    }
    std::string programText = "---";
    // The title is looked up with the track's own bank values, unlike the names in the list, so it
    // can differ from the caption of the checked item.
    if (program >= 0) GetPatchDisplayName(t, program, Song.TrackVars->BankMSB[t], programText, Song.TrackVars->BankLSB[t]);
    MidiPrgItem->setTitle(Q(PS(2275) + " " + programText));
    const int msb = Song.TrackVars->BankMSB[t], lsb = Song.TrackVars->BankLSB[t];
    for (int k = 0; k <= 128; ++k) {
      // A stored 255 means no bank and checks item 0; bank 5 checks item 6. This is the reverse of
      // what MSBItemsClick and LSBItemsClick store.
      MSBItems[static_cast<size_t>(k)]->setChecked(k == (msb == 255 ? 0 : msb + 1));
      LSBItems[static_cast<size_t>(k)]->setChecked(k == (lsb == 255 ? 0 : lsb + 1));
    }
    MSBItem->setTitle(Q(PS(2273) + " " + (msb == 255 ? std::string("---") : std::to_string(msb))));
    LSBItem->setTitle(Q(PS(2274) + " " + (lsb == 255 ? std::string("---") : std::to_string(lsb))));
  } else {
    // Clamped because AudioPortCaption uses the port as an index and the menu has 16 items; a
    // stored 0 is treated as port 1.
    const int port = std::clamp<int>(Song.TrackVars->Port[t], 1, 16);
    for (int i = 0; i < 16; ++i) {
      QAction* a = AudioPortItems[static_cast<size_t>(i)];
      a->setText(Q(AudioPortCaption(i + 1)));
      a->setChecked(port == i + 1);
      a->setVisible(a->text() != Q(PS(2657)));
    }
    AudioPortItem->setTitle(Q(PS(2270) + " " + AudioPortCaption(port)));
    SetAllAudioPortsItem->setText(Q(PS(2314) + " " + AudioPortCaption(port)));
    // The category: generic, or the catalogue entry of its name.
    const TTrackDisplaySettings& s = owner_->DisplaySettings;
    const int32_t category = TrackSettings[t].TrackAudioCategory;
    const std::string name = AudioCategoryNumToName(s, t, category);
    int icon = 0;
    // The entry is found by name, which serves factory and user categories alike. A negative
    // category, or a name that is not in the table, leaves icon at 0, and Generic Audio is
    // checked.
    if (category >= 0)
      for (int e = 1; e < kAudioCategoryEntries && icon == 0; ++e)
        if (s.AudioIconNames[static_cast<size_t>(e)] == name) icon = e;
    GenericAudioItem->setChecked(icon == 0);
    for (QMenu* g : CategoryGroups) g->menuAction()->setCheckable(true);
    // All groups are cleared first, because the loop that follows only ever sets the mark of the
    // group holding the chosen entry.
    for (QMenu* g : CategoryGroups) g->menuAction()->setChecked(false);
    for (QAction* a : CategoryItems) {
      const bool on = icon != 0 && a->property("tag").toInt() == icon;
      a->setChecked(on);
      if (on)
        if (auto* g = qobject_cast<QMenu*>(a->parent())) g->menuAction()->setChecked(true);
    }
    AudioCategoryItem->setTitle(Q(PS(2315) + " " + name));
  }
  // The title names the chosen click track by number and name, or shows message 1007 when
  // ClickTrack lies outside 1 to 48.
  Chooseclicktrack1->setText(Q(PS(6154) + (ClickTrack >= 1 && ClickTrack <= 48
                                               ? " [" + std::to_string(ClickTrack) + "] " + TrackNames[ClickTrack]
                                               : " " + PS(1007))));
  AutoRealign->setChecked(AutoRealignToClickTrack);
  if (programOnly_) {
    show(MidiPrgItem, true);
    // Opens the program submenu at once, as the user would with Down and Right.
    QTimer::singleShot(0, InstImagePopupMenu, [this] {
      // This runs from a zero timer because aboutToShow comes before the menu is on screen. Its
      // entries have their final positions only once it has been shown, and the submenu is placed
      // at the corner of its entry.
      InstImagePopupMenu->setActiveAction(MidiPrgItem->menuAction());
      MidiPrgItem->popup(InstImagePopupMenu->mapToGlobal(InstImagePopupMenu->actionGeometry(MidiPrgItem->menuAction()).topRight()));
    });
  }
}

// Opens the same menu reduced to program choice, at a global position. Missing track data or a
// track outside 1 to 48 is ignored silently, while a track that is not MIDI gets a message.
void TInstImagePopupMenuFrame::PopupProgramChooser(int32_t track, QPoint global) {
  if (!Song.TrackVars || track < 1 || track > 48) return;
  if (Song.TrackVars->TrackType[track] != 1) {
    ShowFlashMessage(5000, PS(3416));
    return;
  }
  // The flag and the tag must be set before popup, which emits aboutToShow and so runs the refresh
  // that reads them.
  programOnly_ = true;
  InstImagePopupMenu->setProperty("tag", track);
  // Clearing the flag on hiding gives the next right-click the full menu again. The single-shot
  // connection removes itself after use, so repeated calls do not pile up handlers.
  connect(InstImagePopupMenu, &QMenu::aboutToHide, this, [this] { programOnly_ = false; }, Qt::SingleShotConnection);
  InstImagePopupMenu->popup(global);
}

// Changes the type of a track that holds no events; index 0 to 2 stands for type 1 to 3. The reset
// values and notices depend on which side the track is leaving.
void TInstImagePopupMenuFrame::TrackTypeItemsClick(int index) {
  const int t = PopupTrackingNumber;
  // A stereo track keeps its second channel's events 48 places higher, so both lists must be
  // empty. A refused change needs no repair of the check marks, as the next opening sets them from
  // the stored type.
  if (Song.TrackVars->EventCount[t] > 0 || (Song.TrackVars->TrackType[t] == 3 && Song.TrackVars->EventCount[t + 48] > 0)) {
    OKMessageBox(PS(2658));
    return;
  }
  const uint8_t newType = static_cast<uint8_t>(index + 1);
  const uint8_t oldType = Song.TrackVars->TrackType[t];
  if (oldType == 1) {
    Song.TrackVars->Port[t] = 1;
    // The port notice goes out while TrackType still holds the old type. The MIDI side uses
    // kTrkGeneral and the audio side below kTrkGeneral9, as the two port handlers do.
    Notice(kTrkGeneral);
    Song.TrackVars->TrackType[t] = newType;
    // One field serves as expression on a MIDI track and as aux 4 send on an audio track. It is
    // reset in both channels, because an expression value left in place would be taken as a send
    // level. The way back sets 127.
    Song.MixerTable.ExpressionOrAux4Send[t] = 0;
    Song.MixerTable.ExpressionOrAux4Send[t + 48] = 0;
    Notice(kTrkAux4);
    Notice(kTrkType);
  } else {
    if (newType == 1) {
      Song.TrackVars->Port[t] = 1;
      Notice(kTrkGeneral9);
      Song.MixerTable.ExpressionOrAux4Send[t] = 127;
      Song.MixerTable.ExpressionOrAux4Send[t + 48] = 127;
      Notice(kTrkExpression);
    }
    Song.TrackVars->TrackType[t] = newType;
    Notice(kTrkType);
  }
  // The second channel of a stereo track has its own port entry, which must follow the first.
  if (newType == 3) Song.TrackVars->Port[t + 48] = Song.TrackVars->Port[t];
  owner_->SelectCurrentTrack(t);
  SendTrackTypeToCompanion(t);
  Song.SongModified = true;
}

// Rebuilds three submenus from the host's list on each opening of a MIDI track's menu. Clearing
// them first removes the old entries together with their handlers.
void TInstImagePopupMenuFrame::FillSynthMenus(const std::string& currentName) {
  // The plug-in host's soft synths; the one on the track's port is checked.
  std::vector<TSynthMenuEntry> entries;
  if (ArrangerServices.SynthMenuEntries) entries = ArrangerServices.SynthMenuEntries(currentName);
  for (QMenu* menu : {ChooseDxiVSTiSoftSynth1, LoadNewSynth1, LoadSynthIntoSpecificSlot1}) {
    menu->clear();
    // With no service installed or no synths reported, a disabled "None" keeps the submenu from
    // being empty.
    if (entries.empty()) menu->addAction("None")->setEnabled(false);
    const bool specific = menu == LoadSynthIntoSpecificSlot1;
    for (const TSynthMenuEntry& e : entries) {
      QAction* a = menu->addAction(Q(e.Caption));
      // Just the entry in use is made checkable, so the others show no empty check box.
      a->setCheckable(e.Checked);
      a->setChecked(e.Checked);
      // The tag is copied into the handler because the list of entries is local and gone by the
      // time the user clicks. Only the specific-slot menu passes true.
      connect(a, &QAction::triggered, this, [this, tag = e.Tag, specific] { SynthSubmenuClick(tag, specific); });
    }
  }
}

void TInstImagePopupMenuFrame::SynthSubmenuClick(int32_t tag, bool specificSlot) {
  const int t = PopupTrackingNumber;
  // A missing service or a refused choice ends here, before any notice is sent or the song is
  // marked as changed.
  if (!ArrangerServices.ChooseSoftSynth || !ArrangerServices.ChooseSoftSynth(t, tag, specificSlot)) return;
  Notice(kTrkGeneral);
  Song.SongModified = true;
}

void TInstImagePopupMenuFrame::MIDIPortItemsClick(int index) {
  const int t = PopupTrackingNumber;
  // Ports are stored from 1. Ports above 16 are then checked for a plug-in under the number port +
  // 50, so port 17 asks for 67, and a result of 0 brings the message and the plug-in window.
  Song.TrackVars->Port[t] = static_cast<uint8_t>(index + 1);
  Notice(kTrkGeneral);
  // An empty soft-synth slot needs a synth: the plug-in window opens on it.
  if (index + 1 > 16 && GetPluginComboIndex(index + 1 + 50, 1) == 0) {
    OKMessageBox(PS(3390));
    Notice(kTrkEffects);
  }
}

// The index is stored unchanged, 0 included. The notice is the variant without the mixer, unlike
// the one for a port change.
void TInstImagePopupMenuFrame::MIDIChanItemsClick(int index) {
  Song.TrackVars->Channel[PopupTrackingNumber] = static_cast<uint8_t>(index);
  Notice(kTrkGeneralNoMixer);
}

void TInstImagePopupMenuFrame::FP1Click(int tag) {
  const int t = PopupTrackingNumber;
  if (t < 1 || t > 7 || tag < 1 || tag > 10 || !Song.TrackVars) return;
  // Converts from the table's count from 1 to the stored count from 0, so 68 becomes 67. An empty
  // favourite, 0, becomes -1, which means no program.
  Song.TrackVars->Patch[t] = static_cast<int8_t>(kFavoritePrograms[t - 1][tag - 1] - 1);
  Notice(kTrkPatch);
}

void TInstImagePopupMenuFrame::MIDIPrgItemsClick(int tag) {
  // Tag 0 stores -1 for no program, and tags 1 to 128 store 0 to 127, which just fits the signed
  // byte.
  Song.TrackVars->Patch[PopupTrackingNumber] = tag == 0 ? static_cast<int8_t>(-1) : static_cast<int8_t>(tag - 1);
  Notice(kTrkPatch);
}

void TInstImagePopupMenuFrame::MSBItemsClick(int index) {
  // Item 0 stores 255 for no bank, and items 1 to 128 store banks 0 to 127.
  Song.TrackVars->BankMSB[PopupTrackingNumber] = static_cast<uint8_t>(index == 0 ? 255 : index - 1);
  Notice(kTrkGeneral7);
}

void TInstImagePopupMenuFrame::LSBItemsClick(int index) {
  // Same encoding as for the MSB, but reported with its own notice code.
  Song.TrackVars->BankLSB[PopupTrackingNumber] = static_cast<uint8_t>(index == 0 ? 255 : index - 1);
  Notice(kTrkGeneral8);
}

void TInstImagePopupMenuFrame::AudioPortItemsClick(int index) {
  const int t = PopupTrackingNumber;
  Song.TrackVars->Port[t] = static_cast<uint8_t>(index + 1);
  // Both channels of a stereo track must go to the same port, so the entry 48 places higher is
  // kept equal.
  if (Song.TrackVars->TrackType[t] == 3) Song.TrackVars->Port[t + 48] = Song.TrackVars->Port[t];
  Notice(kTrkGeneral9);
}

// Stores the choice in one of three forms: -1 for generic audio, 0 plus a name for a user
// category, or the lookup number of a factory category.
void TInstImagePopupMenuFrame::AudioCategoryItemsClick(int tag) {
  const int t = PopupTrackingNumber;
  const TTrackDisplaySettings& s = owner_->DisplaySettings;
  if (tag == 0) {
    TrackSettings[t].TrackAudioCategory = -1;
  } else if (tag > s.NumFactoryAudioCategories) {
    TrackSettings[t].TrackAudioCategory = 0;
    // A user category is remembered by its name, so the setting does not depend on its position in
    // the catalogue.
    TrackSettings[t].TrackAudioCategoryUserName = s.AudioIconNames[static_cast<size_t>(tag)];
  } else {
    TrackSettings[t].TrackAudioCategory = s.AudioIconLookupNumbers[static_cast<size_t>(tag)];
    // Cleared so that the name of an earlier user category does not linger beside a factory
    // number.
    TrackSettings[t].TrackAudioCategoryUserName.clear();
  }
  Notice(kTrkAudioCategory);
}

void TInstImagePopupMenuFrame::PatchSelectDialogItemClick() {
  const int t = PopupTrackingNumber;
  // The dialogs work on an unsigned byte, so -1 for no program goes in as 255. On the way back
  // anything above 127 turns into -1 again.
  uint8_t patch = Song.TrackVars->Patch[t] < 0 ? 255 : static_cast<uint8_t>(Song.TrackVars->Patch[t]);
  bool ok;
  if (Ini.DefaultPatchList == 0) {
    ok = AskNumericPatch(patch, 0, 127, owner_, PS(383), 49227);
  } else {
    // The chooser edits copies of the bank values, and they are written back only when it is
    // confirmed, so cancelling leaves the track as it was.
    uint8_t bank = Song.TrackVars->BankMSB[t], lsb = Song.TrackVars->BankLSB[t];
    ok = ShowPatchChooser(patch, bank, lsb, t, 49227, true, owner_);
    if (ok) {
      Song.TrackVars->BankMSB[t] = bank;
      Song.TrackVars->BankLSB[t] = lsb;
    }
  }
  if (!ok) return;
  Song.TrackVars->Patch[t] = patch > 127 ? static_cast<int8_t>(-1) : static_cast<int8_t>(patch);
  Notice(kTrkPatch);
}

// Inserts a volume change at the current position, or over the selected range with a return to the
// earlier level at its end. All questions are asked before the undo level is made, and the events
// are changed after that.
void TInstImagePopupMenuFrame::InsertVolumeChangeClick() {
  // Comes first because the position used below is read from CurrentTick.
  owner_->UpdateTimeMarker(false);
  owner_->BlastTheEntireOVUScreen();
  const int menuTrack = PopupTrackingNumber;
  const int32_t at = Song.TimeVars ? Song.TimeVars->CurrentTick.load() : 0;
  // A second of -1 means a single change at one tick, and the code below tests its sign to tell
  // the two cases apart.
  int32_t first = at, second = -1;
  if (FromValue != ThruValue && AskYesNoQuestion(PS(4027))) {
    first = FromValue;
    second = ThruValue;
  }
  // Looks for a control change (0xB0) of controller 7, channel volume, at exactly this tick and
  // returns its value, or the fallback when there is none.
  auto valueAt = [](int t, int32_t tick, int32_t fallback) {
    for (EvPntr e = Song.TrackEventHeads[t]; e; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      if ((e->EventType & 0xF0) == 0xB0 && e->ByteB == 7 && e->TimeStamp == tick) return static_cast<int32_t>(e->ByteC);
    return fallback;
  };
  uint8_t value = static_cast<uint8_t>(valueAt(menuTrack, first, Song.MixerTable.Volume[menuTrack]));
  // Must be read before the input dialog overwrites value. With mixer volume 90, no events yet and
  // 60 entered for ticks 1920 to 3840, the track gets 60 at 1920 and 90 at 3840.
  const uint8_t value2 = second >= 0 ? static_cast<uint8_t>(valueAt(menuTrack, second, value)) : value;
  if (!InputByteValue(value, 0, 127, 3, 49369, CaptionText(4028, "Insert Volume Change"), owner_)) return;
  std::vector<int> targets{menuTrack};
  int chosen = 0;
  for (int t = 1; t <= 48; ++t) chosen += IsTrackSelected(t) ? 1 : 0;
  // With two or more tracks selected the user may apply the change to all of them. The selection
  // then replaces the list, so the right-clicked track takes part only if it is selected too.
  if (chosen >= 2 && AskYesNoQuestion(PS(4029))) {
    targets.clear();
    for (int t = 1; t <= 48; ++t)
      if (IsTrackSelected(t)) targets.push_back(t);
  }
  UndoVars.GenericUndoText = PS(4030);
  // Both undo steps must succeed before the first event is removed; otherwise the command ends
  // with the song unchanged.
  if (!AddUndoLevel(254, true, 0) || !SaveAudioTracksUndo(false, true, false)) return;
  bool insertedAtStart = false;
  for (int t : targets) {
    for (EvPntr e = Song.TrackEventHeads[t]; e;) {
      // Noted before a possible removal, since unlinking an event can change the track's tail.
      const bool last = e == Song.TrackEventTails[t];
      const bool match = (e->EventType & 0xF0) == 0xB0 && e->ByteB == 7 &&
                         (second < 0 ? e->TimeStamp == first : e->TimeStamp >= first && e->TimeStamp <= second);
      if (match) {
        // The walk goes on from the event that UnlinkEvent returns, as the removed one can no
        // longer be followed. A single change stops after one match, while a range is cleared of
        // volume changes at both ends and in between.
        e = UnlinkEvent(t, e);
        if (second < 0) break;
        continue;
      }
      if (last) break;
      e = e->next;
    }
    uint8_t ch;
    // The new events take the channel of the track's first event, so they match what is already
    // there. An empty track uses its channel setting, counted from 1: channel 5 gives 4 and status
    // 0xB4, and a setting of 0 gives 0.
    if (Song.TrackEventHeads[t]) ch = Song.TrackEventHeads[t]->EventType & 0x0F;
    else ch = static_cast<uint8_t>(Song.TrackVars->Channel[t] >= 1 ? Song.TrackVars->Channel[t] - 1 : 0);
    bool atZero = false;
    // Stops at the first event after tick 0, which relies on the list being in time order.
    for (EvPntr e = Song.TrackEventHeads[t]; e && e->TimeStamp == 0; e = e == Song.TrackEventTails[t] ? nullptr : e->next)
      atZero = atZero || ((e->EventType & 0xF0) == 0xB0 && e->ByteB == 7);
    if (!atZero && first > 0) {
      // Without a volume event at the start, playing again from the top would keep the level set
      // further on. The mixer's volume is therefore written at tick 0, unless the new change
      // itself lies there.
      InsertEvent(t, static_cast<uint8_t>(0xB0 + ch), 7, Song.MixerTable.Volume[t], 0, 0, false);
      insertedAtStart = true;
    }
    InsertEvent(t, static_cast<uint8_t>(0xB0 + ch), 7, value, first, 0, false);
    // The closing event is left out when it would repeat the value just set. The message at the
    // end uses the same test, so it reports a second change exactly when one was inserted.
    if (second >= 0 && value2 != value) InsertEvent(t, static_cast<uint8_t>(0xB0 + ch), 7, value2, second, 0, false);
  }
  Song.SongModified = true;
  if (ArrangerServices.RefreshTrackSheet) ArrangerServices.RefreshTrackSheet();
  if (ArrangerServices.RefreshBarsWindow) ArrangerServices.RefreshBarsWindow();
  PostMessage(owner_->Handle(), WM_USER + 1, 0, 0);
  PostMessage(MainWindowHandle, WM_USER + 10, 1, 0);
  std::string text;
  if (insertedAtStart) text = PS(4031) + "\n\n";
  text += PS(4032) + " " + TicksToBarBeatTickText(first);
  if (second >= 0 && value2 != value) text += "\n\n" + PS(4033) + " " + TicksToBarBeatTickText(second);
  ShowFlashMessage(7000, text);
}

}  // namespace vx
