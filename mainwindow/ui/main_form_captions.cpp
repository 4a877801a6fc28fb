// The captions of the main window's menu items and labels from the message
// catalogue, when a language module is active (the designed English
// captions stay otherwise).
#include <QAction>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <utility>

#include "core/message_catalogue.h"
#include "core/program_version.h"
#include "mainwindow/ui/led_meters.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/tool_bars.h"

namespace vx {

namespace {

// Each row holds a control's name, the id of its message, and whether the text goes through
// PSNoControls (true) or PS (false). The name is compared exactly, case included, so a misspelt
// row matches no control and does nothing, without any error. Several rows may share one id:
// SavetoFavoriteFolders1 and SaveToFavorite both take 5563. Rows are applied from top to bottom,
// so if two rows named the same control, the lower one would decide its text.
const TMainFormCaption kCaptions[] = {
    {"SetCurrentTempo1", 5882, false},
    {"MenuTempoMap", 5883, false},
    {"ChordsWindow1", 5884, false},
    {"SaveAsSpecial1", 5879, false},
    {"Scrap1", 5880, false},
    {"OpenSpecial1", 5881, false},
    {"SavetoFavoriteFolders1", 5563, false},
    {"OpenfromFavoriteFolder2", 5561, false},
    {"LengthenNotesofSamePitches1", 5877, false},
    {"DrumPatchMap1", 5878, false},
    {"KeySignature1", 191, false},
    {"SongSettings1", 5874, false},
    {"MeterTimeSignature1", 5875, false},
    {"Tempo1", 862, false},
    {"MenuChords", 901, false},
    {"Showlogtextfileofflashmessages1", 5873, false},
    {"MIDI1", 2256, false},
    {"Audio1", 1524, false},
    {"Render1", 3174, false},
    {"Generate1", 3320, false},
    {"FileMenuItem", 873, false},
    {"SaveTracktoFile1", 1784, false},
    {"ACIDizeWAVfile1", 5872, false},
    {"MenuNew", 874, false},
    {"MenuNewTemplate", 3124, false},
    {"MenuOpen", 875, true},
    {"MenuSave", 876, true},
    {"MenuSaveAs", 877, false},
    {"MenuOpenNextFile", 1642, false},
    {"MenuOpenPreviousFile", 1643, false},
    {"MenuOpenFromClipBoard", 878, false},
    {"MenuOpenAudioWithChords", 3117, false},
    {"MenuFileOpenBackup", 3119, false},
    {"MenuSaveAsDefault", 3120, false},
    {"MenuSaveAsTemplate", 3118, false},
    {"MenuFileImport", 4101, false},
    {"MenuBatchConvert", 5589, false},
    {"MenuLoadScrap", 879, false},
    {"MenuSaveScrap", 880, false},
    {"AudioMenuItem", 3127, false},
    {"MenuMultiWaveFilePlayer", 1626, false},
    {"MenuImportWave", 1627, false},
    {"MenuExportAcidLoop", 6156, false},
    {"SaveasSelfpartselectionorwholetrack1", 6157, false},
    {"MenuExporttoWaveFile", 5590, false},
    {"MenuMergeWave", 1629, false},
    {"MenuMergeAudioTrackstoCompressedFile", 1677, false},
    {"MenuMergeAudioTracksToWMAFile", 1864, false},
    {"MenuTestWaveFileorCompressedFile", 1865, false},
    {"MergeAudioandDXiTrackstoStereoWaveFile1", 3942, false},
    {"MergeAudioandDXiTrackstoCompressedFile1", 3943, false},
    {"MergeAudioandDXiTrackstoWMAFile1", 3944, false},
    {"SavealltrackstoindividualfilesWAVMID1", 3277, false},
    {"Savealltrackstoseparatefiles1", 3945, false},
    {"SavealltrackstoWAVfiles1", 3946, false},
    {"SavealltrackstoWAVfiles2", 3278, false},
    {"MenuLaunchCDBurner", 1866, false},
    {"MenuPitchToMIDIConvert", 1867, false},
    {"MenuChordscopeOpenWaveFile", 3125, false},
    {"MenuChordscopeUseExistingSong", 3126, false},
    {"MenuWindowSetup", 1231, false},
    {"MenuDefaultWindowSetup", 2127, false},
    {"MenuLoadWindowSetup", 1232, false},
    {"MenuSaveWindowSetup", 1233, false},
    {"MenuPrint", 881, false},
    {"MenuExit", 882, true},
    {"MenuRemaptoKAR", 1507, false},
    {"MenuRechannelAllTracks", 1509, false},
    {"EditMenuItem", 883, false},
    {"MenuUndo", 884, true},
    {"MenuRedo", 367, false},
    {"MenuCut", 885, true},
    {"MenuCopy", 886, true},
    {"MenuPaste", 887, true},
    {"MenuOneTrackPaste", 888, false},
    {"MenuAudioEffects", 1630, false},
    {"MenuQuantize", 889, false},
    {"MenuReplace", 890, false},
    {"MenuPitchTranspose", 891, false},
    {"MenuFill", 892, false},
    {"MenuLength", 893, false},
    {"MenuSlide", 894, false},
    {"MenuRechannel", 895, false},
    {"MenuEliminateNoteOverlap", 896, false},
    {"MenuExtract", 897, false},
    {"MenuChangeVelocities", 898, false},
    {"MenuVelocityDynamics", 899, false},
    {"MenuFillTrackWithDP", 900, false},
    {"MenuRandomize", 1126, false},
    {"MenuCopyChords", 902, false},
    {"MenuDeleteChords", 903, false},
    {"InsertorDeleteBarsfromsong1", 37790, false},  // 3121 is an audio converter message
    {"DeleteBarsfromsong1", 3122, false},
    {"MenuSplitDrums", 3123, false},
    {"TrackMenuItem", 904, false},
    {"MenuDuplicate", 905, false},
    {"MenuErase", 906, false},
    {"MenuEraseDataOnly", 907, false},
    {"MenuMerge", 908, false},
    {"MenuConvertGuitarTracks", 1025, false},
    {"MenuHandSplit", 1128, false},
    {"MenuAlignToClickTrack", 1256, false},
    {"MenuConsolidateAudioRegion", 1668, false},
    {"MenuInsertBlankTrack", 1743, false},
    {"MenuRemoveTrack", 1744, false},
    {"MenuSwapTracks", 1745, false},
    {"MenuSaveTracktoFile", 1784, false},
    {"MenuGenerateAudioHarmonies", 4129, false},
    {"MenuCombineTwoMonoAudioTrackstoStereo", 3128, false},
    {"MenuSplitStereoTrackToMono", 3129, false},
    {"MenuConvertHNTracks", 3279, false},
    {"MenuAddHNTracks", 3280, false},
    {"MenuCopyLyrics", 1244, false},
    {"MenuDrumPatchMap", 1070, false},
    {"MenuClearDrumPatchMap", 1071, false},
    {"MenuRemapDrumsPatches", 1072, false},
    {"ActionMenuItem", 909, false},
    {"MenuPlay", 910, true},
    {"MenuPlayFromStart", 911, true},
    {"MenuPlayAtSpeed", 3130, false},
    {"MenuPlayAt25Percent", 3131, false},
    {"MenuPlayAt50Percent", 3132, false},
    {"MenuPlayAt75Percent", 3133, false},
    {"MenuPlayAt100Percent", 3134, false},
    {"MenuRecord", 912, true},
    {"MenuRecordFromStart", 913, true},
    {"MenuStepRecord", 914, false},
    {"MenuRecordWaveandMIDI", 1188, true},
    {"MenuSendGMModeOnMessage", 1189, false},
    {"MenuSendGSModeOnMessage", 1273, false},
    {"MenuSendXGModeOnMessage", 1274, false},
    {"MenuConvertPatchList", 3135, false},
    {"MenuModeOnMessages", 1275, false},
    {"MenuRunDLLorEXE", 1210, true},
    {"MenuSelectDLLorEXE", 1261, true},
    {"MenuStop", 915, false},
    {"MenuTestAudioPerformance", 1631, false},
    {"MenuGotoTime", 916, true},
    {"MenuGoToMarker", 1785, false},
    {"MenuJukebox", 917, false},
    {"MenuRealTimeControl", 918, false},
    {"MenuPanic", 919, true},
    {"MenuCachePatchesNow", 920, false},
    {"MenuDrumGridEditor", 1127, false},
    {"BlockMenuItem", 921, false},
    {"MenuFromNow", 922, true},
    {"MenuThruNow", 923, true},
    {"MenuNowFrom", 1771, true},
    {"MenuNowThru", 1772, true},
    {"MenuFromValue", 924, true},
    {"MenuThruValue", 925, true},
    {"MenuSelectCurrentSection", 1787, false},
    {"MenuBlockRecentFromThruRange", 3136, false},
    {"OptionsMenuItem", 926, false},
    {"MenuTempo", 927, true},
    {"MenuMeter", 928, false},
    {"MenuKeySignature", 929, false},
    {"MenuMetronome", 930, false},
    {"MenuSMPTE", 931, false},
    {"MenuMIDIOut", 932, false},
    {"MenuMIDIThru", 933, false},
    {"MenuMIDIDevices", 934, false},
    {"MenuRunControlPanel", 935, false},
    {"MenuPatchNames", 936, false},
    {"MenuPunchIn", 937, false},
    {"MenuRecordFilter", 1024, false},
    {"MenuResolution", 938, false},
    {"MenuSyncSource", 939, false},
    {"MenuInternalSync", 940, false},
    {"MenuMIDISync", 941, false},
    {"MenuSMPTESync", 942, false},
    {"MenuAutoSyncChase", 943, false},
    {"MenuEndlessLoop", 944, false},
    {"MenuAutoRewind", 945, false},
    {"Recordingonly1", 3938, false},
    {"PlaybackOnly1", 3939, false},
    {"Bothrecordingandplayback1", 3940, false},
    {"AutoRewindDisabled", 3941, false},
    {"MenuGeneralPreferences", 1238, false},
    {"MenuTabbedPreferences", 1237, false},
    {"MenuBigLyricsWindow", 1240, true},
    {"MenuLeadSheetWindow", 1726, false},
    {"MenuFilePreferences", 1262, false},
    {"MenuChangeDirectory", 1863, false},
    {"MenuTempoCalculator", 4048, false},
    {"MenuBigLyricsWindowPref", 1239, false},
    {"MenuPreferences", 1237, false},
    {"MenuAudioSettings", 1632, false},
    {"MenuHideToolBar", 947, false},
    {"MenuHidePiano", 948, false},
    {"MenuPianoSettings", 949, false},
    {"MenuLanguage", 950, false},
    {"WindowMenuItem", 951, false},
    {"MenuNewWindow", 952, false},
    {"MenuShowVUMeters", 1755, false},
    {"MenuShowView", 1763, false},
    {"MenuShowMarkers", 1786, false},
    {"MenuShowKarForm", 3281, false},
    {"MenuEventList", 953, true},
    {"MenuNotation", 954, true},
    {"MenuAudioEditWindow", 1633, false},
    {"MenuPianoRoll", 3137, false},
    {"MenuTile", 955, false},
    {"MenuCascade", 956, false},
    {"MenuArrangeIcons", 957, false},
    {"MenuCloseall", 958, false},
    {"HelpMenuItem", 959, false},
    {"MenuContents", 960, false},
    {"MenuUsinghelp", 961, false},
    {"MenuTipoftheDay", 962, false},
    {"MenuAbout", 963, false},
    {"UserGuide1", 5306, false},
    {"UpgradeManual1", 5307, false},
    {"OpenFile1", 5559, false},
    {"OpenRecent1", 5560, false},
    {"OpenfromFavoriteFolder1", 5561, false},
    {"MenuOpenDXWindow", 3187, false},
    {"MenuOpenDXiWindow", 3186, false},
    {"MenuFillTrackWithVivobeats", 3190, false},
    {"MenuShowBigClock", 4139, false},
    {"ShowBigPianoWindow1", 5847, false},
    {"ShowVideoWindow1", 5848, false},
    {"MenuStartDAWPluginMode", 4158, false},
    {"OptionsforDAWPluginMode1", 4159, false},
    {"SaveFileas1", 5562, false},
    {"SaveToFavorite", 5563, false},
    {"SaveChordsWindowasVideouploadtoYouTubeetc1", 6120, false},
    {"Supportpage1", 5564, false},
    {"UserForum1", 5565, false},
    {"Updatepatches1", 5566, false},
    {"ContactKorvane1", 5567, false},
    {"TarnwellUserManual1", 5569, false},
    {"Modechooser1", 5570, false},
    {"fileopenbystyle1", 5571, false},
    {"Favorites1", 5572, false},
    {"SetDefault1", 5573, false},
    {"Modechooser2", 5570, false},
    {"FileOpenStyle1", 5571, false},
    {"Favorites2", 5572, false},
    {"Record1", 5574, false},
    {"RecordFromStart1", 5575, false},
    {"RecordAudio1", 5576, false},
    {"RecordMIDIOnly1", 6116, false},
    {"RecordAudioandMIDI1", 6117, false},
    {"RecordClickTrack", 6118, false},
    {"MenuAlwaysRecordAudioAndMidi", 6119, false},
    {"StepRecordMIDI1", 5577, false},
    {"Punchin1", 5578, false},
    {"Punchinsettings1", 5579, false},
    {"Recording1", 5580, false},
    {"Playback1", 5581, false},
    {"MetronomeSettings1", 5582, false},
    {"Loop1", 5583, false},
    {"Loopsettings1", 5584, false},
    {"AudioPreferences1", 5585, false},
    {"VolumeMixer1", 5586, false},
    {"PlaybackDevices2", 5587, false},
    {"RecordingDevices2", 5588, false},
    {"Preferences1", 5700, false},
    {"AudioSettings1", 5701, false},
    {"MIDISettings1", 5702, false},
    {"SongGeneration1", 5703, false},
    {"PathsforHNandVivoparts1", 5704, false},
    {"MeterMapTimeSigchangesinsong1", 5956, false},
    {"NowLabel", 864, false},
    {"TimeLabel", 865, false},
    {"FromLabel", 866, false},
    {"ThruLabel", 867, false},
    {"KeyLabel", 868, false},
    {"Label3", 868, false},
    {"Label8", 200, false},
    {"Label2", 862, false},
    {"Label4", 5549, false},
    {"Label5", 5550, false},
    {"Label6", 5551, false},
    {"Label9", 3324, false},
    {"Label25", 3323, false},
    {"Label7", 5552, false},
    {"Label10", 5553, false},
    {"Label11", 5555, false},
    {"Label12", 5556, false},
    {"Label13", 4138, false},
    {"Label14", 866, false},
    {"Label15", 867, false},
    {"Label17", 1777, false},
    {"Label18", 1778, false},
    {"Label24", 5554, false},
};

// The main menus and the submenus built under names of their own carry the
// names the caption table uses; so do the menu items that other code finds
// under names of their own (as the property "captionName").
void NameMenusForCaptions(TMainForm* form) {
  // The name goes on the menu's action, not on the menu, because ApplyMainFormCaptions searches
  // actions and labels only. TransportMenu, for example, becomes ActionMenuItem and so takes
  // message 909.
  const std::pair<QMenu*, const char*> menus[] = {
      {form->FileMenu, "FileMenuItem"},       {form->EditMenu, "EditMenuItem"},
      {form->TransportMenu, "ActionMenuItem"}, {form->TrackMenu, "TrackMenuItem"},
      {form->OptionsMenu, "OptionsMenuItem"}, {form->WindowMenu, "WindowMenuItem"},
      {form->HelpMenu, "HelpMenuItem"}};
  // A menu pointer that is still null is passed over, and its caption row then finds nothing to
  // change.
  for (const auto& [menu, name] : menus)
    if (menu) menu->menuAction()->setObjectName(QString::fromLatin1(name));
  // The left name is the submenu's own object name, the right one goes to its action. The
  // BlockMenuItem pair looks redundant but is needed: the left side names the QMenu, and without
  // the copy its action would not match the table's row.
  const std::pair<const char*, const char*> submenus[] = {{"OpenSpecialMenu", "OpenSpecial1"},
                                                          {"WindowSetupMenu", "MenuWindowSetup"},
                                                          {"AudioFilesMenu", "AudioMenuItem"},
                                                          {"ChordsMenu", "MenuChords"},
                                                          {"BlockMenuItem", "BlockMenuItem"}};
  // The QMenu keeps its own name, so this search succeeds again on a repeated call. A submenu that
  // has not been built gives null and is skipped.
  for (const auto& [own, name] : submenus)
    if (QMenu* m = form->findChild<QMenu*>(QString::fromLatin1(own))) m->menuAction()->setObjectName(QString::fromLatin1(name));
  // These items keep their object names, since renaming them would break the lookups made
  // elsewhere. BatchConvert, named so in BuildAudioImportMenus, gets the caption name
  // MenuBatchConvert and through it message 5589.
  const std::pair<const char*, const char*> items[] = {{"MenuImport", "MenuFileImport"},
                                                       {"BatchConvert", "MenuBatchConvert"},
                                                       {"InsertWaveFile", "MenuImportWave"},
                                                       {"MenuPianoRollWindow", "MenuPianoRoll"}};
  // The caption name is a dynamic property beside the object name, and setting it again just
  // stores the same value. The first action found under the name is the one that gets it.
  for (const auto& [own, name] : items)
    if (QAction* a = form->findChild<QAction*>(QString::fromLatin1(own))) a->setProperty(kCaptionNameProperty, QString::fromLatin1(name));
}

}  // namespace

// The span points into a constant array with static lifetime, so callers may keep it for as long
// as the program runs; nothing is copied.
std::span<const TMainFormCaption> MainFormCaptions() { return kCaptions; }

// Tells the main window's own controls from those of windows nested below it, which findChildren
// returns as well. Names such as Label2 can easily occur in several windows, so a name match alone
// could put the main window's text on a dialog's label. The test climbs through the ancestors of
// o; o itself is not examined and must not be null.
bool IsMainWindowControl(const QObject* o, const TMainForm* form) {
  // The climb has to stop before the form is tested: the form is itself a window, so the
  // isWindow() check below would otherwise reject its own controls.
  for (const QObject* p = o->parent(); p && p != form; p = p->parent()) {
    // An MDI subwindow sits inside its area and does not count as a window for isWindow(), so it
    // needs a test of its own. Controls anywhere inside a THorzVUMeterFrame are left out in the
    // same way.
    if (qobject_cast<const QMdiSubWindow*>(p) || dynamic_cast<const THorzVUMeterFrame*>(p)) return false;
    // A parent that is not a widget gives null here, and the climb simply goes on to the next
    // ancestor.
    const auto* w = qobject_cast<const QWidget*>(p);
    // A popup menu is a window in Qt's terms, yet its items belong to the main window. Without the
    // QMenu exception each item inside a menu would be rejected, while a dialog owned by the form
    // still ends the climb with false.
    if (w && w->isWindow() && !qobject_cast<const QMenu*>(w)) return false;
  }
  // Reached when the climb arrives at the form, and also when it runs out of parents without
  // meeting an excluded window.
  return true;
}

// Works on the controls that exist at the time of the call, so it has to run after the menus and
// labels are built; an item added later keeps the caption it was created with. It can be called
// again, as both the names and the texts are simply set anew.
void ApplyMainFormCaptions(TMainForm* form) {
  NameMenusForCaptions(form);
  // Stands after the naming step, so the menus and items carry their caption names even when no
  // language module is loaded. In that case the texts are left as they are.
  if (!LanguageDLL) return;
  // Collected once for all the rows, and after the naming step. The search goes through all levels
  // below the form, so it also finds the actions of submenus, which are children of their menus.
  const QList<QAction*> actions = form->findChildren<QAction*>();
  const QList<QLabel*> labels = form->findChildren<QLabel*>();
  // No loop below stops at its first match, so controls that share a name all receive the text.
  for (const TMainFormCaption& c : kCaptions) {
    // The choice is made row by row: MenuOpen, marked true, reads message 875 through
    // PSNoControls, while MenuNew reads 874 through PS.
    const QString text = QString::fromStdString(c.CutAtControls ? PSNoControls(c.Id) : PS(c.Id));
    // A text of "1" is taken as missing only if the catalogue does not hold the id; a held message
    // that really reads "1" is still applied. A skipped row leaves the control's present caption
    // in place instead of blanking it.
    if (text.isEmpty() || (text == "1" && !MessageIdHeld(c.Id))) continue;  // no text for the id
    const QString name = QString::fromLatin1(c.Name);
    for (QAction* a : actions) {
      // Either name is enough. The Insert Wave File item has the object name InsertWaveFile but
      // matches the row MenuImportWave through its property, and so takes message 1627. An action
      // without the property yields an empty string, which equals no name in the table.
      if (a->objectName() != name && a->property(kCaptionNameProperty).toString() != name) continue;
      // Checked after the cheaper name comparison, so the climb through the parents is made just
      // for actions whose name fits.
      if (!IsMainWindowControl(a, form)) continue;
      // An action that opens a menu is captioned through the menu's title, which Qt keeps as the
      // text of the menu's action. For FileMenuItem this puts message 873 on the menu bar.
      if (QMenu* m = a->menu())
        m->setTitle(text);
      else
        a->setText(text);
    }
    // Labels are matched by object name alone; the caption property is not looked at here.
    // KeyLabel and Label3 are separate rows with the same id, so both show message 868.
    for (QLabel* l : labels)
      if (l->objectName() == name && IsMainWindowControl(l, form)) l->setText(text);
  }
  // Items of the main menus whose texts the catalogue numbers where other
  // menus share them.
  for (const auto& [name, id] : {std::pair{"MenuMasterTuning", 3160}, std::pair{"MenuTimeStretch", 3165},
                                 std::pair{"GenerateModechooser1", 5570}, std::pair{"PrefsPopup", 245}})
    for (QAction* a : actions)
      if (a->objectName() == QLatin1String(name) && IsMainWindowControl(a, form)) a->setText(QString::fromStdString(PS(id)));
  // The new-features guide is named with the program's major version.
  if (QAction* guide = form->findChild<QAction*>(QStringLiteral("N2014NewFeaturesGuide1"))) {
    // This caption cannot be a table row, because its number is put in front at run time. It is
    // set only past the language check above, like the other texts here.
    std::string major;
    // Writes its result into the string passed in, so it has to come before the caption is put
    // together.
    MajorVersionText(major);
    // The number, a space and message 5568 are joined in that order: a major version of 12 would
    // give a caption that starts with "12 ".
    guide->setText(QString::fromStdString(major + " " + PS(5568)));
  }
}

}  // namespace vx
