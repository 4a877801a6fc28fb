// The main menu's rules without a window: enabling while playing, the Paste
// state, the key table, tap tempo, the tempo caption, Thru = Now and the
// names of exported files.
#include <gtest/gtest.h>

#include <set>

#include "core/file_paths.h"
#include "mainwindow/menu_rules.h"

namespace vx {
namespace {

// False means either disabled or not listed; found tells the two apart. The difference matters
// because an item missing from the list keeps whatever state the menu already shows.
bool StateOf(const std::vector<TMenuItemState>& states, const std::string& name, bool* found = nullptr) {
  for (const TMenuItemState& s : states)
    if (s.Name == name) {
      if (found) *found = true;
      return s.Enabled;
    }
  if (found) *found = false;
  return false;
}

TEST(MenuRules, MenuEnableFollowsPlayingUndoAndClipboards) {
  TMenuEnableState s;
  s.UndoAvailable = true;
  s.EventClipboardHasEvents = true;
  for (bool playing : {false, true}) {
    SCOPED_TRACE(playing);
    s.Playing = playing;
    const auto states = MenuEnableStates(s);
    // Undo and the event clipboard are both filled here, so playing is the only thing left that
    // can turn these items off.
    for (const char* n : {"MenuPlay", "MenuCut", "MenuCopy", "MenuPaste", "MenuOneTrackPaste", "MenuUndo",
                          "MenuQuantize", "MenuInsertBlankTrack", "MenuRemoveTrack", "MenuOpen", "F1"})
      EXPECT_EQ(StateOf(states, n), !playing) << n;
    EXPECT_FALSE(StateOf(states, "MenuRedo")) << "nothing to redo";
    EXPECT_FALSE(StateOf(states, "MenuOpenFromClipBoard")) << "no MIDI file on the desktop clipboard";
  }
  // Paste needs something to paste: the song clipboard or a MIDI file outside.
  s = TMenuEnableState();
  // A fresh state has every clipboard empty; the lines below fill one at a time to show what each
  // adds.
  EXPECT_FALSE(StateOf(MenuEnableStates(s), "MenuPaste"));
  s.SystemClipboardHasSMF = true;
  EXPECT_TRUE(StateOf(MenuEnableStates(s), "MenuPaste"));
  EXPECT_TRUE(StateOf(MenuEnableStates(s), "MenuOpenFromClipBoard"));
  s.ChordClipboardHasData = true;
  EXPECT_FALSE(StateOf(MenuEnableStates(s), "MenuOpenFromClipBoard")) << "our own chords come first";
  // With the comments window active the text-editing items keep their state.
  s.CommentsActive = true;
  // Starts true so that the check passes only if StateOf searched the list and did not find the
  // item.
  bool found = true;
  for (const char* n : {"MenuUndo", "MenuRedo", "MenuCut", "MenuCopy", "MenuPaste"}) {
    StateOf(MenuEnableStates(s), n, &found);
    EXPECT_FALSE(found) << n;
  }
}

TEST(MenuRules, EnablePasteNeverEnablesWhilePlaying) {
  TMenuEnableState s;
  s.Playing = true;
  // An empty list means no change at all, whereas the call with false below does list Paste, as
  // disabled.
  EXPECT_TRUE(EnablePasteStates(true, s).empty()) << "MIDI arriving during playback leaves Paste alone";
  EXPECT_FALSE(StateOf(EnablePasteStates(false, s), "MenuPaste"));
  s.Playing = false;
  EXPECT_TRUE(StateOf(EnablePasteStates(true, s), "MenuPaste"));
  EXPECT_TRUE(StateOf(EnablePasteStates(true, s), "MenuOneTrackPaste"));
  EXPECT_TRUE(StateOf(EnablePasteStates(true, s), "MenuOpenFromClipBoard"));
  // Data in one of the program's own clipboards takes precedence, so opening the desktop's MIDI
  // file is switched off although Paste stays possible.
  s.TempoClipboardHasData = true;
  EXPECT_FALSE(StateOf(EnablePasteStates(true, s), "MenuOpenFromClipBoard"));
  s.CommentsActive = true;
  bool found = true;
  StateOf(EnablePasteStates(true, s), "MenuPaste", &found);
  EXPECT_FALSE(found);
}

// Every item of both key tables in the given order.
std::vector<std::string> AllTableItems() {
  // The order matters: AssignMenuKeys gives a key to the first item in this list that carries it.
  std::vector<std::string> order;
  for (int i = 0; i < kDesignMenuKeyCount; ++i) order.push_back(kDesignMenuKeys[i].Name);
  order.push_back("RecordWaveFileShortcut");
  return order;
}

TEST(MenuRules, EveryKeyGoesToOneItemTheFirstInMenuOrder) {
  const auto keys = AssignMenuKeys(AllTableItems(), true);
  // Turns the result round, from item to key into key to item. emplace refuses a key that is
  // already there, which reports two items sharing one; items without a key are skipped because
  // many may have none.
  std::map<std::string, std::string> owner;
  for (const auto& [name, key] : keys)
    if (!key.empty()) EXPECT_TRUE(owner.emplace(key, name).second) << key << " on " << name << " and " << owner[key];
  const struct {
    const char* Key;
    const char* Item;
  } expected[] = {
      {"P", "MenuP"},           {"S", "StopShortcut"},          {"R", "MenuRecord"},
      {"F", "MenuFastFwd"},     {"W", "MenuRewind"},            {"Space", "MenuSpace"},
      {"Ctrl+P", "MenuPlayFromStart"}, {"Ctrl+R", "MenuRecordFromStart"}, {"Ctrl+-", "MenuPlayAt50Percent"},
      {"Ctrl+=", "MenuPlayAt100Percent"}, {"-", "MenuMinus"},   {"=", "MenuEqual"},
      {"[", "MenuTempoDownBy5"}, {"]", "MenuTempoUpBy51"},      {"Num+0", "MenuKeyPadZero"},
      {"Num+.", "MenuKeyPadPeriod"}, {"Ctrl+Z", "MenuUndo"},    {"Shift+F3", "MenuMultiWaveFilePlayer"},
      {"Ctrl+M", "MenuMute"},   {"Ctrl+U", "MenuUnmute"},       {"Ctrl+N", "MenuCtrlN"},
      {"Ctrl+Space", "MenuCtrlSpace"}, {"F7", "MenuFromNow"},  {"F8", "MenuThruNow"},
  };
  for (const auto& e : expected) EXPECT_EQ(owner[e.Key], e.Item) << e.Key;
  // An item that lost its key stays in the map with an empty string; at() would throw if it were
  // left out.
  EXPECT_EQ(keys.at("MenuPlay"), "") << "P belongs to MenuP after start-up";
  EXPECT_EQ(keys.at("UndoShortcut"), "");
  EXPECT_EQ(keys.at("MenuLoadWindowSetup"), "") << "Shift+F3 went to the wave player first";
  EXPECT_EQ(keys.at("RecordWaveFileShortcut"), "");

  // Items that do not exist hand their key to the next item carrying it.
  const auto fewer = AssignMenuKeys({"MenuMinus", "UndoShortcut"}, true);
  // UndoShortcut got nothing above because MenuUndo came first; without MenuUndo in the list
  // Ctrl+Z passes to it.
  EXPECT_EQ(fewer.at("UndoShortcut"), "Ctrl+Z");
  EXPECT_EQ(fewer.at("MenuMinus"), "-");
}

TEST(MenuRules, AcceleratorsOffClearTheSingleKeys) {
  const auto keys = AssignMenuKeys(AllTableItems(), false);
  for (int i = 0; i < kAcceleratorKeyCount; ++i) EXPECT_EQ(keys.at(kAcceleratorKeys[i].Name), "") << kAcceleratorKeys[i].Name;
  // MenuPlay, which lost P to MenuP above, does not get it here either.
  EXPECT_EQ(keys.at("MenuPlay"), "");
  // Keys with a modifier on other items stay.
  EXPECT_EQ(keys.at("MenuUndo"), "Ctrl+Z");
  EXPECT_EQ(keys.at("MenuPlayFromStart"), "Ctrl+P");
}

TEST(MenuRules, TapTempo) {
  struct Case {
    const char* What;
    int32_t Numerator;
    std::vector<uint32_t> Taps;
    std::vector<int32_t> Results;  // per tap
  };
  // A series needs as many taps as the numerator, but at least two and at most four, and returns 0
  // until it is complete. The tempo is 60000 divided by the interval in ms: 500 ms gives 120, and
  // 2199 ms gives 27.3, returned as 27. In the last case the tap at 1600 opens a new series
  // although it comes only 100 ms after the previous one, and 2200 closes it with 600 ms, hence
  // 100.
  const Case cases[] = {
      {"4/4: the fourth tap sets it", 4, {1000, 1500, 2000, 2500}, {0, 0, 0, 120}},
      {"3/4: three taps", 3, {1000, 1500, 2000}, {0, 0, 120}},
      {"2/4: two taps", 2, {1000, 1500}, {0, 120}},
      {"1/4: two taps", 1, {1000, 1600}, {0, 100}},
      {"7/8: four taps", 7, {1000, 1500, 2000, 2500}, {0, 0, 0, 120}},
      {"2199 ms continues the series", 2, {1000, 3199}, {0, 27}},
      {"2200 ms starts a new one", 2, {1000, 3200, 3700}, {0, 0, 120}},
      {"20 ms apart: 3000 per interval, limited", 4, {1000, 1020, 1040, 1060}, {0, 0, 0, 2000}},
      {"10 s apart never completes", 2, {1000, 11000, 21000}, {0, 0, 0}},
      {"the same time twice is one tap", 2, {1000, 1000, 1500}, {0, 0, 120}},
      {"the average of the intervals, rounded", 4, {1000, 1500, 2000, 2600}, {0, 0, 0, 113}},
      {"a series starts again after it completed", 2, {1000, 1500, 1600, 2200}, {0, 120, 0, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A fresh state for each case, so that a series left unfinished cannot run on into the next.
    TTapTempoState s;
    std::vector<int32_t> got;
    for (uint32_t t : c.Taps) got.push_back(TapTempo(s, t, c.Numerator));
    EXPECT_EQ(got, c.Results);
  }
}

TEST(MenuRules, TempoCaptionsAndSteps) {
  // The decimals shrink as the number grows: three below 100, two from 100, none from 1000, where
  // the value is rounded.
  EXPECT_EQ(TempoButtonCaption(120), "120.00");
  EXPECT_EQ(TempoButtonCaption(95.5), "95.500");
  EXPECT_EQ(TempoButtonCaption(99.5), "99.500");
  EXPECT_EQ(TempoButtonCaption(1000), "1000");
  EXPECT_EQ(TempoButtonCaption(1999.6), "2000");
  // Steps are held within 8 to 2000: 1998 + 5 = 2003 becomes 2000, and 10 - 5 = 5 becomes 8.
  EXPECT_EQ(StepTempo(1998, 5), 2000);
  EXPECT_EQ(StepTempo(10, -5), 8);
  EXPECT_DOUBLE_EQ(StepTempo(96.5, 5), 101.5) << "not rounded";
}

TEST(MenuRules, ThruNow) {
  constexpr int32_t bar = 1920;  // 4/4 at 480
  // On a bar start with the flag set, the result is the last tick of the bar that begins there;
  // otherwise the tick comes back unchanged.
  EXPECT_EQ(ThruNowTick(0, 0, bar, true), 1919);
  EXPECT_EQ(ThruNowTick(0, 0, bar, false), 0);
  EXPECT_EQ(ThruNowTick(bar * 3, 0, bar, true), bar * 4 - 1);
  EXPECT_EQ(ThruNowTick(bar * 3 + 10, 0, bar, true), bar * 3 + 10) << "not on a bar start";
  // Tick 1940 is no multiple of 1440, but it lies exactly one bar after the change at 500, so the
  // result is 500 + 2880 - 1 = 3379.
  EXPECT_EQ(ThruNowTick(500 + 1440, 500, 1440, true), 500 + 2 * 1440 - 1) << "bars counted from the meter change";
}

TEST(MenuRules, WindowMenuCaptionsNameTheirWindowAndGetItsKey) {
  // The position in this list is the window number, and the key is one higher: Mixer is 7 and gets
  // Ctrl-8.
  const std::vector<std::string> names = {"Tracks", "Bars", "Chords", "Tempo Map", "Comments",
                                          "Sysex", "Guitar", "Mixer", "Classic Tracks View"};
  const struct {
    const char* Caption;
    int Window;
    const char* WithKey;
  } kCases[] = {
      {"Tracks", 0, "Tracks (Ctrl-1)"},
      {"&Tracks (Ctrl-1)", 0, "&Tracks (Ctrl-1)"},  // the hint is not added twice
      {"Classic Tracks View", 8, "Classic Tracks View (Ctrl-9)"},
      {"Classic Tracks View (Ctrl-9)", 8, "Classic Tracks View (Ctrl-9)"},
      {"Mixer Window", 7, "Mixer Window (Ctrl-8)"},
      {"&Tempo Map", 3, "&Tempo Map (Ctrl-4)"},
      {"Show &Markers Window", -1, nullptr},
      {"&Cascade", -1, nullptr},
  };
  // "Classic Tracks View" also contains "Tracks", yet must yield 8 and not 0. The & is ignored in
  // the comparison but kept in the caption, and -1 means that no window is named.
  for (const auto& c : kCases) {
    EXPECT_EQ(StandingWindowInCaption(c.Caption, names), c.Window) << c.Caption;
    // Captions without a window have a null WithKey, so they must not reach this comparison.
    if (c.Window >= 0) EXPECT_EQ(CaptionWithWindowKey(c.Caption, c.Window), c.WithKey) << c.Caption;
  }
}

TEST(MenuRules, KeyNames) {
  // The argument counts sharps when positive and flats when negative, from -7 to 7 here. The space
  // after "C#" is part of the expected text.
  EXPECT_EQ(KeyNameOf(0), "C");
  EXPECT_EQ(KeyNameOf(7), "C# ");
  EXPECT_EQ(KeyNameOf(-7), "Cb");
  EXPECT_EQ(KeyNameOf(-1), "F");
}

TEST(MenuRules, ExportNamesStayInsideTheirFolder) {
  // Only the folder and the last extension go; the dot inside the name stays.
  EXPECT_EQ(SongStemOf("/songs/My.Song.SEQ"), "My.Song");
  EXPECT_EQ(SongStemOf(""), "");
  std::set<std::string> taken;
  // Stands in for the disk. The set is captured by reference, so names inserted later are seen by
  // the next call.
  const auto exists = [&taken](const std::string& p) { return taken.count(p) > 0; };
  EXPECT_EQ(ExportFolderFor("/songs", "My.Song", "Untitled", "Individual Files", exists),
            "/songs/My.Song Individual Files/");
  // The taken names have no closing slash, as the function asks for them that way. With the plain
  // name and (1) both in use, the next free number is 2.
  taken.insert("/songs/My.Song Individual Files");
  taken.insert("/songs/My.Song Individual Files (1)");
  EXPECT_EQ(ExportFolderFor("/songs/", "My.Song", "Untitled", "Individual Files", exists),
            "/songs/My.Song Individual Files (2)/");
  EXPECT_EQ(ExportFolderFor("/p", "", "Untitled", "Individual Files", exists), "/p/Untitled Individual Files/");

  // Separators, colons, dots and control characters become spaces, and what is left over at either
  // end is dropped, so "../x/y" ends as "x y" and cannot leave the folder. A name with nothing
  // left takes the fallback.
  const struct {
    const char* Name;
    const char* File;
  } tracks[] = {
      {"A:B", "/f/3 - A B.MID"},
      {"../x/y", "/f/3 - x y.MID"},
      {"..\\..\\etc", "/f/3 - etc.MID"},
      {"", "/f/3 - Untitled Track.MID"},
      {"...", "/f/3 - Untitled Track.MID"},
      {"-rf", "/f/3 - rf.MID"},
      {"a\nb\tc\x7f", "/f/3 - a b c.MID"},
      {"Bass 1.2", "/f/3 - Bass 1 2.MID"},
  };
  for (const auto& t : tracks)
    EXPECT_EQ(TrackExportFileName("/f/", 3, t.Name, "Untitled Track", false), t.File) << t.Name;
  // The last argument chooses .WAV instead of .MID.
  EXPECT_EQ(TrackExportFileName("/f/", 12, "Vox", "Untitled Track", true), "/f/12 - Vox.WAV");
  const std::string longName(300, 'x');
  EXPECT_LE(SafeFileNamePart(longName, "t").size(), 120u);
  // A cap inside a two-byte character keeps the character whole.
  const std::string umlauts = std::string(119, 'a') + "\xC3\xA4\xC3\xA4";
  // The cap is 120 bytes, and 119 letters plus a two-byte character make 121. Cutting at 120 would
  // leave half a character, so the whole of it is dropped.
  EXPECT_EQ(SafeFileNamePart(umlauts, "t"), std::string(119, 'a'));
}

}  // namespace
}  // namespace vx
