// The track menu's Generate submenu: every item acts on the menu's track.
#include <QAction>
#include <QMenu>
#include <map>

#include "accompaniment/accomp_tracks.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "editing/drums/drum_runs.h"
#include "editing/generation/accomp_generation.h"
#include "editing/generation/track_generation.h"
#include "settings/generation_favourites.h"
#include "song/generation_settings.h"
#include "song/shared_globals.h"
#include "platform/messages.h"
#include "views/tracks/ui/arranger_window.h"
#include "views/tracks/ui/inst_image_popup_menu.h"
#include "views/tracks/ui/menu_texts.h"

namespace vx {

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

// The new action belongs to the parent menu. The object name matters beyond labelling: findChild
// and the visibility pass in AdjustGenerateMenu look entries up by it, so renaming one here means
// changing it there too.
QAction* Item(QMenu* parent, const char* name, const std::string& text) {
  QAction* a = parent->addAction(Text(text));
  a->setObjectName(name);
  return a;
}

// A submenu gets two names: the menu itself takes the given one and its entry in the parent takes
// the same name plus "Action". Sub "GenerateMIDITrack1" therefore has the entry
// "GenerateMIDITrack1Action", and a search for the plain name finds the menu, not the entry.
QMenu* Sub(QMenu* parent, const char* name, const std::string& text) {
  QMenu* s = parent->addMenu(Text(text));
  s->setObjectName(name);
  s->menuAction()->setObjectName(QString(name) + "Action");
  return s;
}

// Returns false without doing anything when the service is not set. The command receives only its
// name, so a handler that needs a particular track must set CurrentTrack before calling this.
bool TriggerMain(const char* name) {
  return ArrangerServices.TriggerMainMenuItem && ArrangerServices.TriggerMainMenuItem(name);
}

// The submenu's items whose state follows the track (one frame a window).
struct TGenerateItems {
  QAction* MenuAlsoGenerateVivosheet = nullptr;
  QAction* MenuVPUseShotsAndHolds = nullptr;
  QAction* FreezeTrack = nullptr;
  QAction* MenuRegenerateTrack = nullptr;
  QAction* MenuRegenerateAll = nullptr;
  QAction* MenuShowVivosheetNotation = nullptr;
};
// Keyed by the frame's address. The pointers are borrowed, since the menus own the actions. An
// entry lives from BuildGenerateMenu until its frame is destroyed.
std::map<const TInstImagePopupMenuFrame*, TGenerateItems> g_items;

}  // namespace

// Fills Generate1 once per frame and connects each entry to its generator; AdjustGenerateMenu
// later sets the state for each popup. Generate1 and InstImagePopupMenu must already exist, and a
// second call would append a second set of entries.
void TInstImagePopupMenuFrame::BuildGenerateMenu() {
  QMenu* g = Generate1;
  TGenerateItems& items = g_items[this];
  // The destroyed signal comes from the QObject destructor, when the frame's own members are
  // already gone, so the pointer serves only as a map key here. Without the erase, a later frame
  // at the same address would find stale pointers.
  connect(this, &QObject::destroyed, [self = this] { g_items.erase(self); });
  // These are references into the map entry, so the assignments below store the actions where
  // AdjustGenerateMenu finds them. A std::map keeps its elements in place, so adding other frames
  // does not invalidate them.
  QAction*& MenuAlsoGenerateVivosheet = items.MenuAlsoGenerateVivosheet;
  QAction*& MenuVPUseShotsAndHolds = items.MenuVPUseShotsAndHolds;
  QAction*& FreezeTrack = items.FreezeTrack;
  QAction*& MenuRegenerateTrack = items.MenuRegenerateTrack;
  QAction*& MenuRegenerateAll = items.MenuRegenerateAll;
  QAction*& MenuShowVivosheetNotation = items.MenuShowVivosheetNotation;
  // Read at click time, not at build time: the menu is built once but reopened for different
  // tracks, so a number captured here would go stale.
  auto track = [this] { return PopupTrackingNumber; };
  auto refresh = [this] {
    if (owner_) owner_->update();
  };
  // A favourites submenu: the frame's own items are never filled and keep
  // tag 0, which opens the chooser of the family.
  auto favourites = [&](const char* name, const std::string& caption, const char* prefix, auto chooser) {
    QMenu* m = Sub(g, name, caption);
    for (int i = 1; i <= kFavoriteCount; ++i) {
      QAction* a = Item(m, "", PS(1007));
      a->setObjectName(QString("%1%2").arg(prefix).arg(i));
      a->setProperty("tag", 0);
      // The action and the chooser are captured by value because this helper's locals are gone by
      // the time of a click. The tag is read on the click, so a tag changed after building, as the
      // Vivobeats list does, takes effect.
      connect(a, &QAction::triggered, this, [a, chooser] { chooser(a->property("tag").toInt()); });
    }
  };

  QAction* a = Item(g, "SelectandGenerateaVivopart1", CaptionText(3475, "Select and Generate Vivopart") + "...");
  connect(a, &QAction::triggered, this, [track, refresh] {
    SelectAndGenerateVivopart(track());
    refresh();
  });
  favourites("GenerateFavoriteVivopart", CaptionText(3338, "Generate Vivopart (Favorites)"), "VPF",
             [track, refresh](int tag) {
               GenerateFavoriteVivopart(track(), tag);
               refresh();
             });
  MenuAlsoGenerateVivosheet = Item(g, "MenuAlsoGenerateVivosheet", CaptionText(5184, "Also Generate Vivosheet"));
  MenuAlsoGenerateVivosheet->setCheckable(true);
  // Qt has already flipped the check mark when this runs; the handler flips the stored setting.
  // The next popup sets the mark again from that setting.
  connect(MenuAlsoGenerateVivosheet, &QAction::triggered, this, [] { ToggleAlsoGenerateVivosheet(); });
  // The Tracks window hides the shots-and-holds item.
  MenuVPUseShotsAndHolds = Item(g, "MenuVPUseShotsAndHolds", "Use Shots and Holds Track for Vivoparts []");
  MenuVPUseShotsAndHolds->setVisible(false);
  a = Item(g, "ChooseVivoleadforHNVivopart1", CaptionText(5622, "Choose Vivolead for HN Vivopart..."));
  connect(a, &QAction::triggered, this, [track] { ChooseVivoleadForTrack(track()); });
  // Two passes, loops first and selfparts second, each adding a chooser entry followed by its
  // favourites submenu. The flag is captured by value, so each handler keeps the value of its own
  // pass.
  for (const bool selfpart : {false, true}) {
    a = selfpart ? Item(g, "MenuSelfparts", CaptionText(5620, "Select and Generate Selfpart..."))
                 : Item(g, "MenuAnyLoop", CaptionText(5329, "Select and Generate Loops..."));
    connect(a, &QAction::triggered, this, [track, refresh, selfpart] {
      SelectAndGenerateSelfpartOrLoop(track(), selfpart);
      refresh();
    });
    favourites(selfpart ? "GenerateSelfpartFavorites" : "GenerateAnyLoopFavorites",
               selfpart ? CaptionText(5621, "Generate Selfpart (Favorites)") : CaptionText(5619, "Generate Loop (Favorites)"),
               selfpart ? "SPF" : "ALF", [track, refresh, selfpart](int tag) {
                 GenerateFavoriteSelfpartOrLoop(track(), selfpart, tag);
                 refresh();
               });
  }
  // The Motivset commands are the main window's, run on the menu's track.
  a = Item(g, "MenuMultipleRiffsRecentSoloist", "Mtoivset []");
  connect(a, &QAction::triggered, this, [track, refresh] {
    // The main window's command takes no track argument, so the menu's track is handed over
    // through CurrentTrack, which must be set first. It stays the current track afterwards.
    Song.TrackVars->CurrentTrack = track();
    TriggerMain("MenuMultipleRiffsRecentSoloist1");
    refresh();
  });
  a = Item(g, "MenuChooseMultipleRiffs", CaptionText(5340, "Motvset...  (Choose)"));
  connect(a, &QAction::triggered, this, [track, refresh] {
    Song.TrackVars->CurrentTrack = track();
    TriggerMain("MenuChooseMultipleRiffs1");
    refresh();
  });
  a = Item(g, "SelectandGenerateVivobeats1", CaptionText(3339, "Select and Generate Vivobeats..."));
  connect(a, &QAction::triggered, this, [track, refresh] {
    SelectAndGenerateVivobeats(track());
    refresh();
  });
  favourites("GenerateFavoriteVivobeats", CaptionText(3340, "Generate Vivobeats (Favorites)"), "VBF",
             [track, refresh](int tag) {
               GenerateFavouriteVivobeats(track(), tag);
               refresh();
             });
  // The Vivobeats favourites name their styles; an empty entry reads "<None>"
  // and runs the chooser.
  if (QMenu* vivobeats = g->findChild<QMenu*>("GenerateFavoriteVivobeats")) {
    // Captions and tags are refreshed each time the submenu opens, so changes to the favourites
    // list show up. If entry 2 is empty and entry 3 holds a style, VBF2 gets tag 0 and VBF3 gets
    // the style's name and tag 3, which the click handler then passes on.
    connect(vivobeats, &QMenu::aboutToShow, vivobeats, [vivobeats] {
      for (int i = 1; i <= kFavoriteCount; ++i) {
        QAction* item = vivobeats->findChild<QAction*>(QString("VBF%1").arg(i));
        if (!item) continue;
        const std::string style = FavouriteText(TFavouriteList::Vivobeats, i);
        item->setText(QString::fromStdString(style.empty() ? PS(1007) : style));
        item->setProperty("tag", style.empty() ? 0 : i);
      }
    });
  }

  QMenu* parts = Sub(g, "GenerateMIDITrack1", CaptionText(3341, "Generate MIDI Track"));
  const struct {
    const char* name;
    int message;
    const char* caption;
  } partItems[] = {{"Bass1", 3567, "Bass"},
                   {"Drums1", 3568, "Drums"},
                   {"Piano1", 3569, "Piano"},
                   {"Guitar1", 3570, "Guitar"},
                   {"Strings2", 3571, "Strings"}};
  // The part number counts from 1 while the table counts from 0: p = 2 takes partItems[1], Drums,
  // and passes 2 to the generator. Reordering the table would change which part a caption
  // generates.
  for (int p = 1; p <= 5; ++p) {
    a = Item(parts, partItems[p - 1].name, CaptionText(partItems[p - 1].message, partItems[p - 1].caption));
    connect(a, &QAction::triggered, this, [track, refresh, p] {
      Song.TrackVars->CurrentTrack = track();
      GenerateMidiTrackPart(track(), p, "", false);
      refresh();
    });
  }
  a = Item(g, "GenerateMIDISolo1", CaptionText(5179, "Generate MIDI Solo"));
  connect(a, &QAction::triggered, this, [track, refresh] {
    Song.TrackVars->CurrentTrack = track();
    // The solo and the Megalane entry below share this call and differ only in the last argument,
    // false here and true there.
    GenerateMidiPartOnTrack(track(), 1, "", false, false);
    refresh();
  });
  favourites("GenerateFavoriteMIDISolo", CaptionText(5180, "Generate MIDI Solo (Favorites)"), "MSF",
             [track, refresh](int tag) {
               GenerateFavoriteSoloist(track(), tag);
               refresh();
             });
  a = Item(g, "GenerateMIDIMegalanes1", CaptionText(5421, "Generate MIDI Megalane..."));
  connect(a, &QAction::triggered, this, [track, refresh] {
    Song.TrackVars->CurrentTrack = track();
    GenerateMidiPartOnTrack(track(), 1, "", false, true);
    refresh();
  });
  favourites("GenerateMIDIMegalaneFavorites", CaptionText(5422, "Generate MIDI Megalane (Favorites)"), "MMegF",
             [track, refresh](int tag) {
               GenerateFavoriteMegalane(track(), tag);
               refresh();
             });
  a = Item(g, "GenerateMIDIHarmony1", CaptionText(5181, "Generate MIDI Harmony"));
  connect(a, &QAction::triggered, this, [track, refresh] {
    Song.TrackVars->CurrentTrack = track();
    GenerateMidiHarmonyFromMenu(track());
    refresh();
  });
  favourites("GenerateMIDIHarmonyFavorites", CaptionText(5182, "Generate MIDI Harmony (Favorites)"), "MHF",
             [track, refresh](int tag) {
               GenerateFavoriteHarmony(track(), tag);
               refresh();
             });
  GenerateAudioHarmony = Item(g, "GenerateAudioHarmony", PS(5183));
  connect(GenerateAudioHarmony, &QAction::triggered, this, [this] {
    TriggerMain("MenuGenerateAudioHarmonies");
  });
  g->addSeparator();
  FreezeTrack = Item(g, "FreezeTrack", CaptionText(5227, "Freeze Track from Generation"));
  FreezeTrack->setCheckable(true);
  // The action pointer is copied into the handler, because FreezeTrack is a reference local to
  // this method.
  connect(FreezeTrack, &QAction::triggered, this, [freeze = FreezeTrack, track] {
    ToggleFreezeTrack(track());
    // The mark is read back from the track instead of trusting Qt's automatic flip, so it shows
    // the real state even if the toggle changed nothing. setChecked does not emit triggered, so
    // the handler does not run again.
    freeze->setChecked(TrackFrozen(track()));
  });
  MenuRegenerateTrack = Item(g, "MenuRegenerateTrack", "Regenerate Track:");
  connect(MenuRegenerateTrack, &QAction::triggered, this, [track, refresh] {
    RegenerateTrack(track());
    refresh();
  });
  MenuRegenerateAll = Item(g, "MenuRegenerateAll", "Regenerate All Tracks");
  connect(MenuRegenerateAll, &QAction::triggered, this, [refresh] {
    RegenerateAllTracks();
    refresh();
  });
  // Added to the top-level menu, not to the Generate submenu, so the visibility loop over
  // Generate1 does not reach it and AdjustGenerateMenu handles it separately.
  MenuShowVivosheetNotation = Item(InstImagePopupMenu, "MenuShowVivosheetNotation", CaptionText(5299, "Show Vivosheet Notation"));
  connect(MenuShowVivosheetNotation, &QAction::triggered, this, [track] {
    // Looked up again on the click; a result of 0 or less means there is no chart track, and
    // nothing happens. Otherwise the chart's track, not the menu's, becomes current before the
    // notation command runs.
    const int chart = FindVivosheetTrack(track());
    if (chart <= 0) return;
    Song.TrackVars->CurrentTrack = chart;
    TriggerMain("MenuNotation");
    if (ArrangerServices.MainWindowMessage) ArrangerServices.MainWindowMessage(WM_USER + 10, 0, true);
  });
}

// Before the menu opens: settings completed from the names, check marks,
// and the items the menu's host offers.
void TInstImagePopupMenuFrame::AdjustGenerateMenu(bool shown) {
  const int t = PopupTrackingNumber;
  const auto found = g_items.find(this);
  // Using find instead of the index operator avoids creating an empty entry for a frame whose
  // submenu was never built; such a frame is left alone.
  if (found == g_items.end()) return;
  const TGenerateItems& items = found->second;
  QAction* FreezeTrack = items.FreezeTrack;
  QAction* MenuAlsoGenerateVivosheet = items.MenuAlsoGenerateVivosheet;
  QAction* MenuShowVivosheetNotation = items.MenuShowVivosheetNotation;
  // Comes first so that the check marks and visibility below are worked out from the settings as
  // this call leaves them.
  RecoverGenerationSettings(t);
  // The shots-and-holds item stays hidden here, so its switch is off.
  SongGenerationSettings.SetSwitch(SongGen::ShotsAndHolds, false);
  if (FreezeTrack) FreezeTrack->setChecked(TrackFrozen(t));
  if (MenuAlsoGenerateVivosheet) MenuAlsoGenerateVivosheet->setChecked(AlsoGenerateVivosheetChecked());
  // In the Tracks window the submenu offers only Generate Audio Harmony and
  // the Vivolead choice; the Mixer offers every item but shots and holds.
  QMenu* g = Generate1;
  for (QAction* a : g->actions()) {
    // For a submenu, the entry's own name carries the "Action" suffix, so the name is taken from
    // the menu behind it.
    const QString name = a->menu() ? a->menu()->objectName() : a->objectName();
    // These two keep whatever visibility they already have; in particular, the shots-and-holds
    // item stays hidden as built. Everything else, the separator included, follows the host.
    if (name == "GenerateAudioHarmony" || name == "MenuVPUseShotsAndHolds") continue;
    a->setVisible(MixerHost);
  }
  // The chart lookup runs only when the first two conditions hold.
  if (MenuShowVivosheetNotation) MenuShowVivosheetNotation->setVisible(shown && MixerHost && FindVivosheetTrack(t) > 0);
  // The Vivolead choice: a track of a generated part other than the drums.
  int part = GetAccompPartOfTrack(t);
  // The audio-track lookup is a fallback, used only when the first lookup finds no part.
  if (part <= 0) part = GetAccompPartOfAudioTrack(t);
  // Must stay after the loop, whose result it overrides: the choice then depends on the part alone
  // and can appear in either host. Part 3 shows it; part 2, the drums, and 0, no part, hide it.
  if (QAction* vivolead = g->findChild<QAction*>("ChooseVivoleadforHNVivopart1"))
    vivolead->setVisible(part > 0 && part != 2);
}

}  // namespace vx
