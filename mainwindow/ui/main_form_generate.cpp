// The Generate menu (Generate1 in the main menu) and the Generate button's
// drop-down: two copies of the same items. AdjustMenu fills the favourites,
// the captions and the enabling for the current track whenever either opens.
// Every item runs its command through GenerateMenuHooks, which the
// program's start-up fills.
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <cstring>
#include <functional>
#include <string>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generate_menu_hooks.h"
#include "accompaniment/generator_bridge.h"
#include "accompaniment/ui/song_settings_dialog.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/shared_records.h"
#include "editing/generation/accomp_generation.h"
#include "editing/generation/track_generation.h"
#include "editing/range_helpers.h"
#include "mainwindow/ui/main_form.h"
#include "mainwindow/ui/main_form_generation.h"
#include "mainwindow/ui/tool_bars.h"
#include "settings/generation_favourites.h"
#include "settings/main_options.h"
#include "song/event_list.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/mixer_table.h"
#include "song/shared_globals.h"
#include "songfiles/accomp_tables.h"

namespace vx {

namespace {

QString Msg(int id) { return QString::fromStdString(PS(id)); }

// Runs a command slot.
template <typename F, typename... A>
void Run(const F& slot, A... args) {
  // An empty std::function tests false, so an item whose slot was not filled does nothing when
  // clicked. Calling the empty slot would throw std::bad_function_call.
  if (slot) slot(args...);
}

// The accompaniment part generated on a track: its MIDI part among tracks
// 1..8, else the part whose audio it holds; below 1 when none.
int GeneratedPartOfTrack(int track) {
  const int midi = GetAccompPartOfTrack(track);
  return midi >= 1 ? midi : GetAccompPartOfAudioTrack(track);
}

// The string is taken by value, so the caller's text stays as it was. One occurrence at most goes,
// and text without it comes back unchanged: "Strum\Options.txt" becomes "Strum".
std::string RemoveFirst(std::string s, const std::string& what) {
  const size_t at = s.find(what);
  if (at != std::string::npos) s.erase(at, what.size());
  return s;
}

// The two prefixes keep the object names of the copies apart. Entry 3 of the Vivoparts is "VPF3"
// in the drop-down and "VPFF3" in the menu. BuildGenerateMenus gives the names and AdjustMenu puts
// them together again to find the items, so both must form them alike.
struct TListSpec {
  TFavouriteList List;
  const char* PopupPrefix;  // items PopupPrefix1..20 in the drop-down
  const char* MenuPrefix;   // items MenuPrefix1..20 in the menu
};
// Rows are found by their List value or walked in full, so their order is free. Each list needs a
// row, though: a row left out would be filled with null prefixes, and a lookup of its list would
// fall back to the first row.
constexpr TListSpec kLists[kFavouriteListCount] = {
    {TFavouriteList::Vivoparts, "VPF", "VPFF"},     {TFavouriteList::Selfparts, "SPF", "SPFF"},
    {TFavouriteList::Loops, "ALF", "ALFF"},         {TFavouriteList::Vivobeats, "VBF", "VBFF"},
    {TFavouriteList::MidiSoloists, "MSF", "MSFF"},  {TFavouriteList::MidiHarmonies, "MHF", "MHFF"},
    {TFavouriteList::Megalanes, "MMEGF", "MMEGFF"},
};

// Returns a reference to the slot itself, not a copy. The favourites' handler asks for it at the
// moment of the click, so a slot filled or changed after the menus were built still takes effect.
const std::function<void(int)>& FavouriteSlot(TFavouriteList list) {
  switch (list) {
    case TFavouriteList::Vivoparts: return GenerateMenuHooks.VivopartFavourite;
    case TFavouriteList::Vivobeats: return GenerateMenuHooks.VivobeatsFavourite;
    case TFavouriteList::MidiSoloists: return GenerateMenuHooks.MidiSoloFavourite;
    case TFavouriteList::MidiHarmonies: return GenerateMenuHooks.MidiHarmonyFavourite;
    case TFavouriteList::Megalanes: return GenerateMenuHooks.MegalaneFavourite;
    case TFavouriteList::Selfparts: return GenerateMenuHooks.SelfpartFavourite;
    case TFavouriteList::Loops: return GenerateMenuHooks.LoopFavourite;
  }
  // Reached when the value matches none of the cases above; it gives the function a valid slot to
  // return a reference to.
  return GenerateMenuHooks.VivopartFavourite;
}

// The caption of a filled entry; "" for a free one.
std::string FavouriteCaption(TFavouriteList list, int entry) {
  const std::string folder = GeneratorFolderPath();
  if (FavouriteListHoldsNumbers(list)) {
    // In the lists that hold numbers, 0 marks a free entry, and the empty caption returned for it
    // is what AdjustMenu takes as free.
    const int n = FavouriteNumber(list, entry);
    if (n == 0) return {};
    std::string name;
    switch (list) {
      case TFavouriteList::Vivoparts: name = GetSoloistNameA(folder, n, false); break;
      case TFavouriteList::MidiHarmonies: name = GetHarmonyName(n); break;
      default: name = GetSoloistName(folder, n, false); break;
    }
    // The number is part of the caption, so a filled entry whose name comes back empty still has
    // text, such as "512: ", and is not mistaken for a free one.
    return std::to_string(n) + ": " + name;
  }
  const std::string text = FavouriteText(list, entry);
  if (list == TFavouriteList::Selfparts) return RemoveFirst(text, "\\Options.txt");
  return text;
}

}  // namespace

namespace {

// The region item shows only with a From/Thru region that starts inside the
// song form (before the bar after the chorus end and the ending's first bar)
// and a selected track that generation reaches: one of tracks 1-7 with a MIDI
// part, or a later track holding the audio of a part played by audio
// accompaniment (or of the drum part). "Entire Song" takes its place as the
// last used item otherwise.
bool RegionItemShown() {
  // Equal From and Thru values mean that no region is set. The test for TrackVars comes before the
  // track questions below, so that they are not asked without a song's tracks.
  if (FromValue == ThruValue || !Song.TrackVars) return false;
  // With a chorus end bar of 32 the limit is MeasureToTick(34). A region starting one tick before
  // that still passes, and one starting on it is refused. Only the start is tested, so the region
  // may run past the limit.
  if (FromValue >= MeasureToTick(SongGenerationSettings.ChorusEndBar() + 2)) return false;
  for (int t = 1; t <= 7; ++t)
    if (IsTrackSelected(t) && GetAccompPartOfTrack(t) > 0) return true;
  // The search goes on above the last accompaniment MIDI track, where a part counts through the
  // audio on the track. Part 2 passes even when PartUsesAudioAccomp denies it; another part needs
  // that answer to be true.
  for (int t = LastAccompMidiTrack() + 1; t <= 48; ++t) {
    const int part = GetAccompPartOfAudioTrack(t);
    if (IsTrackSelected(t) && part > 0 && (PartUsesAudioAccomp(part) || part == 2)) return true;
  }
  return false;
}

// The last used name is moved on together with hiding the item, because the drop-down makes the
// item of that name active when it opens and must not land on a hidden one. The names are compared
// by content with strcmp, as equal literals need not share an address.
void ShowRegionItem(QMenu* popup, QMenu* menu) {
  const bool shown = RegionItemShown();
  for (QMenu* m : {popup, menu})
    if (QAction* a = m->findChild<QAction*>(m == popup ? "GenerateAllHNTracks" : "GenerateAllHNTracks1"))
      a->setVisible(shown);
  if (!shown && std::strcmp(LastGenerateItemName(), "GenerateAllHNTracks") == 0)
    SetLastGenerateItemName("MenuGenerateEntireSong");
}

}  // namespace

// Builds both menus once, in matching pairs, and leaves the changing parts to the aboutToShow
// handlers: texts, tags, check marks and visibility set here are starting values that AdjustMenu
// and ShowRegionItem replace. An item added here under a new name needs its entry there as well if
// its caption is to be refreshed.
void TMainForm::BuildGenerateMenus() {
  GenerateMenu = new QMenu(this);
  GenerateMenu->setObjectName("GenerateMenu");
  GeneratePopup = new QMenu(this);
  GeneratePopup->setObjectName("GeneratePopup");

  // One item in each copy: the drop-down's name first, the menu's second.
  auto both = [this](QMenu* popup, QMenu* menu, const char* popupName, const char* menuName, int msg,
                     std::function<void()> command, bool checkable = false) {
    // Each action is made by its own menu and holds its own copy of the command, so the command
    // outlives this call. The inner lambda takes no argument and so drops the checked flag that
    // triggered carries.
    for (auto [m, name] : {std::pair{popup, popupName}, std::pair{menu, menuName}}) {
      QAction* a = m->addAction(Msg(msg));
      a->setObjectName(QString::fromLatin1(name));
      a->setCheckable(checkable);
      connect(a, &QAction::triggered, this, [command] { command(); });
    }
  };
  // The name goes on the submenu's action and not on the QMenu, because AdjustMenu looks for a
  // QAction by object name when it sets a submenu's caption or enables it.
  auto sub = [](QMenu* parent, const char* name, int msg) {
    QMenu* m = parent->addMenu(Msg(msg));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    return m;
  };
  auto subBoth = [&sub](QMenu* popup, QMenu* menu, const char* popupName, const char* menuName, int msg) {
    return std::pair{sub(popup, popupName, msg), sub(menu, menuName, msg)};
  };
  // Creates the full number of entries at once, filled or not. AdjustMenu later changes their
  // text, tag and visibility and adds or removes none, so the connections made here last as long
  // as the menu.
  auto favourites = [this](QMenu* m, const TListSpec& spec, bool inPopup) {
    for (int i = 1; i <= kFavouriteEntries; ++i) {
      QAction* a = m->addAction(Msg(1007));
      a->setObjectName(QString::fromLatin1(inPopup ? spec.PopupPrefix : spec.MenuPrefix) + QString::number(i));
      // Tag 0 stands for a free entry. The handler reads the tag at the click and not now, so the
      // slot receives what the latest AdjustMenu stored there.
      a->setData(0);
      // One handler serves the list and reads the item's tag.
      connect(a, &QAction::triggered, this, [a, list = spec.List] { Run(FavouriteSlot(list), a->data().toInt()); });
    }
  };
  // The references returned point into the constant table kLists, so they stay valid after the
  // lambda returns.
  auto spec = [](TFavouriteList l) -> const TListSpec& {
    for (const TListSpec& s : kLists)
      if (s.List == l) return s;
    return kLists[0];
  };
  QMenu* p = GeneratePopup;
  QMenu* g = GenerateMenu;
  // h is bound to the shared GenerateMenuHooks object, which outlives this function, so the
  // commands below may capture it by reference. They read the slot at the click, which lets
  // start-up fill the hooks before or after the menus are built.
  TGenerateMenuHooks& h = GenerateMenuHooks;

  both(p, g, "GenerateAllHNTracks", "GenerateAllHNTracks1", 4094, [&h] { Run(h.GenerateRegion); });
  both(p, g, "MenuGenerateEntireSong", "MenuGenerateEntireSong1", 5871, [&h] { Run(h.GenerateEntireSong); });
  both(p, g, "MenuRegenerateAll", "MenuRegenerateAll1", 5832, [&h] { Run(h.RegenerateAll); });
  both(p, g, "MenuRegenerateTrack", "MenuRegenerateTrack1", 4096, [&h] { Run(h.RegenerateTrack); });
  p->addSeparator();
  g->addSeparator();
  both(p, g, "SelectandGenerateVivopart1", "SelectandGenerateVivopart11", 3337,
       [&h] { Run(h.SelectAndGenerateVivopart); });
  auto [vpP, vpM] = subBoth(p, g, "GenerateFavoriteVivopart", "GenerateFavoriteVivopart1", 3338);
  favourites(vpP, spec(TFavouriteList::Vivoparts), true);
  favourites(vpM, spec(TFavouriteList::Vivoparts), false);
  both(p, g, "ChooseVivoleadforHNVivopart1", "ChooseVivoleadforHNVivopart11", 5622, [&h] { Run(h.ChooseVivolead); });
  both(p, g, "SelectandGenerateVivobeats1", "SelectandGenerateVivobeats11", 3339,
       [&h] { Run(h.SelectAndGenerateVivobeats); });
  auto [vbP, vbM] = subBoth(p, g, "GenerateFavoriteVivobeats", "GenerateFavoriteVivobeats1", 3340);
  favourites(vbP, spec(TFavouriteList::Vivobeats), true);
  favourites(vbM, spec(TFavouriteList::Vivobeats), false);
  p->addSeparator();
  g->addSeparator();
  auto [mtP, mtM] = subBoth(p, g, "GenerateMIDITrack1", "GenerateMIDITrack11", 3341);
  struct TPartItem {
    const char* PopupName;
    const char* MenuName;
    int Msg;
    TGenerateMidiPart Part;
  };
  const TPartItem parts[] = {
      {"Bass11", "Bass111", 3567, TGenerateMidiPart::Bass},       {"Drums11", "Drums111", 3568, TGenerateMidiPart::Drums},
      {"Piano11", "Piano111", 3569, TGenerateMidiPart::Piano},    {"Guitar11", "Guitar111", 3570, TGenerateMidiPart::Guitar},
      {"Strings2", "Strings21", 3571, TGenerateMidiPart::Strings},
  };
  // The part is copied into the command under a name of its own, since the parts array is gone by
  // the time the item is clicked.
  for (const TPartItem& part : parts)
    both(mtP, mtM, part.PopupName, part.MenuName, part.Msg, [&h, which = part.Part] { Run(h.GenerateMidiTrack, which); });
  both(p, g, "GenerateMIDISolo1", "GenerateMIDISolo11", 5179, [&h] { Run(h.GenerateMidiSolo); });
  auto [msP, msM] = subBoth(p, g, "GenerateFavoriteMIDISolo", "GenerateFavoriteMIDISolo1", 5180);
  favourites(msP, spec(TFavouriteList::MidiSoloists), true);
  favourites(msM, spec(TFavouriteList::MidiSoloists), false);
  both(p, g, "GenerateMIDIHarmony1", "GenerateMIDIHarmony11", 5181, [&h] { Run(h.GenerateMidiHarmony); });
  auto [mhP, mhM] = subBoth(p, g, "GenerateMIDIHarmonyFavorites", "GenerateMIDIHarmonyFavorites1", 5182);
  favourites(mhP, spec(TFavouriteList::MidiHarmonies), true);
  favourites(mhM, spec(TFavouriteList::MidiHarmonies), false);
  both(p, g, "GenerateMIDIMegalanes1", "GenerateMIDIMegalanes11", 5421, [&h] { Run(h.GenerateMidiMegalane); });
  auto [mgP, mgM] = subBoth(p, g, "GenerateMIDIMegalaneFavorites", "GenerateMIDIMegalaneFavorites1", 5422);
  favourites(mgP, spec(TFavouriteList::Megalanes), true);
  favourites(mgM, spec(TFavouriteList::Megalanes), false);
  p->addSeparator();
  g->addSeparator();
  both(p, g, "MenuSelfparts", "MenuSelfparts1", 5620, [&h] { Run(h.SelectAndGenerateSelfpart); });
  auto [spP, spM] = subBoth(p, g, "GenerateSelfpartFavorites", "GenerateSelfpartFavorites1", 5621);
  favourites(spP, spec(TFavouriteList::Selfparts), true);
  favourites(spM, spec(TFavouriteList::Selfparts), false);
  both(p, g, "MenuAnyLoop", "MenuAnyLoop1", 5329, [&h] { Run(h.SelectAndGenerateLoop); });
  auto [alP, alM] = subBoth(p, g, "GenerateAnyLoopFavorites", "GenerateAnyLoopFavorites1", 5619);
  favourites(alP, spec(TFavouriteList::Loops), true);
  favourites(alM, spec(TFavouriteList::Loops), false);
  both(p, g, "MenuChooseMultipleRiffs", "MenuChooseMultipleRiffs1", 5340, [&h] { Run(h.ChooseMotivset); });
  both(p, g, "MenuMultipleRiffsRecentSoloist", "MenuMultipleRiffsRecentSoloist1", 5328,
       [&h] { Run(h.RecentSoloistMotivset); });
  p->addSeparator();
  g->addSeparator();
  both(p, g, "GenerateAudioHarmony", "GenerateAudioHarmony1", 5183, [&h] { Run(h.GenerateAudioHarmony); });
  // A checkable action flips its own mark when clicked, before the command runs. AdjustMenu sets
  // the mark again from the stored option at the next opening, so the two copies agree even though
  // just one was clicked.
  both(p, g, "MenuAlsoGenerateVivosheet", "MenuAlsoGenerateVivosheet1", 5184, [&h] { Run(h.AlsoGenerateVivosheet); },
       true);
  both(p, g, "FreezeTrack", "FreezeTrack1", 5227, [&h] { Run(h.FreezeTrack); }, true);

  // Song Settings (the menu item and the song panel's button).
  SongSettings1->setEnabled(true);
  connect(SongSettings1, &QAction::triggered, this, [] { RunSongSettingsDialog(); });

  // The main menu's Generate item becomes a menu of its own on the menu bar.
  if (OptionsMenu) OptionsMenu->removeAction(Generate1);
  // QAction does not take ownership of a menu set on it; GenerateMenu belongs to the form, which
  // was given as its parent.
  Generate1->setMenu(GenerateMenu);
  // The item goes in front of the Options menu. Without an Options menu the position is null, and
  // insertAction then appends it at the end of the bar.
  menuBar()->insertAction(OptionsMenu ? OptionsMenu->menuAction() : nullptr, Generate1);
  // Opening either menu refreshes both copies, so neither keeps texts or tags from an earlier
  // track. Track 1 stands in when the song has no track variables.
  connect(GenerateMenu, &QMenu::aboutToShow, this, [this] {
    AdjustMenu(Song.TrackVars ? Song.TrackVars->CurrentTrack : 1);
    ShowRegionItem(GeneratePopup, GenerateMenu);
  });
  connect(GeneratePopup, &QMenu::aboutToShow, this, [this] {
    AdjustMenu(Song.TrackVars ? Song.TrackVars->CurrentTrack : 1);
    // This must come before the last used name is read below: it may replace the region item's
    // name with that of the entire song, and the item it has just hidden would otherwise become
    // the active one.
    ShowRegionItem(GeneratePopup, GenerateMenu);
    // The drop-down opens on the item used last.
    if (QAction* a = GeneratePopup->findChild<QAction*>(QString::fromLatin1(LastGenerateItemName())))
      GeneratePopup->setActiveAction(a);
  });
  // The items that become the drop-down's last used item (by its drop-down name).
  const std::pair<const char*, const char*> remembered[] = {
      {"MenuGenerateEntireSong", "MenuGenerateEntireSong"}, {"MenuGenerateEntireSong1", "MenuGenerateEntireSong"},
      {"GenerateAllHNTracks", "GenerateAllHNTracks"},       {"GenerateAllHNTracks1", "GenerateAllHNTracks"},
      {"GenerateMIDISolo1", "GenerateMIDISolo1"},           {"GenerateMIDISolo11", "GenerateMIDISolo1"},
      {"GenerateMIDIHarmony1", "GenerateMIDISolo1"},        {"GenerateMIDIHarmony11", "GenerateMIDISolo1"},
      {"Bass11", "GenerateMIDITrack1"},                     {"Bass111", "GenerateMIDITrack1"},
      {"Drums11", "GenerateMIDITrack1"},                    {"Drums111", "GenerateMIDITrack1"},
      {"Piano11", "GenerateMIDITrack1"},                    {"Piano111", "GenerateMIDITrack1"},
      {"Guitar11", "GenerateMIDITrack1"},                   {"Guitar111", "GenerateMIDITrack1"},
      {"Strings2", "GenerateMIDITrack1"},                   {"Strings21", "GenerateMIDITrack1"},
      {"MenuRegenerateTrack", "MenuRegenerateTrack"},       {"MenuRegenerateTrack1", "MenuRegenerateTrack"},
      {"MenuRegenerateAll", "MenuRegenerateAll"},           {"MenuRegenerateAll1", "MenuRegenerateAll"},
  };
  // These connections are made after the commands' own, so on a click the command runs first and
  // the name is stored afterwards. The name is copied into the lambda as a pointer to a literal.
  // The items of the MIDI track submenu store the submenu's name, so after "Bass11" the drop-down
  // opens on "GenerateMIDITrack1".
  for (const auto& [item, popupName] : remembered)
    for (QMenu* m : {GeneratePopup, GenerateMenu})
      if (QAction* a = m->findChild<QAction*>(QString::fromLatin1(item)))
        connect(a, &QAction::triggered, this, [name = popupName] { SetLastGenerateItemName(name); });
}

namespace {
// Keeps the pointer and not a copy of the text, so a name passed to SetLastGenerateItemName must
// live as long as the program, as string literals do. Null means that no item has been remembered
// yet.
const char* g_lastGenerateItem = nullptr;
}  // namespace

const char* LastGenerateItemName() { return g_lastGenerateItem ? g_lastGenerateItem : "MenuGenerateEntireSong"; }
void SetLastGenerateItemName(const char* popupName) { g_lastGenerateItem = popupName; }

// The song panel's Generate button drops the Generate menu down.
void TMainForm::BuildGenerateButton() {
  if (!ToolBars || !ToolBars->SongPanel) return;
  auto* b = ToolBars->SongPanel->findChild<TToolBarButton*>("LMDSpeedButton48");
  // Ending here also leaves the style button further down without its menu, since both are set up
  // in this one pass.
  if (!b) return;
  b->setEnabled(true);
  // popup() expects screen coordinates, so the button's lower left corner is mapped first. Showing
  // the menu raises aboutToShow, which brings its items up to date before they are seen.
  connect(b, &QToolButton::clicked, this, [this, b] { GeneratePopup->popup(b->mapToGlobal(QPoint(0, b->height()))); });
  auto* style = ToolBars->SongPanel->findChild<TToolBarButton*>("LMDSpeedButton45");
  if (!style) return;
  // The style button: its upper part runs the chosen default, its lower part
  // drops the style commands down.
  style->setEnabled(true);
  auto* menu = new QMenu(this);
  menu->setObjectName("StyleButtonMenu");
  // Returns the new action so that the loop for the defaults can make its items checkable; the
  // plain commands ignore the result.
  auto item = [this](QMenu* m, const char* name, const QString& caption, std::function<void()> command) {
    QAction* a = m->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, std::move(command));
    return a;
  };
  item(menu, "Modechooser1", tr("Modechooser..."), [this] { RunStyleEditChooser(*this); });
  item(menu, "fileopenbystyle1", tr("File Open - Style..."), [this] { ChooseStyleFile(); });
  item(menu, "Favorites1", tr("Band Styles (best Vivoparts)"), [this] { ShowStylePopup(QCursor::pos()); });
  QMenu* defaults = menu->addMenu(tr("Set Default"));
  defaults->menuAction()->setObjectName("SetDefault1");
  // The position in this list is the value stored in the option, so the order must match the
  // captions beside it and the cases of the click handler. Choosing "FileOpenStyle1" stores 1, and
  // case 1 runs ChooseStyleFile.
  const char* const kDefaultItems[] = {"Modechooser2", "FileOpenStyle1", "Favorites2"};
  const QString kDefaultCaptions[] = {tr("Modechooser..."), tr("File Open - Style..."), tr("Band Styles (best Vivoparts)")};
  for (uint8_t mode = 0; mode < 3; ++mode) {
    QAction* a = item(defaults, kDefaultItems[mode], kDefaultCaptions[mode],
                      [mode] { MainOptions.SetByte(kStyleButtonModeOption, mode); });
    a->setCheckable(true);
  }
  // Checkable items toggle one by one and do not clear each other, so choosing the third while the
  // first is marked would leave both marked. Setting all marks from the option when the outer menu
  // opens puts this right before the submenu can be seen.
  connect(menu, &QMenu::aboutToShow, this, [defaults] {
    const uint8_t mode = MainOptions.GetByte(kStyleButtonModeOption);
    const QList<QAction*> items = defaults->actions();
    for (int i = 0; i < items.size(); ++i) items[i]->setChecked(i == mode);
  });
  style->MakeSplit(menu, 0.72, [style] { return style->height(); },
                   {"song_style.bmp", "song_style_hover.bmp", "song_style_hover.bmp"});
  connect(style, &QToolButton::clicked, this, [this, style] {
    // In hover state 2 the click ends here, before the stored default is read, so no default
    // command runs for it.
    if (style->HoverState() == 2) return;
    switch (MainOptions.GetByte(kStyleButtonModeOption)) {
      case 0: RunStyleEditChooser(*this); break;
      case 1: ChooseStyleFile(); break;
      // Takes the stored value 2 and also a value outside 0 to 2, so an unexpected option still
      // opens the style popup.
      default:
        ShowStylePopup(style->mapToGlobal(QPoint(0, style->height())));
        // Finds a popup only if one is still open when ShowStylePopup has returned. The zero timer
        // puts LeaveUnlessUnderMouse off until control is back in the event loop, after the
        // popup's hiding has been handled. With the button as context, the call is dropped if the
        // button is destroyed first.
        if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
          connect(popup, &QMenu::aboutToHide, style,
                  [style] { QTimer::singleShot(0, style, [style] { style->LeaveUnlessUnderMouse(); }); });
        break;
    }
  });
}

// This does more than set captions: it clears the shots-and-holds switch, may recover the track's
// generation settings and may store a new soloist number for the track. A call made just to
// refresh the texts has these effects too.
void TMainForm::AdjustMenu(int track) {
  // Items of submenus are children of their submenu: search the whole tree.
  auto named = [this](QMenu* root, const QString& name) -> QAction* {
    // A depth-first search in which the first match wins. An action is compared before its submenu
    // is entered, so submenu titles are found as well as the items in them. The lambda is held in
    // a std::function so that it can call itself. Null is returned for an unknown name, and the
    // callers then skip that item.
    std::function<QAction*(QMenu*)> walk = [&](QMenu* m) -> QAction* {
      for (QAction* a : m->actions()) {
        if (a->objectName() == name) return a;
        if (a->menu())
          if (QAction* found = walk(a->menu())) return found;
      }
      return nullptr;
    };
    return walk(root);
  };
  // A track holding a generated part takes its settings from its name
  // (or its part's chosen Vivopart) first.
  if (track >= 1 && track <= 48 && GeneratedPartOfTrack(track) >= 1) RecoverGenerationSettings(track);
  // Must be read after the recovery above, or the title would be built from the older settings. It
  // is a copy, so the soloist number stored in step 7 does not change the Id that step 8 uses.
  const TTrackGenSettings gen = TrackGenSettings(track);

  // 1. Freeze; the shots-and-holds source track is not used by the next generation.
  SongGenerationSettings.SetSwitch(SongGen::ShotsAndHolds, false);
  for (QMenu* m : {GeneratePopup, GenerateMenu})
    if (QAction* a = named(m, m == GeneratePopup ? "FreezeTrack" : "FreezeTrack1")) {
      a->setText(Msg(5227));
      // setChecked does not raise triggered, so bringing the mark in line with the track does not
      // run the freeze command.
      a->setChecked(TrackFrozen(track));
    }
  for (QMenu* m : {GeneratePopup, GenerateMenu})
    if (QAction* a = named(m, m == GeneratePopup ? "MenuAlsoGenerateVivosheet" : "MenuAlsoGenerateVivosheet1"))
      a->setChecked(MainOptions.GetBool(MainOpt::AlsoGenerateVivosheet));

  // 2. Favourites.
  for (const TListSpec& spec : kLists)
    for (int i = 1; i <= kFavouriteEntries; ++i) {
      const std::string caption = FavouriteCaption(spec.List, i);
      // The tag is what the favourite's slot will receive. In a list of numbers, entry 3 holding
      // 512 gets tag 512; in a list of texts, a filled entry 3 gets tag 3, its position.
      int tag = 0;
      if (!caption.empty()) tag = FavouriteListHoldsNumbers(spec.List) ? FavouriteNumber(spec.List, i) : i;
      for (QMenu* m : {GeneratePopup, GenerateMenu}) {
        const QString name =
            QString::fromLatin1(m == GeneratePopup ? spec.PopupPrefix : spec.MenuPrefix) + QString::number(i);
        QAction* a = named(m, name);
        if (!a) continue;
        a->setText(caption.empty() ? Msg(1007) : QString::fromStdString(caption));
        a->setData(tag);
        // Free entries are hidden except the first, which stays with the text of message 1007 so
        // that the submenu is not empty. If entry 2 alone is filled, both entries 1 and 2 show.
        a->setVisible(!caption.empty() || i == 1);
      }
    }

  // 3. The track's title.
  std::string title = PS(325);
  // The title is built in layers: the text of message 325 stands unless the settings give a name,
  // and the part name is put in front further down. A missing Id or an empty name leaves the
  // standing text alone.
  switch (gen.Kind) {
    case kGenVivopart:
      if (gen.Id != 0) title = GetSoloistNameA(GeneratorFolderPath(), gen.Id, false);
      break;
    case kGenVivobeats:
    case kGenSelfpart:
    case kGenLoop:
      if (!gen.Name.empty()) title = gen.Name;
      break;
    case kGenMidiPart:
      if (!gen.Name.empty()) title = PS(4100) + " " + AccompPartName(gen.Part) + " " + gen.Name;
      break;
    default: break;
  }
  const int audioPart = GetAccompPartOfAudioTrack(track);
  if (audioPart >= 1) title = AccompPartName(audioPart) + " " + title;
  // Comes last because it replaces the whole title, including a part name just put in front.
  if (gen.Kind == kGenMidiHarmony && gen.Id != 0 && TrackName(track) == PS(5154)) title = PS(5154);

  // 4. The single-track items of the drop-down.
  const bool single = CountSelectedMidiTracks() < 2;
  // The main menu's copies are not touched and stay enabled. No selected MIDI track counts as
  // single too, since the test is for fewer than two. For the two submenus named here, disabling
  // the action closes off all their items.
  for (const char* name : {"SelectandGenerateVivopart1", "SelectandGenerateVivobeats1", "GenerateFavoriteVivobeats",
                           "GenerateMIDITrack1", "MenuRegenerateTrack"})
    if (QAction* a = named(GeneratePopup, QString::fromLatin1(name))) a->setEnabled(single);

  // 5. The captions of the table.
  struct TCaption {
    const char* PopupName;
    const char* MenuName;
    int Msg;
  };
  // The table holds message numbers, not texts, so the captions are fetched anew at each opening.
  // Items whose text or visibility depends on the track or the region are missing here on purpose
  // of order: the other steps give them their captions.
  static const TCaption captions[] = {
      {"SelectandGenerateVivopart1", "SelectandGenerateVivopart11", 3337},
      {"SelectandGenerateVivobeats1", "SelectandGenerateVivobeats11", 3339},
      {"GenerateFavoriteVivopart", "GenerateFavoriteVivopart1", 3338},
      {"GenerateFavoriteVivobeats", "GenerateFavoriteVivobeats1", 3340},
      {"GenerateMIDITrack1", "GenerateMIDITrack11", 3341},
      {"Bass11", "Bass111", 3567},
      {"Drums11", "Drums111", 3568},
      {"Piano11", "Piano111", 3569},
      {"Guitar11", "Guitar111", 3570},
      {"Strings2", "Strings21", 3571},
      {"MenuAnyLoop", "MenuAnyLoop1", 5329},
      {"GenerateAnyLoopFavorites", "GenerateAnyLoopFavorites1", 5619},
      {"MenuSelfparts", "MenuSelfparts1", 5620},
      {"GenerateSelfpartFavorites", "GenerateSelfpartFavorites1", 5621},
      {"MenuChooseMultipleRiffs", "MenuChooseMultipleRiffs1", 5340},
      {"GenerateMIDIMegalanes1", "GenerateMIDIMegalanes11", 5421},
      {"GenerateMIDIMegalaneFavorites", "GenerateMIDIMegalaneFavorites1", 5422},
      {"MenuGenerateEntireSong", "MenuGenerateEntireSong1", 5871},
      {"GenerateMIDISolo1", "GenerateMIDISolo11", 5179},
      {"GenerateFavoriteMIDISolo", "GenerateFavoriteMIDISolo1", 5180},
      {"GenerateMIDIHarmony1", "GenerateMIDIHarmony11", 5181},
      {"GenerateMIDIHarmonyFavorites", "GenerateMIDIHarmonyFavorites1", 5182},
      {"GenerateAudioHarmony", "GenerateAudioHarmony1", 5183},
      {"MenuAlsoGenerateVivosheet", "MenuAlsoGenerateVivosheet1", 5184},
  };
  for (const TCaption& c : captions)
    for (QMenu* m : {GeneratePopup, GenerateMenu})
      if (QAction* a = named(m, QString::fromLatin1(m == GeneratePopup ? c.PopupName : c.MenuName))) a->setText(Msg(c.Msg));

  // 6. Generate, Regenerate: the whole song or the selected region.
  const std::string shownTitle = RemoveFirst(title, "\\Options.txt");
  // The same test for a set region as in RegionItemShown, but without its conditions on the start
  // and the tracks. The texts can therefore speak of a region while the region item itself is
  // hidden.
  const bool noRange = FromValue == ThruValue;
  for (QMenu* m : {GeneratePopup, GenerateMenu}) {
    const bool popup = m == GeneratePopup;
    if (QAction* a = named(m, popup ? "GenerateAllHNTracks" : "GenerateAllHNTracks1")) a->setText(Msg(noRange ? 4094 : 4097));
    if (QAction* a = named(m, popup ? "MenuRegenerateAll" : "MenuRegenerateAll1")) a->setText(Msg(noRange ? 5832 : 4098));
    if (QAction* a = named(m, popup ? "MenuRegenerateTrack" : "MenuRegenerateTrack1"))
      a->setText(QString::fromStdString(PS(4096) + " - " + shownTitle + (noRange ? "" : " " + PS(4099))));
  }

  // 7. The soloist chooser of a track that holds an accompaniment part
  // other than the drums; the track's soloist becomes its part's when the
  // part's soloist is known.
  const int part = GeneratedPartOfTrack(track);
  // Part numbers below 1 mean that the track holds no generated part, and part 2 is the drums.
  const bool chooser = part >= 1 && part != 2;
  for (QMenu* m : {GeneratePopup, GenerateMenu})
    if (QAction* a = named(m, m == GeneratePopup ? "ChooseVivoleadforHNVivopart1" : "ChooseVivoleadforHNVivopart11")) {
      a->setVisible(chooser);
      a->setText(Msg(5622));
    }
  // The upper bound keeps the index within the parts looked up here, and chooser already ensures
  // at least 1. A number of 0 means that the part's soloist is not known, and the track then keeps
  // the one it has.
  if (chooser && part <= 7 && PartVivopartNumbers[part] > 0) SetTrackVivopartNumber(track, PartVivopartNumbers[part]);

  // 8. The most recent soloist's Motivset.
  int n = gen.Id;
  // The track's own Id comes first, and the stored option is asked only when that is below 1. With
  // Id 0 and a stored 512 the caption ends in "[512: " and the name; with neither it ends in empty
  // brackets.
  if (n < 1) n = MainOptions.GetInt32(MainOpt::RecentMotivsetVivopart);
  const std::string recent =
      n > 0 ? PS(5328) + " [" + std::to_string(n) + ": " + GetSoloistNameA(GeneratorFolderPath(), n, false) + "]"
            : PS(5328) + " []";
  for (QMenu* m : {GeneratePopup, GenerateMenu})
    if (QAction* a = named(m, m == GeneratePopup ? "MenuMultipleRiffsRecentSoloist" : "MenuMultipleRiffsRecentSoloist1"))
      a->setText(QString::fromStdString(recent));
}

}  // namespace vx
