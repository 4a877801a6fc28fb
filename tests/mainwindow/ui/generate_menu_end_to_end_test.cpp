// The Generate menu and the Generate button's drop-down, from the program's
// start-up: the favourites lists as the options hold them, the captions, the
// single-track items.
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <functional>

#include "accompaniment/accomp_tracks.h"
#include "accompaniment/generate_menu_hooks.h"
#include "accompaniment/generator_bridge.h"
#include "core/dialog_globals.h"
#include "core/flash_messages.h"
#include "core/message_catalogue.h"
#include "core/shared_records.h"
#include "core/song_texts.h"
#include "editing/generation/track_generation.h"
#include "mainwindow/ui/main_form_generation.h"
#include "settings/generation_favourites.h"
#include "songfiles/accomp_tables.h"
#include "song/generation_settings.h"
#include "song/meter_map.h"
#include "song/shared_globals.h"
#include "tests/mainwindow/ui/program_fixture.h"
#include "tests/support/screenshot.h"

namespace vx {
namespace {

class GenerateMenuEndToEnd : public test::ProgramTest {
 protected:
  // An item anywhere in a menu's tree.
  static QAction* Named(QMenu* root, const QString& name) {
    std::function<QAction*(QMenu*)> walk = [&](QMenu* m) -> QAction* {
      for (QAction* a : m->actions()) {
        if (a->objectName() == name) return a;
        if (a->menu())
          if (QAction* found = walk(a->menu())) return found;
      }
      return nullptr;
    };
    return walk(root);
  }
  // Opens a menu as the user does and closes it again.
  void Open(QMenu* m) {
    m->popup(QPoint(10, 10));
    Pump();
    m->close();
    Pump();
  }
};

TEST_F(GenerateMenuEndToEnd, TheDropDownShowsFavouritesCaptionsAndSingleTrackItems) {
  ASSERT_TRUE(StartUp());
  QMenu* popup = form->GeneratePopup;
  QMenu* menu = form->GenerateMenu;
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(menu, nullptr);
  // The Generate menu sits on the menu bar and is shown.
  EXPECT_TRUE(form->menuBar()->actions().contains(form->Generate1));
  EXPECT_TRUE(form->Generate1->isVisible());
  EXPECT_EQ(form->Generate1->menu(), menu);

  // A stored Vivobeats list of two styles, a Selfpart with its options file,
  // and empty MIDI soloist favourites.
  PushFavouriteText(TFavouriteList::Vivobeats, "Rock Straight");
  PushFavouriteText(TFavouriteList::Vivobeats, "Funk 16ths");
  PushFavouriteText(TFavouriteList::Selfparts, "Jazz\\Options.txt");
  ThruValue = FromValue;  // no range
  Open(popup);

  struct TFavouriteRow {
    const char* name;
    const char* caption;  // nullptr: hidden
    int tag;
  };
  const std::string none = PS(1007);
  const TFavouriteRow rows[] = {
      {"VBF1", "Funk 16ths", 1}, {"VBF2", "Rock Straight", 2}, {"VBF3", nullptr, 0},
      {"MSF1", none.c_str(), 0}, {"MSF2", nullptr, 0},          {"SPF1", "Jazz", 1},
      {"VPF1", none.c_str(), 0}, {"MMEGF1", none.c_str(), 0},   {"ALF1", none.c_str(), 0},
  };
  for (const TFavouriteRow& r : rows) {
    SCOPED_TRACE(r.name);
    for (auto [m, name] : {std::pair{popup, QString(r.name)}, std::pair{menu, QString(r.name).replace("F", "FF")}}) {
      QAction* a = Named(m, name);
      ASSERT_NE(a, nullptr) << name.toStdString();
      EXPECT_EQ(a->isVisible(), r.caption != nullptr) << name.toStdString();
      if (r.caption) EXPECT_EQ(a->text().toStdString(), r.caption) << name.toStdString();
      EXPECT_EQ(a->data().toInt(), r.tag) << name.toStdString();
    }
  }

  // The captions of the table, in both copies.
  const std::pair<const char*, int> captions[] = {
      {"SelectandGenerateVivopart1", 3337}, {"GenerateFavoriteVivobeats", 3340}, {"GenerateMIDITrack1", 3341},
      {"Strings2", 3571},                   {"MenuChooseMultipleRiffs", 5340},   {"MenuGenerateEntireSong", 5871},
      {"GenerateAudioHarmony", 5183},       {"FreezeTrack", 5227},               {"GenerateAllHNTracks", 4094},
  };
  for (auto [name, msg] : captions) {
    QAction* p = Named(popup, name);
    QAction* g = Named(menu, QString(name) + "1");
    ASSERT_NE(p, nullptr) << name;
    ASSERT_NE(g, nullptr) << name;
    EXPECT_EQ(p->text().toStdString(), PS(msg)) << name;
    EXPECT_EQ(g->text().toStdString(), PS(msg)) << name;
  }
  EXPECT_EQ(Named(popup, "MenuRegenerateTrack")->text().toStdString(), PS(4096) + " - " + PS(325));
  // With a From/Thru range the region captions change.
  FromValue = 0;
  ThruValue = 1920;
  Open(popup);
  EXPECT_EQ(Named(popup, "GenerateAllHNTracks")->text().toStdString(), PS(4097));
  EXPECT_EQ(Named(popup, "MenuRegenerateTrack")->text().toStdString(),
            PS(4096) + " - " + PS(325) + " " + PS(4099));
  ThruValue = FromValue;

  // Three selected MIDI tracks disable the drop-down's five single-track
  // items; the main menu's stay as they are.
  const char* single[] = {"SelectandGenerateVivopart1", "SelectandGenerateVivobeats1", "GenerateFavoriteVivobeats",
                          "GenerateMIDITrack1", "MenuRegenerateTrack"};
  for (int t = 1; t <= 3; ++t) {
    Song.TrackVars->TrackType[t] = 1;
    Song.TrackVars->Selected[t] = 1;
  }
  Open(popup);
  for (const char* name : single) EXPECT_FALSE(Named(popup, name)->isEnabled()) << name;
  popup->popup(QPoint(10, 10));
  Pump();
  test::SaveScreenshot(popup, "generate_drop_down_three_tracks");
  popup->close();
  EXPECT_TRUE(Named(menu, "SelectandGenerateVivopart11")->isEnabled());
  for (int t = 2; t <= 3; ++t) Song.TrackVars->Selected[t] = 0;
  Song.TrackVars->Selected[1] = 0;
  Song.TrackVars->CurrentTrack = 1;
  Open(popup);
  for (const char* name : single) EXPECT_TRUE(Named(popup, name)->isEnabled()) << name;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

TEST_F(GenerateMenuEndToEnd, TheButtonDropsTheMenuDownAndAFavouriteHandsOnItsTag) {
  ASSERT_TRUE(StartUp());
  // The drop-down opens from the song panel's Generate button.
  auto* button = form->findChild<QToolButton*>("LMDSpeedButton48");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isEnabled());
  button->click();
  ASSERT_TRUE(WaitFor([this] { return form->GeneratePopup->isVisible(); }));
  form->GeneratePopup->close();

  // A favourite hands its tag to its list's command.
  PushFavouriteNumber(TFavouriteList::MidiHarmonies, 4);
  Open(form->GenerateMenu);
  auto saved = GenerateMenuHooks.MidiHarmonyFavourite;
  int got = -1;
  GenerateMenuHooks.MidiHarmonyFavourite = [&got](int tag) { got = tag; };
  Named(form->GenerateMenu, "MHFF1")->trigger();
  GenerateMenuHooks.MidiHarmonyFavourite = saved;
  EXPECT_EQ(got, 4);
}

// The drop-down opens on the item used last; without a region the region
// item is hidden and "Entire Song" takes its place. Ctrl+F9 on a song
// without generated tracks says so and shows track 1.
TEST_F(GenerateMenuEndToEnd, TheDropDownRemembersItsLastItemAndCtrlF9ShowsTrackOne) {
  ASSERT_TRUE(StartUp());
  QMenu* popup = form->GeneratePopup;
  auto openPopup = [&] {
    popup->popup(QPoint(10, 10));
    EXPECT_TRUE(WaitFor([popup] { return popup->isVisible(); }));
    QAction* active = popup->activeAction();
    const QString name = active ? active->objectName() : QString();
    popup->close();
    Pump();
    return name;
  };
  EXPECT_EQ(openPopup(), "MenuGenerateEntireSong");
  EXPECT_FALSE(Named(popup, "GenerateAllHNTracks")->isVisible()) << "no region highlighted";

  // "Regenerate All" with nothing generated: its message, and it is the last item.
  Named(form->GenerateMenu, "MenuRegenerateAll1")->trigger();
  Pump();
  EXPECT_EQ(openPopup(), "MenuRegenerateAll");
  SetLastGenerateItemName("GenerateAllHNTracks");
  EXPECT_EQ(openPopup(), "MenuGenerateEntireSong") << "the hidden region item gives way";

  QAction* ctrlF9 = form->findChild<QAction*>("MenuCtrlF6");
  ASSERT_NE(ctrlF9, nullptr);
  EXPECT_EQ(ctrlF9->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F9));
  FlashMessageLog.clear();
  ctrlF9->trigger();
  Pump();
  ASSERT_FALSE(FlashMessageLog.empty());
  EXPECT_NE(FlashMessageLog.front().find(PS(3732)), std::string::npos) << FlashMessageLog.front();
}

// The region item of the Generate menu shows for a region of the song form
// with a selected track generation reaches: one of tracks 1-7 holding a MIDI
// part (with events or not), or a later track holding the audio of the drum
// part or of a part played by a Vivopart; the audio of another part does not.
TEST_F(GenerateMenuEndToEnd, TheRegionItemShowsForTheTracksGenerationReaches) {
  ASSERT_TRUE(StartUp());
  auto shown = [this] {
    Q_EMIT form->GenerateMenu->aboutToShow();
    return Named(form->GenerateMenu, "GenerateAllHNTracks1")->isVisible();
  };
  SetTrackAccompPart(1, 1);
  for (const auto& [t, part] : {std::pair{10, 2}, std::pair{11, 3}, std::pair{12, 4}}) {
    Song.TrackVars->TrackType[t] = 3;
    SetTrackAccompPart(t, static_cast<uint8_t>(part));
  }
  PartVivopartNumbers[4] = 5;
  FromValue = MeasureToTick(4);
  ThruValue = MeasureToTick(6);
  const struct {
    int track;
    bool shown;
  } cases[] = {{0, false}, {1, true}, {2, false}, {10, true}, {11, false}, {12, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    for (int t = 1; t <= kSongTrackCount; ++t) Song.TrackVars->Selected[t] = t == c.track;
    Song.TrackVars->CurrentTrack = c.track > 0 ? c.track : 20;
    EXPECT_EQ(shown(), c.shown);
  }
  // A region past the song form's chorus end.
  FromValue = MeasureToTick(SongGenerationSettings.ChorusEndBar() + 2);
  ThruValue = FromValue + MeasureToTick(2);
  EXPECT_FALSE(shown());
  PartVivopartNumbers[4] = 0;
  FromValue = ThruValue = 0;
  Song.TrackVars->CurrentTrack = 1;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// "Regenerate Track" names what the current track was generated from: a
// generated track's settings come from its name (or its part's chosen
// Vivopart), an audio part's name goes in front, a MIDI part names its
// instrument, a harmony only on the track named for it. The soloist
// chooser shows for a part other than the drums and gives the track its
// part's soloist.
TEST_F(GenerateMenuEndToEnd, RegenerateTrackNamesWhatTheTrackWasGeneratedFrom) {
  ASSERT_TRUE(StartUp());
  const std::string folder = GeneratorFolderPath();
  const std::string vivopart2 = GetSoloistNameA(folder, 2, false), vivopart5 = GetSoloistNameA(folder, 5, false);
  ASSERT_FALSE(vivopart2.empty());
  ASSERT_FALSE(vivopart5.empty());
  SongStyle = "SWING.STY";
  ThruValue = FromValue;
  auto track = [](int t, uint8_t type, const char* name) {
    Song.TrackVars->TrackType[t] = type;
    TrackNames[t] = name;
  };
  track(1, 1, "HN Bass");
  SetTrackAccompPart(1, 1);
  PartVivopartNumbers[1] = 7;
  track(9, 3, "HN Vivobeats-Funk Kit");
  track(10, 3, "HN Vivokeys 2: Bright");  // the part's chosen Vivopart wins
  PartVivopartNumbers[3] = 5;
  track(11, 3, "HN Vivofrets 2: Nylon");
  SetTrackVivopartNumber(11, 9);
  track(12, 1, "MIDI Harmony");
  StoreTrackGenSettings(12, TTrackGenSettings{kGenMidiHarmony, 3, 1, "", 0});
  track(13, 1, "Lead");
  StoreTrackGenSettings(13, TTrackGenSettings{kGenMidiHarmony, 3, 1, "", 0});
  track(14, 1, "Comp");
  StoreTrackGenSettings(14, TTrackGenSettings{kGenMidiPart, 0, 4, "BOSSA.STY", 0});
  track(15, 2, "Groove");
  StoreTrackGenSettings(15, TTrackGenSettings{kGenLoop, 0, 0, "Grooves-Funk 1", 0});
  const std::string midi = PS(4100) + " ";
  const struct {
    int track;
    std::string title;
    bool chooser;
    int32_t soloist;  // the track's soloist number afterwards
  } cases[] = {
      {1, midi + AccompPartName(1) + " SWING.STY", true, 7},
      {9, AccompPartName(2) + " Funk Kit", false, 0},
      {10, AccompPartName(3) + " " + vivopart5, true, 5},
      {11, AccompPartName(4) + " " + vivopart2, true, 9},  // the part's soloist is not known: kept
      {12, PS(5154), false, 0},
      {13, PS(325), false, 0},
      {14, midi + AccompPartName(4) + " BOSSA.STY", false, 0},
      {15, "Grooves-Funk 1", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    Song.TrackVars->CurrentTrack = c.track;
    for (QMenu* m : {form->GeneratePopup, form->GenerateMenu}) {
      const bool popup = m == form->GeneratePopup;
      // Opening either copy switches the shots-and-holds source track off.
      SongGenerationSettings.SetSwitch(SongGen::ShotsAndHolds, true);
      Open(m);
      EXPECT_FALSE(SongGenerationSettings.Switch(SongGen::ShotsAndHolds));
      EXPECT_EQ(Named(m, popup ? "MenuRegenerateTrack" : "MenuRegenerateTrack1")->text().toStdString(),
                PS(4096) + " - " + c.title);
      QAction* chooser = Named(m, popup ? "ChooseVivoleadforHNVivopart1" : "ChooseVivoleadforHNVivopart11");
      EXPECT_EQ(chooser->isVisible(), c.chooser);
      if (c.chooser) EXPECT_EQ(chooser->text().toStdString(), PS(5622));
    }
    EXPECT_EQ(TrackVivopartNumber(c.track), c.soloist);
  }
  // The recent Motivset item names the Vivopart the track was made from.
  Song.TrackVars->CurrentTrack = 10;
  Open(form->GeneratePopup);
  EXPECT_EQ(Named(form->GeneratePopup, "MenuMultipleRiffsRecentSoloist")->text().toStdString(),
            PS(5328) + " [5: " + vivopart5 + "]");
  PartVivopartNumbers[1] = PartVivopartNumbers[3] = 0;
  EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

}  // namespace
}  // namespace vx
